// Line removal, lists, the margin and paths.
#include "korvo/msg/msgtext.h"

#include <algorithm>
#include <cstring>

#include "korvo/core/records.h"
#include "korvo/msg/msgdrv.h"

int editor_margin() {
  const int set = reader_switches ? reader_switches->word[SW_EDIT_MARGIN] : 0;
  if (set > 0) return set;
  const int right = reader_switches ? reader_switches->word[SW_RIGHT] : display_width - 1;
  return std::max(1, std::min(right, display_width - 1));
}

void remove_line(MsgRec *message, TextLine *line) {
  if (line->previous) line->previous->next = line->next;
  else message->first_line = line->next;
  if (line->next) line->next->previous = line->previous;
  line->next = nullptr;
  free_lines(line);
}

std::vector<std::string> split_trimmed(const char *text, const char *separators) {
  std::vector<std::string> pieces;
  const auto white = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  const char *p = text;
  for (;;) {
    const size_t length = std::strcspn(p, separators);
    size_t begin = 0, end = length;
    while (begin < end && white(p[begin])) ++begin;
    while (end > begin && white(p[end - 1])) --end;
    if (end > begin) pieces.emplace_back(p + begin, end - begin);
    if (!p[length]) break;
    p += length + 1;
  }
  return pieces;
}
