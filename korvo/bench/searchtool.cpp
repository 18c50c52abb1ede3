// The process that searchspeed.sh times beside grep: it writes an echomail area of N
// messages with a word in one message near the end, or loads the reader's configuration
// of such an area, opens the area through the reader's driver and runs the text search
// over every message from the first, as the search command does after its dialog.
//   korvo_searchtool write squish|jam DIR N WORD   (DIR/korvo.cfg and DIR/area.*)
//   korvo_searchtool search DIR WORD               (prints "WORD at P of N")
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/config/loadcfg.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/reader/search.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "zbase/zbase.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: korvo_searchtool write squish|jam DIR N WORD\n"
               "       korvo_searchtool search DIR WORD\n");
  return 2;
}

// One echomail message as a tosser stores it: control information, a greeting, a quote,
// a few lines of its own, tear line, origin, SEEN-BY and PATH.
std::string text_of(long i, const char *word) {
  static const char *const topics[] = {"modems", "nodelists", "point setups", "mailers", "weather",
                                       "old hardware", "tossers", "file echoes"};
  const char *topic = topics[i % 8];
  char text[1024];
  std::snprintf(text, sizeof text,
                "Hello All,\r\r"
                " XX> what do you think about %s these days?\r\r"
                "Message %ld on %s. The line here runs on for a while, as lines in echomail do,\r"
                "with %s and a little more text after it%s%s.\r"
                "Another line, and then one more to end the paragraph with.\r\r"
                "Regards, Sender %ld\r\r"
                "--- Tinker 1.2\r"
                " * Origin: A bench system somewhere in the net (2:5020/%ld)\r"
                "SEEN-BY: 463/68 5020/100 1001 1002 1003\r"
                "\1PATH: 5020/100\r",
                topic, i, topic, topic, word ? ", and " : "", word ? word : "", i % 97,
                100 + i % 900);
  return text;
}

int write_area(const char *type_name, const std::string &dir, long count, const char *word) {
  const bool jam = std::strcmp(type_name, "jam") == 0;
  if (!jam && std::strcmp(type_name, "squish") != 0) return usage();
  const std::string base = dir + "/area";
  AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_CREATE,
                                 (jam ? AREATYPE_JAM : AREATYPE_SQUISH) | AREATYPE_ECHO);
  if (!a || a->ops->LockBase(a) != 0) return 1;
  // The word stands in one message, ten before the end.
  const long marked = count > 10 ? count - 10 : count;
  for (long i = 1; i <= count; ++i) {
    MsgHeader h{};
    std::snprintf(h.from, sizeof h.from, "Sender %ld", i % 97);
    std::strcpy(h.to, "All");
    std::snprintf(h.subject, sizeof h.subject, "Re: message number %ld", i);
    std::strcpy(h.ftsDate, "05 Mar 24  13:17:42");
    h.orig = {2, 5020, static_cast<int16_t>(100 + i % 900), 0, {}};
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    char ctrl[128];
    std::snprintf(ctrl, sizeof ctrl, "\1MSGID: 2:5020/%ld %08lx\1PID: Tinker 1.2\1TZUTC: 0300",
                  100 + i % 900, static_cast<unsigned long>(i));
    const std::string text = text_of(i, i == marked ? word : nullptr);
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    const auto size = static_cast<uint32_t>(text.size());
    if (!m || a->ops->WriteMsg(m, 0, &h, text.c_str(), size, size, static_cast<uint32_t>(std::strlen(ctrl)),
                               ctrl) != 0)
      return 1;
    a->ops->ReleaseMsg(m);
  }
  if (a->ops->UnlockBase(a) != 0 || a->ops->ShutArea(a) != 0) return 1;
  const std::string config = "Name \"Bench User\"\nAddress 2:5020/52\n" + std::string(jam ? "Jam" : "Squish") +
                             " e \"Bench area\" " + base + " BENCH.AREA\n";
  return spit(dir + "/korvo.cfg", config) ? 0 : 1;
}

int search(const std::string &dir, const char *word) {
  if (::chdir(dir.c_str()) != 0) return 1;
  {
    StdoutSilenced quiet;
    load_config("korvo.cfg", nullptr);
  }
  reader_switches->word[SW_CURRENT_AREA] = 0;
  AreaRec *area = current_area();
  const MsgDriver *driver = current_driver();
  if (!area || !driver) return 1;
  area->count = driver->scan_area(area);
  if (!area->open) return 1;
  search_set_pattern(word);
  const SearchHit hit = search_area(SEARCH_TEXT, 1, false, nullptr, nullptr);
  std::printf("%s at %ld of %ld\n", word, static_cast<long>(hit.position), static_cast<long>(area->count));
  if (hit.message) release_message(hit.message);
  driver->close_area();
  return hit.position ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  ZbapiInfo info{};
  ZbapiStartup(&info);
  int status;
  if (argc == 6 && std::strcmp(argv[1], "write") == 0)
    status = write_area(argv[2], argv[3], std::atol(argv[4]), argv[5]);
  else if (argc == 4 && std::strcmp(argv[1], "search") == 0)
    status = search(argv[2], argv[3]);
  else
    status = usage();
  ZbapiShutdown();
  return status;
}
