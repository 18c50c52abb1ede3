// Fuzz target: any bytes as a stored *.MSG file, read through read_message with every
// control line, trailer and gateway rule in play.
#include <cstddef>
#include <cstdint>
#include <string>

#include "korvo/msg/msgdrv.h"
#include "korvo/msg/readmsg.h"
#include "korvo/msg/tests/msgdrv_fixture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static TempDir dir;
  static AreaRec *area = nullptr;
  if (!area) area = setup_area(BASE_MSG, AREA_ECHO | AREA_GATE_U, dir.path());
  spit(dir.path("2.msg"), std::string(190, 'h') + std::string(reinterpret_cast<const char *>(data), size));
  fido_msg_driver.scan_area(area);
  reader_switches->word[SW_SHOW_NOTES] = size & 1;
  if (MsgRec *m = read_message(1)) release_message(m);
  return 0;
}
