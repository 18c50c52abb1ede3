// The platform operations of the OS/2 layer on files, drives and directories, for its table
// in console.cpp.
#pragma once
#include "korvo/platform/platform.h"

int os2_list_dir_first(const char *pattern, int attributes, FindRecord *rec);
int os2_list_dir_next(FindRecord *rec);
int os2_drive_select(int drive);
int os2_drive_current();
char *os2_drive_list();
int os2_change_dir(const char *path);
int os2_cwd_query(char *buffer, int size);
