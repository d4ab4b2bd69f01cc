// test-labels: grindrail levelobjects
// The grind-rail bomb: its refusal, the hero-only hit, the chain blast's growth and reach, the
// models that activation gives and deactivation takes, and the bounding sphere.
#include <gtest/gtest.h>

#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/view.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using grindtest::InGrid;

int32_t Blasts() {
  int32_t n = 0;
  for (ActorBlock* b = GrindrailBomb_BlastClass()->firstBlock; b; b = b->next) n += b->used;
  return n;
}
// The pointer is good only until the next actor update, which may move another blast into the slot
// or remove it.
const GrindrailBombBlast* FirstBlast() {
  ActorClass* c = GrindrailBomb_BlastClass();
  return c->firstBlock && c->firstBlock->used ? static_cast<GrindrailBombBlast*>(ACTOR_Element(c, c->firstBlock, 0))
                                              : nullptr;
}

class BombTest : public ::testing::Test {
 protected:
  // Runs type load before the bombs' Init. Init only prepares the grid handles, so no bomb has a
  // model or a grid entry until a test calls Activate().
  BombTest() {
    // Bombs 0 and 1 two units apart, bomb 2 three units from bomb 1, bomb 3 far off the box.
    const float x[] = {0, 2, 5, 60};
    for (int i = 0; i < 4; ++i) MobyTestWorld::Place(w_.Bomb(i), 0x300 + i, x[i], 0, 0);
    w_.BuildGrid();
    grindtest::World::Actors();
    GrindrailBomb_TypeLoad(w_.bombs_);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GrindrailBomb_Init(w_.Bomb(i)), 1);
  }
  ~BombTest() override { ACTOR_ResetPools(); }
  // The box reaches 10 units from the origin on each axis, so it takes bombs 0 to 2 and leaves out
  // bomb 3 at x = 60.
  void Activate() {
    const VEC3 c{0, 0, 0}, h{10, 10, 10};
    GrindrailBomb_CollectOnSegment(&c, &h);
  }
  int32_t Hit(Moby* b, Moby* source) { return GrindrailBomb_Damage(b, 0, 0, nullptr, nullptr, source, 1); }
  // Reads the pointer afresh each time, because an actor update can move a model to another slot.
  GrindrailBombModel* Model(int i) { return GrindrailBomb_State(w_.Bomb(i))->model; }
  grindtest::World w_;
};

TEST_F(BombTest, ABombWithoutACollisionSphereIsRefused) {
  // Without its primitive set the form has no sphere to offer, so a second Init on the same bomb
  // must fail.
  w_.bombs_->forms[0].prims[0] = nullptr;
  ErrCapture err;
  EXPECT_EQ(GrindrailBomb_Init(w_.Bomb(0)), 0);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err.Severity(0), 2);
  EXPECT_EQ(err.Text(0), "Grindrail bomb <0x00000300> requires collision sphere.");
}

TEST_F(BombTest, OnlyTheHeroExplodesABombAndItsHitSpreadsNoBlast) {
  Activate();
  ASSERT_TRUE(InGrid(w_.Bomb(0)));
  // A hit from another moby returns 1 and must leave both the grid entry and the model in place.
  EXPECT_EQ(Hit(w_.Bomb(0), w_.Plain(1)), 1);
  EXPECT_TRUE(InGrid(w_.Bomb(0)));
  EXPECT_NE(Model(0), nullptr);
  EXPECT_EQ(Hit(w_.Bomb(0), heroObject.heroMoby), 3);
  EXPECT_FALSE(InGrid(w_.Bomb(0)));
  EXPECT_EQ(Model(0), nullptr);
  EXPECT_TRUE(w_.Bomb(0)->flags & MOBY_FLAG_ACTIVE) << "an exploded bomb stays a live moby";
  EXPECT_EQ(Blasts(), 0);
}

TEST_F(BombTest, TheChainBlastGrowsForSevenUpdatesAndReachesBombsTwoAwayNotThree) {
  Activate();
  GrindrailBomb_Explode(w_.Bomb(0));
  ASSERT_EQ(Blasts(), 1);
  const VEC3 centre = FirstBlast()->centre;
  EXPECT_FLOAT_EQ(centre.x, 0);
  EXPECT_FLOAT_EQ(centre.y, 0.4f) << "the centre of the bomb's bounds";
  // The first update: radius 2.5 / 7 reaches nothing; bomb 1 goes once the blast is 1.6 wide.
  ACTOR_UpdateAll();
  EXPECT_NEAR(FirstBlast()->age, 1.0f / 7, 1e-6f);
  EXPECT_TRUE(InGrid(w_.Bomb(1)));
  // Bomb 1 has a sphere of 0.4 and stands two units off, so the blast has to reach 1.6. Its radius
  // is 1.43 in the fourth update and 1.79 in the fifth, which is the last one run here.
  for (int i = 0; i < 4; ++i) ACTOR_UpdateAll();
  EXPECT_FALSE(InGrid(w_.Bomb(1))) << "two units away: set off";
  // Bomb 1's own blast and bomb 0's both run their course; bomb 2, three from bomb 1, stays.
  for (int i = 0; i < 30; ++i) ACTOR_UpdateAll();
  // Bomb 2 would need a reach of 3 - 0.4 = 2.6, just above the full radius of 2.5.
  EXPECT_TRUE(InGrid(w_.Bomb(2))) << "three units away: never";
  EXPECT_EQ(Blasts(), 0);
}

TEST_F(BombTest, ABlastIsTestedAtFullSizeTwiceThenEnds) {
  const VEC3 at{100, 0, 100};
  GrindrailBomb_SpawnChainBlast(&at);
  // Seven steps of 1/7 bring the age to 1.0, which still passes the check. The eighth update
  // therefore keeps the blast, and the ninth removes it.
  for (int i = 0; i < 7; ++i) ACTOR_UpdateAll();
  ASSERT_EQ(Blasts(), 1);
  EXPECT_FLOAT_EQ(FirstBlast()->age, 1.0f);
  ACTOR_UpdateAll();
  EXPECT_EQ(Blasts(), 1) << "tested once more at 2.5";
  ACTOR_UpdateAll();
  EXPECT_EQ(Blasts(), 0);
}

TEST_F(BombTest, ActivationBringsEveryExplodedBombBackWithANewSpin) {
  Activate();
  EXPECT_EQ(Model(3), nullptr) << "outside the box";
  const VEC2 spin = Model(1)->spin;
  EXPECT_NEAR(spin.x * spin.x + spin.y * spin.y, 1.0f, 1e-5f);
  GrindrailBomb_Explode(w_.Bomb(0));
  // Twelve updates are enough for the chain to reach bomb 1. Its own blast may still be running
  // after them, but no actor update follows the second Activate(), so it cannot touch the bombs
  // that came back.
  for (int i = 0; i < 12; ++i) ACTOR_UpdateAll();
  ASSERT_EQ(Model(1), nullptr);
  // Bomb 2 never exploded, so this also shows that intact bombs leave the grid.
  GrindrailBomb_UpdateAll();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(InGrid(w_.Bomb(i)));
  Activate();
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Model(i), nullptr) << i;
    EXPECT_EQ(Model(i)->owner, w_.Bomb(i));
    EXPECT_TRUE(InGrid(w_.Bomb(i)));
  }
  EXPECT_TRUE(Model(1)->spin.x != spin.x || Model(1)->spin.y != spin.y) << "a new random spin";
}

TEST_F(BombTest, ModelsSpinAndARemovedModelHandsItsPlaceToTheLast) {
  Activate();
  GrindrailBombModel* last = Model(2);
  const VEC2 before = Model(1)->spin;
  // Bomb 0's model is dropped by its explosion; the block's last model (bomb 2's) takes its place.
  GrindrailBomb_ExplodeEx(w_.Bomb(0), false);
  // A single update both removes the ownerless model and turns the others by one step, so the two
  // results can be checked together.
  ACTOR_UpdateAll();
  EXPECT_NE(Model(2), last);
  EXPECT_EQ(Model(2)->owner, w_.Bomb(2));
  const float turned = std::atan2(Model(1)->spin.y, Model(1)->spin.x) - std::atan2(before.y, before.x);
  // The difference of two atan2 results can be off by a full turn, and the remainder brings it
  // back to between -pi and pi.
  EXPECT_NEAR(std::remainder(turned, 2 * 3.14159265f), 0.2792527f, 1e-4f) << "16 degrees a frame";
}

TEST_F(BombTest, TheBoundingSphereIsTheWorldPrimitive) {
  Moby* b = w_.Bomb(1);
  // Scale 2 doubles both the height of the sphere's centre and its radius, from 0.4 to 0.8, while
  // x stays at the bomb's own 2.
  for (int k : {0, 5, 10}) b->matrix.m[k] = 2;
  VEC4 s;
  GrindrailBomb_GetBoundingSphere(&s, b);
  EXPECT_FLOAT_EQ(s.x, 2);
  EXPECT_FLOAT_EQ(s.y, 0.8f);
  EXPECT_FLOAT_EQ(s.w, 0.8f);
}

TEST_F(BombTest, ModelsAreDrawnWithin128UnitsOfTheCamera) {
  grindtest::DrawView();
  MATRIX4 cam{};
  cam.m[0] = cam.m[5] = cam.m[10] = cam.m[15] = 1.0f;
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  LW_LevelReset();
  LW_ReserveInstances(8);
  LW_AllocInstanceBlocks();
  const float z[] = {10, 12, 127, 129};
  // Bomb 2 at x = 5 and z = 127 is about 127.1 units from the camera at the origin and so just
  // inside the limit; bomb 3 is beyond it. The box below takes in all four, so distance alone has
  // to leave bomb 3 out.
  for (int i = 0; i < 4; ++i) w_.Bomb(i)->matrix.m[14] = z[i];
  const VEC3 c{0, 0, 60}, h{100, 100, 100};
  GrindrailBomb_CollectOnSegment(&c, &h);
  LW_BeginFrame();
  // Taking one block shows where this half of the pool starts. After two more frame starts the
  // draw takes its blocks from that same address, so the next free block tells how many were used,
  // at 16 words each.
  const uint32_t* first = LW_TakeFrontBlock();
  LW_BeginFrame();
  LW_BeginFrame();  // the same half of the double-buffered pool again
  ACTOR_LateDrawAll();
  const uint32_t* next = LW_TakeFrontBlock();
  EXPECT_EQ((next - first) / 16, 3) << "one instance block for each bomb within 128 units";
  DRAW_Shutdown();
}

}  // namespace
