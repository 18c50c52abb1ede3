// The configuration file reader: logical lines, conditions, variables, includes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "testsupport/scratch.h"
#include "veldra/veldra.h"

namespace {

// Drives the configuration line reader over scratch files and checks the lines it hands out, its
// messages and the error flag it leaves. readText writes one file and calls readAll, which opens
// it with init_conf, takes lines from nextConfigLine until it returns null, and gathers the
// results in a Reading. The flag, the variables and the record of files read are shared by the
// whole process, so readAll resets the flag around each run. Tests that need the rest of that
// state afterwards ask readAll not to finish the reading.
struct Reading {
  std::vector<std::string> lines;
  std::string err;
  std::string out;
  int flag = 0;
};

// Reads the file through the reader (cwd = the directory, so includes are relative)
// and returns every line with what went to stderr and stdout.
Reading readAll(const TempDir &dir, const std::string &name, bool finish = true) {
  Reading r;
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return r;
  if (chdir(dir.path().c_str()) != 0) return r;
  parseErrorFlag = 0;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  if (init_conf(name.c_str()) == 0) {
    while (char *line = nextConfigLine()) {
      r.lines.push_back(line);
      // The line is a malloc block owned by the caller; push_back has already copied its text.
      std::free(line);
    }
  }
  // Runs while output is still captured. With finish false, the variables and the record of
  // included files stay for the test to inspect.
  if (finish) finishConfigReading();
  std::fflush(stdout);
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  r.flag = parseErrorFlag;
  parseErrorFlag = 0;
  if (chdir(cwd) != 0) r.flag = -1;
  return r;
}

// The file is always named config, which is why expected messages read "config config": the word,
// then the name.
Reading readText(const std::string &text) {
  TempDir dir;
  dir.write("config", text);
  return readAll(dir, "config");
}

using Lines = std::vector<std::string>;

// A # starts a comment only at the line start or after a blank, and with a blank behind it, so a#b
// and a #b stay whole. The backslash likewise joins lines only after a blank. Comment and blank
// lines still come back as lines, with leading blanks kept.
TEST(VeldraConfigReader, CommentsAndContinuation) {
  struct Case {
    const char *text;
    Lines lines;
  } cases[] = {
      {"keyword a # comment\n", {"keyword a"}},
      {"keyword a\t#\tcomment\n", {"keyword a"}},
      {"keyword a#b\n", {"keyword a#b"}},
      {"keyword a #b\n", {"keyword a #b"}},
      {"# whole line\n", {""}},
      {"   # indented comment\n", {"   "}},
      {"   \n\t\n", {"   ", "\t"}},
      {"keyword a   \n", {"keyword a"}},
      {"  keyword a\n", {"  keyword a"}},
      {"first \\\nsecond\n", {"first second"}},
      {"first\\\nsecond\n", {"first\\", "second"}},
      {"a \\\nb \\\nc\nd\n", {"a b c", "d"}},
      {"last \\", {"last"}},
      {"no line end", {"no line end"}},
      {"cr\r\nlf\n", {"cr", "lf"}},
  };
  for (const Case &c : cases) {
    Reading r = readText(c.text);
    EXPECT_EQ(r.lines, c.lines) << c.text;
    EXPECT_EQ(r.flag, 0) << c.text;
  }
}

TEST(VeldraConfigReader, ContinuedLinesCountInTheLineNumber) {
  TempDir dir;
  dir.write("config", "a \\\nb\nif x\nendif\n");
  Reading r = readAll(dir, "config");
  EXPECT_NE(r.err.find("Bad 'if' expression in config config, line 3: 'x'\n"), std::string::npos) << r.err;
}

// Comparison ignores case, and quotes are part of an operand, so "a" differs from a. A condition
// that can't be read sets the flag and counts as true, which "not" then turns to false. Only the
// first true branch is read: b == B wins and the equally true c == c is passed over. Misplaced
// directives are dropped with the flag set, while a bare ifdef comes back as an ordinary line.
TEST(VeldraConfigReader, Conditions) {
  struct Case {
    const char *text;
    Lines lines;
    int flag;
  } cases[] = {
      {"if [OS]==MSDOS\nyes\nelse\nno\nendif\n", {"yes"}, 0},
      {"if not [OS]==msdos\nyes\nelse\nno\nendif\n", {"no"}, 0},
      {"IF a =~ A*\nyes\nENDIF\n", {"yes"}, 0},
      {"if a !~ b*\nyes\nendif\n", {"yes"}, 0},
      {"if a != a\nyes\nelseif b == B\nsecond\nelif c == c\nthird\nelse\nno\nendif\n", {"second"}, 0},
      {"if \"a\" == a\nyes\nelse\nno\nendif\n", {"no"}, 0},
      {"if x\nyes\nendif\n", {"yes"}, 1},
      {"if not x\nyes\nendif\n", {}, 1},
      // Inner conditions are tracked inside an inactive branch.
      {"if a == b\nif c == c\nin\nelse\ninner\nendif\nout\nelse\nother\nendif\n", {"other"}, 0},
      {"if a == a\none\nelse\ntwo\nelse\nthree\nendif\n", {"one"}, 1},
      {"endif\nx\n", {"x"}, 1},
      {"else\nx\n", {"x"}, 1},
      {"elseif a == a\nx\n", {"x"}, 1},
      {"ifdef [nothing]\nx\n", {"x"}, 1},
      {"ifdef\nx\n", {"ifdef", "x"}, 0},
      {"  if a == a\n  yes\n  endif\n", {"  yes"}, 0},
  };
  for (const Case &c : cases) {
    Reading r = readText(c.text);
    EXPECT_EQ(r.lines, c.lines) << c.text;
    EXPECT_EQ(r.flag, c.flag) << c.text << r.err;
  }
}

TEST(VeldraConfigReader, MisplacedDirectiveMessages) {
  Reading r = readText("if a == a\nelse\nelse\nendif\nendif\nelif a == b\n");
  EXPECT_EQ(r.err,
            "Misplaced else in config config line 3 ignored!\n"
            "Misplaced endif in config config line 5 ignored!\n"
            "Misplaced elseif in config config line 6 ignored!\n");
  // The undefined variable expands to nothing, which leaves ifndef without a name.
  r = readText("ifndef [nothing]\n");
  EXPECT_EQ(r.err, "Bad ifndef in config config line 1!\n");
}

// Hands over a malloc block and frees just the returned one, so expandConfigVars has to reuse or
// release its argument.
std::string expand(const char *text) {
  char *line = expandConfigVars(strdup(text));
  std::string out = line;
  std::free(line);
  return out;
}

// A quoted value ends at its first unescaped quote and the rest of the line is dropped; the
// backslash stays in the value. [[] stands for a plain bracket, and an unclosed bracket is left as
// it is. Values are expanded when they are set: a takes [b] while b is undefined, so it stays
// empty after b=c.
TEST(VeldraConfigReader, SetAndExpansion) {
  struct Case {
    const char *config;
    const char *probe;
    const char *expanded;
  } cases[] = {
      {"set name = \"a b\" rest\n", "v [name].", "v a b."},
      {"set name = a b   \n", "v [NAME].", "v a b."},
      {"set q = \"x\\\"y\" z\n", "[q]", "x\\\"y"},
      {"", "v [[]x]", "v [x]"},
      {"", "v [unclosed", "v [unclosed"},
      {"", "[`][\"]['][#][OS]", "`\"'#MSDOS"},
      {"commentchar ;\n", "[;]", ";"},
      {"set a=[b]\nset b=c\n", "<[a]>", "<>"},
      {"set x=[y\nset y=1\n", "[x]", "[y"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    dir.write("config", c.config);
    // The variables must outlive the reading for the probe, so the test finishes it by hand after
    // the expansion.
    Reading r = readAll(dir, "config", false);
    testing::internal::CaptureStdout();
    EXPECT_EQ(expand(c.probe), c.expanded) << c.config;
    testing::internal::GetCapturedStdout();
    finishConfigReading();
    EXPECT_EQ(r.flag, 0) << c.config;
  }
  // Returned lines are not expanded by the reader; only directives are.
  Reading plain = readText("keyword [OS]\ncommentchar ;\nv x ; gone\nv2 # kept\n");
  // commentchar acts on the lines after it: ; now cuts and # is plain text.
  EXPECT_EQ(plain.lines, (Lines{"keyword [OS]", "v x", "v2 # kept"}));
  Reading empty = readText("set e=1\nset e=\nifdef e\nyes\nendif\n");
  EXPECT_EQ(empty.lines, Lines{});
}

// [#] yields # only while # is the comment character. After the change it is an unknown name that
// becomes empty, so the if compares two empty strings and holds. The warning doesn't set the flag.
TEST(VeldraConfigReader, UndefinedVariableWarnsAndExpandsEmpty) {
  Reading r = readText("commentchar ;\nif [#]==\nyes\nendif\n");
  EXPECT_EQ(r.lines, Lines{"yes"});
  EXPECT_NE(r.out.find("Enviroment variable [#] (used in config file config) is not defined and is "
                       "replaced with empty string"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.flag, 0);
}

// An empty set removes the reader's own value, and the lookup falls back to the process
// environment, which ifdef consults as well.
TEST(VeldraConfigReader, SetEmptyLetsTheEnvironmentShowThrough) {
  setenv("VELDRA_TEST_VAR", "env", 1);
  Reading r = readText("set VELDRA_TEST_VAR=mine\nif [VELDRA_TEST_VAR]==mine\nmine\nendif\n"
                       "set VELDRA_TEST_VAR=\nif [VELDRA_TEST_VAR]==env\nenv\nendif\n"
                       "ifdef VELDRA_TEST_VAR\nyes\nendif\n");
  EXPECT_EQ(r.lines, (Lines{"mine", "env", "yes"}));
  unsetenv("VELDRA_TEST_VAR");
  r = readText("set VELDRA_TEST_VAR=\nifdef VELDRA_TEST_VAR\nyes\nendif\nifndef VELDRA_TEST_VAR\nno\nendif\n");
  EXPECT_EQ(r.lines, Lines{"no"});
}

// The two faults differ: a bad set goes to stderr and raises the flag, while a bad comment
// character goes to stdout and, as the second reading shows, leaves it at 0.
TEST(VeldraConfigReader, IncorrectSetAndBadCommentChar) {
  Reading r = readText("set novalue\ncommentchar x\nv\n");
  EXPECT_EQ(r.err, "Incorrect set in config config line 1!\n");
  EXPECT_EQ(r.out, "\"config\", line 2: CommentChar - 'x' is not a valid comment character!\n");
  EXPECT_EQ(r.lines, Lines{"v"});
  EXPECT_EQ(r.flag, 1);
  r = readText("commentchar x\n");
  EXPECT_EQ(r.flag, 0);
}

// The last lines prove that the directives were skipped: ifdef x finds nothing, and # still cuts
// the tail.
TEST(VeldraConfigReader, InactiveBranchHasNoEffect) {
  TempDir dir;
  dir.write("other", "from other\n");
  dir.write("config",
            "if a == b\nset x=1\ninclude other\ncommentchar ;\nkeyword\nendif\n"
            "ifdef x\nbad\nendif\nv # cut\n");
  Reading r = readAll(dir, "config");
  EXPECT_EQ(r.lines, Lines{"v"});
  EXPECT_EQ(r.flag, 0);
}

// Open conditions are shared across files: the else in part switches the branch opened in config,
// and config's own endif closes it. Blanks around the include name are trimmed.
TEST(VeldraConfigReader, IncludesAndConditionsAcrossFiles) {
  TempDir dir;
  dir.write("inc/part", "inside\nelse\nnot taken\n");
  dir.write("config", "before\nif a == a\ninclude   inc/part  \nendif\nafter\n");
  Reading r = readAll(dir, "config");
  EXPECT_EQ(r.lines, (Lines{"before", "inside", "after"}));
  EXPECT_EQ(r.flag, 0) << r.err;
}

TEST(VeldraConfigReader, MissingIncludeNamesTheFile) {
  TempDir dir;
  dir.write("config", "include nothere.cfg\nafter\n");
  Reading r = readAll(dir, "config");
  EXPECT_EQ(r.lines, Lines{"after"});
  EXPECT_EQ(r.err, "Can't open include file nothere.cfg: No such file or directory!\n");
  EXPECT_EQ(r.flag, 1);
  dir.mkdir("adir");
  dir.write("config", "include adir\n");
  r = readAll(dir, "config");
  EXPECT_EQ(r.err, "Can't open include file adir: Is a directory!\n");
  EXPECT_EQ(r.flag, 1);
}

// A file that is still being read further up the chain is skipped with a warning, not an error, so
// the flag stays 0.
TEST(VeldraConfigReader, RecursiveIncludesAreCutOnce) {
  TempDir dir;
  dir.write("config", "top\ninclude config\nend\n");
  Reading r = readAll(dir, "config");
  EXPECT_EQ(r.lines, (Lines{"top", "end"}));
  EXPECT_EQ(r.err, "Line 2: WARNING: recursive include of file config detected and fixed!\n");
  EXPECT_EQ(r.flag, 0);

  // A loop through other names of the same files never runs away.
  dir.write("a.cfg", "a\ninclude ./b.cfg\n");
  // The path through the parent directory leads back to this same b.cfg, so the check has to
  // compare files, not the spelling of their names.
  dir.write("b.cfg", "b\ninclude ./a.cfg\ninclude ../" + dir.path().substr(dir.path().rfind('/') + 1) +
                         "/b.cfg\n");
  r = readAll(dir, "a.cfg");
  EXPECT_EQ(r.lines, (Lines{"a", "b"}));
  EXPECT_EQ(r.err,
            "Line 2: WARNING: recursive include of file ./a.cfg detected and fixed!\n"
            "Line 3: WARNING: recursive include of file ../" +
                dir.path().substr(dir.path().rfind('/') + 1) + "/b.cfg detected and fixed!\n");
}

TEST(VeldraConfigReader, FileIncludedTwiceEndsTheLoad) {
  TempDir dir;
  dir.write("part", "p\n");
  dir.write("config", "include part\ninclude ./part\n");
  // Left unfinished so that checkIncludedFiles still has the record of files read.
  readAll(dir, "config", false);
  // The check ends the process, so it runs in a child. Reaching exit(0) there means the repeat was
  // let through, and the expected status 78 is missed.
  EXPECT_EXIT(
      {
        if (chdir(dir.path().c_str()) != 0) std::exit(1);
        dup2(2, 1);  // the message goes to stdout; death tests see stderr
        CfgSystem config;
        checkIncludedFiles(&config);
        std::exit(0);
      },
      testing::ExitedWithCode(78), "^File \\./part is included in config more than once!\n$");
  // The same check passes for files read once.
  dir.write("config2", "include part\n");
  // Begins anew after an unfinished reading: the two includes of part from before must not count
  // here.
  readAll(dir, "config2", false);
  CwdGuard cwd(dir.path());
  CfgSystem config;
  testing::internal::CaptureStdout();
  checkIncludedFiles(&config);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  finishConfigReading();
}

TEST(VeldraConfigReader, AutoCreateFileMustHaveBeenIncluded) {
  TempDir dir;
  dir.write("areas.auto", "\n");
  dir.write("config", "x\n");
  readAll(dir, "config", false);
  CfgSystem config;
  CfgLink *link = createLinkRecord(&config, "uplink");
  link->filefix.autoCreateFile = "areas.auto";
  // Set before the death test, so that the child looks for areas.auto in the scratch directory.
  CwdGuard cwd(dir.path());
  EXPECT_EXIT(
      {
        dup2(2, 1);
        checkIncludedFiles(&config);
      },
      testing::ExitedWithCode(78), "^filefixAutoCreateFile areas\\.auto has never been included in config!\n$");
  // Once the file has been read as an include, the check passes.
  dir.write("config", "include areas.auto\n");
  readAll(dir, "config", false);
  testing::internal::CaptureStdout();
  checkIncludedFiles(&config);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  finishConfigReading();
}

TEST(VeldraConfigReader, LineEndStyleAndPositions) {
  TempDir dir;
  dir.write("config", "a\r\nb\r\n");
  readAll(dir, "config");
  EXPECT_STREQ(lineEndText(), "\r\n");
  dir.write("config", "a\nb\n");
  readAll(dir, "config");
  EXPECT_STREQ(lineEndText(), "\n");

  CwdGuard cwd(dir.path());
  dir.write("pos", "first\nsecond\n");
  ASSERT_EQ(init_conf("pos"), 0);
  char *line = nextConfigLine();
  free(line);
  line = nextConfigLine();
  EXPECT_STREQ(line, "second");
  free(line);
  // Positions are in bytes: "first" and its line feed take 6, so the second line starts at 6, and
  // its own 7 bytes bring the offset to 13.
  EXPECT_EQ(currentConfigLineStart(), 6);
  EXPECT_EQ(currentConfigOffset(), 13);
  EXPECT_NE(currentConfigStream(), nullptr);
  EXPECT_EQ(nextConfigLine(), nullptr);
  finishConfigReading();
  // The name stays for messages printed after the reading ended.
  EXPECT_STREQ(currentConfigName(), "pos");
  EXPECT_EQ(currentConfigStream(), nullptr);
}

// A null or empty name fails with a message on stdout and leaves the flag alone; a file that can't
// be opened raises the flag and is reported on stderr.
TEST(VeldraConfigReader, OpenFailuresAndModuleSurvives) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  parseErrorFlag = 0;
  EXPECT_EQ(init_conf(nullptr), -1);
  EXPECT_EQ(init_conf(""), -1);
  EXPECT_EQ(parseErrorFlag, 0);
  EXPECT_EQ(init_conf("/nonexistent/veldra/config"), -1);
  EXPECT_EQ(parseErrorFlag, 1);
  parseErrorFlag = 0;
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("../src/cfg::init_conf(): config name is NULL pointer"), std::string::npos);
  EXPECT_NE(out.find("../src/cfg::init_conf(): config name has null length"), std::string::npos);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Can't open config file /nonexistent/veldra/config: No such file or directory!\n");

  // module outlives finishConfigReading and is seen by the next reading, while other is dropped.
  Reading r = readText("set module=tosser\nset other=1\n");
  EXPECT_STREQ(lookupConfigVar("module"), "tosser");
  EXPECT_EQ(lookupConfigVar("other"), nullptr);
  r = readText("if [module]==tosser\nyes\nendif\n");
  EXPECT_EQ(r.lines, Lines{"yes"});
  // Quotes belong to the operands, so the match below proves that a cleared module expands to a
  // single blank.
  assignConfigVar("module", nullptr);
  r = readText("if \"[module]\"==\" \"\nblank\nendif\n");
  EXPECT_EQ(r.lines, Lines{"blank"});
}

// A line and a file have bounds far above real ones, so that a device or a pipe that does
// not end is refused instead of read into memory without end.
TEST(VeldraConfigReader, LinesAndFilesBeyondTheirBoundsAreRefused) {
  const size_t kLine = size_t{1} << 20;
  TempDir dir;
  dir.write("exact", std::string(kLine, 'x') + "\nafter\n");
  dir.write("over", std::string(kLine + 1, 'x') + "\nnever read\n");
  // Lines of NULs just under the line bound, one more than fits in the file bound.
  {
    // Seeking past the end leaves a gap that reads as NULs, so each line is 1048575 NULs and a
    // line feed, 1048576 bytes. 256 of them make exactly 268435456, and the 257th breaks the file
    // bound.
    std::ofstream big(dir.path("big"), std::ios::binary);
    for (long i = 1; i <= 257; ++i) {
      big.seekp(i * static_cast<long>(kLine) - 1);
      big.put('\n');
    }
  }
  struct Case {
    const char *name, *include, *error;
    size_t lines;  // read from the included file before the line after the include
  } cases[] = {
      {"exact line", "exact", "", 2},
      {"line over", "over", "Line 1 of config over is longer than 1048576 bytes, reading of the file stopped!\n", 0},
      {"device", "/dev/zero",
       "Line 1 of config /dev/zero is longer than 1048576 bytes, reading of the file stopped!\n", 0},
      {"file over", "big",
       "Config big is larger than 268435456 bytes, reading of the file stopped at line 257!\n", 256},
  };
  for (const Case &c : cases) {
    dir.write("config", std::string("before\ninclude ") + c.include + "\nlast\n");
    Reading r = readAll(dir, "config");
    EXPECT_EQ(r.err, c.error) << c.name;
    EXPECT_EQ(r.flag, *c.error ? 1 : 0) << c.name;
    ASSERT_EQ(r.lines.size(), c.lines + 2) << c.name;
    EXPECT_EQ(r.lines.front(), "before") << c.name;
    EXPECT_EQ(r.lines.back(), "last") << c.name;  // the including file goes on
  }
  Reading r = readAll(dir, "/dev/zero");
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.err, "Line 1 of config /dev/zero is longer than 1048576 bytes, reading of the file stopped!\n");
  EXPECT_EQ(r.flag, 1);
}

// A line comes whole through every size its block passes on the way (lengths around
// the first block and its doublings), without its carriage returns and up to a NUL as
// the C library's line reader gives it, and the stream is left right after its line
// feed: nothing of the next line is taken.
TEST(VeldraConfigReader, WholeLinesOfEveryShapeAndNothingMore) {
  struct Case {
    std::string name, line;  // line: without its line feed
  };
  // The explicit lengths keep the bytes after a NUL, which a plain literal would lose.
  std::vector<Case> cases = {{"empty", ""}, {"cr only", "\r"}, {"cr inside", "a\rb\r"},
                             {"nul first", std::string("\0rest", 5)}, {"nul inside", std::string("ab\0c\rd", 7)},
                             {"nul last", std::string("abc\0", 4)}};
  for (size_t length : {126u, 127u, 128u, 129u, 254u, 255u, 256u, 257u, 4095u, 4096u, 70000u}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    cases.push_back({"length " + std::to_string(length), text});
    std::string withNul = text;
    // Leaves one byte after the NUL, to be consumed but not returned.
    withNul[length - 2] = '\0';
    cases.push_back({"nul near the end of " + std::to_string(length), withNul});
    cases.push_back({"cr at the end of " + std::to_string(length), text + "\r"});
  }
  TempDir dir;
  for (bool lastEnds : {true, false}) {
    std::string file;
    for (const Case &c : cases) file += c.line + "\n";
    if (!lastEnds) file += "tail without line feed";
    const std::string path = dir.write("lines", file);
    FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    long at = 0;
    for (const Case &c : cases) {
      char *line = readWholeLine(f);
      ASSERT_NE(line, nullptr) << c.name;
      // Cuts at the first NUL, then removes carriage returns wherever they stand, not just before
      // the line feed. Without a NUL, find gives npos and the whole line stays.
      std::string want = c.line.substr(0, c.line.find('\0'));
      std::erase(want, '\r');
      EXPECT_EQ(std::string(line), want) << c.name;
      std::free(line);
      at += static_cast<long>(c.line.size()) + 1;
      // The position counts the raw bytes plus the line feed, so what follows a NUL must have been
      // consumed as well.
      EXPECT_EQ(std::ftell(f), at) << c.name;
    }
    char *last = readWholeLine(f);
    if (lastEnds) {
      EXPECT_EQ(last, nullptr);
    } else {
      ASSERT_NE(last, nullptr);
      EXPECT_STREQ(last, "tail without line feed");
    }
    std::free(last);
    std::fclose(f);
  }
}

// The inputs are arrays because the helpers take a writable line. cutCommentTail and
// dropTrailingBlanks pass a null line through.
TEST(VeldraConfigReader, TrimHelpers) {
  char a[] = " \t text \t\r\n";
  EXPECT_STREQ(trimConfigLine(a), "text");
  char b[] = "text  ";
  EXPECT_STREQ(dropTrailingBlanks(b), "text");
  EXPECT_EQ(cutCommentTail(nullptr), nullptr);
  EXPECT_EQ(dropTrailingBlanks(nullptr), nullptr);
}

}  // namespace
