// The element tree: AVL invariants after every change over random runs, the
// shape kept without balancing, callback argument orders and element release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "ferronlib/avl.h"

namespace {

// Drives the AVL tree with int elements that the tests own and compares the result with a std::map
// model, a reference tree or a written-out order. The tree pointer leads to a head node whose
// right link is the real root, so the checks start at tree->right and read node fields directly.
// The compare and release callbacks steer the calls and log in globals what the tree hands back. A
// test that reads such a log or counter resets it first.
int compareInts(const void *a, const void *b) {
  const int x = *static_cast<const int *>(a), y = *static_cast<const int *>(b);
  return (x > y) - (x < y);
}

// Reads the int behind the element pointer, so it must not be given the head node, whose element
// is null.
int key(const AvlNode *n) { return *static_cast<const int *>(n->element); }

// Holds the pointers in the order the tree gave them up. Nothing is freed, because the elements
// live in arrays and locals of the tests.
std::vector<void *> released;
void recordRelease(void *element) { released.push_back(element); }

// Checks every node below n and returns the subtree's height.
int checkSubtree(const AvlNode *n, int8_t balancing, std::vector<int> &inOrder) {
  // An empty subtree has height 0, which gives a leaf height 1 and balance 0.
  if (!n) return 0;
  const int hl = checkSubtree(n->left, balancing, inOrder);
  // Recording between the two recursive calls makes the list ascend exactly when the search order
  // holds.
  inOrder.push_back(key(n));
  const int hr = checkSubtree(n->right, balancing, inOrder);
  // Balance is right height minus left height: a node with a lone right leaf has 1 - 0 = 1.
  // Without balancing the field must stay 0, however uneven the heights are.
  const int expected = balancing ? hr - hl : 0;
  // The range test catches a node whose balance field is accurate but too large. ADD_FAILURE does
  // not stop the walk, so further bad nodes are reported too.
  if (n->balancing != balancing || n->balance != expected || expected < -1 || expected > 1) {
    ADD_FAILURE() << "node " << key(n) << ": balance " << n->balance << ", heights " << hl
                  << "/" << hr << ", balancing byte " << int{n->balancing};
  }
  return 1 + std::max(hl, hr);
}

int height(const AvlNode *n) { return n ? 1 + std::max(height(n->left), height(n->right)) : 0; }

// Equal key sequences prove both the search order and that no element is lost or doubled, since a
// map's keys are sorted and unique. A failed ASSERT returns from this helper only, so loops
// calling it have to test HasFatalFailure themselves.
void checkTree(AvlTree *tree, const std::map<int, int *> &model) {
  std::vector<int> inOrder;
  const int h = checkSubtree(tree->right, tree->balancing, inOrder);
  std::vector<int> expected;
  for (const auto &kv : model) expected.push_back(kv.first);
  ASSERT_EQ(expected, inOrder);
  ASSERT_EQ(static_cast<int>(model.size()), avlCount(&tree));
  if (tree->balancing) {
    // This is the height limit of AVL trees: six elements allow 3.99 and so 3 levels, seven allow
    // 4.24 and so 4, the sparsest tree of height 4 having seven nodes.
    ASSERT_LE(h, 1.4405 * std::log2(model.size() + 2.0) - 0.3277) << model.size() << " elements";
  }
  // The head node is a mere anchor; inserts and deletes that change the root must leave its left
  // link and element null.
  EXPECT_EQ(nullptr, tree->left);
  EXPECT_EQ(nullptr, tree->element);
}

// Random inserts (some replacing) and deletes, each followed by a full check;
// two copies of every key let a replacement be told from the original.
TEST(AvlTree, InvariantsHoldAfterEveryChange) {
  for (int balancing : {1, 0}) {
    for (unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(testing::Message() << "balancing " << balancing << " seed " << seed);
      std::mt19937 rng(seed);
      std::vector<int> first(256), second(256);
      for (int i = 0; i < 256; ++i) first[i] = second[i] = i;
      std::map<int, int *> model;
      AvlTree *tree = nullptr;
      avlInit(&tree, balancing);
      for (int op = 0; op < 3000; ++op) {
        // With 256 keys and 3000 operations, replacements and deletes of absent keys come up often
        // as well.
        const int k = static_cast<int>(rng() % 256);
        released.clear();
        auto found = model.find(k);
        // Two draws in three insert, so about two thirds of the keys are present once the run has
        // settled.
        if (rng() % 3) {
          // The draw may pick the copy already stored. The tree then releases that same pointer
          // and keeps it, which does no harm as recordRelease only logs.
          int *element = rng() % 2 ? &first[k] : &second[k];
          ASSERT_EQ(found == model.end() ? 1 : 0,
                    avlInsert(&tree, compareInts, element, recordRelease));
          if (found != model.end()) {
            // The model still holds the old pointer here; it may be updated only after this
            // comparison.
            ASSERT_EQ(std::vector<void *>{found->second}, released);
          }
          model[k] = element;
        } else {
          ASSERT_EQ(found == model.end() ? 0 : 1,
                    avlDelete(&tree, compareInts, &k, recordRelease));
          if (found != model.end()) {
            ASSERT_EQ(std::vector<void *>{found->second}, released);
            model.erase(found);
          } else {
            ASSERT_TRUE(released.empty());
          }
        }
        checkTree(tree, model);
        if (HasFatalFailure()) return;
        const int probe = static_cast<int>(rng() % 256);
        auto m = model.find(probe);
        // Compares pointers, not keys, which shows that the tree holds the copy inserted last.
        ASSERT_EQ(m == model.end() ? nullptr : m->second, avlFind(&tree, compareInts, &probe));
      }
      avlFree(&tree, nullptr);
    }
  }
}

// A tree filled from sorted elements holds them all with the invariants of the
// tree kind, and takes further changes like any other.
TEST(AvlTree, BuiltFromSortedElements) {
  for (int balancing : {1, 0}) {
    // The sizes sit around full trees: 7 fills three levels exactly and 8 needs a fourth. A count
    // of 0 is a successful build too.
    for (int n : {0, 1, 2, 3, 7, 8, 100, 1000}) {
      SCOPED_TRACE(testing::Message() << "balancing " << balancing << " count " << n);
      // The spare slot takes the element inserted later. The vector gets its full size now because
      // the tree keeps pointers into it, which growth would invalidate.
      std::vector<int> values(static_cast<size_t>(n) + 1);
      std::vector<void *> elements;
      std::map<int, int *> model;
      for (int i = 0; i < n; ++i) {
        values[static_cast<size_t>(i)] = 2 * i;
        elements.push_back(&values[static_cast<size_t>(i)]);
        model[2 * i] = &values[static_cast<size_t>(i)];
      }
      AvlTree *tree = nullptr;
      avlInit(&tree, balancing);
      ASSERT_EQ(1, avlBuildSorted(&tree, elements.data(), elements.size()));
      checkTree(tree, model);
      if (n > 0) {
        ASSERT_EQ(0, avlBuildSorted(&tree, elements.data(), elements.size())) << "only an empty tree is filled";
        // The build reaches the least possible height for either tree kind: 7 elements give 2 + 1
        // = 3 levels, 8 give 3 + 1 = 4.
        EXPECT_LE(height(tree->right), static_cast<int>(std::log2(n)) + 1);
      }
      // n | 1 is odd while the built keys are even, so this is a new key: 8 gives 9, which falls
      // between 8 and 10.
      values[static_cast<size_t>(n)] = n | 1;
      ASSERT_EQ(1, avlInsert(&tree, compareInts, &values[static_cast<size_t>(n)], nullptr));
      model[n | 1] = &values[static_cast<size_t>(n)];
      checkTree(tree, model);
      for (int k = 0; k < n; k += 3) {
        const int key = 2 * k;
        ASSERT_EQ(1, avlDelete(&tree, compareInts, &key, nullptr));
        model.erase(key);
        checkTree(tree, model);
        if (HasFatalFailure()) return;
      }
      avlFree(&tree, nullptr);
    }
  }
}

// Ascending keys are the worst case for a plain search tree. Balancing turns them into a full tree
// of three levels with 4 on top, while the other tree becomes a chain of right links.
TEST(AvlTree, AscendingInsertsBalancedAndUnbalanced) {
  int v[7] = {1, 2, 3, 4, 5, 6, 7};
  AvlTree *balanced = nullptr, *chain = nullptr;
  avlInit(&balanced, 1);
  avlInit(&chain, 0);
  for (int &x : v) {
    EXPECT_EQ(1, avlInsert(&balanced, compareInts, &x, nullptr));
    EXPECT_EQ(1, avlInsert(&chain, compareInts, &x, nullptr));
  }
  EXPECT_EQ(4, key(balanced->right));
  EXPECT_EQ(3, height(balanced->right));
  int expected = 1;
  for (const AvlNode *n = chain->right; n; n = n->right, ++expected) {
    EXPECT_EQ(expected, key(n));
    EXPECT_EQ(nullptr, n->left);
  }
  // Ending one past the last key proves that the chain held all seven nodes and did not break off
  // early.
  EXPECT_EQ(8, expected);

  // Post-order release: both subtrees before their node.
  released.clear();
  avlFree(&balanced, recordRelease);
  EXPECT_EQ(nullptr, balanced);
  std::vector<int> order;
  for (void *e : released) order.push_back(*static_cast<int *>(e));
  // The root 4 has 2 and 6 below it, so the left side gives 1, 3, 2, the right side 5, 7, 6, and
  // the root comes last.
  EXPECT_EQ((std::vector<int>{1, 3, 2, 5, 7, 6, 4}), order);
  avlFree(&chain, nullptr);
  EXPECT_EQ(nullptr, chain);
}

// Without balancing the tree is the plain search tree of its insertion order.
struct RefNode {
  int key;
  std::unique_ptr<RefNode> left, right;
};

// Taking the link by reference lets the recursion fill the empty link itself. Equal keys would go
// right, but the caller's keys are distinct.
void refInsert(std::unique_ptr<RefNode> &link, int k) {
  if (!link) {
    link.reset(new RefNode{k, nullptr, nullptr});
  } else {
    refInsert(k < link->key ? link->left : link->right, k);
  }
}

// Walks both trees in step. Where one side ends the other must end too, so a missing or an extra
// child counts as a difference.
bool sameShape(const AvlNode *n, const RefNode *r) {
  if (!n || !r) return !n && !r;
  return key(n) == r->key && sameShape(n->left, r->left.get()) &&
         sameShape(n->right, r->right.get());
}

TEST(AvlTree, UnbalancedTreeKeepsInsertionShape) {
  std::vector<int> keys(200);
  for (int i = 0; i < 200; ++i) keys[i] = i;
  std::shuffle(keys.begin(), keys.end(), std::mt19937(99));
  AvlTree *tree = nullptr;
  avlInit(&tree, 0);
  std::unique_ptr<RefNode> ref;
  for (int &k : keys) {
    avlInsert(&tree, compareInts, &k, nullptr);
    refInsert(ref, k);
  }
  EXPECT_TRUE(sameShape(tree->right, ref.get()));
  avlFree(&tree, nullptr);
}

struct Group {
  int name;
  int order;
};
// Sends every new element to the right of every node and reports no match, so elements with the
// same name are kept side by side.
int alwaysAfter(const void *, const void *) { return 1; }
// Returns 1 for any mismatch, which makes a find step right from node to node until a name fits.
// That reaches everything only if no node has a left child.
int sameName(const void *key, const void *element) {
  return static_cast<const Group *>(key)->name == static_cast<const Group *>(element)->name ? 0 : 1;
}

TEST(AvlTree, AlwaysAfterMakesAListInInsertionOrder) {
  Group groups[] = {{1, 0}, {2, 1}, {1, 2}, {3, 3}, {2, 4}};
  AvlTree *tree = nullptr;
  // Balancing must be off: rotations would move elements into left subtrees, where the search with
  // sameName does not go.
  avlInit(&tree, 0);
  for (Group &g : groups) EXPECT_EQ(1, avlInsert(&tree, alwaysAfter, &g, nullptr));
  int order = 0;
  for (const AvlNode *n = tree->right; n; n = n->right, ++order) {
    EXPECT_EQ(order, static_cast<const Group *>(n->element)->order);
    EXPECT_EQ(nullptr, n->left);
  }
  const Group two{2, -1}, four{4, -1};
  // Name 2 occurs at index 1 and index 4; the search comes down the list and stops at the earlier
  // one.
  EXPECT_EQ(&groups[1], avlFind(&tree, sameName, &two));
  EXPECT_EQ(nullptr, avlFind(&tree, sameName, &four));
  avlFree(&tree, nullptr);
}

// find and insert pass the key first, delete passes it second; a compare that
// sees the wrong order here would steer the other way in an asymmetric tree.
const void *probe;
// Calls are counted by the address of the argument, not its value, so two ints that both hold 25
// can be told apart.
int probeFirst, probeSecond;
int recordingCompare(const void *a, const void *b) {
  probeFirst += a == probe;
  probeSecond += b == probe;
  return compareInts(a, b);
}

TEST(AvlTree, CompareArgumentOrders) {
  std::vector<int> v = {50, 20, 80, 10, 30, 70, 90};
  AvlTree *tree = nullptr;
  avlInit(&tree, 1);
  for (int &x : v) avlInsert(&tree, compareInts, &x, nullptr);
  const struct {
    int which;  // 0 find, 1 insert, 2 delete
    int keyFirst;
  } cases[] = {{0, 1}, {1, 1}, {2, 0}};
  int k = 25, sameValue = 25;  // the inserted element, and a key equal to it
  // The order of the cases matters: 25 must be absent for the find, is then inserted, and is there
  // for the delete to remove.
  for (const auto &c : cases) {
    // By the time of the delete, &k is itself an element of the tree and may rightly appear as the
    // first argument. A separate equal key keeps the count clear.
    probe = c.which == 2 ? &sameValue : &k;
    probeFirst = probeSecond = 0;
    switch (c.which) {
      case 0: EXPECT_EQ(nullptr, avlFind(&tree, recordingCompare, &k)); break;
      case 1: EXPECT_EQ(1, avlInsert(&tree, recordingCompare, &k, nullptr)); break;
      default: EXPECT_EQ(1, avlDelete(&tree, recordingCompare, &sameValue, nullptr)); break;
    }
    // The first check proves that the compare saw the key at all, the second that no call had it
    // on the other side.
    EXPECT_GT(c.keyFirst ? probeFirst : probeSecond, 0) << "operation " << c.which;
    EXPECT_EQ(0, c.keyFirst ? probeSecond : probeFirst) << "operation " << c.which;
  }
  std::map<int, int *> model;
  for (int &x : v) model[x] = &x;
  checkTree(tree, model);
  avlFree(&tree, nullptr);
}

TEST(AvlTree, ReplaceReleasesTheOldElement) {
  // a and b are equal as keys but have different addresses, so the pointers show which of them the
  // tree holds.
  int a = 5, b = 5, c = 6;
  AvlTree *tree = nullptr;
  avlInit(&tree, 1);
  avlInsert(&tree, compareInts, &a, recordRelease);
  avlInsert(&tree, compareInts, &c, recordRelease);
  released.clear();
  EXPECT_EQ(0, avlInsert(&tree, compareInts, &b, recordRelease));
  EXPECT_EQ(std::vector<void *>{&a}, released);
  EXPECT_EQ(&b, avlFind(&tree, compareInts, &a));
  EXPECT_EQ(2, avlCount(&tree));
  EXPECT_EQ(0, avlInsert(&tree, compareInts, &a, nullptr));  // no release given: none called
  EXPECT_EQ(&a, avlFind(&tree, compareInts, &b));
  avlFree(&tree, nullptr);
}

int visits;
// Returns 1 for the first two elements and 0 for the third; a zero ends the walk.
int stopAtThird(void *) { return ++visits < 3; }
int countVisit(void *) { return ++visits, 1; }
int collect(void *argument, void *element) {
  static_cast<std::vector<int> *>(argument)->push_back(*static_cast<int *>(element));
  return 1;
}

TEST(AvlTree, WalksAndTheEmptyTree) {
  std::vector<int> v = {4, 2, 6, 1, 3, 5, 7};
  AvlTree *tree = nullptr;
  avlInit(&tree, 1);
  int one = 1;
  EXPECT_EQ(0, avlCount(&tree));
  EXPECT_EQ(0, avlDelete(&tree, compareInts, &one, recordRelease));
  EXPECT_EQ(nullptr, avlFind(&tree, compareInts, &one));

  for (int &x : v) avlInsert(&tree, compareInts, &x, nullptr);
  visits = 0;
  // The walk passes the callback's stop on as 0, and the count of 3 shows that no element was
  // visited afterwards.
  EXPECT_EQ(0, avlWalk(&tree, stopAtThird));
  EXPECT_EQ(3, visits);

  std::vector<int> all, left;
  // This walk takes the address of a node link rather than of the tree, so it can start at any
  // subtree. The root is 4, and its left subtree holds 1, 2 and 3.
  EXPECT_EQ(1, avlWalkWithArg(&tree->right, collect, &all));
  EXPECT_EQ(1, avlWalkWithArg(&tree->right->left, collect, &left));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4, 5, 6, 7}), all);
  EXPECT_EQ((std::vector<int>{1, 2, 3}), left);

  for (int x = 1; x <= 7; ++x) EXPECT_EQ(1, avlDelete(&tree, compareInts, &x, nullptr));
  EXPECT_EQ(nullptr, tree->right);
  visits = 0;
  // After the last delete the head node remains with an empty right link; walking it counts as
  // complete, hence 1 with no visits.
  EXPECT_EQ(1, avlWalk(&tree, countVisit));
  EXPECT_EQ(0, visits);
  EXPECT_EQ(0, avlCount(&tree));
  avlFree(&tree, recordRelease);
  EXPECT_EQ(nullptr, tree);
}

}  // namespace
