// One directory search with DOS find semantics: wildcards in the last component,
// DOS attribute bits and packed DOS times.
#pragma once
#include <cstdint>

enum : uint8_t {
  DOS_ATTR_READONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

struct DirScanState;

struct DirScan {
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[260];
  DirScanState *findState;
};

// Entries that are neither files nor directories (pipes, devices, sockets) are never
// found. Both "/" and "\" separate the directory from the pattern.
DirScan *dirScanFirst(const char *pattern, int attributes);
DirScan *dirScanFirstFile(const char *pattern);
int dirScanNext(DirScan *scan);
void dirScanClose(DirScan *scan);
