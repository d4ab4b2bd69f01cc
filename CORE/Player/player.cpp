// The hero record, its start-of-level set-up, its clocks and the services mobys call on it.
#include "CORE/Player/player.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/altchar.h"
#include "CORE/Player/grind.h"
#include "CORE/cheat.h"
#include "EFFECTS/weaponfx_types.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/level_backup.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "ENGINE/moby.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/sort.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "HUD/panels.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/signature.h"
#include "MOBYS/Gadwick.h"
#include "platform/kernel/kernel.h"

Player heroObject = {};
Player* activePlayer = &heroObject;
bool PLAYER_FirstPass = true;
GDE_Sound* heroSounds[HERO_SOUND_COUNT] = {};
bool PLAYER_LevelHasGadwick = false;
HeroRunRecord PLAYER_RunRecord = {};
// These class handles, like PLAYER_StripClass below, stay 0 until PLAYER_RegisterParticleClasses
// fills them.
uint32_t PLAYER_RippleClass = 0;
uint32_t PLAYER_DustClass = 0;
// Footstep dust: no puff or one a frame, rising slowly, growing and fading after 4 to 8 frames.
const FX_RandomCountDesc PLAYER_DustDesc = {0,     2,      0.01f,       0.02f,       0.06f,       0.1f,
                                            0.0005f, 4.0f, 8.0f,        16.0f,       -0.05f,      0.05f,
                                            0.004f,  0.008f, {0x60A0A0A0u, 0x60808080u}, 0.95f, 0, {0.0f, 0.0f}};
const FX_AlongDesc PLAYER_StripDesc = {1, 3, 0.1f, 0.2f, 0.1f, 0.15f, 8.0f, 12.0f, 0.002f, {0x80C0C0C0u, 0x00808080u}};
const FX_AlongDesc PLAYER_RippleDesc = {2, 4, 0.15f, 0.3f, 0.15f, 0.15f, 15.0f, 20.0f, 0.01f,
                                        {0x80FFFFFFu, 0x00FFFFFFu}};
uint32_t PLAYER_StripClass = 0;

namespace {

constexpr const char* kPath = "CORE/Player/player";
// Both limits are exclusive: PLAYER_SetLevel refuses a record whose level is 46 or more, so 45 is
// the highest reachable, or 70 in challenge mode.
constexpr int32_t kUsableLevels = 46;
constexpr int32_t kUsableLevelsChallenge = 71;

int32_t UsableLevels() {
  return GS_GetBlock() && GS_GetChallengeLevel() >= 1 ? kUsableLevelsChallenge : kUsableLevels;
}

int32_t StoredExperience() {
  GameStateBlock* b = GS_GetBlock();
  return b ? b->heroExperience : 0;
}

// The factor 2^-31 expects a 31-bit rand(). The conversion to float rounds the largest values up,
// so hi itself can come out.
float RandomBetween(float lo, float hi) { return lo + float(std::rand()) * 0x1p-31f * (hi - lo); }

void InitMatrixIdentity(MATRIX4* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1.0f;
}

// Same order as heroSounds. PLAYER_FindSound treats the first seven differently from the rest, so
// an entry's place decides how it is loaded.
constexpr Signature kSoundSignatures[HERO_SOUND_COUNT] = {0x1298E61B, 0xF4F95945, 0x090979AC, 0x7B3B4EBB,
                                                          0xF5F63C3D, 0x5B9C5FD5, 0x4DABDBB6, 0xC8DA3575,
                                                          0x23ED8E76, 0xCC2FE548, 0x8569B635};

}  // namespace

// ---- Small helpers -----------------------------------------------------------------------------

uint32_t SYS_GetSeedTime() {
  uint32_t t;
  do t = sceKernelGetSystemTimeLow();
  while (t == 0);
  return t;
}

// Maps a pad byte to -1..1 with the sign turned round: byte 0 gives 1, byte 255 gives -1. Below
// 0.15 from the centre the result is 0; the rest is stretched back to 0..1 and squared for finer
// control near the centre. Byte 64, for example, gives x = 0.498, then 0.348 / 0.85 = 0.409, and
// squared about 0.168.
float CONTROLLER_StickToAxis(uint8_t byte) {
  float x = (float(byte) * (1.0f / 255.0f) - 0.5f) * -2.0f;
  float a = std::fabs(x);
  if (a < 0.15f) return 0.0f;
  float v = (a - 0.15f) / 0.85f;
  v *= v;
  return x < 0.0f ? -v : v;
}

// The flag alone is not enough: camera 0 may have been given another mode while the flag is still
// set.
bool PLAYER_IsFollowCamActive(const Player* p) {
  return (p->flags2 & PF2_FOLLOW_CAM) && CAM_GetMode(0) == CAM_FollowMode;
}

// Hazard-floor damage by level, in the normal game and in challenge mode: level 3's floors kill;
// elsewhere a hazard floor takes one unit of health, two in challenge mode.
namespace {
constexpr int32_t kHazardLevels = 25;
constexpr float kHazardDamage[kHazardLevels][2] = {
    {1, 2}, {1, 2}, {1, 2}, {1000, 1000}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2},
    {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {1, 2},
};
}  // namespace

// A level outside the table falls back to row 0, so it costs 1, or 2 in challenge mode.
float PLAYER_HazardFloorDamage(int32_t level, bool challenge) {
  int32_t row = level >= 0 && level < kHazardLevels ? level : 0;
  return kHazardDamage[row][challenge ? 1 : 0];
}

// ---- Initialisation -------------------------------------------------------------------------

void PLAYER_InitHero() { PLAYER_Init(&heroObject); }

// Puts movement, timers and sub-modes back to their starting values; health and level are left to
// PLAYER_Init. It also clears single bits and drops a ride object, which matters only for a record
// in use, since PLAYER_Init wipes the record just before calling it.
void PLAYER_InitBody(Player* p) {
  // Has to come first: the previous position, the heading spring, lookDir and the spawn placement
  // below are all read from this matrix.
  InitMatrixIdentity(&p->matrix);
  p->prevPosition = p->matrix.row[3];
  p->velocity = VEC4{0, 0, 0, 0};
  p->headingSnapCount = 30.0f;
  MOTION_InitVecSpring(&p->heading, &p->matrix.row[2], 0.3f, 0.2f, 10000.0f);
  MOTION_Init(&p->speed, 0.0f, 0.1f, 0.2f, 100000.0f);
  MOTION_Init(&p->speedScale, 1.0f, 0.1f, 0.2f, 100000.0f);
  p->headingBackup = p->heading;
  p->lookDir = VEC3{p->matrix.row[2].x, p->matrix.row[2].y, p->matrix.row[2].z};
  MTX3_Identity(&p->platformRotation);
  // Entries 0, 1, 4 and 5 are the same numbers as the jump speeds and gravities set just below, so
  // a change to one has to be made in both places to keep them equal.
  const float constants[6] = {0.17f, 0.08f, 0.3f, 0.03f, -0.012f, -0.002f};
  std::memcpy(p->moveConst, constants, sizeof constants);
  p->jumpSpeed = 0.17f;
  p->doubleJumpSpeed = 0.08f;
  p->gravity = -0.012f;
  p->rotorGravity = -0.002f;
  p->airPhase = 0;
  p->hazardMeterFull = 100.0f;
  p->hazardWarning = 0xFF;
  p->stanceRaiseTimer = p->stanceLowerTimer = 10.0f;
  MOTION_Init(&p->groundHeight, 0.0f, 0.1f, 0.2f, 100000.0f);
  VEC4 up{0, 1, 0, 0};
  MOTION_InitVecSpring(&p->upSpring, &up, 0.1f, 0.2f, 100000.0f);
  p->onFloor = 0;
  p->state = 0;
  // -1 means that no state change is asked for; 0 would be a request for state 0.
  p->requestedState = -1;
  p->timedState = 0;
  p->currentAnim = 0;
  PLAYER_InitOverlayAnim(p);
  p->floorTuning = 0.6f;
  p->immunityFrames = 0;
  // The whole word is replaced, so earlier flags are lost, whereas flags2 and the first-person
  // flags lose only bit 0x20.
  p->flags = 0x8000840D;
  p->flags2 &= ~0x20u;
  p->firstPerson.flags &= ~0x20u;
  p->cogsyIdleTimer = RandomBetween(10.000001f, 24.000002f);
  p->waitTimer = RandomBetween(10.000001f, 24.000002f);
  p->idleFidgetAnim = 74;
  p->cogsyIdleAnim = 2;
  p->cogsyRestTimer = 24.0f;
  p->countdownA = p->countdownB = 0.0f;
  std::memset(&p->grindLock, 0, sizeof p->grindLock);
  p->legAdaptLift = 0.0f;
  p->cameraLift = 0.8f;
  InitMatrixIdentity(&p->safeMatrix);
  p->damageOverride = nullptr;
  CRANK_Init(p);
  ZIPLINE_Init(p);
  RIDE_Init(p);
  LEDGE_Init(p);
  SLIDE_Init(p);
  FIRSTPERSON_Init(p);
  GRIND_Init(p);
  LEVELUP_Init(p);
  ALTCHAR_Init(p);
  WEAPON_ResetState(p);
  // A ride still attached is destroyed along with the reset. Code that wants its object to live on
  // has to detach it with PLAYER_ClearRideObject beforehand.
  if (p->rideObject) {
    MOBY_DestroyMoby(p->rideObject, 1);
    p->rideObject = nullptr;
  }
  // Takes back the bit that PLAYER_ForceHurtState sets on the hero's moby.
  if (p->heroMoby) p->heroMoby->flags &= ~0x8u;
  PLAYER_InitLegs(p);
  p->posedThisFrame = 0;
  p->cameraBlend = p->cameraBlendRate = 0.0f;
  p->comboHitDone = 0;
  p->nullPointer = nullptr;
  p->spawnPosition = p->matrix.row[3];
  p->spawnHeading = p->heading.value;
  MTX3_Identity(&p->pushTurn);
  p->pushMove = VEC3{0, 0, 0};
  RENDEREFFECT_HeroShadowOn(1);
}

// Wipes the record and builds it anew, then takes weapons and level from the game state. Only the
// two placement pointers are carried over.
void PLAYER_Init(Player* p) {
  // What the level's continue point keeps outside the record survives a restart.
  const MATRIX4* saved = p->savedPlacement;
  const MATRIX4* alt = p->altPlacement;
  // From here on rideObject and heroMoby are null, so PLAYER_InitBody skips its steps on them.
  std::memset(p, 0, sizeof *p);
  p->savedPlacement = saved;
  p->altPlacement = alt;
  p->initStamp = SYS_GetSeedTime();
  p->reservedWord = -1;
  // Needed before the WEAPON_GetInfo call below, which is passed this slot; the wipe left it at 0.
  p->playerSlot = -1;
  PLAYER_InitBody(p);
  p->heroMoby = p->heldWeapon = p->heldExtra = nullptr;
  for (Moby*& a : p->armor) a = nullptr;
  p->cogsyPack = p->rotorpack = p->levelHeroMoby = p->altCharacterMoby = nullptr;
  p->backItemA = p->slideMoby = p->backItemB = p->headAttachment = p->backItemC = nullptr;
  p->attachSpare = nullptr;
  p->flags = (p->flags & ~0x800000u) | 0x80000000u;
  InitMatrixIdentity(&p->inputFrame);
  WEAPON_RestoreFromGameState(p);
  // Done after the restore, so weapon 12 starts with no ammo whatever the restore put there.
  if (WeaponInfo* w12 = WEAPON_GetInfo(12, p->playerSlot)) w12->ammo = 0;
  p->gridEntry.handle.kind = 2;
  // heroMoby was set to null above, so the grid entry starts without an owner.
  p->gridEntry.handle.owner = p->heroMoby;
  p->gridEntry.next = nullptr;
  p->gridEntry.prev = nullptr;
  if (GS_GetBlock()) {
    // The level is not stored as such but worked out from the saved experience; when no record
    // matches, level 0 is used.
    const GS_HeroLevel* record = GS_FindHeroLevelByExp(StoredExperience());
    p->heroLevel = record ? record->level : 0;
    // Forced, because heroLevel already equals the level passed and the call would otherwise
    // return before filling in health and maxHealth.
    PLAYER_SetLevel(p, p->heroLevel, true);
  } else {
    ERR_SetContext(ERR_FATAL, "PLAYER_Init", kPath, __LINE__, "");
    ERR_Report(
        "FATAL ERROR-> player init called without having the global variables memory initialized. Can't set "
        "power level, can't run many things\n");
    // Without a game state the hero would stay at 0 health and the death check would restart the
    // level for ever: it takes the level-0 record instead.
    p->heroLevel = 0;
    p->health = p->maxHealth = 5.0f;
  }
}

// Can be called again: a sound already found among the first seven is kept, and a missing one
// stays null, is reported and is sought again next time.
void PLAYER_FindSound() {
  for (int i = 0; i < 7; ++i) {
    if (heroSounds[i]) continue;
    heroSounds[i] = LOADER_FixupSound(kSoundSignatures[i]);
    if (!heroSounds[i]) {
      ERR_SetContext(ERR_WARNING, "PLAYER_FindSound", kPath, __LINE__, "");
      ERR_Report("Player is missing sound with signature 0x%08x", unsigned(kSoundSignatures[i]));
    }
  }
  // These are looked up anew on each call, and a missing one is left null without a warning.
  for (int i = 7; i < HERO_SOUND_COUNT; ++i) {
    heroSounds[i] = LOADER_FixupSound(kSoundSignatures[i]);
    if (heroSounds[i]) heroSounds[i]->volume *= 0.7f;
  }
}

// The hero's three particle classes: ripples and dust on level textures 27 and 11, the footstep
// strip on texture 48 (texturing off where the level has none of them).
void PLAYER_RegisterParticleClasses() {
  // The texture slot goes into bits 16 to 26 of the class word: slot 5 turns 0xA00010C1 into
  // 0xA00510C1. The mask keeps a negative or large slot from spilling into the bits above.
  PLAYER_RippleClass = FX_RegisterClassRec80((uint32_t(TEXSIG_Slot(27)) & 0x7FFu) << 16 | 0xA00010C1u);
  PLAYER_DustClass = FX_RegisterClassRec80((uint32_t(TEXSIG_Slot(11)) & 0x7FFu) << 16 | 0xA00010C1u);
  PLAYER_StripClass = FX_RegisterHeroStripClass((uint32_t(TEXSIG_Slot(48)) & 0x7FFu) << 16 | 0xA0001041u);
}

void PLAYER_LoadLevelResources() {
  static const Signature kGadwick = SIG_CalcCaseInsensitiveSignature("Gadwick");
  // Cleared first, so the answer of the previous level does not linger when this one has no such
  // type or no level is loaded.
  PLAYER_LevelHasGadwick = false;
  if (const MobyLevel* level = MOBY_GetLevel())
    for (uint32_t i = 0; i < level->typeCount; ++i)
      if (level->types[i].name == kGadwick) PLAYER_LevelHasGadwick = true;
  if (PLAYER_LevelHasGadwick) Gadwick_ResetLoadout(&heroObject);
  SLIDE_LevelStart();
  GRIND_Reset(&heroObject);
  WATER_CreateEmitters();
  PLAYER_RegisterParticleClasses();
  PLAYER_FindSound();
}

// Advances the hero's clocks by one frame; step is in seconds.
void PLAYER_UpdateTimers(Player* p, float step) {
  // The remainder below a sixtieth is kept and the new step added on top, so the clock may exceed
  // 0.016667. With 0.010 left over and a step of 0.0333 it reads 0.0433, which holds two whole
  // sixtieths; the next call carries on from the rest.
  p->sixtiethClock = std::fmod(p->sixtiethClock, 0.016667f) + step;
  p->frameTime = step;
  p->totalTime += step;
  // Frames at 30 a second: a step of 1/30 gives 1.0, a step of 1/60 gives 0.5.
  p->frameScale = step * 30.0f;
  p->clockA += step;
  p->clockB += step;
  p->clockC += step;
  // States 0, 1 and 36 count as idle; each call adds the step to exactly one of the two totals.
  if (p->state == 0 || p->state == 1 || p->state == 36)
    p->idleTime += step;
  else
    p->activeTime += step;
}

// ---- Services --------------------------------------------------------------------------------

int32_t PLAYER_GetState(const Player* p) { return p->state; }
int32_t PLAYER_GetHeroState() { return heroObject.state; }
bool PLAYER_InState58(const Player* p) { return p->state == 58; }
bool PLAYER_HeroInState58() { return heroObject.state == 58; }
int32_t PLAYER_IsPlayer(const Player* p) { return p == &heroObject; }
int32_t PLAYER_InState33Or57(const Player* p) { return p->state == 33 || p->state == 57; }
// The same range of states that PLAYER_ForceHurtState accepts.
bool PLAYER_IsDying(const Player* p) { return p->state >= 40 && p->state <= 51; }
void PLAYER_GetHealth(const Player* p, float* health, float* maxHealth) {
  if (health) *health = p->health;
  if (maxHealth) *maxHealth = p->maxHealth;
}
void PLAYER_GetHeroHealth(float* health, float* maxHealth) { PLAYER_GetHealth(&heroObject, health, maxHealth); }
MATRIX4* PLAYER_GetLookMatrix(Player* p) { return &p->lookMatrix; }
MATRIX4* PLAYER_GetLookMatrixOfHero() { return &heroObject.lookMatrix; }
void PLAYER_GetFlags(const Player* p, uint32_t* flags, uint32_t* flags2) {
  if (flags) *flags = p->flags;
  if (flags2) *flags2 = p->flags2;
}
void PLAYER_GetHeroFlags(uint32_t* flags, uint32_t* flags2) { PLAYER_GetFlags(&heroObject, flags, flags2); }
void PLAYER_HoldCamera(Player* p, bool alsoOption) {
  p->flags |= PF_HOLD_CAMERA;
  if (alsoOption) CAM_SetFollowOption8(0);
}
void PLAYER_HoldHeroCamera(bool alsoOption) { PLAYER_HoldCamera(&heroObject, alsoOption); }
void PLAYER_SetUpdateEnabled(Player* p, bool on) {
  p->flags = on ? (p->flags | PF_UPDATE_ENABLED) : (p->flags & ~uint32_t(PF_UPDATE_ENABLED));
}
void PLAYER_SetHeroUpdateEnabled(bool on) { PLAYER_SetUpdateEnabled(&heroObject, on); }
// Stores the pointer only; an object held before is neither destroyed nor told.
void PLAYER_SetRideObject(Player* p, Moby* object) { p->rideObject = object; }
void PLAYER_ClearRideObject(Player* p) { p->rideObject = nullptr; }
void PLAYER_ClearHeroRideObject() { heroObject.rideObject = nullptr; }
// Calls the ride's own damage callback with kind 14, an amount of 0 and no source. Nothing happens
// without a ride, a type or a callback.
void PLAYER_NotifyRideObject(Player* p) {
  Moby* ride = p->rideObject;
  if (ride && ride->type && ride->type->damage) ride->type->damage(ride, 14, 0, nullptr, nullptr, nullptr, 0.0f);
}

// Puts the hero into one of the states 40 to 51 at once. VID_Stop runs ahead of the checks, so it
// takes place even when the state is then refused.
void PLAYER_ForceHurtState(Player* p, int32_t s) {
  VID_Stop();
  if (s < 40 || s > 51) return;
  // A sequence already running in states 41 to 50 is not restarted; from 40 or 51 the change still
  // goes through.
  if (p->state >= 41 && p->state <= 50) return;
  if (p->heroMoby) p->heroMoby->flags |= 0x8u;
  p->requestedState = int16_t(s);
  // Applies the request here and now instead of leaving it for a later step.
  PLAYER_ChangeStates(p);
}
void PLAYER_ForceHeroHurtState(int32_t s) { PLAYER_ForceHurtState(&heroObject, s); }

int32_t PLAYER_DamageHero(int32_t kind, bool knock, const VEC3* source, const VEC3* normal, void* extra, float amount) {
  return PLAYER_TakeDamage(&heroObject, kind, knock, source, normal, extra, amount);
}

int32_t PLAYER_SetHeroMobyOfLevel(Moby* moby, bool force) { return PLAYER_SetHeroMoby(&heroObject, moby, force); }

void PLAYER_SetAnimFlag(Player* p, uint16_t value) { p->weapon.animOption = value; }
uint16_t PLAYER_GetAnimFlag(const Player* p) { return p->weapon.animOption; }

// Gives the hero a level with full health. A false return means nothing was changed. The forced
// argument only lifts the refusal of the current level; a missing record or a level beyond the
// usable ones is refused all the same.
bool PLAYER_SetLevel(Player* p, int32_t level, bool forced) {
  if (!forced && level == p->heroLevel) return false;
  // Has to precede the cast to unsigned below, which would turn -1 into 4294967295.
  if (level < 0) return false;
  const GS_HeroLevel* record = GS_GetHeroLevelRecord(uint32_t(level));
  if (!record) return false;
  if (record->level >= UsableLevels()) return false;
  p->health = p->maxHealth = float(record->health);
  p->heroLevel = record->level;
  GameStateBlock* b = GS_GetBlock();
  // Experience is raised to what the level requires but never lowered. PLAYER_Init works the level
  // out from it, so too low a value would not match the level granted here.
  if (b && b->heroExperience < record->experience) b->heroExperience = record->experience;
  return true;
}

// Does not look at the experience earned: PLAYER_SetLevel raises it to fit. Callers that want the
// level to be earned ask PLAYER_CanLevelUp first.
bool PLAYER_LevelUp(Player* p) { return PLAYER_SetLevel(p, p->heroLevel + 1, false); }

bool PLAYER_CanLevelUp(const Player* p) {
  // At level 45 in the normal game the next would be 46, which PLAYER_SetLevel refuses, so none is
  // offered.
  if (!GS_GetBlock() || p->heroLevel >= UsableLevels() - 1) return false;
  const GS_HeroLevel* next = GS_GetHeroLevelRecord(uint32_t(p->heroLevel + 1));
  return GS_GetBlock() && next && StoredExperience() >= next->experience;
}

// The fraction is dropped, so 2.9 gives 2 frames; frames must not be negative, as the target is
// unsigned.
void PLAYER_SetInvulnerableTime(Player* p, float frames) { p->immunityFrames = uint32_t(frames); }
// A hazard meter above zero counts too, since the health powerup also lowers it. The exact
// comparisons work because that powerup clamps to maxHealth and to 0.0 themselves.
bool PLAYER_HealthNotFull(const Player* p) { return p->health != p->maxHealth || p->hazardMeter != 0.0f; }
void PLAYER_AddHealthPowerup(Player* p) {
  if (!PLAYER_IsPlayer(p)) return;
  // Adds a fifth of the maximum: with a maximum of 5.0, health of 4.5 would become 5.5 and is held
  // at 5.0. The meter drops by half its full 100, stopping at 0.
  p->health = std::fmin(p->health + 0.2f * p->maxHealth, p->maxHealth);
  p->hazardMeter = std::fmax(p->hazardMeter - 50.0f, 0.0f);
}
bool PLAYER_HasPersistData(const Player* p) { return p->initStamp != 0; }
float PLAYER_GetTuningValue9() { return 180.0f; }
int32_t PLAYER_ReturnZero(void*) { return 0; }
int32_t PLAYER_ReturnZero(uint32_t, Moby*) { return 0; }

// Returns whether cheat 6 doubled the gift. Only the purse is doubled: for 10 bolts it gains 20,
// while the level's count gains 10. Without a game state the purse is skipped but the counter and
// the level's count still run.
bool PLAYER_GiveBolts(int32_t count) {
  bool doubled = CHEAT_IsOn(6);
  if (GameStateBlock* b = GS_GetBlock()) b->bolts += doubled ? 2 * count : count;
  HUD_ShowBoltCounter(90);
  LEVEL_CountBoltsCollected(uint32_t(count));
  return doubled;
}

int32_t PLAYER_GetControlOption() {
  GameStateBlock* b = GS_GetBlock();
  return b && (b->option2 & 0x2) ? 1 : 0;
}

// Turns the hero to d at once. The part of d along his up axis is removed, which takes that axis
// to be of unit length: (3, 5, 4) with up (0, 1, 0) becomes (3, 0, 4) and then (0.6, 0, 0.8).
void PLAYER_SetHeading(Player* p, const VEC3* d) {
  VEC3 up{p->matrix.row[1].x, p->matrix.row[1].y, p->matrix.row[1].z};
  VEC3 v = V3MulAdd(*d, up, -V3Dot(*d, up));
  float l2 = V3LenSq(v);
  // A direction almost parallel to up leaves a length under 2^-11, too short to normalise; the
  // present heading is then kept.
  if (l2 >= 0x1p-22f) {
    v = V3Scale(v, 1.0f / std::sqrt(l2));
    p->heading.value.x = v.x;
    p->heading.value.y = v.y;
    p->heading.value.z = v.z;
  }
  // Target and velocity are set as well, or the spring would go on turning him toward the old
  // target.
  p->heading.target = p->heading.value;
  p->heading.velocity = VEC4{0, 0, 0, 0};
}

// Moves the record and the hero's moby together so that they agree, and sets the ground and
// heading springs at rest on the new placement, so neither drifts back to the old one. moby must
// not be null.
void PLAYER_PlaceAtMoby(Player* p, const Moby* moby) {
  if (p->heroMoby) p->heroMoby->matrix = moby->matrix;
  p->matrix = moby->matrix;
  p->groundHeight.value = p->groundHeight.target = moby->matrix.row[3].y;
  p->groundHeight.velocity = 0.0f;
  p->heading.value = p->heading.target = moby->matrix.row[2];
  p->heading.velocity = VEC4{0, 0, 0, 0};
}

// The point lies 0.6 from the hero's position along his up axis, not along his forward axis.
void PLAYER_PointAhead(VEC3* out, const Player* p) {
  const VEC4& pos = p->matrix.row[3];
  const VEC4& up = p->matrix.row[1];
  *out = VEC3{pos.x + 0.6f * up.x, pos.y + 0.6f * up.y, pos.z + 0.6f * up.z};
}

// Floor data of the hero that owns the moby. On false nothing is written, so the caller's values
// stay as they were. Each output may be null; contact6 needs room for six words.
bool PLAYER_GetHeroMobyInfo(float* height, VEC3* point, uint32_t* contact6, const Moby* moby) {
  const Player* p = PLAYER_OwnerOf(moby);
  if (!p || !p->onFloor) return false;
  if (height) *height = p->floorHeight;
  if (point) *point = p->floorPoint;
  if (contact6) std::memcpy(contact6, &p->floorContact, 6 * sizeof(uint32_t));
  return true;
}

// Reads the first pointer in the moby's pvars, or in privateData when it has none. That is an
// owner only for mobys PLAYER_SetOwner has been used on or whose data begins with such a pointer;
// for others the result is meaningless.
Player* PLAYER_OwnerOf(const Moby* moby) {
  if (!moby) return nullptr;
  void* data = moby->pvars ? moby->pvars : moby->privateData;
  return data ? *static_cast<Player**>(data) : nullptr;
}

// Must choose the storage just as PLAYER_OwnerOf does. A moby with neither block records nothing,
// and its owner then reads as null.
void PLAYER_SetOwner(Moby* moby, Player* p) {
  if (!moby) return;
  void* data = moby->pvars ? moby->pvars : moby->privateData;
  if (data) *static_cast<Player**>(data) = p;
}

void FIRSTPERSON_DrawCrosshair() {
  if (PLAYER_InFirstPersonView(&heroObject)) FIRSTPERSON_DrawCrosshairSprite(&heroObject);
}
void PLAYER_DrawHeroScreenTint() {
  if (PLAYER_InFirstPersonView(&heroObject)) FIRSTPERSON_DrawTint(&heroObject);
}

int32_t PLAYER_GetHeroLevel() { return heroObject.heroLevel; }
Player* PLAYER_GetHero() { return &heroObject; }
int32_t PLAYER_GetWeaponId(const Player* p) { return p ? p->weapon.current : 0; }
// Points into the live record rather than at a copy, so PLAYER_Init zeroes what the caller sees.
uint8_t* PLAYER_GetStatistics() { return heroObject.levelStats; }
Moby* PLAYER_GetCogsyPack() { return heroObject.cogsyPack; }
float PLAYER_GetGroundValue(const Player* p) { return p->groundHeight.value; }
// -1 after PLAYER_Init, until a slot is assigned.
int32_t PLAYER_GetSlot(const Player* p) { return p->playerSlot; }
