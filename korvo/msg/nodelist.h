// Nodelist and user-list lookup: names and addresses from a Version 7 nodelist (a B-tree
// address index, a sysop-name index and a data file of packed records) and from a sorted
// user list of fixed-length lines. Nothing here writes these files; every damaged or
// missing file reads as "not found".
#pragma once
#include <cstddef>
#include <cstdint>

#include "korvo/core/records.h"

constexpr int V7_NAME_MAX = 100;   // system name, sysop name and location
constexpr int V7_PHONE_MAX = 100;
// Output of v7_sysop_of_addr: a name and its NUL.
constexpr size_t V7_NAME_SIZE = V7_NAME_MAX + 1;
// Output of v7_system_info: a system name, " (point)" and the NUL.
constexpr size_t V7_INFO_SIZE = V7_NAME_MAX + sizeof(" (point)");

constexpr uint16_t V7_POINT_FLAG = 0x1000;  // node flags: the record is a point's

// One decoded data record. The record's session password is skipped when it is read and
// kept nowhere, so that no display, log or export can show it.
struct V7Record {
  int32_t zone;
  int32_t net;
  int32_t node;
  int32_t hub_node;  // for a point: its boss node
  int32_t point;     // 0 unless the point flag is set
  uint16_t call_cost;
  uint16_t message_fee;
  uint16_t node_flags;
  uint8_t modem_type;
  uint8_t baud_rate;
  char phone[V7_PHONE_MAX + 1];
  char system_name[V7_NAME_MAX + 1];  // these three in title case
  char sysop_name[V7_NAME_MAX + 1];
  char location[V7_NAME_MAX + 1];
};

// 1 when the stored key sorts after the search key, -1 before it, 0 when equal.
using V7Compare = int (*)(const void *stored_key, const void *search_key, int key_length);

// One index search: what the search read of the index's head, and how many index blocks
// it read (the head not counted), so that a caller can see a lookup follows one path.
struct BtreeSearch {
  uint16_t block_size;
  int32_t root;
  uint8_t control[28];  // the control record as stored; only the root is used
  int blocks_read;
};

// The data record offset stored with key, or -1 when the key is not in the index or the
// index cannot be read. The file is opened and closed by each call; state (may be null)
// tells what the search read.
long btree_search(BtreeSearch *state, const char *index_file, const void *key, V7Compare compare);

// Address keys: zone, net, node and (in 8-byte keys) point as signed 16-bit numbers; the
// search key is a const AddrRec *. Shorter keys count their missing parts as 0.
int compare_v7_addr(const void *stored_key, const void *address, int key_length);
// Name keys "Last, First" without a terminator against a const char * name, ignoring
// case, over the stored key's length.
int compare_v7_name(const void *stored_key, const void *name, int key_length);

// Reads and decodes the data record at offset: 0, or 1 when the file cannot be opened or
// ends before the record does.
int read_v7_record(V7Record *record, const char *data_file, long offset);

// The nodelist files come from the settings: NodePath, then the current nodelist's base
// name with ".ndx" (address index) and ".dat" (data), and its sysop index file.

// The record of an address from the current nodelist: 0, or 1 when it is not found.
int v7_record_of_addr(const AddrRec *address, V7Record *record);
// The sysop name of an address in output (V7_NAME_SIZE bytes), or null when not found.
char *v7_sysop_of_addr(const AddrRec *address, char *output);
// The address of a sysop name ("First Last"), an FTN address without a domain. Not
// found: a copy of the current area's address (domain included) marked unset. The
// caller owns the domain text.
AddrRec v7_addr_of_name(const char *name);
// The system name of an address in output (V7_INFO_SIZE bytes), or null when not found.
// A point shows its boss node's system with " (point)" after it.
char *v7_system_info(const AddrRec *address, char *output);

// "First Middle Last" as "Last, First Middle": split at the last blank (trailing blanks
// ignored); a name without a blank is copied. Cut to fit output_size bytes.
void last_comma_first(char *output, size_t output_size, const char *name);

// What the user-list lookup needs of the screen: its progress window and pick list. The
// reader's screen puts its own in; without a screen every lookup is cancelled.
struct LookupScreen {
  // A centred progress window with a title and a text on the given row; false when it
  // cannot be opened.
  bool (*progress_open)(int width, int height, const char *title, const char *text, int x, int y);
  void (*progress_close)();
  // True when Esc is waiting; any other key waiting is read and dropped.
  bool (*esc_pressed)();
  // The pick list of the window library: the chosen index, or -1 for Esc.
  int (*pick_list)(int x1, int y1, int x2, int y2, char **lines, int start, int type,
                   const char *title);
};
extern LookupScreen lookup_screen;
extern const LookupScreen headless_lookup_screen;

// The most lines one user-list lookup collects.
constexpr int USER_LIST_MATCH_MAX = 199999;

// Looks name up in the user list and lets the user choose among the users of that name.
// result: an initialised address whose old domain is freed; it gets the chosen line's
// address, or the current area's address marked unset when the list cannot be read, the
// name is not in it, or the user cancels. name (a buffer of name_size bytes) is rewritten
// "First Last" from the chosen line. Returns 1 when a line was chosen, else 0.
int nodelist_lookup(AddrRec *result, char *name, size_t name_size, const char *user_list);
