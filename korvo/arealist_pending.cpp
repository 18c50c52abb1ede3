// Stand-ins for the FastEcho, GEcho and Veldra area-list readers until they are built.
#include <cstdio>

#include "korvo/arealist.h"

int read_fastecho_cfg(const char *) {
  std::printf("\r\aAreaFile: FastEcho area lists are not read by this build.\n");
  return 0;
}

int read_gecho_files(const char *) {
  std::printf("\r\aAreaFile: GEcho area lists are not read by this build.\n");
  return 0;
}

int read_veldra_config(const char *) {
  std::printf("\r\aAreaFile: Veldra configurations are not read by this build.\n");
  return 0;
}
