// routix tests: the in-memory files, message capture and the shared fixture.
#include "nodelist/routix/tests/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "testsupport/files.h"

namespace rtxtest {

// Serves the reader's files from one map and collects its messages in memory, so that tests need
// no files on disk beyond the fixture data. The Session constructor ties a Routix to both; load
// stores the configuration in the map and reads it, and generate goes on to adjust and write.
// Entries stay in the map from test to test until they are overwritten or loadFixtureFiles clears
// it.
std::map<std::string, std::string> &files() {
  static std::map<std::string, std::string> m;
  return m;
}

namespace {

routix::ReadStatus memRead(const std::string &name, std::string &raw, bool) {
  auto it = files().find(name);
  if (it == files().end()) return routix::ReadStatus::NotOpened;
  raw = it->second;
  return routix::ReadStatus::Ok;
}

bool memExpand(const std::string &pattern, std::string &found) {
  // Enough for the tests: a trailing "*" after a fixed start.
  std::string start = pattern.substr(0, pattern.find_first_of("?*"));
  bool any = false;
  for (const auto &[name, text] : files())
    if (name.compare(0, start.size(), start) == 0) found = name, any = true;  // map order: the greatest wins
  return any;
}

}  // namespace

const routix::RoutixIo memIo = {
    .readFile = memRead,
    .expandPattern = memExpand,
};

Session::Session() {
  r.io = &memIo;
  r.err = open_memstream(&buf, &len);
}

Session::~Session() {
  // Closing comes before free: it flushes what is left and may still move buf, which is ours to
  // release afterwards.
  std::fclose(r.err);
  std::free(buf);
}

std::string Session::messages() {
  // buf and len are only up to date after a flush or a close.
  std::fflush(r.err);
  return std::string(buf, len);
}

int Session::load(const std::string &text) {
  files()["test.cfg"] = text;
  return routix::loadConfig(r, "test.cfg");
}

int Session::generate(const std::string &text, time_t now) {
  int st = load(text);
  if (st) return st;
  routix::adjustRoutes(r);
  // Readings that succeed without giving a destination still end in 1, and nothing is written.
  if (!r.haveDest) return 1;
  routix::writeRouting(r, now);
  return 0;
}

std::string readSource(const std::string &relative) {
  return slurp(std::string(FTN_SOURCE_DIR) + "/nodelist/routix/tests/" + relative);
}

std::string fixtureConfig(const std::string &routeType) {
  std::string cfg = readSource("data/fixture.cfg");
  size_t at = cfg.find("RouteType ");
  // The fixture must have a RouteType line with a line end: if end were npos, the last substr
  // would throw.
  size_t end = cfg.find('\n', at);
  return cfg.substr(0, at) + "RouteType " + routeType + cfg.substr(end);
}

void loadFixtureFiles() {
  files().clear();
  files()["routes.txt"] = readSource("data/routes.txt");
  files()["trust.txt"] = readSource("data/trust.txt");
  files()["nodelist.253"] = readSource("data/nodelist.253");
  files()["dest.cfg"] = readSource("data/dest.cfg");
}

}  // namespace rtxtest
