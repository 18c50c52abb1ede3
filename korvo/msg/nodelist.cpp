// Version 7 nodelist lookups: the B-tree search over an index of fixed-size blocks, the
// data record with its base-40 packed names, and the address and sysop-name queries.
#include "korvo/msg/nodelist.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "korvo/core/addrtext.h"
#include "korvo/msg/nlfile.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/strutil.h"

namespace {

constexpr size_t INDEX_HEAD = 2 + 28;  // block size, control record
constexpr size_t BLOCK_HEAD = 16;
constexpr size_t LEAF_ENTRY = 8;
constexpr size_t INNER_ENTRY = 12;
// A damaged index whose child links run in a circle ends here; real trees of a few
// million nodes are five or six levels deep.
constexpr int MAX_DEPTH = 64;

constexpr size_t RECORD_FIXED = 22;

uint16_t get16(const uint8_t *p) { return getLE16(p); }
int16_t get16s(const uint8_t *p) { return static_cast<int16_t>(getLE16(p)); }
int32_t get32(const uint8_t *p) { return static_cast<int32_t>(getLE32(p)); }

// One index block as read, with its entries checked against the block's size.
struct IndexBlock {
  const uint8_t *bytes;
  size_t size;
  bool leaf;
  int32_t first_child;
  int count;

  bool parse() {
    first_child = get32(bytes);
    leaf = first_child == -1;
    count = get16s(bytes + 12);
    if (count < 0) return false;
    return BLOCK_HEAD + static_cast<size_t>(count) * entry_size() <= size;
  }
  size_t entry_size() const { return leaf ? LEAF_ENTRY : INNER_ENTRY; }
  const uint8_t *entry(int i) const { return bytes + BLOCK_HEAD + static_cast<size_t>(i) * entry_size(); }
  // The entry's key, or null when it lies outside the block.
  const uint8_t *key(int i, int *length) const {
    const uint8_t *e = entry(i);
    const size_t offset = get16(e), len = get16(e + 2);
    if (len == 0 || offset + len > size) return nullptr;
    *length = static_cast<int>(len);
    return bytes + offset;
  }
  int32_t value(int i) const { return get32(entry(i) + 4); }
  int32_t child(int i) const { return get32(entry(i) + 8); }
};

// The outcome of one block: a data offset, the next block, or the end of the search.
enum class Step { Found, Descend, NotFound };

Step search_leaf(const IndexBlock &b, const void *key, V7Compare compare, long *offset) {
  for (int i = 0; i < b.count; ++i) {
    int len = 0;
    const uint8_t *stored = b.key(i, &len);
    if (!stored) return Step::NotFound;
    const int c = compare(stored, key, len);
    if (c > 0) return Step::NotFound;
    if (c == 0) {
      *offset = b.value(i);
      return Step::Found;
    }
  }
  return Step::NotFound;
}

// An inner entry equal to the key carries the key's own data offset: in a B-tree the
// keys that separate the children are not repeated in the leaves below.
Step search_inner(const IndexBlock &b, const void *key, V7Compare compare, long *result) {
  int below = -1;  // the entry whose child holds the key; -1: the first child
  for (int i = 0; i < b.count; ++i) {
    int len = 0;
    const uint8_t *stored = b.key(i, &len);
    if (!stored) return Step::NotFound;
    const int c = compare(stored, key, len);
    if (c > 0) break;
    if (c == 0 && b.value(i) >= 0) {
      *result = b.value(i);
      return Step::Found;
    }
    below = i;
  }
  *result = below < 0 ? b.first_child : b.child(below);
  return Step::Descend;
}

// Nodelist file names are set by the sysop; files made on DOS often keep upper case.
NlFile open_nodelist_file(const std::string &path) { return open_read_file(resolve_case(path).c_str()); }

std::string nodelist_path(const char *name) {
  const char *dir = reader_settings ? reader_settings->word[SET_NODE_PATH] : nullptr;
  if (!dir || !name || !*name) return std::string();
  return std::string(dir) + "/" + name;
}

std::string current_nodelist(const char *extension) {
  const char *base = reader_settings ? reader_settings->word[SET_NODELIST] : nullptr;
  if (!base || !*base) return std::string();
  return nodelist_path((std::string(base) + extension).c_str());
}

// Three characters per 16-bit word, most significant first. Word values past 63999 give
// index 39, one past the alphabet's end; it stands for a blank.
std::string unpack_names(const uint8_t *packed, size_t length) {
  static const char alphabet[] = " EANROSTILCHBDMUGPKYWFVJXZQ-'0123456789";
  std::string text;
  if (length == 0) return text;
  const size_t words = (length - 1) / 2 + 1;
  text.reserve(words * 3);
  auto letter = [](unsigned index) { return index < sizeof alphabet - 1 ? alphabet[index] : ' '; };
  for (size_t i = 0; i < words; ++i) {
    const unsigned lo = packed[2 * i];
    const unsigned hi = 2 * i + 1 < length ? packed[2 * i + 1] : 0;
    const unsigned w = lo | hi << 8;
    text += letter(w / 1600 % 40);
    text += letter(w / 40 % 40);
    text += letter(w % 40);
  }
  return text;
}

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void title_case(char *text) {
  bool in_word = false;
  for (; *text; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (!is_letter(c)) {
      in_word = false;
      continue;
    }
    *text = static_cast<char>(in_word ? ci_lower(c) : ci_upper(c));
    in_word = true;
  }
}

// Copies at most V7_NAME_MAX characters of text from start, length long, into out.
void cut_name(char *out, const std::string &text, size_t start, size_t length) {
  out[0] = '\0';
  if (start < text.size()) {
    const std::string name = text.substr(start, std::min<size_t>(length, V7_NAME_MAX));
    std::snprintf(out, V7_NAME_MAX + 1, "%s", name.c_str());
  }
  title_case(out);
}

void copy_field(char *out, size_t size, const uint8_t *bytes, size_t length) {
  const size_t n = std::min(length, size - 1);
  if (n) std::memcpy(out, bytes, n);
  out[n] = '\0';
}

bool read_index_head(std::FILE *file, BtreeSearch *state) {
  uint8_t head[INDEX_HEAD];
  if (!read_at(file, 0, head, sizeof head)) return false;
  state->block_size = get16(head);
  std::memcpy(state->control, head + 2, sizeof state->control);
  state->root = get32(head + 2);
  // A block must at least hold its head and one entry.
  return state->block_size >= BLOCK_HEAD + INNER_ENTRY;
}

long find_in_index(const std::string &index, const void *key, V7Compare compare) {
  return index.empty() ? -1 : btree_search(nullptr, index.c_str(), key, compare);
}

}  // namespace

long btree_search(BtreeSearch *state, const char *index_file, const void *key, V7Compare compare) {
  BtreeSearch unused;
  if (!state) state = &unused;
  *state = BtreeSearch{};
  NlFile file = open_nodelist_file(index_file ? index_file : "");
  if (!file || !read_index_head(file.get(), state)) return -1;
  std::vector<uint8_t> bytes(state->block_size);
  long next = state->root;
  for (int depth = 0; depth < MAX_DEPTH; ++depth) {
    if (next < 0 || !read_at(file.get(), static_cast<int64_t>(next) * state->block_size, bytes.data(), bytes.size()))
      return -1;
    ++state->blocks_read;
    IndexBlock block{bytes.data(), bytes.size(), false, 0, 0};
    if (!block.parse()) return -1;
    const Step step = block.leaf ? search_leaf(block, key, compare, &next) : search_inner(block, key, compare, &next);
    if (step == Step::NotFound) return -1;
    if (step == Step::Found) return next >= 0 ? next : -1;
  }
  return -1;
}

int compare_v7_addr(const void *stored_key, const void *address, int key_length) {
  const uint8_t *k = static_cast<const uint8_t *>(stored_key);
  const AddrRec *a = static_cast<const AddrRec *>(address);
  const int32_t wanted[4] = {a->zone, a->net, a->node, a->point};
  for (int i = 0; i < 4; ++i) {
    const int32_t stored = 2 * i + 2 <= key_length ? get16s(k + 2 * i) : 0;
    if (stored != wanted[i]) return stored > wanted[i] ? 1 : -1;
  }
  return 0;
}

int compare_v7_name(const void *stored_key, const void *name, int key_length) {
  const unsigned char *k = static_cast<const unsigned char *>(stored_key);
  const unsigned char *n = static_cast<const unsigned char *>(name);
  for (int i = 0; i < key_length; ++i) {
    const unsigned char a = ci_lower(k[i]), b = ci_lower(*n);
    if (a != b) return a > b ? 1 : -1;
    if (!b) return 0;
    ++n;
  }
  return 0;
}

int read_v7_record(V7Record *record, const char *data_file, long offset) {
  *record = V7Record{};
  if (offset < 0) return 1;
  NlFile file = open_nodelist_file(data_file ? data_file : "");
  uint8_t fixed[RECORD_FIXED];
  if (!file || !read_at(file.get(), offset, fixed, sizeof fixed)) return 1;
  const size_t phone_len = fixed[15], password_len = fixed[16], packed_len = fixed[20];
  const size_t name_len[3] = {fixed[17], fixed[18], fixed[19]};
  std::vector<uint8_t> rest(phone_len + password_len + packed_len);
  if (!rest.empty() && !read_at(file.get(), offset + static_cast<long>(RECORD_FIXED), rest.data(), rest.size()))
    return 1;

  record->zone = get16s(fixed);
  record->net = get16s(fixed + 2);
  record->node = get16s(fixed + 4);
  record->hub_node = get16s(fixed + 6);
  record->call_cost = get16(fixed + 8);
  record->message_fee = get16(fixed + 10);
  record->node_flags = get16(fixed + 12);
  record->modem_type = fixed[14];
  record->baud_rate = fixed[21];
  if (record->node_flags & V7_POINT_FLAG) {
    record->point = record->hub_node;
    record->hub_node = record->node;
  }
  copy_field(record->phone, sizeof record->phone, rest.data(), phone_len);
  const std::string names = unpack_names(rest.data() + phone_len + password_len, packed_len);
  cut_name(record->system_name, names, 0, name_len[0]);
  cut_name(record->sysop_name, names, name_len[0], name_len[1]);
  cut_name(record->location, names, name_len[0] + name_len[1], name_len[2]);
  return 0;
}

int v7_record_of_addr(const AddrRec *address, V7Record *record) {
  const long offset = find_in_index(current_nodelist(".ndx"), address, compare_v7_addr);
  if (offset < 0) return 1;
  return read_v7_record(record, current_nodelist(".dat").c_str(), offset);
}

char *v7_sysop_of_addr(const AddrRec *address, char *output) {
  V7Record record;
  if (!address || v7_record_of_addr(address, &record) != 0) return nullptr;
  std::snprintf(output, V7_NAME_SIZE, "%s", record.sysop_name);
  return output;
}

char *v7_system_info(const AddrRec *address, char *output) {
  if (!address) return nullptr;
  AddrRec boss = *address;
  boss.point = 0;
  V7Record record;
  if (v7_record_of_addr(&boss, &record) != 0) return nullptr;
  std::snprintf(output, V7_INFO_SIZE, "%s%s", record.system_name, address->point ? " (point)" : "");
  return output;
}

AddrRec v7_addr_of_name(const char *name) {
  AddrRec found{};
  const size_t size = std::strlen(name ? name : "") + 2;
  std::vector<char> key(size);
  last_comma_first(key.data(), size, name ? name : "");
  const char *sysop_index = reader_settings ? reader_settings->word[SET_NODELIST2] : nullptr;
  const long offset = find_in_index(nodelist_path(sysop_index), key.data(), compare_v7_name);
  V7Record record;
  if (offset >= 0 && read_v7_record(&record, current_nodelist(".dat").c_str(), offset) == 0) {
    found.zone = record.zone;
    found.net = record.net;
    found.node = record.node;
    found.point = record.point;
    found.flags = ADDR_FTN;
    return found;
  }
  if (const AreaRec *area = current_area()) copy_addr(&found, &area->address);
  found.flags |= ADDR_UNSET;
  return found;
}

void last_comma_first(char *output, size_t output_size, const char *name) {
  if (!output_size) return;
  std::string text = name ? name : "";
  text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  const size_t blank = text.find_last_of(' ');
  if (blank != std::string::npos) text = text.substr(blank + 1) + ", " + text.substr(0, blank);
  std::snprintf(output, output_size, "%s", text.c_str());
}
