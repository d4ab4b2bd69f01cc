// A titanium bolt placed in a level: a rare collectible known by its level and id. It spins with
// two pulsing glows; the hero who comes within 1.5 units stops, the camera frames the scene and
// the hero's pick-up animation carries the bolt to the hand and into the chest, where it shrinks
// and goes. The game then records the bolt as found, shows its message and asks for a save. A
// found bolt is never created again.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby.h"
#include "MOBYS/scene_pickup.h"

struct TitaniumBoltPvars {
  scenepickup::Orbit camera;  // the scene's orbit camera: dist, height, lookHeight, elevation, azimuth
  Toggle gripboots;    // the hero walks here in magnetic boots: the camera stays on him
  Toggle noAnimation;  // collected on touch, without the scene
  uint8_t pad0[2];
  uint32_t levelToFake;  // the level it is recorded under; 0: this level
  uint8_t id;            // 1 to 4 within its level
  uint8_t pad[5];
};
static_assert(sizeof(TitaniumBoltPvars) == 36);

// A pulsing glow: its orbit (angle and pulse with their steps, base size and amplitude) and one
// more word.
struct TitaniumBoltGlow {
  OrbitParams orbit;
  uint32_t spare;
};
static_assert(sizeof(TitaniumBoltGlow) == 28);

struct TitaniumBoltState {
  MATRIX4 home;  // as placed, its position on the floor below
  TitaniumBoltGlow glow[2];
  VEC3 lastHand;          // joint 56 at the last hand-tracking call, hero space
  float handX, handZ;     // where the hand left the bolt
  float push;             // the climb along the hero's up axis, falling each call
  uint32_t level;         // the level it is recorded under
  ANIM_MobyHook savedHook;  // the hero moby's own post-pose callback during the scene
  uint8_t handStarted;
  uint8_t pad[3];
};
static_assert(sizeof(TitaniumBoltState) == 156);

enum { TITANIUMBOLT_WAITING = 0, TITANIUMBOLT_PICKING_UP = 1 };

extern const MobyClass TitaniumBolt_Class;

int32_t TitaniumBolt_Init(Moby* bolt);
void TitaniumBolt_TypeLoad(MobyType* type);
void TitaniumBolt_Update(Moby* bolt, float dt);
// The hero moby's post-pose callback while the bolt is picked up.
void TitaniumBolt_AnimEvent(Moby* heroMoby);
void TitaniumBolt_Collect(Moby* bolt);
// The bolt being picked up, or null.
Moby* TitaniumBolt_Current();
// The camera record of the scene (the pushed fixed mode shows it).
const MATRIX4* TitaniumBolt_SceneCamera();
