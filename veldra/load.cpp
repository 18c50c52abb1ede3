// Loading a configuration: finding its file, feeding its lines to the dispatcher,
// completing the record (carbon targets, robots, indexes, virtual links, access
// rules, route targets, packet passwords) and releasing it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ferronlib/dospath.h"
#include "ferronlib/ioutil.h"
#include "ferronlib/memory.h"
#include "ferronlib/patmat.h"
#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::equalsNoCase;
using veldra::state;

namespace {

// Finds the configuration file, feeds its lines to the dispatcher and completes the resulting
// CfgSystem. loadConfig runs the steps in a fixed order: carbon targets, defaults with indexes and
// virtual links, access rules, route targets, password lengths. Later steps rely on earlier ones;
// routes, for instance, may lead to virtual links. Parser state, area indexes, the group tree and
// the variables are process-wide, so one loaded record at a time can own them, and releaseConfig
// clears them with it.
CfgText virtualLinkPassword;

bool canRead(const char *path) {
  if (!path || !*path) return false;
  const char *name = skipDrive(path);
  FILE *f = std::fopen(name, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

[[noreturn]] void refuseConfig() {
  std::printf("Please correct above error(s) first!\n");
  veldra::endProgram(78);
}

// Undoes the process-wide state that points into a record whose loading ended
// early (a test's exit handler unwinds through loadConfig).
struct LoadGuard {
  // Set as the last step of a successful load; from then on the indexes and groups belong with the
  // returned record.
  bool done = false;
  ~LoadGuard() {
    if (done) return;
    freeAreaIndexes();
    groupTreeFree();
    finishConfigReading();
    freeConfigVars();
  }
};

void setupRobot(CfgSystem *config, const char *name, std::deque<CfgArea> *areas, const char *kindWord,
                const char *keyword, const char *names) {
  // Finds a section the configuration already described, or adds one that starts as a copy of the
  // default robot if there is one. Names from either source are kept; the built-in list fills in
  // only when there are none.
  CfgRobot *robot = findOrAddRobot(config, name, 1);
  robot->areasRef = areas;
  robot->areaKindWord = kindWord;
  robot->areaKeyword = keyword;
  if (!robot->names) {
    // makeStrArray takes a writable buffer, so the constant text is copied first.
    std::string copy = names;
    robot->names.reset(makeStrArray(copy.data()));
  }
}

// Areas, templates and links read before the first address line have none; they
// take the main address once one is known.
void fillMainAddress(CfgSystem *config) {
  // Without any own address there is nothing to fill in, and the pointers stay null.
  FtnAddr *main = mainAddress(config);
  if (!main) return;
  auto fill = [main](CfgArea &area) {
    if (!area.useAka) area.useAka = main;
  };
  for (auto *areas : {&config->netMailAreas, &config->echoAreas, &config->localAreas, &config->fileAreas})
    for (CfgArea &area : *areas) fill(area);
  fill(config->dupeArea);
  fill(config->badArea);
  for (auto &link : config->links)
    if (!link->ourAka) link->ourAka = main;
  if (config->linkDefaults && !config->linkDefaults->ourAka) config->linkDefaults->ourAka = main;
}

void addVirtualLinks(CfgSystem *config) {
  for (FtnAddr &own : config->addr) {
    // An address that already has a link gets no virtual one. Links added in earlier rounds are
    // found too, so an own address listed twice yields one link.
    if (linkByAddr(config, own)) continue;
    auto link = std::make_unique<CfgLink>();
    link->hisAka = own;
    link->ourAka = &own;
    link->name = std::string("Our virtual link for aka: ") + ftnAddrToText(&own);
    if (virtualLinkPassword) setLinkPassword(link.get(), virtualLinkPassword.c_str());
    link->areafix.on = 1;
    link->filefix.on = 1;
    link->filefix.autoCreate = 1;
    link->export_ = 0;
    link->import = 1;
    link->maxUnpackedNetmail = 100;
    link->filefixFsc87Subset = 1;
    config->links.push_back(std::move(link));
  }
}

// A plain walk in definition order: loadConfig resolves carbon rules before completeConfig builds
// the area indexes, and those do not cover netmail areas.
CfgArea *findAreaNoCase(std::deque<CfgArea> &areas, const char *tag) {
  for (CfgArea &area : areas)
    if (area.tag && equalsNoCase(area.tag.c_str(), tag)) return &area;
  return nullptr;
}

}  // namespace

// Read by addVirtualLinks during loading, so it must be set before loadConfig; links already made
// do not change.
void setVirtualLinkPassword(const char *password) { virtualLinkPassword = password; }

// Tries the file named by the environment variable, then the default name as given, then the
// default name beside the named file. The result is allocated with strdup, and the caller frees
// it.
char *locateConfigFileFrom(const char *environmentName, const char *defaultName) {
  const char *named = environmentName ? std::getenv(environmentName) : nullptr;
  if (named && canRead(named)) return strdup(named);
  if (!defaultName) return nullptr;
  if (canRead(defaultName)) return strdup(defaultName);
  if (named) {
    const char *slash = lastPathSeparator(named);
    if (slash) {
      // The separator is kept: with "/etc/main.cfg" named but unreadable and "config" as default,
      // this gives "/etc/config".
      std::string beside = std::string(named, static_cast<size_t>(slash - named + 1)) + defaultName;
      if (canRead(beside.c_str())) return strdup(beside.c_str());
    }
  }
  return nullptr;
}

char *locateConfigFile() { return locateConfigFileFrom("VELDRA", "config"); }

void initConfigRecord(CfgSystem *config) {
  *config = CfgSystem{};
  // The group tree lives outside the record, so resetting the record alone would leave the groups
  // of an earlier load.
  groupTreeInit();
}

// Returns how many rules ended with neither their own area nor BadArea. It goes on after a
// failure, so one run reports them all.
int resolveCarbonAreas(CfgSystem *config) {
  int errors = 0;
  for (CfgCarbonRule &rule : config->carbons) {
    if (rule.rule & 1) continue;
    if (rule.externCmd) continue;
    const char *name = rule.areaName ? rule.areaName.c_str() : nullptr;
    const bool starred = name && *name == '*';
    // A leading star is not part of the tag: "*NOTES" is searched as "NOTES".
    const char *tag = starred ? name + 1 : name;
    CfgArea *area = nullptr;
    if (tag) {
      // Echo areas come before local ones and netmail last, which settles a tag found in several.
      // The two flags record the kind: 1 and 0 for echo, 0 and 0 for local, 0 and 1 for netmail.
      if ((area = findAreaNoCase(config->echoAreas, tag))) {
        rule.isEchoTarget = 1;
        rule.netmailExtern = 0;
      } else if ((area = findAreaNoCase(config->localAreas, tag))) {
        rule.isEchoTarget = 0;
        rule.netmailExtern = 0;
      } else if ((area = findAreaNoCase(config->netMailAreas, tag))) {
        rule.isEchoTarget = 0;
        rule.netmailExtern = 1;
      }
    }
    if (area) {
      rule.area = area;
      continue;
    }
    // A rule with move 2 needs no area, so a missing one is neither reported nor redirected.
    if (rule.move == 2) continue;
    if (config->badArea.tag) {
      // Printed before areaName is replaced, because name points into its text.
      std::printf("Could not find area \"%s\" for carbon copy. Use BadArea\n", name ? name : "");
      rule.area = &config->badArea;
      // The star survives the redirection: "*NOTES" becomes "*BAD" when the bad area's tag is BAD.
      rule.areaName = (starred ? std::string("*") : std::string()) + config->badArea.tag.str();
      rule.isEchoTarget = 0;
    } else {
      std::printf(
          "Could not find area \"%s\" for carbon copy and BadArea not defined. Can't use this area for carbon "
          "copy\n",
          name ? name : "");
      rule.area = nullptr;
      ++errors;
    }
  }
  return errors;
}

int resolveCarbonAreasIfAny(CfgSystem *config) {
  return config->carbons.empty() ? 0 : resolveCarbonAreas(config);
}

void completeConfig(CfgSystem *config) {
  setupRobot(config, "areafix", &config->echoAreas, "area", "echoarea", "AreaFix AreaMgr qtx");
  setupRobot(config, "filefix", &config->fileAreas, "filearea", "filearea", "FileFix FileMgr AllFix FileScan tallo");
  if (!config->sysop) config->sysop = "SysOp";
  if (!config->name) config->name = "";
  if (!config->origin) config->origin = "";
  // Fails when a tag is defined twice. The indexes hold pointers to the areas, so no area may be
  // moved or removed while they are in use.
  if (!buildEchoAreaIndex(config) || !buildFileAreaIndex(config)) refuseConfig();
  if (!config->fileDescription) config->fileDescription = "files.bbs";
  if (!config->tempDir) {
    // The first variable that is set wins, even if its value is empty.
    const char *temp = std::getenv("TEMP");
    if (!temp) temp = std::getenv("TMP");
    if (!temp) temp = std::getenv("TMPDIR");
    scanPathValue(temp ? temp : "c:\\", config->tempDir, "tempDir");
  }
  fillMainAddress(config);
  // Added after the links from the file, so those keep their positions, and before
  // resolveRouteLinks, so a route may go to an own address.
  addVirtualLinks(config);
}

void applyReadWriteRules(CfgSystem *config, std::deque<CfgArea> &areas, int count) {
  // Keeps the count within the array: -1 becomes 0, and 12 for ten areas becomes 10.
  const size_t limit = count < 0 ? 0 : std::min(areas.size(), static_cast<size_t>(count));
  auto apply = [&](const std::vector<CfgAccessRule> &rules, bool readOnly) {
    for (const CfgAccessRule &rule : rules) {
      if (!rule.addrMask || !rule.areaMask) continue;
      const char *areaMask = rule.areaMask.c_str();
      // Rules run in order and the last match decides. With "*" followed by "!NEWS.*", an area
      // NEWS.LOCAL is set to 0 by the first and back to 1 by the second, so exceptions must follow
      // the broad rule.
      const bool grant = *areaMask == '!';
      if (grant) ++areaMask;
      for (size_t i = 0; i < limit; ++i) {
        CfgArea &area = areas[i];
        if (!area.tag || !xpatmat(area.tag.c_str(), areaMask, 1)) continue;
        for (CfgAreaLink &downlink : area.downlinks) {
          if (!downlink.link || !xpatmat(ftnAddrToText(&downlink.link->hisAka), rule.addrMask.c_str(), 0)) continue;
          (readOnly ? downlink.import : downlink.export_) = grant ? 1 : 0;
        }
      }
    }
  };
  apply(config->readOnlyRules, true);
  apply(config->writeOnlyRules, false);
}

void applyRulesForProgram(CfgSystem *config) {
  const int kind = currentProgram();
  if (kind == 1 || kind == 14) applyReadWriteRules(config, config->echoAreas, config->echoAreaCount());
  if (kind == 2 || kind == 14) applyReadWriteRules(config, config->fileAreas, config->fileAreaCount());
}

void resolveRouteLinks(CfgSystem *config) {
  for (CfgRoute &route : config->routes) {
    // A resolved route has lost its viaText, so a second call leaves its target alone.
    if (!route.viaText) continue;
    FtnAddr address{};
    // Stays null when the text does not parse or no link has that address.
    route.target = nullptr;
    if (!(parseFtnAddrZ(route.viaText.c_str(), &address, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr) &
          FTNADDR_ERROR))
      route.target = linkByAddr(config, address);
    route.viaText.reset();
  }
}

// Shortens to eight characters, so "abcdefghij" becomes "abcdefgh". It runs after addVirtualLinks
// and thus covers virtual links as well.
void truncatePacketPasswords(CfgSystem *config) {
  // Each password is a value of its own, so the default password keeps its length.
  for (auto &link : config->links)
    if (link->pktPwd && link->pktPwd.size() > 8) link->pktPwd = link->pktPwd.str().substr(0, 8);
}

// Returns null only when init_conf fails; other errors end the program. The caller owns the record
// and gives it back through releaseConfig.
CfgSystem *loadConfig(const char *fileName) {
  // Owns the found name for the whole load, since fileName points into it.
  std::unique_ptr<char, decltype(&std::free)> located(nullptr, &std::free);
  if (!fileName) {
    located.reset(locateConfigFile());
    if (!located) {
      std::printf("Could not find Config-file\n");
      veldra::endProgram(69);
    }
    fileName = located.get();
  }
  // Drops what an earlier load left behind, before any line is read.
  state = veldra::ParserState{};
  parseErrorFlag = 0;
  if (char *dir = dirPartOf(fileName)) {
    assignConfigVar("configdir", dir);
    std::free(dir);
  }
  if (init_conf(fileName) != 0) return nullptr;

  // Declared before config, so on an early exit the record is destroyed first and this cleanup
  // follows.
  LoadGuard guard;
  auto config = std::make_unique<CfgSystem>();
  initConfigRecord(config.get());
  // While lines are read only the last link still changes, and it is not indexed, so lookups may
  // answer from the copied keys and briefs. Later steps may alter any link, hence the reset after
  // the loop.
  config->linkIndex.trusted = true;
  while (char *raw = nextConfigLine()) {
    std::unique_ptr<char, decltype(&std::free)> line(raw, &std::free);
    trimConfigLine(line.get());
    if (!*line) continue;
    // The buffer is handed over to substituteHome, and line takes charge of the one it returns.
    if (line.get()[0] == '~') line.reset(substituteHome(line.release()));
    dispatchConfigLine(line.get(), config.get());
  }
  config->linkIndex.trusted = false;
  // Checked after the last line, so that one run shows all errors of the file.
  if (parseErrorFlag) refuseConfig();

  checkIncludedFiles(config.get());
  finishConfigReading();
  if (resolveCarbonAreasIfAny(config.get()) > 0) refuseConfig();
  completeConfig(config.get());
  applyRulesForProgram(config.get());
  resolveRouteLinks(config.get());
  truncatePacketPasswords(config.get());
  guard.done = true;
  return config.release();
}

// Empties the record in place, because areas are elements of a container and not allocated singly.
// The kind outlives the reset.
void releaseAreaRecord(CfgArea *area) {
  if (!area) return;
  const int kind = area->kind;
  *area = CfgArea{};
  area->kind = kind;
}

void releaseLinkRecord(CfgLink *link) { delete link; }

void releaseConfig(CfgSystem *config) {
  if (!config) return;
  // The indexes point into the record and go before it; currentRobot is cleared because it may
  // point there too.
  freeAreaIndexes();
  groupTreeFree();
  freeConfigVars();
  state.currentRobot = nullptr;
  delete config;
}

// Builds one block, the pointer table followed by the texts, so releasing the table releases
// everything. A null text becomes an empty one. With 8-byte pointers, "ab" and null take 16 + 3 +
// 1 = 20 bytes, the texts starting at offsets 16 and 19. No null entry ends the table, so the
// caller must keep the count.
char **packStringPointers(const char *const *texts, int count) {
  if (!texts || count <= 0) return nullptr;
  size_t bytes = sizeof(char *) * static_cast<size_t>(count);
  for (int i = 0; i < count; ++i) bytes += std::strlen(texts[i] ? texts[i] : "") + 1;
  auto **table = static_cast<char **>(allocOrDie(bytes));
  char *text = reinterpret_cast<char *>(table + count);
  for (int i = 0; i < count; ++i) {
    const char *source = texts[i] ? texts[i] : "";
    size_t n = std::strlen(source) + 1;
    std::memcpy(text, source, n);
    table[i] = text;
    text += n;
  }
  return table;
}

// Fits only memory that std::free may release; the caller's own pointer is not reset.
void freeIfSet(void *pointer) {
  if (pointer) std::free(pointer);
}
