// Test fixtures of the nodelist tools: generated nodelists and nodediffs in real syntax
// (CR LF, ^Z), an independent bitwise CRC, and running the programs.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/files.h"
#include "testsupport/scratch.h"

namespace lstfix {

// The CRC bit by bit, straight from the polynomial, as an oracle for the table forms.
inline uint16_t crcRef(const std::string &bytes, uint16_t crc = 0) {
  for (unsigned char c : bytes) {
    crc ^= static_cast<uint16_t>(c << 8);
    for (int i = 0; i < 8; ++i)
      crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

inline std::string join(const std::vector<std::string> &lines) {
  std::string out;
  for (const auto &l : lines) out += l + "\r\n";
  return out;
}

inline std::string headerLine(int day, uint16_t crc) {
  char buf[128];
  std::snprintf(buf, sizeof buf,
                ";A FidoNet Nodelist for Friday, September 17, 2026 -- Day number %03d : %05u",
                day, crc);
  return buf;
}

// The whole file: the header with the body's CRC, the body, ^Z.
inline std::string listFile(int day, const std::vector<std::string> &body) {
  std::string text = join(body);
  return headerLine(day, crcRef(text)) + "\r\n" + text + "\x1a";
}

// Body lines in nodelist syntax: comments, then zones, regions, hosts, hubs and nodes.
inline std::vector<std::string> makeBody(size_t lines, unsigned seed) {
  std::mt19937 rng(seed);
  auto rnd = [&rng](unsigned n) { return static_cast<unsigned>(rng() % n); };
  std::vector<std::string> body = {";S", ";S  Nodelist of a test network", ";S"};
  static const char *kinds[] = {"", "", "", "", "", "", "Pvt", "Hold", "Down", "Hub"};
  int zone = 1, net = 100, node = 0;
  char buf[160];
  while (body.size() < lines) {
    unsigned r = rnd(1000);
    if (r == 0) {
      ++zone;
      std::snprintf(buf, sizeof buf, "Zone,%d,Zone_%d,Somewhere,Coordinator,1-%03d-000-0000,300,CM",
                    zone, zone, zone);
      node = 0;
    } else if (r < 15) {
      ++net;
      std::snprintf(buf, sizeof buf, "Host,%d,Net_%d,City_%u,Host_Sysop,7-095-%03u-%04u,33600,CM,XA",
                    net, net, rnd(97), rnd(1000), rnd(10000));
      node = 0;
    } else {
      const char *kind = kinds[rnd(10)];
      ++node;
      unsigned station = rnd(100000), city = rnd(97), sysop = rnd(5000), a = rnd(1000),
               b = rnd(10000);
      std::snprintf(buf, sizeof buf, "%s,%d,Station_%u,City_%u,Sysop_%u,7-095-%03u-%04u,%s,%s",
                    kind, node, station, city, sysop, a, b, rnd(2) ? "33600" : "9600",
                    rnd(3) ? "CM,XA,V34,IBN" : "MO,XX");
    }
    body.push_back(buf);
  }
  return body;
}

struct DiffPair {
  std::string oldList;  // file bytes
  std::string diff;     // file bytes, ending in ^Z
  std::string newList;  // the expected result, ending in ^Z
  int commands = 0;
};

// A random edit script over the old body: runs of copies, deletions and additions, with the
// header replaced by D1 A1 as real nodediffs do.
inline DiffPair makeDiff(int oldDay, int newDay, const std::vector<std::string> &body,
                         unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> newBody;
  std::vector<std::string> cmds;
  size_t i = 0;
  unsigned serial = 0;
  while (i < body.size()) {
    unsigned r = rng() % 10;
    size_t run = 1 + rng() % (r < 6 ? 200 : 4);
    if (r < 6) {
      run = std::min(run, body.size() - i);
      cmds.push_back("C" + std::to_string(run));
      for (size_t k = 0; k < run; ++k) newBody.push_back(body[i + k]);
      i += run;
    } else if (r < 8) {
      run = std::min(run, body.size() - i);
      cmds.push_back("D" + std::to_string(run));
      i += run;
    } else {
      cmds.push_back("A" + std::to_string(run));
      for (size_t k = 0; k < run; ++k) {
        std::string line = ",9" + std::to_string(++serial) + ",New_Station_" +
                           std::to_string(rng() % 100000) + ",New_City,New_Sysop,-Unpublished-,300,CM";
        cmds.push_back(line);
        newBody.push_back(line);
      }
    }
  }
  DiffPair pair;
  pair.oldList = listFile(oldDay, body);
  std::string newText = join(newBody);
  std::string newHeader = headerLine(newDay, crcRef(newText));
  pair.newList = newHeader + "\r\n" + newText + "\x1a";
  std::string oldHeader = pair.oldList.substr(0, pair.oldList.find("\r\n"));
  pair.diff = oldHeader + "\r\nD1\r\nA1\r\n" + newHeader + "\r\n" + join(cmds) + "\x1a";
  pair.commands = static_cast<int>(cmds.size());
  return pair;
}

inline bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

struct RunResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

// Runs a program with its output captured; fileSizeLimit (when not 0) stands for a full disk:
// a write past it raises SIGXFSZ, which the program must ignore to see the write fail.
inline RunResult run(const std::string &dir, const std::vector<std::string> &args,
                     rlim_t fileSizeLimit = 0) {
  std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    int o = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_DFL);
      struct rlimit rl{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    std::vector<char *> argv;
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  RunResult result;
  int st = 0;
  if (pid > 0 && ::waitpid(pid, &st, 0) == pid && WIFEXITED(st)) result.status = WEXITSTATUS(st);
  result.out = slurp(outPath);
  result.err = slurp(errPath);
  ::unlink(outPath.c_str());
  ::unlink(errPath.c_str());
  return result;
}

inline std::string bin(const char *name) { return std::string(FTN_BIN_DIR) + "/" + name; }

// The names in a folder, but for the captured output.
inline std::vector<std::string> listDir(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir)) {
    std::string n = e.path().filename().string();
    if (n != ".stdout" && n != ".stderr") names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace lstfix
