// Command-line option parsing and the reader's option table.
#include "korvo/core/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

ReaderOptions reader_options;

// The order matters because match takes the first name that begins the argument: "hc" and "hi"
// must precede "h", or "-hc" would show as usage. Matching is case-sensitive, hence the paired
// rows. An OPT_TEXT target must hold OPTION_TEXT_SIZE characters.
const OptionEntry reader_option_table[] = {
    {"?", OPT_FLAG, &reader_options.usage},
    {"i", OPT_FLAG, &reader_options.dump_settings},
    {"I", OPT_FLAG, &reader_options.dump_settings},
    {"hc", OPT_FLAG, &reader_options.help_compile},
    {"HC", OPT_FLAG, &reader_options.help_compile},
    {"hi", OPT_FLAG, &reader_options.help_decompile},
    {"HI", OPT_FLAG, &reader_options.help_decompile},
    {"h", OPT_FLAG, &reader_options.usage},
    {"H", OPT_FLAG, &reader_options.usage},
    {"k", OPT_FLAG, &reader_options.key_display},
    {"K", OPT_FLAG, &reader_options.key_display},
    {"c", OPT_TEXT, reader_options.config_file},
    {"C", OPT_TEXT, reader_options.config_file},
    {"a", OPT_TEXT, reader_options.area_file},
    {"A", OPT_TEXT, reader_options.area_file},
    {nullptr, OPT_FLAG, nullptr},
};

namespace {

const OptionEntry *match(const OptionEntry *table, const char *name) {
  for (const OptionEntry *e = table; e->name; e++)
    if (std::strncmp(name, e->name, std::strlen(e->name)) == 0) return e;
  return nullptr;
}

// false when the value is out of the target's range.
bool store_number(const OptionEntry &e, const char *value) {
  // strtol sets errno only on failure, so an older ERANGE would otherwise be taken for this
  // value's. Text without digits gives 0, and "12x" gives 12.
  errno = 0;
  const long n = std::strtol(value, nullptr, 10);
  if (errno == ERANGE) return false;
  if (e.kind == OPT_LONG) {
    *static_cast<long *>(e.target) = n;
    return true;
  }
  // long can be wider than int, so a value that fits the one is checked again before it is
  // narrowed.
  if (n < INT_MIN || n > INT_MAX) return false;
  *static_cast<int *>(e.target) = static_cast<int>(n);
  return true;
}

}  // namespace

// Returns the index of the first argument that is not an option, or of a number out of range, and
// argc when all were used up.
int parse_options(int argc, char **argv, const OptionEntry *table) {
  int i = 1;
  for (; i < argc; i++) {
    const char *arg = argv[i];
    // "/" starts a path on this system, never an option.
    if (arg[0] != '-') return i;
    const OptionEntry *e = match(table, arg + 1);
    // Unknown options are skipped without a report.
    if (!e) continue;
    // The value is the rest of the same argument: "-cmy.cfg" gives "my.cfg", and the next argument
    // is not consulted.
    const char *value = arg + 1 + std::strlen(e->name);
    switch (e->kind) {
      case OPT_FLAG:
        *static_cast<int *>(e->target) = 1;
        break;
      case OPT_TEXT: {
        char *target = static_cast<char *>(e->target);
        std::strncpy(target, value, OPTION_TEXT_SIZE - 1);
        // strncpy leaves no terminator when the value fills the room, so it is set here; longer
        // values are cut.
        target[OPTION_TEXT_SIZE - 1] = '\0';
        break;
      }
      case OPT_INT:
      case OPT_LONG:
        if (!store_number(*e, value)) return i;
        break;
    }
  }
  return i;
}
