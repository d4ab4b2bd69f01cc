// test-labels: weapons armorfx
// The armor sets' spawns on level data: the ice (both forms) and the napalm bubble reserved by a
// level description load without a report, a real nurse is encased for the block's time, and a
// bubble swells and bursts into napalm with the level's particle classes.
#include <string>

#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/MobyIce/MobyIce.h"
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"
#include "MOBYS/levelobject_harness.h"
#include "SHARED/error_capture.h"

namespace {

class ArmorFxLevel : public lotest::LevelHarness {};

// Runs both effects in one loaded level. The ice part checks one state in each phase of the
// block's life, with margins of several frames, so it does not depend on the exact frame of a
// change.
TEST_F(ArmorFxLevel, ANurseIsEncasedAndABubbleBursts) {
  ErrCapture reports;
  // The ice type needs both forms, because the spawn picks one at random. The second form's
  // signature has to equal MOBY_ICE_FORM_B or that choice would find no form.
  Load(R"({
    "textures": [{"name": "nurse_skin"}],
    "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 2, "divisions": 1}},
               "orb": {"kind": "static", "shape": {"box": [0.2, 0.2, 0.2]}}},
    "world": "ground",
    "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -16 -1 -16 16 0 16\n"},
    "mobyTypes": [
      {"name": "BustyNurse", "kind": 1,
       "pvars": "Navigate nav; MobyLink controller; TriggerLink detect; VEC2 panicPos; Toggle panicker; Toggle wanderer; u8 controllerId; u8 runLeft; Launch launch; f32 health;",
       "forms": [{"name": "nurse", "character": "nurse.char", "aimHeight": 1.0,
                  "primitives": [[{"kind": "sphere", "position": [0, 0.8, 0], "size": [0.4, 0, 0]}]]}]},
      {"name": "MobyIce", "reserve": 2,
       "forms": [{"name": "MobyIce", "model": "orb"}, {"name": "MobyIce shard", "signature": "0xC373C5F6", "model": "orb"}]},
      {"name": "ZuvevuZodezi", "reserve": 1, "forms": [{"name": "ZuvevuZodezi", "model": "orb"}]},
      {"name": "EnemyController",
       "pvars": "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 secondWaveDist; Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];"}
    ],
    "triggers": [{"name": "yard", "kind": "box", "position": [0, 4, 0], "size": [30, 8, 30]}],
    "mobys": [
      {"name": "ctl", "type": "EnemyController", "pvars": {"updateArea": {"trigger": "yard"}, "attackingMax": 1}},
      {"name": "nurse", "type": "BustyNurse", "position": [4, 0, 4],
       "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}}}
    ]})");
  const char* names[] = {"MobyIce", "ZuvevuZodezi", "BustyNurse"};
  // Fails only on reports that mention one of the three names, so messages about other parts of
  // this small level are tolerated. It runs after the load and again at the end, to cover spawning
  // and updating too.
  auto quiet = [&] {
    for (size_t i = 0; i < reports.size(); ++i)
      for (const char* n : names) EXPECT_EQ(reports.all()[i].second.find(n), std::string::npos) << reports.all()[i].second;
  };
  quiet();
  Moby* nurse = MobyNamed("nurse");
  ASSERT_NE(nurse, nullptr);
  ASSERT_TRUE(nurse->flags & MOBY_FLAG_ACTIVE);
  // Zero rules out the class bit that forbids freezing, which MobyIce_CanFreeze tests.
  EXPECT_EQ(BustyNurse_Class.flags, 0u);
  ASSERT_TRUE(MobyIce_CanFreeze(nurse));
  Moby* block = MobyIce_Spawn(&heroObject, nurse);
  ASSERT_NE(block, nullptr);
  // The new block now names the nurse as its target, and that alone makes the answer change.
  EXPECT_FALSE(MobyIce_CanFreeze(nurse));
  auto far = [](uint32_t) { return VEC3{-12, 0, -12}; };
  // 30 updates are fewer than the block's 45, so it must still be acting.
  Step(30, far);
  EXPECT_TRUE(block->flags & MOBY_FLAG_ACTIVE);
  EXPECT_EQ(block->state, MOBY_ICE_ACTING);
  // At 50 updates the release at 45 has passed, and only 5 of the 45 thaw frames are used.
  Step(20, far);
  EXPECT_EQ(block->state, MOBY_ICE_THAWING);
  // 100 updates exceed the 90 that freezing and thawing take together, so the instance must be
  // gone.
  Step(50, far);
  EXPECT_FALSE(block->flags & MOBY_FLAG_ACTIVE);

  // A negative id would mean that the splat's particle class was not registered from this level's
  // data.
  ASSERT_GE(ZuvevuZodezi_SplatClass(), 0);
  const VEC3 at{-4, 0, -4};
  CollisionResult ground{};
  ground.normal = VEC3{0, 1, 0};
  Moby* bubble = ZuvevuZodezi_Spawn(&at, &ground, nullptr);
  ASSERT_NE(bubble, nullptr);
  Step(50, far);
  EXPECT_FALSE(bubble->flags & MOBY_FLAG_ACTIVE);
  quiet();
}

}  // namespace
