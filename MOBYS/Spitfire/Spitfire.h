// The Spitfire: a short-lived fireball that flies straight, trails three spirals of flame
// particles, and explodes on contact, when its life (its strength in updates) runs out, or five
// updates after an enemy comes within its radius. The explosion damages and ignites what it
// reaches.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct Player;

constexpr Signature SPITFIRE_SIG = 0x3795CB33;  // "SPITFIRE"
constexpr int32_t SPITFIRE_WRENCH_ENTRY = 251;

struct SpitfirePrivate {
  Player* owner;
  VEC3 direction;
  float strength;  // 30 to 90
  VEC3 sprayAxis;
  float speed;  // units an update
  int32_t damageEntry;
};
static_assert(sizeof(SpitfirePrivate) == 40);

// A flame particle of the spray.
struct SpitfireFlame {
  VEC3 position;
  VEC3 velocity;  // a drawn frame
  uint32_t glowColour;
  uint32_t colour;
  float age;      // 0 to 1
  float ageRate;  // a drawn frame
  float angle;
  float spin;
  float size, endSize;
  int32_t startAlpha;
};
static_assert(sizeof(SpitfireFlame) == 60);

// The spray description: speed, angle range, step between particles, size range, end size
// fraction, life range (seconds), spin range, glow colour range and the colour pair.
struct SpitfireFlameParams {
  float speed;
  float minAngle, maxAngle;
  float angleStep;
  float minSize, maxSize;
  float endFraction;
  float minLife, maxLife;
  float spin;
  uint32_t glow[2];
  uint32_t colour[2];
};

extern const MobyClass Spitfire_Class;
extern const SpitfireFlameParams Spitfire_FlameParams;

Moby* Spitfire_Spawn(Moby* launcher, const VEC4* position, const VEC3* direction, int32_t damageEntry, float speed,
                     float strength);
int32_t Spitfire_Init(Moby* moby);
void Spitfire_Destroy(Moby* moby);
void Spitfire_Update(Moby* moby, float dt);
void Spitfire_TypeLoad(MobyType* type);

float Spitfire_Radius(float strength);
int32_t Spitfire_CountNearby(Moby* moby);
void Spitfire_Explode(Moby* moby);
int32_t Spitfire_RegisterFlameClass(uint32_t key);
// One spray: its particles, and the spray axis turned on past them.
int32_t Spitfire_EmitFlames(int32_t particleClass, const SpitfireFlameParams* params, const VEC3* position,
                            const VEC3* axis, VEC3* sprayAxis, float strength);
uint32_t Spitfire_DrawFlames(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// The flame class (-1 until the type is loaded).
int32_t Spitfire_FlameClass();
