// The keyword table's invariants; keyword actions, switches and colours, as the
// configuration text sets them.
#include "korvo/config/cfgkeys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "korvo/config/loadcfg.h"
#include "korvo/config/tests/cfgfixture.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"

namespace {

// Checks the keyword table itself, then what keywords do when configuration text runs through the
// line engine. The Keywords fixture reads results from process-wide state, mainly through
// setting() for texts and sw() for numbers. Tests built on a table of cases reset the
// configuration for each row. The longer ones run one text, to show which repeated keywords add
// up, which replace and which are dropped.
TEST(KeywordTable, EveryNameOnceAtItsIndex) {
  std::set<std::string> lower_names, conditions;
  for (int i = 0; i < KEYWORD_COUNT; i++) {
    const KeywordRow &row = keyword_rows[i];
    // The stored index has to equal the row's place, because the lookups below are expected to
    // return that same number.
    EXPECT_EQ(row.index, i) << row.name;
    std::string lower = row.name, upper = row.name;
    // The cast matters: std::tolower is undefined for a negative char.
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char &c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Names are compared in lower case, so two that differ only in case count as a duplicate.
    EXPECT_TRUE(lower_names.insert(lower).second) << "twice: " << row.name;
    EXPECT_EQ(keyword_index(lower.c_str()), i) << row.name;
    EXPECT_EQ(keyword_index(upper.c_str()), i) << row.name;
    EXPECT_EQ(keyword_is_condition(i), row.condition) << row.name;
    if (row.condition) conditions.insert(row.name);
  }
  // The number is fixed here on purpose, so adding or removing a keyword means changing it too.
  EXPECT_EQ(lower_names.size(), 67u);
  EXPECT_EQ(conditions, (std::set<std::string>{"If", "Else", "Elif", "Elseif", "Endif"}));
  // The ends of the fixed order.
  EXPECT_STREQ(keyword_rows[0].name, "Name");
  EXPECT_STREQ(keyword_rows[KEYWORD_COUNT - 1].name, "GroupSettings");
  EXPECT_EQ(keyword_index("NoSuchKeyword"), -1);
  EXPECT_EQ(keyword_index(""), -1);
  EXPECT_EQ(keyword_index(nullptr), -1);
  // -1 is the answer for an unknown word, so the result of keyword_index can be passed on
  // unchecked.
  EXPECT_FALSE(keyword_is_condition(-1));
  EXPECT_FALSE(keyword_is_condition(KEYWORD_COUNT));
}

class Keywords : public ::testing::Test {
 protected:
  void SetUp() override { fresh_configuration(); }
  void TearDown() override { free_configuration(); }
  std::string run(const std::string &text) {
    testing::internal::CaptureStdout();
    parse_config_text(dir_, text);
    return testing::internal::GetCapturedStdout();
  }
  static std::string setting(int word) {
    const char *s = reader_settings->word[word];
    // A setting that was never given is told apart from an empty one by this marker.
    return s ? s : "<null>";
  }
  static int32_t sw(int word) { return reader_switches->word[word]; }
  TempDir dir_;
};

TEST_F(Keywords, SettingTexts) {
  setenv("HOME", "/home/jo", 1);
  // Underscores in Quote stand for blanks, while real trailing blanks are cut: _>_ becomes a
  // blank, > and a blank. OutFile keeps a leading ? or + and expands the ~ behind it; TossLog
  // drops its +. The last row has two lines because LowerCase acts on the lines that follow it.
  struct Case {
    const char *line;
    int word;
    const char *expected;
  } cases[] = {
      {"Quote _>_  ", SET_QUOTE, " > "},
      {"OutFile ?~/out.txt", SET_EXPORT_FILE, "?/home/jo/out.txt"},
      {"OutFile +export.txt", SET_EXPORT_FILE, "+export.txt"},
      {"OutFile", SET_EXPORT_FILE, "<null>"},
      {"TossLog +~/echotoss.log", SET_ECHOTOSS, "/home/jo/echotoss.log"},
      {"SwapPath c:\\swap\\", SET_SWAP_PATH, "c:\\swap"},
      {"NodePath ~/nodelist/", SET_NODE_PATH, "/home/jo/nodelist"},
      {"QuickBBS /bbs/msg/", SET_QUICKBBS, "/bbs/msg"},
      {"HelpFile korvo.hlp ; comment", SET_HELP_FILE, "korvo.hlp"},
      {"Editor vi", SET_EDITOR, "vi"},
      {"Lastread last.dat", SET_LASTREAD, "last.dat"},
      {"UucpName Gate", SET_UUCP_NAME, "Gate"},
      {"SortAreas GT", SET_SORT_AREAS, "GT"},
      {"AssumeCharset", SET_ASSUME_CHARSET, "<null>"},
      {"ReadMap maps/read.dat", SET_READ_MAP, "maps/read.dat"},
      {"Printer PRN", SET_PRINTER, "PRN"},
      {"Switch LowerCase on\nEditor C:\\EDIT\\VI.EXE", SET_EDITOR, "c:\\edit\\vi.exe"},
  };
  for (const Case &c : cases) {
    // The bare OutFile row expects null and would otherwise find the value left by the row before.
    fresh_configuration();
    run(c.line);
    EXPECT_EQ(setting(c.word), c.expected) << c.line;
  }
}

TEST_F(Keywords, NumbersAndLetters) {
  // The number base depends on the keyword: QuoteRight reads 070 as octal 56, UserOffset reads 010
  // as decimal 10. In AreaDesc, upper and lower hold for the words after them, so upper tag desc
  // gives 2 + 16 = 18, and a line with no known word gives 9. A switch without a value is turned
  // on, but yes does not count as on.
  struct Case {
    const char *line;
    int word;
    int32_t expected;
  } cases[] = {
      {"Right 0x40", SW_RIGHT, 64},
      {"QuoteRight 070", SW_QUOTE_RIGHT, 56},
      {"TabSize 8", SW_TAB_SIZE, 8},
      {"UserOffset 010", SW_USER_OFFSET, 10},
      {"PrivateNet 0x7fff", SW_PRIVATE_NET, 32767},
      {"Gate Zone", SW_GATE, 2},
      {"Gate both", SW_GATE, 4},
      {"Gate none", SW_GATE, 0},
      {"AlterFunc QR ReplyQuote", SW_REPLY_QUOTE, 1},
      {"AlterFunc RNAF replyextra", SW_REPLY_EXTRA, 2 | 4 | 8},
      {"AlterFunc NQ ReplyFollow", SW_REPLY_FOLLOW, 16},
      {"AlterFunc Q Nothing", SW_REPLY_QUOTE, 1},
      {"AreaDesc upper tag desc", SW_AREA_DESC, 18},
      {"AreaDesc tag lower areadesc", SW_AREA_DESC, 1 | 32},
      {"AreaDesc junk", SW_AREA_DESC, 9},
      {"Switch SEEN-BYs on", SW_SEEN_BYS, 1},
      {"Switch ShowSeenBys ON", SW_SEEN_BYS, 1},
      {"Switch Confirm off", SW_CONFIRM, 0},
      {"Switch Confirm yes", SW_CONFIRM, 0},
      {"Switch Confirm", SW_CONFIRM, 1},
      {"Switch xxltearline on", SW_XXL_TEARLINE, 1},
  };
  for (const Case &c : cases) {
    fresh_configuration();
    run(c.line);
    EXPECT_EQ(sw(c.word), c.expected) << c.line;
  }
}

TEST_F(Keywords, ColoursAndSpecialSwitches) {
  const std::string out = run(
      "Colour MainNorm White _Blue\nColor ListNorm White Blue\nColour MainNorm Pink Red\n"
      "Colour NoSuchItem White Red\nSwitch Shadows off\nSwitch Colors off\nSwitch BS127 on\n"
      "Switch Unknown on\n");
  // White is 0x0F and the underscore moves Blue from 0x01 to 0x10, together 0x1F. The later line
  // with Pink leaves this value alone.
  EXPECT_EQ(colour_attrs[0], 0x1F);
  // Without the underscore Blue stays 0x01 and disappears in 0x0F.
  EXPECT_EQ(colour_attrs[36], 0x0F);
  EXPECT_NE(out.find("\r\aUnknown color: 'Pink'\n"), std::string::npos);
  EXPECT_NE(out.find("\r\aUnknown colour argument: 'NoSuchItem'\n"), std::string::npos);
  EXPECT_NE(out.find("\r\aUnknown switch: 'Unknown'\n"), std::string::npos);
  // This flag runs the other way round: turning Shadows off sets it to 1.
  EXPECT_EQ(no_window_shadows, 1);
  EXPECT_EQ(colour_mode_flag, 1);
  EXPECT_EQ(backspace_flag, 1);
  EXPECT_EQ(colour_value("_white"), 0xF0);
  EXPECT_EQ(colour_value("white"), 0x0F);
}

TEST_F(Keywords, UsersAliasesAndTables) {
  // One text holds many repeats and short lines, so their order matters to the expectations below.
  // Alias Short only and Nodelist a b have too few words and leave no entry.
  run("Name \"Jo Sysop\" jo.lrd 3\nName Second\nRobotName areafix\nAddress 2:5020/1\n"
      "Address 2:5020/1.5@fidonet\nAlias Joe \"Joe Q\" uucp pcx \"Hi there\"\n"
      "Alias Ann Ann 1:2/3 n\nAlias Short only\nNodelist a b\nNodelist ~/nl NODELIST nodelist.ndx\n"
      "Template one.tpl\nTemplate two.tpl\nOrigin First\nOrigin Second\nDomain 1:1/1@gate\n"
      "UUCP 2:5020/9\nUserList users.lst,more.lst\nAreaExcl RU.*\nAreaExcl ru.*\n"
      "AreaFileFlags pp8\nAreaFileFlags kp\nCurStart 5\nCurEnd 6\nMaxX 132\nSoftCrXlat 0x20\nScan\n");
  EXPECT_STREQ(user_table[0].name, "Jo Sysop");
  EXPECT_STREQ(user_table[0].lastread_file, "jo.lrd");
  EXPECT_EQ(user_table[0].offset, 3);
  EXPECT_EQ(user_table[0].offset_given, 1);
  EXPECT_STREQ(user_table[1].name, "Second");
  // RobotName comes after the second Name and still lands in row 0.
  EXPECT_STREQ(user_table[0].robot_name, "areafix");
  ASSERT_EQ(sw(SW_ADDRESS_COUNT), 2);
  EXPECT_STREQ(addr_to_text(&own_addresses[1]), "2:5020/1.5@fidonet");
  ASSERT_EQ(sw(SW_ALIAS_COUNT), 2);
  // The word uucp in place of an address leaves the alias address marked as unset.
  EXPECT_TRUE(alias_table[0].address.flags & ADDR_UNSET);
  EXPECT_EQ(alias_table[0].attributes, 0x1u | 0x2u | 0x100u);
  EXPECT_EQ(alias_table[0].attributes_given, 1);
  EXPECT_STREQ(alias_table[0].subject, "Hi there");
  EXPECT_EQ(alias_table[1].attributes_given, 0);
  ASSERT_EQ(sw(SW_NODELIST_COUNT), 1);
  EXPECT_EQ(setting(SET_NODELIST), "NODELIST");
  EXPECT_EQ(setting(SET_NODELIST2), "nodelist.ndx");
  EXPECT_EQ(sw(SW_TEMPLATE_COUNT), 2);
  // Both templates are counted but the first stays in the setting; for Origin the last one does.
  EXPECT_EQ(setting(SET_TEMPLATE), "one.tpl");
  EXPECT_EQ(origin_count, 2);
  EXPECT_EQ(setting(SET_ORIGIN), "Second");
  EXPECT_EQ(sw(SW_DOMAIN_GATE_COUNT), 1);
  EXPECT_EQ(uucp_gateway.node, 9);
  EXPECT_EQ(setting(SET_USERLIST1), "users.lst");
  EXPECT_EQ(setting(SET_USERLIST2), "more.lst");
  ASSERT_NE(area_exclusions, nullptr);
  EXPECT_STREQ(area_exclusions[0], "RU.*");
  // The list ends with a null pointer. Finding it at index 1 also shows that ru.* was dropped as a
  // repeat of RU.*.
  EXPECT_EQ(area_exclusions[1], nullptr);
  // Letters pile up over both lines, each kept once in order of first use: pp8 gives p8, then kp
  // adds only k.
  EXPECT_STREQ(area_file_letters, "p8k");
  EXPECT_EQ(console_info.cur_start, 5);
  EXPECT_EQ(console_info.cur_end, 6);
  EXPECT_EQ(wanted_max_x, 132);
  EXPECT_EQ(soft_cr_char, 0x20);
  EXPECT_EQ(start_scan, 1);
}

TEST_F(Keywords, GroupsAndKeyBindings) {
  const std::string out = run(
      "Group Net netmail*\nGroup \"Echo Mail\" RU.*\nGroup net extra*\nGroup Lonely\n"
      "Group a b c\nGroupSettings net 1 2\nGroupSettings \"New\" 3 4\n"
      "ReadKey 0x3b00 Help\nEditKey 27 Exit Editor\n");
  EXPECT_EQ(group_pattern_count, 3);
  // Group numbers start at 1, and net finds Net without regard to case, so the third pattern joins
  // group 1.
  EXPECT_EQ(group_patterns[2].group, 1);
  EXPECT_EQ(group_count(), 3);
  EXPECT_STREQ(group_name(2), "Echo Mail");
  EXPECT_EQ(group_setting1(1), 1);
  EXPECT_EQ(group_setting2(1), 2);
  // A group without a GroupSettings line answers -1.
  EXPECT_EQ(group_setting1(2), -1);
  // GroupSettings created group 3 itself, as no Group line names New.
  EXPECT_EQ(group_setting1(3), 3);
  // A number outside the table gives this text and not a null pointer.
  EXPECT_STREQ(group_name(9), "internal boundary error");
  const std::string syntax =
      "\r\aInvalid Syntax for GROUP statement. The syntax and meaning of this keyword\n"
      "have changed in Korvo QP 06. See whatsnew.doc and the manual for more info.\n";
  size_t found = 0;
  for (size_t at = out.find(syntax); at != std::string::npos; at = out.find(syntax, at + 1))
    found++;
  EXPECT_EQ(found, 2u);  // one word and three words
  ASSERT_EQ(reader_key_bindings.count, 1);
  EXPECT_EQ(reader_key_bindings.items[0].code, 0x3b00);
  EXPECT_STREQ(reader_key_bindings.items[0].command, "help");
  ASSERT_EQ(editor_key_bindings.count, 1);
  // The words after the key code are joined into one command and stored in lower case.
  EXPECT_STREQ(editor_key_bindings.items[0].command, "exit editor");
}

TEST_F(Keywords, KeyMacros) {
  // ^m is control-M, 13, and a doubled ^ or backslash stands for itself. \0x3b moves the number
  // into the high byte, giving 0x3b00. A backslash before other digits, or a ^ at the end, stays
  // an ordinary character.
  struct Case {
    const char *text;
    std::vector<int32_t> codes;
  } cases[] = {
      {"ab", {'a', 'b'}},
      {"^m^^", {13, '^'}},
      {"\\\\x", {'\\', 'x'}},
      {"\\0x3b!", {0x3b00, '!'}},
      {"\\12", {'\\', '1', '2'}},
      {"^", {'^'}},
  };
  for (const Case &c : cases) {
    int count = 0;
    // The array is on the heap and belongs to the caller; count leaves out the closing 0.
    int32_t *codes = parse_key_macro(c.text, &count);
    std::vector<int32_t> got(codes, codes + count);
    EXPECT_EQ(got, c.codes) << c.text;
    EXPECT_EQ(codes[count], 0);
    std::free(codes);
  }
  run("Function 3 hello^m\nFunction 41 ignored\nFunction 3 bye\nFunction x y\n");
  ASSERT_NE(key_macros[3], nullptr);
  EXPECT_EQ(key_macros[3][0], 'b');
  // bye takes three codes, so index 3 is the closing 0; had hello stayed, it would be an l.
  EXPECT_EQ(key_macros[3][3], 0);
}

}  // namespace
