// File and process helpers of the configuration programs: little-endian stream words,
// NUL-terminated strings, home and path splitting, copy and move of files, running a
// command without a shell, lock files and command templates.
#include "ferronlib/ioutil.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "ferronlib/fexist.h"
#include "ferronlib/locking.h"
#include "ferronlib/log.h"
#include "ferronlib/memory.h"
#include "ferronlib/mstimer.h"
#include "ferronlib/replace.h"

// Gives configuration programs their stream, path, file, process, lock and template helpers. A
// move tries a rename first and falls back on the copy, which fills a replacement file and commits
// it only when complete. Both command runners reduce their input to a word list, and one routine
// starts the program and waits for it. Templates are expanded either to one text for display or to
// an argument vector that can be run without splitting again. Failures come back as return values,
// and the copy and move paths take care to keep errno across their cleanup and logging.
extern char **environ;

namespace {

const size_t kCopyBufferSize = 128000;
const size_t kTemplateValueMax = 254;

char *heapCopy(const std::string &text) {
  return static_cast<char *>(dupBlock(text.c_str(), text.size() + 1));
}

// Device and inode together identify a file, so hard links and different spellings of one path
// compare equal.
bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::vector<std::string> splitWords(const char *text) {
  std::vector<std::string> words;
  const char *p = text;
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char *start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    // Trailing blanks leave an empty stretch at the end, which must not become a word: " a  bc "
    // gives "a" and "bc".
    if (p > start) words.emplace_back(start, p);
  }
  return words;
}

}  // namespace

// The low byte comes first: bytes 0x34 0x12 give 0x1234. A word cut short by the end of the stream
// gives EOF, which no full word can equal since those run from 0 to 65535.
int readWordLE(FILE *stream) {
  int low = std::getc(stream);
  int high = std::getc(stream);
  if (low == EOF || high == EOF) return EOF;
  return low | high << 8;
}

// Only the low 16 bits are written, so -1 goes out as FF FF and reads back as 65535.
int writeWordLE(FILE *stream, int value) {
  if (std::putc(value & 0xFF, stream) == EOF) return EOF;
  if (std::putc((value >> 8) & 0xFF, stream) == EOF) return EOF;
  return 0;
}

// Returns the bytes used in the buffer, NUL included, so an empty string gives 1 and 0 means an
// unusable buffer. With size 4 and "abcdef" on the stream it stores "abc", returns 4 and leaves
// "def" unread.
int readZString(char *buffer, int size, FILE *stream, const char *skipSet) {
  if (!buffer || size <= 0) return 0;
  bool skipping = skipSet && *skipSet;
  int stored = 0;
  while (stored < size - 1) {
    int c = std::getc(stream);
    if (c == EOF || c == 0) break;
    // Characters of the skip set are dropped anywhere in the string and take no room. The zero
    // byte was handled above, because strchr would find it as the set's own terminator.
    if (skipping && std::strchr(skipSet, c)) continue;
    buffer[stored++] = static_cast<char>(c);
  }
  buffer[stored] = '\0';
  return stored + 1;
}

// Takes over a heap string: when the home directory is put in, the old block is freed, so callers
// must go on with the returned pointer. "~name" stays as it is, since only a bare "~" or one
// before a separator counts.
char *substituteHome(char *path) {
  if (!path || path[0] != '~') return path;
  if (path[1] != '\0' && path[1] != '/' && path[1] != '\\') return path;
  const char *home = std::getenv("HOME");
  if (!home) return path;
  char *result = heapCopy(std::string(home) + (path + 1));
  std::free(path);
  return result;
}

// The result points into the given path and must not be freed.
char *baseNameDos(const char *path) {
  if (!path) return nullptr;
  const char *slash = std::strrchr(path, '\\');
  return const_cast<char *>(slash ? slash + 1 : path);
}

// Cuts after the last "/" and then after the last "\" of what remains, so "a/b\c" gives "c".
char *baseNameAny(const char *path) {
  if (!path) return nullptr;
  const char *slash = std::strrchr(path, '/');
  return baseNameDos(slash ? slash + 1 : path);
}

// Returns a new heap string that keeps its final separator, so a file name can be appended
// directly; a bare name gives "./".
char *dirPartOf(const char *path) {
  if (!path) return nullptr;
  std::string text = path;
  size_t last = text.find_last_of("/\\");
  if (last == std::string::npos) return heapCopy("./");
  return heapCopy(text.substr(0, last + 1));
}

// Rereads the decimal digits as octal, so 755 becomes 7*64 + 5*8 + 5 = 493, the mode 0755. Reading
// stops at the first 8 or 9: 789 gives 7.
int decimalAsOctal(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  const char *p = digits;
  bool negative = *p == '-';
  if (negative) ++p;
  int result = 0;
  for (; *p >= '0' && *p <= '7'; ++p) result = result * 8 + (*p - '0');
  return negative ? -result : result;
}

namespace {

// The steps of one copy; every failure removes what this copy created and keeps the
// errno of the first thing that went wrong.
struct CopyJob {
  const char *source = nullptr;
  const char *target = nullptr;
  int in = -1;
  ReplacementFile out;

  // Covers the early returns too, and keeps close from changing the errno the caller will look at.
  ~CopyJob() {
    int saved = errno;
    if (in >= 0) close(in);
    errno = saved;
  }

  int fail(unsigned line) {
    int saved = errno;
    out.discard();
    if (in >= 0) close(in);
    in = -1;
    logWrite('z', "../src/ioutil:%u:copy_file() failed", line);
    errno = saved;
    return -1;
  }
};

// The copy is written beside the target and put in its place only when complete, so that
// a failed copy leaves the old target whole, or no partial file where none was. Without
// overwrite it is linked into place only when no file of that name exists.
bool openTarget(CopyJob &job, int overwrite) {
  if (!overwrite) return job.out.open(job.target, 0600, REPLACE_EXCLUSIVE);
  // The old target must be one this process could have truncated.
  struct stat old;
  if (stat(job.target, &old) == 0) {
    // Opening without O_TRUNC tests write permission and leaves the contents alone. O_NONBLOCK
    // keeps a FIFO without a reader from hanging the probe.
    int probe = open(job.target, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) return false;
    close(probe);
  }
  return job.out.open(job.target, 0600, REPLACE_KEEP_MODE);
}

}  // namespace

int copy_file(const char *from, const char *to, int overwrite) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
  if (!buffer) {
    errno = ENOMEM;
    return -1;
  }
  CopyJob job;
  job.source = dropDrive(from);
  job.target = dropDrive(to);
  struct stat source;
  if (stat(job.source, &source) != 0) return -1;
  job.in = open(job.source, O_RDONLY | O_CLOEXEC);
  if (job.in < 0) return -1;
  // Copying a file onto itself would truncate it before a byte was read.
  struct stat target;
  // Asked again of the open descriptor, so that the identity check and the copied times belong to
  // the file really being read.
  if (fstat(job.in, &source) != 0) return -1;
  if (stat(job.target, &target) == 0 && sameFile(source, target)) {
    errno = EINVAL;
    return -1;
  }
  if (!openTarget(job, overwrite)) return -1;
  logWrite('z', "../src/ioutil:%u:copy_file()", 408u);

  for (;;) {
    ssize_t n = read(job.in, buffer.get(), kCopyBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return job.fail(443);
    if (n == 0) break;
    if (!job.out.write(buffer.get(), static_cast<size_t>(n))) return job.fail(430);
  }

  // The times are set after the last write, which would otherwise renew the modification time. The
  // result is ignored: a copy does not fail over its times.
  struct timespec times[2] = {source.st_atim, source.st_mtim};
  futimens(job.out.fd(), times);
  if (!job.out.commit()) return job.fail(454);
  logWrite('z', "../src/ioutil:%u:copy_file() OK", 522u);
  return 0;
}

int relocate_file(const char *from, const char *to, int overwrite) {
  if (!from || !to) {
    errno = EINVAL;
    return -1;
  }
  const char *source = dropDrive(from);
  const char *target = dropDrive(to);
  struct stat s, t;
  bool targetExists = stat(target, &t) == 0;
  // Two names of one file count as already moved; going on to the copy and unlink would make no
  // sense for them.
  if (targetExists && stat(source, &s) == 0 && sameFile(s, t)) return 0;
  if (targetExists && S_ISREG(t.st_mode) && !overwrite) {
    errno = EEXIST;
    return -1;
  }
  // rename replaces an existing target in one step, so it is not deleted first: a
  // move that fails then leaves it as it was.
  if (rename(source, target) == 0) return 0;
  // Reached when rename fails, for instance between two file systems. The source is unlinked only
  // after the copy has been committed.
  if (copy_file(from, to, overwrite) != 0) {
    int saved = errno;
    logWrite('B',
             "Moving file from '%s' to '%s' failed, copy over failed too. This may result in loss of "
             "information and inconsistent state of the system.",
             from, to);
    errno = saved;
    return -1;
  }
  unlink(source);
  return 0;
}

namespace {

const char kSpawnError[] = "Command execute error (spawnwp()): signal %i (Run command '%s')";

int runArguments(char *const *argv, const std::string &commandLine) {
  logWrite('v', "spawnvp(P_WAIT, %s, ...)", argv[0]);
  // Flushed so that output still buffered here appears before the program's own.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    logWrite('A', kSpawnError, 255, commandLine.c_str());
    return 255;
  }
  int status = 0;
  // A signal handled in this process can interrupt the wait, which then has to be resumed.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      logWrite('A', kSpawnError, 255, commandLine.c_str());
      return 255;
    }
  }
  if (WIFSIGNALED(status)) {
    int signal = WTERMSIG(status);
    logWrite('A', kSpawnError, signal, commandLine.c_str());
    // A program ended by a signal did not succeed; DOS would have said 0 here.
    return signal + 128 > 255 ? 255 : signal + 128;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

int runWords(const std::vector<std::string> &words, const std::string &commandLine) {
  if (words.empty()) {
    logWrite('A', kSpawnError, 255, commandLine.c_str());
    return 255;
  }
  std::vector<char *> argv;
  argv.reserve(words.size() + 1);
  // The vector borrows the strings' storage, so the words must stay unchanged until the program
  // has been started.
  for (const std::string &w : words) argv.push_back(const_cast<char *>(w.c_str()));
  argv.push_back(nullptr);
  return runArguments(argv.data(), commandLine);
}

int nullCommand() {
  logWrite('A', "NULL command line!");
  logWrite('A', kSpawnError, 255, "(null)");
  return 255;
}

}  // namespace

int spawn_command(const char *commandLine) {
  if (!commandLine) return nullCommand();
  return runWords(splitWords(commandLine), commandLine);
}

int spawn_command_argv(const char *const *argv) {
  if (!argv) return nullCommand();
  std::vector<std::string> words;
  std::string line;
  for (const char *const *p = argv; *p; ++p) {
    words.emplace_back(*p);
    if (!line.empty()) line += ' ';
    line += *p;
  }
  // The joined line serves only the log messages; the program gets the words as they were given.
  return runWords(words, line);
}

// Without tries the lock is the file's existence, and exclusive creation fails if it is already
// there. With tries an existing file is accepted and the lock is on its first byte, attempted once
// a second. Success returns the open descriptor, which the caller must keep open while holding the
// lock and later pass to dropLockFile.
int takeLockFile(const char *path, int tries) {
  if (!path) return -1;
  const char *file = dropDrive(path);
  if (tries <= 0) {
    int fd = open(file, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
  } else {
    for (int attempt = 0; attempt < tries; ++attempt) {
      int fd = open(file, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd >= 0) {
        if (write(fd, " ", 1) == 1 && lockRegion(fd, 0, 1) == 0) return fd;
        close(fd);
      }
      sleepMs(1000);
    }
  }
  std::fprintf(stderr, "cannot create new lock file: %s\n", path);
  std::fprintf(stderr, "lock file probably used by another process! exit...\n");
  return -1;
}

int dropLockFile(const char *path, int descriptor) {
  if (descriptor > 0) close(descriptor);
  if (path) unlink(dropDrive(path));
  return 0;
}

namespace {

struct TemplateValues {
  std::string archive;
  std::string file;
  std::string directory;
};

TemplateValues templateValues(const char *archive, const char *file, const char *directory) {
  TemplateValues v{archive ? archive : "", file ? file : "", directory ? directory : ""};
  // Archive and directory are cut to 254 characters; the file value keeps its length.
  if (v.archive.size() > kTemplateValueMax) v.archive.resize(kTemplateValueMax);
  if (v.directory.size() > kTemplateValueMax) v.directory.resize(kTemplateValueMax);
  return v;
}

// A "$" before another letter, or at the end, is an ordinary character.
std::string expandText(const std::string &text, const TemplateValues &v) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$' && i + 1 < text.size()) {
      const std::string *value = nullptr;
      switch (text[i + 1]) {
        case 'f': value = &v.file; break;
        case 'a': value = &v.archive; break;
        case 'p': value = &v.directory; break;
        default: break;
      }
      if (value) {
        // The value is appended without being scanned again, so a "$a" inside a file name stays
        // literal. In "$$f" the first "$" is ordinary and the "$f" after it is replaced.
        out += *value;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

char *expandCommandTemplate(char *out, size_t outSize, const char *templ, const char *archive,
                            const char *file, const char *directory) {
  if (!out || outSize == 0) return out;
  std::string text = expandText(templ ? templ : "", templateValues(archive, file, directory));
  // One byte is kept for the NUL: with outSize 5, "abcdef" becomes "abcd".
  size_t n = text.size() < outSize - 1 ? text.size() : outSize - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return out;
}

char **expandCommandTemplateArgs(const char *templ, const char *archive, const char *file,
                                 const char *directory) {
  TemplateValues values = templateValues(archive, file, directory);
  std::vector<std::string> words = splitWords(templ ? templ : "");
  for (std::string &w : words) w = expandText(w, values);
  // The pointers come first, where the block's alignment suits them. With 8-byte pointers, "a" and
  // "bc" need 3*8 bytes for pointers and 2+3 for texts, 29 in all.
  size_t pointers = (words.size() + 1) * sizeof(char *);
  size_t total = pointers;
  for (const std::string &w : words) total += w.size() + 1;
  char **argv = static_cast<char **>(allocOrDie(total));
  char *text = reinterpret_cast<char *>(argv) + pointers;
  for (size_t i = 0; i < words.size(); ++i) {
    argv[i] = text;
    std::memcpy(text, words[i].c_str(), words[i].size() + 1);
    text += words[i].size() + 1;
  }
  argv[words.size()] = nullptr;
  return argv;
}
