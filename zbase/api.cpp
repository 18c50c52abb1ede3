// The library frame: start-up and shutdown, error texts, the one place that chooses
// a format for an area, and the registry behind the handle checks.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "ferronlib/locking.h"
#include "zbase/formats.h"

ZbapiInfo zbapiSettings;
uint16_t zbapiLastError;

namespace {

constexpr const char *kBuildDate = "2023-02-24";

const char *const kErrorTexts[] = {
    "No error",
    "Invalid handle passed to function",
    "Invalid or corrupted file",
    "Not enough memory for specified operation",
    "Maybe not enough disk space for operation",
    "File/message does not exist",
    "Bad argument passed to zbapi function",
    "Couldn't close - messages still open",
    "Base needs to be locked to perform operation",
    "Resource in use by other process",
    "Access denied (can't write to read-only, etc)",
    "Bad message frame (Squish)",
    "Too much text/ctrlinfo to fit in frame (Squish)",
    "Bad area name or file name",
    "Messagebase limit is reached",
    "Internal program error",
};

// A set of live handle addresses: open addressing with linear probing, so that the
// handle a reader takes and gives back for every message costs no allocation.
class HandleSet {
 public:
  void insert(const void *p) {
    if ((used_ + 1) * 2 > slots_.size()) grow();
    size_t at = home(p);
    while (slots_[at] && slots_[at] != p) at = (at + 1) & mask();
    if (!slots_[at]) ++used_;
    slots_[at] = p;
  }
  bool contains(const void *p) const { return !slots_.empty() && slots_[find(p)] == p; }
  void erase(const void *p) {
    if (slots_.empty()) return;
    size_t hole = find(p);
    if (slots_[hole] != p) return;
    // Later entries of the probe run move back into the hole when their home slot
    // does not lie between the hole and where they are, so no run is broken.
    for (size_t at = (hole + 1) & mask(); slots_[at]; at = (at + 1) & mask()) {
      const size_t want = home(slots_[at]);
      if (((at - want) & mask()) >= ((at - hole) & mask())) {
        slots_[hole] = slots_[at];
        hole = at;
      }
    }
    slots_[hole] = nullptr;
    --used_;
  }

 private:
  size_t mask() const { return slots_.size() - 1; }
  size_t home(const void *p) const {
    uint64_t h = reinterpret_cast<uintptr_t>(p) * 0x9E3779B97F4A7C15ULL;
    return static_cast<size_t>(h >> 32) & mask();
  }
  // The slot holding p, or the free slot where its probe run ends.
  size_t find(const void *p) const {
    size_t at = home(p);
    while (slots_[at] && slots_[at] != p) at = (at + 1) & mask();
    return at;
  }
  void grow() {
    std::vector<const void *> old(std::max<size_t>(16, slots_.size() * 2), nullptr);
    old.swap(slots_);
    used_ = 0;
    for (const void *p : old)
      if (p) insert(p);
  }
  std::vector<const void *> slots_;
  size_t used_ = 0;
};

// Live handles. Checking membership before the id word keeps a stale handle from
// being read after it was freed.
HandleSet &liveAreas() {
  static auto *set = new HandleSet;
  return *set;
}
HandleSet &liveMsgs() {
  static auto *set = new HandleSet;
  return *set;
}

// The handles last found live: a reader's access, fetch and release of each message
// check the same area and message handles again and again. Each is cleared when its
// handle leaves the registry, so it only ever names a live handle.
const void *recentArea = nullptr;
const void *recentMsg = nullptr;

bool areaLive(const AreaHandle *area) {
  if (area && area == recentArea) return true;
  if (!area || !liveAreas().contains(area)) return false;
  recentArea = area;
  return true;
}

bool msgLive(const MsgHandle *msg) {
  if (msg && msg == recentMsg) return true;
  if (!msg || !liveMsgs().contains(msg)) return false;
  recentMsg = msg;
  return true;
}

bool exitHookRegistered = false;

// Every format the library knows, in the order the shutdown closes their areas.
const AreaFormat *const kFormats[] = {&fidoFormat, &squishFormat, &jamFormat};

const AreaFormat *formatOf(uint32_t type) {
  for (const AreaFormat *f : kFormats)
    if (f->type == (type & 0xF)) return f;
  return nullptr;
}

int shutAllFormats() {
  int result = 0;
  for (const AreaFormat *f : kFormats)
    if (f->shutAll && f->shutAll() != 0) result = -1;
  return result;
}

}  // namespace

AreaHandle *zbNewAreaHandle(const AreaOps *ops, void *formatData) {
  auto *area = static_cast<AreaHandle *>(std::calloc(1, sizeof(AreaHandle)));
  auto *table = static_cast<AreaOps *>(std::malloc(sizeof(AreaOps)));
  if (!area || !table) {
    std::free(area);
    std::free(table);
    zbapiLastError = ZB_ERR_NOMEM;
    return nullptr;
  }
  *table = *ops;
  area->id = AREA_HANDLE_ID;
  area->length = 36;
  area->highWater = ZB_BADVALUE;
  area->ops = table;
  area->formatData = formatData;
  liveAreas().insert(area);
  return area;
}

void zbFreeAreaHandle(AreaHandle *area) {
  if (!area) return;
  area->id = 0;
  if (recentArea == area) recentArea = nullptr;
  liveAreas().erase(area);
  std::free(area->ops);
  std::free(area);
}

void zbRegisterMsg(MsgHandle *msg, AreaHandle *area) {
  msg->area = area;
  msg->id = MSG_HANDLE_ID;
  liveMsgs().insert(msg);
  recentMsg = msg;
}

void zbUnregisterMsg(MsgHandle *msg) {
  msg->id = 0;
  if (recentMsg == msg) recentMsg = nullptr;
  liveMsgs().erase(msg);
}

bool BadAreaHandle(const AreaHandle *area) {
  if (areaLive(area) && area->id == AREA_HANDLE_ID) return false;
  zbapiLastError = ZB_ERR_BADHANDLE;
  return true;
}

bool BadMsgHandle(const MsgHandle *msg) {
  if (msgLive(msg) && msg->id == MSG_HANDLE_ID && areaLive(msg->area) && msg->area->id == AREA_HANDLE_ID)
    return false;
  zbapiLastError = ZB_ERR_BADHANDLE;
  return true;
}

bool BadNullArg(const void *ptr) {
  if (ptr) return false;
  zbapiLastError = ZB_ERR_BADARG;
  return true;
}

void ZbapiAlarmNoop(int) {}

int ZbapiStartup(ZbapiInfo *info) {
  zbapiSettings.requiredVersion = info->requiredVersion;
  zbapiSettings.defaultZone = info->defaultZone;
  uint16_t share = static_cast<uint16_t>(isShareResident());
  info->shareResident = share;
  zbapiSettings.shareResident = share;
  if (info->requiredVersion >= 2 && info->requiredVersion <= 49) {
    info->version = 2;
    info->subVersion = 0x252;
    zbapiSettings.version = 2;
    zbapiSettings.subVersion = 0x252;
  }
  for (const AreaFormat *f : kFormats)
    if (f->startup) f->startup();
  if (!exitHookRegistered) {
    std::atexit(ZbapiExitHook);
    exitHookRegistered = true;
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = ZbapiAlarmNoop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  return 0;
}

int ZbapiShutdown() { return shutAllFormats(); }

void ZbapiExitHook() { shutAllFormats(); }

const char *ZbapiBuildDate() { return kBuildDate; }

bool ZbapiVersionMatches(int major, int minor, int patch, const char *date) {
  return major == 2 && minor == 5 && patch == 2 && (!date || std::strcmp(date, kBuildDate) == 0);
}

const char *ZbapiErrorText(unsigned code) {
  if (code < sizeof kErrorTexts / sizeof kErrorTexts[0]) return kErrorTexts[code];
  return "Unknown error";
}

// Hudson areas are known but not served: no area, and no error either.
AreaHandle *OpenAreaOfType(const char *name, int mode, uint32_t type) {
  if (const AreaFormat *f = formatOf(type)) return f->open(name, mode, type);
  zbapiLastError = (type & 0xF) == AREATYPE_HUDSON ? ZB_ERR_NONE : ZB_ERR_BADARG;
  return nullptr;
}

// A type without a format has nothing to delete, and counts as present.
int DeleteAreaOfType(const char *name, uint32_t type) {
  if (!name) return 0;
  const AreaFormat *f = formatOf(type);
  return f ? f->remove(name) : 1;
}

int AreaOfTypeExists(uint32_t type, const char *name) {
  const AreaFormat *f = formatOf(type);
  return f ? (f->exists(name) ? 1 : 0) : 1;
}
