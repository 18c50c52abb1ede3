// The configuration line engine: reading, expansion, the keyword split, conditional
// sections and nested files.
#include "korvo/config/cfgfile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/config/cfgkeys.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/core/xalloc.h"

namespace {

// Turns the lines of a configuration file into keyword actions. parse_config_file reads line by
// line, and handle_line expands variables, separates keyword from value and calls run_keyword,
// which may come back here for conditions or an Include. Each open IF has a frame on cond_stack,
// and the skipping flag, derived from the top frame, decides whether ordinary keywords run.
// Included files share that stack and flag but count their own lines. All state is global to the
// file, so reset_conditions has to run before a fresh load.
struct CondFrame {
  int value;  // 1 true, 0 false, -1 opened while skipping
  // Set by ELSE, and by an ELIF that finds value other than 0; later ELIFs of the same IF are then
  // ignored.
  int branch_taken;
  int line;
};

// Device and inode together identify a file, so an include loop is found even when the same file
// is reached under another path.
struct FileId {
  dev_t dev;
  ino_t ino;
};

std::vector<CondFrame> cond_stack;
bool skipping = false;
int line_counter = 0;
std::vector<FileId> include_chain;

}  // namespace

void condition_if(char *value) {
  char *words[4];
  words[0] = nullptr;
  if (value) split_words(value, words, 3);
  CondFrame f{0, 0, line_counter};
  if (skipping) {
    // The condition of an IF inside a skipped section is not evaluated; -1 keeps its ELIF and ELSE
    // parts skipped too.
    f.value = -1;
  } else {
    f.value = eval_if_condition(words[0], line_counter);
    skipping = f.value != 1;
  }
  cond_stack.push_back(f);
}

void condition_else() {
  if (cond_stack.empty()) {
    std::printf("\r\aLine %d: ELSE without preceding IF keyword found.\n", line_counter);
    return;
  }
  CondFrame &f = cond_stack.back();
  f.branch_taken = 1;
  // The ELSE part runs only when the conditions so far gave 0: 1 means a branch has already run,
  // -1 that the enclosing section is skipped.
  skipping = f.value != 0;
}

void condition_elif(char *value) {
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
  if (f.value != 0) {
    f.branch_taken = 1;
    skipping = true;
  } else {
    f.value = result;
    skipping = result != 1;
  }
}

void condition_endif() {
  if (cond_stack.empty()) {
    std::printf("\r\aLine %d: ENDIF without preceding IF found.\n", line_counter);
    return;
  }
  cond_stack.pop_back();
  if (cond_stack.empty()) {
    skipping = false;
    return;
  }
  // Rebuilds the flag for the enclosing section from its frame: after a true condition it is live
  // until branch_taken is set, after a false one it is live only in its ELSE part.
  const CondFrame &top = cond_stack.back();
  if (top.value == 1)
    skipping = top.branch_taken != 0;
  else if (top.value == 0)
    skipping = top.branch_taken == 0;
  else
    skipping = true;
}

namespace {

void handle_line(char *line) {
  char *expanded = expand_env_vars(line);
  char *p = expanded;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
  if (!*p || *p == ';') {
    std::free(expanded);
    return;
  }
  char *keyword = p;
  while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') p++;
  // Steps past the separator only when there is one; a keyword that ends the line leaves p on the
  // NUL, which gives an empty and so null value.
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
  if (index < 0) {
    if (!skipping)
      std::printf("\r\aLine %d: Unknown configuration keyword: '%s'\n", line_counter, keyword);
  } else if (!skipping || keyword_is_condition(index)) {
    run_keyword(index, value);
  }
  // Keyword and value point into this buffer, so an action must copy whatever it keeps.
  std::free(expanded);
}

bool same_file(const FileId &a, const FileId &b) { return a.dev == b.dev && a.ino == b.ino; }

}  // namespace

void parse_config_file(std::FILE *file) {
  if (!file) return;
  struct stat st;
  bool pushed = false;
  if (fstat(fileno(file), &st) == 0) {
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
      // The included file counts from 1 in its own messages; the outer number comes back
      // afterwards so that later messages name the right line.
      const int outer_line = line_counter;
      line_counter = 0;
      parse_config_file(file);
      line_counter = outer_line;
    }
    std::fclose(file);
  }
  std::free(name);
}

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
    // A third part is counted but not stored, enough to reject a bare condition of several words.
    if (parts < 2) part[parts] = std::string(start, p);
    parts++;
  }
  if (has_equals) {
    // An unset variable compares as empty text, so "NAME=" is true when NAME is unset or empty.
    const char *env = parts > 0 ? std::getenv(part[0].c_str()) : nullptr;
    return ci_strcmp(env ? env : "", part[1].c_str()) == 0 ? 1 : 0;
  }
  if (parts != 1) {
    std::printf("\r\aLine %d: Syntax error in IF/ELIF condition.\n", line);
    return 0;
  }
  if (part[0] == "0") return 0;
  if (part[0] == "1") return 1;
  // A bare word is true when it occurs anywhere in the condition text, ignoring case; "linux" is
  // looked up as "LNX".
  const char *word = ci_strcmp(part[0].c_str(), "LINUX") == 0 ? "LNX" : part[0].c_str();
  return ci_strstr(platform_words().condition_text, word) ? 1 : 0;
}

