// The FTN address parser: the grammar, the ranges, the restore-on-error and end rules,
// the prefix parse, the number reader, and the assertions on null arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ferronlib/ftnaddr.h"

namespace {

constexpr int E = FTNADDR_ERROR;

// Every parse starts from this record, so each case shows which fields it touched.
// The bytes after the domain's NUL are set too: a restore must bring back all of them.
FtnAddr preset() {
  FtnAddr a{};
  a.zone = 9;
  a.net = 99;
  a.node = 999;
  a.point = 9999;
  std::memcpy(a.domain, "preset\0XY", 9);
  return a;
}

struct AddrCase {
  const char *text;
  int required;
  int result;  // E for any failure: only the error bit is checked then
  int zone, net, node, point;
  const char *domain;
  int end;  // offset of the first character not consumed (on error always 0)
};

// A text that must fail: the record and end are then checked against the preset.
constexpr AddrCase bad(const char *text, int required = 0) {
  return {text, required, E, 0, 0, 0, 0, "", 0};
}

// Fields a case expects to keep from the preset are written with the preset's values.
const AddrCase kCases[] = {
    // the documented examples
    {"2:450/1.3@fidonet", 0, 0x1F, 2, 450, 1, 3, "fidonet", 17},
    {"450/1", 0, 0x06, 9, 450, 1, 9999, "preset", 5},
    {"7", 0, 0x04, 9, 99, 7, 9999, "preset", 1},
    {"1.2", 0, 0x0C, 9, 99, 1, 2, "preset", 3},
    {":46/2", 0, 0x06, 9, 46, 2, 9999, "preset", 5},
    {".5", 0, 0x08, 9, 99, 999, 5, "preset", 2},
    {"2:450", 0, 0x03, 2, 450, 999, 9999, "preset", 5},
    {"2:450/1 xyz", 0, 0x07, 2, 450, 1, 9999, "preset", 7},
    bad("2:450.1"),
    bad("2:450/1."),
    bad("2:0/1"),
    bad("-12"),
    bad("450/1", 7),
    // empty and blank texts
    {"", 0, 0x00, 9, 99, 999, 9999, "preset", 0},
    bad("", FTNADDR_NODE),
    {" \t  ", 0, 0x00, 9, 99, 999, 9999, "preset", 4},
    bad(" \t  ", FTNADDR_ZONE),
    // blanks are skipped at the start only; the end of a failure is the very start
    {" \t2:450/1", 7, 0x07, 2, 450, 1, 9999, "preset", 9},
    bad("  2:450.1"),
    bad("2: 450/1"),
    // required sets
    {"2:450/1", 7, 0x07, 2, 450, 1, 9999, "preset", 7},
    {"450/1", 6, 0x06, 9, 450, 1, 9999, "preset", 5},
    bad("2:450/1", FTNADDR_DOMAIN),
    {"2:450/1.3", FTNADDR_POINT, 0x0F, 2, 450, 1, 3, "preset", 9},
    // point 0, and -1 where it is allowed
    {"2:450/1.0", 0, 0x0F, 2, 450, 1, 0, "preset", 9},
    {"2:450/-1", 0, 0x07, 2, 450, -1, 9999, "preset", 8},
    {"2:450/1.-1", 0, 0x0F, 2, 450, 1, -1, "preset", 10},
    {"-1", 0, 0x04, 9, 99, -1, 9999, "preset", 2},
    {"-1.5", 0, 0x0C, 9, 99, -1, 5, "preset", 4},
    bad("-1:450/1"),
    bad("2:-1/1"),
    bad("-1/1"),
    bad("2:450/-12"),
    bad("2:450/1.-12"),
    bad("-"),
    bad("-2"),
    bad("2:450/-"),
    // ranges and overflow
    {"32767:32767/32767.32767", 0, 0x0F, 32767, 32767, 32767, 32767, "preset", 23},
    bad("32768:1/1"),
    bad("2:32768/1"),
    bad("2:1/32768"),
    bad("2:1/1.32768"),
    bad("0:1/1"),
    {"2:450/0", 0, 0x07, 2, 450, 0, 9999, "preset", 7},
    bad("2147483647"),
    bad("2:450/99999999999999999999"),
    {"007:010/001", 0, 0x07, 7, 10, 1, 9999, "preset", 11},
    // the character after the first number decides its role
    bad("7x"),
    bad("7;"),
    {"7\r\n", 0, 0x04, 9, 99, 7, 9999, "preset", 1},
    {"7\t", 0, 0x04, 9, 99, 7, 9999, "preset", 1},
    {"7@net", 0, 0x14, 9, 99, 7, 9999, "net", 5},
    // a text that begins with no address parses nothing
    {"x", 0, 0x00, 9, 99, 999, 9999, "preset", 0},
    {";2:450/1", 0, 0x00, 9, 99, 999, 9999, "preset", 0},
    {"  x", 0, 0x00, 9, 99, 999, 9999, "preset", 2},
    // a separator without a number is an error everywhere
    bad("2:"),
    bad("2:/1"),
    bad(":"),
    bad(":x"),
    bad("/"),
    bad("."),
    bad("2:450/"),
    {"/5", 0, 0x04, 9, 99, 5, 9999, "preset", 2},
    // what ends the address after each part
    {"2:450/1/2", 0, 0x07, 2, 450, 1, 9999, "preset", 7},
    {"2:450/1:5", 0, 0x07, 2, 450, 1, 9999, "preset", 7},
    {"1:2:3", 0, 0x03, 1, 2, 999, 9999, "preset", 3},
    {"2:450 ", 0, 0x03, 2, 450, 999, 9999, "preset", 5},
    {"2:450x", 0, 0x03, 2, 450, 999, 9999, "preset", 5},
    {"1.2.3", 0, 0x0C, 9, 99, 1, 2, "preset", 3},
    {"2:450/1.3:5", 0, 0x0F, 2, 450, 1, 3, "preset", 9},
    {"2:450/1.3/5", 0, 0x0F, 2, 450, 1, 3, "preset", 9},
    // domains
    {"2:450/1@", 0, 0x17, 2, 450, 1, 9999, "", 8},
    {"2:450/1@fidonetwork", 0, 0x17, 2, 450, 1, 9999, "fidonetw", 16},
    {"2:450/1@fido-net", 0, 0x17, 2, 450, 1, 9999, "fido", 12},
    {"2:450/1.3@Fido9", 0, 0x1F, 2, 450, 1, 3, "Fido9", 15},
    {"2:450@fido/1", 0, 0x13, 2, 450, 999, 9999, "fido", 10},
    {"@othernet", 0, 0x10, 9, 99, 999, 9999, "othernet", 9},
    {"2:450/1@fid\xe9t", 0, 0x17, 2, 450, 1, 9999, "fid", 11},
    {"2:450/1@a@b", 0, 0x17, 2, 450, 1, 9999, "a", 9},
};

std::string describe(const AddrCase &c) {
  return std::string("text \"") + c.text + "\" required " + std::to_string(c.required);
}

TEST(ParseFtnAddrZ, FollowsTheGrammar) {
  for (const AddrCase &c : kCases) {
    SCOPED_TRACE(describe(c));
    for (bool withEnd : {true, false}) {
      FtnAddr a = preset();
      const char *end = reinterpret_cast<const char *>(1);
      int r = parseFtnAddrZ(c.text, &a, c.required, withEnd ? &end : nullptr);
      if (c.result == E) {
        EXPECT_TRUE(r & FTNADDR_ERROR) << "result " << r;
        FtnAddr p = preset();
        EXPECT_EQ(p.zone, a.zone);
        EXPECT_EQ(p.net, a.net);
        EXPECT_EQ(p.node, a.node);
        EXPECT_EQ(p.point, a.point);
        EXPECT_EQ(0, std::memcmp(p.domain, a.domain, sizeof a.domain)) << "domain not restored";
        if (withEnd) {
          EXPECT_EQ(c.text, end);
        }
      } else {
        EXPECT_EQ(c.result, r);
        EXPECT_EQ(c.zone, a.zone);
        EXPECT_EQ(c.net, a.net);
        EXPECT_EQ(c.node, a.node);
        EXPECT_EQ(c.point, a.point);
        EXPECT_STREQ(c.domain, a.domain);
        if (withEnd) {
          EXPECT_EQ(c.end, end - c.text);
        }
      }
    }
  }
}

TEST(ParseFtnAddr, ParsesOnlyThePrefixAndMapsEndBack) {
  struct Case {
    const char *text;
    size_t length;
    int required;
    int result;
    int zone, net, node;
    int end;
  } cases[] = {
      {"2:450/1", 5, 0, 0x03, 2, 450, 999, 5},
      {"2:450/1", 7, 7, 0x07, 2, 450, 1, 7},
      {"  2:450/1 rest", 9, 7, 0x07, 2, 450, 1, 9},
      {"2:450/1", 0, 0, 0x00, 9, 99, 999, 0},
      {"2:450/1", 100, 0, 0x07, 2, 450, 1, 7},  // a NUL within length ends the text
      {"2:450/1", 5, 7, E, 9, 99, 999, 0},
      {"  2:450/1", 4, 0, E, 9, 99, 999, 0},  // the prefix "  2:" lacks its net
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " length " + std::to_string(c.length));
    FtnAddr a = preset();
    const char *end = nullptr;
    int r = parseFtnAddr(c.text, &a, c.length, c.required, &end);
    if (c.result == E)
      EXPECT_TRUE(r & FTNADDR_ERROR);
    else
      EXPECT_EQ(c.result, r);
    EXPECT_EQ(c.zone, a.zone);
    EXPECT_EQ(c.net, a.net);
    EXPECT_EQ(c.node, a.node);
    EXPECT_EQ(c.end, end - c.text);
  }
}

TEST(ParseFtnAddr, ReadsNoFurtherThanLength) {
  // No terminator anywhere: the sanitizer build catches any read past the buffer.
  const char text[7] = {'2', ':', '4', '5', '0', '/', '1'};
  FtnAddr a = preset();
  const char *end = nullptr;
  EXPECT_EQ(0x07, parseFtnAddr(text, &a, sizeof text, 7, &end));
  EXPECT_EQ(text + sizeof text, end);
  EXPECT_EQ(1, a.node);
  EXPECT_EQ(0x07, parseFtnAddr(text, &a, sizeof text, 7, nullptr));
}

TEST(ReadFtnLong, ReadsOneAddressNumber) {
  struct Case {
    const char *text;
    int value;
    int end;
  } cases[] = {
      {"-1", -1, 2},
      {"-1/5", -1, 2},
      {"-12", 2147483647, 0},
      {"-", 2147483647, 0},
      {"-2", 2147483647, 0},
      {"123abc", 123, 3},
      {"0", 0, 1},
      {"abc", 0, 0},
      {"", 0, 0},
      {" 5", 0, 0},
      {"2147483647", 2147483647, 10},
      {"2147483648", 2147483647, 0},
      {"99999999999999999999999", 2147483647, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const char *end = nullptr;
    EXPECT_EQ(c.value, read_ftn_long(c.text, &end));
    EXPECT_EQ(c.end, end - c.text);
  }
}

TEST(FtnAddrDeathTest, NullArgumentsAreProgrammingErrors) {
  FtnAddr a = preset();
  const char *end = nullptr;
  EXPECT_DEATH(parseFtnAddrZ(nullptr, &a, 0, &end), "ftnaddr:[0-9]+: parseFtnAddrZ: Assertion `str' failed\\.");
  EXPECT_DEATH(parseFtnAddrZ("2:450/1", nullptr, 0, &end),
               "ftnaddr:[0-9]+: parseFtnAddrZ: Assertion `netAddr' failed\\.");
  EXPECT_DEATH(parseFtnAddr(nullptr, &a, 3, 0, &end), "ftnaddr:[0-9]+: parseFtnAddr: Assertion `str' failed\\.");
  EXPECT_DEATH(parseFtnAddr("2:450/1", nullptr, 3, 0, &end),
               "ftnaddr:[0-9]+: parseFtnAddr: Assertion `netAddr' failed\\.");
  EXPECT_DEATH(read_ftn_long(nullptr, &end), "ftnaddr:[0-9]+: read_ftn_long: Assertion `str != NULL' failed\\.");
  EXPECT_DEATH(read_ftn_long("1", nullptr), "ftnaddr:[0-9]+: read_ftn_long: Assertion `end != NULL' failed\\.");
}

}  // namespace
