// Reading the reader's text files (configuration, area lists, exclusion lists) in blocks,
// one line at a time.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// Reads a text file in blocks and hands out pieces of at most max_length characters;
// a CR before a LF is dropped and ^Z ends the text.
class TextLineReader {
 public:
  explicit TextLineReader(std::FILE *file) : file_(file), block_(new char[BLOCK_SIZE]) {}
  // The next piece including its LF when one ends it; false at the end.
  bool next(std::string &line, size_t max_length = 511);

 private:
  bool fill();
  static constexpr size_t BLOCK_SIZE = 65536;
  std::FILE *file_;
  // On the heap: readers nest once per included file.
  std::unique_ptr<char[]> block_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};
