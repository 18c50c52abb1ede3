// What every emulated machine's C runtime and kernel make of the Linux file system: one
// drive C: standing for "/", directory searches by the DOS rules, and the command
// processor run with the terminal handed over.
#pragma once
#include <cstdint>
#include <string>
#include <vector>


// One entry a search found, in DOS form.
struct HostFindEntry {
  uint8_t attrib = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
  std::string name;
};

// One directory search: the names that match, in byte order, taken one by one under the
// attribute mask. Names longer than 255 characters are never offered.
struct HostFind {
  std::string dir;
  std::vector<std::string> names;
  size_t next = 0;
  unsigned mask = 0;
};
// Starts a search; the search and the entry keep what they held unless one is found.
enum HostFindResult { HOST_FOUND, HOST_NO_MATCH, HOST_NO_DIRECTORY };
HostFindResult host_find_first(const char *pattern, unsigned mask, HostFind *scan,
                               HostFindEntry *entry);
// The next entry of the search; false at its end.
bool host_find_next(HostFind *scan, HostFindEntry *entry);

// Runs a command through the command processor ($COMSPEC, else $SHELL, else /bin/sh), an
// empty or null command the processor alone. With a screen (its show function, which
// presents the emulated screen on the host) the terminal is handed to the child and taken
// back afterwards, the screen shown before and after. Returns the exit status, -1 when it
// could not start or ended by a signal.
int host_system(const char *command, void (*show_screen)());
