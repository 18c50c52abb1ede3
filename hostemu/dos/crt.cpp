// The DOS compiler's C-runtime services that the DOS build calls, on Linux: the clock, the
// keyboard test, one drive C: standing for "/", directory search with DOS rules, the current
// directory, console text shown as glyphs, and the command processor run with the terminal
// handed over.
#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "hostemu/cp437.h"
#include "hostemu/dos/dos.h"
#include "hostemu/dos/machine.h"
#include "hostemu/host.h"

extern char **environ;

namespace {

constexpr unsigned DRIVE_C = 3;

// Paths of the DOS build may carry a drive and backslashes.
std::string linux_path(const char *path) {
  if (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') path += 2;
  std::string out(path);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

bool match_from(const char *p, const char *n) {
  for (; *p; ++p, ++n) {
    if (*p == '*') {
      while (p[1] == '*') ++p;
      if (!p[1]) return true;
      for (const char *t = n; *t; ++t)
        if (match_from(p + 1, t)) return true;
      return match_from(p + 1, n + std::strlen(n));
    }
    if (!*n) return false;
    if (*p != '?' && std::toupper(static_cast<unsigned char>(*p)) !=
                         std::toupper(static_cast<unsigned char>(*n)))
      return false;
  }
  return *n == 0;
}

uint16_t dos_date(const struct tm &tm) {
  if (tm.tm_year < 80) return (0 << 9) | (1 << 5) | 1;
  int year = std::min(tm.tm_year - 80, 127);
  return static_cast<uint16_t>(year << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

uint16_t dos_time(const struct tm &tm) {
  return static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// Fills the block from the entry when the DOS attribute rule lets it through: normal files
// always, hidden and directory entries only when the mask asks for them.
bool take_entry(DosFind *f, const std::string &name) {
  std::string full = (f->dir.empty() ? std::string(".") : f->dir) + "/" + name;
  struct stat st {};
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) attr |= 0x10;
  else if (S_ISREG(st.st_mode)) attr |= 0x20;
  else attr |= 0x04;  // devices, sockets and pipes: what DOS would call system entries
  if (name[0] == '.' && name != "." && name != "..") attr |= 0x02;
  if (access(full.c_str(), W_OK) != 0) attr |= 0x01;
  if ((attr & 0x16) & ~f->want) return false;
  struct tm tm {};
  localtime_r(&st.st_mtime, &tm);
  f->attrib = attr;
  f->wr_date = dos_date(tm);
  f->wr_time = dos_time(tm);
  f->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  std::memcpy(f->name, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

bool dos_wild_match(const char *pattern, const char *name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  if (match_from(pattern, name)) return true;
  // "NAME.*" takes "NAME" too, as the DOS 8.3 match does for a name without extension.
  size_t len = std::strlen(pattern);
  if (len >= 2 && pattern[len - 1] == '*' && pattern[len - 2] == '.' && !std::strchr(name, '.')) {
    std::string stem(pattern, len - 2);
    return match_from(stem.c_str(), name);
  }
  return false;
}

void dos_gettime(DosTime *t) {
  DosRegs r{};
  r.ax = 0x2C00;
  dos_int(0x21, r);
  *t = DosTime{reg_hi(r.cx), reg_lo(r.cx), reg_hi(r.dx), reg_lo(r.dx)};
}

int dos_kbhit() {
  DosRegs r{};
  r.ax = 0x0100;
  dos_int(0x16, r);
  return (r.flags & DOS_ZERO) ? 0 : 1;
}

void dos_setdrive(unsigned drive, unsigned *total) {
  DosRegs r{};
  r.ax = 0x0E00;
  set_lo(r.dx, static_cast<uint8_t>(drive - 1));
  dos_int(0x21, r);
  if (total) *total = reg_lo(r.ax);
}

void dos_getdrive(unsigned *drive) {
  DosRegs r{};
  r.ax = 0x1900;
  dos_int(0x21, r);
  *drive = reg_lo(r.ax) + 1u;
  (void)DRIVE_C;
}

int dos_chdir(const char *path) {
  if (!path) return -1;
  std::string p = linux_path(path);
  return ::chdir(p.c_str());
}

char *dos_getcwd(char *buf, size_t size) { return ::getcwd(buf, size); }

int dos_findfirst(const char *pattern, unsigned attrib, DosFind *f) {
  if (!pattern) return -1;
  std::string p = linux_path(pattern);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : p.substr(0, slash);
  if (slash == 0) dir = "/";
  std::string wild = slash == std::string::npos ? p : p.substr(slash + 1);
  DIR *d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return -1;
  std::vector<std::string> names;
  bool root = dir == "/";
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 255) continue;  // a name the find block cannot hold is not offered
    if (root && (name == "." || name == "..")) continue;
    if (dos_wild_match(wild.c_str(), name.c_str())) names.push_back(std::move(name));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  DosFind scan;
  scan.dir = dir;
  scan.names = std::move(names);
  scan.want = attrib;
  // The caller's block keeps its old contents until an entry is found.
  for (size_t i = 0; i < scan.names.size(); ++i) {
    if (take_entry(&scan, scan.names[i])) {
      scan.next = i + 1;
      *f = std::move(scan);
      return 0;
    }
  }
  return -1;
}

int dos_findnext(DosFind *f) {
  while (f->next < f->names.size()) {
    DosFind copy_out;
    copy_out.dir = f->dir;
    copy_out.want = f->want;
    const std::string &name = f->names[f->next++];
    if (take_entry(&copy_out, name)) {
      f->attrib = copy_out.attrib;
      f->wr_date = copy_out.wr_date;
      f->wr_time = copy_out.wr_time;
      f->size = copy_out.size;
      std::memcpy(f->name, copy_out.name, sizeof f->name);
      return 0;
    }
  }
  return -1;
}

void dos_print_glyphs(const char *text, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) out += cp437_utf8(static_cast<uint8_t>(text[i]));
  std::fwrite(out.data(), 1, out.size(), stdout);
}

int dos_system(const char *command) {
  const char *shell = std::getenv("COMSPEC");
  if (!shell || !*shell) shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(shell));
  if (command && *command) {
    argv.push_back(const_cast<char *>("-c"));
    argv.push_back(const_cast<char *>(command));
  }
  argv.push_back(nullptr);

  const HostConsole *host = host_current();
  bool had_screen = dos_host_is_open();
  if (had_screen) {
    dos_flush();
    host->suspend();
  }
  pid_t pid;
  int rc = posix_spawnp(&pid, shell, nullptr, nullptr, argv.data(), environ);
  int result = -1;
  if (rc == 0) {
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid && WIFEXITED(status)) result = WEXITSTATUS(status);
  }
  if (had_screen) {
    host->resume();
    dos_flush();
  }
  return result;
}
