// Fuzzes the parsers that see text from the network: addresses, gateway names, dates,
// attribute words and template expansion with hostile fields.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "korvo/core/addrtext.h"
#include "korvo/core/attrname.h"
#include "korvo/core/datetext.h"
#include "korvo/core/records.h"
#include "korvo/core/xalloc.h"

// Runs one input through the address, name, date, attribute and template code in turn, looking for
// crashes rather than wrong results.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Runs once per process; later inputs share the same settings.
  static bool ready = (alloc_settings(), true);
  (void)ready;
  // The copy adds the terminating zero that the raw input lacks. Text after an embedded zero is
  // not seen by the parsers.
  const std::string text(reinterpret_cast<const char *>(data), size);
  const char *t = text.c_str();

  AddrRec a = text_to_addr(t);
  addr_to_text(&a);
  addr_to_text_brief(&a);
  AddrRec inet{0, 0, 0, 0, const_cast<char *>(t), ADDR_INTERNET};
  addr_to_text(&inet);
  AddrRec uucp{0, 0, 0, 0, const_cast<char *>(t), ADDR_UUCP};
  addr_to_text(&uucp);
  char *address = nullptr, *name = nullptr;
  split_name_addr(t, &address, &name);
  std::free(address);
  std::free(name);
  std::free(make_uucp_name(t, "Joe"));

  MsgRec m{};
  m.written = static_cast<uint32_t>(parse_msg_date(t));
  text_to_attr(&m, t);
  char words[ATTR_TEXT_SIZE];
  attr_to_text(words, &m, -1, 1);
  m.from = m.to = m.subject = const_cast<char *>(t);
  m.origin = a;
  std::free(expand_attrib_line(&m, &m, 0, t, nullptr, nullptr));
  // Freed last, because m.origin shares this domain during the expansion.
  std::free(a.domain);
  return 0;
}
