// wadseeds OUTDIR: archives for the seed corpus of the archive fuzz target whose records hold
// values in the words the loader owns (walk marks, conversion state and result, run word), as a
// file may, so that mutations around those words stay covered.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {

const char kUsage[] = "usage: wadseeds OUTDIR\n(the seed corpus of the archive fuzz target)\n";

wadw::Asset Make(const std::string& name, uint32_t type, const std::string& data) {
  wadw::Asset a;
  a.name = name;
  a.type = type;
  a.data.assign(data.begin(), data.end());
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::vector<wadw::Asset> assets = {Make("world.gde", 0, "world mesh data 0123456789"),
                                     Make("sky.gde", 1, "sky"), Make("tie.gde", 6, "tie mesh 0123"),
                                     Make("a.gde", 5, "moby form 0123456789 0123456789")};
  wadw::Asset ref;
  ref.name = "alias.gde";
  ref.type = wadw::kTypeReference;
  ref.refType = 5;
  ref.refTarget = 3;
  assets.push_back(ref);
  wadw::Image image;
  std::string error;
  if (!wadw::BuildImage(assets, &image, &error)) {
    std::fprintf(stderr, "wadseeds: %s\n", error.c_str());
    return 1;
  }
  // Values for the words at 116 (unused), 120 (state), 124 (result) and 128 (run word).
  const uint32_t kSets[][4] = {
      {0, 1, 0, 0},                             // taken as converted
      {0, 5, 0x08801000, 0},                    // an unknown state with a result
      {0, 0xFFFFFFFF, 0, 0},                    // conversion running
      {0, 0x7FFFFFF3, 0xFFFFFFC0, 7},           // large values
      {0xFFFFFFFF, 0, 0, 0},                    // every mark bit
      {3, 2, 0x0D000000, 0xFFFFFFFF},           // all four at once
  };
  int n = 0;
  for (const auto& set : kSets) {
    wadw::Image im = image;
    for (uint32_t off : im.recordOffsets) {
      for (int w = 0; w < 4; w++) std::memcpy(&im.data[off - wadw::kHeaderSize + 116 + 4 * w], &set[w], 4);
    }
    const std::string path = std::string(argv[1]) + "/owned" + std::to_string(n++) + ".wad";
    if (!wadw::WriteFile(path, wadw::PackImage(im))) {
      std::fprintf(stderr, "wadseeds: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
