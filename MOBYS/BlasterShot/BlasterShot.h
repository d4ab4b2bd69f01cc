// The BlasterShot: the Blaster's bolt. It flies straight for five frames (longer with a larger
// range factor), casts a line from its old to its new position each frame and on its first
// contact damages the moby it met through the damage contract, pays the Blaster its kill
// experience, bursts, plays its impact sound and ends.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;

constexpr Signature BLASTER_SHOT_SIG = 0x056F654E;  // "BLASTERSHOT"
constexpr Signature BLASTER_SHOT_IMPACT_SOUND = 0xBE624601;

struct BlasterShotPrivate {
  Player* owner;
  int32_t damageEntry;
  float speed;           // units per frame
  Moby* source;          // the Blaster that fired; its own shot never hurts it
  VEC3 velocity;         // units per frame
  int32_t level;         // the weapon's level index when fired
  float speedFactor;
  uint8_t smallBurst;
  uint8_t pad[3];
  float spinAngle;
  float trailLength;
  float trailScroll;
  uint8_t unused[112];   // the rest of the block is not used
};
static_assert(sizeof(BlasterShotPrivate) == 164);

extern const MobyClass BlasterShot_Class;

// A new shot from origin along the unit direction, or null (no type in the level, none free);
// nothing is reported. The caller writes the owner (BlasterShot_SetOwner).
Moby* BlasterShot_Spawn(Moby* source, const VEC4* origin, const VEC3* direction, int32_t damageEntry, int16_t level,
                        uint8_t smallBurst, float ignored, float speedFactor);
void BlasterShot_SetOwner(Moby* shot, Player* owner);

int32_t BlasterShot_Init(Moby* moby);
void BlasterShot_Destroy(Moby* moby);
void BlasterShot_Update(Moby* moby, float dt);
void BlasterShot_TypeLoad(MobyType* type);
void BlasterShot_DrawBolt(Moby* moby);
void BlasterShot_DrawTrail(Moby* moby);
void BlasterShot_EmitTrailSparks(Moby* moby, const VEC3* old);
void BlasterShot_Impact(Moby* moby);
