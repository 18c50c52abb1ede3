// uudecode and the hex dump: the line decoder and the begin line as tables, the name a
// message may offer, and both commands on the in-memory PC writing real files.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hostemu/memhost.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/reader/tests/readerfix.h"
#include "korvo/reader/transform.h"

namespace {

// Checks uudecode and the hex dump on two levels. The plain tests call the line functions with
// tables of input and expected result. The Transform tests queue keys, typed text and checkpoints
// first and then call the command, which uses them up in that order; afterwards its return value
// and the file on disk are compared. Where memhost_script_left() must be 0, the command has to ask
// for as much input as was queued.
enum : int { ENTER = 13, ESC = 27, TAB = 9 };

// Hands the count back through n and returns just the bytes written, so that a table row can check
// both; a count of -1 gives an empty string.
std::string decode(const char *line, int *n) {
  unsigned char out[UU_LINE_BYTES];
  *n = uudecode_line(line, out);
  return *n > 0 ? std::string(reinterpret_cast<char *>(out), static_cast<size_t>(*n)) : std::string();
}

TEST(Uudecode, LineTable) {
  // In the blank and backquote rows the last character is worth 0, so the third byte is the low
  // byte of '%' (5) << 6 = 320, which is 64, '@'.
  struct Case {
    const char *name, *line;
    int count;
    // A std::string, not a char pointer, because the short line's row holds NULs and needs its
    // length given.
    std::string bytes;
  } cases[] = {
      {"one group", "#0V%T\n", 3, "Cat"},
      {"the count character rules: two of three", "\"0V%T\n", 2, "Ca"},
      {"a short last group gives what the count needs", "$0V%T9@``\n", 4, "Catf"},
      {"a blank means 0", "#0V% \n", 3, "Ca@"},
      {"and so does a backquote", "#0V%`\n", 3, "Ca@"},
      {"a line shorter than its count reads zeros", "&0V%T\n", 6, std::string("Cat\0\0\0", 6)},
      {"without a line end", "#0V%T", 3, "Cat"},
      {"end", "end\n", -1, ""},
      {"a backquote line", "`\n", -1, ""},
      {"a count of 0", " \n", -1, ""},
      {"an empty line", "\n", -1, ""},
      {"an empty text", "", -1, ""},
      {"a carriage return", "\r\n", -1, ""},
      {"a null line", nullptr, -1, ""},
  };
  for (const Case &c : cases) {
    int n = 0;
    const std::string bytes = decode(c.line, &n);
    EXPECT_EQ(n, c.count) << c.name;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
  // 'M' announces 45 bytes: 15 groups of four characters.
  int n = 0;
  const std::string full = decode(("M" + std::string(60, '!') + "\n").c_str(), &n);
  EXPECT_EQ(n, 45);
  EXPECT_EQ(full.size(), 45u);
}

TEST(Uudecode, BeginLineAndOfferedName) {
  // The name comes back as the message has it, path included; cutting it down is left to
  // uu_safe_name. "begin-base64" fails because the sign is skipped and 'b' is no octal digit, just
  // as 9 is none.
  struct Begin {
    const char *line;
    bool is_begin;
    const char *name;
  } begins[] = {
      {"begin 644 cat.txt\n", true, "cat.txt"},
      {"begin 0755 ../../bin/evil\n", true, "../../bin/evil"},
      {"begin 644 two words\n", true, "two"},
      {"begin 644\n", false, ""},
      {"begin-base64 644 x\n", false, ""},
      {"begin 9 x\n", false, ""},
      {" begin 644 x\n", false, ""},
      {"Begin 644 x\n", false, ""},
  };
  for (const Begin &b : begins) {
    std::string name;
    EXPECT_EQ(uu_begin_name(b.line, name), b.is_begin) << b.line;
    if (b.is_begin) {
      EXPECT_EQ(name, b.name) << b.line;
    }
  }
  std::string name;
  // 80 characters go in without a blank or line end, so it is the cap of 63 that stops the scan.
  ASSERT_TRUE(uu_begin_name(("begin 644 " + std::string(80, 'n')).c_str(), name));
  EXPECT_EQ(name.size(), 63u);

  // "dir\\.." shows that the refusal of ".." comes after the path is cut off, and "..." that a
  // name of other dots is an ordinary one.
  struct Name {
    const char *from_message, *offered;
  } names[] = {
      {"cat.txt", "cat.txt"},          {"../../.profile", ".profile"},
      {"/etc/passwd", "passwd"},       {"C:\\DOS\\COMMAND.COM", "COMMAND.COM"},
      {"C:evil.bat", "evil.bat"},      {"dir\\..", ""},
      {"..", ""},                      {".", ""},
      {"somewhere/", ""},              {"", ""},
      {"...", "..."},
  };
  for (const Name &n : names) EXPECT_EQ(uu_safe_name(n.from_message), n.offered) << n.from_message;
}

class Transform : public ReaderScreenTest {
 protected:
  void TearDown() override {
    // A test that releases its message itself must clear or replace the pointer, or it would be
    // released twice here.
    if (message) release_message(message);
    ReaderScreenTest::TearDown();
  }
  // The message of the uudecode runs: a file "Cat\n" named with a path that leads away.
  void uuencoded_message(const char *begin = "begin 755 ../../far/cat.txt\n") {
    // '$' announces 4 bytes: 0V%T is "Cat", and "@ gives 2 << 2 | 32 >> 4 = 10, the line feed. The
    // backquote line ends the data, so nothing after it may reach the file.
    message = message_with({"Here it comes:\n", begin, "$0V%T\"@``\n", "`\n", "end\n",
                            "After the end.\n"});
  }
  // Answers the name box: keeps what it offers, or types another name.
  void name_box(const char *typed = nullptr) {
    if (typed) memhost_text(typed);
    memhost_keycode(ENTER);
  }
  MsgRec *message = nullptr;
};

TEST_P(Transform, UudecodeWritesTheOfferedLastComponent) {
  uuencoded_message();
  // Queued ahead of the ENTER, so that it sees the box while it is still open with the offered
  // name in it.
  memhost_checkpoint([] {
    EXPECT_TRUE(screen_holds("UUdecode")) << screen_dump();
    EXPECT_TRUE(screen_holds("Enter filename"));
    EXPECT_TRUE(screen_holds("cat.txt"));
    EXPECT_FALSE(screen_holds("../"));
  });
  name_box();
  EXPECT_EQ(uudecode_message(message), 1);
  EXPECT_EQ(file("cat.txt"), "Cat\n");
  // The begin line's mode is never applied.
  struct stat st {};
  ASSERT_EQ(stat("cat.txt", &st), 0);
  // Mode 755 would show as execute bits; the file is created with 0666, which has none under any
  // umask.
  EXPECT_EQ(st.st_mode & 0111, 0u);
  EXPECT_EQ(memhost_script_left(), 0u);
}

TEST_P(Transform, UudecodeAsksBeforeOverwriting) {
  uuencoded_message();
  dir.write("cat.txt", "keep me");
  name_box();
  memhost_checkpoint([] { EXPECT_TRUE(screen_holds("File exists. Overwrite?")) << screen_dump(); });
  memhost_keycode(TAB);  // to No
  memhost_keycode(ENTER);
  EXPECT_EQ(uudecode_message(message), 0);
  // The answer No returns before the file is opened, so it has not even been truncated.
  EXPECT_EQ(file("cat.txt"), "keep me");

  name_box();
  memhost_keycode(ENTER);  // Yes
  EXPECT_EQ(uudecode_message(message), 1);
  EXPECT_EQ(file("cat.txt"), "Cat\n");
  EXPECT_EQ(memhost_script_left(), 0u);
}

TEST_P(Transform, UudecodeNeverFollowsALinkForTheOfferedName) {
  uuencoded_message();
  dir.write("target", "precious");
  // lstat sees the link itself, so the overwrite question still comes. After Yes, O_NOFOLLOW makes
  // the open fail, and uudecode_message returns 0 without a warning box.
  ASSERT_EQ(symlink("target", "cat.txt"), 0);
  name_box();
  memhost_keycode(ENTER);  // Yes, overwrite
  EXPECT_EQ(uudecode_message(message), 0);
  EXPECT_EQ(file("target"), "precious");
}

TEST_P(Transform, UudecodeTakesATypedNameAndRefusedNamesOfferNothing) {
  uuencoded_message("begin 644 ..\n");
  // ".." is refused as an offer, so the box opens empty. The drive in the typed name is dropped,
  // which is why got.bin is the file looked for below.
  memhost_checkpoint([] { EXPECT_FALSE(screen_holds("..")) << screen_dump(); });
  name_box("C:got.bin");
  EXPECT_EQ(uudecode_message(message), 1);
  EXPECT_EQ(file("got.bin"), "Cat\n");
}

TEST_P(Transform, UudecodeDoesNothingWithoutBeginOrWhenCancelled) {
  message = message_with({"No file here.\n", "end\n"});
  EXPECT_EQ(uudecode_message(message), 0);  // no box: an empty script would run dry
  EXPECT_EQ(uudecode_message(nullptr), 0);
  // uuencoded_message overwrites the pointer without releasing what it held.
  release_message(message);
  uuencoded_message();
  memhost_keycode(ESC);
  EXPECT_EQ(uudecode_message(message), 0);
  EXPECT_EQ(file("cat.txt"), "<missing>");
}

TEST_P(Transform, UudecodeReportsAFailedWrite) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  uuencoded_message();
  // The device opens but fails every write. Four bytes normally stay in the stdio buffer, so the
  // error comes out at fclose, not at fwrite.
  name_box("/dev/full");
  memhost_keycode(ENTER);  // Yes, it exists
  memhost_checkpoint([] { EXPECT_TRUE(screen_holds("WARNING: Could not write to file")) << screen_dump(); });
  memhost_keycode(ENTER);
  EXPECT_EQ(uudecode_message(message), 0);
  EXPECT_EQ(memhost_script_left(), 0u);
}

TEST_P(Transform, UudecodePutsBackLinesTheDisplayWrapped) {
  // "Cat" and a line feed, the encoded line cut in two as a narrow display wraps it.
  message = message_with({"begin 644 cut.txt\n", "$0V", "%T\"@``\n", "end\n"});
  name_box();
  EXPECT_EQ(uudecode_message(message), 1);
  EXPECT_EQ(file("cut.txt"), "Cat\n");
}

TEST(HexDump, Lines) {
  const unsigned char sixteen[] = "0123456789ABCDEF";
  EXPECT_EQ(hexdump_line(0, sixteen, 16),
            "000000  30313233 34353637 38394142 43444546  0123456789ABCDEF");
  const unsigned char four[] = {0x0A, 'x', 0xC4, 0x7F};
  // The hex ends at column 8 + 8 = 16, and 29 blanks reach column 45. 0x0A, 0xC4 and 0x7F lie
  // outside 0x20 to 0x7E and show as dots.
  EXPECT_EQ(hexdump_line(0x10, four, 4), "000010  0A78C47F" + std::string(29, ' ') + ".x..");
  // Six digits are a minimum for the offset: a seventh is kept and widens the field.
  EXPECT_EQ(hexdump_line(0x1234567, four, 1).substr(0, 9), "1234567  ");
}

TEST_P(Transform, HexDumpOf16And20Bytes) {
  // The first text line is 16 bytes with its line feed and fills a dump line exactly, so no empty
  // dump line may follow it. The second case continues at offset 0x10.
  struct Case {
    const char *name;
    std::vector<std::string> lines;
    std::string dump;
  } cases[] = {
      {"16 bytes, one line", {"0123456789ABCDE\n"},
       "000000  30313233 34353637 38394142 4344450A  0123456789ABCDE.\n"},
      {"20 bytes over two lines of text",
       {"0123456789ABCDE\n", "xyz\n"},
       "000000  30313233 34353637 38394142 4344450A  0123456789ABCDE.\n"
       "000010  78797A0A" + std::string(29, ' ') + "xyz.\n"},
  };
  for (const Case &c : cases) {
    message = message_with(c.lines);
    name_box("dump.txt");
    EXPECT_EQ(hexdump_message(message), 1) << c.name;
    EXPECT_EQ(file("dump.txt"), c.dump) << c.name;
    release_message(message);
    message = nullptr;
  }
  // The box offers the last name again.
  message = message_with({"again\n"});
  memhost_checkpoint([] { EXPECT_TRUE(screen_holds("dump.txt")) << screen_dump(); });
  memhost_keycode(ESC);
  EXPECT_EQ(hexdump_message(message), 0);
}

TEST_P(Transform, HexDumpStopsAfterAFailedOpen) {
  message = message_with({"text\n"});
  name_box("no/such/dir/dump.txt");
  memhost_checkpoint([] { EXPECT_TRUE(screen_holds("WARNING: Could not write to file")) << screen_dump(); });
  memhost_keycode(ENTER);
  EXPECT_EQ(hexdump_message(message), 0);
  EXPECT_EQ(memhost_script_left(), 0u);
  MsgRec empty{};
  EXPECT_EQ(hexdump_message(&empty), 0);  // no text: no box
}

INSTANTIATE_TEST_SUITE_P(Builds, Transform, BOTH_BUILDS, build_name);

}  // namespace
