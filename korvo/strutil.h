// The reader's case-insensitive string helpers. Only the ASCII letters fold, whatever
// the locale; every byte compares as unsigned.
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
