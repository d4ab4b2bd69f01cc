// The VeruvEvizez weapon: the idle, charging, firing and cooldown states, the aim springs and
// steering with its aim assist, the hero coupling (stance byte, body aim, turn rate), the
// ammunition drain, the muzzle glow that carries the deflector, and the weapon's sounds.
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/particle_type_modules.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/controller.h"
#include "ENGINE/grid.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/quickselect.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// Runs a held beam weapon as a state machine kept in the moby's unk46, stepped on the first pass
// of VeruvEvizez_Update. Charging and steering set yaw and pitch targets, springs move the present
// aim toward them, and the hero's joint callback writes that aim into the arm pose. The
// bodyAimActive flag links the two sides: the callback raises it once it has read the arm, and the
// update lowers it when the weapon is idle or the view is free. The glow level decides whether the
// deflect callback sits on the hero. The draw hook places the beam and then draws it.
constexpr float kFps = 30.0f;
constexpr float kCountdown = kFps / 15.0f;               // 2 updates
// 45 degrees per second, so 1.5 degrees (0.0262 radians) per update. It caps the steering step and
// also sets the hero's turn rate at full charge.
constexpr float kYawStep = (3.14159265f / 4.0f) / kFps;  // K
constexpr float kPitchSlow = 0.08726647f / kFps;         // Rs
constexpr float kPitchFast = 0.5235988f / kFps;          // Rf
constexpr float kAimK = 20.0f / kFps;
// Must stay e^(-kAimK): 20 / 30 = 0.667 gives 0.5134. It is a literal, so changing kFps or the 20
// means working it out again.
constexpr float kAimDecay = 0.5134171f;  // e^(-20/FPS)
// A quarter per update, so a full charge takes four updates. The assist weight below takes six to
// cross its range.
constexpr float kChargeRate = 1.0f / (kFps * 0.1333333f);
constexpr float kAssistRate = 1.0f / (kFps * 0.2f);
constexpr float kGlowUp = 1.0f / 15.0f, kGlowDown = -1.0f / 6.0f;
constexpr float kYawLimit = 1.047198f, kPitchLimit = 0.4537856f;
// A squared length: vectors shorter than about 0.0005 count as having no direction and are not
// normalised.
constexpr float kTinySq = 0x1p-22f;
constexpr uint32_t kFire = 0x2000;
constexpr uint32_t kMayFire = 0x20;
constexpr uint32_t kKeepAnimating = MOBY_FLAG_KEEP_PROCESSING;
// With kGlowUp at 1/15 the glow passes this on the fourth update (4/15 = 0.267).
constexpr float kDeflectOn = 0.25f;

VeruvEvizezPrivate* Priv(Moby* m) { return static_cast<VeruvEvizezPrivate*>(m->privateData); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Row(const MATRIX4& m, int r) { return VEC3{m.row[r].x, m.row[r].y, m.row[r].z}; }
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }
// Falls back to the global hero, so callers never get null.
Player* Owner(Moby* m) {
  Player* p = Priv(m)->owner;
  return p ? p : &heroObject;
}
// The largest draws round up to 2^31 as a float, so a result scaled by 2^-31 can reach exactly 1.
float RandRaw() { return float(std::rand() & 0x7FFFFFFF); }

// The joint callback the hero moby had before the weapon took over its body.
ANIM_MobyHook s_HeroJointHook = nullptr;

// Sine from the cosine with the angle's sign.
float SinOf(float angle, float c) {
  // The fmax keeps rounding from handing sqrt a negative number when c is near 1 or -1. Taking the
  // sign from the angle holds only between -pi and pi.
  const float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
  return angle < 0.0f ? -s : s;
}
VEC3 DirFromYawPitch(float y, float p) {
  const float cy = std::cos(y), cp = std::cos(p);
  const float sy = SinOf(y, cy), sp = SinOf(p, cp);
  // Zero yaw and pitch give (0, 0, 1). Positive yaw turns toward +x and positive pitch points
  // down.
  return VEC3{cp * sy, -sp, cp * cy};
}

// Must pass before Priv is used on a moby taken from heldWeapon, since Priv casts the private data
// unchecked.
bool IsVeruv(const Moby* m) { return m && m->type && m->type->name == VERUV_SIG && m->privateData; }

bool FireAllowed(Player* hero) {
  return (hero->padHeld & kFire) && WEAPON_CheckAmmo(hero) && !QUICKSELECT_Overlay();
}

// Asked only when leaving idle. Once the weapon is out, HeroKeepsWeapon applies instead, with a
// different set of states.
bool HeroCanFire(const Player* hero) {
  switch (hero->state) {
    case 0: case 1: case 2: case 5: case 35: case 52: return true;
    case 31: return hero->subState == 0 || hero->subState == 1 || hero->subState == 9;
    default: return false;
  }
}

// A shot started from hero state 0, for example, lasts only if the hero is in one of these states
// by the next first-pass update. Otherwise CheckHeroState resets the weapon.
bool HeroKeepsWeapon(const Player* hero) {
  return hero->state == 35 || hero->state == 72 || (hero->state == 31 && (hero->subState == 9 || hero->subState == 10));
}

void DrainAmmo(VeruvEvizezPrivate* v, const LaserLevelParams* block, Player* hero) {
  // Fractions carry over between updates. At 0.4 per update the sum runs 0.4, 0.8, 1.2: the third
  // update takes one round and leaves 0.2. The stored ammunition stops at 0.
  v->ammoTime += block->ammoPerFrame;
  const float n = std::floor(v->ammoTime);
  if (WeaponInfo* info = WEAPON_GetInfo(VERUV_WEAPON, Slot(hero))) {
    const int32_t left = info->ammo - int32_t(n);
    info->ammo = left < 0 ? 0 : left;
  }
  v->ammoTime -= n;
}

void ClearStateByte(Moby* moby) {
  // Clears VERUV_DEPLOYED (11) along with the rest of 4 to 253. The values 0 to 3, 254 and 255 are
  // left as they are.
  if (moby->state >= 4 && moby->state <= 253) moby->state = 0;
}

void ReleaseHeroStance(Player* hero) {
  // Acts only while animation 92 is current, so a hero who has moved on to another animation is
  // not disturbed.
  if (hero->currentAnim != 92) return;
  hero->currentAnim = 0;
  if (hero->heroMoby) MOBY_BlendMobyAnim(hero->heroMoby, 0, 0, 1, 0.3f, 0.0f);
}

void SetHeroJointHook(Player* hero, bool aim) {
  Moby* hm = hero->heroMoby;
  if (!hm || !hm->mixer) return;
  ANIM_Mixer* mixer = hm->mixer;
  if (aim) {
    // This runs on each first-pass update, so the old hook is saved only when ours is not yet in
    // place. Saving again would store our own callback and lose the one to restore.
    if (mixer->preManipulatorHook != VeruvEvizez_HeroAimCallback) {
      s_HeroJointHook = mixer->preManipulatorHook;
      mixer->preManipulatorHook = VeruvEvizez_HeroAimCallback;
    }
  } else if (mixer->preManipulatorHook == VeruvEvizez_HeroAimCallback) {
    mixer->preManipulatorHook = s_HeroJointHook;
  }
}

void ClearDeflector(Player* hero) {
  // Compares first, so an override installed by something else stays.
  if (hero->damageOverride == VeruvEvizez_DeflectCallback) hero->damageOverride = nullptr;
}

void CheckHeroState(Moby* moby, Player* hero) {
  if (moby->unk46 != VERUV_IDLE && !HeroKeepsWeapon(hero)) VeruvEvizez_Reset(moby);
}

// The look frame's rotation rows.
MATRIX3 Rotation(const MATRIX4& m) {
  MATRIX3 r;
  for (int i = 0; i < 3; ++i) r.row[i] = Row(m, i);
  return r;
}

// A target point as yaw and pitch in the look frame, aimed from 0.5 above its origin.
bool TargetYawPitch(float* yaw, float* pitch, const MATRIX4* look, const VEC3& target) {
  VEC3 local;
  MTX_InvTransformPoint(&local, look, &target);
  local.y -= 0.5f;
  const float l2 = V3LenSq(local);
  // A target on the aim point itself gives no direction. The outputs are then left untouched, so
  // callers must set them beforehand or test the result.
  if (l2 < kTinySq) return false;
  const VEC3 n = V3Scale(local, 1.0f / std::sqrt(l2));
  VEC_ToYawPitch(yaw, pitch, &n);
  return true;
}

const float kSin20 = 0.3420201f, kCos20 = 0.9396926f, kSin15 = 0.258819f;

void UpdateIdle(Moby* moby, VeruvEvizezPrivate* v, const LaserLevelParams* block, Player* hero) {
  MATRIX4* look = PLAYER_GetLookMatrix(hero);
  const MATRIX3 rows = Rotation(*look);
  VEC3 target;
  // Idle searches too, to turn the hero toward an enemy before the shot. With no target,
  // faceRequest stays at the 0 that VeruvEvizez_Update gave it.
  if (VeruvEvizez_FindAimTarget(&target, look, &rows, kSin20, kCos20, kSin15, block->range, 0.0f, 0.0f)) {
    VEC3 d = V3Sub(target, Row(*look, 3));
    // Dropping the height keeps the facing level. An enemy straight above or below then has no
    // length left, which the test below turns into no request.
    d.y = 0.0f;
    const float l2 = V3LenSq(d);
    if (l2 >= kTinySq) {
      v->faceDir = V3Scale(d, 1.0f / std::sqrt(l2));
      v->faceRequest = 1;
    } else {
      v->faceRequest = 0;
    }
  }
  if (!FireAllowed(hero)) return;
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(hero, &flags, &flags2);
  if (!(flags & kMayFire) || !HeroCanFire(hero)) return;
  float y = 0.0f, p = 0.0f;
  // The last gate before charging: a muzzle blocked at straight-ahead aim keeps the weapon idle.
  if (VeruvEvizez_ProbeMuzzle(hero, 1, &y, &p, 0.0f, 0.0f)) return;
  v->charge = 0.0f;
  v->firing = 0.0f;
  moby->unk46 = VERUV_CHARGING;
  moby->state = VERUV_DEPLOYED;
  v->glowRate = kGlowUp;
}

void UpdateCharging(Moby* moby, VeruvEvizezPrivate* v, const LaserLevelParams* block, Player* hero) {
  MATRIX4* look = PLAYER_GetLookMatrix(hero);
  const MATRIX3 rows = Rotation(*look);
  VEC3 target;
  if (VeruvEvizez_FindAimTarget(&target, look, &rows, kSin20, kCos20, kSin15, block->range, 0.0f, 0.0f)) {
    float y, p;
    if (TargetYawPitch(&y, &p, look, target)) {
      v->yawTarget = Clamp(y, -kYawLimit, kYawLimit);
      v->pitchTarget = Clamp(p, -kPitchLimit, kPitchLimit);
    }
  }
  // Charging already costs ammunition at the same rate as firing.
  DrainAmmo(v, block, hero);
  v->charge = std::fmin(v->charge + kChargeRate, 1.0f);
  v->firing = 1.0f;
  // The exact comparison works because fmin yields 1.0 itself. A secondary animation still running
  // on the hero holds the weapon in charging at full charge.
  if (v->charge == 1.0f && !(hero->heroMoby && MOBY_HasSecondaryAnim(hero->heroMoby))) {
    moby->unk46 = VERUV_FIRING;
    moby->flags |= kKeepAnimating;
    // Shake and flash belong to a new beam only. If fire is pressed again during cooldown while
    // the beam still has length, both are skipped.
    if (v->beam.length == 0.0f) {
      if (block->cameraShake) {
        const VEC3 at = Pos(moby);
        CAM_ShakeAddSource(&at, 25.0f, 144.0f, 20.0f, 8.0f, 10.0f, 0.3f);
      }
      v->flashRequest = 1;
    }
    v->countdown = kCountdown;
    v->assistWeight = 0.0f;
    v->glowRate = kGlowUp;
    MOBY_BlendMobyAnim(moby, 3, 0, 1, 0.1f, 0.0f);
    WEAPON_MarkWeaponUse(true);
  } else if (!FireAllowed(hero)) {
    v->glowRate = kGlowDown;
    moby->unk46 = VERUV_COOLDOWN;
    v->countdown = kCountdown;
  }
}

// Leaves unk46 to the caller. During an update the deflector can come straight back, because
// VeruvEvizez_UpdateGlow runs later and reinstalls it while the fading glow is still at least
// 0.25.
void StopFiring(Moby* moby, VeruvEvizezPrivate* v, Player* hero) {
  moby->flags &= ~kKeepAnimating;
  ClearDeflector(hero);
  v->glowRate = kGlowDown;
  MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
}

void UpdateFiring(Moby* moby, VeruvEvizezPrivate* v, const LaserLevelParams* block, Player* hero) {
  DrainAmmo(v, block, hero);
  if (!FireAllowed(hero)) {
    StopFiring(moby, v, hero);
    moby->unk46 = VERUV_COOLDOWN;
    v->countdown = kCountdown;
    return;
  }
  // Steering needs the arm's aim to have been read first. With the free view the look direction
  // aims and the targets are not steered.
  if (v->bodyAimActive && !PLAYER_IsFreeControl(hero)) VeruvEvizez_Steer(moby, block);
  if (v->beam.pulseDist == 0.0f) {
    v->countdown -= 1.0f;
    // Strictly below zero, so a countdown of 2 runs 1, 0, -1 and the pulse starts on the third
    // update with pulseDist at 0.
    if (v->countdown < 0.0f) {
      LaserBeam_StartPulse(&v->beam);
      v->countdown = kCountdown;
    }
  }
}

void UpdateCooldown(Moby* moby, VeruvEvizezPrivate* v, Player* hero) {
  v->charge = std::fmax(v->charge - kChargeRate, 0.0f);
  v->firing = 0.0f;
  // From full charge the fourth update reaches 0 and also takes the first countdown step, and the
  // fifth goes idle. The return below means a new press in this tail waits for idle.
  if (v->charge == 0.0f) {
    v->countdown -= 1.0f;
    if (v->countdown <= 0.0f) {
      moby->unk46 = VERUV_IDLE;
      LaserBeam_Reset(&v->beam);
      ClearStateByte(moby);
      ReleaseHeroStance(hero);
    }
    return;
  }
  // While some charge is left, pressing fire again charges on from the present value instead of
  // from zero.
  if (FireAllowed(hero)) {
    moby->unk46 = VERUV_CHARGING;
    moby->state = VERUV_DEPLOYED;
    v->glowRate = kGlowUp;
  }
}

void ResetGlow(VeruvEvizezPrivate* v) {
  v->glow = 0.0f;
  v->glowRate = 0.0f;
  v->sparkChance = 0.5f;
  for (auto& phase : v->glowPhase)
    for (float& f : phase) f = float(std::rand()) * 4.656612e-10f;
}

// R12: a turn of 12.53 degrees about y (row vectors).
constexpr float kR12[3][3] = {{0.9761871f, 0.0f, 0.2169305f}, {0.0f, 1.0f, 0.0f}, {-0.2169305f, 0.0f, 0.9761871f}};
// The point in the hero's space that the aim turns about. VeruvEvizez_ProbeMuzzle tests a muzzle
// kProbeReach away from it.
constexpr VEC3 kPivot{0.0f, 0.6f, -0.1f};
constexpr float kProbeReach = 0.9219544f;

// The deflector's flash particles (class and descriptions made at type load). The particles keep
// a pointer to their description, so the descriptions are static.
int32_t s_FlashClass = -1;
LaserFxParamsA s_Flash[4];
constexpr float kFlashLife = 6.0f;  // frames

}  // namespace

VEC3 VeruvEvizez_LastDeflectPoint{};

// The sound pointers stay null until VeruvEvizez_TypeLoad fills them, and a null one is skipped.
// The number before the pointer is the largest volume change per update: 1.0 takes the hum to full
// volume in one call, while 0.1 needs ten.
LaserSoundRec VeruvEvizez_Sounds[4] = {
    {0xAB950EC9, 2.0f, 5.0f, 30.0f, 0.9f, 1.0f, nullptr},
    {0x51BE14B8, 1.0f, 5.0f, 30.0f, 1.0f, 1.0f, nullptr},
    {0xBFB07594, 1.0f, 5.0f, 30.0f, 1.0f, 0.1f, nullptr},
    {0xCCF0B024, 1.0f, 10.0f, 40.0f, 0.5f, 1.0f, nullptr},
};

LaserLevelParams* VeruvEvizez_Block(const Player* owner) {
  // A negative level, whatever its cause, uses the first block, so the result is never null.
  int32_t level = WEAPON_GetLevel(VERUV_WEAPON, Slot(owner));
  if (level < 0) level = 0;
  return &VeruvEvizez_LevelParams[level > 3 ? 3 : level];
}

void VeruvEvizez_SpringStep(float* value, float* velocity, float target, float k, float decay) {
  // The exact solution over one update, with velocity in units per update. From rest at 0 toward 1
  // with the aim constants: x = -1, t = -0.342, x1 = -0.856, so the value becomes 0.144 and the
  // velocity 0.228. From rest it approaches without overshooting.
  const float x = *value - target;
  const float t = (*velocity + x * k) * decay;
  const float x1 = t + x * decay;
  *velocity = t - x1 * k;
  *value = x1 + target;
}

float VeruvEvizez_ParkMillerStep(float x) {
  // q is the whole quotient x / 127773, which keeps the products near 2^31 instead of far above
  // it. An input of 1 gives 16807, and 0 stays 0.
  const float q = std::trunc(x * 7.826379e-6f);
  return std::fabs(16807.0f * (x - 127773.0f * q) - 2836.0f * q);
}

// ---- Sounds ------------------------------------------------------------------------------------

namespace {
void Setup(SND_Positional* s, const LaserSoundRec& rec, SND_Positional** slot, const VEC3* position, float volume) {
  SND_SetupPositional(s, rec.sound, slot, position, 1, 0, 0, 1.0f, 0.5f, rec.nearDist, rec.farDist,
                      rec.volume * volume, rec.pitch);
}
}  // namespace

void VeruvEvizez_PlaySound(int32_t index, const VEC3* position, float volume) {
  const LaserSoundRec& rec = VeruvEvizez_Sounds[index];
  if (!rec.sound) return;
  SND_Positional* s = SND_AllocPositional(nullptr);
  if (!s) return;
  // A one-shot passes no slot, so nothing here can change or stop it later.
  Setup(s, rec, nullptr, position, volume);
  SND_Start(s);
}

void VeruvEvizez_UpdateLoopSound(SND_Positional** slot, int32_t index, const VEC3* position, float volume) {
  const LaserSoundRec& rec = VeruvEvizez_Sounds[index];
  if (!*slot && volume > 0.0f && rec.sound) {
    if (SND_Positional* s = SND_AllocPositional(slot)) {
      Setup(s, rec, slot, position, volume);
      SND_Start(s);
    }
  }
  // Read again because the allocation may have failed, and a sound started by an earlier call also
  // continues from here.
  SND_Positional* s = *slot;
  if (!s) return;
  const float target = volume * rec.volume;
  float v = s->volume;
  if (v < target) v = std::fmin(v + rec.step, target);
  else if (v > target) v = std::fmax(v - rec.step, target);
  s->volume = v;
  // Reaching silence ends the sound and empties the slot. A later call with a positive volume
  // starts a new one.
  if (v <= 0.0f) {
    VeruvEvizez_StopLoopSound(slot);
    return;
  }
  s->position = *position;
}

void VeruvEvizez_StopLoopSound(SND_Positional** slot) {
  SND_Positional* s = *slot;
  if (!s) return;
  *slot = nullptr;
  // Both links are cut before stopping, so the sound no longer points at a slot inside the
  // weapon's private data, which may be about to go.
  s->handleSlot = nullptr;
  SND_Stop(s, 1);
}

// ---- Aim ---------------------------------------------------------------------------------------

bool VeruvEvizez_FindAimTarget(VEC3* out, const MATRIX4* look, const MATRIX3* F, float a, float b, float c,
                               float range, float sy, float sp) {
  if (!DynaGrid.built || !DynaGrid.candidates) return false;
  const VEC3 origin = Row(*look, 3);
  const VEC3 size{range * a, range * c, range};
  VEC3 lo, hi;
  // The turned search box becomes an axis-aligned one for the grid query. It only gathers
  // candidates; the distance and angle tests below decide.
  GEOM_ObbExtentOnAxes(&lo, &hi, &origin, &size, &F->row[0], &F->row[1], &F->row[2]);
  uint32_t n = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[0], &lo, &hi, 0xD69,
                             0x901);
  // The second grid's results are appended after the first's in the shared array, with the
  // capacity reduced to match.
  n += GRID_QueryBox(DynaGrid.candidates + n, DynaGrid.candidateCapacity - n, &DynaGrid.grids[1], &lo, &hi, 0xD69,
                     0x901);
  const VEC3 lookUp = Row(*look, 1);
  float best = 1e30f;
  bool found = false;
  for (uint32_t i = 0; i < n; ++i) {
    const GridHandle* h = DynaGrid.candidates[i];
    if (h->kind != OBJ_KIND_MOBY) continue;
    const Moby* m = static_cast<const Moby*>(h->owner);
    if (!m || !m->type || m->type->kind != MOBY_KIND_ENEMY) continue;
    VEC3 P = Pos(m);
    if (m->type->formCount) {
      const MobyForm* form = MOBY_GetForm(m);
      if (form) P = V3MulAdd(P, Row(m->matrix, 1), form->aimHeight);
    }
    const VEC3 d = V3Sub(P, origin);
    const float d2 = V3LenSq(d);
    // Skips enemies closer than 2 units or beyond the range.
    if (d2 < 4.0f || d2 > range * range) continue;
    const float dist = std::sqrt(d2);
    const VEC3 u = V3Scale(d, 1.0f / dist);
    // The first two tests use the search frame: c limits the sine of the height angle and b is the
    // least cosine to the forward axis. The third uses the look frame's own up axis and holds the
    // target within 20 degrees of its level, however far the aim is tilted.
    if (std::fabs(V3Dot(u, F->row[1])) > c || V3Dot(u, F->row[2]) < b || std::fabs(V3Dot(u, lookUp)) > 0.3420202f)
      continue;
    float hA = std::asin(Clamp(V3Dot(u, F->row[0]), -1.0f, 1.0f));
    float vA = std::asin(Clamp(V3Dot(u, F->row[1]), -1.0f, 1.0f));
    // Steering toward a target shrinks its angle by the step, but not past zero: -0.10 with a step
    // of -0.03 counts as -0.07. Targets on the side being steered to therefore win more easily.
    if (hA < 0.0f && sy < 0.0f) hA = std::fmin(hA - sy, 0.0f);
    else if (hA > 0.0f && sy > 0.0f) hA = std::fmax(hA - sy, 0.0f);
    if (vA < 0.0f && sp < 0.0f) vA = std::fmin(vA - sp, 0.0f);
    else if (vA > 0.0f && sp > 0.0f) vA = std::fmax(vA - sp, 0.0f);
    // Angles are in radians, so 0.1 to the side costs as much as 2 units of distance. The lowest
    // score wins, and on a tie the later candidate.
    const float score = 10.0f * std::fabs(hA) + 5.0f * std::fabs(vA) + 0.5f * dist;
    if (score <= best) {
      best = score;
      *out = P;
      found = true;
    }
  }
  return found;
}

int32_t VeruvEvizez_ProbeMuzzle(Player* hero, int32_t test, float* outYaw, float* outPitch, float yaw, float pitch) {
  // Straight ahead gives dir = (0, 0, 1). Turned by kR12 and scaled by kProbeReach, that is an
  // offset of (-0.2, 0, 0.9), so the muzzle lies at (-0.2, 0.6, 0.8) in the hero's space.
  const VEC3 dir = DirFromYawPitch(yaw, pitch);
  VEC3 off{};
  for (int c = 0; c < 3; ++c)
    (&off.x)[c] = kProbeReach * (dir.x * kR12[0][c] + dir.y * kR12[1][c] + dir.z * kR12[2][c]);
  const VEC3 local = V3Add(kPivot, off);
  VEC3 muzzle, pivot;
  MTX_TransformPoint(&muzzle, &hero->matrix, &local);
  MTX_TransformPoint(&pivot, &hero->matrix, &kPivot);
  VEC3 moved, contact, push, toContact;
  float depth = 0.0f;
  CollisionResult result{};
  const int32_t hit = COLL_SweepQuery(&moved, &contact, &push, &toContact, &depth, &result, &muzzle, 0x4868, 0x4000,
                                      0.4f);
  if (test) {
    // Contact of up to 0.08 is tolerated. If this test passes, the line from pivot to muzzle is
    // checked as well, which finds a wall standing between the two.
    if (hit && depth - 0.4f > 0.08f) return 1;
    const float reach = std::sqrt(V3LenSq(off));
    if (reach <= 0.0f) return 0;
    VEC3 worldDir;
    const MATRIX3 rot = Rotation(hero->matrix);
    const VEC3 unit = V3Scale(off, 1.0f / reach);
    MTX3_TransformVec(&worldDir, &rot, &unit);
    float distance = 0.0f;
    CollisionResult los{};
    return COLL_LosQuery(&distance, &los, &pivot, &worldDir, 0x4868, 0x4000, 0, reach);
  }
  float y = yaw, p = pitch;
  if (hit) {
    VEC3 inHero;
    MTX_InvTransformPoint(&inHero, &hero->matrix, &moved);
    const VEC3 v = V3Sub(inHero, kPivot);
    VEC3 back{};
    // Multiplies by the transpose of kR12, undoing the turn made above, so that the pushed-out
    // muzzle position can be read as yaw and pitch again.
    for (int r = 0; r < 3; ++r) (&back.x)[r] = v.x * kR12[r][0] + v.y * kR12[r][1] + v.z * kR12[r][2];
    const float l2 = V3LenSq(back);
    if (l2 >= kTinySq) {
      const VEC3 n = V3Scale(back, 1.0f / std::sqrt(l2));
      VEC_ToYawPitch(&y, &p, &n);
      y = Clamp(y, -kYawLimit, kYawLimit);
      p = Clamp(p, -kPitchLimit, kPitchLimit);
    }
  }
  *outYaw = y;
  *outPitch = p;
  // The outputs are written on a miss too, with the yaw and pitch passed in. VeruvEvizez_Steer
  // relies on this to store its new targets.
  return hit;
}

void VeruvEvizez_Steer(Moby* moby, const LaserLevelParams* block) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = Owner(moby);
  const PadState* pad = CONTROLLER_GetPadState(2);
  const float K = kYawStep, A = kYawLimit, B = kPitchLimit;
  const float stickX = pad ? CONTROLLER_GetStickXSigned(pad) : 0.0f;
  const uint32_t buttons = pad ? pad->buttons : 0;
  const float dy = Clamp(-stickX * K + (CONTROLLER_IsLeft(buttons) ? K : 0.0f) - (CONTROLLER_IsRight(buttons) ? K : 0.0f),
                         -K, K);
  const float y1 = Clamp(v->yawTarget + dy, -A, A);
  const float s = pad ? pad->axisY : 0.0f;
  // Multiplying the stick by its own size keeps the sign and softens small moves: half deflection
  // gives a quarter of the rate.
  const float vv = Clamp(s * std::fabs(s) + ((buttons & 0x40) ? 1.0f : 0.0f) - ((buttons & 0x10) ? 1.0f : 0.0f), -1.0f,
                         1.0f);
  float R = kPitchFast;
  // Moving away from the centre slows as the limit nears: 1 degree per update at the centre, 0.58
  // halfway, 0.17 at the limit. Moving back runs at the full rate.
  if ((vv < 0.0f) == (v->pitchTarget < 0.0f))
    R = (kPitchFast - kPitchSlow) * (1.0f - std::fabs(v->pitchTarget) / B) + kPitchSlow;
  const float dp = vv * R;
  const float p1 = Clamp(v->pitchTarget + dp, -B, B);
  if (std::fabs(dy) < 0.1f * K && std::fabs(dp) < 0.1f * R) v->assistWeight = 0.0f;
  float yaw = y1, pitch = p1;
  if (v->beam.length != 0.0f) {
    MATRIX4* look = PLAYER_GetLookMatrix(hero);
    MATRIX3 turn, frame;
    MTX3_FromYawPitch(&turn, y1, p1);
    MTX3_MulMtx(&frame, &turn, look);
    VEC3 target;
    // Looks only 2 units past the beam's present end, so a growing beam is not drawn to enemies it
    // is far from reaching.
    const float range = std::fmin(v->beam.length + 2.0f, block->range);
    if (!VeruvEvizez_FindAimTarget(&target, look, &frame, 0.1736482f, 0.9848077f, 0.1736482f, range, dy, dp)) {
      v->assistWeight = 0.0f;
    } else {
      float ty = 0.0f, tp = 0.0f;
      TargetYawPitch(&ty, &tp, look, target);
      // The pull never exceeds the player's own larger step. With the stick at rest M is 0 and the
      // assist moves nothing.
      const float M = std::fmax(std::fabs(dy), std::fabs(dp));
      const float ey = Clamp(ty - v->yawTarget, -M, M);
      const float ep = Clamp(tp - v->pitchTarget, -M, M);
      const bool fights = ((dy < 0.0f) != (ey < 0.0f) && std::fabs(dy) > 0.5f * K) ||
                          ((dp < 0.0f) != (ep < 0.0f) && std::fabs(dp) > 0.5f * R);
      // The weight measures how far the player has overridden the assist: 0 is full pull, 1 is
      // none. Steering against the target at over half the rate raises it by a sixth per update;
      // otherwise it falls again.
      v->assistWeight = fights ? std::fmin(v->assistWeight + kAssistRate, 1.0f)
                               : std::fmax(v->assistWeight - kAssistRate, 0.0f);
      const float w = v->assistWeight;
      // At weight 0, full stick toward a distant target gives 1.9 times the normal yaw step. The
      // pitch pull below stays whole until the weight passes one third.
      yaw = v->yawTarget + Clamp(dy + 0.9f * (1.0f - w) * ey, -A, A);
      pitch = v->pitchTarget + Clamp(dp + std::fmin(1.5f * (1.0f - w), 1.0f) * ep, -B, B);
    }
  }
  VeruvEvizez_ProbeMuzzle(hero, 0, &v->yawTarget, &v->pitchTarget, yaw, pitch);
}

// ---- Glow and deflector --------------------------------------------------------------------------

void VeruvEvizez_UpdateGlow(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = Owner(moby);
  const LaserLevelParams* block = VeruvEvizez_Block(hero);
  for (uint32_t i = 0; i < block->glowRecordCount && i < 4; ++i) {
    for (int k = 0; k < 2; ++k) {
      float f = v->glowPhase[i][k] + block->glowRecords[i].scroll[k];
      // Subtracting the floor wraps the phase into 0 to 1 for negative scroll speeds as well.
      f -= std::floor(f);
      v->glowPhase[i][k] = f;
    }
  }
  v->glow = Clamp(v->glow + v->glowRate, 0.0f, 1.0f);
  if (v->glow >= kDeflectOn) hero->damageOverride = VeruvEvizez_DeflectCallback;
  else ClearDeflector(hero);
  // Each spark in VeruvEvizez_DeflectCallback halves the chance and each update doubles it, up to
  // 0.5. A burst of shots in one update thus meets 0.5, 0.25, 0.125 after successive sparks.
  v->sparkChance = std::fmin(2.0f * v->sparkChance, 0.5f);
}

// Treats the deflector as an ellipsoid and intersects the shot's line with it. Returns 4 after a
// deflection and -1 for every case it declines. Damage kinds other than 1, 3 and 13 are declined
// at once.
int32_t VeruvEvizez_DeflectCallback(Player* p, float*, int32_t* kind, uint8_t*, const VEC3* point,
                                    const VEC3* direction, void*, float) {
  if (!kind || (*kind != 1 && *kind != 3 && *kind != 13)) return -1;
  if (!point) return -1;
  Moby* moby = p->heldWeapon;
  if (!IsVeruv(moby)) return -1;
  VeruvEvizezPrivate* v = Priv(moby);
  const LaserLevelParams* block = VeruvEvizez_Block(p);
  if (!block->glowRecordCount) return -1;
  const LaserGlowRec& rec = block->glowRecords[0];
  VEC3 rows[3], origin;
  // With the free view the shape is centred on the look frame; otherwise it sits at the first glow
  // record's offset along the beam's axes.
  if (PLAYER_IsFreeControl(p)) {
    const MATRIX4* look = PLAYER_GetLookMatrix(p);
    for (int i = 0; i < 3; ++i) rows[i] = Row(*look, i);
    origin = Row(*look, 3);
  } else {
    const MATRIX34& f = v->beam.frame;
    for (int i = 0; i < 3; ++i) rows[i] = f.row[i];
    origin = f.row[3];
    origin = V3MulAdd(origin, rows[0], rec.offset.x);
    origin = V3MulAdd(origin, rows[1], rec.offset.y);
    origin = V3MulAdd(origin, rows[2], rec.offset.z);
  }
  rows[0] = V3Scale(rows[0], rec.scale.x);
  rows[2] = V3Scale(rows[2], rec.scale.z);
  VEC3 H;
  PLAYER_PointAhead(&H, p);
  VEC3 n;
  if (direction) {
    const float l2 = V3LenSq(*direction);
    if (l2 < kTinySq) return -1;
    n = V3Scale(*direction, 1.0f / std::sqrt(l2));
  } else {
    // Without a direction the shot is taken to fly from its point toward the point ahead of the
    // hero.
    const VEC3 d = V3Sub(H, *point);
    const float l2 = V3LenSq(d);
    if (l2 < kTinySq) return -1;
    n = V3Scale(d, 1.0f / std::sqrt(l2));
  }
  // Into the deflector's unit sphere.
  VEC3 ps{}, ns{};
  const VEC3 rel = V3Sub(*point, origin);
  for (int i = 0; i < 3; ++i) {
    // Dividing by the squared axis length gives coordinates in which the surface has radius 1: on
    // an axis of length 2, a point 2 units along becomes 2 x 2 / 4 = 1. A zero axis would divide
    // by zero.
    const float s2 = V3LenSq(rows[i]);
    if (s2 <= 0.0f) return -1;
    (&ps.x)[i] = V3Dot(rel, rows[i]) / s2;
    (&ns.x)[i] = V3Dot(n, rows[i]) / s2;
  }
  const float nl2 = V3LenSq(ns);
  if (nl2 < kTinySq) return -1;
  ns = V3Scale(ns, 1.0f / std::sqrt(nl2));
  const float vd = V3Dot(ns, ps);
  // The discriminant of the line and the unit sphere; negative means a miss. With ps = (0, 0, 3)
  // and ns = (0, 0, -1), vd is -3 and w is 1, so the step is 2 and the entry point (0, 0, 1). The
  // step's sign is not tested, so the line counts in both directions.
  const float w = vd * vd + 1.0f - V3LenSq(ps);
  if (w < 0.0f) return -1;
  const VEC3 el = V3MulAdd(ps, ns, -std::sqrt(w) - vd);
  VEC3 E = origin;
  E = V3MulAdd(E, rows[0], el.x);
  E = V3MulAdd(E, rows[1], el.y);
  E = V3MulAdd(E, rows[2], el.z);
  const VEC3 toE = V3Sub(E, H);
  const float te2 = V3LenSq(toE);
  const VEC3 beamDir = v->beam.frame.row[2];
  // Seen from the point ahead of the hero, the entry point must also lie within the block's cone
  // around the beam direction.
  if (te2 < kTinySq || V3Dot(V3Scale(toE, 1.0f / std::sqrt(te2)), beamDir) < block->deflectCos) return -1;
  VEC3 a, b;
  MATH_RandomPerpendicularPair(&a, &b, &n);
  // The block lies inside VeruvEvizez_LevelParams, so the pointer difference is the level index, 0
  // to 3.
  if (s_FlashClass >= 0)
    LaserFx_SpawnA(s_FlashClass, &s_Flash[block - VeruvEvizez_LevelParams], &E, &a, &b, block->deflectFlashCount, 0.0f,
                   0.0f);
  const WeaponInfo* info = WEAPON_GetInfo(VERUV_WEAPON, Slot(p));
  if (info && info->modInstalled[1] && RandRaw() * 0x1p-31f < v->sparkChance) {
    // One draw serves twice: directly for the cone value between -1 and -0.99, and through the
    // generator step for the angle around it.
    const float r = RandRaw();
    VEC3 out;
    MATH_RandomVectorInCone(&out, &n, -1.0f + 0.01f * (r * 0x1p-31f),
                            MATH_AngleFromRand(VeruvEvizez_ParkMillerStep(r)));
    LaserFx_SpawnSegment(VeruvEvizez_BeamFx(), &E, &out);
    v->sparkChance *= 0.5f;
  }
  VeruvEvizez_LastDeflectPoint = E;
  return 4;
}

// ---- Hero coupling -------------------------------------------------------------------------------

namespace {

// The aim joint of the hero's skeleton and its rest rotation R0: the weapon's frame is R0^T times
// the joint's frame (both relative to the hero moby).
constexpr uint32_t kAimJoint = 2;
const MATRIX3 kR0 = {{-0.3664693f, -0.1113085f, 0.9237483f, 0.9185745f, 0.1147041f, 0.3782382f, -0.1480588f,
                      0.9871441f, 0.0602096f}};

const ANIM_Skeleton* PosedSkeleton(const ANIM_Mixer* mixer) {
  // The blend track takes precedence over the primary one while it is present.
  const ANIM_Track* track = mixer->blend ? mixer->blend : mixer->primary;
  return track && track->skeletons ? track->skeletons[ANIM_CurrentLod] : nullptr;
}

// The arm's present aim, read off the aim joint.
void ReadArmAim(const ANIM_Mixer* mixer, float* yaw, float* pitch) {
  MATRIX4 joint{};
  ANIM_ComposeJointMatrix(mixer, &joint, kAimJoint);
  // The weapon's forward axis is the third row of R0^T x joint.
  VEC3 f{};
  for (int c = 0; c < 3; ++c)
    (&f.x)[c] = kR0.row[0].z * (&joint.row[0].x)[c] + kR0.row[1].z * (&joint.row[1].x)[c] +
                kR0.row[2].z * (&joint.row[2].x)[c];
  *yaw = *pitch = 0.0f;
  const float l2 = V3LenSq(f);
  if (l2 >= kTinySq) {
    const VEC3 n = V3Scale(f, 1.0f / std::sqrt(l2));
    VEC_ToYawPitch(yaw, pitch, &n);
  }
}

// Turns the aim joint in the pose so that the weapon's forward axis points along the aim: the
// joint's frame becomes R0 x W(yaw, pitch), taken into its parent's frame.
void WriteArmAim(const ANIM_Mixer* mixer, float yaw, float pitch) {
  const ANIM_Skeleton* s = PosedSkeleton(mixer);
  if (!s || kAimJoint >= s->jointCount) return;
  MATRIX3 w, j;
  MTX3_FromYawPitch(&w, yaw, pitch);
  MTX3_Mul(&j, &kR0, &w);
  MATRIX3 local = j;
  const uint32_t parent = s->joints[kAimJoint].parent;
  // Only a parent with a lower index is used. Otherwise the joint's frame is taken as already
  // local.
  if (parent < kAimJoint) {
    MATRIX4 pm{};
    ANIM_ComposeJointMatrix(mixer, &pm, parent);
    // local = j x P^T, P the parent's rotation rows made unit (the pose may scale them).
    VEC3 rows[3];
    for (int r = 0; r < 3; ++r) {
      const VEC3 row{pm.row[r].x, pm.row[r].y, pm.row[r].z};
      const float l2 = V3LenSq(row);
      // A collapsed parent axis cannot be normalised, so the pose is left as the animation made
      // it.
      if (l2 < kTinySq) return;
      rows[r] = V3Scale(row, 1.0f / std::sqrt(l2));
    }
    for (int r = 0; r < 3; ++r)
      local.row[r] = VEC3{V3Dot(j.row[r], rows[0]), V3Dot(j.row[r], rows[1]), V3Dot(j.row[r], rows[2])};
  }
  QUAT q;
  QUAT_FromMtx3(&q, &local);
  ANIM_Pose[kAimJoint].rotation = q;
}

}  // namespace

void VeruvEvizez_HeroAimCallback(Moby* heroMoby) {
  Player* p = heroMoby->mixer ? static_cast<Player*>(heroMoby->mixer->hookData) : nullptr;
  if (!p) p = &heroObject;
  Moby* weapon = p->heldWeapon;
  if (IsVeruv(weapon) && heroMoby->mixer) {
    VeruvEvizezPrivate* v = Priv(weapon);
    // The first call only reads the arm and starts the springs there at rest, so the aim grows out
    // of the present pose without a jump. Later calls write the sprung aim back.
    if (!v->bodyAimActive) {
      float y = 0.0f, pt = 0.0f;
      ReadArmAim(heroMoby->mixer, &y, &pt);
      v->yaw = Clamp(y, -kYawLimit, kYawLimit);
      v->pitch = Clamp(pt, -kPitchLimit, kPitchLimit);
      v->yawVel = v->pitchVel = 0.0f;
      v->bodyAimActive = 1;
    } else {
      WriteArmAim(heroMoby->mixer, v->yaw, v->pitch);
    }
  }
  PLAYER_AttachedAnimCallback(heroMoby);
}

float VeruvEvizez_TurnRateScale(Player* player) {
  Moby* m = player ? player->heldWeapon : nullptr;
  const float charge = IsVeruv(m) ? Priv(m)->charge : 0.0f;
  // Blends with the charge from 1 to the beam's own turn rate. With a frame time of 1/30 the
  // full-charge scale is 0.785, and half charge gives 0.893.
  return 1.0f + (kYawStep / PLAYER_FrameTime() - 1.0f) * charge;
}

// ---- Hooks ---------------------------------------------------------------------------------------

void VeruvEvizez_Reset(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  v->ammoTime = v->charge = v->firing = 0.0f;
  v->flashRequest = v->bodyAimActive = 0;
  v->yawTarget = v->pitchTarget = 0.0f;
  VeruvEvizez_StopLoopSound(&v->humSound);
  // The zero glow also takes the deflector off: VeruvEvizez_UpdateGlow clears the callback later
  // in the same update.
  ResetGlow(v);
  moby->unk46 = VERUV_IDLE;
  LaserBeam_Reset(&v->beam);
  ClearStateByte(moby);
  ReleaseHeroStance(Owner(moby));
}

int32_t VeruvEvizez_Init(Moby* moby) {
  VeruvEvizez_SetupStatics();
  VeruvEvizezPrivate* v = Priv(moby);
  // Wipes everything, so the owner, emitters and beam effects must be set up after it.
  // VeruvEvizez_Reset comes last because it uses them.
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->faceRequest = 0;
  v->owner = &heroObject;
  v->trailDelay = kCountdown;
  WEAPON_SetPartFlags(&moby->groupMask, VERUV_WEAPON, Slot(v->owner), -1);
  if (moby->mixer) moby->mixer->postPoseHook = VeruvEvizez_DrawHook;
  const VEC3 hold{-0.7f, -0.6f, 0.7f}, muzzle{0.22f, -0.95f, -0.025f};
  PLAYER_SetWeaponHold(v->owner, &hold, &muzzle, 1, 0.6f, 0.4f, 20.0f);
  LaserBeamDesc* trail = VeruvEvizez_TrailDesc();
  v->trailFrame = MATRIX34{};
  LaserBeamFx_InitEmitters(v->trailEmitters, trail, &v->trailFrame);
  LaserBeamFx_Setup(&v->trail, trail);
  LaserBeam_InitEffects(&v->beam);
  v->humSound = nullptr;
  VeruvEvizez_Reset(moby);
  return MOBY_INIT_CREATED;
}

void VeruvEvizez_Update(Moby* moby, float) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = Owner(moby);
  // Stands before the first-pass test, so the look request is applied on every pass until the next
  // first pass clears it.
  if (v->faceRequest) {
    hero->flags |= PF_LOOK_AT;
    hero->lookDir = v->faceDir;
  }
  if (!PLAYER_FirstPass) return;
  v->faceRequest = 0;
  // Runs before the state switch, so a reset weapon is handled as idle in this same update.
  CheckHeroState(moby, hero);
  const LaserLevelParams* block = VeruvEvizez_Block(hero);
  LaserFx_BindKeys(VeruvEvizez_BeamFx(), block->beamFx);
  PLAYER_SetFirstPersonParam(hero, VeruvEvizez_TurnRateScale);
  v->trailDelay -= 1.0f;
  v->flashRequest = 0;
  switch (moby->unk46) {
    case VERUV_IDLE: UpdateIdle(moby, v, block, hero); break;
    case VERUV_CHARGING: UpdateCharging(moby, v, block, hero); break;
    case VERUV_FIRING: UpdateFiring(moby, v, block, hero); break;
    case VERUV_COOLDOWN: UpdateCooldown(moby, v, hero); break;
    default: break;
  }
  // Looks at the state after the switch, so leaving idle installs the joint hook in the same
  // update and returning to idle removes it.
  if (moby->unk46 != VERUV_IDLE && !PLAYER_IsFreeControl(hero)) {
    SetHeroJointHook(hero, true);
  } else {
    v->bodyAimActive = 0;
    v->yawTarget = v->pitchTarget = 0.0f;
    SetHeroJointHook(hero, false);
  }
  LaserBeam_Update(moby, &v->beam, block);
  VeruvEvizez_UpdateGlow(moby);
  // The springs run after steering, so they follow this update's targets. The joint callback uses
  // the result when it next runs.
  if (v->bodyAimActive) {
    VeruvEvizez_SpringStep(&v->yaw, &v->yawVel, v->yawTarget, kAimK, kAimDecay);
    VeruvEvizez_SpringStep(&v->pitch, &v->pitchVel, v->pitchTarget, kAimK, kAimDecay);
    v->aimDir = DirFromYawPitch(v->yaw, v->pitch);
  }
  const VEC3 at = Pos(moby);
  VeruvEvizez_UpdateLoopSound(&v->humSound, VERUV_SOUND_HUM, &at, v->charge);
}

void VeruvEvizez_Destroy(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = Owner(moby);
  PLAYER_SetFirstPersonParam(hero, nullptr);
  if (moby->unk46 == VERUV_CHARGING) {
    v->glowRate = kGlowDown;
  } else if (moby->unk46 == VERUV_FIRING) {
    StopFiring(moby, v, hero);
  }
  ReleaseHeroStance(hero);
  v->bodyAimActive = 0;
  v->yawTarget = v->pitchTarget = 0.0f;
  // The hero may outlive the weapon, so the joint hook, turn-rate function and deflector must all
  // come off here, or it would keep calling into a weapon that is gone.
  SetHeroJointHook(hero, false);
  if (moby->mixer && moby->mixer->postPoseHook == VeruvEvizez_DrawHook) moby->mixer->postPoseHook = nullptr;
  ClearDeflector(hero);
  LaserBeamFx_ReleaseEmitters(v->trailEmitters);
  LaserBeam_ReleaseEffects(&v->beam);
  VeruvEvizez_StopLoopSound(&v->humSound);
}

void VeruvEvizez_DrawHook(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  const LaserLevelParams* block = VeruvEvizez_Block(Owner(moby));
  // Placement comes first because the drawing reads the beam frame it sets.
  LaserBeam_Place(moby, &v->beam, block);
  VeruvEvizez_DrawEffects(moby);
}

void VeruvEvizez_TypeLoad(MobyType*) {
  for (LaserSoundRec& rec : VeruvEvizez_Sounds) rec.sound = LOADER_FixupSound(rec.signature);
  VeruvEvizez_LoadEffects();
  s_FlashClass = LaserFx_RegisterA(0xB8001059);
  // One description per level, filled from that level's block before LaserFx_InitA receives it.
  for (int i = 0; i < 4; ++i) {
    s_Flash[i] = LaserFxParamsA{};
    s_Flash[i].life = kFlashLife;
    s_Flash[i].size = float(VeruvEvizez_LevelParams[i].deflectFlashSize);
    s_Flash[i].colour = VeruvEvizez_LevelParams[i].deflectFlashColour;
    LaserFx_InitA(&s_Flash[i], 0xB8001059);
  }
}

// The private size must match the struct that VeruvEvizez_Init clears with memset.
const MobyClass VeruvEvizez_Class = {.name = "VeruvEvizez",
                                     .init = VeruvEvizez_Init,
                                     .destroy = VeruvEvizez_Destroy,
                                     .update = VeruvEvizez_Update,
                                     .privateSize = sizeof(VeruvEvizezPrivate),
                                     .typeLoad = VeruvEvizez_TypeLoad,
                                     .typeFrame = [](MobyType*) {}};
