// The reader's string helpers: case-insensitive compares (only the ASCII letters fold,
// whatever the locale; every byte compares as unsigned), blanks and words, %VAR% and "~"
// expansion of names.
#pragma once
#include <cstddef>

int ci_strcmp(const char *a, const char *b);
// -1, 0 or 1 over at most n characters.
int ci_strncmp(const char *a, const char *b, size_t n);
// Difference of the lower-cased first characters; 0 when n is 0.
int ci_charcmp(const char *a, const char *b, size_t n);
// Heap copy from the C allocator, or null when memory is short.
char *dup_str(const char *text);
char *downcase_str(char *text);
char *upcase_str(char *text);
char *ci_strstr(const char *haystack, const char *needle);
char *find_substr_ci(const char *text, const char *pattern);
// The text search commands set their pattern once and match it against many lines.
void search_set_pattern(const char *pattern);
char *search_match_line(const char *line);
// The pattern in n bytes that may hold NULs (never matched across one); an empty pattern
// is in every range.
bool search_match_bytes(const char *bytes, size_t n);
// The pattern as set, for those who check what could match it.
const char *search_pattern_text();
// ci_strcmp over two char pointers, for sort and search callbacks.
int compare_ci_cb(const void *a, const void *b);
// Removes the character at a 1-based position.
void delete_char_at(char *text, int position);

inline unsigned char ci_lower(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
inline unsigned char ci_upper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

constexpr int MAX_WORDS = 20;
// Splits text in place into at most n words (n <= MAX_WORDS); words[count] is null.
int split_words(char *text, char **words, int n);
// split_words, or an empty list for a null text.
int split_line(char *text, char **words, int n);
bool is_word_delim(int c);

char *skip_blanks(char *text);
char *skip_nonblanks(char *text);
void trim_right(char *text);
char *strip_quotes_blanks(char *text);
void cut_trailing_slash(char *text);

// New heap text (malloc) with %NAME% references replaced.
char *expand_env_vars(const char *text);
// The path, its "~" component replaced by HOME; frees the old text when it changes.
char *expand_home_path(char *path);
// New heap copy of the path with "~" expanded.
char *tilde_path(const char *path);
// tilde_path, then lower case under Switch LowerCase.
char *normalize_path(const char *path);
