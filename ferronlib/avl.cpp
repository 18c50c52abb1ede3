// Binary search tree of element pointers, AVL-balanced when its header says so.
// Every operation runs without recursion: a tree made without balancing can be a
// chain as long as the element count, which would exhaust the stack otherwise.
#include "ferronlib/avl.h"

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "ferronlib/memory.h"

namespace {

// A stack that lives in place for the depths a balanced tree reaches and only
// spills to the heap for deep unbalanced chains.
template <typename T>
class Stack {
 public:
  void push(T v) {
    if (size_ < kInline) {
      inline_[size_] = v;
    } else {
      spill_.push_back(v);
    }
    ++size_;
  }
  T pop() {
    --size_;
    if (size_ < kInline) return inline_[size_];
    T v = spill_.back();
    spill_.pop_back();
    return v;
  }
  T top() const { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr size_t kInline = 64;  // an AVL tree of 2^32 nodes is below 48 high
  T inline_[kInline];
  std::vector<T> spill_;
  size_t size_ = 0;
};

AvlNode *newNode(void *element, int8_t balancing) {
  AvlNode *n = static_cast<AvlNode *>(allocOrDie(sizeof(AvlNode)));
  n->left = nullptr;
  n->right = nullptr;
  n->element = element;
  n->balance = 0;
  n->balancing = balancing;
  return n;
}

void rotateLeft(AvlNode **link) {
  AvlNode *n = *link;
  AvlNode *r = n->right;
  n->right = r->left;
  r->left = n;
  *link = r;
}

void rotateRight(AvlNode **link) {
  AvlNode *n = *link;
  AvlNode *l = n->left;
  n->left = l->right;
  l->right = n;
  *link = l;
}

// Restores the node at link whose balance reached +2 or -2. Returns true when
// the subtree ends one level lower than it was while out of balance; false only
// after a deletion left the child even, where a single rotation keeps the height.
bool rebalance(AvlNode **link) {
  AvlNode *n = *link;
  if (n->balance > 0) {
    AvlNode *r = n->right;
    if (r->balance >= 0) {
      rotateLeft(link);
      if (r->balance == 0) {
        n->balance = 1;
        r->balance = -1;
        return false;
      }
      n->balance = 0;
      r->balance = 0;
      return true;
    }
    AvlNode *rl = r->left;
    rotateRight(&n->right);
    rotateLeft(link);
    n->balance = rl->balance > 0 ? -1 : 0;
    r->balance = rl->balance < 0 ? 1 : 0;
    rl->balance = 0;
    return true;
  }
  AvlNode *l = n->left;
  if (l->balance <= 0) {
    rotateRight(link);
    if (l->balance == 0) {
      n->balance = -1;
      l->balance = 1;
      return false;
    }
    n->balance = 0;
    l->balance = 0;
    return true;
  }
  AvlNode *lr = l->right;
  rotateLeft(&n->left);
  rotateRight(link);
  n->balance = lr->balance < 0 ? 1 : 0;
  l->balance = lr->balance > 0 ? -1 : 0;
  lr->balance = 0;
  return true;
}

// Walks back up after the subtree at child grew by one level.
void balanceAfterGrowth(Stack<AvlNode **> &path, AvlNode **child) {
  while (!path.empty()) {
    AvlNode **link = path.pop();
    AvlNode *n = *link;
    n->balance += child == &n->left ? -1 : 1;
    if (n->balance == 0) return;
    if (n->balance == 2 || n->balance == -2) {
      rebalance(link);
      return;
    }
    child = link;
  }
}

// Walks back up after the subtree at child lost one level.
void balanceAfterShrink(Stack<AvlNode **> &path, AvlNode **child) {
  while (!path.empty()) {
    AvlNode **link = path.pop();
    AvlNode *n = *link;
    n->balance += child == &n->left ? 1 : -1;
    if (n->balance == 1 || n->balance == -1) return;
    if ((n->balance == 2 || n->balance == -2) && !rebalance(link)) return;
    child = link;
  }
}

template <typename Visit>
int walkInOrder(AvlNode *root, Visit visit) {
  Stack<AvlNode *> stack;
  AvlNode *n = root;
  while (n || !stack.empty()) {
    for (; n; n = n->left) stack.push(n);
    n = stack.pop();
    if (!visit(n->element)) return 0;
    n = n->right;
  }
  return 1;
}

}  // namespace

void avlInit(AvlTree **handle, int balancing) {
  *handle = newNode(nullptr, static_cast<int8_t>(balancing));
}

void *avlFind(AvlTree **handle, AvlCompare compare, const void *key) {
  if (!handle || !*handle) return nullptr;
  for (AvlNode *n = (*handle)->right; n;) {
    const int c = compare(key, n->element);
    if (c == 0) return n->element;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

int avlInsert(AvlTree **handle, AvlCompare compare, void *element, AvlRelease release) {
  if (!handle || !*handle) return 0;
  AvlTree *tree = *handle;
  Stack<AvlNode **> path;
  AvlNode **link = &tree->right;
  while (*link) {
    AvlNode *n = *link;
    const int c = compare(element, n->element);
    if (c == 0) {
      if (release) release(n->element);
      n->element = element;
      return 0;
    }
    path.push(link);
    link = c < 0 ? &n->left : &n->right;
  }
  *link = newNode(element, tree->balancing);
  if (tree->balancing) balanceAfterGrowth(path, link);
  return 1;
}

namespace {

// The subtree of elements[lo, hi) rooted at their middle element; its height. The
// recursion goes only as deep as the tree gets high.
int buildSubtree(AvlNode **link, void *const *elements, size_t lo, size_t hi, int8_t balancing) {
  if (lo == hi) {
    *link = nullptr;
    return 0;
  }
  const size_t mid = lo + (hi - lo) / 2;
  AvlNode *n = newNode(elements[mid], balancing);
  const int left = buildSubtree(&n->left, elements, lo, mid, balancing);
  const int right = buildSubtree(&n->right, elements, mid + 1, hi, balancing);
  n->balance = static_cast<int16_t>(balancing ? right - left : 0);
  *link = n;
  return 1 + (left > right ? left : right);
}

}  // namespace

int avlBuildSorted(AvlTree **handle, void *const *elements, size_t count) {
  if (!handle || !*handle || (*handle)->right) return 0;
  buildSubtree(&(*handle)->right, elements, 0, count, (*handle)->balancing);
  return 1;
}

int avlDelete(AvlTree **handle, AvlCompare compare, const void *key, AvlRelease release) {
  if (!handle || !*handle) return 0;
  AvlTree *tree = *handle;
  Stack<AvlNode **> path;
  AvlNode **link = &tree->right;
  for (;;) {
    AvlNode *n = *link;
    if (!n) return 0;
    const int c = compare(n->element, key);
    if (c == 0) break;
    path.push(link);
    link = c > 0 ? &n->left : &n->right;
  }
  AvlNode *victim = *link;
  if (release) release(victim->element);
  AvlNode **shrunk;
  if (victim->left && victim->right) {
    // The in-order predecessor gives up its element and its node instead.
    path.push(link);
    AvlNode **pred = &victim->left;
    while ((*pred)->right) {
      path.push(pred);
      pred = &(*pred)->right;
    }
    AvlNode *p = *pred;
    victim->element = p->element;
    *pred = p->left;
    std::free(p);
    shrunk = pred;
  } else {
    *link = victim->left ? victim->left : victim->right;
    std::free(victim);
    shrunk = link;
  }
  // Without balancing every balance stays 0 and the chain keeps its order.
  if (tree->balancing) balanceAfterShrink(path, shrunk);
  return 1;
}

int avlWalk(AvlTree **handle, AvlVisitor visitor) {
  if (!handle || !*handle) return 1;
  return walkInOrder((*handle)->right, [visitor](void *e) { return visitor(e) != 0; });
}

int avlWalkWithArg(AvlNode **subtree, AvlVisitorArg visitor, void *argument) {
  if (!subtree) return 1;
  return walkInOrder(*subtree,
                     [visitor, argument](void *e) { return visitor(argument, e) != 0; });
}

int avlCount(AvlTree **handle) {
  if (!handle || !*handle) return 0;
  int count = 0;
  walkInOrder((*handle)->right, [&count](void *) {
    ++count;
    return true;
  });
  return count;
}

void avlFree(AvlTree **handle, AvlRelease release) {
  if (!handle || !*handle) return;
  // Post-order without recursion: a node is released once both of its links
  // have been cut, which happens only after its subtrees are gone.
  Stack<AvlNode *> stack;
  if ((*handle)->right) stack.push((*handle)->right);
  while (!stack.empty()) {
    AvlNode *n = stack.top();
    if (AvlNode *l = n->left) {
      n->left = nullptr;
      stack.push(l);
    } else if (AvlNode *r = n->right) {
      n->right = nullptr;
      stack.push(r);
    } else {
      stack.pop();
      if (release) release(n->element);
      std::free(n);
    }
  }
  std::free(*handle);
  *handle = nullptr;
}
