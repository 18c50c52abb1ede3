// The records' defaults and release, the allocation wrappers' failure reports and
// status, and the text line chain.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

// Huge requests must come back as null so that the wrappers' own failure path runs.
extern "C" __attribute__((used)) const char *__asan_default_options() {
  // AddressSanitizer asks this function for its options at start; by default it would end the
  // process on a huge request before the wrappers saw a null.
  return "allocator_may_return_null=1";
}

namespace {

// The map holds just the words that are not zero; a word missing from it must be 0, so a new
// non-zero default needs an entry here.
TEST(ReaderRecords, SwitchDefaultsAreExactAndEveryOtherWordIsZero) {
  ASSERT_EQ(1, alloc_settings());
  const std::map<int, int32_t> expected = {
      {11, 32767}, {12, 75}, {14, 4}, {16, 1}, {17, 5}, {18, 9}, {19, 13}, {20, 8}, {22, 1},
      // the named switches that start on
      {23, 1}, {27, 1}, {28, 1}, {29, 1}, {30, 1}, {31, 1}, {32, 1}, {33, 1}, {34, 1},
      {35, 1}, {37, 1}, {41, 1}, {42, 1}, {47, 1}, {49, 1}, {50, 1}, {51, 1}, {52, 1},
      {53, 1}, {54, 1}, {55, 1}, {57, 1}, {58, 1}, {63, 1}, {64, 1}, {66, 1},
      {68, 9}, {72, 1}, {74, 1}, {75, 1}, {76, 1}};
  for (int w = 0; w < SW_COUNT; w++) {
    const auto it = expected.find(w);
    EXPECT_EQ(it == expected.end() ? 0 : it->second, reader_switches->word[w]) << "word " << w;
  }
  free_settings();
}

TEST(ReaderRecords, SettingDefaultsAreOwnCopiesAndComspecIsTheEnvironmentText) {
  setenv("COMSPEC", "/bin/sh", 1);
  alloc_settings();
  const std::map<int, std::string> expected = {
      {1, " > "},           {5, "korvo.txt"}, {8, "lastread"},      {9, "korvo.cfg"},
      {10, "echotoss.log"}, {17, "UUCP"},     {31, "readmaps.dat"}, {32, "writmaps.dat"}};
  for (int w = 0; w < SET_COUNT; w++) {
    const char *text = reader_settings->word[w];
    // Both sides are char pointers, so this compares addresses: the record refers to the
    // environment's own text, which free_settings() must therefore not free.
    if (w == SET_COMSPEC) {
      EXPECT_EQ(std::getenv("COMSPEC"), text);
    } else if (const auto it = expected.find(w); it != expected.end()) {
      ASSERT_NE(nullptr, text) << "word " << w;
      // A std::string on the left makes this a comparison of contents, unlike the one for COMSPEC.
      EXPECT_EQ(it->second, text) << "word " << w;
    } else {
      EXPECT_EQ(nullptr, text) << "word " << w;
    }
  }
  free_settings();
  // Without the variable the word must be null and not an empty text.
  unsetenv("COMSPEC");
  alloc_settings();
  EXPECT_EQ(nullptr, reader_settings->word[SET_COMSPEC]);
  free_settings();
}

TEST(ReaderRecords, AllocClearsUsersAndMacrosAndFreeIsIdempotent) {
  // Static storage: clearing the macro table may only drop this pointer, never free it.
  static int32_t stale_macro[] = {'x', 0};
  user_table[3].offset = 7;
  key_macros[40] = stale_macro;
  alloc_settings();
  EXPECT_EQ(0, user_table[3].offset);
  EXPECT_EQ(nullptr, key_macros[40]);
  ASSERT_NE(nullptr, reader_text_buffer);
  reader_text_buffer[TEXT_BUFFER_SIZE - 1] = 'x';  // the whole buffer is there
  // The list is put together by hand, so that free_settings() has a filled list and a count to
  // reset.
  origin_list = static_cast<char **>(checked_calloc(2, sizeof(char *)));
  origin_list[0] = checked_strdup("one");
  origin_list[1] = checked_strdup("two");
  origin_count = 2;
  free_settings();
  EXPECT_EQ(nullptr, reader_settings);
  EXPECT_EQ(nullptr, reader_switches);
  EXPECT_EQ(nullptr, reader_text_buffer);
  EXPECT_EQ(nullptr, origin_list);
  EXPECT_EQ(0, origin_count);
  // The second call finds the records already gone and must do nothing; the two lookups after it
  // must then give null without the settings.
  free_settings();
  EXPECT_EQ(nullptr, current_area());
  EXPECT_EQ(nullptr, primary_address());
}

TEST(CheckedAlloc, EdgeCasesThatAreNotFailures) {
  void *block = checked_realloc(nullptr, 16);
  ASSERT_NE(nullptr, block);
  std::memset(block, 1, 16);
  block = checked_realloc(block, 64);
  ASSERT_NE(nullptr, block);
  // Size 0 frees the block, so no checked_free() follows; calling it on the null result would be
  // fatal.
  EXPECT_EQ(nullptr, checked_realloc(block, 0));
  EXPECT_EQ(nullptr, checked_strdup(nullptr));
  char *copy = checked_strdup("abc");
  EXPECT_STREQ("abc", copy);
  checked_free(copy);
  // checked_malloc() asks for one byte when given 0, so the result is a real block that has to be
  // freed.
  void *zero = checked_malloc(0);
  EXPECT_NE(nullptr, zero);
  checked_free(zero);
  auto *zeroed = static_cast<unsigned char *>(checked_calloc(8, 4));
  for (int i = 0; i < 32; i++) EXPECT_EQ(0, zeroed[i]);
  checked_free(zeroed);
}

// The prefix proves that the report came through the installed hook; it goes to stderr because
// death tests match their pattern against that stream.
void report_on_stderr(const char *report) {
  std::fputs("hook:", stderr);
  std::fputs(report, stderr);
}

volatile size_t huge = SIZE_MAX / 2;  // volatile: the compiler must not see the size

using CheckedAllocDeathTest = ::testing::Test;

// Each case runs in a child process, so neither the hook nor the exit reaches the other tests. The
// calloc case asks for 2^40 times 2^22 = 2^62 bytes, which still fits a size_t; it passes the
// overflow check and the product itself is reported.
TEST_F(CheckedAllocDeathTest, FailuresGoThroughTheHookAndEndWithAFailingStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // These are the digits of SIZE_MAX / 2 with a 64-bit size_t, in decimal and hexadecimal; the
  // backslashes keep the brackets and the full stop literal in the pattern.
  const std::string big = "9223372036854775807 \\(7FFFFFFFFFFFFFFFh\\) bytes\\.";
  struct Case {
    const char *name;
    void (*run)();
    std::string report;
  } cases[] = {
      {"malloc", [] { checked_malloc(huge); },
       "hook:\\*\\*\\* Memory allocation failure \\(out of memory\\)\n\\*\\*\\* Needed " + big},
      {"realloc of null", [] { checked_realloc(nullptr, huge); },
       "hook:\\*\\*\\* Memory allocation failure \\(out of memory\\)\n\\*\\*\\* Needed " + big},
      {"realloc", [] { checked_realloc(checked_malloc(8), huge); },
       "hook:\\*\\*\\* Memory reallocation failure \\(out of memory\\)\n\\*\\*\\* Needed " + big},
      {"calloc count x size", [] { checked_calloc(size_t{1} << 40, size_t{1} << 22); },
       "Needed 4611686018427387904 \\(4000000000000000h\\) bytes\\."},
      {"free of null", [] { checked_free(nullptr); },
       "hook:\\*\\*\\* Memory deallocation failure \\(attempted to free null pointer\\)\n"},
  };
  for (const Case &c : cases) {
    EXPECT_EXIT(
        {
          set_alloc_failure_hook(report_on_stderr);
          c.run();
        },
        ::testing::ExitedWithCode(ALLOC_FAILURE_STATUS), c.report)
        << c.name;
  }
}

// The child points stdout at stderr, the stream the pattern is matched against, and flushes first
// so that older buffered text does not land there. The anchors ^ and $ demand the report alone,
// without a hook's prefix.
TEST_F(CheckedAllocDeathTest, WithoutAHookTheReportGoesToStandardOutput) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        checked_free(nullptr);
      },
      ::testing::ExitedWithCode(255),
      "^\\*\\*\\* Memory deallocation failure \\(attempted to free null pointer\\)\n$");
}

TEST(TextLines, AddLineAfterLinksCopiesAndFreeLinesWalksForward) {
  char text[] = "first\n";
  TextLine *first = add_line_after(nullptr, text);
  // Overwriting the source shows that the line holds a copy: its text must still begin with "f".
  text[0] = 'X';
  TextLine *third = add_line_after(first, "third\n");
  // Added after the first line while the third already follows it, so this insertion must repair
  // the links on both sides.
  TextLine *second = add_line_after(first, "second\n");
  EXPECT_STREQ("first\n", first->text);
  EXPECT_EQ(nullptr, first->previous);
  EXPECT_EQ(second, first->next);
  EXPECT_EQ(first, second->previous);
  EXPECT_EQ(third, second->next);
  EXPECT_EQ(second, third->previous);
  EXPECT_EQ(nullptr, third->next);
  EXPECT_EQ(0, second->flags);
  free_lines(first);
}

}  // namespace
