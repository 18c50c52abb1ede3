// The Veldra configuration library: the records a loaded configuration lives in, the
// file reader with its conditions, includes and variables, the value readers, the
// lookups, and the helpers the family's programs share (flavours, attributes,
// address text, outbound names, checksums, the keyword token table).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ferronlib/ftnaddr.h"
#include "ferronlib/strext.h"

// ---------------------------------------------------------------------------
// Building blocks of the records

// A text field that tells "not given" from "given empty": converts to a C string
// that is null while unset. Records own their texts; copying a record copies them.
class CfgText {
 public:
  CfgText() = default;
  CfgText(const char *text) { assign(text); }
  CfgText(const std::string &text) : text_(text), set_(true) {}

  CfgText &operator=(const char *text) {
    assign(text);
    return *this;
  }
  CfgText &operator=(const std::string &text) {
    text_ = text;
    set_ = true;
    return *this;
  }
  void assign(const char *text) {
    if (text) {
      text_ = text;
      set_ = true;
    } else {
      reset();
    }
  }
  void reset() {
    text_.clear();
    set_ = false;
  }
  bool isSet() const { return set_; }
  const char *c_str() const { return set_ ? text_.c_str() : nullptr; }
  operator const char *() const { return c_str(); }
  const std::string &str() const { return text_; }
  std::string &mutableStr() { return text_; }  // only for a text that is set
  size_t size() const { return text_.size(); }

 private:
  std::string text_;
  bool set_ = false;
};

// A word list (groups, masks): the words in their order.
using CfgWords = std::vector<std::string>;

// A packed string array (ferronlib StrArray) owned by its holder and copied deeply.
class CfgStrArray {
 public:
  CfgStrArray() = default;
  explicit CfgStrArray(StrArray *owned) : array_(owned) {}
  CfgStrArray(const CfgStrArray &other);
  CfgStrArray &operator=(const CfgStrArray &other);
  CfgStrArray(CfgStrArray &&other) noexcept : array_(other.array_) { other.array_ = nullptr; }
  CfgStrArray &operator=(CfgStrArray &&other) noexcept;
  ~CfgStrArray();
  void reset(StrArray *owned = nullptr);
  StrArray *get() const { return array_; }
  explicit operator bool() const { return array_ != nullptr; }

 private:
  StrArray *array_ = nullptr;
};

// Message attribute bits (bit i is the name of row i of the attribute table).
enum : int {
  ATTR_PVT = 0x0001,
  ATTR_CRASH = 0x0002,
  ATTR_READ = 0x0004,
  ATTR_SENT = 0x0008,
  ATTR_ATT = 0x0010,
  ATTR_FWD = 0x0020,
  ATTR_ORPHAN = 0x0040,
  ATTR_KS = 0x0080,
  ATTR_LOC = 0x0100,
  ATTR_HLD = 0x0200,
  ATTR_XX2 = 0x0400,
  ATTR_FRQ = 0x0800,
  ATTR_RRQ = 0x1000,
  ATTR_CPT = 0x2000,
  ATTR_ARQ = 0x4000,
  ATTR_URQ = 0x8000,
  ATTR_DIRECT = 0x20000,
  ATTR_IMMEDIATE = 0x100000,
};

enum : int {
  FLAVOUR_NORMAL = 1,
  FLAVOUR_HOLD = 2,
  FLAVOUR_CRASH = 3,
  FLAVOUR_DIRECT = 4,
  FLAVOUR_IMMEDIATE = 5,
};

// Area message base types (msgbType).
enum : int { MSGTYPE_MSG = 1, MSGTYPE_SQUISH = 2, MSGTYPE_PASSTHROUGH = 4, MSGTYPE_JAM = 8 };

struct CfgLink;
struct CfgSystem;

// ---------------------------------------------------------------------------
// Areas and their rows

struct CfgAreaLink {
  CfgLink *link = nullptr;
  int export_ = 0;  // "export": the link receives the area's traffic
  int import = 0;
  int mandatory = 0;
  int manual = 0;
  int rescan = 0;
  int defLink = 0;
};

// Zero-filled when created; the fill-ins of an area line give the defaults.
struct CfgArea {
  int kind = 0;  // 1 message area, 2 file area
  CfgText tag;
  CfgText path;  // unset for a passthrough area
  CfgText description;
  int msgbType = 0;
  FtnAddr *useAka = nullptr;  // an element of CfgSystem::addr (stable storage)
  std::vector<CfgAreaLink> downlinks;
  int purge = 0;
  int max = 0;
  int dupeHistory = 0;
  uint8_t keepUnread = 0, killRead = 0;
  int dupeCheck = 0;  // 0 off, 1 move, 2 del
  int scan = 0;       // 0 not given, 1 never, 2 manual, 3 listed
  uint8_t tinySb = 0, killSb = 0, hide = 0, noPause = 0, mandatory = 0, manual = 0, dosFile = 0,
          debug = 0;
  int levelRead = 0;
  int levelWrite = 0;
  int tooOld = 0, tooNew = 0;
  CfgText group;
  int ccOff = 0;
  int noLink = 0, keepSb = 0, noPack = 0, killFlag = 0, paused = 0, noAutoAreaPause = 0,
      sbKeepAll = 0;
  std::vector<FtnAddr> sbAdd;
  std::vector<FtnAddr> sbIgn;
  std::vector<FtnAddr> sbStrip;
  std::vector<FtnAddr> sbKeep;
  int accessMode = 0;  // 0 none, 1 read-only, 2 write-only
  int sendOrig = 0, noCrc = 0, noReplace = 0, noDiz = 0, renameFlag = 0;

  int downlinkCount() const { return static_cast<int>(downlinks.size()); }
  int sbAddCount() const { return static_cast<int>(sbAdd.size()); }
  int sbIgnCount() const { return static_cast<int>(sbIgn.size()); }
  int sbStripCount() const { return static_cast<int>(sbStrip.size()); }
  int sbKeepCount() const { return static_cast<int>(sbKeep.size()); }
};

struct CfgAreaGroup {
  CfgText name;
  CfgText patterns;  // area masks separated by blanks, tabs or commas
  std::unique_ptr<CfgArea> defaults = std::make_unique<CfgArea>();
};

struct CfgRobot {
  CfgText name;  // "*" for the default robot
  CfgText areaKindWord;
  CfgText areaKeyword;
  std::deque<CfgArea> *areasRef = nullptr;
  CfgStrArray names;
  CfgText fromName;
  CfgText robotOrigin;
  CfgText helpFile;
  CfgText rulesDir;
  CfgText newAreaRefuseFile;
  CfgText autoCreateFlag;
  CfgText queueFile;
  int reportsAttr = 0;
  CfgText reportsFlags;
  int killRequests = 0, queryReports = 0;
  int msgSize = 0;
  CfgText splitStr;
  int autoAreaPause = 0;
  int forwardRequestTimeout = 0;
  int killedRequestTimeout = 0;
  int idlePassthruTimeout = 0;

  // The count of the area array the robot serves.
  int areaCountRef() const { return areasRef ? static_cast<int>(areasRef->size()) : 0; }
};

struct CfgRoute {
  int flavour = 0;
  CfgLink *target = nullptr;
  int routeVia = 0;  // 0 none, 1 host, 2 hub, 3 boss, 4 noroute, 5 nopack
  CfgText pattern;
  CfgText viaText;
  int routeId = 0;  // 0 route, 1 routemail, 2 routefile
};

struct CfgCarbonRule {
  int condKind = 0;  // 0 to, 1 from, 2 kludge, 3 subject, 4 groups, 5 from-area, 6 text, 7 address
  CfgText condText;
  CfgText reason;
  FtnAddr condAddr{};
  CfgText areaName;
  CfgArea *area = nullptr;
  int netmailExtern = 0;
  int move = 0;  // 0 copy, 1 move, 2 delete
  int externCmd = 0;
  int rule = 0;  // bit 0: AND with the next condition; bit 1: NOT
  int isEchoTarget = 0;
};

struct CfgBbsArea {
  CfgText tag;
  CfgText path;
  CfgText description;
};

struct CfgRemap {
  FtnAddr oldaddr{};  // zero for "*"
  FtnAddr newaddr{};
  CfgText name;  // unset for "*"
};

struct CfgPack {
  CfgText packer;
  CfgText call;
};

struct CfgUnpack {
  int offset = 0;
  std::vector<unsigned char> matchCode;
  std::vector<unsigned char> mask;
  int codeSize = 0;
  CfgText call;
};

struct CfgNodelist {
  CfgText nodelistName;
  CfgText diffUpdateStem;
  CfgText fullUpdateStem;
  int defaultZone = 0;
  int delAppliedDiff = 0;
  int format = 0;  // 0 standard, 1 points24, 2 points4d
  int dailyNodelist = 0;
};

struct CfgSaveTic {
  CfgText fileAreaNameMask;
  CfgText pathName;
  int fileAction = 0;  // 0 none, 1 copy, 2 link
  int number = 0;
};

struct CfgExecOnFile {
  CfgText filearea;
  CfgText filename;
  CfgText command;
};

struct CfgAccessRule {
  CfgText addrMask;
  CfgText areaMask;
};

struct CfgFileList {
  int type = 0;  // 0 dir, 1 global, 2 dirlist
  CfgText slots[9];
};

struct CfgAnnounce {
  CfgText areaTag;
  CfgWords include;
  CfgWords exclude;
  CfgText to;
  CfgText from;
  CfgText subject;
  CfgText origin;
  std::unique_ptr<FtnAddr> toAddr;
  std::unique_ptr<FtnAddr> fromAddr;
  CfgText messFlags;
  int fileOrigin = 0;
  int fileFrom = 0;

  int includeCount() const { return static_cast<int>(include.size()); }
  int excludeCount() const { return static_cast<int>(exclude.size()); }
};

struct CfgGroupDesc {
  CfgText name;
  CfgText description;
};

// ---------------------------------------------------------------------------
// Links

struct CfgLinkRobot {
  int on = 0;
  CfgText pwd;
  CfgText baseDir;
  int reportsAttr = 0;
  CfgText reportsFlags;
  int echoLimit = 0;
  int noRules = 0;
  int autoCreate = 0;
  CfgText autoCreateFile;
  CfgText autoCreateDefaults;
  int autoSubscribe = 0;
  int forwardRequests = 0;
  CfgText name;
  int fwdPriority = 0;
  CfgText fwdFile, fwdDenyFile;
  CfgWords fwdMask;
  CfgWords fwdDenyMask;
  int denyFwdReqAccess = 0, denyUncondFwdReqAccess = 0;

  int fwdMaskCount() const { return static_cast<int>(fwdMask.size()); }
  int fwdDenyMaskCount() const { return static_cast<int>(fwdDenyMask.size()); }
};

// Passwords are values: the password keyword copies the default into every specific
// field, so a later specific keyword replaces only its own copy.
struct CfgLink {
  // What every downlink of an area line reads of its link comes first, in few cache
  // lines of this large record.
  FtnAddr hisAka{};
  FtnAddr *ourAka = nullptr;  // an element of CfgSystem::addr (stable storage)
  int pause = 0;  // bit 1 echomail paused, bit 2 file echoes paused
  int level = 0;
  int export_ = 0;  // "export"
  int import = 0, mandatory = 0, manual = 0;
  int denyRescan = 0;
  CfgWords accessGrp;
  CfgWords optGrp;
  CfgWords rescanGrp;
  FtnAddr packAka{};
  CfgText name;
  CfgText defaultPwd;
  CfgText pktPwd;
  CfgText ticPwd;
  CfgText bbsPwd;
  CfgText sessionPwd;
  CfgText handle;
  CfgText email;
  CfgText emailFrom;
  CfgText emailSubj;
  int emailEncoding = 0;  // 0 mime, 1 seat, 2 uue
  CfgLinkRobot areafix;
  CfgLinkRobot filefix;
  int filefixFsc87Subset = 0;
  int allowEmptyPktPwd = 0;
  int allowPktAddrDiffer = 0;
  int forwardPkts = 0;
  CfgPack *packer = nullptr;  // an element of CfgSystem::packs (stable storage)
  int netMailFlavour = 0, echoMailFlavour = 0, fileEchoFlavour = 0;
  CfgText linkGrp;
  int noTic = 0;
  int autoPause = 0;
  int dailyBundles = 0;
  int arcmailSize = 0, pktSize = 0, maxUnpackedNetmail = 0;
  int packNetmail = 0;
  int delNotReceivedTic = 0, advancedAreafix = 0;
  int linkBundleNameStyle = 0;
  int autoAreaCreateSubdirs = 0, autoFileCreateSubdirs = 0;
  CfgText fileBox;
  int fileBoxAlways = 0, tickerPackToBox = 0, arcNetmail = 0;
  int fileBoxState = 0;  // 0 unknown, 1 no, 2 yes
  int reducedSeenBy = 0;
  int availList = 0;  // 0 full, 1 unique, 2 uniqueone
  int sendNotifyMessages = 0, allowRemoteControl = 0, unsubscribeOnAreaDelete = 0;
  int rescanLimit = 0;
  // Work fields of buildOutboundName; no keyword sets them.
  CfgText outboundFileName;
  CfgText busyFileName;

  int accessGrpCount() const { return static_cast<int>(accessGrp.size()); }
  int optGrpCount() const { return static_cast<int>(optGrp.size()); }
  int rescanGrpCount() const { return static_cast<int>(rescanGrp.size()); }
};

// ---------------------------------------------------------------------------
// The whole configuration

// What adding a link as an area's downlink reads of it, copied into the index so that
// an area line never touches the large link record.
struct CfgLinkBrief {
  FtnAddr *ourAka = nullptr;
  int pause = 0, level = 0, export_ = 0, import = 0, mandatory = 0, manual = 0, denyRescan = 0;
  bool hasAccessGrp = false, hasOptGrp = false, hasRescanGrp = false;  // read from the record when set
};

// Index of links by address, kept by the link lookups; not part of the configuration.
// Keys pack zone, net, node and point into 16 bits each. Open addressing over a
// power-of-two table of keys; the links of one key form a chain in file order through
// `chain`, which also keeps every link's key for growing the table.
struct CfgLinkIndex {
  // One cache line: a lookup of an address with one link reads nothing else.
  struct alignas(64) Slot {
    uint64_t key = 0;
    CfgLink *first = nullptr;     // the chain's first link, read without the chain
    uint32_t head = 0, tail = 0;  // positions in chain, plus 1; head 0: the slot is free
    CfgLinkBrief brief;           // the first link's
  };
  struct Entry {
    uint64_t key;
    CfgLink *link;
    uint32_t next;  // position in chain plus 1; 0 ends the chain
    CfgLinkBrief brief;
  };
  std::vector<Slot> slots;
  std::vector<Entry> chain;
  size_t indexed = 0;  // links[0 .. indexed) are in the index
  // Set while loadConfig reads the lines: only the last link changes then, so the
  // indexed keys and briefs are taken as they are. Otherwise a caller may have changed
  // an indexed link, and each lookup checks the record.
  bool trusted = false;
};

// Member initialisers hold the built-in defaults of a new record; everything else is
// zero, unset or empty. Own addresses, packers and areas live in deques so that the
// pointers links and areas keep into them stay valid while lines add more.
struct CfgSystem {
  int versionMajor = 0, versionMinor = 0;
  CfgText name;
  CfgText location;
  CfgText sysop;
  CfgText email;
  std::deque<FtnAddr> addr;
  std::vector<std::string> publicDirs;
  std::vector<std::unique_ptr<CfgLink>> links;
  CfgText inbound;
  CfgText outbound;
  CfgText protInbound;
  CfgText listInbound;
  CfgText localInbound;
  CfgText tempInbound;
  CfgText logFileDir;
  CfgText dupeHistoryDir;
  CfgText nodelistDir;
  CfgText msgBaseDir;
  CfgText magic;
  CfgText tempOutbound;
  CfgText ticOutbound;
  CfgText tempDir;
  CfgText fileAreaBaseDir;
  CfgText passFileAreaDir;
  CfgText busyFileDir;
  CfgText semaDir;
  CfgText badFilesDir;
  CfgText logLevels;
  CfgText screenLogLevels;
  CfgText logDateFormat;
  CfgText qtxPerlFile;
  CfgText advStatisticsFile;
  int fileAreaCreatePerms = 0;
  CfgArea dupeArea = areaOfKind(1);
  CfgArea badArea = areaOfKind(1);
  std::deque<CfgArea> netMailAreas;
  std::deque<CfgArea> echoAreas;
  std::deque<CfgArea> localAreas;
  std::deque<CfgArea> fileAreas;
  std::vector<CfgBbsArea> bbsAreas;
  CfgArea echoAreaDefaults = areaOfKind(1);
  CfgArea fileAreaDefaults = areaOfKind(2);
  std::vector<std::unique_ptr<CfgRobot>> robots;
  std::vector<CfgRoute> routes;
  std::vector<CfgGroupDesc> groupDescs;
  std::deque<CfgPack> packs;
  std::vector<CfgUnpack> unpacks;
  CfgText intab, outtab;
  int recodeMsgBase = 1;
  CfgText echoTossLog;
  CfgText statLog;
  CfgText importLog;
  CfgText lockFile;
  int logOwnerUid = -1, logOwnerGid = -1;
  int logPerm = -1;
  int linkWithImportLog = 0;
  int kludgeAreaNetmail = 0;
  int sortEchoList = 0;
  std::vector<CfgCarbonRule> carbons;
  int carbonAndQuit = 0, carbonKeepSb = 0, carbonOut = 0, excludePassthroughCarbon = 0,
      carbonExcludeFwdFrom = 0;
  std::vector<CfgRemap> remaps;
  int areafixFromPkt = 0;
  CfgText robotsArea;
  CfgWords publicGroup;
  CfgText reportTo;
  int reportRequester = 1;
  std::vector<CfgExecOnFile> execOnFiles;
  int logEchoToScreen = 0;
  int separateBundles = 0;
  int defArcmailSize = 0;
  int ignoreCapWord = 0;
  int noProcessBundles = 0;
  int disableTid = 0, disablePid = 0, disableKludgeRescanned = 0;
  CfgText afterUnpack, beforePack, processPkt;
  int createDirs = 0, longDirNames = 0, splitDirs = 0, addDlc = 0, fileSingleDescLine = 0,
      fileCheckDest = 0;
  int convertLongNames = 2, convertShortNames = 2;
  int fileDescPos = 0, dlcDigits = 0;
  int originInAnnounce = 0;
  int maxTicLineLength = 0;
  CfgText fileLDescString, fileDescription;
  std::vector<CfgSaveTic> saveTics;
  std::vector<std::string> fileDescNames;
  std::vector<CfgNodelist> nodelists;
  CfgText fidoUserList;
  int dupeBaseType = 1;
  int areasMaxDupeAge = 0;
  std::unique_ptr<CfgLink> linkDefaults;
  int describingLinkDefaults = 0;
  int createAreasCase = 0, areasFileNameCase = 0;
  CfgText tossingExt = "tos";
  std::vector<FtnAddr> addToSeen;
  std::vector<FtnAddr> ignoreSeen;
  CfgText tearline, origin;
  int bundleNameStyle = 0;
  int keepTrsMail = 0, keepTrsFiles = 0, createFwdNonPass = 0, autoPassive = 0,
      createAddUplink = 0;
  std::vector<CfgFileList> fileLists;
  CfgText netmailFlag;
  int minDiskFreeSpace = 10;
  int advisoryLock = 0;
  CfgText reqIdxDir;
  std::vector<CfgAccessRule> readOnlyRules;
  std::vector<CfgAccessRule> writeOnlyRules;
  CfgText fileBoxesDir;
  CfgText announceSpool;
  CfgText notValidFileNameChars;
  int packNetmailOnScan = 1;
  CfgText seqDir;
  int seqOutrun = 0;
  std::vector<std::string> uueEchoGroups;
  CfgText sendMailCmd;
  std::vector<CfgAnnounce> announces;

  CfgLinkIndex linkIndex;  // kept by the link lookups

  // The count fields beside the lists.
  int addrCount() const { return static_cast<int>(addr.size()); }
  int publicCount() const { return static_cast<int>(publicDirs.size()); }
  int linkCount() const { return static_cast<int>(links.size()); }
  int netMailAreaCount() const { return static_cast<int>(netMailAreas.size()); }
  int echoAreaCount() const { return static_cast<int>(echoAreas.size()); }
  int localAreaCount() const { return static_cast<int>(localAreas.size()); }
  int fileAreaCount() const { return static_cast<int>(fileAreas.size()); }
  int bbsAreaCount() const { return static_cast<int>(bbsAreas.size()); }
  int robotCount() const { return static_cast<int>(robots.size()); }
  int routeCount() const { return static_cast<int>(routes.size()); }
  int groupDescCount() const { return static_cast<int>(groupDescs.size()); }
  int packCount() const { return static_cast<int>(packs.size()); }
  int unpackCount() const { return static_cast<int>(unpacks.size()); }
  int carbonCount() const { return static_cast<int>(carbons.size()); }
  int remapCount() const { return static_cast<int>(remaps.size()); }
  int publicGroupCount() const { return static_cast<int>(publicGroup.size()); }
  int execOnFileCount() const { return static_cast<int>(execOnFiles.size()); }
  int saveTicCount() const { return static_cast<int>(saveTics.size()); }
  int fileDescNameCount() const { return static_cast<int>(fileDescNames.size()); }
  int nodelistCount() const { return static_cast<int>(nodelists.size()); }
  int addToSeenCount() const { return static_cast<int>(addToSeen.size()); }
  int ignoreSeenCount() const { return static_cast<int>(ignoreSeen.size()); }
  int fileListCount() const { return static_cast<int>(fileLists.size()); }
  int readOnlyCount() const { return static_cast<int>(readOnlyRules.size()); }
  int writeOnlyCount() const { return static_cast<int>(writeOnlyRules.size()); }
  int uueEchoGroupCount() const { return static_cast<int>(uueEchoGroups.size()); }
  int announceCount() const { return static_cast<int>(announces.size()); }

  static CfgArea areaOfKind(int kind) {
    CfgArea area;
    area.kind = kind;
    return area;
  }
};

// ---------------------------------------------------------------------------
// Link records (source records)

// The main address, or null while no address line has been read.
FtnAddr *mainAddress(CfgSystem *config);
// Appends a link named name: a copy of the link defaults when they exist, else the
// built-in values; name and handle are copies of name. Closing an open linkdefaults
// section and clearing the section guard stay with the link keyword.
CfgLink *createLinkRecord(CfgSystem *config, const char *name);
// Creates the link-defaults record with the built-in values (dailyBundles 0).
CfgLink *createLinkDefaults(CfgSystem *config);
// The password keyword: the default password and every specific one.
void setLinkPassword(CfgLink *link, const char *password);

// ---------------------------------------------------------------------------
// Configuration file reader (source cfg)

extern int parseErrorFlag;

int init_conf(const char *fileName);
char *nextConfigLine();  // heap line (free()), null at the end of the top file
void finishConfigReading();
void checkIncludedFiles(const CfgSystem *config);  // exit 78 when a check fails
const char *lookupConfigVar(const char *name);
void assignConfigVar(const char *name, const char *value);
void freeConfigVars();
char *expandConfigVars(char *line);  // may free line and return a new heap line
int evalIfExpression(const char *expression);
// The name and last line number stay available after the reading has ended, so that
// messages printed while a loaded configuration is completed can still name them.
const char *currentConfigName();
int currentConfigLine();
long currentConfigLineStart();
long currentConfigOffset();
FILE *currentConfigStream();
char *readWholeLine(FILE *stream);  // heap text (free()) or null
const char *lineEndText();
char *cutCommentTail(char *line);
char *trimConfigLine(char *line);
char *dropTrailingBlanks(char *line);

// ---------------------------------------------------------------------------
// Value readers (source line)

// "\"%s\", line %d: " with the file and line being read, the message, a line end.
void reportConfigError(const char *format, ...) __attribute__((format(printf, 1, 2)));

int scanBoolValue(const char *value, int &field);  // absent value: 1
int scanBoolFlag(const char *value, int &field);
int scanStringValue(const char *value, CfgText &field, const char *keyword);
int scanTextValue(const char *value, CfgText &field, const char *keyword);
int scanPlainValue(const char *value, CfgText &field, const char *keyword);
CfgText dupValueOrEmpty(const char *value);
int scanNumberValue(const char *value, int &field, const char *keyword, int base = 10);
int scanNonNegativeValue(const char *value, int &field, const char *keyword);
int scanDigitsValue(const char *value, int &field, const char *keyword);
int scanOctalValue(const char *value, int &field, const char *keyword);
// Directory readers; guard (may be null) is the same field of the link-section shadow.
int scanPathValue(const char *value, CfgText &field, const char *keyword, CfgText *guard = nullptr);
int scanFileAreaBaseDir(const char *value, CfgText &field, const char *keyword,
                        CfgText *guard = nullptr);
int scanMsgBaseDir(const char *value, CfgText &field, const char *keyword, CfgText *guard = nullptr);
int scanFileBoxDir(const char *value, CfgText &field, const char *keyword, CfgText *guard = nullptr);
int scanPublicDir(const char *value, std::vector<std::string> &dirs, const char *keyword);
int scanFileNameValue(const char *value, CfgText &field, const char *keyword,
                      CfgText *guard = nullptr);
int scanAddressValue(const char *value, FtnAddr &field, const char *keyword);
int scanAddressList(const char *value, std::vector<FtnAddr> &list, const char *keyword);
int scanLogLevels(const char *value, CfgText &field, const char *keyword);
int scanFlavourValue(const char *value, int &field, const char *keyword);
int parseAttr(const char *value, int &bits, CfgText &flags, const char *keyword);
int scanGroupList(const char *value, CfgWords &list, const char *keyword);
int scanSeqOutrun(const char *value, int &field, const char *keyword);
int scanVersionValue(const char *value, int &major, int &minor, const char *keyword);
int addStringToList(const char *value, std::vector<std::string> &list, const char *keyword);

// Choice readers: one word of a fixed set.
int scanBundleNameStyle(const char *value, int &field, const char *keyword);
int scanCaseValue(const char *value, int &field, const char *keyword);
int scanConvertCase(const char *value, int &field, const char *keyword);
int scanLinkWithImportLog(const char *value, int &field, const char *keyword);
int scanKludgeAreaNetmail(const char *value, int &field, const char *keyword);
int scanEmailEncoding(const char *value, int &field, const char *keyword);
int scanAvailList(const char *value, int &field, const char *keyword);
int scanDupeBaseType(const char *value, CfgSystem *config, const char *keyword);
int scanNodelistFormat(const char *value, int &field, const char *keyword);
int scanSortEchoList(const char *value, int &field, const char *keyword);

// The word-list keywords by kind (0 accessgrp ... 15 filefix fwddenymask); link is the
// current link (the caller ensures it exists for the link kinds), kinds 6 and 7 the
// last announce row.
int scanMaskList(int kind, const char *value, CfgSystem *config, CfgLink *link,
                 const char *keyword);

// ---------------------------------------------------------------------------
// Flavours, attributes, address text and outbound names (source common)

int attrNameToBit(const char *word);
int attrListToBits(const char *text, CfgText *flagsText, int *bits, const char **end);
char *attrBitsToNames(int bits);  // heap text (free()) or null
const char *findFlagsWord(const char *word);
int attrsToFlavour(int bits);
int flavourToAttrs(int flavour);
const char *flavourToName(int flavour);
int flavourFromText(const char *text);

int compareFtnAddrs(const FtnAddr *a, const FtnAddr *b);
const char *ftnAddrToText(const FtnAddr *address);  // static buffer
char *ftnAddrToNewText(FtnAddr address);            // heap text (free())
const FtnAddr *pickLinkAltAddr(const CfgLink *link);

int buildOutboundName(const CfgSystem *config, CfgLink *link, int flavour, int kind,
                      const FtnAddr *address);
int buildOutboundNameForLink(const CfgSystem *config, CfgLink *link, int flavour, int kind);
int linkUsesFileBox(const CfgSystem *config, CfgLink *link, const FtnAddr *address);
int linkUsesFileBoxSelf(const CfgSystem *config, CfgLink *link);
char *fileBoxPathForAddr(const CfgSystem *config, const CfgLink *link, const FtnAddr *address);
char *fileBoxPathForLink(const CfgSystem *config, const CfgLink *link);

// Area tags may be ".." or "."; callers that build paths from tags must refuse those
// components themselves.
char *escapeFileNameChars(const CfgSystem *config, const char *name);
// With rename the file is never moved over an existing one.
char *changeFileSuffix(const char *name, const char *suffix, int rename);
// The name is predictable: open it only with O_CREAT|O_EXCL and try again on EEXIST.
char *uniqueShortFileName(const char *directory, const char *extension, const CfgSystem *config);
void sleepUntilDue();
// Rebuilds the text: lines split at runs of CR and LF, kludges dropped, cut at the
// tear line, each kept line followed by "\r".
std::string &stripKludgesAndTear(std::string &text);

// Program kind (0, 1, 2 or 14): the loader's access rules and the file-box test read it.
void setCurrentProgram(int kind);
int currentProgram();

// Whether the second word of an area line is its path. Paths and addresses both hold
// "/" on this system: a word is a path when it holds a backslash, or when it does not
// start with "-", holds a "/" and is not address-like (address-like: it starts with a
// digit or "*" and matches "*:*/*" or "*:*/*.*"). The word ends at white space.
int isAreaPathWord(const char *word);
// Directory texts end with one separator; this system writes "/".
constexpr char kCfgDirSep = '/';

// ---------------------------------------------------------------------------
// Checksums and token table (sources crc, tokens)

uint32_t crc32OfBuffer(const void *buffer, size_t length, uint32_t crc);
uint32_t crc32OfText(const char *text, uint32_t crc);
uint32_t crc32OfFile(const char *path);
uint16_t crc16OfBuffer(const void *buffer, size_t length, uint16_t crc);
uint16_t crc16OfText(const char *text, uint16_t crc);
uint16_t crc16OfFile(const char *path);
uint16_t rotSum16OfText(const char *text);
uint16_t rotSum16OfBuffer(const void *buffer, size_t length);
uint16_t rotSum16OfFile(const char *path);
uint32_t byteSum32OfText(const char *text);
uint32_t byteSum32OfBuffer(const void *buffer, size_t length);
uint32_t byteSum32OfFile(const char *path, uint32_t *count);

struct CfgTokenRow {
  const char *name;
  int id;
};

struct CfgTokenTable {
  const CfgTokenRow *rows = nullptr;
  int count = 0;
  int sorted = 0;
};

void initTokenTable(CfgTokenTable *table, const CfgTokenRow *rows);
int lookupToken(const CfgTokenTable *table, const char *word);
int compareTokenRows(const void *a, const void *b);

int samePath(const char *a, const char *b);

// ---------------------------------------------------------------------------
// Lookups (source lookup)

CfgLink *linkByAddrText(CfgSystem *config, const char *text);
CfgLink *linkByAddr(CfgSystem *config, FtnAddr address);
CfgLink *linkByAddrForArea(CfgSystem *config, const char *text, const CfgArea *area);
FtnAddr *ownAkaByAddrText(CfgSystem *config, const char *text);
int addrIsOwnByValue(const CfgSystem *config, FtnAddr address);
int addrIsOwn(const CfgSystem *config, FtnAddr address);

CfgArea *areaByTag(CfgSystem *config, const char *tag);
CfgArea *echoAreaByTag(CfgSystem *config, const char *tag);
CfgArea *fileAreaByTag(const char *tag);
CfgArea *netmailAreaByTag(CfgSystem *config, const char *tag);
CfgArea *robotsNetmailArea(CfgSystem *config);
int linkServesArea(const CfgLink *link, const CfgArea *area);
int areaLinkIndexByAddr(FtnAddr address, const CfgArea *area);
int isNameInList(const char *name, const char *const *names, int count);
int isNameInList(const char *name, const CfgWords &names);

int buildEchoAreaIndex(CfgSystem *config);
int buildFileAreaIndex(CfgSystem *config);
CfgArea *findEchoAreaIndexed(const char *tag);
CfgArea *findFileAreaIndexed(const char *tag);
void freeAreaIndexes();

void groupTreeInit();
int groupTreeAdd(const char *name, const char *patterns);
void groupTreeAddRecord(CfgAreaGroup *group);  // the tree takes ownership
CfgAreaGroup *groupForAreaTag(const char *tag);
CfgAreaGroup *groupByName(const char *name);
void groupTreeFree();

CfgRobot *findOrAddRobot(CfgSystem *config, const char *name, int create);

// ---------------------------------------------------------------------------
// Keyword dispatcher (source keywords)

// Handles one logical line (trimmed, "~" expanded) into config: 0 taken, else the
// handler's error code (the line and the code are reported, parseErrorFlag is set).
int dispatchConfigLine(const char *line, CfgSystem *config);
// The keyword table in byte order of the names, ended by a row with a null name.
const CfgTokenRow *configKeywordRows();

// Context checks; the fatal ones end the program with status 78 at once.
CfgLink *requireLinkDefined(CfgSystem *config, const char *keyword);
CfgRobot *requireRobotSection(const char *keyword);
FtnAddr *requireMainAddress(CfgSystem *config);
CfgAnnounce *requireAnnounceSection(CfgSystem *config, const char *keyword);
CfgNodelist *requireNodelist(CfgSystem *config, const char *keyword);  // null: line fails

// ---------------------------------------------------------------------------
// Links, areas, robots and lists (sources links, areas, robots)

int linkMayRescanArea(const CfgLink *link, const CfgArea *area);

int addNetmailArea(const char *value, CfgSystem *config);
int addEchoArea(const char *value, CfgSystem *config);
int addLocalArea(const char *value, CfgSystem *config);
int addFileArea(const char *value, CfgSystem *config);
int addBbsArea(const char *value, CfgSystem *config);
int scanAreaLine(CfgSystem *config, const char *value, CfgArea *area, int withTemplates);
int scanAreaDefaults(CfgSystem *config, const char *value, CfgArea *area, int reset);
int scanAreaOptions(CfgSystem *config, const char *option, CfgArea *area);
int scanAreaLinks(CfgSystem *config, CfgArea *area, const char *addressText);
int scanAreaLinkOption(CfgAreaLink *downlink, const char *option);
void setAreaLinkAccess(CfgSystem *config, CfgArea *area, CfgAreaLink *downlink);
int scanBbsAreaLine(CfgSystem *config, const char *value);

int scanRouteValue(CfgSystem *config, const char *value, int routeId, const char *keyword);
int scanRemapValue(CfgSystem *config, const char *value, const char *keyword);
int addAnnounce(CfgSystem *config, const char *value, const char *keyword);
int scanAnnounceAddr(CfgSystem *config, const char *value, int toAddress, const char *keyword);
int addNodelist(CfgSystem *config, const char *value, const char *keyword);
int addSaveTic(CfgSystem *config, const char *value, const char *keyword);

// ---------------------------------------------------------------------------
// Loading, completion and release (source load)

// The configuration, or null when its file cannot be opened; ends the program with
// status 69 when no file is named and none is found, 78 on any error in it.
CfgSystem *loadConfig(const char *fileName);
// The first of: the file named by the environment variable, defaultName here, and
// defaultName beside the variable's file. Always a heap copy (free()), or null.
char *locateConfigFileFrom(const char *environmentName, const char *defaultName);
char *locateConfigFile();
void initConfigRecord(CfgSystem *config);
int resolveCarbonAreasIfAny(CfgSystem *config);
void applyRulesForProgram(CfgSystem *config);
void completeConfig(CfgSystem *config);
int resolveCarbonAreas(CfgSystem *config);
void applyReadWriteRules(CfgSystem *config, std::deque<CfgArea> &areas, int count);
void resolveRouteLinks(CfgSystem *config);
void truncatePacketPasswords(CfgSystem *config);
void releaseConfig(CfgSystem *config);
void releaseAreaRecord(CfgArea *area);  // empties the area; the record stays
void releaseLinkRecord(CfgLink *link);  // frees the record (one the caller owns)
// One malloc block: count text pointers, then copies of the texts; null for none.
char **packStringPointers(const char *const *texts, int count);
void freeIfSet(void *pointer);

// The password every virtual link (one per own address no link has) carries; unset
// by default, and then they carry none. Copied; null clears it.
void setVirtualLinkPassword(const char *password);
// Test seam: where a fatal configuration error ends the program. The handler must
// not return (a test throws); null restores std::exit.
void setConfigExitHandler(void (*handler)(int status));
