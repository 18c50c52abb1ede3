// Fuzzes the nodediff command reader and the whole patch engine on a nodelist and a
// nodediff cut from one input; checks that an accepted result closes with ^Z and carries
// the CRC of its bytes after the first line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "nodelist/listcrc.h"
#include "nodelist/nodediff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  size_t chunk = data[0] % 8;  // 0: whole reads
  size_t split = data[1] % (size - 1);
  const char *bytes = reinterpret_cast<const char *>(data + 2);
  size_t n = size - 2;
  split = split > n ? n : split;

  MemorySource list{bytes, split, 0, chunk};
  MemorySource diff{bytes + split, n - split, 0, chunk};
  PieceReader lr(memorySource(&list), 1 + data[0] % 64);
  PieceReader dr(memorySource(&diff), 1 + data[1] % 64);
  MemorySink sink{{}, 0};
  PatchOutcome outcome;
  {
    ListWriter w(memorySink(&sink), 1 + (data[0] >> 3) % 64);
    outcome = applyNodediff(lr, dr, w);
    if (w.flush() != 0) __builtin_trap();
  }
  if (outcome.fault == PatchFault::None) {
    const std::string &out = sink.bytes;
    if (out.empty() || out.back() != '\x1a') __builtin_trap();
    size_t lf = out.find('\n');
    size_t from = lf == std::string::npos ? out.size() - 1 : lf + 1;
    uint16_t crc = 0;
    crc16UpdateBytewise(&crc, out.data() + from, out.size() - 1 - from);
    if (lf != std::string::npos && crc != outcome.crc) __builtin_trap();
    NodelistHeader header{};
    int r = parseNodelistHeader(out.data(), out.size(), &header);
    (void)checkNewList(r, header, outcome.crc, 260);
  } else if (outcome.done < 0 || outcome.done > outcome.count) {
    __builtin_trap();
  }

  // The command reader alone over the whole input.
  MemorySource all{bytes, n, 0, chunk};
  PieceReader ar(memorySource(&all), 1 + data[1] % 64);
  DiffCommand command{};
  for (int i = 0; i < 10000; ++i) {
    DiffRead r = readDiffCommand(ar, &command);
    if (r != kDiffCommand) break;
    if (command.count <= 0 || (command.op != 'A' && command.op != 'C' && command.op != 'D'))
      __builtin_trap();
  }
  return 0;
}
