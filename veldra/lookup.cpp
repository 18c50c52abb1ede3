// Lookups in a loaded configuration: links by address (hashed), own addresses, areas
// by tag (balanced trees with a one-entry cache), area groups in definition order,
// and robot sections.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "ferronlib/avl.h"
#include "ferronlib/patmat.h"
#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::compareNoCase;
using veldra::equalsNoCase;

namespace {

AvlTree *echoIndex = nullptr;
AvlTree *fileIndex = nullptr;
CfgArea *echoCache = nullptr;
CfgArea *fileCache = nullptr;
AvlTree *groupTree = nullptr;

uint64_t addrKey(const FtnAddr &a) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(a.zone)) << 48) |
         (static_cast<uint64_t>(static_cast<uint16_t>(a.net)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(a.node)) << 16) |
         static_cast<uint64_t>(static_cast<uint16_t>(a.point));
}

bool sameAddr(const FtnAddr &a, const FtnAddr &b) { return compareFtnAddrs(&a, &b) == 0; }

size_t slotOf(const CfgLinkIndex &index, uint64_t key) {
  // The packed fields differ in few bits from link to link: mixed before they choose
  // a slot.
  uint64_t h = key ^ (key >> 33);
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  const size_t mask = index.slots.size() - 1;
  size_t at = static_cast<size_t>(h) & mask;
  while (index.slots[at].head && index.slots[at].key != key) at = (at + 1) & mask;
  return at;
}

void placeEntry(CfgLinkIndex &index, uint32_t position) {
  const CfgLinkIndex::Entry &entry = index.chain[position];
  CfgLinkIndex::Slot &slot = index.slots[slotOf(index, entry.key)];
  if (!slot.head) {
    slot.key = entry.key;
    slot.first = entry.link;
    slot.brief = entry.brief;
    slot.head = position + 1;
  } else {
    index.chain[slot.tail - 1].next = position + 1;
  }
  slot.tail = position + 1;
}

void addToIndex(CfgLinkIndex &index, CfgLink *link) {
  // At most three slots in four in use: probes stay short, and the table of a large
  // configuration stays small enough to be cached.
  if ((index.chain.size() + 1) * 4 > index.slots.size() * 3) {
    index.slots.assign(std::max<size_t>(64, index.slots.size() * 2), CfgLinkIndex::Slot{});
    for (CfgLinkIndex::Entry &entry : index.chain) entry.next = 0;
    for (uint32_t k = 0; k < index.chain.size(); ++k) placeEntry(index, k);
  }
  index.chain.push_back({addrKey(link->hisAka), link, 0, linkBriefOf(*link)});
  placeEntry(index, static_cast<uint32_t>(index.chain.size() - 1));
}

void clearIndex(CfgLinkIndex &index) {
  index.slots.clear();
  index.chain.clear();
  index.indexed = 0;
}

// Every link but the last is indexed: only the last link (the one being described)
// may still get its address from a later aka line.
void updateLinkIndex(CfgSystem *config) {
  CfgLinkIndex &index = config->linkIndex;
  const size_t settled = config->links.empty() ? 0 : config->links.size() - 1;
  if (index.indexed > settled) clearIndex(index);
  for (; index.indexed < settled; ++index.indexed) addToIndex(index, config->links[index.indexed].get());
}

// The links whose address equals address, in file order, each given with its brief to
// take until it answers true; that link, or null.
template <typename Take>
CfgLink *linksWithAddr(CfgSystem *config, const FtnAddr &address, Take take) {
  updateLinkIndex(config);
  CfgLinkIndex &index = config->linkIndex;
  if (!index.slots.empty()) {
    const uint64_t key = addrKey(address);
    const CfgLinkIndex::Slot &slot = index.slots[slotOf(index, key)];
    if (index.trusted) {
      // The keys and briefs are those of the records: no record is read.
      if (slot.head && slot.head == slot.tail) {
        if (take(slot.first, slot.brief)) return slot.first;
      } else {
        for (uint32_t at = slot.head; at; at = index.chain[at - 1].next) {
          const CfgLinkIndex::Entry &entry = index.chain[at - 1];
          if (take(entry.link, entry.brief)) return entry.link;
        }
      }
    } else if (slot.head && slot.head == slot.tail) {
      // One link of that address, the usual case: no walk along the chain.
      if (!sameAddr(slot.first->hisAka, address)) {
        clearIndex(index);
        return linksWithAddr(config, address, take);
      }
      if (take(slot.first, linkBriefOf(*slot.first))) return slot.first;
    } else {
      for (uint32_t at = slot.head; at; at = index.chain[at - 1].next) {
        if (!sameAddr(index.chain[at - 1].link->hisAka, address)) {
          // An indexed link changed its address: index again from scratch.
          clearIndex(index);
          return linksWithAddr(config, address, take);
        }
      }
      for (uint32_t at = slot.head; at; at = index.chain[at - 1].next) {
        CfgLink *link = index.chain[at - 1].link;
        if (take(link, linkBriefOf(*link))) return link;
      }
    }
  }
  for (size_t i = index.indexed; i < config->links.size(); ++i) {
    CfgLink *link = config->links[i].get();
    if (sameAddr(link->hisAka, address) && take(link, linkBriefOf(*link))) return link;
  }
  return nullptr;
}

bool parseRequired(const char *text, FtnAddr &address) {
  address = FtnAddr{};
  if (!text) return false;
  return !(parseFtnAddrZ(text, &address, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr) &
           FTNADDR_ERROR);
}

int compareAreaTags(const void *a, const void *b) {
  const auto *x = static_cast<const CfgArea *>(a);
  const auto *y = static_cast<const CfgArea *>(b);
  return compareNoCase(x->tag ? x->tag.c_str() : "", y->tag ? y->tag.c_str() : "");
}

CfgArea *findIndexed(AvlTree **index, CfgArea *&cache, const char *tag) {
  if (!tag) return nullptr;
  if (cache && cache->tag && equalsNoCase(cache->tag.c_str(), tag)) return cache;
  CfgArea key;
  key.tag = tag;
  cache = *index ? static_cast<CfgArea *>(avlFind(index, compareAreaTags, &key)) : nullptr;
  return cache;
}

// The element an insertion found in the tree under the same tag.
void *displaced = nullptr;
void noteDisplaced(void *element) { displaced = element; }

int buildIndex(AvlTree **index, CfgArea *&cache, std::initializer_list<std::deque<CfgArea> *> arrays,
               const char *twice) {
  if (*index) avlFree(index, nullptr);
  cache = nullptr;
  avlInit(index, 1);
  // The areas sorted by tag (as compareAreaTags orders them: case folded, byte by
  // byte) fill the tree in one pass, without a descent per area. Equal tags keep the
  // file order. Each sort key carries the first 16 folded bytes of its tag, so that
  // most comparisons never reach the tags themselves.
  struct Key {
    uint64_t high, low;  // folded bytes 0-7 and 8-15, first byte highest; 0 past the end
    const char *rest;    // the tag from byte 16 on (or its end)
    CfgArea *area;
    size_t order;
  };
  std::vector<Key> keys;
  size_t total = 0;
  for (std::deque<CfgArea> *areas : arrays) total += areas->size();
  keys.reserve(total);
  for (std::deque<CfgArea> *areas : arrays) {
    for (CfgArea &area : *areas) {
      const char *tag = area.tag ? area.tag.c_str() : "";
      Key key{0, 0, tag, &area, keys.size()};
      for (int k = 0; k < 16 && *key.rest; ++k, ++key.rest) {
        uint64_t byte = static_cast<unsigned char>(veldra::asciiLower(*key.rest));
        (k < 8 ? key.high : key.low) |= byte << (8 * (7 - (k % 8)));
      }
      keys.push_back(key);
    }
  }
  auto compareTags = [](const Key &a, const Key &b) {
    if (a.high != b.high) return a.high < b.high ? -1 : 1;
    if (a.low != b.low) return a.low < b.low ? -1 : 1;
    return compareNoCase(a.rest, b.rest);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key &a, const Key &b) {
    int c = compareTags(a, b);
    return c != 0 ? c < 0 : a.order < b.order;
  });
  bool defined = true;
  for (size_t i = 1; i < keys.size() && defined; ++i) defined = compareTags(keys[i - 1], keys[i]) != 0;
  if (defined) {
    std::vector<void *> elements;
    elements.reserve(keys.size());
    for (const Key &key : keys) elements.push_back(key.area);
    avlBuildSorted(index, elements.data(), elements.size());
    return 1;
  }
  // A tag defined twice: the areas go in in file order up to the second one, which
  // is the one reported; the first keeps its place.
  for (std::deque<CfgArea> *areas : arrays) {
    for (CfgArea &area : *areas) {
      if (!avlInsert(index, compareAreaTags, &area, noteDisplaced)) {
        avlInsert(index, compareAreaTags, displaced, nullptr);
        std::fprintf(stderr, twice, area.tag ? area.tag.c_str() : "");
        return 0;
      }
    }
  }
  return 1;
}

// The group tree is a chain in definition order: every new group goes after all.
int alwaysAfter(const void *, const void *) { return 1; }

void releaseGroup(void *element) { delete static_cast<CfgAreaGroup *>(element); }

// Group patterns by their literal beginning (the characters before the first
// wildcard, lower-cased): a tag can only match a pattern whose beginning starts the
// tag, so one lookup per prefix of the tag finds every candidate. Rebuilt after the
// groups change; patterns change only through groupTreeAdd.
struct GroupPattern {
  size_t order;
  std::string pattern;
  bool prefixOnly;  // the beginning and a final "*": every tag it is a candidate for matches
};

// Groups by name (lower-cased), the first of each name; kept as groups are added.
std::unordered_map<std::string, CfgAreaGroup *> groupNames;

// The prefixes live in an open-addressing table keyed by a hash that a lookup extends
// character by character along the tag, so each prefix length costs one probe.
struct GroupPrefix {
  std::string prefix;
  std::vector<GroupPattern> patterns;
};

uint64_t extendHash(uint64_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
}
constexpr uint64_t kEmptyHash = 0xcbf29ce484222325ULL;

struct GroupPatternIndex {
  bool valid = false;
  std::vector<CfgAreaGroup *> groups;  // in definition order
  std::vector<GroupPrefix> prefixes;
  // A lookup reads a prefix's patterns only when some of them need matching.
  struct Slot {
    uint64_t hash = 0;
    uint32_t prefix = 0;              // position in prefixes plus 1; 0: free
    uint32_t firstSure = UINT32_MAX;  // the first order among its prefixOnly patterns
    bool others = false;              // it has patterns that are not prefixOnly
  };
  std::vector<Slot> slots;            // a power of two, at most half in use
  std::vector<size_t> prefixLengths;  // the lengths of the prefixes, ascending

  size_t slotOf(uint64_t hash, const char *text, size_t length) const {
    const size_t mask = slots.size() - 1;
    size_t at = static_cast<size_t>(hash ^ (hash >> 29)) & mask;
    while (slots[at].prefix) {
      if (slots[at].hash == hash) {
        const std::string &p = prefixes[slots[at].prefix - 1].prefix;
        if (p.size() == length && p.compare(0, length, text, length) == 0) break;
      }
      at = (at + 1) & mask;
    }
    return at;
  }
};

GroupPatternIndex groupIndex;

bool isWildcard(char c) { return c == '?' || c == '#' || c == '*' || c == '[' || c == '\\'; }

int collectGroup(void *argument, void *element) {
  static_cast<std::vector<CfgAreaGroup *> *>(argument)->push_back(static_cast<CfgAreaGroup *>(element));
  return 1;
}

void buildGroupIndex() {
  groupIndex = GroupPatternIndex{};
  std::unordered_map<std::string, std::vector<GroupPattern>> byPrefix;
  if (groupTree) avlWalkWithArg(&groupTree->right, collectGroup, &groupIndex.groups);
  for (size_t order = 0; order < groupIndex.groups.size(); ++order) {
    const CfgAreaGroup *group = groupIndex.groups[order];
    if (!group->patterns) continue;
    const std::string &patterns = group->patterns.str();
    size_t i = 0;
    while (i < patterns.size()) {
      while (i < patterns.size() && (patterns[i] == ' ' || patterns[i] == '\t' || patterns[i] == ',')) ++i;
      size_t start = i;
      while (i < patterns.size() && patterns[i] != ' ' && patterns[i] != '\t' && patterns[i] != ',') ++i;
      if (i == start) continue;
      std::string pattern = patterns.substr(start, i - start);
      std::string prefix;
      for (char c : pattern) {
        if (isWildcard(c)) break;
        prefix += veldra::asciiLower(c);
      }
      groupIndex.prefixLengths.push_back(prefix.size());
      const bool prefixOnly = pattern.size() == prefix.size() + 1 && pattern.back() == '*';
      byPrefix[prefix].push_back({order, std::move(pattern), prefixOnly});
    }
  }
  size_t slots = 16;
  while (slots < 2 * byPrefix.size()) slots *= 2;
  groupIndex.slots.assign(slots, GroupPatternIndex::Slot{});
  for (auto &[prefix, patterns] : byPrefix) {
    uint64_t hash = kEmptyHash;
    for (char c : prefix) hash = extendHash(hash, c);
    groupIndex.prefixes.push_back({prefix, std::move(patterns)});
    GroupPatternIndex::Slot &slot = groupIndex.slots[groupIndex.slotOf(hash, prefix.data(), prefix.size())];
    slot.hash = hash;
    slot.prefix = static_cast<uint32_t>(groupIndex.prefixes.size());
    for (const GroupPattern &pattern : groupIndex.prefixes.back().patterns) {
      if (pattern.prefixOnly) slot.firstSure = std::min(slot.firstSure, static_cast<uint32_t>(pattern.order));
      else slot.others = true;
    }
  }
  std::vector<size_t> &lengths = groupIndex.prefixLengths;
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  groupIndex.valid = true;
}

}  // namespace

CfgLink *linkByAddr(CfgSystem *config, FtnAddr address) {
  return linksWithAddr(config, address, [](CfgLink *, const CfgLinkBrief &) { return true; });
}

CfgLink *linkByAddrText(CfgSystem *config, const char *text) {
  FtnAddr address;
  if (!parseRequired(text, address)) return nullptr;
  return linkByAddr(config, address);
}

CfgLink *linkByAddrForArea(CfgSystem *config, const char *text, const CfgArea *area) {
  CfgLinkBrief brief;
  return downlinkByAddrText(config, text, area, brief);
}

CfgLink *downlinkByAddrText(CfgSystem *config, const char *text, const CfgArea *area, CfgLinkBrief &brief) {
  FtnAddr address;
  if (!parseRequired(text, address)) return nullptr;
  CfgLink *first = nullptr;
  CfgLink *mine = linksWithAddr(config, address, [&](CfgLink *link, const CfgLinkBrief &seen) {
    if (!first) {
      first = link;
      brief = seen;
    }
    if (area && area->useAka && !(seen.ourAka && sameAddr(*seen.ourAka, *area->useAka))) return false;
    brief = seen;
    return true;
  });
  return mine ? mine : first;
}

CfgLinkBrief linkBriefOf(const CfgLink &link) {
  CfgLinkBrief brief;
  brief.ourAka = link.ourAka;
  brief.pause = link.pause;
  brief.level = link.level;
  brief.export_ = link.export_;
  brief.import = link.import;
  brief.mandatory = link.mandatory;
  brief.manual = link.manual;
  brief.denyRescan = link.denyRescan;
  brief.hasAccessGrp = !link.accessGrp.empty();
  brief.hasOptGrp = !link.optGrp.empty();
  brief.hasRescanGrp = !link.rescanGrp.empty();
  return brief;
}

FtnAddr *ownAkaByAddrText(CfgSystem *config, const char *text) {
  FtnAddr address;
  if (!parseRequired(text, address)) return nullptr;
  for (FtnAddr &own : config->addr)
    if (sameAddr(own, address)) return &own;
  return nullptr;
}

int addrIsOwnByValue(const CfgSystem *config, FtnAddr address) {
  for (const FtnAddr &own : config->addr)
    if (sameAddr(own, address)) return 1;
  return 0;
}

int addrIsOwn(const CfgSystem *config, FtnAddr address) { return addrIsOwnByValue(config, address); }

CfgArea *areaByTag(CfgSystem *config, const char *tag) {
  CfgArea *area = findEchoAreaIndexed(tag);
  return area ? area : &config->badArea;
}

CfgArea *echoAreaByTag(CfgSystem *config, const char *tag) { return areaByTag(config, tag); }

CfgArea *fileAreaByTag(const char *tag) { return findFileAreaIndexed(tag); }

CfgArea *netmailAreaByTag(CfgSystem *config, const char *tag) {
  if (!tag) return nullptr;
  for (CfgArea &area : config->netMailAreas)
    if (area.tag && equalsNoCase(area.tag.c_str(), tag)) return &area;
  return nullptr;
}

CfgArea *robotsNetmailArea(CfgSystem *config) {
  if (CfgArea *area = netmailAreaByTag(config, config->robotsArea)) return area;
  return config->netMailAreas.empty() ? nullptr : &config->netMailAreas.front();
}

int linkServesArea(const CfgLink *link, const CfgArea *area) {
  for (const CfgAreaLink &down : area->downlinks)
    if (down.link == link) return 1;
  return 0;
}

int areaLinkIndexByAddr(FtnAddr address, const CfgArea *area) {
  for (size_t i = 0; i < area->downlinks.size(); ++i)
    if (area->downlinks[i].link && sameAddr(area->downlinks[i].link->hisAka, address))
      return static_cast<int>(i);
  return -1;
}

int isNameInList(const char *name, const char *const *names, int count) {
  if (!name || !names) return 0;
  for (int i = 0; i < count; ++i)
    if (names[i] && std::strcmp(names[i], name) == 0) return 1;
  return 0;
}

int isNameInList(const char *name, const CfgWords &names) {
  if (!name) return 0;
  for (const std::string &word : names)
    if (word == name) return 1;
  return 0;
}

int buildEchoAreaIndex(CfgSystem *config) {
  return buildIndex(&echoIndex, echoCache, {&config->echoAreas, &config->localAreas},
                    "\nArea [%s]  defined twice\n");
}

int buildFileAreaIndex(CfgSystem *config) {
  return buildIndex(&fileIndex, fileCache, {&config->fileAreas}, "\nFileArea [%s]  defined twice\n");
}

CfgArea *findEchoAreaIndexed(const char *tag) { return findIndexed(&echoIndex, echoCache, tag); }
CfgArea *findFileAreaIndexed(const char *tag) { return findIndexed(&fileIndex, fileCache, tag); }

void freeAreaIndexes() {
  if (echoIndex) avlFree(&echoIndex, nullptr);
  if (fileIndex) avlFree(&fileIndex, nullptr);
  echoCache = fileCache = nullptr;
}

void groupTreeInit() {
  groupIndex.valid = false;
  if (groupTree) groupTreeFree();
  groupNames.clear();
  avlInit(&groupTree, 0);
}

int groupTreeAdd(const char *name, const char *patterns) {
  if (!groupTree) groupTreeInit();
  groupIndex.valid = false;
  if (CfgAreaGroup *group = groupByName(name)) {
    std::string joined = group->patterns ? group->patterns.str() : std::string();
    joined += " ";
    joined += patterns ? patterns : "";
    group->patterns = joined;
    return 0;
  }
  auto *group = new CfgAreaGroup;
  group->name = name;
  group->patterns = patterns;
  groupTreeAddRecord(group);
  return 1;
}

void groupTreeAddRecord(CfgAreaGroup *group) {
  if (!groupTree) groupTreeInit();
  groupIndex.valid = false;
  avlInsert(&groupTree, alwaysAfter, group, nullptr);
  if (group->name) groupNames.emplace(veldra::lowerCopy(group->name.c_str()), group);
}

CfgAreaGroup *groupForAreaTag(const char *tag) {
  if (!tag) return nullptr;
  if (!groupIndex.valid) buildGroupIndex();
  size_t best = groupIndex.groups.size();
  const size_t tagLength = std::strlen(tag);
  std::string prefix;
  uint64_t hash = kEmptyHash;
  for (size_t length : groupIndex.prefixLengths) {
    if (length > tagLength) break;
    while (prefix.size() < length) {
      prefix += veldra::asciiLower(tag[prefix.size()]);
      hash = extendHash(hash, prefix.back());
    }
    const GroupPatternIndex::Slot &slot = groupIndex.slots[groupIndex.slotOf(hash, prefix.data(), prefix.size())];
    if (!slot.prefix) continue;
    if (slot.firstSure < best) best = slot.firstSure;
    if (!slot.others) continue;
    for (const GroupPattern &candidate : groupIndex.prefixes[slot.prefix - 1].patterns)
      if (candidate.order < best && !candidate.prefixOnly && xpatmat(tag, candidate.pattern.c_str(), 1))
        best = candidate.order;
  }
  return best < groupIndex.groups.size() ? groupIndex.groups[best] : nullptr;
}

CfgAreaGroup *groupByName(const char *name) {
  if (!name || !groupTree) return nullptr;
  auto it = groupNames.find(veldra::lowerCopy(name));
  return it == groupNames.end() ? nullptr : it->second;
}

void groupTreeFree() {
  groupIndex = GroupPatternIndex{};
  groupNames.clear();
  if (groupTree) avlFree(&groupTree, releaseGroup);
}

CfgRobot *findOrAddRobot(CfgSystem *config, const char *name, int create) {
  if (!name) return nullptr;
  const char *stored = equalsNoCase(name, "default") ? "*" : name;
  CfgRobot *defaultRobot = nullptr;
  for (auto &robot : config->robots) {
    if (robot->name && equalsNoCase(robot->name.c_str(), stored)) return robot.get();
    if (robot->name && std::strcmp(robot->name.c_str(), "*") == 0) defaultRobot = robot.get();
  }
  if (create < 0) return defaultRobot;
  if (create == 0) return nullptr;
  auto robot = std::make_unique<CfgRobot>();
  if (defaultRobot) {
    *robot = *defaultRobot;  // texts and the names array are copied with it
  } else {
    robot->forwardRequestTimeout = 7;
    robot->killedRequestTimeout = 3;
    robot->idlePassthruTimeout = 4;
    robot->reportsAttr = ATTR_PVT | ATTR_KS | ATTR_LOC;
    robot->reportsFlags = "NPD";
  }
  robot->name = stored;
  config->robots.push_back(std::move(robot));
  return config->robots.back().get();
}
