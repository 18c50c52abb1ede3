// Area lists of other programs: the AreaFile dispatcher and the areas.bbs and squish.cfg
// readers. The binary and Veldra readers are declared here for the dispatcher.
#pragma once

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
