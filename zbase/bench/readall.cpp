// zb_readall TYPE AREA [locked]: opens an area (TYPE jam, squish or msg) through
// OpenAreaOfType and reads the header of every message in order, as a reader's message
// list does, under LockBase when "locked" is given; prints the count. The speed
// comparisons time it beside cat of the area's files.
#include <cstdio>
#include <cstring>

#include "zbase/bench/areatype.h"
#include "zbase/zbase.h"

int main(int argc, char **argv) {
  const bool locked = argc == 4 && std::strcmp(argv[3], "locked") == 0;
  if (argc != 3 && !locked) {
    std::fprintf(stderr, "usage: zb_readall jam|squish|msg AREA [locked]\n");
    return 2;
  }
  int status = 0;
  AreaHandle *a = openToolArea("zb_readall", argv[1], argv[2], AREAMODE_EXISTING, &status);
  if (!a) return status;
  if (locked && a->ops->LockBase(a) != 0) {
    std::fprintf(stderr, "zb_readall: %s is locked by another process\n", argv[2]);
    return 1;
  }
  // A sum over what was read keeps the reads from being optimised away.
  unsigned long sum = 0;
  MsgHeader h;
  for (uint32_t n = 1; n <= a->count; ++n) {
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, n);
    if (!m || a->ops->FetchMsg(m, &h, 0, 0, nullptr, 0, nullptr) < 0) {
      std::fprintf(stderr, "zb_readall: message %u: %s\n", n, ZbapiErrorText(zbapiLastError));
      return 1;
    }
    sum += static_cast<unsigned char>(h.subject[0]) + h.dateWritten.date;
    a->ops->ReleaseMsg(m);
  }
  std::printf("%u headers (%lu)\n", a->count, sum);
  if (locked) a->ops->UnlockBase(a);
  if (a->ops->ShutArea(a) != 0) {
    std::fprintf(stderr, "zb_readall: cannot close %s: %s\n", argv[2], ZbapiErrorText(zbapiLastError));
    return 1;
  }
  ZbapiShutdown();
  return 0;
}
