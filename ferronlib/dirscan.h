// One directory search with DOS find semantics: wildcards in the last component,
// DOS attribute bits and packed DOS times.
#pragma once
#include <cstdint>
#include <ctime>

enum : uint8_t {
  DOS_ATTR_READONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

struct DirScanState;

// The find state belongs to the form that began the scan (fsops.h): the Linux form
// keeps its search in findState, a form over a system's search handles keeps the handle
// (0 when it has none).
struct DirScan {
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[260];
  DirScanState *findState;
  uint32_t findHandle;
};

// The scan itself goes through the installed file-system forms (fsops.h). Entries that
// are neither files nor directories (pipes, devices, sockets) are never found. Both "/"
// and "\" separate the directory from the pattern.
DirScan *dirScanFirst(const char *pattern, int attributes);
DirScan *dirScanFirstFile(const char *pattern);
int dirScanNext(DirScan *scan);
void dirScanClose(DirScan *scan);

// The DOS view of a Linux directory entry, for every scan and stand-in that offers one.
// The wildcard rule: "*" any run, "?" one character, letters without case, and a
// trailing ".*" also takes a name without a dot, so "*.*" takes every name.
bool dosNameMatch(const char *pattern, const char *name);
// The same rule without the trailing ".*" case: "*" any run, "?" one character, letters
// without case, over the whole name.
bool dosWildMatch(const char *pattern, const char *name);
// The attribute bits of an entry from its name and stat mode: directory, archive for a
// regular file, system for anything else, read-only without the owner's write bit,
// hidden for a dot name other than "." and "..".
uint8_t dosAttributesOf(const char *name, unsigned mode);
// The find rule: normal files always, hidden, system and directory entries only when
// the mask asks for them.
bool dosFindQualifies(uint8_t attributes, int mask);
