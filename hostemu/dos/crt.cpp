// The DOS compiler's C-runtime services that the DOS build calls, on Linux: the clock, the
// keyboard test, one drive C: standing for "/", directory search with DOS rules, the current
// directory, console text shown as glyphs, and the command processor run with the terminal
// handed over.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ferronlib/dospath.h"
#include "hostemu/cp437.h"
#include "hostemu/dos/dos.h"
#include "hostemu/dos/machine.h"

namespace {

void fill(DosFind *f, const HostFindEntry &e) {
  f->attrib = e.attrib;
  f->wr_date = e.date;
  f->wr_time = e.time;
  f->size = e.size;
  std::memcpy(f->name, e.name.c_str(), e.name.size() + 1);
}

}  // namespace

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
}

int dos_chdir(const char *path) {
  if (!path) return -1;
  return ::chdir(hostPath(path).c_str());
}

char *dos_getcwd(char *buf, size_t size) { return ::getcwd(buf, size); }

int dos_findfirst(const char *pattern, unsigned attrib, DosFind *f) {
  HostFindEntry e;
  if (host_find_first(pattern, attrib, &f->search, &e) != HOST_FOUND) return -1;
  fill(f, e);
  return 0;
}

int dos_findnext(DosFind *f) {
  HostFindEntry e;
  if (!host_find_next(&f->search, &e)) return -1;
  fill(f, e);
  return 0;
}

void dos_print_glyphs(const char *text, size_t length) { cp437_print(text, length); }

int dos_system(const char *command) {
  return host_system(command, dos_host_is_open() ? dos_flush : nullptr);
}
