// Squish writers killed at work: a child process writing messages is killed with
// SIGKILL at a named step of a write (through the test build's step hook), or at a
// random moment of a long write; afterwards every message the library reported
// written reads back exactly once, new messages can be written, and the invariant
// checker finds the base sound.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zbase/sq_help.h"
#include "zbase/tests/sq_check.h"

namespace {

using SquishKill = SquishTest;

struct KillCase {
  const char *name;
  SquishStep step;
  int occurrence;  // the child dies the n-th time it reaches the step
  bool lockBase;   // the child writes under LockBase (its index lives in memory)
  bool rewrite;    // the child writes message 2 anew instead of new messages
};

SquishStep killStep;
int killCountdown;

void killAtStep(SquishStep step) {
  if (step == killStep && --killCountdown == 0) kill(getpid(), SIGKILL);
}

// Writes messages "<tag> <n>" (n from 0) until it is killed or has written `count`;
// reports each subject on fd once the library said it was written.
void writerChild(const std::string &base, const std::string &tag, int count, int batch, int report) {
  ZbapiInfo info = {0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  AreaHandle *area = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
  if (!area) _exit(10);
  for (int n = 0; n < count;) {
    if (batch && area->ops->LockBase(area) != 0) _exit(11);
    for (int end = batch ? n + batch : n + 1; n < end && n < count; ++n) {
      const std::string subject = tag + " " + std::to_string(n);
      const std::string text = subject + " " + std::string(static_cast<size_t>(n % 7) * 50, 't');
      MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
      if (!msg) _exit(12);
      MsgHeader h = squishHeader("All", subject.c_str());
      const std::string ctrl = "\x01MSGID: " + subject;
      if (area->ops->WriteMsg(msg, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                              static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size()),
                              ctrl.data()) != 0)
        _exit(13);
      if (area->ops->ReleaseMsg(msg) != 0) _exit(14);
      const std::string line = subject + "\n";
      if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(15);
    }
    if (batch && area->ops->UnlockBase(area) != 0) _exit(16);
  }
  _exit(area->ops->ShutArea(area) == 0 ? 0 : 17);
}

// Runs body in a child, collecting the subjects it reports; the child's wait status.
// With killAfter the child is killed that long after it started, if still running.
int runChild(const std::function<void(int)> &body, std::vector<std::string> *reported,
             std::chrono::microseconds killAfter = std::chrono::microseconds(0)) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  pid_t killer = -1;
  if (killAfter.count() > 0 && (killer = fork()) == 0) {
    usleep(static_cast<useconds_t>(killAfter.count()));
    kill(pid, SIGKILL);
    _exit(0);
  }
  std::string all;
  char buf[65536];
  for (ssize_t got; (got = read(fds[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (killer > 0) waitpid(killer, nullptr, 0);
  for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
    reported->push_back(all.substr(at, end - at));
  return status;
}

// The subjects of the base's messages in number order. A message that was reported
// written must be whole: its text starts with its subject (the message a writer was
// killed in the middle of may lack its text).
std::vector<std::string> subjectsOf(SquishTest *t, AreaHandle *area, const std::set<std::string> &reported,
                                    std::string *problem) {
  std::vector<std::string> subjects;
  for (uint32_t n = 1; n <= area->count; ++n) {
    MsgHeader h = t->readHeader(area, n);
    const std::string subject = h.subject;
    if (reported.count(subject) && t->readText(area, n).compare(0, subject.size(), subject) != 0)
      *problem = "message " + std::to_string(n);
    subjects.push_back(subject);
  }
  return subjects;
}

// Every expected subject exactly once, nothing twice; "" when so.
std::string compareSubjects(const std::vector<std::string> &found, const std::vector<std::string> &expected) {
  std::map<std::string, int> seen;
  for (const std::string &s : found)
    if (++seen[s] > 1) return "twice: " + s;
  for (const std::string &s : expected)
    if (!seen.count(s)) return "missing: " + s;
  return "";
}

// Opens the base after the kill, reads every message both by number and in order,
// writes ten more and checks the result; "" when all is well.
std::string afterTheKill(SquishTest *t, const std::vector<std::string> &expected, const std::string &tag) {
  AreaHandle *area = t->openBase(AREAMODE_EXISTING);
  if (!area) return "cannot open: error " + std::to_string(zbapiLastError);
  std::string problem;
  const std::set<std::string> reported(expected.begin(), expected.end());
  std::vector<std::string> byNumber = subjectsOf(t, area, reported, &problem);
  if (!problem.empty()) return "text differs from its subject: " + problem;
  std::string diff = compareSubjects(byNumber, expected);
  if (!diff.empty()) return "by number, " + diff;
  area->ops->AccessMsg(area, MSGMODE_READ, 0);  // back before the first message
  std::vector<std::string> inOrder;
  for (uint32_t n = 1; n <= area->count + 1; ++n) {
    MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_READ, MSGNUM_NEXT);
    if (!msg) break;
    MsgHeader h;
    area->ops->FetchMsg(msg, &h, 0, 0, nullptr, 0, nullptr);
    inOrder.emplace_back(h.subject);
    area->ops->ReleaseMsg(msg);
  }
  if (inOrder != byNumber) return "reading in order differs from reading by number";
  std::vector<std::string> all = expected;
  for (int i = 0; i < 10; ++i) {
    const std::string subject = tag + " after " + std::to_string(i);
    MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
    if (!msg) return "cannot write after the kill: error " + std::to_string(zbapiLastError);
    MsgHeader h = squishHeader("All", subject.c_str());
    int rc = area->ops->WriteMsg(msg, 0, &h, subject.data(), static_cast<uint32_t>(subject.size()),
                                 static_cast<uint32_t>(subject.size()), 0, nullptr);
    area->ops->ReleaseMsg(msg);
    if (rc != 0) return "cannot write after the kill: error " + std::to_string(zbapiLastError);
    all.push_back(subject);
  }
  if (area->ops->ShutArea(area) != 0) return "cannot close";
  std::string check = checkSquishBase(t->base);
  if (!check.empty()) return "checker: " + check;
  area = t->openBase(AREAMODE_EXISTING);
  if (!area) return "cannot open again";
  diff = compareSubjects(subjectsOf(t, area, reported, &problem), all);
  area->ops->ShutArea(area);
  return diff.empty() ? "" : "after ten more, " + diff;
}

TEST_F(SquishKill, KilledAtEachStepOfAWrite) {
  const KillCase cases[] = {
      {"after the access", SquishStep::Numbered, 3, false, false},
      {"after the frame link", SquishStep::Linked, 3, false, false},
      {"after the frame header", SquishStep::FrameWritten, 3, false, false},
      {"before the base header", SquishStep::Indexed, 3, false, false},
      {"first message, after the frame link", SquishStep::Linked, 1, false, false},
      {"under LockBase, after the access", SquishStep::Numbered, 3, true, false},
      {"under LockBase, before the base header", SquishStep::Indexed, 3, true, false},
      {"under LockBase, after the batch", SquishStep::Numbered, 30, true, false},
      {"writing anew, after the access", SquishStep::Numbered, 1, false, true},
  };
  for (const KillCase &c : cases) {
    SCOPED_TRACE(c.name);
    AreaHandle *area = openBase(AREAMODE_CREATE);
    ASSERT_NE(area, nullptr);
    std::vector<std::string> expected;
    // The first message of a base has no frame before it to link from.
    const int before = c.occurrence == 1 && c.step == SquishStep::Linked ? 0 : 4;
    for (int i = 0; i < before; ++i) {
      const std::string subject = "parent " + std::to_string(i);
      MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
      ASSERT_NE(msg, nullptr);
      MsgHeader h = squishHeader("All", subject.c_str());
      ASSERT_EQ(area->ops->WriteMsg(msg, 0, &h, subject.data(), static_cast<uint32_t>(subject.size()),
                                    static_cast<uint32_t>(subject.size()), 0, nullptr),
                0);
      ASSERT_EQ(area->ops->ReleaseMsg(msg), 0);
      expected.push_back(subject);
    }
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    std::vector<std::string> reported;
    int status = runChild(
        [&](int report) {
          killStep = c.step;
          killCountdown = c.occurrence;
          squishStepHook = killAtStep;
          if (!c.rewrite) writerChild(base, "child", 40, c.lockBase ? 25 : 0, report);
          ZbapiInfo info = {0, 2, 0, 0, 0};
          ZbapiStartup(&info);
          AreaHandle *a = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
          if (a) a->ops->AccessMsg(a, MSGMODE_CREATE, 2);
          _exit(20);
        },
        &reported);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    expected.insert(expected.end(), reported.begin(), reported.end());
    EXPECT_EQ(afterTheKill(this, expected, "parent"), "");
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
}

// A writer that numbered its message before another was killed while linking its own
// writes it all the same: the dead writer's link past the frame area is not taken for
// a message to link to.
TEST_F(SquishKill, WriterBesideAKilledOneWrites) {
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "one"), 0u);
  MsgHandle *mine = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(mine, nullptr);
  for (SquishStep step : {SquishStep::Linked, SquishStep::FrameWritten}) {
    std::vector<std::string> reported;
    int status = runChild(
        [&](int report) {
          killStep = step;
          killCountdown = 1;
          squishStepHook = killAtStep;
          writerChild(base, "child", 1, 0, report);
        },
        &reported);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_TRUE(reported.empty());
  }
  MsgHeader h = squishHeader("All", "mine");
  ASSERT_EQ(area->ops->WriteMsg(mine, 0, &h, "mine", 4, 4, 0, nullptr), 0);
  ASSERT_EQ(area->ops->ReleaseMsg(mine), 0);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->count, 2u);
  EXPECT_EQ(readText(area, 1), "one");
  EXPECT_EQ(readText(area, 2), "mine");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// Another writer at work is not a dead one: a number it holds keeps its record while
// this process opens the base, locks it and writes, and its message lands in its place.
TEST_F(SquishKill, NumbersOfLiveWritersAreKept) {
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "one"), 0u);
  AreaHandle *other = openBase(AREAMODE_EXISTING);
  ASSERT_NE(other, nullptr);
  MsgHandle *pending = other->ops->AccessMsg(other, MSGMODE_CREATE, MSGNUM_NEW);
  ASSERT_NE(pending, nullptr);
  AreaHandle *third = openBase(AREAMODE_EXISTING);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->count, 2u);
  ASSERT_EQ(third->ops->LockBase(third), 0);
  ASSERT_EQ(writeNew(third, "three"), 3u);
  ASSERT_EQ(third->ops->UnlockBase(third), 0);
  MsgHeader h = squishHeader("All");
  ASSERT_EQ(other->ops->WriteMsg(pending, 0, &h, "two", 3, 3, 0, nullptr), 0);
  ASSERT_EQ(other->ops->ReleaseMsg(pending), 0);
  for (AreaHandle *a : {area, other, third}) EXPECT_EQ(a->ops->ShutArea(a), 0);
  area = openBase(AREAMODE_EXISTING);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(readText(area, 2), "two");
  EXPECT_EQ(readText(area, 3), "three");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

// A bounded run of random kills during long writes, alternating writers that take each
// message alone and writers that lock the base for batches. Outside the default set:
// run with --gtest_also_run_disabled_tests --gtest_filter='*RandomKills*'.
TEST_F(SquishKill, DISABLED_RandomKillsOfLongWrites) {
  constexpr int kRounds = 36;
  constexpr int kMessages = 10000;
  std::mt19937 random(20240611);
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->ops->ShutArea(area), 0);
  std::vector<std::string> expected;
  int killed = 0, finished = 0;
  size_t reportedTotal = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int batch = round % 2 ? 25 : 0;
    const std::string tag = "round " + std::to_string(round);
    std::vector<std::string> reported;
    const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int>(1000, 400000)(random));
    const int status =
        runChild([&](int report) { writerChild(base, tag, kMessages, batch, report); }, &reported, delay);
    if (WIFSIGNALED(status))
      ++killed;
    else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tag << ": status " << status;
      ++finished;
    }
    expected.insert(expected.end(), reported.begin(), reported.end());
    reportedTotal += reported.size();
    const std::string problem = afterTheKill(this, expected, tag);
    ASSERT_EQ(problem, "") << tag << " (killed after " << delay.count() << " us)";
    for (int i = 0; i < 10; ++i) expected.push_back(tag + " after " + std::to_string(i));
  }
  std::printf("random kills: %d rounds, %d killed, %d finished, %zu messages reported written, all read back once;"
              " base sound after each\n",
              kRounds, killed, finished, reportedTotal);
}

}  // namespace
