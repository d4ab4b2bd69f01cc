// test-labels: weapons agents
#include "MOBYS/AgentsGlove/AgentsGlove.h"

#include <gtest/gtest.h>

#include <cmath>

#include "EFFECTS/beams.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/controller.h"
#include "MOBYS/AgentsBomb/AgentsBomb.h"
#include "MOBYS/VaduvUdUzov/agents_test_rig.h"

namespace {

// Drives the glove through the pad and the rig's frames, and the bomb mostly through direct calls
// to AgentsBomb_Update. The pad lives outside the fixture, so the button is released in both SetUp
// and TearDown to keep a press from reaching the next test.
class AgentsGloveTest : public agentsrig::Rig {
 protected:
  void SetUp() override {
    agentsrig::Rig::SetUp();
    CONTROLLER_SetEnabledMask(0xFFFFFFFFu);
    Press(false);
  }
  void TearDown() override {
    Press(false);
    agentsrig::Rig::TearDown();
  }
  // Writes the same pad and button bit that AgentsGlove_Update reads.
  static void Press(bool on) { CONTROLLER_GetPad(2)->buttons = on ? 0x2000u : 0u; }
  // The glove and the bomb beside the agents rig's types.
  void ReadyGlove(uint32_t drones = 4) {
    gloveType_ = AddWeaponType(AgentsGlove_Class, 1, AGENTS_GLOVE_FORM);
    bombType_ = AddWeaponType(AgentsBomb_Class, 2, AGENTS_BOMB_SIG);
    // The reserve and both types are in place before the rig's Ready is called.
    droneReserve_ = drones;
    Ready(0);
  }
  AgentsGlovePrivate* G(Moby* m) { return static_cast<AgentsGlovePrivate*>(m->privateData); }
  AgentsBombPrivate* B(Moby* m) { return static_cast<AgentsBombPrivate*>(m->privateData); }
  // Frames from a one-frame press until the bomb exists.
  int FramesToBomb(Moby* glove, void (*afterPress)(Player*)) {
    // Presses until the throw countdown starts, because the glove first needs a valid aim; after
    // 40 frames without one the result is -1.
    for (int i = 0; i < 40 && G(glove)->throwDelay == 0.0f; ++i) {
      Press(true);
      Step(1);
    }
    Press(false);
    if (G(glove)->throwDelay == 0.0f) return -1;
    if (afterPress) afterPress(&hero());
    // The frame of the press is not counted. The glove sets its delay after that frame's countdown
    // has run, so the first decrement falls in the next step.
    int frames = 0;
    while (!Active(bombType_) && frames < 40) {
      Step(1);
      ++frames;
    }
    return frames;
  }
  MobyType* gloveType_ = nullptr;
  MobyType* bombType_ = nullptr;
};

TEST_F(AgentsGloveTest, ClassRecords) {
  EXPECT_EQ(AgentsGlove_Class.privateSize, 72u);
  EXPECT_EQ(AgentsBomb_Class.privateSize, 724u);
  EXPECT_EQ(AGENTS_BOMB_SIG, SIG_CalcCaseInsensitiveSignature("AgentsBomb"));
  EXPECT_EQ(MOBY_FindClass(SIG_CalcCaseInsensitiveSignature("AgentsGlove")), &AgentsGlove_Class);
  EXPECT_EQ(MOBY_FindClass(AGENTS_BOMB_SIG), &AgentsBomb_Class);
  EXPECT_FLOAT_EQ(AgentsGlove_Aim.gravity, 0.01111111f);
  EXPECT_FLOAT_EQ(AgentsGlove_Aim.speed, 0.5333334f);
  EXPECT_FLOAT_EQ(AgentsGlove_Aim.muzzle.y, 0.5f);
  EXPECT_EQ(AgentsGlove_Aim.acceptPlain, 0);
  EXPECT_EQ(AgentsGlove_Aim.acceptFlagged, 1);
}

// Toward a lower target the speed makes the fall take as long as the run; otherwise 16 a second.
TEST_F(AgentsGloveTest, ThrowSpeed) {
  struct Case {
    VEC3 aim;
    float speed;
  };
  const VEC3 start{0, 1, 0}, up{0, 1, 0};
  // The first target lies 1 below the start, so its fall time sets the speed; one level with the
  // start and one 2 above it both take the fixed speed. The direction stays horizontal in all
  // three.
  for (const Case& c : {Case{{4, 0, 0}, 4.0f / std::sqrt(2.0f / 0.01111111f)}, Case{{0, 1, 4}, 0.5333334f},
                        Case{{0, 3, 4}, 0.5333334f}}) {
    VEC3 dir;
    EXPECT_NEAR(AgentsGlove_ThrowSpeed(&start, &c.aim, &up, &dir), c.speed, 1e-6f);
    EXPECT_NEAR(std::sqrt(V3LenSq(dir)), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(dir.y, 0.0f);
  }
  EXPECT_NEAR(4.0f / std::sqrt(2.0f / 0.01111111f), 4.0f / 13.416f, 1e-4f);
}

// The bomb leaves 18 frames after the press with the fire ability outside hero state 30, else 23;
// the ammunition goes at the press.
TEST_F(AgentsGloveTest, ReleaseDelay) {
  struct Case {
    const char* name;
    void (*afterPress)(Player*);
    int frames;
  };
  // The change is made after the press because the glove checks these conditions during the
  // countdown. Losing the ability delays the bomb by five frames but does not cancel it.
  const Case cases[] = {
      {"fire ability", nullptr, 18},
      {"hero state 30", [](Player* p) { p->state = 30; }, 23},
      {"fire ability lost", [](Player* p) { p->flags &= ~0x20u; }, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ReadyGlove();
    Moby* glove = Hold(AGENTS_WEAPON);
    ASSERT_NE(glove, nullptr);
    const int32_t ammo = WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo;
    ASSERT_GT(ammo, 0);
    EXPECT_EQ(FramesToBomb(glove, c.afterPress), c.frames);
    EXPECT_EQ(WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo, ammo - 1);
    // Both countdowns start in the same frame, so 162 frames remain after an early throw and 157
    // after a late one.
    EXPECT_FLOAT_EQ(G(glove)->refireDelay, 180.0f - float(c.frames));
  }
}

// Held down, the glove throws again once 180 frames have passed.
TEST_F(AgentsGloveTest, RefireAfterOneHundredEightyFrames) {
  // Eight drones leave room for a second throw after the first strike has taken up to four; with
  // four the glove could be refused by the controller.
  ReadyGlove(8);
  Hold(AGENTS_WEAPON);
  const int32_t ammo = WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo;
  Press(true);
  int first = -1, second = -1;
  for (int f = 0; f < 260 && second < 0; ++f) {
    const int32_t before = WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo;
    Step(1);
    // Ammunition drops in the frame of the press, so the distance between two drops is the refire
    // delay itself.
    if (WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo != before) (first < 0 ? first : second) = f;
  }
  ASSERT_GE(first, 0);
  EXPECT_EQ(second - first, 180);
  EXPECT_EQ(WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo, ammo - 2);
}

// Without room in the controller the glove neither aims nor fires.
TEST_F(AgentsGloveTest, NoRoomNoAimNoThrow) {
  ReadyGlove();
  VEC3 at{0, 0, 6};
  CollisionResult hit{};
  // Takes the whole reserve of four directly, which leaves the controller without room before the
  // glove is held.
  ASSERT_EQ(AgentController_ReleaseAgents(&at, &hit, nullptr), 4);
  Moby* glove = Hold(AGENTS_WEAPON);
  const int32_t ammo = WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo;
  Press(true);
  Step(1);
  // Confirms after one frame that the drones still fill the list; otherwise the checks below would
  // prove nothing about a full controller.
  EXPECT_EQ(static_cast<AgentControllerPrivate*>(controllerType_->instances[0].privateData)->count, 4);
  Step(29);
  EXPECT_EQ(WEAPON_GetInfo(AGENTS_WEAPON, -1)->ammo, ammo);
  EXPECT_EQ(G(glove)->aimValid, 0);
  EXPECT_FLOAT_EQ(G(glove)->throwDelay, 0.0f);
  EXPECT_EQ(Active(bombType_), 0);
}

// ---- The bomb ---------------------------------------------------------------------------------

// Released within 0.1 of a surface, or where its segment is blocked; then 7 frames of gathering
// and 15 of spiral before it ends and the drones wake.
TEST_F(AgentsGloveTest, BombStrikeGatherSpiralAndWake) {
  struct Case {
    const char* name;
    VEC3 start, dir;
    float speed;
  };
  // Each case reaches one of the two strike tests. At speed 0 the bomb has no segment to block and
  // is caught by the radius query, 0.05 above the floor; the other starts well above the floor and
  // strikes with its step of 2.
  const Case cases[] = {{"near the floor", {0, 0.05f, 5}, {0, 0, 1}, 0.0f},
                        {"segment into the wall", {0, 1.0f, 39.5f}, {0, 0, 1}, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ReadyGlove();
    Moby* bomb = AgentsBomb_Spawn(hero().heroMoby, &c.start, &c.dir, c.speed);
    ASSERT_NE(bomb, nullptr);
    // One update is enough to strike, and it draws no gathering step, so each ribbon holds just
    // the point added at the release.
    AgentsBomb_Update(bomb, kDt);
    ASSERT_EQ(bomb->state, AGENTS_BOMB_GATHER);
    EXPECT_EQ(B(bomb)->releasedCount, 4u);
    EXPECT_TRUE(bomb->flags & MOBY_FLAG_HIDDEN);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(EmitterLive(&AgentsBomb_Ribbon(i)->emitter), 1) << "a ribbon from the bomb";
    int gather = 0;
    while (bomb->state == AGENTS_BOMB_GATHER) {
      AgentsBomb_Update(bomb, kDt);
      ++gather;
    }
    EXPECT_EQ(gather, 7);
    for (int i = 0; i < 4; ++i) EXPECT_GE(EmitterLive(&AgentsBomb_Ribbon(i)->emitter), 2) << "drawn toward the drone";
    int spiral = 0;
    while (bomb->flags & MOBY_FLAG_ACTIVE) {
      // Checked ahead of every update, so the drones are known to sleep right up to the frame that
      // ends the bomb.
      for (int i = 0; i < 4; ++i) EXPECT_EQ(B(bomb)->ribbons[i].drone->state, VADUV_HIDDEN);
      AgentsBomb_Update(bomb, kDt);
      ++spiral;
    }
    EXPECT_EQ(spiral, 15);
    for (int i = 0; i < 4; ++i) {
      // The drone is read through the ended bomb's private data, which has to remain readable
      // after the destroy.
      Moby* d = B(bomb)->ribbons[i].drone;
      EXPECT_NE(d->state, VADUV_HIDDEN);
      EXPECT_FALSE(d->flags & MOBY_FLAG_HIDDEN);
    }
  }
}

// On an unscaled moby of class flag 8 the drones ride it; on a scaled one they stand in the world.
TEST_F(AgentsGloveTest, BombOnAPlatform) {
  // Static because the moby type keeps a pointer to it that must stay valid beyond this function,
  // until the rig is torn down.
  static MobyClass platform{};
  platform.name = "RigPlatform";
  platform.init = [](Moby*) { return int32_t(MOBY_INIT_CREATED); };
  platform.destroy = [](Moby*) {};
  platform.update = [](Moby*, float) {};
  platform.getGridBounds = [](VEC3* lo, VEC3* hi, Moby* m) { return MOBY_GetBounds(lo, hi, m); };
  platform.flags = 0x8;
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    TearDown();
    SetUp();
    defaultGridFlags_ = 0;
    Moby* p = AddTarget({0, 0, 5}, 0, weaponrig::Shape::Box, false);
    p->type->mobyClass = &platform;
    // Elements 0, 5 and 10 are the diagonal. A scale of 2 gives squared row lengths of 4, which
    // the bomb's scale test rejects.
    for (int r = 0; r < 3; ++r) p->matrix.m[5 * r] = scale;
    ReadyGlove();
    // Puts the bomb 0.05 above the top of the box, at 0.55 or 1.05, inside the contact radius of
    // 0.1 for both scales.
    const VEC3 top{0, 0.5f * scale + 0.05f, 5}, dir{0, 0, 1};
    Moby* bomb = AgentsBomb_Spawn(hero().heroMoby, &top, &dir, 0.0f);
    AgentsBomb_Update(bomb, kDt);
    ASSERT_EQ(bomb->state, AGENTS_BOMB_GATHER);
    EXPECT_EQ(B(bomb)->surfaceMoby, scale == 1.0f ? p : nullptr);
    // Gathering and spiral need 22 updates together, so 30 leave a margin while still bounding the
    // loop.
    for (int i = 0; i < 30 && (bomb->flags & MOBY_FLAG_ACTIVE); ++i) AgentsBomb_Update(bomb, kDt);
    ASSERT_FALSE(bomb->flags & MOBY_FLAG_ACTIVE);
    for (int i = 0; i < 4; ++i) {
      Moby* d = B(bomb)->ribbons[i].drone;
      EXPECT_EQ(VaduvUdUzov_State(d)->rideMoby, scale == 1.0f ? p : nullptr);
      // In the platform's own space z would be near 0, so a value near 5 shows that the drones
      // were converted back.
      EXPECT_NEAR(d->matrix.m[14], 5.0f, 2.0f) << "back in world space";
    }
  }
}

// A bomb that never strikes ends below the bottom of the level's grid, freeing its instance.
TEST_F(AgentsGloveTest, BombFallingOutOfTheLevelEnds) {
  ReadyGlove();
  const VEC3 start{100, 5, 0}, dir{1, 0, 0};
  Moby* bomb = AgentsBomb_Spawn(hero().heroMoby, &start, &dir, 0.1f);
  int frames = 0;
  // The cap of 2000 only stops an endless loop. In 200 frames the bomb falls about 221 units,
  // which the test expects to be more than enough to pass the bottom of the grid.
  while ((bomb->flags & MOBY_FLAG_ACTIVE) && frames < 2000) {
    AgentsBomb_Update(bomb, kDt);
    ++frames;
  }
  EXPECT_FALSE(bomb->flags & MOBY_FLAG_ACTIVE);
  EXPECT_LT(frames, 200);
  // A bomb that ends this way has released no drones, so the controller still has room.
  EXPECT_EQ(AgentController_HasRoom(), 1);
}

}  // namespace
