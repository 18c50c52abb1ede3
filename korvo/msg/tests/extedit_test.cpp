// The external editor round trip with fake editors (shell scripts): the private file,
// the terminal handed over and back, the command as a template, change decided by the
// content, and ExtFormat's reformatting of what the editor wrote.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/xalloc.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/extedit.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

using Lines = std::vector<std::string>;

// The hooks below are plain functions with no state of their own, so the counts live here, and
// SetUp puts them back to 0 for each test.
int suspended = 0, resumed = 0;
void count_suspend() { ++suspended; }
void count_resume() { ++resumed; }

// A script's echo ends the path with a newline, which access() would take as part of the name.
std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// text is a plain member and not a record from new_record, so TearDown frees just its line list.
// The two hooks go into the global reader_dialogs and must be taken out again, or later tests
// would count into this file.
class ExtEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setup_area(BASE_MSG, AREA_NETMAIL, dir.path());
    reader_dialogs.suspend_screen = count_suspend;
    reader_dialogs.resume_screen = count_resume;
    suspended = resumed = 0;
    set_lines(&text, {"Hello there\n", "second line\n"});
  }
  void TearDown() override {
    reader_dialogs = headless_dialogs;
    free_lines(text.first_line);
    teardown_area();
  }
  // A fake editor: a shell script whose body gets the file as "$@".
  void editor(const std::string &body, const std::string &command = "") {
    // The script keeps one path, so a second call replaces the body while the command in the
    // settings may stay the same.
    spit(dir.file("ed.sh"), "#!/bin/sh\n" + body + "\n");
    // The file is started as a program, which needs the execute bit.
    chmod(dir.file("ed.sh").c_str(), 0700);
    // The setting owns an allocated string, so the old one is freed before the pointer is
    // replaced.
    std::free(reader_settings->word[SET_EDITOR]);
    reader_settings->word[SET_EDITOR] =
        checked_strdup((command.empty() ? dir.file("ed.sh") : command).c_str());
  }
  // The address of the list head is passed because a run may replace the first line or, for an
  // emptied file, leave no list at all.
  int run() { return run_external_editor(&text.first_line); }
  MsgFixtureDir dir;
  MsgRec text{};
};

TEST_F(ExtEditTest, AppendedLineComesBackFromAPrivateFileThatIsGoneAfterwards) {
  // The script notes its argument and the modes while the file still exists. The file's mode is
  // written with > and the directory's with >>, which fixes their order as 600, then 700.
  editor("f=\"$1\"\n"
         "echo \"$f\" > " + dir.file("name") + "\n"
         "stat -c %a \"$f\" > " + dir.file("modes") + "\n"
         "stat -c %a \"$(dirname \"$f\")\" >> " + dir.file("modes") + "\n"
         "echo 'Appended line' >> \"$f\"");
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(lines_of(&text), (Lines{"Hello there\n", "second line\n", "Appended line\n"}));
  EXPECT_EQ(slurp(dir.file("modes")), "600\n700\n");
  const std::string name = trimmed(slurp(dir.file("name")));
  ASSERT_FALSE(name.empty());
  EXPECT_NE(access(name.c_str(), F_OK), 0) << name;
  // Cutting the path at its last slash gives the private directory, which has to be gone along
  // with the file.
  EXPECT_NE(access(name.substr(0, name.rfind('/')).c_str(), F_OK), 0) << name;
  EXPECT_EQ(suspended, 1);
  EXPECT_EQ(resumed, 1);
}

TEST_F(ExtEditTest, ChangeIsDecidedByTheContent) {
  // A run gives 1 for changed text and -1 otherwise. In the third case Hello becomes Jello, the
  // size stays equal and touch -r brings the old time back, so only the bytes can tell. The
  // emptied file gives -1 as well, yet the list comes back empty.
  struct Case {
    const char *name;
    std::string body;
    int want;
    Lines lines;
  } cases[] = {
      {"only the time changes", "touch -d '2030-01-01 00:00' \"$1\"", -1, {"Hello there\n", "second line\n"}},
      {"leaving without saving", "true", -1, {"Hello there\n", "second line\n"}},
      {"same size and time, one byte changed",
       "cp -p \"$1\" \"$1.old\"; sed -i 's/Hello/Jello/' \"$1\"; touch -r \"$1.old\" \"$1\"; rm \"$1.old\"", 1,
       {"Jello there\n", "second line\n"}},
      {"a backup file beside it", "cp \"$1\" \"$1~\"; echo more >> \"$1\"", 1,
       {"Hello there\n", "second line\n", "more\n"}},
      {"emptied", ": > \"$1\"", -1, {}},
  };
  for (const Case &c : cases) {
    free_lines(text.first_line);
    // free_lines gets the pointer by value, so the head is cleared here before set_lines builds
    // the next list.
    text.first_line = nullptr;
    set_lines(&text, {"Hello there\n", "second line\n"});
    editor(c.body);
    EXPECT_EQ(run(), c.want) << c.name;
    EXPECT_EQ(lines_of(&text), c.lines) << c.name;
  }
}

TEST_F(ExtEditTest, TheCommandIsATemplateAndEachValueOneArgument) {
  const std::string args = dir.file("args");
  struct Case {
    std::string command;
    std::string before_file, after_file;
  } cases[] = {
      {dir.file("ed.sh") + " -n", "[-n]\n", ""},
      {dir.file("ed.sh") + " +$f -x", "", "[-x]\n"},
  };
  for (const Case &c : cases) {
    // One bracketed line per argument shows both splitting and joining: "-n" alone gives "[-n]"
    // and the file's path follows on a line of its own.
    editor("for a in \"$@\"; do echo \"[$a]\"; done > " + args, c.command);
    EXPECT_EQ(run(), -1);
    const std::string got = slurp(args);
    ASSERT_NE(got.find("/korvo"), std::string::npos) << got;
    EXPECT_EQ(got.substr(0, c.before_file.size()), c.before_file) << c.command;
    // With an empty after_file the substr starts at size(), which is allowed and gives an empty
    // string, so that row checks nothing at the end.
    EXPECT_EQ(got.substr(got.size() - c.after_file.size()), c.after_file) << c.command;
    // The "$f" word carries its prefix and the file in one argument.
    if (c.command.find("$f") != std::string::npos) {
      EXPECT_EQ(got.substr(0, 2), "[+") << got;
    }
  }
}

TEST_F(ExtEditTest, WithoutAnEditorOrAStartableOneNothingChanges) {
  // editor() has not been called yet, so this run has no command to start.
  EXPECT_EQ(run(), -1);
  // The script is written, but the command names another path that does not exist.
  editor("", dir.file("no-such-editor"));
  EXPECT_EQ(run(), -1);
  EXPECT_EQ(lines_of(&text), (Lines{"Hello there\n", "second line\n"}));
}

TEST_F(ExtEditTest, ExtFormatReflowsWhatTheEditorWrote) {
  reader_switches->word[SW_EXT_FORMAT] = 1;
  const std::string long_text(60, 'w');  // longer than the display width less 30
  // Of the two bare 60-character lines, the first loses its newline and so flows on, while the one
  // between the last two << lines keeps it. A quote or a dash in front also keeps the line end,
  // and "hard end<<" comes back ending in a carriage return. The literal is split after \x1a
  // because the hex escape would otherwise swallow the "a" of "after".
  spit(dir.file("new.txt"), "<<\nkept\n<<\n" + long_text + "\n" + "JS> " + long_text + "\n- " + long_text +
                                      "\nshort line\nhard end<<\n<<\n" + long_text + "\n<<\n\x1a" "after the end\n");
  editor("cp " + dir.file("new.txt") + " \"$1\"");
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(lines_of(&text), (Lines{"", "kept\n", "\n", long_text, "JS> " + long_text + "\n",
                                    "- " + long_text + "\n", "short line\n", "hard end\r", "\n",
                                    long_text + "\n", "\n"}));

  // The editor script still copies new.txt, so rewriting that file is enough for the second run.
  // With the switch off the long line keeps its end, the carriage return is dropped and the last
  // line gains a newline.
  reader_switches->word[SW_EXT_FORMAT] = 0;
  spit(dir.file("new.txt"), long_text + "\r\nno line end");
  ASSERT_EQ(run(), 1);
  EXPECT_EQ(lines_of(&text), (Lines{long_text + "\n", "no line end\n"}));
}

// A reply's text taken over from the original goes through the editor: the lines that
// come back as they were stay the original's (their copy lines choose nobody); what the
// user typed is the user's.
TEST_F(ExtEditTest, LinesOfTheOriginalStayMarkedThroughTheRoundTrip) {
  free_lines(text.first_line);
  text.first_line = nullptr;
  set_lines(&text, {"cc: Someone Else\n", "Original words\n"});
  mark_lines_from_original(text.first_line);
  // The script builds a second file and moves it over the first, so the result has to be read by
  // name and not through a file kept open.
  editor("f=\"$1\"\n{ echo 'cc: Me Too'; cat \"$f\"; echo 'Added'; } > \"$f.new\"\nmv \"$f.new\" \"$f\"");
  ASSERT_EQ(run(), 1);
  ASSERT_EQ(lines_of(&text), (Lines{"cc: Me Too\n", "cc: Someone Else\n", "Original words\n", "Added\n"}));
  std::vector<bool> marked;
  for (const TextLine *l = text.first_line; l; l = l->next) marked.push_back((l->flags & LINE_FROM_ORIGINAL) != 0);
  // Both cc lines have the same form; only the one that was in the marked text keeps the flag.
  EXPECT_EQ(marked, (std::vector<bool>{false, true, true, false}));
}

}  // namespace
