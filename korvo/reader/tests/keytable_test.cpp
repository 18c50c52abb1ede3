// The read loop's command table and key tables: every row's name binds its own command
// (scan_unscanned and scan each theirs), text after a name is ignored, unknown names bind
// nothing, a key with a character goes to the character table and one without to the
// extended table; the configuration's ReadKey lines apply in their order.
#include <gtest/gtest.h>

#include <string>

#include "korvo/msg/msgdrv.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/tests/readerfix.h"

namespace {

// A key no default binds: Alt-J.
constexpr int FREE_KEY = 0x2400;

TEST(ReaderKeyTable, EveryRowNameBindsItsOwnCommand) {
  apply_reader_key_bindings();
  int rows = 0;
  for (const char *name; (name = reader_command_name(rows)); ++rows) {
    SCOPED_TRACE(name);
    for (const std::string &text : {std::string(name), std::string(name) + " and more words"}) {
      apply_reader_key_bindings();
      ASSERT_EQ(reader_key_name(FREE_KEY), nullptr);
      bind_reader_key(FREE_KEY, text.c_str());
      // exit and quit are one handler, known by the first row's name.
      const std::string expected = std::string(name) == "quit" ? "exit" : name;
      ASSERT_NE(reader_key_name(FREE_KEY), nullptr) << text;
      EXPECT_EQ(reader_key_name(FREE_KEY), expected) << text;
    }
  }
  EXPECT_EQ(rows, 45);
  EXPECT_STREQ(reader_command_name(0), "next_area");
  EXPECT_STREQ(reader_command_name(44), "help");
  EXPECT_EQ(reader_command_name(-1), nullptr);
}

TEST(ReaderKeyTable, BindingCases) {
  struct Case {
    const char *what;
    int code;
    const char *name;
    int looked_up;         // the key whose binding is checked afterwards
    const char *expected;  // null: no named command on it
  } cases[] = {
      {"Alt-G to help", 0x2200, "help", 0x2200, "help"},
      {"'#' to scan_unscanned, not scan", 0x23, "scan_unscanned", 0x23, "scan_unscanned"},
      {"'*' stays scan", 0x2A, "scan", 0x2A, "scan"},
      {"an unknown name changes nothing", 0x4700, "frobnicate", 0x4700, "first"},
      {"a near miss of a hyphenated name binds nothing", FREE_KEY, "cur_pmail", FREE_KEY, nullptr},
      {"the hyphenated name", FREE_KEY, "cur-pmail", FREE_KEY, "cur-pmail"},
      {"a character in the low byte: the character table", 0x1E41, "view", 0x41, "view"},
      {"... and the extended entry of the high byte stays", 0x1E41, "view", 0x1E00, "exit"},
      {"no character: the extended table", 0x3B00, "help", 0x3B00, "help"},
      {"... and the character of its low byte stays free", 0x3B00, "help", 0x3B, nullptr},
      {"a key beyond both tables binds nothing", 0x10000, "help", 0x10000, nullptr},
      {"an unnamed default has no name", 0x3000, "frobnicate", 0x3000, nullptr},
  };
  for (const Case &c : cases) {
    apply_reader_key_bindings();
    bind_reader_key(c.code, c.name);
    const char *got = reader_key_name(c.looked_up);
    if (c.expected)
      EXPECT_STREQ(got, c.expected) << c.what;
    else
      EXPECT_EQ(got, nullptr) << c.what << ": " << got;
  }
}

// The defaults of both tables as the read loop starts, every named one and the unnamed
// ones (jump, hex dump, uudecode, file request, rot view).
TEST(ReaderKeyTable, DefaultKeys) {
  apply_reader_key_bindings();
  struct Key {
    int code;
    const char *name;
  } keys[] = {
      {0x1000, "quote"},     {0x1100, "export"},    {0x1200, "newmsg"},   {0x1300, "reply"},
      {0x1400, "sel_chs"},   {0x1500, "repext"},    {0x1600, "followup"}, {0x1800, "shell"},
      {0x1900, "pmail"},     {0x1E00, "exit"},      {0x1F00, "config"},   {0x2000, "delete"},
      {0x2100, "search"},    {0x2200, nullptr},     {0x2300, "help"},     {0x2600, "list"},
      {0x2C00, "hdrsearch"}, {0x2D00, "exit"},      {0x2E00, "change"},   {0x2F00, "view"},
      {0x3000, nullptr},     {0x3100, "repoth"},    {0x3200, "move"},     {0x4700, "first"},
      {0x4B00, "previous"},  {0x4D00, "next"},      {0x4F00, "slast"},    {0x7300, "link_from"},
      {0x7400, "link_to"},   {0x04, nullptr},       {0x06, nullptr},      {0x08, "edithdr"},
      {0x09, "u-next"},      {0x0D, "next"},        {0x0E, "chnodel"},    {0x15, "name"},
      {0x17, "chngaddr"},    {0x1B, "exit"},        {'!', "dos"},         {'#', "scan_unscanned"},
      {'*', "scan"},         {'+', "next_area"},    {'-', "prev_area"},   {'<', nullptr},
      {'>', nullptr},        {'P', "cur-pmail"},    {'p', "cur-pmail"},
      // Unbound.
      {'a', nullptr},        {0x2400, nullptr},     {'5', nullptr},
  };
  for (const Key &k : keys) {
    SCOPED_TRACE(testing::Message() << "key 0x" << std::hex << k.code);
    if (k.name)
      EXPECT_STREQ(reader_key_name(k.code), k.name);
    else
      EXPECT_EQ(reader_key_name(k.code), nullptr);
  }
  // An unnamed one is bound all the same: '<' runs the rot view; 'a' runs nothing.
  EXPECT_FALSE(run_reader_key('a'));
  const int mode = view_filter_mode;
  EXPECT_TRUE(run_reader_key('<'));
  EXPECT_EQ(view_filter_mode, (mode + 1) % 3);
  view_filter_mode = 0;
}

using ReadKeyLines = ReaderTest;
INSTANTIATE_TEST_SUITE_P(Builds, ReadKeyLines, BOTH_BUILDS, build_name);

// The value is lower-cased and its number read in any base; the lines apply in order.
TEST_P(ReadKeyLines, ApplyInTheirOrderAfterLoading) {
  load_config_text(
      "Name \"Jo Sysop\"\nAddress 2:5020/1\nFido e \"Alpha\" ./alpha ALPHA\n"
      "ReadKey 0x2200 HELP\nReadKey 0x23 scan_unscanned\nReadKey 043000 first\n"
      "ReadKey 0x2300 last\nReadKey 0x2300 slast\nReadKey 9216 nothing_at_all\n");
  apply_reader_key_bindings();
  EXPECT_STREQ(reader_key_name(0x2200), "help");
  EXPECT_STREQ(reader_key_name(0x23), "scan_unscanned");
  EXPECT_STREQ(reader_key_name(0x4600), "first");  // octal 043000
  EXPECT_STREQ(reader_key_name(0x2300), "slast");  // the later line wins
  EXPECT_EQ(reader_key_name(FREE_KEY), nullptr);   // 9216 = 0x2400, unknown name
  // Loading another configuration starts from the defaults again.
  load_config_text("Name \"Jo Sysop\"\nAddress 2:5020/1\nFido e \"Alpha\" ./alpha ALPHA\n");
  apply_reader_key_bindings();
  EXPECT_EQ(reader_key_name(0x2200), nullptr);
  EXPECT_STREQ(reader_key_name(0x2300), "help");
}

}  // namespace
