// test-labels: level6 triggers
// The camera volumes and the slide: SetCamera, wallJumpTrigger and SlideController.
#include <gtest/gtest.h>

#include <cmath>

#include "CORE/Player/path_ride.h"
#include "CORE/Player/player.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/par.h"
#include "MOBYS/SetCamera/SetCamera.h"
#include "MOBYS/SlideController/SlideController.h"
#include "MOBYS/levelobject_test_world.h"
#include "MOBYS/wallJumpTrigger/wallJumpTrigger.h"
#include "SHARED/BOG/bog.h"

namespace {

// Shared world for the three volume types: two overlapping boxes, a curve with its points and
// distances, and a follow camera whose springs show what a volume asked for. A spring's priority
// of 0 means that nothing was requested.
class CameraVolumes : public ::testing::Test {
 protected:
  CameraVolumes() : world_(6, 16, 64, 4096) {
    cameras_ = world_.AddType(&SetCamera_Class, 3);
    walls_ = world_.AddType(&wallJumpTrigger_Class, 1);
    slides_ = world_.AddType(&SlideController_Class, 2);
    others_ = world_.AddType(&wallJumpTrigger_Class, 1);
    for (TriggerVolume*& v : boxes_) v = world_.AddData<TriggerVolume>();
    lotest::MakeBox(boxes_[0], {0, 0, 0}, {2, 2, 2});
    // Shifted by 1 on x with half extents of 2, so the boxes overlap from x = -1 to x = 2.
    lotest::MakeBox(boxes_[1], {1, 0, 0}, {2, 2, 2});
    curve_ = world_.AddData<BogCurve>();
    points_ = world_.AddData<VEC4[3]>();
    lengths_ = world_.AddData<float[4]>();
    world_.Install();
  }
  // Camera, hero and slide state are globals that outlive a test, so they are put back before each
  // one.
  void SetUp() override {
    CAM_StaticInit();
    CAM_Reset();
    FreshFollow();
    // This pointer is kept across later FreshFollow calls, which set up the follow state anew.
    f_ = CAM_GetFollowState();
    heroObject = Player{};
    // Outside both boxes, so a test has to bring the hero in to trigger anything.
    lotest::PlaceHero(50, 0, 50);
    SLIDE_ResetRideGlobals();
  }
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  // The follow camera as at level start, past its first snap behind the hero (which would turn
  // every yaw request into a snap).
  static void FreshFollow() {
    CAM_InitFollow();
    CAM_GetFollowState()->flags &= ~CAM_FOLLOW_SNAP_BEHIND;
  }

  // A camera volume over box 0, created as loaded.
  Moby* Camera(int index, const SetCameraPvars& values, uint8_t state = SETCAMERA_INACTIVE) {
    Moby* m = &cameras_->instances[index];
    MobyTestWorld::Place(m, 0x300 + index);
    auto* p = static_cast<SetCameraPvars*>(m->pvars);
    *p = values;
    // Written after the copy, so an area in the given values has no effect.
    p->area = Link<TriggerLink>(boxes_[0]);
    // Has to be set before Init, which reports on a volume that starts active.
    m->state = state;
    EXPECT_EQ(SetCamera_Init(m), 1);
    return m;
  }
  static SetCameraPvars& P(Moby* m) { return *static_cast<SetCameraPvars*>(m->pvars); }
  // Requests last one frame: the springs go back to priority 0 before each update looked at.
  void UpdateAfresh(Moby* m) {
    // Without the reset, a request from an earlier update could pass for one made by the update
    // under test.
    FreshFollow();
    SetCamera_Update(m, 1.0f / 30);
  }

  MobyTestWorld world_;
  MobyType *cameras_, *walls_, *slides_, *others_;
  TriggerVolume* boxes_[2];
  BogCurve* curve_;
  VEC4 (*points_)[3];
  float (*lengths_)[4];
  FollowCamera* f_ = nullptr;
};

// Settings with every parameter switched on and a different target for each, so a value sent to
// the wrong spring shows up. The arguments are the two settings that decide between snapping and
// easing.
SetCameraPvars AllOn(float speed, uint8_t lazy) {
  SetCameraPvars v{};
  v.lazy = lazy;
  v.lookHeight = 1.5f, v.camDist = 7.0f, v.height = 2.5f, v.elevation = 0.3f, v.azimuth = 0.5f;
  v.useAzimuth = v.useLookHeight = v.useCamDist = v.useHeight = v.useElevation = 1;
  v.enabled = 1;
  v.speed = speed;
  v.priority = 7;
  return v;
}

TEST_F(CameraVolumes, SetCameraInitNeedsAnAreaWarnsOfAnActiveStartAndTakesOnlyACameraAsParent) {
  {
    ErrCapture reports;
    Moby* m = &cameras_->instances[0];
    MobyTestWorld::Place(m, 0x300);
    *static_cast<SetCameraPvars*>(m->pvars) = SetCameraPvars{};
    // Blank pvars have no area, which makes Init return 0.
    EXPECT_EQ(SetCamera_Init(m), 0);
    EXPECT_EQ(reports.Text(0), "Failed to create \"<0x00000300>\", Needs an area trigger");
  }
  {
    ErrCapture reports;
    // The active start is reported but not refused: the helper itself expects Init to return 1.
    Camera(1, AllOn(0, 0), SETCAMERA_ACTIVE);
    EXPECT_EQ(reports.Severity(0), 1);
    EXPECT_EQ(reports.Text(0),
              "The initial state for SetCamera Moby \"<0x00000301>\" is SETCAMERA_ACTIVE. This will probably give "
              "undesired results");
  }
  SetCameraPvars v = AllOn(0, 0);
  // Both links resolve to real mobys, so the class alone decides that this one is dropped and the
  // camera below is kept.
  v.parent = Link<MobyLink>(&walls_->instances[0]);
  Moby* c = Camera(0, v);
  EXPECT_EQ(P(c).parent, nullptr) << "a moby of another type is no parent";
  v.parent = Link<MobyLink>(&cameras_->instances[1]);
  c = Camera(0, v);
  EXPECT_EQ(P(c).parent, &cameras_->instances[1]);
}

// One row gives the speed and lazy settings and the spring mode and rate they should lead to. Yaw
// has its own rate because it eases even where the other springs snap.
struct ModeCase {
  const char* what;
  float speed;
  uint8_t lazy;
  int32_t mode;
  float rate, yawRate;
};

TEST_F(CameraVolumes, SetCameraSnapsWhenLazyOrWithoutSpeedElseEasesAtItsPriority) {
  const ModeCase cases[] = {
      {"lazy", 0.4f, 1, CAM_SPRING_DEFAULT, 1.0f, 0.1f},
      {"no speed: snaps, its yaw eases at rate 0", 0.0f, 0, CAM_SPRING_DEFAULT, 1.0f, 0.0f},
      {"eased", 0.4f, 0, CAM_SPRING_LINEAR, 0.4f, 0.1f},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Init and the inactive state are repeated for each case, so no case depends on the one
    // before.
    Moby* m = Camera(0, AllOn(c.speed, c.lazy));
    lotest::PlaceHero(0, 0, 0);
    // The first update with the hero inside only makes the volume active; requests begin with the
    // second, which is why two are run.
    UpdateAfresh(m);
    EXPECT_EQ(m->state, SETCAMERA_ACTIVE);
    EXPECT_EQ(f_->distance.priority, 0) << "nothing asked on the entering frame";
    UpdateAfresh(m);
    for (const FollowSpring* s : {&f_->lookHeight, &f_->distance, &f_->height, &f_->pitch}) {
      EXPECT_EQ(s->priority, 7);
      EXPECT_EQ(s->mode, c.mode);
      EXPECT_FLOAT_EQ(s->rate, c.rate);
    }
    EXPECT_FLOAT_EQ(f_->lookHeight.target, 1.5f);
    EXPECT_FLOAT_EQ(f_->distance.target, 7.0f);
    EXPECT_FLOAT_EQ(f_->height.target, 2.5f);
    EXPECT_FLOAT_EQ(f_->pitch.target, 0.3f);
    EXPECT_EQ(f_->yaw.priority, 7);
    // Linear in all three cases, unlike the springs in the loop above.
    EXPECT_EQ(f_->yaw.mode, CAM_SPRING_LINEAR);
    EXPECT_FLOAT_EQ(f_->yaw.rate, c.yawRate);
    EXPECT_TRUE(f_->flags & CAM_FOLLOW_NO_RECENTRE);
    lotest::PlaceHero(50, 0, 50);
  }
  // Switched-off parameters are left alone.
  SetCameraPvars v = AllOn(0.4f, 0);
  // The other parameters stay on, so the height checked at the end proves that the volume was
  // active and asking.
  v.useCamDist = v.useAzimuth = 0;
  Moby* m = Camera(0, v);
  lotest::PlaceHero(0, 0, 0);
  UpdateAfresh(m);
  UpdateAfresh(m);
  // Priority 0 after a fresh reset means that the spring was never asked.
  EXPECT_EQ(f_->distance.priority, 0);
  EXPECT_EQ(f_->yaw.priority, 0);
  EXPECT_EQ(f_->height.priority, 7);
}

TEST_F(CameraVolumes, SetCameraDisablesItsParentWhileActiveAndASingleUseVolumeWorksOnce) {
  // The parent covers the same box as its child, so the hero stands in both and only the enabled
  // flag holds the parent back.
  Moby* parent = Camera(1, AllOn(0, 0));
  SetCameraPvars v = AllOn(0, 0);
  v.parent = Link<MobyLink>(parent);
  v.singleUse = 1;
  Moby* m = Camera(0, v);
  lotest::PlaceHero(0, 0, 0);
  UpdateAfresh(m);
  EXPECT_EQ(m->state, SETCAMERA_ACTIVE);
  // The mark of a past entry, set on this first visit; the later return of the hero finds the
  // volume used up.
  EXPECT_EQ(P(m).entered, 1);
  EXPECT_EQ(P(parent).enabled, 0);
  // Updated directly with the hero inside its box: had it still been enabled, it would have become
  // active.
  SetCamera_Update(parent, 1.0f / 30);
  EXPECT_EQ(parent->state, SETCAMERA_INACTIVE) << "a disabled volume does nothing";

  lotest::PlaceHero(50, 0, 50);
  UpdateAfresh(m);
  EXPECT_EQ(m->state, SETCAMERA_INACTIVE);
  // Leaving hands control back to the parent by enabling it again.
  EXPECT_EQ(P(parent).enabled, 1);
  EXPECT_EQ(f_->distance.priority, 7) << "the leaving frame still asks";

  lotest::PlaceHero(0, 0, 0);
  // Two updates, because a first active update asks for nothing and would hide a volume that had
  // wrongly come on.
  UpdateAfresh(m);
  UpdateAfresh(m);
  EXPECT_EQ(m->state, SETCAMERA_INACTIVE) << "single use";
  EXPECT_EQ(f_->distance.priority, 0);
  // The refused entry must not switch the parent off either.
  EXPECT_EQ(P(parent).enabled, 1);

  P(m).enabled = 0;
  // Single use is lifted so that the enabled flag is the one thing left to keep the volume
  // inactive.
  P(m).singleUse = 0;
  UpdateAfresh(m);
  EXPECT_EQ(m->state, SETCAMERA_INACTIVE) << "disabled";
}

TEST_F(CameraVolumes, WallJumpTriggerFramesUntilTheHeroIsNeitherInsideNorWallJumping) {
  {
    ErrCapture reports;
    Moby* w = &walls_->instances[0];
    MobyTestWorld::Place(w, 0x400);
    *static_cast<wallJumpTriggerPvars*>(w->pvars) = wallJumpTriggerPvars{};
    EXPECT_EQ(wallJumpTrigger_Init(w), 0);
    EXPECT_EQ(reports.Text(0), "*WARNING: wallJumpTrigger with no trigger link: <0x00000400>.  deleting...");
  }
  // The two heights sit on either side of a limit: -10 leaves the height spring alone, while -9.9
  // is asked for at priority 100.
  struct Case {
    float height;
    int32_t heightPriority;
  };
  for (Case c : {Case{-10.0f, 0}, Case{-9.9f, 100}}) {
    SCOPED_TRACE(c.height);
    Moby* w = &walls_->instances[0];
    MobyTestWorld::Place(w, 0x400);
    // Set by hand, as the same moby is used again for the second height.
    w->state = WALLJUMP_IDLE;
    // Facing +x: the azimuth looks back along -x.
    w->matrix.m[8] = 1.0f, w->matrix.m[10] = 0.0f;
    auto* p = static_cast<wallJumpTriggerPvars*>(w->pvars);
    *p = wallJumpTriggerPvars{Link<TriggerLink>(boxes_[0]), 6.0f, c.height, -20.0f, 0, 3.0f, {}};
    ASSERT_EQ(wallJumpTrigger_Init(w), 1);
    // Half a turn may come out as plus or minus pi, which is the same direction, so the sign is
    // ignored.
    EXPECT_NEAR(std::fabs(p->camAzimuth), 3.14159265f, 1e-6f);

    lotest::PlaceHero(0, 0, 0);
    FreshFollow();
    // One update is enough here: this volume already asks for its framing on the entering frame,
    // unlike SetCamera.
    wallJumpTrigger_Update(w, 1.0f / 30);
    EXPECT_EQ(w->state, WALLJUMP_ACTIVE);
    // The level gave 3.0, but after the update the field holds 0.5 / 30, about 0.0167.
    EXPECT_FLOAT_EQ(p->exitStateDelay, 0.5f / 30) << "the level's value is overwritten";
    EXPECT_EQ(f_->distance.priority, 100);
    EXPECT_EQ(f_->distance.mode, CAM_SPRING_DEFAULT);
    EXPECT_FLOAT_EQ(f_->distance.rate, 1.0f);
    EXPECT_EQ(f_->height.priority, c.heightPriority);
    EXPECT_EQ(f_->lookHeight.priority, 0) << "-20 leaves the look height alone";
    EXPECT_EQ(f_->yaw.mode, CAM_SPRING_LINEAR);
    // A quarter turn per second, which is about 0.052 radians per update at 30 updates a second.
    EXPECT_FLOAT_EQ(f_->yaw.rate, 1.5707964f / 30);

    // Outside but wall-jumping keeps it; outside and not goes idle at once.
    lotest::PlaceHero(50, 0, 50);
    heroObject.state = 58;
    wallJumpTrigger_Update(w, 1.0f / 30);
    EXPECT_EQ(w->state, WALLJUMP_ACTIVE);
    heroObject.state = 0;
    // Clears the requests of the active updates, so the priority checked below can come only from
    // the idle one.
    FreshFollow();
    wallJumpTrigger_Update(w, 1.0f / 30);
    EXPECT_EQ(w->state, WALLJUMP_IDLE);
    EXPECT_EQ(f_->distance.priority, 0) << "the idle frame asks nothing";
  }
}

TEST_F(CameraVolumes, SlideControllerRefusalsDirectionAzimuthAndKinds) {
  // Each row leaves out one of the three things a slide needs, and the text is compared in full,
  // spacing included.
  struct Refusal {
    bool path, distances, area;
    const char* text;
  };
  const Refusal refusals[] = {
      {false, true, true, "*WARNING: Slide with no path: <0x00000500>.  deleting..."},
      {true, false, true, "*WARNING: Slide path is not exporting distances: <0x00000500>. deleting..."},
      {true, true, false, "*WARNING: Slide with no detect area: <0x00000500>.  deleting..."},
  };
  (*points_)[0] = {1, 0, 1, 0};
  (*points_)[1] = {4, 2, 5, 0};
  curve_->pointCount = 2;
  curve_->points = *points_;
  Moby* s = &slides_->instances[0];
  auto* p = static_cast<SlideControllerPvars*>(s->pvars);
  for (const Refusal& r : refusals) {
    // Declared inside the loop so that report 0 belongs to the current row.
    ErrCapture reports;
    MobyTestWorld::Place(s, 0x500);
    *p = SlideControllerPvars{};
    // A curve without an extra block counts as one that exports no distances.
    curve_->extra = r.distances ? static_cast<void*>(*lengths_) : nullptr;
    if (r.path) p->path = Link<CurveLink>(curve_);
    if (r.area) p->detectArea = Link<TriggerLink>(boxes_[0]);
    EXPECT_EQ(SlideController_Init(s), 0);
    EXPECT_EQ(reports.Text(0), r.text);
  }

  // Set up before Init runs with kind 1, which registers a particle class.
  fxtest::ParticleMemory();
  curve_->extra = *lengths_;
  for (uint8_t kind : {uint8_t(1), uint8_t(2)}) {
    SCOPED_TRACE(int(kind));
    MobyTestWorld::Place(s, 0x500);
    *p = SlideControllerPvars{};
    p->path = Link<CurveLink>(curve_);
    p->detectArea = Link<TriggerLink>(boxes_[0]);
    s->matrix.m[8] = 1.0f, s->matrix.m[10] = 0.0f;  // facing +x: the azimuth turns half round
    // The level passes the kind in the state field; Init moves it to unk46 and sets the state back
    // to 0.
    s->state = kind;
    ASSERT_EQ(SlideController_Init(s), 1);
    EXPECT_EQ(s->unk46, kind);
    EXPECT_EQ(s->state, 0);
    // The points differ by (3, 2, 4). With the height dropped, (3, 0, 4) has length 5, which gives
    // (0.6, 0, 0.8).
    EXPECT_FLOAT_EQ(p->initDir.x, 0.6f);
    EXPECT_FLOAT_EQ(p->initDir.y, 0.0f);
    EXPECT_FLOAT_EQ(p->initDir.z, 0.8f);
    // The azimuth must lie in the range from -pi up to but not including pi, so half a turn is
    // stored as about -pi.
    EXPECT_GE(p->azimuth, -3.14159265f);
    EXPECT_LT(p->azimuth, 3.14159265f);
    EXPECT_NEAR(std::fabs(p->azimuth), 3.14159265f, 1e-6f);
  }
  const int32_t cls = SLIDE_RideParticleClass;
  ASSERT_GE(cls, 0) << "kind 1 registers the trail class";
  // The mask leaves bits 0 to 5 and 16 to 26 out of the comparison.
  EXPECT_EQ(PAR_GetClassKey(cls) & 0xF800FFC0u, 0xC00010C0u) << "layer, blend and flags of the trail";
  *p = SlideControllerPvars{};
  p->path = Link<CurveLink>(curve_);
  p->detectArea = Link<TriggerLink>(boxes_[0]);
  // Must be set again, because the earlier Init replaced the kind with 0.
  s->state = 1;
  ASSERT_EQ(SlideController_Init(s), 1);
  // A second slide of kind 1 takes over the class that exists instead of registering another.
  EXPECT_EQ(SLIDE_RideParticleClass, cls) << "registered once";
}

TEST_F(CameraVolumes, OverlappingSlidesHandTheHeroTheOneUpdatedLast) {
  (*points_)[0] = {0, 0, 0, 0};
  (*points_)[1] = {0, 0, 5, 0};
  curve_->pointCount = 2;
  curve_->points = *points_;
  curve_->extra = *lengths_;
  Moby* s[2];
  for (int i = 0; i < 2; ++i) {
    s[i] = &slides_->instances[i];
    MobyTestWorld::Place(s[i], 0x500 + i);
    auto* p = static_cast<SlideControllerPvars*>(s[i]->pvars);
    *p = SlideControllerPvars{};
    p->path = Link<CurveLink>(curve_);
    // One slide per box, both on the same curve, so the detect area is what sets them apart.
    p->detectArea = Link<TriggerLink>(boxes_[i]);
    s[i]->state = 2;
    ASSERT_EQ(SlideController_Init(s[i]), 1);
  }
  // Inside both boxes: on x the first spans -2 to 2 and the second -1 to 3.
  lotest::PlaceHero(0.5f, 0, 0);
  SlideController_Update(s[0], 1.0f / 30);
  SlideController_Update(s[1], 1.0f / 30);
  EXPECT_EQ(heroObject.slideMoby, s[1]);
  // The first slide takes the hero back although the second already holds it, so the update order
  // decides and not the slide's index.
  SlideController_Update(s[0], 1.0f / 30);
  EXPECT_EQ(heroObject.slideMoby, s[0]);
  // Cleared by hand so that the check below shows whether an update with the hero outside claims
  // anything.
  heroObject.slideMoby = nullptr;
  lotest::PlaceHero(50, 0, 50);
  SlideController_Update(s[0], 1.0f / 30);
  EXPECT_EQ(heroObject.slideMoby, nullptr);
}

}  // namespace
