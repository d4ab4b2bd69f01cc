// test-labels: level6 triggers
// The cut camera: activation, the blend in from the follow camera, the timed and the path shot.
#include <gtest/gtest.h>

#include <cmath>

#include "CORE/Player/player.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "MOBYS/CutCamera/CutCamera.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"

namespace {

// One update at thirty a second. The update counts expected below follow from it: a shot of 2 s
// takes about 60 updates.
constexpr float kDt = 1.0f / 30;

// Builds a small level holding two camera instances, a wave, a spare moby to look at, a box volume
// and a three point curve. The tests fill the level data by hand and let CutCamera_Init resolve
// it.
class CutCameraTest : public ::testing::Test {
 protected:
  // Types and data are added before Install, and the pointers kept here are what Link later turns
  // into offsets.
  CutCameraTest() : world_(4, 8, 112, 4096) {
    cameras_ = world_.AddType(&CutCamera_Class, 2);
    waves_ = world_.AddType(&EnemyWave_Class, 1);
    targets_ = world_.AddType(&CutCamera_Class, 1);
    box_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(box_, {0, 0, 0}, {2, 2, 2});
    curve_ = world_.AddData<BogCurve>();
    points_ = world_.AddData<VEC4[3]>();
    extra_ = world_.AddData<float[7]>();  // 3 lengths, the total, one speed a point
    world_.Install();
  }
  void SetUp() override {
    CAM_StaticInit();
    CAM_Reset();
    CAM_InitFollow();
    // A nonzero mask, so a shot that sets it to 0 and later restores 2 can be told from one that
    // leaves it alone.
    CONTROLLER_SetEnabledMask(2);
    heroObject = Player{};
    // Far outside the box around the origin, so no shot starts until a test moves the hero or
    // calls CutCamera_Start.
    lotest::PlaceHero(50, 0, 50);
    // The follow camera at (0, 10, -10), looking along +z.
    follow_ = &CAM_GetFollowState()->camera;
    *follow_ = MATRIX4{};
    // Identity rotation with the position in elements 12 to 14. Blend tests start from this view.
    follow_->m[0] = follow_->m[5] = follow_->m[10] = follow_->m[15] = 1.0f;
    follow_->m[13] = 10.0f, follow_->m[14] = -10.0f;
  }
  // Level data names its links by offset into the world, so the offset is stored in the pointer
  // typed field as if just loaded; CutCamera_Init is called on it afterwards.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  // A camera placed at (5, 2, 0) facing -x, created as loaded.
  Moby* Camera(const CutCameraPvars& values) {
    Moby* m = &cameras_->instances[0];
    MobyTestWorld::Place(m, 0x600, 5, 2, 0);
    // Elements 8 to 10 are the forward row, here (-1, 0, 0), and elements 0 to 2 become (0, 0, 1)
    // to stay at right angles to it.
    m->matrix.m[0] = 0, m->matrix.m[2] = 1, m->matrix.m[8] = -1, m->matrix.m[10] = 0;
    // The helper reuses instance 0, which an earlier call in the same test may have left running.
    m->state = CUTCAMERA_IDLE;
    *static_cast<CutCameraPvars*>(m->pvars) = values;
    EXPECT_EQ(CutCamera_Init(m), 1);
    return m;
  }
  static CutCameraPvars& P(Moby* m) { return *static_cast<CutCameraPvars*>(m->pvars); }
  static VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
  // Updates until the shot is over (at most limit); the number of updates.
  static int RunToEnd(Moby* m, int limit = 400) {
    // A finished shot either goes idle or loses its active flag when it destroys itself, so both
    // end the loop. The limit keeps a shot that does not end from hanging the test.
    int n = 0;
    while (m->state == CUTCAMERA_RUNNING && (m->flags & MOBY_FLAG_ACTIVE) && n < limit) {
      CutCamera_Update(m, kDt);
      ++n;
    }
    return n;
  }
  // Three points one unit apart along +z, all with the same speed, so the distance moved per
  // update is speed / 30.
  void Path(float speed) {
    (*points_)[0] = {0, 0, 0, 0};
    (*points_)[1] = {0, 0, 1, 0};
    (*points_)[2] = {0, 0, 2, 0};
    *curve_ = BogCurve{};
    curve_->points = *points_;
    curve_->extra = *extra_;
    curve_->pointCount = 3;
    curve_->valuesPerPoint = 1;
    // The speeds follow the three lengths and the total, which puts them at indices 4, 5 and 6.
    for (int i = 0; i < 3; ++i) (*extra_)[4 + i] = speed;
  }

  MobyTestWorld world_;
  MobyType *cameras_, *waves_, *targets_;
  TriggerVolume* box_;
  BogCurve* curve_;
  VEC4 (*points_)[3];
  float (*extra_)[7];
  MATRIX4* follow_ = nullptr;
  lotest::StubAnswers stubs_;
};

TEST_F(CutCameraTest, TheVolumeStartsATimedShotThatTakesThePadAndGivesItBack) {
  CutCameraPvars v{};
  v.time = 2.0f;
  v.activate = Link<TriggerLink>(box_);
  Moby* m = Camera(v);
  CutCamera_Update(m, kDt);
  EXPECT_EQ(m->state, CUTCAMERA_IDLE) << "the hero is away";
  lotest::PlaceHero(0, 0, 0);
  CutCamera_Update(m, kDt);
  EXPECT_EQ(m->state, CUTCAMERA_RUNNING);
  EXPECT_EQ(CAM_GetMode(0), CAM_FixedMode) << "not in free control: the mode goes in at once";
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0u);
  EXPECT_EQ(heroObject.firstPerson.viewMode, 0) << "out of the view nothing leaves it";

  // An arbitrary clock value as a marker: a restart would overwrite it. It goes back to 0
  // afterwards so that the frame count below covers the whole shot.
  m->unk70 = 0.5f;
  CutCamera_Start(m);
  EXPECT_FLOAT_EQ(m->unk70, 0.5f) << "a second activation does nothing";
  m->unk70 = 0.0f;

  const int frames = RunToEnd(m);
  EXPECT_NEAR(frames, 60, 1) << "2 s on the shot clock";
  EXPECT_EQ(m->state, CUTCAMERA_IDLE);
  EXPECT_TRUE(m->flags & MOBY_FLAG_ACTIVE) << "kept for another run";
  EXPECT_EQ(CAM_GetMode(0), CAM_FollowMode);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
  EXPECT_FLOAT_EQ(Pos(m).x, 5.0f) << "neither path nor target: the placed view";
}

TEST_F(CutCameraTest, InFreeControlTheHeroLeavesFirstPersonAndTheModeGoesInOnTheNextUpdate) {
  // Nonzero means the hero is in the first person view, the case where installing the camera mode
  // waits for an update.
  heroObject.firstPerson.viewMode = 2;
  CutCameraPvars v{};
  v.time = 1.0f;
  v.destroyOnFinish = 1;
  // No volume or wave is linked, so the shot can begin only through the direct call below.
  Moby* m = Camera(v);
  CutCamera_Start(m);
  EXPECT_EQ(heroObject.firstPerson.viewMode, 5) << "the hero left the view";
  EXPECT_NE(CAM_GetMode(0), CAM_FixedMode);
  CutCamera_Update(m, kDt);
  EXPECT_EQ(CAM_GetMode(0), CAM_FixedMode);
  RunToEnd(m);
  EXPECT_FALSE(m->flags & MOBY_FLAG_ACTIVE) << "destroyed on finish";
}

// With a time of 3 s and a blend of 2 s the shot lasts 60 + 60 updates: the clock resumes at 1
// after the blend, leaving 3 - 1 = 2 s.
TEST_F(CutCameraTest, ABlendOfTwoSecondsTakesSixtyFramesAndTheTimeCountsOnFromOne) {
  CutCameraPvars v{};
  v.time = 3.0f;
  v.bLerpFromActive = 1;
  v.lerpTime = 2.0f;
  Moby* m = Camera(v);
  CutCamera_Start(m);
  EXPECT_EQ(m->unk46, 1);
  EXPECT_FLOAT_EQ(Pos(m).z, -10.0f) << "starts at the follow camera";
  CutCamera_Update(m, kDt);
  const VEC3 first = Pos(m);
  EXPECT_GT(first.x, 0.0f);
  // At 1/60 of the blend smoothstep gives about 0.0008, or 0.004 of the 5 units in x. A linear
  // blend would already be at 0.083.
  EXPECT_LT(first.x, 0.01f) << "smoothstep starts slowly";
  // One update is already done, so this brings the total to 30. Smoothstep of 0.5 is 0.5, which
  // puts x at 2.5 and z at -5.
  for (int i = 1; i < 30; ++i) CutCamera_Update(m, kDt);
  EXPECT_NEAR(Pos(m).x, 2.5f, 0.1f) << "half way at 30 frames";
  EXPECT_NEAR(Pos(m).z, -5.0f, 0.2f);
  for (int i = 30; i < 60; ++i) CutCamera_Update(m, kDt);
  EXPECT_FLOAT_EQ(Pos(m).x, 5.0f) << "the shot's own view after 60 frames";
  EXPECT_FLOAT_EQ(Pos(m).z, 0.0f);
  EXPECT_FLOAT_EQ(m->matrix.m[8], -1.0f);
  EXPECT_NEAR(m->matrix.m[2], 1.0f, 1e-6f) << "rows rebuilt from world up";
  const int rest = RunToEnd(m);
  EXPECT_NEAR(rest, 60, 2) << "the fixed part lasts time - 1 seconds";
}

TEST_F(CutCameraTest, APathShotEndsOnTheUpdateAfterReachingTheLastPointWhateverItsTime) {
  Path(3.0f);
  CutCameraPvars v{};
  // As a timed shot this would last about three updates, which is what the last check of the test
  // compares with.
  v.time = 0.1f;
  v.path = Link<CurveLink>(curve_);
  v.finishOnPath = 1;
  v.target = Link<MobyLink>(&targets_->instances[0]);
  MobyTestWorld::Place(&targets_->instances[0], 0x601, 10, 0, 0);
  Moby* m = Camera(v);
  CutCamera_Start(m);
  EXPECT_FLOAT_EQ(Pos(m).z, 0.0f);
  // The camera starts on the first point while the lead point starts one point ahead.
  EXPECT_FLOAT_EQ(P(m).targetPos.z, 1.0f);
  // From the origin to the target at (10, 0, 0) the forward row is +x, replacing the placed -x.
  EXPECT_FLOAT_EQ(m->matrix.m[8], 1.0f) << "looks at the target";
  CutCamera_Update(m, kDt);
  // 3 / 30 = 0.1 for the camera and 1.2 * 3 / 30 = 0.12 for the lead point, which began at 1.
  EXPECT_NEAR(Pos(m).z, 0.1f, 1e-6f) << "3 units a second";
  EXPECT_NEAR(P(m).targetPos.z, 1.12f, 1e-6f) << "the lead point 1.2 times as fast";
  // Every update that goes on started farther than the reach from the last point; the one that
  // ends the shot started within it.
  float before = 0;
  int n = 1;
  while (m->state == CUTCAMERA_RUNNING && n < 200) {
    const VEC3 p = Pos(m);
    // This is a squared distance, so the bound of 0.1 means a reach of about 0.32 units.
    before = p.x * p.x + p.y * p.y + (p.z - 2) * (p.z - 2);
    CutCamera_Update(m, kDt);
    ++n;
    if (m->state == CUTCAMERA_RUNNING) {
      EXPECT_GT(before, 0.1f) << "update " << n;
    }
  }
  EXPECT_EQ(m->state, CUTCAMERA_IDLE);
  EXPECT_LE(before, 0.1f) << "ended on the update after coming within reach";
  EXPECT_GT(n, 3) << "the time was ignored";
}

TEST_F(CutCameraTest, AWaveStartsTheShotAndALinkOfAnotherTypeIsNoWave) {
  Moby* wave = &waves_->instances[0];
  MobyTestWorld::Place(wave, 0x700);
  // The wave's own links are resolved before the camera attaches itself to it in CutCamera_Init.
  EnemyWave_FixLinks(wave);
  CutCameraPvars v{};
  v.time = 1.0f;
  v.enemyWave = Link<MobyLink>(wave);
  Moby* m = Camera(v);
  EXPECT_TRUE(m->flags & ENEMYWAVE_HELD_FLAGS) << "held by the wave";
  EnemyWave_ReleaseAll(wave);
  EXPECT_EQ(m->state, CUTCAMERA_RUNNING) << "the wave's end starts it";

  // The same instance again, now linked to a moby of the camera class where a wave is expected.
  // The link has to be dropped, not followed.
  v.enemyWave = Link<MobyLink>(&targets_->instances[0]);
  MobyTestWorld::Place(&targets_->instances[0], 0x601);
  // Clears the flags the first run left, the held bits among them.
  m->flags = MOBY_FLAG_ACTIVE;
  m = Camera(v);
  EXPECT_EQ(P(m).enemyWave, nullptr);
  EXPECT_EQ(m->state, CUTCAMERA_IDLE);
}

}  // namespace
