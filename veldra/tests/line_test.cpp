// The value readers: what each stores, its result and its exact message.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "testsupport/scratch.h"
#include "veldra/veldra.h"

namespace {

// Messages carry the position of the line being read: file "cfg", line 2.
class VeldraValueReaders : public testing::Test {
 protected:
  void SetUp() override {
    CwdGuard cwd(dir.path());
    dir.write("cfg", "one\ntwo\nthree\n");
    ASSERT_EQ(init_conf("cfg"), 0);
    std::free(nextConfigLine());
    std::free(nextConfigLine());
  }
  void TearDown() override { finishConfigReading(); }

  // Runs the reader, returns what it printed.
  static std::string run(const std::function<void()> &reader) {
    // The reader's own result is not returned from here; callers store or check it inside the
    // lambda they pass. The flush pushes out text that stdio still buffers before the capture is
    // read.
    testing::internal::CaptureStdout();
    reader();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

  TempDir dir;
};

// Follows from the file name and the two reads in SetUp; changing either means changing this
// prefix.
const std::string kAt = "\"cfg\", line 2: ";

struct IntCase {
  const char *what;
  std::function<int(int &)> reader;
  // The field's value before the call. A nonzero start shows that a refused value leaves the field
  // alone, or makes a reader that accepts only one definition see an earlier one.
  int before;
  int result;
  int stored;
  std::string message;
};

// Result 0 means the value was stored. Failures give 1 or 2 depending on the reader: an unknown
// flavour gives 2, an unknown availlist value 1. Not every failure prints: "enable" as a flag and
// an unknown nodelist format return 2 in silence. An absent value is an error for most readers
// here, but turns a flag on.
TEST_F(VeldraValueReaders, NumbersFlagsAndChoices) {
  // Worked values: octal 644 is 6*64 + 4*8 + 4 = 420; "2w" is 14 days of 86400 seconds, 1209600;
  // "3m" counts months of 31 days, 93 * 86400 = 8035200; a bare "10" stays 10. 4294967295 has all
  // 32 bits set and is refused, while one less is stored as -2. scanNumberValue refuses trailing
  // text such as "12k", whereas scanNonNegativeValue stops at the first non-digit, so "12abc"
  // gives 12 and "abc" gives 0.
  const IntCase cases[] = {
      {"flag Yes", [](int &f) { return scanBoolValue("Yes", f); }, 0, 0, 1, ""},
      {"flag off", [](int &f) { return scanBoolValue("off", f); }, 1, 0, 0, ""},
      {"flag absent", [](int &f) { return scanBoolValue(nullptr, f); }, 0, 0, 1, ""},
      {"flag enable", [](int &f) { return scanBoolValue("enable", f); }, 7, 2, 7, ""},
      {"number", [](int &f) { return scanNumberValue("4096", f, "pktsize"); }, 0, 0, 4096, ""},
      {"number rest", [](int &f) { return scanNumberValue("12k", f, "pktsize"); }, 5, 1, 5,
       kAt + "Error in number representation : 12k . k!\n"},
      {"number all bits", [](int &f) { return scanNumberValue("4294967295", f, "pktsize"); }, 5, 1, 5,
       kAt + "Error in number representation : 4294967295 . !\n"},
      {"number high", [](int &f) { return scanNumberValue("4294967294", f, "pktsize"); }, 0, 0, -2, ""},
      {"number absent", [](int &f) { return scanNumberValue(nullptr, f, "pktsize"); }, 0, 1, 0,
       kAt + "Parameter after pktsize is missing!\n"},
      {"number octal", [](int &f) { return scanNumberValue("644", f, "logperm", 8); }, 0, 0, 420, ""},
      {"octal digits", [](int &f) { return scanOctalValue("644", f, "fileareacreateperms"); }, 0, 0, 420, ""},
      {"count", [](int &f) { return scanNonNegativeValue("12abc", f, "advisorylock"); }, 0, 0, 12, ""},
      {"count word", [](int &f) { return scanNonNegativeValue("abc", f, "advisorylock"); }, 3, 0, 0, ""},
      {"count negative", [](int &f) { return scanNonNegativeValue("-1", f, "advisorylock"); }, 3, 1, 3,
       kAt + "The negative value of advisorylock is invalid!\n"},
      {"digits", [](int &f) { return scanDigitsValue("25", f, "autopause"); }, 0, 0, 25, ""},
      {"digits bad", [](int &f) { return scanDigitsValue("2x", f, "autopause"); }, 1, 1, 1,
       kAt + "A parameter after autopause is missing!\n"},
      {"seq 2w", [](int &f) { return scanSeqOutrun("2w", f, "seqoutrun"); }, 0, 0, 1209600, ""},
      {"seq 3m", [](int &f) { return scanSeqOutrun("3m", f, "seqoutrun"); }, 0, 0, 8035200, ""},
      {"seq 10", [](int &f) { return scanSeqOutrun("10", f, "seqoutrun"); }, 0, 0, 10, ""},
      {"seq 1D", [](int &f) { return scanSeqOutrun("1D", f, "seqoutrun"); }, 0, 0, 86400, ""},
      {"seq 5x", [](int &f) { return scanSeqOutrun("5x", f, "seqoutrun"); }, 0, 1, 0,
       kAt + "Bad SeqOutrun value 5x\n"},
      {"seq 5dd", [](int &f) { return scanSeqOutrun("5dd", f, "seqoutrun"); }, 0, 1, 0,
       kAt + "Bad SeqOutrun value 5dd\n"},
      {"seq absent", [](int &f) { return scanSeqOutrun(nullptr, f, "seqoutrun"); }, 0, 1, 0,
       kAt + "Parameters after seqoutrun are missing!\n"},
      {"flavour", [](int &f) { return scanFlavourValue("Crash", f, "netmailflavour"); }, 0, 0, 3, ""},
      {"flavour bad", [](int &f) { return scanFlavourValue("fast", f, "netmailflavour"); }, 0, 2, 0,
       kAt + "Unknown netmailflavour value fast!\n"},
      {"bundle style", [](int &f) { return scanBundleNameStyle("AMIGA", f, "bundlenamestyle"); }, 0, 0, 4, ""},
      {"bundle bad", [](int &f) { return scanBundleNameStyle("x", f, "bundlenamestyle"); }, 0, 2, 0,
       kAt + "Unknown bundle name style x!\n"},
      {"case", [](int &f) { return scanCaseValue("upper", f, "createareascase"); }, 0, 0, 1, ""},
      {"convert", [](int &f) { return scanConvertCase("donttouch", f, "convertlongnames"); }, 0, 0, 2, ""},
      {"convert bad", [](int &f) { return scanConvertCase("x", f, "convertlongnames"); }, 0, 2, 0,
       kAt + "Unknown case convertion parameter x!\n"},
      {"importlog", [](int &f) { return scanLinkWithImportLog("kill", f, "linkwithimportlog"); }, 0, 0, 2, ""},
      {"importlog again", [](int &f) { return scanLinkWithImportLog("no", f, "linkwithimportlog"); }, 1, 2, 1,
       kAt + "LinkWithImportLog redefinition\n"},
      {"kludge", [](int &f) { return scanKludgeAreaNetmail("echomail", f, "kludgeareanetmail"); }, 0, 0, 2, ""},
      {"kludge bad", [](int &f) { return scanKludgeAreaNetmail("x", f, "kludgeareanetmail"); }, 0, 2, 0,
       kAt + "Unknown klugdeAreaNetmail value x!\n"},
      {"encoding", [](int &f) { return scanEmailEncoding("seat", f, "emailencoding"); }, 0, 0, 1, ""},
      {"availlist bad", [](int &f) { return scanAvailList("x", f, "availlist"); }, 0, 1, 0,
       kAt + "Unknown AvailList value x!\n"},
      {"nodelist format", [](int &f) { return scanNodelistFormat("points4d", f, "nodelistformat"); }, 0, 0, 2, ""},
      {"nodelist bad", [](int &f) { return scanNodelistFormat("x", f, "nodelistformat"); }, 0, 2, 0, ""},
      {"sort", [](int &f) { return scanSortEchoList("group,name", f, "sortecholist"); }, 0, 0, 4, ""},
      {"sort again", [](int &f) { return scanSortEchoList("name", f, "sortecholist"); }, 4, 2, 4,
       kAt + "sortecholist redefinition\n"},
      {"sort bad", [](int &f) { return scanSortEchoList("size", f, "sortecholist"); }, 0, 2, 0,
       kAt + "Unknown sortecholist value size!\n"},
      {"choice absent", [](int &f) { return scanCaseValue(nullptr, f, "createareascase"); }, 0, 1, 0,
       kAt + "A parameter after createareascase is missing!\n"},
  };
  for (const IntCase &c : cases) {
    int field = c.before;
    // No row expects -1, so a result that was never assigned cannot pass.
    int result = -1;
    std::string out = run([&] { result = c.reader(field); });
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(field, c.stored) << c.what;
    EXPECT_EQ(out, c.message) << c.what;
  }
}

struct TextCase {
  const char *what;
  std::function<int(CfgText &)> reader;
  // Null starts the field unset, which is not the same as an empty text.
  const char *before;
  int result;
  const char *stored;  // null: unset
  std::string message;
};

// scanStringValue drops the quotes around a value, even a doubled opening one, but keeps those
// inside it, as in a "b" c. scanTextValue keeps the outer quotes too. A missing parameter leaves
// the old text in place, and scanStringValue reports it in a format of its own, without the file
// name.
TEST_F(VeldraValueReaders, Texts) {
  // Log levels are stored as a sorted list of single characters: "1-4Ab" expands to 1234Ab and
  // "z0" becomes 0z. A dash with no character on one side is ignored, so "-a-c-" gives abc, and
  // characters that are neither letters nor digits, as in "1,!", are dropped.
  const TextCase cases[] = {
      {"quoted", [](CfgText &f) { return scanStringValue("\"\"My BBS\"", f, "location"); }, "old", 0,
       "My BBS", ""},
      {"quoted inner", [](CfgText &f) { return scanStringValue("a \"b\" c", f, "origin"); }, nullptr, 0,
       "a \"b\" c", ""},
      {"quoted absent", [](CfgText &f) { return scanStringValue(nullptr, f, "origin"); }, "old", 1, "old",
       "Line 2: There is a parameter missing after origin!\n"},
      {"text as written", [](CfgText &f) { return scanTextValue("\"x\"", f, "autocreatedefaults"); },
       nullptr, 0, "\"x\"", ""},
      {"plain absent", [](CfgText &f) { return scanPlainValue(nullptr, f, "sendmailcmd"); }, nullptr, 1,
       nullptr, kAt + "A parameter after sendmailcmd is missing!\n"},
      {"levels range", [](CfgText &f) { return scanLogLevels("1-4Ab", f, "loglevels"); }, nullptr, 0,
       "1234Ab", ""},
      {"levels order", [](CfgText &f) { return scanLogLevels("z0", f, "loglevels"); }, nullptr, 0, "0z", ""},
      {"levels edges", [](CfgText &f) { return scanLogLevels("-a-c-", f, "loglevels"); }, nullptr, 0, "abc",
       ""},
      {"levels other", [](CfgText &f) { return scanLogLevels("1,!", f, "loglevels"); }, nullptr, 0, "1", ""},
  };
  for (const TextCase &c : cases) {
    CfgText field = c.before;
    int result = -1;
    std::string out = run([&] { result = c.reader(field); });
    EXPECT_EQ(result, c.result) << c.what;
    // EXPECT_STREQ takes null as equal only to null, so an unset field and an empty text are told
    // apart.
    EXPECT_STREQ(field.c_str(), c.stored) << c.what;
    EXPECT_EQ(out, c.message) << c.what;
  }
  // Null becomes a set but empty text, so the result can be used as a string without a null check.
  EXPECT_STREQ(dupValueOrEmpty(nullptr).c_str(), "");
  EXPECT_STREQ(dupValueOrEmpty("s3cret").c_str(), "s3cret");
}

TEST_F(VeldraValueReaders, Directories) {
  const std::string in = dir.mkdir("in");
  CfgText field;
  // A trailing separator in the value is not doubled.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanPathValue((in + "/").c_str(), field, "inbound"), 0); }), "");
  EXPECT_EQ(field.str(), in + "/");
  // A second definition of a system path is refused.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanPathValue(in.c_str(), field, "inbound"), 1); }), kAt + "Duplicate path!\n");

  CfgText missing;
  // A missing directory is an error, yet the field is filled before the check, so a caller that
  // goes on after result 1 holds a path that does not exist.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanPathValue((in + "/none").c_str(), missing, "outbound"), 1); }),
            kAt + "Path " + in + "/none/ not found!\n");
  EXPECT_EQ(missing.str(), in + "/none/");  // the text stays stored
  CfgText absent;
  EXPECT_EQ(run([&] { EXPECT_EQ(scanPathValue(nullptr, absent, "outbound"), 1); }),
            kAt + "A path after outbound is missing!\n");

  // DOS style: one trailing backslash becomes the separator of this system.
  CfgText dos;
  run([&] { scanFileBoxDir("c:\\boxes\\", dos, "fileboxesdir"); });
  EXPECT_STREQ(dos.c_str(), "c:\\boxes/");

  CfgText pass;
  // The word passthrough is accepted in place of a directory: its quotes go, but no separator is
  // added and no missing path is reported.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileAreaBaseDir("\"PassThrough\"", pass, "fileareabasedir"), 0); }), "");
  EXPECT_STREQ(pass.c_str(), "PassThrough");
  CfgText base;
  // Two trailing slashes stay two; repeated separators are not collapsed into one.
  EXPECT_EQ(scanMsgBaseDir((in + "//").c_str(), base, "msgbasedir"), 0);
  EXPECT_EQ(base.str(), in + "//");

  // A value inherited from the link defaults may be replaced once per section.
  CfgText inherited = "/old/";
  // Starts unset and goes to both calls. It, not the already filled inherited text, decides
  // whether a definition is a duplicate: /box1 replaces /old/, then /box2 is refused. Neither box
  // exists on disk, which this reader does not report.
  CfgText guard;
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileBoxDir("/box1", inherited, "filebox", &guard), 0); }), "");
  EXPECT_STREQ(inherited.c_str(), "/box1/");
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileBoxDir("/box2", inherited, "filebox", &guard), 1); }),
            kAt + "Duplicate path!\n");

  std::vector<std::string> dirs;
  // The list has no duplicate check, so the same directory given twice is stored twice.
  EXPECT_EQ(scanPublicDir(in.c_str(), dirs, "public"), 0);
  EXPECT_EQ(scanPublicDir(in.c_str(), dirs, "public"), 0);
  EXPECT_EQ(dirs.size(), 2u);
}

TEST_F(VeldraValueReaders, FileNames) {
  const std::string file = dir.write("with blank.txt", "x");
  const std::string plain = dir.write("plain.txt", "x");
  CfgText field;
  // The quotes let the name hold a blank, and what follows the closing quote is ignored.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileNameValue(("\"" + file + "\" rest").c_str(), field, "intab"), 0); }), "");
  EXPECT_EQ(field.str(), file);
  // The file exists; the refusal comes from the field being set already.
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileNameValue(plain.c_str(), field, "intab"), 1); }),
            kAt + "Duplicate file name!\n");
  CfgText other;
  // Without quotes the name ends at the first blank.
  EXPECT_EQ(scanFileNameValue((plain + " trailing words").c_str(), other, "outtab"), 0);
  EXPECT_EQ(other.str(), plain);
  CfgText none;
  EXPECT_EQ(run([&] { EXPECT_EQ(scanFileNameValue("/no/such/file", none, "outtab"), 2); }),
            kAt + "File not found or no permission: /no/such/file!\n");
  // Unlike a missing directory, a missing file leaves the field unset.
  EXPECT_FALSE(none.isSet());
}

TEST_F(VeldraValueReaders, Addresses) {
  FtnAddr a{};
  // The domain and the words after the address do not disturb the numbers.
  EXPECT_EQ(scanAddressValue("2:5020/1.3@fidonet rest", a, "address"), 0);
  EXPECT_EQ(a.zone, 2);
  EXPECT_EQ(a.node, 1);
  EXPECT_EQ(a.point, 3);
  FtnAddr b{};
  // A marker: the address without a zone must be refused without touching the record.
  b.zone = 9;
  EXPECT_EQ(run([&] { EXPECT_EQ(scanAddressValue("5020/1", b, "address"), 1); }),
            kAt + "The address after address is invalid!\n");
  EXPECT_EQ(b.zone, 9);
  EXPECT_EQ(run([&] { EXPECT_EQ(scanAddressValue(nullptr, b, "address"), 1); }),
            kAt + "An address after address is missing!\n");

  std::vector<FtnAddr> list(1);
  // Blanks, commas and the opening parenthesis separate addresses, and the closing one ends the
  // scan, so 4:4/4 is never read: one old entry plus three new ones.
  EXPECT_EQ(scanAddressList("2:5020/1, 5020/2 (3:1/1) 4:4/4", list, "addtoseen"), 0);
  ASSERT_EQ(list.size(), 4u);  // added to the one already there; the scan ends at ")"
  EXPECT_EQ(list[1].net, 5020);
  // A list accepts an address without a zone and stores zone 0. It does not take over zone 2 from
  // the address before it, and scanAddressValue would refuse the same text.
  EXPECT_EQ(list[2].zone, 0);
  EXPECT_EQ(list[2].node, 2);
  EXPECT_EQ(list[3].zone, 3);
  // The scan fails at 2:x, but the valid address before it has already been appended, so the list
  // grows from 4 to 5 despite the error.
  EXPECT_EQ(scanAddressList("2:5020/1 2:x", list, "addtoseen"), 1);
  EXPECT_EQ(list.size(), 5u);
}

TEST_F(VeldraValueReaders, ListsAttributesAndVersion) {
  CfgWords words{"old"};
  // The new list replaces "old". Blanks, commas and tabs all separate, and runs of them make no
  // empty entries.
  EXPECT_EQ(scanGroupList(" ,a, b\tc,,", words, "accessgrp"), 0);
  EXPECT_EQ(words, (CfgWords{"a", "b", "c"}));

  int bits = 0x4000;
  CfgText flags = "KFS";
  // Both outputs start afresh: the earlier 0x4000 and KFS are gone. pvt (0x01) and k/s (0x80) make
  // up 0x81, while npd has no bit here and is kept as text in upper case.
  EXPECT_EQ(parseAttr("pvt,k/s npd", bits, flags, "reportsattr"), 0);
  EXPECT_EQ(bits, 0x81);
  EXPECT_STREQ(flags.c_str(), "NPD");
  // loc is known, so the message starts at the first unknown word and shows the rest of the line
  // from there. The flag text is cleared even though the call fails.
  EXPECT_EQ(run([&] { EXPECT_EQ(parseAttr("loc foo bar", bits, flags, "reportsattr"), 2); }),
            kAt + "Unknown flag foo bar!\n");
  EXPECT_FALSE(flags.isSet());
  EXPECT_EQ(run([&] { EXPECT_EQ(parseAttr(nullptr, bits, flags, "reportsattr"), 1); }),
            kAt + "A parameter after reportsattr is missing!\n");

  int major = -1, minor = -1;
  EXPECT_EQ(scanVersionValue("1.9", major, minor, "version"), 0);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 9);
  // A version without a dot sets the minor number to 0 instead of leaving the 9 from the call
  // before.
  EXPECT_EQ(scanVersionValue("2", major, minor, "version"), 0);
  EXPECT_EQ(major, 2);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(run([&] { scanVersionValue(nullptr, major, minor, "version"); }),
            kAt + "There is a version number missing after version!\n");

  std::vector<std::string> names;
  EXPECT_EQ(addStringToList("files.bbs", names, "filedescname"), 0);
  EXPECT_EQ(run([&] { EXPECT_EQ(addStringToList(nullptr, names, "filedescname"), 1); }),
            kAt + "Parameters after filedescname are missing!\n");

  CfgSystem config;
  // This reader gets the whole record rather than one field, so the maximum age is checked along
  // with the type.
  EXPECT_EQ(scanDupeBaseType("commondupebase", &config, "dupebasetype"), 0);
  EXPECT_EQ(config.dupeBaseType, 3);
  EXPECT_EQ(config.areasMaxDupeAge, 5);
}

// The first argument selects the field to fill and how the value is read; the keyword passed last
// serves the messages. The numbers must stay in step between scanMaskList and its callers.
TEST_F(VeldraValueReaders, MaskListsByKind) {
  CfgSystem config;
  CfgLink *link = createLinkRecord(&config, "l");
  // Kind 4 fills the areafix record alone; the filefix mask has to stay empty.
  EXPECT_EQ(scanMaskList(4, "a.* b.*", &config, link, "fwdmask"), 0);
  EXPECT_EQ(link->areafix.fwdMask, (CfgWords{"a.*", "b.*"}));
  EXPECT_TRUE(link->filefix.fwdMask.empty());
  // Kind 15 fills both robots, which is what a keyword without a prefix needs.
  EXPECT_EQ(scanMaskList(15, "x", &config, link, "fwddenymask"), 0);
  EXPECT_EQ(link->filefix.fwdDenyMask, CfgWords{"x"});
  // Kind 1 stores one text, not a list, so the quoted blank does not split the group name.
  EXPECT_EQ(scanMaskList(1, "\"my group\"", &config, link, "linkgrp"), 0);
  EXPECT_STREQ(link->linkGrp.c_str(), "my group");
  EXPECT_EQ(scanMaskList(0, "A,B", &config, link, "accessgrp"), 0);
  EXPECT_EQ(scanMaskList(0, "C", &config, link, "accessgrp"), 0);
  EXPECT_EQ(link->accessGrp, CfgWords{"C"});  // the old list is replaced
  // Kind 2 writes to the system record and works with a null link. Unlike kind 0, which replaces
  // its list, it refuses a second definition.
  EXPECT_EQ(scanMaskList(2, "P", &config, nullptr, "publicgroup"), 0);
  EXPECT_EQ(run([&] { EXPECT_EQ(scanMaskList(2, "Q", &config, nullptr, "publicgroup"), 1); }),
            kAt + "Duplicate parameter after publicgroup!\n");
  // A kind with no field behind it is accepted and stores nothing, but the check for a missing
  // value comes first and still fails.
  EXPECT_EQ(scanMaskList(9, "ignored", &config, link, "x"), 0);
  EXPECT_EQ(run([&] { EXPECT_EQ(scanMaskList(9, nullptr, &config, link, "x"), 1); }),
            kAt + "A parameter after x is missing!\n");
  // Kind 7 writes into the last announce record, so one has to exist before the call.
  config.announces.emplace_back();
  EXPECT_EQ(scanMaskList(7, "net.*", &config, nullptr, "annexclude"), 0);
  EXPECT_EQ(config.announces.back().exclude, CfgWords{"net.*"});
}

}  // namespace
