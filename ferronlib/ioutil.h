// File and process helpers of the configuration programs: little-endian stream
// input and output, paths, file copy and move, command runs, lock files, templates.
#pragma once
#include <cstddef>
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

// Splits commandLine at white space (no quoting) and runs it, searched along PATH,
// without a shell. Returns the exit code; 255 when nothing could be started; 128 +
// the signal number when the program was ended by a signal.
int spawn_command(const char *commandLine);
// The same for an argument vector (null-terminated) whose words are never re-split.
int spawn_command_argv(const char *const *argv);
int takeLockFile(const char *path, int tries);
int dropLockFile(const char *path, int descriptor);

// Text form: the template with "$f", "$a" and "$p" replaced, cut to fit outSize bytes
// (NUL included). Fit for showing; to run it use expandCommandTemplateArgs, because a
// value holding blanks would fall apart when this text is split again.
char *expandCommandTemplate(char *out, size_t outSize, const char *templ, const char *archive,
                            const char *file, const char *directory);
// Argument-vector form: the template split into words at white space first, each word
// then expanded, so every substituted value stays inside one argument. The result is
// one heap block (pointers, a null, then the texts) released with one free().
char **expandCommandTemplateArgs(const char *templ, const char *archive, const char *file,
                                 const char *directory);
