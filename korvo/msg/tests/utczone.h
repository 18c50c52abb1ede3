// Tests that print local times run in UTC and give the process its zone back afterwards.
#pragma once
#include <cstdlib>
#include <ctime>
#include <string>

class UtcZone {
 public:
  UtcZone() {
    if (const char *tz = std::getenv("TZ")) {
      had_ = true;
      old_ = tz;
    }
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  UtcZone(const UtcZone &) = delete;
  UtcZone &operator=(const UtcZone &) = delete;

 private:
  bool had_ = false;
  std::string old_;
};
