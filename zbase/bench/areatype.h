// What the timed programs of the speed comparisons share: an area type by its name.
#pragma once
#include <cstdint>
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
