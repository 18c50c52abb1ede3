// The console test program on the terminal.
#include "korvo/platform/tests/contest_app.h"

int main() { return contest_run(); }
