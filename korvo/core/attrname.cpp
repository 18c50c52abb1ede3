// Attribute words to bits and back.
#include "korvo/core/attrname.h"

#include <cstring>

#include "korvo/core/strutil.h"

namespace {

enum : unsigned {
  IN_MODE_1 = 1,       // allowed in mode 1 when not full
  IN_MODE_2 = 2,       // allowed in mode 2 when not full
  IN_OTHER = 4,        // allowed in any other mode when not full
  ONLY_MODE_ALL = 8,   // only with mode -1, even when full
};

struct AttrWord {
  const char *word;
  uint32_t bit;
  unsigned allowed;
};

// In the order the words are written.
constexpr AttrWord words[] = {
    {"PVT", MSG_PRIVATE, 0},
    {"HLD", MSG_HOLD, IN_MODE_1},
    {"CRA", MSG_CRASH, 0},
    {"K/S", MSG_KILL_SENT, 0},
    {"SNT", MSG_SENT, ONLY_MODE_ALL},
    {"RCV", MSG_RECEIVED, ONLY_MODE_ALL},
    {"A/S", MSG_ARCHIVE_SENT, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"DIR", MSG_DIRECT, IN_MODE_1 | IN_MODE_2},
    {"ZON", MSG_ZONE_GATE, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"HUB", MSG_HUB_ROUTE, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"FIL", MSG_FILE_ATTACHED, 0},
    {"FRQ", MSG_FILE_REQUEST, IN_MODE_1},
    {"IMM", MSG_IMMEDIATE, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"KFS", MSG_KILL_FILE_SENT, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"TFS", MSG_TRUNCATE_FILE_SENT, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"LOK", MSG_LOCK, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
    {"RRQ", MSG_RETURN_RECEIPT_REQUEST, 0},
    {"CFM", MSG_CONFIRM_RECEIPT, IN_MODE_1 | IN_MODE_2 | IN_OTHER},
};

bool allowed(const AttrWord &w, int mode, bool full) {
  if (w.allowed & ONLY_MODE_ALL) return mode == -1;
  if (full || mode == -1) return true;
  const unsigned need = mode == 1 ? IN_MODE_1 : mode == 2 ? IN_MODE_2 : IN_OTHER;
  return (w.allowed & need) != 0;
}

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

char *attr_to_text(char *out, const MsgRec *message, int mode, int full) {
  char *p = out;
  for (const AttrWord &w : words)
    if ((message->attributes & w.bit) && allowed(w, mode, full != 0)) {
      std::memcpy(p, w.word, 3);
      p[3] = ' ';
      p += 4;
    }
  if (p > out) p--;
  *p = '\0';
  return out;
}

void text_to_attr(MsgRec *message, const char *text) {
  if (!text) return;
  const char *p = text;
  while (*p) {
    while (is_white(*p)) p++;
    const char *start = p;
    while (*p && !is_white(*p)) p++;
    // A long word is read as three-letter pieces: "PVTHLD" is PVT and HLD.
    for (const char *piece = start; p - piece >= 3; piece += 3)
      for (const AttrWord &w : words)
        if (ci_strncmp(piece, w.word, 3) == 0) {
          message->attributes |= w.bit;
          break;
        }
  }
}
