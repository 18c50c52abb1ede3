// A one-area configuration and record builders for the tests.
#include "korvo/msg/tests/msgdrv_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "ferronlib/lefield.h"
#include "korvo/core/datetext.h"
#include "korvo/core/version.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "zbase/zbase.h"

// Builds and frees the global state that the message drivers work on: settings, switches, own
// addresses and the area table. setup_area starts from nothing and makes one current area,
// add_test_area extends that table, and teardown_area releases it all, so the calls belong in that
// order. The remaining helpers convert between plain strings and records, line lists or stored
// *.MSG bytes. The globals own heap memory, so a replaced string is freed first and new ones come
// from checked_strdup.
void start_message_test(time_t (*clock)()) {
  ZbapiInfo info{2, 2, 0, 0, 0};
  ZbapiStartup(&info);
  set_reader_clock(clock);
  std::free(reader_version);
  reader_version = checked_strdup("korvo/test 6.3");
}

AreaRec *setup_area(int32_t base_type, uint8_t flags, const std::string &path, int board) {
  teardown_area();
  alloc_settings();
  reader_settings->word[SET_USER_NAME] = checked_strdup("Joe User");
  // Echomail saves append to the echotoss log: keep it in the scratch directory, not in
  // the directory the tests run from.
  std::free(reader_settings->word[SET_ECHOTOSS]);
  std::filesystem::path where(path);
  // A *.MSG directory is used as it is, while a Squish or JAM base name such as /tmp/x/bench is no
  // directory and gives /tmp/x.
  if (!std::filesystem::is_directory(where)) where = where.parent_path();  // a base name
  const std::string log = (where / "echotoss.log").string();
  reader_settings->word[SET_ECHOTOSS] = checked_strdup(log.c_str());
  reader_switches->word[SW_ADDRESS_COUNT] = 1;
  own_addresses = static_cast<AddrRec *>(checked_calloc(1, sizeof(AddrRec)));
  *own_addresses = {2, 5020, 52, 0, nullptr, ADDR_FTN};
  // Zeroed memory matters here: a Hudson area never gets a path, and teardown_area frees that
  // field regardless.
  area_table = static_cast<AreaRec *>(checked_calloc(1, sizeof(AreaRec)));
  AreaRec *area = &area_table[0];
  area->base_type = base_type;
  area->flags = flags;
  area->address = *own_addresses;
  area->tag = checked_strdup("TEST.AREA");
  if (base_type == BASE_HUDSON) {
    reader_settings->word[SET_QUICKBBS] = checked_strdup(path.c_str());
    area->board = board;
  } else {
    area->path = checked_strdup(path.c_str());
  }
  reader_switches->word[SW_AREA_COUNT] = 1;
  reader_switches->word[SW_AREA_CAPACITY] = 1;
  reader_switches->word[SW_CURRENT_AREA] = 0;
  // These are globals outside the settings, so values left by an earlier test would otherwise
  // carry over into this one.
  raw_read_flag = 0;
  mark_on_read = 1;
  msgid_serial_set = 0;
  return area;
}

// Needs a preceding setup_area, because it reads the area count, the settings and own_addresses.
// The first added area gets index 1 and the tag TEST.AREA1; the current area stays selected.
int add_test_area(int32_t base_type, uint8_t flags, const std::string &path, int board) {
  const int index = reader_switches->word[SW_AREA_COUNT];
  area_table = static_cast<AreaRec *>(std::realloc(area_table, sizeof(AreaRec) * (index + 1)));
  // realloc leaves the added slot uninitialised, so it is reset before any field is set; a Hudson
  // area relies on this for its null path.
  AreaRec *area = &area_table[index];
  *area = AreaRec{};
  area->base_type = base_type;
  area->flags = flags;
  area->address = *own_addresses;
  area->tag = checked_strdup(("TEST.AREA" + std::to_string(index)).c_str());
  if (base_type == BASE_HUDSON) {
    // All Hudson areas share this one setting, so the path of the latest call applies to every one
    // of them.
    std::free(reader_settings->word[SET_QUICKBBS]);
    reader_settings->word[SET_QUICKBBS] = checked_strdup(path.c_str());
    area->board = board;
  } else {
    area->path = checked_strdup(path.c_str());
  }
  reader_switches->word[SW_AREA_COUNT] = index + 1;
  reader_switches->word[SW_AREA_CAPACITY] = index + 1;
  return index;
}

// Also works when nothing is set up, or when called twice: freed pointers are set to null, and the
// settings are released only if they exist.
void teardown_area() {
  if (area_table) {
    // The count lives in the switches, so it has to be read before free_settings. Without
    // switches, a single area is assumed.
    const int count = reader_switches ? reader_switches->word[SW_AREA_COUNT] : 1;
    for (int i = 0; i < count; ++i) {
      std::free(area_table[i].tag);
      std::free(area_table[i].path);
    }
    std::free(area_table);
    area_table = nullptr;
  }
  std::free(own_addresses);
  own_addresses = nullptr;
  if (reader_switches) free_settings();
}

MsgRec *new_record(const char *from, const char *to, const char *subject) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->from = checked_strdup(from);
  m->to = checked_strdup(to);
  m->subject = checked_strdup(subject);
  m->charset_level = 2;
  m->state = MSGST_NEW;
  m->destination.flags = m->origin.flags = ADDR_FTN;
  return m;
}

void set_lines(MsgRec *message, const std::vector<std::string> &lines) {
  TextLine *last = message->first_line;
  while (last && last->next) last = last->next;
  for (const std::string &l : lines) {
    // On an empty record last is null, and the line created then becomes the head of the list.
    // Later lines are chained behind the previous one.
    last = add_line_after(last, l.c_str());
    if (!message->first_line) message->first_line = last;
  }
}

std::vector<std::string> lines_of(const MsgRec *message) {
  std::vector<std::string> out;
  for (const TextLine *l = message->first_line; l; l = l->next) out.emplace_back(l->text);
  return out;
}

// Keeps only the low 16 bits, low byte first: 5030 is 0x13A6 and becomes A6 13.
std::string le16(unsigned v) {
  std::string bytes(2, '\0');
  putLE16(bytes.data(), static_cast<uint16_t>(v));
  return bytes;
}

// Cuts or NUL-pads to exactly n bytes. A string of n bytes or more fills the field and leaves no
// terminator.
static std::string field(const std::string &s, size_t n) {
  std::string f = s.substr(0, n);
  f.resize(n, '\0');
  return f;
}

std::string msg_file(const std::string &from, const std::string &to, const std::string &subject,
                     const std::string &text, unsigned reply, unsigned next, unsigned attr) {
  // These four fields take 164 bytes, and the 6 and 7 words below add 12 and 14, which makes the
  // 190-byte header.
  std::string b = field(from, 36) + field(to, 36) + field(subject, 72) + field("01 Jan 24  12:00:00", 20);
  b += le16(3) + le16(52) + le16(99) + le16(7) + le16(5030) + le16(5020);  // read, dnode, onode, cost, onet, dnet
  b += le16(0) + le16(0) + le16(0) + le16(0) + le16(reply) + le16(attr) + le16(next);
  return b + text + std::string(1, '\0');
}

