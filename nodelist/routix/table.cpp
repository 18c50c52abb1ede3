// routix route table: lookups, rerouting, the three adjusting steps with loop breaking, and
// minimising.
#include "nodelist/routix/routix.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <memory>

namespace routix {

uint64_t addrKey(int16_t zone, int16_t net, int16_t node) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(zone)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(net)) << 16) | static_cast<uint16_t>(node);
}

int addrLevel(const Addr &a) {
  if (a.zone == -1) return 3;
  if (a.net == -1) return 2;
  if (a.node == -1) return 1;
  return 0;
}

std::string addrText(const Addr &a) {
  if (a.zone == -1 && a.net == -1 && a.node == -1) return "World";
  auto part = [](int16_t v) { return v == -1 ? std::string("All") : std::to_string(v); };
  return part(a.zone) + ":" + part(a.net) + "/" + part(a.node);
}

void message(Routix &r, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(r.err, fmt, ap);
  va_end(ap);
}

bool isOwn(const Routix &r, const Addr &a) {
  return std::find(r.own.begin(), r.own.end(), a) != r.own.end();
}

int findLink(const Routix &r, const Addr &a) {
  auto it = r.linkIndex.find(addrKey(a));
  return it == r.linkIndex.end() ? -1 : it->second;
}

int findRoute(const Routix &r, const Addr &a) {
  auto it = r.routeIndex.find(addrKey(a));
  return it == r.routeIndex.end() ? -1 : it->second;
}

bool isLinkEntry(const Routix &r, int idx) { return findLink(r, entryAddr(r.routes[idx])) >= 0; }

int appendRoute(Routix &r, const Addr &a, int16_t via, uint16_t flag) {
  if (r.routes.size() >= r.maxRoutes) return -1;
  RouteEntry e;
  e.via = via;
  e.flag = flag;
  e.zone = a.zone;
  e.net = a.net;
  e.node = a.node;
  int idx = static_cast<int>(r.routes.size());
  r.routes.push_back(e);
  r.routeIndex.emplace(addrKey(a), idx);
  return idx;
}

int findOrAppendHolder(Routix &r, const Addr &a) {
  int idx = findRoute(r, a);
  return idx >= 0 ? idx : appendRoute(r, a, VIA_NONE, 1);
}

int appendLink(Routix &r, const RouteLink &l) {
  if (r.links.size() >= r.maxLinks) return -1;
  int idx = static_cast<int>(r.links.size());
  r.links.push_back(l);
  r.linkIndex.emplace(addrKey(l.zone, l.net, l.node), idx);
  return idx;
}

int rerouteVia(Routix &r, int n, const Addr &target) {
  if (isOwn(r, target)) return 1;
  int idx = findRoute(r, target);
  if (idx >= 0) {
    if (idx == n) return 1;
    RouteEntry &e = r.routes[idx];
    if (e.via != VIA_NONE && e.via != n) message(r, "\nRerouting for %s.", addrText(target).c_str());
    e.via = static_cast<int16_t>(n);
    e.flag = 0;
    return 1;
  }
  if (n == VIA_NONE) return 1;
  return appendRoute(r, target, static_cast<int16_t>(n), 0) >= 0;
}

namespace {

// Normalising wildcards can make two entries share an address; lookups then need all of them.
using Buckets = std::unordered_map<uint64_t, std::vector<int>>;

Buckets bucketRoutes(const Routix &r) {
  Buckets b;
  b.reserve(r.routes.size());
  for (size_t i = 0; i < r.routes.size(); ++i)
    b[addrKey(entryAddr(r.routes[i]))].push_back(static_cast<int>(i));
  return b;
}

void rebuildRouteIndex(Routix &r) {
  r.routeIndex.clear();
  for (size_t i = 0; i < r.routes.size(); ++i)
    r.routeIndex.emplace(addrKey(entryAddr(r.routes[i])), static_cast<int>(i));
}

bool chainHolds(const Routix &r, int start, int idx) {
  // The first nine links of the winner's chain: its via and the eight after it.
  int v = start;
  for (int k = 0; k < 9 && v >= 0; ++k) {
    if (v == idx) return true;
    v = r.routes[v].via;
  }
  return false;
}

}  // namespace

void adjustStep1(Routix &r) {
  // Normal form first, so that the candidates of every entry can be looked up by address: a
  // covering rule is the address itself, its net rule, its zone rule or World.
  for (RouteEntry &e : r.routes) {
    if (e.zone == -1) e.net = e.node = -1;
    if (e.net == -1) e.node = -1;
  }
  rebuildRouteIndex(r);
  Buckets buckets = bucketRoutes(r);
  for (size_t i = 0; i < r.routes.size(); ++i) {
    RouteEntry &e = r.routes[i];
    int idx = static_cast<int>(i);
    if (e.via != VIA_NONE || isLinkEntry(r, idx) || isOwn(r, entryAddr(e))) continue;
    // Candidates in falling score: 222 exact, 122 net rule, 112 zone rule, 111 World.
    const Addr tries[4] = {entryAddr(e), {e.zone, e.net, -1}, {e.zone, -1, -1}, {-1, -1, -1}};
    int winner = -1;
    for (int t = addrLevel(entryAddr(e)); t < 4 && winner < 0; ++t) {
      auto it = buckets.find(addrKey(tries[t]));
      if (it == buckets.end()) continue;
      for (int c : it->second) {
        if (r.routes[c].via != VIA_NONE) {
          winner = c;
          break;
        }
      }
    }
    if (winner < 0 || winner == idx) continue;
    if (chainHolds(r, r.routes[winner].via, idx)) continue;
    e.via = static_cast<int16_t>(winner);
  }
}

void adjustStep2(Routix &r) {
  for (size_t i = 0; i < r.routes.size(); ++i) {
    const RouteEntry &e = r.routes[i];
    if (e.via < 0 || !isOwn(r, entryAddr(r.routes[e.via]))) continue;
    Addr a = entryAddr(e);
    if (findLink(r, a) >= 0) continue;
    RouteLink l;
    l.flavour = r.defaultFlavour;
    l.zone = a.zone;
    l.net = a.net;
    l.node = a.node;
    if (appendLink(r, l) < 0) continue;  // a full link table leaves the entry a plain route
    message(r, "\n%s is routed via us, but missing in \"Link\" definitions.\n 'DefaultFlavor' assumed.",
            addrText(a).c_str());
  }
}

void adjustStep3(Routix &r) {
  const size_t bound = r.routes.size() + 1;
  for (size_t i = 0; i < r.routes.size(); ++i) {
    RouteEntry &e = r.routes[i];
    if (e.via < 0) continue;
    Addr self = entryAddr(e);
    int v = e.via;
    // A chain can run into a cycle that does not pass through this entry; the walk is bounded
    // by the table size and such an entry counts as looped, like one whose chain comes back.
    size_t steps = 0;
    while (r.routes[v].via >= 0 && !(isLinkEntry(r, v) && r.routes[v].node != -1)) {
      e.via = r.routes[v].via;
      int w = e.via;
      if (entryAddr(r.routes[w]) == self || ++steps > bound) {
        message(r, "\nRouteLoop detected for %s. Try to route by default", addrText(self).c_str());
        e.via = VIA_NONE;
        break;
      }
      if (r.routes[w].via < 0) break;
      v = w;
    }
  }
}

int compareRouteEntries(const RouteEntry &a, const RouteEntry &b) {
  auto cmp = [](int16_t x, int16_t y) {
    uint16_t ux = static_cast<uint16_t>(x), uy = static_cast<uint16_t>(y);
    return ux < uy ? -1 : ux > uy ? 1 : 0;
  };
  if (int c = cmp(a.zone, b.zone)) return c;
  if (int c = cmp(a.net, b.net)) return c;
  return cmp(a.node, b.node);
}

void minimiseRoutes(Routix &r) {
  size_t rows = 0;
  for (const RouteEntry &e : r.routes)
    if (e.zone == -1 || e.net == -1 || e.node == -1) ++rows;
  // The work table is the one allocation of this step: without it the table is written as
  // it stands, unminimised.
  std::unique_ptr<RouteEntry, void (*)(void *)> table(
      static_cast<RouteEntry *>(r.allocWork(std::max<size_t>(rows, 1) * sizeof(RouteEntry))), std::free);
  if (!table) {
    message(r, "\nUnable to minimize tree - out of memory");
    return;
  }
  RouteEntry *work = table.get(), *workEnd = work;
  for (const RouteEntry &e : r.routes)
    if (e.zone == -1 || e.net == -1 || e.node == -1) *workEnd++ = e;
  // Stable, so that rows of one address keep table order.
  std::stable_sort(work, workEnd,
                   [](const RouteEntry &a, const RouteEntry &b) { return compareRouteEntries(a, b) < 0; });
  auto firstRow = [&](const Addr &a) -> const RouteEntry * {
    RouteEntry key;
    key.zone = a.zone;
    key.net = a.net;
    key.node = a.node;
    const RouteEntry *it = std::lower_bound(work, workEnd, key, [](const RouteEntry &x, const RouteEntry &y) {
      return compareRouteEntries(x, y) < 0;
    });
    return (it != workEnd && compareRouteEntries(*it, key) == 0) ? it : nullptr;
  };
  for (size_t i = 0; i < r.routes.size(); ++i) {
    RouteEntry &e = r.routes[i];
    if (e.via < 0) continue;
    Addr a = entryAddr(e);
    // In unsigned order the first covering row is the most specific rule that is not the
    // address itself: the net rule, then the zone rule, then World.
    const Addr tries[3] = {{a.zone, a.net, -1}, {a.zone, -1, -1}, {-1, -1, -1}};
    const RouteEntry *row = nullptr;
    for (const Addr &t : tries) {
      if (t == a || (t.zone != -1 && a.zone == -1) || (t.net != -1 && a.net == -1)) continue;
      if ((row = firstRow(t))) break;
    }
    if (row && row->via == e.via && !isLinkEntry(r, static_cast<int>(i))) e.via = VIA_REMOVED;
  }
}

void adjustRoutes(Routix &r) {
  adjustStep1(r);
  adjustStep2(r);
  adjustStep3(r);
  if (r.minimize != 0) minimiseRoutes(r);
}

}  // namespace routix
