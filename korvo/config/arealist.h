// Area lists of other programs: the AreaFile dispatcher and the areas.bbs and squish.cfg
// readers. The binary and Veldra readers are declared here for the dispatcher, and the
// pieces every list reader shares.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct AreaRec;

enum AreaListType : int {
  AREALIST_AREAS_BBS = 0,
  AREALIST_FASTECHO = 1,
  AREALIST_SQUISH = 2,
  AREALIST_GECHO = 3,
  AREALIST_VELDRA = 4,
};

// The list an AreaFile line named without a file, read at the end of loading.
extern int deferred_area_list;  // -1 when none
void read_area_file(char *value);
// Reads a list of the given type at once; a null name takes the list's default.
void read_area_list(int type, const char *name);
// Both return 0 when the file cannot be opened.
int read_areas_bbs(const char *name);
int read_squish_cfg(const char *name);
int read_fastecho_cfg(const char *name);
int read_gecho_files(const char *name);
int read_veldra_config(const char *mode);

// Ends the reader with status 255 unless a primary address and a user name are defined:
// every area of a list or an area line takes them.
void require_address_and_name();
// Enters an area read from a list with the AreaFile letters applied; its strings are
// freed when the table refuses it. True when it was appended as a new record.
bool commit_list_area(AreaRec &area);

// Fixed text fields need not hold a NUL; the copy stops at the field's width.
template <size_t N>
void list_fixed_text(char (&out)[N], const unsigned char *field) {
  size_t n = 0;
  while (n < N - 1 && field[n]) n++;
  std::memcpy(out, field, n);
  out[n] = '\0';
}
inline bool list_read_exact(unsigned char *buffer, size_t size, std::FILE *file) {
  return std::fread(buffer, 1, size, file) == size;
}
