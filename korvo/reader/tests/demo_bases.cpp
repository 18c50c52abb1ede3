// Writes the message bases of the demo tree through the reader's own drivers: run in a copy
// of demo/korvo, it loads korvo.cfg there and fills its areas (positions in brackets).
//   Netmail (*.MSG)     4: [1] <- [2] <- [3] a reply chain, [1] and [3] to the demo user
//   Local notes (*.MSG) none
//   DEMO.ECHO (Squish)  32: [1] "Hello" with [2] its quoting reply, [3] a long message,
//                       [4] a uuencoded file, [5] files to request, [6] control bytes,
//                       [7] one to the demo user, [8]-[32] short topics and replies
//   POINT.TALK (Squish) 3
//   JAM.ECHO (JAM)      5, [2] quoting [1] in a paragraph of two lines, [4] to the demo
//                       user
//   JAM local (JAM)     2
//   HUDSON.THREE        4 on Hudson board 3
// and a V7 nodelist of the demo's systems in nodelist/ (nodex.ndx, nodex.dat, sysop.ndx).
// Usage: korvo_demo_bases DIR
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/config/loadcfg.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/v7fixture.h"
#include "korvo/msg/writemsg.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "zbase/zbase.h"

namespace {

// Turns tables of messages held in code into stored message bases. One builder function per area
// returns its messages in the order of their positions; fill() opens the area, has record_of()
// make a record of each message, writes it, and lets link_reply() tell the answered message about
// its reply. The area in use is shared state, set by open_tagged() and picked up by
// current_driver(). main() must enter the target directory before anything else, because the
// configuration, the bases and the nodelist are named by relative paths.
const char *const USER = "Demo Sysop";

struct Addr {
  int zone, net, node, point;
};
// ME and BOSS are the same node and differ only in the point number, so netmail between them is
// told apart by the point alone.
constexpr Addr ME = {2, 5020, 1001, 7};
constexpr Addr BOSS = {2, 5020, 1001, 0};
constexpr Addr HUB = {2, 5020, 100, 0};
constexpr Addr FAR = {2, 463, 68, 0};

// One message as the tables give it, before it becomes a MsgRec. In echo and board areas
// destination stays empty, since record_of() puts the area's own address there. reply_to counts
// from 1 and must name an earlier entry of the same table, because the answered message is read
// back from the base as soon as the reply is written.
struct Demo {
  std::string from;
  Addr origin;
  std::string to;
  Addr destination;
  std::string subject;
  std::vector<std::string> text;  // the stored lines, control lines and trailer included
  uint32_t attributes = 0;
  int reply_to = 0;  // the position this one answers, 0 none
};

std::string addr_text(const Addr &a) {
  char text[40];
  // Point 0 is the node itself and is left out: ME gives 2:5020/1001.7, BOSS gives 2:5020/1001.
  if (a.point)
    std::snprintf(text, sizeof text, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
  else
    std::snprintf(text, sizeof text, "%d:%d/%d", a.zone, a.net, a.node);
  return text;
}

// The control lines at the head of a text, each marked by a leading byte 1. The serial is added to
// a fixed base to make the MSGID differ between messages: 101 is hex 65, so that message ends in
// 6a0f0065. The tables keep their serials apart (1 to 32, then from 101, 201, 301 and 401); a new
// message needs one that its sender has not used.
std::vector<std::string> kludges(const Addr &from, int serial) {
  char id[80];
  std::snprintf(id, sizeof id, "\1MSGID: %s %08x", addr_text(from).c_str(), 0x6a0f0000u + serial);
  return {id, "\1PID: Tinker 1.2", "\1TZUTC: 0300"};
}

void append(std::vector<std::string> &to, const std::vector<std::string> &lines) {
  to.insert(to.end(), lines.begin(), lines.end());
}

// Puts an echomail text together in its stored order: control lines, body, tear line, origin line
// with the sender's address, then SEEN-BY and PATH. The last two are the same whatever the sender.
// The trailer has to be part of the text here, because record_of() marks the message raw.
std::vector<std::string> echo_text(const Addr &from, int serial, const char *origin,
                                   const std::vector<std::string> &body) {
  std::vector<std::string> lines = kludges(from, serial);
  append(lines, body);
  append(lines, {"", "--- Tinker 1.2", std::string(" * Origin: ") + origin + " (" + addr_text(from) + ")",
                 "SEEN-BY: 463/68 5020/100 1001", "\1PATH: 5020/100"});
  return lines;
}

std::vector<std::string> net_text(const Addr &from, const Addr &to, int serial,
                                  const std::vector<std::string> &body) {
  char intl[80];
  // INTL names the destination first and the sender second, and has no room for points. Those
  // follow in TOPT and FMPT, only when they are not 0: from BOSS to ME both halves read
  // 2:5020/1001, TOPT 7 is added and FMPT is not.
  std::snprintf(intl, sizeof intl, "\1INTL %d:%d/%d %d:%d/%d", to.zone, to.net, to.node,
                from.zone, from.net, from.node);
  std::vector<std::string> lines = {intl};
  if (to.point) lines.push_back("\1TOPT " + std::to_string(to.point));
  if (from.point) lines.push_back("\1FMPT " + std::to_string(from.point));
  append(lines, kludges(from, serial));
  append(lines, body);
  append(lines, {"", "--- Tinker 1.2"});
  return lines;
}

std::vector<std::string> uuencoded(const std::string &name, const std::string &data) {
  // Six bits become a printable character by adding 0x20. Zero would become a space, which is
  // easily lost at the end of a line, so it is written as a backquote.
  auto enc = [](int v) { return static_cast<char>(v ? (v & 0x3F) + 0x20 : '`'); };
  std::vector<std::string> lines = {"begin 644 " + name};
  for (size_t at = 0; at < data.size(); at += 45) {
    const size_t n = std::min<size_t>(45, data.size() - at);
    // A line starts with its number of data bytes, encoded like the data. The 58 bytes of
    // hello.txt make two lines: 45 bytes, which start with M, and 13 bytes, which start with a
    // minus sign.
    std::string line(1, enc(static_cast<int>(n)));
    for (size_t i = 0; i < n; i += 3) {
      unsigned char b[3] = {0, 0, 0};
      // A short last group keeps its zero bytes as padding, and the count at the start of the line
      // tells the decoder to drop them: 13 bytes fill five groups with two bytes over.
      for (size_t k = 0; k < 3 && i + k < n; ++k) b[k] = static_cast<unsigned char>(data[at + i + k]);
      // Three bytes are cut into four pieces of six bits, so "Hel" (48 65 6c in hex) gives 18, 6,
      // 21 and 44, written as 2&5L.
      line += enc(b[0] >> 2);
      line += enc(((b[0] << 4) | (b[1] >> 4)) & 0x3F);
      line += enc(((b[1] << 2) | (b[2] >> 6)) & 0x3F);
      line += enc(b[2] & 0x3F);
    }
    lines.push_back(line);
  }
  // The lone backquote is a line of zero bytes, which ends the data before the closing end.
  append(lines, {"`", "end"});
  return lines;
}

const char *const IVAN = "Ivan Petrov";
const char *const OLGA = "Olga Smirnova";
const char *const HARBOUR = "Harbour Lights BBS";
const char *const NORTH = "Northern Station";

// Sender and destination stand twice in these entries, once for the header and once in net_text()
// for the control lines, and the two must agree. Messages from the demo user carry MSG_LOCAL, the
// received ones do not.
std::vector<Demo> netmail() {
  const char *anna = "Anna Coordinator";
  return {
      {anna, BOSS, USER, ME, "Welcome to the demo point",
       net_text(BOSS, ME, 101, {"Hello Demo Sysop,", "", "your point number is 7. Mail for you is",
                                "held at 2:5020/1001; poll when you like.", "", "Anna"}),
       MSG_PRIVATE},
      {USER, ME, anna, BOSS, "Re: Welcome to the demo point",
       net_text(ME, BOSS, 102, {"Hello Anna,", "", " AC> your point number is 7.", "",
                                "Thank you, the first poll went through.", "", "Demo"}),
       MSG_PRIVATE | MSG_LOCAL | MSG_SENT, 1},
      {anna, BOSS, USER, ME, "Re: Welcome to the demo point",
       net_text(BOSS, ME, 103, {" DS> Thank you, the first poll went through.", "", "Good. Enjoy.", "",
                                "Anna"}),
       MSG_PRIVATE, 2},
      {USER, ME, "Boris Hub", HUB, "Routing question",
       net_text(ME, HUB, 104, {"Boris,", "", "does mail for zone 1 still go through you?", "", "Demo"}),
       MSG_PRIVATE | MSG_LOCAL},
  };
}

// Position and serial are the same number throughout this table, and the loop at its end relies on
// that. A message put in before the loop would shift the replies made there away from what they
// answer.
std::vector<Demo> demo_echo() {
  std::vector<Demo> m;
  m.push_back({IVAN, HUB, "All", {}, "Hello",
               echo_text(HUB, 1, HARBOUR,
                         {"Hello everybody,", "",
                          "this is the demo echo of the point. Say hello and tell us what",
                          "you are running these days.", "", "Ivan"})});
  m.push_back({OLGA, FAR, IVAN, {}, "Re: Hello",
               echo_text(FAR, 2, NORTH,
                         {"Hi Ivan!", "",
                          " IP> this is the demo echo of the point. Say hello and tell us what",
                          " IP> you are running these days. And a quoted line that goes on and on, "
                          "well past the width of an ordinary screen, so that it wraps.",
                          "", "Hello back. A plain reader on a plain point, as ever.", "", "Olga"}),
               0, 1});
  std::vector<std::string> long_body = {"A long message, to page through with PgDn and Space.", ""};
  for (int i = 1; i <= 120; ++i)
    long_body.push_back("Line " + std::to_string(i) +
                        " of the long message: the quick brown fox jumps over the lazy dog.");
  m.push_back({IVAN, HUB, "All", {}, "The long one", echo_text(HUB, 3, HARBOUR, long_body)});
  std::vector<std::string> uu = {"Here is the small file I promised, uuencoded:", ""};
  append(uu, uuencoded("hello.txt", "Hello from the demo point!\nThis file travelled uuencoded.\n"));
  append(uu, {"", "Olga"});
  m.push_back({OLGA, FAR, "All", {}, "A small file, uuencoded", echo_text(FAR, 4, NORTH, uu)});
  m.push_back({"Boris Hub", HUB, "All", {}, "Files available for request",
               echo_text(HUB, 5, HARBOUR,
                         {"Files you can request from 2:5020/100:", "",
                          "DEMOPNT.ZIP     12345  The demo point's setup, zipped",
                          "NODELIST.Z53   210000  This week's nodelist",
                          "KORVOHLP.ZIP     4096  Help texts for the reader",
                          "FILES.TXT        8817  The whole list", "", "Boris"})});
  // Bytes a terminal would act on: the reader shows each as its glyph. The text is in the
  // PC character set, so that the bytes 0x80 to 0x9F stay what they are.
  std::vector<std::string> odd = {"\1CHRS: IBMPC 2"};
  // Some literals are split because a hex escape takes in as many hex digits as follow it: without
  // the break, \x9b and the 5 after it would be read as one number, and so would \x1b and the c.
  append(odd, echo_text(FAR, 6, NORTH,
                        {"ESC and CSI: \x1b[2J\x1b[31m red? \x9b"
                         "5n, a bell \x07 and a DEL \x7f.",
                         "High bytes: \x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d\x8e\x8f"
                         "\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9a\x9b\x9c\x9d\x9e\x9f.",
                         "Clipboard and modes: \x1b]52;c;cHduZWQ=\x07 \x1b[?1049l\x1b[?25h\x1b[4h\x1b[?1000l\x1b" "c.",
                         "None of these may reach the terminal as a command."}));
  // The sender's name and the subject hold escape sequences too, so that lists and headers meet
  // them as well as the text.
  m.push_back({"Odd \x1b[7mSender", FAR, "All", {}, "Control bytes \x1b]0;pwned\x07 here", odd});
  m.push_back({OLGA, FAR, USER, {}, "A question for the demo sysop",
               echo_text(FAR, 7, NORTH, {"Demo Sysop, how do you like the new point?", "", "Olga"})});
  // Even numbers open a topic and odd ones answer the message just before. 8 and 9 both give Topic
  // 1, since 9 / 2 is 4 in whole numbers; 32 opens Topic 13, which stays without a reply. The
  // seven messages pushed above make i the position too.
  for (int i = 8; i <= 32; ++i) {
    const bool opening = i % 2 == 0;
    const std::string topic = "Topic " + std::to_string(i / 2 - 3);
    if (opening)
      m.push_back({IVAN, HUB, "All", {}, topic,
                   echo_text(HUB, i, HARBOUR, {"Message " + std::to_string(i) + " of the demo echo:",
                                               "something to talk about."})});
    else
      m.push_back({OLGA, FAR, IVAN, {}, "Re: " + topic,
                   echo_text(FAR, i, NORTH, {" IP> something to talk about.", "", "Indeed."}), 0,
                   i - 1});
  }
  return m;
}

std::vector<Demo> point_talk() {
  return {
      {USER, ME, "All", {}, "First post from the point",
       echo_text(ME, 201, "Korvo demo point", {"Testing, testing. Is this thing on?"}), MSG_LOCAL},
      {IVAN, HUB, USER, {}, "Re: First post from the point",
       echo_text(HUB, 202, HARBOUR, {" DS> Testing, testing.", "", "Loud and clear."}), 0, 1},
      {OLGA, FAR, "All", {}, "Point meeting on Friday",
       echo_text(FAR, 203, NORTH, {"The point meeting is on Friday at seven."})},
  };
}

std::vector<Demo> jam_echo() {
  std::vector<Demo> m;
  const char *subjects[] = {"JAM base news", "Re: JAM base news", "Last reads per user",
                            "Hello Demo Sysop", "Re: Last reads per user"};
  // i counts from 0 and positions from 1, so i == 3 is the message at position 4. Odd i writes as
  // Olga from FAR, even i as Ivan from HUB, and name, address and origin line must switch
  // together.
  for (int i = 0; i < 5; ++i) {
    const bool to_user = i == 3;
    std::vector<std::string> body;
    // The first reply quotes the news as one paragraph of two quoted lines.
    if (i == 1) body = {" IP> JAM echo message 1. Nothing much", " IP> to say.", ""};
    append(body, {"JAM echo message " + std::to_string(i + 1) + ".",
                  to_user ? "Welcome to the JAM echo, Demo Sysop." : "Nothing much to say."});
    m.push_back({i % 2 ? OLGA : IVAN, i % 2 ? FAR : HUB, to_user ? USER : "All", {}, subjects[i],
                 echo_text(i % 2 ? FAR : HUB, 301 + i, i % 2 ? NORTH : HARBOUR, body), 0,
                 (i == 1 || i == 4) ? i : 0});
  }
  return m;
}

// These notes are bare text, without control lines, tear line or origin.
std::vector<Demo> jam_local() {
  return {
      {USER, ME, USER, ME, "Shopping list", {"Milk, bread, a new modem cable."}, MSG_LOCAL},
      {USER, ME, USER, ME, "Things to do", {"Renew the nodelist.", "Answer Anna."}, MSG_LOCAL},
  };
}

std::vector<Demo> hudson() {
  std::vector<Demo> m;
  const char *subjects[] = {"Welcome to board three", "Re: Welcome to board three",
                            "Sysop wanted", "Re: Sysop wanted"};
  for (int i = 0; i < 4; ++i)
    m.push_back({i % 2 ? OLGA : IVAN, i % 2 ? FAR : HUB, i % 2 ? IVAN : "All", {}, subjects[i],
                 echo_text(i % 2 ? FAR : HUB, 401 + i, i % 2 ? NORTH : HARBOUR,
                           {"Hudson board message " + std::to_string(i + 1) + "."}),
                 0, i % 2 ? i : 0});
  return m;
}

// Ends the program with status 1, leaving behind whatever was written so far. Being noreturn, it
// may close a function that has to return a value, as in open_tagged().
[[noreturn]] void fail(const std::string &what) {
  std::fprintf(stderr, "korvo_demo_bases: %s\n", what.c_str());
  std::exit(1);
}

// The area with this tag, made current and opened.
AreaRec *open_tagged(const char *tag) {
  for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; ++i) {
    AreaRec &area = area_table[i];
    if (!area.tag || std::strcmp(area.tag, tag) != 0) continue;
    // current_driver() takes no area, so the index has to be set before it is called.
    reader_switches->word[SW_CURRENT_AREA] = i;
    // The scan opens the base and gives the number of messages, which fill() checks; whether
    // opening worked is seen from area.open, not from the count.
    area.count = current_driver()->scan_area(&area);
    if (!area.open) fail(std::string("cannot open area ") + tag);
    return &area;
  }
  fail(std::string("no area ") + tag + " in korvo.cfg");
}

// The record starts out zeroed, so links and fields not set here are 0 or null. Its strings are
// copies made for it, and the caller gives the whole record back with release_message().
MsgRec *record_of(const Demo &d, const AreaRec &area, int serial) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  m->from = checked_strdup(d.from.c_str());
  m->to = checked_strdup(d.to.c_str());
  m->subject = checked_strdup(d.subject.c_str());
  m->charset_level = DEFAULT_CHARSET_LEVEL;
  m->state = MSGST_NEW | MSGST_RAW;  // stored as written here: control lines and trailer included
  m->attributes = d.attributes;
  m->reply_to = static_cast<uint32_t>(d.reply_to);
  // Only netmail has a destination of its own; elsewhere the one in the table is ignored and the
  // area's address is used.
  const Addr to = (area.flags & AREA_NETMAIL) ? d.destination : Addr{area.address.zone, area.address.net,
                                                                      area.address.node, area.address.point};
  m->origin = {d.origin.zone, d.origin.net, d.origin.node, d.origin.point, nullptr, ADDR_FTN};
  m->destination = {to.zone, to.net, to.node, to.point, nullptr, ADDR_FTN};
  // Every message a few hours after the one before, from the morning of 5 January 2026.
  struct tm t {};
  t.tm_year = 126;
  // Six messages go to a day, two hours apart from 8 o'clock, with minutes that vary: serial 0 is
  // 5 January 08:00, serial 5 the same day 18:05, serial 31 is 10 January 10:43. The month is left
  // at 0, which is January.
  t.tm_mday = 5 + serial / 6;
  t.tm_hour = 8 + (serial % 6) * 2;
  t.tm_min = (serial * 13) % 60;
  // -1 lets mktime() find out about summer time. The time is taken as local, so the stored number
  // depends on the time zone of the machine.
  t.tm_isdst = -1;
  m->written = static_cast<uint32_t>(std::mktime(&t));
  m->arrived = m->written + 600;
  TextLine *last = nullptr;
  for (const std::string &line : d.text) {
    // Lines are chained in order by passing the last one back in, each with a newline of its own;
    // the first is kept as the head of the list. An empty text leaves first_line null.
    last = add_line_after(last, (line + "\n").c_str());
    if (!m->first_line) m->first_line = last;
  }
  return m;
}

// The answered message learns of its reply. The Squish driver adds the reply written last
// to the first free link itself when the answered header is stored again; JAM (whose
// writes with text record no such reply), *.MSG and Hudson get it here.
void link_reply(const MsgDriver *driver, const AreaRec &area, int original, int reply) {
  MsgRec *m = driver->read_header(static_cast<uint32_t>(original), READ_LINKS_CLOSE);
  if (!m) fail("cannot read message " + std::to_string(original) + " again");
  if (area.base_type != BASE_SQUISH) {
    // Takes the first link that is still 0, among six for JAM and a single one for the other
    // types. No message in these tables has more than one reply, so the first is enough.
    const int slots = area.base_type == BASE_JAM ? 6 : 1;
    for (int i = 0; i < slots; ++i) {
      if (m->replies[i]) continue;
      m->replies[i] = static_cast<uint32_t>(reply);
      break;
    }
  }
  // The header is stored for Squish as well, although nothing was changed in it: storing it is
  // what makes that driver add the link. For the same reason this must happen before another
  // message is written.
  if (driver->write_header(m, WRITE_HEADER_ONLY) != 1) fail("cannot link a reply");
  release_message(m);
}

void fill(const char *tag, const std::vector<Demo> &messages) {
  AreaRec *area = open_tagged(tag);
  const MsgDriver *driver = current_driver();
  // The tables count positions from 1 in an empty base. With messages already there, reply_to
  // would point at the wrong ones, so a second run on the same tree stops here.
  if (area->count != 0) fail(std::string("area ") + tag + " is not empty");
  // position counts from 1 and is what replies refer to; serial counts from 0 and only sets the
  // date.
  int position = 0, serial = 0;
  for (const Demo &d : messages) {
    MsgRec *m = record_of(d, *area, serial++);
    if (write_message(m) != 1) fail(std::string("cannot write to ") + tag);
    release_message(m);
    ++position;
    // The reply must already be in the base, since its position goes into the header of the
    // message it answers.
    if (d.reply_to) link_reply(driver, *area, d.reply_to, position);
  }
  driver->close_area();
  // Nothing was written by the user: the tree starts without the marks of a session.
  area->flags &= static_cast<uint8_t>(~AREA_WRITTEN);
}

// The configuration's progress and banner go to the null device: the build shows nothing.
// The systems of the demo's messages, as the nodelist lists them.
void write_nodelist() {
  // Names and addresses match the senders in the message tables, so that they can be looked up; a
  // new sender or system needs its entry here as well.
  const V7Nodelist list = v7_nodelist(
      {node_at(2, 5020, 1001, "ANNA COORDINATOR", "DEMO BOSS", "MOSCOW RUSSIA"),
       point_at(2, 5020, 1001, 7, "DEMO SYSOP"),
       node_at(2, 5020, 100, "BORIS HUB", "HARBOUR LIGHTS BBS", "MOSCOW RUSSIA"),
       node_at(2, 463, 68, "OLGA SMIRNOVA", "NORTHERN STATION", "KYIV UKRAINE"),
       node_at(2, 463, 1, "NET COORDINATOR", "NET 463 HQ", "KYIV UKRAINE")},
      512);
  std::filesystem::create_directories("nodelist");
  // The pairs hold pointers into list, which therefore has to outlive the loop.
  for (auto [name, bytes] : {std::pair{"nodelist/nodex.ndx", &list.ndx}, {"nodelist/nodex.dat", &list.dat},
                             {"nodelist/sysop.ndx", &list.sysop}})
    if (!spit(name, *bytes)) fail(std::string("cannot write ") + name);
}

void load_quietly() {
  // Silence lasts as long as this object, that is until the function returns, so only the loading
  // is muted. Messages from fail() go to stderr.
  StdoutSilenced quiet;
  load_config("korvo.cfg", nullptr);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvo_demo_bases DIR\n");
    return 2;
  }
  if (::chdir(argv[1]) != 0) fail(std::string("cannot enter ") + argv[1]);
  // The directories must be there before the areas are opened in them; one that already exists is
  // no error.
  for (const char *dir : {"msg/netmail", "msg/local", "squish", "jam", "hudson"})
    std::filesystem::create_directories(dir);
  ZbapiInfo info{};
  ZbapiStartup(&info);
  load_quietly();
  // The tosser's log of the areas written to belongs to a session, not to the tree.
  const std::string echotoss = reader_settings->word[SET_ECHOTOSS] ? reader_settings->word[SET_ECHOTOSS] : "";
  // The tags have to be spelled as in korvo.cfg, for open_tagged() compares them exactly and ends
  // the program when one is not found.
  fill("Netmail", netmail());
  fill("DEMO.ECHO", demo_echo());
  fill("POINT.TALK", point_talk());
  fill("JAM.ECHO", jam_echo());
  fill("JAM local", jam_local());
  fill("HUDSON.THREE", hudson());
  write_nodelist();
  // The name was taken from the settings after loading and is empty when none is set. The result
  // of remove() is not looked at, as a log that was never made is no error.
  if (!echotoss.empty()) std::remove(echotoss.c_str());
  ZbapiShutdown();
  return 0;
}
