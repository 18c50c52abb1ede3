// The configuration keywords: the table and the dispatcher made from keywords.def, and
// the actions of the keywords that need more than one line.
#include "korvo/config/cfgkeys.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/config/arealist.h"
#include "korvo/config/cfgfile.h"
#include "korvo/core/addrtext.h"
#include "korvo/core/areas.h"
#include "korvo/core/charset.h"
#include "korvo/core/console.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/switches.h"
#include "korvo/core/xalloc.h"

namespace {

// Carries out the configuration keywords on the reader's global records. keywords.def is expanded
// twice, once into the table that keyword_index searches and once into the switch of run_keyword,
// so one list ties name, number and action together. The value handed to an action is a piece of
// the caller's line buffer, which actions may cut up in place and which is freed afterwards; texts
// that are kept are therefore copied to the heap. Single settings free their old text when
// replaced, while lists grow by one element with their count held apart from the array, often in
// reader_switches.
char *&setting(int word) { return reader_settings->word[word]; }
int32_t &switch_word(int word) { return reader_switches->word[word]; }

// Takes ownership of text, and null clears the setting. The old string is freed first, so text
// must not point into it.
void replace_setting(int word, char *text) {
  std::free(setting(word));
  setting(word) = text;
}

char *copy_of(const char *value) { return checked_strdup(value); }

// Whether a path keeps a trailing separator.
enum PathEnd { KEEP_SLASH, CUT_SLASH };

// Works on a copy because cutting the slash changes the string in place. The caller owns the
// result.
char *path_value(const char *value, PathEnd end) {
  if (!value) return nullptr;
  char *copy = checked_strdup(value);
  if (end == CUT_SLASH) cut_trailing_slash(copy);
  char *result = normalize_path(copy);
  std::free(copy);
  return result;
}

// Base 0 follows the prefix, so "0x10" gives 16 and "010" gives 8; integer_of reads the same texts
// as 0 and 10. Text without a number gives 0 in both.
long number_of(const char *value) { return value ? std::strtol(value, nullptr, 0) : 0; }
long integer_of(const char *value) { return value ? std::strtol(value, nullptr, 10) : 0; }

// The one-value keywords: each leaves its target alone when the line has no value.
void set_number(int word, const char *value) {
  if (value) switch_word(word) = static_cast<int32_t>(number_of(value));
}
void set_decimal(int word, const char *value) {
  if (value) switch_word(word) = static_cast<int32_t>(integer_of(value));
}
void set_int(int &target, const char *value) {
  if (value) target = static_cast<int>(number_of(value));
}
void set_text(int word, const char *value) {
  if (value) replace_setting(word, copy_of(value));
}
void set_path(int word, const char *value, PathEnd end) {
  if (value) replace_setting(word, path_value(value, end));
}

// Appends one element to a malloc'ed array whose count lives elsewhere.
template <typename T>
void append(T *&array, int32_t &count, const T &item) {
  // The block may move, so a pointer to an element does not survive the next append. Strings
  // inside the item are not duplicated; from here on they belong to the array.
  array = static_cast<T *>(checked_realloc(array, sizeof(T) * static_cast<size_t>(count + 1)));
  array[count++] = item;
}

void kw_name(char *value) {
  char *w[4];
  if (split_line(value, w, 3) < 1) return;
  // Each Name line fills the first entry without a name; once the table is full, further lines
  // have no effect.
  for (UserEntry &u : user_table) {
    if (u.name) continue;
    u.name = copy_of(w[0]);
    if (w[1]) u.lastread_file = copy_of(w[1]);
    if (w[1] && w[2]) {
      u.offset = static_cast<int32_t>(integer_of(w[2]));
      // Lets an offset given as 0 be told from one that was left out.
      u.offset_given = 1;
    }
    return;
  }
}

void kw_address(char *value) {
  if (!value) return;
  AddrRec address = text_to_addr(value);
  append(own_addresses, switch_word(SW_ADDRESS_COUNT), address);
}

void kw_alias(char *value) {
  char *w[6];
  if (split_line(value, w, 5) < 3) return;
  AliasEntry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.alias = copy_of(w[0]);
  entry.full_name = copy_of(w[1]);
  entry.address.flags = ADDR_UNSET;
  // The word "uucp" stands in the address place but leaves the address marked unset.
  if (ci_strcmp(w[2], "uucp") != 0) entry.address = text_to_addr(w[2]);
  if (w[3]) {
    entry.attributes_given = 1;
    // This bit is set whenever a fourth word exists and the letters add to it: "ph" gives 0x100 +
    // 0x1 + 0x200 = 0x301. An 'n' anywhere clears attributes_given but leaves the bits.
    entry.attributes |= 0x100;
    for (const char *p = w[3]; *p; p++) {
      switch (ci_lower(static_cast<unsigned char>(*p))) {
        case 'p': entry.attributes |= 0x1; break;
        case 'c': entry.attributes |= 0x2; break;
        case 'k': entry.attributes |= 0x80; break;
        case 'h': entry.attributes |= 0x200; break;
        case 'd': entry.attributes |= 0x400; break;
        case 'n': entry.attributes_given = 0; break;
        default: break;
      }
    }
    if (w[4]) entry.subject = copy_of(w[4]);
  }
  int32_t &count = switch_word(SW_ALIAS_COUNT);
  append(alias_table, count, entry);
  // append grows the table without looking at the capacity, so the capacity is raised to stay at
  // least as large as the count.
  if (switch_word(SW_ALIAS_CAPACITY) < count) switch_word(SW_ALIAS_CAPACITY) = count;
}

void kw_out_file(char *value) {
  if (!value) {
    replace_setting(SET_EXPORT_FILE, nullptr);
    return;
  }
  // The leading '?' or '+' is a mark and not part of the path, so it is taken off before
  // normalizing and put back in front. Unlike most path keywords, a line without a value clears
  // the setting.
  if (value[0] == '?' || value[0] == '+') {
    char *rest = path_value(value + 1, KEEP_SLASH);
    std::string text = std::string(1, value[0]) + rest;
    std::free(rest);
    replace_setting(SET_EXPORT_FILE, checked_strdup(text.c_str()));
  } else {
    replace_setting(SET_EXPORT_FILE, path_value(value, KEEP_SLASH));
  }
}

void kw_toss_log(char *value) {
  if (value) replace_setting(SET_ECHOTOSS, path_value(value[0] == '+' ? value + 1 : value, KEEP_SLASH));
}

void kw_user_list(char *value) {
  if (!value) return;
  char *comma = std::strpbrk(value, ",\n");
  if (comma) *comma = '\0';
  replace_setting(SET_USERLIST1, path_value(value, KEEP_SLASH));
  // Without a comma, or with nothing after it, the second list keeps the value it had.
  if (comma && comma[1]) replace_setting(SET_USERLIST2, path_value(comma + 1, KEEP_SLASH));
}

void kw_nodelist(char *value) {
  char *w[4];
  if (split_line(value, w, 3) < 3) return;
  NodelistEntry entry = {{copy_of(w[0]), copy_of(w[1]), copy_of(w[2])}};
  append(nodelist_table, switch_word(SW_NODELIST_COUNT), entry);
  // The first nodelist also becomes the current one. The settings get copies of their own, since
  // replace_setting may free them while the table still holds its strings.
  if (switch_word(SW_NODELIST_COUNT) == 1) {
    replace_setting(SET_NODELIST, copy_of(w[1]));
    replace_setting(SET_NODELIST2, copy_of(w[2]));
  }
}

void kw_quote(char *value) {
  if (!value) return;
  char *copy = copy_of(value);
  // Trimming comes before the underscores turn into blanks, so a wanted trailing blank survives:
  // "_>_" becomes " > ".
  trim_right(copy);
  for (char *p = copy; *p; p++)
    if (*p == '_') *p = ' ';
  replace_setting(SET_QUOTE, copy);
}

void kw_alter_func(char *value) {
  char *w[3];
  if (split_line(value, w, 2) < 2) return;
  int bits = 0;
  for (const char *p = skip_blanks(w[0]); *p && !std::isspace(static_cast<unsigned char>(*p));
       p++) {
    switch (ci_lower(static_cast<unsigned char>(*p))) {
      // q, r and n exclude each other and the first one wins, while a and f add to it: "qaf" gives
      // 1 + 4 + 8 = 13, and "rq" gives 2.
      case 'q': if (!(bits & (2 | 16))) bits |= 1; break;
      case 'r': if (!(bits & (1 | 16))) bits |= 2; break;
      case 'n': if (!(bits & (1 | 2))) bits |= 16; break;
      case 'a': bits |= 4; break;
      case 'f': bits |= 8; break;
      default: break;
    }
  }
  static const struct {
    const char *name;
    int word;
  } targets[] = {{"ReplyQuote", SW_REPLY_QUOTE},
                 {"ReplyOtherArea", SW_REPLY_OTHER_AREA},
                 {"ReplyFollow", SW_REPLY_FOLLOW},
                 {"ReplyExtra", SW_REPLY_EXTRA}};
  const char *function = skip_blanks(w[1]);
  for (const auto &t : targets)
    if (ci_strcmp(function, t.name) == 0) switch_word(t.word) = bits;
}

void kw_switch(char *value) {
  char *w[3];
  if (split_line(value, w, 2) < 2) return;
  // Anything other than "on" switches off.
  set_switch(w[0], ci_strcmp(w[1], "on") == 0 ? 1 : 0);
}

void kw_colour(char *value) {
  char *w[4];
  if (split_line(value, w, 3) < 3) return;
  const int fg = colour_value(w[1]);
  if (fg < 0) return;
  const int bg = colour_value(w[2]);
  if (bg < 0) return;
  colour_item_index(w[0], fg | bg);
}

void kw_area(int base, char *value) {
  // Address and Name lines must come before area lines, or the program ends here. It also
  // guarantees that primary_address is not null further down.
  require_address_and_name();
  char *w[6];
  if (split_line(value, w, 5) < 3) return;
  AreaRec area;
  std::memset(&area, 0, sizeof area);
  area.base_type = base;
  area.address.flags = ADDR_UNSET;
  // The flags must be parsed first, because the echo flag decides how the words after the path are
  // read.
  parse_area_flags(&area, w[0]);
  area.description = copy_of(w[1]);
  if (base == BASE_HUDSON)
    area.board = static_cast<int32_t>(integer_of(w[2]));
  else
    area.path = copy_of(w[2]);
  const char *address_word;
  // An echo area has its tag as fourth word and its address as fifth, and without a tag word the
  // description serves as tag. For other areas the fourth word is already the address.
  if (area.flags & AREA_ECHO) {
    area.tag = copy_of(w[3] ? w[3] : w[1]);
    address_word = w[3] ? w[4] : nullptr;
  } else {
    area.tag = copy_of(w[1]);
    address_word = w[3];
  }
  if (address_word) {
    // The parsed address moves into the area together with its domain string, whereas the primary
    // address stays with its owner and goes through copy_addr.
    area.address = text_to_addr(address_word);
  } else {
    copy_addr(&area.address, primary_address());
  }
  if (!add_area(&area)) free_area_strings(&area);
}

void kw_domain(char *value) {
  if (!value) return;
  AddrRec address = text_to_addr(value);
  append(domain_gates, switch_word(SW_DOMAIN_GATE_COUNT), address);
}

void kw_gate(char *value) {
  // A missing value or an unknown letter sets the gate back to 0.
  int gate = 0;
  if (value) {
    switch (ci_lower(static_cast<unsigned char>(value[0]))) {
      case 'a': gate = 8; break;
      case 'b': gate = 4; break;
      case 'd': gate = 1; break;
      case 'z': gate = 2; break;
      default: break;
    }
  }
  switch_word(SW_GATE) = gate;
}

void kw_origin(char *value) {
  if (!value) return;
  // The list collects every origin while the setting follows the latest line, each with its own
  // copy. An origin line in areas.bbs replaces the setting but does not touch the list.
  append(origin_list, origin_count, copy_of(value));
  replace_setting(SET_ORIGIN, copy_of(value));
}

enum KeyTable { READER_KEY, EDITOR_KEY };

void kw_key(char *value, KeyTable table) {
  if (!value) return;
  downcase_str(value);
  char *end = nullptr;
  const long code = std::strtol(value, &end, 0);
  // No digits were read, so the line is ignored; otherwise the text behind the number is the
  // function name.
  if (end == value) return;
  char *name = skip_blanks(end);
  if (table == EDITOR_KEY)
    record_editor_key(static_cast<int32_t>(code), name);
  else
    record_reader_key(static_cast<int32_t>(code), name);
}

void kw_function(char *value) {
  if (!value) return;
  char *end = nullptr;
  const long slot = std::strtol(value, &end, 10);
  if (end == value || slot < 0 || slot >= MACRO_SLOTS) return;
  // The number must end at a blank or the line end, so "5x" is refused and not taken as slot 5.
  if (*end && !std::isspace(static_cast<unsigned char>(*end))) return;
  int count = 0;
  // With no text after the number the slot gets a list holding just the closing 0, which replaces
  // the earlier macro.
  int32_t *codes = parse_key_macro(skip_blanks(end), &count);
  std::free(key_macros[slot]);
  key_macros[slot] = codes;
}

void kw_template(char *value) {
  if (!value) return;
  char *path = path_value(value, KEEP_SLASH);
  int32_t &count = switch_word(SW_TEMPLATE_COUNT);
  append(template_list, count, path);
  // count refers to the switch word that append has just raised, so 1 means the first template,
  // which also becomes the current one.
  if (count == 1) replace_setting(SET_TEMPLATE, copy_of(path));
}

void kw_group(char *value) {
  char *w[4];
  // Up to three words are asked for so that a surplus word makes the count differ from 2 and
  // brings up the message.
  if (split_line(value, w, 3) != 2) {
    std::printf(
        "\r\aInvalid Syntax for GROUP statement. The syntax and meaning of this keyword\n"
        "have changed in Korvo QP 06. See whatsnew.doc and the manual for more info.\n");
    return;
  }
  const int group = group_find_or_add(strip_quotes_blanks(w[0]), 1);
  GroupPattern pattern = {group, copy_of(w[1])};
  append(group_patterns, group_pattern_count, pattern);
}

void kw_robot_name(char *value) {
  char *w[4];
  if (split_line(value, w, 3) < 1) return;
  // Robot names fill the entries in order, whether or not an entry has a user name yet.
  for (UserEntry &u : user_table) {
    if (u.robot_name) continue;
    u.robot_name = copy_of(w[0]);
    return;
  }
}

void kw_enable_sc(char *value) {
  std::free(high_ascii_text);
  if (value) {
    high_ascii_text = copy_of(value);
  } else {
    // Without a value the text holds the 128 characters from 128 to 255, plus the closing NUL.
    high_ascii_text = static_cast<char *>(checked_malloc(129));
    for (int i = 0; i < 128; i++) high_ascii_text[i] = static_cast<char>(128 + i);
    high_ascii_text[128] = '\0';
  }
  set_console_feature("highascii", 1);
}

void kw_area_file_flags(char *value) {
  if (!value) return;
  // Letters add up over several lines, each kept once with case telling them apart.
  // commit_list_area applies them, so they reach only lists read after this line.
  std::string letters = area_file_letters ? area_file_letters : "";
  for (const char *p = value; *p; p++)
    if (letters.find(*p) == std::string::npos) letters.push_back(*p);
  std::free(area_file_letters);
  area_file_letters = checked_strdup(letters.c_str());
}

void kw_area_desc(char *value) {
  char *w[16];
  const int count = split_line(value, w, 15);
  int mode = 0;  // 0 as is, 1 upper, 2 lower
  int bits = 0;
  // A mode word holds for the items after it until the next mode word. Tag uses the bits 1, 2 and
  // 4, description 8, 16 and 32: "upper tag lower desc" gives 2 + 32 = 34.
  for (int i = 0; i < count; i++) {
    const char *word = w[i];
    if (ci_strcmp(word, "asis") == 0) {
      mode = 0;
    } else if (ci_strcmp(word, "upper") == 0) {
      mode = 1;
    } else if (ci_strcmp(word, "lower") == 0) {
      mode = 2;
    } else if (ci_strcmp(word, "tag") == 0 || ci_strcmp(word, "areatag") == 0) {
      bits |= 1 << mode;
    } else if (ci_strcmp(word, "desc") == 0 || ci_strcmp(word, "dsc") == 0 ||
               ci_strcmp(word, "areadesc") == 0) {
      bits |= 8 << mode;
    } else {
      std::printf("\r\aNot a valid option for the AreaDesc keyword: %s\n", word);
    }
  }
  // A line that names no item leaves the setting as it was.
  if (bits) switch_word(SW_AREA_DESC) = bits;
}

void kw_group_settings(char *value) {
  char *w[4];
  if (split_line(value, w, 3) < 3) return;
  const int group = group_find_or_add(strip_quotes_blanks(w[0]), 1);
  group_set_settings(group, static_cast<int>(integer_of(w[1])),
                     static_cast<int>(integer_of(w[2])));
}

void kw_charset_alias(char *value) {
  char *w[3];
  if (split_line(value, w, 2) < 2) return;
  add_charset_alias(w[0], w[1]);
}

void replace_address(AddrRec &target, const char *value) {
  if (!value) return;
  // The assignment overwrites the whole record, so the old domain string has to be freed first.
  std::free(target.domain);
  target = text_to_addr(value);
}

}  // namespace

constexpr KeywordRow keyword_rows[] = {
#define KW(name, index, action) {name, index, false},
#define KW_CONDITION(name, index, action) {name, index, true},
#include "korvo/config/keywords.def"
#undef KW_CONDITION
#undef KW
};

namespace {

// keyword_is_condition subscripts the table with a keyword's index, so a row out of place would
// give the flag of another keyword. The check turns that into a compile error.
constexpr bool indexes_are_rows() {
  for (int i = 0; i < KEYWORD_COUNT; i++)
    if (keyword_rows[i].index != i) return false;
  return true;
}
static_assert(sizeof keyword_rows / sizeof keyword_rows[0] == KEYWORD_COUNT);
static_assert(indexes_are_rows(), "keywords.def: each index must equal its row");

}  // namespace

int keyword_index(const char *word) {
  if (!word) return -1;
  for (const KeywordRow &row : keyword_rows)
    if (ci_strcmp(row.name, word) == 0) return row.index;
  return -1;
}

bool keyword_is_condition(int index) {
  return index >= 0 && index < KEYWORD_COUNT && keyword_rows[index].condition;
}

// Control characters are written with '^' and codes shifted up by 8 bits with a backslash and four
// characters: "^A" gives 65 - 64 = 1, and "\0x3b" gives 59 << 8 = 15104. "^^" and a doubled
// backslash stand for the character itself.
int32_t *parse_key_macro(const char *text, int *count) {
  std::vector<int32_t> codes;
  const size_t length = std::strlen(text);
  for (size_t i = 0; i < length;) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '^' && i + 1 < length) {
      const unsigned char next = static_cast<unsigned char>(text[i + 1]);
      codes.push_back(next == '^' ? '^' : (ci_upper(next) - 64) & 0xFF);
      i += 2;
    } else if (c == '\\' && i + 1 < length && text[i + 1] == '\\') {
      codes.push_back('\\');
      i += 2;
    } else if (c == '\\' && length - i > 4) {
      const std::string digits(text + i + 1, 4);
      codes.push_back(static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 0) << 8));
      i += 5;
    } else {
      codes.push_back(c);
      i++;
    }
  }
  if (count) *count = static_cast<int>(codes.size());
  codes.push_back(0);
  // Allocated with malloc because kw_function releases macros with free.
  int32_t *result = static_cast<int32_t *>(checked_malloc(sizeof(int32_t) * codes.size()));
  std::memcpy(result, codes.data(), sizeof(int32_t) * codes.size());
  return result;
}

void run_keyword(int index, char *value) {
  switch (index) {
#define KW(name, index, action) \
  case index:                   \
    action;                     \
    break;
// Conditions run like other keywords here; whether a skipped section lets them through was settled
// in handle_line before the call.
#define KW_CONDITION KW
#include "korvo/config/keywords.def"
#undef KW_CONDITION
#undef KW
    default: break;
  }
}
