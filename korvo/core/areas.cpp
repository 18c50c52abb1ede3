// The area table and what every area definition passes through on its way in.
#include "korvo/core/areas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "korvo/core/addrtext.h"
#include "korvo/core/strutil.h"
#include "korvo/core/textfile.h"
#include "korvo/core/xalloc.h"

namespace {

// Lower-cased path (or "#board" for Hudson areas) to table index, so that merging
// duplicates stays linear over large area lists.
std::unordered_map<std::string, int32_t> area_lookup;
// The count is the only sign of staleness, so code that moves records without changing it must set
// this to -1, as sort_area_table does.
int32_t lookup_count = -1;  // table count the lookup reflects; -1 when stale

// The first character keeps the two kinds of key apart: Hudson board 12 gives "#12", while the
// path "Mail/Net" gives "/mail/net". The path is a separate argument because add_area looks up the
// normalized form before it is stored in a record.
std::string lookup_key(const AreaRec &a, const char *path) {
  if (a.base_type == BASE_HUDSON) return "#" + std::to_string(a.board);
  std::string key = "/";
  for (const char *p = path ? path : ""; *p; p++)
    key.push_back(static_cast<char>(ci_lower(static_cast<unsigned char>(*p))));
  return key;
}

// Rebuilds the whole map when the counts differ. emplace leaves an existing key alone, so of
// several equal keys the lowest index stays.
void refresh_lookup() {
  const int32_t count = reader_switches->word[SW_AREA_COUNT];
  if (lookup_count == count) return;
  area_lookup.clear();
  for (int32_t i = 0; i < count; i++)
    area_lookup.emplace(lookup_key(area_table[i], area_table[i].path), i);
  lookup_count = count;
}

// The weights put areas without any of the three flags first, then netmail (1), local (2) and echo
// (4); combined flags add up, so a local echo area gets 6.
int kind_key(const AreaRec &a) {
  int key = 0;
  if (a.flags & AREA_NETMAIL) key += 1;
  if (a.flags & AREA_LOCAL) key += 2;
  if (a.flags & AREA_ECHO) key += 4;
  return key;
}

int byte_compare(const char *a, const char *b) {
  return std::strcmp(a ? a : "", b ? b : "");
}

// The lower bit wins when both are set; with neither set the text stays as it is.
void apply_case(std::string &text, int lower_bit, int upper_bit, int bits) {
  for (char &c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (bits & lower_bit)
      c = static_cast<char>(ci_lower(u));
    else if (bits & upper_bit)
      c = static_cast<char>(ci_upper(u));
  }
}

}  // namespace

// Letters only add bits, in any order and case, and unknown ones are skipped, so repeated calls on
// one record accumulate.
void parse_area_flags(AreaRec *area, const char *letters) {
  for (const char *p = letters; p && *p; p++) {
    switch (ci_lower(static_cast<unsigned char>(*p))) {
      case 'l': area->flags |= AREA_LOCAL; break;
      case 'm': area->flags |= AREA_NETMAIL; break;
      case 'e': area->flags |= AREA_ECHO; break;
      case 'n': area->flags |= AREA_GATE_N; break;
      case 'u': area->flags |= AREA_GATE_U; break;
      case 'p': area->flags |= AREA_PRIVATE; break;
      case 'h': area->flags |= AREA_HOLD; break;
      case 'd': area->flags2 |= AREA2_DIRECT; break;
      case 'c': area->flags2 |= AREA2_CRASH; break;
      case 'k': area->flags2 |= AREA2_KILLSENT; break;
      case '8': area->flags2 |= AREA2_OUTPUT_CHARSET; break;
      default: break;
    }
  }
  // An area that is neither netmail, echo nor one of the two gate kinds becomes local: "p" alone
  // gives private and local, "mp" gives netmail and private. An empty or null text also ends here.
  if (!(area->flags & (AREA_NETMAIL | AREA_ECHO | AREA_GATE_N | AREA_GATE_U)))
    area->flags |= AREA_LOCAL;
}

void apply_area_flags(AreaRec *area, const char *letters) {
  if (letters) parse_area_flags(area, letters);
}

// Clearing the pointers lets the record be reused or passed here again without freeing anything
// twice.
void free_area_strings(AreaRec *area) {
  std::free(area->description);
  std::free(area->tag);
  std::free(area->path);
  std::free(area->address.domain);
  area->description = area->tag = area->path = area->address.domain = nullptr;
}

// Walks pattern and tag together; only a "*" lets the tag run ahead, to the next place where the
// literal text after it occurs.
bool exclusion_matches(const char *pattern, const char *tag) {
  const char *p = pattern;
  const char *t = tag;
  for (;;) {
    if (!*p) return !*t;
    if (!*t) return true;
    if (*p == '*') {
      while (*p == '*' || *p == '?') {
        if (*p == '?') {
          if (!*t) return false;
          t++;
        }
        p++;
      }
      if (!*p) return true;
      // n is the length of the literal piece up to the next wildcard. Its first occurrence is
      // taken for good: "*AB" does not match "ABXAB", because the first AB is used and "XAB" is
      // left over.
      size_t n = 0;
      while (p[n] && p[n] != '*' && p[n] != '?') n++;
      if (!*t) return false;
      const char *found = nullptr;
      for (const char *s = t; *s; s++) {
        // Later starting points are shorter still, so the search can end here.
        if (std::strlen(s) < n) break;
        if (ci_strncmp(s, p, n) == 0) {
          found = s;
          break;
        }
      }
      if (!found) return false;
      t = found + n;
      p += n;
      continue;
    }
    if (*p == '?' || ci_lower(static_cast<unsigned char>(*p)) ==
                         ci_lower(static_cast<unsigned char>(*t))) {
      p++;
      t++;
      continue;
    }
    return false;
  }
}

void add_area_exclusion(const char *pattern) {
  if (!pattern) return;
  size_t n = 0;
  while (area_exclusions && area_exclusions[n]) {
    if (ci_strcmp(area_exclusions[n], pattern) == 0) return;
    n++;
  }
  // The list ends with a null pointer, which is how its length is found; n + 2 makes room for the
  // new pattern and that end mark.
  area_exclusions =
      static_cast<char **>(checked_realloc(area_exclusions, sizeof(char *) * (n + 2)));
  area_exclusions[n] = checked_strdup(pattern);
  area_exclusions[n + 1] = nullptr;
}

// Exclusions and the Hudson check come first, so a refusal returns before the table or the
// caller's strings are touched.
int add_area(AreaRec *area) {
  int32_t *sw = reader_switches->word;
  for (size_t i = 0; area_exclusions && area_exclusions[i]; i++)
    if (exclusion_matches(area_exclusions[i], area->tag ? area->tag : "")) return 0;

  char *path = nullptr;
  if (area->base_type == BASE_HUDSON) {
    if (!reader_settings->word[SET_QUICKBBS]) {
      std::printf("\r\aFor QuickBBS areas, set QuickBBS path!");
      return 0;
    }
  } else {
    char *copy = checked_strdup(area->path ? area->path : "");
    cut_trailing_slash(copy);
    path = normalize_path(copy);
    std::free(copy);
  }

  refresh_lookup();
  // The lookup must be current before the search, or an index could point at another area or a
  // duplicate could be missed.
  const std::string key = lookup_key(*area, path);
  auto found = area_lookup.find(key);
  if (found != area_lookup.end()) {
    AreaRec &old = area_table[found->second];
    // A duplicate keeps the description, tag, path and group of its first definition; flags and
    // the other plain fields come from the new one.
    char *description = old.description, *tag = old.tag, *old_path = old.path;
    const int32_t group = old.group;
    AddrRec address = old.address;
    // The assignment briefly leaves the entry with the caller's string pointers. The saved ones
    // must go back in, since free_area_strings below frees the caller's and the table's own would
    // be lost.
    old = *area;
    old.address = address;
    copy_addr(&old.address, &area->address);
    old.description = description;
    old.tag = tag;
    old.path = old_path;
    old.group = group;
    std::free(path);
  } else {
    if (sw[SW_AREA_COUNT] == sw[SW_AREA_CAPACITY]) {
      // The realloc may move the table, so pointers to records do not survive adding an area;
      // indexes do.
      sw[SW_AREA_CAPACITY] += AREA_TABLE_STEP;
      area_table = static_cast<AreaRec *>(checked_realloc(
          area_table, sizeof(AreaRec) * static_cast<size_t>(sw[SW_AREA_CAPACITY])));
    }
    const int32_t index = sw[SW_AREA_COUNT]++;
    sw[SW_CURRENT_AREA] = index;
    AreaRec &slot = area_table[index];
    std::memset(&slot, 0, sizeof slot);
    slot = *area;
    // The assignment above also copied the caller's domain pointer; it is cleared so that
    // copy_addr does not find a string here that belongs to the caller.
    slot.address.domain = nullptr;
    copy_addr(&slot.address, &area->address);
    slot.description = checked_strdup(area->description);
    slot.tag = checked_strdup(area->tag);
    slot.path = path;
    // Keeping map and count in step here spares a full rebuild for each added area.
    area_lookup.emplace(key, index);
    lookup_count = sw[SW_AREA_COUNT];
  }
  free_area_strings(area);
  return 1;
}

// Each letter of SortAreas is one sort key; a tie moves on to the next letter. "gt" sorts by group
// and then by tag within a group.
int compare_areas(const void *pa, const void *pb) {
  const AreaRec &a = *static_cast<const AreaRec *>(pa);
  const AreaRec &b = *static_cast<const AreaRec *>(pb);
  const char *letters = reader_settings ? reader_settings->word[SET_SORT_AREAS] : nullptr;
  for (const char *p = letters; p && *p; p++) {
    int d = 0;
    switch (ci_lower(static_cast<unsigned char>(*p))) {
      case 'd': d = byte_compare(a.description, b.description); break;
      case 't': d = byte_compare(a.tag, b.tag); break;
      case 'g': d = (a.group > b.group) - (a.group < b.group); break;
      case 'n': d = kind_key(a) - kind_key(b); break;
      default: break;
    }
    if (d != 0) return d;
  }
  // The old position settles the remaining ties, which std::sort would otherwise leave in no fixed
  // order.
  return (a.position > b.position) - (a.position < b.position);
}

void sort_area_table() {
  const int32_t count = reader_switches->word[SW_AREA_COUNT];
  if (count <= 0) return;
  std::sort(area_table, area_table + count,
            [](const AreaRec &a, const AreaRec &b) { return compare_areas(&a, &b) < 0; });
  for (int32_t i = 0; i < count; i++) area_table[i].position = i;
  // The count is unchanged but the indexes are not, so the lookup must be dropped by hand.
  lookup_count = -1;
}

char *area_display_name(const char *tag, const char *description) {
  // Bits 1, 2 and 4 ask for the tag (as is, upper, lower), 8, 16 and 32 for the description
  // likewise. The default 9 is 1 + 8 and gives "TAG - description", both unchanged.
  const int bits = reader_switches ? reader_switches->word[SW_AREA_DESC] : 9;
  const bool has_desc = description && *description;
  const bool has_tag = tag && *tag;
  std::string tag_part = has_tag ? tag : "";
  std::string desc_part = has_desc ? description : "";
  apply_case(tag_part, 4, 2, bits);
  apply_case(desc_part, 32, 16, bits);
  std::string text;
  if ((bits & (8 | 16 | 32)) && has_desc) {
    text = ((bits & (1 | 2 | 4)) && has_tag) ? tag_part + " - " + desc_part : desc_part;
  } else {
    // The tag also stands in when a description was asked for but the area has none.
    text = tag_part;
  }
  return checked_strdup(text.c_str());
}

void note_echotoss(const AreaRec *area) {
  // Only tagged areas that are neither local nor netmail are logged, and each tag is written once,
  // whatever its case.
  if (!area || !area->tag || (area->flags & (AREA_LOCAL | AREA_NETMAIL))) return;
  const char *name = reader_settings->word[SET_ECHOTOSS];
  if (!name) return;
  bool ends_open = false;
  if (std::FILE *in = std::fopen(name, "r")) {
    TextLineReader reader(in);
    std::string line;
    while (reader.next(line, 1u << 20)) {
      const bool had_end = line.back() == '\n';
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // Overwritten for each line, so after the loop it tells about the last one only.
      ends_open = !had_end;
      if (!line.empty() && ci_strcmp(line.c_str(), area->tag) == 0) {
        std::fclose(in);
        return;
      }
    }
    std::fclose(in);
  }
  std::FILE *out = std::fopen(name, "a");
  if (!out) return;
  // A last line without its end would run into the new tag.
  if (ends_open) std::fputc('\n', out);
  std::fprintf(out, "%s\n", area->tag);
  std::fclose(out);
}

void free_area_table() {
  // The strings go first, while the count and the table are still there to reach them.
  if (reader_switches && area_table) {
    for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++)
      free_area_strings(&area_table[i]);
  }
  std::free(area_table);
  area_table = nullptr;
  if (reader_switches) {
    reader_switches->word[SW_AREA_COUNT] = 0;
    reader_switches->word[SW_AREA_CAPACITY] = 0;
    reader_switches->word[SW_CURRENT_AREA] = 0;
  }
  area_lookup.clear();
  lookup_count = -1;
}
