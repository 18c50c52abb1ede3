// FastEcho 1.45 binary configuration as the reader reads it: the netmail folder, the
// system addresses, the area groups and the message areas, all entering the area table;
// and the origins of its Hudson boards, which message writing takes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "fastecho/ferecords.h"

constexpr int FE_CONFIG_SIZE = 4644;
constexpr int FE_GROUP_NAME_SIZE = 36;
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

// Reads the main record field by field at the file's position: 0, or -1 on a short read.
// The extension headers, system addresses and area records are FastEcho's shared ones.
int read_fe_config(FeConfig *config, std::FILE *file);

// Adds the netmail folder and the areas of the file. 0 without areas when the file does
// not open or is damaged (the damage is reported), 1 otherwise. Without an own address
// or a user name the reader ends with status 255.
int read_fastecho_areas(const char *name);

// The origin text the file holds for a Hudson board: the entry of the origin block that
// the board's area record names, up to its NUL. "" when the file does not open, no area
// has the board, the file has no origin block or the block has no such entry.
std::string read_fe_board_origin(const char *name, int board);
