// File requests without the screen: names and descriptions taken from a listing, names
// a user adds, subjects split before any name would be cut, and the stored requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/freq.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// A constant time lets the stored date be compared exactly.
time_t fixed_clock() { return 1710000000; }

// The sender and the origin matter most here: the sender's name appears in the description of
// FILES and becomes the addressee of a request, and the origin becomes its destination. The caller
// releases the record.
MsgRec *listing(const std::vector<std::string> &lines) {
  MsgRec *m = new_record("Bob Sysop", "All", "Files of the week");
  m->origin = {2, 5030, 99, 0, nullptr, ADDR_FTN};
  set_lines(m, lines);
  return m;
}

TEST(FileRequestEntries, NamesAndDescriptionsOfAListing) {
  // The size column is optional and is dropped with its unit: "1,234 KB Weekly nodelist" leaves
  // "Weekly nodelist", while README.TXT has no size and its description starts right after the
  // name. A row with a null name must add no entry.
  struct Case {
    const char *line;
    const char *name;  // null: no entry
    const char *description;
  } cases[] = {
      {"FILE.ZIP     123K  A useful file\n", "FILE.ZIP", "A useful file"},
      {"  NODELIST.A23 1,234 KB Weekly nodelist  \n", "NODELIST.A23", "Weekly nodelist"},
      {"README.TXT   This explains it\n", "README.TXT", "This explains it"},
      {"PROG.EXE 12k\n", "PROG.EXE", ""},
      {"--- Tearline 1.0\n", nullptr, nullptr},
      {"Wait... what.ZIP\n", nullptr, nullptr},
      {"ARCHIVE. is here\n", nullptr, nullptr},
      {"Two words.TXT here\n", nullptr, nullptr},
      {"No dot in the window at all.\n", nullptr, nullptr},
      // A name running on past the first 20 characters would be cut: another file.
      {"VERYLONGNAME.EXTENSIONS 12K x\n", nullptr, nullptr},
      {"FILE\x80.ZIP 1K not ASCII\n", nullptr, nullptr},
      {"\1PID: Other 1.0\n", nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The line under test is followed by another valid looking one, because the last line of a
    // message is skipped; alone it would never be examined.
    MsgRec *m = listing({c.line, "LAST.ZIP 1K the last line is not looked at\n"});
    const std::vector<FileRequestEntry> entries = file_request_entries(m);
    // FILES is there in each case, so a recognised line gives two entries and a refused one gives
    // just one.
    ASSERT_EQ(entries.size(), c.name ? 2u : 1u);
    if (c.name) {
      EXPECT_EQ(entries[0].name, c.name);
      EXPECT_EQ(entries[0].description, c.description);
      EXPECT_FALSE(entries[0].selected);
    }
    EXPECT_EQ(entries.back().name, "FILES");
    EXPECT_EQ(entries.back().description, "Filelist from Bob Sysop");
    release_message(m);
  }
}

TEST(FileRequestEntries, AddedNamesAreUpperCasedPrintableAndGoBeforeFiles) {
  MsgRec *m = listing({"A.ZIP 1K a\n", "end\n"});
  std::vector<FileRequestEntry> entries = file_request_entries(m);
  // The entries are used after the listing is gone, so they must not point into it.
  release_message(m);
  // The blanks around the name are dropped, while a blank or tab inside it is refused by the next
  // check.
  EXPECT_TRUE(add_request_entry(&entries, "  newfile.lzh "));
  for (const char *bad : {"", "two words.zip", "tab\tname", "caf\xe9.zip", "bell\a"})
    EXPECT_FALSE(add_request_entry(&entries, bad)) << bad;
  // The refused names have left nothing behind: A.ZIP, the added name and FILES make three.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[1].name, "NEWFILE.LZH");
  EXPECT_TRUE(entries[1].selected);
  EXPECT_EQ(entries[1].description, "No description.");
  EXPECT_EQ(entries[2].name, "FILES");
}

// An unselected entry is put at the end of the list, so each use of this helper also checks that a
// name not chosen stays out of the subjects.
std::vector<FileRequestEntry> selected(const std::vector<std::string> &names) {
  std::vector<FileRequestEntry> out;
  for (const std::string &n : names) out.push_back({true, n, ""});
  out.push_back({false, "UNCHOSEN.ZIP", ""});
  return out;
}

// A subject takes names until it is longer than 55 characters or the next one would not fit. Four
// names of twelve with three blanks make 51, so a fifth is added and gives 64, where the subject
// ends. For the field width, 36 + 1 + 35 is 72: one subject at width 72, two at width 71.
TEST(FileRequestSubjects, SplitPastFiftyFiveAndNeverCut) {
  const std::string a35(35, 'A'), b36(36, 'B'), c40(40, 'C'), d40(40, 'D');
  std::vector<std::string> twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back("FILE" + std::to_string(10 + i) + ".ZIP" + "xx");
  const std::string five = "FILE10.ZIPxx FILE11.ZIPxx FILE12.ZIPxx FILE13.ZIPxx FILE14.ZIPxx";
  struct Case {
    const char *name;
    std::vector<std::string> names;
    size_t width;
    std::vector<std::string> subjects;
  } cases[] = {
      {"twenty names of twelve", twenty, 71,
       {five, "FILE15.ZIPxx FILE16.ZIPxx FILE17.ZIPxx FILE18.ZIPxx FILE19.ZIPxx",
        "FILE20.ZIPxx FILE21.ZIPxx FILE22.ZIPxx FILE23.ZIPxx FILE24.ZIPxx",
        "FILE25.ZIPxx FILE26.ZIPxx FILE27.ZIPxx FILE28.ZIPxx FILE29.ZIPxx"}},
      {"added names of forty", {c40, d40}, 72, {c40, d40}},
      {"72 characters fit a 72 field", {b36, a35}, 72, {b36 + " " + a35}},
      {"but not a 71 field", {b36, a35}, 71, {b36, a35}},
      {"nothing chosen", {}, 71, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> got = file_request_subjects(selected(c.names), c.width);
    EXPECT_EQ(got, c.subjects);
    // Checked apart from the expected lists, so that a wrong expectation in the table could not
    // hide a subject too long for its field.
    for (const std::string &s : got) EXPECT_LE(s.size(), c.width);
  }
}

// The clock and the time zone belong to the whole process, so both are set before each test and
// put back after it.
class FileRequestStore : public ::testing::Test {
 protected:
  void SetUp() override {
    start_message_test(fixed_clock);
    const char *tz = std::getenv("TZ");
    // The old value is copied, since setenv may invalidate the pointer that getenv gave. had_tz
    // keeps a variable that was unset apart from one that was empty.
    old_tz = tz ? tz : "";
    had_tz = tz != nullptr;
    // POSIX counts this offset westward, so "UTC-3" is three hours ahead of UTC and the requests
    // carry "TZUTC: 0300".
    setenv("TZ", "UTC-3", 1);
    tzset();
  }
  void TearDown() override {
    if (had_tz) setenv("TZ", old_tz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
    // The driver closes its area before teardown_area takes the area away.
    fido_msg_driver.close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  std::string text_of(unsigned n) {
    // A .msg file starts with a 190-byte header and the text follows it. A missing or shorter file
    // gives an empty string.
    const std::string b = slurp(dir.file(std::to_string(n) + ".msg"));
    return b.size() > 190 ? b.substr(190) : "";
  }
  MsgFixtureDir dir;
  std::string old_tz;
  bool had_tz = false;
};

TEST_F(FileRequestStore, RequestsGoToTheListingsOriginWrittenHereAndNow) {
  AreaRec *area = setup_area(BASE_MSG, AREA_NETMAIL, dir.path());
  reader_switches->word[SW_MSGIDS] = 1;
  fido_msg_driver.scan_area(area);
  MsgRec *list = listing({"x\n"});
  // The listing gets ids, a zone and a reply link of its own, so that anything carried over into a
  // request would show up in the checks below.
  list->reply_id = checked_strdup("2:5030/1 11111111");
  list->message_id = checked_strdup("2:5030/99 22222222");
  list->state |= MSGST_UTC_VALID;
  list->utc_offset = -300;
  list->replies[0] = 5;
  const std::string forty(40, 'N');
  // "FIRST.ZIP" with a blank and the first forty make 50 characters, not yet past 55, but another
  // forty would make 91. So the third name needs a second message.
  ASSERT_EQ(store_file_requests(list, selected({"FIRST.ZIP", forty, forty})), 2);
  release_message(list);
  // The messages were written after the first scan; area->count is read only after a new one.
  fido_msg_driver.scan_area(area);
  ASSERT_EQ(area->count, 2);
  const std::vector<std::string> subjects = {"FIRST.ZIP " + forty, forty};
  // Positions start at 1, and in this empty netmail area the file numbers run equal to them, so p
  // serves for both.
  for (uint32_t p = 1; p <= 2; ++p) {
    SCOPED_TRACE(p);
    MsgRec *m = fido_msg_driver.read_header(p, READ_LINKS_CLOSE);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->number, p) << "a netmail area starts at 1.msg";
    EXPECT_STREQ(m->to, "Bob Sysop");
    EXPECT_STREQ(m->from, "Joe User");
    EXPECT_EQ(m->subject, subjects[p - 1]);
    EXPECT_EQ(m->destination.net, 5030);
    EXPECT_EQ(m->destination.node, 99);
    EXPECT_EQ(m->attributes, MSG_LOCAL | MSG_KILL_SENT | MSG_DIRECT | MSG_FILE_REQUEST);
    EXPECT_EQ(m->written, 1710000000u);
    EXPECT_EQ(m->replies[0], 0u);
    release_message(m);
    // Our zone and a new id; the listing's REPLY is no part of a request.
    const std::string text = text_of(p);
    EXPECT_NE(text.find("\1TZUTC: 0300\r"), std::string::npos) << text;
    EXPECT_EQ(text.find("REPLY"), std::string::npos) << text;
    EXPECT_EQ(text.find("22222222"), std::string::npos) << text;
    EXPECT_NE(text.find("\1MSGID: 2:5020/52 "), std::string::npos) << text;
  }
}

TEST_F(FileRequestStore, FreqFlagsReplaceKillSentAndDirect) {
  AreaRec *area = setup_area(BASE_MSG, AREA_ECHO | AREA_PRIVATE, dir.path());
  // The setting must hold allocated memory. Both words have to show up as attribute bits, in place
  // of the two that the test above expects by default.
  reader_settings->word[SET_FREQ_FLAGS] = checked_strdup("CRA HLD");
  reader_switches->word[SW_TZUTC] = 0;
  fido_msg_driver.scan_area(area);
  MsgRec *list = listing({"x\n"});
  ASSERT_EQ(store_file_requests(list, selected({"ONE.ZIP"})), 1);
  release_message(list);
  fido_msg_driver.scan_area(area);
  // An echomail area keeps 1.msg free for its tosser.
  EXPECT_EQ(fido_msg_driver.pos_to_number(1), 2u);
  MsgRec *m = fido_msg_driver.read_header(1, READ_BARE_CLOSE);
  ASSERT_NE(m, nullptr);
  // MSG_PRIVATE appears here, where the area has AREA_PRIVATE; the netmail requests of the test
  // above go without it.
  EXPECT_EQ(m->attributes, MSG_LOCAL | MSG_PRIVATE | MSG_CRASH | MSG_HOLD | MSG_FILE_REQUEST);
  release_message(m);
  // The request at position 1 is stored as 2.msg, so the text is looked up by that number.
  EXPECT_EQ(text_of(2).find("TZUTC"), std::string::npos);
}

}  // namespace
