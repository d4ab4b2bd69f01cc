// The vacuum cannon (weapon 12): in suck mode it pulls suckable mobys into its mouth, each one
// replaced by a comet that the VacuumCannonManager flies in and stores in its magazine; in fire
// mode each press launches the last stored comet at a locked target. The manager belongs to the
// hero and outlives weapon switches, so the magazine keeps its forms while another weapon is held.
// The comets (VacuumCannonComet for animated captures, VacuumCannonCometTie for the others) fly
// straight, spin, grow to their stored scale and burst on what they touch.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "CORE/Player/autoaim.h"
#include "EFFECTS/VacuumCannonFx.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;

constexpr int32_t VACUUM_WEAPON = 12;
constexpr Signature VACUUM_CANNON_SIG = 0xC112178F;  // "VACUUMCANNON", also its form
enum {
  VACUUM_MAX_IN_FLIGHT = 6,
  VACUUM_MAGAZINE = 30,
  VACUUM_FIRE_COOLDOWN = 30,
  VACUUM_LAUNCH_DELAY = 7,
  VACUUM_SUCK_COOLDOWN = 5,
  VACUUM_CAPTURE_ENTRY = 206,
};
enum { VACUUM_MODE_SUCK = 0, VACUUM_MODE_FIRE = 1 };

// What the magazine keeps of one capture. `stored` marks an entry an arrival wrote: the ammunition
// word is also changed by refills, and a slot no arrival wrote launches nothing.
struct VacuumMagazineEntry {
  float scale;
  Signature form;
  uint8_t animated;  // 1: a VacuumCannonComet, 0: a VacuumCannonCometTie
  uint8_t stored;
  uint8_t pad[2];
};
static_assert(sizeof(VacuumMagazineEntry) == 12);

struct VacuumInFlight {
  Moby* comet;
  float startScale;
  VEC3 startPosition;
  float progress;  // 0 to 1
  VEC3 spinAxis;
  float spinSpeed;  // radians a frame
  int32_t bolts;
};
static_assert(sizeof(VacuumInFlight) == 44);

struct VacuumCannonManagerPrivate {
  Player* owner;
  int32_t inFlight;
  VacuumInFlight flights[VACUUM_MAX_IN_FLIGHT];
  VacuumMagazineEntry magazine[VACUUM_MAGAZINE];
};

struct VacuumCannonPrivate {
  Player* owner;
  int32_t animation;  // 0 idle, 2 sucking
  Moby* manager;
  Moby* target;
  float fireCooldown, launchDelay, suckCooldown;  // frames
  int32_t mode;                                   // VACUUM_MODE_*
  Reticle reticle;
  VacuumCannonFxState suction;
  SND_Positional* loopSound;
  uint8_t fireRequest;
  uint8_t pad[3];
  // The comet a shot took off the magazine at the press, launched when the delay runs out: a
  // capture that arrives meanwhile fills the freed slot without touching it.
  VacuumMagazineEntry pendingShot;
};

// The comet's private block.
struct VacuumCannonCometPrivate {
  Player* owner;
  Moby* cannon;
  float scale, targetScale;
  VEC3 direction;
  float speed;  // units a frame
  VEC3 spinAxis;
  float spinSpeed;
  Moby* excluded[3];  // cleared at launch; nothing fills them yet
  int32_t level;
  uint8_t skipFrames;
  uint8_t ageGate;
  uint8_t bounceMod;
  uint8_t bounces;
  uint8_t fireFlag;  // nothing sets it yet
  uint8_t pad[3];
};
static_assert(sizeof(VacuumCannonCometPrivate) == 72);

extern const MobyClass VacuumCannon_Class;
extern const MobyClass VacuumCannonManager_Class;
extern const MobyClass VacuumCannonComet_Class;
extern const MobyClass VacuumCannonCometTie_Class;
extern const AutoAimParams VacuumCannon_SuckRecords[2];  // weapon level 0-1, 2 and up
extern const AutoAimParams VacuumCannon_FireRecords[2];  // level 19, other levels

int32_t VacuumCannon_Init(Moby* moby);
void VacuumCannon_Destroy(Moby* moby);
void VacuumCannon_Update(Moby* moby, float dt);
void VacuumCannon_TypeLoad(MobyType* type);
void VacuumCannon_PostPose(Moby* moby);
Moby* VacuumCannon_GetManager(Player* hero);
void VacuumCannon_TrySuck(Moby* cannon, const VEC4* mouth, const VEC4* direction);
bool VacuumCannon_CanSuck(Moby* manager, Moby* moby);
void VacuumCannon_TrySuckTarget(Moby* cannon, Moby* moby);
void VacuumCannon_Fire(Moby* cannon, Moby* target);
Moby* VacuumCannon_SpawnComet(Moby* cannon, Signature form, const VEC3* at, const VEC3* direction, float scale);
Moby* VacuumCannon_SpawnCometTie(Moby* cannon, Signature form, const VEC3* at, const VEC3* direction, float scale);
// The capture limit: the level's maximum ammunition, never above the magazine's 30 entries.
int32_t VacuumCannon_MagazineLimit(const Player* hero);

int32_t VacuumCannonManager_Init(Moby* moby);
void VacuumCannonManager_Destroy(Moby* moby);
void VacuumCannonManager_Update(Moby* moby, float dt);
bool VacuumCannonManager_Contains(Moby* manager, Moby* moby);
bool VacuumCannonManager_Capture(Moby* manager, Moby* moby);
int32_t VacuumCannonManager_GetCount(Moby* manager);
bool VacuumCannonManager_IsFull(Moby* manager);
// Launches the entry the shot took; null when it was never stored or no comet could spawn.
Moby* VacuumCannonManager_FireComet(Moby* manager, const VEC3* at, const VEC3* direction,
                                    const VacuumMagazineEntry* entry);
// Forgets that a manager was ever set up (a new level).
void VacuumCannonManager_ResetLevel();

Moby* VacuumCannonComet_Spawn(Moby* cannon, Moby* comet, float targetScale);
void VacuumCannonComet_Update(Moby* comet, float dt);
void VacuumCannonCometTie_Update(Moby* comet, float dt);
void VacuumCannonComet_TypeLoad(MobyType* type);
void VacuumCannonCometTie_TypeLoad(MobyType* type);
void VacuumCannonComet_Retarget(Moby* comet);
void VacuumCannonCometTie_DrawFire(Moby* unused);
