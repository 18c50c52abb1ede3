// routix benchmarks: the hub scan over generated nodelists and the table steps over generated
// route sets, each at two sizes, to show that both grow roughly linearly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "nodelist/routix/routix.h"

namespace {

std::string nodelist(int nets) {
  std::string s = ";A generated nodelist\n";
  const std::string tail = ",Some_Place_Name,Sysop_Name_Here,7-000-0000000,33600,CM,XA,IBN,INA:host.example.org";
  s.append("Zone,2").append(tail).append("\n");
  for (int net = 100; net < 100 + nets; ++net) {
    s.append("Host,").append(std::to_string(net)).append(tail).append("\n");
    for (int hub = 100; hub <= 500; hub += 100) {
      s.append("Hub,").append(std::to_string(hub)).append(tail).append("\n");
      for (int n = 1; n <= 40; ++n) s.append(",").append(std::to_string(hub + n)).append(tail).append("\n");
    }
  }
  return s;
}

FILE *sink() {
  static FILE *f = std::fopen("/dev/null", "w");
  return f;
}

void BM_HubScan(benchmark::State &state) {
  std::string list = nodelist(static_cast<int>(state.range(0)));
  list += "\x1a";
  for (auto _ : state) {
    routix::Routix r;
    r.err = sink();
    r.own.push_back({2, 5020, 10});
    r.maxRoutes = 1 << 20;
    // As the Trunkway keyword reads it: text mode first, then the scan.
    routix::scanNodelist(r, routix::textMode(list), 'Z', 2, 110);
    benchmark::DoNotOptimize(r.routes.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list.size()));
}
// 170 nets are about 3 MB (35,000 lines), 17 nets a tenth of that.
BENCHMARK(BM_HubScan)->Arg(17)->Arg(170)->Unit(benchmark::kMillisecond);

// routes nodes in nets of 50, one net rule per net, zone rules and World; then adjusts,
// minimises and writes them.
void BM_TableSteps(benchmark::State &state) {
  const int routes = static_cast<int>(state.range(0));
  std::string text;
  text += "2:5020/1 World\n";
  for (int i = 0; i < routes / 50; ++i) {
    int net = 1000 + i, link = i % 40 + 2;
    text.append("2:5020/").append(std::to_string(link)).append(" 2:").append(std::to_string(net)).append("/All");
    for (int n = 1; n < 50; ++n) text.append(" ").append(std::to_string(n));
    text += "\n";
  }
  for (auto _ : state) {
    routix::Routix r;
    r.err = sink();
    r.maxRoutes = 1 << 20;
    r.routeType = routix::RT_SQUISH;
    r.own.push_back({2, 5020, 10});
    r.haveDest = true;
    for (int l = 1; l <= 41; ++l) {
      routix::RouteLink link;
      link.flavour = routix::FL_CRASH;
      link.zone = 2;
      link.net = 5020;
      link.node = static_cast<int16_t>(l);
      routix::appendLink(r, link);
      routix::appendRoute(r, {2, 5020, static_cast<int16_t>(l)}, routix::VIA_NONE, 0);
    }
    routix::handleRouteText(r, text);
    routix::adjustRoutes(r);
    routix::writeRouting(r, 0);
    benchmark::DoNotOptimize(r.out.size());
  }
  state.SetItemsProcessed(state.iterations() * routes);
}
BENCHMARK(BM_TableSteps)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
