// Link sections: the link and linkdefaults keywords, the guard against a second line
// for a link's path and file fields, and the link keywords that do more than store
// one value.
#include <cstring>
#include <string>

#include "veldra/parser.h"
#include "veldra/textutil.h"

using veldra::equalsNoCase;
using veldra::isBlank;
using veldra::state;

namespace {

// Turns the values of link-related configuration lines into fields of a CfgLink or of the
// CfgSystem that holds it. A link or linkdefaults line switches describingLinkDefaults and clears
// the shared state.linkFieldsSeen, so repeated fields are judged afresh; the scan functions then
// fill the record passed to them or found through requireLinkDefined. Own addresses and packers
// are kept as pointers into the CfgSystem, so they must be defined before the link lines that name
// them.
void clearShadow() { state.linkFieldsSeen = CfgLink{}; }

std::string firstWordOf(const char *value) {
  const char *end = value;
  while (*end && !isBlank(*end)) ++end;
  return std::string(value, end);
}

// Resets the address first, so nothing of an earlier value survives, and lets the FTNADDR_ERROR
// bit alone decide; other bits of the parser's answer are ignored.
bool parseFullAddress(const char *text, FtnAddr &address) {
  address = FtnAddr{};
  return !(parseFtnAddrZ(text, &address, FTNADDR_ZONE | FTNADDR_NET | FTNADDR_NODE, nullptr) &
           FTNADDR_ERROR);
}

}  // namespace

int startLink(CfgSystem *config, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("A name after %s is missing!", keyword);
    veldra::endProgram(78);
  }
  // A link line also closes a defaults section that was never ended.
  config->describingLinkDefaults = 0;
  clearShadow();
  createLinkRecord(config, value);
  return 0;
}

int scanLinkDefaults(CfgSystem *config, const char *value) {
  // Only the first word counts, in either case, and a missing value means begin.
  std::string word = value ? firstWordOf(value) : std::string();
  if (!value || equalsNoCase(word.c_str(), "begin")) {
    config->describingLinkDefaults = 1;
    // A reopened section goes on with the existing defaults record; earlier settings stay.
    if (!config->linkDefaults) createLinkDefaults(config);
  } else if (equalsNoCase(word.c_str(), "end")) {
    config->describingLinkDefaults = 0;
  } else if (equalsNoCase(word.c_str(), "destroy")) {
    config->describingLinkDefaults = 0;
    // Ownership passes to releaseLinkRecord and linkDefaults becomes null, so a later begin
    // creates a fresh record.
    releaseLinkRecord(config->linkDefaults.release());
  } else {
    // Leaves before clearShadow: an unknown word changes neither the mode nor the fields seen.
    return 2;
  }
  clearShadow();
  return 0;
}

int scanLinkAka(CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("An address after %s is missing!", keyword);
    return 1;
  }
  // Parsed into a local, so a refused address leaves hisAka as it was.
  FtnAddr address;
  if (!parseFullAddress(value, address)) {
    reportConfigError("Address %s is incorrect!", value);
    return 1;
  }
  link->hisAka = address;
  return 0;
}

int scanLinkOurAka(CfgSystem *config, CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("An address after %s is missing!", keyword);
    return 1;
  }
  // Points at the entry in config->addr, whose elements must therefore stay in place.
  link->ourAka = ownAkaByAddrText(config, value);
  if (!link->ourAka) {
    reportConfigError("Address %s is not our aka!", value);
    return 2;
  }
  return 0;
}

int scanLinkPackAka(CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("An address after %s is missing!", keyword);
    return 1;
  }
  FtnAddr address;
  if (parseFullAddress(value, address)) link->packAka = address;
  return 0;
}

int scanLinkPacker(CfgSystem *config, CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("A parameter after %s is missing!", keyword);
    return 1;
  }
  if (equalsNoCase(value, "none")) {
    link->packer = nullptr;
    return 0;
  }
  // The first pack of that name wins, and the link keeps its address rather than a copy.
  for (CfgPack &pack : config->packs) {
    if (pack.packer && equalsNoCase(pack.packer.c_str(), value)) {
      link->packer = &pack;
      return 0;
    }
  }
  reportConfigError("Packer %s not found for packer statement!", value);
  return 2;
}

int scanLinkFlavour(CfgLink *link, const char *value, const char *keyword) {
  int rc = scanFlavourValue(value, link->netMailFlavour, keyword);
  // One accepted line sets all three flavours and overwrites earlier values, so the order of
  // flavour lines matters.
  if (rc == 0) {
    link->echoMailFlavour = link->netMailFlavour;
    link->fileEchoFlavour = link->netMailFlavour;
  }
  return rc;
}

// Bit 1 stands for echo areas and bit 2 for file areas. The single words add bits: earea followed
// by farea gives 1, then 3. Only off clears them.
int scanLinkPause(CfgLink *link, const char *value) {
  if (!value || equalsNoCase(value, "on")) {
    link->pause = 3;
  } else if (equalsNoCase(value, "earea")) {
    link->pause |= 1;
  } else if (equalsNoCase(value, "farea")) {
    link->pause |= 2;
  } else if (equalsNoCase(value, "off")) {
    link->pause = 0;
  } else {
    reportConfigError("Wrong Pause parameter!");
    return 1;
  }
  return 0;
}

int scanForwardPkts(CfgLink *link, const char *value) {
  if (!value) return 0;
  if (equalsNoCase(value, "secure")) {
    link->forwardPkts = 2;
    return 0;
  }
  return scanBoolValue(value, link->forwardPkts);
}

int scanAllowEmptyPktPwd(CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  if (equalsNoCase(value, "secure")) {
    link->allowEmptyPktPwd = 1;
    return 0;
  }
  // Read into a local because the stored numbers differ: true becomes 2, since 1 already means
  // secure.
  int flag = 0;
  if (scanBoolValue(value, flag) != 0) return 2;
  link->allowEmptyPktPwd = flag ? 2 : 0;
  return 0;
}

int scanAllowPktAddrDiffer(CfgLink *link, const char *value, const char *keyword) {
  if (!value) {
    reportConfigError("Parameters after %s are missing!", keyword);
    return 1;
  }
  if (equalsNoCase(value, "on")) {
    link->allowPktAddrDiffer = 1;
  } else if (equalsNoCase(value, "off")) {
    link->allowPktAddrDiffer = 0;
  } else {
    return 2;
  }
  return 0;
}

int scanEmail(CfgSystem *config, const char *value, const char *keyword) {
  // Before the first link the keyword sets the system's address, afterwards that of a link.
  if (config->links.empty()) return scanStringValue(value, config->email, keyword);
  return scanStringValue(value, requireLinkDefined(config, keyword)->email, keyword);
}

int scanName(CfgSystem *config, const char *value, int selector, const char *keyword) {
  if (selector == 3) return scanStringValue(value, config->name, keyword);
  CfgLink *link = requireLinkDefined(config, keyword);
  scanStringValue(value, selector == 1 ? link->areafix.name : link->filefix.name, keyword);
  return 0;
}

int scanReportsAttr(CfgSystem *config, const char *value, int selector, const char *keyword) {
  if (config->links.empty() && !config->describingLinkDefaults) {
    CfgRobot *robot = requireRobotSection(keyword);
    return parseAttr(value, robot->reportsAttr, robot->reportsFlags, keyword);
  }
  CfgLink *link = requireLinkDefined(config, keyword);
  // Selector 3 sets both robots. The second is parsed even when the first fails, and the first
  // nonzero answer is returned: 1 and 2 give 1, 0 and 2 give 2.
  int result = 0;
  if (selector & 1) result = parseAttr(value, link->areafix.reportsAttr, link->areafix.reportsFlags, keyword);
  if (selector & 2) {
    int rc = parseAttr(value, link->filefix.reportsAttr, link->filefix.reportsFlags, keyword);
    if (result == 0) result = rc;
  }
  return result;
}

int takePassword(const char *value, CfgText &field) {
  field = dupValueOrEmpty(value);
  return 0;
}

int linkMayRescanArea(const CfgLink *link, const CfgArea *area) {
  if (area->msgbType == MSGTYPE_PASSTHROUGH) return 0;
  // With a group list, denyRescan turns its meaning round: at 0 only listed groups may be
  // rescanned, at 1 all but the listed ones. An area without a group counts as not listed.
  if (!link->rescanGrp.empty()) {
    bool match = area->group && isNameInList(area->group.c_str(), link->rescanGrp);
    return match ? !link->denyRescan : link->denyRescan;
  }
  return !link->denyRescan;
}
