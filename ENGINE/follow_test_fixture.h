// For tests of the follow camera: a fixture with the game state, the pad and the camera stacks set
// up, an empty world, and play frames that hand the camera a target and its facing.
#pragma once
#include <gtest/gtest.h>

#include "ENGINE/camera.h"
#include "ENGINE/camera_test_world.h"
#include "ENGINE/follow_camera.h"

namespace camtest {

class Follow : public ::testing::Test {
 protected:
  void SetUp() override {
    game_ = camtest::SetUpGameAndPad();
    camtest::ClearWorld();
    CAM_StaticInit();
    CAM_Reset();
    CAM_InitFollow();
    f_ = CAM_GetFollowState();
  }
  void TearDown() override {
    plat::CtrlSetLiveSource(nullptr);
    camtest::ClearWorld();
  }
  // One play frame: the pad, the frame's camera start, the owner's requests, then the camera.
  template <typename Requests>
  void Frame(uint32_t held, Requests requests) {
    camtest::SamplePad(held);
    CAM_BeginFrame();
    CAM_SetTarget(&target_, 0, 0.0f);
    CAM_SetTargetFacing(&facing_);
    requests();
    CAM_Update();
  }
  void Frame(uint32_t held = 0) {
    Frame(held, [] {});
  }
  void Frames(int n, uint32_t held = 0) {
    for (int i = 0; i < n; ++i) Frame(held);
  }
  VEC3 Position() const { return VEC3{f_->camera.m[12], f_->camera.m[13], f_->camera.m[14]}; }

  GameStateBlock* game_ = nullptr;
  FollowCamera* f_ = nullptr;
  VEC3 target_{0.0f, 0.0f, 0.0f};
  VEC3 facing_{0.0f, 0.0f, 1.0f};
};

}  // namespace camtest
