// The AreaFile dispatcher and the two text area lists: areas.bbs and squish.cfg.
#include "korvo/config/arealist.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korvo/config/cfgfile.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/core/xalloc.h"

// Reads areas kept in the list files of other programs into the area table. An AreaFile line picks
// the list type from its first letters; a line that names a file is read at once, while one
// without a file leaves its type in deferred_area_list, except for the Veldra type, which is read
// either way. The two text readers share one path: open the list, split a line into words, build a
// record that owns its strings, settle its address and hand it to commit_list_area. Areas without
// an address of their own take the primary one, so that has to be defined before a list is read.
int deferred_area_list = -1;

namespace {

bool is_comment_start(char c) { return c == '#' || c == '-' || c == ';'; }

// The description, tag and path are separate heap copies, so the record outlives the line buffer
// the words point into. The tag is upper-cased while the description keeps its case. A null path
// stays null, for the caller to fill in or for a numbered board.
AreaRec new_area(int flags, const char *tag_word, const char *path) {
  AreaRec area;
  std::memset(&area, 0, sizeof area);
  area.flags = static_cast<uint8_t>(flags);
  area.base_type = BASE_MSG;
  area.description = checked_strdup(tag_word);
  area.tag = upcase_str(checked_strdup(tag_word));
  area.path = path ? checked_strdup(path) : nullptr;
  area.address.flags = ADDR_UNSET;
  return area;
}

// Without a primary address the area keeps the ADDR_UNSET mark from new_area.
void take_primary_address(AreaRec &area) {
  if (const AddrRec *primary = primary_address()) copy_addr(&area.address, primary);
}

// A whole word of decimal digits with a value above 0.
int hudson_board(const char *word) {
  if (!*word) return 0;
  long value = 0;
  for (const char *p = word; *p; p++) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return 0;
    // Stops growing at six digits so that a long digit string cannot overflow: 99999 may still
    // become 999999, after which further characters are only checked for being digits.
    if (value < 100000) value = value * 10 + (*p - '0');
  }
  return static_cast<int>(value);
}

}  // namespace

void require_address_and_name() {
  if (!primary_address()) {
    std::printf("\r\aError! Primary address must be defined.");
    std::exit(255);
  }
  if (!user_table[0].name) {
    std::printf("\r\aError! Name must be defined.");
    std::exit(255);
  }
}

bool commit_list_area(AreaRec &area) {
  // The result comes from the record count and not from add_area, whose true result here only
  // means that the strings must not be freed.
  const int32_t before = reader_switches->word[SW_AREA_COUNT];
  apply_area_flags(&area, area_file_letters);
  if (!add_area(&area)) free_area_strings(&area);
  return reader_switches->word[SW_AREA_COUNT] > before;
}

void read_area_list(int type, const char *name) {
  switch (type) {
    case AREALIST_SQUISH: read_squish_cfg(name); break;
    case AREALIST_FASTECHO: read_fastecho_cfg(name); break;
    case AREALIST_GECHO: read_gecho_files(name); break;
    case AREALIST_VELDRA: read_veldra_config(name); break;
    default: read_areas_bbs(name); break;
  }
}

void read_area_file(char *value) {
  if (!value) return;
  char *words[3];
  if (split_words(value, words, 2) < 1) return;
  const char *type_word = words[0];
  int type = AREALIST_AREAS_BBS;
  switch (ci_lower(static_cast<unsigned char>(type_word[0]))) {
    case 's': type = AREALIST_SQUISH; break;
    // The second letter parts the two types that share an f: "fi" picks Veldra, anything else
    // FastEcho.
    case 'f':
      type = ci_lower(static_cast<unsigned char>(type_word[1])) == 'i' ? AREALIST_VELDRA
                                                                       : AREALIST_FASTECHO;
      break;
    case 'g': type = AREALIST_GECHO; break;
    default: break;
  }
  // The second word is a mode for this reader, not a file name, so it is passed on unchanged, even
  // when null, and is never deferred.
  if (type == AREALIST_VELDRA) {
    read_veldra_config(words[1]);
    return;
  }
  if (!words[1]) {
    deferred_area_list = type;
    return;
  }
  char *name = normalize_path(words[1]);
  read_area_list(type, name);
  std::free(name);
}

int read_areas_bbs(const char *name) {
  std::FILE *file = open_config_file("areas.bbs", name);
  if (!file) return 0;
  TextLineReader reader(file);
  std::string buffer;
  bool origin_seen = false;
  while (reader.next(buffer)) {
    char *line = buffer.data();
    if (line[0] == '\r' || line[0] == '\n') continue;
    line = skip_blanks(line);
    if (!*line || is_comment_start(*line)) continue;
    // The first line holding a '!' gives the origin: the text before its last '!' replaces the
    // current setting, and the line is not read as an area. Only after that can a leading '!' mark
    // a JAM area.
    if (!origin_seen) {
      if (char *bang = std::strrchr(line, '!')) {
        origin_seen = true;
        *bang = '\0';
        std::free(reader_settings->word[SET_ORIGIN]);
        reader_settings->word[SET_ORIGIN] = checked_strdup(line);
        continue;
      }
    }
    int base = BASE_MSG;
    if (*line == '$') {
      base = BASE_SQUISH;
      line++;
    } else if (*line == '!') {
      base = BASE_JAM;
      line++;
    }
    char *words[5];
    if (split_words(line, words, 4) < 2) continue;
    const int board = hudson_board(words[0]);
    AreaRec area = new_area(AREA_ECHO, words[1], nullptr);
    // A number as first word wins over the prefix: "$12 TEST" becomes Hudson board 12 with a null
    // path, while "$/msg/test TEST" is a Squish base at that path.
    if (board > 0) {
      area.base_type = BASE_HUDSON;
      area.board = board;
    } else {
      area.base_type = base;
      area.path = checked_strdup(words[0]);
      cut_trailing_slash(area.path);
    }
    const char *option = words[2];
    // Needs at least seven characters: "-P1:2/3" just passes, while a shorter option leaves the
    // area with the primary address.
    if (option && std::strlen(option) > 6 && (option[0] == '-') &&
        (option[1] == 'P' || option[1] == 'p')) {
      AddrRec address = text_to_addr(option + 2);
      copy_addr(&area.address, &address);
      std::free(address.domain);
    } else {
      take_primary_address(area);
    }
    commit_list_area(area);
  }
  std::fclose(file);
  return 1;
}

int read_squish_cfg(const char *name) {
  require_address_and_name();
  std::FILE *file = open_config_file("squish.cfg", name);
  if (!file) return 0;
  TextLineReader reader(file);
  std::string buffer;
  int line_number = 0;
  while (reader.next(buffer)) {
    line_number++;
    char *expanded = expand_env_vars(buffer.c_str());
    std::printf("%c\b", (line_number & 1) ? '\\' : '-');
    char *line = skip_blanks(expanded);
    char *words[16];
    // Blank and comment lines count as zero words, so flags stays -1 and they leave through the
    // branch that frees the expanded copy.
    const int count =
        (*line && !is_comment_start(*line)) ? split_words(line, words, 15) : 0;
    int flags = -1;
    if (count >= 3) {
      if (ci_strcmp(words[0], "EchoArea") == 0)
        flags = AREA_ECHO;
      else if (ci_strcmp(words[0], "LocalArea") == 0)
        flags = AREA_LOCAL;
      else if (ci_strcmp(words[0], "NetArea") == 0 || ci_strcmp(words[0], "BadArea") == 0 ||
               ci_strcmp(words[0], "DupeArea") == 0)
        flags = AREA_NETMAIL | AREA_PRIVATE;
    }
    if (flags < 0) {
      std::free(expanded);
      continue;
    }
    AreaRec area = new_area(flags, words[1], words[2]);
    bool dropped = false, has_address = false;
    // Options start at the fourth word and end at a word beginning with ';'. For "EchoArea TEST
    // /msg/test -$ -P1:2/3" the loop sets the Squish base and the address 1:2/3; of several -P
    // options the last one counts.
    for (int i = 3; i < count && words[i][0] != ';'; i++) {
      const char *w = words[i];
      if (w[0] != '-') continue;
      if (w[1] == '$') {
        area.base_type = BASE_SQUISH;
      } else if ((w[1] == 'P' || w[1] == 'p') && w[2]) {
        AddrRec address = text_to_addr(w + 2);
        copy_addr(&area.address, &address);
        std::free(address.domain);
        has_address = true;
      } else if (w[1] == '0' && !w[2]) {
        dropped = true;
      }
    }
    if (dropped) {
      free_area_strings(&area);
    } else {
      if (!has_address) take_primary_address(area);
      commit_list_area(area);
    }
    std::free(expanded);
  }
  std::fflush(stdout);
  std::fclose(file);
  return 1;
}
