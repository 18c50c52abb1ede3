// A minimal doubly linked list of untyped data pointers (the message list's marks).
// The list never owns its data; heads and nodes come from the C allocator and their
// creation reports a shortage by null.
#pragma once
#include <cstdint>

struct DlNode {
  DlNode *previous;
  DlNode *next;
  void *data;
};

struct DlList {
  DlNode *first;
  DlNode *last;
  int32_t count;
};

using DlCompare = int (*)(const void *a, const void *b);

DlList *dl_new();
void dl_free(DlList *head);
DlNode *dl_node(void *data);
void dl_free_node(DlNode *node);
void dl_append(DlList *head, DlNode *node);
// The node must be linked in head; it is not freed. Returns the new count.
int32_t dl_unlink(DlList *head, DlNode *node);
DlNode *dl_first(const DlList *head);
DlNode *dl_last(const DlList *head);
DlNode *dl_prev(const DlNode *node);
DlNode *dl_next(const DlNode *node);
void *dl_data(const DlNode *node);
void *dl_get_data(const DlNode *node);
void dl_set_data(DlNode *node, void *data);
int dl_is_empty(const DlList *head);
// First node whose data compares 0 with key (compare(data, key)).
DlNode *dl_find(const DlList *head, const void *key, DlCompare compare);
int dl_compare(const DlNode *a, const DlNode *b, DlCompare compare);
// Exchanges the two link words: first and last of two heads, previous and next of two
// nodes. Counts and data stay where they are.
void dl_swap(DlList *a, DlList *b);
void dl_swap(DlNode *a, DlNode *b);
