// fecfg2vld: reads a whole FastEcho 1.46 fastecho.cfg, then writes it as Veldra
// configuration text for the family's tosser.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "converters/fecfg146.h"
#include "converters/vldwrite.h"
#include "ferronlib/dospath.h"
#include "ferronlib/genverst.h"
#include "ferronlib/ioutil.h"
#include "ferronlib/replace.h"

namespace {

enum : int { ST_OK = 0, ST_USAGE = 1, ST_NO_INPUT = 2, ST_NO_OUTPUT = 3 };

int usage(const char *argv0) {
  char *banner = GenVersionStr("fecfg2vld", 1, 9, 0, 1, "2023-02-24");
  std::fprintf(stderr, "%s\n", banner);
  std::free(banner);
  std::fprintf(stderr, "\nUsage:\n\t%s [path]fastecho.cfg [output file]\n", baseNameAny(argv0 ? argv0 : ""));
  return ST_USAGE;
}

// The output holds the links' passwords. It is written to a private file beside its place
// and renamed over it when complete, so that a failed run leaves an older file whole.
// Something that is not a plain file (a device, a pipe) is written in place instead.
int writeOutput(const Fe146Setup &setup, const char *outName) {
  ReplacementFile out;
  if (!out.open(skipDrive(outName), kSecretFileMode, REPLACE_DEVICES_IN_PLACE) || !out.stream()) {
    std::fprintf(stderr, "\nCan't open %s file\n", outName);
    return ST_NO_OUTPUT;
  }
  std::printf("Writing %s. Please manually check this file!\n", outName);
  std::fflush(stdout);
  writeVeldraConfig(out.stream(), setup, outName);
  if (!out.commit()) {
    std::fprintf(stderr, "\nCan't write %s file\n", outName);
    return ST_NO_OUTPUT;
  }
  return ST_OK;
}

}  // namespace

// The whole run: reading first, then writing; the result is the exit status.
int parseFEconfig(int argc, char **argv) {
  if (argc < 2) return usage(argc > 0 ? argv[0] : nullptr);
  const char *inName = argv[1];
  const char *outName = argc > 2 ? argv[2] : "qtx_temp.cfg";

  FILE *in = std::fopen(skipDrive(inName), "rb");
  if (!in) {
    std::fprintf(stderr, "\nCan't open %s file.\n", inName);
    return ST_NO_INPUT;
  }
  int rc;
  try {
    Fe146Setup setup;
    std::string message;
    rc = readFe146Setup(in, inName, &setup, &message);
    std::fclose(in);
    in = nullptr;
    if (rc != FE_READ_OK) {
      std::fputs(message.c_str(), stderr);
      return rc;
    }
    rc = writeOutput(setup, outName);
  } catch (const std::bad_alloc &) {
    if (in) std::fclose(in);
    std::fputs("No memory!\n", stderr);
    rc = FE_READ_NOMEM;
  }
  return rc;
}

int main(int argc, char **argv) { return parseFEconfig(argc, argv); }
