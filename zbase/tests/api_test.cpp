// The library frame: start-up, error texts, the choice of a format by type, and the
// handle checks.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "zbase/formats.h"
#include "zbase/zbase.h"

namespace {

// The cases sit on both sides of the accepted range, 2 to 49. 0xEEEE is a marker that shows
// whether the version fields were written; the return value, shareResident and the default zone
// must come out the same for refused requests too.
TEST(ZbapiStartup, FillsVersionOnlyForKnownRequests) {
  struct Case {
    uint16_t required;
    bool filled;
  } cases[] = {{0, false}, {1, false}, {2, true}, {49, true}, {50, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.required);
    ZbapiInfo info{c.required, 2, 0xEEEE, 0xEEEE, 0xEEEE};
    EXPECT_EQ(ZbapiStartup(&info), 0);
    EXPECT_EQ(info.shareResident, 1);
    EXPECT_EQ(zbapiSettings.defaultZone, 2);
    EXPECT_EQ(info.version, c.filled ? 2 : 0xEEEE) << c.required;
    EXPECT_EQ(info.subVersion, c.filled ? 0x252 : 0xEEEE) << c.required;
  }
  EXPECT_EQ(ZbapiShutdown(), 0);
}

// Runs in the child process of the death test below. By default SIGALRM would end the process, so
// reaching the exit call shows that a handler is in place.
[[noreturn]] void startAndExit() {
  ZbapiInfo info{2, 1, 0, 0, 0};
  ZbapiStartup(&info);
  ZbapiStartup(&info);  // a second start registers no second hook
  raise(SIGALRM);       // the empty handler keeps the alarm from ending the process
  std::exit(3);
}

TEST(ZbapiStartup, ExitHookRunsAtExitWithoutShutdown) {
  // The statement runs in a child, so its exit does not end the test program. Status 3 shows that
  // the exit handlers ran through without a crash or a different status; the empty pattern accepts
  // any error output.
  EXPECT_EXIT(startAndExit(), ::testing::ExitedWithCode(3), "");
}

// 15 is the last code with a text of its own here; 16 and the largest 16-bit value both get the
// general one.
TEST(ZbapiErrorText, FixedTexts) {
  EXPECT_STREQ(ZbapiErrorText(0), "No error");
  EXPECT_STREQ(ZbapiErrorText(7), "Couldn't close - messages still open");
  EXPECT_STREQ(ZbapiErrorText(10), "Access denied (can't write to read-only, etc)");
  EXPECT_STREQ(ZbapiErrorText(15), "Internal program error");
  EXPECT_STREQ(ZbapiErrorText(16), "Unknown error");
  EXPECT_STREQ(ZbapiErrorText(65535), "Unknown error");
}

// A null date leaves only the three numbers to compare; a date that is given must match as well.
TEST(ZbapiVersion, MatchesOnlyThisBuild) {
  EXPECT_STREQ(ZbapiBuildDate(), "2023-02-24");
  EXPECT_TRUE(ZbapiVersionMatches(2, 5, 2, nullptr));
  EXPECT_TRUE(ZbapiVersionMatches(2, 5, 2, "2023-02-24"));
  EXPECT_FALSE(ZbapiVersionMatches(2, 5, 2, "2023-02-25"));
  EXPECT_FALSE(ZbapiVersionMatches(2, 5, 3, nullptr));
}

// All of these return null, but the error tells them apart: the Hudson type, with or without the
// echo flag, resets it to 0, while the unknown types set 6. The 99 stored before each call exposes
// an error that was never written.
TEST(OpenAreaOfType, RefusesTypesWithoutAFormat) {
  struct Case {
    uint32_t type;
    uint16_t error;
  } cases[] = {{AREATYPE_HUDSON, 0}, {AREATYPE_HUDSON | AREATYPE_ECHO, 0}, {3, 6}, {0x10, 6}, {0, 6}};
  for (const Case &c : cases) {
    zbapiLastError = 99;
    EXPECT_EQ(OpenAreaOfType("/tmp/whatever", AREAMODE_EXISTING, c.type), nullptr);
    EXPECT_EQ(zbapiLastError, c.error) << c.type;
  }
  EXPECT_EQ(OpenAreaOfType(nullptr, AREAMODE_EXISTING, AREATYPE_MSG), nullptr);
  EXPECT_EQ(zbapiLastError, 13);
  // An empty name is refused like a null one, even in the mode that would create the area.
  EXPECT_EQ(OpenAreaOfType("", AREAMODE_CREATE, AREATYPE_MSG), nullptr);
  EXPECT_EQ(zbapiLastError, 13);
}

TEST(DeleteAreaOfType, NullNameAndOtherTypes) {
  EXPECT_EQ(DeleteAreaOfType(nullptr, AREATYPE_MSG), 0);
  EXPECT_EQ(DeleteAreaOfType("/tmp/x", AREATYPE_HUDSON), 1);
  EXPECT_EQ(AreaOfTypeExists(AREATYPE_HUDSON, "/nonexistent"), 1);
  EXPECT_EQ(AreaOfTypeExists(AREATYPE_MSG, "/nonexistent/dir"), 0);
  EXPECT_EQ(AreaOfTypeExists(AREATYPE_MSG, "/tmp"), 1);
}

TEST(HandleChecks, RefuseNullForeignAndStaleHandles) {
  zbapiLastError = 0;
  EXPECT_TRUE(BadAreaHandle(nullptr));
  EXPECT_EQ(zbapiLastError, 1);
  AreaHandle forged{};
  forged.id = AREA_HANDLE_ID;  // the right id word is not enough
  zbapiLastError = 0;
  EXPECT_TRUE(BadAreaHandle(&forged));
  EXPECT_EQ(zbapiLastError, 1);
  // A message handle with the right id word is still refused, as neither it nor its area was ever
  // registered.
  MsgHandle msg{&forged, MSG_HANDLE_ID};
  EXPECT_TRUE(BadMsgHandle(&msg));
  zbapiLastError = 0;
  EXPECT_TRUE(BadNullArg(nullptr));
  EXPECT_EQ(zbapiLastError, 6);
  EXPECT_FALSE(BadNullArg(&msg));
}

// Many handles live at once, given back out of order: exactly those still registered
// pass the check, whatever their order of registering and releasing.
TEST(HandleChecks, ManyHandlesReleasedOutOfOrder) {
  static const AreaOps kNoOps{};
  AreaHandle *area = zbNewAreaHandle(&kNoOps, nullptr);
  ASSERT_NE(area, nullptr);
  std::vector<MsgHandle> msgs(3000);
  std::vector<bool> live(msgs.size(), true);
  for (MsgHandle &m : msgs) zbRegisterMsg(&m, area);
  // Compares every handle with live, the test's own record of what is registered. A failed
  // ASSERT_EQ leaves only this lambda, not the whole test.
  auto check = [&](const char *phase) {
    for (size_t k = 0; k < msgs.size(); ++k)
      ASSERT_EQ(BadMsgHandle(&msgs[k]), !live[k]) << phase << ", handle " << k;
  };
  check("all registered");
  for (size_t step : {7u, 3u, 2u}) {
    for (size_t k = 0; k < msgs.size(); k += step) {
      // The steps overlap: handle 21 goes in the round of 7 and comes up again in the round of 3,
      // where it must not be released twice.
      if (!live[k]) continue;
      zbUnregisterMsg(&msgs[k]);
      live[k] = false;
    }
    check(("every " + std::to_string(step) + " released").c_str());
  }
  // Only released handles come back: 10 went in the round of 2 and is registered again, while 5
  // was never released and is skipped.
  for (size_t k = 0; k < msgs.size(); k += 5) {
    if (live[k]) continue;
    zbRegisterMsg(&msgs[k], area);
    live[k] = true;
  }
  check("some registered again");
  // Counts down from 2999 to 0; testing before the decrement keeps the unsigned index from
  // wrapping inside the body.
  for (size_t k = msgs.size(); k-- > 0;)
    if (live[k]) zbUnregisterMsg(&msgs[k]);
  live.assign(msgs.size(), false);
  check("all released");
  zbFreeAreaHandle(area);
  EXPECT_TRUE(BadAreaHandle(area));
}

}  // namespace
