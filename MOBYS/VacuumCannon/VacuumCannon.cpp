// The vacuum cannon and its manager: the suck and fire modes with their cooldowns, the capture
// gates, the flight of a capture into the mouth and the magazine stack under the ammunition word.
#include "MOBYS/VacuumCannon/VacuumCannon.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/aim.h"
#include "CORE/build_level.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/particles.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/BoltController/BoltController.h"
#include "MOBYS/weapon_common.h"
#include "MOBYS/VacuumCannon/vacuum_internal.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr uint32_t kLookAt = 0x20000;
// A point in the cannon's own space; w = 1 lets the matrix's translation apply. Init passes the
// same three numbers as the muzzle of the weapon hold, so change them together.
constexpr VEC4 kMouth{0.03f, -0.69f, -0.07f, 1.0f};
constexpr VEC4 kLaunch{0.15f, -0.8f, -0.03f, 1.0f};
constexpr float kSuckRange = 10.0f;
// Indexed by the weapon level masked with 7, which cannot leave the eight entries.
constexpr float kFireRange[8] = {10, 10, 10, 10, 10, 10, 10, 10};
constexpr float kProgressStep = 0.15f;
constexpr float kArrivalScale = 0.1f;
constexpr int32_t kLaunchEffect = 30;
constexpr Signature kCaptureSound = 0x49409C4F, kShotSound = 0x3CD26EA5, kLoopSound = 0x647E4DDE;
constexpr Signature kManagerSig = 0x713D3E1A;  // "VACUUMCANNONMANAGER"

// Shared by all cannons and filled by TypeLoad. Users check for null, so a sound that was not
// found is just not played.
GDE_Sound* s_captureSound = nullptr;
GDE_Sound* s_shotSound = nullptr;
GDE_Sound* s_loopSound = nullptr;
// Tells GetManager whether a manager has been initialised since the type was loaded, so that an
// inactive one may be woken again.
bool s_managerExists = false;

VacuumCannonPrivate* Priv(Moby* m) { return static_cast<VacuumCannonPrivate*>(m->privateData); }
VacuumCannonManagerPrivate* Mgr(Moby* m) { return static_cast<VacuumCannonManagerPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
WeaponInfo* Info(const Player* p) { return WEAPON_GetInfo(VACUUM_WEAPON, Slot(p)); }
// Also 0 when the hero has no record of this weapon, which the callers treat like an empty
// magazine.
int32_t Ammo(const Player* p) {
  const WeaponInfo* w = Info(p);
  return w ? w->ammo : 0;
}
void PlayAt(GDE_Sound* sound, const Moby* m) {
  if (!sound) return;
  const VEC3 at = vacuum::Pos(m);
  SND_PlayAt(sound, &at, nullptr, 0.0f);
}
// Clearing the handle lets this run in every idle frame and lets the next suction start a new
// loop.
void StopLoop(VacuumCannonPrivate* c) {
  if (c->loopSound) MOBY_StopSound(c->loopSound);
  c->loopSound = nullptr;
}
// The moby held by the hero when it is a vacuum cannon, else null.
Moby* HeldCannon(const Player* p) {
  Moby* held = p ? p->heldWeapon : nullptr;
  // The checks on type and private data let callers use the result as a cannon without further
  // tests.
  return held && held->type && held->type->name == VACUUM_CANNON_SIG && held->privateData ? held : nullptr;
}

}  // namespace

// The two records differ only in their first two values. TrySuck uses the second from weapon level
// 2 up.
const AutoAimParams VacuumCannon_SuckRecords[2] = {
    {0.1908f, 0.98162f, 0.05234f, 0.99863f, 3.0f, {4.5f, 5.0f}, 0, 0, 1, 0, 1},
    {0.30901f, 0.95105f, 0.05234f, 0.99863f, 3.0f, {4.5f, 5.0f}, 0, 0, 1, 0, 1},
};
// These differ only in the second value from the end. Update takes the first on level number 19
// and the second elsewhere.
const AutoAimParams VacuumCannon_FireRecords[2] = {
    {0.37461f, 0.92718f, 0.13917f, 0.99026f, 3.0f, {4.5f, 5.0f}, 0, 1, 1, 0, 0},
    {0.37461f, 0.92718f, 0.13917f, 0.99026f, 3.0f, {4.5f, 5.0f}, 0, 1, 1, 1, 0},
};

// The smaller of the level's maximum ammunition and the magazine size. Without level data it is 0,
// and since no count is below that, suction captures nothing.
int32_t VacuumCannon_MagazineLimit(const Player* hero) {
  const WeaponLevel* l = WEAPON_GetLevelInfo(VACUUM_WEAPON, Slot(hero));
  const int32_t maximum = l ? l->maxAmmo : 0;
  return maximum < VACUUM_MAGAZINE ? maximum : VACUUM_MAGAZINE;
}

// ---- The cannon -------------------------------------------------------------------------------

int32_t VacuumCannon_Init(Moby* moby) {
  VacuumCannonPrivate* c = Priv(moby);
  // Update and PostPose both return early while there is no owner.
  c->owner = nullptr;
  c->manager = VacuumCannon_GetManager(&heroObject);
  // The manager holds the magazine and the captures in flight, so a cannon without one is not
  // created.
  if (!c->manager) return MOBY_INIT_FAILED;
  c->animation = 0;
  // Ammunition kept from earlier puts the cannon straight into fire mode; an empty one starts by
  // sucking.
  c->mode = Ammo(&heroObject) != 0 ? VACUUM_MODE_FIRE : VACUUM_MODE_SUCK;
  c->fireRequest = 0;
  c->fireCooldown = c->launchDelay = c->suckCooldown = 0.0f;
  c->target = nullptr;
  c->loopSound = nullptr;
  c->pendingShot = VacuumMagazineEntry{};
  if (moby->mixer) moby->mixer->postPoseHook = VacuumCannon_PostPose;
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  WEAPON_SetPartFlags(&moby->groupMask, VACUUM_WEAPON, Slot(&heroObject), -1);
  RETICLE_InitStyle(&c->reticle, 0, 68, 69, nullptr);
  c->suction.owner = moby;
  const VEC3 hold{-0.5f, -0.5f, 0.7f}, muzzle{0.03f, -0.69f, -0.07f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 0.6f, 0.4f, 10.0f);
  return MOBY_INIT_CREATED;
}

void VacuumCannon_Destroy(Moby* moby) {
  VacuumCannonPrivate* c = Priv(moby);
  StopLoop(c);
  // The hook is taken off only when it is still this one, so another owner's hook on the same
  // mixer survives.
  if (moby->mixer && moby->mixer->postPoseHook == VacuumCannon_PostPose) moby->mixer->postPoseHook = nullptr;
}

void VacuumCannon_TypeLoad(MobyType*) {
  VacuumCannonFx_Init();
  FX_InitEffectType(kLaunchEffect);
  s_captureSound = LOADER_FixupSound(kCaptureSound);
  s_shotSound = LOADER_FixupSound(kShotSound);
  s_loopSound = LOADER_FixupSound(kLoopSound);
}

// One frame of the cannon: choose a target, turn the hero to it, run the timers, then act on the
// button. Captures and launches are left to PostPose, which reads the state, request and target
// set here.
void VacuumCannon_Update(Moby* moby, float) {
  VacuumCannonPrivate* c = Priv(moby);
  Player* p = c->owner;
  if (!p) return;
  const VEC3 mouth = vacuum::Apply(moby->matrix, kMouth);
  const MATRIX4* look = PLAYER_GetLookMatrix(p);
  VEC4 direction = look->row[2];
  const int32_t level = WEAPON_GetLevel(VACUUM_WEAPON, Slot(p));
  // While a shot waits for its launch, no new target is searched: PostPose must aim at the one
  // that Fire stored.
  if (c->fireRequest) {
    if (c->target) {
      const VEC3 d = WEAPON_UnitOrSelf(V3Sub(vacuum::Pos(c->target), mouth));
      direction = VEC4{d.x, d.y, d.z, 0.0f};
    }
  } else if (c->mode == VACUUM_MODE_FIRE) {
    const VEC4 origin{mouth.x, mouth.y, mouth.z, 1.0f};
    const AutoAimParams* record = &VacuumCannon_FireRecords[GAME_LEVEL_NUMBER == 19 ? 0 : 1];
    c->target = PLAYER_FindAutoAimTarget(p, &direction, look, &origin, PLAYER_IsFreeControl(p) != 0, record,
                                         kFireRange[level & 7]);
  } else {
    // Without a target, sucking shows no reticle and does not turn the hero.
    c->target = nullptr;
  }
  if (Moby* t = c->target) {
    if (PLAYER_IsPlayer(p)) {
      VEC4 at;
      MOBY_GetAimPoint(t, &at, 1, 0);
      RETICLE_SetTarget(&c->reticle, 1, t, 1);
      const VEC3 at3{at.x, at.y, at.z};
      RETICLE_Draw(&c->reticle, &at3, 0);
    }
    PLAYER_FlashCrosshair(p);
    p->flags |= kLookAt;
    VEC3 face = V3Sub(vacuum::Pos(t), vacuum::Xyz(p->matrix.row[3]));
    // Dropping the height keeps the look direction level, so the hero does not tilt towards a
    // target above or below him.
    face.y = 0.0f;
    p->lookDir = WEAPON_UnitOrSelf(face);
  }
  for (float* timer : {&c->fireCooldown, &c->suckCooldown, &c->launchDelay}) {
    *timer -= 1.0f;
    // The clamp makes the exact comparisons with 0.0f elsewhere valid; without it a timer could
    // step past zero and block the cannon.
    if (*timer < 0.0f) *timer = 0.0f;
  }
  // The animation follows the state left by the previous frame and is snapped only on a change, so
  // it is not restarted in every frame.
  if (moby->state == 1 && c->animation != 2) {
    MOBY_SnapMobyAnim(moby, 2, 0.0f);
    c->animation = 2;
  } else if (moby->state != 1 && c->animation != 0) {
    MOBY_SnapMobyAnim(moby, 0, 0.0f);
    c->animation = 0;
  }
  // During the cooldown the button is not looked at, neither for another shot nor for the change
  // of mode on release.
  if (!(p->flags & kFireAbility) || c->fireCooldown != 0.0f) {
    moby->state = 0;
    StopLoop(c);
  } else if (p->padHeld & kFireButton) {
    WEAPON_MarkWeaponUse(false);
    if (c->mode == VACUUM_MODE_SUCK) {
      // Effect, state and loop sound start once, on the first frame of a held button; later frames
      // find the state already 1.
      if (moby->state != 1) {
        VacuumCannonFx_Update(moby, &c->suction);
        moby->state = 1;
        if (s_loopSound && !c->loopSound)
          MOBY_PlaySound(moby, s_loopSound, &c->loopSound, 0, 0, 0, 0, 0, s_loopSound->volume, s_loopSound->nearDist,
                         s_loopSound->farDist, s_loopSound->pitch);
      }
    } else if (PLAYER_IsPlayer(p) && Ammo(p) != 0) {
      // Holding the button fires again each time the cooldown has run out, until the ammunition is
      // gone.
      VacuumCannon_Fire(moby, c->target);
    }
  } else {
    StopLoop(c);
    moby->state = 0;
    // The change to fire mode waits for the button to be released, so a held button goes on
    // collecting after the first capture has arrived.
    if (Ammo(p) != 0) c->mode = VACUUM_MODE_FIRE;
  }
}

// Does the work that depends on the cannon's place: the capture attempt, the suction effect and
// the launch of a shot requested by Fire. Init installs it as the mixer's hook.
void VacuumCannon_PostPose(Moby* moby) {
  VacuumCannonPrivate* c = Priv(moby);
  Player* p = c->owner;
  if (!p) return;
  if (moby->state == 1) {
    const VEC3 mouth = vacuum::Apply(moby->matrix, kMouth);
    const int32_t limit = VacuumCannon_MagazineLimit(p);
    const int32_t ammo = Ammo(p);
    if (PLAYER_IsPlayer(p) && ammo < limit) {
      const VEC4 at{mouth.x, mouth.y, mouth.z, 1.0f};
      // The cannon sucks along its negative y row; the mouth, at y = -0.69, lies on that same
      // side.
      const VEC4 dir{-moby->matrix.m[4], -moby->matrix.m[5], -moby->matrix.m[6], 0.0f};
      // Captures in flight count as ammunition already, because each will need a slot. With a
      // limit of 5 and 3 rounds held, one in flight still allows another capture, and two do not.
      if (!p->weaponWallContact && c->manager && VacuumCannonManager_GetCount(c->manager) + ammo < limit &&
          !VacuumCannonManager_IsFull(c->manager) && c->suckCooldown == 0.0f)
        VacuumCannon_TrySuck(moby, &at, &dir);
    }
    VacuumCannonFx_Draw(&c->suction, &mouth, nullptr);
  }
  if (c->fireRequest && c->launchDelay == 0.0f) {
    const VEC3 at = vacuum::Apply(moby->matrix, kLaunch);
    VEC3 d = vacuum::Xyz(PLAYER_GetLookMatrix(p)->row[2]);
    // The aim is worked out at launch, so a target that moved during the delay is still aimed at.
    // Without one the shot follows the look matrix.
    if (c->target) {
      VEC4 aim;
      MOBY_GetAimPoint(c->target, &aim, 0, 0);
      d = WEAPON_UnitOrSelf(V3Sub(vacuum::Xyz(aim), at));
    }
    FX_SpawnEffect(kLaunchEffect, &at);
    if (c->manager) VacuumCannonManager_FireComet(c->manager, &at, &d, &c->pendingShot);
    // Shot and request are cleared together, so that one press launches at most one comet.
    c->pendingShot = VacuumMagazineEntry{};
    c->fireRequest = 0;
  }
}

// Finds the hero's manager, wakes an inactive one, or spawns a new one. Waking keeps the private
// data, and with it the stored magazine, in step with the ammunition the hero still has.
Moby* VacuumCannon_GetManager(Player* hero) {
  MobyType* type = WEAPON_FindLevelType(kManagerSig);
  if (!type || !type->instances) return nullptr;
  for (uint32_t i = 0; i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    const bool live = (m->flags & MOBY_FLAG_ACTIVE) && !(m->flags & MOBY_FLAG_DYING);
    // Before any manager has been initialised for this level, only live instances count; an
    // inactive one may hold an owner from earlier.
    if (!(live || s_managerExists) || !m->privateData || Mgr(m)->owner != hero) continue;
    if (!(m->flags & MOBY_FLAG_ACTIVE)) {
      if (m->flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(m);
      m->flags |= MOBY_FLAG_ACTIVE;
      // The instance is made active by hand here, so the type's count of live instances must be
      // raised by hand too.
      ++type->alive;
    }
    return m;
  }
  Moby* m = MOBY_SpawnMoby(type, WEAPON_DefaultForm(type), nullptr, 255);
  // Init has just set the owner to the global hero; the caller's hero replaces it.
  if (m) Mgr(m)->owner = hero;
  return m;
}

void VacuumCannon_TrySuck(Moby* cannon, const VEC4* mouth, const VEC4* direction) {
  VacuumCannonPrivate* c = Priv(cannon);
  Player* p = c->owner;
  Moby* found[15] = {};
  VEC4 dir = *direction;
  const int32_t level = WEAPON_GetLevel(VACUUM_WEAPON, Slot(p));
  const int32_t n = PLAYER_FindAutoAimTargets(p, 15, found, &dir, PLAYER_GetLookMatrix(p), mouth, false,
                                              &VacuumCannon_SuckRecords[level >= 2 ? 1 : 0], kSuckRange);
  for (int32_t i = 0; i < n; ++i) {
    // Unsuitable candidates are passed over, but the first suitable one ends the search even if
    // its capture is refused, so a call makes at most one attempt.
    if (!VacuumCannon_CanSuck(c->manager, found[i])) continue;
    VacuumCannon_TrySuckTarget(cannon, found[i]);
    return;
  }
}

bool VacuumCannon_CanSuck(Moby* manager, Moby* moby) {
  if (!moby || !moby->type || !moby->type->mobyClass) return false;
  // Class flag 0x4 marks what can be sucked. The second test keeps a comet already on its way to
  // the mouth from being captured again.
  return (moby->type->mobyClass->flags & 0x4) && !VacuumCannonManager_Contains(manager, moby);
}

void VacuumCannon_TrySuckTarget(Moby* cannon, Moby* moby) {
  VacuumCannonPrivate* c = Priv(cannon);
  // A refusal returns before the cooldown is set, so the cannon can try again in the next frame.
  if (!c->manager || !VacuumCannonManager_Capture(c->manager, moby)) return;
  c->suckCooldown = float(VACUUM_SUCK_COOLDOWN);
  PlayAt(s_captureSound, cannon);
}

// Takes one round and files a request; the comet itself starts in PostPose once the launch delay
// is over. Update calls this only while there is ammunition.
void VacuumCannon_Fire(Moby* cannon, Moby* target) {
  if (!cannon || !cannon->type || cannon->type->name != VACUUM_CANNON_SIG) return;
  VacuumCannonPrivate* c = Priv(cannon);
  WeaponInfo* w = Info(c->owner);
  if (!w) return;
  c->target = target;
  w->ammo -= 1;
  // The shot takes its comet now: an arrival during the launch delay refills this very slot.
  c->pendingShot = VacuumMagazineEntry{};
  // The lowered count is the index of the top entry: with 3 rounds it drops to 2 and magazine[2]
  // is taken. The test keeps the index inside the array.
  if (c->manager && w->ammo >= 0 && w->ammo < VACUUM_MAGAZINE) {
    VacuumMagazineEntry& e = Mgr(c->manager)->magazine[w->ammo];
    c->pendingShot = e;
    e = VacuumMagazineEntry{};
  }
  PlayAt(s_shotSound, cannon);
  c->fireCooldown = float(VACUUM_FIRE_COOLDOWN);
  c->launchDelay = float(VACUUM_LAUNCH_DELAY);
  c->fireRequest = 1;
  // The last shot returns the cannon to sucking, even while the button is still held.
  if (w->ammo <= 0) c->mode = VACUUM_MODE_SUCK;
}

namespace {
Moby* SpawnOfKind(Signature typeSig, Moby* cannon, Signature form, const VEC3* at, const VEC3* direction, float scale) {
  MobyType* type = WEAPON_FindLevelType(typeSig);
  if (!type) return nullptr;
  MATRIX4 m{};
  const VEC3 f = *direction;
  // Builds a basis around the flight direction: x is square to the world's up and to the
  // direction, y is square to both x and the direction. A level direction (0, 0, 1) gives x = (1,
  // 0, 0) and y = (0, 1, 0).
  const VEC3 x = WEAPON_UnitOrSelf(V3Cross(V3(0, 1, 0), f));
  const VEC3 y = V3Cross(f, x);
  m.row[0] = VEC4{x.x, x.y, x.z, 0.0f};
  m.row[1] = VEC4{y.x, y.y, y.z, 0.0f};
  m.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  m.row[3] = VEC4{at->x, at->y, at->z, 1.0f};
  Moby* comet = MOBY_SpawnMoby(type, form, &m, 255);
  return comet ? VacuumCannonComet_Spawn(cannon, comet, scale) : nullptr;
}
}  // namespace

Moby* VacuumCannon_SpawnComet(Moby* cannon, Signature form, const VEC3* at, const VEC3* direction, float scale) {
  return SpawnOfKind(vacuum::kCometSig, cannon, form, at, direction, scale);
}
Moby* VacuumCannon_SpawnCometTie(Moby* cannon, Signature form, const VEC3* at, const VEC3* direction, float scale) {
  return SpawnOfKind(vacuum::kCometTieSig, cannon, form, at, direction, scale);
}

// ---- The manager ------------------------------------------------------------------------------

int32_t VacuumCannonManager_Init(Moby* moby) {
  std::memset(moby->privateData, 0, sizeof(VacuumCannonManagerPrivate));
  Mgr(moby)->owner = &heroObject;
  // From now on GetManager may wake this instance after it has gone inactive.
  s_managerExists = true;
  return MOBY_INIT_CREATED;
}

// Does no clearing, so the owner and magazine that GetManager looks for are not lost here.
void VacuumCannonManager_Destroy(Moby*) {}

void VacuumCannonManager_ResetLevel() { s_managerExists = false; }

namespace {
// Runs when the type is loaded, so inactive managers from before are not taken for this level's
// own.
void ManagerTypeLoad(MobyType*) { VacuumCannonManager_ResetLevel(); }
}  // namespace

// Compares with the comets in flight, not with the mobys they replaced.
bool VacuumCannonManager_Contains(Moby* manager, Moby* moby) {
  if (!manager || !moby) return false;
  const VacuumCannonManagerPrivate* g = Mgr(manager);
  for (int32_t i = 0; i < g->inFlight; ++i)
    if (g->flights[i].comet == moby) return true;
  return false;
}

// A missing manager has nothing in flight, and so is not full either.
int32_t VacuumCannonManager_GetCount(Moby* manager) { return manager ? Mgr(manager)->inFlight : 0; }
bool VacuumCannonManager_IsFull(Moby* manager) { return VacuumCannonManager_GetCount(manager) >= VACUUM_MAX_IN_FLIGHT; }

// Replaces a moby by a comet of the same form and place and adds it to the flights. The moby's
// damage hook has the first say: 0 or 1 refuses the capture, while any other result, or having no
// hook, lets it go on.
bool VacuumCannonManager_Capture(Moby* manager, Moby* moby) {
  VacuumCannonManagerPrivate* g = Mgr(manager);
  if (g->inFlight >= VACUUM_MAX_IN_FLIGHT || !moby || !moby->type) return false;
  const bool animated = moby->mixer != nullptr;
  const MobyForm* form = moby->type->forms && moby->form < moby->type->formCount ? &moby->type->forms[moby->form] : nullptr;
  const Signature formSig = form ? form->name : 0;
  // Bolts, form and matrix are read before the damage hook runs, since the hook may destroy the
  // moby.
  const int32_t bolts = int32_t(BoltController_BoltsForMoby(moby));
  const MATRIX4 at = moby->matrix;
  int32_t result = -1;
  // The arrival spills the capture's bolts: a hook that destroys the moby must not spill them too.
  const uint32_t deathCalled = moby->flags & MOBY_FLAG_DEATH_CALLED;
  moby->flags |= MOBY_FLAG_DEATH_CALLED;
  if (moby->type->damage) {
    const DamageEntry* e = DAMAGE_GetEntry(VACUUM_CAPTURE_ENTRY);
    const Player* p = g->owner;
    result = moby->type->damage(moby, e ? e->kind : 10, e ? e->grade : 1, nullptr, nullptr, p ? p->heroMoby : nullptr,
                                e ? e->amount : 0.0f);
  }
  // Mobys with a mixer become one comet type and those without become the other; Update later
  // tells them apart by that type.
  MobyType* type = result == 0 || result == 1 ? nullptr
                 : WEAPON_FindLevelType(animated ? vacuum::kCometSig : vacuum::kCometTieSig);
  Moby* comet = type ? MOBY_SpawnMoby(type, formSig, &at, 255) : nullptr;
  if (!comet) {
    // Refused or lost: a moby the hook destroyed still spills its bolts where it was.
    moby->flags = (moby->flags & ~uint32_t(MOBY_FLAG_DEATH_CALLED)) | deathCalled;
    if (!(moby->flags & MOBY_FLAG_ACTIVE)) MOBY_CallDeathCallback(moby);
    return false;
  }
  // The manager spews the bolts itself on arrival, so the comet is marked as having had its death
  // callback.
  comet->flags |= MOBY_FLAG_DEATH_CALLED | MOBY_FLAG_OWNER_UPDATES;
  VacuumInFlight& f = g->flights[g->inFlight++];
  f.comet = comet;
  f.progress = 0.0f;
  f.bolts = bolts;
  f.spinSpeed = WEAPON_Uniform(0.2f, 0.5f);
  // The length of the forward row is the moby's scale. It is kept because the flight shrinks the
  // comet, and the shot needs the full size again.
  f.startScale = std::sqrt(V3LenSq(vacuum::Row(at, 2)));
  f.startPosition = vacuum::Xyz(at.row[3]);
  f.spinAxis = vacuum::RandomUnit();
  return true;
}

// Moves each capture towards the mouth, then turns an arrival into a round in the magazine, its
// bolts and kill experience.
void VacuumCannonManager_Update(Moby* moby, float) {
  VacuumCannonManagerPrivate* g = Mgr(moby);
  Player* p = g->owner;
  Moby* cannon = HeldCannon(p);
  for (int32_t i = 0; i < g->inFlight;) {
    VacuumInFlight& f = g->flights[i];
    Moby* comet = f.comet;
    // Steps of 0.15 give 0.9 after six updates and 1.05 after seven, so a capture arrives in the
    // seventh.
    f.progress += kProgressStep;
    if (f.progress < 1.0f) {
      // With no cannon in hand the comet stays put, but its progress runs on and it still arrives.
      if (cannon && comet) {
        const VEC3 mouth = vacuum::Apply(cannon->matrix, kMouth);
        // The matrix still carries the scale of the last frame, so it is brought back to unit rows
        // before the turn and scaled anew afterwards.
        vacuum::Orthonormalise(&comet->matrix);
        vacuum::Turn(&comet->matrix, f.spinAxis, f.spinSpeed);
        // Interpolates from the fixed start to the mouth's present place, so the path bends along
        // when the hero moves.
        const VEC3 pos = V3MulAdd(f.startPosition, V3Sub(mouth, f.startPosition), f.progress);
        // A start scale of 1 at progress 0.45 gives 1 - 0.9 * 0.45 = 0.595; on arrival it would
        // reach 0.1.
        const float scale = f.startScale + (kArrivalScale - f.startScale) * f.progress;
        vacuum::Rescale(&comet->matrix, scale);
        VEC3 placed = pos;
        if (comet->type && comet->type->formCount)
          placed = V3MulAdd(pos, WEAPON_UnitOrSelf(vacuum::Row(comet->matrix, 1)), -vacuum::CentreHeight(comet) * scale);
        comet->matrix.row[3] = VEC4{placed.x, placed.y, placed.z, 1.0f};
      }
      ++i;
      continue;
    }
    // Once lowered, the count is the index of the last entry, which the lines below use to close
    // the gap.
    --g->inFlight;
    WeaponInfo* w = Info(p);
    // Stored only within the magazine: refills move the ammunition word on their own.
    if (w && w->ammo >= 0 && w->ammo < VACUUM_MAGAZINE) {
      // Pushes onto the stack that Fire pops: with 2 rounds the entry goes to magazine[2] and the
      // count becomes 3. With no free slot nothing is stored, but the comet is still used up.
      VacuumMagazineEntry& e = g->magazine[w->ammo];
      e.scale = f.startScale;
      e.form = comet && comet->type && comet->type->forms ? comet->type->forms[comet->form].name : 0;
      e.animated = comet && comet->type && comet->type->name == vacuum::kCometSig ? 1 : 0;
      e.stored = 1;
      w->ammo += 1;
    }
    if (comet) {
      vacuum::Orthonormalise(&comet->matrix);
      const int32_t bolts = g->flights[g->inFlight].bolts;
      if (bolts > 0) BoltActor_SpewAmount(comet, uint32_t(bolts));
      MOBY_DestroyMoby(comet, 1);
    }
    // The last flight moves into the freed place and i is not advanced, so that flight still gets
    // its update in this frame.
    if (g->inFlight > i) {
      VacuumInFlight& last = g->flights[g->inFlight];
      f.comet = last.comet;
      f.progress = last.progress;
      f.spinSpeed = last.spinSpeed;
      f.startScale = last.startScale;
      f.startPosition = last.startPosition;
      f.spinAxis = last.spinAxis;
    }
    if (p && comet) WEAPON_GiveKillExperience(p, VACUUM_WEAPON, comet, 3);
  }
}

Moby* VacuumCannonManager_FireComet(Moby* manager, const VEC3* at, const VEC3* direction,
                                    const VacuumMagazineEntry* entry) {
  Moby* cannon = HeldCannon(Mgr(manager)->owner);
  // An entry that holds no capture launches no comet.
  if (!cannon || !entry || !entry->stored) return nullptr;
  // The stored flag brings back the same comet type that the capture had, at its scale from before
  // the flight.
  return entry->animated ? VacuumCannon_SpawnComet(cannon, entry->form, at, direction, entry->scale)
                         : VacuumCannon_SpawnCometTie(cannon, entry->form, at, direction, entry->scale);
}

// PostPose is missing from this table because it is reached through the mixer, not through the
// class.
const MobyClass VacuumCannon_Class = {.name = "VacuumCannon",
                                      .init = VacuumCannon_Init,
                                      .destroy = VacuumCannon_Destroy,
                                      .update = VacuumCannon_Update,
                                      .privateSize = sizeof(VacuumCannonPrivate),
                                      .typeLoad = VacuumCannon_TypeLoad};

// The type load entry matters here: it resets the flag that decides whether GetManager may wake an
// inactive instance.
const MobyClass VacuumCannonManager_Class = {.name = "VacuumCannonManager",
                                             .init = VacuumCannonManager_Init,
                                             .destroy = VacuumCannonManager_Destroy,
                                             .update = VacuumCannonManager_Update,
                                             .privateSize = sizeof(VacuumCannonManagerPrivate),
                                             .typeLoad = ManagerTypeLoad,
                                             .flags = 1};
