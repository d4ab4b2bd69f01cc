// The Wrench: the hero's melee weapon, one moby for the whole level spawned by the hero's set-up
// and held as weapon 1. It turns the hero's swing states and animation time into strikes along
// the wrench's path, draws the swing trail, throws and catches itself. The armor-set extras hook
// in at five points (per frame, flight, hit, slam and push wave; MOBYS/Wrench/WrenchArmor.h).
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/WrenchShared.h"
#include "ENGINE/moby.h"

struct FX_QuadPrimitive;

struct Player;
struct SND_Positional;

constexpr Signature WRENCH_SIG = 0x9707D8E6;  // "WRENCH"

// Throw states, kept in the moby's sub-state byte.
enum { WRENCH_IDLE = 0, WRENCH_THROW_REQUESTED = 1, WRENCH_FLYING = 2, WRENCH_RETURNED = 3 };

struct WrenchPrivate {
  Player* owner;
  WrenchShared shared;
  VEC3 swingDir;          // unit direction the first segment point moved since the last frame
  int32_t throwCooldown;  // frames
  FX_QuadPrimitive* linkSprites[6];
  SND_Positional* flameSound;
  uint8_t slamStarted;
  uint8_t swingFxDone;
  uint8_t postPoseDone;
  int8_t arcCountdown;
  uint8_t lastHeroState;
  uint8_t lastHeroSubState;
  uint8_t pushFrames;
  uint8_t frameToggle;
};
static_assert(sizeof(WrenchPrivate) == 260);

extern const MobyClass Wrench_Class;
// The strike parameters handed to the shared strike and flight routines.
// The wrench's use of the shared wrench routines, through one record so that the wrench's own
// logic can be tested with them replaced; the game uses the shared routines themselves.
struct WrenchSharedOps {
  void (*init)(WrenchShared* w);
  int32_t (*swingStrikes)(WrenchShared* w, Moby* wrench, Moby* excluded, const VEC3* points, uint32_t count,
                          const WrenchCallbacks* callbacks, float radius);
  void (*startThrow)(WrenchShared* w, Moby* wrench, const MATRIX4* thrower, const VEC3* dir);
  bool (*updateThrow)(WrenchShared* w, Moby* wrench, const MATRIX4* hand, const WrenchThrowParams* params);
  void (*stopThrowSound)(WrenchShared* w);
  float (*buildSwingSegment)(WrenchShared* w, VEC3* out, Moby* wrench);
  int32_t (*drawSwingTrail)(int16_t* hold, Moby* wrench, Moby* hero, int32_t trail, int32_t style);
};
extern WrenchSharedOps Wrench_Shared;
extern const WrenchSharedOps Wrench_SharedRoutines;

// The wrench's strikes: the swing's damage callback, and the throw's steps (1/94 of the flight and
// 24 degrees of spin a frame) with the same callback; the caller sets the throw's owner.
extern const WrenchCallbacks Wrench_SwingCallbacks;
extern const WrenchThrowParams Wrench_ThrowParams;
// Set by the slam when it has made its effect; cleared on a hero state change.
extern uint8_t Wrench_SlamDone;

int32_t Wrench_Init(Moby* moby);
void Wrench_Destroy(Moby* moby);
void Wrench_Update(Moby* moby, float dt);
void Wrench_TypeLoad(MobyType* type);
void Wrench_PostPose(Moby* moby);
int32_t Wrench_Hit(Moby* wrench, Moby* victim, const VEC3* point);
bool Wrench_CanThrow(Moby* wrench);
bool Wrench_Start(Moby* wrench);
void Wrench_RefreshAll();
void Wrench_Refresh(Moby* wrench);
void Wrench_UpdateThrow(Moby* wrench);
void Wrench_StartLinkSprites(Moby* wrench, uint32_t colour);
void Wrench_FreeLinkSprites(Moby* wrench);
// The damage of one strike before the armor set and state multipliers: the row of the challenge
// level (level 3 deals as level 2), the column of the highest completed level.
float Wrench_BaseDamage();
// The trail style of a full armor set (0 none, 1 to 13).
int32_t Wrench_TrailStyle(int32_t fullSet);
