// For the whole-program tests that play the demo level: the level built into a disc of its own in a
// temporary folder, removed when the test ends, and the frames a run wrote there.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/display/png_reader.h"
#include "tests/picture_support.h"
#include "tests/run_launcher.h"

class DemoDiscRun : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/dpx_demo_XXXXXX";
    root_ = mkdtemp(tmpl);
    std::string error;
    ASSERT_TRUE(BuildDemoDisc(root_ + "/disc", &error)) << error;
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  // The launcher on this disc with a save folder of its own and the watchdog on.
  RunResult RunOnDisc(const std::string& options) {
    return RunLauncher("--disc " + root_ + "/disc --save-dir " + root_ + "/save --watchdog 60 " + options);
  }
  // `frames` frames with a screen opened by --open-screen `open` (e.g. "12@30"), every fifth frame
  // kept; checks that the run ends well, opens the screen once and warns of nothing; answers the
  // folder of the pictures (one per run).
  std::string RunOpenScreen(const std::string& open, int frames, const std::string& options = "") {
    const std::string png = root_ + "/png" + std::to_string(runs_++);
    const RunResult r = RunOnDisc("--png-dir " + png + " --png-every 5 --frames " + std::to_string(frames) +
                                  " --open-screen " + open + " " + options);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("state changes: 1 4 6 7"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("reports: 0 warnings"), std::string::npos) << r.output;
    return png;
  }
  // Frame n of a run written with --png-dir <root>/png.
  pngread::Picture Frame(int n) { return picturetest::ReadFrame(root_ + "/png", n); }
  std::string root_;
  int runs_ = 0;
};
