// Squish test support: an invariant checker that walks a base's two files byte by
// byte, apart from the library's own readers, and a fixture with small helpers for
// writing and reading messages.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testsupport/tempdirtest.h"
#include "zbase/zbase.h"

// Everything wrong with the base at basePath ("" when it is sound): header counts,
// the message chain both ways, the free chain, frame sizes against the file and the
// frame area (frames tile it without gaps or overlaps), and the index against the
// frames (offsets, ascending unique ids, recipient hashes).
std::string checkSquishBase(const std::string &basePath);

// Little-endian patches and reads of a file at an offset, for building damage.
uint32_t fileU32(const std::string &path, uint64_t offset);
void patchU32(const std::string &path, uint64_t offset, uint32_t value);
void patchU16(const std::string &path, uint64_t offset, uint16_t value);
void truncateFile(const std::string &path, uint64_t size);
uint64_t sizeOfFile(const std::string &path);

MsgHeader squishHeader(const char *to, const char *subject = "subject", uint32_t attr = 0);

class SquishTest : public TempDirTest {
 public:
  void SetUp() override;
  // Every test that writes leaves a sound base behind, unless it damaged it on purpose.
  void TearDown() override;

  AreaHandle *openBase(int mode = AREAMODE_CREATE_IF_MISSING, uint32_t type = AREATYPE_SQUISH);
  // Writes a new message in one call; its number, or 0 on failure.
  uint32_t writeNew(AreaHandle *area, const std::string &text, const std::string &ctrl = "",
                    const char *to = "Recipient");
  std::string readText(AreaHandle *area, uint32_t number);
  std::string readCtrl(AreaHandle *area, uint32_t number);
  MsgHeader readHeader(AreaHandle *area, uint32_t number);

  std::string dir = dir_;
  std::string base = dir_ + "/area";
  bool checkAtEnd = true;
};
