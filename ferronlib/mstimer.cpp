// Millisecond sleeping and timing. Only differences of the timer are observable, so
// it runs on the monotonic clock: a change of the wall clock cannot bend a time-out.
#include "ferronlib/mstimer.h"

#include <cerrno>
#include <ctime>

void sleepMs(unsigned milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void msTimerStart(MsTimer *timer) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  timer->seconds = static_cast<uint32_t>(now.tv_sec);
  timer->milliseconds = static_cast<uint32_t>(now.tv_nsec / 1000000L);
}

int msTimerElapsed(const MsTimer *timer) {
  MsTimer now;
  msTimerStart(&now);
  int64_t elapsed = (static_cast<int64_t>(now.seconds) - timer->seconds) * 1000 +
                    static_cast<int64_t>(now.milliseconds) - timer->milliseconds;
  return static_cast<int>(elapsed);
}
