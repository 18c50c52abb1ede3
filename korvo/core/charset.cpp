// Charset maps: reading the binary read and write map files, choosing tables, translating.
#include "korvo/core/charset.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

namespace {

constexpr size_t MAP_HEADER_SIZE = 12;
// 32 bytes of table header, then two bytes for each of 128 characters: 32 + 256 = 288.
constexpr size_t MAP_TABLE_SIZE = 288;

CharsetMapSet *read_maps = nullptr;
CharsetMapSet *write_maps = nullptr;
// Set by read_charset_map_file for whichever file it reads; load_charset_maps clears it between
// the two, so that only the write map decides about the warning.
bool way_back_to_ascii = false;
CharsetTable builtin_table;
bool builtin_ready = false;

struct CharsetAlias {
  char alias[CHARSET_NAME_SIZE + 1];
  char target[CHARSET_NAME_SIZE + 1];
};
std::vector<CharsetAlias> aliases;
// Eight characters of name, a blank, the digit 2 and the terminator make 11 bytes.
char kludge_text[CHARSET_NAME_SIZE + 3];

// A name of full length has no terminator in the file, so the copy stops after eight bytes and
// adds its own.
void copy_name(char *dest, const unsigned char *src) {
  size_t n = 0;
  while (n < CHARSET_NAME_SIZE && src[n]) {
    dest[n] = static_cast<char>(src[n]);
    n++;
  }
  dest[n] = '\0';
}

void copy_text(char *dest, const char *src) {
  std::snprintf(dest, CHARSET_NAME_SIZE + 1, "%s", src ? src : "");
}

// Run by the functions that may hand out or compare the table, and does its work once. A first
// byte of 1 tells translate_text that the second byte is the whole replacement.
void setup_builtin() {
  if (builtin_ready) return;
  copy_text(builtin_table.from, "ASCII");
  copy_text(builtin_table.to, "ASCII");
  builtin_table.level = 2;
  for (int i = 0; i < 128; i++) {
    builtin_table.entries[2 * i] = 1;
    builtin_table.entries[2 * i + 1] = '?';
  }
  builtin_ready = true;
}

// Names compare with case, the first matching alias wins, and its target is not looked up again.
// The result may point into the alias list, so it holds only until that list changes.
const char *apply_alias(const char *name) {
  if (!name) return nullptr;
  for (const CharsetAlias &a : aliases)
    if (std::strcmp(a.alias, name) == 0) return a.target;
  return name;
}

// opened separates a file that cannot be opened from one that opened but could not be read whole;
// the caller reports only the latter as corrupt.
bool read_whole_file(const char *name, std::vector<unsigned char> &data, bool &opened) {
  opened = false;
  std::FILE *file = std::fopen(name, "rb");
  if (!file) return false;
  opened = true;
  struct stat st;
  if (fstat(fileno(file), &st) != 0 || st.st_size < 0) {
    std::fclose(file);
    return false;
  }
  data.resize(static_cast<size_t>(st.st_size));
  const size_t got = data.empty() ? 0 : std::fread(data.data(), 1, data.size(), file);
  std::fclose(file);
  return got == data.size();
}

unsigned read_u16(const unsigned char *p, bool little) {
  return little ? getLE16(p) : static_cast<unsigned>((p[0] << 8) | p[1]);
}

}  // namespace

CharsetMapSet *read_charset_map_file(const char *name) {
  if (!name) return nullptr;
  std::vector<unsigned char> data;
  bool opened = false;
  const bool whole = read_whole_file(name, data, opened);
  if (!opened) return nullptr;
  auto corrupt = [name]() -> CharsetMapSet * {
    std::fprintf(stderr, "\r\aError reading %s: Unrecognized or corrupt file format.\n", name);
    return nullptr;
  };
  // The size must be the header plus a whole number of tables: 12 + 2 * 288 = 588 bytes is
  // accepted, 589 is not. This also keeps the reads below inside the data.
  if (!whole || data.size() < MAP_HEADER_SIZE ||
      (data.size() - MAP_HEADER_SIZE) % MAP_TABLE_SIZE != 0)
    return corrupt();
  // The first byte gives the byte order of the 16-bit fields in every table: 1 for low byte first,
  // anything else for high byte first.
  const bool little = data[0] == 1;
  const size_t count = (data.size() - MAP_HEADER_SIZE) / MAP_TABLE_SIZE;
  // Tables are gathered in a vector first, so an error in a later one can return without freeing
  // anything by hand.
  std::vector<CharsetTable> tables(count);
  for (size_t i = 0; i < count; i++) {
    const unsigned char *t = data.data() + MAP_HEADER_SIZE + i * MAP_TABLE_SIZE;
    // A table must begin with four zero bytes and carry version 0 or 1; a single bad table rejects
    // the whole file.
    if (t[0] || t[1] || t[2] || t[3]) return corrupt();
    const unsigned version = read_u16(t + 4, little);
    if (version > 1) return corrupt();
    CharsetTable &table = tables[i];
    table.level = static_cast<int>(read_u16(t + 6, little));
    copy_name(table.from, t + 16);
    copy_name(table.to, t + 24);
    std::memcpy(table.entries, t + 32, sizeof table.entries);
    if (ci_strcmp(table.to, "ASCII") == 0) way_back_to_ascii = true;
  }
  // With no tables the zeroed record keeps a null pointer, which free_charset_map_set can pass to
  // free.
  CharsetMapSet *set = static_cast<CharsetMapSet *>(checked_calloc(1, sizeof(CharsetMapSet)));
  copy_name(set->local, data.data() + 4);
  set->count = static_cast<int>(count);
  if (count) {
    set->tables = static_cast<CharsetTable *>(checked_malloc(sizeof(CharsetTable) * count));
    std::copy(tables.begin(), tables.end(), set->tables);
  }
  return set;
}

void free_charset_map_set(CharsetMapSet *set) {
  if (!set) return;
  std::free(set->tables);
  std::free(set);
}

// Table pointers handed out by the find functions, except the built-in table, are dangling after
// this.
void free_charset_maps() {
  free_charset_map_set(read_maps);
  free_charset_map_set(write_maps);
  read_maps = write_maps = nullptr;
}

// Both maps are needed, with the same local charset; otherwise both are dropped and texts pass
// through untranslated.
void load_charset_maps(const char *read_name, const char *write_name) {
  free_charset_maps();
  setup_builtin();
  char *rname = tilde_path(read_name);
  char *wname = tilde_path(write_name);
  read_maps = read_charset_map_file(rname);
  // The read map may have set the flag; it must be cleared before the write map is read.
  way_back_to_ascii = false;
  write_maps = read_charset_map_file(wname);
  if (!read_maps || !write_maps) {
    // When both files fail, only the read map is named in the warning.
    const bool read_failed = !read_maps;
    std::fprintf(stderr,
                 "\r\aWarning: Could not open %s \"%s\"."
                 "\n         You should correct this before you try to use umlauts, cyrillic"
                 "\n         letters, accented characters, IBM graphics etc.\n",
                 read_failed ? "read map" : "write map",
                 (read_failed ? rname : wname) ? (read_failed ? rname : wname) : "");
    free_charset_maps();
  } else {
    if (!way_back_to_ascii)
      std::fprintf(stderr,
                   "\r\aWarning: %s does not contain an entry for converting\n"
                   "         back to ASCII!\n",
                   wname);
    if (std::strcmp(read_maps->local, write_maps->local) == 0) {
      std::printf("\rIncorporating FSP 1013 charset engine. Local charset is: %s\n",
                  read_maps->local);
    } else {
      std::fprintf(stderr,
                   "\rError: readmaps.dat and writmaps.dat do not correspond in primary "
                   "charset name.\n");
      free_charset_maps();
    }
  }
  std::free(rname);
  std::free(wname);
}

void add_charset_alias(const char *alias, const char *target) {
  if (!alias || !target) return;
  CharsetAlias a;
  copy_text(a.alias, alias);
  copy_text(a.target, target);
  aliases.push_back(a);
}

void free_charset_aliases() { aliases.clear(); }

const CharsetTable *builtin_ascii_table() {
  setup_builtin();
  return &builtin_table;
}

// Null means that no translation is needed or possible: the text is already in the local charset,
// or no map is loaded. Otherwise a direct table to the local charset is preferred, then one to
// ASCII, and the built-in table is the last resort, also for a null name.
const CharsetTable *find_read_table(const char *name, int level) {
  setup_builtin();
  name = apply_alias(name);
  if (!read_maps) return nullptr;
  if (name && std::strcmp(name, read_maps->local) == 0) return nullptr;
  if (name) {
    for (int i = 0; i < read_maps->count; i++) {
      const CharsetTable &t = read_maps->tables[i];
      if (t.level == level && std::strcmp(t.from, name) == 0 &&
          std::strcmp(t.to, read_maps->local) == 0)
        return &t;
    }
    for (int i = 0; i < read_maps->count; i++) {
      const CharsetTable &t = read_maps->tables[i];
      if (t.level == level && std::strcmp(t.from, name) == 0 && std::strcmp(t.to, "ASCII") == 0)
        return &t;
    }
  }
  return &builtin_table;
}

// Null differs from the built-in table, so the answer is also true for the local charset and while
// no read map is loaded.
bool read_table_exists(const char *name, int level) {
  return find_read_table(name, level) != &builtin_table;
}

// The flag tells whether the text ends up in the charset asked for. It is 1 with a null result
// when that is the local charset, and 0 when the ASCII table had to stand in or nothing was found.
const CharsetTable *find_write_table(const char *name, int *in_requested) {
  int flag = 0;
  const CharsetTable *found = nullptr;
  name = apply_alias(name);
  if (write_maps) {
    if (name && std::strcmp(name, write_maps->local) == 0) {
      flag = 1;
    } else {
      for (int i = 0; name && i < write_maps->count && !found; i++) {
        const CharsetTable &t = write_maps->tables[i];
        if (std::strcmp(t.to, name) == 0 && std::strcmp(t.from, write_maps->local) == 0) {
          found = &t;
          flag = 1;
        }
      }
      for (int i = 0; !found && i < write_maps->count; i++) {
        const CharsetTable &t = write_maps->tables[i];
        if (std::strcmp(t.from, write_maps->local) == 0 && std::strcmp(t.to, "ASCII") == 0)
          found = &t;
      }
    }
  }
  if (in_requested) *in_requested = flag;
  return found;
}

// Characters outside the table's half are copied unchanged, and a null table gives a plain copy,
// so the result of a find function can be passed straight in.
char *translate_text(const char *text, const CharsetTable *table) {
  if (!text) return nullptr;
  if (!table) return checked_strdup(text);
  std::string out;
  out.reserve(std::strlen(text) + 1);
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++) {
    const bool covered = (table->level == 1 && *p < 128) || (table->level == 2 && *p >= 128);
    if (!covered) {
      out.push_back(static_cast<char>(*p));
      continue;
    }
    // Byte 228 in a level 2 table uses index 228 % 128 = 100, so entries 200 and 201. If these
    // hold "a" and "e", the one character becomes "ae".
    const unsigned char first = table->entries[2 * (*p % 128)];
    const unsigned char second = table->entries[2 * (*p % 128) + 1];
    // A first byte of 0 or 1 means one character, the second byte, or none when that is 0. From 2
    // to 32 the character is dropped; above 32 both bytes are written.
    if (first <= 1) {
      if (second) out.push_back(static_cast<char>(second));
    } else if (first > 32) {
      out.push_back(static_cast<char>(first));
      if (second) out.push_back(static_cast<char>(second));
    }
  }
  return checked_strdup(out.c_str());
}

namespace {

// Repeats the output rules of translate_text for each entry, so the two must be changed together.
bool table_keeps(const CharsetTable &table, const char *text) {
  for (int i = 0; i < 128; ++i) {
    const unsigned char byte = static_cast<unsigned char>(table.level == 1 ? i : i + 128);
    const unsigned char first = table.entries[2 * i], second = table.entries[2 * i + 1];
    unsigned char out[2];
    int n = 0;
    if (first <= 1) {
      if (second) out[n++] = second;
    } else if (first > 32) {
      out[n++] = first;
      if (second) out[n++] = second;
    }
    if (n == 1 && out[0] == byte) continue;
    // A dropped character joins its neighbours.
    if (n == 0) return false;
    for (int k = 0; k < n; ++k)
      for (const char *t = text; *t; ++t)
        if (ci_lower(out[k]) == ci_lower(static_cast<unsigned char>(*t))) return false;
  }
  return true;
}

}  // namespace

// The built-in table is tested even with maps loaded, because find_read_table can fall back to it.
// It writes "?", so a text holding "?" gives false.
bool read_tables_keep(const char *text) {
  setup_builtin();
  if (!table_keeps(builtin_table, text)) return false;
  for (int i = 0; read_maps && i < read_maps->count; ++i)
    if (!table_keeps(read_maps->tables[i], text)) return false;
  return true;
}

// "CP437" gives 437, after aliases are applied; a null name, another prefix or no digits gives 0.
int codepage_number(const char *name) {
  name = apply_alias(name);
  if (!name || ci_strncmp(name, "CP", 2) != 0) return 0;
  return std::atoi(name + 2);
}

const char *local_charset_kludge() {
  if (!read_maps) return nullptr;
  std::snprintf(kludge_text, sizeof kludge_text, "%s 2", read_maps->local);
  return kludge_text;
}

char *list_charsets(int *count, int *width) {
  constexpr int ENTRY = 11;
  if (width) *width = ENTRY;
  if (count) *count = 0;
  if (!read_maps) return nullptr;
  std::vector<std::string> entries;
  char buffer[ENTRY];
  for (int i = 0; i < read_maps->count; i++) {
    std::snprintf(buffer, sizeof buffer, "%s %d", read_maps->tables[i].from,
                  read_maps->tables[i].level);
    entries.emplace_back(buffer);
  }
  // The local charset has no need of a table to be readable, so it is added by hand. This also
  // means the list is never empty here.
  std::snprintf(buffer, sizeof buffer, "%s %d", read_maps->local, 2);
  entries.emplace_back(buffer);
  std::stable_sort(entries.begin(), entries.end(), [](const std::string &a, const std::string &b) {
    return ci_strcmp(a.c_str(), b.c_str()) < 0;
  });
  // std::unique drops only neighbours, hence the sort first. A charset with tables to several
  // targets would otherwise be listed several times.
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const std::string &a, const std::string &b) {
                              return ci_strcmp(a.c_str(), b.c_str()) == 0;
                            }),
                entries.end());
  char *block = static_cast<char *>(checked_calloc(entries.size(), ENTRY));
  for (size_t i = 0; i < entries.size(); i++)
    std::snprintf(block + i * ENTRY, ENTRY, "%s", entries[i].c_str());
  if (count) *count = static_cast<int>(entries.size());
  return block;
}

void charset_done_hook(const char *) {}
