// The syntax every line of the reader's configuration goes through before its keyword
// acts: line reading, %VAR% expansion, keyword and value, conditions and Include.
#pragma once
#include <cstdio>

// Handles every line of an open configuration file; Include nests through it.
void parse_config_file(std::FILE *file);
// Include: reads another configuration file with the same condition stack. A file that
// is already being read in the chain of includes is refused with a message.
void include_config_file(const char *value);
// Opens the given name when there is one and it opens, else the default name.
std::FILE *open_config_file(const char *default_name, const char *given_name);

// Line number of the innermost IF still open, or 0 when every IF was closed.
int open_condition_line();
// Empties the condition stack and the skipping flag (a fresh load).
void reset_conditions();
// Line number within the file being read.
int config_line_number();

// 1 or 0 for an IF or ELIF condition: a %VAR%=value test, 0, 1, or a word of the build's
// condition text (platwords.h).
int eval_if_condition(const char *text, int line);
// The conditional sections (the actions of If, Else, Elif and Elseif, Endif): a stack of
// open IFs, each remembering whether one of its branches was taken.
void condition_if(char *value);
void condition_else();
void condition_elif(char *value);
void condition_endif();
