// The configuration file reader: turns the top file and its includes into logical
// lines (continuation, comments, conditions, include, set, commentchar) and keeps the
// configuration variables. One reading at a time; the state is process-wide.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ferronlib/dospath.h"
#include "ferronlib/log.h"
#include "ferronlib/patmat.h"
#include "veldra/parser.h"
#include "veldra/textutil.h"
#include "veldra/veldra.h"

int parseErrorFlag = 0;

namespace {

// Far above any real configuration; a device or a pipe that does not end (-c /dev/zero,
// include /dev/zero) must not be read into memory without end.
constexpr size_t kMaxLineBytes = size_t{1} << 20;
constexpr long kMaxFileBytes = long{256} << 20;

struct IncludeRow {
  FILE *stream;
  int line;
  std::string name;
  long offset;
};

struct CondRow {
  bool active;
  bool taken;
  bool elseSeen;
};

struct configVariable {
  std::string name;
  std::string value;
};

struct ReaderState {
  FILE *stream = nullptr;
  std::string name;
  int line = 0;
  long lineStart = 0;
  long offset = 0;  // bytes consumed from the current file, kept without a seek per line
  std::vector<IncludeRow> includes;
  std::vector<std::string> filesRead;
  std::vector<CondRow> conds;
  bool overallActive = true;
  char commentChar = '#';
  bool crSeen = false;
  bool cutShort = false;  // the current file went beyond a bound: it is read as ended
};

ReaderState reader;
std::vector<configVariable> variables;

using veldra::asciiLower;
using veldra::isBlank;
using veldra::isWhite;
using veldra::equalsNoCase;
using veldra::startsNoCase;

char *heapText(const std::string &text) {
  char *copy = static_cast<char *>(std::malloc(text.size() + 1));
  if (!copy) {
    logWrite('9', "out of memory");
    std::abort();
  }
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

configVariable *findVariable(const char *name) {
  for (configVariable &row : variables)
    if (equalsNoCase(row.name.c_str(), name)) return &row;
  return nullptr;
}

// Defined for ifdef: set in the table, or absent from it and set in the environment.
bool variableDefined(const char *name) {
  configVariable *row = findVariable(name);
  if (row) return !row->value.empty();
  return std::getenv(name) != nullptr;
}

void recomputeActive() {
  reader.overallActive = true;
  for (const CondRow &row : reader.conds)
    if (!row.active) reader.overallActive = false;
}

void pushCondition(bool value) {
  reader.conds.push_back({value, value, false});
  reader.overallActive = reader.overallActive && value;
}

void closeStreams() {
  if (reader.stream) std::fclose(reader.stream);
  reader.stream = nullptr;
  for (IncludeRow &row : reader.includes)
    if (row.stream) std::fclose(row.stream);
  reader.includes.clear();
}

void defineModuleIfMissing() {
  const char *current = lookupConfigVar("module");
  if (!current || !*current) assignConfigVar("module", " ");
}

// A file counts as already open when its name is that of an open file, or when it is
// the same file under another name (a loop through "./name", a link, another case).
bool alreadyOpen(const std::string &name, FILE *candidate) {
  if (name == reader.name) return true;
  for (const IncludeRow &row : reader.includes)
    if (name == row.name) return true;
  struct stat st;
  if (!candidate || fstat(fileno(candidate), &st) != 0) return false;
  auto same = [&st](FILE *open) {
    struct stat other;
    return open && fstat(fileno(open), &other) == 0 && other.st_dev == st.st_dev &&
           other.st_ino == st.st_ino;
  };
  if (same(reader.stream)) return true;
  for (const IncludeRow &row : reader.includes)
    if (same(row.stream)) return true;
  return false;
}

FILE *openDosPath(const char *name) {
  FILE *stream = std::fopen(skipDrive(name), "rb");
  // A directory opens for reading here but has no lines: it is not a file to read.
  struct stat st;
  if (stream && fstat(fileno(stream), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(stream);
    errno = EISDIR;
    return nullptr;
  }
  return stream;
}

// How many bytes fgets has just put at text (size bytes, all line feeds before the
// call): up to and with their own line feed, which the NUL fgets adds follows, or, when
// they have none, up to that NUL, which the first of the filled line feeds follows. A
// NUL among the bytes thus cannot hide where they end.
size_t fgetsLength(const char *text, size_t size) {
  const char *lf = static_cast<const char *>(std::memchr(text, '\n', size));
  if (!lf) return size - 1;
  const size_t at = static_cast<size_t>(lf - text);
  return at + 1 < size && text[at + 1] == '\0' ? at + 1 : at - 1;
}

// readWholeLine that also adds the bytes it consumed to consumed. A line of more than limit
// bytes before its line feed sets tooLong and gives null, with the bytes read up to there
// consumed. The line is read by fgets straight into the block returned, never more than
// one byte past the bound.
char *readCountedLine(FILE *stream, long &consumed, size_t limit = SIZE_MAX, bool *tooLong = nullptr) {
  if (tooLong) *tooLong = false;
  if (!stream) return nullptr;
  auto grow = [](char *block, size_t from, size_t to) {
    block = static_cast<char *>(std::realloc(block, to));
    if (!block) {
      logWrite('9', "out of memory");
      std::abort();
    }
    // What fgets has not written yet is kept full of line feeds (see fgetsLength).
    std::memset(block + from, '\n', to - from);
    return block;
  };
  size_t room = 128, used = 0;
  char *line = grow(nullptr, 0, room);
  bool any = false, ended = false, overlong = false;
  while (!ended) {
    if (room - used < 2) {
      line = grow(line, room, room * 2);
      room *= 2;
    }
    // At most one byte more than the line may still take before its line feed.
    size_t ask = std::min(room - used, size_t{1} << 30);
    if (limit - used < ask - 2) ask = limit - used + 2;
    if (!std::fgets(line + used, static_cast<int>(ask), stream)) break;
    any = true;
    used += fgetsLength(line + used, ask);
    ended = line[used - 1] == '\n';
    if (!ended && used > limit) {
      overlong = true;
      break;
    }
  }
  consumed += static_cast<long>(used);
  if (tooLong) *tooLong = overlong;
  if (!any || overlong) {
    std::free(line);
    return nullptr;
  }
  // Carriage returns are dropped wherever they are; most lines have none. Like the C
  // library's line reader, a NUL ends the text of the line: what follows one stays
  // behind the end of the string.
  const size_t length = ended ? used - 1 : used;
  const char *cr = static_cast<const char *>(std::memchr(line, '\r', length));
  size_t out = cr ? static_cast<size_t>(cr - line) : length;
  for (size_t i = out; i < length; ++i)
    if (line[i] != '\r') line[out++] = line[i];
  line[out] = '\0';
  if (reader.stream) reader.crSeen = cr != nullptr;
  return line;
}

// The next physical line of the current file, null at its end. A line or a file beyond its
// bound is reported, and the file is read as ended there.
char *boundedLine() {
  if (reader.cutShort) return nullptr;
  bool tooLong = false;
  char *line = readCountedLine(reader.stream, reader.offset, kMaxLineBytes, &tooLong);
  if (tooLong) {
    std::fprintf(stderr, "Line %d of config %s is longer than %zu bytes, reading of the file stopped!\n",
                 reader.line + 1, reader.name.c_str(), kMaxLineBytes);
  } else if (line && reader.offset > kMaxFileBytes) {
    std::fprintf(stderr, "Config %s is larger than %ld bytes, reading of the file stopped at line %d!\n",
                 reader.name.c_str(), kMaxFileBytes, reader.line + 1);
    std::free(line);
    line = nullptr;
    tooLong = true;
  }
  if (tooLong) {
    parseErrorFlag = 1;
    reader.cutShort = true;
  }
  return line;
}

// Step 1 of nextConfigLine: one physical line, following the include stack back up.
// Null at the end of the top file.
char *physicalLine() {
  for (;;) {
    if (!reader.stream) return nullptr;
    reader.lineStart = reader.offset;
    char *line = boundedLine();
    if (line) {
      ++reader.line;
      return line;
    }
    reader.filesRead.push_back(reader.name);
    if (reader.includes.empty()) {
      std::fclose(reader.stream);
      reader.stream = nullptr;
      return nullptr;
    }
    std::fclose(reader.stream);
    IncludeRow row = std::move(reader.includes.back());
    reader.includes.pop_back();
    reader.cutShort = false;
    reader.stream = row.stream;
    reader.line = row.line;
    reader.offset = row.offset;
    reader.name = std::move(row.name);
  }
}

// Step 2: a blank and a backslash at the end join the next physical line.
char *joinContinuations(char *line) {
  for (;;) {
    size_t n = std::strlen(line);
    if (n < 2 || line[n - 1] != '\\' || line[n - 2] != ' ') return line;
    line[n - 1] = '\0';
    if (!reader.stream) return line;
    long start = reader.offset;
    char *next = boundedLine();
    if (!next) return line;  // a continuation at the end of a file ends the line there
    reader.lineStart = start;
    ++reader.line;
    std::string joined = std::string(line) + next;
    std::free(line);
    std::free(next);
    line = heapText(joined);
  }
}

// The text after a directive word and the white space that follows it.
const char *afterWord(const char *text, size_t length) {
  text += length;
  while (isBlank(*text)) ++text;
  return text;
}

void handleIf(char *&line, size_t offset) {
  line = expandConfigVars(line);
  const char *p = line + offset;
  while (isBlank(*p)) ++p;
  pushCondition(evalIfExpression(p + 3) != 0);
}

void handleIfdef(char *&line, size_t offset, bool wantDefined) {
  line = expandConfigVars(line);
  dropTrailingBlanks(line);
  const char *p = line + offset;
  while (isBlank(*p)) ++p;
  const char *directive = wantDefined ? "ifdef" : "ifndef";
  const char *name = afterWord(p, std::strlen(directive));
  if (!*name) {
    std::fprintf(stderr, "Bad %s in config %s line %d!\n", directive, reader.name.c_str(), reader.line);
    parseErrorFlag = 1;
    return;
  }
  bool defined = variableDefined(name);
  pushCondition(wantDefined ? defined : !defined);
}

void handleElseif(char *&line, size_t offset) {
  if (reader.conds.empty() || reader.conds.back().elseSeen) {
    std::fprintf(stderr, "Misplaced elseif in config %s line %d ignored!\n", reader.name.c_str(),
                 reader.line);
    parseErrorFlag = 1;
    return;
  }
  line = expandConfigVars(line);
  CondRow &row = reader.conds.back();
  if (row.taken) {
    row.active = false;
  } else {
    const char *p = line + offset;
    while (*p && *p != ' ') ++p;
    row.active = row.taken = evalIfExpression(p) != 0;
  }
  recomputeActive();
}

void handleElse() {
  if (reader.conds.empty() || reader.conds.back().elseSeen) {
    std::fprintf(stderr, "Misplaced else in config %s line %d ignored!\n", reader.name.c_str(),
                 reader.line);
    parseErrorFlag = 1;
    return;
  }
  CondRow &row = reader.conds.back();
  row.elseSeen = true;
  row.active = !row.taken;
  recomputeActive();
}

void handleEndif() {
  if (reader.conds.empty()) {
    std::fprintf(stderr, "Misplaced endif in config %s line %d ignored!\n", reader.name.c_str(),
                 reader.line);
    parseErrorFlag = 1;
    return;
  }
  reader.conds.pop_back();
  recomputeActive();
}

// Step 4: 1 when the line was a conditional directive (and is consumed).
bool handleCondition(char *&line, size_t offset) {
  const char *p = line + offset;
  if (startsNoCase(p, "if ")) {
    handleIf(line, offset);
  } else if (startsNoCase(p, "ifdef ")) {
    handleIfdef(line, offset, true);
  } else if (startsNoCase(p, "ifndef ")) {
    handleIfdef(line, offset, false);
  } else if (startsNoCase(p, "elseif ") || startsNoCase(p, "elif ")) {
    handleElseif(line, offset);
  } else if (startsNoCase(p, "else")) {
    handleElse();
  } else if (startsNoCase(p, "endif")) {
    handleEndif();
  } else {
    return false;
  }
  return true;
}

void handleSet(char *&line, size_t offset) {
  line = expandConfigVars(line);
  if (char *lf = std::strchr(line, '\n')) *lf = '\0';
  const char *p = line + offset;
  while (isBlank(*p)) ++p;
  p += 4;  // "set "
  const char *eq = std::strchr(p, '=');
  if (!eq) {
    std::fprintf(stderr, "Incorrect set in config %s line %d!\n", reader.name.c_str(), reader.line);
    parseErrorFlag = 1;
    return;
  }
  std::string name(p, eq);
  size_t first = name.find_first_not_of(" \t\r\n");
  size_t last = name.find_last_not_of(" \t\r\n");
  name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
  const char *v = eq + 1;
  while (isWhite(*v)) ++v;
  std::string value;
  if (*v == '"') {
    const char *q = v + 1;
    const char *end = q;
    while (*end && !(*end == '"' && end[-1] != '\\')) ++end;
    value.assign(q, end);
  } else {
    value = v;
  }
  assignConfigVar(name.c_str(), value.c_str());
}

void handleInclude(char *&line, size_t offset) {
  line = expandConfigVars(line);
  const char *p = line + offset;
  while (isBlank(*p)) ++p;
  p += 7;
  while (isBlank(*p)) ++p;
  std::string name = p;
  while (!name.empty() && isWhite(name.back())) name.pop_back();
  if (name == reader.name || [&] {
        for (const IncludeRow &row : reader.includes)
          if (row.name == name) return true;
        return false;
      }()) {
    std::fprintf(stderr, "Line %d: WARNING: recursive include of file %s detected and fixed!\n",
                 reader.line, name.c_str());
    return;
  }
  FILE *stream = openDosPath(name.c_str());
  if (!stream) {
    std::fprintf(stderr, "Can't open include file %s: %s!\n", name.c_str(), std::strerror(errno));
    parseErrorFlag = 1;
    return;
  }
  if (alreadyOpen(name, stream)) {
    std::fclose(stream);
    std::fprintf(stderr, "Line %d: WARNING: recursive include of file %s detected and fixed!\n",
                 reader.line, name.c_str());
    return;
  }
  reader.includes.push_back({reader.stream, reader.line, reader.name, reader.offset});
  reader.cutShort = false;
  reader.stream = stream;
  reader.line = 0;
  reader.offset = 0;
  reader.name = name;
}

void handleCommentChar(const char *p) {
  p = afterWord(p, 11);
  if (!*p) {
    std::printf("\"%s\", line %d: a comment character after CommentChar is missing!\n",
                reader.name.c_str(), reader.line);
    return;
  }
  char c = *p;
  if (!std::strchr("!#$%;", c)) {
    std::printf("\"%s\", line %d: CommentChar - '%c' is not a valid comment character!\n",
                reader.name.c_str(), reader.line, c);
    return;
  }
  char oldName[2] = {reader.commentChar, '\0'};
  assignConfigVar(oldName, nullptr);
  char newName[2] = {c, '\0'};
  assignConfigVar(newName, newName);
  reader.commentChar = c;
}

}  // namespace

int init_conf(const char *fileName) {
  if (!fileName) {
    logWrite('A', "../src/cfg::init_conf(): config name %s", "is NULL pointer");
    return -1;
  }
  if (!*fileName) {
    logWrite('A', "../src/cfg::init_conf(): config name %s", "has null length");
    return -1;
  }
  closeStreams();
  reader.conds.clear();
  reader.overallActive = true;
  reader.filesRead.clear();
  reader.crSeen = false;
  reader.name = fileName;
  reader.line = 0;
  reader.lineStart = 0;
  reader.offset = 0;
  reader.cutShort = false;
  reader.stream = openDosPath(fileName);
  if (!reader.stream) {
    std::fprintf(stderr, "Can't open config file %s: %s!\n", fileName, std::strerror(errno));
    parseErrorFlag = 1;
    return -1;
  }
  assignConfigVar("OS", "MSDOS");
  for (const char *c : {"[", "`", "\"", "'", "#"}) assignConfigVar(c, c);
  defineModuleIfMissing();
  reader.commentChar = '#';
  return 0;
}

char *nextConfigLine() {
  for (;;) {
    char *line = physicalLine();
    if (!line) return nullptr;
    line = joinContinuations(line);

    size_t offset = 0;
    while (isBlank(line[offset])) ++offset;
    cutCommentTail(line + offset);

    if (handleCondition(line, offset)) {
      std::free(line);
      continue;
    }
    if (!reader.overallActive) {
      std::free(line);
      continue;
    }
    const char *p = line + offset;
    if (startsNoCase(p, "set ")) {
      handleSet(line, offset);
    } else if (startsNoCase(p, "include") && (isBlank(p[7]) || !p[7])) {
      handleInclude(line, offset);
    } else if (startsNoCase(p, "commentchar") && isWhite(p[11])) {
      handleCommentChar(p);
    } else {
      return line;
    }
    std::free(line);
  }
}

void finishConfigReading() {
  const char *kept = lookupConfigVar("module");
  std::string module = kept && *kept ? kept : " ";
  freeConfigVars();
  assignConfigVar("module", module.c_str());
  reader.conds.clear();
  reader.overallActive = true;
  closeStreams();
  reader.filesRead.clear();
}

void checkIncludedFiles(const CfgSystem *config) {
  auto wasRead = [](const char *file) {
    for (const std::string &name : reader.filesRead)
      if (samePath(name.c_str(), file) == 0) return true;
    return false;
  };
  if (config) {
    for (const auto &link : config->links) {
      if (link->areafix.autoCreateFile && !wasRead(link->areafix.autoCreateFile)) {
        std::printf("areafixAutoCreateFile %s has never been included in config!\n",
                    link->areafix.autoCreateFile.c_str());
        veldra::endProgram(78);
      }
      if (link->filefix.autoCreateFile && !wasRead(link->filefix.autoCreateFile)) {
        std::printf("filefixAutoCreateFile %s has never been included in config!\n",
                    link->filefix.autoCreateFile.c_str());
        veldra::endProgram(78);
      }
    }
  }
  for (size_t i = 0; i < reader.filesRead.size(); ++i)
    for (size_t j = i + 1; j < reader.filesRead.size(); ++j)
      if (samePath(reader.filesRead[i].c_str(), reader.filesRead[j].c_str()) == 0) {
        std::printf("File %s is included in config more than once!\n", reader.filesRead[j].c_str());
        veldra::endProgram(78);
      }
}

const char *lookupConfigVar(const char *name) {
  if (!name) return nullptr;
  if (configVariable *row = findVariable(name)) return row->value.empty() ? nullptr : row->value.c_str();
  return std::getenv(name);
}

void assignConfigVar(const char *name, const char *value) {
  if (!name) return;
  for (size_t i = 0; i < variables.size();) {
    if (equalsNoCase(variables[i].name.c_str(), name))
      variables.erase(variables.begin() + static_cast<long>(i));
    else
      ++i;
  }
  if (value && *value) variables.push_back({name, value});
}

void freeConfigVars() {
  variables.clear();
  variables.shrink_to_fit();
}

char *expandConfigVars(char *line) {
  if (!line || !std::strchr(line, '[')) return line;
  std::string out;
  const char *p = line;
  while (*p) {
    if (*p != '[') {
      out += *p++;
      continue;
    }
    const char *close = std::strchr(p + 1, ']');
    if (!close) {
      out += p;
      break;
    }
    // "[[]" names the variable "[": the name runs to the first "]" after the "[".
    std::string name(p + 1, close);
    const char *value = lookupConfigVar(name.c_str());
    if (value) {
      out += value;
    } else {
      logWrite('B',
               "Enviroment variable [%s] (used in config file %s) is not defined and is replaced "
               "with empty string",
               name.c_str(), reader.name.c_str());
    }
    p = close + 1;
  }
  std::free(line);
  return heapText(out);
}

int evalIfExpression(const char *expression) {
  const char *p = expression ? expression : "";
  while (isWhite(*p)) ++p;
  bool invert = false;
  if (startsNoCase(p, "not ")) {
    invert = true;
    p += 4;
    while (isWhite(*p)) ++p;
  }
  const char *op = nullptr;
  bool inQuotes = false;
  for (const char *s = p; *s; ++s) {
    if (*s == '\\' && (s[1] == '\\' || s[1] == '"')) {
      ++s;
      continue;
    }
    if (*s == '"') {
      inQuotes = !inQuotes;
      continue;
    }
    if (inQuotes) continue;
    if ((s[0] == '=' || s[0] == '!') && (s[1] == '=' || s[1] == '~')) {
      op = s;
      break;
    }
  }
  if (!op) {
    std::fprintf(stderr, "Bad 'if' expression in config %s, line %d: '%s'\n", reader.name.c_str(),
                 reader.line, expression ? expression : "");
    parseErrorFlag = 1;
    return invert ? 0 : 1;
  }
  std::string left(p, op);
  while (!left.empty() && isWhite(left.back())) left.pop_back();
  const char *r = op + 2;
  while (isWhite(*r)) ++r;
  std::string right = r;
  while (!right.empty() && isWhite(right.back())) right.pop_back();
  bool result;
  if (op[1] == '=')
    result = equalsNoCase(left.c_str(), right.c_str());
  else
    result = xpatmat(left.c_str(), right.c_str(), 1) != 0;
  if (op[0] == '!') result = !result;
  return (result != invert) ? 1 : 0;
}

const char *currentConfigName() { return reader.name.c_str(); }
int currentConfigLine() { return reader.line; }
long currentConfigLineStart() { return reader.lineStart; }
long currentConfigOffset() { return reader.stream ? std::ftell(reader.stream) : -1L; }
FILE *currentConfigStream() { return reader.stream; }

char *readWholeLine(FILE *stream) {
  long consumed = 0;
  return readCountedLine(stream, consumed);
}

const char *lineEndText() { return reader.crSeen ? "\r\n" : "\n"; }

char *cutCommentTail(char *line) {
  if (!line || !*line) return line;
  char cc = reader.commentChar;
  if (line[0] == cc) {
    line[0] = '\0';
    return line;
  }
  for (char *p = std::strchr(line + 1, cc); p && cc; p = std::strchr(p + 1, cc)) {
    if (isBlank(p[-1]) && (isWhite(p[1]) || !p[1])) {
      p[-1] = '\0';
      break;
    }
  }
  return dropTrailingBlanks(line);
}

char *trimConfigLine(char *line) {
  if (!line) return nullptr;
  size_t start = 0;
  while (isBlank(line[start])) ++start;
  if (start) std::memmove(line, line + start, std::strlen(line + start) + 1);
  return dropTrailingBlanks(line);
}

char *dropTrailingBlanks(char *line) {
  if (!line || !*line) return line;
  size_t n = std::strlen(line);
  while (n > 0 && isWhite(line[n - 1])) line[--n] = '\0';
  return line;
}
