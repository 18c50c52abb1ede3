// The event ring both builds keep: a read index (head) and a write index (tail), empty when
// they meet, full when one slot is left, so it holds one event less than its slots. An event
// that arrives while it is full is dropped.
#pragma once
#include "korvo/platform/platform.h"

template <int Slots>
class EventRing {
 public:
  bool empty() const { return head_ == tail_; }
  bool full() const { return (tail_ + 1) % Slots == head_; }
  void put(int code, int x, int y, int kind) {
    if (full()) return;
    slots_[tail_] = EventRecord{x, y, kind, code, 0};
    tail_ = (tail_ + 1) % Slots;
  }
  // The event at head, removed, with zone 0; the ring must not be empty.
  int take(EventRecord *ev) {
    *ev = slots_[head_];
    ev->zone = 0;
    head_ = (head_ + 1) % Slots;
    return ev->code;
  }
  void flush() { tail_ = head_; }

 private:
  EventRecord slots_[Slots] = {};
  int head_ = 0, tail_ = 0;
};
