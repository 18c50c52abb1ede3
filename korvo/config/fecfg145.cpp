// Reading a FastEcho 1.45 configuration into the area table. Every record is decoded
// field by field from its bytes, and every length the file gives is held against the
// file's real size before anything is read or added.
#include "korvo/config/fecfg145.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ferronlib/lefield.h"
#include "korvo/config/arealist.h"
#include "korvo/core/areas.h"
#include "korvo/core/groups.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Callers return right after this message. It only prints, starting with a carriage return so that
// it overwrites any progress mark on the line, and with a bell.
void report_damage(const char *name, const char *what) {
  std::printf("\r\aError! FastEcho configuration '%s' is damaged: %s; no areas taken.\n", name,
              what);
}

// The memset leaves the domain null when the record has none. A domain that is present is copied
// afresh on each call, so two areas built from the same system address never share one string.
AddrRec address_of(const FeSysAddress &aka) {
  AddrRec a;
  std::memset(&a, 0, sizeof a);
  a.zone = aka.main.zone;
  a.net = aka.main.net;
  a.node = aka.main.node;
  a.point = aka.main.point;
  a.flags = ADDR_FTN;
  if (aka.domain[0]) a.domain = checked_strdup(aka.domain);
  return a;
}

// %VAR% references expanded and one trailing separator cut.
char *folder_path(const char *raw) {
  char *path = expand_env_vars(raw);
  cut_trailing_slash(path);
  return path;
}

// What the extension blocks give: the system addresses and the group names.
struct Extension {
  // Keeps a missing address block apart from a block that is there but holds no addresses, since
  // read_fastecho_areas reports the two differently.
  bool addresses_known = false;
  std::vector<FeSysAddress> akas;
  std::vector<std::string> groups;
};

// Walks the blocks of the extension data; false (reported) when they are damaged. Each
// block is left by its own size, so a block longer than its records is still walked
// correctly.
bool walk_extension(const char *name, std::FILE *file, const FeConfig &cfg, Extension &ext) {
  // The cast widens before the addition. In 32 bits, 4644 plus a size of 4294967295 would wrap
  // round to 4643 and pass for a tiny extension.
  const uint64_t end = FE_CONFIG_SIZE + static_cast<uint64_t>(cfg.extension_size);
  uint64_t pos = FE_CONFIG_SIZE;
  // Sized before the walk, so ext.groups has group_count entries even when there is no group
  // block. Entries left empty get a made-up name in read_fastecho_areas.
  ext.groups.assign(cfg.group_count, std::string());
  while (pos < end) {
    FeExtHeader header;
    // The loop condition keeps end above pos, so the subtraction cannot wrap. The seek is needed
    // on every round because the previous block may have been skipped unread or read only in part.
    if (end - pos < FE_EXTHDR_SIZE || std::fseek(file, static_cast<long>(pos), SEEK_SET) != 0 ||
        read_fe_exthdr(&header, file) != 0) {
      report_damage(name, "an extension block header is cut short");
      return false;
    }
    pos += FE_EXTHDR_SIZE;
    // Compared with the bytes left rather than with pos + size. Passing it guarantees that the
    // step at the foot of the loop never carries pos beyond end.
    if (header.size > end - pos) {
      report_damage(name, "an extension block runs past the extension data");
      return false;
    }
    if (header.type == FE_BLOCK_SYSADDR) {
      // Only a block that is too short is damage; spare bytes after the last address are allowed
      // and skipped. The file already stands at the block's first record, because the header was
      // just read.
      if (static_cast<uint64_t>(cfg.aka_count) * FE_SYSADDR_SIZE > header.size) {
        report_damage(name, "the system address block is shorter than its address count");
        return false;
      }
      ext.akas.resize(cfg.aka_count);
      for (FeSysAddress &aka : ext.akas) {
        if (read_fe_sysaddr(&aka, file) != 0) {
          report_damage(name, "a system address record is cut short");
          return false;
        }
      }
      ext.addresses_known = true;
    } else if (header.type == FE_BLOCK_GROUPS && cfg.group_count) {
      if (static_cast<uint64_t>(cfg.group_count) * FE_GROUP_NAME_SIZE > header.size) {
        report_damage(name, "the group block is shorter than its group count");
        return false;
      }
      unsigned char raw[FE_GROUP_NAME_SIZE];
      for (std::string &group : ext.groups) {
        // One byte longer than the field, so that a name filling all 36 bytes still gets its NUL.
        char text[FE_GROUP_NAME_SIZE + 1];
        if (!list_read_exact(raw, sizeof raw, file)) {
          report_damage(name, "a group name is cut short");
          return false;
        }
        list_fixed_text(text, raw);
        group = text;
      }
    }
    pos += header.size;
  }
  return true;
}

// Needs at least one system address, since it takes the first without looking; read_fastecho_areas
// refuses an empty list before calling it.
void add_netmail_folder(const FeConfig &cfg, const Extension &ext) {
  AreaRec area;
  std::memset(&area, 0, sizeof area);
  area.tag = checked_strdup("NETMAIL");
  area.description = area_display_name("NETMAIL", "FastEcho Primary Netmail Folder");
  area.flags = AREA_NETMAIL | AREA_PRIVATE;
  area.address = address_of(ext.akas[0]);
  area.path = downcase_str(folder_path(cfg.netmail_path));
  area.base_type = BASE_MSG;
  if (reader_switches->word[SW_USE_TOSSER_GROUPS])
    area.group = group_find_or_add("Primary Netmail Folders", 1);
  commit_list_area(area);
}

// The area built from one record, or false when the record adds nothing.
bool build_area(const char *name, const FeAreaRec &rec, const Extension &ext, AreaRec &area) {
  // Both refusals come before anything is allocated, so a record that is turned down leaves
  // nothing to free and the caller's area untouched. Passthrough areas drop out silently, having
  // no message base to read.
  if (feAreaBaseType(rec) == FE_BASE_PASSTHRU) return false;
  // The index counts from 0: with three addresses, 0 to 2 are good and 3 is refused. Only this
  // area is lost; reading goes on with the next record.
  if (rec.akaIndex >= ext.akas.size()) {
    std::printf("\r\aFastEcho configuration '%s': area %s uses system address %u, which is "
                "not defined; area skipped.\n",
                name, rec.name, rec.akaIndex);
    return false;
  }
  std::memset(&area, 0, sizeof area);
  const unsigned kind = feAreaKind(rec);
  area.flags = kind == FE_KIND_NETMAIL ? (AREA_NETMAIL | AREA_PRIVATE)
               : kind == FE_KIND_LOCAL ? AREA_LOCAL
                                       : AREA_ECHO;
  area.address = address_of(ext.akas[rec.akaIndex]);
  // Passthrough has already been turned away above, so the default covers the remaining values,
  // which are all taken as *.MSG folders.
  switch (feAreaBaseType(rec)) {
    case 0: area.base_type = BASE_HUDSON; break;
    case 2: area.base_type = BASE_SQUISH; break;
    case 3: area.base_type = BASE_JAM; break;
    default: area.base_type = BASE_MSG; break;
  }
  // A Hudson area is found by board number and keeps the null path from the memset; the other base
  // types have a path and keep board 0.
  if (area.base_type == BASE_HUDSON)
    area.board = rec.board;
  else
    area.path = folder_path(rec.path);
  area.tag = upcase_str(checked_strdup(rec.name));
  // Marks the description as IBMPC text. translate_ibmpc_descriptions in loadcfg.cpp converts only
  // the areas that carry this flag.
  area.flags2 = AREA2_IBMPC_DESC;
  // Must follow the tag assignment, because the display name is built from the finished upper-case
  // tag.
  area.description = area_display_name(area.tag, rec.description);
  return true;
}

// One appended area and the FastEcho group it waits for.
struct PendingGroup {
  // Position in area_table, valid only while no area is moved or removed, so the groups have to be
  // filled in before the table is sorted.
  int32_t index;
  int group;
};

bool read_area_records(const char *name, std::FILE *file, const FeConfig &cfg,
                       const Extension &ext, std::vector<PendingGroup> &pending,
                       std::vector<char> &used) {
  // Read once for the whole run. When the switch is off, nothing is queued in pending and an
  // undefined group is not worth a message.
  const bool tosser_groups = reader_switches->word[SW_USE_TOSSER_GROUPS] != 0;
  static const char marks[] = "-\\|/";
  for (unsigned i = 0; i < cfg.area_count; i++) {
    FeAreaRec rec;
    // The records lie back to back, so the caller seeks to the first one and each read leaves the
    // file at the next.
    if (read_fe_arearec(&rec, file) != 0) {
      report_damage(name, "an area record is cut short");
      return false;
    }
    AreaRec area;
    // A record that adds no area leaves before the group bookkeeping, so a group named only by
    // passthrough areas is never created.
    if (!build_area(name, rec, ext, area)) continue;
    const bool known_group = rec.group < cfg.group_count;
    if (known_group)
      used[rec.group] = 1;
    else if (tosser_groups)
      std::printf("\r\aFastEcho configuration '%s': area %s names group %u, which is not "
                  "defined; the area has no group.\n",
                  name, area.tag, rec.group);
    // Taken before the commit, while the area count is still the index the new area will get. Read
    // afterwards, it would point one place too far.
    const int32_t index = reader_switches->word[SW_AREA_COUNT];
    if (commit_list_area(area) && tosser_groups && known_group) pending.push_back({index, rec.group});
    // The backspace puts the cursor back on the mark, so the next one overprints it and the four
    // characters look like a turning bar.
    std::printf("%c\b", marks[i % 4]);
  }
  return true;
}

}  // namespace

int read_fe_config(FeConfig *config, std::FILE *file) {
  std::vector<unsigned char> raw(FE_CONFIG_SIZE);
  // The whole record is read before any field is set, so a short read leaves config as it was.
  // Fields are then picked by fixed offset, independent of the host's byte order and struct
  // padding.
  if (!list_read_exact(raw.data(), raw.size(), file)) return -1;
  const unsigned char *p = raw.data();
  config->node_count = getLE16(p + 6);
  config->area_count = getLE16(p + 8);
  list_fixed_text(config->netmail_path, p + 12);
  config->aka_count = p[3250];
  config->group_count = p[3816];
  config->node_record_size = getLE16(p + 4638);
  config->extension_size = getLE32(p + 4640);
  return 0;
}

int read_fastecho_areas(const char *name) {
  // Runs before the name is even looked at, so a missing address or user name ends the reader
  // whether or not there is a file to read.
  require_address_and_name();
  if (!name) return 0;
  FilePtr file(std::fopen(name, "rb"), std::fclose);
  if (!file) return 0;
  // Set as soon as the file opens, so the setting names this file even if its contents then prove
  // damaged.
  std::free(reader_settings->word[SET_BBS_CONFIG]);
  reader_settings->word[SET_BBS_CONFIG] = checked_strdup(name);

  struct stat st;
  // If fstat fails the size counts as 0. The check of ext_end below then refuses the file instead
  // of trusting lengths that could not be compared.
  const uint64_t file_size =
      fstat(fileno(file.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  FeConfig cfg;
  if (read_fe_config(&cfg, file.get()) != 0) {
    report_damage(name, "the main record is cut short");
    return 0;
  }
  const uint64_t ext_end = FE_CONFIG_SIZE + static_cast<uint64_t>(cfg.extension_size);
  if (ext_end > file_size) {
    report_damage(name, "the extension data runs past the end of the file");
    return 0;
  }
  Extension ext;
  if (!walk_extension(name, file.get(), cfg, ext)) return 0;
  if (!ext.addresses_known) {
    report_damage(name, "it holds no system address block");
    return 0;
  }
  if (ext.akas.empty()) {
    report_damage(name, "no system address is defined");
    return 0;
  }
  // Node records sit between the extension data and the areas and are skipped by count times size.
  // The cast matters: 65535 * 65535 does not fit in an int.
  const uint64_t areas_at =
      ext_end + static_cast<uint64_t>(cfg.node_count) * cfg.node_record_size;
  if (areas_at + static_cast<uint64_t>(cfg.area_count) * FE_AREAREC_SIZE > file_size) {
    report_damage(name, "the area records run past the end of the file");
    return 0;
  }

  // Gives every unnamed group a name from its index, for example index 2 becomes "Fastecho Group
  // c". It covers both blank names and a file without a group block.
  for (size_t g = 0; g < ext.groups.size(); g++)
    if (ext.groups[g].empty()) {
      char text[32];
      std::snprintf(text, sizeof text, "Fastecho Group %c", static_cast<char>('a' + g));
      ext.groups[g] = text;
    }
  add_netmail_folder(cfg, ext);

  std::vector<PendingGroup> pending;
  std::vector<char> used(cfg.group_count, 0);
  const bool read_all =
      std::fseek(file.get(), static_cast<long>(areas_at), SEEK_SET) == 0 &&
      read_area_records(name, file.get(), cfg, ext, pending, used);
  std::fflush(stdout);
  file.reset();

  // Groups are created only now, in FastEcho's numbering order and only if used. When areas name
  // groups 3, 1 and 3, group 1 is added first, then 3 once. number maps FastEcho's index to the
  // reader's, and pending says which areas receive it.
  if (reader_switches->word[SW_USE_TOSSER_GROUPS]) {
    std::vector<int> number(cfg.group_count, 0);
    for (size_t g = 0; g < used.size(); g++)
      if (used[g]) number[g] = group_find_or_add(ext.groups[g].c_str(), 1);
    for (const PendingGroup &p : pending) area_table[p.index].group = number[p.group];
  }
  return read_all ? 1 : 0;
}

int read_fastecho_cfg(const char *name) { return read_fastecho_areas(name); }

std::string read_fe_board_origin(const char *name, int board) {
  FilePtr file(std::fopen(name, "rb"), std::fclose);
  if (!file) return "";
  FeConfig cfg;
  if (read_fe_config(&cfg, file.get()) != 0) return "";
  const uint64_t ext_end = FE_CONFIG_SIZE + static_cast<uint64_t>(cfg.extension_size);
  const uint64_t areas_at =
      ext_end + static_cast<uint64_t>(cfg.node_count) * cfg.node_record_size;
  if (std::fseek(file.get(), static_cast<long>(areas_at), SEEK_SET) != 0) return "";
  int index = -1;
  // Stops at the first area record with this board, so a later record with the same board has no
  // say.
  for (unsigned i = 0; i < cfg.area_count && index < 0; i++) {
    FeAreaRec rec;
    if (read_fe_arearec(&rec, file.get()) != 0) return "";
    if (rec.board == board) index = static_cast<int>(feAreaOrigin(rec));
  }
  if (index < 0) return "";
  for (uint64_t pos = FE_CONFIG_SIZE; pos + FE_EXTHDR_SIZE <= ext_end;) {
    FeExtHeader header;
    if (std::fseek(file.get(), static_cast<long>(pos), SEEK_SET) != 0 ||
        read_fe_exthdr(&header, file.get()) != 0)
      return "";
    if (header.type == FE_BLOCK_ORIGINS) {
      // Origin index 2 needs three entries, 3 * 62 = 186 bytes, inside the block. Without this
      // test the read could run on into the next block and return its bytes as an origin.
      if (static_cast<uint64_t>(index + 1) * FE_ORIGIN_SIZE > header.size) return "";
      unsigned char raw[FE_ORIGIN_SIZE];
      char text[FE_ORIGIN_SIZE + 1];
      // Counted from the current position, which is just after the block header. Index 2 skips 124
      // bytes.
      if (std::fseek(file.get(), static_cast<long>(index) * FE_ORIGIN_SIZE, SEEK_CUR) != 0 ||
          !list_read_exact(raw, sizeof raw, file.get()))
        return "";
      list_fixed_text(text, raw);
      return text;
    }
    pos += FE_EXTHDR_SIZE + static_cast<uint64_t>(header.size);
  }
  return "";
}
