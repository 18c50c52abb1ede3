// Nodediff application: names, the command reader, line copying, the nodelist header and
// the engine that writes the next nodelist from a nodelist and a nodediff.
#include "nodelist/nodediff.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the next nodelist from a nodelist and a nodediff. applyNodediff compares the two first
// lines, rewinds the nodelist and then takes one command after another, each of which copies or
// skips whole lines, so both readers must stand exactly between lines when a command ends. Copied
// lines pass through NewList to the writer, whose CRC restarts after the first of them. The header
// scan and checkNewList serve to judge a finished list: the CRC and day number in its first line
// against the computed CRC and the day taken from the nodediff's name.
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// "NAME.123": longer than four characters, a dot and three digits at the end.
bool hasDayExtension(const char *name) {
  size_t n = std::strlen(name);
  if (n <= 4) return false;
  const char *ext = name + n - 4;
  return ext[0] == '.' && isDigit(ext[1]) && isDigit(ext[2]) && isDigit(ext[3]);
}

// The first line's state machine, fed in spans because the line may be of any length.
struct HeaderScan {
  // The scan moves only forward through these states, and a line feed ends it from whichever it is
  // in. NoCrc is also entered after a CRC has been read in full, so hasCrc, not the state, tells
  // whether one was found.
  enum State { BeforeDashes, BeforeDay, InDay, AfterDay, BeforeCrc, InCrc, NoCrc, Done };
  State state = BeforeDashes;
  // Kept between spans, so that a "--" or a blank and colon split over two pieces is still
  // recognised.
  unsigned char prev = 0;
  NodelistHeader header{0, false, 0};

  void feed(const char *bytes, size_t n) {
    for (size_t i = 0; i < n && state != Done; ++i) step(static_cast<unsigned char>(bytes[i]));
  }

  void step(unsigned char c) {
    if (c == '\n') {
      finish();
      return;
    }
    switch (state) {
      case BeforeDashes:
        if (c == '-' && prev == '-') state = BeforeDay;
        break;
      case BeforeDay:
        if (!isDigit(c)) break;
        // The digit that causes the change belongs to the number, so it must fall through and be
        // counted.
        state = InDay;
        [[fallthrough]];
      case InDay:
        if (isDigit(c)) {
          // The test comes before the multiplication because signed overflow is undefined. Once at
          // LONG_MAX the value stays there.
          header.dayNumber = header.dayNumber > (LONG_MAX - 9) / 10
                                 ? LONG_MAX
                                 : header.dayNumber * 10 + (c - '0');
          break;
        }
        // For "--120 : 04321" the blank after 120 leads here, the colon finds a blank in prev and
        // opens the CRC, and the digits give 4321. A colon directly after the day number does not
        // count, since prev is then a digit.
        state = AfterDay;
        [[fallthrough]];
      case AfterDay:
        if (c == ':' && isBlank(prev)) state = BeforeCrc;
        break;
      case BeforeCrc:
        if (isBlank(c)) break;
        if (!isDigit(c)) {
          state = NoCrc;
          break;
        }
        state = InCrc;
        header.hasCrc = true;
        [[fallthrough]];
      case InCrc:
        if (!isDigit(c)) {
          state = NoCrc;
          break;
        }
        header.crc = header.crc > (ULONG_MAX - 9) / 10 ? ULONG_MAX : header.crc * 10 + (c - '0');
        break;
      case NoCrc:
      case Done:
        break;
    }
    prev = c;
  }

  void finish() {
    // Must read the state before the next line overwrites it. A line that ends right after the day
    // number is valid, as InDay is already past both excluded states.
    valid = state != BeforeDashes && state != BeforeDay;
    state = Done;
  }

  bool valid = false;
};

int emitToNewList(void *ctx, const char *bytes, size_t n) {
  return static_cast<NewList *>(ctx)->writer.put(bytes, n);
}

}  // namespace

bool parseDiffArgs(int argc, char **argv, DiffArgs *args) {
  *args = DiffArgs{nullptr, nullptr, false, false};
  int names = 0;
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    // A leading dash makes the argument an option, so a name cannot begin with one, and a lone "-"
    // is refused.
    if (arg[0] == '-') {
      if (std::strcmp(arg, "-n") == 0)
        args->deleteList = true;
      else if (std::strcmp(arg, "-d") == 0)
        args->deleteDiff = true;
      else
        return false;
    } else if (names == 0) {
      args->listName = arg;
      ++names;
    } else if (names == 1) {
      args->diffName = arg;
      ++names;
    }
  }
  return names == 2;
}

NewNameResult makeNewListName(const char *listName, const char *diffName, char **newName,
                              int *dayNumber) {
  if (!hasDayExtension(listName)) return kBadListName;
  if (!hasDayExtension(diffName)) return kBadDiffName;
  size_t listLen = std::strlen(listName);
  const char *diffExt = diffName + std::strlen(diffName) - 4;
  // With equal extensions the new name would be the nodelist's own, so the call stops before a
  // name is built.
  if (std::strcmp(listName + listLen - 4, diffExt) == 0) return kDiffNotApplying;
  char *name = static_cast<char *>(std::malloc(listLen + 1));
  if (!name) return kNameNoMemory;
  std::memcpy(name, listName, listLen - 4);
  // Five bytes are the dot, the three digits and the closing NUL. "NODELIST.120" with
  // "NODEDIFF.127" gives "NODELIST.127" and day number 127.
  std::memcpy(name + listLen - 4, diffExt, 5);
  *newName = name;
  *dayNumber = (diffExt[1] - '0') * 100 + (diffExt[2] - '0') * 10 + (diffExt[3] - '0');
  return kNameOk;
}

int sameFirstLine(PieceReader &list, PieceReader &diff) {
  char a[kLinePiece], b[kLinePiece];
  for (;;) {
    long na = list.readPiece(a, sizeof a);
    long nb = diff.readPiece(b, sizeof b);
    if (na <= 0 || nb <= 0) return -1;
    // A longer nb needs no test of its own: the line feed that ends the nodelist's piece would
    // then face a byte from inside the nodediff's line and differ.
    if (nb < na || std::memcmp(a, b, static_cast<size_t>(na)) != 0) return 0;
    if (a[na - 1] == '\n') return 1;
  }
}

DiffRead readDiffCommand(PieceReader &diff, DiffCommand *command) {
  char line[kCommandLine];
  long n = diff.readPiece(line, sizeof line);
  if (n < 0) return kDiffReadError;
  if (n == 0) return kDiffEnd;
  unsigned char first = static_cast<unsigned char>(line[0]);
  // Tested before the length and the letter, so whatever follows an end mark on its line cannot
  // turn it into an illegal command.
  if (first == 0 || first == 0x1A || first == '\r' || first == '\n') return kDiffEnd;
  // A full piece without its line feed is a line too long for a command; at the end of the
  // data a short last line without one still counts.
  if (static_cast<size_t>(n) == sizeof line && line[n - 1] != '\n') return kDiffIllegal;
  if (first != 'A' && first != 'C' && first != 'D') return kDiffIllegal;
  long i = 1;
  while (i < n && isBlank(static_cast<unsigned char>(line[i]))) ++i;
  long count = 0;
  long digits = 0;
  for (; i < n && isDigit(static_cast<unsigned char>(line[i])); ++i, ++digits) {
    count = count * 10 + (line[i] - '0');
    if (count > INT_MAX) return kDiffIllegal;
  }
  while (i < n && (isBlank(static_cast<unsigned char>(line[i])) || line[i] == '\r')) ++i;
  if (i < n && line[i] == '\n') ++i;
  // i != n catches leftovers such as the x in "C5x". For "A12 \r\n" the blank, the CR and the line
  // feed are stepped over and i reaches 6, which is n.
  if (digits == 0 || count == 0 || i != n) return kDiffIllegal;
  command->op = static_cast<char>(first);
  command->count = static_cast<int>(count);
  return kDiffCommand;
}

int copyListLines(PieceReader &from, NewList &to, int count, int *done) {
  // *done is the loop counter itself, so after a failure it holds the number of lines completed
  // before it.
  for (*done = 0; *done < count; ++*done) {
    if (from.passLine(emitToNewList, &to) != 1) return -1;
    // The CRC covers the new list from its second line on.
    if (++to.lines == 1) to.writer.restartCrc();
  }
  return 0;
}

int skipListLines(PieceReader &from, int count, int *done) {
  for (*done = 0; *done < count; ++*done)
    if (from.passLine(nullptr, nullptr) != 1) return -1;
  return 0;
}

int parseNodelistHeader(const char *text, size_t length, NodelistHeader *header) {
  HeaderScan scan;
  scan.feed(text, length);
  *header = scan.header;
  // Text without a line feed never reaches Done and gives 0, though *header holds what was read so
  // far.
  return scan.state == HeaderScan::Done && scan.valid ? 1 : 0;
}

int parseNodelistHeader(PieceReader &file, NodelistHeader *header) {
  HeaderScan scan;
  int r = file.passLine(
      [](void *ctx, const char *bytes, size_t n) {
        static_cast<HeaderScan *>(ctx)->feed(bytes, n);
        return 0;
      },
      &scan);
  *header = scan.header;
  if (r < 0) return -1;
  return r == 1 && scan.valid ? 1 : 0;
}

PatchOutcome applyNodediff(PieceReader &list, PieceReader &diff, ListWriter &out) {
  PatchOutcome outcome{PatchFault::None, 0, 0, 0};
  // This also moves the nodediff to its first command, which is why only the nodelist is rewound
  // below: its first line must be there again for the commands to copy or drop.
  int same = sameFirstLine(list, diff);
  if (same <= 0) {
    outcome.fault = same == 0 ? PatchFault::NotApplying : PatchFault::ReadError;
    return outcome;
  }
  if (list.rewind() != 0) {
    outcome.fault = PatchFault::SeekError;
    return outcome;
  }
  // One NewList serves the whole run, so the CRC restarts once, whichever command supplies the
  // first line.
  NewList target{out, 0};
  for (;;) {
    DiffCommand command{};
    DiffRead r = readDiffCommand(diff, &command);
    // Nodelist lines that no command has reached are not copied; the nodediff has to account for
    // the tail as well.
    if (r == kDiffEnd) break;
    if (r != kDiffCommand) {
      outcome.fault = r == kDiffIllegal ? PatchFault::IllegalCommand : PatchFault::ReadError;
      return outcome;
    }
    int done = 0;
    int failed = 0;
    PatchFault fault = PatchFault::None;
    switch (command.op) {
      case 'C':
        failed = copyListLines(list, target, command.count, &done);
        fault = PatchFault::CopyFailed;
        break;
      case 'A':
        failed = copyListLines(diff, target, command.count, &done);
        fault = PatchFault::AddFailed;
        break;
      // readDiffCommand lets only A, C and D through, so this is D.
      default:
        failed = skipListLines(list, command.count, &done);
        fault = PatchFault::DeleteFailed;
        break;
    }
    if (failed) {
      outcome = {fault, done, command.count, 0};
      return outcome;
    }
  }
  // Taken before the closing ^Z is written, so the value covers lines only.
  outcome.crc = out.crc();
  // A failed write here shows when the new list is flushed.
  (void)out.putUncounted("\x1a", 1);
  return outcome;
}

NewListCheck checkNewList(int headerResult, const NodelistHeader &header, uint16_t crc,
                          int dayNumber) {
  if (headerResult != 1) return NewListCheck::NotValid;
  // A header without a CRC skips this test. An overflowed one, kept at ULONG_MAX, cannot equal a
  // 16-bit value and fails.
  if (header.hasCrc && header.crc != crc) return NewListCheck::CrcFails;
  if (header.dayNumber != dayNumber) return NewListCheck::DayMismatch;
  return NewListCheck::Ok;
}
