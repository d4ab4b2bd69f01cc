// test-labels: camera camsweep
// Whole-program runs of the demo level with the camera log: with a neutral pad the follow camera
// stays behind the start point, in front of the wall there; with the demo pad's R held it turns
// half a turn to the far side. The two logs agree until the turn starts and differ from then on.
// A full turn round the start never has the wall between the pivot and the camera.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/demo_disc.h"
#include "tests/run_launcher.h"
#include "tools/levelwriter/leveldesc.h"

namespace {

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

class CameraLogRun : public DemoDiscRun {
 protected:
  RunResult Run(const std::string& log, const std::string& pad) {
    return RunOnDisc("--frames 200 --camera-log " + log + (pad.empty() ? "" : " --pad-script " + pad));
  }
};

TEST_F(CameraLogRun, DemoTurnTakesTheCameraToTheFarSide) {
  const std::string still = root_ + "/still.log", turned = root_ + "/turned.log";
  RunResult a = Run(still, "");
  ASSERT_EQ(a.status, 0) << a.output;
  // The demo pad's turn alone (its walk would move the target): R held for frames 130 to 165.
  const std::string pad = root_ + "/turn.pad";
  { std::ofstream(pad) << "130-165 R\n"; }
  RunResult b = Run(turned, pad);
  ASSERT_EQ(b.status, 0) << b.output;
  std::map<int, CameraLine> s, t;
  ASSERT_TRUE(ReadLog(still, &s));
  ASSERT_TRUE(ReadLog(turned, &t));
  ASSERT_TRUE(s.count(120) && s.count(180) && s.count(200));
  EXPECT_EQ(s.rbegin()->first, 200);
  EXPECT_EQ(s.size(), t.size()) << "one line per played frame in both";
  EXPECT_NE(a.output.find("launcher: run 1: camera " + s[200].text + "\n"), std::string::npos) << a.output;
  EXPECT_NE(b.output.find("launcher: run 1: camera " + t[200].text + "\n"), std::string::npos) << b.output;

  // Frame 120: behind the start point (the origin, the target), in front of the wall 4 behind it,
  // looking toward it, in both.
  for (const CameraLine* c : {&s[120], &t[120]}) {
    EXPECT_LT(c->pos[2], -1.5f) << c->text;
    EXPECT_GT(c->pos[2], -3.75f) << c->text;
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
  EXPECT_GT(t[180].pos[2], 3.0f) << t[180].text;
  EXPECT_LT(t[180].fwd[2], -0.9f) << t[180].text;
  const float r = std::hypot(t[180].pos[0], t[180].pos[2]);
  EXPECT_GT(r, std::hypot(s[180].pos[0], s[180].pos[2])) << "away from the wall the arm grows back";
}

// True when the segment a-b passes through the box (shrunk by 0.01).
bool SegmentCrossesBox(const float a[3], const float b[3], const float lo[3], const float hi[3]) {
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    const float l = lo[i] + 0.01f, h = hi[i] - 0.01f, d = b[i] - a[i];
    if (std::fabs(d) < 1e-9f) {
      if (a[i] < l || a[i] > h) return false;
      continue;
    }
    float ta = (l - a[i]) / d, tb = (h - a[i]) / d;
    if (ta > tb) std::swap(ta, tb);
    t0 = std::fmax(t0, ta);
    t1 = std::fmin(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

TEST_F(CameraLogRun, AFullTurnRoundTheStartKeepsTheWallOutOfTheView) {
  const std::string pad = root_ + "/orbit.pad", log = root_ + "/orbit.log";
  std::ofstream(pad) << "# R held for a full turn\n20-100  R\n";
  RunResult a = Run(log, pad);
  ASSERT_EQ(a.status, 0) << a.output;
  std::map<int, CameraLine> c;
  ASSERT_TRUE(ReadLog(log, &c));
  // The demo_wall tie behind the start point and its collision box.
  const float lo[3] = {-4, 0, -4.25f}, hi[3] = {4, 3, -3.75f};
  int nearWall = 0;
  float yawTurned = 0, lastYaw = 0;
  for (const auto& [frame, line] : c) {
    const float pivot[3] = {line.target[0], line.target[1] + 0.3f, line.target[2]};
    const float yaw = std::atan2(line.pos[2] - pivot[2], line.pos[0] - pivot[0]);
    if (frame > 20 && frame <= 110) yawTurned += std::remainder(yaw - lastYaw, 6.2831855f);
    lastYaw = yaw;
    if (frame <= 10) continue;
    EXPECT_FALSE(SegmentCrossesBox(pivot, line.pos, lo, hi)) << line.text;
    // Where the wall stands in the camera's way the arm is shorter than 4.
    float d[3], len = 0;
    for (int i = 0; i < 3; ++i) len += (line.pos[i] - pivot[i]) * (line.pos[i] - pivot[i]);
    len = std::sqrt(len);
    for (int i = 0; i < 3; ++i) d[i] = pivot[i] + (line.pos[i] - pivot[i]) * 5.0f / len;
    if (SegmentCrossesBox(pivot, d, lo, hi)) {
      ++nearWall;
      EXPECT_LT(len, 4.0f) << line.text;
    }
  }
  EXPECT_GT(std::fabs(yawTurned), 6.0f) << "a full turn";
  EXPECT_GT(nearWall, 20) << "frames with the wall in the way";
}

TEST_F(CameraLogRun, UnwritableLogIsRefusedBeforeTheRun) {
  RunResult r = Run(root_ + "/no/such/folder/cam.log", "");
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_NE(r.output.find("launcher: cannot write the camera log"), std::string::npos) << r.output;
}

}  // namespace
