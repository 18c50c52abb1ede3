// Fuzz target: the template reader over fuzzed template files, and the carbon-copy and
// crosspost line parser with its notices over the same bytes taken as a message text.
// The first byte chooses the compose mode and which line came from an original.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/carbon.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/template.h"
#include "testsupport/fuzzinput.h"

namespace {

// Stays empty until the first input has run set_up, so it also serves as the mark that the shared
// state already exists.
std::string scratch;

// A clock that stands still makes the same input give the same result on each run, so a finding
// can be repeated.
time_t fixed_clock() { return 1700000000; }

// Runs once per process. The tables built here are shared by all later inputs, so neither
// templates nor copy_lines may free them.
void set_up() {
  scratch = fuzzScratchDir("korvo-composefuzz.");
  set_reader_clock(fixed_clock);
  alloc_settings();
  reader_settings->word[SET_USER_NAME] = checked_strdup("Joe User");
  // The path is fixed here once; templates rewrites the file behind it for each input.
  reader_settings->word[SET_TEMPLATE] = checked_strdup((scratch + "/korvo.tpl").c_str());
  reader_settings->word[SET_ORIGIN] = checked_strdup("Origin @N @I @Q @DD @T");
  // add_edited_trailer looks at each edit switch only together with its partner, SW_TEAR_LINES or
  // SW_ORIGIN_LINES.
  reader_switches->word[SW_EDIT_TEAR_LINES] = reader_switches->word[SW_EDIT_ORIGIN_LINES] = 1;
  // A narrow margin makes the notices continue on further lines after only a few names.
  reader_switches->word[SW_EDIT_MARGIN] = 30;
  own_addresses = static_cast<AddrRec *>(checked_calloc(1, sizeof(AddrRec)));
  *own_addresses = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  reader_switches->word[SW_ADDRESS_COUNT] = 1;
  area_table = static_cast<AreaRec *>(checked_calloc(1, sizeof(AreaRec)));
  area_table[0] = AreaRec{};
  area_table[0].address = *own_addresses;
  area_table[0].tag = checked_strdup("FUZZ.ECHO");
  area_table[0].path = checked_strdup(scratch.c_str());
  // Without AREA_ECHO add_edited_trailer would return before it reached the tear and origin lines.
  area_table[0].flags = AREA_ECHO;
  reader_switches->word[SW_AREA_COUNT] = reader_switches->word[SW_AREA_CAPACITY] = 1;
  alias_table = static_cast<AliasEntry *>(checked_calloc(1, sizeof(AliasEntry)));
  alias_table[0] = {0, checked_strdup("boss"), checked_strdup("Big Boss@example.com"), nullptr, 0,
                    {1, 100, 1, 0, nullptr, ADDR_FTN}};
  reader_switches->word[SW_ALIAS_COUNT] = 1;
}

// The caller hands the record to release_message. The zeroed memory leaves first_line null, which
// copy_lines relies on to recognise its first line.
MsgRec *record(const char *to) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->from = checked_strdup("Joe User");
  m->to = checked_strdup(to);
  m->subject = checked_strdup("Subject");
  m->written = 1690000000;
  m->origin = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  m->destination = {1, 2, 3, 0, nullptr, ADDR_FTN};
  return m;
}

void templates(const uint8_t *data, size_t size, int mode) {
  {
    // The inner block closes the stream, so the bytes are on disk before apply_template opens the
    // file.
    std::ofstream out(scratch + "/korvo.tpl", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  }
  MsgRec *reply = record("Ann Other");
  MsgRec *original = record("Joe User");
  original->first_line = add_line_after(nullptr, "quoted text\n");
  reply->first_line = add_line_after(nullptr, "text of the reply\n");
  // The text ends without a line feed, so template lines placed after it follow an unfinished
  // line.
  add_line_after(reply->first_line, "a soft ");
  apply_template(reply, mode & 1 ? original : nullptr, mode & 2 ? 0 : -1, mode);
  release_message(reply);
  release_message(original);
}

// The bytes as message lines; a "~" would make the parser read a file of the machine.
void copy_lines(const uint8_t *data, size_t size, int marked) {
  MsgRec *m = record("John Smith");
  TextLine *last = nullptr;
  std::string line;
  int index = 0;
  // The extra round at i == size stores what follows the last line feed: "ab\ncd" gives "ab\n" and
  // "cd", and empty input gives one empty line.
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != '\n') {
      const char c = static_cast<char>(data[i]);
      // A zero byte becomes a blank because c_str() below would otherwise cut the line there.
      line += c == '~' ? '-' : (c == '\0' ? ' ' : c);
      continue;
    }
    last = add_line_after(last, (line + (i < size ? "\n" : "")).c_str());
    if (!m->first_line) m->first_line = last;
    // The line is still the last of the chain here, so no later line is there to be marked. With
    // fewer lines than marked asks for, none is.
    if (index++ == marked) mark_lines_from_original(last);
    line.clear();
  }
  // The kind has to be read first, because the two take_ calls below remove copy lines from the
  // text.
  const CarbonKind kind = copy_kind(m->first_line, marked & 1);
  std::vector<std::string> tags = take_crosspost_tags(m);
  tags.insert(tags.begin(), "FUZZ.ECHO");
  crosspost_notice(tags);
  std::vector<CopyRecipient> recipients = take_copy_recipients(m);
  recipients.insert(recipients.begin(), copy_recipient("John Smith!1:2/3"));
  // COPY_NONE is replaced so that the listed form of the notice is built even when the text has no
  // copy line.
  copy_list_notice(kind == COPY_NONE ? COPY_LISTED : kind, recipients);
  copy_list_notice(COPY_VISIBLE, recipients);
  release_message(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (scratch.empty()) set_up();
  if (size < 1) return 0;
  const int choice = data[0];
  // The mask keeps the seven COMPOSE bits. A first byte of 0x25 means quote, other area and
  // forward here, and in copy_lines it marks the line with index 5 and asks for the netmail rules.
  templates(data + 1, size - 1, choice & 0x7F);
  copy_lines(data + 1, size - 1, choice & 7);
  return 0;
}
