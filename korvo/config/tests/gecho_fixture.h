// Test fixtures: GEcho setup.ge and areafile.ge written from tables of fields.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct GeSetupFile {
  uint16_t version = 2;
  std::string netmail_path;
  std::vector<std::array<uint16_t, 4>> akas;  // zone, net, node, point; up to 32

  // Text fields longer than their width fill it without a NUL.
  std::string bytes() const;
};

struct GeArea {
  std::string tag;
  std::string description;
  std::string path;
  uint8_t kind = 0;    // 1 netmail, 2 local, other echomail
  uint8_t format = 2;  // 1 Hudson, 2 *.MSG, 3 JAM, 5 Squish
  uint8_t aka = 0;
  uint8_t options = 0;
  uint16_t board = 0;
};

struct GeAreaFile {
  uint16_t header_size = 6;
  uint16_t record_size = 244;
  uint16_t system_count = 0;
  std::vector<GeArea> areas;

  std::string bytes() const;
};
