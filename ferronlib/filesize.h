// Setting the size of an open file without moving its position.
#pragma once
#include <cstdint>

int resizeOpenFile(int handle, int64_t size);
