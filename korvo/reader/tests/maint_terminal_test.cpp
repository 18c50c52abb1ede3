// Keeping mail in order on a real terminal under tmux, both builds, on a scratch copy of
// the demo tree: three messages of the Squish echo marked in the message list and moved
// to the JAM echo (there afterwards, gone from where they were), and a file request made
// from the message that lists files, found as a netmail in the netmail area.
#include <gtest/gtest.h>

#include <string>

#include "korvo/reader/tests/demoterm.h"

namespace {

class MaintTerminal : public DemoTerminal {
 protected:
  // Back to the area picker.
  bool back_to_picker() {
    tmux.send("Escape");
    return tmux.wait_for(">>Pick New Area:");
  }
};

INSTANTIATE_TEST_SUITE_P(Programs, MaintTerminal, READER_PROGRAMS);

TEST_P(MaintTerminal, MarkedMessagesMoveToJamAndAListingBecomesAFileRequest) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(tmux.wait_for("Press a key to continue")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
  ASSERT_TRUE(enter_area("demo echo", "Subj : ")) << tmux.capture();

  // The list from its first message: three marked, moved to the JAM echo.
  tmux.send("M-l");
  ASSERT_TRUE(tmux.wait_for("Msg")) << tmux.capture();
  tmux.send("Home");
  ASSERT_TRUE(tmux.wait_for("    1  Ivan Petrov     All             Hello")) << tmux.capture();
  tmux.send("Space Space Space");
  ASSERT_TRUE(tmux.wait_for("    3 \u25ba")) << tmux.capture();
  tmux.send("M-m");
  ASSERT_TRUE(tmux.wait_for("Move Message(s)")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("Move To Area")) << tmux.capture();
  tmux.send("JAM E", true);
  tmux.send("Enter");
  // The originals are gone: the fourth message comes first.
  ASSERT_TRUE(tmux.wait_for("    1  Olga Smirnova   All             A small file, uuencoded")) << tmux.capture();
  EXPECT_FALSE(tmux.capture().find("The long one") != std::string::npos) << tmux.capture();

  // The listing, now the second: Ctrl-F offers its files; the first is requested.
  tmux.send("Down Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : Files available for request")) << tmux.capture();
  tmux.send("C-f");
  ASSERT_TRUE(tmux.wait_for(" File Request from Boris Hub, 2:5020/100 ")) << tmux.capture();
  tmux.send("Space Enter");
  ASSERT_TRUE(tmux.wait_text_gone(" File Request from ")) << tmux.capture();

  // In the JAM echo the moved messages follow its own five.
  ASSERT_TRUE(back_to_picker()) << tmux.capture();
  tmux.send("End Up Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : ")) << tmux.capture();
  tmux.send("M-l");
  ASSERT_TRUE(tmux.wait_for("Msg")) << tmux.capture();
  tmux.send("End Up Up");  // End puts the last on the first row
  ASSERT_TRUE(tmux.wait_for("    6  Ivan Petrov     All             Hello")) << tmux.capture();
  const std::string jam = tmux.capture();
  EXPECT_NE(jam.find("    8  Ivan Petrov     All             The long one"), std::string::npos) << jam;
  EXPECT_NE(jam.find("    7  Olga Smirnova   Ivan Petrov     Re: Hello"), std::string::npos) << jam;
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_text_gone("Msg   From")) << tmux.capture();

  // The request waits in the netmail area, to the listing's author.
  ASSERT_TRUE(back_to_picker()) << tmux.capture();
  ASSERT_TRUE(enter_area("netmail", "Subj : ")) << tmux.capture();
  tmux.send("M-l");
  ASSERT_TRUE(tmux.wait_for("Msg")) << tmux.capture();
  tmux.send("End");
  ASSERT_TRUE(tmux.wait_for("    5  Demo Sysop      Boris Hub       DEMOPNT.ZIP")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : DEMOPNT.ZIP")) << tmux.capture();

  ASSERT_TRUE(back_to_picker()) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(GetParam().words->exit_question)) << tmux.capture();
  tmux.send("Enter");
  EXPECT_NE(tmux.wait_exit(), -1) << tmux.capture();
}

}  // namespace
