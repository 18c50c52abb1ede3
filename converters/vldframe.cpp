// The converters' shared frame: banner, skip letters, default-file copy, the output
// files and the steps of a run.
#include "converters/vldframe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "ferronlib/genverst.h"
#include "ferronlib/replace.h"

// Carries the common steps of a conversion: banner, option letters, loading and releasing the
// configuration, reading default text and replacing the output. convertConfig owns the
// configuration for the length of one callback, which usually calls writeConvertedOutput with a
// second callback for the text. The output passes through replaceOutput, which counts as
// successful only when its commit succeeds.
char *converterBanner(const char *program) {
  return GenVersionStr(program, 1, 9, 0, 1, "2023-02-24");
}

void printBanner(const char *program, FILE *stream) {
  char *banner = converterBanner(program);
  std::fprintf(stream, "%s\n", banner);
  // The banner is a heap string owned by the caller.
  std::free(banner);
}

// Zero means an unknown letter, and callers that refuse such options rely on it.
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

bool readDefaultText(const char *defName, std::string &text, unsigned *mode) {
  FILE *in = std::fopen(defName, "r");
  bool ok = in != nullptr;
  text.clear();
  if (ok) {
    struct stat st;
    // The permission bits are taken from the open stream, so they belong to the file being read.
    // If fstat fails, 0666 is used.
    if (mode) *mode = ::fstat(fileno(in), &st) == 0 ? st.st_mode & 0777 : 0666;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    // A directory opens for reading on this system and fails at the first read.
    ok = !std::ferror(in);
    // fclose may change errno, which perror reports further down, so the cause of a read error is
    // kept across it.
    int saved = errno;
    std::fclose(in);
    errno = saved;
  }
  if (!ok) {
    text.clear();
    std::perror("Orig. file not found!");
  }
  return ok;
}

namespace {

// The default text (when given), then what write puts out, in place of the old output:
// true when all of it is there. A new file is no wider than mode.
bool replaceOutput(const char *outName, const std::string *defaults, unsigned mode, bool extraNewline,
                   const std::function<void(FILE *)> &write) {
  ReplacementFile out;
  // The mask removes execute bits that the default file may have.
  FILE *f = out.open(outName, mode & 0666, REPLACE_KEEP_MODE | REPLACE_DEVICES_IN_PLACE) ? out.stream() : nullptr;
  if (!f) return false;
  if (defaults) {
    std::fwrite(defaults->data(), 1, defaults->size(), f);
    if (extraNewline) std::fputc('\n', f);
  }
  if (write) write(f);
  return out.commit();
}

// Returns -1 when the source cannot be read and -2 when the output cannot be written. The null
// callback means that nothing follows the copied text.
int copyDefault(const char *outName, const char *defName, bool extraNewline) {
  std::string text;
  unsigned mode = 0666;
  if (!readDefaultText(defName, text, &mode)) return -1;
  if (!replaceOutput(outName, &text, mode, extraNewline, nullptr)) {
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

std::string fourDimText(const FtnAddr *address) {
  FtnAddr zero{};
  if (!address) address = &zero;
  char text[32];
  // Each part goes through uint16_t, so a stored -1 prints as 65535 and not as a huge number. Four
  // such parts with separators take at most 23 characters, which fit the buffer.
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
  // The first word without a leading '-' is the output name and ends the options. For "-sn out
  // def", optionEnd is 2 and the names are "out" and "def". The word after the output is taken
  // even if it starts with '-'.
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
  // The configuration is released once the callback returns, so a callback must not keep
  // references into it.
  releaseConfig(config);
  return status;
}

int writeConvertedOutput(const char *outName, const char *defName, bool extraNewline,
                         const std::function<void(FILE *)> &write) {
  // A default that cannot be read is reported and the output is written without it.
  std::string defaults;
  unsigned mode = 0666;
  // A read can set mode and still fail, as with a directory, so mode is used below only when the
  // text was read in full.
  bool haveDefaults = defName && readDefaultText(defName, defaults, &mode);
  if (replaceOutput(outName, haveDefaults ? &defaults : nullptr, haveDefaults ? mode : 0666, extraNewline, write))
    return 0;
  std::printf("Could not write %s\n", outName);
  return 1;
}
