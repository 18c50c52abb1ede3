// The name lookups and the file-attach decision behind header entry and carbon copies.
#include "korvo/msg/header.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ferronlib/dospath.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/msgtext.h"
#include "korvo/msg/nodelist.h"

// Turns names typed into a header into full names and addresses, and decides whether a subject
// attaches a file. lookup_alias is the main path: a hit in the alias table ends the search,
// otherwise the user lists are asked while new_netmail_flag is set, and the nodelist comes last.
// The stages are linked by ADDR_UNSET in the address, because the nodelist is asked only while
// that flag is set. Questions to the user go through reader_dialogs, where button 0 is Yes.
int new_netmail_flag = 0;

namespace {

const char *setting(int word) { return reader_settings ? reader_settings->word[word] : nullptr; }

const AliasEntry *alias_named(const char *name) {
  const int count = reader_switches ? reader_switches->word[SW_ALIAS_COUNT] : 0;
  for (int i = 0; i < count && alias_table; ++i)
    if (alias_table[i].alias && ci_strcmp(alias_table[i].alias, name) == 0) return &alias_table[i];
  return nullptr;
}

// Both user lists in turn; the name becomes the one listed.
bool user_list_lookup(std::string &name, AddrRec *address) {
  const char *lists[] = {setting(SET_USERLIST1), setting(SET_USERLIST2)};
  // With no user list configured the address is marked unset here, which lets lookup_alias go on
  // to the nodelist.
  if (!lists[0] && !lists[1]) {
    address->flags |= ADDR_UNSET;
    return false;
  }
  for (const char *list : lists) {
    if (!list) continue;
    std::string buffer = name;
    // The lookup gets a writable buffer with room for V7_NAME_MAX characters and a NUL, or more
    // when the typed name is longer. It is rebuilt for each list, so both start from the typed
    // name.
    buffer.resize(std::max<size_t>(buffer.size(), V7_NAME_MAX) + 1, '\0');
    if (nodelist_lookup(address, buffer.data(), buffer.size(), list) == 1) {
      name = buffer.c_str();
      return true;
    }
  }
  return false;
}

void nodelist_lookup_name(std::string &name, AddrRec *address) {
  char found[V7_NAME_SIZE];
  const char c = name.empty() ? '\0' : name[0];
  if ((c >= '0' && c <= '9') || c == '.' || c == '/') {
    const AddrRec typed = text_to_addr(name.c_str());
    // The old domain is freed first, since the struct assignment overwrites the only pointer to it
    // here.
    std::free(address->domain);
    *address = typed;
    if (!v7_sysop_of_addr(address, found)) return;
  } else {
    const AddrRec listed = v7_addr_of_name(name.c_str());
    std::free(address->domain);
    *address = listed;
    if ((address->flags & ADDR_UNSET) || !v7_sysop_of_addr(address, found)) return;
  }
  // The address has already been replaced at this point, so answering No keeps the typed name
  // together with the address found.
  if (name == found) return;
  char text[2 * V7_NAME_SIZE + 80];
  std::snprintf(text, sizeof text, "%s at %s found, change?", found, addr_to_text(address));
  static const char *const buttons[] = {"Yes", "No"};
  if (reader_dialogs.message_box(" Change Name ", text, buttons, 2) == 0) name = found;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool looks_like_path(const std::string &s) {
  // "C:\F" is just long enough and "C:\" is not; the check also covers the reads up to s[2] below.
  if (s.size() < 4) return false;
  return s[0] == '/' || (is_letter(s[0]) && s[1] == ':' && (s[2] == '\\' || s[2] == '/'));
}

bool file_exists(std::string path) {
  path = hostPath(path);
  for (char &c : path)
    if (c == '\\') c = '/';
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool answered_yes(const std::string &text) {
  static const char *const buttons[] = {"Yes", "No"};
  return reader_dialogs.message_box(nullptr, text.c_str(), buttons, 2) == 0;
}

}  // namespace

int decide_file_attach(MsgRec *message, const char *inherited) {
  const std::string subject = message->subject ? message->subject : "";
  if (!looks_like_path(subject)) return ATTACH_NONE;
  // A subject from outside must never send a local file without the user's word.
  if (inherited && subject == inherited) {
    if (!answered_yes("Attach file " + subject + "?")) return ATTACH_NONE;
  } else if (!file_exists(subject) && !answered_yes("WARNING: File doesn't exist! Attach anyway?")) {
    return ATTACH_EDIT_AGAIN;
  }
  // Only this path changes the message; the other two results leave its attributes as they were.
  message->attributes |= MSG_FILE_ATTACHED;
  return ATTACH_FILE;
}

char *lookup_alias(const char *name, AddrRec *address) {
  std::string result = name ? name : "";
  if (address->flags & (ADDR_INTERNET | ADDR_UUCP)) {
    std::free(address->domain);
    address->domain = nullptr;
  }
  // Other flags survive, ADDR_UNSET among them, so an address that came in unset reaches the
  // nodelist even when no user list is asked.
  address->flags = static_cast<uint8_t>((address->flags & ~(ADDR_INTERNET | ADDR_UUCP)) | ADDR_FTN);
  if (const AliasEntry *alias = alias_named(result.c_str())) {
    copy_addr(address, &alias->address);
    return checked_strdup(alias->full_name ? alias->full_name : result.c_str());
  }
  if (new_netmail_flag) user_list_lookup(result, address);
  if ((address->flags & ADDR_UNSET) && setting(SET_NODE_PATH)) nodelist_lookup_name(result, address);
  return checked_strdup(result.c_str());
}

char *find_alias(const char *name) {
  const AliasEntry *alias = name ? alias_named(name) : nullptr;
  return alias && alias->subject ? checked_strdup(alias->subject) : nullptr;
}

char *uucp_gateway_name(const char *text) {
  const char *name = setting(SET_UUCP_NAME);
  if (!name) name = "UUCP";
  if (std::strcmp(name, "*") != 0) return checked_strdup(name);
  char *found = nullptr;
  split_name_addr(text, nullptr, &found);
  return found;
}
