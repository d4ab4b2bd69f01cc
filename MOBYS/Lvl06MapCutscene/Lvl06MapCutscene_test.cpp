// test-labels: level6 triggers
// The computer cutscene: its links, the seen flag, the wait for the start moby and the weapon
// pack, the camera flight, the break-up, the hand-back and the red light.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_fixture.h"
#include "CORE/level_backup.h"
#include "EFFECTS/fx_test_support.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/light.h"
#include "ENGINE/tie.h"
#include "MOBYS/Lvl06MapCutscene/Lvl06MapCutscene.h"
#include "MOBYS/levelobject_test_world.h"

namespace {

constexpr float kDt = 1.0f / 30;

// The constructor builds the moby world once, and SetUp puts its objects and the engine state back
// to a known start. A test can therefore call SetUp again to begin a second scenario.
class Cutscene : public FreshGameState {
 protected:
  Cutscene() : world_(4, 8, 384, 4096) {
    cutscenes_ = world_.AddType(&Lvl06MapCutscene_Class, 1);
    others_ = world_.AddType(nullptr, 3);
    untyped_ = world_.AddUntyped();
    for (TieInstance*& t : ties_) t = world_.AddData<TieInstance>();
    for (ShrubInstance*& s : shrubs_) s = world_.AddData<ShrubInstance>();
    // Installed only after the types and level data have been added.
    world_.Install();
  }
  void SetUp() override {
    FreshGameState::SetUp();
    fxtest::ParticleMemory();
    CAM_StaticInit();
    CAM_Reset();
    CAM_InitFollow();
    // Mask 2 is the value the cutscene restores at its end, so the hand-back can be compared with
    // it.
    CONTROLLER_SetEnabledMask(2);
    heroObject = Player{};
    // The hero shares the viewpoint's x of 37.5 and stands at z 40, behind its z of 49, so the
    // expected final facing is exactly +z.
    lotest::PlaceHero(37.5f, 0, 40);
    for (int i = 0; i < 10; ++i) {
      *ties_[i] = TieInstance{};
      ties_[i]->matrix.m[0] = ties_[i]->matrix.m[5] = ties_[i]->matrix.m[10] = ties_[i]->matrix.m[15] = 1.0f;
      // Every tie sits at (40, 0, 60), which fixes the direction from the viewpoint to the
      // computer.
      ties_[i]->matrix.m[12] = 40.0f, ties_[i]->matrix.m[14] = 60.0f;
      ties_[i]->flags = TIE_FLAG_VISIBLE;
      // A real slot number, so that a removal shows up as a change to GRID_NO_SLOT.
      ties_[i]->grid.index = uint16_t(i);
    }
    for (ShrubInstance* s : shrubs_) {
      *s = ShrubInstance{};
      s->matrix.m[0] = s->matrix.m[5] = s->matrix.m[10] = s->matrix.m[15] = 1.0f;
      s->flags = SHRUB_FLAG_VISIBLE;
      s->grid.index = 3;
    }
    for (uint32_t i = 0; i < 3; ++i) MobyTestWorld::Place(&others_->instances[i], 0x800 + i);
  }
  // Links are stored as offsets into the world's data, the form that Init's fix-up calls turn into
  // pointers.
  template <class T>
  T Link(const void* p) { return reinterpret_cast<T>(uintptr_t(world_.OffsetOf(p))); }
  // Of the three placed mobys, the first triggers the scene, the second is the pack that holds it
  // back, and the third fills the spawn wave link.
  Moby* Nurse() { return &others_->instances[0]; }
  Moby* Pack() { return &others_->instances[1]; }
  // Every link set as the level file gives it: ties 0 computer, 1-3 chunks, 4-9 panels.
  Lvl06MapCutscenePvars Links() {
    Lvl06MapCutscenePvars v{};
    v.computerWhole = Link<TieLink>(ties_[0]);
    v.bigChunk1 = Link<TieLink>(ties_[1]);
    v.bigChunk2 = Link<TieLink>(ties_[2]);
    v.bigChunk3 = Link<TieLink>(ties_[3]);
    for (int i = 0; i < 6; ++i) v.panels[i] = Link<TieLink>(ties_[4 + i]);
    for (int i = 0; i < 3; ++i) v.panels2[i] = Link<ShrubLink>(shrubs_[i]);
    v.weaponPack = Link<MobyLink>(Pack());
    v.startMoby = Link<MobyLink>(Nurse());
    v.spawnWave = Link<MobyLink>(&others_->instances[2]);
    return v;
  }
  // Fills the one cutscene instance and runs Init on it, expecting 1 for created or 0 for refused.
  Moby* Create(const Lvl06MapCutscenePvars& v, int32_t expect = 1) {
    Moby* m = &cutscenes_->instances[0];
    m->matrix = MATRIX4{};
    m->matrix.m[0] = m->matrix.m[5] = m->matrix.m[10] = m->matrix.m[15] = 1.0f;
    m->flags = 0;
    m->state = LVL06CUT_WAITING;
    // A deliberate nonzero leftover: the wait test passes only if Init clears it.
    m->unk46 = 7;
    MobyTestWorld::Place(m, 0x900, 30, 20, 45);
    *static_cast<Lvl06MapCutscenePvars*>(m->pvars) = v;
    EXPECT_EQ(Lvl06MapCutscene_Init(m), expect);
    return m;
  }
  static Lvl06MapCutscenePvars& P(Moby* m) { return *static_cast<Lvl06MapCutscenePvars*>(m->pvars); }
  static VEC3 Pos(const MATRIX4& m) { return VEC3{m.m[12], m.m[13], m.m[14]}; }
  // One update; the radius of the light it added, -1 for none.
  float Update(Moby* m) {
    // Emptied first, so that entry 0 can only be a light of this update.
    LIGHT_ClearDynamic();
    Lvl06MapCutscene_Update(m, kDt);
    return dynamicLightCount ? dynamicLights[0].radius : -1.0f;
  }

  MobyTestWorld world_;
  MobyType *cutscenes_, *others_;
  Moby* untyped_;
  TieInstance* ties_[10];
  ShrubInstance* shrubs_[3];
};

// Each case breaks one link of a complete set and expects exactly one report, which shows that
// Init stops at the first bad link. The weapon pack and start moby cases link to an untyped moby
// in place of null, which must be refused as well.
TEST_F(Cutscene, EveryMissingLinkRefusesItWithItsOwnReport) {
  struct Case {
    void (*clear)(Lvl06MapCutscenePvars&, Moby* untyped, uint32_t untypedLink);
    const char* text;
  };
  const Case cases[] = {
      {[](auto& v, Moby*, uint32_t) { v.computerWhole = nullptr; }, "No \"computerWhole\" given."},
      {[](auto& v, Moby*, uint32_t) { v.bigChunk1 = nullptr; }, "No \"bigChunk1\" given."},
      {[](auto& v, Moby*, uint32_t) { v.bigChunk2 = nullptr; }, "No \"bigChunk2\" given."},
      {[](auto& v, Moby*, uint32_t) { v.bigChunk3 = nullptr; }, "No \"bigChunk3\" given."},
      {[](auto& v, Moby*, uint32_t u) { v.weaponPack = reinterpret_cast<MobyLink>(uintptr_t(u)); },
       "No \"weaponPack\" given."},
      {[](auto& v, Moby*, uint32_t) { v.panels[4] = nullptr; }, "No \"panels[4]\" given."},
      {[](auto& v, Moby*, uint32_t) { v.panels2[1] = nullptr; }, "No \"panels2[1]\" given."},
      {[](auto& v, Moby*, uint32_t u) { v.startMoby = reinterpret_cast<MobyLink>(uintptr_t(u)); },
       "No start moby given"},
      {[](auto& v, Moby*, uint32_t) { v.spawnWave = nullptr; }, "No spawn wave given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Lvl06MapCutscenePvars v = Links();
    c.clear(v, untyped_, world_.OffsetOf(untyped_));
    ErrCapture reports;
    Create(v, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Severity(0), 1);
    EXPECT_EQ(reports.Text(0), std::string("Could not create Lvl06MapCutscene. ") + c.text);
    EXPECT_TRUE(ties_[0]->flags & TIE_FLAG_VISIBLE) << "the pieces stay as placed";
  }
}

TEST_F(Cutscene, InitHidesTheChunksAndASeenCutsceneTakesEveryPieceAway) {
  Moby* m = Create(Links());
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(ties_[i]->flags & TIE_FLAG_VISIBLE);
  EXPECT_TRUE(ties_[0]->flags & TIE_FLAG_VISIBLE);
  EXPECT_EQ(P(m).lightState, LVL06CUT_LIGHT_HOLD);
  EXPECT_FALSE(m->flags & MOBY_FLAG_OWNER_UPDATES);
  EXPECT_EQ(ties_[0]->grid.index, 0) << "still in collision";

  // Restores the visibility and grid slots that the first Init changed. The flag is then set
  // before Create, because Init is where it is read.
  SetUp();
  GS_SetFlag(LVL06CUT_SEEN_FLAG, 1, 0xFF);
  m = Create(Links());
  EXPECT_TRUE(m->flags & MOBY_FLAG_OWNER_UPDATES) << "never updated";
  for (TieInstance* t : ties_) {
    EXPECT_FALSE(t->flags & TIE_FLAG_VISIBLE);
    EXPECT_EQ(t->grid.index, GRID_NO_SLOT);
  }
  for (ShrubInstance* s : shrubs_) {
    EXPECT_FALSE(s->flags & SHRUB_FLAG_VISIBLE);
    EXPECT_EQ(s->grid.index, GRID_NO_SLOT);
  }
}

// Follows one cutscene through all its states, with the hand-over from each state to the next
// checked in order.
TEST_F(Cutscene, ItWaitsForTheDeathAndThePackThenFliesBreaksUpAndHandsBack) {
  Moby* m = Create(Links());
  EXPECT_EQ(Update(m), -1.0f);
  EXPECT_EQ(m->unk46, 0);
  Nurse()->flags |= 2 << MOBY_FLAG_DYING_SHIFT;
  Update(m);
  EXPECT_EQ(m->unk46, 1) << "the death is noted";
  EXPECT_EQ(m->state, LVL06CUT_WAITING) << "the pack is still there";
  Nurse()->flags = 0;  // gone for good: the mark holds
  for (int i = 0; i < 3; ++i) Update(m);
  EXPECT_EQ(m->state, LVL06CUT_WAITING);
  Pack()->flags = 0;

  // The count is taken beforehand so that only spawns of this scene are compared.
  const int spawnsBefore = FX_EffectSpawnCount(LVL06CUT_EFFECT);
  EXPECT_GE(Update(m), 0.0f) << "the light burns from the start";
  EXPECT_EQ(m->state, LVL06CUT_FLIGHT);
  EXPECT_EQ(CAM_GetMode(0), CAM_FixedMode);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0u);
  EXPECT_FLOAT_EQ(P(m).startAt.z, 1.0f) << "no camera yet: the identity";
  EXPECT_EQ(ties_[5]->grid.index, GRID_NO_SLOT);
  EXPECT_EQ(shrubs_[2]->grid.index, GRID_NO_SLOT);

  int flight = 0;
  // The bound of 200 turns a flight that never ends into a failed check instead of a hang.
  while (m->state == LVL06CUT_FLIGHT && flight < 200) {
    Update(m);
    ++flight;
  }
  // One update of slack covers rounding in the sum of 105 float steps.
  EXPECT_NEAR(flight, 105, 1) << "3.5 s";
  EXPECT_EQ(m->state, LVL06CUT_BREAKUP);
  EXPECT_NEAR(Pos(m->matrix).x, 37.5f, 1e-3f);
  EXPECT_NEAR(Pos(m->matrix).y, 25.0f, 1e-3f);
  EXPECT_NEAR(Pos(m->matrix).z, 49.0f, 1e-3f);
  // The computer at (40, 0, 60) seen from the viewpoint (37.5, 25, 49).
  const VEC3 look = V3Normalized(VEC3{40.0f - 37.5f, -25.0f, 60.0f - 49.0f});
  EXPECT_NEAR(m->matrix.m[8], look.x, 1e-3f);
  EXPECT_NEAR(m->matrix.m[9], look.y, 1e-3f);
  EXPECT_NEAR(m->matrix.m[1], 0.0f, 1e-6f) << "row 0 level";
  EXPECT_FALSE(ties_[0]->flags & TIE_FLAG_VISIBLE);
  for (int i = 1; i <= 3; ++i) EXPECT_TRUE(ties_[i]->flags & TIE_FLAG_VISIBLE);
  // A panel has scale 1, so y is exactly the lift of 0.1 and x is 1 plus or minus the spread of
  // 0.1.
  for (const VEC3& v : P(m).panelVels) {
    EXPECT_NEAR(v.y, 0.1f, 1e-6f);
    EXPECT_GE(v.x, 0.9f - 1e-6f);
    EXPECT_LE(v.x, 1.1f + 1e-6f);
  }
  // The chunk scale applies to the lift: 0.1 * 0.75.
  EXPECT_NEAR(P(m).bigChunk2Vel.y, 0.075f, 1e-6f);

  const VEC3 chunkAt = Pos(ties_[1]->matrix);
  int frames = 0;
  while (m->state == LVL06CUT_BREAKUP && frames < 400) {
    Update(m);
    ++frames;
    // 14 updates are 0.47 seconds and 16 are 0.53. Update 15 is left out because the summed clock
    // may fall on either side of 0.5.
    if (frames == 14) {
      EXPECT_EQ(FX_EffectSpawnCount(LVL06CUT_EFFECT), spawnsBefore) << "not before 0.5 s";
    } else if (frames == 16) {
      EXPECT_EQ(FX_EffectSpawnCount(LVL06CUT_EFFECT), spawnsBefore + 1) << "at 0.5 s, once";
    } else if (frames == 29) {
      EXPECT_FLOAT_EQ(Pos(ties_[1]->matrix).x, chunkAt.x) << "the pieces wait a second";
    }
  }
  EXPECT_EQ(FX_EffectSpawnCount(LVL06CUT_EFFECT), spawnsBefore + 1);
  EXPECT_NEAR(frames, 180, 1) << "6 s";
  // About 150 moves of at least 0.675 give more than 100 units, well past the 50 asked for.
  EXPECT_GT(Pos(ties_[1]->matrix).x, chunkAt.x + 50.0f) << "flown away";
  EXPECT_LT(Pos(shrubs_[0]->matrix).y, -10.0f) << "and fallen";
  EXPECT_EQ(m->state, LVL06CUT_AFTER);
  EXPECT_EQ(CAM_GetMode(0), CAM_FollowMode);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 2u);
  EXPECT_NEAR(heroObject.matrix.m[8], 0.0f, 1e-6f) << "the hero faces the viewpoint";
  EXPECT_NEAR(heroObject.matrix.m[10], 1.0f, 1e-6f);
  EXPECT_NEAR(heroObject.heading.value.z, 1.0f, 1e-6f);

  // The light stays until continue point 3 has been passed.
  MATRIX4 at{};
  // Index 2 is one below the threshold, so the light goes on and the flag stays clear.
  LEVEL_SetContinuePoint(&at, 2, 0);
  EXPECT_GT(Update(m), -1.0f);
  EXPECT_EQ(GS_GetFlag(LVL06CUT_SEEN_FLAG, 0xFF), 0);
  LEVEL_SetContinuePoint(&at, 3, 0);
  Update(m);
  EXPECT_EQ(GS_GetFlag(LVL06CUT_SEEN_FLAG, 0xFF), 1);
  EXPECT_EQ(P(m).lightState, LVL06CUT_LIGHT_OFF);
  EXPECT_EQ(Update(m), -1.0f);
}

// Setting the state by hand skips the scene, and with the timer at zero from the zeroed links the
// light cycle runs alone.
TEST_F(Cutscene, TheRedLightHoldsFallsAndRises) {
  Moby* m = Create(Links());
  m->state = LVL06CUT_AFTER;
  float r = Update(m);
  EXPECT_FLOAT_EQ(r, 30.0f) << "hold";
  int hold = 1;
  while (P(m).lightState == LVL06CUT_LIGHT_HOLD && hold < 20) r = Update(m), ++hold;
  // The hold ends when the timer reaches 0.2, after about 6 updates of 1/30.
  EXPECT_NEAR(hold, 6, 1) << "0.2 s";
  EXPECT_FLOAT_EQ(r, 30.0f);
  r = Update(m);
  // One step down from 1 gives 30 * 29/30 = 29.
  EXPECT_NEAR(r, 29.0f, 1e-4f) << "falls from 1";
  int fall = 1;
  while (P(m).lightState == LVL06CUT_LIGHT_FALL && fall < 60) r = Update(m), ++fall;
  // About 30 steps bring the timer to zero and one more takes it below, where the radius is set to
  // 1 for the turning point.
  EXPECT_NEAR(fall, 31, 1);
  EXPECT_FLOAT_EQ(r, 1.0f);
  // The first rising step gives 30 * 1/30 = 1, so the radius does not jump between fall and rise.
  EXPECT_NEAR(Update(m), 1.0f, 1e-4f) << "rises";
  EXPECT_EQ(dynamicLights[0].colour, 0xFF0000FFu);
}

// The y position of 0.09, not 0.1, proves that gravity acts before the move.
TEST_F(Cutscene, APieceFallsAndTurnsAboutItsAxisKeepingItsPlace) {
  MATRIX4 piece{};
  piece.m[0] = piece.m[5] = piece.m[10] = piece.m[15] = 1.0f;
  piece.m[12] = 1.0f;
  VEC3 velocity{0.5f, 0.1f, 0.0f};
  const VEC3 axis{0.0f, 1.0f, 0.0f};
  Lvl06MapCutscene_MovePiece(&piece, &velocity, &axis, 0.3f);
  EXPECT_FLOAT_EQ(velocity.y, 0.09f);
  EXPECT_FLOAT_EQ(piece.m[12], 1.5f);
  EXPECT_FLOAT_EQ(piece.m[13], 0.09f);
  // The absolute value leaves the sense of the turn open and checks only its size.
  EXPECT_NEAR(std::fabs(piece.m[2]), std::sin(0.3f), 1e-5f) << "turned about y";
  EXPECT_NEAR(piece.m[0], std::cos(0.3f), 1e-5f);
  EXPECT_FLOAT_EQ(piece.m[15], 1.0f);
}

}  // namespace
