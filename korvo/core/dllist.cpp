// The doubly linked list of untyped pointers.
#include "korvo/core/dllist.h"

#include <cstdlib>
#include <utility>

// Zeroed memory is already a valid empty list: both ends null and a count of 0. On a shortage the
// caller gets the null itself.
DlList *dl_new() { return static_cast<DlList *>(std::calloc(1, sizeof(DlList))); }

void dl_free(DlList *head) {
  if (!head) return;
  if (head->count != 0) {
    DlNode *node = head->first;
    while (node) {
      // The successor is read before the node is freed, since the link lives inside the node. The
      // data pointers are left alone.
      DlNode *next = node->next;
      std::free(node);
      node = next;
    }
  }
  std::free(head);
}

DlNode *dl_node(void *data) {
  DlNode *node = static_cast<DlNode *>(std::calloc(1, sizeof(DlNode)));
  if (node) node->data = data;
  return node;
}

void dl_free_node(DlNode *node) { std::free(node); }

void dl_append(DlList *head, DlNode *node) {
  if (!head || !node) return;
  // Both links are overwritten, so a node still linked in some list must be unlinked before it is
  // appended here.
  node->next = nullptr;
  node->previous = head->last;
  if (head->last)
    head->last->next = node;
  else
    head->first = node;
  head->last = node;
  head->count++;
}

// The neighbours are joined past the node. A missing neighbour means the node stood at that end,
// so the head's own pointer moves instead.
int32_t dl_unlink(DlList *head, DlNode *node) {
  if (!head) return 0;
  if (!node) return head->count;
  if (node->previous)
    node->previous->next = node->next;
  else if (head->first == node)
    head->first = node->next;
  if (node->next)
    node->next->previous = node->previous;
  else if (head->last == node)
    head->last = node->previous;
  // The node comes out with null links, ready for another dl_append. A loop that unlinks while
  // walking must fetch dl_next first.
  node->previous = node->next = nullptr;
  return --head->count;
}

DlNode *dl_first(const DlList *head) { return head ? head->first : nullptr; }
DlNode *dl_last(const DlList *head) { return head ? head->last : nullptr; }
DlNode *dl_prev(const DlNode *node) { return node ? node->previous : nullptr; }
DlNode *dl_next(const DlNode *node) { return node ? node->next : nullptr; }
void *dl_data(const DlNode *node) { return node ? node->data : nullptr; }
void *dl_get_data(const DlNode *node) { return dl_data(node); }

void dl_set_data(DlNode *node, void *data) {
  if (node) node->data = data;
}

// Reads the count directly, so head must not be null here, unlike in dl_first or dl_last.
int dl_is_empty(const DlList *head) { return head->count == 0 ? 1 : 0; }

DlNode *dl_find(const DlList *head, const void *key, DlCompare compare) {
  if (!head || head->count == 0) return nullptr;
  // Only a result of 0 matters, so compare need not define an order.
  for (DlNode *node = head->first; node; node = node->next)
    if (compare(node->data, key) == 0) return node;
  return nullptr;
}

int dl_compare(const DlNode *a, const DlNode *b, DlCompare compare) {
  return compare(dl_data(a), dl_data(b));
}

void dl_swap(DlList *a, DlList *b) {
  if (!a || !b) return;
  std::swap(a->first, b->first);
  std::swap(a->last, b->last);
}

void dl_swap(DlNode *a, DlNode *b) {
  if (!a || !b) return;
  std::swap(a->previous, b->previous);
  std::swap(a->next, b->next);
}
