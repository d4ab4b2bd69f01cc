// test-labels: enemies
// The heavy torso's strafe points on level data with walls: a side blocked near at hand fails and
// the other is tried once; a wall farther off pulls the point back before it.
#include <cmath>
#include <string>

#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/levelobject_harness.h"

namespace {

std::string Level(const char* walls) {
  return std::string(R"({
  "textures": [{"name": "demo_rock"}],
  "models": {"ground": {"kind": "static", "tiles": {"size": 16, "count": 4, "divisions": 1}}},
  "world": "ground",
  "collision": {"text": "surface Ground flags=0x1\nuse Ground\nbox -32 -1 -32 32 0 32\n)") + walls + R"("},
  "triggers": [{"name": "yard", "kind": "box", "position": [0, 4, 0], "size": [30, 8, 30]}],
  "mobyTypes": [
    {"name": "EnemyController",
     "pvars": "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 secondWaveDist; Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];"},
    {"name": "HeavyTorso01", "kind": 1,
     "pvars": "Navigate nav; MobyLink controller; TriggerLink detect; f32 alertRadius; CurveLink enterPath; CurveLink patrolPath; TriggerLink enterTrigger; MobyLink enemyWave; TriggerLink autoDetectArea; TriggerLink wanderArea; Toggle waitForInteraction; Toggle runEnter; u8 pad[14];",
     "forms": [{"name": "torso", "character": "torso.char",
                "primitives": [[{"kind": "capsule", "position": [0, 0, 0], "size": [0.8, 2.4, 0]}]]}]}
  ],
  "mobys": [
    {"name": "ctl", "type": "EnemyController"},
    {"name": "torso", "type": "HeavyTorso01", "position": [0, 0, 0],
     "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}, "alertRadius": 1}}
  ]})";
}

class TorsoLevel : public lotest::LevelHarness {
 protected:
  float TargetX() { return static_cast<HeavyTorso01Pvars*>(MobyNamed("torso")->pvars)->nav.target.x; }
};

TEST_F(TorsoLevel, ASideBlockedNearAtHandFailsAndTheOtherIsTriedOnce) {
  Load(Level("box -3.5 0 -2 -3 4 2\\n"));  // a wall 3 units to the torso's left of the hero line
  Moby* t = MobyNamed("torso");
  ASSERT_TRUE(t && (t->flags & MOBY_FLAG_ACTIVE));
  lotest::PlaceHero(0, 0, 10);
  Step(2);
  EXPECT_EQ(HeavyTorso01_PickStrafePoint(t, HEAVYTORSO_SIDE_LEFT), 0);
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(HeavyTorso01_PickStrafePoint(t, HEAVYTORSO_SIDE_ANY), 1);
    EXPECT_GE(TargetX(), 5.0f - 1e-3f);  // always the open side, 5 to 8 units out
    EXPECT_LT(TargetX(), 8.0f);
  }
}

TEST_F(TorsoLevel, AFartherWallPullsThePointBackBeforeIt) {
  Load(Level("box 6.8 0 -2 7.3 4 2\\n"));
  Moby* t = MobyNamed("torso");
  lotest::PlaceHero(0, 0, 10);
  Step(2);
  int pulled = 0;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(HeavyTorso01_PickStrafePoint(t, HEAVYTORSO_SIDE_RIGHT), 1);
    EXPECT_LT(TargetX(), 6.8f);
    pulled += std::fabs(TargetX() - (6.8f - 1.5f)) < 0.05f;
  }
  EXPECT_GT(pulled, 0);  // candidates beyond the wall stop 1.5 before it
}

}  // namespace
