// The help window: one topic of the compiled help file, page by page, over the window
// library.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/reader/help.h"
#include "korvo/reader/helpfile.h"
#include "korvo/core/switches.h"
#include "korvo/platform/keys.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"

namespace {

// The text area holds rows 0 to 14, and a page fills at most 14 of them, rows 0 to 13.
constexpr int WINDOW_WIDTH = 60;
constexpr int WINDOW_HEIGHT = 18;
constexpr int PAGE_LINES = 14;
constexpr int TEXT_LAST_COL = 54;
constexpr int TEXT_LAST_ROW = 14;

// Null means help is off. The offsets below belong to this file and are indexed by topic number.
std::FILE *help_file = nullptr;
std::vector<uint32_t> topic_offsets;

}  // namespace

// The old file goes first, so a null name or a failed open leaves help off instead of keeping the
// earlier file.
int help_open(const char *file_name) {
  help_close();
  if (!file_name) return 0;
  std::FILE *file = std::fopen(file_name, "rb");
  if (!file) return 0;
  if (read_help_header(file, topic_offsets) != HelpHeader::Ok) {
    std::fclose(file);
    topic_offsets.clear();
    return 0;
  }
  help_file = file;
  return 1;
}

void help_close() {
  if (help_file) std::fclose(help_file);
  help_file = nullptr;
  topic_offsets.clear();
}

void help_page(long offset, int count) {
  if (!help_file) return;
  const int normal = colour_of(COL_HELP_NORM), high = colour_of(COL_HELP_HILIGHT);
  PaintBatch paint;
  // Clearing comes before reading, so a short page leaves nothing of the one before it.
  win_fill(0, 0, TEXT_LAST_COL, TEXT_LAST_ROW, normal);
  HelpLineReader reader(help_file);
  if (!reader.seek(offset)) return;
  std::string line;
  for (int row = 0; row < count && reader.next(line, HELP_LINE_MAX); ++row) {
    const HelpLineKind kind = help_line_kind(line);
    if (kind == HelpLineKind::Page || kind == HelpLineKind::End) break;
    // An empty line still uses up its row, which keeps the vertical spacing of the text.
    if (line.empty()) continue;
    if (kind == HelpLineKind::High)
      win_put_text(0, row, high, line.c_str() + HELP_HIGH_MARK);
    else
      win_put_text(0, row, normal, line.c_str());
  }
}

void help_show(int topic) {
  if (!help_file || topic < 0 || static_cast<size_t>(topic) >= topic_offsets.size()) return;
  std::vector<long> pages;
  // The scan runs before a window opens, so a bad topic leaves the screen alone. Ok guarantees at
  // least one page, which makes pages[0] valid below.
  if (scan_help_topic(help_file, topic_offsets[static_cast<size_t>(topic)], pages) != TopicScan::Ok) return;
  // Must be taken before the new window opens, to be selected again at the end.
  WindowRecord *previous = win_current();
  WindowRecord *window = win_open_centred(WINDOW_WIDTH, WINDOW_HEIGHT, WIN_SHADOW | WIN_INSET,
                                          colour_of(COL_HELP_BORDER), colour_of(COL_HELP_NORM));
  if (!window) return;
  win_title(" Help ", colour_of(COL_HELP_TITLE));
  size_t page = 0;
  help_page(pages[page], PAGE_LINES);
  for (;;) {
    const int key = plat().con_next_key();
    if (key == KEY_ESC) break;
    // With three pages, page stays within 0 to 2; a key that would pass either end redraws
    // nothing.
    if ((key == KEY_PGDN || key == KEY_DOWN) && page + 1 < pages.size())
      help_page(pages[++page], PAGE_LINES);
    else if ((key == KEY_PGUP || key == KEY_UP) && page > 0)
      help_page(pages[--page], PAGE_LINES);
  }
  win_close(window);
  win_select(previous);
}
