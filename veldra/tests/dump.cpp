// Writes a loaded configuration as "field=value" lines, so that end-to-end tests can
// compare a whole record with an expected text. Unset texts and zero numbers are
// left out; addresses print as zone:net/node.point.
#include "veldra/tests/dump.h"

#include <cstdio>
#include <sstream>

namespace {

// Turns a loaded configuration into ordered text that a test can compare in one go. Dump holds the
// growing output and decides for each kind of value how it is written and when it is left out; the
// dump functions below hand it the fields of one record, with a prefix such as "link0.areafix"
// passed in by their caller. dumpConfig creates the one Dump, walks the configuration from top to
// bottom and returns the text. Lines come out in the order of the calls, so moving a call changes
// the result even when the values stay the same.
class Dump {
 public:
  // The value is written raw, so a line break inside it would start a new line in the dump.
  void text(const std::string &name, const CfgText &value) {
    if (value) out_ << name << "=" << value.str() << "\n";
  }
  // A zero cannot be told from a field that was not set, while negative values do print. A test
  // that expects a zero has to expect a missing line.
  void num(const std::string &name, long value) {
    if (value) out_ << name << "=" << value << "\n";
  }
  // An address counts as unset when its four numbers are zero. The domain is not looked at, so an
  // address with nothing but a domain leaves no line, while 2:0/0 prints as "2:0/0.0".
  void addr(const std::string &name, const FtnAddr &a) {
    if (a.zone || a.net || a.node || a.point) out_ << name << "=" << addrText(a) << "\n";
  }
  // Here the null pointer alone means unset. An address that is pointed to prints even when it is
  // all zero, as "0:0/0.0".
  void addrPtr(const std::string &name, const FtnAddr *a) {
    if (a) out_ << name << "=" << addrText(*a) << "\n";
  }
  // A list of "a" and "b" prints as "name=a,b". Commas inside an item are not escaped, so one item
  // "a,b" would look the same as two.
  void words(const std::string &name, const std::vector<std::string> &list) {
    if (list.empty()) return;
    out_ << name << "=";
    for (size_t i = 0; i < list.size(); ++i) out_ << (i ? "," : "") << list[i];
    out_ << "\n";
  }
  // A zero address inside a list is printed and not skipped, so the items keep their number and
  // order.
  void addrs(const std::string &name, const std::vector<FtnAddr> &list) {
    if (list.empty()) return;
    out_ << name << "=";
    for (size_t i = 0; i < list.size(); ++i) out_ << (i ? "," : "") << addrText(list[i]);
    out_ << "\n";
  }
  // An array that exists but holds no items still prints "name=" with nothing after it, whereas an
  // empty list in words leaves no line.
  void strArray(const std::string &name, const CfgStrArray &array) {
    if (!array) return;
    out_ << name << "=";
    for (int32_t i = 0; i < strArrayCount(array.get()); ++i) out_ << (i ? "," : "") << strArrayItem(array.get(), i);
    out_ << "\n";
  }
  // The point is printed even when it is 0, so 2:450/7 becomes "2:450/7.0"; the domain is left
  // out. Four numbers of up to 11 characters and three separators make 47, which fits the buffer
  // with its closing null.
  static std::string addrText(const FtnAddr &a) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d:%d/%d.%d", a.zone, a.net, a.node, a.point);
    return buffer;
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

// Lets a downlink without a link record show up as "(none)" where reading its name would go
// through a null pointer.
std::string linkName(const CfgLink *link) { return link ? link->name.str() : "(none)"; }

// Serves the echo, file, netmail and local areas as well as the single dupe and bad areas and the
// two sets of defaults, so a field added here shows up under each of those prefixes.
void dumpArea(Dump &d, const std::string &p, const CfgArea &a) {
  d.num(p + ".kind", a.kind);
  d.text(p + ".tag", a.tag);
  d.text(p + ".path", a.path);
  d.text(p + ".description", a.description);
  d.num(p + ".msgbType", a.msgbType);
  d.addrPtr(p + ".useAka", a.useAka);
  for (size_t i = 0; i < a.downlinks.size(); ++i) {
    const CfgAreaLink &l = a.downlinks[i];
    // Downlinks are numbered from 0 in list order, so a test also sees a change in their order.
    std::string q = p + ".downlink" + std::to_string(i);
    std::ostringstream flags;
    // The flags share one line and print even when they are 0, unlike those that go through num. A
    // downlink to a link named node1 might read "echoArea0.downlink0=node1 export=1 import=1
    // mandatory=0 manual=0 rescan=0 defLink=0".
    flags << linkName(l.link) << " export=" << l.export_ << " import=" << l.import << " mandatory=" << l.mandatory
          << " manual=" << l.manual << " rescan=" << l.rescan << " defLink=" << l.defLink;
    // text takes a CfgText, hence the conversion. The string holds at least the flag names, so a
    // downlink does not vanish from the dump.
    CfgText text = flags.str();
    d.text(q, text);
  }
  d.num(p + ".purge", a.purge);
  d.num(p + ".max", a.max);
  d.num(p + ".dupeHistory", a.dupeHistory);
  d.num(p + ".keepUnread", a.keepUnread);
  d.num(p + ".killRead", a.killRead);
  d.num(p + ".dupeCheck", a.dupeCheck);
  d.num(p + ".scan", a.scan);
  d.num(p + ".tinySb", a.tinySb);
  d.num(p + ".killSb", a.killSb);
  d.num(p + ".hide", a.hide);
  d.num(p + ".noPause", a.noPause);
  d.num(p + ".mandatory", a.mandatory);
  d.num(p + ".manual", a.manual);
  d.num(p + ".dosFile", a.dosFile);
  d.num(p + ".debug", a.debug);
  d.num(p + ".levelRead", a.levelRead);
  d.num(p + ".levelWrite", a.levelWrite);
  d.num(p + ".tooOld", a.tooOld);
  d.num(p + ".tooNew", a.tooNew);
  d.text(p + ".group", a.group);
  d.num(p + ".ccOff", a.ccOff);
  d.num(p + ".noLink", a.noLink);
  d.num(p + ".keepSb", a.keepSb);
  d.num(p + ".noPack", a.noPack);
  d.num(p + ".killFlag", a.killFlag);
  d.num(p + ".paused", a.paused);
  d.num(p + ".noAutoAreaPause", a.noAutoAreaPause);
  d.num(p + ".sbKeepAll", a.sbKeepAll);
  d.addrs(p + ".sbAdd", a.sbAdd);
  d.addrs(p + ".sbIgn", a.sbIgn);
  d.addrs(p + ".sbStrip", a.sbStrip);
  d.addrs(p + ".sbKeep", a.sbKeep);
  d.num(p + ".accessMode", a.accessMode);
  d.num(p + ".sendOrig", a.sendOrig);
  d.num(p + ".noCrc", a.noCrc);
  d.num(p + ".noReplace", a.noReplace);
  d.num(p + ".noDiz", a.noDiz);
  d.num(p + ".renameFlag", a.renameFlag);
}

// Used twice for a link, with the prefixes ".areafix" and ".filefix", so both robots' settings
// appear with the same field names and in the same order.
void dumpLinkRobot(Dump &d, const std::string &p, const CfgLinkRobot &r) {
  d.num(p + ".on", r.on);
  d.text(p + ".pwd", r.pwd);
  d.text(p + ".baseDir", r.baseDir);
  d.num(p + ".reportsAttr", r.reportsAttr);
  d.text(p + ".reportsFlags", r.reportsFlags);
  d.num(p + ".echoLimit", r.echoLimit);
  d.num(p + ".noRules", r.noRules);
  d.num(p + ".autoCreate", r.autoCreate);
  d.text(p + ".autoCreateFile", r.autoCreateFile);
  d.text(p + ".autoCreateDefaults", r.autoCreateDefaults);
  d.num(p + ".autoSubscribe", r.autoSubscribe);
  d.num(p + ".forwardRequests", r.forwardRequests);
  d.text(p + ".name", r.name);
  d.num(p + ".fwdPriority", r.fwdPriority);
  d.text(p + ".fwdFile", r.fwdFile);
  d.text(p + ".fwdDenyFile", r.fwdDenyFile);
  d.words(p + ".fwdMask", r.fwdMask);
  d.words(p + ".fwdDenyMask", r.fwdDenyMask);
  d.num(p + ".denyFwdReqAccess", r.denyFwdReqAccess);
  d.num(p + ".denyUncondFwdReqAccess", r.denyUncondFwdReqAccess);
}

// Also used for linkDefaults, so the defaults can be compared with a link field by field.
void dumpLink(Dump &d, const std::string &p, const CfgLink &l) {
  d.addr(p + ".hisAka", l.hisAka);
  // ourAka is a pointer and may be null, while hisAka and packAka are stored in the link itself;
  // this decides between addrPtr and addr.
  d.addrPtr(p + ".ourAka", l.ourAka);
  d.addr(p + ".packAka", l.packAka);
  d.text(p + ".name", l.name);
  d.text(p + ".defaultPwd", l.defaultPwd);
  d.text(p + ".pktPwd", l.pktPwd);
  d.text(p + ".ticPwd", l.ticPwd);
  d.text(p + ".bbsPwd", l.bbsPwd);
  d.text(p + ".sessionPwd", l.sessionPwd);
  d.text(p + ".handle", l.handle);
  d.text(p + ".email", l.email);
  d.text(p + ".emailFrom", l.emailFrom);
  d.text(p + ".emailSubj", l.emailSubj);
  d.num(p + ".emailEncoding", l.emailEncoding);
  dumpLinkRobot(d, p + ".areafix", l.areafix);
  dumpLinkRobot(d, p + ".filefix", l.filefix);
  d.num(p + ".filefixFsc87Subset", l.filefixFsc87Subset);
  d.num(p + ".allowEmptyPktPwd", l.allowEmptyPktPwd);
  d.num(p + ".allowPktAddrDiffer", l.allowPktAddrDiffer);
  d.num(p + ".forwardPkts", l.forwardPkts);
  // The link only points at its packer. The packer's name is enough to identify it, as the full
  // record is written under the "pack" prefix.
  if (l.packer) d.text(p + ".packer", l.packer->packer);
  d.num(p + ".netMailFlavour", l.netMailFlavour);
  d.num(p + ".echoMailFlavour", l.echoMailFlavour);
  d.num(p + ".fileEchoFlavour", l.fileEchoFlavour);
  d.text(p + ".linkGrp", l.linkGrp);
  d.words(p + ".accessGrp", l.accessGrp);
  d.num(p + ".noTic", l.noTic);
  d.num(p + ".pause", l.pause);
  d.num(p + ".autoPause", l.autoPause);
  d.num(p + ".level", l.level);
  d.num(p + ".dailyBundles", l.dailyBundles);
  d.num(p + ".arcmailSize", l.arcmailSize);
  d.num(p + ".pktSize", l.pktSize);
  d.num(p + ".maxUnpackedNetmail", l.maxUnpackedNetmail);
  d.num(p + ".packNetmail", l.packNetmail);
  // The member has a trailing underscore because export is a C++ keyword; the dump prints the name
  // without it.
  d.num(p + ".export", l.export_);
  d.num(p + ".import", l.import);
  d.num(p + ".mandatory", l.mandatory);
  d.num(p + ".manual", l.manual);
  d.words(p + ".optGrp", l.optGrp);
  d.num(p + ".delNotReceivedTic", l.delNotReceivedTic);
  d.num(p + ".advancedAreafix", l.advancedAreafix);
  d.num(p + ".linkBundleNameStyle", l.linkBundleNameStyle);
  d.num(p + ".autoAreaCreateSubdirs", l.autoAreaCreateSubdirs);
  d.num(p + ".autoFileCreateSubdirs", l.autoFileCreateSubdirs);
  d.text(p + ".fileBox", l.fileBox);
  d.num(p + ".fileBoxAlways", l.fileBoxAlways);
  d.num(p + ".tickerPackToBox", l.tickerPackToBox);
  d.num(p + ".arcNetmail", l.arcNetmail);
  d.num(p + ".reducedSeenBy", l.reducedSeenBy);
  d.num(p + ".availList", l.availList);
  d.num(p + ".sendNotifyMessages", l.sendNotifyMessages);
  d.num(p + ".allowRemoteControl", l.allowRemoteControl);
  d.num(p + ".unsubscribeOnAreaDelete", l.unsubscribeOnAreaDelete);
  d.num(p + ".denyRescan", l.denyRescan);
  d.words(p + ".rescanGrp", l.rescanGrp);
  d.num(p + ".rescanLimit", l.rescanLimit);
}

void dumpRobot(Dump &d, const std::string &p, const CfgRobot &r) {
  d.text(p + ".name", r.name);
  d.text(p + ".areaKindWord", r.areaKindWord);
  d.text(p + ".areaKeyword", r.areaKeyword);
  // This is a call and not a stored field: the robot looks the number up, and it is dumped like
  // any other.
  d.num(p + ".areaCountRef", r.areaCountRef());
  d.strArray(p + ".names", r.names);
  d.text(p + ".fromName", r.fromName);
  d.text(p + ".robotOrigin", r.robotOrigin);
  d.text(p + ".helpFile", r.helpFile);
  d.text(p + ".rulesDir", r.rulesDir);
  d.text(p + ".newAreaRefuseFile", r.newAreaRefuseFile);
  d.text(p + ".autoCreateFlag", r.autoCreateFlag);
  d.text(p + ".queueFile", r.queueFile);
  d.num(p + ".reportsAttr", r.reportsAttr);
  d.text(p + ".reportsFlags", r.reportsFlags);
  d.num(p + ".killRequests", r.killRequests);
  d.num(p + ".queryReports", r.queryReports);
  d.num(p + ".msgSize", r.msgSize);
  d.text(p + ".splitStr", r.splitStr);
  d.num(p + ".autoAreaPause", r.autoAreaPause);
  d.num(p + ".forwardRequestTimeout", r.forwardRequestTimeout);
  d.num(p + ".killedRequestTimeout", r.killedRequestTimeout);
  d.num(p + ".idlePassthruTimeout", r.idlePassthruTimeout);
}

// A template, so the area lists need not share a container type; a range-based loop over CfgArea
// is enough. The counter is added to the prefix before it steps, so the first echo area is
// "echoArea0".
template <typename Areas>
void dumpAreas(Dump &d, const std::string &p, const Areas &areas) {
  size_t i = 0;
  for (const CfgArea &area : areas) dumpArea(d, p + std::to_string(i++), area);
}

}  // namespace

// The one function here that can be called from outside. The configuration must not be null, is
// only read, and the returned text does not depend on it afterwards.
std::string dumpConfig(const CfgSystem *c) {
  Dump d;
  d.num("versionMajor", c->versionMajor);
  d.num("versionMinor", c->versionMinor);
  d.text("name", c->name);
  d.text("location", c->location);
  d.text("sysop", c->sysop);
  d.text("email", c->email);
  // The number is the position in the list. An address that is all zero leaves no line, and the
  // next one still keeps its own number.
  for (size_t i = 0; i < c->addr.size(); ++i) d.addr("addr" + std::to_string(i), c->addr[i]);
  d.words("publicDirs", c->publicDirs);
  // This array and dirNames are matched by position, 18 entries each. A directory added to one
  // must go into the same place in the other, or the values after it print under wrong names.
  const CfgText *dirs[] = {&c->inbound,     &c->outbound,     &c->protInbound,    &c->listInbound,
                           &c->localInbound, &c->tempInbound, &c->logFileDir,     &c->dupeHistoryDir,
                           &c->nodelistDir, &c->msgBaseDir,   &c->magic,          &c->tempOutbound,
                           &c->ticOutbound, &c->fileAreaBaseDir, &c->passFileAreaDir, &c->busyFileDir,
                           &c->semaDir,     &c->badFilesDir};
  const char *dirNames[] = {"inbound",     "outbound",    "protInbound",    "listInbound",    "localInbound",
                            "tempInbound", "logFileDir",  "dupeHistoryDir", "nodelistDir",    "msgBaseDir",
                            "magic",       "tempOutbound", "ticOutbound",   "fileAreaBaseDir", "passFileAreaDir",
                            "busyFileDir", "semaDir",     "badFilesDir"};
  // The count comes from dirs alone, so a shorter dirNames would be read past its end.
  for (size_t i = 0; i < sizeof dirs / sizeof dirs[0]; ++i) d.text(dirNames[i], *dirs[i]);
  d.text("logLevels", c->logLevels);
  d.text("screenLogLevels", c->screenLogLevels);
  d.text("logDateFormat", c->logDateFormat);
  // Permissions print in decimal: 0755 appears as 493.
  d.num("fileAreaCreatePerms", c->fileAreaCreatePerms);
  // There is one dupe area and one bad area, so their prefixes carry no number.
  dumpArea(d, "dupeArea", c->dupeArea);
  dumpArea(d, "badArea", c->badArea);
  dumpAreas(d, "netMailArea", c->netMailAreas);
  dumpAreas(d, "echoArea", c->echoAreas);
  dumpAreas(d, "localArea", c->localAreas);
  dumpAreas(d, "fileArea", c->fileAreas);
  // These entries have a smaller record type, so dumpArea cannot take them and their three texts
  // are written here.
  for (size_t i = 0; i < c->bbsAreas.size(); ++i) {
    std::string p = "bbsArea" + std::to_string(i);
    d.text(p + ".tag", c->bbsAreas[i].tag);
    d.text(p + ".path", c->bbsAreas[i].path);
    d.text(p + ".description", c->bbsAreas[i].description);
  }
  dumpArea(d, "echoAreaDefaults", c->echoAreaDefaults);
  dumpArea(d, "fileAreaDefaults", c->fileAreaDefaults);
  // Links and robots are held by pointer and read without a check, so their lists must not contain
  // null. linkDefaults may be null and is tested first.
  for (size_t i = 0; i < c->links.size(); ++i) dumpLink(d, "link" + std::to_string(i), *c->links[i]);
  if (c->linkDefaults) dumpLink(d, "linkDefaults", *c->linkDefaults);
  for (size_t i = 0; i < c->robots.size(); ++i) dumpRobot(d, "robot" + std::to_string(i), *c->robots[i]);
  for (size_t i = 0; i < c->routes.size(); ++i) {
    const CfgRoute &r = c->routes[i];
    std::string p = "route" + std::to_string(i);
    d.num(p + ".flavour", r.flavour);
    // A route may have no target link. It then shows the remaining fields, and the missing line
    // tells a test that no link was found for it.
    if (r.target) d.text(p + ".target", r.target->name);
    d.num(p + ".routeVia", r.routeVia);
    d.text(p + ".pattern", r.pattern);
    d.num(p + ".routeId", r.routeId);
  }
  for (size_t i = 0; i < c->groupDescs.size(); ++i) {
    d.text("groupDesc" + std::to_string(i) + ".name", c->groupDescs[i].name);
    d.text("groupDesc" + std::to_string(i) + ".description", c->groupDescs[i].description);
  }
  for (size_t i = 0; i < c->packs.size(); ++i) {
    d.text("pack" + std::to_string(i) + ".packer", c->packs[i].packer);
    d.text("pack" + std::to_string(i) + ".call", c->packs[i].call);
  }
  for (size_t i = 0; i < c->unpacks.size(); ++i) {
    // The offset goes through num, so an archive type recognised at the very start of a file has
    // no offset line.
    const CfgUnpack &u = c->unpacks[i];
    std::string p = "unpack" + std::to_string(i);
    d.text(p + ".call", u.call);
    d.num(p + ".offset", u.offset);
    std::string match, mask;
    char hex[4];
    // Two hex digits per byte keep binary signatures readable on one line: the bytes 0x50 and 0x4B
    // become "504B". The mask is read with the index of matchCode, so it must be at least as long.
    for (size_t k = 0; k < u.matchCode.size(); ++k) {
      std::snprintf(hex, sizeof hex, "%02X", u.matchCode[k]);
      match += hex;
      std::snprintf(hex, sizeof hex, "%02X", u.mask[k]);
      mask += hex;
    }
    d.text(p + ".matchCode", CfgText(match));
    d.text(p + ".mask", CfgText(mask));
  }
  d.text("intab", c->intab);
  d.text("outtab", c->outtab);
  d.num("recodeMsgBase", c->recodeMsgBase);
  d.text("echoTossLog", c->echoTossLog);
  d.text("statLog", c->statLog);
  d.text("importLog", c->importLog);
  d.text("lockFile", c->lockFile);
  // A user or group number of 0 leaves no line, the same as any other zero.
  d.num("logOwnerUid", c->logOwnerUid);
  d.num("logOwnerGid", c->logOwnerGid);
  // Decimal again, so 0640 has to be expected as 416.
  d.num("logPerm", c->logPerm);
  d.num("linkWithImportLog", c->linkWithImportLog);
  d.num("kludgeAreaNetmail", c->kludgeAreaNetmail);
  d.num("sortEchoList", c->sortEchoList);
  for (size_t i = 0; i < c->carbons.size(); ++i) {
    const CfgCarbonRule &r = c->carbons[i];
    std::string p = "carbon" + std::to_string(i);
    d.num(p + ".condKind", r.condKind);
    d.text(p + ".condText", r.condText);
    d.text(p + ".reason", r.reason);
    d.addr(p + ".condAddr", r.condAddr);
    d.text(p + ".areaName", r.areaName);
    // areaName is the text stored in the rule and area the record it points to. A rule whose area
    // pointer is null prints the name without an ".area" line.
    if (r.area) d.text(p + ".area", r.area->tag);
    d.num(p + ".netmailExtern", r.netmailExtern);
    d.num(p + ".move", r.move);
    d.num(p + ".externCmd", r.externCmd);
    d.num(p + ".rule", r.rule);
    d.num(p + ".isEchoTarget", r.isEchoTarget);
  }
  // Both addresses are stored in the record, so one that is all zero leaves no line; the name
  // still prints if it is set.
  for (size_t i = 0; i < c->remaps.size(); ++i) {
    std::string p = "remap" + std::to_string(i);
    d.addr(p + ".oldaddr", c->remaps[i].oldaddr);
    d.addr(p + ".newaddr", c->remaps[i].newaddr);
    d.text(p + ".name", c->remaps[i].name);
  }
  d.text("robotsArea", c->robotsArea);
  d.words("publicGroup", c->publicGroup);
  d.text("reportTo", c->reportTo);
  d.num("reportRequester", c->reportRequester);
  for (size_t i = 0; i < c->execOnFiles.size(); ++i) {
    std::string p = "execOnFile" + std::to_string(i);
    d.text(p + ".filearea", c->execOnFiles[i].filearea);
    d.text(p + ".filename", c->execOnFiles[i].filename);
    d.text(p + ".command", c->execOnFiles[i].command);
  }
  d.text("afterUnpack", c->afterUnpack);
  d.text("beforePack", c->beforePack);
  d.text("processPkt", c->processPkt);
  d.num("convertLongNames", c->convertLongNames);
  d.num("convertShortNames", c->convertShortNames);
  d.text("fileDescription", c->fileDescription);
  for (size_t i = 0; i < c->saveTics.size(); ++i) {
    std::string p = "saveTic" + std::to_string(i);
    // Some printed names are shorter than the members: ".mask" here is fileAreaNameMask, and in
    // the nodelists below ".diffUpdate" is diffUpdateStem. Expected texts must use the printed
    // form.
    d.text(p + ".mask", c->saveTics[i].fileAreaNameMask);
    d.text(p + ".pathName", c->saveTics[i].pathName);
    d.num(p + ".fileAction", c->saveTics[i].fileAction);
    d.num(p + ".number", c->saveTics[i].number);
  }
  d.words("fileDescNames", c->fileDescNames);
  for (size_t i = 0; i < c->nodelists.size(); ++i) {
    const CfgNodelist &n = c->nodelists[i];
    std::string p = "nodelist" + std::to_string(i);
    d.text(p + ".name", n.nodelistName);
    d.text(p + ".diffUpdate", n.diffUpdateStem);
    d.text(p + ".fullUpdate", n.fullUpdateStem);
    d.num(p + ".defaultZone", n.defaultZone);
    d.num(p + ".delAppliedDiff", n.delAppliedDiff);
    d.num(p + ".format", n.format);
    d.num(p + ".daily", n.dailyNodelist);
  }
  d.text("fidoUserList", c->fidoUserList);
  d.num("dupeBaseType", c->dupeBaseType);
  d.num("areasMaxDupeAge", c->areasMaxDupeAge);
  d.text("tossingExt", c->tossingExt);
  d.addrs("addToSeen", c->addToSeen);
  d.addrs("ignoreSeen", c->ignoreSeen);
  d.text("tearline", c->tearline);
  d.text("origin", c->origin);
  d.num("bundleNameStyle", c->bundleNameStyle);
  for (size_t i = 0; i < c->fileLists.size(); ++i) {
    std::string p = "fileList" + std::to_string(i);
    d.num(p + ".type", c->fileLists[i].type);
    // The bound is written out and must not exceed the size of slots. Unset slots are skipped but
    // the numbers stay, so "slot3" is the fourth slot whatever comes before it.
    for (int k = 0; k < 9; ++k) d.text(p + ".slot" + std::to_string(k), c->fileLists[i].slots[k]);
  }
  d.num("minDiskFreeSpace", c->minDiskFreeSpace);
  // The two masks share one line, address mask first, with a blank between them. The blank also
  // means that a rule with two unset masks still leaves a line.
  for (size_t i = 0; i < c->readOnlyRules.size(); ++i)
    d.text("readOnly" + std::to_string(i), CfgText(c->readOnlyRules[i].addrMask.str() + " " +
                                                    c->readOnlyRules[i].areaMask.str()));
  for (size_t i = 0; i < c->writeOnlyRules.size(); ++i)
    d.text("writeOnly" + std::to_string(i), CfgText(c->writeOnlyRules[i].addrMask.str() + " " +
                                                     c->writeOnlyRules[i].areaMask.str()));
  d.num("packNetmailOnScan", c->packNetmailOnScan);
  d.num("seqOutrun", c->seqOutrun);
  d.words("uueEchoGroups", c->uueEchoGroups);
  d.text("sendMailCmd", c->sendMailCmd);
  for (size_t i = 0; i < c->announces.size(); ++i) {
    const CfgAnnounce &a = c->announces[i];
    std::string p = "announce" + std::to_string(i);
    d.text(p + ".areaTag", a.areaTag);
    d.words(p + ".include", a.include);
    d.words(p + ".exclude", a.exclude);
    d.text(p + ".to", a.to);
    d.text(p + ".from", a.from);
    d.text(p + ".subject", a.subject);
    d.text(p + ".origin", a.origin);
    // The pointer is checked here and the address then goes through addr, so an address that is
    // all zero is left out as well. With addrPtr it would print as "0:0/0.0".
    if (a.toAddr) d.addr(p + ".toAddr", *a.toAddr);
    if (a.fromAddr) d.addr(p + ".fromAddr", *a.fromAddr);
    d.text(p + ".messFlags", a.messFlags);
    d.num(p + ".fileOrigin", a.fileOrigin);
    d.num(p + ".fileFrom", a.fileFrom);
  }
  // Pairs a printed name with a pointer to the member, so a further plain int option needs just
  // one more row. Members of another type do not fit this table and need their own call. Rows
  // print in table order.
  static const struct {
    const char *name;
    int CfgSystem::*field;
  } ints[] = {
      {"carbonAndQuit", &CfgSystem::carbonAndQuit},
      {"carbonKeepSb", &CfgSystem::carbonKeepSb},
      {"carbonOut", &CfgSystem::carbonOut},
      {"excludePassthroughCarbon", &CfgSystem::excludePassthroughCarbon},
      {"carbonExcludeFwdFrom", &CfgSystem::carbonExcludeFwdFrom},
      {"areafixFromPkt", &CfgSystem::areafixFromPkt},
      {"logEchoToScreen", &CfgSystem::logEchoToScreen},
      {"separateBundles", &CfgSystem::separateBundles},
      {"defArcmailSize", &CfgSystem::defArcmailSize},
      {"ignoreCapWord", &CfgSystem::ignoreCapWord},
      {"noProcessBundles", &CfgSystem::noProcessBundles},
      {"disableTid", &CfgSystem::disableTid},
      {"disablePid", &CfgSystem::disablePid},
      {"disableKludgeRescanned", &CfgSystem::disableKludgeRescanned},
      {"createDirs", &CfgSystem::createDirs},
      {"longDirNames", &CfgSystem::longDirNames},
      {"splitDirs", &CfgSystem::splitDirs},
      {"addDlc", &CfgSystem::addDlc},
      {"fileSingleDescLine", &CfgSystem::fileSingleDescLine},
      {"fileCheckDest", &CfgSystem::fileCheckDest},
      {"fileDescPos", &CfgSystem::fileDescPos},
      {"dlcDigits", &CfgSystem::dlcDigits},
      {"originInAnnounce", &CfgSystem::originInAnnounce},
      {"maxTicLineLength", &CfgSystem::maxTicLineLength},
      {"createAreasCase", &CfgSystem::createAreasCase},
      {"areasFileNameCase", &CfgSystem::areasFileNameCase},
      {"keepTrsMail", &CfgSystem::keepTrsMail},
      {"keepTrsFiles", &CfgSystem::keepTrsFiles},
      {"createFwdNonPass", &CfgSystem::createFwdNonPass},
      {"autoPassive", &CfgSystem::autoPassive},
      {"createAddUplink", &CfgSystem::createAddUplink},
      {"advisoryLock", &CfgSystem::advisoryLock},
  };
  // c->*row.field reads the member the row points to from this configuration; the table itself
  // holds no values.
  for (const auto &row : ints) d.num(row.name, c->*row.field);
  // The same scheme for texts. A separate table is needed because the member type is part of the
  // pointer type.
  static const struct {
    const char *name;
    CfgText CfgSystem::*field;
  } texts[] = {
      {"qtxPerlFile", &CfgSystem::qtxPerlFile},
      {"advStatisticsFile", &CfgSystem::advStatisticsFile},
      {"fileLDescString", &CfgSystem::fileLDescString},
      {"netmailFlag", &CfgSystem::netmailFlag},
      {"reqIdxDir", &CfgSystem::reqIdxDir},
      {"fileBoxesDir", &CfgSystem::fileBoxesDir},
      {"announceSpool", &CfgSystem::announceSpool},
      {"notValidFileNameChars", &CfgSystem::notValidFileNameChars},
      {"seqDir", &CfgSystem::seqDir},
      {"tempDir", &CfgSystem::tempDir},
  };
  for (const auto &row : texts) d.text(row.name, c->*row.field);
  return d.str();
}
