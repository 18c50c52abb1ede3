// The configuration the loading benchmarks read: n echo areas with two downlinks each,
// n/10 links and n/100 groups (every tenth with its defaults), written to a file.
#pragma once
#include <cstdio>
#include <string>

// False when the file cannot be written.
inline bool writeBenchConfig(const std::string &path, int areas) {
  FILE *f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  const int links = areas / 10, groups = areas / 100;
  std::fprintf(f, "address 2:5000/1\nlinkdefaults\npassword secret\nlinkdefaults end\n");
  for (int i = 0; i < links; ++i)
    std::fprintf(f, "link L%d\naka 2:%d/%d\nlevel %d\npktpwd p%d\n", i, 5001 + i / 100, i % 100 + 1, i % 7, i);
  for (int g = 0; g < groups; ++g) std::fprintf(f, "areagroup G%d G%d.*\n", g, g);
  for (int g = 0; g < groups; g += 10) std::fprintf(f, "areagroupdefaults G%d -b jam -p 30\n", g);
  for (int i = 0; i < areas; ++i) {
    int a = i % links, b = (i * 7 + 3) % links;
    std::fprintf(f, "echoarea G%d.AREA%d /msg/area%d -g G%d -d \"Area %d\" 2:%d/%d 2:%d/%d -r\n", i % groups, i, i,
                 i % groups, i, 5001 + a / 100, a % 100 + 1, 5001 + b / 100, b % 100 + 1);
  }
  return std::fclose(f) == 0;
}
