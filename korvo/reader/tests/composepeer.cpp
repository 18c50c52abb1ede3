// The peers' side of the writing tests: scratch systems for crashmail and the JAM peer.
#include "korvo/reader/tests/composepeer.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/files.h"

namespace fs = std::filesystem;

// Hands a message the reader wrote to an outside program and brings back what that program made of
// it. Both functions build a system of their own below scratch, run the peer on copies there, and
// report through PeerResult: absent when the peer cannot run, otherwise ok or a reason in why. A
// caller may use the output strings or packet only when ok is true.
PeerResult scan_netmail(const std::string &msg_file, const std::string &scratch, peers::PackedMsg *packed) {
  PeerResult r;
  if (!peers::crashmailInstalled()) {
    r.absent = true;
    r.why = peers::kNoCrashmail;
    return r;
  }
  const std::string root = scratch + "/crashmail";
  fs::create_directories(root);
  peers::setUpCrashmail(root, "Demo Sysop", {"MSG", "/net", "MSG", "/test", true});
  // Mail to any system goes by the hub.
  std::ofstream(root + "/cm.prefs", std::ios::app) << "ROUTE \"*\" \"2:200/100.0\" 2:200/108.7\n";
  std::error_code error;
  fs::copy_file(msg_file, root + "/net/2.msg", error);  // 1.msg is the high-water mark
  if (error) {
    r.why = "cannot copy " + msg_file + ": " + error.message();
    return r;
  }
  if (peers::crashmail(root, {"SCAN"}) != 0) {
    r.why = "crashmail SCAN failed:\n" + slurp(root + "/cm.log");
    return r;
  }
  const std::vector<peers::PackedMsg> messages = peers::readPackets(root + "/out");
  // The area was given one message, so any other number is a failure, and the log goes into why to
  // show what the scan did.
  if (messages.size() != 1) {
    r.why = std::to_string(messages.size()) + " messages in the packets:\n" + slurp(root + "/cm.log");
    return r;
  }
  *packed = messages[0];
  r.ok = true;
  return r;
}

PeerResult serve_jam_message(const std::string &base, const std::string &scratch, int number, std::string *head,
                             std::string *body) {
  PeerResult r;
  if (!peers::jamNntpdInstalled()) {
    r.absent = true;
    r.why = peers::kNoJamNntpd;
    return r;
  }
  const std::string root = scratch + "/jamnntpd";
  fs::create_directories(root);
  for (const char *ext : {".jhr", ".jdt", ".jdx", ".jlr"}) {
    std::error_code error;
    // A file the base lacks is passed over, so a base without a .jlr can still be served.
    if (fs::exists(base + ext)) fs::copy_file(base + ext, root + "/base" + ext, error);
  }
  peers::setUpJamNntpd(root, "2:5020/1001.7", root + "/base");
  std::string transcript;
  const std::string n = std::to_string(number);
  if (!peers::converse(root, "GROUP TEST\nHEAD " + n + "\nBODY " + n + "\nQUIT\n", &transcript, &r.why)) {
    // rfind with position 0 tests for a prefix: a reason starting with "no network" skips the
    // test, any other one fails it.
    r.absent = r.why.rfind("no network", 0) == 0;
    return r;
  }
  *head = peers::section(transcript, "HEAD " + n);
  *body = peers::section(transcript, "BODY " + n);
  // In NNTP, 221 answers a successful HEAD and 222 a successful BODY; both must be there.
  r.ok = head->rfind("221", 0) == 0 && body->rfind("222", 0) == 0;
  if (!r.ok) r.why = "the peer did not serve message " + n + ":\n" + transcript;
  return r;
}
