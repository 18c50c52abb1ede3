// Setting the size of an open file without moving its position.
#pragma once
#include <cstdint>

// Through the installed file-system forms (fsops.h). The Linux form returns 0, or -1
// when the file could not be given that size (errno tells why).
int resizeOpenFile(int handle, int64_t size);
