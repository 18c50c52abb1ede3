// A file that takes the place of another only once it is complete: written to a private
// temporary file beside the target, flushed to disk and renamed over it, so that a full disk,
// a size limit, a kill or a parallel run never leaves a truncated file under the real name.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum : unsigned {
  // An existing plain file passes its permission bits on to the file that replaces it (a
  // link in its place does not: the link is replaced, its target untouched).
  REPLACE_KEEP_MODE = 1,
  // The result is never wider than the mode given, whatever the old file allowed
  // (files that hold passwords).
  REPLACE_SECRET = 2,
  // A target that exists and is no plain file (a device, a pipe, a link to one) is
  // written in place and never removed or replaced.
  REPLACE_DEVICES_IN_PLACE = 4,
  // Never replaces anything: the complete file is linked into place only when no file of
  // that name exists (then commit fails with EEXIST).
  REPLACE_EXCLUSIVE = 8,
};

// Permission bits for a new data file (before the umask) and for a file of secrets.
constexpr unsigned kDataFileMode = 0666;
constexpr unsigned kSecretFileMode = 0600;

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // an uncommitted temporary file is removed
  ReplacementFile(const ReplacementFile &) = delete;
  ReplacementFile &operator=(const ReplacementFile &) = delete;

  // Opens the temporary file (0600 while written) beside target, or target itself when it
  // is written in place. mode is the new file's mode before the umask. False with errno set;
  // with REPLACE_EXCLUSIVE an existing name gives EEXIST.
  bool open(const char *target, unsigned mode, unsigned flags = 0);

  // The descriptor (read and write for a temporary file) or a buffered stream over it;
  // a caller writes through one of them. stream() is null when it cannot be made.
  int fd() const { return fd_; }
  FILE *stream();
  bool write(const void *data, size_t size);  // all of it through fd(), false on failure

  bool inPlace() const { return inPlace_; }
  const std::string &tempPath() const { return temp_; }  // empty when written in place

  // Flushes, syncs, gives the final mode and renames (or links) the file into place.
  // False with errno set; the temporary file is then gone and the old file whole.
  bool commit();
  // Drops the temporary file; the old file stays as it was.
  void discard();

 private:
  bool closeFile();
  std::string target_;
  std::string temp_;
  unsigned mode_ = 0;
  unsigned flags_ = 0;
  int fd_ = -1;
  FILE *file_ = nullptr;
  bool inPlace_ = false;
};

// Renames from to to only when no file of that name exists (EEXIST otherwise).
int renameNoReplace(const char *from, const char *to);
