// The 67 keywords of the reader's configuration file and the action of each on the
// reader's records, all from one list (keywords.def).
#pragma once
#include <cstdint>

constexpr int KEYWORD_COUNT = 67;

struct KeywordRow {
  const char *name;
  int index;       // the keyword's number: its row in the table
  bool condition;  // If, Else, Elif, Elseif, Endif: they act inside a skipped section too
};

// By index.
extern const KeywordRow keyword_rows[KEYWORD_COUNT];

// Index of a keyword ignoring case, -1 when absent.
int keyword_index(const char *word);
// True for the conditions, which the line engine runs even while it skips a section.
bool keyword_is_condition(int index);
// The action of one keyword; value is the line's trimmed value or null.
void run_keyword(int index, char *value);

// Key codes of a Function macro text, ending with 0 (malloc); *count gets the codes
// before the 0.
int32_t *parse_key_macro(const char *text, int *count);
