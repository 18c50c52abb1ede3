// The reader's command line through its own option table, and the integer kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/options.h"

namespace {

// Feeds argument lists to parse_options() and checks both the index it returns and the values it
// stores through the option table. parse() starts each call from fresh reader_options, puts a
// program name in front and ends argv with a null pointer. Its strings are gone once it returns,
// while the checks still read config_file and area_file, so stored text must not point into argv.
// The integer test uses a table of its own that points at local variables.
int parse(std::vector<std::string> args) {
  reader_options = ReaderOptions{};
  args.insert(args.begin(), "korvo");
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parse_options(static_cast<int>(args.size()), argv.data(), reader_option_table);
}

// The index is that of the first argument left over, and argv[0] counts: no arguments give 1.
// "-k", "/home/x", "-i" gives 2, because the path ends the options and "-i" is not looked at.
struct Want {
  int index;
  int usage, dump, compile, decompile, keys;
  const char *config, *area;
};

TEST(ReaderOptions, Table) {
  struct {
    std::vector<std::string> args;
    Want want;
  } cases[] = {
      {{}, {1, 0, 0, 0, 0, 0, "", ""}},
      {{"-ckorvo2.cfg"}, {2, 0, 0, 0, 0, 0, "korvo2.cfg", ""}},
      {{"-Ckorvo2.cfg", "-afile.bbs"}, {3, 0, 0, 0, 0, 0, "korvo2.cfg", "file.bbs"}},
      {{"-c"}, {2, 0, 0, 0, 0, 0, "", ""}},
      {{"-config"}, {2, 0, 0, 0, 0, 0, "onfig", ""}},
      {{"-hc", "src", "dst"}, {2, 0, 0, 1, 0, 0, "", ""}},
      {{"-HI"}, {2, 0, 0, 0, 1, 0, "", ""}},
      {{"-hello"}, {2, 1, 0, 0, 0, 0, "", ""}},
      {{"-Hi"}, {2, 1, 0, 0, 0, 0, "", ""}},
      {{"-?"}, {2, 1, 0, 0, 0, 0, "", ""}},
      {{"-i", "-K"}, {3, 0, 1, 0, 0, 1, "", ""}},
      {{"-I"}, {2, 0, 1, 0, 0, 0, "", ""}},
      {{"-x", "-"}, {3, 0, 0, 0, 0, 0, "", ""}},
      {{"file.txt", "-k"}, {1, 0, 0, 0, 0, 0, "", ""}},
      // "/" starts a path here, never an option
      {{"/ckorvo2.cfg"}, {1, 0, 0, 0, 0, 0, "", ""}},
      {{"-k", "/home/x", "-i"}, {2, 0, 0, 0, 0, 1, "", ""}},
  };
  for (const auto &c : cases) {
    std::string line;
    for (const std::string &a : c.args) line += a + " ";
    // parse() has to run before the other checks, because it resets and refills the options they
    // read.
    EXPECT_EQ(c.want.index, parse(c.args)) << line;
    EXPECT_EQ(c.want.usage, reader_options.usage) << line;
    EXPECT_EQ(c.want.dump, reader_options.dump_settings) << line;
    EXPECT_EQ(c.want.compile, reader_options.help_compile) << line;
    EXPECT_EQ(c.want.decompile, reader_options.help_decompile) << line;
    EXPECT_EQ(c.want.keys, reader_options.key_display) << line;
    EXPECT_STREQ(c.want.config, reader_options.config_file) << line;
    EXPECT_STREQ(c.want.area, reader_options.area_file) << line;
  }
}

TEST(ReaderOptions, TextValuesAreCutTo255Characters) {
  const std::string name(400, 'n');
  EXPECT_EQ(2, parse({"-c" + name}));
  EXPECT_EQ(name.substr(0, 255), reader_options.config_file);
}

// 99999999999 does not fit an int, so parsing stops at index 1 and the "-f" behind it stays unset;
// the same digits fit a 64-bit long and parsing goes on.
TEST(ParseOptions, IntegerKindsStopAtAValueOutOfRange) {
  int flag = 0, number = 0;
  long big = 0;
  const OptionEntry table[] = {
      {"n", OPT_INT, &number}, {"l", OPT_LONG, &big}, {"f", OPT_FLAG, &flag},
      {nullptr, OPT_FLAG, nullptr}};
  struct {
    std::vector<std::string> args;
    int index, number;
    long big;
    int flag;
  } cases[] = {
      {{"-n42", "-l-7", "-f"}, 4, 42, -7, 1},
      {{"-n99999999999", "-f"}, 1, 0, 0, 0},
      {{"-l99999999999", "-n1"}, 3, 1, 99999999999L, 0},
      {{"-l999999999999999999999", "-f"}, 1, 0, 0, 0},
  };
  for (auto &c : cases) {
    // The table points at these variables, so a value left from the previous case could pass for a
    // parsed one.
    flag = number = 0;
    big = 0;
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    EXPECT_EQ(c.index, parse_options(static_cast<int>(argv.size()), argv.data(), table));
    EXPECT_EQ(c.number, number);
    EXPECT_EQ(c.big, big);
    EXPECT_EQ(c.flag, flag);
  }
}

}  // namespace
