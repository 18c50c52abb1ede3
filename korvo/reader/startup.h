// The reader's spine: the command line's one-shot jobs or a reading run, the area loop
// between the picker and the read loop, changing areas, the per-area identity, the area
// scans, the Yes/No question and the orderly shutdown with its exit status.
#pragma once
#include "korvo/reader/reader.h"

// Fills the tables through which message handling, the configuration's loading, the
// lookups and the editor reach the screen (a reading run does it before it loads).
void install_screen_hooks();

// Between the steps of a long job: true when a key was waiting and it was Esc (any other
// key waiting is taken too).
bool esc_pressed();

// The usage text of -h, -? (the build date aside, the same in every build).
void print_usage();

// Starts and ends the message base library for the run (the result of the start is not
// tested).
void open_message_api();
int close_message_api();

// Loads the configuration (either name null for the default) and makes the first area of
// the visible list the current one; 0.
int load_configuration(const char *config_name, const char *area_name);

// Makes the area current and opens it: with keep_position 0 the list position becomes
// line, else it stays. An area that does not open asks "Retry" / "New area" / "Cancel";
// Cancel keeps it current but closed.
void open_area(int keep_position, int line, int area_index);
// The area of a line of the visible list, the list position following.
void open_area_at(int line);
// The area by its index, the list position kept.
void switch_area(int area_index);
// Saves the current area's lastread and closes it, when it is open.
void leave_current_area();
// The per-area user, lastread file and template of the current area, and the navigation
// positions reset to where it stands; after every change of area.
void apply_area_identity();

// Orderly shutdown: the area left, the start directory, the screen closed, the exit status
// computed, then (format non-null) the text printed, and everything freed. A second call
// (the shutdown running out of memory) only prints.
void leave_reader(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The allocation wrappers' failure hook: the orderly shutdown, then the report; the
// wrapper ends the process with its failing status (255) afterwards.
void reader_out_of_memory(const char *report);
// Yes at once when the switch Confirm is off; else a Yes/No box.
bool confirm(const char *question);

// The message counts of the areas of the visible list (all of them, or the ones not yet
// scanned), in a progress window that Esc stops. startup_scan is the picker's and the
// start-up's; scan_areas the read loop's commands, which re-open the current area after.
void startup_scan(int all);
void scan_areas(int all);
// The read loop's command scan (and the main menu's Scan item).
void cmd_scan();

// The key filter: key macros.
int key_macro_filter(int key);

// The start-up window with the version and "Press a key to continue", waiting for a key.
void show_startup_window();
