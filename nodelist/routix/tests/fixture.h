// routix tests: an in-memory file table for the configuration reader, captured messages, and
// the shared fixture every golden output is made from.
#pragma once

#include <map>
#include <string>

#include "nodelist/routix/routix.h"

namespace rtxtest {

// Files the in-memory io serves; tests fill it and clear it.
std::map<std::string, std::string> &files();
extern const routix::RoutixIo memIo;

// A Routix on the in-memory files whose messages land in a string.
struct Session {
  routix::Routix r;
  char *buf = nullptr;
  size_t len = 0;
  Session();
  ~Session();
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;
  std::string messages();
  // The six readings over text; the exit status they give.
  int load(const std::string &text);
  // load, adjust and write; the exit status of the readings.
  int generate(const std::string &text, time_t now = 0);
};

std::string readSource(const std::string &relative);  // below nodelist/routix/tests/
std::string fixtureConfig(const std::string &routeType);
void loadFixtureFiles();

}  // namespace rtxtest
