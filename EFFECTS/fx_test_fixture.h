// The fixture of the effect spawner tests: fresh particle memory, the straight-through view and
// one draw pass a frame.
#pragma once
#include <gtest/gtest.h>

#include "EFFECTS/fx_test_support.h"

namespace fxtest {

class ParticleTest : public testing::Test {
 protected:
  void SetUp() override {
    ParticleMemory();
    view_ = StraightView();
  }
  void TearDown() override { PAR_Shutdown(); }
  uint32_t Frame() { return frame_.Run(&view_); }
  DRAW_View view_;
  fxtest::Frame frame_;
};

}  // namespace fxtest
