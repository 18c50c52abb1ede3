// The key-code display: its lines for keys with and without a character, control keys
// echoed as their glyphs, 'q' ending it; and on a real terminal under tmux, where its lines
// must stay on the terminal's own screen.
#include <gtest/gtest.h>

#include <string>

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

// The programs' -k on the terminal: parameter the program's name.
class KeyCodesTerminal : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
  }
  Tmux tmux_;
};

TEST_P(KeyCodesTerminal, LinesStayOnTheTerminalScreen) {
  ASSERT_TRUE(tmux_.start("env TERM=tmux-256color LANG=C.UTF-8 '" FTN_BIN_DIR "/" +
                          std::string(GetParam()) + "' -k"));
  ASSERT_TRUE(tmux_.wait_for("or 'q' (lowercase 'Q') to exit.")) << tmux_.capture();
  EXPECT_EQ(tmux_.display("#{alternate_on}"), "0");
  tmux_.send("a");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x0061 (a)")) << tmux_.capture();
  tmux_.send("M-x");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x2d00")) << tmux_.capture();
  tmux_.send("C-a");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x0001 (\u263A)")) << tmux_.capture();
  tmux_.send("F1");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x3b00")) << tmux_.capture();
  tmux_.send("Escape");
  ASSERT_TRUE(tmux_.wait_for("Key: 0x001b (\u2190)")) << tmux_.capture();
  tmux_.send("q");
  EXPECT_EQ(tmux_.wait_exit(), 0) << tmux_.capture();
  // Everything it printed is still there, one key a line, after it ended.
  const std::string screen = tmux_.capture();
  size_t at = 0;
  for (const char *line : {"Displaying keyboard scan codes in hexadecimal form.", "Key: 0x0061 (a)",
                           "Key: 0x2d00", "Key: 0x0001 (\u263A)", "Key: 0x3b00",
                           "Key: 0x001b (\u2190)", "Key: 0x0071 (q)", "[exit status 0]"}) {
    at = screen.find(std::string(line) + "\n", at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << screen;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, KeyCodesTerminal, ::testing::Values("korvo", "korvo2e"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
