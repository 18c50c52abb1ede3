// The configuration line engine: reading, expansion, the keyword split, conditional
// sections, nested files and the word splitter the keywords use.
#include "korvo/cfgfile.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "korvo/cfgkeys.h"
#include "korvo/records.h"
#include "korvo/strutil.h"
#include "korvo/xalloc.h"

// Turns configuration text into keyword calls. parse_config_file pulls pieces from a
// TextLineReader and gives each to handle_line, which expands environment references, cuts out
// keyword and value, and either updates the condition stack or, unless skipping is set, calls
// run_keyword. Nested files come back in through include_config_file and share the condition
// stack, the skipping flag and the line counter, so reset_conditions has to run before a fresh
// load. The remaining functions are text helpers that mostly work in place or return malloc text
// the caller frees.
const char *condition_platform_text = "DOS/386";

// Once eof_ is set no further read is tried, which is what makes a ^Z final even when more bytes
// follow it in the file.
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
    // Pulling end_ back to pos_ discards the rest of the block; with eof_ set, later calls return
    // false as soon as the text before the ^Z is delivered.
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
    // With max_length 511, 510 characters and a CR fill the piece. The LF is fetched here, from
    // the next block if need be, or it would come back as an empty line of its own.
    if ((pos_ < end_ || fill()) && block_[pos_] == '\n') {
      pos_++;
      line.back() = '\n';
    }
  }
  return !line.empty();
}

namespace {

// branch_taken becomes 1 at an ELSE, or at an ELSEIF that follows a true or skipped branch.
// Together with value it is enough to recompute skipping when an inner section closes.
struct CondFrame {
  int value;  // 1 true, 0 false, -1 opened while skipping
  int branch_taken;
  int line;
};

struct FileId {
  dev_t dev;
  ino_t ino;
};

std::vector<CondFrame> cond_stack;
bool skipping = false;
int line_counter = 0;
// Identities of the files being read now, outermost first. Device and inode recognize a file
// however its path is spelled.
std::vector<FileId> include_chain;

// The cast matters: isspace is undefined for negative values, which plain char gives for bytes
// above 127 where it is signed.
bool is_white(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

void do_if(char *value) {
  char *words[4];
  words[0] = nullptr;
  // Only the first word is tested, so a condition with blanks around its equals sign has to stand
  // in quotes. Three words plus the closing null fill the array.
  if (value) split_words(value, words, 3);
  CondFrame f{0, 0, line_counter};
  if (skipping) {
    // An IF inside skipped text still gets a frame, so that its ENDIF pops this one and not the
    // enclosing one. With -1 no ELSE or ELSEIF can turn reading on.
    f.value = -1;
  } else {
    f.value = eval_if_condition(words[0], line_counter);
    skipping = f.value != 1;
  }
  cond_stack.push_back(f);
}

void do_else() {
  if (cond_stack.empty()) {
    std::printf("\r\aLine %d: ELSE without preceding IF keyword found.\n", line_counter);
    return;
  }
  CondFrame &f = cond_stack.back();
  f.branch_taken = 1;
  // Reading goes on only if every condition so far was false (value 0); both 1 and -1 skip.
  skipping = f.value != 0;
}

void do_elif(char *value) {
  char *words[4];
  words[0] = nullptr;
  if (value) split_words(value, words, 3);
  const int result = eval_if_condition(words[0], line_counter);
  if (cond_stack.empty()) {
    std::printf("\r\aLine %d: ELSEIF without preceding IF keyword found.\n", line_counter);
    return;
  }
  CondFrame &f = cond_stack.back();
  if (f.branch_taken) return;
  // An earlier branch was true, or the whole section is skipped, so this result is ignored and the
  // remaining branches stay closed.
  if (f.value != 0) {
    f.branch_taken = 1;
    skipping = true;
  } else {
    f.value = result;
    skipping = result != 1;
  }
}

void do_endif() {
  if (cond_stack.empty()) {
    std::printf("\r\aLine %d: ENDIF without preceding IF found.\n", line_counter);
    return;
  }
  cond_stack.pop_back();
  if (cond_stack.empty()) {
    skipping = false;
    return;
  }
  // The enclosing section decides again: after a true condition, text is read until a later branch
  // begins; after a false one, only within its ELSE; under -1, never.
  const CondFrame &top = cond_stack.back();
  if (top.value == 1)
    skipping = top.branch_taken != 0;
  else if (top.value == 0)
    skipping = top.branch_taken == 0;
  else
    skipping = true;
}

void handle_line(char *line) {
  // Expansion comes before any splitting, so a variable can supply the keyword, the value or even
  // a semicolon that starts a comment.
  char *expanded = expand_env_vars(line);
  char *p = expanded;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
  if (!*p || *p == ';') {
    std::free(expanded);
    return;
  }
  char *keyword = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') p++;
  if (*p) *p++ = '\0';
  downcase_str(keyword);
  // The value ends at a comment or the line end.
  char *value = p;
  while (*p && *p != ';' && *p != '\n' && *p != '\r') p++;
  *p = '\0';
  value = skip_blanks(value);
  trim_right(value);
  if (!*value) value = nullptr;

  const int index = keyword_index(keyword);
  // Condition keywords are handled even while skipping, to keep nesting balanced. The value points
  // into expanded, which is freed below, so a handler must copy what it wants to keep.
  switch (index) {
    case KW_IF: do_if(value); break;
    case KW_ELSE: do_else(); break;
    case KW_ELIF:
    case KW_ELSEIF: do_elif(value); break;
    case KW_ENDIF: do_endif(); break;
    default:
      if (skipping) break;
      if (index < 0)
        std::printf("\r\aLine %d: Unknown configuration keyword: '%s'\n", line_counter, keyword);
      else
        run_keyword(index, value);
  }
  std::free(expanded);
}

bool same_file(const FileId &a, const FileId &b) { return a.dev == b.dev && a.ino == b.ino; }

}  // namespace

void parse_config_file(std::FILE *file) {
  if (!file) return;
  struct stat st;
  bool pushed = false;
  if (fstat(fileno(file), &st) == 0) {
    // Pushed only when fstat succeeds; the flag keeps the pop below matched to it. The file itself
    // stays open for the caller to close.
    include_chain.push_back({st.st_dev, st.st_ino});
    pushed = true;
  }
  TextLineReader reader(file);
  std::string line;
  for (;;) {
    line_counter++;
    std::printf("%c\b", (line_counter & 1) ? '\\' : '-');
    std::fflush(stdout);
    if (!reader.next(line)) break;
    handle_line(line.data());
  }
  if (pushed) include_chain.pop_back();
}

void include_config_file(const char *value) {
  if (!value) return;
  char *name = normalize_path(value);
  std::FILE *file = std::fopen(name, "r");
  if (file) {
    struct stat st;
    bool looped = false;
    if (fstat(fileno(file), &st) == 0)
      for (const FileId &id : include_chain)
        if (same_file(id, {st.st_dev, st.st_ino})) looped = true;
    if (looped) {
      std::printf("\r\aLine %d: Recursive Include of '%s' ignored.\n", line_counter, name);
    } else {
      // Messages from the nested file count from its own first line; the outer number is put back
      // afterwards.
      const int outer_line = line_counter;
      line_counter = 0;
      parse_config_file(file);
      line_counter = outer_line;
    }
    std::fclose(file);
  }
  std::free(name);
}

// A given name that fails to open falls back to the default without a message. The caller closes
// the result.
std::FILE *open_config_file(const char *default_name, const char *given_name) {
  if (given_name && *given_name) {
    char *name = tilde_path(given_name);
    std::FILE *file = std::fopen(name, "r");
    std::free(name);
    if (file) return file;
  }
  if (!default_name) return nullptr;
  char *name = tilde_path(default_name);
  std::FILE *file = std::fopen(name, "r");
  std::free(name);
  return file;
}

int open_condition_line() { return cond_stack.empty() ? 0 : cond_stack.back().line; }

void reset_conditions() {
  cond_stack.clear();
  skipping = false;
  line_counter = 0;
  include_chain.clear();
}

int config_line_number() { return line_counter; }

bool is_word_delim(int c) { return c == ' ' || c == ',' || c == '\r' || c == '\t' || c == '\n'; }

// words needs n + 1 slots and points into text, which must outlive it. The text e "Bench area" x
// gives three words: e, Bench area and x. A semicolon ends the list only where a word would start.
int split_words(char *text, char **words, int n) {
  int count = 0;
  char *p = text;
  if (n > MAX_WORDS) n = MAX_WORDS;
  while (p && count < n) {
    while (*p && is_word_delim(*p)) p++;
    if (!*p || *p == ';') break;
    if (*p == '"') {
      words[count++] = ++p;
      while (*p && *p != '"') p++;
      if (!*p) break;  // an unclosed quote runs to the end
      *p++ = '\0';
      // The character after the closing quote is overwritten too.
      if (*p) *p++ = '\0';
      continue;
    }
    words[count++] = p;
    while (*p && !is_word_delim(*p)) p++;
    if (*p) *p++ = '\0';
  }
  words[count] = nullptr;
  return count;
}

int split_line(char *text, char **words, int n) {
  if (!text) {
    words[0] = nullptr;
    return 0;
  }
  return split_words(text, words, n);
}

int eval_if_condition(const char *text, int line) {
  if (!text || !*text) {
    std::printf("\r\aLine %d: Syntax error in IF/ELIF condition.\n", line);
    return 0;
  }
  const bool has_equals = std::strchr(text, '=') != nullptr;
  auto delim = [](char c) { return c == '=' || c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char *p = text;
  std::string part[2];
  int parts = 0;
  while (*p && parts < 3) {
    while (*p && delim(*p)) p++;
    if (!*p) break;
    const char *start = p;
    while (*p && !delim(*p)) p++;
    if (parts < 2) part[parts] = std::string(start, p);
    parts++;
  }
  // NAME=text compares an environment variable, an unset one counting as empty, so NAME= holds
  // when the variable is unset.
  if (has_equals) {
    const char *env = parts > 0 ? std::getenv(part[0].c_str()) : nullptr;
    return ci_strcmp(env ? env : "", part[1].c_str()) == 0 ? 1 : 0;
  }
  if (parts != 1) {
    std::printf("\r\aLine %d: Syntax error in IF/ELIF condition.\n", line);
    return 0;
  }
  if (part[0] == "0") return 0;
  if (part[0] == "1") return 1;
  const char *word = ci_strcmp(part[0].c_str(), "LINUX") == 0 ? "LNX" : part[0].c_str();
  // A bare word is looked for inside the platform text: with DOS/386, the word 386 is found, while
  // LINUX, looked up as LNX, is not.
  return ci_strstr(condition_platform_text, word) ? 1 : 0;
}

char *expand_env_vars(const char *text) {
  std::string out;
  const size_t length = std::strlen(text);
  out.reserve(length * 2 + 1);
  size_t i = 0;
  while (i < length) {
    if (text[i] != '%') {
      out.push_back(text[i++]);
      continue;
    }
    size_t j = i + 1;
    std::string name;
    bool closed = false;
    while (j < length) {
      const unsigned char c = static_cast<unsigned char>(text[j]);
      if (c == '%') {
        closed = true;
        break;
      }
      // Any other character ends the attempt, so "100% sure" keeps its percent sign.
      if (!(std::isalnum(c) || c == '_') || name.size() >= 80) break;
      name.push_back(static_cast<char>(c));
      j++;
    }
    if (!closed) {
      // Not a reference: the percent sign and what was collected stay as they were.
      out.append(text + i, j - i);
      i = j;
      continue;
    }
    // A doubled percent sign yields a single one. Names are looked up in upper case, an unset
    // variable leaves nothing, and inserted values are not expanded again.
    if (name.empty()) {
      out.push_back('%');
    } else {
      upcase_str(name.data());
      if (const char *value = std::getenv(name.c_str())) out.append(value);
    }
    i = j + 1;
  }
  return checked_strdup(out.c_str());
}

// The path must be malloc text, since it may be freed here; callers go on with the returned
// pointer only. "~" and "~/x" are expanded, "~name/x" is left alone.
char *expand_home_path(char *path) {
  if (!path || path[0] != '~') return path;
  if (path[1] != '\0' && path[1] != '/' && path[1] != '\\') return path;
  const char *home = std::getenv("HOME");
  if (!home) return path;
  std::string joined = std::string(home) + (path + 1);
  char *copy = checked_strdup(joined.c_str());
  std::free(path);
  return copy;
}

char *tilde_path(const char *path) {
  if (!path) return nullptr;
  return expand_home_path(checked_strdup(path));
}

char *normalize_path(const char *path) {
  char *copy = tilde_path(path);
  // The null test allows calls before the switches exist. Lowering follows the expansion, so it
  // covers the HOME part too.
  if (copy && reader_switches && reader_switches->word[SW_LOWER_CASE]) downcase_str(copy);
  return copy;
}

char *skip_blanks(char *text) {
  while (*text && is_white(*text)) text++;
  return text;
}

char *skip_nonblanks(char *text) {
  while (*text && !is_white(*text)) text++;
  return text;
}

void trim_right(char *text) {
  size_t n = std::strlen(text);
  while (n > 0 && is_white(text[n - 1])) text[--n] = '\0';
}

// Returns a pointer into text, past any mix of leading quotes and blanks; a caller that owns heap
// text must free the original pointer.
char *strip_quotes_blanks(char *text) {
  while (*text && (is_white(*text) || *text == '"')) text++;
  size_t n = std::strlen(text);
  while (n > 0 && (is_white(text[n - 1]) || text[n - 1] == '"')) text[--n] = '\0';
  return text;
}

// Removes one separator at most: "a//" becomes "a/", and a lone "/" becomes empty.
void cut_trailing_slash(char *text) {
  const size_t n = std::strlen(text);
  if (n > 0 && (text[n - 1] == '\\' || text[n - 1] == '/')) text[n - 1] = '\0';
}
