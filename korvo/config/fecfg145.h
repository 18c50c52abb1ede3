// FastEcho 1.45 binary configuration as the reader reads it: the netmail folder, the
// system addresses, the area groups and the message areas, all entering the area table;
// and the origins of its Hudson boards, which message writing takes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int FE_CONFIG_SIZE = 4644;
constexpr int FE_EXTHDR_SIZE = 6;
constexpr int FE_SYSADDR_SIZE = 42;
constexpr int FE_GROUP_NAME_SIZE = 36;
constexpr int FE_AREAREC_SIZE = 190;
constexpr int FE_ORIGIN_SIZE = 62;

enum : uint16_t { FE_BLOCK_SYSADDR = 7, FE_BLOCK_ORIGINS = 8, FE_BLOCK_GROUPS = 12 };

// The fields of the main record the reader uses; the rest is read and dropped.
struct FeConfig {
  uint16_t node_count;
  uint16_t area_count;
  char netmail_path[57];  // NUL added after the 56-byte field
  uint8_t aka_count;
  uint8_t group_count;
  uint16_t node_record_size;
  uint32_t extension_size;
};

struct FeExtHeader {
  uint16_t type;
  uint32_t size;
};

struct FeSysAddr {
  uint16_t zone, net, node, point;
  char domain[29];
};

struct FeAreaRec {
  char tag[53];
  uint16_t board;
  uint8_t aka;
  uint8_t group;
  uint8_t kind;    // high nibble of byte 62: 1 netmail, 2 local, other echomail
  uint8_t format;  // low nibble: 0 Hudson, 2 Squish, 3 JAM, 7 passthrough, other *.MSG
  uint8_t origin;  // low 5 bits of byte 65: the area's entry in the origin block
  char path[57];
  char description[53];
};

// Each reads one record field by field at the file's position: 0, or -1 on a short read.
int read_fe_config(FeConfig *config, std::FILE *file);
int read_fe_exthdr(FeExtHeader *header, std::FILE *file);
int read_fe_sysaddr(FeSysAddr *address, std::FILE *file);
int read_fe_arearec(FeAreaRec *area, std::FILE *file);

// Adds the netmail folder and the areas of the file. 0 without areas when the file does
// not open or is damaged (the damage is reported), 1 otherwise. Without an own address
// or a user name the reader ends with status 255.
int read_fastecho_areas(const char *name);

// The origin text the file holds for a Hudson board: the entry of the origin block that
// the board's area record names, up to its NUL. "" when the file does not open, no area
// has the board, the file has no origin block or the block has no such entry.
std::string read_fe_board_origin(const char *name, int board);
