// The margin and path helpers of composing.
#include "korvo/msg/msgtext.h"

#include <algorithm>

#include "korvo/core/records.h"
#include "korvo/msg/msgdrv.h"

int editor_margin() {
  const int set = reader_switches ? reader_switches->word[SW_EDIT_MARGIN] : 0;
  if (set > 0) return set;
  const int right = reader_switches ? reader_switches->word[SW_RIGHT] : display_width - 1;
  return std::max(1, std::min(right, display_width - 1));
}

std::string host_path(const std::string &name) {
  const bool drive = name.size() >= 2 && name[1] == ':' &&
                     ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  return drive ? name.substr(2) : name;
}
