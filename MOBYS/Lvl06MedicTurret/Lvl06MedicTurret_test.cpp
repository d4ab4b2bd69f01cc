// test-labels: medic robothead level6
#include "MOBYS/Lvl06MedicTurret/Lvl06MedicTurret.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_fixture.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/draw.h"
#include "ENGINE/par.h"
#include "ENGINE/follow_camera.h"
#include "HUD/fade.h"
#include "HUD/panels.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/Lvl06MedicTurretShot/Lvl06MedicTurretShot.h"
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "MOBYS/levelobject_test_world.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error_capture.h"

namespace {

// One frame at 30 a second. The frame counts in the tests come from it: 0.5 s of tilt is 15
// frames, 1.5 s before the door is shown is 45, and the 2 s pause after a failure is 60.
constexpr float kDt = 1.0f / 30.0f;

// Keeps the curve header and its two points in one allocation. The header doesn't find the points
// by itself, so whoever creates the block must set curve.points and pointCount.
struct Path2 {
  BogCurve curve;
  VEC4 points[2];
};

// A small level with one controller, turret and door, four shots, and eight heads to match the
// eight slots of pHeads. The turret stands at the origin, so a head's position is also its offset
// from the turret.
class Turret : public FreshGameState {
 protected:
  Turret() : world_(6, 20, 400, 1024) {
    fxtest::ParticleMemory();
    ctlType_ = world_.AddType(&EnemyController_Class, 1);
    turretType_ = world_.AddType(&Lvl06MedicTurret_Class, 1);
    headType_ = world_.AddType(&TMRobotHeadC_Class, 8, MOBY_KIND_ENEMY);
    shotType_ = world_.AddType(&Lvl06MedicTurretShot_Class, 4);
    shotType_->name = LVL06_TURRET_SHOT_TYPE;
    doorType_ = world_.AddType(&Lvl06Door_Class, 1);
    area_ = world_.AddData<TriggerVolume>();
    lotest::MakeBox(area_, {0, 0, 0}, {40, 5, 40});
    seat_ = world_.AddData<Path2>();
    seat_->curve.points = seat_->points;
    seat_->curve.pointCount = 2;
    seat_->points[0] = {0, 0, -1, 0};
    seat_->points[1] = {0, 0, -2, 0};
    world_.Install();
    ctl_ = &ctlType_->instances[0];
    lotest::CreateController(ctl_, 0xC0);
    // Reset links the controller and the seat, so ctl_ and seat_ must be set before this call.
    Reset();
    lotest::PlaceHero(30, 0, 30);
  }
  Moby* T() { return &turretType_->instances[0]; }
  Lvl06MedicTurretPvars* P() { return static_cast<Lvl06MedicTurretPvars*>(T()->pvars); }
  Lvl06MedicTurretState* St() { return static_cast<Lvl06MedicTurretState*>(T()->privateData); }
  Moby* Head(int i) { return &headType_->instances[i]; }
  template <class L>
  L Link(const void* p) {
    // Level data holds a link as an offset into the world's data, carried here in a pointer-typed
    // field. Such a value must not be dereferenced as it stands.
    return reinterpret_cast<L>(uintptr_t(world_.OffsetOf(p)));
  }
  // Puts back the level data as Init expects it, with offsets for links. The memset also empties
  // the head slots and leaves exitDoor null, so heads and the door are set after Reset. The event
  // time of 60 s is 1800 frames, far more than a test here runs.
  void Reset() {
    MobyTestWorld::Place(T(), 0x900, 0, 0, 0);
    std::memset(P(), 0, sizeof *P());
    P()->detect = Link<TriggerLink>(area_);
    P()->restrict = Link<TriggerLink>(area_);
    P()->controller = Link<MobyLink>(ctl_);
    P()->gadwickCurve = Link<CurveLink>(&seat_->curve);
    P()->eventTime = 60.0f;
    P()->cpId = 5;
    T()->state = L6TURRET_WAIT;
  }
  // Steps the turret alone. The fade and the hero's own frame stand still unless the test calls
  // them, which is why the loops that wait for a fade also call FADE_Update.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Lvl06MedicTurret_Update(T(), kDt);
  }
  // A free head at the offset from the turret, in slot i.
  Moby* PlaceHead(int i, float x, float y, float z) {
    // The slot in pHeads is written by hand with the same index as the instance, so targetedHeadId
    // can be compared with i. The index must stay below 8.
    Moby* h = Head(i);
    MobyTestWorld::Place(h, 0x800 + uint32_t(i), x, y, z);
    h->state = TMHEADC_IDLE;
    P()->pHeads[i] = h;
    return h;
  }

  MobyTestWorld world_;
  MobyType *ctlType_, *turretType_, *headType_, *shotType_, *doorType_;
  TriggerVolume* area_;
  Path2* seat_;
  Moby* ctl_;
  lotest::StubAnswers stubs_;
};

TEST_F(Turret, FourRefusalsAndAPassedCheckpoint) {
  struct Case {
    int missing;
    const char* text;
  } cases[] = {
      {0, "Could not create MedicTurret \"<0x00000900>\" because it has no restrict area."},
      {1, "Could not create MedicTurret \"<0x00000900>\" because it has no detect area."},
      {2, "Could not create MedicTurret \"<0x00000900>\" because it has no enemy controller."},
      {3, "Could not create MedicTurret \"<0x00000900>\" because it has no gadwick curve."},
  };
  // Each case starts from complete data and takes out a single link, so the report must name that
  // one. The capture is made anew in each pass, so Text(0) is that case's first report.
  for (const Case& c : cases) {
    Reset();
    if (c.missing == 0) P()->restrict = nullptr;
    if (c.missing == 1) P()->detect = nullptr;
    if (c.missing == 2) P()->controller = nullptr;
    if (c.missing == 3) P()->gadwickCurve = nullptr;
    ErrCapture reports;
    EXPECT_EQ(Lvl06MedicTurret_Init(T()), 0) << c.text;
    EXPECT_EQ(reports.Text(0), c.text);
  }
  Reset();
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  EXPECT_EQ(T()->state, L6TURRET_WAIT);
  EXPECT_EQ(P()->canFire, 1);
  // Minus one means no target, since 0 is a valid slot; Reset left a 0 here, so Init must write
  // it.
  EXPECT_EQ(P()->targetedHeadId, -1);
  // Checkpoint 5 reached: the sequence was won before.
  GS_SetFlag(76, 5, 255);
  Reset();
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  EXPECT_EQ(T()->state, L6TURRET_DONE);
  EXPECT_TRUE(T()->flags & MOBY_FLAG_OWNER_UPDATES);
  // The flag for checkpoint 5 is still set, so staying in WAIT shows that Init looks at the flag
  // of its own cpId and not at some other checkpoint's.
  P()->cpId = 6;
  T()->state = L6TURRET_WAIT;
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  EXPECT_EQ(T()->state, L6TURRET_WAIT);
}

TEST_F(Turret, ThePadClimbsInFiresOnlyWithCanFireAndTilts) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  // Changed after Init, yet the hero must still end up at this height, so the seat point has to be
  // read when he is parked and not copied by Init.
  seat_->points[0].y = 0.25f;
  heroObject.health = 6.0f;
  lotest::PlaceHero(0, 0, 4);
  HUD_PanelMode[0] = HUD_PanelMode[1] = 0;
  CONTROLLER_SetEnabledMask(2);
  CONTROLLER_SetPressed(2, 0x1000);
  Frames(1);
  ASSERT_EQ(T()->state, L6TURRET_ENTER) << "TRIANGLE within 5 units";
  // The limit of 120 frames, 4 s, makes an entry that never finishes fail the next assertion
  // instead of hanging the test.
  for (int i = 0; i < 120 && T()->state == L6TURRET_ENTER; ++i) {
    Frames(1);
    FADE_Update();  // the HUD's step of the fade to black
  }
  ASSERT_EQ(T()->state, L6TURRET_AIM);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 16u) << "the turret's pad";
  EXPECT_EQ(HUD_PanelMode[0], 38);
  EXPECT_EQ(HUD_PanelMode[1], 38);
  // The hero is parked on the seat, standing on its height.
  EXPECT_FLOAT_EQ(heroObject.matrix.m[13], 0.25f);
  EXPECT_FLOAT_EQ(heroObject.groundHeight.value, 0.25f);
  EXPECT_FLOAT_EQ(heroObject.groundHeight.target, 0.25f);
  EXPECT_EQ(heroObject.groundHeight.velocity, 0.0f);
  // The turret's camera presses pad bit 0x10 for the hero's next frame.
  heroObject.padHeld = 0;
  PLAYER_FrameUpdate(kDt);
  EXPECT_EQ(heroObject.padHeld & 0x10u, 0x10u);
  EXPECT_FLOAT_EQ(St()->damagePerHit, 1.0f) << "a sixth of the hero's health";
  P()->canFire = 0;
  CONTROLLER_SetPressed(16, 0x2000);
  Frames(1);
  EXPECT_EQ(T()->state, L6TURRET_AIM) << "CIRCLE without canFire does nothing";
  P()->canFire = 1;
  CONTROLLER_SetPressed(16, 0x2000);
  Frames(1);
  EXPECT_EQ(T()->state, L6TURRET_FIRE);
  CONTROLLER_SetPressed(16, 0x4000);
  Frames(1);
  EXPECT_EQ(T()->state, L6TURRET_TILT) << "CROSS during the fire";
  EXPECT_EQ(P()->canFire, 1);
  // Clears CROSS so that the tilt runs its course without a button. It rises 1.5 / 15 = 0.1 a
  // frame, reaches 1.5 on the fifteenth, and the state goes back to AIM on the sixteenth.
  CONTROLLER_SetPressed(16, 0);
  Frames(15);
  EXPECT_NEAR(T()->matrix.m[13], 1.5f, 1e-3f) << "tilted up by 1.5 in 0.5 s";
  Frames(1);
  EXPECT_EQ(T()->state, L6TURRET_AIM);
  CONTROLLER_SetEnabledMask(2);
}

// Guards against comparing the uid as a float. At this magnitude neighbouring floats are 256
// apart, so uids 1 and 127 above the turret's both round to its value; only an integer comparison
// tells them apart.
TEST_F(Turret, OnlyItsOwnUidHidesTheDrawGroups) {
  struct Case {
    uint32_t uid;
    uint8_t state;
    bool hides;
  } cases[] = {
      {0xD263D600u, L6TURRET_AIM, true},   {0xD263D600u, L6TURRET_TILT, true}, {0xD263D600u, L6TURRET_WAIT, false},
      {0xD263D600u, L6TURRET_DONE, false},
      // These round to the same float as the turret's uid: they are other mobys.
      {0xD263D601u, L6TURRET_AIM, false},  {0xD263D67Fu, L6TURRET_FIRE, false},
  };
  for (const Case& c : cases) {
    T()->uid = c.uid;
    T()->state = c.state;
    EXPECT_EQ(Lvl06MedicTurret_HidesGroups(T()), c.hides) << std::hex << c.uid << " " << int(c.state);
  }
}

// The hook is given neither a turret nor a hero here, so it must find the manned turret by itself.
// It returns 1 for a hit that is ignored, 2 for one that counts and 3 for the one that ends the
// try.
TEST_F(Turret, HitsOnTheMannedHeroAreSpacedAndTheSeventhFails) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  Lvl06MedicTurret_SetState(T(), L6TURRET_ENTER);
  Lvl06MedicTurret_SetState(T(), L6TURRET_AIM);
  for (int hit = 1; hit <= 6; ++hit) {
    P()->invulnFrames = 9;
    EXPECT_EQ(Lvl06MedicTurret_HeroDamage(nullptr, 1, 1, nullptr, nullptr, nullptr, 5.0f), 1) << "within 10 frames";
    P()->invulnFrames = 10;
    HUD_PanelMode[1] = 38;
    EXPECT_EQ(Lvl06MedicTurret_HeroDamage(nullptr, 1, 1, nullptr, nullptr, nullptr, 5.0f), 2) << hit;
    // Despite its name, playerHealth counts hits taken, upwards from 0. Each hit adds one,
    // whatever the amount passed in, here 5.
    EXPECT_EQ(P()->playerHealth, hit);
    EXPECT_EQ(HUD_PanelMode[1], 39) << "the hit panel";
  }
  P()->invulnFrames = 10;
  EXPECT_EQ(Lvl06MedicTurret_HeroDamage(nullptr, 1, 1, nullptr, nullptr, nullptr, 5.0f), 3);
  EXPECT_EQ(T()->state, L6TURRET_FAILED);
  // 59 frames are just short of 2 s and 61 just past it. Frame 60 itself is not checked, as the
  // sum of sixty rounded steps may fall on either side of 2.
  Frames(59);
  EXPECT_EQ(T()->state, L6TURRET_FAILED);
  Frames(2);
  EXPECT_EQ(T()->state, L6TURRET_WAIT) << "back after 2 s for another try";
  EXPECT_EQ(P()->playerHealth, 0);
}

// Won: the door opens, a fixed camera in front of it takes the camera stack's base entry, and
// after the fade the follow camera, the hero's pad and the plain panels come back.
TEST_F(Turret, TheEndShowsTheDoorFromAFixedCameraAndHandsBack) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  Moby* door = &doorType_->instances[0];
  MobyTestWorld::Place(door, 0x950, 0, 0, 10);
  // Set after Init as a real address, unlike the offsets that Reset writes for Init to read.
  P()->exitDoor = door;
  CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  HUD_PanelMode[0] = HUD_PanelMode[1] = 38;
  Lvl06MedicTurret_SetState(T(), L6TURRET_DONE);
  int frames = 0;
  // In the DONE state unk46 is the step of the ending: 0 while waiting, 3 once control is handed
  // back. In the tilt and aim states the same field holds the direction, 1 for up and 0 for down.
  for (; frames < 60 && T()->unk46 == 0; ++frames) Frames(1);
  EXPECT_NEAR(frames, 45, 1) << "the door shown after 1.5 s";
  EXPECT_EQ(CAM_GetMode(0), CAM_FollowMode);
  // The camera changes one frame after the step does, so the follow camera is still expected above
  // and the fixed one only after this frame.
  Frames(1);
  EXPECT_EQ(CAM_GetMode(0), CAM_FixedMode);
  for (int i = 0; i < 200 && T()->unk46 != 3; ++i) {
    Frames(1);
    FADE_Update();
  }
  ASSERT_EQ(T()->unk46, 3);
  EXPECT_EQ(CAM_GetMode(0), CAM_FollowMode);
  EXPECT_EQ(HUD_PanelMode[0], 0);
  EXPECT_EQ(HUD_PanelMode[1], 0);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
}

TEST_F(Turret, TargetsInTheConeUpOrDownTheLaterSlotOnATie) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  T()->state = L6TURRET_AIM;
  // The state and direction are written directly, so only the target choice is under test. Heads 0
  // and 1 share one position, which makes their distances exactly equal.
  T()->unk46 = 0;  // aiming down
  PlaceHead(0, 0, 0, 10);
  PlaceHead(1, 0, 0, 10);
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, 1) << "equal distances: the later slot";
  Head(1)->flags |= 0x400;
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, 0) << "a shielded head is never the target";
  Head(0)->flags |= MOBY_FLAG_HIDDEN;
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, -1);
  // Heads 0 and 1 stay in their slots, one hidden and one shielded, so they don't compete. This
  // one is refused by its angle: the cosine is 10 / 10.31 = 0.970, below 0.981627, which is about
  // 11 degrees.
  PlaceHead(2, 2.5f, 0, 10);  // 14 degrees off the forward axis
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, -1) << "outside the 0.981627 cone";
  // Seen from the turret's origin this head stands about 20.6 degrees above the level forward
  // axis, beyond 11 degrees, yet it must be taken when aiming up. The cone can't be a plain angle
  // from that origin and axis.
  PlaceHead(3, 0, 3, 8);
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, -1) << "a ceiling head while aiming down";
  T()->unk46 = 1;
  Lvl06MedicTurret_SelectTarget(T());
  EXPECT_EQ(P()->targetedHeadId, 3);
}

TEST_F(Turret, AFreeHeadTouchingACapturedOneRemovesIt) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  PlaceHead(0, 5, 0, 5);
  // About 0.81 from the free head (the root of 0.25 + 0.16 + 0.25), which counts as touching. The
  // other captured head is about 5.7 away from it and must survive.
  Moby* captured = PlaceHead(1, 5.5f, 0.4f, 5.5f);
  captured->state = TMHEADC_CAPTURED;
  Moby* far = PlaceHead(2, 9, 0, 9);
  far->state = TMHEADC_CAPTURED;
  Lvl06MedicTurret_CheckHeads(T());
  EXPECT_EQ(captured->state, TMHEADC_REMOVED);
  EXPECT_EQ(far->state, TMHEADC_CAPTURED);
  Head(0)->flags |= 2u << MOBY_FLAG_DYING_SHIFT;
  // The target index has to be dropped together with the slot, or it would go on naming a slot
  // that is now null.
  P()->targetedHeadId = 0;
  Lvl06MedicTurret_CheckHeads(T());
  EXPECT_EQ(P()->pHeads[0], nullptr) << "a dying head is forgotten";
  EXPECT_EQ(P()->targetedHeadId, -1);
}

TEST_F(Turret, AReversedTiltKeepsTheHeight) {
  ASSERT_EQ(Lvl06MedicTurret_Init(T()), 1);
  T()->state = L6TURRET_AIM;
  T()->unk46 = 0;
  Lvl06MedicTurret_SetState(T(), L6TURRET_TILT);
  EXPECT_EQ(T()->unk46, 1) << "tilting up";
  // Each frame adds 1/15 to unk70, so six give 0.4, and 0.4 x 1.5 = 0.6 in height.
  Frames(6);  // 0.4 of the way
  const float height = T()->matrix.m[13];
  EXPECT_NEAR(height, 0.6f, 1e-4f);
  // Reversing: the timer is mirrored so the height carries on from where it was.
  T()->unk46 = 0;
  // Going down, the height is 1.5 x (1 - unk70). With 0.4 mirrored to 0.6 that is still 0.6, and
  // the next frame brings it to 0.5. Left at 0.4, the turret would jump to 0.9.
  T()->unk70 = 1.0f - T()->unk70;
  Frames(1);
  EXPECT_NEAR(T()->matrix.m[13], height - 1.5f / 15.0f, 1e-4f);
  Frames(20);
  EXPECT_EQ(T()->state, L6TURRET_AIM);
}

TEST_F(Turret, ShotsGrowFourFramesAndShrinkSeven) {
  // The shot keeps reading this variable after the spawn, so it must outlive the shot.
  VEC3 hand{0, 1, 0};
  const VEC3 aim{0, 1, 10};
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.m[13] = 1.0f;
  Moby* shot = Lvl06MedicTurretShot_Spawn(&m, nullptr, &hand, &aim);
  ASSERT_NE(shot, nullptr);
  EXPECT_FLOAT_EQ(static_cast<Lvl06MedicTurretShotPvars*>(shot->pvars)->distToTarget, 10.0f);
  int frames = 0;
  // State 0 is the growing phase. The hand moves after each update, so the fourth update sees only
  // three moves, hence 0.3 and not 0.4 below.
  while ((shot->flags & MOBY_FLAG_ACTIVE) && shot->state == 0) {
    Lvl06MedicTurretShot_Update(shot, kDt);
    ++frames;
    hand.x += 0.1f;
  }
  EXPECT_EQ(frames, 4);
  EXPECT_FLOAT_EQ(shot->matrix.m[12], 0.3f) << "the beam follows the hand";
  frames = 0;
  while ((shot->flags & MOBY_FLAG_ACTIVE) && frames < 20) {
    Lvl06MedicTurretShot_Update(shot, kDt);
    ++frames;
  }
  EXPECT_EQ(frames, 7);
}

TEST_F(Turret, ARefusedShotFreesTheParticlesItMade) {
  // The particle memory holds exactly three primitives more: the shot needs four.
  int32_t room = 0;
  while (FX_SpawnPrimitive3(0, 1, 13, 1, 1)) ++room;
  fxtest::AllocateParticles();
  // Without more than three places the fill below would not leave exactly three, and the refusal
  // would prove nothing.
  ASSERT_GT(room, 3);
  for (int32_t i = 0; i < room - 3; ++i) ASSERT_NE(FX_SpawnPrimitive3(0, 1, 13, 1, 1), nullptr);
  Moby* shot = &shotType_->instances[0];
  ErrCapture reports;
  EXPECT_EQ(Lvl06MedicTurretShot_Init(shot), 0);
  EXPECT_EQ(reports.Text(0),
            "Failed to create one of the attack particles for medic bot \"<0x00000000>\". Destroying moby.");
  // Counts the free places by filling them again. If the refused shot had kept any of its three
  // particles, fewer would fit.
  int32_t left = 0;
  while (FX_SpawnPrimitive3(0, 1, 13, 1, 1)) ++left;
  EXPECT_EQ(left, 3) << "the three it made are given back";
}

// The smoke particles of every smoke class, read through the class's own draw callback (one
// frame of their life each call).
struct SmokeFrame {
  // Six vertices a puff, two triangles, with the puffs of all smoke classes one after another.
  std::vector<DRAW_Vertex6> vertices;
  int32_t classes = 0;
};
// Each call ages the puffs by a frame, so it can't be repeated just to look again. Puffs are
// spread over one class per texture, so all classes are gone through, and empty class slots are
// skipped. The buffer takes 16 puffs of a class.
SmokeFrame DrawSmoke() {
  SmokeFrame f;
  for (int32_t i = 0; i < PAR_ClassCount(); ++i) {
    ParticleClass* c = PAR_GetClass(i);
    if (!c || c->desc.draw != Lvl06MedicTurret_SmokeUpdate) continue;
    ++f.classes;
    DRAW_Vertex6 buffer[6 * 16];
    const uint32_t n = Lvl06MedicTurret_SmokeUpdate(buffer, 6 * 16, &c->emitter, nullptr);
    f.vertices.insert(f.vertices.end(), buffer, buffer + n);
  }
  return f;
}

TEST_F(Turret, AnImpactLeavesFourSmokePuffsAcrossTheNormalThatFadeOutInNinetyFrames) {
  // With the normal along z, the plane of a puff is one of constant z, so the checks on z below
  // cover both the offset from the point and the flatness.
  const VEC3 point{2, 1, 3}, normal{0, 0, -1};
  Lvl06MedicTurret_ImpactBurst(T(), &point, &normal);
  SmokeFrame f = DrawSmoke();
  EXPECT_GE(f.classes, 1);
  ASSERT_EQ(f.vertices.size(), 4u * 6u) << "the first four particles of the burst make a puff each";
  for (size_t q = 0; q < 4; ++q) {
    VEC3 centre{0, 0, 0};
    for (size_t k = 0; k < 6; ++k) {
      const DRAW_Vertex6& v = f.vertices[q * 6 + k];
      EXPECT_EQ(v.colour, 0xFFFFFFCCu);
      EXPECT_NEAR(v.z, point.z - 0.1f + 0.0f, 0.7f + 1e-4f) << "within the burst ball, 0.1 out along the normal";
      centre = VEC3{centre.x + v.x / 6, centre.y + v.y / 6, centre.z + v.z / 6};
    }
    // Every corner lies in the plane across the normal through the puff's centre.
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(f.vertices[q * 6 + k].z, f.vertices[q * 6].z, 1e-5f);
    const DRAW_Vertex6& a = f.vertices[q * 6];
    const DRAW_Vertex6& b = f.vertices[q * 6 + 4];  // the opposite corner
    const float diagonal = std::hypot(a.x - b.x, a.y - b.y);
    // The size is half a side, so the diagonal is 2 x sqrt 2 x size. The draw above already grew
    // it by 0.005, giving 0.305 to 0.605 and a diagonal of about 0.86 to 1.71.
    EXPECT_GE(diagonal, 2.0f * std::sqrt(2.0f) * (0.3f + 0.005f) - 1e-4f) << "size 0.3 to 0.6, grown one step";
    EXPECT_LE(diagonal, 2.0f * std::sqrt(2.0f) * (0.6f + 0.005f) + 1e-4f);
  }
  // 90 frames in all; over the last 15 the alpha falls by 17 a frame.
  for (int i = 2; i <= 75; ++i) f = DrawSmoke();
  ASSERT_EQ(f.vertices.size(), 24u);
  EXPECT_EQ(f.vertices[0].colour, 0xFFFFFFCCu) << "frame 75: 15 frames left, not yet fading";
  f = DrawSmoke();
  EXPECT_EQ(f.vertices[0].colour, 0xEEFFFFCCu);
  // Frame 89 is the fourteenth fading one: 255 - 14 x 17 = 17, the 0x11 in the top byte. One more
  // step would reach 0, and the puff is removed there.
  for (int i = 77; i <= 89; ++i) f = DrawSmoke();
  ASSERT_EQ(f.vertices.size(), 24u);
  EXPECT_EQ(f.vertices[0].colour, 0x11FFFFCCu);
  f = DrawSmoke();
  EXPECT_TRUE(f.vertices.empty()) << "gone after 90 frames";
}

TEST_F(Turret, ASmokeSquareTurnsAboutItsAxisAtTheGivenAngle) {
  // With the axis along y, the square lies flat at the centre's height, so y stays 2 and the
  // angles can be measured in x and z alone.
  const VEC3 centre{1, 2, 3}, axis{0, 1, 0}, up{1, 0, 0};
  struct Case {
    float angle;
  } cases[] = {{0.0f}, {0.5f}, {-2.0f}};
  for (const Case& c : cases) {
    DRAW_Vertex6 v[6];
    Lvl06MedicTurret_BuildQuad(v, &centre, &axis, &up, 0x80FFFFCCu, 0.5f, std::cos(c.angle), std::sin(c.angle));
    // Corners (0, 1, 2) and (1, 4, 2): four distinct ones, each 0.5 x sqrt 2 from the centre in
    // the plane across the axis, their directions turned by the angle from the unturned square's.
    const DRAW_Vertex6* corners[4] = {&v[0], &v[1], &v[4], &v[2]};
    for (int k = 0; k < 4; ++k) {
      const DRAW_Vertex6& p = *corners[k];
      EXPECT_FLOAT_EQ(p.y, 2.0f);
      EXPECT_NEAR(std::hypot(p.x - 1.0f, p.z - 3.0f), 0.5f * std::sqrt(2.0f), 1e-5f);
      EXPECT_EQ(p.colour, 0x80FFFFCCu);
    }
    const float a0 = std::atan2(v[0].z - 3.0f, v[0].x - 1.0f), a2 = std::atan2(v[4].z - 3.0f, v[4].x - 1.0f);
    // The remainder brings the difference into the range from minus pi to pi, so it doesn't matter
    // if one angle lies across the jump of atan2.
    EXPECT_NEAR(std::fabs(std::remainder(a2 - a0, 6.2831855f)), 3.1415927f, 1e-4f) << "opposite corners";
    EXPECT_NE(v[0].u + v[0].v, v[4].u + v[4].v) << "the texture's opposite corners";
    EXPECT_EQ(v[1].x, v[3].x);
    EXPECT_EQ(v[2].z, v[5].z) << "the two triangles share their diagonal";
  }
  // The turn itself: at angle 0.5 the first corner is the unturned one turned by 0.5 about the axis.
  DRAW_Vertex6 a[6], b[6];
  Lvl06MedicTurret_BuildQuad(a, &centre, &axis, &up, 0, 0.5f, 1.0f, 0.0f);
  Lvl06MedicTurret_BuildQuad(b, &centre, &axis, &up, 0, 0.5f, std::cos(0.5f), std::sin(0.5f));
  const float ta = std::atan2(a[0].z - 3.0f, a[0].x - 1.0f), tb = std::atan2(b[0].z - 3.0f, b[0].x - 1.0f);
  // Only the size of the turn is checked, not its direction, because of the fabs.
  EXPECT_NEAR(std::fabs(std::remainder(tb - ta, 6.2831855f)), 0.5f, 1e-4f);
}

}  // namespace
