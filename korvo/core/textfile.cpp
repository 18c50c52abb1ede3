// The block reader of text files.
#include "korvo/core/textfile.h"

bool TextLineReader::fill() {
  if (eof_) return false;
  end_ = std::fread(block_.get(), 1, BLOCK_SIZE, file_);
  pos_ = 0;
  if (end_ == 0) eof_ = true;
  return end_ > 0;
}

bool TextLineReader::next(std::string &line, size_t max_length) {
  line.clear();
  while (line.size() < max_length) {
    if (pos_ == end_ && !fill()) break;
    const char c = block_[pos_];
    if (c == 0x1A) {
      eof_ = true;
      end_ = pos_;
      break;
    }
    pos_++;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line.push_back('\n');
      return true;
    }
    line.push_back(c);
  }
  // A CR at the very end of a piece may still stand before its LF.
  if (!line.empty() && line.back() == '\r' && line.size() <= max_length) {
    if ((pos_ < end_ || fill()) && block_[pos_] == '\n') {
      pos_++;
      line.back() = '\n';
    }
  }
  return !line.empty();
}
