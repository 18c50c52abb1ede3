// String helpers of the family: bounded copies, in-place edits, null-safe compares,
// tokens, and the packed string array StrArray (one heap block, freed with free()).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

char *strnzcpy(char *dst, const char *src, size_t size);
char *appendBounded(char *dst, const char *src, size_t size);
char *chopLastChar(char *str, char ch);
char *ensureLastChar(char *str, char ch);
const char *moveString(char *dst, const char *src);
char *trimLeft(char *str, const char *set);
char *trimRight(char *str, const char *set);
char *upcaseString(char *str);
char *downcaseString(char *str);
int parseUnsigned(const char *text);

char *nthField(const char *str, const char *delims, int n);
char *findLastSubstring(const char *str, const char *sub);
char *findSubstringNoCase(const char *str, const char *sub);
int compareNullSafe(const char *a, const char *b);
int compareNullSafeN(const char *a, const char *b, size_t n);
int compareNullSafeNoCase(const char *a, const char *b);
int compareNullSafeNoCaseN(const char *a, const char *b, size_t n);

char *nextToken(char **cursor, const char *delims);
int copyUntilSeparator(const char *text, const char *seps, char **out);
char *textAfterBlank(const char *text);
char *dupString(const char *text);
int replaceString(const char *src, char **holder);

// Block layout: int32 count n, n int32 offsets counted from the start of the offset
// table (offset 4 of the block, the first being 4 * n), then the NUL-terminated strings.
struct StrArray {
  int32_t count;
};

inline int32_t strArrayCount(const StrArray *ss) { return ss->count; }
inline const char *strArrayItem(const StrArray *ss, int32_t i) {
  const char *table = reinterpret_cast<const char *>(ss) + 4;
  int32_t offset;
  std::memcpy(&offset, table + 4 * i, sizeof offset);
  return table + offset;
}

StrArray *makeStrArray(char *text);
int findInStrArray(const StrArray *ss, const char *find);
StrArray *copyStrArray(const StrArray *ss);
char *StrArray2String(const StrArray *ss);
