// A binary search tree of element pointers with caller callbacks, kept AVL-balanced
// when created with balancing on. The tree never owns its elements.
#pragma once
#include <cstddef>
#include <cstdint>

struct AvlNode {
  AvlNode *left;
  AvlNode *right;
  void *element;
  int16_t balance;   // height of right subtree minus height of left subtree
  int8_t balancing;  // the tree's balancing flag
};

// The tree header has the shape of a node: its right link is the root.
using AvlTree = AvlNode;

using AvlCompare = int (*)(const void *a, const void *b);
using AvlRelease = void (*)(void *element);
using AvlVisitor = int (*)(void *element);
using AvlVisitorArg = int (*)(void *argument, void *element);

// Creates an empty tree; balancing 1 keeps it AVL-balanced, 0 keeps the shape
// that insertion order gives.
void avlInit(AvlTree **handle, int balancing);
// compare(key, element): negative goes left, positive right, 0 is the match.
void *avlFind(AvlTree **handle, AvlCompare compare, const void *key);
// compare(element, element in tree). 1 for a new node; 0 when an equal element
// was there: it goes to release (when given) and the new one takes its node.
int avlInsert(AvlTree **handle, AvlCompare compare, void *element, AvlRelease release);
// Fills an empty tree with count elements already in order (each comparing below
// the next) in one pass, without a comparison: the tree gets the shape of least
// height. 1, or 0 (nothing changed) when the tree is not empty.
int avlBuildSorted(AvlTree **handle, void *const *elements, size_t count);
// compare(element in tree, key), the reverse of avlFind: positive goes left.
// 1 when an element was removed (after release), 0 when none matched.
int avlDelete(AvlTree **handle, AvlCompare compare, const void *key, AvlRelease release);
// In order; 1 when every element was visited, 0 when the visitor stopped it.
int avlWalk(AvlTree **handle, AvlVisitor visitor);
// The same walk over the subtree *subtree (for a whole tree: &tree->right).
int avlWalkWithArg(AvlNode **subtree, AvlVisitorArg visitor, void *argument);
int avlCount(AvlTree **handle);
// Releases every element in post-order, frees the nodes and the header, and
// sets *handle to null.
void avlFree(AvlTree **handle, AvlRelease release);
