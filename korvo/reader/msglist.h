// The message list: one row per message of the current area (number, sender, recipient,
// subject), read header by header as rows come into view; marks, and erase, move, copy,
// redirect and forward over the marked messages or the highlighted one.
#pragma once
#include <cstdint>

// One row of the list.
struct ListEntry {
  int marked;
  int position;
  uint32_t number;
  char to[37];
  int to_net, to_node;
  char from[37];
  int from_net, from_node;
  char subject[73];
  int times_read;
};

// The list's commands on messages (list_command's kind).
enum ListCommandKind : int { LIST_MOVE = 0, LIST_COPY = 1, LIST_REDIRECT = 2, LIST_FORWARD = 3 };

// Left out the To column (Alt-S); kept between runs.
extern int list_hide_to;

// 1 when the user opened a message (the area's current position is then that message),
// 0 when the list was left with Esc or Alt-X, the area is not open or the list runs
// already. DirectList mode runs it from the area loop (message_list_hook).
int message_list();
// Fills the entry for the message at position: the header's names and subject in the
// message's charset, its numbers and whether it is marked; an empty entry when the
// header cannot be read.
void list_translate_chrs(int position, ListEntry *entry);
// Draws an entry on a row of the list window.
void format_list_line(const ListEntry *entry, int row, int highlighted);
// Fills and draws the rows of the list from the message at position on; rows past the
// last message are cleared.
void draw_message_list(ListEntry *entries, int position);
// Runs a command of the kind on the current message with target (an area index, or -1
// to choose it); the command's result (the target, -1 when nothing was done). The list's
// top line and, after the header dialog of redirect and forward, its frame are drawn
// again.
int list_command(int kind, int target);
