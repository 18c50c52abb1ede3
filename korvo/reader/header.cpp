// The header dialog on the reader's header rows: the name, address and subject fields
// edited in place, the lookups behind the names, and the attribute window.
#include "korvo/reader/header.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/header.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/display.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

constexpr int FIELD_COL = 8;  // where the header's fields begin
constexpr int FTN_NAME_MAX = 36;
constexpr int ADDRESS_MAX = 40;
constexpr int SUBJECT_MAX = 72;
enum Field : int { SENDER, SENDER_ADDRESS, RECIPIENT, RECIPIENT_ADDRESS, SUBJECT, ATTRIBUTES, FIELDS };

// The message the dialog edits.
MsgRec *editing = nullptr;

int W() { return console_info.cols; }

bool is_gateway(const AddrRec &a) { return (a.flags & (ADDR_INTERNET | ADDR_UUCP)) != 0; }

void replace(char **field, const char *text) {
  char *copy = checked_strdup(text ? text : "");
  std::free(*field);
  *field = copy;
}

void take(char **field, char *text) {
  std::free(*field);
  *field = text;
}

bool leaves_dialog_field(int code) {
  return code == KEY_ENTER || code == KEY_ESC || code == KEY_UP || code == KEY_DOWN;
}

// One field on a header row, edited until a key that leaves it; the text as it was left.
int edit_field(int x, int row, int width, std::string &text) {
  width = std::max(std::min(width, W() - x - 1), 1);
  std::vector<char> buffer(static_cast<size_t>(width) + 1, '\0');
  text.copy(buffer.data(), std::min(text.size(), static_cast<size_t>(width)));
  int position = static_cast<int>(std::strlen(buffer.data()));
  int code;
  do code = win_edit_field(x, row, width, buffer.data(), colour_of(COL_MAIN_EDIT), &position, 0, 0, 1, nullptr);
  while (!leaves_dialog_field(code));
  text = buffer.data();
  return code;
}

const AreaRec *area() { return current_area(); }
bool in_netmail() { return area() && (area()->flags & AREA_NETMAIL); }
bool in_gateway_area() { return area() && (area()->flags & (AREA_GATE_N | AREA_GATE_U)); }

// A typed name with "@" in a netmail area of the letter u: an Internet address, or a UUCP
// path when the "@" comes first.
bool take_internet_address(const std::string &typed, AddrRec *address) {
  if (typed.find('@') == std::string::npos || !in_netmail() || !(area()->flags & AREA_GATE_U)) return false;
  const bool uucp = typed[0] == '@';
  std::free(address->domain);
  *address = AddrRec{};
  address->domain = checked_strdup(uucp ? typed.c_str() + 1 : typed.c_str());
  address->flags = uucp ? ADDR_UUCP : ADDR_INTERNET;
  return true;
}

bool address_known(const AddrRec &a) {
  return !(a.flags & ADDR_UNSET) && (a.zone || a.net || a.node || is_gateway(a));
}

}  // namespace

// which: 1 the sender, 2 the recipient. The key that left the field.
int edit_name_field(int which) {
  MsgRec *m = editing;
  char **name = which == 1 ? &m->from : &m->to;
  AddrRec *address = which == 1 ? &m->origin : &m->destination;
  const bool gateway = is_gateway(*address);
  std::string text;
  if (gateway) text = std::string((address->flags & ADDR_UUCP) ? "@" : "") + (address->domain ? address->domain : "");
  else text = *name ? *name : "";
  const std::string before = text;
  const int width = gateway || in_gateway_area() ? W() - 28 : FTN_NAME_MAX;
  const int key = edit_field(FIELD_COL, which, width, text);
  if (key == KEY_ESC) return key;
  if (!in_netmail()) new_netmail_flag = 0;
  std::string typed = text;
  if (take_internet_address(typed, address)) {
    replace(name, typed.c_str());
  } else if (typed.find('@') == std::string::npos) {
    if (typed.size() > static_cast<size_t>(FTN_NAME_MAX)) typed.resize(FTN_NAME_MAX);
    if (char *subject = find_alias(typed.c_str())) take(&m->subject, subject);
    // The lists and the nodelist help with the recipient only, and only when there is
    // something to find: a name confirmed unchanged keeps the address it has.
    const int saved = new_netmail_flag;
    if (which == 1) new_netmail_flag = 0;
    if (which == 1 || typed != before || !address_known(*address)) take(name, lookup_alias(typed.c_str(), address));
    else replace(name, typed.c_str());
    new_netmail_flag = saved;
  } else {
    replace(name, typed.c_str());
  }
  if (in_gateway_area() && !is_gateway(*address)) {
    char *name_part = nullptr;
    split_name_addr(*name, nullptr, &name_part);
    if (name_part && *name_part) take(name, name_part);
    else std::free(name_part);
  }
  if (is_gateway(*address)) take(name, uucp_gateway_name(text.c_str()));
  return key;
}

// The address after the name on a header row, 40 characters, read as the reader reads
// typed addresses.
int edit_addr_field(AddrRec *address, int row, int name_length) {
  std::string text = addr_to_text(address);
  const int key = edit_field(FIELD_COL + name_length + 2, row, ADDRESS_MAX, text);
  if (key == KEY_ESC) return key;
  const AddrRec parsed = text_to_addr(text.c_str());
  std::free(address->domain);
  *address = parsed;
  return key;
}

// The subject field; a subject naming a file attaches it, with the user's word where the
// reader cannot be sure the user meant it.
int confirm_attach_file(const char *inherited) {
  for (;;) {
    std::string text = editing->subject ? editing->subject : "";
    const int key = edit_field(FIELD_COL, 3, SUBJECT_MAX, text);
    replace(&editing->subject, text.c_str());
    if (key == KEY_ESC) return key;
    if (decide_file_attach(editing, inherited) != ATTACH_EDIT_AGAIN) return key;
  }
}

namespace {

// The attribute window's lines, and the letter and attribute of each half in their order.
const char *const attribute_lines[12] = {
    "Private             <Alt-P>   Crash               <Alt-C>",
    "File Attach         <Alt-A>   Kill/Sent           <Alt-K>",
    "Hold                <Alt-H>   Direct              <Alt-D>",
    "Sent                <Alt-S>   Received            <Alt-R>",
    "Orphan              <Alt-O>   File Request        <Alt-F>",
    "Return Rcpt         <Alt-E>   Return Rcpt Request <Alt-Q>",
    "Audit Request       <Alt-I>   File Update Request <Alt-U>",
    "Local               <Alt-L>   Intransit (Forward) <Alt-T>",
    "Kill File when Sent <Alt-X>   Truncate File w. S. <Alt-Y>",
    "Archive when Sent   <Alt-J>   Immediate Delivery  <Alt-V>",
    "Lock                <Alt-W>   Confirm Rcpt Req    <Alt-M>",
    "Route via Zone Gate <Alt-G>   Route via Hub       <Alt-B>",
};
struct AttributeKey {
  char letter;
  uint32_t bit;
};
const AttributeKey attribute_keys[24] = {
    {'P', MSG_PRIVATE},         {'C', MSG_CRASH},
    {'A', MSG_FILE_ATTACHED},   {'K', MSG_KILL_SENT},
    {'H', MSG_HOLD},            {'D', MSG_DIRECT},
    {'S', MSG_SENT},            {'R', MSG_RECEIVED},
    {'O', MSG_ORPHAN},          {'F', MSG_FILE_REQUEST},
    {'E', MSG_IS_RETURN_RECEIPT}, {'Q', MSG_RETURN_RECEIPT_REQUEST},
    {'I', MSG_AUDIT_REQUEST},   {'U', MSG_UPDATE_REQUEST},
    {'L', MSG_LOCAL},           {'T', MSG_IN_TRANSIT},
    {'X', MSG_KILL_FILE_SENT},  {'Y', MSG_TRUNCATE_FILE_SENT},
    {'J', MSG_ARCHIVE_SENT},    {'V', MSG_IMMEDIATE},
    {'W', MSG_LOCK},            {'M', MSG_CONFIRM_RECEIPT},
    {'G', MSG_ZONE_GATE},       {'B', MSG_HUB_ROUTE},
};
constexpr uint32_t ALL_ATTRIBUTES = 0x00FFFFFFu;

// The letter of an Alt key (its scan code in the high byte), or 0.
char alt_letter(int code) {
  if (code & 0xFF) return 0;
  static const char rows[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
  const int scan = code >> 8;
  if (scan < 0x10 || scan >= 0x10 + static_cast<int>(sizeof rows) - 1) return 0;
  return rows[scan - 0x10];
}

char key_letter(int code) {
  if (code > 0 && code < 256) {
    const char c = static_cast<char>(code);
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return alt_letter(code);
}

void draw_attribute_lines(const MsgRec *m) {
  PaintBatch paint;
  const int normal = colour_of(COL_DLG_NORM), set = colour_of(COL_DLG_CHSEL);
  for (int row = 0; row < 12; ++row)
    for (int half = 0; half < 2; ++half) {
      const std::string text = std::string(attribute_lines[row]).substr(static_cast<size_t>(half) * 30, half ? 27 : 30);
      const bool on = (m->attributes & attribute_keys[row * 2 + half].bit) != 0;
      win_put_text(1 + half * 30, row, on ? set : normal, text.c_str());
    }
}

}  // namespace

int edit_attributes(MsgRec *m) {
  const int width = 61, x1 = std::max((W() - width) / 2, 0);
  WindowRecord *previous = win_current();
  WindowRecord *window = win_open(x1, TEXT_FIRST_ROW + 1, x1 + width - 1, TEXT_FIRST_ROW + 14, WIN_SHADOW,
                                  colour_of(COL_DLG_BORDER), colour_of(COL_DLG_NORM));
  if (window) win_title(" Message Attributes (Alt-Z: erase all)", colour_of(COL_DLG_BORDER));
  int code = 0;
  for (;;) {
    if (window) draw_attribute_lines(m);
    draw_header(m);
    EventRecord ev{};
    code = get_event(&ev, window ? window->id : 0);
    if (ev.kind != EVENT_KEY) continue;
    if (code == KEY_ENTER || code == KEY_ESC || code == KEY_UP || code == KEY_DOWN) break;
    const char letter = key_letter(code);
    if (letter == 'Z') {
      m->attributes &= ~ALL_ATTRIBUTES;
      m->state &= static_cast<uint8_t>(~MSGST_BASE_BIT16);
      continue;
    }
    for (const AttributeKey &k : attribute_keys)
      if (k.letter == letter) m->attributes ^= k.bit;
  }
  if (window) win_close(window);
  win_select(previous);
  return code;
}

int header_entry_loop(MsgRec *message) {
  if (!message || !main_window) return KEY_ESC;
  editing = message;
  WindowRecord *previous = win_current();
  win_select(main_window);
  // What came with the message (a reply's, a forward's, a changed message's subject) is
  // not the user's word about attaching a file.
  const std::string inherited_subject = message->subject ? message->subject : "";
  const char *inherited = inherited_subject.empty() ? nullptr : inherited_subject.c_str();
  int field = RECIPIENT, forward = 1, result = 0;
  for (;;) {
    draw_header(message);
    int key = 0;
    switch (field) {
      case SENDER:
        key = edit_name_field(1);
        break;
      case SENDER_ADDRESS:
        if (in_netmail() && (message->origin.flags & ADDR_FTN)) {
          key = edit_addr_field(&message->origin, 1, static_cast<int>(std::strlen(message->from ? message->from : "")));
          message->origin.flags |= ADDR_BY_HAND;
        }
        break;
      case RECIPIENT:
        if (area() && (area()->flags & AREA_GATE_N)) {
          replace(&message->to, "All");
          copy_addr(&message->destination, &uucp_gateway);
        } else {
          key = edit_name_field(2);
        }
        break;
      case RECIPIENT_ADDRESS:
        if (in_netmail() && (message->destination.flags & ADDR_FTN)) {
          key = edit_addr_field(&message->destination, 2, static_cast<int>(std::strlen(message->to ? message->to : "")));
          if (key != KEY_ESC) pick_best_aka(&message->origin, &message->destination);
        }
        break;
      case SUBJECT:
        key = confirm_attach_file(inherited);
        break;
      default:
        key = edit_attributes(message);
        break;
    }
    // A field that does not apply is passed in the direction the user was going.
    if (key == 0) key = forward ? KEY_DOWN : KEY_UP;
    if (key == KEY_ESC) {
      result = 27;
      break;
    }
    if (key == KEY_ENTER && field == ATTRIBUTES) break;
    forward = key != KEY_UP;
    field = forward ? (field + 1) % FIELDS : (field + FIELDS - 1) % FIELDS;
  }
  draw_header(message);
  win_select(previous);
  editing = nullptr;
  return result;
}
