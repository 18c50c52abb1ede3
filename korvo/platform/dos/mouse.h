// The DOS build's mouse module over the INT 33h driver; positions in text cells.
#pragma once

// Resets the driver; the button count goes through the pointer; returns the presence word.
int ms_reset(int *buttons);
void ms_show();
void ms_hide();
// The button bits (1 left, 2 right) and the pointer cell.
int ms_read(int *x, int *y);
