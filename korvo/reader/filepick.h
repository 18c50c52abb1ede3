// The file picker: a dialog listing the other drives, the parent directory, the
// subdirectories and the files that match a filter, with a "File:" field for a typed name
// or a new filter; over the platform's directory scan, drives and current directory.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Directories are named in square brackets, drives as "<X:\>", the parent as "[..]".
struct FileEntry {
  int attribute;  // FILE_DIRECTORY, FILE_DRIVE, or the file's DOS attributes
  std::string name;
};
constexpr int FILE_DIRECTORY = 0x10;
constexpr int FILE_DRIVE = -1;

// What one run of the picker works on.
struct FilePicker {
  std::vector<FileEntry> entries;
  std::string filter = "*.*";
  std::string directory;  // with its drive ("C:/..."), always ending in "/"
  std::string input;      // a typed name or a chosen entry, waiting to be resolved
  std::string drives;     // the letters of the drives, upper case
  int highlighted = 0;
  int first_shown = 0;
};

// Lets the user choose a file; the title stands on the dialog's frame. A name in the buffer
// on entry gives the first directory and filter. 1 with the chosen file's full path (as
// this machine opens it: without the drive) in the buffer of size bytes, 0 with the buffer
// emptied after Esc. The current drive and directory are as they were afterwards.
int pick_file(char *path, size_t size, const char *title);

// The entries of the picker's directory, sorted: the parent (or, at a root, the other
// drives), the subdirectories, the files matching the filter. The index of the last one.
int read_directory(FilePicker &picker);
// The list order: directories and drives first, then names not starting with a digit,
// then case-insensitive. Negative, 0 or positive.
int compare_file_entries(const FileEntry &a, const FileEntry &b);
// Takes the input (then empties it): its directory part becomes the current directory,
// a name with '?' or '*' the filter, a directory name is entered. 1 with the full path of a
// file name in result; 0 otherwise, with a beep when a directory cannot be entered.
int resolve_file_input(FilePicker &picker, std::string &result);
// The list in the dialog until a choice: 13 with the entry (brackets of directories and
// drives taken off; a name typed in the "File:" field has attribute 0), or 27 for Esc.
int file_list_run(FilePicker &picker, int last, FileEntry &result);
