// The syntax every line of the reader's configuration goes through before its keyword
// acts: line reading, %VAR% expansion, keyword and value, conditions, Include, words.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

// Reads a text file in blocks and hands out pieces of at most max_length characters;
// a CR before a LF is dropped and ^Z ends the text.
class TextLineReader {
 public:
  explicit TextLineReader(std::FILE *file) : file_(file), block_(new char[BLOCK_SIZE]) {}
  // The next piece including its LF when one ends it; false at the end.
  bool next(std::string &line, size_t max_length = 511);

 private:
  bool fill();
  static constexpr size_t BLOCK_SIZE = 65536;
  std::FILE *file_;
  // On the heap: readers nest once per included file.
  std::unique_ptr<char[]> block_;
  size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

// Handles every line of an open configuration file; Include nests through it.
void parse_config_file(std::FILE *file);
// Include: reads another configuration file with the same condition stack. A file that
// is already being read in the chain of includes is refused with a message.
void include_config_file(const char *value);
// Opens the given name when there is one and it opens, else the default name.
std::FILE *open_config_file(const char *default_name, const char *given_name);

// Line number of the innermost IF still open, or 0 when every IF was closed.
int open_condition_line();
// Empties the condition stack and the skipping flag (a fresh load).
void reset_conditions();
// Line number within the file being read.
int config_line_number();

constexpr int MAX_WORDS = 20;
// Splits text in place into at most n words (n <= MAX_WORDS); words[count] is null.
int split_words(char *text, char **words, int n);
// split_words, or an empty list for a null text.
int split_line(char *text, char **words, int n);
int eval_if_condition(const char *text, int line);
// New heap text (malloc) with %NAME% references replaced.
char *expand_env_vars(const char *text);
// The path, its "~" component replaced by HOME; frees the old text when it changes.
char *expand_home_path(char *path);
// New heap copy of the path with "~" expanded.
char *tilde_path(const char *path);
// tilde_path, then lower case under Switch LowerCase.
char *normalize_path(const char *path);

char *skip_blanks(char *text);
char *skip_nonblanks(char *text);
void trim_right(char *text);
char *strip_quotes_blanks(char *text);
void cut_trailing_slash(char *text);
bool is_word_delim(int c);

// The platform text the IF words are tested against.
extern const char *condition_platform_text;
