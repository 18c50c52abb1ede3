// Test fixtures: FastEcho 1.45 configuration files written from tables of fields.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct Fe145Aka {
  uint16_t zone, net, node, point;
  std::string domain;
};

struct Fe145Area {
  std::string tag;
  std::string path;
  std::string description;
  uint8_t kind = 0;    // 1 netmail, 2 local, other echomail
  uint8_t format = 3;  // 0 Hudson, 2 Squish, 3 JAM, 7 passthrough, other *.MSG
  uint8_t aka = 0;
  uint8_t group = 0;
  uint16_t board = 0;
  int origin = -1;     // byte 65: the board's origin entry (low 5 bits); filler when negative
};

// Any other extension block, written before the address block.
struct Fe145Block {
  uint16_t type;
  std::string bytes;
};

struct Fe145File {
  std::string netmail_path;
  std::vector<Fe145Aka> akas;
  bool address_block = true;
  std::vector<std::string> groups;  // in group order; "" for an unnamed group
  std::vector<Fe145Block> other_blocks;
  uint16_t node_count = 0;
  uint16_t node_record_size = 0;
  std::vector<Fe145Area> areas;
  // The counts and the extension size are taken from the tables unless set here.
  int aka_count = -1;
  int group_count = -1;
  int area_count = -1;
  int64_t extension_size = -1;

  // Text fields longer than their width fill it without a NUL.
  std::string bytes() const;
};
