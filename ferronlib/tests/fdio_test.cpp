// Whole transfers: what lands where, and that the end of a file or a descriptor that takes
// nothing is a failure rather than a short success.
#include "ferronlib/fdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#include "testsupport/scratch.h"

// Checks the transfer helpers on a scratch file, a pipe without a reader and an invalid
// descriptor.
TEST(FdIo, PositionedTransfersLeaveTheFilePositionAndFailPastTheEnd) {
  TempDir dir;
  int fd = ::open(dir.write("f", "0123456789").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(writeFullAt(fd, "ab", 2, 8));
  char buf[12];
  ASSERT_TRUE(readFullAt(fd, buf, 4, 6));
  EXPECT_EQ(std::string(buf, 4), "67ab");
  EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << "the positioned calls moved the file position";
  EXPECT_FALSE(readFullAt(fd, buf, 4, 8)) << "two bytes left must not pass as four";

  // The position is still 0, so this reads all ten bytes and stops at the end. There the next read
  // fails and the write appends.
  ASSERT_TRUE(readFull(fd, buf, 10));
  EXPECT_EQ(std::string(buf, 10), "01234567ab");
  EXPECT_FALSE(readFull(fd, buf, 1)) << "at the end of the file";
  ASSERT_TRUE(writeFull(fd, "XY", 2));
  ASSERT_TRUE(readFullAt(fd, buf, 12, 0));
  EXPECT_EQ(std::string(buf, 12), "01234567abXY");
  ::close(fd);
}

TEST(FdIo, WritesThatCannotLandFailWithAnErrno) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // By default SIGPIPE would kill the test process before writeFull could return. Ignoring it
  // turns the write into an EPIPE error; the previous handler is restored below.
  void (*was)(int) = std::signal(SIGPIPE, SIG_IGN);
  errno = 0;
  EXPECT_FALSE(writeFull(fds[1], "x", 1));
  EXPECT_EQ(errno, EPIPE);
  std::signal(SIGPIPE, was);
  ::close(fds[1]);

  errno = 0;
  EXPECT_FALSE(readFull(-1, nullptr, 1));
  EXPECT_EQ(errno, EBADF);
  EXPECT_TRUE(writeFull(-1, "", 0)) << "nothing to write is done at once";
}
