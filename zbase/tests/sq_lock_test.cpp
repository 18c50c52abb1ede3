// Squish locking between real processes: two writers sharing one base, and a base
// held by another process for longer than the lock wait.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "ferronlib/locking.h"
#include "zbase/sq_help.h"
#include "zbase/tests/sq_check.h"

namespace {

using SquishLocking = SquishTest;

// The body depends on writer and seq alone, so the parent can rebuild the text expected of any
// message from its subject. For writer 'A' and seq 14 it is "A 14 " followed by 37 letters A,
// since 14 % 13 is 1; for seq 13 no filler follows.
std::string bodyOf(char writer, int seq) {
  // Lengths vary so that frames of different sizes interleave.
  return std::string(1, writer) + " " + std::to_string(seq) + " " + std::string(static_cast<size_t>(seq % 13) * 37, writer);
}

// perWriter has to be a multiple of batch when batch is not 0: writerProcess writes whole batches
// and compares with perWriter only between them, so 1000 by 25 makes 40 batches.
struct WriterRun {
  const char *what;
  int perWriter;
  int batch;  // messages per LockBase; 0: each message under exclusive access alone
};

// Returns 0 or a code that tells which call failed. writerProcess passes it on as the exit status,
// which the parent prints when it is not 0.
int writeOne(AreaHandle *area, char writer, int seq) {
  MsgHandle *msg = area->ops->AccessMsg(area, MSGMODE_CREATE, MSGNUM_NEW);
  if (!msg) return 12;
  std::string text = bodyOf(writer, seq);
  std::string subject = std::string(1, writer) + std::to_string(seq);
  MsgHeader h = squishHeader("All", subject.c_str());
  std::string ctrl = "\x01MSGID: " + subject;
  if (area->ops->WriteMsg(msg, 0, &h, text.data(), static_cast<uint32_t>(text.size()),
                          static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size()), ctrl.data()) != 0)
    return 13;
  return area->ops->ReleaseMsg(msg) == 0 ? 0 : 14;
}

// A tosser's habits: lock the base for a batch and let the other process in between,
// or take each message on its own.
int writerProcess(const std::string &base, char writer, const WriterRun &run) {
  ZbapiInfo info = {0, 2, 0, 0, 0};
  ZbapiStartup(&info);
  AreaHandle *area = OpenAreaOfType(base.c_str(), AREAMODE_EXISTING, AREATYPE_SQUISH);
  if (!area) return 10;
  for (int seq = 0; seq < run.perWriter;) {
    if (run.batch == 0) {
      if (int rc = writeOne(area, writer, seq++)) return rc;
      usleep(2000);
      continue;
    }
    // A busy base is tried again up to five times, and the sixth failure gives up with 11; any
    // other error gives up at once. The count starts afresh for each batch.
    int tries = 0;
    while (area->ops->LockBase(area) != 0) {
      if (zbapiLastError != ZB_ERR_INUSE || ++tries > 5) return 11;
    }
    for (int end = seq + run.batch; seq < end; ++seq)
      if (int rc = writeOne(area, writer, seq)) return rc;
    if (area->ops->UnlockBase(area) != 0) return 15;
    // The pause comes after UnlockBase, so the other writer gets time to take the base.
    usleep(10000);
  }
  return area->ops->ShutArea(area) == 0 ? 0 : 16;
}

TEST_F(SquishLocking, TwoProcessesWriteIntoOneBase) {
  const WriterRun runs[] = {{"batches under LockBase", 1000, 25}, {"one message at a time", 100, 0}};
  for (const WriterRun &run : runs) {
    AreaHandle *area = openBase(AREAMODE_CREATE);
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->ops->ShutArea(area), 0);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
      pids[i] = fork();
      ASSERT_GE(pids[i], 0);
      // _exit ends the child here, without running the rest of the test or flushing stdio buffers
      // copied from the parent.
      if (pids[i] == 0) _exit(writerProcess(base, i == 0 ? 'A' : 'B', run));
    }
    for (pid_t pid : pids) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0) << run.what;
    }
    ASSERT_EQ(checkSquishBase(base), "") << run.what;
    area = openBase(AREAMODE_EXISTING);
    ASSERT_NE(area, nullptr);
    const auto total = static_cast<uint32_t>(2 * run.perWriter);
    ASSERT_EQ(area->count, total) << run.what;
    ASSERT_EQ(area->ops->LockBase(area), 0);
    std::set<std::string> seen;
    int turns = 0;  // how often the writer changes along the base: the two really took turns
    char last = 0;
    for (uint32_t n = 1; n <= area->count; ++n) {
      MsgHeader h = readHeader(area, n);
      std::string subject = h.subject;
      ASSERT_GE(subject.size(), 2u);
      // The first message adds nothing because last is still 0. Subjects by A, A, B, A would count
      // 2; one writer finishing before the other starts would give just 1.
      turns += last && subject[0] != last;
      last = subject[0];
      int seq = std::stoi(subject.substr(1));
      EXPECT_EQ(readText(area, n), bodyOf(subject[0], seq)) << n;
      EXPECT_EQ(readCtrl(area, n), "\x01MSGID: " + subject) << n;
      // The insert reports false for a subject seen before. Together with the size check after the
      // loop this shows that no message was doubled and none lost.
      EXPECT_TRUE(seen.insert(subject).second) << subject;
    }
    EXPECT_EQ(seen.size(), total) << run.what;
    EXPECT_GT(turns, 4) << run.what;
    EXPECT_EQ(area->ops->UnlockBase(area), 0);
    // Both writers draw uids from one sequence without gaps: after 2000 messages the next is 2001.
    EXPECT_EQ(area->ops->NextFreeUid(area), total + 1) << run.what;
    EXPECT_EQ(area->ops->ShutArea(area), 0);
    ASSERT_EQ(DeleteAreaOfType(base.c_str(), AREATYPE_SQUISH), 1);
  }
}

// Another process keeps the base region: LockBase, EraseMsg and NumberOfUid give up
// after their wait with error 9 and leave no holder counted, so later calls lock for
// real.
TEST_F(SquishLocking, HeldBaseTimesOutWithoutRaisingCounters) {
  // Two pipes keep the processes in step: over held the child says whether it got the lock, and
  // closing the write end of release tells it to go.
  AreaHandle *area = openBase(AREAMODE_CREATE);
  ASSERT_NE(area, nullptr);
  ASSERT_NE(writeNew(area, "one"), 0u);
  int held[2], release[2];
  ASSERT_EQ(pipe(held), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(held[0]);
    // The child must drop its own copy of this write end, or its read below would never meet the
    // end of the pipe.
    close(release[1]);
    int fd = open((base + ".sqd").c_str(), O_RDWR);
    char c = lockRegion(fd, 0, 1) == 0 ? 'y' : 'n';
    if (write(held[1], &c, 1) != 1) _exit(1);
    // Blocks until the parent closes release[1]; the exit that follows gives up the lock.
    while (read(release[0], &c, 1) > 0) {
    }
    _exit(0);
  }
  close(held[1]);
  close(release[0]);
  char c = 0;
  // Waiting for the byte keeps LockBase below from running before the child holds the region. If
  // the child dies first, the read returns 0 instead of hanging, because the parent has closed
  // held[1].
  ASSERT_EQ(read(held[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');

  SquishAreaData *d = sqData(area);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(area->ops->LockBase(area), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_INUSE);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(4500));
  EXPECT_EQ(d->fileLockLevel, 0);
  EXPECT_EQ(d->lockBaseLevel, 0);
  // A LockBase that failed must not be paired with an UnlockBase: no level was raised, so there is
  // nothing to undo.
  EXPECT_EQ(area->ops->UnlockBase(area), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_NEEDLOCK);
  EXPECT_EQ(area->ops->EraseMsg(area, 1), -1);
  EXPECT_EQ(zbapiLastError, ZB_ERR_INUSE);
  EXPECT_EQ(d->fileLockLevel, 0);
  EXPECT_EQ(d->fHaveExclusive, 0);
  EXPECT_EQ(area->ops->NumberOfUid(area, area->ops->UidOfNumber(area, 1), 0), 0u);
  EXPECT_EQ(zbapiLastError, ZB_ERR_INUSE);
  EXPECT_EQ(d->fileLockLevel, 0);

  close(release[1]);
  int status = 0;
  // The child has to be gone before the next LockBase, as its lock lasts until it exits.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(held[0]);
  ASSERT_EQ(area->ops->LockBase(area), 0);
  // A second descriptor in the same process shows whether the region is really locked, which a
  // return of 0 from LockBase alone would not prove. This needs locks that conflict between
  // separately opened descriptors, not just between processes.
  int probe = open((base + ".sqd").c_str(), O_RDWR);
  ASSERT_GE(probe, 0);
  EXPECT_NE(lockRegion(probe, 0, 1), 0) << "the region must be held now";
  EXPECT_EQ(area->ops->UnlockBase(area), 0);
  EXPECT_EQ(lockRegion(probe, 0, 1), 0);
  unlockRegion(probe, 0, 1);
  close(probe);
  EXPECT_EQ(area->count, 1u);
  EXPECT_EQ(readText(area, 1), "one");
  EXPECT_EQ(area->ops->ShutArea(area), 0);
}

}  // namespace
