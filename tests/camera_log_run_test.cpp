// test-labels: camera
// Whole-program runs of the demo level with the camera log: with a neutral pad the follow camera
// stays behind the start point; with the demo's pad script R turns it half a turn to the far side.
// The two logs agree until the turn starts and differ from then on.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

std::string SourceDir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/"));
}

struct CameraLine {
  float pos[3], fwd[3], target[3];
  std::string text;
};

// frame number -> its line; false when a line is malformed.
bool ReadLog(const std::string& path, std::map<int, CameraLine>* out) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    CameraLine c;
    int frame = 0;
    if (std::sscanf(line.c_str(), "frame %d pos %f %f %f fwd %f %f %f target %f %f %f", &frame, &c.pos[0], &c.pos[1],
                    &c.pos[2], &c.fwd[0], &c.fwd[1], &c.fwd[2], &c.target[0], &c.target[1], &c.target[2]) != 10)
      return false;
    c.text = line;
    if (out->count(frame)) return false;  // one line per frame
    (*out)[frame] = c;
  }
  return !out->empty();
}

class CameraLogRun : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_camlog_XXXXXX";
    root_ = mkdtemp(tmpl);
    lvlw::LevelBuild level;
    std::string error, wad;
    ASSERT_TRUE(lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) << error;
    ASSERT_TRUE(lvlw::WriteLevelDisc(level, root_ + "/disc", &wad, &error)) << error;
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  RunResult Run(const std::string& log, const std::string& pad) {
    std::string args = "--disc " + root_ + "/disc --save-dir " + root_ + "/save --frames 200 --watchdog 60 " +
                       "--camera-log " + log;
    if (!pad.empty()) args += " --pad-script " + pad;
    return RunLauncher(args);
  }
  std::string root_;
};

TEST_F(CameraLogRun, DemoTurnTakesTheCameraToTheFarSide) {
  const std::string still = root_ + "/still.log", turned = root_ + "/turned.log";
  RunResult a = Run(still, "");
  ASSERT_EQ(a.status, 0) << a.output;
  RunResult b = Run(turned, SourceDir() + "/tools/levels/demo/demo.pad");
  ASSERT_EQ(b.status, 0) << b.output;
  std::map<int, CameraLine> s, t;
  ASSERT_TRUE(ReadLog(still, &s));
  ASSERT_TRUE(ReadLog(turned, &t));
  ASSERT_TRUE(s.count(120) && s.count(180) && s.count(200));
  EXPECT_EQ(s.rbegin()->first, 200);
  EXPECT_EQ(s.size(), t.size()) << "one line per played frame in both";
  EXPECT_NE(a.output.find("launcher: run 1: camera " + s[200].text + "\n"), std::string::npos) << a.output;
  EXPECT_NE(b.output.find("launcher: run 1: camera " + t[200].text + "\n"), std::string::npos) << b.output;

  // Frame 120: behind the start point (the origin, the target), looking toward it, in both.
  for (const CameraLine* c : {&s[120], &t[120]}) {
    EXPECT_LT(c->pos[2], -4.0f) << c->text;
    EXPECT_GT(c->fwd[2], 0.9f) << c->text;
    EXPECT_EQ(c->target[0], 0.0f);
    EXPECT_EQ(c->target[2], 0.0f);
  }
  int firstDifference = 0;
  for (const auto& [frame, line] : s) {
    if (t[frame].text != line.text) {
      firstDifference = frame;
      break;
    }
  }
  EXPECT_GT(firstDifference, 120) << "the logs agree until the turn";
  EXPECT_LT(firstDifference, 140);
  // Frame 180: the still camera has not moved; the turned one looks from the far side.
  EXPECT_EQ(s[180].text.substr(s[180].text.find(" pos")), s[120].text.substr(s[120].text.find(" pos")));
  EXPECT_GT(t[180].pos[2], 4.0f) << t[180].text;
  EXPECT_LT(t[180].fwd[2], -0.9f) << t[180].text;
  const float r = std::hypot(t[180].pos[0], t[180].pos[2]);
  EXPECT_NEAR(r, std::hypot(s[180].pos[0], s[180].pos[2]), 0.05f) << "the same distance round";
}

TEST_F(CameraLogRun, UnwritableLogIsRefusedBeforeTheRun) {
  RunResult r = Run(root_ + "/no/such/folder/cam.log", "");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("launcher: cannot write the camera log"), std::string::npos) << r.output;
}

}  // namespace
