// The list container: links and counts after appends and unlinks, searches, and the
// null-safe getters.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "korvo/core/dllist.h"

namespace {

// Checks the doubly linked list through its own functions and, where links matter, its raw fields.
// Nodes carry pointers to static strings, and expect_list compares these by address in both
// directions. Unlinked nodes belong to the test, while linked ones are freed with their list. This
// counter shows how often a search calls compare_text.
int calls = 0;
int compare_text(const void *data, const void *key) {
  calls++;
  return std::strcmp(static_cast<const char *>(data), static_cast<const char *>(key));
}

// Walks both directions and checks the invariants against the expected data.
void expect_list(const DlList *head, const std::vector<const char *> &want) {
  // Stops this helper on a wrong count, but the calling test goes on.
  ASSERT_EQ(static_cast<int32_t>(want.size()), head->count);
  std::vector<const char *> forward, backward;
  for (DlNode *n = dl_first(head); n; n = dl_next(n)) forward.push_back(static_cast<const char *>(dl_data(n)));
  // Inserting at the front turns the backward walk round, so both vectors can be compared with the
  // same expected order.
  for (DlNode *n = dl_last(head); n; n = dl_prev(n)) backward.insert(backward.begin(), static_cast<const char *>(dl_data(n)));
  EXPECT_EQ(want, forward);
  EXPECT_EQ(want, backward);
  EXPECT_EQ(want.empty() ? 1 : 0, dl_is_empty(head));
  if (want.empty()) {
    EXPECT_EQ(nullptr, head->first);
    EXPECT_EQ(nullptr, head->last);
  }
}

TEST(DlList, AppendAndUnlinkKeepFirstLastAndCount) {
  static const char a[] = "a", b[] = "b", c[] = "c";
  DlList *list = dl_new();
  ASSERT_NE(nullptr, list);
  expect_list(list, {});
  DlNode *na = dl_node(const_cast<char *>(a));
  dl_append(list, na);
  EXPECT_EQ(na, dl_first(list));
  EXPECT_EQ(na, dl_last(list));
  DlNode *nb = dl_node(const_cast<char *>(b));
  DlNode *nc = dl_node(const_cast<char *>(c));
  dl_append(list, nb);
  dl_append(list, nc);
  expect_list(list, {a, b, c});

  // The result is the number of nodes left: 2, then 1, then 0.
  EXPECT_EQ(2, dl_unlink(list, nb));  // middle
  // Both links are cleared on removal, and nb is appended again below.
  EXPECT_EQ(nullptr, nb->previous);
  EXPECT_EQ(nullptr, nb->next);
  expect_list(list, {a, c});
  EXPECT_EQ(1, dl_unlink(list, na));  // first
  expect_list(list, {c});
  EXPECT_EQ(0, dl_unlink(list, nc));  // the only node
  expect_list(list, {});
  dl_append(list, nb);
  expect_list(list, {b});
  dl_free_node(na);
  dl_free_node(nc);
  dl_free(list);  // frees nb with it
}

TEST(DlList, FindCallsNothingOnAnEmptyListAndStopsAtTheFirstMatch) {
  DlList *list = dl_new();
  calls = 0;
  EXPECT_EQ(nullptr, dl_find(list, "x", compare_text));
  EXPECT_EQ(nullptr, dl_find(nullptr, "x", compare_text));
  EXPECT_EQ(0, calls);
  // The data are static arrays, so dl_free may release the nodes but never what they point to.
  static char x[] = "x", y[] = "y", y2[] = "y";
  dl_append(list, dl_node(x));
  DlNode *first_y = dl_node(y);
  dl_append(list, first_y);
  dl_append(list, dl_node(y2));
  EXPECT_EQ(first_y, dl_find(list, "y", compare_text));
  // One call for x and one for the first y; the second y is not looked at.
  EXPECT_EQ(2, calls);
  EXPECT_EQ(nullptr, dl_find(list, "z", compare_text));
  EXPECT_EQ(0, dl_compare(first_y, dl_last(list), compare_text));
  EXPECT_LT(dl_compare(dl_first(list), first_y, compare_text), 0);
  dl_free(list);
  dl_free(nullptr);
}

TEST(DlList, NullSafeGettersSetDataAndSwap) {
  EXPECT_EQ(nullptr, dl_first(nullptr));
  EXPECT_EQ(nullptr, dl_last(nullptr));
  EXPECT_EQ(nullptr, dl_prev(nullptr));
  EXPECT_EQ(nullptr, dl_next(nullptr));
  EXPECT_EQ(nullptr, dl_data(nullptr));
  EXPECT_EQ(nullptr, dl_get_data(nullptr));
  dl_set_data(nullptr, nullptr);
  dl_append(nullptr, nullptr);
  dl_free_node(nullptr);

  static char p[] = "p", q[] = "q";
  DlNode *n = dl_node(p);
  dl_set_data(n, q);
  EXPECT_EQ(q, dl_get_data(n));

  DlList *one = dl_new(), *two = dl_new();
  dl_append(one, n);
  dl_swap(one, two);
  EXPECT_EQ(nullptr, one->first);
  EXPECT_EQ(n, two->first);
  EXPECT_EQ(n, two->last);
  EXPECT_EQ(1, one->count);  // counts stay: only the link words move
  dl_swap(one, two);
  DlNode *m = dl_node(p);
  dl_append(one, m);
  // The nodes are neighbours, n before m, and only their own link words change places. Each then
  // holds a link to itself, so the list must not be walked or freed in this state.
  dl_swap(n, m);
  EXPECT_EQ(n, n->previous);
  EXPECT_EQ(nullptr, n->next);
  EXPECT_EQ(nullptr, m->previous);
  EXPECT_EQ(m, m->next);
  dl_swap(n, m);  // back, so that the list can be freed
  dl_swap(n, static_cast<DlNode *>(nullptr));
  dl_free(one);
  dl_free(two);
}

}  // namespace
