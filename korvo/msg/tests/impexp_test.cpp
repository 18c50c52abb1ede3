// Import of text files into a line list and export of messages and lines to files, a
// device, the printer and a program's standard input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/impexp.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/tests/utczone.h"

namespace {

using Lines = std::vector<std::string>;

// Only the handing over of the screen is counted, so the hook for taking it back does nothing.
int handed_over = 0;
void count_suspend() { ++handed_over; }
void no_resume() {}

class ImpExpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area = setup_area(BASE_MSG, AREA_NETMAIL, dir.path());
    // This string is the fixture's own: TearDown frees it and clears the pointer before
    // teardown_area, which then finds no freed memory in the record.
    area->description = checked_strdup("Netmail of the test");
    // At 79 the short lines of most tests stay whole; the tests about wrapping lower the margin
    // themselves.
    reader_switches->word[SW_EDIT_MARGIN] = 79;
  }
  void TearDown() override {
    use_dialog_script(nullptr);
    reader_dialogs = headless_dialogs;
    std::free(area->description);
    area->description = nullptr;
    if (message) release_message(message);
    free_lines(editor_text.first_line);
    teardown_area();
  }
  MsgRec *make_message(const Lines &lines) {
    // The fixture keeps a single pointer for TearDown to release, so a test may call this once; a
    // second call would lose the first record.
    message = new_record("Joe User", "John Smith", "Greetings");
    message->written = 1709647629;  // 2024-03-05 14:07:09 UTC
    message->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
    message->destination = {1, 2, 3, 0, nullptr, ADDR_FTN};
    message->attributes = MSG_PRIVATE | MSG_LOCAL;
    // Three reads put the word "Read" into the Attr line of the plain export.
    message->times_read = 3;
    set_lines(message, lines);
    return message;
  }
  // An editor text of the given lines; import goes after line number at.
  TextLine *editor_line(const Lines &lines, int at) {
    // at counts from 0, so 1 gives the second line. The walk does not check for the end, so the
    // text needs more than at lines.
    set_lines(&editor_text, lines);
    TextLine *l = editor_text.first_line;
    for (int i = 0; i < at; ++i) l = l->next;
    return l;
  }
  MsgFixtureDir dir;
  UtcZone utc;
  AreaRec *area = nullptr;
  MsgRec *message = nullptr;
  MsgRec editor_text{};
};

TEST_F(ImpExpTest, TabsAndControlCharacters) {
  // Tab stops are eight columns apart: a tab at column 8 gives eight blanks, not none. Each
  // control character becomes one blank, bytes above 127 stay, and the newline stays at the end.
  // The split after \x01 keeps the following "b" from being read as another hex digit.
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"abc\tx\n", "abc     x\n"},  // a tab at column 3 gives five blanks
      {"\tx", "        x"},
      {"12345678\tx", "12345678        x"},
      {"a\x01" "b\rc\x1b\n", "a b c \n"},
      {"\xe4\xf6 stays\n", "\xe4\xf6 stays\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(expand_tabs_line(c.in), c.out) << c.in;
  // A thousand tabs would fill 8000 columns. The result is cut to IMPORT_LINE_MAX, a length that
  // includes the newline.
  const std::string tabs(1000, '\t');
  const std::string expanded = expand_tabs_line((tabs + "\n").c_str());
  EXPECT_EQ(expanded.size(), IMPORT_LINE_MAX);
  EXPECT_EQ(expanded.back(), '\n');
}

TEST_F(ImpExpTest, ImportInsertsTheFileAfterTheLine) {
  // The file mixes both kinds of line end and has an end-of-file character; the text behind it
  // must not be imported. The tab after "first" stands at column 5 and gives three blanks.
  spit(dir.file("notes.txt"), "first\tline\r\nsecond\n\x1a" "after the end\n");
  const std::string drive_path = "C:" + dir.file("notes.txt");
  // An empty line at the cursor is used up by the import, while a line with text stays and the
  // file goes in behind it. at names the cursor line, counted from 0.
  struct Case {
    const char *name;
    int import_fn;
    Lines text;
    int at;
    Lines want;
    const char *after;  // the line that follows the last one inserted
  } cases[] = {
      {"into an empty line", 0, {"top\n", "\n", "bottom\n"}, 1,
       {"top\n", "first   line\n", "second\n", "bottom\n"}, "bottom\n"},
      {"after a line with text", 0, {"top\n", "bottom\n"}, 0,
       {"top\n", "first   line\n", "second\n", "bottom\n"}, "bottom\n"},
      {"framed, into an empty line", 1, {"\n"}, 0,
       {"   ----- notes.txt begins -----\n", "first   line\n", "second\n", "   ----- notes.txt ends -----\n"}, ""},
      // The frame never takes the place of text the user wrote.
      {"framed, after a line with text", 1, {"keep me\n"}, 0,
       {"keep me\n", "   ----- notes.txt begins -----\n", "first   line\n", "second\n",
        "   ----- notes.txt ends -----\n"}, ""},
  };
  for (const Case &c : cases) {
    free_lines(editor_text.first_line);
    // The old lines are freed, so the head must not lead the next editor_line to them.
    editor_text.first_line = nullptr;
    reader_switches->word[SW_IMPORT_FN] = c.import_fn;
    TextLine *line = editor_line(c.text, c.at);
    TextLine *last = import_text_file(line, drive_path.c_str());
    ASSERT_NE(last, nullptr) << c.name;
    EXPECT_EQ(lines_of(&editor_text), c.want) << c.name;
    // The returned line is the last one inserted, the closing frame line included; its successor
    // must be what followed the cursor before.
    EXPECT_EQ(last->next ? std::string(last->next->text) : "", c.after) << c.name;
    // Inserting into the list has to mend the links in both directions, so each line must be the
    // previous of its next.
    for (const TextLine *l = editor_text.first_line; l && l->next; l = l->next) EXPECT_EQ(l->next->previous, l);
  }
}

TEST_F(ImpExpTest, ImportWrapsLongLinesAndNamesABareFileInUpperCase) {
  char cwd[PATH_MAX];
  // The bare name only works from the file's own directory, so the process moves there for the
  // import. It moves back before last is checked, because a failed ASSERT would leave the test in
  // the wrong directory.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  spit(dir.file("readme"), "one two three four five six\n");
  // The frame lines are longer than twelve characters too, so they are wrapped like the text.
  reader_switches->word[SW_EDIT_MARGIN] = 12;
  reader_switches->word[SW_IMPORT_FN] = 1;
  TextLine *line = editor_line({"\n", "end\n"}, 0);
  const TextLine *last = import_text_file(line, "readme");
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_NE(last, nullptr);
  // Every inserted line fits the margin, and together they are the framed text.
  std::string joined;
  // The loop stops at the line behind last, so the last line inserted is still included.
  for (const TextLine *l = editor_text.first_line; l != last->next; l = l->next) {
    joined += l->text;
    // The newline does not count for the width. For an empty line the search gives npos, and
    // adding 1 turns that into 0.
    EXPECT_LE(std::string(l->text).find_last_not_of('\n') + 1, 12u) << l->text;
  }
  // Wrapped pieces carry no newline of their own, so putting them together gives back three whole
  // lines.
  EXPECT_EQ(joined, "   ----- README begins -----\none two three four five six\n   ----- README ends -----\n");
  EXPECT_STREQ(last->next->text, "end\n");
  EXPECT_EQ(import_text_file(line, dir.file("missing.txt").c_str()), nullptr);
}

TEST_F(ImpExpTest, PlainExportHasTheHeaderBlockAndShowsControlLinesOnlyWithShowNotes) {
  // "a soft " has no newline and belongs with "line" after it. The plain export still writes it as
  // a line of its own, unlike the binary one.
  make_message({"\1MSGID: 2:5020/52 1234abcd\n", "Hello John,\n", "a soft ", "line\n"});
  const std::string out = dir.file("out.txt");
  const std::string header =
      "Date:   2024-03-05 14:07:09\nFrom:   Joe User of 2:5020/52\nTo:     John Smith of 1:2/3\n"
      "Subj:   Greetings\nAttr:   Pvt Loc Read \nConf:   Netmail of the test           \n\n";
  ASSERT_EQ(export_to_file(message, nullptr, out.c_str(), EXPORT_PLAIN), EXPORT_DONE);
  EXPECT_EQ(slurp(out), header + "Hello John,\na soft \nline\n");

  reader_switches->word[SW_SHOW_NOTES] = 1;
  // An existing file would bring up the question, and without a script that is answered with
  // Cancel.
  std::remove(out.c_str());
  ASSERT_EQ(export_to_file(message, nullptr, out.c_str(), EXPORT_PLAIN), EXPORT_DONE);
  EXPECT_EQ(slurp(out), header + "\1MSGID: 2:5020/52 1234abcd\nHello John,\na soft \nline\n");
}

// The binary export joins soft lines into the paragraph. On import at margin 15, "one two three "
// takes 14 characters and "four" no longer fits, so the break falls where it was.
TEST_F(ImpExpTest, BinaryExportSurvivesImport) {
  make_message({"one two three ", "four five\n", "end\n"});
  const std::string out = dir.file("bin.txt");
  ASSERT_EQ(export_to_file(message, nullptr, out.c_str(), EXPORT_BINARY), EXPORT_DONE);
  EXPECT_EQ(slurp(out), "one two three four five\nend\n");
  reader_switches->word[SW_EDIT_MARGIN] = 15;
  reader_switches->word[SW_IMPORT_FN] = 0;
  TextLine *line = editor_line({"\n"}, 0);
  ASSERT_NE(import_text_file(line, out.c_str()), nullptr);
  EXPECT_EQ(lines_of(&editor_text), (Lines{"one two three ", "four five\n", "end\n"}));
}

TEST_F(ImpExpTest, AnExistingFileIsAppendedToOverwrittenOrLeftAlone) {
  make_message({"new text\n"});
  const std::string out = dir.file("old.txt");
  // The answers are the button numbers of the box: 0 appends, 1 overwrites, 2 cancels.
  struct Case {
    const char *name;
    std::vector<int> answers;  // none: the headless box takes Cancel
    int result;
    std::string content;
  } cases[] = {
      {"append", {0}, EXPORT_DONE, "old content\nnew text\n"},
      {"overwrite", {1}, EXPORT_DONE, "new text\n"},
      {"cancel", {2}, EXPORT_CANCELLED, "old content\n"},
      {"headless", {}, EXPORT_CANCELLED, "old content\n"},
  };
  for (const Case &c : cases) {
    // Each case starts from the same content, since the one before may have changed it.
    spit(out, "old content\n");
    DialogScript script{c.answers, {}, false};
    // The case without answers installs no script, which leaves the question to the headless
    // dialogs.
    if (!c.answers.empty()) use_dialog_script(&script);
    EXPECT_EQ(export_to_file(message, nullptr, out.c_str(), EXPORT_BINARY), c.result) << c.name;
    EXPECT_EQ(slurp(out), c.content) << c.name;
    if (!c.answers.empty()) {
      EXPECT_EQ(script.shown, (std::vector<std::string>{"Attention|File already exists!"})) << c.name;
    }
    // The script ends with this pass of the loop, so the global pointer to it is dropped here.
    use_dialog_script(nullptr);
  }
}

TEST_F(ImpExpTest, LinesDevicesPrinterAndFailures) {
  // The middle line is empty text without a newline and leaves no trace in the output, while
  // "block two" gains a line end.
  editor_line({"block one\n", "", "block two"}, 0);
  // Lines without a message: no header block; a device is written without a question.
  EXPECT_EQ(export_to_file(nullptr, editor_text.first_line, "/dev/null", EXPORT_PLAIN), EXPORT_DONE);
  // The printer is an ordinary path, so a file can stand in for it. The form feed after the text
  // pushes out the page.
  reader_settings->word[SET_PRINTER] = checked_strdup(dir.file("printer").c_str());
  EXPECT_EQ(export_to_printer(nullptr, editor_text.first_line), EXPORT_DONE);
  EXPECT_EQ(slurp(dir.file("printer")), "block one\nblock two\n\f");

  // This script has no answers; it is there to record the error box.
  DialogScript script;
  use_dialog_script(&script);
  EXPECT_EQ(export_to_file(nullptr, editor_text.first_line, dir.file("no/such/dir/x").c_str(), EXPORT_PLAIN),
            EXPORT_FAILED);
  EXPECT_EQ(script.shown, (std::vector<std::string>{"Error|Cannot write to file!"}));
}

TEST_F(ImpExpTest, ExportIntoAProgramsInput) {
  reader_dialogs.suspend_screen = count_suspend;
  reader_dialogs.resume_screen = no_resume;
  make_message({"piped text\n"});
  // The line runs as typed at a command prompt: pipes and quoting reach the shell.
  struct Case {
    const char *name;
    std::string command, file, received;
  } cases[] = {
      {"one program", "dd of=" + dir.file("plain.txt") + " status=none", "plain.txt", "piped text\n"},
      {"a pipe", "tr a-z A-Z | sort > " + dir.file("sorted.txt"), "sorted.txt", "PIPED TEXT\n"},
      {"a quoted name", "cat > '" + dir.file("with blank.txt") + "'", "with blank.txt", "piped text\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    handed_over = 0;
    ASSERT_EQ(export_to_program(message, nullptr, c.command.c_str(), EXPORT_BINARY), EXPORT_DONE);
    EXPECT_EQ(slurp(dir.file(c.file)), c.received);
    // The screen is handed over once per command, also when the command is a pipe of two programs.
    EXPECT_EQ(handed_over, 1);
  }

  DialogScript script;
  use_dialog_script(&script);
  // An unknown program and a command of blanks must end the same way, with one error box.
  for (const char *command : {"no-such-program-here --flag", "   "}) {
    SCOPED_TRACE(command);
    // The script records across both passes, so it is emptied for each to compare with a single
    // box.
    script.shown.clear();
    EXPECT_EQ(export_to_program(message, nullptr, command, EXPORT_PLAIN), EXPORT_FAILED);
    EXPECT_EQ(script.shown, (std::vector<std::string>{"Error|Cannot execute program!"}));
  }
}

TEST_F(ImpExpTest, AttributeLine) {
  // The words come in a fixed order, each followed by a blank. Scn and Read come from the two
  // separate arguments and stand between the attribute words. The second row has 2 reads and no
  // Read, the third has 3 and shows it.
  struct Case {
    uint32_t attributes;
    int scanned;
    uint32_t times_read;
    const char *want;
  } cases[] = {
      {0, 0, 0, ""},
      {MSG_PRIVATE | MSG_CRASH | MSG_KILL_SENT | MSG_HOLD, 0, 2, "Pvt Cra K/s Hld "},
      {MSG_LOCAL | MSG_HUB_ROUTE | MSG_LOCK, 1, 3, "Loc Scn Read Lock Hub "},
      {0xFFFFFF, 1, 9,
       "Pvt Cra Rcv Snt Att K/s Frq URq Hld Orp Trs Loc Dir RRq RRc ARq Scn Read Kfs Tfs A/s Imm Lock Cfm Zon Hub "},
  };
  // The buffer has to hold the longest line, which the last row produces with its full mask.
  char buffer[ATTR_LINE_SIZE];
  for (const Case &c : cases)
    EXPECT_STREQ(format_attr_line(buffer, c.attributes, c.scanned, c.times_read), c.want) << c.want;
}

}  // namespace
