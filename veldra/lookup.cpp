// Lookups in a loaded configuration: links by address (hashed), own addresses, areas
// by tag (balanced trees with a one-entry cache), area groups in definition order,
// and robot sections.
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "ferronlib/avl.h"
#include "ferronlib/patmat.h"
#include "veldra/textutil.h"
#include "veldra/veldra.h"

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

// Every link but the last is indexed: only the last link (the one being described)
// may still get its address from a later aka line.
void updateLinkIndex(CfgSystem *config) {
  CfgLinkIndex &index = config->linkIndex;
  const size_t settled = config->links.empty() ? 0 : config->links.size() - 1;
  if (index.indexed > settled) {
    index.byAddr.clear();
    index.indexed = 0;
  }
  for (; index.indexed < settled; ++index.indexed) {
    CfgLink *link = config->links[index.indexed].get();
    index.byAddr[addrKey(link->hisAka)].push_back(link);
  }
}

// The links whose address equals address, in file order.
std::vector<CfgLink *> linksWithAddr(CfgSystem *config, const FtnAddr &address) {
  updateLinkIndex(config);
  CfgLinkIndex &index = config->linkIndex;
  std::vector<CfgLink *> found;
  auto it = index.byAddr.find(addrKey(address));
  if (it != index.byAddr.end()) {
    for (CfgLink *link : it->second) {
      if (!sameAddr(link->hisAka, address)) {
        // An indexed link changed its address: index again from scratch.
        index.byAddr.clear();
        index.indexed = 0;
        return linksWithAddr(config, address);
      }
      found.push_back(link);
    }
  }
  for (size_t i = index.indexed; i < config->links.size(); ++i)
    if (sameAddr(config->links[i]->hisAka, address)) found.push_back(config->links[i].get());
  return found;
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

int buildIndex(AvlTree **index, CfgArea *&cache, std::initializer_list<std::deque<CfgArea> *> arrays,
               const char *twice) {
  if (*index) avlFree(index, nullptr);
  cache = nullptr;
  avlInit(index, 1);
  for (std::deque<CfgArea> *areas : arrays) {
    for (CfgArea &area : *areas) {
      if (avlFind(index, compareAreaTags, &area)) {
        std::fprintf(stderr, twice, area.tag ? area.tag.c_str() : "");
        return 0;
      }
      avlInsert(index, compareAreaTags, &area, nullptr);
    }
  }
  return 1;
}

// The group tree is a chain in definition order: every new group goes after all.
int alwaysAfter(const void *, const void *) { return 1; }

void releaseGroup(void *element) { delete static_cast<CfgAreaGroup *>(element); }

struct GroupSearch {
  const char *tag;
  const char *name;
  CfgAreaGroup *found;
};

// Visitors answer 0 to stop the walk at the group found.
int visitByName(void *argument, void *element) {
  auto *search = static_cast<GroupSearch *>(argument);
  auto *group = static_cast<CfgAreaGroup *>(element);
  if (group->name && equalsNoCase(group->name.c_str(), search->name)) {
    search->found = group;
    return 0;
  }
  return 1;
}

CfgAreaGroup *walkGroups(AvlVisitorArg visitor, GroupSearch &search) {
  if (!groupTree) return nullptr;
  avlWalkWithArg(&groupTree->right, visitor, &search);
  return search.found;
}

// Group patterns by their literal beginning (the characters before the first
// wildcard, lower-cased): a tag can only match a pattern whose beginning starts the
// tag, so one lookup per prefix of the tag finds every candidate. Rebuilt after the
// groups change; patterns change only through groupTreeAdd.
struct GroupPattern {
  size_t order;
  std::string pattern;
};

struct GroupPatternIndex {
  bool valid = false;
  std::vector<CfgAreaGroup *> groups;  // in definition order
  std::unordered_map<std::string, std::vector<GroupPattern>> byPrefix;
  size_t longestPrefix = 0;
};

GroupPatternIndex groupIndex;

bool isWildcard(char c) { return c == '?' || c == '#' || c == '*' || c == '[' || c == '\\'; }

int collectGroup(void *argument, void *element) {
  static_cast<std::vector<CfgAreaGroup *> *>(argument)->push_back(static_cast<CfgAreaGroup *>(element));
  return 1;
}

void buildGroupIndex() {
  groupIndex = GroupPatternIndex{};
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
      groupIndex.longestPrefix = std::max(groupIndex.longestPrefix, prefix.size());
      groupIndex.byPrefix[prefix].push_back({order, std::move(pattern)});
    }
  }
  groupIndex.valid = true;
}

}  // namespace

CfgLink *linkByAddr(CfgSystem *config, FtnAddr address) {
  std::vector<CfgLink *> found = linksWithAddr(config, address);
  return found.empty() ? nullptr : found.front();
}

CfgLink *linkByAddrText(CfgSystem *config, const char *text) {
  FtnAddr address;
  if (!parseRequired(text, address)) return nullptr;
  return linkByAddr(config, address);
}

CfgLink *linkByAddrForArea(CfgSystem *config, const char *text, const CfgArea *area) {
  FtnAddr address;
  if (!parseRequired(text, address)) return nullptr;
  std::vector<CfgLink *> found = linksWithAddr(config, address);
  if (area && area->useAka)
    for (CfgLink *link : found)
      if (link->ourAka && sameAddr(*link->ourAka, *area->useAka)) return link;
  return found.empty() ? nullptr : found.front();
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
}

CfgAreaGroup *groupForAreaTag(const char *tag) {
  if (!tag) return nullptr;
  if (!groupIndex.valid) buildGroupIndex();
  size_t best = groupIndex.groups.size();
  std::string prefix;
  for (size_t length = 0;; ++length) {
    auto it = groupIndex.byPrefix.find(prefix);
    if (it != groupIndex.byPrefix.end())
      for (const GroupPattern &candidate : it->second)
        if (candidate.order < best && xpatmat(tag, candidate.pattern.c_str(), 1)) best = candidate.order;
    if (length >= groupIndex.longestPrefix || !tag[length]) break;
    prefix += veldra::asciiLower(tag[length]);
  }
  return best < groupIndex.groups.size() ? groupIndex.groups[best] : nullptr;
}

CfgAreaGroup *groupByName(const char *name) {
  if (!name) return nullptr;
  GroupSearch search{nullptr, name, nullptr};
  return walkGroups(visitByName, search);
}

void groupTreeFree() {
  groupIndex = GroupPatternIndex{};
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
