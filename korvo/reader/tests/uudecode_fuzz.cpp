// libFuzzer target: uudecode's line decoder, the begin line and the offered name over any
// bytes. The decoder never writes more than a count character can announce and never
// reads past the line's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "korvo/reader/transform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so that a read past the NUL shows up under the address sanitizer.
  std::vector<char> line(data, data + size);
  line.push_back('\0');
  std::vector<unsigned char> out(UU_LINE_BYTES);
  const int n = uudecode_line(line.data(), out.data());
  if (n < -1 || n > UU_LINE_BYTES) std::abort();
  if (n > 0 && n != ((static_cast<unsigned char>(line[0]) - 32) & 63)) std::abort();
  std::string name;
  if (uu_begin_name(line.data(), name)) {
    if (name.empty() || name.size() > 63) std::abort();
    const std::string offered = uu_safe_name(name);
    if (offered.find_first_of("/\\") != std::string::npos || offered == "." || offered == "..")
      std::abort();
  }
  return 0;
}
