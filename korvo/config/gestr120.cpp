// Reading GEcho's setup.ge and areafile.ge into the area table, each record decoded field
// by field; areafile.ge's own record size and system list give the stride between areas.
#include "korvo/config/gestr120.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ferronlib/dospath.h"
#include "ferronlib/lefield.h"
#include "korvo/config/arealist.h"
#include "korvo/core/areas.h"
#include "korvo/core/records.h"
#include "korvo/core/strutil.h"
#include "korvo/core/xalloc.h"

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Takes the full file name, because setup.ge and areafile.ge are checked separately and either may
// be the damaged one.
void report_damage(const std::string &name, const char *what) {
  std::printf("\r\aError! GEcho file '%s' is damaged: %s; no areas taken from it.\n",
              name.c_str(), what);
}

// Does no range check: build_area tests the index against GE_AKA_COUNT first, and the netmail
// folder uses slot 0. The domain stays null, as GeSetup holds none.
AddrRec aka_address(const GeSetup &setup, unsigned index) {
  AddrRec a;
  std::memset(&a, 0, sizeof a);
  a.zone = setup.aka[index].zone;
  a.net = setup.aka[index].net;
  a.node = setup.aka[index].node;
  a.point = setup.aka[index].point;
  a.flags = ADDR_FTN;
  return a;
}

char *folder_path(const char *raw) {
  char *path = checked_strdup(raw);
  cut_trailing_slash(path);
  return path;
}

void add_netmail_folder(const GeSetup &setup) {
  AreaRec area;
  std::memset(&area, 0, sizeof area);
  area.tag = checked_strdup("NETMAIL");
  area.description = area_display_name("NETMAIL", "GEcho Netmail Folder");
  area.flags = AREA_NETMAIL | AREA_PRIVATE;
  area.base_type = BASE_MSG;
  area.path = folder_path(setup.netmail_path);
  area.address = aka_address(setup, 0);
  commit_list_area(area);
}

// The area built from one record, or false when the record adds nothing.
bool build_area(const std::string &name, const GeAreaRec &rec, const GeSetup &setup,
                AreaRec &area) {
  // All refusals stand before the first allocation, so a false return leaves nothing to free.
  if (rec.options & 0x10) return false;
  int32_t base;
  // An unlisted format drops the area without a word, unlike an AKA out of range below, which is
  // reported.
  switch (rec.format) {
    case 1: base = BASE_HUDSON; break;
    case 2: base = BASE_MSG; break;
    case 3: base = BASE_JAM; break;
    case 5: base = BASE_SQUISH; break;
    default: return false;
  }
  // There are 32 slots, so 31 is the last good index and 32 would read past the array in
  // aka_address.
  if (rec.aka >= GE_AKA_COUNT) {
    std::printf("\r\aGEcho file '%s': area %s uses AKA %u, which is not defined; area "
                "skipped.\n",
                name.c_str(), rec.tag, rec.aka);
    return false;
  }
  std::memset(&area, 0, sizeof area);
  area.base_type = base;
  area.flags = rec.kind == 1 ? (AREA_NETMAIL | AREA_PRIVATE) : rec.kind == 2 ? AREA_LOCAL
                                                                             : AREA_ECHO;
  // Hudson areas carry a board number and leave the path null; the others carry a path and leave
  // the board at 0.
  if (base == BASE_HUDSON)
    area.board = rec.board;
  else
    area.path = folder_path(rec.path);
  area.address = aka_address(setup, rec.aka);
  area.tag = upcase_str(checked_strdup(rec.tag));
  area.flags2 = AREA2_IBMPC_DESC;
  area.description = area_display_name(area.tag, rec.description);
  return true;
}

void read_area_records(const std::string &name, const GeSetup &setup) {
  FilePtr file(std::fopen(name.c_str(), "rb"), std::fclose);
  if (!file) return;
  GeAreaHeader header;
  if (read_areafile_hdr(&header, file.get()) != 0) {
    report_damage(name, "its header is cut short");
    return;
  }
  // The header's own three fields fill 6 bytes, so records cannot start earlier. A record size
  // below 244 would make read_areafile_rec run into the following record. The test also keeps
  // stride above zero for the remainder below.
  if (header.header_size <= 5 || header.record_size < GE_AREAREC_SIZE) {
    report_damage(name, "its header gives impossible record sizes");
    return;
  }
  // Each area record is followed by its system list. With a record size of 244 and 10 systems,
  // areas lie 244 + 9 * 10 = 334 bytes apart.
  const uint64_t stride = header.record_size + uint64_t{GE_SYSTEM_ENTRY_SIZE} * header.system_count;
  struct stat st;
  const uint64_t size =
      fstat(fileno(file.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // The records end with the file; a last record cut inside its fields is damage.
  if (size > header.header_size) {
    const uint64_t rest = (size - header.header_size) % stride;
    // With stride 334 and a 6-byte header, a file of 874 bytes holds two areas and 200 bytes over,
    // too few for the 244 that are read, so it is refused. At 924 bytes the rest is 250: only the
    // last system list is cut, which is harmless since it is never read.
    if (rest > 0 && rest < GE_AREAREC_SIZE) {
      report_damage(name, "its last area record is cut short");
      return;
    }
  }
  static const char marks[] = "-\\|/";
  for (uint64_t index = 0;; index++) {
    const uint64_t at = header.header_size + index * stride;
    // The only regular way out of the loop. If fstat failed, size is 0 and it ends at once without
    // an area.
    if (at >= size) break;
    // One mark for every 16 areas: index 0 prints the first, 16 the second, and 64 begins again
    // with the first.
    if (index % 16 == 0) std::printf("%c\b", marks[(index / 16) % 4]);
    GeAreaRec rec;
    if (std::fseek(file.get(), static_cast<long>(at), SEEK_SET) != 0 ||
        read_areafile_rec(&rec, file.get()) != 0)
      break;
    AreaRec area;
    if (build_area(name, rec, setup, area)) commit_list_area(area);
  }
  std::fflush(stdout);
}

}  // namespace

int read_setup_ge(GeSetup *setup, std::FILE *file) {
  std::vector<unsigned char> raw(GE_SETUP_SIZE);
  // A short file returns before setup is touched, so the caller never sees a half-filled record.
  if (!list_read_exact(raw.data(), raw.size(), file)) return -1;
  const unsigned char *p = raw.data();
  setup->version = getLE16(p);
  list_fixed_text(setup->netmail_path, p + 665);
  for (int i = 0; i < GE_AKA_COUNT; i++) {
    // Each address takes 8 bytes, four 16-bit numbers. Slot 3 starts at 5067 + 24 = 5091, and slot
    // 31 ends well inside the 5762 bytes read.
    const unsigned char *a = p + 5067 + 8 * i;
    setup->aka[i].zone = getLE16(a);
    setup->aka[i].net = getLE16(a + 2);
    setup->aka[i].node = getLE16(a + 4);
    setup->aka[i].point = getLE16(a + 6);
  }
  return 0;
}

int read_areafile_hdr(GeAreaHeader *header, std::FILE *file) {
  unsigned char raw[GE_AREAHDR_SIZE];
  if (!list_read_exact(raw, sizeof raw, file)) return -1;
  header->header_size = getLE16(raw);
  header->record_size = getLE16(raw + 2);
  header->system_count = getLE16(raw + 4);
  return 0;
}

int read_areafile_rec(GeAreaRec *area, std::FILE *file) {
  unsigned char raw[GE_AREAREC_SIZE];
  if (!list_read_exact(raw, sizeof raw, file)) return -1;
  // The text fields adjoin: the tag fills bytes 0 to 50, the description 51 to 111, and the path
  // starts at 112. The arrays in GeAreaRec are one longer for the NUL.
  list_fixed_text(area->tag, raw);
  list_fixed_text(area->description, raw + 51);
  list_fixed_text(area->path, raw + 112);
  area->board = getLE16(raw + 224);
  area->options = raw[227];
  area->aka = raw[230];
  area->kind = raw[241];
  area->format = raw[242];
  return 0;
}

void read_gecho_areas(const char *directory) {
  require_address_and_name();
  if (!directory) return;
  std::string dir = directory;
  // One trailing separator is cut because "/" is added again below. For the root directory "/"
  // this leaves an empty string, which still gives "/setup.ge".
  if (!dir.empty() && isPathSeparator(dir.back())) dir.pop_back();

  GeSetup setup;
  {
    // The inner block closes setup.ge before areafile.ge is opened.
    const std::string name = dir + "/setup.ge";
    FilePtr file(std::fopen(name.c_str(), "rb"), std::fclose);
    if (!file) return;
    if (read_setup_ge(&setup, file.get()) != 0) {
      report_damage(name, "its record is cut short");
      return;
    }
  }
  // Offsets in read_setup_ge hold for this version only. Another version ends the import quietly,
  // before any area is added.
  if (setup.version != GE_SETUP_VERSION) return;
  // Committed ahead of areafile.ge, so the netmail folder comes before the other GEcho areas.
  if (setup.netmail_path[0]) add_netmail_folder(setup);
  read_area_records(dir + "/areafile.ge", setup);
}

int read_gecho_files(const char *name) {
  // The outcome is not passed on: the result is 1 even if the files were missing or damaged.
  read_gecho_areas(name);
  return 1;
}
