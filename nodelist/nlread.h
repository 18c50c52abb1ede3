// Block input and output of the nodelist tools: byte sources and sinks (files or memory),
// a reader that hands out lines in pieces, and the buffered writer that keeps the new
// nodelist's running CRC.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where bytes come from.
struct ByteSource {
  void *ctx;
  // Reads at most size bytes into buf: the count read, 0 at the end of the data, -1 on error.
  long (*read)(void *ctx, char *buf, size_t size);
  // Goes back to the first byte: 0, or -1 on error.
  int (*rewind)(void *ctx);
};

// Where bytes go.
struct ByteSink {
  void *ctx;
  // Writes all size bytes of buf: 0, or -1 on error.
  int (*write)(void *ctx, const char *buf, size_t size);
};

// An open file descriptor as source or sink; ctx points at the descriptor.
ByteSource fdSource(int *fd);
ByteSink fdSink(int *fd);

// A block of memory as source; chunk (when not 0) limits each read, to exercise short reads.
struct MemorySource {
  const char *data;
  size_t size;
  size_t pos;
  size_t chunk;
};
ByteSource memorySource(MemorySource *mem);

// A growing string as sink; a write that would pass limit (when not 0) fails.
struct MemorySink {
  std::string bytes;
  size_t limit;
};
ByteSink memorySink(MemorySink *mem);

// Reads a source in blocks of blockSize and hands out pieces, lines and blocks from them.
class PieceReader {
 public:
  PieceReader(ByteSource source, size_t blockSize);

  // Up to max bytes (max > 0), stopping after the first line feed: the length of the piece,
  // 0 at the end of the data, -1 on a read error.
  long readPiece(char *out, size_t max);

  // The next bytes in place (what is buffered, else a new block of at most blockSize):
  // their count with *data pointing at them, 0 at the end of the data, -1 on a read error.
  long nextBlock(const char **data);

  // Hands the rest of the current line, its line feed included, to emit(ctx, bytes, n) in one
  // or more spans; emit returns 0 or -1 to stop. 1 when the line feed was passed, 0 when the
  // data ended first (nothing at all, or a line without its line feed), -1 on a read error or
  // when emit failed.
  int passLine(int (*emit)(void *ctx, const char *bytes, size_t n), void *ctx);

  // Back to the first byte of the source: 0, or -1 on error.
  int rewind();

  // The bytes handed out so far (from the first byte, or from the last rewind).
  uint64_t offset() const { return filled_ - (len_ - pos_); }

 private:
  int fill();  // 1 bytes buffered, 0 end, -1 error

  ByteSource source_;
  std::vector<char> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t filled_ = 0;  // bytes read from the source
  bool ended_ = false;
};

// The new nodelist's writer: buffers output in large blocks and keeps the CRC-16 of the bytes
// written since the last restartCrc (the CRC is folded in per block, not per line).
class ListWriter {
 public:
  ListWriter(ByteSink sink, size_t blockSize);

  // Buffers bytes that count for the CRC: 0, or -1 when a block could not be written.
  int put(const char *bytes, size_t n);
  // Buffers bytes that the CRC leaves out (the closing ^Z).
  int putUncounted(const char *bytes, size_t n);
  // Starts the CRC again at 0 from the next byte on.
  void restartCrc();
  // Writes what is buffered: 0, or -1 on error.
  int flush();
  uint16_t crc();

 private:
  void foldCrc();
  int append(const char *bytes, size_t n);

  ByteSink sink_;
  std::vector<char> buf_;
  size_t used_ = 0;
  size_t crcFrom_ = 0;
  uint16_t crc_ = 0;
  bool failed_ = false;
};
