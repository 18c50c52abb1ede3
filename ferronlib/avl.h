// A binary search tree of element pointers with caller callbacks, kept AVL-balanced
// when created with balancing on. The tree never owns its elements.
#pragma once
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

void avlInit(AvlTree **handle, int balancing);
void *avlFind(AvlTree **handle, AvlCompare compare, const void *key);
int avlInsert(AvlTree **handle, AvlCompare compare, void *element, AvlRelease release);
int avlDelete(AvlTree **handle, AvlCompare compare, const void *key, AvlRelease release);
int avlWalk(AvlTree **handle, AvlVisitor visitor);
int avlWalkWithArg(AvlNode **subtree, AvlVisitorArg visitor, void *argument);
int avlCount(AvlTree **handle);
void avlFree(AvlTree **handle, AvlRelease release);
