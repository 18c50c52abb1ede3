// Records of new messages and answers: copies, the reset record, the fields taken from
// the message answered, and the answered message's link to its answer.
#include "korvo/msg/answer.h"

#include <cstdlib>
#include <cstring>

#include "korvo/core/addrtext.h"
#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/template.h"

namespace {

// Prepares the record of a message being written and ties it to the one it answers. shape_answer
// decides by mode what is kept of a copied record, new_message_fields sets date, number, addresses
// and attributes for the current area, and link_answer stores the link in the answered message's
// header. Text fields are heap copies owned by the record, so they are replaced by copying first
// and freeing afterwards. Without a current area, new_message_fields and link_answer do nothing.
int sw(int word) { return reader_switches ? reader_switches->word[word] : 0; }

char *copy_of(const char *text) { return text ? checked_strdup(text) : nullptr; }

// Copies before freeing, so text may point into the field being replaced. Null clears the field.
void replace(char **field, const char *text) {
  char *copy = copy_of(text);
  std::free(*field);
  *field = copy;
}

bool is_gateway(const AddrRec &a) { return (a.flags & (ADDR_INTERNET | ADDR_UUCP)) != 0; }

}  // namespace

MsgRec *clone_msg_record(const MsgRec *message) {
  MsgRec *copy = static_cast<MsgRec *>(checked_malloc(sizeof(MsgRec)));
  *copy = *message;
  // The struct copy shares these pointers until each gets its own text. An owned text field added
  // to MsgRec belongs here and in reset_msg_copy, or two records would free the same text.
  for (char **field : {&copy->reply_id, &copy->message_id, &copy->from, &copy->to, &copy->subject,
                       &copy->area_tag, &copy->charset_name, &copy->destination.domain,
                       &copy->origin.domain})
    *field = copy_of(*field);
  // The lines stay with the source record; a shared pointer would let both records free them.
  copy->first_line = nullptr;
  return copy;
}

void reset_msg_copy(MsgRec *message) {
  free_lines(message->first_line);
  for (char *s : {message->reply_id, message->message_id, message->from, message->to, message->subject,
                  message->area_tag, message->charset_name, message->destination.domain,
                  message->origin.domain})
    std::free(s);
  *message = MsgRec{};
  if (const AreaRec *area = current_area()) message->attributes = default_attrs(area);
}

void stamp_written_now(MsgRec *message) {
  message->written = static_cast<uint32_t>(reader_now());
  if (sw(SW_TZUTC)) {
    message->utc_offset = utc_offset_minutes();
    message->state |= MSGST_UTC_VALID;
  } else {
    message->utc_offset = 0;
    // A copied record may bring the bit along, so it is cleared together with the offset.
    message->state &= static_cast<uint8_t>(~MSGST_UTC_VALID);
  }
}

// COMPOSE_NEW empties the whole record, COMPOSE_NO_TEXT drops only the lines, and otherwise the
// text stays but is marked. A follow-up keeps its reply id and recipient; another answer takes
// both from original.
void shape_answer(MsgRec *message, const MsgRec *original, int mode) {
  if (mode & COMPOSE_NEW) {
    reset_msg_copy(message);
  } else if (mode & COMPOSE_NO_TEXT) {
    free_lines(message->first_line);
    message->first_line = nullptr;
  } else {
    // Copy lines in this text came from outside: they must not choose recipients.
    mark_lines_from_original(message->first_line);
  }
  std::free(message->message_id);
  message->message_id = nullptr;
  if (!(mode & COMPOSE_FOLLOW_UP)) replace(&message->reply_id, original ? original->message_id : nullptr);
  if (original && !(mode & (COMPOSE_FOLLOW_UP | COMPOSE_NEW))) {
    replace(&message->to, original->from);
    copy_addr(&message->destination, &original->origin);
  }
  replace(&message->from, reader_settings ? reader_settings->word[SET_USER_NAME] : nullptr);
}

void new_message_fields(MsgRec *message, uint32_t answered_position, int mode) {
  const AreaRec *area = current_area();
  if (!area) return;
  stamp_written_now(message);
  message->state = static_cast<uint8_t>((message->state | MSGST_NEW) & ~(MSGST_BASE_BIT16 | MSGST_EOT_HIDDEN));
  message->reply_to = 0;
  message->cost = 0;
  message->times_read = 0;
  message->arrived = 0;
  message->number = next_message_number(area);
  copy_addr(&message->origin, &area->address);
  // A position only has meaning within its own area, so an answer written to another area gets no
  // reply_to.
  const bool reply = !(mode & (COMPOSE_NEW | COMPOSE_OTHER_AREA));
  // Starts from the area address set above; the choice depends on the destination, so that must be
  // filled in before this call.
  if ((area->flags & AREA_NETMAIL) && !(mode & COMPOSE_NEW)) pick_best_aka(&message->origin, &message->destination);
  gateway_name_into_address(message);
  if (reply) message->reply_to = answered_position;
  message->attributes = default_attrs(area);
  for (uint32_t &link : message->replies) link = 0;
}

void gateway_name_into_address(MsgRec *message) {
  if (!is_gateway(message->destination)) return;
  // The new text is made from the old domain and the name, so both are released only afterwards.
  char *text = make_uucp_name(message->destination.domain ? message->destination.domain : "", message->to);
  std::free(message->destination.domain);
  message->destination.domain = text;
  replace(&message->to, "");
}

bool is_robot_name(const char *name) {
  if (!name) return false;
  for (int i = 0; i < USER_TABLE_SIZE; ++i) {
    const char *robot = user_table[i].robot_name;
    if (i == 0 && !robot) robot = "AreaFix";
    // The first empty slot ends the search; only slot 0 has a default name.
    if (!robot) return false;
    if (ci_strcmp(robot, name) == 0) return true;
  }
  return false;
}

void link_answer(uint32_t position, const MsgRec *answer) {
  const AreaRec *area = current_area();
  const MsgDriver *driver = current_driver();
  if (!area || !driver || area->base_type == BASE_HUDSON || position == 0) return;
  MsgRec *original = driver->read_header(position, READ_LINKS_CLOSE);
  if (!original) return;
  // Only this base type gets its link set here, and replies[0] is overwritten by the newest
  // answer.
  if (area->base_type == BASE_MSG) original->replies[0] = driver->number_to_pos(answer->number);
  driver->write_header(original, WRITE_HEADER_ONLY);
  release_message(original);
}
