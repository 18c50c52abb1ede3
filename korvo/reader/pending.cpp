// Commands bound in the read loop whose bodies come with later work: each says that it is
// not built yet. Whoever builds one deletes its line here and defines it in a file of its
// own.
#include "korvo/reader/commands.h"

void erase_current() { command_not_built("Erasing a message"); }
void move_copy_menu() { command_not_built("Moving and copying"); }
int message_list() { command_not_built("The message list"); return 0; }
void build_file_request() { command_not_built("A file request"); }
void cmd_hdrsearch() { command_not_built("The header search"); }
void cmd_search() { command_not_built("The text search"); }
void cmd_cur_pmail() { command_not_built("The personal mail scan"); }
void cmd_pmail() { command_not_built("The personal mail scan of all areas"); }
