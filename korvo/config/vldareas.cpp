// The Veldra configuration as the reader reads it without the configuration library: a
// line-by-line subset that maps area, address and a few settings onto the reader's own
// records. An echo area without -b stays a *.MSG area here.
#include "korvo/config/vldareas.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "korvo/config/arealist.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/core/xalloc.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

constexpr size_t LINE_LIMIT = 2047;
constexpr size_t DESCRIPTION_LIMIT = 256;

// State of one read_veldra_areas run.
AddrRec main_address;
// Set by the first address line of a run and then kept, so later address lines do not change the
// default for areas.
bool main_address_set = false;
std::string fidouserlist, nodelistdir;
bool fidouserlist_given = false, nodelistdir_given = false;

// The unread rest of the line being handled.
char *cursor = nullptr;

// Files being read in the chain of includes, by device and inode.
struct FileId {
  dev_t dev;
  ino_t ino;
};
// Holds just the files being read at this moment. An entry goes when its file ends, so the same
// file may be included again afterwards.
std::vector<FileId> include_chain;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The trimmed rest of the line, for the values that may hold blanks; null when empty.
char *rest_of_line() {
  if (!cursor) return nullptr;
  while (is_blank(*cursor)) cursor++;
  char *rest = cursor;
  cursor += std::strlen(cursor);
  return *rest ? rest : nullptr;
}

// Line end removed, leading blanks, tabs and 0xFE bytes skipped, trailing blanks cut,
// and the comment dropped: a "#" that starts the line or follows a blank or tab.
char *clean_line(std::string &line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  char *p = line.data();
  while (is_blank(*p) || static_cast<unsigned char>(*p) == 0xFE) p++;
  if (*p == '#') return nullptr;
  for (char *q = p + 1; *q; q++)
    if (*q == '#' && is_blank(q[-1])) {
      *q = '\0';
      break;
    }
  size_t n = std::strlen(p);
  while (n > 0 && is_blank(p[n - 1])) p[--n] = '\0';
  return *p ? p : nullptr;
}

int area_kind(const char *keyword) {
  if (!ci_strcmp(keyword, "netmailarea") || !ci_strcmp(keyword, "netarea")) return VELDRA_NETMAIL;
  if (!ci_strcmp(keyword, "dupearea") || !ci_strcmp(keyword, "badarea") ||
      !ci_strcmp(keyword, "localarea"))
    return VELDRA_LOCAL;
  if (!ci_strcmp(keyword, "echoarea")) return VELDRA_ECHO;
  return 0;
}

// Appends a copy with its own domain text. The address must not be an element of own_addresses,
// because growing the table can move it.
void add_own_address(const AddrRec &address) {
  int32_t &count = reader_switches->word[SW_ADDRESS_COUNT];
  own_addresses = static_cast<AddrRec *>(
      checked_realloc(own_addresses, sizeof(AddrRec) * static_cast<size_t>(count + 1)));
  own_addresses[count] = address;
  // The assignment has just copied the caller's domain pointer. Without this line copy_addr would
  // free the caller's text as the old domain, and the caller would free it a second time.
  own_addresses[count].domain = nullptr;
  copy_addr(&own_addresses[count], &address);
  count++;
}

// Takes the first entry without a name; when the table is full the name is ignored. Only entry 0
// also sets the current user name and its offset, so a user entered earlier stays the current one.
void take_sysop(char *name) {
  for (int i = 0; i < USER_TABLE_SIZE; i++) {
    UserEntry &u = user_table[i];
    if (u.name) continue;
    u.name = checked_strdup(name);
    if (i == 0) {
      std::free(reader_settings->word[SET_USER_NAME]);
      reader_settings->word[SET_USER_NAME] = checked_strdup(name);
      reader_switches->word[SW_USER_OFFSET] = u.offset;
    }
    return;
  }
}

void handle_settings_keyword(const char *keyword) {
  if (!ci_strcmp(keyword, "sysop")) {
    if (char *name = rest_of_line()) take_sysop(name);
  } else if (!ci_strcmp(keyword, "echotosslog")) {
    if (char *value = rest_of_line()) {
      std::free(reader_settings->word[SET_ECHOTOSS]);
      reader_settings->word[SET_ECHOTOSS] = normalize_path(value);
    }
  } else if (!ci_strcmp(keyword, "fidouserlist")) {
    if (char *value = rest_of_line()) {
      fidouserlist = value;
      fidouserlist_given = true;
    }
  } else if (!ci_strcmp(keyword, "nodelistdir")) {
    if (char *value = rest_of_line()) {
      nodelistdir = value;
      nodelistdir_given = true;
    }
  }
}

void handle_line(char *line, int mode) {
  cursor = line;
  const char *keyword = next_trimmed_token();
  if (!keyword) return;
  // Area keywords count only with the areas bit; otherwise they fall through to the settings and
  // match nothing there. The include and address statements are handled in both modes.
  if (mode & VELDRA_AREAS) {
    if (const int kind = area_kind(keyword)) {
      veldra_area_line(kind);
      return;
    }
  }
  if (!ci_strcmp(keyword, "include")) {
    const char *file = next_trimmed_token();
    if (!file) {
      std::printf("\r\nVeldra include statement missing argument.");
      return;
    }
    char *name = normalize_path(file);
    // The nested call moves cursor to the lines of the other file, so no token of this line may be
    // asked for afterwards.
    parse_veldra_file(name, mode);
    std::free(name);
  } else if (!ci_strcmp(keyword, "address")) {
    const char *text = next_trimmed_token();
    if (!text) {
      std::printf("\r\nVeldra address statement missing argument.");
      return;
    }
    AddrRec address = text_to_addr(text);
    if (!main_address_set) {
      copy_addr(&main_address, &address);
      main_address_set = true;
    }
    if (mode & VELDRA_SETTINGS) add_own_address(address);
    std::free(address.domain);
  } else if (mode & VELDRA_SETTINGS) {
    handle_settings_keyword(keyword);
  }
}

// The -d argument: one token, or a quoted run of tokens joined by single blanks.
std::string description_argument(const char *first) {
  std::string text;
  if (first[0] != '"') {
    text = first;
  } else {
    std::string token = first + 1;
    for (;;) {
      // For "Talk  here" the first token is Talk and the second is here with the quote at its end.
      // The quote is removed, the loop ends, and the text is Talk here with one blank. Without a
      // closing quote the rest of the line belongs to the text.
      const bool closes = !token.empty() && token.back() == '"';
      if (closes) token.pop_back();
      text += token;
      if (closes) break;
      const char *next = next_trimmed_token();
      if (!next) break;
      text += ' ';
      token = next;
    }
  }
  if (text.size() > DESCRIPTION_LIMIT) text.resize(DESCRIPTION_LIMIT);
  return text;
}

}  // namespace

char *next_trimmed_token() {
  if (!cursor) return nullptr;
  while (is_blank(*cursor)) cursor++;
  if (!*cursor) return nullptr;
  char *token = cursor;
  while (*cursor && !is_blank(*cursor)) cursor++;
  // The separator becomes the end of the token inside the line itself, and cursor steps past it.
  // After the last token cursor stays on the terminator, so the next call returns null. A token
  // lives only as long as the line buffer.
  if (*cursor) *cursor++ = '\0';
  return token;
}

// Works on the tokens that handle_line left after the keyword: tag and path first, then options in
// any order. The area is built in a local record and is offered to the table only when the whole
// line has been read.
void veldra_area_line(int kind) {
  const char *tag = next_trimmed_token();
  const char *path = tag ? next_trimmed_token() : nullptr;
  if (!tag || !path) {
    std::printf("\r\nVeldra *area statement missing argument.");
    return;
  }
  if (!ci_strcmp(path, "passthrough")) return;

  AreaRec area;
  // Leaves tag and description null, so that free_area_strings meets no stray pointer when the
  // area is dropped before they are set.
  std::memset(&area, 0, sizeof area);
  area.path = normalize_path(path);
  area.address = main_address;
  area.address.domain = nullptr;
  copy_addr(&area.address, &main_address);
  area.flags = kind == VELDRA_LOCAL ? AREA_LOCAL : kind == VELDRA_ECHO ? AREA_ECHO
                                                                       : (AREA_NETMAIL | AREA_PRIVATE);
  area.base_type = BASE_MSG;
  std::string description;
  bool dropped = false;
  while (const char *word = next_trimmed_token()) {
    // Only a dash with exactly one character can be an option. In -lr 5 extra all three words are
    // skipped one by one, and an unknown option does not consume the next word as its argument.
    if (word[0] != '-' || !word[1] || word[2]) continue;
    const char option = static_cast<char>(ci_lower(static_cast<unsigned char>(word[1])));
    if (option != 'b' && option != 'a' && option != 'g' && option != 'd') continue;
    const char *argument = next_trimmed_token();
    if (!argument) break;
    if (option == 'b') {
      if (!ci_strcmp(argument, "msg"))
        area.base_type = BASE_MSG;
      else if (!ci_strcmp(argument, "squish"))
        area.base_type = BASE_SQUISH;
      else if (!ci_strcmp(argument, "jam"))
        area.base_type = BASE_JAM;
      else
        dropped = true;
    } else if (option == 'a') {
      AddrRec address = text_to_addr(argument);
      copy_addr(&area.address, &address);
      std::free(address.domain);
    } else if (option == 'g') {
      area.group = group_find_or_add(argument, 1);
    } else {
      description = description_argument(argument);
    }
  }
  // An unknown base type drops the area even if a later -b is valid, since the mark is never
  // reset.
  if (dropped) {
    free_area_strings(&area);
    return;
  }
  area.tag = checked_strdup(tag);
  area.description = area_display_name(tag, description.c_str());
  apply_area_flags(&area, area_file_letters);
  // On success the strings stay with the table; when add_area refuses the area, they are still
  // this function's to free.
  if (!add_area(&area)) free_area_strings(&area);
}

void parse_veldra_file(const char *name, int mode) {
  FilePtr file(std::fopen(name, "r"), std::fclose);
  if (!file) {
    std::printf("\r\nError: Can't open %s while parsing veldra file.\n", name);
    return;
  }
  // A file that includes itself, directly or through others, is read once in the chain.
  struct stat st;
  // Stays false when fstat fails: the file is then read without an entry, and the final pop must
  // not remove that of its includer.
  bool pushed = false;
  if (fstat(fileno(file.get()), &st) == 0) {
    // Device and inode identify the file itself, so another spelling of the path or a link to it
    // is recognised too.
    for (const FileId &id : include_chain)
      if (id.dev == st.st_dev && id.ino == st.st_ino) {
        std::printf("\r\nVeldra include of %s ignored: the file is already being read.\n", name);
        return;
      }
    include_chain.push_back({st.st_dev, st.st_ino});
    pushed = true;
  }
  TextLineReader reader(file.get());
  std::string line, rest;
  while (reader.next(line, LINE_LIMIT)) {
    // The rest of an overlong line is read and dropped.
    if (line.back() != '\n')
      while (reader.next(rest, LINE_LIMIT) && rest.back() != '\n') {
      }
    char *text = clean_line(line);
    if (!text) continue;
    // Variables are expanded after the comment is cut, so a # inside a value is kept as text.
    char *expanded = expand_env_vars(text);
    handle_line(expanded, mode);
    // The tokens handed out point into this buffer, so it must outlive handle_line.
    std::free(expanded);
  }
  if (pushed) include_chain.pop_back();
}

void read_veldra_areas(const char *mode_word) {
  int mode = VELDRA_AREAS;
  if (mode_word && !ci_strcmp(mode_word, "settings"))
    mode = VELDRA_SETTINGS;
  else if (mode_word && !ci_strcmp(mode_word, "both"))
    mode = VELDRA_SETTINGS | VELDRA_AREAS;
  const char *name = std::getenv("VELDRA");
  if (!name) {
    std::printf("\r\nError: You must set the VELDRA environment variable!");
    return;
  }
  std::free(main_address.domain);
  std::memset(&main_address, 0, sizeof main_address);
  // Areas listed before the first address line copy this mark, and their address prints as 0:0/0.
  main_address.flags = ADDR_UNSET;
  main_address_set = false;
  fidouserlist.clear();
  nodelistdir.clear();
  fidouserlist_given = nodelistdir_given = false;

  const std::string file = name;
  parse_veldra_file(file.c_str(), mode);
  std::fflush(stdout);
  // Joined only after the whole file, as the two keywords may come in either order, and only when
  // both were given. No slash is added between them.
  if (fidouserlist_given && nodelistdir_given) {
    std::free(reader_settings->word[SET_USERLIST2]);
    reader_settings->word[SET_USERLIST2] = checked_strdup((nodelistdir + fidouserlist).c_str());
  }
  fidouserlist.clear();
  nodelistdir.clear();
  std::free(main_address.domain);
  main_address.domain = nullptr;
}

int read_veldra_config(const char *mode) {
  read_veldra_areas(mode);
  return 1;
}
