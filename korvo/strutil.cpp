// Case-insensitive compares, case folding, substring search and character deletion.
#include "korvo/strutil.h"

#include <cstdlib>
#include <cstring>

namespace {

// Compares, searches and edits NUL-terminated strings one byte at a time, folding case through
// ci_lower and ci_upper. Bytes are taken as unsigned char, so that those above 127 do not turn
// negative. ci_strstr and search_match_line both rest on find_substr_ci, the latter with the
// pattern that search_set_pattern stored before.
inline unsigned char byte_at(const char *s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

char search_pattern[256];

}  // namespace

int ci_strcmp(const char *a, const char *b) {
  for (size_t i = 0;; i++) {
    const int la = ci_lower(byte_at(a, i)), lb = ci_lower(byte_at(b, i));
    // Both bytes are equal when la is tested for 0, so both strings end here; if only one had
    // ended, they would differ.
    if (la != lb || la == 0) return la - lb;
  }
}

int ci_strncmp(const char *a, const char *b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    const int la = ci_lower(byte_at(a, i)), lb = ci_lower(byte_at(b, i));
    if (la != lb) return la < lb ? -1 : 1;
    if (la == 0) break;
  }
  return 0;
}

int ci_charcmp(const char *a, const char *b, size_t n) {
  if (n == 0) return 0;
  // Only the first characters are compared, whatever n is above 0.
  return ci_lower(byte_at(a, 0)) - ci_lower(byte_at(b, 0));
}

// The copy comes from malloc, so the caller releases it with free; null means null text or no
// memory.
char *dup_str(const char *text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  char *copy = static_cast<char *>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

char *downcase_str(char *text) {
  if (text)
    for (char *p = text; *p; p++) *p = static_cast<char>(ci_lower(static_cast<unsigned char>(*p)));
  return text;
}

char *upcase_str(char *text) {
  if (text)
    for (char *p = text; *p; p++) *p = static_cast<char>(ci_upper(static_cast<unsigned char>(*p)));
  return text;
}

char *find_substr_ci(const char *text, const char *pattern) {
  const size_t tlen = std::strlen(text), plen = std::strlen(pattern);
  if (plen > tlen) return nullptr;
  // An empty pattern matches at the start, so search_match_line accepts any line until a pattern
  // is set.
  if (plen == 0) return const_cast<char *>(text);
  const unsigned char first = ci_lower(byte_at(pattern, 0));
  for (size_t i = 0; i + plen <= tlen; i++)
    if (ci_lower(byte_at(text, i)) == first && ci_strncmp(text + i, pattern, plen) == 0)
      return const_cast<char *>(text + i);
  return nullptr;
}

char *ci_strstr(const char *haystack, const char *needle) {
  return find_substr_ci(haystack, needle);
}

void search_set_pattern(const char *pattern) {
  // A pattern of 255 bytes or more fills the space without a NUL; the next line adds it.
  std::strncpy(search_pattern, pattern ? pattern : "", sizeof search_pattern - 1);
  search_pattern[sizeof search_pattern - 1] = '\0';
}

char *search_match_line(const char *line) { return find_substr_ci(line, search_pattern); }

int compare_ci_cb(const void *a, const void *b) {
  return ci_strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

void delete_char_at(char *text, int position) {
  if (!text || position < 1) return;
  const size_t len = std::strlen(text);
  if (static_cast<size_t>(position) > len) return;
  // position counts from 1: for "cat" and 2, the 3 - 2 + 1 = 2 bytes 't' and NUL move down over
  // the 'a'.
  std::memmove(text + position - 1, text + position, len - position + 1);
}
