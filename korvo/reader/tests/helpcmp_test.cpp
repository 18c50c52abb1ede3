// The help compiler's and decompiler's output byte for byte: offsets counted in the
// compiled file, text lines, long lines, CR LF, and every error with its status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvo/reader/help.h"
#include "korvo/reader/helpfile.h"
#include "korvo/config/tests/cfgfixture.h"

namespace {

// Binary mode keeps CR and NUL bytes as they are. A missing file reads as an empty string, just
// like an empty one, so a test that cares about the difference must check existence itself.
std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Low byte first, whatever the machine's own order: 5000 is 0x1388 and gives 88 13 00 00. The
// braces build the string from a list of characters, so zero bytes are kept.
std::string u32(uint32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v >> 16 & 0xFF),
                     static_cast<char>(v >> 24)};
}

// The compiled file from the text as stored, counted apart from the compiler: the offset
// of each line that begins with "*Begin", past a header of 5 + 4n bytes.
std::string expected_compiled(const std::string &text) {
  std::vector<size_t> begins;
  // Steps from line start to line start, and to the end of the text when no line feed is left,
  // which ends the loop. A marker further along a line is thus never looked at.
  for (size_t at = 0; at < text.size(); at = text.find('\n', at) == std::string::npos ? text.size() : text.find('\n', at) + 1)
    if (text.compare(at, 6, "*Begin") == 0) begins.push_back(at);
  // Without topics not even the header is expected, only an empty file.
  if (begins.empty()) return "";
  // The signature's zero byte counts, and the number of topics follows as two bytes, low byte
  // first.
  std::string out = {'c', 'z', '\0', static_cast<char>(begins.size() & 0xFF), static_cast<char>(begins.size() >> 8)};
  // Offsets count from the start of the file, not of the text. For "
  // *Begin\n*begin\n*Begin\n*End\n" the one real marker is at 15 in the text, so its entry is 5 +
  // 4 + 15 = 24.
  for (size_t b : begins) out += u32(static_cast<uint32_t>(5 + 4 * begins.size() + b));
  return out + text;
}

struct JobRun {
  int status;
  std::string out, err;
};

// One job run in this process with its output captured.
JobRun run_job(int (*job)(int, const char *const *), const char *option, const std::vector<std::string> &args) {
  // The option takes the place of argv[0], so a job run without arguments still sees a count of 1.
  // The other pointers borrow from args, which outlives the call.
  std::vector<const char *> argv = {option};
  for (const std::string &a : args) argv.push_back(a.c_str());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The status is kept in a local so that the job has finished before the captured texts are
  // collected.
  const int status = job(static_cast<int>(argv.size()), argv.data());
  return {status, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}
JobRun compile(const std::vector<std::string> &args) { return run_job(help_compile, "-hc", args); }
JobRun decompile(const std::vector<std::string> &args) { return run_job(help_decompile, "-hi", args); }

// A printf format whose %d is the topic count. The wording stays plural for one topic as well.
const char *const COMPILER_DONE =
    "Korvo help file compiler\n\nHELPCMP: Compiling, pass one (reading)... done.\n"
    "HELPCMP: Compiling %d topics, pass two (writing)... done.\n";

std::string done_text(int topics) {
  char buf[256];
  std::snprintf(buf, sizeof buf, COMPILER_DONE, topics);
  return buf;
}

// 250 + 38 + 40 = 328 characters, with the marker at column 250. A compiler that looked for
// markers inside a long line would count a second topic here.
const std::string LONG_LINE = std::string(250, 'x') + "*Begin is not a topic here, it goes on" + std::string(40, 'y');

TEST(HelpCompiler, WritesTheTableInFrontOfTheText) {
  struct Case {
    const char *what;
    std::string source;
    std::string stored;  // the text as the compiled file carries it
    int topics;
  };
  // Serves as both source and stored text, since lines outside the topics are carried into the
  // compiled file too.
  const std::string two = "Outside text\n*Begin read loop\nLine one\n\n*High Keys\n*Page\nPage two\n*End\n"
                          "between\n*Begin editor\nEditor help\n*End\ntrailer\n";
  const std::vector<Case> cases = {
      {"one topic", "*Begin\nHello\n*End\n", "*Begin\nHello\n*End\n", 1},
      {"outside lines, empty lines and two topics", two, two, 2},
      {"CR LF lines are stored with LF", "*Begin\r\nHello\r\n\r\n*End\r\n", "*Begin\nHello\n\n*End\n", 1},
      {"a lone CR stays", "*Begin\nA\rB\n*End\n", "*Begin\nA\rB\n*End\n", 1},
      {"a line over 254 characters is copied whole and tested only at its start",
       "*Begin\n" + LONG_LINE + "\n*End\n", "*Begin\n" + LONG_LINE + "\n*End\n", 1},
      {"^Z ends the source", "*Begin\nHi\n*End\n\x1a*Begin\nlost\n*End\n", "*Begin\nHi\n*End\n", 1},
      {"a last line without its line end", "*Begin\nHi\n*End", "*Begin\nHi\n*End", 1},
      {"markers count only at a line's start", " *Begin\n*begin\n*Begin\n*End\n", " *Begin\n*begin\n*Begin\n*End\n", 1},
  };
  for (const Case &c : cases) {
    TempDir dir;
    const std::string src = dir.write("help.src", c.source), target = dir.path() + "/help.hlp";
    const JobRun run = compile({src, target});
    EXPECT_EQ(run.status, 0) << c.what << run.err;
    // The printed number is checked against the count written in the case, while the table below
    // is checked against one found by scanning the stored text.
    EXPECT_EQ(run.out, done_text(c.topics)) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
    // Offsets are expected from the stored text, not the source, so bytes the compiler drops, such
    // as the CR of a CR LF, must not be counted.
    EXPECT_EQ(slurp(target), expected_compiled(c.stored)) << c.what;
  }
}

TEST(HelpCompiler, ASourceWithoutTopicsGivesAnEmptyTarget) {
  TempDir dir;
  // The target starts with old contents, so finding it empty afterwards shows that the compiler
  // really replaced them.
  const std::string src = dir.write("help.src", "no topics here\n"), target = dir.write("help.hlp", "old");
  const JobRun run = compile({src, target});
  EXPECT_EQ(run.status, 0);
  // The second pass is not announced when the first finds no topics.
  EXPECT_EQ(run.out, "Korvo help file compiler\n\nHELPCMP: Compiling, pass one (reading)... done.\n");
  // Needed beside the next check, because slurp() returns an empty string for a missing file as
  // well.
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(slurp(target), "");
}

TEST(HelpCompiler, ReportsEachErrorAndFails) {
  TempDir dir;
  const std::string src = dir.write("help.src", "*Begin\nx\n*End\n");
  // Serves as the target where the source is at fault, and must come through every case unchanged.
  const std::string old = dir.write("old.hlp", "the old help");
  struct Case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string out, err;
  };
  // The expected output also fixes when each error is noticed. A path that cannot be opened fails
  // before pass one is announced, a directory opens but fails on reading in pass one, and
  // /dev/full refuses the data only in pass two. A usage request is no error and gives status 0.
  const std::vector<Case> cases = {
      {"no arguments", {}, 0, "Korvo help file compiler\n\nUsage: KORVO -hc <source> <target>\n", ""},
      {"no target", {src}, 0, "Korvo help file compiler\n\nUsage: KORVO -hc <source> <target>\n", ""},
      {"missing source", {dir.path() + "/none.src", old}, 1, "Korvo help file compiler\n",
       "HELPCMP: Error opening help source file, '" + dir.path() + "/none.src' : No such file or directory\n"},
      {"source is a directory", {dir.path(), old}, 1,
       "Korvo help file compiler\n\nHELPCMP: Compiling, pass one (reading)... error!\n",
       "HELPCMP: Error reading help source file, '" + dir.path() + "' : Is a directory\n"},
      {"target in a missing directory", {src, dir.path() + "/no/help.hlp"}, 1, "Korvo help file compiler\n",
       "HELPCMP: Error opening help target file, '" + dir.path() + "/no/help.hlp' : No such file or directory\n"},
      {"target on a full disk", {src, "/dev/full"}, 1,
       "Korvo help file compiler\n\nHELPCMP: Compiling, pass one (reading)... done.\n"
       "HELPCMP: Compiling 1 topics, pass two (writing)... error!\n",
       "HELPCMP: Error writing help target file, '/dev/full' : No space left on device\n"},
  };
  for (const Case &c : cases) {
    const JobRun run = compile(c.args);
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(slurp(old), "the old help") << c.what;
  }
  // Nothing is left beside a target that failed.
  size_t files = 0;
  // Each regular file adds one. Only help.src and old.hlp may remain, so a leftover working file
  // from any case above would raise the count.
  for (const auto &entry : std::filesystem::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2u);
}

TEST(HelpCompiler, AReplacedTargetKeepsItsMode) {
  TempDir dir;
  const std::string src = dir.write("help.src", "*Begin\nx\n*End\n"), target = dir.write("help.hlp", "old");
  // Set explicitly so that the umask plays no part in the starting mode. 0640 also differs from
  // the common 0644 of a newly created file.
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  EXPECT_EQ(compile({src, target}).status, 0);
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask strips the file type bits, leaving only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Shows that the file was in fact rewritten, since an untouched target would keep its mode too.
  EXPECT_EQ(slurp(target), expected_compiled("*Begin\nx\n*End\n"));
}

// A compiled file made by hand from a header and its text.
std::string compiled(const std::vector<uint32_t> &offsets, const std::string &text) {
  std::string out = {'c', 'z', '\0', static_cast<char>(offsets.size() & 0xFF), static_cast<char>(offsets.size() >> 8)};
  // Offsets are written exactly as given, unlike in expected_compiled(), so a case can point them
  // at the wrong place.
  for (uint32_t o : offsets) out += u32(o);
  return out + text;
}

TEST(HelpDecompiler, PrintsEveryPageLineWithItsHighMark) {
  TempDir dir;
  const std::string source =
      "Outside\n*Begin one\nFirst line\n\n*High Keys: F1\r\n*Page\nSecond page\n*Page\n*End\nafter\n"
      "*Begin two\n" + LONG_LINE + "\n*End\n";
  const std::string src = dir.write("help.src", source), target = dir.path() + "/help.hlp";
  ASSERT_EQ(compile({src, target}).status, 0);
  const JobRun run = decompile({target});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Pages and topics follow one another with nothing between them, and the long line comes out in
  // one piece.
  EXPECT_EQ(run.out, "Korvo help file decompiler\nFirst line\n*High Keys: F1\nSecond page\n" + LONG_LINE + "\n");
}

TEST(HelpDecompiler, DamagedFilesAreReportedAndFail) {
  // 18 bytes: 7 for the marker line, 6 for "shown", 5 for the end line. With two table entries the
  // header takes 5 + 8 = 13, so this topic starts at 13, its "shown" line at 20 and whatever
  // follows it at 31.
  const std::string topic = "*Begin\nshown\n*End\n";
  struct Case {
    const char *what;
    std::string file;
    int status;
    std::string out, err;
  };
  const std::string head = "Korvo help file decompiler\n";
  // A damaged header or table fails before anything is printed, whereas a bad topic fails only
  // when reached, after the good one ahead of it is out. An offset that lands inside the file but
  // not on a marker is skipped without an error. The table cut short needs 5 + 12 = 17 bytes and
  // has 12; the oversized count of 65535 would need 262145.
  const std::vector<Case> cases = {
      {"a topic without its end", compiled({13, 31}, topic + "*Begin\nnever shown\n"), 1, head + "shown\n",
       "HELPINFO: Input line too long!\n"},
      {"an offset past the end", compiled({13, 5000}, topic), 1, head + "shown\n", "HELPINFO: Input line too long!\n"},
      {"an offset far past any file", compiled({0xFFFFFFFFu}, topic), 1, head, "HELPINFO: Input line too long!\n"},
      {"an offset to an ordinary line is skipped", compiled({13, 20}, topic), 0, head + "shown\n", ""},
      {"an offset into the header", compiled({0, 13}, topic), 0, head + "shown\n", ""},
      {"no topics", compiled({}, topic), 0, head, ""},
      {"a help source instead", topic, 1, head, "HELPINFO: 'F' is not a compiled help file\n"},
      {"a short header", "cz\0", 1, head, "HELPINFO: 'F' is not a compiled help file\n"},
      {"a table cut short", compiled({9, 9, 9}, "").substr(0, 12), 1, head, "HELPINFO: 'F' is not a compiled help file\n"},
      {"a count larger than the file", compiled({9}, topic).replace(3, 2, "\xff\xff"), 1, head,
       "HELPINFO: 'F' is not a compiled help file\n"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    const std::string file = dir.write("help.hlp", c.file);
    JobRun run = decompile({file});
    std::string err = c.err;
    // The path is known only once the directory exists, so 'F' in the expected text stands for it.
    // Its three characters, quotes included, are replaced by the quoted path; messages that name
    // no file stay as they are.
    if (const size_t f = err.find("'F'"); f != std::string::npos) err.replace(f, 3, "'" + file + "'");
    EXPECT_EQ(run.status, c.status) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
    EXPECT_EQ(run.err, err) << c.what;
  }
  // Asking for usage succeeds, while a file that cannot be opened, tried next, gives status 1 with
  // only the heading on standard output.
  const JobRun usage = decompile({});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, head + "\nUsage: KORVO -hi <source>\n");
  const JobRun missing = decompile({"/nonexistent/help.hlp"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, head);
  EXPECT_EQ(missing.err, "HELPINFO: Error opening help source file, '/nonexistent/help.hlp' : No such file or directory\n");
}

}  // namespace
