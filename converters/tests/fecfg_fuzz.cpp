// libFuzzer target: any bytes as a fastecho.cfg through the reader and, when it
// accepts them, through the Veldra writer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "converters/fecfg146.h"
#include "converters/vldwrite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  FILE *in = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  if (!in) return 0;
  Fe146Setup setup;
  std::string message;
  int rc = readFe146Setup(in, "fuzz.cfg", &setup, &message);
  std::fclose(in);
  if (rc != FE_READ_OK) {
    if (message.empty()) std::abort();  // a failure always explains itself
    return 0;
  }
  char *text = nullptr;
  size_t length = 0;
  FILE *out = open_memstream(&text, &length);
  if (!out) return 0;
  writeVeldraConfig(out, setup, "fuzz.out");
  std::fclose(out);
  // Text fields never bring a control character into the output.
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) std::abort();
  }
  std::free(text);
  return 0;
}
