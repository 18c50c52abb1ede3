// Writes GEcho files byte by byte, little-endian, at the offsets the reader expects; the
// fields it does not use carry filler so that no test relies on zeros.
#include "korvo/config/tests/gecho_fixture.h"

#include "ferronlib/lefield.h"

namespace {

// Turns the GEcho field tables into file bytes: one fixed record for the setup, and a header
// followed by repeated records for the areas. Both bytes() methods begin with filler and write the
// known fields over it. The sizes in GeAreaFile are stored in the header and also decide the real
// layout, so the two agree even for impossible values.
void put16(std::string &out, size_t at, uint32_t v) { putLE16(&out[at], static_cast<uint16_t>(v)); }

void put_text(std::string &out, size_t at, size_t width, const std::string &text) {
  for (size_t i = 0; i < width; i++) out[at + i] = i < text.size() ? text[i] : '\0';
}

}  // namespace

std::string GeSetupFile::bytes() const {
  std::string out(5762, '\x11');
  put16(out, 0, version);
  put_text(out, 665, 53, netmail_path);
  // All 32 address slots are written; those beyond akas become zeros instead of filler.
  for (size_t i = 0; i < 32; i++) {
    const std::array<uint16_t, 4> a = i < akas.size() ? akas[i] : std::array<uint16_t, 4>{};
    for (size_t k = 0; k < 4; k++) put16(out, 5067 + 8 * i + 2 * k, a[k]);
  }
  return out;
}

std::string GeAreaFile::bytes() const {
  // At least 6 bytes, so that the three header fields fit before resize cuts the header to the
  // size asked for. The area records below are built the same way.
  std::string out(header_size > 6 ? header_size : 6, '\x44');
  put16(out, 0, header_size);
  put16(out, 2, record_size);
  put16(out, 4, system_count);
  out.resize(header_size, '\x44');
  for (const GeArea &a : areas) {
    std::string rec(record_size > 244 ? record_size : 244, '\x22');
    put_text(rec, 0, 51, a.tag);
    put_text(rec, 51, 61, a.description);
    put_text(rec, 112, 51, a.path);
    put16(rec, 224, a.board);
    rec[227] = static_cast<char>(a.options);
    rec[230] = static_cast<char>(a.aka);
    rec[241] = static_cast<char>(a.kind);
    rec[242] = static_cast<char>(a.format);
    rec.resize(record_size, '\x22');
    out += rec + std::string(static_cast<size_t>(system_count) * 9, '\x5A');
  }
  return out;
}
