// Writing mail on a real terminal under tmux, both builds, on a scratch copy of the demo
// tree with the internal editor: a netmail to a node the nodelist finds, and a reply that
// quotes the JAM echo's news. The peers then read what was written: crashmail scans the
// netmail into a packet, the JAM peer serves the reply. The exit status says both kinds
// of mail were written.
#include <gtest/gtest.h>

#include <string>

#include "korvo/reader/tests/composepeer.h"
#include "korvo/reader/tests/demoterm.h"

namespace {

class ComposeTerminal : public DemoTerminal {};
INSTANTIATE_TEST_SUITE_P(Programs, ComposeTerminal, READER_PROGRAMS);

TEST_P(ComposeTerminal, ANetmailThroughTheNodelistAndAQuotingReplyInJam) {
  ASSERT_TRUE(tmux.start(command()));
  ASSERT_TRUE(to_picker()) << tmux.capture();
  tmux.send("netmail", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : Welcome to the demo point")) << tmux.capture();
  // Alt-E opens the header dialog of a new message: the message shown goes.
  tmux.send("M-e");
  ASSERT_TRUE(tmux.wait_text_gone("Subj : Welcome to the demo point")) << tmux.capture();

  // The recipient typed in small letters; the nodelist's entry is offered and taken.
  tmux.send("olga smirnova", true);
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("Olga Smirnova at 2:463/68 found, change?")) << tmux.capture();
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("To   : Olga Smirnova, 2:463/68")) << tmux.capture();
  tmux.send("Enter");  // the address as found
  tmux.send("Routing test", true);
  tmux.send("Enter");
  tmux.send("Enter");  // the attributes as they are
  ASSERT_TRUE(tmux.wait_for("Hello Olga!")) << tmux.capture();
  tmux.send("Is mail for zone 1 still routed through you?", true);
  tmux.send("Enter");
  tmux.send("M-s");
  ASSERT_TRUE(tmux.wait_for("Subj : Welcome to the demo point")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();

  // The JAM echo (above the last line of the list) opens at its news; Alt-Q quotes it.
  tmux.send("End Up Enter");
  ASSERT_TRUE(tmux.wait_for("Subj : JAM base news")) << tmux.capture();
  tmux.send("M-q");
  ASSERT_TRUE(tmux.wait_for("To   : Ivan Petrov")) << tmux.capture();
  tmux.send("Enter");
  tmux.send("Enter");
  tmux.send("Enter");
  ASSERT_TRUE(tmux.wait_for("DS> JAM echo message 1.")) << tmux.capture();
  tmux.send("M-s");
  ASSERT_TRUE(tmux.wait_for("Subj : JAM base news")) << tmux.capture();
  tmux.send("Escape");
  ASSERT_TRUE(tmux.wait_for(">>Pick New Area:")) << tmux.capture();
  leave_reader();
  EXPECT_EQ(tmux.wait_exit(), 3) << tmux.capture();

  peers::PackedMsg packed;
  const PeerResult scanned = scan_netmail(tree + "/msg/netmail/5.msg", tmux.dir(), &packed);
  if (!scanned.absent) {
    ASSERT_TRUE(scanned.ok) << scanned.why;
    EXPECT_EQ(packed.to, "Olga Smirnova");
    EXPECT_EQ(packed.from, "Demo Sysop");
    EXPECT_EQ(packed.subject, "Routing test");
    EXPECT_EQ(packed.destNet, 463);
    EXPECT_EQ(packed.destNode, 68);
    for (const char *want : {"\1FMPT 7\r", "\1MSGID: 2:5020/1001.7 ", "Is mail for zone 1 still routed through you?\r"})
      EXPECT_NE(packed.text.find(want), std::string::npos) << want << "\n" << packed.text;
  }

  // The original's MSGID, as the demo generator gave it, is the reply's REPLY id.
  std::string head, body;
  EXPECT_PEER_RAN(serve_jam_message(tree + "/jam/jamecho", tmux.dir(), 6, &head, &body));
  for (const std::string &want :
       {std::string("X-JAM-From: Demo Sysop\n"), std::string("X-JAM-To: Ivan Petrov\n"),
        std::string("Subject: JAM base news\n"), std::string("X-JAM-REPLYID: 2:5020/100 6a0f012d\n")})
    EXPECT_NE(head.find(want), std::string::npos) << want << "\n" << head;
  for (const char *want : {"\n  DS> JAM echo message 1. Nothing much to say.\n", "\n--- korvo",
                           "\n  * Origin: Korvo demo point, somewhere in the net (2:5020/1001.7)\n"})
    EXPECT_NE(body.find(want), std::string::npos) << want << "\n" << body;
  if (scanned.absent) GTEST_SKIP() << scanned.why;
}

}  // namespace
