// What both builds of the reader do once their main has chosen the build (words, host,
// platform table): the command line, the whole configuration load and the -I report. The
// full-screen reader takes its place when its screens are built.
#pragma once

int reader_startup(int argc, char **argv);
