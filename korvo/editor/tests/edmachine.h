// A fresh emulated PC on the in-memory host for the editor's fuzz target and benchmark,
// drawn through the build's own platform table.
#pragma once

void editor_test_machine(int cols, int rows);
