// The reader's command line: one table-driven parser and the reader's option table.
#pragma once

enum OptionKind : int {
  OPT_FLAG = 0,  // the int target becomes 1
  OPT_INT = 1,   // the rest is a decimal number into an int target
  OPT_TEXT = 2,  // the rest is copied into a char[OPTION_TEXT_SIZE] target
  OPT_LONG = 4,  // the rest is a decimal number into a long target
};

constexpr int OPTION_TEXT_SIZE = 256;

struct OptionEntry {
  const char *name;  // null ends the table
  OptionKind kind;
  void *target;
};

// Takes the options from argv[1] on; returns the index of the first argument that is
// not an option (argc when all were). Only "-" starts an option; names match the start
// of the argument exactly, the first table entry winning; unknown options are ignored.
// A number out of range ends the parse at its argument.
int parse_options(int argc, char **argv, const OptionEntry *table);

// What the reader's command line asked for.
struct ReaderOptions {
  int usage;           // -? -h -H
  int dump_settings;   // -i -I
  int help_compile;    // -hc -HC
  int help_decompile;  // -hi -HI
  int key_display;     // -k -K
  char config_file[OPTION_TEXT_SIZE];  // -c -C
  char area_file[OPTION_TEXT_SIZE];    // -a -A
};

extern ReaderOptions reader_options;
// The reader's table in search order, pointing into reader_options.
extern const OptionEntry reader_option_table[];
