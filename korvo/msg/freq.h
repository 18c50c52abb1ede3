// File requests below the screen: the files a listing's text offers, the names a user
// adds, and the request netmails built from the chosen names.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "korvo/core/msgrec.h"
#include "korvo/core/records.h"

// One row of the request pick list.
struct FileRequestEntry {
  bool selected = false;
  std::string name;
  std::string description;
};

// The entries of a listing (a message read with read_message): each text line but the
// last whose first 20 characters hold a file name, with its description (a leading size
// and "KB" dropped); then always "FILES", "Filelist from " and the sender.
std::vector<FileRequestEntry> file_request_entries(const MsgRec *listing);
// 1 when a request may name it: printable ASCII without blanks, not empty. Names come
// from other systems' texts and end up in request lines.
bool is_request_name(const char *name);
// A name typed into " Add a File ": upper-cased (ASCII letters only) and, when it is a
// request name, put before "FILES", selected, with "No description."; false otherwise.
bool add_request_entry(std::vector<FileRequestEntry> *entries, const char *typed);
// The subjects of the requests for the selected names: names joined by blanks, a new
// subject once one exceeds 55 characters, and before a name that would make it longer
// than width (the base's subject field), so that no name is ever cut.
std::vector<std::string> file_request_subjects(const std::vector<FileRequestEntry> &entries, size_t width);
// A new request record in area (the request area) for one subject: to the listing's
// sender at its origin address, from the user, written now, the UTC offset as composing
// sets it, the area's default attributes with FreqFlags (or kill/sent and direct) and
// file request. No reply id, message id or links of the listing. Freed by the caller.
MsgRec *file_request_record(const MsgRec *listing, const AreaRec *area, const std::string &subject,
                            uint32_t number);
// Stores the requests for the selected entries in the current area (the request area,
// open) with write_message; the number of requests stored (it stops at a failed one).
int store_file_requests(const MsgRec *listing, const std::vector<FileRequestEntry> &entries);
