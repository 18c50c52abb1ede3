// Quoting the text of a message being answered: the quote prefix made from the author's
// initials, quoted echomail trailer lines made harmless, paragraphs re-wrapped at the quote
// margin; and the line tests of quoted text that reading and the screens share.
#pragma once
#include "korvo/core/msgrec.h"

// 1 when a '>' stands among the first 13 characters and only letters, digits, blanks, '-',
// ':' or '@' come before it; 0 for a null text.
int is_quote_prefix(const char *text);
// 1 when both lines are quoted and their prefixes (up to the last '>' among the first 12
// characters, and the character after it) are equal ignoring case.
int same_quote_prefix(const TextLine *a, const TextLine *b);
// 1 for a missing line or text and for a line holding only blanks, tabs and line ends;
// for a quoted line, when only those follow the last '>' among its first 12 characters.
int is_blank_line(const TextLine *line);

// The text as it goes into a quote, as a new heap string; the old one is freed. A leading
// ^A becomes '@'; unless SOTEOT is on, origin, tear and SEEN-BY lines are altered so that
// no program takes them for the reply's own; without HardQuote leading white space goes.
char *strip_quoted_kludges(char *text);

// Turns the text from first on into the quote of a reply to author: unquoted lines get the
// prefix of the Quote setting, quoted ones a level more (QQuotes), and quoted paragraphs are
// joined and wrapped again at the quote margin. Returns first.
TextLine *requote_text(TextLine *first, const char *author);
