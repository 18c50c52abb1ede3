// The editor on the terminal, for the whole-program tests: edits the text of a file as the
// text of a message and writes what the editor saved (its lines one after another, so a
// soft-wrapped paragraph comes back as one line) to a second file. Status 0 saved, 1 not.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "hostemu/tty/ttyhost.h"
#include "korvo/editor/editor.h"
#include "korvo/platform/dos/dosplat.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: edprog text-file result-file\n");
    return 2;
  }
  host_install(&ttyHost);
  set_platform_ops(dos_platform());
  alloc_settings();
  reset_colours_and_flags();
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->from = checked_strdup("Test Sender");
  m->to = checked_strdup("Test Receiver");
  m->subject = checked_strdup("Editor test");
  editor_hooks.open_screen(m);
  EdSetMargins();
  std::ifstream in(argv[1], std::ios::binary);
  std::string line;
  TextLine *last = nullptr;
  while (std::getline(in, line)) {
    last = add_line_after(last, (line + "\n").c_str());
    if (!m->first_line) m->first_line = last;
    wrap_lines(last, reader_switches->word[SW_EDIT_MARGIN]);
    while (last->next) last = last->next;
  }
  const int result = EdMainLoop(m, 0);
  editor_hooks.close_screen();
  std::ofstream out(argv[2], std::ios::binary);
  for (const TextLine *l = m->first_line; l; l = l->next) out << l->text;
  release_message(m);
  free_settings();
  return result == 1 ? 0 : 1;
}
