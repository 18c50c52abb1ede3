// Heap strings grown in place through the address of their holder.
#pragma once
#include <cstddef>

char *growString(char **holder, size_t n);
char *appendString(char **holder, const char *text);
char *assignString(char **holder, const char *text);
// The list of texts ends with a null pointer.
char *appendStrings(char **holder, ...);
// Appends at most 1024 formatted characters; a longer text aborts the program.
int xscatprintf(char **holder, const char *format, ...) __attribute__((format(printf, 2, 3)));
