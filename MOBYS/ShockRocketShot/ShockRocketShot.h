// The ShockRocketShot: the shock rocket's homing electric rocket. It carries a small ElectroBall,
// turns towards its target a little each frame, reaches out with arcs to enemies near it and,
// when it strikes something, bursts (an electricXplo) and arcs to up to three mobys round the
// burst; then it lingers hidden for 15 frames while its arcs and ball fade, and ends.
#pragma once
#include <cstdint>

#include "ENGINE/collision_result.h"
#include "ENGINE/moby.h"

struct Player;

constexpr Signature SHOCK_ROCKET_SHOT_SIG = 0x61BAEDB7;  // "SHOCKROCKETSHOT", also its form
constexpr Signature SHOCK_ROCKET_BURST_SOUND = 0x25E707BC;
constexpr int32_t SHOCK_ROCKET_SHOT_ARCS = 3;

// The state byte: flying, then struck (lingering).
enum { SHOCK_SHOT_FLYING = 0, SHOCK_SHOT_STRUCK = 1 };

struct ShockRocketShotPrivate {
  Player* owner;
  Moby* ball;  // its own ElectroBall, or null
  int32_t arcs[SHOCK_ROCKET_SHOT_ARCS];  // arc slot handles, 0 when none
  Moby* target;  // the homing target, or null
  VEC3 direction;  // unit flight direction
  float speed;     // distance a frame
  float pitch, yaw;
  uint16_t level;    // weapon 8's level at launch
  uint16_t ballMod;  // nonzero: mod 19 leaves balls on struck enemies
  float scroll;      // trail texture scroll, 0 to 1
  uint32_t unused[2];
};
static_assert(sizeof(ShockRocketShotPrivate) == 64);

extern const MobyClass ShockRocketShot_Class;

Moby* ShockRocketShot_Spawn(Player* hero, const VEC3* muzzle, const VEC3* direction, int32_t level, Moby* target,
                            int32_t ballMod);

int32_t ShockRocketShot_Init(Moby* moby);
void ShockRocketShot_Destroy(Moby* moby);
void ShockRocketShot_Update(Moby* moby, float dt);
void ShockRocketShot_TypeLoad(MobyType* type);

void ShockRocketShot_Steer(Moby* shot);
// The frame's move: true on a hit (contact point written), else the shot moved on.
bool ShockRocketShot_Sweep(Moby* shot, CollisionResult* result, const VEC3* direction, const Moby* heroMoby,
                           float length, VEC3* contact);
// An arc from the shot to the moby with the strike's damage; true when it killed the moby.
bool ShockRocketShot_Strike(Moby* shot, Moby* moby);
// The turn per frame, the ball's arc radius and the proximity (and chain) radius of a level.
float ShockRocketShot_Turn(int32_t level);
float ShockRocketShot_BallArcRadius(int32_t level);
float ShockRocketShot_ProximityRadius(int32_t level);
