// The searches of the read loop: a keyword in the headers, or in the headers and texts, of
// the current area (forwards, or backwards after previous), and the user's own mail in the
// current area or across every area of the visible list. Each shows its first hit as the
// current message; repeated, it goes on after that hit.
#pragma once
#include <cstdint>

#include "korvo/core/msgrec.h"

// The read loop's commands.
void cmd_hdrsearch();
void cmd_search();
void cmd_cur_pmail();
void cmd_pmail();

// What the search body tests in each message of its range.
enum SearchKind : int {
  SEARCH_HEADER,     // recipient, sender or subject; the header alone is read
  SEARCH_TEXT,       // the same, else a text line; the message is read in full
  SEARCH_RECIPIENT,  // the recipient; the header alone is read
};

// A hit of search_area: the position, the message read there (the caller's), and for a
// text search the first line that matched (null when a header field did).
struct SearchHit {
  int32_t position = 0;  // 0: no hit
  MsgRec *message = nullptr;
  TextLine *line = nullptr;
};

// Called before each candidate with its position; false stops the walk (Esc).
using SearchProgress = bool (*)(int32_t position, void *context);

// The body of every search: the pattern set with search_set_pattern looked for in the
// current area from position first on to the count, or backwards to 1 (a first outside
// 1..count finds nothing), under the area's lock so that the base is read in blocks. The
// messages are read without marking any of them received; mark_on_read is set again at
// the end. progress may be null.
SearchHit search_area(SearchKind kind, int32_t first, bool backwards, SearchProgress progress,
                      void *context);

// The state a run of the personal mail scan keeps between its calls: -1 when none runs,
// else the calls made so far; and the list line where it began.
extern int pmail_running;
extern int32_t pmail_start_line;
// Forgets the searches' texts and the personal mail run (tests).
void reset_searches();
