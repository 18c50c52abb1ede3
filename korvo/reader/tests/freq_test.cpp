// The file request screen, once per build over the demo tree: the listing's files in the
// pick list, names added by hand, the request netmail in the FreqArea area, and what is
// said when that area is missing.
#include <gtest/gtest.h>

#include <string>

#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/freq.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/readerfix.h"

namespace {

constexpr int LISTING = 5;  // DEMO.ECHO's "Files available for request"

class FileRequestTest : public ReaderTest {
 protected:
  // Every test needs this first: the demo data is loaded before the screen and its hooks are set
  // up, and the listing is made DEMO.ECHO's current message last, since the request is built from
  // the current message.
  void start(const std::string &extra = "") {
    load_demo(extra);
    screen_up();
    install_screen_hooks();
    open_tagged("DEMO.ECHO")->current = LISTING;
  }
  static void keys(std::initializer_list<int> codes) {
    // The codes are only queued here. Nothing reads them until build_file_request() runs, so a
    // test must queue its whole dialogue beforehand, in the order the screen will ask for it.
    for (int c : codes) memhost_keycode(c);
  }
  // The check takes its place in the same queue as the keys and runs once those ahead of it are
  // used up. Locals it captures by reference must therefore outlive the call to
  // build_file_request().
  static void at(std::function<void()> check) { memhost_checkpoint(std::move(check)); }
  // The netmail area's count, and its message at position (null past the end); DEMO.ECHO
  // is current again.
  int netmail_count() {
    // The count is copied before the second open, so the result does not depend on what changing
    // the area does to the record.
    const int count = open_tagged("Netmail")->count;
    open_tagged("DEMO.ECHO");
    return count;
  }
  MsgRec *netmail(uint32_t position) {
    open_tagged("Netmail");
    // Must be read while Netmail is current. A message that is returned is the caller's to give
    // back with release_message().
    MsgRec *m = read_quietly(position, false);
    open_tagged("DEMO.ECHO");
    return m;
  }
};
INSTANTIATE_TEST_SUITE_P(Builds, FileRequestTest, BOTH_BUILDS, build_name);

// A std::string cannot be built from a null pointer, so a missing field becomes "(null)" and shows
// up as an ordinary mismatch.
std::string field(const char *text) { return text ? text : "(null)"; }

TEST_P(FileRequestTest, ChosenAndAddedNamesGoOutAsANetmailToTheListingsAuthor) {
  start();
  std::string list, refused, grown;
  at([&] { list = screen_dump(); });
  keys({KEY_SPACE, KEY_DOWN});  // DEMOPNT.ZIP chosen, NODELIST.Z53 passed
  keys({KEY_INS});
  // The blank makes this name invalid. The Enter after it brings up the refusal, the next Enter
  // dismisses that box, and Alt-I then opens the entry again just as Ins did.
  memhost_text("bad name");
  keys({KEY_ENTER});
  at([&] { refused = screen_dump(); });
  keys({KEY_ENTER, KEY_ALT_I});
  memhost_text("extra.lzh");
  keys({KEY_ENTER});
  at([&] { grown = screen_dump(); });
  keys({KEY_ENTER});
  // The whole queue plays inside this call, which also fills the three screen dumps, so they can
  // be examined only afterwards.
  build_file_request();

  EXPECT_NE(list.find(" File Request from Boris Hub, 2:5020/100 "), std::string::npos) << list;
  EXPECT_NE(list.find("DEMOPNT.ZIP"), std::string::npos) << list;
  EXPECT_NE(list.find("The demo point's setup, zipped"), std::string::npos) << "the size is not the description";
  EXPECT_EQ(list.find("12345"), std::string::npos) << list;
  EXPECT_NE(list.find("FILES           Filelist from Boris Hub"), std::string::npos) << list;
  EXPECT_NE(refused.find("A file name is printable characters without blanks."), std::string::npos) << refused;
  EXPECT_NE(grown.find("+EXTRA.LZH"), std::string::npos) << "upper-cased and chosen\n" << grown;
  EXPECT_NE(grown.find("No description."), std::string::npos) << grown;

  // The request is stored in Netmail, yet the reader must come back to the area it started from.
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
  // The demo tree has four netmails, so the request is the fifth. The test stops here on another
  // count, as the read below relies on that position.
  ASSERT_EQ(netmail_count(), 5);
  MsgRec *m = netmail(5);
  ASSERT_NE(m, nullptr);
  // Names are joined by one blank in list order. NODELIST.Z53 is absent because Down passed it
  // without choosing it.
  EXPECT_EQ(field(m->subject), "DEMOPNT.ZIP EXTRA.LZH");
  EXPECT_EQ(field(m->to), "Boris Hub");
  EXPECT_EQ(field(m->from), "Demo Sysop");
  EXPECT_EQ(m->destination.net, 5020);
  EXPECT_EQ(m->destination.node, 100);
  const uint32_t wanted = MSG_FILE_REQUEST | MSG_KILL_SENT | MSG_DIRECT;
  // Masked, so further attribute bits may be set without failing the test.
  EXPECT_EQ(m->attributes & wanted, wanted);
  release_message(m);
}

TEST_P(FileRequestTest, LeavingTheListOrAMissingAreaStoresNothing) {
  struct Case {
    const char *name;
    const char *freq_area;  // the FreqArea setting, null for none
    std::initializer_list<int> keys;
    const char *said;  // null: nothing
  } cases[] = {
      {"Esc", "Netmail", {KEY_SPACE, KEY_ESC}, nullptr},
      {"Alt-X", "Netmail", {KEY_SPACE, KEY_ALT_X}, nullptr},
      {"no FreqArea", nullptr, {KEY_SPACE, KEY_ENTER}, "No file request area defined. Use the FreqArea keyword."},
      {"an unknown FreqArea", "NOWHERE.NET", {KEY_SPACE, KEY_ENTER}, "FreqArea NOWHERE.NET does not exist!"},
  };
  start();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The setting owns a heap string, so the old one is freed before the slot is overwritten, and
    // the new one is a copy the next pass can free in turn.
    std::free(reader_settings->word[SET_FREQ_AREA]);
    reader_settings->word[SET_FREQ_AREA] = c.freq_area ? checked_strdup(c.freq_area) : nullptr;
    std::string box;
    keys(c.keys);
    // Only a case with a message gets the extra Enter that closes its box. Elsewhere it would be
    // left over in the queue for the next case.
    if (c.said) {
      at([&] { box = screen_dump(); });
      keys({KEY_ENTER});
    }
    build_file_request();
    if (c.said) {
      EXPECT_NE(box.find(c.said), std::string::npos) << box;
    }
    EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], area_index("DEMO.ECHO"));
    // Four is the demo tree's own count. The cases share one loaded tree, so a request stored by
    // one of them would also fail those after it.
    EXPECT_EQ(netmail_count(), 4);
  }
}

}  // namespace
