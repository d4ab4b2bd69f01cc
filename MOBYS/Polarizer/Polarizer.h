// The Polarizer (weapon 18): a held beam gadget that grabs mobys of the types registered with it,
// pulls them to a hold point in front of the hero, holds them while the hero moves and lets go on
// a second press. While firing it streams four particle strips to the target, throws zap sprites
// and plays a looping sound. No type of this build registers, so here it fires and grabs nothing.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;

constexpr Signature POLARIZER_SIG = 0xEEC6E8BF;  // "POLARIZER", also its form
constexpr int32_t POLARIZER_WEAPON = 18;
constexpr uint32_t POLARIZER_SLOTS = 2;
constexpr uint8_t POLARIZER_FIRING = 10;

// Event codes a grabbed type's event function receives.
enum {
  POLARIZER_HELD_FIRST_SECOND = 0,
  POLARIZER_HELD = 1,  // a nonzero answer lets go
  POLARIZER_RELEASED = 2,
  POLARIZER_BEFORE_MOVE = 3,
  POLARIZER_AFTER_MOVE = 4,
};

// The record a grabbable moby gives while it may be held.
struct PolarizerHold {
  float probeRaise;   // the collision sphere's centre above the target's position
  float probeRadius;
  float holdHeight;   // the hold point above the hero
  float holdDistance;  // and in front of it
  uint32_t unused;
  float pullSpeed;    // units a frame the pull eases toward
  uint32_t spin;      // nonzero: the held target turns about its x axis
  uint32_t pushHero;  // nonzero: its collision corrections push the hero
};

typedef int32_t (*PolarizerEventFn)(Moby* target, Moby* polarizer, int32_t code);
typedef PolarizerHold* (*PolarizerHoldFn)(Moby* target);

struct PolarizerSlot {
  PolarizerEventFn event;
  PolarizerHoldFn getHold;
  MobyType* type;      // null: a free slot (a search stops at the first)
  const VEC3* offset;  // the grab point in the target's model space, or null
};
static_assert(sizeof(PolarizerSlot) == 16);

struct PolarizerPrivate {
  Player* owner;
  float cooldown;  // seconds; firing needs it at or below 0
  float holdTime;  // seconds a target has been in the beam
  Moby* target;
  Reticle reticle;
  SND_Positional* beamSound;
  float pull, pullTarget, pullVelocity;
  float stiffness, damping, limit;
  uint32_t spare;
  PolarizerEmitter strips[4];
  uint8_t grabbed;
  uint8_t fireLatch;  // 1 until fire has been released once after the last start or grab
  uint8_t pad[2];
  VEC3 stripOrigin;
  VEC3 grabPoint;
  VEC3 stripSide;
  VEC3 stripSideNeg;
  float spinAngle;
  uint8_t movePhase;  // 1 pulling, 2 holding
  uint8_t stripsOn;
  uint8_t pad2[2];
};

extern const MobyClass Polarizer_Class;

int32_t Polarizer_Init(Moby* moby);
void Polarizer_Destroy(Moby* moby);
void Polarizer_Update(Moby* moby, float dt);
void Polarizer_TypeLoad(MobyType* type);

// The registry, cleared by the type-load hook. Register fills the first free slot: its index, or
// -1 when both are taken.
PolarizerSlot* Polarizer_Registry();
int32_t Polarizer_Register(MobyType* type, PolarizerEventFn event, PolarizerHoldFn getHold, const VEC3* offset);

void Polarizer_FindTarget(Moby* moby, const MATRIX4* look);
VEC3 Polarizer_HoldPoint(Moby* moby, const PolarizerHold* hold);
void Polarizer_MoveTarget(Moby* moby, const PolarizerHold* hold);
void Polarizer_SpawnZap(Moby* moby, int32_t side);
// Zap sprites alive now.
int32_t Polarizer_LiveZaps();
