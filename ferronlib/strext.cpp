// The family's string toolkit: bounded copies, in-place edits, null-safe compares,
// tokens, and the packed string array StrArray.
#include "ferronlib/strext.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "ferronlib/fassert.h"
#include "ferronlib/memory.h"

namespace {

// Folding is ASCII only and never asks the locale: bytes 128-255 stay themselves.
inline unsigned char lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline unsigned char upperAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Stops at the NUL both strings share, so n may be SIZE_MAX for whole strings. Order follows the
// lower-case bytes: "_" (95) sorts before "A", which counts as 97.
int compareNoCase(const char *a, const char *b, size_t n) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  for (size_t i = 0; i < n; ++i) {
    int d = lowerAscii(x[i]) - lowerAscii(y[i]);
    if (d != 0 || x[i] == '\0') return d;
  }
  return 0;
}

// Does not look for the end of text; the caller must see that subLen bytes are there.
bool matchesNoCase(const char *text, const char *sub, size_t subLen) {
  for (size_t i = 0; i < subLen; ++i) {
    if (lowerAscii(static_cast<unsigned char>(text[i])) != lowerAscii(static_cast<unsigned char>(sub[i])))
      return false;
  }
  return true;
}

const char *const kStrArrayDelims = " \t,";

// memcpy lets at be unaligned; the bytes are in host order.
void putInt32(char *at, int32_t v) { std::memcpy(at, &v, sizeof v); }

int32_t getInt32(const char *at) {
  int32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

// Bytes a block needs: the count, the offsets and the strings up to the last NUL.
size_t strArrayBlockSize(const StrArray *ss) {
  // Offsets count from the table, not the block, hence the extra 4 for the count. For "a" and "bc"
  // the last offset is 10, giving 4 + 10 + 2 + 1 = 17 bytes.
  int32_t n = ss->count;
  if (n <= 0) return 4;
  const char *table = reinterpret_cast<const char *>(ss) + 4;
  int32_t last = getInt32(table + 4 * static_cast<size_t>(n - 1));
  return 4 + static_cast<size_t>(last) + std::strlen(table + last) + 1;
}

}  // namespace

// The parameter is named len so the assertion reads as the family always reported it.
char *strnzcpy(char *dst, const char *src, size_t len) {
  // With a len of 0, len - 1 would wrap to the largest size_t and no longer bound the copy.
  FERRON_ASSERT(len > 0);
  if (!dst) return nullptr;
  if (!src) {
    dst[0] = '\0';
    return dst;
  }
  size_t n = strnlen(src, len - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return dst;
}

// len limits the added piece with its NUL, not the whole buffer: dst needs room for its present
// text plus that piece. The result points at the start of the added text, or is dst when src is
// null.
char *appendBounded(char *dst, const char *src, size_t len) {
  FERRON_ASSERT(len > 0);
  if (!dst) return nullptr;
  if (!src) return dst;
  char *at = dst + std::strlen(dst);
  size_t n = strnlen(src, len - 1);
  std::memcpy(at, src, n);
  at[n] = '\0';
  return at;
}

// Removes one character at most: "a//" becomes "a/".
char *chopLastChar(char *str, char ch) {
  if (!str || !*str) return str;
  size_t n = std::strlen(str);
  if (str[n - 1] == ch) str[n - 1] = '\0';
  return str;
}

// The buffer must have room for one more character; an empty string stays empty.
char *ensureLastChar(char *str, char ch) {
  if (!str || !*str) return str;
  size_t n = std::strlen(str);
  if (str[n - 1] != ch) {
    str[n] = ch;
    str[n + 1] = '\0';
  }
  return str;
}

// The ranges may overlap, as when text is shifted within one buffer. The result is src, not dst.
const char *moveString(char *dst, const char *src) {
  if (!dst || !src) return src;
  std::memmove(dst, src, std::strlen(src) + 1);
  return src;
}

char *trimLeft(char *str, const char *set) {
  if (!str || !set || !*set) return str;
  size_t skip = std::strspn(str, set);
  if (skip) std::memmove(str, str + skip, std::strlen(str + skip) + 1);
  return str;
}

char *trimRight(char *str, const char *set) {
  if (!str || !set) return str;
  size_t n = std::strlen(str);
  // str[n - 1] is never the NUL, so strchr cannot match the set's terminator.
  while (n > 0 && std::strchr(set, str[n - 1])) --n;
  str[n] = '\0';
  return str;
}

char *upcaseString(char *str) {
  if (!str) return nullptr;
  for (char *p = str; *p; ++p) *p = static_cast<char>(upperAscii(static_cast<unsigned char>(*p)));
  return str;
}

char *downcaseString(char *str) {
  if (!str) return nullptr;
  for (char *p = str; *p; ++p) *p = static_cast<char>(lowerAscii(static_cast<unsigned char>(*p)));
  return str;
}

// Base 0 accepts prefixes: "0x1F" gives 31 and "010" gives 8. Trailing characters, even a blank,
// make the result 0, which callers cannot tell from a real zero.
int parseUnsigned(const char *text) {
  if (!text) return 0;
  char *end;
  // strtol sets errno only on failure, so an older ERANGE must be cleared first.
  errno = 0;
  long v = std::strtol(text, &end, 0);
  // Anything the int result cannot carry is refused like a negative value, never wrapped.
  if (end == text || *end != '\0' || errno == ERANGE || v < 0 || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

// Fields count from 1 and runs of delimiters count as one. The result points into str and is not
// cut off: field 2 of "a, b c" with ", " is "b c".
char *nthField(const char *str, const char *delims, int n) {
  if (!str || !delims || !*str || !*delims || n <= 0) return nullptr;
  const char *p = str;
  for (;;) {
    p += std::strspn(p, delims);
    if (!*p) return nullptr;
    if (--n == 0) return const_cast<char *>(p);
    p += std::strcspn(p, delims);
  }
}

char *findLastSubstring(const char *str, const char *sub) {
  if (!str || !sub) return nullptr;
  std::string_view s(str);
  // An empty sub is found at the very end, so the result then points at the terminating NUL.
  size_t at = s.rfind(sub);
  return at == std::string_view::npos ? nullptr : const_cast<char *>(str + at);
}

char *findSubstringNoCase(const char *str, const char *sub) {
  // Unlike findLastSubstring, a null or empty sub yields str itself; a null str yields null.
  if (!str || !sub || !*sub) return const_cast<char *>(str);
  if (!*str) return nullptr;
  size_t strLen = std::strlen(str), subLen = std::strlen(sub);
  if (subLen > strLen) return nullptr;
  for (size_t i = 0; i + subLen <= strLen; ++i) {
    if (matchesNoCase(str + i, sub, subLen)) return const_cast<char *>(str + i);
  }
  return nullptr;
}

// Null sorts before every string, and two nulls are equal; the three variants below keep this
// order, even for an n of 0.
int compareNullSafe(const char *a, const char *b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return std::strcmp(a, b);
}

int compareNullSafeN(const char *a, const char *b, size_t n) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return std::strncmp(a, b, n);
}

int compareNullSafeNoCase(const char *a, const char *b) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return compareNoCase(a, b, SIZE_MAX);
}

int compareNullSafeNoCaseN(const char *a, const char *b, size_t n) {
  if (a == b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return compareNoCase(a, b, n);
}

// Cuts the caller's buffer in place. Delimiters are skipped after a token, not before the first:
// ",a" gives "" and then "a", while "a,,b" gives "a" and "b". The cursor becomes null once a token
// reaches the end of the text.
char *nextToken(char **cursor, const char *delims) {
  if (!cursor || !delims || !*cursor || !**cursor) return nullptr;
  char *token = *cursor;
  char *delim = token + std::strcspn(token, delims);
  if (!*delim) {
    *cursor = nullptr;
    return token;
  }
  *delim = '\0';
  char *next = delim + 1;
  *cursor = next + std::strspn(next, delims);
  return token;
}

// Returns the word's length: "key=val" with "=" stores "key" and returns 3. A text that starts
// with a separator stores "" and returns 0, while refused arguments also return 0 but leave *out
// alone.
int copyUntilSeparator(const char *text, const char *seps, char **out) {
  if (!text || !*text || !seps || !out) return 0;
  // The old value must be null or from malloc, and text must not point into it, since text is read
  // afterwards.
  std::free(*out);
  *out = nullptr;
  size_t n = std::strcspn(text, seps);
  if (!text[n]) {
    *out = dupString(text);
  } else if (char *word = static_cast<char *>(std::malloc(n + 1))) {
    std::memcpy(word, text, n);
    word[n] = '\0';
    *out = word;
  }
  return static_cast<int>(n);
}

char *textAfterBlank(const char *text) {
  if (!text) return nullptr;
  const char *blank = std::strchr(text, ' ');
  if (!blank) return nullptr;
  const char *rest = blank + 1;
  size_t n = std::strlen(rest);
  // The last two bytes are dropped whatever they are, so "GET name\r\n" gives "name"; with fewer
  // than three nothing would remain.
  if (n < 3) return nullptr;
  char *copy = static_cast<char *>(std::malloc(n - 1));
  if (!copy) return nullptr;
  std::memcpy(copy, rest, n - 2);
  copy[n - 2] = '\0';
  return copy;
}

char *dupString(const char *text) {
  if (!text) return nullptr;
  return static_cast<char *>(dupBlock(text, std::strlen(text) + 1));
}

int replaceString(const char *src, char **holder) {
  if (!src || !holder) return 1;
  // src must not lie within the old string, which is gone before the copy is made.
  std::free(*holder);
  *holder = dupString(src);
  return 0;
}

// The parameter is named token so the assertion reads as the family always reported it.
StrArray *makeStrArray(char *token) {
  FERRON_ASSERT(token != NULL);
  std::vector<const char *> words;
  size_t textBytes = 0;
  char *cursor = token;
  for (;;) {
    cursor += std::strspn(cursor, kStrArrayDelims);
    if (!*cursor) break;
    char *word = cursor;
    size_t n = std::strcspn(word, kStrArrayDelims);
    cursor = word + n;
    // The caller's text is cut here, which lets strlen measure the words later. At the end of the
    // text the cursor stays on the NUL, and the loop ends.
    if (*cursor) *cursor++ = '\0';
    words.push_back(word);
    textBytes += n + 1;
  }
  if (words.empty()) return nullptr;

  size_t count = words.size();
  size_t tableBytes = 4 * count;
  // Offsets are 32-bit; a text that does not fit them is a caller's error.
  FERRON_ASSERT(tableBytes + textBytes <= INT32_MAX);
  // One block holds the count, the offsets and then the strings. For "a bc" the count is 2, the
  // offsets are 8 and 10, and the block takes 4 + 8 + 5 = 17 bytes.
  char *block = static_cast<char *>(allocOrDie(4 + tableBytes + textBytes));
  putInt32(block, static_cast<int32_t>(count));
  char *table = block + 4;
  size_t offset = tableBytes;
  for (size_t i = 0; i < count; ++i) {
    putInt32(table + 4 * i, static_cast<int32_t>(offset));
    size_t n = std::strlen(words[i]) + 1;
    std::memcpy(table + offset, words[i], n);
    offset += n;
  }
  return reinterpret_cast<StrArray *>(block);
}

int findInStrArray(const StrArray *ss, const char *find) {
  FERRON_ASSERT(ss != NULL && find != NULL);
  // Case is ignored, and the first of several equal entries wins.
  for (int32_t i = 0; i < ss->count; ++i) {
    if (compareNullSafeNoCase(strArrayItem(ss, i), find) == 0) return i;
  }
  return -1;
}

StrArray *copyStrArray(const StrArray *ss) {
  FERRON_ASSERT(ss != NULL);
  // A plain byte copy suffices because the block holds offsets, not pointers.
  return static_cast<StrArray *>(dupBlock(ss, strArrayBlockSize(ss)));
}

char *StrArray2String(const StrArray *ss) {
  FERRON_ASSERT(ss != NULL);
  if (ss->count <= 0) return nullptr;
  const char *first = strArrayItem(ss, 0);
  // Relies on the strings lying back to back in index order, so one copy from the first takes them
  // all.
  size_t n = strArrayBlockSize(ss) - static_cast<size_t>(first - reinterpret_cast<const char *>(ss));
  char *joined = static_cast<char *>(dupBlock(first, n));
  // Stops before the last NUL, which ends the joined text: "a" and "bc" become "a bc". The
  // delimiters first parsed do not come back.
  for (size_t i = 0; i + 1 < n; ++i) {
    if (joined[i] == '\0') joined[i] = ' ';
  }
  return joined;
}
