// fecfg2vld's output read back by the family's configuration library: which lines of a
// converted FastEcho setup the loader refuses, with which messages, and that the rest loads.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "converters/tests/fecfgfix.h"
#include "testsupport/files.h"
#include "veldra/tests/harness.h"

extern char **environ;

namespace {

// How the loader treats a refused line.
enum class Refused {
  Reported,      // the message, then "error <code> in: <line>"; the load goes on
  Unrecognized,  // "unrecognized: <line>"; the load goes on
  EndsLoad,      // the message, and the load ends at once
};

struct Refusal {
  std::string line;  // the line as the loader echoes it: no comment, no trailing blanks
  Refused how;
  std::string message;  // empty for Unrecognized
  int code = 1;         // the line's result, for Reported
};

struct Report {
  int line;
  std::string message;
  bool operator==(const Report &) const = default;
};

std::ostream &operator<<(std::ostream &os, const Report &r) { return os << r.line << ": " << r.message; }

// The loader's messages of one load: "\"config\", line N: text".
std::vector<Report> reportsIn(const std::string &out) {
  std::vector<Report> reports;
  std::istringstream in(out);
  const std::string prefix = "\"config\", line ";
  for (std::string s; std::getline(in, s);) {
    if (s.rfind(prefix, 0) != 0) continue;
    size_t colon = s.find(": ", prefix.size());
    if (colon == std::string::npos) continue;
    reports.push_back({std::stoi(s.substr(prefix.size(), colon - prefix.size())), s.substr(colon + 2)});
  }
  return reports;
}

std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) lines.push_back(s);
  return lines;
}

std::string joined(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &s : lines) text += s + "\n";
  return text;
}

// The number (from 1) of the one line that reads `line`, optionally between blanks
// and followed by a comment; 0 when there is none or more than one.
int lineNumberOf(const std::vector<std::string> &lines, const std::string &line) {
  int found = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string &s = lines[i];
    size_t start = s.find_first_not_of(" \t");
    if (start == std::string::npos || s.compare(start, line.size(), line) != 0) continue;
    size_t rest = s.find_first_not_of(" \t", start + line.size());
    if (rest != std::string::npos && s[rest] != '#') continue;
    if (found) return 0;
    found = static_cast<int>(i) + 1;
  }
  return found;
}

std::vector<Report> expectedReports(const std::vector<std::string> &lines, const std::vector<Refusal> &table) {
  std::vector<Report> expected;
  for (const Refusal &r : table) {
    int n = lineNumberOf(lines, r.line);
    EXPECT_NE(n, 0) << "no single output line reads: " << r.line;
    switch (r.how) {
      case Refused::Reported:
        expected.push_back({n, r.message});
        expected.push_back({n, "error " + std::to_string(r.code) + " in: " + r.line});
        break;
      case Refused::Unrecognized: expected.push_back({n, "unrecognized: " + r.line}); break;
      case Refused::EndsLoad: expected.push_back({n, r.message}); break;
    }
  }
  std::stable_sort(expected.begin(), expected.end(), [](const Report &a, const Report &b) { return a.line < b.line; });
  return expected;
}

class FecfgLoad : public ConfigTest {
 protected:
  // Runs the program on the fixture in the test's directory; returns its output text.
  std::string convert(const fecfgfix::Config &setup) {
    std::vector<uint8_t> bytes = fecfgfix::build(setup);
    const std::string input = dir.write("fastecho.cfg", std::string(bytes.begin(), bytes.end()));
    const std::string output = dir.path("converted.cfg");
    const std::string log = dir.path("fecfg2vld.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string prog = FTN_BIN_DIR "/fecfg2vld";
    std::vector<char *> argv{prog.data(), const_cast<char *>(input.c_str()), const_cast<char *>(output.c_str()),
                             nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "fecfg2vld status " << status;
    return slurp(output);
  }

  // Loads the text until it loads whole: a line that ends a load at once is commented
  // out and the load repeated, and so are all refused lines of a load refused at its
  // end. Returns every report, each once, in line order; `endedAt` gets the lines
  // that ended a load at once.
  std::vector<Report> refusalsOf(const std::string &text, std::vector<int> *endedAt) {
    std::vector<std::string> lines = linesOf(text);
    std::vector<Report> all;
    for (int round = 0; round < 50; ++round) {
      Loaded loaded = load(joined(lines));
      if (loaded.config) {
        EXPECT_EQ(loaded.out, "") << "a whole load prints nothing";
        std::stable_sort(all.begin(), all.end(), [](const Report &a, const Report &b) { return a.line < b.line; });
        return all;
      }
      EXPECT_EQ(loaded.status, 78) << loaded.out;
      std::vector<Report> reports = reportsIn(loaded.out);
      if (reports.empty()) {
        ADD_FAILURE() << "refused without naming a line:\n" << loaded.out;
        break;
      }
      const bool atEnd = loaded.out.ends_with("Please correct above error(s) first!\n");
      if (!atEnd) endedAt->push_back(reports.back().line);
      for (const Report &r : reports) {
        if (atEnd || r.line == reports.back().line) lines[static_cast<size_t>(r.line - 1)].insert(0, "# ");
        if (std::find(all.begin(), all.end(), r) == all.end()) all.push_back(r);
      }
    }
    ADD_FAILURE() << "the text never loaded";
    return all;
  }

  void expectRefusals(const fecfgfix::Config &setup, const std::vector<Refusal> &table) {
    const std::string text = convert(setup);
    const std::vector<std::string> lines = linesOf(text);
    std::vector<int> endedAt;
    const std::vector<Report> seen = refusalsOf(text, &endedAt);
    EXPECT_EQ(seen, expectedReports(lines, table));
    std::vector<int> expectedEnds;
    for (const Refusal &r : table)
      if (r.how == Refused::EndsLoad) expectedEnds.push_back(lineNumberOf(lines, r.line));
    std::sort(expectedEnds.begin(), expectedEnds.end());
    EXPECT_EQ(endedAt, expectedEnds) << "the lines that end a load at once";
  }
};

// The sample's directories are DOS paths and stay as written, so none of them exists.
TEST_F(FecfgLoad, SampleOutputRefusals) {
  expectRefusals(
      fecfgfix::sample(),
      {
          {"Version", Refused::Reported, "There is a version number missing after Version!"},
          {"Inbound                  C:\\FE\\IN", Refused::Reported, "Path C:\\FE\\IN/ not found!"},
          {"ProtInbound              C:\\FE\\PIN", Refused::Reported, "Path C:\\FE\\PIN/ not found!"},
          {"TempInbound              C:\\FE\\TMPIN", Refused::Reported, "Path C:\\FE\\TMPIN/ not found!"},
          {"Outbound                 C:\\FE\\OUT", Refused::Reported, "Path C:\\FE\\OUT/ not found!"},
          {"TempOutbound             C:\\FE\\TMPOUT", Refused::Reported, "Path C:\\FE\\TMPOUT/ not found!"},
          {"TempDir                  C:\\FE\\TMP", Refused::Reported, "Path C:\\FE\\TMP/ not found!"},
          {"busyFileDir              C:\\FE\\BUSY", Refused::Reported, "Path C:\\FE\\BUSY/ not found!"},
          {"LocalInBound             C:\\FE\\LOCIN", Refused::Reported, "Path C:\\FE\\LOCIN/ not found!"},
          {"RulesDir                 C:\\FE\\RULES", Refused::EndsLoad,
           "Keyword RulesDir must appear inside robot section!"},
          {"Logfiledir               C:\\FE\\LOG", Refused::Reported, "Path C:\\FE\\LOG/ not found!"},
          {"AreaFixHelp              C:\\FE\\AREAFIX.HLP", Refused::Unrecognized, ""},
          {"AreafixMsgSize           16", Refused::EndsLoad,
           "Keyword AreafixMsgSize must appear inside robot section!"},
          {"AreafixKillRequests      on", Refused::EndsLoad,
           "Keyword AreafixKillRequests must appear inside robot section!"},
          {"areafixQueryReports      on", Refused::EndsLoad,
           "Keyword areafixQueryReports must appear inside robot section!"},
          {"AutoAreaCreate           on", Refused::Unrecognized, ""},
          {"AutoAreaCreateDefaults   -g A -lr 10 -p 30 -$m 500", Refused::Unrecognized, ""},
          {"ForwardRequestFile       c:\\fe\\uplink.na", Refused::Unrecognized, ""},
          {"RemoteRobotName          AreaMgr", Refused::Unrecognized, ""},
      });
}

// Relative directories that exist, log level 0, unpack lines without a signature and
// without "$a", packer tags without a Pack line or empty, and the flavour nothing fixes.
TEST_F(FecfgLoad, VariantOutputRefusals) {
  for (const char *d : {"in", "out", "tmp", "log"}) dir.mkdir(d);
  fecfgfix::Config c;
  c.netmail = "C:\\FE\\NETMAIL";  // an area's path need not exist, but must hold a separator
  c.inbound = "in";
  c.outbound = "out";
  c.tempDir = "tmp";
  c.logFile = "log\\fe.log";
  c.logLevel = 0;
  c.sysops = {"Sysop"};
  c.akas = {{{2, 5020, 9999, 0}, ""}};
  c.unpackerOs2 = "unzip";
  c.packersDos = {{"ZIP", "pkzip -a"}, {"LHA", ""}, {"", "unused"}};
  c.unpackersDos = {{"arc x", 1}, {"pkunpak", 0}, {"", 0}, {"", 0}, {"", 0}, {"pkunzip", 5},
                    {"", 0},      {"", 0},        {"", 0}, {"", 0}, {"", 0}, {"odd", 6}};
  fecfgfix::Node lha, empty, open;
  lha.addr = {2, 5020, 1, 0};
  lha.packer = 1;
  lha.name = "Lha";
  empty.addr = {2, 5020, 2, 0};
  empty.packer = 2;
  empty.name = "Empty";
  open.addr = {2, 5020, 3, 0};
  open.flavour = 0x03;
  open.name = "Open";
  c.nodes = {lha, empty, open};
  expectRefusals(
      c, {
             {"Version", Refused::Reported, "There is a version number missing after Version!"},
             {"LogLevels", Refused::Reported, "A parameter after LogLevels is missing!"},
             {"ScreenLogLevels", Refused::Reported, "A parameter after ScreenLogLevels is missing!"},
             {"AreafixKillRequests      on", Refused::EndsLoad,
              "Keyword AreafixKillRequests must appear inside robot section!"},
             {"areafixQueryReports      off", Refused::EndsLoad,
              "Keyword areafixQueryReports must appear inside robot section!"},
             {"Unpack  \"cd $p ; arc x                  $a\"  0 XX", Refused::Reported,
              "matchCode can't contain X in unpack statement Unpack  \"cd $p ; arc x                  $a\"  0 XX!"},
             {"Unpack  \"\"  0 ??", Refused::Reported, "$a missing in unpack statement Unpack  \"\"  0 ?" "?!", 2},
             {"Packer                   LHA", Refused::Reported, "Packer LHA not found for packer statement!", 2},
             {"Packer", Refused::Reported, "A parameter after Packer is missing!"},
         });
}

}  // namespace
