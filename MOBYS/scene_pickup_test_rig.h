// For the tests of the pick-up scenes: a fresh game state, a moby level with the pickup type and
// a hero moby whose animation set and mixer the test holds (the scene's animation time is set by
// hand), the hero far away, the camera stacks at their base, enemies running, and the save
// worker blocked so that a save request stays pending where the test can see it.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_test_fixture.h"
#include "CORE/gamestate_fixture.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/camera.h"
#include "ENGINE/moby_services.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "MOBYS/levelobject_test_world.h"
#include "MOBYS/plain_class.h"

namespace scenetest {

inline int32_t BodyInit(Moby*) { return 1; }
inline void BodyDestroy(Moby*) {}
inline void BodyUpdate(Moby*, float) {}
inline const MobyClass kBodyClass = MOBY_PlainClass("TestHeroBody", BodyInit, BodyDestroy, BodyUpdate, nullptr, 0);

// Counts the calls of the hero moby's own post-pose callback.
inline int& OwnHookCalls() {
  static int calls = 0;
  return calls;
}
inline void OwnHook(Moby*) { ++OwnHookCalls(); }

class SceneRig : public FreshGameState {
 protected:
  SceneRig(const MobyClass* cls, uint32_t count, uint32_t forms = 1) : world_(4, 16, 256, 256) {
    type_ = world_.AddType(cls, count, 0, forms);
    driverType_ = world_.AddType(&kBodyClass, 1);
    bodyType_ = world_.AddType(&kBodyClass, 1);
    bodyType_->forms[0].model = nullptr;  // joint offsets at scale 1
    anims_.resize(90);
    for (ANIM_Animation& a : anims_) a.duration = 2.7f;
    set_.animations = anims_.data();
    set_.count = uint8_t(anims_.size());
    bodyType_->forms[0].animSet = &set_;
    world_.Install();
  }
  void SetUp() override {
    FreshGameState::SetUp();
    weapontest::g_texts = {{430, "Titanium bolt found"}, {328, "\x91\x09" "Found the %s %s"}, {147, "Tyhrranoid"},
                           {154, "Chestplate"}};
    weapontest::UseTexts();
    heroObject.state = 0;
    heroObject.requestedState = -1;
    heroObject.playerSlot = -1;
    MobyTestWorld::Place(Body(), 0x700, 0, 0, 0);
    Body()->mixer = &mixer_;
    ANIM_InitMixer(&mixer_);
    mixer_.flags = ANIM_MIX_NOT_DRAWN;  // a blend snaps: no pose to fade from
    mixer_.postPoseHook = OwnHook;
    OwnHookCalls() = 0;
    heroObject.heroMoby = Body();
    lotest::PlaceHero(30, 0, 30);
    MOBY_SetEnemyUpdate(1.0f);
    CAM_StaticInit();
    SAVE_ModuleReset();
    SAVE_Block();
    for (MATRIX4& j : ANIM_Palette) j = MATRIX4{};
  }
  void TearDown() override {
    SAVE_ModuleReset();
    heroObject.heroMoby = nullptr;
  }
  Moby* M(int i = 0) { return &type_->instances[i]; }
  Moby* Driver() { return &driverType_->instances[0]; }
  Moby* Body() { return &bodyType_->instances[0]; }
  // The hero's animation time, as the animation pass would have moved it.
  void At(float t) { mixer_.trackSlots[(Body()->flags & MOBY_FLAG_TRACK_SLOT) ? 1 : 0].time = t; }
  // The hero's hand (joint 56) in this frame's pose.
  static void Hand(float x, float y, float z) {
    ANIM_Palette[56].m[12] = x, ANIM_Palette[56].m[13] = y, ANIM_Palette[56].m[14] = z;
  }
  static VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
  static bool Active(const Moby* m) { return m->flags & MOBY_FLAG_ACTIVE; }
  static bool Pushed() { return CAM_GetMode(0) == CAM_FixedMode; }

  MobyTestWorld world_;
  MobyType *type_, *driverType_, *bodyType_;
  std::vector<ANIM_Animation> anims_;
  ANIM_AnimationSet set_{};
  ANIM_Mixer mixer_{};
  lotest::StubAnswers stubs_;
};

}  // namespace scenetest
