// Forward and redirect: a message passed on into another area as a new one, through the
// header dialog and the template, stored with its carbon copies.
#include <cstdlib>

#include "korvo/core/addrtext.h"
#include "korvo/core/xalloc.h"
#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/template.h"
#include "korvo/reader/header.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"

namespace {

int32_t *sw() { return reader_switches->word; }

void drop(char **text) {
  std::free(*text);
  *text = nullptr;
}

// What forward and redirect share: no reply links, no REPLY id when it leaves its area
// or goes to netmail, no message id; the target's defaults with local, private by the
// letter p and sent cleared; a new message numbered for the target that answers nothing.
void shape_passed_on(MsgRec *m, int start, int target) {
  const AreaRec *to = &area_table[target];
  if (target != start || (to->flags & AREA_NETMAIL)) drop(&m->reply_id);
  drop(&m->message_id);
  m->reply_to = 0;
  for (uint32_t &link : m->replies) link = 0;
  m->attributes = default_attrs(to) & ~MSG_SENT;
  m->number = next_message_number(to);
  m->state = static_cast<uint8_t>((m->state | MSGST_NEW) & ~MSGST_BASE_BIT16);
  // Its text came from someone else: copy lines in it choose no recipients.
  mark_lines_from_original(m->first_line);
}

// A forwarded copy is written here and now, by the user, to a recipient the header
// dialog asks for; its control lines are neutralised when it is stored.
void shape_forward(MsgRec *m, int start, int target) {
  shape_passed_on(m, start, target);
  drop(&m->from);
  drop(&m->to);
  drop(&m->origin.domain);
  drop(&m->destination.domain);
  m->destination = AddrRec{};
  copy_addr(&m->origin, &area_table[target].address);
  const char *user = reader_settings->word[SET_USER_NAME];
  m->from = checked_strdup(user ? user : "");
  m->written = static_cast<uint32_t>(reader_now());
  m->arrived = 0;
  m->times_read = 0;
  m->state = static_cast<uint8_t>((m->state | MSGST_FORWARDED) & ~MSGST_RAW);
  // The zone of its TZUTC line is ours, not the original author's.
  if (sw()[SW_TZUTC]) {
    m->utc_offset = utc_offset_minutes();
    m->state |= MSGST_UTC_VALID;
  } else {
    m->state &= static_cast<uint8_t>(~MSGST_UTC_VALID);
  }
}

// A redirected message keeps its sender, subject, origin, date and raw text: only the
// recipient is asked for again.
void shape_redirect(MsgRec *m, int start, int target) {
  shape_passed_on(m, start, target);
  drop(&m->to);
  m->state |= MSGST_RAW;
}

// The header dialog until it is accepted, or left with Esc and "Cancel?" answered Yes.
bool header_accepted(MsgRec *m) {
  for (;;) {
    if (header_entry_loop(m) != 27) return true;
    if (confirm("Cancel?")) return false;
  }
}

using Shape = void (*)(MsgRec *m, int start, int target);

// The message at the current position passed on into target (-1: chosen with title):
// record is what gets stored, original what its template quotes from.
int pass_on(int target, const char *title, bool raw, Shape shape, int template_mode) {
  AreaRec *area = current_area();
  const MsgDriver *d = current_driver();
  if (!area || !area->open || area->count <= 0 || !d) return -1;
  const int start = sw()[SW_CURRENT_AREA];
  const uint32_t position = command_position();
  // Changing areas frees what is on screen: the record is taken from it first.
  MsgRec *record = raw ? nullptr : current_msg;
  if (record) current_msg = nullptr;
  current_msg = discard_message(current_msg);
  if (!record) record = raw ? read_quietly(position, true) : read_message(position);
  MsgRec *original = record ? read_quietly(position, raw) : nullptr;
  int result = -1;
  if (record && original) {
    if (target < 0) target = choose_target_area(title);
    if (target >= 0 && reader_dialogs.switch_area(target)) {
      shape(record, start, target);
      if (header_accepted(record)) {
        apply_template(record, original, target, template_mode);
        if (save_with_copies(record)) result = target;
      }
    }
  }
  if (sw()[SW_CURRENT_AREA] != start || !current_area()->open) reader_dialogs.switch_area(start);
  free_message(record);
  free_message(original);
  return result;
}

}  // namespace

int forward_to_area(int target) {
  return pass_on(target, "Forward To Area", false, shape_forward, COMPOSE_FORWARD);
}

int redirect_to_area(int target) {
  return pass_on(target, "Redirect To Area", true, shape_redirect, COMPOSE_REDIRECT);
}
