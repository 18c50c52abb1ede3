// The converters' shared frame: banner, skip letters, default-file copy, the output
// files and the steps of a run.
#include "converters/vldframe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ferronlib/genverst.h"

char *converterBanner(const char *program) {
  return GenVersionStr(program, 1, 9, 0, 1, "2023-02-24");
}

void printBanner(const char *program, FILE *stream) {
  char *banner = converterBanner(program);
  std::fprintf(stream, "%s\n", banner);
  std::free(banner);
}

int skipLetterFlag(char letter) {
  switch (letter) {
    case 'a': return SKIP_HEADER;
    case 'b': return SKIP_BAD;
    case 'd': return SKIP_DUPE;
    case 'e': return SKIP_ECHO;
    case 'l': return SKIP_LOCAL;
    case 'n': return SKIP_NETMAIL;
    default: return 0;
  }
}

void printSkipOptionLines() {
  std::puts("   (-a exports areas only)");
  std::puts("   (-sn skip netmail areas)");
  std::puts("   (-se skip echomail areas)");
  std::puts("   (-sl skip local areas, and so on...)");
}

namespace {

mode_t currentUmask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Plain files and links to plain files (or to nothing) are replaced, never written
// through; a device or a pipe, also one reached through a link such as /dev/stdout,
// is written in place and never removed.
bool replaceableName(const char *path) {
  struct stat st;
  if (::lstat(path, &st) != 0 || S_ISREG(st.st_mode)) return true;
  if (!S_ISLNK(st.st_mode)) return false;
  return ::stat(path, &st) != 0 || S_ISREG(st.st_mode);
}

int copyDefault(const char *outName, const char *defName, bool extraNewline) {
  FILE *in = std::fopen(defName, "r");
  if (!in) {
    std::perror("Orig. file not found!");
    return -1;
  }
  struct stat st;
  unsigned mode = 0666;
  if (::fstat(fileno(in), &st) == 0) mode = st.st_mode & 0666;
  ReplacingOutput out(outName, mode, false);
  if (!out.open()) {
    int saved = errno;
    std::fclose(in);
    errno = saved;
    std::perror("Can't create dest. file!");
    return -2;
  }
  char buffer[2048];
  while (std::fgets(buffer, sizeof buffer, in)) std::fputs(buffer, out.stream());
  if (extraNewline) std::fputc('\n', out.stream());
  std::fclose(in);
  if (!out.commit()) {
    std::perror("Can't create dest. file!");
    return -2;
  }
  return 0;
}

}  // namespace

int copyDefaultConfig(const char *outName, const char *defName) {
  return copyDefault(outName, defName, false);
}

int copyDefaultConfigNl(const char *outName, const char *defName) {
  return copyDefault(outName, defName, true);
}

FILE *prepareAppendOutput(const char *outName, const char *defName, bool extraNewline) {
  int copied = -1;
  if (defName) copied = copyDefault(outName, defName, extraNewline);
  bool replaceable = replaceableName(outName);
  if (copied != 0 && replaceable) std::remove(outName);
  int flags = replaceable ? O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW : O_WRONLY | O_APPEND;
  int fd = ::open(outName, flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  FILE *file = ::fdopen(fd, replaceable ? "a+" : "a");
  if (!file) ::close(fd);
  return file;
}

ReplacingOutput::ReplacingOutput(const char *path, unsigned mode, bool privateFile)
    : path_(path), mode_(mode), private_(privateFile) {}

ReplacingOutput::~ReplacingOutput() {
  if (file_) std::fclose(file_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool ReplacingOutput::open() {
  if (!replaceableName(path_.c_str())) {
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "w");
    if (!file_) ::close(fd);
    return file_ != nullptr;
  }
  unsigned mode = mode_ & ~currentUmask() & 0777;
  struct stat st;
  if (::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    // The file being replaced keeps its rights (a peer may read it through its group);
    // a private file never gets more than its own mode allows.
    mode = st.st_mode & 0777;
    if (private_) mode &= mode_;
  }
  std::string templ = path_ + ".XXXXXX";
  int fd = ::mkstemp(templ.data());
  if (fd < 0) return false;
  temp_ = templ;
  if (::fchmod(fd, mode) != 0 || !(file_ = ::fdopen(fd, "w"))) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return false;
  }
  return true;
}

bool ReplacingOutput::commit() {
  if (!file_) return false;
  bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
  if (ok && !temp_.empty()) ok = ::fsync(fileno(file_)) == 0;
  int saved = errno;
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) {
    errno = saved ? saved : EIO;
    return false;
  }
  if (temp_.empty()) return true;
  if (::rename(temp_.c_str(), path_.c_str()) != 0) return false;
  temp_.clear();
  return true;
}

FILE *createExclusive(const char *path, unsigned mode) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  FILE *file = ::fdopen(fd, "w");
  if (!file) {
    int saved = errno;
    ::close(fd);
    errno = saved;
  }
  return file;
}

std::string fourDimText(const FtnAddr *address) {
  FtnAddr zero{};
  if (!address) address = &zero;
  char text[32];
  std::snprintf(text, sizeof text, "%u:%u/%u.%u", static_cast<unsigned>(static_cast<uint16_t>(address->zone)),
                static_cast<unsigned>(static_cast<uint16_t>(address->net)),
                static_cast<unsigned>(static_cast<uint16_t>(address->node)),
                static_cast<unsigned>(static_cast<uint16_t>(address->point)));
  return text;
}

void writeAddressLines(FILE *out, const CfgSystem &config) {
  for (const FtnAddr &addr : config.addr) std::fprintf(out, "Address %s\n", fourDimText(&addr).c_str());
}

CommandNames commandNames(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i][0] != '-') return {i, argv[i], i + 1 < argc ? argv[i + 1] : nullptr};
  return {argc, nullptr, nullptr};
}

int convertConfig(const char *outName, const char *configName, FILE *log,
                  const std::function<int(CfgSystem &)> &convert) {
  std::fprintf(log, "Generating Config-file %s\n", outName);
  CfgSystem *config = loadConfig(configName);
  if (!config) return 1;
  int status = convert(*config);
  releaseConfig(config);
  return status;
}

int writeAppendedOutput(const char *outName, const char *defName, bool extraNewline,
                        const std::function<void(FILE *)> &write) {
  FILE *out = prepareAppendOutput(outName, defName, extraNewline);
  if (out) {
    write(out);
    if (std::fclose(out) == 0) return 0;
  }
  std::printf("Could not write %s\n", outName);
  return 1;
}

int writeReplacedOutput(const char *outName, const std::function<void(FILE *)> &write) {
  ReplacingOutput out(outName, 0666, false);
  if (out.open()) {
    write(out.stream());
    if (out.commit()) return 0;
  }
  std::printf("Could not write %s\n", outName);
  return 1;
}
