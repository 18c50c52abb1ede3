// The file picker over real directories on the in-memory PC: the list order, the input
// rule (dir/, dir/*.txt, a missing directory, a file, the drive), and the dialog from the
// first key to the path it hands back with the current directory as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/reader/filepick.h"
#include "korvo/reader/tests/readerfix.h"

namespace {

enum : int { ENTER = 13, ESC = 27, TAB = 9, DOWN = 0x5000, END = 0x4F00 };

// The 40 x 21 dialog centred on 80 x 25: its text area starts at column 20, row 2.
constexpr int ROW_FILE = 3, ROW_DIR = 4, ROW_LIST = 7, COL_LABEL = 21, COL_FIELD = 29, COL_LIST = 30;

std::string cwd() {
  char here[PATH_MAX];
  return getcwd(here, sizeof here) ? here : "";
}

// The base SetUp has to run first: the mkdir calls use relative names, so they rely on the scratch
// directory being current.
class FilePick : public ReaderScreenTest {
 protected:
  void SetUp() override {
    ReaderScreenTest::SetUp();
    for (const char *d : {"sub", "Alpha", "2nd", ".hidden"}) ASSERT_EQ(mkdir(d, 0755), 0);
    // Two of these files go into sub, so the directories are made before them.
    for (const char *f : {"b.txt", "A.TXT", "1st.txt", "notes.doc", "zz.txt", "sub/in.doc", "sub/in.txt"})
      dir.write(f, "x");
    // Drive letter and closing slash, the form in which the picker keeps its directory; the
    // expected values below are built by appending to it.
    here = "C:" + dir.path() + "/";
  }
  // C is the only drive, which is what makes D:/tmp/ fail in InputRule. The filter keeps its
  // default, and ListOrder relies on that letting every file through.
  FilePicker picker_at(const std::string &directory) {
    FilePicker p;
    p.directory = directory;
    p.drives = "C";
    return p;
  }
  static std::vector<std::string> names(const FilePicker &p) {
    std::vector<std::string> out;
    for (const FileEntry &e : p.entries) out.push_back(e.name);
    return out;
  }
  // The "CurDir:" text as the dialog shows it.
  static std::string shown(std::string dir) {
    for (char &c : dir)
      if (c == '/') c = '\\';
    return dir;
  }
  std::string here;
};

TEST_P(FilePick, ListOrder) {
  FilePicker p = picker_at(here);
  // The result is one less than the number of entries: nine names give 8, and the eight left by
  // the filter below give 7.
  EXPECT_EQ(read_directory(p), 8);
  // Directories first (bracketed, so the digit rule never touches them), hidden ones left
  // out; then the files, a name starting with a digit after the others.
  EXPECT_EQ(names(p), (std::vector<std::string>{"[..]", "[2nd]", "[Alpha]", "[sub]", "A.TXT", "b.txt",
                                                "notes.doc", "zz.txt", "1st.txt"}));
  EXPECT_EQ(p.entries[0].attribute, FILE_DIRECTORY);
  EXPECT_FALSE(p.entries[4].attribute & FILE_DIRECTORY);

  p.filter = "*.TXT";  // DOS wildcards ignore case
  // A second read on the same picker replaces the entries instead of adding to them. The filter
  // drops notes.doc but leaves the directories alone.
  EXPECT_EQ(read_directory(p), 7);
  EXPECT_EQ(names(p), (std::vector<std::string>{"[..]", "[2nd]", "[Alpha]", "[sub]", "A.TXT", "b.txt",
                                                "zz.txt", "1st.txt"}));

  // At a root: no parent; the other drives come first, in letter order.
  FilePicker root = picker_at("C:/");
  // Given out of order and with the current drive among them: C must be left out, and A must come
  // before D.
  root.drives = "DCA";
  read_directory(root);
  // This lists the real root of the machine running the test, so only the two drives at the front
  // and the absence of a parent entry can be checked.
  ASSERT_GE(root.entries.size(), 3u);
  EXPECT_EQ(root.entries[0].name, "<A:\\>");
  EXPECT_EQ(root.entries[0].attribute, FILE_DRIVE);
  EXPECT_EQ(root.entries[1].name, "<D:\\>");
  for (size_t i = 2; i < root.entries.size(); ++i) EXPECT_NE(root.entries[i].name, "[..]");
}

TEST(FileEntries, Compare) {
  struct Case {
    FileEntry a, b;
    int sign;
  } cases[] = {
      {{FILE_DIRECTORY, "[zz]"}, {0x20, "aa"}, -1},
      {{FILE_DRIVE, "<A:\\>"}, {FILE_DIRECTORY, "[..]"}, -1},
      {{0x20, "1st.txt"}, {0x20, "zz.txt"}, 1},
      {{0x20, "B.TXT"}, {0x20, "a.txt"}, 1},
      {{0x20, "same.TXT"}, {0x01, "Same.txt"}, 0},
  };
  for (const Case &c : cases) {
    const int r = compare_file_entries(c.a, c.b);
    // Only the sign counts, so any positive or negative result is reduced to 1 or -1. B.TXT after
    // a.txt shows that case is ignored, as byte order would put the capital first.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.name << " / " << c.b.name;
  }
}

TEST_P(FilePick, InputRule) {
  // Cuts the last component but keeps the slash: /tmp/x becomes C:/tmp/.
  const std::string parent = "C:" + dir.path().substr(0, dir.path().rfind('/') + 1);
  struct Case {
    const char *name, *input;
    int file;
    std::string directory, filter, result;
    bool beeps;
  } cases[] = {
      {"a directory part", "sub/", 0, here + "sub/", "*.*", "", false},
      {"a directory and a filter", "sub\\*.txt", 0, here + "sub/", "*.txt", "", false},
      {"a missing directory", "missing/x.txt", 0, here, "*.*", "", true},
      {"a file", "plain.txt", 1, here, "*.*", here + "plain.txt", false},
      {"a directory by its name", "sub", 0, here + "sub/", "*.*", "", false},
      {"the parent", "..\\", 0, parent, "*.*", "", false},
      {"the drive's root", "c:\\", 0, "C:/", "*.*", "", false},
      {"a drive that is not there", "D:/tmp/", 0, here, "*.*", "", true},
  };
  for (const Case &c : cases) {
    // resolve_file_input moves the process's current directory, so each case starts again from the
    // scratch directory.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    FilePicker p = picker_at(here);
    p.input = c.input;
    std::string result;
    testing::internal::CaptureStderr();
    EXPECT_EQ(resolve_file_input(p, result), c.file) << c.name;
    // The beep is a BEL character on stderr, and exactly one is expected for a refused input.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.beeps ? "\a" : "") << c.name;
    EXPECT_EQ(p.directory, c.directory) << c.name;
    EXPECT_EQ(p.filter, c.filter) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ("C:" + cwd() + (cwd() == "/" ? "" : "/"), c.directory) << c.name;
    EXPECT_TRUE(p.input.empty()) << c.name;
  }
}

TEST_P(FilePick, DialogLayoutAndAChosenFile) {
  // Keys and checkpoints are queued here and played back in order while pick_file runs, so the
  // whole script must be in place before that call.
  memhost_checkpoint([this] {
    EXPECT_EQ(screen(ROW_FILE, COL_LABEL, 5), "File:") << screen_dump();
    EXPECT_EQ(screen(ROW_FILE, COL_FIELD, 4), "*.* ");
    EXPECT_EQ(screen(ROW_DIR, COL_LABEL, 7), "CurDir:");
    EXPECT_EQ(screen(ROW_DIR, COL_FIELD, static_cast<int>(here.size())), shown(here));
    EXPECT_EQ(screen(ROW_LIST - 1, COL_LABEL, 7), "Select:");
    // A list row is 18 cells: a marker, 16 for the name, a marker. The fifth entry, A.TXT, is
    // therefore four rows below the first.
    EXPECT_EQ(screen(ROW_LIST, COL_LIST, 18), ">[..]            <");
    EXPECT_EQ(screen(ROW_LIST + 4, COL_LIST, 18), " A.TXT            ");
    EXPECT_TRUE(screen_holds("Pick one"));
    EXPECT_FALSE(cursor().visible);
  });
  memhost_keycode('b');  // jumps to the first name beginning with b, past "[..]" and the rest
  memhost_checkpoint([] { EXPECT_EQ(screen(ROW_LIST + 5, COL_LIST, 18), ">b.txt           <") << screen_dump(); });
  memhost_keycode(ENTER);
  char path[PATH_MAX] = {};
  // Taken before the dialog opens, to prove that closing it puts back every cell it covered.
  const std::vector<uint16_t> before = snapshot();
  EXPECT_EQ(pick_file(path, sizeof path, "Pick one"), 1);
  EXPECT_EQ(std::string(path), dir.path() + "/b.txt");  // as this machine opens it
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(cwd(), dir.path());
}

TEST_P(FilePick, TypedFilterKeepsTheDialogAndEscRestoresTheDirectory) {
  // Three steps down from [..] pass [2nd] and [Alpha] and stop on [sub].
  memhost_keycode(DOWN);
  memhost_keycode(DOWN);
  memhost_keycode(DOWN);
  memhost_keycode(ENTER);  // into [sub]
  memhost_checkpoint([this] {
    EXPECT_EQ(screen(ROW_DIR, COL_FIELD, static_cast<int>(here.size()) + 4), shown(here + "sub/")) << screen_dump();
    EXPECT_EQ(screen(ROW_LIST + 1, COL_LIST, 18), " in.doc           ");
  });
  // Tab goes from the list to the File field, and is sent again before the next typed input.
  memhost_keycode(TAB);
  memhost_text("*.txt");
  memhost_keycode(ENTER);
  memhost_checkpoint([] {
    EXPECT_EQ(screen(ROW_FILE, COL_FIELD, 6), "*.txt ") << screen_dump();
    // With in.doc filtered out, in.txt moves up into the row just below [..].
    EXPECT_EQ(screen(ROW_LIST + 1, COL_LIST, 18), " in.txt           ");
  });
  memhost_keycode(TAB);
  memhost_text("missing/x.txt");
  memhost_keycode(ENTER);  // a beep, and the dialog stays in sub
  memhost_checkpoint([this] {
    EXPECT_EQ(screen(ROW_DIR, COL_FIELD, static_cast<int>(here.size()) + 4), shown(here + "sub/")) << screen_dump();
  });
  memhost_keycode(ESC);
  // The buffer is input as well as output, so it starts with text to show that Esc empties it.
  char path[PATH_MAX] = "leftover";
  testing::internal::CaptureStderr();
  EXPECT_EQ(pick_file(path, sizeof path, "Pick one"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\a");
  EXPECT_STREQ(path, "");
  EXPECT_EQ(cwd(), dir.path());
  // Nothing left in the script means the dialog took every key and did not end early.
  EXPECT_EQ(memhost_script_left(), 0u);
}

TEST_P(FilePick, PresetDirectoryAndFilterAndANewName) {
  // 28 characters, 29 with the closing backslash. The field is 29 wide, so the tail after the dots
  // begins at "ather-long".
  ASSERT_EQ(mkdir("a-rather-long-directory-name", 0755), 0);
  memhost_checkpoint([] {
    // More than 29 characters: "..." and the last 26.
    const std::string tail = "a-rather-long-directory-name\\";
    EXPECT_EQ(screen(ROW_DIR, COL_FIELD, 29), "..." + tail.substr(tail.size() - 26)) << screen_dump();
    EXPECT_EQ(screen(ROW_FILE, COL_FIELD, 6), "*.doc ");
  });
  memhost_keycode(TAB);
  // Without a wildcard this is a file name, not a new filter, and it is accepted although no such
  // file exists.
  memhost_text("new.doc");
  memhost_keycode(ENTER);
  // The part up to the last slash presets the directory and the rest the filter; the path handed
  // back is absolute even though this one is relative.
  char path[PATH_MAX] = "a-rather-long-directory-name/*.doc";
  EXPECT_EQ(pick_file(path, sizeof path, "Write to"), 1);
  EXPECT_EQ(std::string(path), dir.path() + "/a-rather-long-directory-name/new.doc");
  EXPECT_EQ(cwd(), dir.path());
}

INSTANTIATE_TEST_SUITE_P(Builds, FilePick, BOTH_BUILDS, build_name);

}  // namespace
