// Case-insensitive compares, case folding, substring search and character deletion; words,
// blanks and the expansion of names.
#include "korvo/core/strutil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/dospath.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

namespace {

// Compares, searches, splits and rewrites C strings byte by byte, folding case through ci_lower
// and ci_upper; reading bytes as unsigned keeps those above 127 from comparing as negative. Text
// search takes two steps: search_set_pattern stores the pattern and both cases of its first
// character in buffers of this file, and the two match functions read them. The path helpers build
// on each other: normalize_path calls tilde_path, which copies the text and hands the copy to
// expand_home_path, and the caller frees the result.
inline unsigned char byte_at(const char *s, size_t i) {
  return static_cast<unsigned char>(s[i]);
}

// One pattern is active at a time for the whole program; it keeps at most 255 characters and a
// longer one is cut.
char search_pattern[256];
// The first character of the pattern in both cases (one when it has no case).
char search_firsts[3];

bool is_white(int c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// A text that is the start of the other sorts first, because its NUL counts as 0: "ab" against
// "ABC" gives 0 - 99 = -99.
int ci_strcmp(const char *a, const char *b) {
  for (size_t i = 0;; i++) {
    const int la = ci_lower(byte_at(a, i)), lb = ci_lower(byte_at(b, i));
    if (la != lb || la == 0) return la - lb;
  }
}

// Stops early when both texts end together, so n may exceed their lengths.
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
  return ci_lower(byte_at(a, 0)) - ci_lower(byte_at(b, 0));
}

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

// An empty pattern matches at the start of the text. For 5 characters of text and a pattern of 3,
// the starts 0 to 2 are tried; the cheap first-character test spares most full compares.
char *find_substr_ci(const char *text, const char *pattern) {
  const size_t tlen = std::strlen(text), plen = std::strlen(pattern);
  if (plen > tlen) return nullptr;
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
  std::strncpy(search_pattern, pattern ? pattern : "", sizeof search_pattern - 1);
  search_pattern[sizeof search_pattern - 1] = '\0';
  const unsigned char first = byte_at(search_pattern, 0);
  search_firsts[0] = static_cast<char>(ci_lower(first));
  search_firsts[1] = static_cast<char>(ci_upper(first));
  search_firsts[2] = '\0';
  // A character without case folds to itself, so the set shrinks to one: "k" gives "kK" but "7"
  // gives "7". The matchers take an empty second place as the sign to scan for a single character.
  if (search_firsts[0] == search_firsts[1]) search_firsts[1] = '\0';
}

char *search_match_line(const char *line) {
  // A search tests every line of every message of an area: the places where the first
  // character stands are found by the C library's scan, and only there is the rest of
  // the pattern compared.
  if (!search_firsts[0]) return const_cast<char *>(line);
  // The pattern is not empty here, so this points at worst at its NUL, and a one-character pattern
  // matches wherever its first character stands.
  const char *rest = search_pattern + 1;
  const size_t rest_length = std::strlen(rest);
  for (const char *at = line; (at = search_firsts[1] ? std::strpbrk(at, search_firsts)
                                                     : std::strchr(at, search_firsts[0]));
       ++at)
    if (ci_strncmp(at + 1, rest, rest_length) == 0) return const_cast<char *>(at);
  return nullptr;
}

bool search_match_bytes(const char *bytes, size_t n) {
  if (!search_firsts[0]) return true;
  const char *rest = search_pattern + 1;
  const size_t rest_length = std::strlen(rest);
  const char *end = bytes + n;
  // The two cases of the first character are looked for apart, each by the C library's
  // scan, and the nearer place taken: each part of the range is scanned once per case.
  auto next = [end](const char *from, char c) {
    // A miss returns end rather than null, so the two places can be compared directly; the test of
    // from covers a step past the last byte.
    const void *at = from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
    return at ? static_cast<const char *>(at) : end;
  };
  const char *lower = next(bytes, search_firsts[0]);
  const char *upper = search_firsts[1] ? next(bytes, search_firsts[1]) : end;
  while (lower < end || upper < end) {
    const char *at = lower < upper ? lower : upper;
    // The pattern holds no NUL, so a NUL of the range never compares equal.
    if (static_cast<size_t>(end - at - 1) >= rest_length && ci_strncmp(at + 1, rest, rest_length) == 0)
      return true;
    // Only the place just tried moves on; the other lies further ahead and is still the next one
    // for its case.
    if (at == lower) lower = next(at + 1, search_firsts[0]);
    else upper = next(at + 1, search_firsts[1]);
  }
  return false;
}

const char *search_pattern_text() { return search_pattern; }

int compare_ci_cb(const void *a, const void *b) {
  return ci_strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

// The bytes moved include the NUL: position 2 in "abcd" moves "cd" and its NUL, 4 - 2 + 1 = 3
// bytes, and leaves "acd". Positions outside the text change nothing.
void delete_char_at(char *text, int position) {
  if (!text || position < 1) return;
  const size_t len = std::strlen(text);
  if (static_cast<size_t>(position) > len) return;
  std::memmove(text + position - 1, text + position, len - position + 1);
}

bool is_word_delim(int c) { return c == ' ' || c == ',' || c == '\r' || c == '\t' || c == '\n'; }

// The words point into text, which must be writable and outlive them, and the array needs room for
// n + 1 pointers because of the closing null. A ';' where a word would start ends the list, but
// inside a word it is kept: set "a b" ;note gives the two words set and a b, while a;b is one
// word.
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

// Names are looked up in upper case, so %path% finds PATH; an unset variable leaves nothing
// behind, and "50%%" becomes "50%". A name holds up to 80 letters, digits or underscores.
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
      if (!(std::isalnum(c) || c == '_') || name.size() >= 80) break;
      name.push_back(static_cast<char>(c));
      j++;
    }
    if (!closed) {
      // Not a reference: the percent sign and what was collected stay as they were.
      out.append(text + i, j - i);
      // Scanning resumes at the character that stopped the name; j is at least i + 1, so even a
      // lone percent sign moves the loop on.
      i = j;
      continue;
    }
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

// Takes over a malloc text and may free it, so callers must go on with the result only. With HOME
// as /u, "~/mail" becomes "/u/mail"; "~bob" stays as it is, as does any path when HOME is unset.
char *expand_home_path(char *path) {
  if (!path || path[0] != '~') return path;
  if (path[1] != '\0' && !isPathSeparator(path[1])) return path;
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

// Before alloc_settings has run there are no switches to ask, and the copy keeps its case.
char *normalize_path(const char *path) {
  char *copy = tilde_path(path);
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

// The result can point past the start of text, so it must not be passed to free in place of the
// original pointer.
char *strip_quotes_blanks(char *text) {
  while (*text && (is_white(*text) || *text == '"')) text++;
  size_t n = std::strlen(text);
  while (n > 0 && (is_white(text[n - 1]) || text[n - 1] == '"')) text[--n] = '\0';
  return text;
}

// Removes one separator at most: "mail//" becomes "mail/".
void cut_trailing_slash(char *text) {
  const size_t n = std::strlen(text);
  if (n > 0 && isPathSeparator(text[n - 1])) text[n - 1] = '\0';
}
