// Storing a message in the current area: earlier control and trailer lines stripped,
// gating decided, control lines, gateway lines, tear and origin generated, paragraphs
// joined, text translated and written through the area's driver.
#pragma once
#include <string>

#include "korvo/core/msgrec.h"

// 1 when header and every line were written, 0 when the user cancelled after a failure.
// A new message that reached the base is counted in the area's count and seen count.
int write_message(MsgRec *message);
// The tear line's text: "---", or "--- " and the version.
std::string tear_line_text();
// The origin text for the current area before its @ sequences are expanded.
std::string pick_origin();
// The origin a FastEcho configuration holds for a Hudson board, or "" when none.
std::string board_origin_line(int board);
// Yes (1) or No (0) for routing through a "zone" or "domain" gate.
int ask_gate_route(const char *kind);
// "  " when the text up to line habitually puts two blanks after a full stop, else " ".
const char *sentence_spacing(const TextLine *line);
// The origin text with its @ sequences expanded, at most 78 characters.
std::string expand_origin(const std::string &text, const MsgRec *message);
// The local wall-clock time as seconds since 1970, as the MSGID serial starts from.
uint32_t now_seconds();
