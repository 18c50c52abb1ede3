// GEcho's setup.ge and areafile.ge as the reader reads them: the netmail folder and the
// system's addresses from the first, the message areas from the second.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int GE_SETUP_SIZE = 5762;
constexpr int GE_SETUP_VERSION = 2;
constexpr int GE_AKA_COUNT = 32;
constexpr int GE_AREAHDR_SIZE = 6;
constexpr int GE_AREAREC_SIZE = 244;
constexpr int GE_SYSTEM_ENTRY_SIZE = 9;

// The fields of setup.ge the reader uses.
struct GeSetup {
  uint16_t version;
  char netmail_path[54];  // NUL added after the 53-byte field
  struct {
    uint16_t zone, net, node, point;
  } aka[GE_AKA_COUNT];
};

struct GeAreaHeader {
  uint16_t header_size;   // offset of the first area record
  uint16_t record_size;
  uint16_t system_count;  // 9-byte entries after each area record
};

struct GeAreaRec {
  char tag[52];
  char description[62];
  char path[52];
  uint16_t board;
  uint8_t options;  // 0x10: the area is switched off
  uint8_t aka;
  uint8_t kind;     // 1 netmail, 2 local, other echomail
  uint8_t format;   // 1 Hudson, 2 *.MSG, 3 JAM, 5 Squish, other: not read
};

// Each reads one record field by field at the file's position: 0, or -1 on a short read.
int read_setup_ge(GeSetup *setup, std::FILE *file);
int read_areafile_hdr(GeAreaHeader *header, std::FILE *file);
int read_areafile_rec(GeAreaRec *area, std::FILE *file);

// Adds the netmail folder and the areas of the GEcho files in the directory; a file that
// does not open reads nothing, a damaged one is reported. Without an own address or a
// user name the reader ends with status 255.
void read_gecho_areas(const char *directory);
