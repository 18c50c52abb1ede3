// Address text: parsing relative to the current area, both printed forms in FTN,
// Internet and UUCP kinds, gateway name splitting, copies and the AKA choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korvo/core/addrtext.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

namespace {

// Checks address parsing, printing, splitting, copying and AKA choice against global reader state:
// area_table, own_addresses and the counts in reader_switches. The fixture allocates the settings
// first, each test then fills just the tables it needs through set_areas and set_own, and TearDown
// releases them. A test that sets neither runs with no area and no own address. Domains placed in
// those tables must be heap strings, because TearDown frees them; records that borrow a literal or
// a std::string stay local to their test.
AddrRec ftn(int32_t zone, int32_t net, int32_t node, int32_t point, uint8_t extra = 0) {
  return AddrRec{zone, net, node, point, nullptr, static_cast<uint8_t>(ADDR_FTN | extra)};
}

// A reader state with areas at the given addresses (the last one current) and own
// addresses, released again after each test.
class AddressText : public ::testing::Test {
 protected:
  void SetUp() override { alloc_settings(); }
  void TearDown() override {
    // The counts live in reader_switches, so the domains must go before free_settings. For a test
    // that set no table the count has to be 0, as the table pointer is then null.
    for (int32_t i = 0; i < reader_switches->word[SW_AREA_COUNT]; i++)
      std::free(area_table[i].address.domain);
    for (int32_t i = 0; i < reader_switches->word[SW_ADDRESS_COUNT]; i++)
      std::free(own_addresses[i].domain);
    std::free(area_table);
    std::free(own_addresses);
    // The next test may set no table, and its TearDown frees these pointers regardless; a stale
    // pointer would be freed twice.
    area_table = nullptr;
    own_addresses = nullptr;
    free_settings();
  }
  // Copies the records but not their domains, so the table takes over the domain pointers. The
  // last area becomes current: two addresses give a count of 2 and a current index of 1.
  void set_areas(const std::vector<AddrRec> &addresses) {
    area_table = static_cast<AreaRec *>(checked_calloc(addresses.size(), sizeof(AreaRec)));
    for (size_t i = 0; i < addresses.size(); i++) area_table[i].address = addresses[i];
    reader_switches->word[SW_AREA_COUNT] = static_cast<int32_t>(addresses.size());
    reader_switches->word[SW_CURRENT_AREA] = static_cast<int32_t>(addresses.size()) - 1;
  }
  // Keeps the given order, which counts when two own addresses match equally well. Call it once
  // per test, since it overwrites the pointer without freeing an earlier table.
  void set_own(const std::vector<AddrRec> &addresses) {
    own_addresses = static_cast<AddrRec *>(checked_calloc(addresses.size(), sizeof(AddrRec)));
    for (size_t i = 0; i < addresses.size(); i++) own_addresses[i] = addresses[i];
    reader_switches->word[SW_ADDRESS_COUNT] = static_cast<int32_t>(addresses.size());
  }
};

// One text with the exact record it must give; flags are compared as a whole byte, so an extra bit
// fails too.
struct ParseCase {
  const char *text;
  int32_t zone, net, node, point;
  const char *domain;  // null: none
  uint8_t flags;
};

void expect_parse(const ParseCase &c) {
  AddrRec a = text_to_addr(c.text);
  // A std::string must not be built from a null pointer, and one case passes null text.
  const std::string where = c.text ? c.text : "(null)";
  EXPECT_EQ(c.zone, a.zone) << where;
  EXPECT_EQ(c.net, a.net) << where;
  EXPECT_EQ(c.node, a.node) << where;
  EXPECT_EQ(c.point, a.point) << where;
  EXPECT_EQ(c.flags, a.flags) << where;
  if (c.domain)
    EXPECT_STREQ(c.domain, a.domain) << where;
  else
    EXPECT_EQ(nullptr, a.domain) << where;
  // The parsed domain belongs to the caller, also when an expectation above has failed.
  std::free(a.domain);
}

// Parts missing from the text come from the current area, 2:9990/1.3, and not from the first one
// with its domain fidonet. "1024" replaces the node and clears the point, giving 2:9990/1024,
// while ".5" keeps node 1 and gives 2:9990/1.5. A zone of 0 is also filled in from the area. Text
// without a number, such as "Joe", gives the area's node with ADDR_UNSET in place of ADDR_FTN;
// null text keeps both flags.
TEST_F(AddressText, ParsesRelativeToTheCurrentArea) {
  AddrRec other = ftn(1, 1, 1, 0);
  other.domain = checked_strdup("fidonet");
  set_areas({other, ftn(2, 9990, 1, 3, ADDR_BY_HAND)});
  const uint8_t F = ADDR_FTN | ADDR_BY_HAND;  // the upper nibble comes along
  const ParseCase cases[] = {
      {"1024", 2, 9990, 1024, 0, nullptr, F},
      {"9992/7", 2, 9992, 7, 0, nullptr, F},
      {".5", 2, 9990, 1, 5, nullptr, F},
      {"3:1/2.4@othernet", 3, 1, 2, 4, "othernet", F},
      {"3:1/2@othernet (John)", 3, 1, 2, 0, "othernet", F},
      {"2:5020/52@fido\tmore", 2, 5020, 52, 0, "fido", F},
      {"  \t2:9990/1024", 2, 9990, 1024, 0, nullptr, F},
      {"2:9990/1024\r\n", 2, 9990, 1024, 0, nullptr, F},
      {"0:1/2", 2, 1, 2, 0, nullptr, F},
      {"5/6 trailing words", 2, 5, 6, 0, nullptr, F},
      {"7/8)", 2, 7, 8, 0, nullptr, F},
      {"2:9990/7x", 2, 9990, 1, 0, nullptr, F},  // the number before an odd character is dropped
      {"99999999999/1", 2, 2147483647, 1, 0, nullptr, F},
      {"Joe", 2, 9990, 1, 0, nullptr, ADDR_UNSET | ADDR_BY_HAND},
      {nullptr, 2, 9990, 1, 0, nullptr, ADDR_UNSET | F},
  };
  for (const ParseCase &c : cases) expect_parse(c);
}

TEST_F(AddressText, StartsFromThePrimaryAddressOrFromZeros) {
  expect_parse({"1/2", 0, 1, 2, 0, nullptr, ADDR_FTN});
  expect_parse({".7", 0, 0, 0, 7, nullptr, ADDR_FTN});
  // Set only now, so that the two parses above see neither areas nor own addresses and start from
  // 0:0/0.
  set_own({ftn(2, 9990, 1, 5)});
  // no area: a zone of 0 stays, the primary address gives the rest
  expect_parse({"1024", 2, 9990, 1024, 0, nullptr, ADDR_FTN});
  expect_parse({"0:1/2", 0, 1, 2, 0, nullptr, ADDR_FTN});
}

// For the Internet and UUCP kinds the domain field holds the whole address text. The long form
// drops the real name and the brief form keeps it, whereas for FTN it is the brief form that drops
// the domain. UUCP paths are cut to the last host: "a!b!c!user" becomes "...!c!user". ADDR_UNSET
// overrides whatever numbers the record holds.
TEST_F(AddressText, PrintsLongAndBriefForms) {
  struct {
    AddrRec address;
    const char *domain;
    const char *long_form, *brief;
  } cases[] = {
      {ftn(2, 9990, 1024, 0), nullptr, "2:9990/1024", "2:9990/1024"},
      {ftn(0, 9990, 1024, 3), nullptr, "9990/1024.3", "9990/1024.3"},
      {ftn(3, 1, 2, 4), "othernet", "3:1/2.4@othernet", "3:1/2.4"},
      {ftn(2, 1, 2, 0), "", "2:1/2", "2:1/2"},
      {AddrRec{2, 1, 2, 0, nullptr, ADDR_UNSET | ADDR_FTN}, nullptr, "0:0/0", "0:0/0"},
      {AddrRec{}, nullptr, "0:0/0", "0:0/0"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_INTERNET}, "joe@example.org (Joe Random)",
       "joe@example.org", "joe@example.org (Joe Random)"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_INTERNET}, "Joe Random <joe@example.org>",
       "joe@example.org", "Joe Random <joe@example.org>"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_UUCP}, "a!b!c!user", "...!c!user", "...!c!user"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_UUCP}, "host!user", "...host!user", "...host!user"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_UUCP}, "user", "user", "user"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_UUCP}, "a!b!user (Joe)", "...!b!user", "...!b!user (Joe)"},
      {AddrRec{0, 0, 0, 0, nullptr, ADDR_INTERNET}, nullptr, "", ""},
  };
  for (auto &c : cases) {
    // The domain points at a literal here, so printing may only read it and nobody may free it.
    c.address.domain = const_cast<char *>(c.domain);
    EXPECT_STREQ(c.long_form, addr_to_text(&c.address)) << c.long_form;
    EXPECT_STREQ(c.brief, addr_to_text_brief(&c.address)) << c.brief;
  }
}

TEST_F(AddressText, PrintedFormsAreBoundedAndKeepTheirOwnBuffers) {
  const std::string long_mail = std::string(70, 'x') + "@example.org";
  AddrRec inet{0, 0, 0, 0, const_cast<char *>(long_mail.c_str()), ADDR_INTERNET};
  // The address has 82 characters (70 plus 12) and is cut to 60.
  EXPECT_EQ(long_mail.substr(0, 60), addr_to_text(&inet));
  const std::string long_domain(200, 'd');
  AddrRec big = ftn(32767, 32767, 32767, 32767);
  big.domain = const_cast<char *>(long_domain.c_str());
  // The four numbers and their separators take 24 characters, so the full text would be 224 long;
  // 79 are kept.
  EXPECT_EQ(79u, std::strlen(addr_to_text(&big)));
  AddrRec a = ftn(1, 2, 3, 0), b = ftn(4, 5, 6, 0);
  // Both results are held before either is checked. With one shared buffer the second call would
  // overwrite "1:2/3".
  const char *first = addr_to_text(&a);
  const char *second = addr_to_text_brief(&b);
  EXPECT_STREQ("1:2/3", first);
  EXPECT_STREQ("4:5/6", second);
}

// Only the last parenthesis is the name: "a@b (x) (...)" leaves "a@b (x)" as the address. Blanks
// and quotes around the name are stripped, and a missing closing parenthesis is accepted.
TEST_F(AddressText, SplitsNameAndAddress) {
  struct {
    const char *text, *address, *name;
  } cases[] = {
      {"joe@example.org (John Doe)", "joe@example.org", "John Doe"},
      {"John Doe <joe@example.org>", "joe@example.org", "John Doe"},
      {"  \"John Doe\"  <joe@example.org>", "joe@example.org", "John Doe"},
      {"a@b (x) (  \"Real Name\" )", "a@b (x)", "Real Name"},
      {"a@b (unclosed", "a@b", "unclosed"},
      {"joe@example.org  ", "joe@example.org", "UUCP"},
      {nullptr, "", "UUCP"},
  };
  for (const auto &c : cases) {
    char *address = nullptr, *name = nullptr;
    split_name_addr(c.text, &address, &name);
    EXPECT_STREQ(c.address, address) << (c.text ? c.text : "(null)");
    EXPECT_STREQ(c.name, name) << (c.text ? c.text : "(null)");
    std::free(address);
    std::free(name);
  }
  char *address = nullptr;
  // Either output pointer may be null when the caller wants just one part.
  split_name_addr("x@y (Z)", &address, nullptr);
  EXPECT_STREQ("x@y", address);
  std::free(address);

  // The slot owns a heap string, so the old one is freed before it is replaced.
  std::free(reader_settings->word[SET_UUCP_NAME]);
  reader_settings->word[SET_UUCP_NAME] = checked_strdup("Gate");
  char *name = nullptr;
  split_name_addr("x@y", nullptr, &name);
  EXPECT_STREQ("Gate", name);
  std::free(name);
  std::free(reader_settings->word[SET_UUCP_NAME]);
  // A setting of "*" counts as no name, which brings back the built-in "UUCP".
  reader_settings->word[SET_UUCP_NAME] = checked_strdup("*");
  split_name_addr("x@y", nullptr, &name);
  EXPECT_STREQ("UUCP", name);
  std::free(name);
}

// The given name is added only where the text has no real name of its own: "(UUCP)" gives way to
// Joe, but "(Jim)" stays. A null or empty name adds no parentheses, and null text gives an empty
// string even with a name.
TEST_F(AddressText, MakesUucpNames) {
  std::free(reader_settings->word[SET_UUCP_NAME]);
  reader_settings->word[SET_UUCP_NAME] = checked_strdup("Gate");
  struct {
    const char *text, *name, *want;
  } cases[] = {
      {nullptr, "Joe", ""},
      {"joe@x.org", "Joe Random", "joe@x.org (Joe Random)"},  // gateway name replaced
      {"joe@x.org", nullptr, "joe@x.org"},
      {"joe@x.org (UUCP)", "Joe", "joe@x.org (Joe)"},
      {"joe@x.org (Jim)", "Joe", "joe@x.org (Jim)"},
      {"joe@x.org (gate)", "Joe", "joe@x.org (gate)"},  // exact compare
      {"joe@x.org", "", "joe@x.org"},
  };
  for (const auto &c : cases) {
    char *text = make_uucp_name(c.text, c.name);
    EXPECT_STREQ(c.want, text) << c.want;
    std::free(text);
  }
}

TEST_F(AddressText, CopyAddrDuplicatesTheDomain) {
  AddrRec source = ftn(2, 9990, 1, 0);
  source.domain = checked_strdup("fidonet");
  AddrRec dest = ftn(1, 1, 1, 1);
  dest.domain = checked_strdup("old");
  char *domain = copy_addr(&dest, &source);
  EXPECT_EQ(domain, dest.domain);
  // The two records must not share a domain, because both are freed below.
  EXPECT_NE(source.domain, dest.domain);
  EXPECT_STREQ("fidonet", dest.domain);
  EXPECT_EQ(9990, dest.net);
  // Freeing the old domain before duplicating the source's would read freed memory here. The
  // pointer held in domain may be stale after this call.
  copy_addr(&dest, &dest);  // onto itself: stays whole
  EXPECT_STREQ("fidonet", dest.domain);
  std::free(source.domain);
  std::free(dest.domain);
}

TEST_F(AddressText, PicksThePointAkaForItsBossAndNothingInAnotherZone) {
  set_own({ftn(2, 9990, 1, 0), ftn(2, 9990, 1, 5)});
  AddrRec origin = ftn(2, 9990, 1, 0);
  const AddrRec point = ftn(2, 9990, 1, 5), elsewhere = ftn(1, 2, 3, 0);
  // The call that changes nothing comes first, since the second one rewrites origin.
  EXPECT_EQ(0, pick_best_aka(&origin, &elsewhere));
  EXPECT_STREQ("2:9990/1", addr_to_text(&origin));
  EXPECT_EQ(1, pick_best_aka(&origin, &point));
  EXPECT_STREQ("2:9990/1.5", addr_to_text(&origin));
}

// The result is 1 only when origin was replaced. For 1:2/9 the own address 1:2/3 wins on zone and
// net. For 2:9991/7 both 2:9991/1 and 2:9991/2 match that far, so the earlier is taken. An origin
// marked ADDR_BY_HAND stays, even with an exact match available.
TEST_F(AddressText, PicksTheBestAka) {
  AddrRec own2 = ftn(2, 9990, 1, 5);
  own2.domain = checked_strdup("fidonet");
  set_own({ftn(2, 9990, 1, 0), own2, ftn(1, 2, 3, 0), ftn(2, 9991, 1, 0), ftn(2, 9991, 2, 0)});
  struct {
    AddrRec origin, destination;
    int changed;
    const char *result;
  } cases[] = {
      {ftn(2, 9990, 1, 0), ftn(2, 9990, 1, 5), 1, "2:9990/1.5@fidonet"},
      {ftn(2, 9990, 1, 0), ftn(4, 2, 3, 0), 0, "2:9990/1"},  // no own address in zone 4
      {ftn(2, 9990, 1, 0), ftn(1, 2, 9, 0), 1, "1:2/3"},
      {ftn(3, 1, 1, 0), ftn(2, 9991, 2, 0), 1, "2:9991/2"},
      {ftn(3, 1, 1, 0), ftn(2, 9991, 7, 0), 1, "2:9991/1"},  // ties keep the earlier
      {ftn(2, 9990, 1, 5, ADDR_BY_HAND), ftn(2, 9991, 2, 0), 0, "2:9990/1.5"},
      {ftn(2, 9991, 2, 0), ftn(2, 9991, 2, 0), 0, "2:9991/2"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(c.changed, pick_best_aka(&c.origin, &c.destination)) << c.result;
    EXPECT_STREQ(c.result, addr_to_text(&c.origin)) << c.result;
    // The chosen address arrives with its own copy of the domain; the original in own_addresses is
    // freed by TearDown.
    std::free(c.origin.domain);
  }
}

}  // namespace
