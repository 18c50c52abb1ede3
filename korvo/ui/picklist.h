// Pick lists (a scrolling window of text lines returning the index chosen) and the menu
// engine for bar and pull-down menus returning item ids.
#pragma once
#include "korvo/platform/platform.h"

struct WindowRecord;

// Pick list types: 1 prefix type-ahead with a prompt; 2, 6, 7 jump by first character;
// above 8 the title also stands on the frame.
int pick_list(int x1, int y1, int x2, int y2, char **lines, int start, int type,
              const char *title);
int pick_list_run(char **lines, int first_row, int last_row, int width, int start,
                  WindowRecord *prompt_window, WindowRecord *list_window, int selected_colour,
                  int normal_colour, int type, const char *title);
int draw_pick_row(const char *text, int row, int width, int colour, int indent);
// Lines top.. on rows first_row to last_row; rows past the end of the array are blanked.
int draw_pick_rows(char **lines, int count, int top, int first_row, int last_row, int width,
                   int colour, int indent);

// '*' and Alt-S in a type-1 list: the area chooser installs this to rescan the areas and
// hand back its rebuilt line array (it owns both arrays). Null: the keys are ordinary.
using PickRescan = char **(*)();
void set_pick_rescan(PickRescan rescan);

// The pick list's colours: the reader copies MenuBorder, MenuTitle, MenuNorm and
// MenuSelect in when it lays out its screen.
struct PickColours {
  int border, title, normal, selected;
};
extern PickColours pick_colours;

struct MenuRecord;

struct MenuItem {
  int id;
  int flags;  // MENU_RETURNS: choosing it ends the menu with its id
  void (*function)();
  MenuRecord *submenu;
  const char *text;
  int hot_key;  // kept with the item; it does not select it
  int row, col;
};
constexpr int MENU_RETURNS = 0x01;

enum : int { MENU_BAR = 22, MENU_PULLDOWN = 50 };

struct MenuRecord {
  int x1, y1, x2, y2;
  int kind;         // MENU_BAR, MENU_PULLDOWN, else a fixed line of items
  int flags;        // window flags; 0x04, 0x20 or 0x40: no window, draw into the current one
  int parent_id;    // a pull-down: the bar item it hangs from
  int text_offset;  // column of the text inside its field
  int item_width;
  int start_item;   // -1: the first
  int count;
  MenuItem *items;
};

// The id of a returning item chosen, else 0; -1 when the window cannot be opened. ev is
// the event that opened the menu on entry and the last event seen on return.
int menu_run(MenuRecord *menu, EventRecord *ev, int draw_only);
void menu_colours(int frame, int normal, int selected);
