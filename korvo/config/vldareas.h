// The reader's own small reading of the Veldra configuration: area statements, include
// and address, and on request sysop, echotosslog, fidouserlist and nodelistdir.
#pragma once

enum : int { VELDRA_SETTINGS = 1, VELDRA_AREAS = 2 };
enum : int { VELDRA_NETMAIL = 1, VELDRA_LOCAL = 2, VELDRA_ECHO = 3 };

// Reads the file named by VELDRA with the mode the AreaFile line's second word gives:
// "settings", "both" or anything else (areas only).
void read_veldra_areas(const char *mode_word);
// Reads one file with the mode bits; include statements nest through it.
void parse_veldra_file(const char *name, int mode);
// The rest of one area statement after its keyword (the current line's tokens).
void veldra_area_line(int kind);
// The next blank- or tab-delimited token of the current line, or null when none is left.
char *next_trimmed_token();
