// The support library itself: scratch directories go whole, case names are names gtest
// takes, and NUL-separated inputs give the pieces the fuzz targets expect.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "testsupport/fuzzinput.h"
#include "testsupport/testsupport.h"

namespace {

// Checks the helpers on real files and on small tables of inputs with their expected results. The
// existence check uses lstat, so even a dangling link counts as something left behind. The
// directory tests compare paths before and after removal, and the split cases run through one
// parametrised test named by NamedBy.
bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

TEST(TempDir, GoesWithEverythingInIt) {
  // Declared outside the block because they are needed after the directory object has gone.
  std::string root, file;
  {
    TempDir dir("tstest-");
    root = dir.path();
    file = dir.write("a/b/c.txt", "text");
    dir.mkdir("d/e");
    EXPECT_EQ(file, root + "/a/b/c.txt");
    EXPECT_EQ(slurp(file), "text");
    EXPECT_TRUE(exists(dir.path("d/e")));
  }
  EXPECT_FALSE(exists(root));
}

TEST(TempDir, EachIsPrivateAndNew) {
  TempDir a, b;
  EXPECT_NE(a.path(), b.path());
  struct stat st;
  ASSERT_EQ(::stat(a.path().c_str(), &st), 0);
  // mkdtemp gives the owner alone access.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // An error code converts to true on failure, so false means the removal worked.
  EXPECT_FALSE(a.remove());
  EXPECT_FALSE(exists(a.path()));
}

TEST(Files, WholeBytesBothWays) {
  TempDir dir;
  // The length is given because the literal holds a NUL, where the string would otherwise end.
  const std::string bytes("a\0b\r\n\x1a", 6);
  ASSERT_TRUE(spit(dir.path("f"), bytes));
  EXPECT_EQ(slurp(dir.path("f")), bytes);
  ASSERT_TRUE(spit(dir.path("f"), "x"));  // truncated, not overwritten in place
  EXPECT_EQ(slurp(dir.path("f")), "x");
  EXPECT_EQ(slurp(dir.path("missing")), "");
  EXPECT_FALSE(spit(dir.path("no/such/dir/f"), "x"));
}

TEST(CaseName, LettersAndDigitsInRunsAfterTheIndex) {
  EXPECT_EQ(caseName(3, "echoarea FOO /m/foo -lr 0x5"), "3_echoarea_FOO_m_foo_lr_0x5");
  EXPECT_EQ(caseName(0, "SysOp \"Joe\"\nLOCATION Here\n"), "0_SysOp_Joe_LOCATION_Here");
  EXPECT_EQ(caseName(12, ""), "12");
  // Separators alone add nothing, since "_" is written only ahead of a letter or digit.
  EXPECT_EQ(caseName(1, "$%&"), "1");
  // "7", "_" and 46 letters make exactly 48.
  EXPECT_LE(caseName(7, std::string(200, 'x')).size(), 48u);
}

struct SplitCase {
  const char *name;
  std::string input;
  size_t count;
  std::vector<std::string> pieces;
};

class SplitAtNul : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtNul, GivesExactlyCountPieces) {
  const SplitCase &c = GetParam();
  std::vector<std::string_view> got =
      splitAtNul(reinterpret_cast<const uint8_t *>(c.input.data()), c.input.size(), c.count);
  // The pieces are views into the input, copied here to compare them as strings.
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), c.pieces);
}

// With a count of 2, the seven bytes of "last keeps its nuls" give "a" and then the five bytes
// after the first NUL, uncut.
INSTANTIATE_TEST_SUITE_P(
    Inputs, SplitAtNul,
    ::testing::Values(SplitCase{"empty", "", 3, {"", "", ""}},
                      SplitCase{"no nul", "abc", 3, {"abc", "", ""}},
                      SplitCase{"every piece", std::string("a\0b\0c", 5), 3, {"a", "b", "c"}},
                      SplitCase{"last keeps its nuls", std::string("a\0b\0c\0d", 7), 2, {"a", std::string("b\0c\0d", 5)}},
                      SplitCase{"trailing nul", std::string("a\0", 2), 2, {"a", ""}},
                      SplitCase{"nul first", std::string("\0x", 2), 2, {"", "x"}}),
    NamedBy<&SplitCase::name>());

}  // namespace
