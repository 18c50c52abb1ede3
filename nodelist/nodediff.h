// Nodediff application: lstpatch's command line and names, the nodediff command reader,
// the line copier and the nodelist header, and the engine that writes the next nodelist.
#pragma once
#include <cstddef>
#include <cstdint>

#include "nodelist/nlread.h"

// Lines are read in pieces of this many bytes, nodediff commands in lines of up to this many.
constexpr size_t kLinePiece = 127;
constexpr size_t kCommandLine = 63;

struct DiffArgs {
  const char *listName;
  const char *diffName;
  bool deleteList;  // -n
  bool deleteDiff;  // -d
};

// Options "-n" and "-d" anywhere; the first name is the nodelist, the second the nodediff,
// later names are ignored. False on any other option or fewer than two names.
bool parseDiffArgs(int argc, char **argv, DiffArgs *args);

enum NewNameResult { kNameOk, kBadListName, kBadDiffName, kDiffNotApplying, kNameNoMemory };

// The next nodelist's name: the nodelist's name with the nodediff's dot and three digits in
// place of its own. On kNameOk *newName is a heap string (free with free()) and *dayNumber
// the value of the digits.
NewNameResult makeNewListName(const char *listName, const char *diffName, char **newName,
                              int *dayNumber);

// Compares the first lines of nodelist and nodediff piece by piece and leaves both after
// them: 1 the same, 0 different, -1 a read error or the data ended first.
int sameFirstLine(PieceReader &list, PieceReader &diff);

struct DiffCommand {
  char op;    // 'A' add from the nodediff, 'C' copy from the nodelist, 'D' drop from the nodelist
  int count;  // greater than 0
};

enum DiffRead { kDiffCommand = 1, kDiffEnd = 0, kDiffIllegal = -1, kDiffReadError = -2 };

// One command line of the nodediff. The end of the data, an empty line and a line that
// begins with NUL or ^Z end the commands (kDiffEnd); a line that is not a letter A, C or D
// and a count above 0 (blanks may stand between them and after the count), or that is
// longer than kCommandLine, is kDiffIllegal.
DiffRead readDiffCommand(PieceReader &diff, DiffCommand *command);

// The new nodelist being written: its CRC restarts once its first line is complete.
struct NewList {
  ListWriter &writer;
  long lines;
};

// Copies count whole lines from a nodelist or nodediff into the new list; *done counts the
// lines copied. 0, or -1 when a read or write failed or the data ended first.
int copyListLines(PieceReader &from, NewList &to, int count, int *done);

// Reads past count whole lines; 0, or -1 as copyListLines.
int skipListLines(PieceReader &from, int count, int *done);

struct NodelistHeader {
  long dayNumber;
  bool hasCrc;
  unsigned long crc;  // kept at ULONG_MAX when its digits overflow
};

// A nodelist's first line: the day number is the first run of digits after the first "--";
// the CRC the digits after the first ":" that follows it and is preceded by a blank. Valid
// (1) when the line feed comes after at least one digit of the day number; 0 otherwise.
int parseNodelistHeader(const char *text, size_t length, NodelistHeader *header);
// The same over the first line of a file; -1 on a read error.
int parseNodelistHeader(PieceReader &file, NodelistHeader *header);

enum class PatchFault {
  None,
  NotApplying,     // first lines differ
  ReadError,       // reading the first lines or a command failed
  SeekError,       // the nodelist could not be rewound
  IllegalCommand,
  CopyFailed,
  AddFailed,
  DeleteFailed,
};

struct PatchOutcome {
  PatchFault fault;
  int done;      // lines done by the failing command
  int count;     // its count
  uint16_t crc;  // the new list's CRC from its second line on
};

// Applies the nodediff to the nodelist into out and closes the new list with ^Z.
PatchOutcome applyNodediff(PieceReader &list, PieceReader &diff, ListWriter &out);

enum class NewListCheck { Ok, NotValid, CrcFails, DayMismatch };

// The test of the new list's first line against its CRC and the nodediff's day number.
NewListCheck checkNewList(int headerResult, const NodelistHeader &header, uint16_t crc,
                          int dayNumber);
