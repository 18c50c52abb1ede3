// The keyword token table (binary search when the names are sorted) and the test of
// whether two path names denote the same file.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/dospath.h"
#include "ferronlib/strext.h"
#include "veldra/textutil.h"
#include "veldra/veldra.h"

void initTokenTable(CfgTokenTable *table, const CfgTokenRow *rows) {
  table->rows = rows;
  table->count = 0;
  table->sorted = 1;
  if (!rows) return;
  for (int i = 0; rows[i].name; ++i) {
    if (i > 0 && table->sorted && std::strcmp(rows[i - 1].name, rows[i].name) >= 0) {
      std::fprintf(stderr,
                   "Warning: Token array is not bsearchable. This will result in a performance\n"
                   "penalty. The offending token is: %s\n",
                   rows[i].name);
      table->sorted = 0;
    }
    ++table->count;
  }
}

int compareTokenRows(const void *a, const void *b) {
  return std::strcmp(static_cast<const CfgTokenRow *>(a)->name, static_cast<const CfgTokenRow *>(b)->name);
}

int lookupToken(const CfgTokenTable *table, const char *word) {
  if (!table || !table->rows || !word) return -1;
  CfgTokenRow key{word, 0};
  if (table->sorted) {
    const void *found = std::bsearch(&key, table->rows, static_cast<size_t>(table->count),
                                     sizeof(CfgTokenRow), compareTokenRows);
    return found ? static_cast<const CfgTokenRow *>(found)->id : -1;
  }
  for (int i = 0; i < table->count; ++i)
    if (std::strcmp(table->rows[i].name, word) == 0) return table->rows[i].id;
  return -1;
}

namespace {

bool canonical(const char *name, std::string &out) {
  char *resolved = realpath(skipDrive(name), nullptr);
  if (!resolved) return false;
  out = resolved;
  std::free(resolved);
  return true;
}

}  // namespace

// File names on this system are case-sensitive: when both names resolve, their
// canonical paths decide byte for byte; otherwise the names are compared ignoring case.
int samePath(const char *a, const char *b) {
  if (!a || !b) return compareNullSafeNoCase(a, b);
  std::string ca, cb;
  if (canonical(a, ca) && canonical(b, cb)) {
    int rc = std::strcmp(ca.c_str(), cb.c_str());
    return rc;
  }
  return veldra::compareNoCase(a, b);
}
