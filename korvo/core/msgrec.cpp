// Creation and release of message text lines.
#include "korvo/core/msgrec.h"

#include <cstdlib>

#include "korvo/core/xalloc.h"

// A null text becomes an empty string, so the new line always has text to free.
TextLine *add_line_after(TextLine *node, const char *text) {
  return adopt_line_after(node, checked_strdup(text ? text : ""));
}

TextLine *adopt_line_after(TextLine *node, char *text) {
  TextLine *line = static_cast<TextLine *>(checked_calloc(1, sizeof(TextLine)));
  line->text = text;
  if (node) {
    line->previous = node;
    line->next = node->next;
    // The old successor must be relinked before node->next is overwritten, as it is reached
    // through that pointer.
    if (node->next) node->next->previous = line;
    node->next = line;
  }
  return line;
}

// A line before the first one freed keeps its next pointer, so cut the chain there first.
void free_lines(TextLine *line) {
  while (line) {
    TextLine *next = line->next;
    std::free(line->text);
    std::free(line);
    line = next;
  }
}
