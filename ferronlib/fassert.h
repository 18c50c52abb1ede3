// Assertions that stay on in every build: a programming error stops the program
// with the asserted expression, the source, the line and the function.
#pragma once

[[noreturn]] void ferronAssertFail(const char *expr, const char *file, unsigned line, const char *func);

#define FERRON_ASSERT(expr) \
  ((expr) ? (void)0 : ferronAssertFail(#expr, __FILE_NAME__, __LINE__, __func__))
