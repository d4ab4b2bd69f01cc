// animwriter: writes the skinned mesh and the animation set of a character description.
//   animwriter DESCRIPTION OUTDIR
// Writes OUTDIR/5/<name>.gde and OUTDIR/5/<name>.anim: moby form assets (type 5) of an archive
// source folder, which `wadtool pack OUTDIR level.wad` turns into an archive.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/animwriter/animwriter.h"
#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {
const char kUsage[] = "usage: animwriter DESCRIPTION OUTDIR\n(the description language: docs/formats/character.md)\n";
}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "animwriter: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  animw::Character c;
  animw::SkinFile skin;
  animw::AnimFile anim;
  std::string error;
  if (!animw::ParseCharacter(text.str(), &c, &error) || !animw::WriteSkin(c, &skin, &error) ||
      !animw::WriteAnimSet(c, &anim, &error)) {
    std::fprintf(stderr, "animwriter: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::string dir = std::string(argv[2]) + "/5";
  mkdir(argv[2], 0777);
  mkdir(dir.c_str(), 0777);
  if (!wadw::WriteFile(dir + "/" + c.name + ".gde", skin.bytes) ||
      !wadw::WriteFile(dir + "/" + c.name + ".anim", anim.bytes)) {
    std::fprintf(stderr, "animwriter: cannot write into %s\n", dir.c_str());
    return 1;
  }
  std::printf("%s: %zu joints, %zu animations: %zu + %zu bytes\n", c.name.c_str(), c.joints.size(),
              c.animations.size(), skin.bytes.size(), anim.bytes.size());
  return 0;
}
