// The V7 file generator of the lookup tests and the demo tree, written from the record
// layouts; whole nodelists have their indexes sorted as the lookups search them.
#include "korvo/msg/tests/v7fixture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/msg/nodelist.h"

namespace {

// A character's code is its position here, with the blank as 0. There are 39 characters, so the
// codes run from 0 to 38 and fit base 40.
const char ALPHABET[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";

void add16(std::string &out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void add32(std::string &out, uint32_t v) {
  add16(out, static_cast<uint16_t>(v & 0xFFFF));
  add16(out, static_cast<uint16_t>(v >> 16));
}

// strchr also finds the terminating NUL, so the test of c keeps a NUL from getting code 39.
// Characters outside the alphabet, small letters among them, become blanks.
unsigned letter_index(char c) {
  const char *p = std::strchr(ALPHABET, c);
  return p && c ? static_cast<unsigned>(p - ALPHABET) : 0;
}

// Sizes in bytes. The head is three 32-bit and two 16-bit fields. A leaf entry holds key offset,
// key length and value (2 + 2 + 4), and an inner entry adds a 32-bit child number.
constexpr size_t HEAD = 16, LEAF_ENTRY = 8, INNER_ENTRY = 12;

// Builds the tree from the leaves up. A block's number is its position in blocks_, so children are
// added before the parents that name them. An instance serves one build, since blocks_ is not
// cleared.
class TreeBuilder {
 public:
  TreeBuilder(uint16_t block_size, size_t key_max) : size_(block_size) {
    // Room is reckoned with the longest key for each entry, so a block can never overflow. With
    // 512-byte blocks and 8-byte keys a leaf takes 496 / 16 = 31 entries and an inner block 496 /
    // 20 = 24.
    leaf_cap_ = (size_ - HEAD) / (LEAF_ENTRY + key_max);
    inner_cap_ = (size_ - HEAD) / (INNER_ENTRY + key_max);
    if (leaf_cap_ < 1 || inner_cap_ < 1) throw std::invalid_argument("block too small for the keys");
    blocks_.emplace_back();  // the control block
  }

  V7Index build(const std::vector<V7Key> &keys) {
    V7Index index;
    std::vector<int32_t> children;
    std::vector<V7Key> separators;
    build_leaves(keys, children, separators);
    index.depth = 1;
    // Each round replaces the children by their parents and the separators by those left between
    // the parents. A parent can take at least two children, because inner_cap_ is at least 1, so
    // the list shrinks each time and ends with the root.
    while (children.size() > 1) {
      build_inner_level(children, separators, index.inner_blocks);
      ++index.depth;
    }
    // Without keys the root is a single leaf with no entries, so an empty index still has a block
    // to search.
    index.root = children.empty() ? add(leaf(keys.data(), 0)) : children[0];
    if (children.empty()) index.depth = 1;
    // The root number is known only now, which is why block 0 was reserved first and is filled
    // last.
    std::string control;
    add16(control, size_);
    add32(control, static_cast<uint32_t>(index.root));
    control.resize(size_, '\0');
    blocks_[0] = control;
    for (const std::string &b : blocks_) index.bytes += b;
    return index;
  }

 private:
  int32_t add(const std::string &block) {
    blocks_.push_back(block);
    return static_cast<int32_t>(blocks_.size() - 1);
  }

  std::string block(int32_t first, size_t count, size_t entry_size) {
    std::string b;
    add32(b, static_cast<uint32_t>(first));
    add32(b, 0);
    add32(b, 0);
    add16(b, static_cast<uint16_t>(count));
    add16(b, 0);
    // The entry area is sized before any key is placed, because place_key appends keys at the end
    // of the string.
    b.resize(HEAD + count * entry_size, '\0');
    return b;
  }

  // Keys follow the entries, in entry order.
  void place_key(std::string &b, size_t entry, const std::string &key) {
    // The offset is the current end of the block, so it must be stored before the key is appended.
    // In a leaf with two 8-byte keys the entries end at 16 + 2 * 8 = 32, and the keys go to
    // offsets 32 and 40.
    put_le16(b, entry, static_cast<uint16_t>(b.size()));
    put_le16(b, entry + 2, static_cast<uint16_t>(key.size()));
    b += key;
  }

  std::string leaf(const V7Key *keys, size_t count) {
    std::string b = block(-1, count, LEAF_ENTRY);
    for (size_t i = 0; i < count; ++i) {
      const size_t e = HEAD + i * LEAF_ENTRY;
      place_key(b, e, keys[i].key);
      put_le32(b, e + 4, static_cast<uint32_t>(keys[i].value));
    }
    // This only pads: the count stays within leaf_cap_, so no key is cut off.
    b.resize(size_, '\0');
    return b;
  }

  // The head's first field is the child to the left of key 0, and entry i holds the child to the
  // right of key i. So children has as many elements as keys, and first makes the one extra.
  std::string inner(int32_t first, const std::vector<V7Key> &keys, const std::vector<int32_t> &children) {
    std::string b = block(first, keys.size(), INNER_ENTRY);
    for (size_t i = 0; i < keys.size(); ++i) {
      const size_t e = HEAD + i * INNER_ENTRY;
      place_key(b, e, keys[i].key);
      put_le32(b, e + 4, static_cast<uint32_t>(keys[i].value));
      put_le32(b, e + 8, static_cast<uint32_t>(children[i]));
    }
    b.resize(size_, '\0');
    return b;
  }

  // g groups of nearly equal size, with one item between two groups kept apart.
  static std::vector<size_t> group_sizes(size_t items, size_t cap) {
    // Groups of at most cap items with one item between neighbours hold groups * cap + groups - 1
    // items, which gives this rounded-up division. For 10 items and cap 3 it is 14 / 4 = 3 groups.
    // Two items are kept apart and the other 8 split into 3, 3 and 2.
    const size_t groups = (items + 1 + cap) / (cap + 1);
    const size_t grouped = items - (groups - 1);
    std::vector<size_t> sizes;
    for (size_t g = 0; g < groups; ++g) sizes.push_back(grouped / groups + (g < grouped % groups ? 1 : 0));
    return sizes;
  }

  // items split into as few groups of at most per items as possible, of nearly equal size.
  static std::vector<size_t> even_split(size_t items, size_t per) {
    // For example 10 items with at most 4 in a group give 13 / 4 = 3 groups of 4, 3 and 3.
    const size_t groups = (items + per - 1) / per;
    std::vector<size_t> sizes;
    for (size_t g = 0; g < groups; ++g) sizes.push_back(items / groups + (g < items % groups ? 1 : 0));
    return sizes;
  }

  void build_leaves(const std::vector<V7Key> &keys, std::vector<int32_t> &children, std::vector<V7Key> &separators) {
    if (keys.empty()) return;
    size_t at = 0;
    const std::vector<size_t> sizes = group_sizes(keys.size(), leaf_cap_);
    for (size_t g = 0; g < sizes.size(); ++g) {
      children.push_back(add(leaf(&keys[at], sizes[g])));
      at += sizes[g];
      // The key after a leaf goes up as a separator and is not repeated in a leaf, so at steps
      // over it.
      if (g + 1 < sizes.size()) separators.push_back(keys[at++]);
    }
  }

  void build_inner_level(std::vector<int32_t> &children, std::vector<V7Key> &separators,
                         std::vector<int32_t> &inner_blocks) {
    std::vector<int32_t> up_children;
    std::vector<V7Key> up_separators;
    // Each node takes k children and the k - 1 separators between them.
    const std::vector<size_t> sizes = even_split(children.size(), inner_cap_ + 1);
    size_t child = 0;
    for (size_t g = 0; g < sizes.size(); ++g) {
      const size_t k = sizes[g];
      // Separator i lies between children i and i + 1. With 5 children split 3 and 2, the first
      // node takes separators 0 and 1, separator 2 goes up, and the second node takes separator 3.
      std::vector<V7Key> keys(separators.begin() + static_cast<long>(child),
                              separators.begin() + static_cast<long>(child + k - 1));
      std::vector<int32_t> right(children.begin() + static_cast<long>(child + 1),
                                 children.begin() + static_cast<long>(child + k));
      const int32_t node = add(inner(children[child], keys, right));
      inner_blocks.push_back(node);
      up_children.push_back(node);
      child += k;
      if (g + 1 < sizes.size()) up_separators.push_back(separators[child - 1]);
    }
    children = up_children;
    separators = up_separators;
  }

  uint16_t size_;
  size_t leaf_cap_, inner_cap_;
  std::vector<std::string> blocks_;
};

}  // namespace

// Overwrites two bytes and does not grow the string, so offset + 1 must already lie inside it.
void put_le16(std::string &bytes, size_t offset, uint16_t value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void put_le32(std::string &bytes, size_t offset, uint32_t value) {
  put_le16(bytes, offset, static_cast<uint16_t>(value & 0xFFFF));
  put_le16(bytes, offset + 2, static_cast<uint16_t>(value >> 16));
}

std::string v7_pack(const std::string &text) {
  std::string padded = text;
  while (padded.size() % 3) padded += ' ';
  std::string out;
  // The first character weighs most. "EAN" has codes 1, 2 and 3, giving 1600 + 80 + 3 = 1683,
  // stored as the bytes 93 06 in hex. The largest value, 38 * 1641 = 62358, still fits 16 bits.
  for (size_t i = 0; i < padded.size(); i += 3)
    add16(out, static_cast<uint16_t>(letter_index(padded[i]) * 1600 + letter_index(padded[i + 1]) * 40 +
                                     letter_index(padded[i + 2])));
  return out;
}

std::string v7_data_record(const V7Node &n) {
  // The three names are joined before packing, so padding comes once at the end, and the separate
  // lengths below tell where each name stops.
  const std::string packed = v7_pack(n.system + n.sysop + n.location);
  std::string out;
  for (int16_t v : {n.zone, n.net, n.node, n.hub}) add16(out, static_cast<uint16_t>(v));
  for (uint16_t v : {n.cost, n.fee, n.flags}) add16(out, v);
  out.push_back(static_cast<char>(n.modem));
  // Each length takes one byte, so a text must stay under 256 characters for its length to be
  // stored whole. The fixed part is 8 + 6 + 1 + 6 + 1 = 22 bytes.
  for (size_t len : {n.phone.size(), n.password.size(), n.system.size(), n.sysop.size(), n.location.size(),
                     packed.size()})
    out.push_back(static_cast<char>(len));
  out.push_back(static_cast<char>(n.baud));
  return out + n.phone + n.password + packed;
}

std::string v7_addr_key(int zone, int net, int node, int point, bool with_point) {
  std::string key;
  for (int v : {zone, net, node}) add16(key, static_cast<uint16_t>(v));
  if (with_point) add16(key, static_cast<uint16_t>(point));
  return key;
}

V7Index v7_index(const std::vector<V7Key> &keys, uint16_t block_size) {
  // Starting at 1 keeps the entry size defined when the key list is empty.
  size_t key_max = 1;
  for (const V7Key &k : keys) key_max = std::max(key_max, k.key.size());
  return TreeBuilder(block_size, key_max).build(keys);
}

V7Node node_at(int16_t zone, int16_t net, int16_t node, const std::string &sysop, const std::string &system,
               const std::string &location) {
  V7Node n;
  n.zone = zone;
  n.net = net;
  n.node = node;
  n.sysop = sysop;
  n.system = system;
  n.location = location;
  n.phone = "7-095-555-0100";
  n.password = "SECRET";
  return n;
}

V7Node point_at(int16_t zone, int16_t net, int16_t boss, int16_t point, const std::string &sysop) {
  V7Node n = node_at(zone, net, boss, sysop, "POINT SYSTEM");
  n.hub = point;
  // The flag must go with the hub value: key_of takes the hub as a point number only when it is
  // set.
  n.flags = V7_POINT_FLAG;
  return n;
}

namespace {

std::string key_of(const V7Node &n) {
  const bool point = n.flags & V7_POINT_FLAG;
  // An ordinary node may have a real hub number, which must not reach the key, so its point is 0.
  return v7_addr_key(n.zone, n.net, n.node, point ? n.hub : 0, true);
}

// "JOHN SMITH" keyed as "Smith, John" in mixed case, as the index stores names.
std::string name_key(const std::string &sysop) {
  char out[256];
  last_comma_first(out, sizeof out, sysop.c_str());
  std::string key = out;
  bool start = true;
  for (char &c : key) {
    c = static_cast<char>(start ? ci_upper(static_cast<unsigned char>(c)) : ci_lower(static_cast<unsigned char>(c)));
    // A comma or a blank starts a new word. In "SMITH, JOHN" the S and the J stay capital and the
    // rest is lowered.
    start = c == ' ' || c == ',';
  }
  return key;
}

// Sorts with compare_v7_addr itself, so the index gets the order of that comparison. It takes a
// stored key and an address record, so b is decoded first. The bytes 9C 13 in hex give 5020, and
// the cast to int16_t brings negative numbers back.
bool addr_before(const std::string &a, const std::string &b) {
  AddrRec key{};
  const auto field = [](const std::string &k, int i) {
    return static_cast<int16_t>(static_cast<uint8_t>(k[2 * i]) | static_cast<uint8_t>(k[2 * i + 1]) << 8);
  };
  key.zone = field(b, 0);
  key.net = field(b, 1);
  key.node = field(b, 2);
  key.point = b.size() > 6 ? field(b, 3) : 0;
  return compare_v7_addr(a.data(), &key, static_cast<int>(a.size())) < 0;
}

bool name_before(const std::string &a, const std::string &b) { return ci_strcmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

V7Nodelist v7_nodelist(const std::vector<V7Node> &nodes, uint16_t block_size) {
  V7Nodelist list;
  std::vector<V7Key> by_addr, by_name;
  for (const V7Node &n : nodes) {
    // The offset is taken before the record is appended, so it points at the record's first byte.
    // Both indexes store it as their value, while offsets keeps the order of the input nodes.
    list.offsets.push_back(static_cast<int32_t>(list.dat.size()));
    by_addr.push_back({key_of(n), list.offsets.back()});
    by_name.push_back({name_key(n.sysop), list.offsets.back()});
    list.dat += v7_data_record(n);
  }
  std::sort(by_addr.begin(), by_addr.end(), [](const V7Key &a, const V7Key &b) { return addr_before(a.key, b.key); });
  // std::sort is not stable, so records with equal names may stand in any order among themselves.
  std::sort(by_name.begin(), by_name.end(), [](const V7Key &a, const V7Key &b) { return name_before(a.key, b.key); });
  list.address_index = v7_index(by_addr, block_size);
  list.ndx = list.address_index.bytes;
  list.sysop = v7_index(by_name, block_size).bytes;
  return list;
}
