// The process-wide log writer: one optional log file, echo to standard output by
// level keys, and standard output alone while no log is open.
#include "ferronlib/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ferronlib/memory.h"

namespace {

// Keeps at most one log open and routes each message by its key character. The configure calls
// only store settings; logStart builds the path, closes any previous log, opens the new file and
// takes its own copies of the key lists, so later changes to keys or echo wait for the next start.
// The time format is instead read again for each message. logWrite uses the open log or, with
// none, standard output, and logStop brings that state back.
const char kDefaultKeys[] = "1234567890ABCDEF";
const char kDefaultTimeFormat[] = "%H:%M:%S ";

// Settings are kept as the caller's pointers; logStart copies what it uses.
struct LogSettings {
  const char *directory = nullptr;
  int echo = 0;
  const char *fileKeys = nullptr;
  const char *screenKeys = nullptr;
  // Read at each message, so the caller's string must stay valid as long as messages are written.
  const char *timeFormat = nullptr;
} settings;

LogState *current = nullptr;
char *currentPath = nullptr;

const char *timeFormat() { return settings.timeFormat ? settings.timeFormat : kDefaultTimeFormat; }

void timeText(char *out, size_t size) {
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  // strftime leaves the buffer undefined when the text does not fit, so it is emptied here.
  if (strftime(out, size, timeFormat(), &local) == 0) out[0] = '\0';
}

char *copyOf(const char *text) {
  size_t n = std::strlen(text) + 1;
  return static_cast<char *>(dupBlock(text, n));
}

void writeToStdout(char key, const char *time, const char *format, va_list args) {
  std::printf("%c %s  ", key, time);
  std::vprintf(format, args);
  std::putchar('\n');
  std::fflush(stdout);
}

// A key of '\0' is refused first, because strchr would find it at the list's terminator; null
// lists hold nothing.
bool hasKey(const char *keys, char key) { return keys && key && std::strchr(keys, key); }

}  // namespace

void logConfigureRaw(const char *directory, int echo, const char *fileKeys, const char *screenKeys) {
  settings.directory = directory;
  settings.echo = echo;
  settings.fileKeys = fileKeys;
  settings.screenKeys = screenKeys;
}

// A null directory leaves every setting as it was, whereas logConfigureRaw stores it.
void logConfigure(const char *directory, int echo, const char *fileKeys, const char *screenKeys) {
  if (!directory) return;
  logConfigureRaw(directory, echo, fileKeys, screenKeys);
}

void logSetTimeFormat(const char *format) { settings.timeFormat = format; }

// The returned state stays owned by this module and is freed by logStop.
LogState *logStart(const char *fileName, const char *appName) {
  if (!fileName || !*fileName) {
    std::fputs("Logfile not defined, log into screen instead\n", stderr);
    return nullptr;
  }
  char *path;
  if (std::strpbrk(fileName, "\\/")) {
    path = copyOf(fileName);
  } else if (settings.directory && *settings.directory) {
    size_t d = std::strlen(settings.directory), f = std::strlen(fileName);
    // No separator is added: "logs/" and "a.log" give "logs/a.log", so the directory must bring
    // its own trailing slash.
    path = static_cast<char *>(allocOrDie(d + f + 1));
    std::memcpy(path, settings.directory, d);
    std::memcpy(path + d, fileName, f + 1);
  } else {
    std::fputs("LogFileDir not defined, log into screen instead\n", stderr);
    return nullptr;
  }

  // The early returns above leave a running log open; from here on it is closed, even if the new
  // file cannot be opened.
  logStop();
  LogState *state = static_cast<LogState *>(callocOrDie(1, sizeof(LogState)));
  state->file = std::fopen(path, "a");
  if (!state->file) {
    std::fprintf(stderr, "Cannot open log '%s': %s\n", fileName, std::strerror(errno));
    std::free(state);
    std::free(path);
    return nullptr;
  }
  current = state;
  currentPath = path;
  state->open = 1;
  state->appName = copyOf(appName ? appName : "");
  state->fileKeys = copyOf(settings.fileKeys ? settings.fileKeys : kDefaultKeys);
  if (settings.echo) state->screenKeys = copyOf(settings.screenKeys ? settings.screenKeys : kDefaultKeys);
  state->echo = settings.echo;

  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char dashes[80];
  if (settings.timeFormat) {
    char sample[64];
    size_t n = strftime(sample, sizeof sample, settings.timeFormat, &local);
    // The dashes span the key, a blank and the time, so the header text lines up with the
    // messages. A time of 6 characters gives 8 dashes and a blank, 9 columns. With n at most 63,
    // the last index written is 66.
    std::memset(dashes, '-', 2 + n);
    dashes[2 + n] = ' ';
    dashes[3 + n] = '\0';
  } else {
    std::strcpy(dashes, "----------  ");
  }
  // English names whatever the locale: the log is read by other programs.
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (std::fputs(dashes, state->file) < 0 ||
      std::fprintf(state->file, "%3s %02u %3s %04u, %s\n", days[local.tm_wday],
                   static_cast<unsigned>(local.tm_mday), months[local.tm_mon],
                   static_cast<unsigned>(local.tm_year + 1900), state->appName) < 0 ||
      std::fflush(state->file) != 0) {
    std::fprintf(stderr, "Can't write to log file \"%s\": %s", path, std::strerror(errno));
  }
  return state;
}

void logWrite(char key, const char *format, ...) {
  char time[64];
  timeText(time, sizeof time);
  va_list args;
  va_start(args, format);
  if (!current) {
    writeToStdout(key, time, format, args);
    va_end(args);
    return;
  }
  bool toFile = hasKey(current->fileKeys, key);
  bool toScreen = current->echo && hasKey(current->screenKeys, key);
  bool failed = false;
  if (toFile) {
    // The arguments may be read twice, for the file and for the screen, and a va_list cannot be
    // reused after vfprintf.
    va_list copy;
    va_copy(copy, args);
    failed = std::fprintf(current->file, "%c %s ", key, time) < 0 ||
             std::vfprintf(current->file, format, copy) < 0 || std::fputc('\n', current->file) == EOF ||
             std::fflush(current->file) != 0;
    va_end(copy);
    if (failed) std::fprintf(stderr, "!!! Log writing attempt has caused an error: %s", std::strerror(errno));
  }
  // A message the file refused goes to standard output even when its key is not echoed.
  if (toScreen || failed) writeToStdout(key, time, format, args);
  va_end(args);
}

void logStop() {
  if (!current) return;
  // The blank line separates this run from the next one appended to the same file.
  std::fputc('\n', current->file);
  std::fclose(current->file);
  std::free(current->fileKeys);
  std::free(current->screenKeys);
  std::free(current->appName);
  std::free(current);
  std::free(currentPath);
  // Clearing the pointer makes a second call harmless and sends later messages to standard output.
  current = nullptr;
  currentPath = nullptr;
}
