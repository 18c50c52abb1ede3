// Creation of the link records and the owned string arrays of the configuration
// records; everything else in the records is plain values with their defaults.
#include <cstdlib>

#include "veldra/veldra.h"

// Each CfgStrArray is the sole owner of its array: copying duplicates the array and moving hands
// it over, so a link record can be copied from the defaults without sharing memory.
CfgStrArray::CfgStrArray(const CfgStrArray &other)
    : array_(other.array_ ? copyStrArray(other.array_) : nullptr) {}

CfgStrArray &CfgStrArray::operator=(const CfgStrArray &other) {
  if (this != &other) reset(other.array_ ? copyStrArray(other.array_) : nullptr);
  return *this;
}

CfgStrArray &CfgStrArray::operator=(CfgStrArray &&other) noexcept {
  // Without this test a self-move would free the array and then keep the dead pointer.
  if (this != &other) {
    reset(other.array_);
    other.array_ = nullptr;
  }
  return *this;
}

CfgStrArray::~CfgStrArray() { std::free(array_); }

// Takes over owned, which must come from the malloc family because it is released with std::free.
void CfgStrArray::reset(StrArray *owned) {
  std::free(array_);
  array_ = owned;
}

FtnAddr *mainAddress(CfgSystem *config) {
  return config->addr.empty() ? nullptr : &config->addr.front();
}

namespace {

// The built-in values of a link that has no defaults to copy.
void builtInLinkValues(CfgSystem *config, CfgLink &link) {
  link.areafix.on = 1;
  link.filefix.on = 1;
  link.export_ = 1;
  link.import = 1;
  link.ourAka = mainAddress(config);
  link.maxUnpackedNetmail = 100;
  link.filefixFsc87Subset = 1;
}

}  // namespace

CfgLink *createLinkRecord(CfgSystem *config, const char *name) {
  auto link = std::make_unique<CfgLink>();
  if (config->linkDefaults) {
    *link = *config->linkDefaults;
    // These per-link values start afresh instead of being inherited from the defaults.
    link->outboundFileName.reset();
    link->busyFileName.reset();
    link->fileBoxState = 0;
  } else {
    builtInLinkValues(config, *link);
  }
  link->name = name;
  link->handle = name;
  // The list holds pointers, so the returned record stays put when links grows.
  config->links.push_back(std::move(link));
  return config->links.back().get();
}

CfgLink *createLinkDefaults(CfgSystem *config) {
  config->linkDefaults = std::make_unique<CfgLink>();
  builtInLinkValues(config, *config->linkDefaults);
  config->linkDefaults->dailyBundles = 0;
  return config->linkDefaults.get();
}

// Overwrites all seven password fields, so a specific password lasts only if it is set after this
// call.
void setLinkPassword(CfgLink *link, const char *password) {
  link->defaultPwd = password;
  link->pktPwd = password;
  link->ticPwd = password;
  link->areafix.pwd = password;
  link->filefix.pwd = password;
  link->bbsPwd = password;
  link->sessionPwd = password;
}
