// getrace FILE [--base ADDRESS]: prints each 32-bit little-endian command word of FILE as one
// line: its address (the base, 0x08800000 unless given, plus its offset), the word, the command
// and its decoded fields. A running list is traced the same way by ge::SetTrace.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ge/ge.h"
#include "tools/tool_help.h"

namespace {
const char kUsage[] = "usage: getrace FILE [--base ADDRESS]\n";
}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  const char* path = nullptr;
  uint32_t base = 0x08800000u;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--base") == 0 && i + 1 < argc) {
      base = uint32_t(std::strtoul(argv[++i], nullptr, 0));
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: getrace FILE [--base ADDRESS]\n");
      return 2;
    } else {
      path = argv[i];
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: getrace FILE [--base ADDRESS]\n");
    return 2;
  }
  FILE* f = std::fopen(path, "rb");
  if (!f) {
    std::fprintf(stderr, "getrace: cannot open %s\n", path);
    return 1;
  }
  uint8_t b[4];
  uint32_t addr = base;
  char line[200];
  while (std::fread(b, 1, 4, f) == 4) {
    uint32_t w = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    ge::DecodeCommand(addr, w, line, sizeof line);
    std::printf("%s\n", line);
    addr += 4;
  }
  std::fclose(f);
  return 0;
}
