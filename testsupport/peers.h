// Harnesses for the tests against real peers, shared by the message base library's tests
// and the reader's: Debian's crashmail writing, tossing and scanning below a directory of the
// test's own, and the i386 build of jamnntpd serving a JAM base on 127.0.0.1 inside a
// network namespace of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace peers {

// Runs a program with an argument vector, its output discarded; its exit status, or
// -1 when it could not run or ended by a signal.
int run(const std::vector<std::string> &args);

// ---- crashmail

extern const char kNoCrashmail[];  // why a test skips without it
bool crashmailInstalled();

// The two areas a configuration declares beside BAD (a *.MSG area in root/bad): a
// format ("MSG" or "JAM") and a path below the root for each.
struct CrashmailAreas {
  const char *netmailFormat, *netmail;
  const char *testFormat, *test;
  bool scansToHub;  // a route and an export to 2:200/100, for SCAN
};

// The directories the peer works in and root/cm.prefs: sysop name, log, dupes, the
// system 2:200/108.7 with its one link 2:200/100, and the areas.
void setUpCrashmail(const std::string &root, const std::string &sysop, const CrashmailAreas &areas);
// crashmail run with root/cm.prefs and the given arguments; as run.
int crashmail(const std::string &root, std::vector<std::string> args);

// One packed message of a type-2 packet, as the peer wrote it.
struct PackedMsg {
  uint16_t origNode = 0, destNode = 0, origNet = 0, destNet = 0, attr = 0;
  std::string date, to, from, subject, text;
};
std::vector<PackedMsg> readPacket(const std::string &bytes);
// The messages of every packet in a directory.
std::vector<PackedMsg> readPackets(const std::string &dir);

// ---- jamnntpd

extern const char kJamNntpd[];
extern const char kNoJamNntpd[];  // why a test skips without it
bool jamNntpdInstalled();

// The server's files below root: one group TEST of the given address on the base, the
// loopback address allowed to read and post, Latin-1 on both ways.
void setUpJamNntpd(const std::string &root, const std::string &aka, const std::string &base);

// Runs the script against the server, one command a line; "POST" posts a fixed article
// to TEST. The transcript holds the greeting, then "@@command" and its reply per
// command. False (with a reason) when it could not run; a reason that starts with "no
// network" means the machine cannot make a network namespace.
bool converse(const std::string &root, const std::string &script, std::string *transcript, std::string *why);

// The reply to one command of the transcript.
std::string section(const std::string &transcript, const std::string &cmd);

}  // namespace peers
