// A copy or move never loses the original: failed writes (a full disk, forced with a
// file-size limit in a child process), a target that cannot be opened, a copy the base
// cannot hold, an original that changed meanwhile; and erasing with the reply links of
// its neighbours cleared, the attributes and numbers a copy takes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "korvo/core/datetext.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgcopy.h"
#include "korvo/core/groups.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgcopy_fixture.h"
#include "korvo/msg/tests/msgdrv_fixture.h"
#include "korvo/msg/writemsg.h"

namespace fs = std::filesystem;

namespace {

time_t fixed_clock() { return 1710000000; }

class CopySafety : public ::testing::Test {
 protected:
  void SetUp() override {
    start_message_test(fixed_clock);
  }
  void TearDown() override {
    use_dialog_script(nullptr);
    if (const MsgDriver *d = current_driver()) d->close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  // Source area 0 holding the sample, target area 1 of the given type, both echomail,
  // below root (the test's directory when empty).
  void two_areas(int32_t source, int32_t target, std::string root = "") {
    if (root.empty()) root = dir.path();
    setup_area(source, AREA_ECHO, base_place(root, source, "from"), kHudsonBoard);
    add_test_area(target, AREA_ECHO, base_place(root, target, "to"), kHudsonBoard);
    ASSERT_EQ(store_sample(0, more), 1);
    select_area_bare(1);  // the target base exists before the test
    select_area_bare(0);
  }
  // "Message 2" to "Message 5" after the sample in the source area.
  void add_numbered_messages() {
    for (int i = 2; i <= 5; ++i) {
      select_area_bare(0);
      MsgRec *m = sample_record(current_area());
      std::free(m->subject);
      m->subject = checked_strdup(("Message " + std::to_string(i)).c_str());
      ASSERT_EQ(write_message(m), 1);
      release_message(m);
    }
  }
  // The source still holds the sample, whole.
  void expect_original_kept() {
    select_area_bare(0);
    ASSERT_EQ(current_area()->count, 1);
    mark_on_read = 0;
    raw_read_flag = 1;
    MsgRec *m = read_message(1);
    ASSERT_NE(m, nullptr);
    std::vector<std::string> lines = sample_lines();
    lines.insert(lines.end(), more.begin(), more.end());
    EXPECT_EQ(lines_of(m), lines);
    release_message(m);
  }
  MsgFixtureDir dir;
  std::vector<std::string> more;  // lines the original has after the sample
};

// The largest file of the target base: a limit at it lets no file grow.
uint64_t largest_file(const AreaRec *area) {
  const fs::path dir = area->base_type == BASE_HUDSON ? fs::path(reader_settings->word[SET_QUICKBBS])
                       : area->base_type == BASE_MSG  ? fs::path(area->path)
                                                      : fs::path(area->path).parent_path();
  uint64_t largest = 0;
  for (const auto &e : fs::directory_iterator(dir))
    if (e.is_regular_file()) largest = std::max<uint64_t>(largest, e.file_size());
  return largest;
}

// A move run in a child whose files may not grow beyond limit bytes; its outcome.
int move_with_file_limit(uint64_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    _exit(transfer_messages({1}, 1, MOVE_MESSAGE, select_area_bare)[0]);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(CopySafety, FullDiskLeavesTheOriginalAndNoPartOfTheCopy) {
  struct Room {
    const char *name;
    uint64_t extra;  // bytes the target's files may grow beyond its largest one
  } rooms[] = {{"no file may grow", 0}, {"300 bytes more", 300}};
  // A text longer than any room.
  more = {std::string(4000, 'x') + "\n"};
  for (int32_t target : kAllBases) {
    for (const Room &room : rooms) {
      SCOPED_TRACE(std::string(base_label(target)) + ": " + room.name);
      MsgFixtureDir scratch;
      two_areas(target == BASE_MSG ? BASE_SQUISH : BASE_MSG, target, scratch.path());
      const int outcome = move_with_file_limit(largest_file(&area_table[1]) + room.extra);
      // Hudson reports no failed writes: its read-back finds the copy incomplete.
      EXPECT_TRUE(outcome == COPY_WRITE_FAILED || outcome == COPY_MISMATCH) << outcome;
      expect_original_kept();
      select_area_bare(1);
      EXPECT_EQ(current_area()->count, 0) << "a part of the copy stayed in the target";
      if (target == BASE_MSG) {
        for (const auto &e : fs::directory_iterator(area_table[1].path))
          EXPECT_NE(e.path().extension(), ".msg") << e.path();
      }
      // With room again the same move goes through.
      select_area_bare(0);
      EXPECT_EQ(transfer_messages({1}, 1, MOVE_MESSAGE, select_area_bare), std::vector<int>{COPY_STORED});
      EXPECT_EQ(area_table[0].count, 0);
      current_driver()->close_area();
      teardown_area();
    }
  }
}

TEST_F(CopySafety, TargetThatCannotBeOpenedLeavesTheOriginal) {
  // A base below a plain file can be neither opened nor created.
  spit(dir.file("plain"), "not a directory");
  struct Case {
    int32_t target;
    int outcome;
    bool box;  // the write failure was shown
  } cases[] = {{BASE_MSG, COPY_WRITE_FAILED, true},
               {BASE_HUDSON, COPY_MISMATCH, false},
               {BASE_SQUISH, COPY_NO_TARGET, false},
               {BASE_JAM, COPY_NO_TARGET, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(base_label(c.target));
    const std::string unusable = dir.file("plain") + (c.target == BASE_MSG || c.target == BASE_HUDSON ? "" : "/base");
    setup_area(c.target == BASE_MSG ? BASE_SQUISH : BASE_MSG, AREA_ECHO,
               base_place(dir.path(), c.target == BASE_MSG ? BASE_SQUISH : BASE_MSG, base_label(c.target)),
               kHudsonBoard);
    add_test_area(c.target, AREA_ECHO, unusable, kHudsonBoard);
    ASSERT_EQ(store_sample(0), 1);
    DialogScript script{{1}, {}, false};
    use_dialog_script(&script);
    EXPECT_EQ(transfer_messages({1}, 1, MOVE_MESSAGE, select_area_bare), std::vector<int>{c.outcome});
    use_dialog_script(nullptr);
    EXPECT_EQ(script.shown.size(), c.box ? 1u : 0u);
    EXPECT_EQ(current_area(), &area_table[0]);
    expect_original_kept();
    current_driver()->close_area();
    teardown_area();
  }
}

TEST_F(CopySafety, CopyTheBaseCannotHoldIsRemovedAgain) {
  // Squish and JAM read back at most 16 KB of control information.
  for (int32_t target : {BASE_SQUISH, BASE_JAM}) {
    SCOPED_TRACE(base_label(target));
    setup_area(BASE_MSG, AREA_ECHO, base_place(dir.path(), BASE_MSG, base_label(target)));
    add_test_area(target, AREA_ECHO, base_place(dir.path(), target, "big"));
    select_area_bare(0);
    MsgRec *m = sample_record(current_area());
    free_lines(m->first_line);
    m->first_line = nullptr;
    for (int i = 0; i < 200; ++i) set_lines(m, {"\1X-LONG: " + std::string(100, 'k') + "\n"});
    set_lines(m, {"Body\n"});
    ASSERT_EQ(write_message(m), 1);
    release_message(m);
    select_area_bare(0);
    EXPECT_EQ(transfer_messages({1}, 1, MOVE_MESSAGE, select_area_bare), std::vector<int>{COPY_MISMATCH});
    EXPECT_EQ(area_table[0].count, 1);
    select_area_bare(1);
    EXPECT_EQ(current_area()->count, 0);
    current_driver()->close_area();
    teardown_area();
  }
}

// Another program removes the first message while the copies are written.
int purging_select(int index) {
  const int open = select_area_bare(index);
  static int calls = 0;
  if (index == 0 && ++calls == 1) {
    current_driver()->delete_msg(current_driver()->pos_to_number(1));
    current_driver()->scan_area(current_area());
  }
  return open;
}

TEST_F(CopySafety, OriginalThatChangedMeanwhileIsNotErased) {
  two_areas(BASE_SQUISH, BASE_MSG);
  ASSERT_EQ(store_sample(0), 1);
  EXPECT_EQ(transfer_messages({1}, 1, MOVE_MESSAGE, purging_select), std::vector<int>{COPY_NOT_ERASED});
  // The message that moved into position 1 is not the one copied: it stays.
  EXPECT_EQ(area_table[0].count, 1);
  select_area_bare(1);
  EXPECT_EQ(current_area()->count, 1);
}

TEST_F(CopySafety, BulkMoveKeepsTheOrderAndErasesOnlyWhatWasCopied) {
  two_areas(BASE_MSG, BASE_JAM);
  ASSERT_NO_FATAL_FAILURE(add_numbered_messages());
  select_area_bare(0);
  area_table[0].current = 4;
  // Positions in any order, one twice; out of range ones are unreadable.
  const std::vector<int> outcome = transfer_messages({4, 2, 9, 4}, 1, MOVE_MESSAGE, select_area_bare);
  EXPECT_EQ(outcome, (std::vector<int>{COPY_STORED, COPY_STORED, COPY_UNREADABLE, COPY_STORED}));
  EXPECT_EQ(current_area(), &area_table[0]);
  EXPECT_EQ(area_table[0].count, 3);
  EXPECT_EQ(area_table[0].current, 3) << "the old position, or the new last message";
  std::vector<std::string> subjects;
  for (uint32_t p = 1; p <= 3; ++p) {
    MsgRec *h = current_driver()->read_header(p, READ_BARE_CLOSE);
    subjects.push_back(h->subject);
    release_message(h);
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"Copy across bases", "Message 3", "Message 5"}));
  select_area_bare(1);
  subjects.clear();
  for (uint32_t p = 1; p <= 2; ++p) {
    MsgRec *h = current_driver()->read_header(p, READ_BARE_CLOSE);
    subjects.push_back(h->subject);
    release_message(h);
  }
  EXPECT_EQ(subjects, (std::vector<std::string>{"Message 2", "Message 4"}));
}

// A stop asked for between messages (Esc in the progress window) keeps what was moved
// before it, erased from where it was, and leaves the rest untouched.
uint32_t stop_before = 0;
bool stop_at(uint32_t position) { return position != stop_before; }

TEST_F(CopySafety, AStoppedBulkMoveFinishesWhatItDidAndLeavesTheRest) {
  two_areas(BASE_SQUISH, BASE_JAM);
  ASSERT_NO_FATAL_FAILURE(add_numbered_messages());
  select_area_bare(0);
  stop_before = 4;
  const std::vector<int> outcome = transfer_messages({1, 2, 3, 4, 5}, 1, MOVE_MESSAGE, select_area_bare, stop_at);
  EXPECT_EQ(outcome, (std::vector<int>{COPY_STORED, COPY_STORED, COPY_STORED, COPY_STOPPED, COPY_STOPPED}));
  EXPECT_EQ(current_area(), &area_table[0]);
  ASSERT_EQ(area_table[0].count, 2);
  for (uint32_t p = 1; p <= 2; ++p) {
    MsgRec *h = current_driver()->read_header(p, READ_BARE_CLOSE);
    EXPECT_EQ(std::string(h->subject), "Message " + std::to_string(p + 3));
    release_message(h);
  }
  select_area_bare(1);
  EXPECT_EQ(current_area()->count, 3);
}

TEST_F(CopySafety, RawCopyKeepsItsHeaderTexts) {
  two_areas(BASE_SQUISH, BASE_HUDSON);
  soft_cr_char = '*';
  select_area_bare(0);
  MsgRec *m = current_driver()->read_header(1, READ_LINKS_CLOSE);
  std::free(m->subject);
  m->subject = checked_strdup("Soft\x8Dreturn");
  current_driver()->write_header(m, WRITE_HEADER_ONLY);
  release_message(m);
  EXPECT_EQ(transfer_messages({1}, 1, COPY_MESSAGE, select_area_bare), std::vector<int>{COPY_STORED});
  soft_cr_char = 0;
  select_area_bare(1);
  MsgRec *copy = current_driver()->read_header(1, READ_BARE_CLOSE);
  EXPECT_STREQ(copy->subject, "Soft\x8Dreturn");
  release_message(copy);
}

TEST_F(CopySafety, AttributesOriginNumberAndStateOfACopy) {
  struct Case {
    const char *name;
    uint8_t source, target, target2;
    CopyKind kind;
    uint32_t before, after;
  } cases[] = {
      {"copy takes the defaults", AREA_ECHO, AREA_ECHO | AREA_PRIVATE, AREA2_KILLSENT, COPY_MESSAGE,
       MSG_SENT | MSG_CRASH, MSG_LOCAL | MSG_PRIVATE | MSG_KILL_SENT},
      {"move keeps its own", AREA_NETMAIL, AREA_NETMAIL, AREA2_CRASH, MOVE_MESSAGE, MSG_SENT | MSG_PRIVATE | MSG_HOLD,
       MSG_SENT | MSG_HOLD | MSG_LOCAL},
      {"move to the other kind keeps sent", AREA_NETMAIL, AREA_ECHO, AREA2_DIRECT, MOVE_MESSAGE,
       MSG_SENT | MSG_CRASH | MSG_PRIVATE, MSG_SENT | MSG_LOCAL | MSG_DIRECT},
      {"gate letters make another kind", AREA_NETMAIL, AREA_NETMAIL | AREA_GATE_U, 0, MOVE_MESSAGE,
       MSG_CRASH | MSG_SENT, MSG_LOCAL | MSG_SENT},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    AreaRec source{}, target{};
    source.flags = c.source;
    target.flags = c.target;
    target.flags2 = c.target2;
    target.address = {2, 5020, 52, 3, nullptr, ADDR_FTN};
    MsgRec *m = new_record("A", "B", "s");
    m->state = MSGST_BASE_BIT16 | MSGST_UTC_VALID;
    m->attributes = c.before;
    m->reply_to = 4;
    m->replies[0] = 7;
    prepare_copy(m, &source, &target, c.kind);
    EXPECT_EQ(m->attributes, c.after);
    EXPECT_EQ(m->state, MSGST_NEW | MSGST_RAW | MSGST_UTC_VALID);
    EXPECT_EQ(m->origin.point, 3);
    EXPECT_EQ(m->reply_to, 0u);
    EXPECT_EQ(m->replies[0], 0u);
    EXPECT_EQ(m->number, (c.target & AREA_ECHO) ? 2u : 1u) << "an empty area";
    release_message(m);
  }
}

TEST_F(CopySafety, NewMessagesInAnEchomailMsgAreaStartAtTwo) {
  struct Case {
    uint8_t flags;
    std::vector<unsigned> present;
    uint32_t number;
  } cases[] = {{AREA_ECHO, {}, 2}, {AREA_NETMAIL, {}, 1}, {AREA_LOCAL, {}, 1}, {AREA_ECHO, {5, 9}, 10}};
  for (const Case &c : cases) {
    MsgFixtureDir scratch;
    for (unsigned n : c.present) spit(scratch.file(std::to_string(n) + ".msg"), msg_file("A", "B", "s", "x\r"));
    AreaRec *area = setup_area(BASE_MSG, c.flags, scratch.path());
    fido_msg_driver.scan_area(area);
    EXPECT_EQ(next_message_number(area), c.number);
    teardown_area();
  }
}

// Erasing keeps the reply chain consistent in every base.
class EraseLinks : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    start_message_test(fixed_clock);
    setup_area(GetParam(), AREA_ECHO, base_place(dir.path(), GetParam(), "erase"), kHudsonBoard);
    reader_switches->word[SW_MSGIDS] = 0;
    select_area_bare(0);
  }
  void TearDown() override {
    current_driver()->close_area();
    teardown_area();
    set_reader_clock(nullptr);
  }
  void store(const char *subject) {
    MsgRec *m = new_record("Joe User", "All", subject);
    m->written = 1700000000;
    m->number = next_message_number(current_area());
    set_lines(m, {std::string(subject) + " text\n"});
    ASSERT_EQ(write_message(m), 1);
    release_message(m);
    select_area_bare(0);
  }
  void link(uint32_t position, uint32_t reply_to, uint32_t first_reply) {
    MsgRec *m = current_driver()->read_header(position, READ_LINKS_CLOSE);
    ASSERT_NE(m, nullptr);
    m->reply_to = reply_to;
    m->replies[0] = first_reply;
    ASSERT_EQ(current_driver()->write_header(m, WRITE_HEADER_ONLY), 1);
    release_message(m);
  }
  MsgRec *header(uint32_t position) { return current_driver()->read_header(position, READ_LINKS_CLOSE); }
  MsgFixtureDir dir;
};

TEST_P(EraseLinks, ErasingAMiddleMessageClearsBothNeighboursLinks) {
  store("Parent");
  store("Middle");
  store("Child");
  link(1, 0, 2);
  link(2, 1, 3);
  link(3, 2, 0);
  current_area()->current = 2;
  EXPECT_EQ(erase_message(2), 1);
  EXPECT_EQ(current_area()->count, 2);
  EXPECT_EQ(current_area()->current, 2);
  MsgRec *parent = header(1), *child = header(2);
  ASSERT_NE(parent, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(parent->replies[0], 0u);
  EXPECT_EQ(child->reply_to, 0u);
  // Each header went back to its own record, with its own text.
  EXPECT_STREQ(parent->subject, "Parent");
  EXPECT_STREQ(child->subject, "Child");
  release_message(parent);
  release_message(child);
  mark_on_read = 0;
  MsgRec *text = read_message(1);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(lines_of(text).at(0), "Parent text\n");
  release_message(text);
  // Erasing the last message leaves the position on the new last one.
  EXPECT_EQ(erase_message(2), 1);
  EXPECT_EQ(current_area()->count, 1);
  EXPECT_EQ(current_area()->current, 1);
  EXPECT_EQ(erase_message(5), 0);
}

TEST_P(EraseLinks, MarkedMessagesGoHighestFirstAndTheAreaIsCountedOnce) {
  for (const char *subject : {"One", "Two", "Three", "Four", "Five"}) store(subject);
  link(4, 2, 0);
  link(2, 0, 4);
  current_area()->current = 5;
  EXPECT_EQ(erase_messages({4, 2, 4, 9}), 2);
  EXPECT_EQ(current_area()->count, 3);
  EXPECT_EQ(current_area()->current, 3) << "the old position, or the new last message";
  std::vector<std::string> left;
  for (uint32_t p = 1; p <= 3; ++p) {
    MsgRec *m = header(p);
    ASSERT_NE(m, nullptr);
    left.push_back(m->subject);
    release_message(m);
  }
  EXPECT_EQ(left, (std::vector<std::string>{"One", "Three", "Five"}));
}

INSTANTIATE_TEST_SUITE_P(Bases, EraseLinks, ::testing::ValuesIn(kAllBases),
                         [](const auto &info) { return std::string(base_label(info.param)); });

}  // namespace
