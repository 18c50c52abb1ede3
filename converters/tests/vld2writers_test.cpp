// The converters' writers and option readers on configuration records built in code:
// area selection, line shapes, skip bits, word lists, pattern rows and the frame's
// output files.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "converters/tests/capture.h"
#include "converters/vldframe.h"
#include "testsupport/tempdirtest.h"
#include "veldra/tests/addr.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// A small configuration built from named fields.

struct AreaSpec {
  // The tests fill this struct by position, so a field inserted in the middle would shift the
  // values of the longer initializers; add new ones at the end.
  const char *tag;
  const char *path;  // null: passthrough
  int type;
  const char *description = nullptr;
  const char *group = nullptr;
  int purge = 0, max = 0;
  // Positions in cfg.links, so the links have to be added before an area that names them.
  std::vector<int> downlinks = {};  // link indexes
  int levelRead = 0, levelWrite = 0;
  bool hide = false;
};

// Owns the configuration and builds areas that point back into it: useAka at an address, each
// downlink at a link. Those pointers are borrowed, so the addresses and links must outlive the
// areas and stay where they are.
class Config {
 public:
  // The two addresses are 2:5020/9999 and its point 1. The first one becomes the address of each
  // area made here; the second shows how the writers print a point.
  Config() {
    cfg.name = "Demo Station";
    cfg.location = "Testville";
    cfg.sysop = "Ann Example";
    cfg.addr.push_back(addr(2, 5020, 9999));
    cfg.addr.push_back(addr(2, 5020, 9999, 1));
  }
  // The list holds pointers, so the returned reference stays good when more links are added later.
  CfgLink &link(FtnAddr a) {
    cfg.links.push_back(std::make_unique<CfgLink>());
    cfg.links.back()->hisAka = a;
    return *cfg.links.back();
  }
  // Only builds the area and adds it to no list, which lets a test store it as the dupe or bad
  // area or hand it straight to a writer.
  CfgArea make(const AreaSpec &s, int kind = 1) {
    CfgArea area;
    area.kind = kind;
    area.tag = s.tag;
    area.path = s.path;
    area.msgbType = s.type;
    area.description = s.description;
    area.group = s.group;
    area.purge = s.purge;
    area.max = s.max;
    area.levelRead = s.levelRead;
    area.levelWrite = s.levelWrite;
    area.hide = s.hide ? 1 : 0;
    // Takes the address of a list element: the address list must not be empty here and must not
    // grow or shrink while the area is in use.
    area.useAka = &cfg.addr[0];
    for (int i : s.downlinks) {
      CfgAreaLink down;
      // A wrong index makes at() throw, so a mistyped spec fails the test instead of linking to
      // stray memory.
      down.link = cfg.links.at(static_cast<size_t>(i)).get();
      area.downlinks.push_back(down);
    }
    return area;
  }
  // The reference returned by these four helpers is to an element of the list; use it before
  // adding another area to the same list, which may move the elements.
  CfgArea &netmail(const AreaSpec &s) { return cfg.netMailAreas.emplace_back(make(s)); }
  CfgArea &echo(const AreaSpec &s) { return cfg.echoAreas.emplace_back(make(s)); }
  CfgArea &local(const AreaSpec &s) { return cfg.localAreas.emplace_back(make(s)); }
  // File areas differ from the message areas only in kind, 2 instead of the default 1.
  CfgArea &file(const AreaSpec &s) { return cfg.fileAreas.emplace_back(make(s, 2)); }

  CfgSystem cfg;
};

// The configuration the whole-file tests share: every base type, groups, a netmail,
// a dupe and a bad area, a passthrough area with two downlinks.
Config sample() {
  // The links come first because the downlink indexes below refer to them: 0 is 2:5020/1 and 1 is
  // 2:5020/2.
  Config c;
  c.link(addr(2, 5020, 1));
  c.link(addr(2, 5020, 2));
  c.netmail({"NETMAIL", "./msg/netmail", MSGTYPE_MSG});
  // The one area with a description, a group, a purge of 30 and a maximum of 500, so the optional
  // parts of a line show up here and their absence shows on the others.
  c.echo({"RU.LINUX", "./msg/ru.linux", MSGTYPE_JAM, "Linux talk", "FidoNet", 30, 500, {0}});
  c.echo({"PASS.ECHO", nullptr, MSGTYPE_PASSTHROUGH, nullptr, nullptr, 0, 0, {0, 1}});
  // Group "0" counts as having no group: the Squish text below has no -$g switch for this area.
  c.echo({"R50.SYSOP", "./msg/r50.sysop", MSGTYPE_SQUISH, nullptr, "0", 0, 0, {1}});
  c.local({"LOCAL.CHAT", "./msg/local", MSGTYPE_SQUISH, "Chat"});
  // The dupe and bad areas are single members, not lists, so they are made and then assigned.
  c.cfg.dupeArea = c.make({"DUPES", "./msg/dupes", MSGTYPE_SQUISH});
  c.cfg.badArea = c.make({"BADMAIL", "./msg/bad", MSGTYPE_MSG});
  return c;
}

// A final newline adds no extra entry, but empty lines inside the text are kept: "a\n\n" gives "a"
// and "".
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ScratchDir : public TempDirTest {
 protected:
  void put(const char *name, const std::string &text) const { spit(path(name), text); }
  // Uses lstat, so a symbolic link reports its own mode and not its target's. The failure value
  // 0xFFFF lies above the 07777 mask and can't equal a real mode.
  unsigned modeOf(const char *name) const {
    struct stat st;
    return ::lstat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
  }
};

// ---------------------------------------------------------------------------
// vld2squish

TEST(Vld2Squish, AreaLinesOfEveryShape) {
  // A Squish base adds -$, a passthrough area prints the word in place of a path plus -0, and
  // unset descriptions, groups and limits add nothing. Downlinks follow the area's own address, so
  // RU.LINUX with index 0 ends in 2:5020/1.
  Config c = sample();
  std::string text = capture([&](FILE *out) { writeSquishText(out, c.cfg); });
  EXPECT_EQ(text,
            "NetArea NETMAIL ./msg/netmail -p2:5020/9999\n"
            "DupeArea DUPES ./msg/dupes -$ -p2:5020/9999\n"
            "BadArea BADMAIL ./msg/bad -p2:5020/9999\n"
            "EchoArea RU.LINUX ./msg/ru.linux -$n\"Linux talk\" -$gFidoNet -$d30 -$m500 -p2:5020/9999 "
            "2:5020/1\n"
            "EchoArea PASS.ECHO passthrough -0 -p2:5020/9999 2:5020/1 2:5020/2\n"
            "EchoArea R50.SYSOP ./msg/r50.sysop -$ -p2:5020/9999 2:5020/2\n"
            "LocalArea LOCAL.CHAT ./msg/local -$ -$n\"Chat\" -p2:5020/9999\n");
}

TEST(Vld2Squish, UndefinedDupeAndBadAreasAndMissingAkaAreSafe) {
  // The dupe and bad areas are left as constructed and must produce no line at all, so the echo
  // area is the whole output.
  Config c;
  CfgArea &area = c.echo({"NOAKA", "./x", MSGTYPE_MSG});
  // Without an address the writer prints 0:0/0 instead of reading through the null pointer.
  area.useAka = nullptr;
  std::string text = capture([&](FILE *out) { writeSquishText(out, c.cfg); });
  EXPECT_EQ(text, "EchoArea NOAKA ./x -p0:0/0\n");
}

// ---------------------------------------------------------------------------
// vld2korvo

TEST(Vld2Korvo, OptionLetters) {
  // A letter is accepted alone or after an "s", and must be the last character: "-n" and "-sn"
  // agree while "-snn" is refused. A result of 0 is a known option that skips nothing, -1 an
  // unknown one; "-H" is taken in upper case but "-N" is not.
  struct Case {
    const char *option;
    int flag;
  } cases[] = {
      {"-a", SKIP_HEADER}, {"-sa", SKIP_HEADER}, {"-n", SKIP_NETMAIL}, {"-sn", SKIP_NETMAIL},
      {"-se", SKIP_ECHO},  {"-l", SKIP_LOCAL},   {"-sb", SKIP_BAD},    {"-d", SKIP_DUPE},
      {"-h", 0},           {"-H", 0},            {"-sh", 0},           {"-x", -1},
      {"-s", -1},          {"-snn", -1},         {"-N", -1},           {"-", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(korvoOptionFlag(c.option), c.flag) << c.option;
}

TEST(Vld2Korvo, HeaderAndAreaLines) {
  Config c = sample();
  c.cfg.echoTossLog = "./log/echotoss.log";
  // The user list line joins this directory and the file name set next without adding a separator,
  // so the directory carries its own trailing slash.
  c.cfg.nodelistDir = "./nodelist/";
  c.cfg.fidoUserList = "fidouser.lst";
  // Passthrough PASS.ECHO has no base on disk and gets no line. Local areas come before echo
  // areas, the point is printed even when it is 0, and the netmail line has two spaces because its
  // second name column is empty.
  std::string text = capture([&](FILE *out) { writeReaderText(out, c.cfg, 0); });
  EXPECT_EQ(text,
            "Name \"Ann Example\"\n\n"
            "Address 2:5020/9999.0\n"
            "Address 2:5020/9999.1\n"
            "tossLog ./log/echotoss.log\n"
            "Userlist ./nodelist/fidouser.lst\n"
            "\n"
            "Fido mp8u \"NETMAIL\" ./msg/netmail  2:5020/9999.0\n"
            "Squish e8u \"DUPES\" ./msg/dupes DUPES 2:5020/9999.0\n"
            "Fido e8u \"BADMAIL\" ./msg/bad BADMAIL 2:5020/9999.0\n"
            "Squish e8u \"LOCAL.CHAT\" ./msg/local LOCAL.CHAT 2:5020/9999.0\n"
            "Jam e8u \"RU.LINUX\" ./msg/ru.linux RU.LINUX 2:5020/9999.0\n"
            "Squish e8u \"R50.SYSOP\" ./msg/r50.sysop R50.SYSOP 2:5020/9999.0\n");
}

TEST(Vld2Korvo, SkipBitsLeaveOutWholeGroups) {
  Config c = sample();
  // The bits are independent and combine with OR; with these four set only the netmail and local
  // groups remain, and the name and address header is gone too.
  std::string text =
      capture([&](FILE *out) { writeReaderText(out, c.cfg, SKIP_HEADER | SKIP_ECHO | SKIP_DUPE | SKIP_BAD); });
  EXPECT_EQ(text,
            "Fido mp8u \"NETMAIL\" ./msg/netmail  2:5020/9999.0\n"
            "Squish e8u \"LOCAL.CHAT\" ./msg/local LOCAL.CHAT 2:5020/9999.0\n");
}

// ---------------------------------------------------------------------------
// vld2golded and vld2aquaed

TEST(Vld2Golded, OptionFlags) {
  // The two parsers read the same options differently. The golded one wants an exact form and
  // answers -1 otherwise; the aquaed results follow the last letter alone, so "-zn" gives the
  // netmail bit and "-ab" the bad one, and an unknown letter gives 0.
  struct Case {
    const char *option;
    int golded, aquaed;
  } cases[] = {
      {"-a", SKIP_HEADER, SKIP_HEADER}, {"-sa", SKIP_HEADER, SKIP_HEADER}, {"-sn", SKIP_NETMAIL, SKIP_NETMAIL},
      {"-se", SKIP_ECHO, SKIP_ECHO},    {"-sl", SKIP_LOCAL, SKIP_LOCAL},   {"-sb", SKIP_BAD, SKIP_BAD},
      {"-sd", SKIP_DUPE, SKIP_DUPE},    {"-sx", -1, 0},                    {"-snn", -1, SKIP_NETMAIL},
      {"-zn", -1, SKIP_NETMAIL},        {"-s", -1, 0},                     {"-", -1, 0},
      {"-ab", -1, SKIP_BAD},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(goldedOptionFlag(c.option), c.golded) << c.option;
    EXPECT_EQ(aquaedOptionFlag(c.option), c.aquaed) << c.option;
  }
}

TEST(Vld2Golded, AreadefLinesAndGroupZeroStored) {
  Config c = sample();
  // An area without a description repeats its tag in quotes, and one without a group prints 0.
  std::string text = capture([&](FILE *out) { writeGoldedText(out, c.cfg, 0); });
  EXPECT_EQ(text,
            "username Ann Example\n\n"
            "Address 2:5020/9999.0\n"
            "Address 2:5020/9999.1\n"
            "\n"
            "areadef NETMAIL \"NETMAIL\" 0 net Opus ./msg/netmail 2:5020/9999.0\n"
            "areadef DUPES \"DUPES\" 0 local Squish ./msg/dupes 2:5020/9999.0\n"
            "areadef BADMAIL \"BADMAIL\" 0 local Opus ./msg/bad 2:5020/9999.0\n"
            "areadef RU.LINUX \"Linux talk\" FidoNet echo Jam ./msg/ru.linux 2:5020/9999.0\n"
            "areadef R50.SYSOP \"R50.SYSOP\" 0 echo Squish ./msg/r50.sysop 2:5020/9999.0\n"
            "areadef LOCAL.CHAT \"Chat\" 0 local Squish ./msg/local 2:5020/9999.0\n");
  // The writer changes the configuration it is given: this area had no group before the call and
  // holds "0" after it, while a group that was set stays as it was.
  EXPECT_STREQ(c.cfg.netMailAreas[0].group.c_str(), "0");
  EXPECT_STREQ(c.cfg.echoAreas[0].group.c_str(), "FidoNet");
}

TEST(Vld2Aquaed, IncludeLineKindsAndBaseWords) {
  Config c = sample();
  c.cfg.echoTossLog = "./log/echotoss.log";
  // Shows that passthrough areas are left out of the local list as well as the echo list.
  c.local({"LOCAL.PASS", nullptr, MSGTYPE_PASSTHROUGH});
  // The words differ from the golded writer's: dupe and bad areas are "net", echo and local ones
  // "local", a Jam base is printed as Opus, and the tag is used even where a description exists.
  std::string text = capture([&](FILE *out) { writeAquaedText(out, c.cfg, "defaults.cfg", SKIP_NETMAIL); });
  EXPECT_EQ(text,
            "include defaults.cfg\n\n"
            "username Ann Example\n\n"
            "squishechotoss ./log/echotoss.log\n"
            "Address 2:5020/9999.0\n"
            "Address 2:5020/9999.1\n"
            "\n"
            "areadef DUPES \"DUPES\" 0 net Squish ./msg/dupes 2:5020/9999.0\n"
            "areadef BADMAIL \"BADMAIL\" 0 net Opus ./msg/bad 2:5020/9999.0\n"
            "areadef RU.LINUX \"RU.LINUX\" FidoNet local Opus ./msg/ru.linux 2:5020/9999.0\n"
            "areadef R50.SYSOP \"R50.SYSOP\" 0 local Squish ./msg/r50.sysop 2:5020/9999.0\n"
            "areadef LOCAL.CHAT \"LOCAL.CHAT\" 0 local Squish ./msg/local 2:5020/9999.0\n");
}

// ---------------------------------------------------------------------------
// vld2tornado

TEST(Vld2Tornado, WordListMatch) {
  // Despite the function's name, each word of the first list must begin some word of the second,
  // with case respected. "Fido,Local" against "FidoNet" gives 0 because Local finds no partner,
  // though Fido does; against "LocalNet,FidoNet" both do. A first list without words gives 1.
  struct Case {
    const char *a, *b;
    int result;
  } cases[] = {
      {"", "Fido", 1},          {"Fido", "", 0},
      {"Fido", "FidoNet", 1},   {"Fido", "Fido", 1},
      {"FidoNet", "Fido", 0},   {"fido", "Fido", 0},
      {"Fido,Local", "Fido Local", 1}, {"Fido,Local", "FidoNet", 0},
      {"Fido;Local", "LocalNet,FidoNet", 1}, {" , ", "x", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(anyWordInList(c.a, c.b, " ,;"), c.result) << c.a << " / " << c.b;
  // Runs of separators count as one, and those at either end add no empty words.
  EXPECT_EQ(wordListCount(" a,b ;c ", " ,;"), 3);
  // Sameness ignores which separator is used but not the order of the words.
  EXPECT_EQ(wordListsSame("a b", "a,b", " ,;"), 1);
  EXPECT_EQ(wordListsSame("a b", "b a", " ,;"), 0);
  // Here order and repeats don't matter, only that neither list has a word the other lacks; in the
  // next case "a" is missing from "b".
  EXPECT_EQ(wordListsContainEachOther("a b", "b a a", " ,;"), 1);
  EXPECT_EQ(wordListsContainEachOther("a b", "b", " ,;"), 0);
}

TEST(Vld2Tornado, OptionsInTheirOrder) {
  // One settings object takes the options in turn, so the checks below see their combined effect
  // and would catch an option that disturbs an earlier one.
  TornadoSettings s;
  // Complaints about bad options go to standard output, so that is the stream captured.
  testing::internal::CaptureStdout();
  parseTornadoOptions("-MEL", s);
  // The unknown letter x is reported by itself; the flags set by the previous option survive.
  parseTornadoOptions("-mx", s);
  parseTornadoOptions("-fB", s);
  parseTornadoOptions("-SS100", s);
  parseTornadoOptions("-sc", s);
  parseTornadoOptions("-CD", s);
  parseTornadoOptions("-nb", s);
  // The text right after "ul" is the path, so the value is "up/load/".
  parseTornadoOptions("-ulup/load/", s);
  parseTornadoOptions("-grFido,Local", s);
  parseTornadoOptions("-q", s);
  std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(said, "Invalid flag: x\nInvalid option: -q\n");
  EXPECT_TRUE(s.mailAreas && !s.netmail && s.echo && s.local);
  EXPECT_TRUE(s.fileAreas && s.bbs && !s.files);
  EXPECT_EQ(s.sysopLevel, 100u);
  // The longer options -SS100, -sc and -grFido,Local must not be taken for plain -s or -g, which
  // would have set security and groups.
  EXPECT_TRUE(s.scanLines && s.cdList && !s.security && !s.groups);
  EXPECT_EQ(s.nameForm, 2);
  EXPECT_EQ(s.uploadPath, "up/load/");
  EXPECT_EQ(s.groupFilter, "Fido,Local");

  // Fresh settings show the short forms alone: -m turns on mail areas without choosing any kind,
  // and -s and -g set just their own switches.
  TornadoSettings plain;
  parseTornadoOptions("-m", plain);
  parseTornadoOptions("-s", plain);
  parseTornadoOptions("-g", plain);
  EXPECT_TRUE(plain.mailAreas && !plain.netmail && !plain.echo && !plain.local);
  EXPECT_TRUE(plain.security && plain.groups && !plain.scanLines);
}

TEST(Vld2Tornado, MessageSectionWithSecurityAndGroups) {
  Config c = sample();
  TornadoSettings s;
  s.security = s.groups = s.scanLines = true;
  s.nameForm = 2;
  // The trailing values are purge, maximum, downlinks, read level 10, write level 20 and hidden.
  // The area is passed directly to the writer and never joins the configuration.
  CfgArea hidden = c.make({"HIDDEN", "./msg/hidden", MSGTYPE_JAM, "Secret", nullptr, 0, 0, {}, 10, 20, true});
  // Being hidden raises Show_Security to the sysop level, 256 here. Groups are switched on, yet no
  // Group line appears because the area has none.
  EXPECT_EQ(capture([&](FILE *out) { writeTornadoMsgArea(out, hidden, KIND_LOCAL, s); }),
            "[MsgArea]\n"
            "Name  \"HIDDEN: Secret\"\n"
            "UseAddress 2:5020/9999.0\n"
            "BasePath ./msg/hidden\n"
            "BaseType Jam\n"
            "Type EchoMail\n"
            "Scan_PrivMail Yes\n"
            "Read_Security  10\n"
            "Write_Security 20\n"
            "Show_Security  256\n"
            "Sysop_Security 256\n\n\n");
  s.nameForm = 1;
  s.scanLines = false;
  s.security = false;
  // With scanning and security off, their lines vanish entirely instead of being printed with
  // zeros.
  EXPECT_EQ(capture([&](FILE *out) { writeTornadoMsgArea(out, c.cfg.netMailAreas[0], KIND_NETMAIL, s); }),
            "[MsgArea]\n"
            "Name  \"NETMAIL\"\n"
            "UseAddress 2:5020/9999.0\n"
            "BasePath ./msg/netmail\n"
            "BaseType Fido\n"
            "Type NetMail\n\n\n");
}

TEST(Vld2Tornado, FileAndBbsSections) {
  Config c;
  // Level 5 for reading becomes DL_Security and level 6 for writing UL_Security.
  CfgArea &files = c.file({"FILES", "./files/new/", MSGTYPE_MSG, "New files", "Fido", 0, 0, {}, 5, 6});
  CfgBbsArea bbs;
  bbs.tag = "BBSFILES";
  bbs.path = "./bbs/files/";
  TornadoSettings s;
  s.security = s.groups = s.scanLines = s.cdList = true;
  s.uploadPath = "./up/";
  // The path alone is not enough; this flag decides whether the ULPath line is written.
  s.hasUploadPath = true;
  EXPECT_EQ(capture([&](FILE *out) { writeTornadoFileArea(out, files, s); }),
            "[FileArea]\n"
            "Name  \"FILES\"\n"
            "DLPath ./files/new/\n"
            "ULPath ./up/\n"
            "FileList ./files/new/files.bbs\n"
            "FList_Format CD-List\n"
            "Copy_Local Yes\n"
            "Group Fido\n"
            "Scan_NewFiles Yes\n"
            "DL_Security  5\n"
            "UL_Security 6\n"
            "Show_Security  0\n"
            "List_Security  0\n"
            "Sysop_Security 256\n\n\n");
  // Only the flag is cleared and uploadPath still holds its text, yet ULPath must be gone from the
  // next section.
  s.cdList = s.hasUploadPath = s.scanLines = false;
  EXPECT_EQ(capture([&](FILE *out) { writeTornadoBbsArea(out, bbs, s); }),
            "[FileArea]\n"
            "Name  \"BBSFILES\"\n"
            "DLPath ./bbs/files/\n"
            "FileList ./bbs/files/files.bbs\n"
            "FList_Format FilesBBS\n"
            "List_Security  0\n"
            "Sysop_Security 256\n\n\n");
}

TEST(Vld2Tornado, SelectionAndGroupFilter) {
  Config c = sample();
  // Its group would pass the filter used below, so only its passthrough type can keep it out of
  // the result.
  c.local({"LOCAL.PASS", nullptr, MSGTYPE_PASSTHROUGH, nullptr, "FidoNet"});
  c.file({"FIDO.FILES", "./files/f/", MSGTYPE_MSG, nullptr, "FidoNet"});
  c.file({"OTHER.FILES", "./files/o/", MSGTYPE_MSG});
  CfgBbsArea bbs;
  bbs.tag = "BBS";
  bbs.path = "./bbs/";
  c.cfg.bbsAreas.push_back(bbs);
  // Reduces the written sections to their area names in order, so the selection can be compared as
  // one short string.
  auto names = [&](const TornadoSettings &s) {
    std::string text = capture([&](FILE *out) { writeTornadoSections(out, c.cfg, s); });
    std::string picked;
    // The tag starts at position 7, after the word, two spaces and the opening quote; 8 less than
    // the length also drops the closing quote. The 11 characters of a BBS line thus give 3.
    for (const std::string &line : linesOf(text))
      if (line.rfind("Name ", 0) == 0) picked += line.substr(7, line.size() - 8) + " ";
    return picked;
  };
  TornadoSettings all;
  all.mailAreas = all.netmail = all.echo = all.local = true;
  all.fileAreas = all.files = all.bbs = true;
  EXPECT_EQ(names(all), "NETMAIL RU.LINUX R50.SYSOP LOCAL.CHAT FIDO.FILES OTHER.FILES BBS ");
  TornadoSettings fido = all;
  // "Fido" begins "FidoNet", so RU.LINUX and FIDO.FILES stay; NETMAIL without a group and
  // R50.SYSOP with "0" drop out. The BBS area stays although it was given no group.
  fido.groupFilter = "Fido";
  fido.hasGroupFilter = true;
  EXPECT_EQ(names(fido), "RU.LINUX FIDO.FILES BBS ");
  // The main switch selects nothing by itself; a kind such as echo or local has to be on as well.
  TornadoSettings onlyMail;
  onlyMail.mailAreas = true;
  EXPECT_EQ(names(onlyMail), "");
}

// ---------------------------------------------------------------------------
// vld2binkd

Config binkdSample() {
  // The links cover the password and file box combinations: default password with box, both
  // passwords, box alone, and neither.
  Config c = sample();
  c.cfg.outbound = "./out/";
  c.cfg.logFileDir = "./log/";
  c.cfg.protInbound = "./pin/";
  c.cfg.inbound = "./in/";
  c.cfg.minDiskFreeSpace = 50;
  c.cfg.links[0]->defaultPwd = "secret";
  c.cfg.links[0]->fileBox = "./box/";
  c.cfg.links[1]->defaultPwd = "secret2";
  // Set beside a default password to show that the session password wins: link 2:5020/2 is written
  // with sess2.
  c.cfg.links[1]->sessionPwd = "sess2";
  c.link(addr(2, 5020, 3)).fileBox = "./box3/";
  c.link(addr(2, 5020, 9999, 1));
  return c;
}

TEST(Vld2Binkd, ConfigurationText) {
  Config c = binkdSample();
  // Addresses and links both come out in reverse order of the configuration. A link with a box but
  // no password needs "-" to hold the password column, otherwise the box would slide into the
  // wrong field; with neither, the columns stay blank.
  std::string text = capture([&](FILE *out) { writeBinkdConfigText(out, c.cfg, "BANNER"); });
  EXPECT_EQ(text,
            "# binkd config file\n# generated by BANNER\n\n"
            "\n# The name of your system, it's location, and your name\n"
            "sysname   \"Demo Station\"\n"
            "location  \"Testville\"\n"
            "sysop     \"Ann Example\"\n\n"
            "# Your addresses, 4D or 5D:\naddress 2:5020/9999.1 2:5020/9999\n\n"
            "# Your FTN domains:\ndomain fidonet ./out/ 2\n\n"
            "# Path and name for the logfile\nlog ./log/binkd.log\n"
            "\n# Inbound directory for secure links\ninbound ./pin/"
            "\n\n# Inbound directory for non-secure links\ninbound-nonsecure ./in/"
            "\n\n# Free space limit for receive next file\nminfree 50\n"
            "\n# Define a link:\n# node [[z:]n/]n[.p][@domain] [-nr] [{hosts|-} [{pwd|-} [flavour [{obox|-} "
            "[{ibox|-}]]]]]\n"
            "Node 2:5020/9999.1 *    \n"
            "Node 2:5020/3 * - c ./box3/\n"
            "Node 2:5020/2 * sess2   \n"
            "Node 2:5020/1 * secret c ./box/\n");
}

TEST(Vld2Binkd, EmptyNamesMissingValuesAndBackslashes) {
  Config c;
  // With no addresses the address line is left bare and the domain line falls back to zone 0.
  c.cfg.addr.clear();
  // One value is empty and the next is unset; both must make their line disappear.
  c.cfg.name = "";
  c.cfg.location.reset();
  c.cfg.outbound = "c:\\fido\\out\\";
  c.cfg.minDiskFreeSpace = 0;
  // Counted without the C++ escapes, the input has three backslashes and the result six.
  EXPECT_EQ(doubleBackslashes("a\\b\\\\"), "a\\\\b\\\\\\\\");
  std::string text = capture([&](FILE *out) { writeBinkdConfigText(out, c.cfg, "B"); });
  EXPECT_EQ(text.find("sysname"), std::string::npos);
  // The two spaces matter: they match the setting itself but not the word "location" in the
  // comment line above it, which is still written.
  EXPECT_EQ(text.find("location  "), std::string::npos);
  EXPECT_NE(text.find("sysop     \"Ann Example\"\n\n# Your addresses, 4D or 5D:\naddress\n\n"), std::string::npos);
  EXPECT_NE(text.find("domain fidonet c:\\\\fido\\\\out\\\\ 0\n\n"), std::string::npos) << text;
  // Unset inbound directories and a free space limit of 0 leave out their blocks with the
  // comments, so the link section follows the log line directly. Without a log directory the file
  // name stands alone.
  EXPECT_NE(text.find("log binkd.log\n\n\n# Define a link:"), std::string::npos) << text;
}

TEST(Vld2Binkd, PasswordsText) {
  Config c = binkdSample();
  // A link without a password still gets its line, ending in a blank, and the order is reversed as
  // in the configuration text.
  std::string text = capture([&](FILE *out) { writeBinkdPasswordsText(out, c.cfg, "BANNER"); });
  EXPECT_EQ(text,
            "; binkd / t-mail passwords file\n; generated by BANNER\n\n\n\n"
            "2:5020/9999.1 \n"
            "2:5020/3 \n"
            "2:5020/2 sess2\n"
            "2:5020/1 secret\n");
}

class Vld2BinkdFile : public ScratchDir {};

TEST_F(Vld2BinkdFile, NewFilesArePrivateAndNeverOverwrittenWithoutForce) {
  Config c = binkdSample();
  // With an empty mask, mode 0600 can only come from the writer itself and not from the
  // environment.
  mode_t old = ::umask(0);
  BinkdSettings s;
  std::string name = path("binkd.inc");
  // Only the pointer is stored, so the string behind it must stay alive and unchanged through the
  // write.
  s.outName = name.c_str();
  EXPECT_EQ(writeBinkdConfig(c.cfg, s), 0);
  EXPECT_EQ(modeOf("binkd.inc"), 0600u);
  EXPECT_NE(slurp(name).find("Node 2:5020/1 * secret c ./box/"), std::string::npos);

  put("old.lst", "old text\n");
  std::string oldName = path("old.lst");
  s.outName = oldName.c_str();
  s.passwords = true;
  testing::internal::CaptureStderr();
  // A refusal returns 2, names the file on standard error and leaves the old text untouched.
  EXPECT_EQ(writeBinkdPasswords(c.cfg, s), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File '" + oldName + "' exist!");
  EXPECT_EQ(slurp(oldName), "old text\n");

  // A link at the name counts as existing and is not followed.
  fs::create_symlink(path("target"), path("link.lst"));
  // The link dangles, so a check that follows links would report nothing there; the refusal proves
  // the name itself is examined.
  std::string linkName = path("link.lst");
  s.outName = linkName.c_str();
  testing::internal::CaptureStderr();
  EXPECT_EQ(writeBinkdPasswords(c.cfg, s), 2);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(path("target")));

  // Forced: the link itself is replaced by a private file; the old file too.
  s.force = true;
  EXPECT_EQ(writeBinkdPasswords(c.cfg, s), 0);
  EXPECT_FALSE(fs::exists(path("target")));
  EXPECT_FALSE(fs::is_symlink(path("link.lst")));
  // The mode is read without following links, so this describes the new file at that name.
  EXPECT_EQ(modeOf("link.lst"), 0600u);
  ::chmod(oldName.c_str(), 0644);
  // The old file was just opened up to 0644; a forced write must end at 0600 and not inherit those
  // wider rights.
  s.outName = oldName.c_str();
  EXPECT_EQ(writeBinkdPasswords(c.cfg, s), 0);
  EXPECT_EQ(modeOf("old.lst"), 0600u);
  EXPECT_NE(slurp(oldName).find("2:5020/1 secret\n"), std::string::npos);
  ::umask(old);
}

// ---------------------------------------------------------------------------
// vld2fidogate

TEST(Vld2Fidogate, PatternRowsAreCleaned) {
  // A row starting with "-" or "!" is upper-cased and cut at the first character a pattern can't
  // hold, such as a digit, "?", a space or the newline: "-R50.*" shrinks to "-R". Other rows,
  // comments included, keep their text and newline.
  struct Case {
    const char *row, *cleaned;
  } cases[] = {
      {"!r*\n", "!R*"},     {"-ru.*\n", "-RU.*"},     {"-R50.*\n", "-R"},   {"-a?b", "-A"},
      {"-x_`-.*'y z", "-X_`-.*'Y"}, {"# comment\n", "# comment\n"}, {"!", "!"}, {"", ""},
  };
  for (const Case &c : cases) {
    // Cleaning works in place, so each case gets its own copy.
    std::string row = c.row;
    cleanFidogatePattern(row);
    EXPECT_EQ(row, c.cleaned) << c.row;
  }
}

TEST(Vld2Fidogate, AreaLinesFollowTheFirstMatchingRow) {
  Config c;
  FidogatePatterns patterns;
  // The order is the point of the list: ru.linux fits both "-RU.*" and "!R*", and the earlier row
  // wins. "-" writes the lower-case name without the "fido." prefix, "!" suppresses the line, and
  // a tag that fits no row gets the prefix.
  for (const char *row : {"# other kinds never act: R*\n", "-ru.*\n", "!r*\n", "-R50.*\n", "!local.*"}) {
    std::string r = row;
    cleanFidogatePattern(r);
    patterns.rows.push_back(r);
  }
  struct Case {
    const char *tag, *line;
  } cases[] = {
      {"ru.linux", "RU.LINUX                         ru.linux -x\n"},
      {"R50.SYSOP", ""},
      {"Local.Chat", ""},
      {"fido.test", "FIDO.TEST                        fido.fido.test -x\n"},
  };
  for (const Case &k : cases) {
    CfgArea area = c.make({k.tag, "./x", MSGTYPE_MSG});
    EXPECT_EQ(capture([&](FILE *out) { writeFidogateAreaLine(out, area, patterns); }), k.line) << k.tag;
  }
  // "-R50.*" is cut to "-R", which now matches the tag R alone.
  FidogatePatterns cut;
  // The match drops the prefix, so the second column is "r" and not "fido.r".
  cut.rows.push_back("-R");
  CfgArea r = c.make({"r", "./x", MSGTYPE_MSG});
  EXPECT_EQ(capture([&](FILE *out) { writeFidogateAreaLine(out, r, cut); }),
            "R                                r -x\n");
}

TEST(Vld2Fidogate, HeaderBlock) {
  std::vector<std::string> lines = linesOf(capture([](FILE *out) { writeFidogateHeader(out); }));
  // Stops the test on a wrong count, since the indexes below would otherwise read past the end.
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines.front(), "#:ts=8");
  EXPECT_EQ(lines[27], "# ------------------------    --------------------------    ---------");
  EXPECT_EQ(lines[28], "");
  EXPECT_EQ(lines[29], "");
}

// ---------------------------------------------------------------------------
// The frame's output files

class Vld2Frame : public ScratchDir {};

// Writes "new" after the default text through the frame; the frame's result.
int writeNew(const std::string &out, const char *defName, bool extraNewline = false) {
  return writeConvertedOutput(out.c_str(), defName, extraNewline, [](FILE *f) { std::fputs("new\n", f); });
}

TEST_F(Vld2Frame, DefaultTextThenTheLinesInPlaceOfTheOld) {
  put("default.cfg", "line one\nline two\n");
  put("out.cfg", "stale\n");
  std::string out = path("out.cfg"), def = path("default.cfg");
  // The flag puts one empty line between the copied default and the new lines; the stale text is
  // replaced, not appended to.
  EXPECT_EQ(writeNew(out, def.c_str(), true), 0);
  EXPECT_EQ(slurp(out), "line one\nline two\n\nnew\n");
  EXPECT_EQ(writeNew(out, nullptr), 0);
  EXPECT_EQ(slurp(out), "new\n");
  // The two copy functions differ only in the closing empty line, and both replace what the output
  // held.
  EXPECT_EQ(copyDefaultConfig(out.c_str(), def.c_str()), 0);
  EXPECT_EQ(slurp(out), "line one\nline two\n");
  EXPECT_EQ(copyDefaultConfigNl(out.c_str(), def.c_str()), 0);
  EXPECT_EQ(slurp(out), "line one\nline two\n\n");
}

// A default that is missing, or a directory (which opens but has nothing to read), is
// reported, and the output is written as without one: the old lines never stay ahead.
TEST_F(Vld2Frame, UnreadableDefaultIsReportedAndLeftOut) {
  fs::create_directory(path("defaults.d"));
  struct Case {
    const char *defName, *error;
  } cases[] = {
      {"missing.cfg", "Orig. file not found!: No such file or directory\n"},
      {"defaults.d", "Orig. file not found!: Is a directory\n"},
  };
  // Each case makes two calls that both report, hence the doubled message. Writing goes on and
  // returns 0, while copying alone returns -1 and leaves the output just written as it was.
  for (const Case &c : cases) {
    put("out.cfg", "stale\n");
    std::string out = path("out.cfg"), def = path(c.defName);
    testing::internal::CaptureStderr();
    EXPECT_EQ(writeNew(out, def.c_str()), 0) << c.defName;
    EXPECT_EQ(copyDefaultConfig(out.c_str(), def.c_str()), -1) << c.defName;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(c.error) + c.error);
    EXPECT_EQ(slurp(out), "new\n") << c.defName;
  }
}

TEST_F(Vld2Frame, LinksAreReplacedNotFollowedAndModesBounded) {
  // A fixed mask makes the modes below independent of the caller's: 0666 without 022 is 0644.
  mode_t old = ::umask(022);
  put("target", "keep me\n");
  put("private.def", "secret defaults\n");
  ::chmod(path("private.def").c_str(), 0600);
  fs::create_symlink(path("target"), path("out.cfg"));
  std::string out = path("out.cfg"), def = path("private.def");
  EXPECT_EQ(writeNew(out, def.c_str()), 0);
  EXPECT_EQ(slurp(path("target")), "keep me\n");
  EXPECT_FALSE(fs::is_symlink(out));
  EXPECT_EQ(modeOf("out.cfg"), 0600u) << "no wider than the default it copies";

  // Puts the link back, because the first write replaced it with a regular file.
  fs::remove(out);
  fs::create_symlink(path("target"), out);
  EXPECT_EQ(writeNew(out, nullptr), 0);
  EXPECT_EQ(slurp(path("target")), "keep me\n");
  EXPECT_EQ(modeOf("out.cfg"), 0644u);

  ::chmod(out.c_str(), 0640);
  EXPECT_EQ(writeNew(out, nullptr), 0);
  EXPECT_EQ(modeOf("out.cfg"), 0640u) << "a replaced file keeps its rights";
  // Listing the directory proves that no temporary file stays behind. The names are sorted because
  // directory order is unspecified.
  EXPECT_EQ(std::vector<std::string>({"out.cfg", "private.def", "target"}), [&] {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }());
  ::umask(old);
}

TEST_F(Vld2Frame, DevicesAreWrittenInPlaceNeverRemoved) {
  // A link to a device is the exception to replacing links: the output goes through it and both
  // link and device must remain.
  fs::create_symlink("/dev/null", path("null.cfg"));
  put("default.cfg", "x\n");
  std::string out = path("null.cfg"), def = path("default.cfg");
  // The cast gives both list elements the same type; a bare nullptr beside a const char pointer
  // would not compile here.
  for (const char *defName : {static_cast<const char *>(nullptr), def.c_str()}) {
    EXPECT_EQ(writeNew(out, defName), 0);
    EXPECT_TRUE(fs::is_symlink(out));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
  EXPECT_EQ(copyDefaultConfig(out.c_str(), def.c_str()), 0);
  EXPECT_TRUE(fs::is_symlink(out));
}

TEST(Vld2Fidogate, PatternListThatCannotBeReadCountsAsMissing) {
  FidogatePatterns patterns;
  // A missing file and a directory both give false and leave the rows empty, so a failed read adds
  // no patterns.
  EXPECT_FALSE(readFidogatePatterns("/nonexistent/vld2fidogate.cfg", patterns));
  EXPECT_FALSE(readFidogatePatterns("/", patterns));  // a directory
  EXPECT_TRUE(patterns.rows.empty());
}

TEST_F(Vld2Frame, UnwritableOutputFails) {
  std::string out = path("no/such/dir/out.cfg");
  Config c = sample();
  testing::internal::CaptureStdout();
  // Missing parent directories are not created. Both writers return 1 and name the output on
  // standard output, not standard error.
  EXPECT_EQ(writeSquishAreas(c.cfg, out.c_str(), nullptr), 1);
  EXPECT_EQ(writeAquaedConfig(c.cfg, out.c_str(), nullptr, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Could not write " + out + "\nCould not write " + out + "\n");
}

}  // namespace
