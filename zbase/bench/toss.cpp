// zb_toss TYPE PACKET AREA: writes every message of a type-2 packet into one area
// (TYPE jam, squish or msg; created when missing) through the library, as a tosser
// does: the base locked for the packet, the AREA line dropped, the kludges, SEEN-BY and
// PATH lines left to the format. The speed comparison times it beside crashmail
// tossing the same packet.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "testsupport/files.h"
#include "testsupport/peers.h"
#include "zbase/bench/areatype.h"
#include "zbase/zbase.h"

namespace {

void copyText(char *to, size_t size, const std::string &from) {
  size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  to[n] = '\0';
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: zb_toss jam|squish|msg PACKET AREA\n");
    return 2;
  }
  // A packet holds at least its header: empty is a file that could not be read.
  const std::string bytes = slurp(argv[2]);
  if (bytes.empty()) {
    std::fprintf(stderr, "zb_toss: cannot read %s\n", argv[2]);
    return 1;
  }
  int status = 0;
  AreaHandle *a = openToolArea("zb_toss", argv[1], argv[3], AREAMODE_CREATE_IF_MISSING, &status);
  if (!a) return status;
  if (a->ops->LockBase(a) != 0) {
    std::fprintf(stderr, "zb_toss: %s is locked by another process\n", argv[3]);
    return 1;
  }
  DosStamp now{0, 0};
  NowAsDosStamp(&now);
  unsigned written = 0;
  for (const peers::PackedMsg &pm : peers::readPacket(bytes)) {
    MsgHeader h{};
    copyText(h.from, sizeof h.from, pm.from);
    copyText(h.to, sizeof h.to, pm.to);
    copyText(h.subject, sizeof h.subject, pm.subject);
    copyText(h.ftsDate, sizeof h.ftsDate, pm.date);
    h.orig = {2, static_cast<int16_t>(pm.origNet), static_cast<int16_t>(pm.origNode), 0, {}};
    h.dest = {2, static_cast<int16_t>(pm.destNet), static_cast<int16_t>(pm.destNode), 0, {}};
    h.attr = pm.attr;
    FtsDateToDosStamp(h.ftsDate, &h.dateWritten);
    h.dateArrived = now;
    const char *text = pm.text.c_str();
    if (std::strncmp(text, "AREA:", 5) == 0) {
      const char *cr = std::strchr(text, '\r');
      text = cr ? cr + 1 : text + std::strlen(text);
    }
    uint32_t length = static_cast<uint32_t>(std::strlen(text));
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m || a->ops->WriteMsg(m, 0, &h, text, length, length, 0, nullptr) != 0) {
      std::fprintf(stderr, "zb_toss: message %u: %s\n", written + 1, ZbapiErrorText(zbapiLastError));
      return 1;
    }
    a->ops->ReleaseMsg(m);
    ++written;
  }
  a->ops->UnlockBase(a);
  if (a->ops->ShutArea(a) != 0) {
    std::fprintf(stderr, "zb_toss: cannot close %s: %s\n", argv[3], ZbapiErrorText(zbapiLastError));
    return 1;
  }
  ZbapiShutdown();
  std::printf("%u messages\n", written);
  return 0;
}
