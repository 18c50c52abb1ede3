// The one process-wide log: level keys choose what goes to the log file and what
// is echoed to standard output; without an open log every message goes to stdout.
#pragma once
#include <cstdio>

struct LogState {
  char *fileKeys;
  char *screenKeys;
  char *appName;
  FILE *file;
  unsigned char open;
  int echo;
};

void logConfigureRaw(const char *directory, int echo, const char *fileKeys, const char *screenKeys);
void logConfigure(const char *directory, int echo, const char *fileKeys, const char *screenKeys);
void logSetTimeFormat(const char *format);
LogState *logStart(const char *fileName, const char *appName);
void logWrite(char key, const char *format, ...) __attribute__((format(printf, 2, 3)));
void logStop();
