// lstpatch: applies a nodediff to a nodelist, writing the next nodelist beside the old one,
// and tests its day number and CRC before old files are removed on request.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/genverst.h"
#include "ferronlib/replace.h"
#include "nodelist/nodediff.h"

namespace {

const char kUsage[] =
    "Usage:\n   lstpatch [-n] [-d] LISTNAME.DNR DIFFNAME.DNR\n\n   The -n option causes the "
    "original Nodelist to be deleted if the new\n   nodelist could be successfully generated.\n"
    "   The -d option causes the Nodediff file to be deleted if the new\n   nodelist could be "
    "successfully generated.\n\nExample:\n   lstpatch -n NODELIST.253 NODEDIFF.260\n\n"
    "Remarks:\n   If you want a tool that automatically updates your nodelist\n   without you "
    "having to manually specify the day number file\n   extensions, use \"lstrefresh\". It will "
    "call lstpatch internally.\n";

constexpr int kFailed = 8;
constexpr size_t kBlock = 1 << 18;

// The new list is written under a temporary name beside its final one and renamed into
// place only once it passed its tests, so that a failure leaves any older file of that name
// whole. A signal must not leave the half-written file behind either: the handler removes
// the temporary by this copy of its name.
char tempPath[4096];
volatile sig_atomic_t tempLive = 0;

void onSignal(int sig) {
  if (tempLive) ::unlink(tempPath);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

ReplacementFile newList;

void dropTemp() {
  tempLive = 0;
  newList.discard();
}

struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  int close() {
    int r = fd >= 0 ? ::close(fd) : 0;
    fd = -1;
    return r;
  }
};

int usage() {
  char *banner = GenVersionStr("lstpatch", 1, 9, 0, 1, "2026-04-26");
  std::fprintf(stderr, "%s\n", banner);
  std::fputs(kUsage, stderr);
  std::free(banner);
  return kFailed;
}

int aborted() {
  std::fputs("Processing aborted.\n", stderr);
  dropTemp();
  return kFailed;
}

bool sameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writing the new list must never touch an input: the new name may be the nodediff's own
// (a diff named like a list) or reach an input through a link.
bool wouldOverwriteInput(const DiffArgs &args, const char *newName, int listFd, int diffFd) {
  if (std::strcmp(newName, args.listName) == 0 || std::strcmp(newName, args.diffName) == 0)
    return true;
  struct stat target, list, diff;
  if (::stat(newName, &target) != 0) return false;
  if (::fstat(listFd, &list) == 0 && sameFile(target, list)) return true;
  if (::fstat(diffFd, &diff) == 0 && sameFile(target, diff)) return true;
  return false;
}

// New lists are data files: 0666 less the umask.
int createTemp(const char *newName) {
  if (std::strlen(newName) + 8 > sizeof tempPath || !newList.open(newName, kDataFileMode)) return -1;
  std::snprintf(tempPath, sizeof tempPath, "%s", newList.tempPath().c_str());
  tempLive = 1;
  return newList.fd();
}

void installSignalCleanup() {
  struct sigaction sa{};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // Past a file size limit a write then fails like on a full disk, and the failure path
  // removes the partial list instead of the signal ending the run in the middle.
  std::signal(SIGXFSZ, SIG_IGN);
}

void reportFault(const PatchOutcome &outcome, const DiffArgs &args) {
  switch (outcome.fault) {
    case PatchFault::NotApplying:
      std::fprintf(stderr, "%s does not seem to apply to %s.\n", args.diffName, args.listName);
      break;
    case PatchFault::ReadError:
      std::fputs("I/O error.\n", stderr);
      break;
    case PatchFault::SeekError:
      std::fputs("File seek error.\n", stderr);
      break;
    case PatchFault::IllegalCommand:
      std::fputs("Illegal command encountered.\n", stderr);
      break;
    case PatchFault::CopyFailed:
      std::fprintf(stderr, "Copy failed (%d / %d)\n", outcome.done, outcome.count);
      break;
    case PatchFault::AddFailed:
      std::fprintf(stderr, "Add failed (%d / %d)\n", outcome.done, outcome.count);
      break;
    case PatchFault::DeleteFailed:
      std::fprintf(stderr, "Delete failed (%d / %d)\n", outcome.done, outcome.count);
      break;
    case PatchFault::None:
      break;
  }
}

// Flushes the new list to disk and reads its first line back for the day and CRC test.
NewListCheck testNewList(ListWriter &writer, int fd, uint16_t crc, int dayNumber) {
  if (writer.flush() != 0 || ::fsync(fd) != 0) return NewListCheck::NotValid;
  if (::lseek(fd, 0, SEEK_SET) != 0) return NewListCheck::NotValid;
  int readFd = fd;
  PieceReader reader(fdSource(&readFd), 4096);
  NodelistHeader header{};
  int r = parseNodelistHeader(reader, &header);
  return checkNewList(r, header, crc, dayNumber);
}

int patch(const DiffArgs &args, const char *newName, int dayNumber) {
  Fd list, diff;
  int outFd = -1;
  list.fd = ::open(args.listName, O_RDONLY | O_CLOEXEC);
  if (list.fd < 0) {
    std::fprintf(stderr, "Cannot open %s.\n", args.listName);
    return aborted();
  }
  diff.fd = ::open(args.diffName, O_RDONLY | O_CLOEXEC);
  if (diff.fd < 0) {
    std::fprintf(stderr, "Cannot open %s.\n", args.diffName);
    return aborted();
  }
  if (wouldOverwriteInput(args, newName, list.fd, diff.fd) || (outFd = createTemp(newName)) < 0) {
    std::fprintf(stderr, "Cannot create %s.\n", newName);
    return aborted();
  }

  PieceReader listReader(fdSource(&list.fd), kBlock);
  PieceReader diffReader(fdSource(&diff.fd), kBlock);
  ListWriter writer(fdSink(&outFd), kBlock);
  PatchOutcome outcome = applyNodediff(listReader, diffReader, writer);
  if (outcome.fault != PatchFault::None) {
    reportFault(outcome, args);
    return aborted();
  }

  switch (testNewList(writer, outFd, outcome.crc, dayNumber)) {
    case NewListCheck::NotValid:
      std::fputs("New file is not a valid nodelist.\n", stderr);
      return aborted();
    case NewListCheck::CrcFails:
      std::fputs("New file does not pass CRC test.\n", stderr);
      return aborted();
    case NewListCheck::DayMismatch:
      std::fputs("New day number and diff file name do not match.\n", stderr);
      return aborted();
    case NewListCheck::Ok:
      break;
  }
  if (!newList.commit()) {
    std::fprintf(stderr, "Cannot create %s.\n", newName);
    return aborted();
  }
  tempLive = 0;
  list.close();
  diff.close();

  if (args.deleteList && ::unlink(args.listName) != 0) {
    std::fprintf(stderr, "Cannot remove old nodelist file %s.\n", args.listName);
    return kFailed;
  }
  if (args.deleteDiff && ::unlink(args.diffName) != 0) {
    std::fprintf(stderr, "Cannot remove old nodediff file %s.\n", args.diffName);
    return kFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  DiffArgs args;
  if (!parseDiffArgs(argc, argv, &args)) return usage();

  char *newName = nullptr;
  int dayNumber = 0;
  switch (makeNewListName(args.listName, args.diffName, &newName, &dayNumber)) {
    case kBadListName:
      std::fprintf(stderr, "%s is not a valid nodelist filename.\n", args.listName);
      return kFailed;
    case kBadDiffName:
      std::fprintf(stderr, "%s is not a valid nodediff filename.\n", args.diffName);
      return kFailed;
    case kDiffNotApplying:
      std::fprintf(stderr, "%s does not seem to apply to %s.\n", args.diffName, args.listName);
      return kFailed;
    case kNameNoMemory:
      std::fputs("Out of memory.\n", stderr);
      return kFailed;
    case kNameOk:
      break;
  }
  installSignalCleanup();
  int status = patch(args, newName, dayNumber);
  std::free(newName);
  return status;
}
