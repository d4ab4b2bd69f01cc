// test-labels: weaponfx demo
// A whole-program run of the demo's first Blaster shot: on the frame the shot leaves, the muzzle
// flash (additive quads in the flash colour) tints the ground around the hero's gun towards
// orange, and three frames later the tint is gone.
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "tests/picture_support.h"
#include "tests/run_launcher.h"

namespace {

// The mean of red minus green over the lower middle of the screen, where the gun is held: the
// green floor there turns orange under the flash.
double RedOverGreen(const pngread::Picture& p) {
  double sum = 0.0;
  int n = 0;
  for (int y = 170; y < 272 && y < int(p.height); ++y)
    for (int x = 80; x < 340 && x < int(p.width); ++x, ++n) {
      const picturetest::Rgb c = picturetest::At(p, x, y);
      sum += c.r - c.g;
    }
  return n ? sum / n : 0.0;
}

TEST(BlasterFlashRun, TheFirstShotFlashesAtTheMuzzleAndTheFlashIsGoneThreeFramesLater) {
  char tmpl[] = "/tmp/dpx_flash_XXXXXX";
  const std::string png = std::string(mkdtemp(tmpl)) + "/png";
  const RunResult r = RunDemoDisc("--frames 172 --moby-dump 150-170 --png-dir " + png + " --png-every 1 --pad-script " +
                                  picturetest::SourceDir() + "/tools/levels/demo/demo.pad");
  ASSERT_EQ(r.status, 0) << r.output;
  // The first dump with a flying shot: the frame its flash is drawn bright in.
  int shot = -1, frame = -1;
  const std::regex header("^moby-dump frame ([0-9]+) ");
  size_t at = 0;
  while (shot < 0 && at < r.output.size()) {
    const size_t end = r.output.find('\n', at);
    const std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::smatch m;
    if (std::regex_search(line, m, header)) frame = std::stoi(m[1]);
    if (line.find("BlasterShot state 1 ") != std::string::npos) shot = frame;
    at = end == std::string::npos ? r.output.size() : end + 1;
  }
  ASSERT_GT(shot, 150) << r.output;
  auto tint = [&](int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%05d.png", n);
    pngread::Picture p;
    std::string why;
    EXPECT_TRUE(pngread::ReadFile(png + name, &p, &why)) << n << ": " << why;
    return RedOverGreen(p);
  };
  const double before = tint(shot - 1), flash = tint(shot), after = tint(shot + 3);
  EXPECT_GT(flash - before, 8.0) << "frame " << shot << ": the flash";
  EXPECT_LT(after - before, 5.0) << "frame " << shot + 3 << ": no flash any more";
  std::system(("rm -rf " + png.substr(0, png.rfind('/'))).c_str());
}

}  // namespace
