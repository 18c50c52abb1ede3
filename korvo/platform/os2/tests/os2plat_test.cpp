// What only the OS/2 layer does: key codes from the keyboard's extended forms, and the
// running clock of its click timing across days and months.
#include <gtest/gtest.h>

#include <vector>

#include "hostemu/memhost.h"
#include "hostemu/os2/os2.h"
#include "korvo/platform/tests/builds.h"

namespace {

// Feeds keyboard records, mouse steps and clock settings to the emulated OS/2 machine and compares
// the codes that the con_ operations hand back. The console is opened on a fresh machine first,
// then input is queued, and only then do the reads consume it.
class Os2Layer : public ::testing::Test {
 protected:
  void SetUp() override {
    os2_test_build().reset(80, 25);
    con_open();
  }
  // The reset installed the OS/2 file forms for the whole process; null puts the library's Linux
  // forms back for later tests.
  void TearDown() override { setFileSystemOps(nullptr); }
};

constexpr uint8_t EXT = os2::KBD_FINAL | os2::KBD_EXTENDED;
constexpr uint8_t FINAL = os2::KBD_FINAL;

TEST_F(Os2Layer, ExtendedKeyFormsGiveTheKeypadCodes) {
  struct Record {
    uint8_t ch, scan, status;
  };
  struct {
    const char *name;
    std::vector<Record> records;
    int code;
  } cases[] = {
      {"grey key", {{0xE0, 0x50, EXT}}, 0x5000},
      {"prefix alone, then the key's scan code", {{0xE0, 0x00, EXT}, {0x00, 0x51, FINAL}}, 0x5100},
      {"prefix alone, then a key without scan code", {{0xE0, 0x00, EXT}, {0x47, 0x00, FINAL}},
       0x4700},
      {"scan E0h with a character: the character", {{0x0D, 0xE0, EXT}}, 13},
      {"scan E0h without one, then the key", {{0x00, 0xE0, EXT}, {0x00, 0x4B, FINAL}}, 0x4B00},
      {"character E0h of the code page", {{0xE0, 0x00, FINAL}}, 0xE0},
      {"scan E0h unmarked: the character", {{0x2F, 0xE0, FINAL}}, '/'},
  };
  for (const auto &c : cases) {
    // All records go in before the single read: a prefix that gave a code of its own would come
    // back here in place of the key's.
    for (const Record &r : c.records) os2_kbd_inject(r.ch, r.scan, r.status);
    EXPECT_EQ(con_read_key(), c.code) << c.name;
  }
  // Through the ring as well, and nothing is left over.
  os2_kbd_inject(0xE0, 0x00, EXT);
  os2_kbd_inject(0x00, 0x53, FINAL);
  EXPECT_EQ(con_next_key(), 0x5300);
  EXPECT_EQ(con_event_pending(), 0);
}

TEST_F(Os2Layer, TheClockRunsOnAcrossDaysAndCountsEveryMonthAsThirtyOneDays) {
  struct {
    const char *name;
    int year, month, day, hour, minute, second, hundredths;
    int hold;
    std::vector<int> codes;
  } cases[] = {
      {"across midnight into a new month", 2024, 3, 31, 23, 59, 59, 90, 20,
       {251, 255, 249, 253, 255}},
      // 30 April and 1 May lie 31 counted days apart: the click deadline has passed.
      {"out of a month of thirty days", 2024, 4, 30, 23, 59, 59, 90, 20,
       {251, 255, 252, 249, 255}},
  };
  for (const auto &c : cases) {
    os2_test_build().reset(80, 25);
    con_open();
    memhost_set_date(c.year, c.month, c.day);
    memhost_set_time(c.hour, c.minute, c.second, c.hundredths);
    memhost_mouse(1, 4, 4);
    // Twenty hundredths take 23:59:59.90 to 00:00:00.10 of the next day. Counted as 20, that is a
    // click, 253; past the deadline the unchanged poll gives held, 252, and no click follows.
    memhost_advance(c.hold);
    memhost_hold();
    memhost_mouse(0, 4, 4);
    memhost_key(27, 1);
    std::vector<int> codes;
    // Escape ends the script and stays out of the list.
    for (int code = 0; (code = con_next_key()) != 27;) codes.push_back(code);
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

}  // namespace
