// lstpatch as a whole program: texts, exit statuses, the files it writes and those it must
// leave alone.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "nodelist/tests/lstfixture.h"

namespace {

// Starts the built lstpatch as a child process inside a temporary folder and judges it from
// outside, by its exit status, its captured output and the files it leaves. Success is status 0
// with the new list beside the inputs, unless -n or -d asks for their removal. Failure is status 8
// with a text on the error output and the folder as it was before. The tests build their lists and
// diffs with the fixture, except the last, which uses the bundled demo, and some let lstcheck
// confirm the result.
const std::string kBannerAndUsage =
    "lstpatch/dpmi-djgpp 1.9 2026-04-26\n"
    "Usage:\n   lstpatch [-n] [-d] LISTNAME.DNR DIFFNAME.DNR\n\n   The -n option causes the "
    "original Nodelist to be deleted if the new\n   nodelist could be successfully generated.\n"
    "   The -d option causes the Nodediff file to be deleted if the new\n   nodelist could be "
    "successfully generated.\n\nExample:\n   lstpatch -n NODELIST.253 NODEDIFF.260\n\n"
    "Remarks:\n   If you want a tool that automatically updates your nodelist\n   without you "
    "having to manually specify the day number file\n   extensions, use \"lstrefresh\". It will "
    "call lstpatch internally.\n";

// Follows the message once the program has got as far as opening files; faults in the arguments
// are reported without it.
const char kAborted[] = "Processing aborted.\n";

// Takes the arguments by value because the program's path is put in front of them. The child
// changes into the temporary folder, so plain file names refer to that folder.
lstfix::RunResult lstpatch(const TempDir &dir, std::vector<std::string> args,
                           rlim_t limit = 0) {
  args.insert(args.begin(), lstfix::bin("lstpatch"));
  return lstfix::run(dir.path(), args, limit);
}

using Names = std::vector<std::string>;

TEST(LstpatchProgram, AppliesRealSizedDiff) {
  TempDir dir;
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(40000, 9), 10);
  spit(dir.path("NODELIST.253"), pair.oldList);
  spit(dir.path("NODEDIFF.260"), pair.diff);
  lstfix::RunResult r = lstpatch(dir, {"NODELIST.253", "NODEDIFF.260"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(slurp(dir.path("NODELIST.260")), pair.newList);
  EXPECT_EQ(slurp(dir.path("NODELIST.253")), pair.oldList);
  EXPECT_EQ(slurp(dir.path("NODEDIFF.260")), pair.diff);
  // listDir sorts the names, so the expected ones must be sorted too. An exact match also rules
  // out a leftover working file.
  EXPECT_EQ(lstfix::listDir(dir.path()), (Names{"NODEDIFF.260", "NODELIST.253", "NODELIST.260"}));
  struct stat st;
  ASSERT_EQ(::stat((dir.path("NODELIST.260")).c_str(), &st), 0);
  // The umask can only be read by setting it, so the next call puts the old one back at once.
  mode_t mask = ::umask(0);
  ::umask(mask);
  // The child inherits this umask, and the new list must have the mode of an ordinarily created
  // file: 0644 under a umask of 022.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  lstfix::RunResult check = lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "NODELIST.260"});
  EXPECT_EQ(check.status, 0) << check.err;
}

TEST(LstpatchProgram, RemovesOldFilesOnlyAsAsked) {
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(300, 3), 4);
  struct Case {
    Names args;
    Names left;
  };
  // -n removes the old list and -d the nodediff, wherever they stand among the names. The third
  // name in the last case is ignored.
  const Case cases[] = {
      {{"-n", "NODELIST.253", "NODEDIFF.260"}, {"NODEDIFF.260", "NODELIST.260"}},
      {{"NODELIST.253", "-d", "NODEDIFF.260"}, {"NODELIST.253", "NODELIST.260"}},
      {{"NODELIST.253", "NODEDIFF.260", "-d", "-n", "ignored.123"}, {"NODELIST.260"}},
  };
  for (const auto &c : cases) {
    // Each case needs its own folder, as the run before may have removed the inputs.
    TempDir dir;
    spit(dir.path("NODELIST.253"), pair.oldList);
    spit(dir.path("NODEDIFF.260"), pair.diff);
    lstfix::RunResult r = lstpatch(dir, c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lstfix::listDir(dir.path()), c.left);
  }
}

// Failures found before or after the new file was begun: the texts, status 8, and no trace
// of a new list, while the inputs stay as they were.
TEST(LstpatchProgram, Failures) {
  const std::string h253 = lstfix::headerLine(253, 0);
  const std::string list = lstfix::listFile(253, {"one", "two", "three"});
  // The first line with its CR LF, which a diff must repeat exactly to apply to this list.
  const std::string head = list.substr(0, list.find("\r\n") + 2);
  const std::string body260 = "one\r\ntwo\r\n";
  // Builds a diff that swaps the header by D1 and A1. After that the three body lines of the list
  // remain for the commands in rest.
  auto diffTo = [&](const std::string &newHeader, const std::string &rest) {
    return head + "D1\r\nA1\r\n" + newHeader + "\r\n" + rest;
  };
  // States the CRC of "one" and "two", so a diff to it succeeds only if its commands yield just
  // these two lines, as C2 does.
  const std::string good260 = lstfix::headerLine(260, lstfix::crcRef(body260));
  struct Case {
    const char *name;
    Names args;
    std::string diff;
    std::string err;
  };
  // With the header already gone, C9 stops at 3 of 9 and D4 at 3 of 4. The crc case copies one
  // line where the header counts two. The day case states the right CRC under day 259, so that
  // only the day can fail. In the last case D4 removes header and body, which leaves nothing to
  // parse.
  const Case cases[] = {
      {"usage", {}, "", kBannerAndUsage},
      {"one name", {"NODELIST.253"}, "", kBannerAndUsage},
      {"unknown option", {"-x", "NODELIST.253", "NODEDIFF.260"}, "", kBannerAndUsage},
      {"list name", {"NODELIST", "NODEDIFF.260"}, "", "NODELIST is not a valid nodelist filename.\n"},
      {"diff name", {"NODELIST.253", "NODEDIFF"}, "", "NODEDIFF is not a valid nodediff filename.\n"},
      {"same day", {"NODELIST.253", "NODEDIFF.253"}, "",
       "NODEDIFF.253 does not seem to apply to NODELIST.253.\n"},
      {"no list", {"NODELIST.100", "NODEDIFF.260"}, "",
       std::string("Cannot open NODELIST.100.\n") + kAborted},
      {"no diff", {"NODELIST.253", "NODEDIFF.260"}, "",
       std::string("Cannot open NODEDIFF.260.\n") + kAborted},
      {"other list", {"NODELIST.253", "NODEDIFF.260"}, ";A Other\r\nC1\r\n",
       std::string("NODEDIFF.260 does not seem to apply to NODELIST.253.\n") + kAborted},
      {"illegal", {"NODELIST.253", "NODEDIFF.260"}, diffTo(good260, "C2\r\nc 1\r\n"),
       std::string("Illegal command encountered.\n") + kAborted},
      {"copy past end", {"NODELIST.253", "NODEDIFF.260"}, diffTo(good260, "C9\r\n"),
       std::string("Copy failed (3 / 9)\n") + kAborted},
      {"add past end", {"NODELIST.253", "NODEDIFF.260"}, diffTo(good260, "A2\r\nx\r\n"),
       std::string("Add failed (1 / 2)\n") + kAborted},
      {"delete past end", {"NODELIST.253", "NODEDIFF.260"}, diffTo(good260, "D4\r\n"),
       std::string("Delete failed (3 / 4)\n") + kAborted},
      {"crc", {"NODELIST.253", "NODEDIFF.260"}, diffTo(good260, "C1\r\n"),
       std::string("New file does not pass CRC test.\n") + kAborted},
      {"day", {"NODELIST.253", "NODEDIFF.260"},
       diffTo(lstfix::headerLine(259, lstfix::crcRef(body260)), "C2\r\n"),
       std::string("New day number and diff file name do not match.\n") + kAborted},
      {"no day", {"NODELIST.253", "NODEDIFF.260"}, diffTo(";A Nodelist", "C2\r\n"),
       std::string("New file is not a valid nodelist.\n") + kAborted},
      {"empty result", {"NODELIST.253", "NODEDIFF.260"}, head + "D4\r\n",
       std::string("New file is not a valid nodelist.\n") + kAborted},
  };
  for (const auto &c : cases) {
    TempDir dir;
    spit(dir.path("NODELIST.253"), list);
    // Only this case goes without the file; the others with an empty diff get one that holds just
    // the matching first line.
    if (std::string(c.name) != "no diff")
      spit(dir.path("NODEDIFF.260"), c.diff.empty() ? head : c.diff);
    // A list already there under the new name must survive a failed run, so the program may not
    // truncate or remove it before the new one has passed its checks.
    spit(dir.path("NODELIST.260"), "an older list of that day\r\n");
    Names before = lstfix::listDir(dir.path());
    lstfix::RunResult r = lstpatch(dir, c.args);
    EXPECT_EQ(r.status, 8) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    // The same names as before mean that no partly written file was left under another name.
    EXPECT_EQ(lstfix::listDir(dir.path()), before) << c.name;
    EXPECT_EQ(slurp(dir.path("NODELIST.253")), list) << c.name;
    EXPECT_EQ(slurp(dir.path("NODELIST.260")), "an older list of that day\r\n") << c.name;
  }
}

TEST(LstpatchProgram, HeaderWithoutCrcIsAccepted) {
  TempDir dir;
  std::string list = lstfix::listFile(253, {"one"});
  std::string head = list.substr(0, list.find("\r\n") + 2);
  spit(dir.path("NODELIST.253"), list);
  spit(dir.path("NODEDIFF.260"),
                    head + "D1\r\nA1\r\n;A Nodelist -- Day number 260\r\nC1\r\n");
  lstfix::RunResult r = lstpatch(dir, {"NODELIST.253", "NODEDIFF.260"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With no CRC stated only the day is compared, and 260 matches the diff's name. The copied body
  // still ends in ^Z.
  EXPECT_EQ(slurp(dir.path("NODELIST.260")), ";A Nodelist -- Day number 260\r\none\r\n\x1a");
}

// The new list's name may be an input's: a nodediff named like a list, or a link to one.
TEST(LstpatchProgram, NeverWritesOverItsInputs) {
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(300, 6), 7);
  struct Case {
    const char *name;
    std::string diffName;
    std::string link;  // "sym" or "hard": NODELIST.260 made a link to the nodediff
  };
  // Comparing names would catch only the first case. The others reach the same file by another
  // path or through a link, so the identity of the file has to decide.
  const Case cases[] = {
      {"diff named as the new list", "NODELIST.260", ""},
      {"same path written otherwise", "./NODELIST.260", ""},
      {"symbolic link", "NODEDIFF.260", "sym"},
      {"hard link", "NODEDIFF.260", "hard"},
  };
  for (const auto &c : cases) {
    TempDir dir;
    spit(dir.path("NODELIST.253"), pair.oldList);
    spit(dir.path(c.diffName), pair.diff);
    if (c.link == "sym") {
      // The target is relative and resolves in the link's own folder, so it points to the nodediff
      // written above.
      ASSERT_EQ(::symlink("NODEDIFF.260", (dir.path("NODELIST.260")).c_str()), 0);
    } else if (c.link == "hard") {
      ASSERT_EQ(::link((dir.path("NODEDIFF.260")).c_str(), (dir.path("NODELIST.260")).c_str()), 0);
    }
    Names before = lstfix::listDir(dir.path());
    // Both delete options are given on purpose: a run that fails must not remove its inputs even
    // when asked to.
    lstfix::RunResult r = lstpatch(dir, {"-n", "-d", "NODELIST.253", c.diffName});
    EXPECT_EQ(r.status, 8) << c.name;
    // The new name comes from the list's path and the diff's digits, so the message is the same
    // for all four cases, also for "./NODELIST.260".
    EXPECT_EQ(r.err, std::string("Cannot create NODELIST.260.\n") + kAborted) << c.name;
    EXPECT_EQ(lstfix::listDir(dir.path()), before) << c.name;
    EXPECT_EQ(slurp(dir.path(c.diffName)), pair.diff) << c.name;
    EXPECT_EQ(slurp(dir.path("NODELIST.253")), pair.oldList) << c.name;
  }
}

// A full disk, stood for by a file size limit: the partial list must not stay.
TEST(LstpatchProgram, WriteFailureLeavesNoNewList) {
  lstfix::DiffPair pair = lstfix::makeDiff(253, 260, lstfix::makeBody(20000, 12), 13);
  // The limits cut the output in its first lines, further on, and one byte before its end. With
  // the last, a failure that shows only when the final bytes are written must still count.
  for (rlim_t limit : {rlim_t{100}, rlim_t{300000}, rlim_t{pair.newList.size() - 1}}) {
    TempDir dir;
    spit(dir.path("NODELIST.253"), pair.oldList);
    spit(dir.path("NODEDIFF.260"), pair.diff);
    lstfix::RunResult r = lstpatch(dir, {"-n", "-d", "NODELIST.253", "NODEDIFF.260"}, limit);
    EXPECT_EQ(r.status, 8) << limit;
    // Only the closing text is looked for, because the message before it may depend on the step
    // that met the limit.
    EXPECT_NE(r.err.find(kAborted), std::string::npos) << r.err;
    EXPECT_EQ(lstfix::listDir(dir.path()), (Names{"NODEDIFF.260", "NODELIST.253"})) << limit;
    EXPECT_EQ(slurp(dir.path("NODELIST.253")), pair.oldList);
    EXPECT_EQ(slurp(dir.path("NODEDIFF.260")), pair.diff);
  }
}

}  // namespace

namespace {

// The bundled demo data: a list with a correct CRC and a diff that applies to it.
TEST(LstpatchProgram, BundledDemo) {
  const std::string demo = std::string(FTN_SOURCE_DIR) + "/demo/nodelist/";
  TempDir dir;
  // The demo files are copied, so the new list is made in the temporary folder and the source tree
  // stays unchanged.
  spit(dir.path("NODELIST.253"), slurp(demo + "NODELIST.253"));
  spit(dir.path("NODEDIFF.260"), slurp(demo + "NODEDIFF.260"));
  // Checking the old list first tells a damaged demo list apart from a fault in applying the diff.
  EXPECT_EQ(lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "NODELIST.253"}).status, 0);
  lstfix::RunResult r = lstpatch(dir, {"NODELIST.253", "NODEDIFF.260"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lstfix::run(dir.path(), {lstfix::bin("lstcheck"), "NODELIST.260"}).status, 0);
}

}  // namespace
