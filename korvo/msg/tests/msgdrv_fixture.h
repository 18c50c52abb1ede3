// Test helpers of message handling: one configured area of a chosen base type (in a
// scratch directory of the test support library), records and line lists built from plain
// strings, and stored *.MSG bytes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"

#include <ctime>

// What every message test starts from: the message base library started, the reader's
// clock fixed (the real one for null) and its version text "korvo/test 6.3".
void start_message_test(time_t (*clock)());

// A scratch directory of the message tests.
class MsgFixtureDir : public TempDir {
 public:
  MsgFixtureDir() : TempDir("korvo-msg-") {}
  std::string file(const std::string &name) const { return path(name); }
};

// Fresh settings and switches (their defaults), user "Joe User" at 2:5020/52, and a
// one-area table: base type, area letters (AREA_* bits) and the area's path (a
// directory or a base name; for Hudson the QuickBBS path instead). Returns the area.
AreaRec *setup_area(int32_t base_type, uint8_t flags, const std::string &path, int board = 0);
// Appends another area to the table (which moves: pointers to its areas taken before
// are stale); a Hudson area sets the QuickBBS path. Returns its index.
int add_test_area(int32_t base_type, uint8_t flags, const std::string &path, int board = 0);
// Frees the area table and the settings again.
void teardown_area();

// A zeroed new record with heap copies of the names.
MsgRec *new_record(const char *from, const char *to, const char *subject);
// Appends the lines (each copied as given) to the record's list.
void set_lines(MsgRec *message, const std::vector<std::string> &lines);
std::vector<std::string> lines_of(const MsgRec *message);

// Two little-endian bytes.
std::string le16(unsigned v);
// A stored *.MSG file: the header fields (dated 01 Jan 24, times read 3, cost 7,
// destination 5020/52, origin 5030/99), then text and the NUL.
std::string msg_file(const std::string &from, const std::string &to, const std::string &subject,
                     const std::string &text, unsigned reply = 0, unsigned next = 0, unsigned attr = 0);
