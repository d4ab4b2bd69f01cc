// The Flamethrower (weapon 10): a held stream weapon. Update keeps the firing state, spends one
// unit of ammunition every 15 firing updates, lights the scene and sprays flame sprites; the
// post-pose pass (once per drawn frame in which Update ran) lays the flame chain, damages and
// ignites the mobys the flame touches, cuts the flame at walls, hangs the after-glow and, with mod
// 26, launches a Spitfire when the trigger is released after a long burst.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct Player;
struct Sprite;

constexpr Signature FLAMETHROWER_SIG = 0x93AC39D8;   // "FLAMETHROWER"
constexpr Signature FLAMETHROWER_FORM = 0x848209C9;  // the form its weapon-table rows spawn
constexpr int32_t FLAMETHROWER_WEAPON = 10;
constexpr int32_t FLAMETHROWER_MOD_GROWTH = 25, FLAMETHROWER_MOD_SPITFIRE = 26;
constexpr int32_t FLAMETHROWER_MAX_HITS = 32;

struct FlamethrowerPrivate {
  Player* owner;
  uint32_t glowCount;
  int32_t glowCountdown;  // post-pose passes of after-glow left
  float glowSpeed;        // the glow point's spring velocity
  float fireFrames;       // firing updates, at most 90
  uint8_t chainReset;
  uint8_t updateRan;
  uint8_t spitfireRequest;
  uint8_t pad;
  Sprite* glowSprites[128];
  VEC3 chain[8];  // point 7 is the flame tip; point 0 is the glow point during the after-glow
  float flameLength;
};
static_assert(sizeof(FlamethrowerPrivate) == 636);

extern const MobyClass Flamethrower_Class;

int32_t Flamethrower_Init(Moby* moby);
void Flamethrower_Destroy(Moby* moby);
void Flamethrower_Update(Moby* moby, float dt);
void Flamethrower_TypeLoad(MobyType* type);
void Flamethrower_PostPose(Moby* moby);

void Flamethrower_Emit(Moby* moby);
void Flamethrower_UpdateChain(Moby* moby, const MATRIX4* flame);
// Damages the mobys along the flame; on a wall-probe pass gives the cut length (or -1 when the
// probe meets nothing), else the current length. The flame frame's position may move onto the
// hero's weapon wall contact.
float Flamethrower_Damage(Moby* moby, MATRIX4* flame, bool upgraded);
void Flamethrower_SetGlowHidden(Moby* moby, uint8_t hidden);
// The hit sphere's radius at chain point k.
float Flamethrower_SphereRadius(int32_t k);
