// The reader's allocation wrappers: they never hand a failure back; an exhausted heap
// shuts the reader down through a hook and ends the process with a failing status.
#pragma once
#include <cstddef>

// Receives the complete report text of a fatal allocation failure. The reader's
// shutdown installs itself here (it closes the open area, restores the screen and
// prints the text); the default prints the text on standard output. The process ends
// with ALLOC_FAILURE_STATUS once the hook returns.
using AllocFailureHook = void (*)(const char *report);
AllocFailureHook set_alloc_failure_hook(AllocFailureHook hook);

// A failed run never ends with status 0; 255 is the reader's other fatal status.
constexpr int ALLOC_FAILURE_STATUS = 255;

void *checked_malloc(size_t size);
void *checked_calloc(size_t count, size_t size);
// A null block allocates size; size 0 frees the block and gives null.
void *checked_realloc(void *block, size_t size);
// Null gives null.
char *checked_strdup(const char *text);
// Freeing null is fatal.
void checked_free(void *block);
