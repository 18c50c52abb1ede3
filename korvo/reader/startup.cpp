// main's body, the area loop, changing and leaving areas, the per-area identity, the
// scans, confirm and the orderly shutdown.
#include "korvo/reader/startup.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "korvo/config/loadcfg.h"
#include "korvo/core/charset.h"
#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/options.h"
#include "korvo/core/platwords.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/editor/editor.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/nodelist.h"
#include "korvo/platform/keys.h"
#include "korvo/reader/commands.h"
#include "korvo/reader/compose.h"
#include "korvo/reader/display.h"
#include "korvo/reader/help.h"
#include "korvo/reader/keycodes.h"
#include "korvo/reader/picker.h"
#include "korvo/reader/readloop.h"
#include "korvo/reader/state.h"
#include "korvo/ui/dialog.h"
#include "korvo/ui/events.h"
#include "korvo/ui/picklist.h"
#include "korvo/ui/uiplat.h"
#include "korvo/ui/window.h"
#include "zbase/zbase.h"

namespace {

int32_t *sw() { return reader_switches->word; }

// Set while leave_reader runs. A failure inside the shutdown, such as an allocation that fails
// while the area is saved, calls leave_reader again through the hook; that nested call then prints
// its text and returns instead of freeing everything twice.
bool shutting_down = false;

// Frees the old string before it copies the new one, so text must not point into the setting being
// replaced. Pointers taken from this word earlier are dead after the call.
char *replace_setting(int word, const char *text) {
  std::free(reader_settings->word[word]);
  reader_settings->word[word] = checked_strdup(text);
  return reader_settings->word[word];
}

// The user (name, number, lastread file) and the template of an area. Applied before an
// area's driver reads its lastread information, so that each user's positions stay with
// that user's files.
void apply_area_user(const AreaRec *area) {
  if (!area || !reader_settings) return;
  // Only with group users on does the area choose the user. An index outside the table falls back
  // to entry 0. The template is cleared as well, so that of the area left cannot linger when no
  // template list follows.
  if (sw()[SW_GROUP_USER]) {
    const int user = area->user_index >= 0 && area->user_index < USER_TABLE_SIZE ? area->user_index : 0;
    const UserEntry &entry = user_table[user];
    replace_setting(SET_TEMPLATE, nullptr);
    replace_setting(SET_USER_NAME, entry.name);
    sw()[SW_USER_OFFSET] = entry.offset;
    replace_setting(SET_LASTREAD, entry.lastread_file);
  }
  // Runs after the user step and so has the last word on the template. With 3 templates, an index
  // of 5 or -1 selects template 0.
  if (template_list && sw()[SW_TEMPLATE_COUNT] > 0) {
    const int index = area->template_index >= 0 && area->template_index < sw()[SW_TEMPLATE_COUNT]
                          ? area->template_index
                          : 0;
    replace_setting(SET_TEMPLATE, template_list[index]);
  }
}

// message handling's boxes (array of labels, index of the choice) on the screen's.
int screen_message_box(const char *title, const char *text, const char *const *buttons, int count) {
  // The screen's box takes three labels at most: a count of 2 leaves the third null, and labels
  // past the third are not shown.
  const char *label[3] = {count > 0 ? buttons[0] : nullptr, count > 1 ? buttons[1] : nullptr,
                          count > 2 ? buttons[2] : nullptr};
  const int r = message_box(title, text, label[0], label[1], label[2]);
  // The answer stays inside the caller's array: with one button, MSGBOX_SECOND gives min(1, 0) =
  // 0. A box left without a button counts as the last choice, so callers should put the harmless
  // answer last.
  const int last = count > 0 ? count - 1 : 0;
  if (r == MSGBOX_FIRST) return 0;
  if (r == MSGBOX_SECOND) return std::min(1, last);
  if (r == MSGBOX_THIRD) return std::min(2, last);
  return last;
}

// key_waiting comes first so that read_key does not block. A key other than Esc is consumed and
// lost.
bool esc_pressed() { return key_waiting() && read_key() == KEY_ESC; }

// message handling's changes of area (carbon copies, crossposts) through the area loop's,
// so that the area left keeps its lastread and the new one gets its user. 1 only when the
// area asked for is the one open: "New area" in the failed open's box is no success here.
int screen_switch_area(int area_index) {
  switch_area(area_index);
  const AreaRec *area = current_area();
  return area && area->open && sw()[SW_CURRENT_AREA] == area_index ? 1 : 0;
}

// The configuration's step that needs the screen: without one the reader cannot run.
void startup_check_screen() {
  if (check_screen_size()) return;
  report_no_terminal();
  std::exit(255);
}


const MsgDriver *driver_of(const AreaRec *area) {
  return area ? driver_for_type(area->base_type) : nullptr;
}

// Walks the visible list and rescans each area's count; with all 0, areas already marked as
// scanned are passed over. The walk moves the current area and list line themselves, so every way
// out after it starts must reach the restore below. With command set, the current area is opened
// again at the end; the startup scan leaves that to open_area.
void scan_view(int all, bool command) {
  int32_t *w = sw();
  const int32_t saved_area = w[SW_CURRENT_AREA], saved_line = w[SW_VIEW_POSITION];
  const bool window = !command || !w[SW_STAT_BAR];
  if (window) {
    // Must stay ahead of leave_current_area: when the window cannot open, nothing has been saved,
    // closed or moved yet.
    if (!progress_open(50, 6, " Scanning areas for new messages ", nullptr, 0, 0)) return;
    progress_text("Press Esc to stop", 0);
  }
  // The walk uses the drivers for other areas, so the open one is saved and closed first.
  leave_current_area();
  // Areas that Esc leaves unreached stay unmarked, so a later scan with all 0 does not skip them.
  // Separator lines hold a negative index and have no table entry.
  if (all)
    for (int32_t line = 0; line < w[SW_VIEW_LENGTH]; ++line)
      if (area_view[line] >= 0) area_table[area_view[line]].flags2 &= static_cast<uint8_t>(~AREA2_SCANNED);
  for (w[SW_VIEW_POSITION] = 0; w[SW_VIEW_POSITION] < w[SW_VIEW_LENGTH]; ++w[SW_VIEW_POSITION]) {
    const int32_t index = area_view[w[SW_VIEW_POSITION]];
    if (index < 0) continue;
    AreaRec &area = area_table[index];
    if (!all && (area.flags2 & AREA2_SCANNED)) continue;
    char description[64];
    std::snprintf(description, sizeof description, "%.40s", area.description ? area.description : "");
    if (window) {
      progress_text(description, 1);
    } else {
      draw_status_bar_text((std::string("Scanning: ") + description).c_str(), 0);
    }
    // Leaves the loop rather than the function, so the window is closed and the saved area and
    // user return. Areas scanned so far keep their new counts.
    if (key_waiting() && read_key() == KEY_ESC) break;
    const MsgDriver *driver = driver_of(&area);
    if (!driver) continue;
    w[SW_CURRENT_AREA] = index;
    apply_area_user(&area);
    area.count = driver->scan_area(&area);
    if (area.open) driver->close_area();
  }
  if (window) progress_close();
  // The index and line go back first, because current_area() below depends on them; the user is
  // then applied again, since the walk left the last scanned area's user in the settings.
  w[SW_CURRENT_AREA] = saved_area;
  w[SW_VIEW_POSITION] = saved_line;
  apply_area_user(current_area());
  if (!command) return;
  AreaRec *area = current_area();
  // The area was closed before the walk; the command returns to a reader that expects it open,
  // with a fresh count.
  if (const MsgDriver *driver = driver_of(area)) area->count = driver->scan_area(area);
  if (area && w[SW_STAT_BAR]) {
    char counter[64];
    std::snprintf(counter, sizeof counter, "%ld of %ld %c", static_cast<long>(area->current),
                  static_cast<long>(area->count), console_info.glyphs[GLYPH_SV]);
    draw_status_bar_text(counter, STATUS_COUNTER_WIDTH);
  }
}

// The area loop's step for an opened area: the read loop, or in DirectList mode the
// message list and the read loop in turn.
void run_current_area() {
  if (sw()[SW_DIRECT_LIST] && message_list_hook) {
    for (;;) {
      // A resize seen by the read loop must not send the list round again for ever.
      reader_state = READER_STAY;
      if (!message_list_hook()) return;
      read_loop();
    }
  }
  read_loop();
}

// One turn per area chosen: open, set its identity, read, leave. A negative line from the picker
// ends the loop, and with it the reading run.
void area_loop() {
  for (;;) {
    const int line = area_picker();
    if (line < 0) return;
    open_area(0, line, area_view[line]);
    apply_area_identity();
    bool again;
    // A screen change ends read_loop with READER_REENTER. The area is then entered again without
    // being reopened, so its position is kept; any other state goes back to the picker.
    do {
      run_current_area();
      again = reader_state == READER_REENTER;
      reader_state = READER_STAY;
    } while (again);
    leave_current_area();
  }
}

}  // namespace

// Must run before load_configuration, which may need the screen check, the startup window or the
// allocation hook.
void install_screen_hooks() {
  set_alloc_failure_hook(reader_out_of_memory);
  reader_dialogs.message_box = screen_message_box;
  reader_dialogs.switch_area = screen_switch_area;
  lookup_screen = {progress_open, progress_close, esc_pressed, pick_list};
  load_screen_hooks = {startup_check_screen, show_startup_window};
  install_command_hooks();
  install_compose_hooks();
}

// Needs reader_version made beforehand to show a version; a null one prints as empty text.
void print_usage() {
  std::printf("\n%s;%s %s\n", reader_version ? reader_version : "", " Mail Reader",
              (std::string("Compiled on ") + build_date_text()).c_str());
  std::printf("%s\n\nUsage: KORVO [options]\n\n", std::string(73, '-').c_str());
  std::printf(
      "-a<areafile>            Use <areafile> instead of SQUISH.CFG.\n"
      "-c<configfile>          Use <configfile> instead of KORVO.CFG.\n"
      "-I                      Display debug information at startup, then exit.\n"
      "-?                      Display this help.\n"
      "-h                      Display this help.\n"
      "-hc <source> <target>   Compile help file.\n"
      "-hi <source>            Decompile compiled help file.\n"
      "-k                      Display keyboard scan codes.\n"
      "\n");
}

void open_message_api() {
  ZbapiInfo info{};
  info.requiredVersion = 0;
  info.defaultZone = 0;
  ZbapiStartup(&info);
}

int close_message_api() { return ZbapiShutdown(); }

int load_configuration(const char *config_name, const char *area_name) {
  load_config(config_name, area_name);
  int32_t *w = sw();
  for (int32_t line = 0; line < w[SW_VIEW_LENGTH]; line++) {
    if (area_view[line] >= 0) {
      w[SW_CURRENT_AREA] = area_view[line];
      w[SW_VIEW_POSITION] = line;
      break;
    }
  }
  current_msg = nullptr;
  return 0;
}

// May be called repeatedly: once open is 0, further calls do nothing. The shutdown relies on this,
// since the area loop has usually left the area already.
void leave_current_area() {
  AreaRec *area = current_area();
  if (!area || !area->open) return;
  // Lastread never exceeds the count: position 12 in an area of 10 messages is saved as 10. It
  // must be set before save_lastread, which in turn needs the base still open.
  area->lastread = std::min(area->current, area->count);
  home_position = area->current;
  if (const MsgDriver *driver = driver_of(area)) {
    driver->save_lastread(area);
    driver->close_area();
  }
  area->open = 0;
}

// Leaves the old area, then makes area_index current and opens it. With keep_position set, line is
// ignored and the list line stays. On return the area may be another than the one asked for, or
// still closed, so callers that depend on it must check.
void open_area(int keep_position, int line, int area_index) {
  leave_current_area();
  current_msg = discard_message(current_msg);
  int32_t *w = sw();
  w[SW_CURRENT_AREA] = area_index;
  if (!keep_position) w[SW_VIEW_POSITION] = line;
  AreaRec *area = current_area();
  apply_area_user(area);
  // The scan is what opens the area. Retry scans the same one again, New area moves both the index
  // and the list line and applies that area's user before the next scan, and Cancel or Esc leaves
  // it closed.
  while (area && !area->open) {
    if (const MsgDriver *driver = driver_of(area)) area->count = driver->scan_area(area);
    if (area->open) break;
    const int choice =
        message_box(" Error ", "Error opening area;", "Retry", "New area", "Cancel");
    if (choice == MSGBOX_FIRST) continue;
    if (choice != MSGBOX_SECOND) break;
    const int chosen = choose_area("Pic New Area", w[SW_VIEW_POSITION]);
    w[SW_VIEW_POSITION] = chosen;
    w[SW_CURRENT_AREA] = area_view[chosen];
    area = current_area();
    apply_area_user(area);
  }
  draw_status_line();
}

// The line must hold an area; a separator would pass a negative index on as the current area.
void open_area_at(int line) { open_area(0, line, area_view[line]); }

void switch_area(int area_index) { open_area(1, sw()[SW_VIEW_POSITION], area_index); }

// Call it after the open, when area->current is known. Positions start at 1, so a last hit of 0
// matches none and the next keyword search starts fresh at the current message.
void apply_area_identity() {
  const AreaRec *area = current_area();
  if (!area) return;
  last_hit_position = 0;
  search_backwards = 0;
  back_position = home_position = area_start_position = area->current;
  apply_area_user(area);
}

// Shuts down in dependency order: save the area, close the screen, work out the exit status,
// print, then free. It returns to its caller and does not end the process. Before the
// configuration exists, reader_switches is null and the area steps are skipped.
void leave_reader(const char *format, ...) {
  va_list args;
  if (shutting_down) {
    if (format) {
      va_start(args, format);
      std::vprintf(format, args);
      va_end(args);
      std::fflush(stdout);
    }
    return;
  }
  shutting_down = true;
  if (reader_switches) {
    leave_current_area();
    const char *start = reader_settings->word[SET_START_DIR];
    if (start) plat().change_dir(start);
  }
  current_msg = discard_message(current_msg);
  // Closed before the final text is printed, so that the text lands on the terminal's own screen.
  close_screen();
  if (reader_switches) {
    // Each kind of area written to adds its bit: netmail and echo together give 1 | 2 = 3. This
    // has to happen before free_configuration, which takes the area table with it.
    static const struct {
      uint8_t kind;
      int status;
    } kinds[] = {{AREA_NETMAIL, 1}, {AREA_ECHO, 2}, {AREA_GATE_U, 4}, {AREA_GATE_N, 8}, {AREA_LOCAL, 16}};
    for (int32_t i = 0; i < sw()[SW_AREA_COUNT]; ++i) {
      const uint8_t flags = area_table[i].flags;
      if (!(flags & AREA_WRITTEN)) continue;
      for (const auto &k : kinds)
        if (flags & k.kind) reader_exit_status |= k.status;
    }
  }
  // Printed ahead of the frees below, because the arguments may point into the settings.
  if (format) {
    std::printf("\n");
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
  }
  std::fflush(stdout);
  help_close();
  // The visible list, the charset maps and the settings, and with them the rest of what the
  // configuration filled (the area table needs the settings' count to be freed).
  free_area_view();
  free_charset_maps();
  free_configuration();
  close_message_api();
  shutting_down = false;
}

// The report goes through "%s" so that a percent sign in it is not taken as a format.
void reader_out_of_memory(const char *report) { leave_reader("%s", report); }

// With confirmation switched off the answer is yes, unasked. Without switches loaded it does ask,
// and Esc counts as No.
bool confirm(const char *question) {
  if (reader_switches && !sw()[SW_CONFIRM]) return true;
  return message_box("", question, "Yes", "No", nullptr) == MSGBOX_FIRST;
}

void startup_scan(int all) { scan_view(all, false); }

void scan_areas(int all) { scan_view(all, true); }

void cmd_scan() { scan_areas(1); }

int key_macro_filter(int key) { return expand_key_macro(key); }

// Waits for a key only if the window could be opened. The main window, when there is one, is
// selected last and wiped, so it ends up current whatever was selected before.
void show_startup_window() {
  plat().con_show_cursor(0);
  WindowRecord *previous = win_current();
  const int norm = colour_of(COL_INFO_NORM);
  WindowRecord *window = win_open_centred(42, 6, WIN_SHADOW, colour_of(COL_INFO_BORDER), norm);
  if (window) {
    {
      // The inner block ends the paint batch before the key wait starts.
      PaintBatch paint;
      win_put_centred(0, norm, reader_version ? reader_version : "");
      win_put_centred(2, norm, "Press a key to continue");
    }
    plat().con_read_key();
    win_close(window);
  }
  if (previous) win_select(previous);
  if (main_window) {
    win_select(main_window);
    win_fill(0, 0, console_info.cols - 1, console_info.rows - 1, colour_of(COL_MAIN_NORM));
  }
}

// The one-shot jobs return before the message API and the configuration are brought up, so they
// need no leave_reader. A reading run goes through all the steps in order and must end in it.
int reader_main(int argc, char **argv, const ReaderBuild &build) {
  const int first_argument = parse_options(argc, argv, reader_option_table);
  std::free(reader_version);
  reader_version = make_reader_version();
  const ReaderOptions &o = reader_options;
  if (o.usage) {
    print_usage();
    return 0;
  }
  // The jobs take the vector from their option on: the option, then its arguments.
  const int job_argc = argc - first_argument + 1;
  // For "-hc a b", argc is 4 and the first argument is at index 2: the job gets a count of 3 and a
  // vector starting at "-hc".
  const char *const *job_argv = argv + first_argument - 1;
  if (o.key_display) {
    if (build.use_keys_host) build.use_keys_host();
    return show_key_codes();
  }
  if (o.help_compile) return help_compile(job_argc, job_argv);
  if (o.help_decompile) return help_decompile(job_argc, job_argv);

  tzset();
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  open_message_api();
  install_screen_hooks();
  // An option not given is an empty string here and is passed on as null.
  load_configuration(o.config_file[0] ? o.config_file : nullptr,
                     o.area_file[0] ? o.area_file : nullptr);
  // The configuration's ReadKey and EditKey lines, in their order, over the default keys.
  apply_reader_key_bindings();
  apply_editor_key_bindings();
  if (const char *help = reader_settings->word[SET_HELP_FILE]) help_open(help);
  setup_reader_layout();
  if (start_scan) startup_scan(1);
  set_key_filter(key_macro_filter);
  area_loop();
  // Adds the bits of the areas written to, so reader_exit_status is complete only after this call.
  leave_reader(nullptr);
  return reader_exit_status;
}
