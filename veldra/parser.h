// State of the keyword dispatcher kept between lines, and the line handlers of the
// link, area, robot and list keywords that the keyword table calls.
#pragma once
#include <string>

#include "veldra/veldra.h"

namespace veldra {

struct ParserState {
  CfgRobot *currentRobot = nullptr;
  int currentCarbonRule = 1;
  // Shadow of the guarded link fields set in the current link or defaults section.
  CfgLink linkFieldsSeen;
  // The keyword as written and the expanded line being handled (for messages).
  std::string keyword;
  std::string line;
};

extern ParserState state;

// Ends the program with status (after flushing standard output), or hands the status
// to the handler a test installed.
[[noreturn]] void endProgram(int status);

}  // namespace veldra

// Link keywords (links.cpp)
int startLink(CfgSystem *config, const char *value, const char *keyword);
int scanLinkDefaults(CfgSystem *config, const char *value);
int scanLinkAka(CfgLink *link, const char *value, const char *keyword);
int scanLinkOurAka(CfgSystem *config, CfgLink *link, const char *value, const char *keyword);
int scanLinkPackAka(CfgLink *link, const char *value, const char *keyword);
int scanLinkPacker(CfgSystem *config, CfgLink *link, const char *value, const char *keyword);
int scanLinkFlavour(CfgLink *link, const char *value, const char *keyword);
int scanLinkPause(CfgLink *link, const char *value);
int scanForwardPkts(CfgLink *link, const char *value);
int scanAllowEmptyPktPwd(CfgLink *link, const char *value, const char *keyword);
int scanAllowPktAddrDiffer(CfgLink *link, const char *value, const char *keyword);
int scanEmail(CfgSystem *config, const char *value, const char *keyword);
int scanName(CfgSystem *config, const char *value, int selector, const char *keyword);
int scanReportsAttr(CfgSystem *config, const char *value, int selector, const char *keyword);
int takePassword(const char *value, CfgText &field);

// System keywords with more than one reader call (keywords.cpp)
int addOwnAddress(CfgSystem *config, const char *value, const char *keyword);
int scanTossingExt(CfgSystem *config, const char *value);
int scanSendMailCmd(CfgSystem *config, const char *value, const char *keyword);
int refuseSyslog(const char *keyword);

// Downlinks (lookup.cpp, areas.cpp): the link linkByAddrForArea finds, with its brief;
// the brief of a link record; an area's rights for a downlink from its link's brief.
CfgLink *downlinkByAddrText(CfgSystem *config, const char *text, const CfgArea *area, CfgLinkBrief &brief);
CfgLinkBrief linkBriefOf(const CfgLink &link);
void setAreaLinkAccessFrom(CfgSystem *config, CfgArea *area, CfgAreaLink *downlink, const CfgLinkBrief &brief);

// Area keywords (areas.cpp)
int addSystemArea(CfgSystem *config, const char *value, CfgArea &area, const char *keyword);
int scanAreaDefaultsLine(CfgSystem *config, const char *value, CfgArea &area, const char *keyword);
int scanAreaGroup(CfgSystem *config, const char *value, const char *keyword);
int scanAreaGroupDefaults(CfgSystem *config, const char *value, const char *keyword);
int scanGroupDesc(CfgSystem *config, const char *value);

// Robot sections and list keywords (robots.cpp)
enum CarbonActionKind { CarbonCopy, CarbonMove, CarbonExtern, CarbonNetmailExtern, CarbonDelete };
int openRobotSection(CfgSystem *config, const char *value, const char *keyword);
int scanRobotNames(CfgRobot *robot, const char *value, const char *keyword);
int addCarbonCondition(CfgSystem *config, const char *value, int condKind, const char *keyword);
int scanCarbonRule(CfgSystem *config, const char *value, const char *keyword);
int carbonAction(CfgSystem *config, const char *value, CarbonActionKind kind, const char *keyword);
int scanCarbonReason(CfgSystem *config, const char *value, const char *keyword);
int scanPackLine(CfgSystem *config, const char *value, const char *keyword);
int scanUnpackLine(CfgSystem *config, const char *value, const char *keyword);
int scanExecOnFile(CfgSystem *config, const char *value, const char *keyword);
int scanFileList(CfgSystem *config, const char *value, const char *keyword);
int scanAccessRule(std::vector<CfgAccessRule> &rules, const char *value, const char *keyword);
