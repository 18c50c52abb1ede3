// Commands bound in the read loop whose bodies come with later work: each says that it is
// not built yet. Whoever builds one deletes its line here and defines it in a file of its
// own.
#include "korvo/reader/commands.h"

void cmd_newmsg() { command_not_built("Writing a new message"); }
void cmd_reply() { command_not_built("Replying"); }
void cmd_quote() { command_not_built("Replying with a quote"); }
void cmd_repoth() { command_not_built("Replying in another area"); }
void cmd_followup() { command_not_built("A follow-up"); }
void cmd_repext() { command_not_built("Replying in the extra mode"); }
void cmd_change() { command_not_built("Changing a message"); }
void cmd_export_msg() { command_not_built("Exporting a message"); }
void erase_current() { command_not_built("Erasing a message"); }
void move_copy_menu() { command_not_built("Moving and copying"); }
int message_list() { command_not_built("The message list"); return 0; }
void build_file_request() { command_not_built("A file request"); }
