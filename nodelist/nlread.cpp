// Block input and output of the nodelist tools: file and memory sources and sinks, the
// piece reader and the CRC-keeping list writer.
#include "nodelist/nlread.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "nodelist/listcrc.h"

namespace {

// Moves bytes in blocks between callbacks and buffers, so that the reader and the writer work
// alike on descriptors and on memory. PieceReader refills its buffer only when it is used up and
// hands out spans of it. ListWriter gathers bytes and passes them to its sink when the buffer is
// full or flushed. In the writer, the bytes from crcFrom_ up to used_ are buffered but not yet
// summed, so they must be folded in before the buffer is emptied.
long fdRead(void *ctx, char *buf, size_t size) {
  int fd = *static_cast<int *>(ctx);
  size = std::min<size_t>(size, SSIZE_MAX);
  for (;;) {
    ssize_t n = ::read(fd, buf, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -1;
  }
}

int fdRewind(void *ctx) {
  return ::lseek(*static_cast<int *>(ctx), 0, SEEK_SET) == 0 ? 0 : -1;
}

// A write may take only part of the bytes, so the loop goes on with the rest. A count of 0 is an
// error, which keeps the loop from spinning.
int fdWrite(void *ctx, const char *buf, size_t size) {
  int fd = *static_cast<int *>(ctx);
  while (size > 0) {
    ssize_t n = ::write(fd, buf, std::min<size_t>(size, SSIZE_MAX));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) return -1;
    buf += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// pos must not pass size, or the unsigned subtraction wraps. With size 10 and chunk 3, large reads
// return 3, 3, 3, 1 and then 0.
long memRead(void *ctx, char *buf, size_t size) {
  auto *mem = static_cast<MemorySource *>(ctx);
  size_t n = std::min(size, mem->size - mem->pos);
  if (mem->chunk) n = std::min(n, mem->chunk);
  if (n) std::memcpy(buf, mem->data + mem->pos, n);
  mem->pos += n;
  return static_cast<long>(n);
}

int memRewind(void *ctx) {
  static_cast<MemorySource *>(ctx)->pos = 0;
  return 0;
}

int memWrite(void *ctx, const char *buf, size_t size) {
  auto *mem = static_cast<MemorySink *>(ctx);
  if (mem->limit && mem->bytes.size() + size > mem->limit) return -1;
  mem->bytes.append(buf, size);
  return 0;
}

}  // namespace

ByteSource fdSource(int *fd) { return {fd, fdRead, fdRewind}; }
ByteSink fdSink(int *fd) { return {fd, fdWrite}; }
ByteSource memorySource(MemorySource *mem) { return {mem, memRead, memRewind}; }
ByteSink memorySink(MemorySink *mem) { return {mem, memWrite}; }

PieceReader::PieceReader(ByteSource source, size_t blockSize)
    : source_(source), buf_(std::max<size_t>(blockSize, 1)) {}

// Drops what is buffered, so call it only when pos_ has reached len_. Once the end is seen, the
// source is not asked again until rewind.
int PieceReader::fill() {
  pos_ = len_ = 0;
  if (ended_) return 0;
  long n = source_.read(source_.ctx, buf_.data(), buf_.size());
  if (n < 0) return -1;
  if (n == 0) {
    ended_ = true;
    return 0;
  }
  len_ = static_cast<size_t>(n);
  filled_ += len_;
  return 1;
}

// A line longer than max comes in pieces: with max 4, "abcdef\n" gives "abcd" and then "ef\n". A
// read error returns -1 even if bytes were already copied to out.
long PieceReader::readPiece(char *out, size_t max) {
  size_t got = 0;
  while (got < max) {
    if (pos_ == len_) {
      int r = fill();
      if (r < 0) return -1;
      if (r == 0) break;
    }
    size_t n = std::min(len_ - pos_, max - got);
    const char *start = buf_.data() + pos_;
    const void *lf = std::memchr(start, '\n', n);
    if (lf) n = static_cast<size_t>(static_cast<const char *>(lf) - start) + 1;
    std::memcpy(out + got, start, n);
    pos_ += n;
    got += n;
    if (lf) break;
  }
  return static_cast<long>(got);
}

long PieceReader::nextBlock(const char **data) {
  if (pos_ == len_) {
    int r = fill();
    if (r <= 0) return r;
  }
  *data = buf_.data() + pos_;
  long n = static_cast<long>(len_ - pos_);
  // The block counts as handed out at once, and its bytes stay in place only until the next
  // refill.
  pos_ = len_;
  return n;
}

int PieceReader::passLine(int (*emit)(void *ctx, const char *bytes, size_t n), void *ctx) {
  for (;;) {
    if (pos_ == len_) {
      int r = fill();
      if (r <= 0) return r;
    }
    const char *start = buf_.data() + pos_;
    size_t n = len_ - pos_;
    const void *lf = std::memchr(start, '\n', n);
    if (lf) n = static_cast<size_t>(static_cast<const char *>(lf) - start) + 1;
    pos_ += n;
    if (emit && emit(ctx, start, n) < 0) return -1;
    if (lf) return 1;
  }
}

int PieceReader::rewind() {
  pos_ = len_ = 0;
  filled_ = 0;
  ended_ = false;
  return source_.rewind(source_.ctx);
}

// A block size of 0 becomes 1, since append could never make progress with an empty buffer.
ListWriter::ListWriter(ByteSink sink, size_t blockSize)
    : sink_(sink), buf_(std::max<size_t>(blockSize, 1)) {}

void ListWriter::foldCrc() {
  crc16Update(&crc_, buf_.data() + crcFrom_, used_ - crcFrom_);
  crcFrom_ = used_;
}

// A failure is final: part of the block may already be written, and a retry could write it twice.
int ListWriter::flush() {
  if (failed_) return -1;
  foldCrc();
  if (used_ && sink_.write(sink_.ctx, buf_.data(), used_) < 0) {
    failed_ = true;
    return -1;
  }
  used_ = crcFrom_ = 0;
  return 0;
}

int ListWriter::append(const char *bytes, size_t n) {
  if (failed_) return -1;
  while (n > 0) {
    // A full buffer is written only when another byte needs room, so the last block waits for
    // flush.
    if (used_ == buf_.size() && flush() < 0) return -1;
    size_t k = std::min(n, buf_.size() - used_);
    std::memcpy(buf_.data() + used_, bytes, k);
    used_ += k;
    bytes += k;
    n -= k;
  }
  return 0;
}

int ListWriter::put(const char *bytes, size_t n) { return append(bytes, n); }

int ListWriter::putUncounted(const char *bytes, size_t n) {
  foldCrc();
  // Flush per piece so that the CRC never sees these bytes whatever the block boundaries.
  while (n > 0) {
    if (used_ == buf_.size() && flush() < 0) return -1;
    // The piece fits the room left, so append does not flush within it and crcFrom_ can step over
    // exactly these bytes.
    size_t k = std::min(n, buf_.size() - used_);
    if (append(bytes, k) < 0) return -1;
    crcFrom_ = used_;
    bytes += k;
    n -= k;
  }
  return failed_ ? -1 : 0;
}

void ListWriter::restartCrc() {
  // Moves crcFrom_ past the bytes already buffered, which would otherwise count in the new sum.
  foldCrc();
  crc_ = 0;
}

// Includes bytes still in the buffer without writing them, and repeated calls count nothing twice.
uint16_t ListWriter::crc() {
  foldCrc();
  return crc_;
}
