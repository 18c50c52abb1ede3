// The screens that choose an area from the visible area list: the area picker between
// areas (leaving it ends the program), the area chooser of the area commands and of a
// failed open, and the group chooser; with the display lines they share.
#pragma once

// One display line per line of area_view for the screen's width, null-terminated, each
// a heap text: separators "== Group: name ===...", areas with their pointer mark,
// description and counters ("-" while not scanned). Free with free_area_lines.
void build_area_lines(char ***lines);
void free_area_lines(char **lines);
// A line on a row of the current window: a blank, the mark in the colour's alternate
// form, then the rest of the text cut or padded to width - 2 columns.
void draw_area_line(const char *text, int row, int width, int colour);
// The page's lines from first_line on rows 1 onward; blank rows past the end.
void draw_area_lines(char **lines, int page_rows, int width, int first_line, int colour);

// The line of area_view chosen (an area line), or -1 when the user leaves the picker.
int area_picker();
// A line of area_view holding an area; preselected when the user cancels (then
// area_choice_cancelled is set).
int choose_area(const char *title, int preselected);
// True when a group (or all groups) was chosen; the view is then rebuilt for it.
bool choose_group();
