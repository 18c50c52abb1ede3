// File and process helpers of the configuration programs: little-endian stream
// input and output, paths, file copy and move, command runs, lock files, templates.
#pragma once
#include <cstdio>

int readWordLE(FILE *stream);
int writeWordLE(FILE *stream, int value);
int readZString(char *buffer, int size, FILE *stream, const char *skipSet);

char *substituteHome(char *path);
char *baseNameDos(const char *path);
char *baseNameAny(const char *path);
char *dirPartOf(const char *path);

int copy_file(const char *from, const char *to, int overwrite);
int relocate_file(const char *from, const char *to, int overwrite);
int decimalAsOctal(int value);

int spawn_command(const char *commandLine);
int takeLockFile(const char *path, int tries);
int dropLockFile(const char *path, int descriptor);

char *expandCommandTemplate(char *out, const char *templ, const char *archive, const char *file,
                            const char *directory);
