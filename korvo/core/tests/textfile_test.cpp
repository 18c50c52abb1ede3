// The block reader of text files: pieces, line ends and the end-of-text mark.
#include "korvo/core/textfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes mixed line ends, a 600-character line and a ^Z to a temporary file and reads them back.
// With the default limit of 511 the long line arrives as pieces of 511 and 89 characters, and the
// text behind ^Z is not returned.
TEST(TextLineReader, PiecesLineEndsAndEndOfText) {
  const std::string long_line(600, 'x');
  const std::string bytes = "one\r\ntwo\n" + long_line + "\nlast\x1A" "after\n";
  std::FILE *file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  TextLineReader reader(file);
  std::vector<std::string> lines;
  std::string line;
  while (reader.next(line)) lines.push_back(line);
  std::fclose(file);
  const std::vector<std::string> expected = {"one\n", "two\n", std::string(511, 'x'),
                                             std::string(89, 'x') + "\n", "last"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
