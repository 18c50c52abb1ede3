// Composing on the screen: the compose commands over the current message, the editor run,
// and the hooks through which message handling and the editor reach the reader's screen.
#include "korvo/reader/compose.h"

#include <cstdlib>
#include <cstring>

#include "korvo/core/addrtext.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/editor.h"
#include "korvo/msg/answer.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/extedit.h"
#include "korvo/msg/header.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/quote.h"
#include "korvo/msg/template.h"
#include "korvo/reader/display.h"
#include "korvo/reader/exportdlg.h"
#include "korvo/reader/header.h"
#include "korvo/reader/help.h"
#include "korvo/reader/picker.h"
#include "korvo/reader/readdlg.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/reader/transform.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/uiplat.h"

int compose_aborted = 0;
int last_editor_result = 0;

namespace {

int32_t *sw() { return reader_switches->word; }

const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

// Where a command started: the area, its position and the area list as the user saw it.
struct Start {
  int area;
  int32_t position;
  int32_t group;
  int32_t line;
};

Start remember_start() {
  const AreaRec *area = current_area();
  return {sw()[SW_CURRENT_AREA], area ? area->current : 0, sw()[SW_CURRENT_GROUP], sw()[SW_VIEW_POSITION]};
}

void restore_group(const Start &start) {
  if (sw()[SW_CURRENT_GROUP] != start.group) select_group(start.group);
  sw()[SW_VIEW_POSITION] = start.line;
}

// Back in the starting area at its position, the area read again.
void return_to_start(const Start &start) {
  restore_group(start);
  switch_area(start.area);
  if (AreaRec *area = current_area()) area->current = start.position;
}

// The line of the area list the "Answer In Area" picker opens on: the area of the
// message's AREA tag, else the current line.
int answer_area_line(const MsgRec *message) {
  if (message && message->area_tag)
    for (int32_t line = 0; line < sw()[SW_VIEW_LENGTH]; ++line) {
      const int index = area_view[line];
      if (index >= 0 && area_table[index].tag && ci_strcmp(area_table[index].tag, message->area_tag) == 0)
        return line;
    }
  return sw()[SW_VIEW_POSITION];
}

// The header dialog until it is accepted; false when the user gives the message up.
bool header_accepted(MsgRec *message) {
  for (;;) {
    if (header_entry_loop(message) != 27) return true;
    if (confirm("Cancel?")) return false;
  }
}

int template_area(const Start &start) {
  return start.line >= 0 && start.line < sw()[SW_VIEW_LENGTH] && area_view[start.line] >= 0
             ? area_view[start.line]
             : start.area;
}

}  // namespace

int edit_message_text(MsgRec *message, int chop) {
  const char *editor = setting(SET_EDITOR);
  const int result = editor && *editor ? run_external_editor(&message->first_line) : EdMainLoop(message, chop);
  last_editor_result = result;
  compose_aborted = result != 1;
  if (compose_aborted) message_box("", "Message was aborted.", "  Ok  ", nullptr, nullptr);
  return result;
}

void compose_msg(int mode) {
  AreaRec *area = current_area();
  const bool is_new = (mode & COMPOSE_NEW) != 0;
  if (!area || !area->open) return;
  if (!is_new && (area->count <= 0 || !current_msg)) return;
  if (is_new) clear_message_area();
  const Start start = remember_start();
  int target = start.area;
  if (mode & COMPOSE_OTHER_AREA) {
    const int line = choose_area("Answer In Area", answer_area_line(current_msg));
    if (area_choice_cancelled) {
      restore_group(start);
      return;
    }
    target = area_view[line];
  }
  // The record on screen becomes the answer; a copy of it stays the original.
  MsgRec *original = !is_new && current_msg ? clone_msg_record(current_msg) : nullptr;
  MsgRec *message = current_msg ? current_msg : static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  current_msg = nullptr;
  shape_answer(message, original, mode);
  if (target != start.area) {
    switch_area(target);
    const AreaRec *chosen = current_area();
    if (!chosen || !chosen->open || sw()[SW_CURRENT_AREA] != target) {
      release_message(message);
      release_message(original);
      return_to_start(start);
      return;
    }
  }
  new_message_fields(message, static_cast<uint32_t>(start.position), mode);
  new_netmail_flag = is_new && (current_area()->flags & AREA_NETMAIL) ? 1 : 0;
  const bool accepted = header_accepted(message);
  new_netmail_flag = 0;
  bool stored = false;
  CarbonKind copies = COPY_NONE;
  if (accepted) {
    if (!is_robot_name(message->to)) apply_template(message, original, template_area(start), mode);
    if (edit_message_text(message, !(mode & (COMPOSE_NO_TEXT | COMPOSE_NEW))) == 1) {
      copies = copy_kind(message->first_line, (current_area()->flags & AREA_NETMAIL) != 0);
      stored = save_with_copies(message) == 1;
      if (stored && !(mode & (COMPOSE_OTHER_AREA | COMPOSE_NEW)) && sw()[SW_CURRENT_AREA] == start.area)
        link_answer(static_cast<uint32_t>(start.position), message);
    }
  } else {
    compose_aborted = 1;
  }
  release_message(message);
  release_message(original);
  AreaRec *now = current_area();
  // A message stored once in the area it was read in is counted by the store, without
  // reading the area again; Squish counts by its highest number, which the base itself keeps.
  if (stored && copies == COPY_NONE && now && sw()[SW_CURRENT_AREA] == start.area && now->base_type != BASE_SQUISH) {
    restore_group(start);
    now->current = start.position;
  } else {
    return_to_start(start);
  }
}

void cmd_newmsg() { compose_msg(COMPOSE_NEW); }
void cmd_reply() { compose_msg(COMPOSE_NO_TEXT); }
void cmd_quote() {
  compose_msg(current_msg && current_msg->area_tag ? sw()[SW_REPLY_OTHER_AREA] : sw()[SW_REPLY_QUOTE]);
}
void cmd_repoth() { compose_msg(sw()[SW_REPLY_OTHER_AREA]); }
void cmd_followup() { compose_msg(sw()[SW_REPLY_FOLLOW]); }
void cmd_repext() { compose_msg(sw()[SW_REPLY_EXTRA]); }

void cmd_change() {
  AreaRec *area = current_area();
  if (!area || !area->open || area->count <= 0 || !current_msg) return;
  MsgRec *message = current_msg;
  if (((message->attributes & MSG_SENT) || (message->state & MSGST_BASE_BIT16)) &&
      !confirm("WARNING: This message has already been sent! Continue?"))
    return;
  const Start start = remember_start();
  current_msg = nullptr;
  message->attributes = (message->attributes & ~(MSG_SENT | MSG_ORPHAN)) | MSG_LOCAL;
  message->state &= static_cast<uint8_t>(~MSGST_BASE_BIT16);
  gateway_name_into_address(message);
  if (header_accepted(message) && edit_message_text(message, 0) == 1) save_with_copies(message);
  release_message(message);
  restore_group(start);
  if (sw()[SW_CURRENT_AREA] != start.area) switch_area(start.area);
  if (AreaRec *now = current_area()) now->current = start.position;
}

namespace {

// Inside the editor a child program takes the editor's screen: the editor lays it out
// again itself afterwards.
void editor_suspend() {
  editor_hooks.close_screen();
  show_cursor(1);
}

void editor_export(MsgRec *message, TextLine *lines) {
  const ReaderDialogs saved = reader_dialogs;
  reader_dialogs.suspend_screen = editor_suspend;
  reader_dialogs.resume_screen = reopen_screen;
  export_message(message, lines);
  reader_dialogs.suspend_screen = saved.suspend_screen;
  reader_dialogs.resume_screen = saved.resume_screen;
}

void editor_import(TextLine *line) { import_text_file(line); }

}  // namespace

void install_compose_hooks() {
  requote_hook = requote_text;
  editor_hooks.clone_msg_record = clone_msg_record;
  editor_hooks.header_entry_loop = header_entry_loop;
  editor_hooks.import_text_file = editor_import;
  editor_hooks.export_message = editor_export;
}
