// A piece of armor placed in a level, and the six types of the pieces the hero wears.
//
// The pickup spins at 1.5 times its model's size under a two-layer flare. The hero who comes within
// 1.5 units stops, the camera frames the scene and the piece follows his hand through the pick-up
// animation; then the piece is his (worn, or offered for a change), a message names it and the game
// asks for a save. A piece the hero owns, or one that needs more completed playthroughs than the
// player has, is never created. A pickup may ride on another moby, its driver: it stays hidden
// while the driver's state is 0 and follows the driver's movement.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby.h"
#include "MOBYS/scene_pickup.h"

struct DRAW_View;

struct ArmorPickupPvars {
  scenepickup::Orbit camera;  // the scene's orbit camera: dist, height, lookHeight, elevation, azimuth
  MobyLink driver;        // carries the pickup (optional)
  MobyLink playerMatrix;  // where the hero stands in the scene (optional: the pickup's own matrix)
  uint32_t playthroughReq;
  Toggle gripboots;  // the hero walks here in magnetic boots: the camera stays on him, he is not moved
  uint8_t pad[15];
};
static_assert(sizeof(ArmorPickupPvars) == 48);

struct ArmorPickupState {
  FX_Phases flare;     // the flare's turning phases
  MATRIX4 placement;   // the scene's placement
  VEC3 lastDriver;     // the driver's position last frame
  float handB, handA;  // joint 56's second and first components at the last call; 0 until tracked
  ANIM_MobyHook savedHook;  // the hero moby's own post-pose callback during the scene
};

enum { ARMORPICKUP_WAITING = 0, ARMORPICKUP_PICKING_UP = 1 };

extern const MobyClass ArmorPickup_Class;
extern const MobyClass ArmorHelmet_Class;
extern const MobyClass ArmorLeftFoot_Class;
extern const MobyClass ArmorLeftHand_Class;
extern const MobyClass ArmorRightFoot_Class;
extern const MobyClass ArmorRightHand_Class;
extern const MobyClass ArmorTorso_Class;

// 1 created, 0 a form that is no armor piece (fatal), -1 a piece owned or playthroughs missing.
int32_t ArmorPickup_Init(Moby* pickup);
void ArmorPickup_TypeLoad(MobyType* type);
void ArmorPickup_Update(Moby* pickup, float dt);
void ArmorPickup_AnimEvent(Moby* heroMoby);
void ArmorPickup_Collect(Moby* pickup);
void ArmorPickup_DrawFlare(DRAW_View* view, void* pickup);
// The pickup being picked up, or null.
Moby* ArmorPickup_Current();
const MATRIX4* ArmorPickup_SceneCamera();
// The last message shown (for tests).
const char* ArmorPickup_LastText();
