// Writes FastEcho 1.45 configurations byte by byte, little-endian, at the offsets the
// reader expects; the fields it does not use carry filler so that no test relies on zeros.
#include "korvo/config/tests/fe145_fixture.h"

#include <cstring>

#include "ferronlib/lefield.h"

namespace {

// Builds the bytes of a whole configuration from a filled Fe145File. bytes() collects the
// extension blocks in a string first, because the 4644-byte main record in front of them has to
// hold their total size, and then appends the node records and the area records. A count or size
// set by a test replaces only the number stored, not the data written, so a file can contradict
// itself.
void put16(std::string &out, size_t at, uint32_t v) { putLE16(&out[at], static_cast<uint16_t>(v)); }

void put32(std::string &out, size_t at, uint32_t v) { putLE32(&out[at], v); }

// Writes the full width: short text is padded with NULs over the filler, and text of width
// characters or more leaves no NUL. The caller must have sized out already.
void put_text(std::string &out, size_t at, size_t width, const std::string &text) {
  for (size_t i = 0; i < width; i++) out[at + i] = i < text.size() ? text[i] : '\0';
}

std::string header(uint16_t type, size_t size) {
  std::string h(6, '\0');
  put16(h, 0, type);
  put32(h, 2, static_cast<uint32_t>(size));
  return h;
}

}  // namespace

std::string Fe145File::bytes() const {
  std::string ext;
  for (const Fe145Block &b : other_blocks) ext += header(b.type, b.bytes.size()) + b.bytes;
  if (address_block) {
    // An address takes 42 bytes: four 16-bit numbers, the domain in 28 bytes from offset 8, and 6
    // bytes left as filler.
    std::string block(akas.size() * 42, '\x5A');
    for (size_t i = 0; i < akas.size(); i++) {
      const size_t at = i * 42;
      put16(block, at, akas[i].zone);
      put16(block, at + 2, akas[i].net);
      put16(block, at + 4, akas[i].node);
      put16(block, at + 6, akas[i].point);
      put_text(block, at + 8, 28, akas[i].domain);
    }
    ext += header(7, block.size()) + block;
  }
  if (!groups.empty()) {
    std::string block(groups.size() * 36, '\0');
    for (size_t i = 0; i < groups.size(); i++) put_text(block, i * 36, 36, groups[i]);
    ext += header(12, block.size()) + block;
  }

  std::string out(4644, '\x11');
  put16(out, 6, node_count);
  put16(out, 8, area_count >= 0 ? static_cast<uint32_t>(area_count) : areas.size());
  put_text(out, 12, 56, netmail_path);
  out[3250] = static_cast<char>(aka_count >= 0 ? aka_count : static_cast<int>(akas.size()));
  out[3816] = static_cast<char>(group_count >= 0 ? group_count : static_cast<int>(groups.size()));
  put16(out, 4638, node_record_size);
  put32(out, 4640, static_cast<uint32_t>(extension_size >= 0 ? extension_size
                                                             : static_cast<int64_t>(ext.size())));
  out += ext;
  out += std::string(static_cast<size_t>(node_count) * node_record_size, '\x33');
  for (const Fe145Area &a : areas) {
    std::string rec(190, '\x22');
    put_text(rec, 0, 52, a.tag);
    put16(rec, 52, a.board);
    rec[60] = static_cast<char>(a.aka);
    rec[61] = static_cast<char>(a.group);
    // Kind goes into the high four bits and format into the low four, so kind 5 with format 4
    // gives 0x54.
    rec[62] = static_cast<char>((a.kind << 4) | (a.format & 0x0F));
    if (a.origin >= 0) rec[65] = static_cast<char>(a.origin);
    put_text(rec, 82, 56, a.path);
    put_text(rec, 138, 52, a.description);
    out += rec;
  }
  return out;
}
