// The hero target record: the one record that stands for the hero as a target. The hero (or a
// decoy standing in for it) publishes itself here each frame; enemies and level objects read the
// position and deal damage to whatever moby the record names.
#pragma once
#include <cstddef>
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct TriggerVolume;

struct HeroTarget {
  VEC4 position;         // the publisher's position row
  MATRIX4 frame;         // the publisher's matrix, in its own element order
  VEC4 direction;        // a direction given by the publisher
  float directionValue;  // a value given with the direction
  int32_t kind;          // every publisher gives 1
  float scale;           // the hero gives 0.5
  Moby* moby;            // the moby that stands for the target; null until published
};
static_assert(offsetof(HeroTarget, frame) == 16 && offsetof(HeroTarget, direction) == 80);
static_assert(offsetof(HeroTarget, moby) == 108 && sizeof(HeroTarget) == 112);

void HERO_SetPosition(const VEC4* position);
void HERO_SetFrame(const float* frame16);
void HERO_SetVelocity(const VEC4* direction, float value);
void HERO_SetTargetKind(int32_t kind);
void HERO_SetTargetScale(float scale);
void HERO_SetMoby(Moby* moby);
void HERO_GetPosition(VEC4* out);
// The same as a point.
inline VEC3 HERO_GetPoint() {
  VEC4 h;
  HERO_GetPosition(&h);
  return VEC3{h.x, h.y, h.z};
}
HeroTarget* HERO_GetPositionPtr();
void HERO_ResetTargetRecord();
int32_t HERO_IsInsideTrigger(const TriggerVolume* volume);
// Calls the damage hook of the record's moby with the contact point raised by height; -1 when
// there is no moby or its type has no damage hook.
int32_t HERO_ApplyDamage(int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction, Moby* source,
                         float amount, float height);

// The lean record in the hero object: the last x, z and heading, then speeds and spring states.
struct HeroLeanSprings {
  float x, z, heading;
  float springs[8];
};
void HERO_InitLeanSprings(HeroLeanSprings* lean, const MATRIX4* hero);
void HERO_UpdateLeanSprings(HeroLeanSprings* lean, const MATRIX4* hero);
