// Millisecond sleeping and timing.
#pragma once
#include <cstdint>

struct MsTimer {
  uint32_t seconds;
  uint32_t milliseconds;
};

void sleepMs(unsigned milliseconds);
void msTimerStart(MsTimer *timer);
int msTimerElapsed(const MsTimer *timer);
