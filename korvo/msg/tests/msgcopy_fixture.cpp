// Areas of every base type, the sample message, and stored texts read past the drivers.
#include "korvo/msg/tests/msgcopy_fixture.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "korvo/core/xalloc.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"
#include "zbase/zbase.h"

namespace fs = std::filesystem;

const char kSampleMsgid[] = "2:5030/99 6603a1b2";
const char kSampleReply[] = "2:5020/100 5f00aa11";

// The base type is used as the index, so the labels must keep the order of the values 0 to 3.
// Anything else gives "?" instead of a read past the table.
const char *base_label(int32_t base_type) {
  static const char *const labels[] = {"Msg", "Hudson", "Squish", "Jam"};
  return base_type >= 0 && base_type <= 3 ? labels[base_type] : "?";
}

// A Squish or JAM base is a group of files sharing one base name, so its place is a name inside
// the directory; the other two use the directory itself. Calling this again for an existing
// directory does no harm.
std::string base_place(const std::string &root, int32_t base_type, const std::string &name) {
  const std::string dir = root + "/" + base_label(base_type) + "-" + name;
  fs::create_directories(dir);
  return base_type == BASE_SQUISH || base_type == BASE_JAM ? dir + "/base" : dir;
}

// The lines cover what a copy could damage: control lines before and after the body, a tab, the
// byte 0x8D, a line of 200 characters, an empty line, and the tearline, origin and SEEN-BY at the
// end.
std::vector<std::string> sample_lines() {
  return {std::string("\1MSGID: ") + kSampleMsgid + "\n",
          std::string("\1REPLY: ") + kSampleReply + "\n",
          "\1PID: OtherReader 1.0\n",
          "\1TZUTC: 0100\n",
          "Hello across the bases.\n",
          "\tA tabbed line stays as it is.\n",
          "A soft return \x8D stays a letter of the text.\n",
          std::string(200, 'w') + "\n",
          "\n",
          "Last body line.\n",
          "--- OtherReader 1.0\n",
          " * Origin: Far away (2:5030/99)\n",
          "SEEN-BY: 5020/52 5030/99\n",
          "\1PATH: 5030/99\n"};
}

// The number is asked for at the time of the call, so the record should be written before another
// message enters the area. The caller releases it.
MsgRec *sample_record(const AreaRec *area) {
  MsgRec *m = new_record("Alice Sender", "All", "Copy across bases");
  m->written = kSampleWritten;
  m->attributes = MSG_SENT;
  m->origin = {2, 5030, 99, 0, nullptr, ADDR_FTN};
  m->destination = {2, 5020, 0, 0, nullptr, ADDR_FTN};
  m->state = MSGST_NEW | MSGST_RAW;
  m->number = next_message_number(area);
  set_lines(m, sample_lines());
  return m;
}

// Gives 0 if the area cannot be selected, and otherwise what write_message returned. The area is
// selected again after the write and stays so for the caller.
int store_sample(int area_index, const std::vector<std::string> &more) {
  if (!select_area_bare(area_index)) return 0;
  MsgRec *m = sample_record(current_area());
  set_lines(m, more);
  const int ok = write_message(m);
  release_message(m);
  select_area_bare(area_index);
  return ok;
}

// Stored texts end their lines with a carriage return, so this turns the lines of a record into
// the form stored_text can be compared with.
std::string cr_text(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += l;
  for (char &c : out)
    if (c == '\n') c = '\r';
  return out;
}

namespace {

// Reads two bytes, the low one first. The casts keep a byte above 127 from becoming negative, and
// the caller must make sure that both bytes exist.
unsigned u16(const std::string &b, size_t at) {
  return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Finds the message by counting the 187-byte header records of this board, passing over those with
// bit 0 set at offset 24. The header gives the first text block and the number of blocks. Each
// block has 256 bytes: a length, then up to 255 characters. So block 3 starts at byte 768.
std::string hudson_text(const AreaRec *area, uint32_t position) {
  const std::string dir = reader_settings->word[SET_QUICKBBS];
  const std::string hdr = slurp(dir + "/msghdr.bbs"), txt = slurp(dir + "/msgtxt.bbs");
  uint32_t seen = 0;
  // The condition wants a whole record, so a partial one at the end of the file is not read.
  for (size_t at = 0; at + 187 <= hdr.size(); at += 187) {
    if (static_cast<unsigned char>(hdr[at + 26]) != area->board || (hdr[at + 24] & 1)) continue;
    if (++seen != position) continue;
    std::string text;
    for (unsigned b = 0; b < u16(hdr, at + 10); ++b) {
      const size_t block = (u16(hdr, at + 8) + b) * size_t{256};
      text += txt.substr(block + 1, static_cast<unsigned char>(txt[block]));
    }
    return text;
  }
  return "";
}

std::string library_text(const AreaRec *area, uint32_t position) {
  // The library is told both the format and whether the area is echomail, so the type is put
  // together from two fields of the area.
  const uint32_t type = (area->base_type == BASE_JAM ? AREATYPE_JAM : AREATYPE_SQUISH) |
                        ((area->flags & AREA_ECHO) ? uint32_t{AREATYPE_ECHO} : 0u);
  AreaHandle *a = OpenAreaOfType(area->path, AREAMODE_EXISTING, type);
  if (!a) return "";
  std::string out;
  if (MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_READ, position)) {
    std::vector<char> text(1 << 16), ctrl(1 << 14);
    // The buffers start out filled with zeros and the sizes passed are one less, so a zero byte
    // always remains at the end for the loop and strnlen to stop at.
    const int32_t got = a->ops->FetchMsg(m, nullptr, 0, text.size() - 1, text.data(), ctrl.size() - 1, ctrl.data());
    // The control lines arrive as one string, each starting with \1. A carriage return goes before
    // each \1 except the first, and one more after the last line: "\1A\1B" becomes "\1A\r\1B\r",
    // the form the other bases give.
    for (const char *c = ctrl.data(); *c; ++c) {
      if (*c == '\1' && c != ctrl.data()) out += '\r';
      out += *c;
    }
    if (!out.empty()) out += '\r';
    // A failed fetch gives a negative count, which must not turn into a huge length, so it adds no
    // text.
    out.append(text.data(), got > 0 ? strnlen(text.data(), static_cast<size_t>(got)) : 0);
    // The message belongs to the open area and is released before that is shut.
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
  return out;
}

}  // namespace

// Position counts from 1 for each base type. The text is read without the reader's drivers, so a
// fault in a driver cannot hide itself by reading back what it wrote.
std::string stored_text(int area_index, uint32_t position) {
  select_area_bare(area_index);
  const AreaRec *area = current_area();
  std::string text;
  if (area->base_type == BASE_MSG) {
    // The file is named by message number, which may differ from the position, so the driver
    // translates it.
    const std::string bytes =
        slurp(std::string(area->path) + "/" + std::to_string(fido_msg_driver.pos_to_number(position)) + ".msg");
    // The text ends at its first zero byte. strlen is bounded even without one, since c_str() adds
    // a terminator.
    if (bytes.size() > 190) text = bytes.substr(190, std::strlen(bytes.c_str() + 190));
  } else if (area->base_type == BASE_HUDSON) {
    text = hudson_text(area, position);
  } else {
    // The driver lets go of the base before the library opens the same files on its own.
    current_driver()->close_area();
    text = library_text(area, position);
  }
  // Selecting again gives the caller a usable area, also after the close above.
  select_area_bare(area_index);
  return text;
}
