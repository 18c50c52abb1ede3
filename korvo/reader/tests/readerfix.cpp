// The scratch directory, settings and message helpers of the reader's screen tests.
#include "korvo/reader/tests/readerfix.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>

#include "hostemu/memhost.h"
#include "korvo/core/records.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"

void ReaderScreenTest::SetUp() {
  UiTest::SetUp();
  char here[PATH_MAX];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  start_dir = here;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  alloc_settings();
  reset_colours_and_flags();
}

void ReaderScreenTest::TearDown() {
  free_settings();
  EXPECT_EQ(chdir(start_dir.c_str()), 0);
  UiTest::TearDown();
}

std::string ReaderScreenTest::file(const std::string &name) const {
  std::ifstream in(name.empty() || name[0] == '/' ? name : dir.path() + "/" + name, std::ios::binary);
  if (!in) return "<missing>";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

MsgRec *message_with(const std::vector<std::string> &lines) {
  MsgRec *m = static_cast<MsgRec *>(checked_calloc(1, sizeof(MsgRec)));
  TextLine *last = nullptr;
  for (const std::string &l : lines) {
    last = add_line_after(last, l.c_str());
    if (!m->first_line) m->first_line = last;
  }
  return m;
}

bool screen_holds(const std::string &text) {
  screen(0, 0, 1);  // brings the host up to date
  for (int r = 0; r < memhost_rows(); ++r)
    if (memhost_row_text(r).find(text) != std::string::npos) return true;
  return false;
}

std::string screen_dump() { return memhost_dump(); }
