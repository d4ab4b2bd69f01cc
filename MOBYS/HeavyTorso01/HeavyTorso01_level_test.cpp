// test-labels: enemies
// The heavy torso's strafe points on level data with walls: a side blocked near at hand fails and
// the other is tried once; a wall farther off pulls the point back before it.
#include <cmath>
#include <string>
#include <vector>

#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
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
                "primitives": [[{"kind": "capsule", "position": [0, 0, 0], "size": [0.8, 2.4, 0]}]]}]},
    {"name": "HeavyTorsoShrapnel", "forms": [
      {"name": "p0", "signature": "0x94090347", "character": "debris.char"},
      {"name": "p1", "signature": "0x0D0052FD", "character": "debris.char"},
      {"name": "p2", "signature": "0x7A07626B", "character": "debris.char"},
      {"name": "p3", "signature": "0xE463F7C8", "character": "debris.char"},
      {"name": "p4", "signature": "0x9364C75E", "character": "debris.char"}]}
  ],
  "mobys": [
    {"name": "ctl", "type": "EnemyController"},
    {"name": "torso", "type": "HeavyTorso01", "position": [0, 0, 0],
     "pvars": {"controller": {"moby": "ctl"}, "detect": {"trigger": "yard"}, "alertRadius": 1}},
    {"name": "piece 0", "type": "HeavyTorsoShrapnel", "form": 0, "position": [20, 0, 20], "flags": 0},
    {"name": "piece 1", "type": "HeavyTorsoShrapnel", "form": 1, "position": [20, 0, 20], "flags": 0},
    {"name": "piece 2", "type": "HeavyTorsoShrapnel", "form": 2, "position": [20, 0, 20], "flags": 0},
    {"name": "piece 3", "type": "HeavyTorsoShrapnel", "form": 3, "position": [20, 0, 20], "flags": 0},
    {"name": "piece 4", "type": "HeavyTorsoShrapnel", "form": 4, "position": [20, 0, 20], "flags": 0}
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

TEST_F(TorsoLevel, AKilledTorsoBreaksIntoFivePiecesLaunchedUpAndOutFromItsJoints) {
  Load(Level(""));
  Moby* t = MobyNamed("torso");
  ASSERT_NE(t->mixer, nullptr);
  lotest::PlaceHero(20, 0, -20);
  Step(2);
  EXPECT_EQ(HeavyTorso01_Damage(t, 1, 2, nullptr, nullptr, nullptr, 100.0f), 3);
  Step(1);
  EXPECT_EQ(t->state, HEAVY_TORSO01_DYING);
  HeavyTorso01_PostPoseHook(t);  // its next pose (these steps build none) breaks it up
  EXPECT_FALSE(t->flags & MOBY_FLAG_ACTIVE);
  // The pieces are spawned (they lose their names): the type's five records, in order.
  const MobyLevel* level = MOBY_GetLevel();
  std::vector<Moby*> pieces;
  for (uint32_t k = 0; k < level->mobyCount; ++k)
    if (level->mobys[k].type && level->mobys[k].type->mobyClass == &HeavyTorsoShrapnel_Class) pieces.push_back(&level->mobys[k]);
  ASSERT_EQ(pieces.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    Moby* p = pieces[i];
    ASSERT_TRUE(p->flags & MOBY_FLAG_ACTIVE) << i;
    EXPECT_EQ(p->form, i);  // each piece on its own form, from its own joint
    const VEC3 v = static_cast<HeavyTorsoShrapnelState*>(p->privateData)->debris.piece.velocity;
    const float flat = std::sqrt(v.x * v.x + v.z * v.z);
    const float e = std::atan2(v.y, flat);
    EXPECT_GE(e, 0.785398f - 1e-3f) << i;
    EXPECT_LT(e, 1.047198f + 1e-3f) << i;
    // Outward: the piece flies away from the torso's position.
    const float out = v.x * (p->matrix.m[12] - t->matrix.m[12]) + v.z * (p->matrix.m[14] - t->matrix.m[14]);
    EXPECT_GE(out, -1e-4f) << i;
  }
}

}  // namespace
