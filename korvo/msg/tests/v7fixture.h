// Version 7 nodelist files built from their record layouts for the lookup tests: data
// records with base-40 packed names, and B-tree indexes of any size and block size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The stored fields of one data record. The names are packed in base 40, whose alphabet
// has capitals only.
struct V7Node {
  int16_t zone = 0, net = 0, node = 0, hub = 0;
  uint16_t cost = 0, fee = 0, flags = 0;
  uint8_t modem = 0, baud = 0;
  std::string phone, password, system, sysop, location;
};

// Three characters per little-endian word; the text is padded with blanks.
std::string v7_pack(const std::string &text);
std::string v7_data_record(const V7Node &node);

// 6 bytes (zone, net, node) or 8 bytes with the point.
std::string v7_addr_key(int zone, int net, int node, int point, bool with_point);

struct V7Key {
  std::string key;
  int32_t value;  // the data record offset
};

struct V7Index {
  std::string bytes;
  int depth = 0;  // blocks on every root-to-leaf path
  int32_t root = 0;
  std::vector<int32_t> inner_blocks;  // numbers of the inner blocks, root last
};

// A B-tree over the keys, which must come in the index's order: leaves as full as the
// block size allows, and between two neighbouring children one key (with its value) in
// their parent, as nodelist compilers store them. Block 0 holds the block size and the
// control record.
V7Index v7_index(const std::vector<V7Key> &keys, uint16_t block_size);

// Little-endian field writers for damaging files in place.
void put_le16(std::string &bytes, size_t offset, uint16_t value);
void put_le32(std::string &bytes, size_t offset, uint32_t value);

// Nodes made for tests: names in capitals (as base 40 stores them), a phone and a
// session password that no lookup may show.
V7Node node_at(int16_t zone, int16_t net, int16_t node, const std::string &sysop, const std::string &system,
               const std::string &location = "MOSCOW RUSSIA");
// A point record stores its boss node in the node field and its point number in the hub.
V7Node point_at(int16_t zone, int16_t net, int16_t boss, int16_t point, const std::string &sysop);

// The three files of one nodelist as the lookups find them: the address index, the data
// and the sysop-name index, each index sorted as the lookups expect.
struct V7Nodelist {
  std::string ndx, dat, sysop;
  V7Index address_index;
  std::vector<int32_t> offsets;  // of each node's data record
};
V7Nodelist v7_nodelist(const std::vector<V7Node> &nodes, uint16_t block_size);
