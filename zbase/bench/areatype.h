// What the timed programs of the speed comparisons share: the library started and an
// area opened by the name of its type.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zbase/zbase.h"

// AREATYPE_JAM, _SQUISH or _MSG for "jam", "squish" or "msg"; 0 for anything else.
inline uint32_t areaTypeByName(const char *name) {
  static const struct {
    const char *name;
    uint32_t type;
  } kTypes[] = {{"jam", AREATYPE_JAM}, {"squish", AREATYPE_SQUISH}, {"msg", AREATYPE_MSG}};
  for (const auto &t : kTypes)
    if (std::strcmp(name, t.name) == 0) return t.type;
  return 0;
}

// Starts the library and opens path as an echomail area of the named type; NULL, with
// the reason printed as tool's and *status its exit status, when that fails.
inline AreaHandle *openToolArea(const char *tool, const char *typeName, const char *path, int mode, int *status) {
  uint32_t type = areaTypeByName(typeName);
  if (!type) {
    std::fprintf(stderr, "%s: unknown area type %s\n", tool, typeName);
    *status = 2;
    return nullptr;
  }
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  AreaHandle *a = OpenAreaOfType(path, mode, type | AREATYPE_ECHO);
  if (!a) {
    std::fprintf(stderr, "%s: cannot open %s: %s\n", tool, path, ZbapiErrorText(zbapiLastError));
    *status = 1;
  }
  return a;
}
