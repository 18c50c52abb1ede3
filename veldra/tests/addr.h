// An address from its four numbers, for tests that build configuration records in code.
#pragma once
#include <cstdint>

#include "ferronlib/ftnaddr.h"

inline FtnAddr addr(int zone, int net, int node, int point = 0) {
  FtnAddr a{};
  a.zone = static_cast<int16_t>(zone);
  a.net = static_cast<int16_t>(net);
  a.node = static_cast<int16_t>(node);
  a.point = static_cast<int16_t>(point);
  return a;
}
