// The reader's start-up and its opening of one large area:
// - loading a configuration of 1,000 and 10,000 areas (Squish and JAM, 10 messages each,
//   lastread files present) and the start-up scan of every area, against reading the
//   configuration, index and lastread files as cat would;
// - opening a Squish or JAM area of 1,000 and of 100,000 messages at its lastread and
//   showing that message, which must not pass over every message;
// - opening the message list on a Squish area of 1,000 and of 100,000 messages, which
//   reads one screen of headers, not the area;
// - moving 1,000 and 10,000 marked messages from a Squish area to a JAM area in one
//   transfer, each copy read back before its original goes, which must grow linearly.
// After the benchmarks the ratios are printed with their goals.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "korvo/config/loadcfg.h"
#include "korvo/core/console.h"
#include "korvo/core/records.h"
#include "korvo/core/version.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "hostemu/memhost.h"
#include "korvo/platform/keys.h"
#include "korvo/platform/tests/machines.h"
#include "korvo/reader/display.h"
#include "korvo/reader/maint.h"
#include "korvo/reader/msglist.h"
#include "korvo/reader/startup.h"
#include "korvo/reader/state.h"
#include "korvo/ui/events.h"
#include "korvo/ui/window.h"
#include "testsupport/files.h"
#include "testsupport/scratch.h"
#include "zbase/zbase.h"

namespace {

using Clock = std::chrono::steady_clock;

std::map<std::string, double> seconds_of;  // best time of each named run

void note(const std::string &name, double s) {
  auto it = seconds_of.find(name);
  if (it == seconds_of.end() || s < it->second) seconds_of[name] = s;
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// A scratch directory that lasts as long as the program.
std::string scratch(const char *what) {
  static std::vector<std::unique_ptr<TempDir>> dirs;
  dirs.push_back(std::make_unique<TempDir>(std::string("korvo-bench-") + what + "-"));
  return dirs.back()->path();
}

// A base of count echomail messages written through the library.
void fill_base(const std::string &name, uint32_t type, int count) {
  AreaHandle *a = OpenAreaOfType(name.c_str(), AREAMODE_CREATE, type | AREATYPE_ECHO);
  if (!a) std::abort();
  const std::string ctrl = "\1MSGID: 2:5020/52 12345678\1PID: bench";
  const std::string text = "A line of echomail text.\rAnd a second one.\r--- bench\r * Origin: Bench (2:5020/52)\r";
  for (int i = 0; i < count; ++i) {
    MsgHeader h{};
    std::strcpy(h.from, "Sender Name");
    std::strcpy(h.to, "All");
    std::snprintf(h.subject, sizeof h.subject, "Message %d", i + 1);
    h.orig = {2, 5020, 52, 0, {}};
    h.dateWritten = h.dateArrived = {0x5865, 0x6A35};
    MsgHandle *m = a->ops->AccessMsg(a, MSGMODE_CREATE, MSGNUM_NEW);
    if (!m) std::abort();
    a->ops->WriteMsg(m, 0, &h, text.c_str(), static_cast<uint32_t>(text.size()),
                     static_cast<uint32_t>(text.size()), static_cast<uint32_t>(ctrl.size() + 1), ctrl.c_str());
    a->ops->ReleaseMsg(m);
  }
  a->ops->ShutArea(a);
}

// The reader's lastread file of a base: user 0 stands on the message with this unique id
// (the library numbers a new base's messages from 1).
void write_lastread(const std::string &base, uint32_t uid) {
  unsigned char raw[4];
  putLE32(raw, uid);
  if (!spit(base + ".sql", raw, sizeof raw)) std::abort();
}

struct Tree {
  std::string dir;
  std::vector<std::string> cat_files;  // the configuration, the index and lastread files
};

const Tree &tree_of(int areas) {
  static std::map<int, Tree> trees;
  auto it = trees.find(areas);
  if (it != trees.end()) return it->second;
  Tree t;
  t.dir = scratch("areas");
  std::string config = "Name \"Bench User\"\nAddress 2:5020/52\nScan\n";
  for (int i = 0; i < areas; ++i) {
    const bool jam = i % 2 == 1;
    const std::string base = t.dir + "/a" + std::to_string(i);
    fill_base(base, jam ? AREATYPE_JAM : AREATYPE_SQUISH, 10);
    write_lastread(base, 5);
    config += std::string(jam ? "Jam" : "Squish") + " e \"Area number " + std::to_string(i) + "\" " + base +
              " AREA." + std::to_string(i) + "\n";
    t.cat_files.push_back(base + (jam ? ".jdx" : ".sqi"));
    t.cat_files.push_back(base + ".sql");
  }
  const std::string cfg = t.dir + "/korvo.cfg";
  if (!spit(cfg, config)) std::abort();
  t.cat_files.insert(t.cat_files.begin(), cfg);
  return trees[areas] = t;
}

// The in-memory screen of 80 x 25 with the reader's layout.
void screen_up() {
  dos_test_machine(80, 25);
  win_reset();
  input_reset();
  main_window = nullptr;
  if (!check_screen_size()) std::abort();
  setup_reader_layout();
}

void screen_down() {
  close_screen();
  zone_pop();
}

void BM_StartupScan(benchmark::State &state) {
  const Tree &t = tree_of(static_cast<int>(state.range(0)));
  if (chdir(t.dir.c_str()) != 0) std::abort();
  for (auto _ : state) {
    free_configuration();
    screen_up();
    const auto start = Clock::now();
    {
      StdoutSilenced quiet;
      load_configuration("korvo.cfg", nullptr);
    }
    startup_scan(1);
    const double s = since(start);
    note("scan" + std::to_string(state.range(0)), s);
    state.SetIterationTime(s);
    if (!(area_table[reader_switches->word[SW_AREA_COUNT] - 1].flags2 & AREA2_SCANNED)) std::abort();
    screen_down();
  }
}

// cat itself, with every file on its command line and its output to the null device.
void BM_CatFiles(benchmark::State &state) {
  const Tree &t = tree_of(static_cast<int>(state.range(0)));
  std::vector<char *> argv = {const_cast<char *>("cat")};
  for (const std::string &name : t.cat_files) argv.push_back(const_cast<char *>(name.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    const auto start = Clock::now();
    pid_t pid;
    if (posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ) != 0) std::abort();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    const double s = since(start);
    note("cat" + std::to_string(state.range(0)), s);
    state.SetIterationTime(s);
  }
  posix_spawn_file_actions_destroy(&actions);
}

// The same files read in this process, a block at a time: what reading them costs without
// cat's own start and per-file work.
void BM_ReadFiles(benchmark::State &state) {
  const Tree &t = tree_of(static_cast<int>(state.range(0)));
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const auto start = Clock::now();
    size_t total = 0;
    for (const std::string &name : t.cat_files) {
      const int fd = open(name.c_str(), O_RDONLY);
      if (fd < 0) std::abort();
      ssize_t n;
      while ((n = read(fd, buffer.data(), buffer.size())) > 0) total += static_cast<size_t>(n);
      close(fd);
    }
    benchmark::DoNotOptimize(total);
    const double s = since(start);
    note("read" + std::to_string(state.range(0)), s);
    state.SetIterationTime(s);
  }
}

// Opening a large area at its lastread (the middle message) and showing that message.
void open_large(benchmark::State &state, int32_t base_type) {
  const int count = static_cast<int>(state.range(0));
  static std::map<std::pair<int32_t, int>, std::string> bases;
  std::string &base = bases[{base_type, count}];
  if (base.empty()) {
    base = scratch("large") + "/area";
    fill_base(base, base_type == BASE_JAM ? AREATYPE_JAM : AREATYPE_SQUISH, count);
    write_lastread(base, static_cast<uint32_t>(count / 2));
  }
  const std::string config_dir = std::filesystem::path(base).parent_path().string();
  if (chdir(config_dir.c_str()) != 0) std::abort();
  {
    if (!spit("korvo.cfg", std::string("Name \"Bench User\"\nAddress 2:5020/52\n") +
                               (base_type == BASE_JAM ? "Jam" : "Squish") + " e Large " + base + " LARGE\n"))
      std::abort();
    free_configuration();
    StdoutSilenced quiet;
    load_configuration("korvo.cfg", nullptr);
  }
  screen_up();
  for (auto _ : state) {
    const auto start = Clock::now();
    open_area(0, 0, 0);
    apply_area_identity();
    AreaRec *area = current_area();
    current_msg = read_message(static_cast<uint32_t>(area->current));
    draw_header_labels();
    draw_header(current_msg);
    draw_text_lines(current_msg ? current_msg->first_line : nullptr, TEXT_FIRST_ROW);
    const double s = since(start);
    if (!current_msg || area->current != count / 2) std::abort();
    current_msg = discard_message(current_msg);
    leave_current_area();
    note(std::string(base_type == BASE_JAM ? "jam" : "squish") + std::to_string(count), s);
    state.SetIterationTime(s);
  }
  screen_down();
}

void BM_OpenLargeSquish(benchmark::State &state) { open_large(state, BASE_SQUISH); }
void BM_OpenLargeJam(benchmark::State &state) { open_large(state, BASE_JAM); }

// A configuration of the areas (type, tag, base path) in the base's directory, loaded
// there.
void load_areas(const std::string &dir, const std::string &areas) {
  if (chdir(dir.c_str()) != 0) std::abort();
  if (!spit("korvo.cfg", "Name \"Bench User\"\nAddress 2:5020/52\n" + areas)) std::abort();
  free_configuration();
  StdoutSilenced quiet;
  load_configuration("korvo.cfg", nullptr);
}

// The message list opened on the area's first message and left with Esc at once.
void BM_OpenMessageList(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  static std::map<int, std::string> bases;
  std::string &base = bases[count];
  if (base.empty()) {
    base = scratch("list") + "/area";
    fill_base(base, AREATYPE_SQUISH, count);
  }
  load_areas(std::filesystem::path(base).parent_path().string(), "Squish e Large " + base + " LARGE\n");
  screen_up();
  open_area(0, 0, 0);
  for (auto _ : state) {
    current_area()->current = 1;
    memhost_keycode(KEY_ESC);
    const auto start = Clock::now();
    if (message_list() != 0) std::abort();
    const double s = since(start);
    note("list" + std::to_string(count), s);
    state.SetIterationTime(s);
  }
  leave_current_area();
  screen_down();
}

// Every message of a fresh Squish area moved to an empty JAM area, as the list's Alt-M
// does with all of them marked.
void BM_BulkMove(benchmark::State &state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = scratch("move");
    fill_base(dir + "/from", AREATYPE_SQUISH, count);
    load_areas(dir, "Squish e From " + dir + "/from FROM\nJam e To " + dir + "/to TO\n");
    screen_up();
    open_area(0, 0, 0);
    std::vector<uint32_t> positions(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) positions[static_cast<size_t>(i)] = static_cast<uint32_t>(i + 1);
    state.ResumeTiming();
    const auto start = Clock::now();
    const int moved = transfer_to_area(positions, 1, true, nullptr);
    const double s = since(start);
    if (moved != count || current_area()->count != 0) std::abort();
    note("move" + std::to_string(count), s);
    state.SetIterationTime(s);
    leave_current_area();
    screen_down();
  }
}

BENCHMARK(BM_CatFiles)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReadFiles)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupScan)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_OpenLargeSquish)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_OpenLargeJam)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_OpenMessageList)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_BulkMove)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void print_ratio(const char *what, const std::string &measured, const std::string &baseline,
                 const char *baseline_text, double factor, const char *goal) {
  if (!seconds_of.count(measured) || !seconds_of.count(baseline)) return;
  const double ratio = seconds_of[measured] / (seconds_of[baseline] * factor);
  if (goal)
    std::printf("%s: %.2fx %s (goal %s)\n", what, ratio, baseline_text, goal);
  else
    std::printf("%s: %.2fx %s\n", what, ratio, baseline_text);
}

}  // namespace

int main(int argc, char **argv) {
  ZbapiInfo info{};
  ZbapiStartup(&info);
  reader_version = make_reader_version();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  print_ratio("start-up with 10,000 areas, load and scan", "scan10000", "cat10000",
              "cat of its configuration, index and lastread files", 1, "<= 3x");
  print_ratio("start-up with 1,000 areas, load and scan", "scan1000", "cat1000",
              "cat of its configuration, index and lastread files", 1, "<= 3x");
  print_ratio("start-up with 10,000 areas, load and scan", "scan10000", "read10000",
              "reading those files in this process (the floor, no goal)", 1, nullptr);
  print_ratio("start-up per area, 10,000 areas", "scan10000", "scan1000", "1,000 areas", 10,
              "about 1x: linear");
  print_ratio("open and show a 100,000-message Squish area at its lastread", "squish100000", "squish1000",
              "1,000 messages", 1, "< 3x");
  print_ratio("open and show a 100,000-message JAM area at its lastread", "jam100000", "jam1000",
              "1,000 messages", 1, "< 3x");
  print_ratio("open the message list on 100,000 messages", "list100000", "list1000", "1,000 messages", 1,
              "< 3x");
  print_ratio("bulk move of 10,000 marked messages, Squish to JAM", "move10000", "move1000",
              "ten times 1,000 messages", 10, "about 1x: linear");
  ZbapiShutdown();
  return 0;
}
