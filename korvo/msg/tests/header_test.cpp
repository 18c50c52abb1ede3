// The header dialog's decisions without a screen: the file-attach question for typed and
// inherited subjects, the UUCP gateway's names, and when names go to the user lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/core/xalloc.h"
#include "korvo/msg/dialogs.h"
#include "korvo/msg/header.h"
#include "korvo/msg/msgdrv.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

namespace {

// A test hands over a script that lives on its own stack, so TearDown drops the pointer to it.
// new_netmail_flag is global and would otherwise steer the alias lookups of later tests.
class HeaderTest : public ::testing::Test {
 protected:
  void SetUp() override { setup_area(BASE_MSG, AREA_NETMAIL, dir.path()); }
  void TearDown() override {
    use_dialog_script(nullptr);
    new_netmail_flag = 0;
    teardown_area();
  }
  MsgFixtureDir dir;
};

TEST_F(HeaderTest, AFileIsAttachedOnlyWithTheUsersWord) {
  spit(dir.file("file.zip"), "zip");
  // The drive letter is put before a real path, so the file is found only if the letter is taken
  // off for the lookup.
  const std::string there = "C:" + dir.file("file.zip");
  const std::string missing = dir.file("gone.zip");
  // Answers are button numbers: 0 agrees, 1 declines. Each box is recorded as title|text, and
  // these have no title, so the expected text begins with a bar. An empty list means the choice
  // must be made without asking.
  struct Case {
    const char *name;
    std::string subject;
    const char *inherited;  // null: a new message
    std::vector<int> answers;
    int want;
    std::vector<std::string> shown;
  } cases[] = {
      {"typed, the file exists", there, nullptr, {}, ATTACH_FILE, {}},
      {"typed over an inherited one", there, "Re: hello", {}, ATTACH_FILE, {}},
      {"typed, missing, attach anyway", missing, nullptr, {0}, ATTACH_FILE,
       {"|WARNING: File doesn't exist! Attach anyway?"}},
      {"typed, missing, back to the field", missing, nullptr, {1}, ATTACH_EDIT_AGAIN,
       {"|WARNING: File doesn't exist! Attach anyway?"}},
      {"inherited, the file exists, no", there, there.c_str(), {1}, ATTACH_NONE, {"|Attach file " + there + "?"}},
      {"inherited, yes", there, there.c_str(), {0}, ATTACH_FILE, {"|Attach file " + there + "?"}},
      {"not a path", "Re: C:/ is full", nullptr, {}, ATTACH_NONE, {}},
      {"too short", "C:\\", nullptr, {}, ATTACH_NONE, {}},
      {"a DOS path", "C:\\NO\\SUCH.ZIP", "C:\\NO\\SUCH.ZIP", {1}, ATTACH_NONE, {"|Attach file C:\\NO\\SUCH.ZIP?"}},
  };
  for (const Case &c : cases) {
    MsgRec *m = new_record("Joe User", "John Smith", c.subject.c_str());
    DialogScript script{c.answers, {}, false};
    use_dialog_script(&script);
    EXPECT_EQ(decide_file_attach(m, c.inherited), c.want) << c.name;
    // The attribute must follow the result: sending the user back to the field leaves it clear,
    // just as declining does.
    EXPECT_EQ((m->attributes & MSG_FILE_ATTACHED) != 0, c.want == ATTACH_FILE) << c.name;
    EXPECT_EQ(script.shown, c.shown) << c.name;
    // ran_dry would show a question for which the script had no answer left.
    EXPECT_FALSE(script.ran_dry) << c.name;
    release_message(m);
  }
  // Without a screen the inherited subject is never attached.
  use_dialog_script(nullptr);
  MsgRec *m = new_record("Joe User", "John Smith", there.c_str());
  EXPECT_EQ(decide_file_attach(m, there.c_str()), ATTACH_NONE);
  release_message(m);
}

TEST_F(HeaderTest, GatewayNames) {
  // Without a setting the name is "UUCP", and a plain setting is used as it stands. With "*" the
  // real name is taken from the text, whether it stands in brackets after the address or in front
  // of it.
  struct Case {
    const char *setting, *text, *want;
  } cases[] = {
      {nullptr, "joe@example.com (Joe Random)", "UUCP"},
      {"Gate", "joe@example.com", "Gate"},
      {"*", "joe@example.com (Joe Random)", "Joe Random"},
      {"*", "Joe Random <joe@example.com>", "Joe Random"},
  };
  for (const Case &c : cases) {
    std::free(reader_settings->word[SET_UUCP_NAME]);
    reader_settings->word[SET_UUCP_NAME] = c.setting ? checked_strdup(c.setting) : nullptr;
    // The result belongs to the caller, also when it equals the setting, so it is freed each time.
    char *name = uucp_gateway_name(c.text);
    EXPECT_STREQ(name, c.want) << c.text;
    std::free(name);
  }
}

TEST_F(HeaderTest, AnAliasGivesItsNameAddressAndSubject) {
  // The table and its strings are allocated because they are released with free at the end.
  alias_table = static_cast<AliasEntry *>(checked_calloc(1, sizeof(AliasEntry)));
  alias_table[0] = {0, checked_strdup("boss"), checked_strdup("Big Boss"), checked_strdup("Weekly report"), 0,
                    {1, 100, 1, 0, checked_strdup("fidonet"), ADDR_FTN}};
  // The switch tells the lookups how many entries the table has, so it changes together with the
  // table and goes back to 0 once that is freed.
  reader_switches->word[SW_ALIAS_COUNT] = 1;
  AddrRec address{};
  // The alias is stored as "boss"; upper case here and mixed case below show that case does not
  // matter.
  char *name = lookup_alias("BOSS", &address);
  EXPECT_STREQ(name, "Big Boss");
  EXPECT_EQ(address.node, 1);
  ASSERT_NE(address.domain, nullptr);
  EXPECT_NE(address.domain, alias_table[0].address.domain);  // a copy of its own
  char *subject = find_alias("Boss");
  EXPECT_STREQ(subject, "Weekly report");
  EXPECT_EQ(find_alias("Nobody"), nullptr);
  // The name and the subject returned are copies too, so they are freed beside the strings of the
  // table.
  for (char *p : {name, subject, address.domain, alias_table[0].alias, alias_table[0].full_name,
                  alias_table[0].subject, alias_table[0].address.domain})
    std::free(p);
  std::free(alias_table);
  alias_table = nullptr;
  reader_switches->word[SW_ALIAS_COUNT] = 0;
}

TEST_F(HeaderTest, UserListsAreAskedOnlyForNewNetmail) {
  // This list does not exist, so nobody can be found in it and the two passes differ only by the
  // flag.
  reader_settings->word[SET_USERLIST1] = checked_strdup(dir.file("no-such-list").c_str());
  for (const int flag : {0, 1}) {
    new_netmail_flag = flag;
    // The address starts as 1:2/3. Without new netmail it keeps node 3; with it, the failed search
    // marks it ADDR_UNSET and the node becomes 52.
    AddrRec address{1, 2, 3, 0, nullptr, ADDR_FTN};
    char *name = lookup_alias("Someone", &address);
    EXPECT_STREQ(name, "Someone");
    EXPECT_EQ((address.flags & ADDR_UNSET) != 0, flag == 1) << flag;
    EXPECT_EQ(address.node, flag ? 52 : 3) << flag;
    std::free(name);
    std::free(address.domain);
  }
}

}  // namespace
