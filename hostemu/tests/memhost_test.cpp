// The in-memory host: script order, the fake clock, and failing instead of hanging.
#include "hostemu/memhost.h"

#include <gtest/gtest.h>

namespace {

TEST(MemHost, ScriptStepsGoToTheirTakers) {
  memhost_reset();
  const HostConsole *h = host_current();
  ASSERT_EQ(h, &memHost);
  h->mouse_enable(1);
  memhost_mouse(1, 3, 4);
  memhost_key('a', 0x1E);
  memhost_advance(250);
  memhost_hold();
  memhost_mouse(0, 3, 4);
  // A key does not pass a mouse step ahead of it.
  EXPECT_FALSE(h->key_ready());
  HostMouse m = h->mouse_poll();
  EXPECT_EQ(m.buttons, 1);
  EXPECT_EQ(m.x, 3);
  EXPECT_TRUE(h->key_ready());
  EXPECT_EQ(h->read_key().ch, 'a');
  // Time passes as soon as input is looked at; the hold keeps the button down one poll.
  EXPECT_EQ(h->mouse_poll().buttons, 1);
  HostTime t = h->now();
  EXPECT_EQ(t.hour, 12);
  EXPECT_EQ(t.second, 2);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(h->mouse_poll().buttons, 0);
  EXPECT_EQ(memhost_script_left(), 0u);
}

TEST(MemHost, RunningDryFailsWithTheScreen) {
  memhost_reset(4, 1);
  HostCell cells[4] = {{'o', 7}, {'k', 7}, {0xC9, 0x1F}, {' ', 7}};
  memHost.present(cells, 4, 1, 0, 0, 1, 6, 7);
  try {
    memHost.read_key();
    FAIL() << "read_key returned on an empty script";
  } catch (const MemHostDry &e) {
    std::string what = e.what();
    EXPECT_NE(what.find("run dry"), std::string::npos);
    EXPECT_NE(what.find("ok\xe2\x95\x94"), std::string::npos) << what;
    EXPECT_NE(what.find("07071F07"), std::string::npos) << what;
  }
  EXPECT_THROW(memHost.wait_input(10), MemHostDry);
  memHost.mouse_enable(1);
  memhost_mouse(1, 0, 0);
  EXPECT_THROW(memHost.read_key(), MemHostDry);  // a key is awaited, a mouse step is next
}

TEST(MemHost, WaitingWithoutTakingInputFails) {
  memhost_reset();
  memhost_key('x', 0x2D);
  EXPECT_THROW(
      {
        for (;;) memHost.wait_input(10);
      },
      MemHostDry);
}

TEST(MemHost, ResizeAndCheckpointHappenInOrder) {
  memhost_reset();
  int seen_cols = 0;
  memhost_resize(100, 40);
  memhost_checkpoint([&] {
    int c, r;
    memHost.size(&c, &r);
    seen_cols = c;
  });
  memhost_text("hi");
  EXPECT_TRUE(memHost.key_ready());
  EXPECT_EQ(seen_cols, 100);
  EXPECT_EQ(memHost.resized(), 1);
  EXPECT_EQ(memHost.resized(), 0);
  HostKey k = memHost.read_key();
  EXPECT_EQ(k.ch, 'h');
  EXPECT_EQ(k.scan, 0x23);
}

TEST(MemHost, ClockWrapsAtMidnightIntoTheNextDay) {
  memhost_reset();
  memhost_set_date(2024, 2, 29);
  memhost_set_time(23, 59, 59, 99);
  memhost_advance(2);
  memhost_key('q', 0x10);
  memHost.key_ready();
  HostTime t = memHost.now();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 1);
  EXPECT_EQ(t.year, 2024);
  EXPECT_EQ(t.month, 3);
  EXPECT_EQ(t.day, 1);
}

TEST(MemHost, SleepsLetTimePassAndEndlessSleepingFails) {
  memhost_reset();
  memhost_set_time(10, 0, 0, 0);
  memHost.sleep(1234);
  HostTime t = memHost.now();
  EXPECT_EQ(t.second, 1);
  EXPECT_EQ(t.hundredths, 23);
  EXPECT_EQ(memhost_counts().sleeps, 1);
  EXPECT_EQ(memhost_counts().slept_ms, 1234);
  // A pause with nothing left to read is no failure; sleeping for ever is.
  EXPECT_THROW(
      for (;;) memHost.sleep(1), MemHostDry);
}

}  // namespace
