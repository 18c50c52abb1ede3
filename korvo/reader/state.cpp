// The reader-wide state, defined once.
#include "korvo/reader/state.h"

#include "korvo/msg/msgdrv.h"
#include "korvo/reader/msglist.h"

// Everything starts out empty: positions at 0, outside the valid 1..count, and no message, a null
// that both release helpers below accept.
int reader_state = READER_STAY;
int reader_exit_status = 0;
MsgRec *current_msg = nullptr;
WindowRecord *main_window = nullptr;
int32_t home_position = 0;
int32_t back_position = 0;
int32_t area_start_position = 0;
int32_t shown_position = 0;
int search_backwards = 0;
int last_event_code = 0;
int32_t last_hit_position = 0;
int area_choice_cancelled = 0;
int status_line_frozen = 0;
MessageListFn message_list_hook = message_list;

int free_message(MsgRec *message) {
  if (message) release_message(message);
  return 0;
}

// A caller that ignores the result keeps a dangling pointer, and its next discard would release
// the same message twice.
MsgRec *discard_message(MsgRec *message) {
  free_message(message);
  return nullptr;
}
