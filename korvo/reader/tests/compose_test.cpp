// Writing mail on the in-memory PC over the demo tree: a new netmail whose recipient the
// nodelist finds, a quoting reply in JAM that quotes a quoted paragraph again, the compose
// commands as a table against one original, a message given up in the header or in the
// editor, numbering in an empty echo area, an answer in another area, the change of a
// stored message, and the external editor's round trip with the terminal handed over.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/editor.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/template.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/compose.h"
#include "korvo/reader/display.h"
#include "korvo/reader/exportdlg.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/tests/composepeer.h"
#include "korvo/reader/tests/readerfix.h"
#include "testsupport/files.h"

namespace {

enum : int { ALT_S = 0x1F00, ALT_I = 0x1700, ALT_W = 0x1100 };

class ComposeTest : public ReaderTest {
 protected:
  void TearDown() override {
    editor_hooks = default_editor_hooks;
    requote_hook = nullptr;
    ReaderTest::TearDown();
  }
  // The demo tree with the reader's screen and its hooks, the area open at position.
  AreaRec *demo_at(const std::string &tag, int32_t position, const std::string &extra = "") {
    load_demo(extra);
    screen_up();
    install_screen_hooks();
    AreaRec *area = open_tagged(tag);
    area->current = position;
    read_current();
    return area;
  }
  static void read_current() {
    current_msg = discard_message(current_msg);
    current_msg = read_message(static_cast<uint32_t>(current_area()->current));
  }
  static void keys(std::initializer_list<int> codes) {
    for (int c : codes) memhost_keycode(c);
  }
  // Enter through the header from the recipient's name to the end of the attributes.
  static void accept_header() { keys({KEY_ENTER, KEY_ENTER, KEY_ENTER}); }
};
INSTANTIATE_TEST_SUITE_P(Builds, ComposeTest, BOTH_BUILDS, build_name);

// A message of the current area as stored, every control line included.
MsgRec *stored(uint32_t position) {
  const int mark = mark_on_read;
  mark_on_read = 0;
  raw_read_flag = 1;
  MsgRec *m = read_message(position);
  mark_on_read = mark;
  return m;
}

std::string joined(const MsgRec *m) {
  std::string text;
  for (const std::string &l : lines_of(m)) text += l;
  return text;
}

bool has_line(const MsgRec *m, const std::string &line) {
  for (const std::string &l : lines_of(m))
    if (l == line) return true;
  return false;
}

std::string field(const char *text) { return text ? text : "(null)"; }

void replace_setting(int word, const char *text) {
  std::free(reader_settings->word[word]);
  reader_settings->word[word] = checked_strdup(text);
}

TEST_P(ComposeTest, NewNetmailFindsItsRecipientInTheNodelist) {
  AreaRec *area = demo_at("Netmail", 1);
  // Typed in small letters: the nodelist's spelling is offered and taken.
  memhost_text("olga smirnova");
  memhost_keycode(KEY_ENTER);
  std::string box;
  memhost_checkpoint([&] { box = screen_dump(); });
  memhost_keycode(KEY_ENTER);  // Yes
  std::string to_row;
  memhost_checkpoint([&] { to_row = row(2, 8, 32); });
  memhost_keycode(KEY_ENTER);  // the address as found
  memhost_text("Routing test");
  keys({KEY_ENTER, KEY_ENTER});
  memhost_text("Is mail for zone 1 still routed through you?");
  memhost_keycode(ALT_S);
  cmd_newmsg();
  EXPECT_NE(box.find("Olga Smirnova at 2:463/68 found, change?"), std::string::npos) << box;
  EXPECT_EQ(to_row, "Olga Smirnova, 2:463/68         ");
  ASSERT_EQ(area->count, 5);
  EXPECT_EQ(area->current, 1);
  EXPECT_TRUE(area->flags & AREA_WRITTEN);
  EXPECT_EQ(current_msg, nullptr);
  MsgRec *m = stored(5);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->to), "Olga Smirnova");
  EXPECT_EQ(field(m->from), "Demo Sysop");
  EXPECT_EQ(field(m->subject), "Routing test");
  EXPECT_EQ(m->destination.net, 463);
  EXPECT_EQ(m->destination.node, 68);
  EXPECT_TRUE(m->attributes & MSG_PRIVATE);
  EXPECT_TRUE(m->attributes & MSG_LOCAL);
  const std::string text = joined(m);
  // The control lines in their order (no INTL within the user's zone), then the user's
  // line before the template's.
  const size_t fmpt = text.find("\1FMPT 7\n"), msgid = text.find("\1MSGID: 2:5020/1001.7 "),
               pid = text.find("\1PID: "), typed = text.find("Is mail for zone 1");
  EXPECT_EQ(text.find("\1INTL"), std::string::npos) << text;
  EXPECT_EQ(fmpt, 0u) << text;
  EXPECT_LT(fmpt, msgid) << text;
  EXPECT_LT(msgid, pid) << text;
  EXPECT_LT(pid, typed) << text;
  EXPECT_NE(text.find("Is mail for zone 1 still routed through you?Hello Olga!\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Regards,\nDemo\n"), std::string::npos) << text;
  release_message(m);

  peers::PackedMsg packed;
  EXPECT_PEER_RAN(scan_netmail(dir.path("msg/netmail/5.msg"), dir.path("peer"), &packed));
  EXPECT_EQ(packed.to, "Olga Smirnova");
  EXPECT_EQ(packed.from, "Demo Sysop");
  EXPECT_EQ(packed.subject, "Routing test");
  EXPECT_EQ(packed.destNet, 463);
  EXPECT_EQ(packed.destNode, 68);
  for (const char *want : {"\1FMPT 7\r", "\1MSGID: 2:5020/1001.7 ", "Is mail for zone 1 still routed through you?",
                           "Regards,\rDemo\r"})
    EXPECT_NE(packed.text.find(want), std::string::npos) << want << "\n" << packed.text;
}

TEST_P(ComposeTest, QuotedReplyInJamQuotesAQuotedParagraphAgain) {
  AreaRec *area = demo_at("JAM.ECHO", 2);
  const std::string original_id = field(current_msg->message_id);
  accept_header();
  memhost_keycode(ALT_S);
  cmd_quote();
  ASSERT_EQ(area->count, 6);
  EXPECT_EQ(area->current, 2);
  MsgRec *m = stored(6);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->to), "Olga Smirnova");
  EXPECT_EQ(field(m->subject), "Re: JAM base news");
  EXPECT_EQ(m->reply_to, 2u);
  const std::string text = joined(m);
  EXPECT_NE(text.find("\1REPLY: " + original_id + "\n"), std::string::npos) << text;
  // The quoted paragraph of two lines is one again, a level deeper; the author's own lines
  // get the prefix and flow into one paragraph; the original's trailer is quoted harmless,
  // and the reply gets its own.
  for (const std::string &want :
       {std::string("Hello Olga!\n"), std::string(" In a message of 05 Jan 26, Olga Smirnova wrote to All:\n"),
        std::string(" IP>> JAM echo message 1. Nothing much to say.\n"),
        std::string(" DS> JAM echo message 2. Nothing much to say.\n"),
        std::string(" DS> -+- Tinker 1.2 + Origin: Northern Station (2:463/68)\n"), std::string("Regards,\nDemo\n")})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("IP> to say."), std::string::npos) << text;
  const size_t tear = text.rfind("\n--- "), origin = text.rfind(" * Origin: Korvo demo point");
  ASSERT_NE(tear, std::string::npos) << text;
  EXPECT_LT(tear, origin) << text;
  EXPECT_NE(text.find("(2:5020/1001.7)", origin), std::string::npos) << text;
  release_message(m);

  std::string head, body;
  EXPECT_PEER_RAN(serve_jam_message(dir.path("jam/jamecho"), dir.path("peer"), 6, &head, &body));
  for (const std::string &want : {std::string("X-JAM-From: Demo Sysop\n"), std::string("X-JAM-To: Olga Smirnova\n"),
                                  std::string("Subject: Re: JAM base news\n"), "X-JAM-REPLYID: " + original_id + "\n"})
    EXPECT_NE(head.find(want), std::string::npos) << want << "\n" << head;
  // The server stuffs a blank before a line that begins with one.
  for (const char *want : {"\n  IP>> JAM echo message 1. Nothing much to say.\n", "\n--- korvo/",
                           "\n  * Origin: Korvo demo point, somewhere in the net (2:5020/1001.7)\n"})
    EXPECT_NE(body.find(want), std::string::npos) << want << "\n" << body;
}

// One original with a MSGID and a REPLY id, answered by each command; a template whose
// lines show the mode. A new message passes its mode as it is: "@n" lines belong to new
// messages only, not to every answer.
TEST_P(ComposeTest, TheCommandsShapeTheAnswerAndChooseTheTemplateLines) {
  AreaRec *area = demo_at("DEMO.ECHO", 1);
  dir.write("korvo.tpl",
            "; one line per condition\n@nNEW %tna\n@qQUOTE %ofn\n@lFOLLOW %otn\n@aOTHER\nTO %tna\n@m\n");
  MsgRec *o = new_record("Olga Smirnova", "Ivan Petrov", "Original");
  o->state = MSGST_NEW | MSGST_RAW;
  o->origin = {2, 463, 68, 0, nullptr, ADDR_FTN};
  set_lines(o, {"\1MSGID: 2:463/68 0000abcd\n", "\1REPLY: 2:5020/100 00001234\n", "Text of the original.\n"});
  o->number = current_driver()->pos_to_number(static_cast<uint32_t>(area->count)) + 1;
  ASSERT_EQ(write_message(o), 1);
  release_message(o);
  const int32_t original = area->count;

  struct Case {
    const char *name;
    void (*command)();
    const char *to, *reply;
    std::vector<std::string> template_lines;
    const char *text;  // a line the answer must hold, or null for none of the original's
  };
  const Case cases[] = {
      {"newmsg", cmd_newmsg, "", "(null)", {"NEW \n", "TO \n"}, nullptr},
      {"reply", cmd_reply, "Olga Smirnova", "2:463/68 0000abcd", {"TO Olga Smirnova\n"}, nullptr},
      {"quote", cmd_quote, "Olga Smirnova", "2:463/68 0000abcd", {"QUOTE Olga Smirnova\n", "TO Olga Smirnova\n"},
       " DS> Text of the original.\n"},
      {"followup", cmd_followup, "Ivan Petrov", "2:5020/100 00001234",
       {"QUOTE Olga Smirnova\n", "FOLLOW Ivan Petrov\n", "TO Ivan Petrov\n"}, " DS> Text of the original.\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    area->current = original;
    read_current();
    accept_header();
    memhost_keycode(ALT_S);
    c.command();
    EXPECT_EQ(area->current, original);
    MsgRec *m = stored(static_cast<uint32_t>(area->count));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(field(m->to), c.to);
    EXPECT_EQ(field(m->reply_id), c.reply);
    EXPECT_EQ(field(m->from), "Demo Sysop");
    std::vector<std::string> body;
    for (const std::string &l : lines_of(m))
      if (l[0] != '\1' && l != "\n" && l.rfind("---", 0) != 0 && l.rfind(" * Origin:", 0) != 0) body.push_back(l);
    std::vector<std::string> want = c.template_lines;
    if (c.text) want.push_back(c.text);
    EXPECT_EQ(body, want);
    release_message(m);
  }
}

TEST_P(ComposeTest, AMessageToARobotGetsNoTemplate) {
  AreaRec *area = demo_at("Netmail", 1);
  memhost_text("AreaFix");
  keys({KEY_ENTER, KEY_ENTER});
  memhost_text("+DEMO.ECHO");
  keys({KEY_ENTER, KEY_ENTER});
  memhost_text("%LIST");
  memhost_keycode(ALT_S);
  cmd_newmsg();
  ASSERT_EQ(area->count, 5);
  MsgRec *m = stored(5);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->to), "AreaFix");
  EXPECT_TRUE(has_line(m, "%LIST\n")) << joined(m);
  EXPECT_EQ(joined(m).find("Regards"), std::string::npos) << joined(m);
  release_message(m);
}

TEST_P(ComposeTest, GivingUpInTheHeaderOrTheEditorStoresNothing) {
  AreaRec *area = demo_at("DEMO.ECHO", 3);
  std::string question;
  memhost_keycode(KEY_ESC);
  memhost_checkpoint([&] { question = screen_dump(); });
  memhost_keycode(KEY_ENTER);  // Yes
  cmd_reply();
  EXPECT_NE(question.find("Cancel?"), std::string::npos) << question;
  EXPECT_EQ(area->count, 32);
  EXPECT_EQ(area->current, 3);
  EXPECT_EQ(compose_aborted, 1);

  read_current();
  std::string notice;
  accept_header();
  keys({KEY_ESC, KEY_ENTER});  // the editor's "Cancel?": Yes
  memhost_checkpoint([&] { notice = screen_dump(); });
  memhost_keycode(KEY_ENTER);
  cmd_reply();
  EXPECT_NE(notice.find("Message was aborted."), std::string::npos) << notice;
  EXPECT_EQ(last_editor_result, -1);
  EXPECT_EQ(area->count, 32);
  EXPECT_EQ(area->current, 3);
  EXPECT_FALSE(area->flags & AREA_WRITTEN);
}

TEST_P(ComposeTest, ANewMessageInAnEmptyEchoAreaIsNumberTwo) {
  ASSERT_EQ(mkdir((dir.path() + "/empty").c_str(), 0755), 0);
  AreaRec *area = demo_at("EMPTY.ECHO", 0, "Fido e \"Empty echo\" ./empty EMPTY.ECHO\n");
  ASSERT_EQ(area->count, 0);
  memhost_text("All");
  memhost_keycode(KEY_ENTER);
  memhost_text("First words");
  keys({KEY_ENTER, KEY_ENTER, ALT_S});
  cmd_newmsg();
  EXPECT_EQ(file("empty/1.msg"), "<missing>");
  EXPECT_NE(file("empty/2.msg"), "<missing>");
  EXPECT_EQ(area->count, 1);
  MsgRec *m = stored(1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->subject), "First words");
  EXPECT_EQ(m->attributes & ~MSG_LOCAL, 0u);
  release_message(m);
}

TEST_P(ComposeTest, AnAnswerInAnotherAreaGoesThereAndTheReaderComesBack) {
  AreaRec *demo = demo_at("DEMO.ECHO", 1);
  const int demo_index = reader_switches->word[SW_CURRENT_AREA];
  memhost_text("JAM.E");
  memhost_keycode(KEY_ENTER);
  accept_header();
  memhost_keycode(ALT_S);
  cmd_repoth();
  EXPECT_EQ(reader_switches->word[SW_CURRENT_AREA], demo_index);
  EXPECT_EQ(demo->current, 1);
  EXPECT_EQ(demo->count, 32);
  AreaRec *jam = &area_table[area_index("JAM.ECHO")];
  EXPECT_EQ(jam->count, 6) << "counted before the area is opened again";
  jam = open_tagged("JAM.ECHO");
  ASSERT_EQ(jam->count, 6);
  MsgRec *m = stored(6);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->to), "Ivan Petrov");
  EXPECT_EQ(field(m->subject), "Hello");
  EXPECT_EQ(m->reply_to, 0u);  // positions of another area mean nothing here
  EXPECT_NE(joined(m).find(" DS> Hello everybody,\n"), std::string::npos) << joined(m);
  EXPECT_NE(joined(m).find("(2:5020/1001.7)"), std::string::npos) << joined(m);
  release_message(m);
}

TEST_P(ComposeTest, ChangingAStoredMessageKeepsItsPlace) {
  AreaRec *area = demo_at("Netmail", 2);  // sent already
  std::string warning;
  memhost_checkpoint([&] { warning = screen_dump(); });
  memhost_keycode(KEY_ENTER);  // Continue: Yes
  memhost_keycode(KEY_ENTER);  // recipient
  memhost_keycode(KEY_ENTER);  // its address
  memhost_text(" (corrected)");
  keys({KEY_ENTER, KEY_ENTER, ALT_S});
  cmd_change();
  EXPECT_NE(warning.find("WARNING: This message has already been sent! Continue?"), std::string::npos) << warning;
  EXPECT_EQ(area->count, 4);
  EXPECT_EQ(area->current, 2);
  EXPECT_EQ(current_msg, nullptr);
  MsgRec *m = stored(2);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(field(m->subject), "Re: Welcome to the demo point (corrected)");
  EXPECT_FALSE(m->attributes & MSG_SENT);
  EXPECT_TRUE(m->attributes & MSG_LOCAL);
  EXPECT_NE(joined(m).find("Thank you, the first poll went through."), std::string::npos) << joined(m);
  EXPECT_EQ(joined(m).find("Regards"), std::string::npos) << joined(m);  // a change gets no template
  release_message(m);
}

// A file comes into the editor through the picker and the message goes out of it; the
// stored message goes out again through the read loop's export, appended to the same file
// under OutFile's "+", and into a program's input.
TEST_P(ComposeTest, TextComesInAndGoesOutThroughTheScreens) {
  dir.write("in.txt", "Imported line one.\n\tTabbed.\n");
  dir.write("save.sh", "#!/bin/sh\ncat > piped.txt\n");
  ASSERT_EQ(chmod(dir.path("save.sh").c_str(), 0755), 0);
  AreaRec *area = demo_at("DEMO.ECHO", 1);
  memhost_text("All");
  memhost_keycode(KEY_ENTER);
  memhost_text("Imported");
  keys({KEY_ENTER, KEY_ENTER});
  std::string picker;
  keys({ALT_I, KEY_TAB});
  memhost_checkpoint([&] { picker = screen_dump(); });
  memhost_text("in.txt");
  memhost_keycode(KEY_ENTER);
  std::string menu;
  memhost_keycode(ALT_W);
  memhost_checkpoint([&] { menu = screen_dump(); });
  keys({KEY_ENTER, KEY_TAB});  // Write to File
  memhost_text("out.txt");
  keys({KEY_ENTER, KEY_ENTER});  // As Plain Text
  memhost_keycode(ALT_S);
  cmd_newmsg();
  EXPECT_NE(picker.find("Select a File to Import"), std::string::npos) << picker;
  for (const char *item : {"Export Destination", "Write to File", "Print", "Pipe into external Program", "Cancel"})
    EXPECT_NE(menu.find(item), std::string::npos) << item << "\n" << menu;
  EXPECT_EQ(field(reader_settings->word[SET_IMPORT_FILE]), dir.path() + "/in.txt");
  EXPECT_EQ(field(reader_settings->word[SET_EXPORT_FILE]), dir.path() + "/out.txt");
  ASSERT_EQ(area->count, 33);
  MsgRec *m = stored(33);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(joined(m).find("Hello All!\n   ----- in.txt begins -----\nImported line one.\n        Tabbed.\n"
                           "   ----- in.txt ends -----\n"),
            std::string::npos)
      << joined(m);
  const std::string exported = file("out.txt");
  EXPECT_EQ(exported.rfind("Date:   ", 0), 0u) << exported;
  for (const char *line : {"\nFrom:   Demo Sysop of 2:5020/1001.7\n", "\nTo:     All\n", "\nSubj:   Imported\n",
                           "\nConf:   Demo echo", "\nImported line one.\n"})
    EXPECT_NE(exported.find(line), std::string::npos) << line << "\n" << exported;

  // The read loop's export: "+" appends without asking and stays in the setting.
  replace_setting(SET_EXPORT_FILE, "+out.txt");
  current_msg = m;
  keys({KEY_ENTER, KEY_TAB});
  memhost_text("out.txt");
  keys({KEY_ENTER, KEY_DOWN, KEY_ENTER});  // Binary
  cmd_export_msg();
  EXPECT_EQ(memhost_script_left(), 0u);
  EXPECT_EQ(field(reader_settings->word[SET_EXPORT_FILE]), "+" + dir.path() + "/out.txt");
  const std::string appended = file("out.txt");
  ASSERT_GT(appended.size(), exported.size());
  EXPECT_EQ(appended.substr(0, exported.size()), exported);
  EXPECT_EQ(appended.find("Date:", exported.size()), std::string::npos) << appended;  // binary: no header block
  EXPECT_NE(appended.find("Imported line one.\n", exported.size()), std::string::npos) << appended;

  keys({KEY_DOWN, KEY_DOWN, KEY_ENTER});  // Pipe into external Program
  std::string box;
  memhost_checkpoint([&] { box = screen_dump(); });
  memhost_text("./save.sh");
  keys({KEY_ENTER, KEY_ENTER});  // As Plain Text
  cmd_export_msg();
  EXPECT_NE(box.find("Pipe Text To External Program"), std::string::npos) << box;
  EXPECT_NE(file("piped.txt").find("\nSubj:   Imported\n"), std::string::npos) << file("piped.txt");
  EXPECT_EQ(current_msg, m);
}

// The Editor setting's program gets a private copy of the text with the terminal handed
// over; what it saves comes back, and a save that changes only the file's time is none.
TEST_P(ComposeTest, TheExternalEditorHasTheTerminalAndAPrivateCopy) {
  dir.write("append.sh",
            "#!/bin/sh\nstat -c %a \"$1\" > seen.txt\nstat -c %a \"$(dirname \"$1\")\" >> seen.txt\n"
            "echo \"$1\" >> seen.txt\necho 'Written outside.' >> \"$1\"\n");
  dir.write("touch.sh", "#!/bin/sh\ntouch -d '2030-01-01' \"$1\"\n");
  ASSERT_EQ(chmod(dir.path("append.sh").c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.path("touch.sh").c_str(), 0755), 0);
  AreaRec *area = demo_at("DEMO.ECHO", 1, "Editor ./append.sh\n");
  const MemHostCounts before = memhost_counts();
  accept_header();
  cmd_quote();
  EXPECT_GT(memhost_counts().closes, before.closes);
  EXPECT_GT(memhost_counts().opens, before.opens);
  EXPECT_TRUE(screen_holds(" From :")) << screen_dump();
  ASSERT_EQ(area->count, 33);
  MsgRec *m = stored(33);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(joined(m).find(" DS> Hello everybody,\n"), std::string::npos) << joined(m);
  EXPECT_NE(joined(m).find("Regards,\nDemo\nWritten outside.\n"), std::string::npos) << joined(m);
  release_message(m);
  const std::string seen = file("seen.txt");
  EXPECT_EQ(seen.substr(0, 8), "600\n700\n") << seen;
  const std::string path = seen.substr(8, seen.size() - 9);
  EXPECT_NE(access(path.c_str(), F_OK), 0) << path;
  EXPECT_NE(access(path.substr(0, path.rfind('/')).c_str(), F_OK), 0) << path;

  std::free(reader_settings->word[SET_EDITOR]);
  reader_settings->word[SET_EDITOR] = checked_strdup("./touch.sh");
  read_current();
  std::string notice;
  accept_header();
  memhost_checkpoint([&] { notice = screen_dump(); });
  memhost_keycode(KEY_ENTER);
  cmd_quote();
  EXPECT_NE(notice.find("Message was aborted."), std::string::npos) << notice;
  EXPECT_EQ(area->count, 33);
}

}  // namespace
