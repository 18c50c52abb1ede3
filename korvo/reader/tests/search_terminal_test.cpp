// Both builds under tmux on a scratch copy of the demo tree: a text search (Alt-F) for a
// word that stands in one message shows that message with the word's line; the user's
// mail in the current area (p) and the personal mail scan across areas (Alt-P) show the
// messages to the demo user.
#include <gtest/gtest.h>

#include <string>

#include "korvo/core/platwords.h"
#include "korvo/reader/tests/readerfix.h"
#include "testsupport/casename.h"
#include "testsupport/tmux.h"

namespace {

struct Program {
  const char *name;  // in build/bin
  const PlatformWords *words;
};
const Program programs[] = {{"korvo", &korvo_words}, {"korvo2e", &korvo2_words}};

class SearchTerminal : public ::testing::TestWithParam<Program> {
 protected:
  void SetUp() override {
    if (!Tmux::available()) GTEST_SKIP() << "tmux is missing";
    tree = tmux.dir() + "/demo";
    std::string out;
    ASSERT_EQ(run_capture("cp -a '" + demo_tree() + "' '" + tree + "'", out), 0)
        << "the demo tree is missing: build the target korvo_demo_tree";
  }
  std::string command() const {
    return "cd '" + tree + "' && env TERM=tmux-256color LANG=C.UTF-8 '" FTN_BIN_DIR "/" +
           std::string(GetParam().name) + "'";
  }
  // From the start-up window through the picker into the area typed.
  bool open_area(const std::string &typed, const std::string &subject) {
    if (!tmux.wait_for("Press a key to continue")) return false;
    tmux.send("Enter");
    if (!tmux.wait_for(">>Pick New Area:")) return false;
    tmux.send(typed, true);
    tmux.send("Enter");
    return tmux.wait_for(subject);
  }
  void leave() {
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
    tmux.send("Escape");
    ASSERT_TRUE(tmux.wait_for(GetParam().words->exit_question)) << tmux.capture();
    tmux.send("Enter");
    EXPECT_EQ(tmux.wait_exit(), 0) << tmux.capture();
  }

  Tmux tmux;
  std::string tree;
};

INSTANTIATE_TEST_SUITE_P(Programs, SearchTerminal, ::testing::ValuesIn(programs), NamedBy<&Program::name>());

TEST_P(SearchTerminal, TextSearchAndPersonalMail) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(open_area("demo", "Subj : Hello")) << tmux.capture();
  tmux.send("M-f");
  ASSERT_TRUE(tmux.wait_for("Keyword Search (message header and text)")) << tmux.capture();
  tmux.send("PROMISED", true);
  tmux.send("Enter");
  // The fourth message, drawn from the line that holds the word.
  ASSERT_TRUE(tmux.wait_for("Subj : A small file, uuencoded")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("4 of 32")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("Here is the small file I promised, uuencoded:")) << tmux.capture();

  // From there p finds message 7 of the area, to the demo user.
  tmux.send("p");
  ASSERT_TRUE(tmux.wait_for("Subj : A question for the demo sysop")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("7 of 32")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("Demo Sysop, how do you like the new point?")) << tmux.capture();

  // The personal mail scan (Alt-P) from the first message of Netmail: its third is to the
  // demo user.
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
  tmux.send("netmail", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("1 of 4")) << tmux.capture();
  tmux.send("M-p");
  ASSERT_TRUE(tmux.wait_for("3 of 4")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("Subj : Re: Welcome to the demo point")) << tmux.capture();
  EXPECT_TRUE(tmux.wait_for("To   : Demo Sysop")) << tmux.capture();
  leave();
}

}  // namespace
