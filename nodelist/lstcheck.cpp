// lstcheck: tests a nodelist's CRC-16 against the checksum its first line states.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ferronlib/genverst.h"
#include "nodelist/nlcheck.h"

namespace {

// Takes one list name from the arguments, reads the checksum its first line states, and compares
// it with the CRC-16 of the rest of the file. The first line has to be read first, because the
// reader's position after it is where the sum starts. Each step reports its outcome as an exit
// status that travels from checkFile through run to main.
const char kUsage[] =
    "\nUsage: lstcheck <FILENAME>\n\n\tIf nothing is printed ans exit code is zero, the CRC was "
    "OK. If the CRC is not\n\tOK, an error message and a exit code 8 is given.";

// Lets unique_ptr release the version string with free, where its default would call delete.
struct FreeDeleter {
  void operator()(char *p) const { std::free(p); }
};

// Exit status of lstcheck.
enum { kCrcOk = 0, kBadOption = 1, kBadCall = 2, kNoChecksum = 4, kCrcBad = 8 };

// Closes the descriptor on every way out of checkFile. The reader holds only a pointer to fd, so
// this object is declared before it and outlives it.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The first line's checksum; a line without one is only a warning's worth (status 4).
int readHeaderCrc(PieceReader &file, const char *name, unsigned long *crc) {
  int r = scanHeaderCrc(file, crc);
  if (r < 0) {
    std::fprintf(stderr, "Cannot read %s.\n", name);
    return kCrcBad;
  }
  // An empty file ends up here too and gives status 4, not 8.
  if (r == 0) {
    std::fputs("Warning: File does not contain checksum.\n", stderr);
    return kNoChecksum;
  }
  return kCrcOk;
}

int checkFile(const char *name) {
  FileCloser file{::open(name, O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    std::fprintf(stderr, "Cannot open %s.\n", name);
    return kCrcBad;
  }
  PieceReader reader(fdSource(&file.fd), kListBodyBlock);
  unsigned long stated = 0;
  if (int status = readHeaderCrc(reader, name, &stated); status != kCrcOk) return status;
  // A regular file is read by position, in parts side by side; anything else (a pipe)
  // on from where the first line ended.
  struct stat st;
  bool regular = ::fstat(file.fd, &st) == 0 && S_ISREG(st.st_mode);
  // The reader fetches whole blocks, so the descriptor already stands past the start of the body.
  // With a 60-byte first line in a full 32768-byte block, offset() is 32768 - 32708 = 60. A pipe
  // cannot be read again, so the same reader must go on to deliver its buffered rest.
  long crc = regular ? crcOfListBody(file.fd, reader.offset()) : crcOfListBody(reader);
  if (crc < 0) {
    std::fprintf(stderr, "Cannot read %s.\n", name);
    return kCrcBad;
  }
  if (static_cast<unsigned long>(crc) != stated) {
    std::fprintf(stderr, "CRC error in %s: the list has %ld, its first line states %lu.\n", name,
                 crc, stated);
    return kCrcBad;
  }
  return kCrcOk;
}

int run(int argc, char **argv) {
  std::unique_ptr<char, FreeDeleter> banner(GenVersionStr("lstcheck", 1, 9, 0, 1, "2026-04-26"));
  const char *fileName = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // Letters may be joined, as in -qv, and options also count after the file name. A lone "-"
    // fails this test and is skipped below.
    if (arg[0] == '-' && arg[1] != '\0') {
      for (const char *opt = arg + 1; *opt; ++opt) {
        switch (*opt) {
          case 'q':
            break;
          case 'v':
            std::printf("%s\n\n", banner.get());
            return kCrcOk;
          case 'h':
            std::printf("%s\n", kUsage);
            return kCrcOk;
          default:
            std::printf("Illegal option '%c'!\n\n", *opt);
            std::printf("%s\n", kUsage);
            return kBadOption;
        }
      }
    } else if (arg[0] == '-') {
      continue;
    } else if (!fileName) {
      fileName = arg;
    } else {
      std::printf(
          "Illegal call: supports only one nodelist file name!\nDetected filename: \"%s\"\n"
          "Extra parameter is \"%s\"\nExit.\n",
          fileName, arg);
      return kBadCall;
    }
  }
  if (!fileName) {
    std::printf("Illegal call: nodelist filename is needed!\n");
    return kBadCall;
  }
  std::fflush(stdout);
  return checkFile(fileName);
}

}  // namespace

int main(int argc, char **argv) {
  int status = run(argc, argv);
  // Output that could not be written turns a success into status 8, while an earlier failure keeps
  // its own status.
  if (std::fflush(stdout) != 0 && status == kCrcOk) status = kCrcBad;
  return status;
}
