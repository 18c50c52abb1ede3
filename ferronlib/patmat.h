// The family's wildcard matcher: ? * # [set] [!set] and \ escapes over a whole string.
#pragma once

int xpatmat(const char *string, const char *pattern, int ignoreCase);
