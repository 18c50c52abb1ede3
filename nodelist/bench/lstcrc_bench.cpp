// Speed of the nodelist CRC: crcOfListBody over a 100 MB list on disk beside a plain read
// of the same file in the same blocks (what the CRC pass should stay close to), and
// crc16Update on data in memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "nodelist/nlcheck.h"
#include "nodelist/listcrc.h"

namespace {

constexpr size_t kListBytes = 100u << 20;

// One generated list for the whole run, removed at exit.
struct BigList {
  std::string path;
  BigList() {
    char tmpl[] = "/tmp/lstcrc_bench.XXXXXX";
    int fd = ::mkstemp(tmpl);
    if (fd < 0) std::abort();
    path = tmpl;
    std::string line = ",1234,Station_Name,Some_City,Sysop_Name,7-095-123-4567,33600,CM,XA,V34\r\n";
    std::string block;
    while (block.size() < (1u << 20)) block += line;
    block.resize(1u << 20);
    for (size_t done = 0; done < kListBytes; done += block.size())
      if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
        std::abort();
    ::close(fd);
  }
  ~BigList() { ::unlink(path.c_str()); }
};

const BigList &bigList() {
  static BigList list;
  return list;
}

void BM_CrcOfListBody(benchmark::State &state) {
  const std::string &path = bigList().path;
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    PieceReader reader(fdSource(&fd), kListBodyBlock);
    benchmark::DoNotOptimize(crcOfListBody(reader));
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kListBytes));
}
BENCHMARK(BM_CrcOfListBody)->Unit(benchmark::kMillisecond);

// The same file read in the same blocks without the CRC: the floor the CRC pass sits on.
void BM_ReadOnly(benchmark::State &state) {
  const std::string &path = bigList().path;
  std::vector<char> buf(kListBodyBlock);
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_RDONLY);
    while (::read(fd, buf.data(), buf.size()) > 0) benchmark::ClobberMemory();
    ::close(fd);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kListBytes));
}
BENCHMARK(BM_ReadOnly)->Unit(benchmark::kMillisecond);

void BM_Crc16Update(benchmark::State &state) {
  std::vector<char> data(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31);
  for (auto _ : state) {
    uint16_t crc = 0;
    crc16Update(&crc, data.data(), data.size());
    benchmark::DoNotOptimize(crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc16Update)->Arg(80)->Arg(32768)->Arg(1 << 20);

}  // namespace
