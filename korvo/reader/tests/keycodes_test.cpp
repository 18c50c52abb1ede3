// The key-code display: its lines for keys with and without a character, control keys
// echoed as their glyphs, 'q' ending it; and on a real terminal under tmux, where its lines
// must stay on the terminal's own screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "hostemu/memhost.h"
#include "korvo/reader/keycodes.h"
#include "korvo/ui/tests/fixture.h"
#include "testsupport/tmux.h"

namespace {

using KeyCodes = UiTest;

const std::string HEADING =
    "Displaying keyboard scan codes in hexadecimal form.\n"
    "Press any key or key combination, or 'q' (lowercase 'Q') to exit.\n";

TEST_P(KeyCodes, OneLinePerKeyUntilQ) {
  // The job leaves the pointer hidden as it closes the console: the build's own table, not
  // the recording one that wants every hide matched.
  ui_platform = nullptr;
  for (int key : {int{'a'}, 0x2D00, 1, 13, 27, 0xE1, int{'q'}, int{'z'}}) memhost_keycode(key);
  testing::internal::CaptureStdout();
  EXPECT_EQ(show_key_codes(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            HEADING +
                "Key: 0x0061 (a)\n"
                "Key: 0x2d00\n"
                "Key: 0x0001 (\u263A)\n"
                "Key: 0x000d (\u266A)\n"
                "Key: 0x001b (\u2190)\n"
                "Key: 0x00e1 (\u00DF)\n"
                "Key: 0x0071 (q)\n");
  EXPECT_EQ(memhost_script_left(), 1u);  // 'z' is never read
}

INSTANTIATE_TEST_SUITE_P(Builds, KeyCodes, BOTH_BUILDS, build_name);

class KeyCodesTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is missing";
  }
  void keys(const std::string &names) { tmux_.run("send-keys -t t " + names); }
  Tmux tmux_;
};

TEST_F(KeyCodesTerminal, LinesStayOnTheTerminalScreen) {
  // A shell stays behind the program, so that the pane keeps what it printed and its status.
  ASSERT_EQ(tmux_.run("new-session -d -s t -x 80 -y 25 \"env TERM=tmux-256color LANG=C.UTF-8 '" +
                      std::string(KEYSPROG_BIN) + "'; echo rc=\\$?; sleep 30\""),
            0);
  ASSERT_TRUE(tmux_.wait_for("or 'q' (lowercase 'Q') to exit.")) << tmux_.capture(false);
  EXPECT_EQ(tmux_.display("#{alternate_on}"), "0");
  keys("a");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x0061 (a)")) << tmux_.capture(false);
  keys("M-x");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x2d00")) << tmux_.capture(false);
  keys("C-a");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x0001 (\u263A)")) << tmux_.capture(false);
  keys("Escape");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x001b (\u2190)")) << tmux_.capture(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  keys("q");
  ASSERT_TRUE(tmux_.wait_for("rc=0")) << tmux_.capture(false);
  // Everything it printed is still there, one key a line, after it ended.
  const std::string screen = tmux_.capture(false);
  size_t at = 0;
  for (const char *line : {"Displaying keyboard scan codes in hexadecimal form.", "Key: 0x0061 (a)",
                           "Key: 0x2d00", "Key: 0x0001 (\u263A)", "Key: 0x001b (\u2190)",
                           "Key: 0x0071 (q)", "rc=0"}) {
    at = screen.find(std::string(line) + "\n", at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << screen;
  }
}

}  // namespace
