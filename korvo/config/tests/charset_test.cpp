// Charset maps: the file format, lookups by name and level, aliases and translation.
#include "korvo/core/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/config/tests/cfgfixture.h"

namespace {

// Builds map files with map_file, loads them from a temporary directory and checks lookups,
// translation and messages. Read tables turn another charset into the local one, write tables go
// the other way. Loaded maps and aliases are process-wide, so TearDown frees both. load() returns
// standard error and keeps standard output in stdout_, because errors and the greeting go to
// different streams.
class Charsets : public ::testing::Test {
 protected:
  void TearDown() override {
    free_charset_maps();
    free_charset_aliases();
  }
  // Loads both maps, returning what went to standard error.
  std::string load(const std::string &read_bytes, const std::string &write_bytes) {
    const std::string r = dir_.write("readmaps.dat", read_bytes);
    const std::string w = dir_.write("writmaps.dat", write_bytes);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    load_charset_maps(r.c_str(), w.c_str());
    stdout_ = testing::internal::GetCapturedStdout();
    return testing::internal::GetCapturedStderr();
  }
  TempDir dir_;
  std::string stdout_;
};

// A pair starting with 1 gives its second byte alone, and two printable bytes give both, so 0xC6
// becomes AE. The pairs 0, 0 and 5, x give nothing at all.
const std::vector<TableSpec> read_tables = {
    {"LATIN-1", "IBMPC", 2, {{0xE4, 1, 0x84}, {0xC6, 0x41, 0x45}, {0xFF, 0, 0}, {0xFE, 5, 'x'}}},
    {"KOI8-R", "ASCII", 2, {{0xC1, 1, 'a'}}},
    {"CP866", "IBMPC", 2, {}},
};
const std::vector<TableSpec> write_tables = {
    {"IBMPC", "LATIN-1", 2, {{0x84, 1, 0xE4}}},
    {"IBMPC", "ASCII", 2, {{0x84, 0x61, 0x65}}},
};

// Whether the stored bytes of a message can be searched for a text before translation.
TEST_F(Charsets, TablesThatCannotMakeAText) {
  EXPECT_TRUE(read_tables_keep("topic")) << "no maps: the built-in table alone";
  EXPECT_FALSE(read_tables_keep("why?")) << "the built-in table makes '?'";
  // A text is kept only if no table can produce one of its characters from another byte. 0xC6
  // makes A and E, which rules out CAFE and, as case is ignored, eel too. No table makes 0xE4, so
  // that one is kept.
  const std::vector<TableSpec> making = {
      {"KOI8-R", "ASCII", 2, {{0xC1, 1, 'a'}}},
      {"LATIN-1", "IBMPC", 2, {{0xC6, 0x41, 0x45}, {0xE4, 1, 0x84}}},
  };
  EXPECT_EQ(load(map_file("IBMPC", making), map_file("IBMPC", write_tables, false)), "");
  struct {
    const char *text;
    bool kept;
  } cases[] = {{"topic", true}, {"CAFE", false}, {"eel", false}, {"x\x84", false}, {"\xE4", true}};
  for (const auto &c : cases) EXPECT_EQ(read_tables_keep(c.text), c.kept) << c.text;
  free_charset_maps();
  // A character dropped joins its neighbours into any text.
  EXPECT_EQ(load(map_file("IBMPC", {{"CP866", "IBMPC", 2, {{0xFF, 0, 0}}}}), map_file("IBMPC", write_tables, false)), "");
  EXPECT_FALSE(read_tables_keep("topic"));
}

TEST_F(Charsets, LookupsAndTranslation) {
  // The read map is little-endian and the write map big-endian, so one load covers both byte
  // orders.
  EXPECT_EQ(load(map_file("IBMPC", read_tables), map_file("IBMPC", write_tables, false)), "");
  EXPECT_EQ(stdout_, "\rIncorporating FSP 1013 charset engine. Local charset is: IBMPC\n");

  const CharsetTable *latin = find_read_table("LATIN-1", 2);
  ASSERT_NE(latin, nullptr);
  char *out = translate_text("x\xE4\xC6\xFF\xFE" "y", latin);
  // The literal is split because A and E are hex digits and would otherwise be read as part of the
  // \x84 escape.
  EXPECT_STREQ(out, "x\x84" "AEy");  // grows beyond its input; dropped characters vanish
  std::free(out);

  EXPECT_EQ(find_read_table("IBMPC", 2), nullptr);
  add_charset_alias("CP437", "IBMPC");
  // The alias leads to the local charset, which needs no read table, so null here means nothing to
  // translate.
  EXPECT_EQ(find_read_table("CP437", 2), nullptr);
  ASSERT_NE(find_read_table("KOI8-R", 2), nullptr);
  EXPECT_STREQ(find_read_table("KOI8-R", 2)->to, "ASCII");
  EXPECT_FALSE(read_table_exists("UTF-8", 2));
  EXPECT_FALSE(read_table_exists("LATIN-1", 1));
  // For an unknown charset the lookup gives a fallback table that turns high characters into
  // question marks. Only read_table_exists tells that case from a real table.
  out = translate_text("ok \xC1\xE9", find_read_table("UTF-8", 2));
  EXPECT_STREQ(out, "ok ??");
  std::free(out);

  int flag = -1;
  const CharsetTable *w = find_write_table("LATIN-1", &flag);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(w->to, "LATIN-1");
  w = find_write_table("KOI8-R", &flag);
  ASSERT_NE(w, nullptr);
  // There is no write table for KOI8-R, so the ASCII one steps in and the flag drops to 0.
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(w->to, "ASCII");
  EXPECT_EQ(find_write_table("IBMPC", &flag), nullptr);
  EXPECT_EQ(flag, 1);
  // w still holds the ASCII table from the KOI8-R lookup, so a missing name falls back to that
  // table as well.
  EXPECT_EQ(find_write_table(nullptr, &flag), w);

  EXPECT_EQ(codepage_number("CP866"), 866);
  EXPECT_EQ(codepage_number("KOI8-R"), 0);
  EXPECT_EQ(codepage_number("CP437"), 0);  // the alias names IBMPC
  EXPECT_STREQ(local_charset_kludge(), "IBMPC 2");

  int count = 0, width = 0;
  char *list = list_charsets(&count, &width);
  ASSERT_NE(list, nullptr);
  // Each entry has a fixed width: 8 for the name, a blank, the level digit and a closing zero make
  // 11. Entry i starts at i * width.
  EXPECT_EQ(width, 11);
  std::vector<std::string> names;
  for (int i = 0; i < count; i++) names.emplace_back(list + i * width);
  std::free(list);
  EXPECT_EQ(names, (std::vector<std::string>{"CP866 2", "IBMPC 2", "KOI8-R 2", "LATIN-1 2"}));

  EXPECT_EQ(translate_text(nullptr, latin), nullptr);
  // Without a table the text is copied unchanged, and the caller still has to free it.
  out = translate_text("\xE4", nullptr);
  EXPECT_STREQ(out, "\xE4");
  std::free(out);
}

TEST_F(Charsets, DamagedAndMismatchedMapsLeaveNoTranslation) {
  std::string damaged = map_file("IBMPC", read_tables);
  const std::string bad_version_table = map_file("IBMPC", {{"A", "B", 2, {}, 2}});
  // The first row keeps the 12-byte header and two whole tables, then a single byte of the third.
  // The second uses table version 2, the third is shorter than a header, and the last pairs maps
  // of different local charsets.
  struct Case {
    std::string read, write, message;
  } cases[] = {
      {damaged.substr(0, 12 + 288 * 2) + "x", map_file("IBMPC", write_tables),
       "Unrecognized or corrupt file format."},
      {bad_version_table, map_file("IBMPC", write_tables), "Unrecognized or corrupt"},
      {"short", map_file("IBMPC", write_tables), "Unrecognized or corrupt"},
      {map_file("IBMPC", read_tables), map_file("KOI8-R", write_tables),
       "\rError: readmaps.dat and writmaps.dat do not correspond in primary charset name.\n"},
  };
  for (const Case &c : cases) {
    const std::string err = load(c.read, c.write);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(find_read_table("LATIN-1", 2), nullptr);
    EXPECT_EQ(local_charset_kludge(), nullptr);
  }
  const std::string err = load(map_file("IBMPC", read_tables),
                               map_file("IBMPC", {{"IBMPC", "LATIN-1", 2, {}}}));
  EXPECT_NE(err.find("does not contain an entry for converting\n         back to ASCII!"),
            std::string::npos);
  // A missing way back to ASCII only brings a warning; the maps stay loaded.
  EXPECT_NE(find_read_table("LATIN-1", 2), nullptr);

  testing::internal::CaptureStderr();
  load_charset_maps((dir_.path() + "/none.dat").c_str(), "w.dat");
  const std::string missing = testing::internal::GetCapturedStderr();
  EXPECT_NE(missing.find("\r\aWarning: Could not open read map \"" + dir_.path() + "/none.dat\"."),
            std::string::npos);
}

}  // namespace
