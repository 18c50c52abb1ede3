// Directory searches and the command processor, shared by the emulated machines.
#include "hostemu/hostfs.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "ferronlib/dirscan.h"
#include "ferronlib/dosdate.h"
#include "ferronlib/dospath.h"
#include "hostemu/host.h"

// Handed to posix_spawnp in host_system(), so the child runs with this program's environment.
extern char **environ;

namespace {

constexpr size_t NAME_MAX_DOS = 255;

// Fills the entry only after the name has passed both tests; a name deleted since the directory
// was read fails the first and is skipped.
bool take_entry(const HostFind &scan, const std::string &name, HostFindEntry *entry) {
  std::string full = (scan.dir.empty() ? std::string(".") : scan.dir) + "/" + name;
  struct stat st {};
  // stat follows a symbolic link, so a link to a directory counts as one; lstat still finds a link
  // whose target is gone.
  if (stat(full.c_str(), &st) != 0 && lstat(full.c_str(), &st) != 0) return false;
  uint8_t attr = dosAttributesOf(name.c_str(), st.st_mode);
  if (!dosFindQualifies(attr, static_cast<int>(scan.mask))) return false;
  entry->attrib = attr;
  localDosStamp(st.st_mtime, &entry->date, &entry->time);
  // The DOS size field has 32 bits, so a 5 GiB file is reported as 0xFFFFFFFF instead of wrapping
  // round to 1 GiB.
  entry->size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
  entry->name = name;
  return true;
}

}  // namespace

HostFindResult host_find_first(const char *pattern, unsigned mask, HostFind *scan,
                               HostFindEntry *entry) {
  if (!pattern) return HOST_NO_MATCH;
  std::string p = hostPath(pattern);
  size_t slash = p.rfind('/');
  HostFind found;
  found.dir = slash == std::string::npos ? std::string() : p.substr(0, slash);
  // For "/x*" the slash is at 0 and the part before it is empty, which would otherwise mean the
  // current directory.
  if (slash == 0) found.dir = "/";
  std::string wild = slash == std::string::npos ? p : p.substr(slash + 1);
  found.mask = mask;
  DIR *d = opendir(found.dir.empty() ? "." : found.dir.c_str());
  if (!d) return HOST_NO_DIRECTORY;
  bool root = found.dir == "/";
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > NAME_MAX_DOS) continue;
    if (root && (name == "." || name == "..")) continue;
    if (dosNameMatch(wild.c_str(), name.c_str())) found.names.push_back(std::move(name));
  }
  closedir(d);
  // readdir promises no order; sorting makes repeated searches give the same sequence.
  std::sort(found.names.begin(), found.names.end());
  HostFindEntry first;
  // Names may match the pattern and still all fail the attribute mask, which also counts as no
  // match.
  if (!host_find_next(&found, &first)) return HOST_NO_MATCH;
  *scan = std::move(found);
  *entry = std::move(first);
  return HOST_FOUND;
}

bool host_find_next(HostFind *scan, HostFindEntry *entry) {
  while (scan->next < scan->names.size()) {
    // The index moves on before the name is tested, so a rejected name is not tried again.
    if (take_entry(*scan, scan->names[scan->next++], entry)) return true;
  }
  return false;
}

int host_system(const char *command, void (*show_screen)()) {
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

  const HostConsole *host = show_screen ? host_current() : nullptr;
  if (host) {
    show_screen();
    host->suspend();
  }
  pid_t pid;
  // posix_spawnp returns its error number directly and looks the shell up in PATH when its name
  // has no slash.
  int rc = posix_spawnp(&pid, shell, nullptr, nullptr, argv.data(), environ);
  int result = -1;
  if (rc == 0) {
    int status = 0;
    pid_t done;
    // A signal handled here can interrupt the wait; without the retry the exit status would be
    // lost and the child left unreaped.
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done == pid && WIFEXITED(status)) result = WEXITSTATUS(status);
  }
  // Runs even when the child could not start, because the terminal was already given up above.
  if (host) {
    host->resume();
    show_screen();
  }
  return result;
}
