// FTN addresses (zone:net/node.point@domain) and their partial parser: only the
// parts the text names are filled, the others keep what the caller preset.
#pragma once
#include <cstddef>
#include <cstdint>

struct FtnAddr {
  int16_t zone;
  int16_t net;
  int16_t node;
  int16_t point;  // 0: no point
  char domain[9];
};

enum : int {
  FTNADDR_ZONE = 0x01,
  FTNADDR_NET = 0x02,
  FTNADDR_NODE = 0x04,
  FTNADDR_POINT = 0x08,
  FTNADDR_DOMAIN = 0x10,
  FTNADDR_ERROR = 0x80,
};

int parseFtnAddrZ(const char *str, FtnAddr *netAddr, int required, const char **end);
int parseFtnAddr(const char *str, FtnAddr *netAddr, size_t length, int required, const char **end);
int read_ftn_long(const char *str, const char **end);
