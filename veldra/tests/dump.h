// The test dump of a loaded configuration: one "field=value" line per field that is
// set (texts, non-zero numbers, lists), nested records prefixed with their path.
#pragma once
#include <string>

#include "veldra/veldra.h"

std::string dumpConfig(const CfgSystem *config);
