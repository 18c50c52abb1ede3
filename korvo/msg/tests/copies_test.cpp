// Carbon copies and crossposts: the copy-line parser as a table (lines taken over from an
// original are never honoured), and the messages save_with_copies stores in *.MSG areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/datetext.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/header.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// Every message of a test gets the same second, so nothing in the results depends on when the test
// runs.
time_t fixed_clock() { return 1700000000; }

using Lines = std::vector<std::string>;

// One stored *.MSG message as the header and text say.
struct Stored {
  // Taken from the file name, not from the header: 2.msg is message 2.
  unsigned number;
  std::string to;
  unsigned dest_node;
  unsigned attributes;
  // Control lines included, with "\r" as the line end and without the closing zero byte.
  std::string text;
};

// Header words are stored low byte first: the bytes 0x34 0x12 give 0x1234. The caller makes sure
// that at + 1 lies inside the string.
unsigned word_at(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Reads the files themselves and not the driver's view of them, so the tests check what really
// reached the disk. A .msg file whose name does not begin with a number would make std::stoul
// throw.
std::vector<Stored> stored_in(const std::string &directory) {
  std::vector<Stored> out;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    if (entry.path().extension() != ".msg") continue;
    const std::string b = slurp(entry.path().string());
    // 190 header bytes and one closing zero are the least a message can have. The check also keeps
    // size() - 191 below from wrapping around.
    if (b.size() < 191) continue;
    out.push_back({static_cast<unsigned>(std::stoul(entry.path().stem().string())),
                   std::string(b.c_str() + 36), word_at(b, 166), word_at(b, 186),
                   b.substr(190, b.size() - 191)});
  }
  // A directory is listed in no particular order, while the tests compare messages by position in
  // the order of their numbers.
  std::sort(out.begin(), out.end(), [](const Stored &a, const Stored &b) { return a.number < b.number; });
  return out;
}

bool has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The code under test works on global tables, so each test builds them with open_areas, puts its
// message together with compose, saves it and reads the files back with stored. TearDown takes the
// tables apart again for the next test.
class CopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_reader_clock(fixed_clock);
    std::free(reader_version);
    reader_version = checked_strdup("korvo/test 6.3");
  }
  void TearDown() override {
    use_dialog_script(nullptr);
    if (message) release_message(message);
    // The area has to be closed while its record still exists, so this comes before teardown_area.
    // The message is released earlier for the same reason of order: nothing is freed after its
    // surroundings are gone.
    if (AreaRec *area = current_area(); area && area->open) fido_msg_driver.close_area();
    teardown_area();  // frees every area of the table, the extra ones too
    set_reader_clock(nullptr);
  }
  // The first area in dir/first, and further echomail areas in dir/<tag>.
  void open_areas(uint8_t flags, const std::vector<std::string> &more = {}) {
    // The directory must exist before the area is set up and scanned in it.
    std::filesystem::create_directories(dir.file("first"));
    setup_area(BASE_MSG, flags, dir.file("first"));
    reader_settings->word[SET_ORIGIN] = checked_strdup("Test Origin");
    extra_areas = static_cast<int>(more.size());
    // The table may move here, so a pointer to an area taken before this call must not be used
    // after it.
    area_table = static_cast<AreaRec *>(std::realloc(area_table, (more.size() + 1) * sizeof(AreaRec)));
    for (size_t i = 0; i < more.size(); ++i) {
      AreaRec &a = area_table[i + 1];
      // realloc leaves the new records uninitialised, so each one is cleared before its fields are
      // filled.
      a = AreaRec{};
      a.base_type = BASE_MSG;
      a.flags = AREA_ECHO;
      // Each further area gets its own node, 60, 61 and so on, so that an origin line shows which
      // area's address was used.
      a.address = {2, 5020, 60 + static_cast<int>(i), 0, nullptr, ADDR_FTN};
      a.tag = checked_strdup(more[i].c_str());
      std::filesystem::create_directories(dir.file(more[i]));
      a.path = checked_strdup(dir.file(more[i]).c_str());
    }
    reader_switches->word[SW_AREA_COUNT] = reader_switches->word[SW_AREA_CAPACITY] =
        static_cast<int>(more.size()) + 1;
    reader_switches->word[SW_MSGIDS] = 1;
    // Both switches are turned off on every call, so a test that needs them sets them after
    // open_areas.
    reader_switches->word[SW_SAVE_CC] = reader_switches->word[SW_RAW_CC] = 0;
    area_table[0].count = fido_msg_driver.scan_area(&area_table[0]);
  }
  // The fixture keeps the message: the next compose or TearDown releases it, and a test must not.
  // Pointers into an earlier message are invalid after this call.
  MsgRec *compose(const Lines &lines) {
    if (message) release_message(message);
    message = new_record("Joe User", "John Smith", "Subject");
    message->number = 2;
    message->written = 1700000000;
    // A reply id is present in every message so that the tests can see whether the REPLY line is
    // stored or dropped.
    message->reply_id = checked_strdup("1:2/3 12345678");
    message->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    // Node 100 marks the message's own recipient and differs from the nodes the tests give to the
    // copies.
    message->destination = {2, 5020, 100, 0, nullptr, ADDR_FTN};
    set_lines(message, lines);
    return message;
  }
  std::vector<Stored> stored(const std::string &area = "first") { return stored_in(dir.file(area)); }
  MsgFixtureDir dir;
  int extra_areas = 0;
  // Still owned by the fixture after save_with_copies.
  MsgRec *message = nullptr;
};

TEST_F(CopiesTest, CopyLinesNameRecipients) {
  open_areas(AREA_NETMAIL);
  // Holds a comment, an empty line, blanks around a name, a "\r\n" line end and an Internet
  // address. Only three recipients are expected from it.
  spit(dir.file("list.txt"), "; the board\nAnn Other\n\n  Bob Two!2:5020/7  \r\nzed@example.com\n");
  alias_table = static_cast<AliasEntry *>(checked_calloc(1, sizeof(AliasEntry)));
  // The alias is written in small letters and the case below asks for "BOSS", so the lookup has to
  // ignore case. The address comes from the alias entry too.
  alias_table[0] = {0, checked_strdup("boss"), checked_strdup("Big Boss"), nullptr, 0,
                    {1, 100, 1, 0, nullptr, ADDR_FTN}};
  reader_switches->word[SW_ALIAS_COUNT] = 1;
  struct Case {
    const char *name;
    Lines text;
    int from_original;  // index of the first line taken over from an original, -1 none
    // A name without an address is expected at 2:5020/52, the message's origin, and not at its
    // destination 2:5020/100.
    Lines want;         // name@address of each recipient
    // Copy lines that were obeyed are gone; those from the original, or below the first ordinary
    // line, remain.
    Lines left;         // the text afterwards
  } cases[] = {
      {"names", {"cc: Ann Other, Bob Two\n", "Hi\n"}, -1,
       {"Ann Other@2:5020/52", "Bob Two@2:5020/52"}, {"Hi\n"}},
      {"name and address", {"CC:Bob!2:5020/7,  Cy ! 1:2/3.4\n"}, -1, {"Bob@2:5020/7", "Cy@1:2/3.4"}, {}},
      {"Internet and UUCP", {"bc: joe@example.com, @host!user\n"}, -1,
       {"joe@example.com@joe@example.com", "host!user@...host!user"}, {}},
      {"alias", {"cc: BOSS\n"}, -1, {"Big Boss@1:100/1"}, {}},
      {"every ?c: line in a row", {"cc: Ann\n", "bc: Bob\n", "xc: Cy\n", "Text\n", "cc: Dan\n"}, -1,
       {"Ann@2:5020/52", "Bob@2:5020/52", "Cy@2:5020/52"}, {"Text\n", "cc: Dan\n"}},
      {"a recipient file", {"cc: ~" + dir.file("list.txt") + "\n"}, -1,
       {"Ann Other@2:5020/52", "Bob Two@2:5020/7", "zed@example.com@zed@example.com"}, {}},
      {"a missing recipient file", {"cc: ~" + dir.file("nothing.txt") + "\n"}, -1, {}, {}},
      {"a first line from the original", {"cc: ~" + dir.file("list.txt") + "\n", "Hi\n"}, 0, {},
       {"cc: ~" + dir.file("list.txt") + "\n", "Hi\n"}},
      {"a later line from the original", {"cc: Ann\n", "cc: Bob\n", "Hi\n"}, 1, {"Ann@2:5020/52"},
       {"cc: Bob\n", "Hi\n"}},
      {"too short for a copy line", {"c:\n", "cc: Ann\n"}, -1, {}, {"c:\n", "cc: Ann\n"}},
  };
  for (const Case &c : cases) {
    compose(c.text);
    if (c.from_original >= 0) {
      TextLine *l = message->first_line;
      // With from_original 1 this stops at the second line, so the first still counts as the
      // user's own.
      for (int i = 0; i < c.from_original; ++i) l = l->next;
      mark_lines_from_original(l);
    }
    Lines got;
    for (const CopyRecipient &r : take_copy_recipients(message)) {
      const AddrRec a = r.view();
      got.push_back(r.name + "@" + addr_to_text(&a));
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_EQ(lines_of(message), c.left) << c.name;
  }
  // This test allocated the alias table itself, so it frees the table here; the null pointer keeps
  // later code from reaching the freed entries.
  std::free(alias_table[0].alias);
  std::free(alias_table[0].full_name);
  std::free(alias_table);
  alias_table = nullptr;
}

// The same line can mean different things: "xc:" is a crosspost in echomail but nothing in
// netmail, and any copy line from an original counts for nothing. Capitals make no difference.
TEST_F(CopiesTest, TheFirstLineDecidesAndOnlyWhenTheUserWroteIt) {
  open_areas(AREA_NETMAIL);
  struct Case {
    const char *line;
    bool netmail, from_original;
    CarbonKind want;
  } cases[] = {
      {"cc: a\n", true, false, COPY_LISTED},   {"Vc: a\n", true, false, COPY_VISIBLE},
      {"bc: a\n", true, false, COPY_BLIND},    {"HC: a\n", false, false, COPY_BLIND},
      {"xc: ECHO\n", false, false, COPY_CROSSPOST}, {"xc: ECHO\n", true, false, COPY_NONE},
      {"cc: a\n", true, true, COPY_NONE},      {"xc: ECHO\n", false, true, COPY_NONE},
      {"Dear all\n", false, false, COPY_NONE},
  };
  for (const Case &c : cases) {
    compose({c.line});
    if (c.from_original) mark_lines_from_original(message->first_line);
    EXPECT_EQ(copy_kind(message->first_line, c.netmail), c.want) << c.line << (c.from_original ? " (original)" : "");
  }
  // A message without any text has no first line.
  EXPECT_EQ(copy_kind(nullptr, false), COPY_NONE);
}

TEST_F(CopiesTest, CarbonCopiesInNetmailStoreOneMessagePerRecipient) {
  open_areas(AREA_NETMAIL);
  compose({"cc: Ann Other!2:5020/7, Bob Two!2:5020/8\n", "Hello all\n"});
  ASSERT_EQ(save_with_copies(message), 1);
  const std::vector<Stored> got = stored();
  // One message for John Smith, the original recipient, and one for each of the two copies.
  ASSERT_EQ(got.size(), 3u);
  const char *const names[] = {"John Smith", "Ann Other", "Bob Two"};
  const unsigned nodes[] = {100, 7, 8};
  std::vector<std::string> ids;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].to, names[i]);
    EXPECT_EQ(got[i].dest_node, nodes[i]);
    // The notice stands directly before the text, in the place of the copy line, and is the same
    // for all three recipients.
    EXPECT_TRUE(has(got[i].text, "* Original to:   John Smith\r* Carbon Copies: Ann Other, Bob Two\rHello all\r"))
        << got[i].text;
    EXPECT_FALSE(has(got[i].text, "cc:")) << got[i].text;
    // compose set a reply id, but it is dropped when the message goes out as copies.
    EXPECT_FALSE(has(got[i].text, "REPLY:")) << got[i].text;
    EXPECT_FALSE(got[i].attributes & MSG_KILL_SENT);
    // Cuts out the id up to the end of its control line, so that the ids can be compared below.
    const size_t at = got[i].text.find("MSGID: ");
    ASSERT_NE(at, std::string::npos);
    ids.push_back(got[i].text.substr(at, got[i].text.find('\r', at) - at));
  }
  // Time and sender are the same for all copies, so the ids have to differ by something other than
  // the clock.
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_NE(ids[1], ids[2]);
  EXPECT_TRUE(area_table[0].open);  // the area is selected again
}

// Blind and hidden copies carry no list at all. The visible list runs backwards, so the original
// recipient John Smith comes last in it, and it shows an address beside each FTN name.
TEST_F(CopiesTest, ListsAndKillSentFollowTheKindAndTheSwitches) {
  struct Case {
    const char *name;
    const char *line;
    int save_cc, raw_cc;
    size_t stored;
    const char *top;             // the text of every copy begins so
    // With SaveCC on, only the first message stays without the flag: {false, true, true} for John
    // Smith, Ann and Bob.
    std::vector<bool> kill_sent; // per stored message
  } cases[] = {
      {"blind", "bc: Ann!2:5020/7\n", 0, 0, 2, "Hello\r", {false, false}},
      {"hidden", "hc: Ann!2:5020/7\n", 0, 0, 2, "Hello\r", {false, false}},
      {"visible, in reverse order", "vc: Ann!2:5020/7, joe@example.com\n", 0, 0, 3,
       "* Carbon Copies to:\r     joe@example.com\r     Ann at 2:5020/7\r     John Smith at 2:5020/100\r\rHello\r",
       {false, false, false}},
      {"SaveCC: copies after the first are kill/sent", "bc: Ann!2:5020/7, Bob!2:5020/8\n", 1, 0, 3, "Hello\r",
       {false, true, true}},
  };
  for (const Case &c : cases) {
    // Clears out the messages of the previous case, which would otherwise be counted again.
    std::filesystem::remove_all(dir.file("first"));
    open_areas(AREA_NETMAIL);
    // Set after open_areas, which puts both switches back to 0.
    reader_switches->word[SW_SAVE_CC] = c.save_cc;
    reader_switches->word[SW_RAW_CC] = c.raw_cc;
    compose({c.line, "Hello\n"});
    ASSERT_EQ(save_with_copies(message), 1) << c.name;
    const std::vector<Stored> got = stored();
    ASSERT_EQ(got.size(), c.stored) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      // The leading "\r" ends the control line before it, so the expected text must begin a line;
      // in the blind case this proves that no notice precedes "Hello".
      EXPECT_TRUE(has(got[i].text, std::string("\r") + c.top)) << c.name << ": " << got[i].text;
      EXPECT_EQ((got[i].attributes & MSG_KILL_SENT) != 0, c.kill_sent[i]) << c.name << " #" << i;
    }
  }
}

// The raw copy is an additional message that keeps the text as the user typed it.
TEST_F(CopiesTest, RawCopyKeepsTheCopyLinesAndIsMarkedSent) {
  open_areas(AREA_NETMAIL);
  reader_switches->word[SW_SAVE_CC] = reader_switches->word[SW_RAW_CC] = 1;
  compose({"cc: Ann!2:5020/7, Bob!2:5020/8\n", "Hello\n"});
  ASSERT_EQ(save_with_copies(message), 1);
  const std::vector<Stored> got = stored();
  // The raw copy, then John Smith, Ann and Bob.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(has(got[0].text, "\rcc: Ann!2:5020/7, Bob!2:5020/8\rHello\r")) << got[0].text;
  EXPECT_TRUE(got[0].attributes & MSG_SENT);
  // Here John Smith's message is kill/sent as well, unlike with SaveCC alone, where the first
  // message stays: the raw copy is the one that is kept.
  for (size_t i = 1; i < got.size(); ++i) {
    EXPECT_TRUE(has(got[i].text, "* Original to:   John Smith\r")) << got[i].text;
    EXPECT_TRUE(got[i].attributes & MSG_KILL_SENT) << i;
    EXPECT_FALSE(got[i].attributes & MSG_SENT) << i;
  }
}

TEST_F(CopiesTest, CopyLinesFromTheOriginalAreStoredAsText) {
  open_areas(AREA_NETMAIL);
  // The file exists and names a recipient, so if the line were obeyed, a second message would show
  // up in the count below.
  spit(dir.file("secret.txt"), "Someone Else!1:1/1\n");
  compose({"cc: ~" + dir.file("secret.txt") + "\n", "Forwarded text\n"});
  mark_lines_from_original(message->first_line);
  ASSERT_EQ(save_with_copies(message), 1);
  const std::vector<Stored> got = stored();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].to, "John Smith");
  EXPECT_TRUE(has(got[0].text, "cc: ~" + dir.file("secret.txt") + "\rForwarded text\r"));
  // No copies are made, so the message keeps its reply id, unlike in the carbon-copy test.
  EXPECT_TRUE(has(got[0].text, "REPLY: 1:2/3 12345678"));
}

TEST_F(CopiesTest, CrosspostStoresInEveryListedEchoArea) {
  open_areas(AREA_ECHO, {"SECOND.AREA", "THIRD.AREA"});
  // Two lines in a row add to one list. The tags are typed in small letters and are expected in
  // capitals in the notice.
  compose({"xc: second.area, NO.SUCH.AREA\n", "XC:  third.area\n", "Hello echo\n"});
  ASSERT_EQ(save_with_copies(message), 1);
  // The notice names the areas as the user listed them, a tag that names no area too.
  const char *const notice =
      " * Crossposted in area TEST.AREA, SECOND.AREA, NO.SUCH.AREA, THIRD.AREA\rHello echo\r";
  // The directory of each area with the address its origin line must show. The further areas use
  // their own, 60 + 0 and 60 + 1, not that of the area the message was written in.
  const std::pair<const char *, const char *> areas[] = {
      {"first", "(2:5020/52)"}, {"SECOND.AREA", "(2:5020/60)"}, {"THIRD.AREA", "(2:5020/61)"}};
  for (auto [area, origin] : areas) {
    const std::vector<Stored> got = stored(area);
    ASSERT_EQ(got.size(), 1u) << area;
    // An empty echomail area's message 1 is the tossers' high-water mark.
    EXPECT_EQ(got[0].number, 2u) << area;
    EXPECT_TRUE(has(got[0].text, notice)) << area << ": " << got[0].text;
    EXPECT_TRUE(has(got[0].text, std::string(" * Origin: Test Origin ") + origin)) << area << ": " << got[0].text;
  }
  // Saving has to visit the other areas, so this checks that the user's own area is the current
  // one again afterwards.
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], 0);
  EXPECT_TRUE(area_table[0].open);
}

TEST_F(CopiesTest, NoticesContinueBeforeTheMargin) {
  open_areas(AREA_ECHO);
  // The lead-in " * Crossposted in area " takes 23 columns and "TEST.AREA," brings the line to 33.
  // A blank and "SECOND.AREA," would make 46, past the margin of 40, so the name moves to the next
  // line, indented by 23.
  reader_switches->word[SW_EDIT_MARGIN] = 40;
  EXPECT_EQ(crosspost_notice({"TEST.AREA", "SECOND.AREA", "THIRD.AREA"}),
            (Lines{" * Crossposted in area TEST.AREA,\n",
                   "                       SECOND.AREA,\n",
                   "                       THIRD.AREA\n"}));
  std::vector<CopyRecipient> list;
  // The first entry stands for the original recipient and gets a line of its own; the other three
  // are the copies. "Ann Other, Bob Two," ends at column 36, and " Cy Three" would reach 45.
  for (const char *name : {"John Smith", "Ann Other", "Bob Two", "Cy Three"}) list.push_back(copy_recipient(std::string(name) + "!1:2/3"));
  EXPECT_EQ(copy_list_notice(COPY_LISTED, list),
            (Lines{"* Original to:   John Smith\n", "* Carbon Copies: Ann Other, Bob Two,\n",
                   "                 Cy Three\n"}));
  // The recipients of a blind copy must not learn of each other, so no line at all is produced.
  EXPECT_TRUE(copy_list_notice(COPY_BLIND, list).empty());
}

// When both kinds of line are present, the carbon-copy list takes the place of the crosspost
// notice.
TEST_F(CopiesTest, CrosspostThenCarbonCopies) {
  open_areas(AREA_ECHO, {"SECOND.AREA"});
  compose({"xc: SECOND.AREA\n", "cc: Ann\n", "Hello\n"});
  ASSERT_EQ(save_with_copies(message), 1);
  // The copies go into the first area; the second gets the text with the list once.
  EXPECT_EQ(stored("first").size(), 2u);
  const std::vector<Stored> second = stored("SECOND.AREA");
  // Ann's copy is not repeated here: the second area holds one message, while the first holds two.
  ASSERT_EQ(second.size(), 1u);
  EXPECT_FALSE(has(second[0].text, "Crossposted"));
  EXPECT_TRUE(has(second[0].text, "* Original to:   John Smith\r* Carbon Copies: Ann\rHello\r")) << second[0].text;
}

}  // namespace
