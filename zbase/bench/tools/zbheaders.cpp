// A whole process for the speed comparisons of the benchmark scripts: writes an area
// of N messages, or reads every header of an area through OpenAreaOfType, as a
// reader building its message list does.
//   zbheaders write squish|jam|msg PATH N
//   zbheaders read squish|jam|msg PATH [locked]   (locked: under LockBase)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zbase/bench/benchmsg.h"
#include "zbase/zbase.h"

namespace {

// Returns 2, so that a script can tell a wrong command line from a run that failed, which gives 1.
int usage() {
  std::fprintf(stderr, "usage: zbheaders write squish|jam|msg PATH N\n       zbheaders read squish|jam|msg PATH [locked]\n");
  return 2;
}

// Returns 0 for an unknown name, which main answers with the usage text.
uint32_t typeOf(const char *name) {
  if (std::strcmp(name, "squish") == 0) return AREATYPE_SQUISH;
  if (std::strcmp(name, "jam") == 0) return AREATYPE_JAM;
  if (std::strcmp(name, "msg") == 0) return AREATYPE_MSG;
  return 0;
}

// Takes one lock around the whole run of N messages, then unlocks before closing; a failed unlock
// gives status 1 without trying to close.
int writeArea(uint32_t type, const char *path, long count) {
  AreaHandle *a = OpenAreaOfType(path, AREAMODE_CREATE, type | AREATYPE_ECHO);
  if (!a) return 1;
  MsgHeader h = benchMsgHeader();
  std::strcpy(h.ftsDate, "05 Mar 24  13:17:42");
  if (a->ops->LockBase(a) != 0) return 1;
  for (long i = 0; i < count; ++i) {
    // The number begins at index 8 of the subject, the character that readArea adds up.
    std::snprintf(h.subject, sizeof h.subject, "Message %ld", i);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m || a->ops->WriteMsg(m, 0, &h, kBenchText.c_str(), static_cast<uint32_t>(kBenchText.size()),
                               static_cast<uint32_t>(kBenchText.size()), static_cast<uint32_t>(kBenchCtrl.size()),
                               kBenchCtrl.c_str()) != 0)
      return 1;
    a->ops->ReleaseMsg(m);
  }
  return a->ops->UnlockBase(a) == 0 && a->ops->ShutArea(a) == 0 ? 0 : 1;
}

// The type is passed without AREATYPE_ECHO, unlike in writeArea.
int readArea(uint32_t type, const char *path, bool locked) {
  AreaHandle *a = OpenAreaOfType(path, AREAMODE_EXISTING, type);
  if (!a || (locked && a->ops->LockBase(a) != 0)) return 1;
  MsgHeader h;
  unsigned long sum = 0;
  // Message numbers start at 1 and run up to and including a->count.
  for (uint32_t n = 1; n <= a->count; ++n) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
    // Zero sizes and null buffers for text and control information leave the header as the one
    // thing fetched.
    if (!m || a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr) < 0) return 1;
    // Uses a byte of each header and gives a figure to compare between runs: three messages from
    // writeArea give '0' + '1' + '2', that is 48 + 49 + 50 = 147.
    sum += static_cast<unsigned char>(h.subject[8]);
    a->ops->ReleaseMsg(m);
  }
  std::printf("%u headers (%lu)\n", a->count, sum);
  if (locked && a->ops->UnlockBase(a) != 0) return 1;
  return a->ops->ShutArea(a) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 4) return usage();
  const uint32_t type = typeOf(argv[2]);
  if (!type) return usage();
  ZbapiInfo info{0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  // A count that is not a number reads as 0 through atol and gives an area without messages.
  if (std::strcmp(argv[1], "write") == 0 && argc == 5) return writeArea(type, argv[3], std::atol(argv[4]));
  // A fifth argument is accepted only if it is the word "locked", so argc == 5 alone can serve as
  // the flag below.
  if (std::strcmp(argv[1], "read") == 0 && (argc == 4 || (argc == 5 && std::strcmp(argv[4], "locked") == 0)))
    return readArea(type, argv[3], argc == 5);
  return usage();
}
