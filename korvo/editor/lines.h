// Message text as a chain of TextLine nodes: making nodes, the quoted-line test and quote
// prefix, counting quoted text, and the one word wrap that reading, quoting, import and the
// editor share. A line feed at the end of a line's text ends a paragraph; a line without one
// continues in the next line.
#pragma once
#include "korvo/core/msgrec.h"

// A new zeroed node (null text) linked before line, or standing alone for a null line.
TextLine *line_insert_before(TextLine *line);
// A new zeroed node linked after line (standing alone for a null line).
TextLine *line_insert_after(TextLine *line);

// 1 when a '>' stands among the first 14 characters before any '<', '=' or '-'; 0 for a
// null or empty text.
int line_is_quoted(const char *text);
// The position right after the text's quote prefix (the text itself when it has none).
const char *quote_skip(const char *text);
char *quote_skip(char *text);

// Characters of all lines, and of the lines that pass line_is_quoted; either may be null.
void count_quote_chars(const TextLine *first, long *total, long *quoted);

// Where a text of at least margin characters is to be cut, or null when it is not.
const char *find_wrap_point(const char *text, int margin);

// Re-flows the chain from first to the margin: a line of margin or more characters gives
// its overflow to the next line of its paragraph (or to a new line), a short line takes
// words from the next one. Quote prefixes are repeated on continuations, line feeds are
// never crossed, and the wrap ends at the end of the paragraph it started in or where the
// text needs no more change. A line's non-zero column follows the character it stood on.
// 1 when it changed any line, 0 when it left the chain as it was.
int wrap_lines(TextLine *first, int margin);

// 1 for a blank or a tab.
int is_blank(int c);
// 1 for a null or empty text, or one whose last character is a blank or a line feed.
int ends_in_blank(const char *text);

// The editor margin and the quote margin (SW_EDIT_MARGIN, SW_QUOTE_MARGIN) from Right,
// QuoteRight, the quote string and the screen width; set at start-up and whenever the
// screen width changes.
void EdSetMargins();
