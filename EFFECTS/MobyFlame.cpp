/*
 * Burning mobys sit in a small packed array, and each flame is driven by its moby's own pose.
 * Starting one saves the mixer's post-pose callback in an entry and installs MobyFlame_DrawHook,
 * which calls the saved one, deals damage, emits particles and counts the frames down. Entries are
 * found by moby, and a removal moves the last entry into the gap, so a pointer to an entry must be
 * looked up again after anything that may remove one. The MOBYFX functions at the end walk and
 * edit the callback chain shared with glow and poison.
 */
#include "EFFECTS/MobyFlame.h"

#include <cstdlib>

#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/MobyPoison.h"
#include "EFFECTS/transient.h"
#include "SHARED/maths.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

namespace {

constexpr int kPoolSize = 16;
constexpr uint32_t kDefaultFrames = 45;
// Active, and none of dying, 0x8, hidden, no-animation and 0x4000.
constexpr uint32_t kBurnMask = 0x482F;
constexpr uint32_t kNoHitsFlag = 0x8;
constexpr uint32_t kNoEffectsFlag = 0x4000;
// A type whose smoke billows four times the size and rises twice as fast.
constexpr uint32_t kBigSmokeType = 0xB9CDB17Cu;

MobyFlameEntry s_entries[kPoolSize];
int32_t s_count = 0;
GDE_Sound* s_sound = nullptr;

MobyFlameEntry* Find(const Moby* m) {
  for (int32_t i = 0; i < s_count; ++i)
    if (s_entries[i].moby == m) return &s_entries[i];
  return nullptr;
}

void Remove(MobyFlameEntry* e) {
  Moby* m = e->moby;
  // Must run while the entry is still in the pool, because the walk finds the next callback
  // through it. It handles a flame deeper in the chain; the mixer check below handles one at the
  // head.
  MOBYFX_RemoveHook(m, MobyFlame_DrawHook);
  if (e->sound) MOBY_StopSound(e->sound);
  e->sound = nullptr;
  if (m->mixer && m->mixer->postPoseHook == MobyFlame_DrawHook) m->mixer->postPoseHook = e->savedHook;
  --s_count;
  // With three entries, removing index 0 copies index 2 into it and clears index 2, so the live
  // entries stay contiguous.
  MobyFlameEntry* last = &s_entries[s_count];
  if (e != last) {
    *e = *last;
    // The moved sound's owner slot is now this entry's.
    if (e->sound) e->sound->handleSlot = &e->sound;
  }
  *last = MobyFlameEntry{};
}

}  // namespace

void MobyFlame_InitSound() { s_sound = LOADER_FixupSound(MOBYFLAME_SOUND); }

// Neither stops sounds nor touches the mobys. The handles are cleared because MobyFlame_Start
// stops whatever sound it finds in the slot it takes.
void MobyFlame_Reset() {
  s_count = 0;
  for (MobyFlameEntry& e : s_entries) e.sound = nullptr;
}

// A full pool is not considered here; MobyFlame_Start reports that itself.
bool MobyFlame_CanIgnite(const Moby* m) {
  const MobyClass* cls = m->type ? m->type->mobyClass : nullptr;
  if (cls && (cls->flags & (0x2u | 0x2000u))) return false;
  if (!m->mixer || (m->flags & kNoEffectsFlag)) return false;
  return Find(m) == nullptr;
}

void MobyFlame_Start(Moby* m, uint32_t experienceWeapon, Player* player, uint32_t damageWeapon, float damagePerFrame,
                     float frames) {
  // Fractions are cut off: 10.7 burns 10 frames.
  const uint32_t framesLeft = frames == 0.0f ? kDefaultFrames : uint32_t(frames);
  // A moby already burning burns again from the start: a second entry would save the flame's
  // own callback as the one before it, and the pose would call it without end.
  if (MobyFlameEntry* burning = Find(m)) {
    // The saved callback and the running sound are left as they are; only the burn's own values
    // start over.
    burning->framesLeft = framesLeft;
    burning->damagePerFrame = damagePerFrame;
    burning->damageWeapon = damageWeapon;
    burning->accumulator = 0.0f;
    burning->experienceWeapon = experienceWeapon;
    burning->player = player;
    return;
  }
  if (s_count == kPoolSize) {
    ERR_SetContext(ERR_FATAL, "MobyFlame_Start", "EFFECTS/MobyFlame", 126, "");
    ERR_Report("Trying to start a flame on a moby, but the pool is full");
    return;
  }
  if (!m->mixer) return;  // nothing to chain into
  MobyFlameEntry* e = &s_entries[s_count];
  e->framesLeft = framesLeft;
  e->moby = m;
  e->damagePerFrame = damagePerFrame;
  e->damageWeapon = damageWeapon;
  e->accumulator = 0.0f;
  e->experienceWeapon = experienceWeapon;
  e->player = player;
  // Read before the mixer's callback is replaced below, or the flame would save itself.
  e->savedHook = m->mixer->postPoseHook;
  if (e->sound) MOBY_StopSound(e->sound);
  e->sound = nullptr;
  if (s_sound)
    MOBY_PlaySound(m, s_sound, &e->sound, 1, 0, 0, 1, 0, s_sound->volume, s_sound->nearDist, s_sound->farDist,
                   s_sound->pitch);
  m->mixer->postPoseHook = MobyFlame_DrawHook;
  ++s_count;
}

// The entry's grade takes the place of the damage weapon and its amount is dealt every frame. An
// index without an entry starts nothing.
void MobyFlame_StartPreset(Moby* m, uint32_t damageIndex, uint32_t experienceWeapon, Player* player, float frames) {
  const DamageEntry* d = DAMAGE_GetEntry(int32_t(damageIndex));
  if (!d) return;
  MobyFlame_Start(m, experienceWeapon, player, uint32_t(d->grade), d->amount, frames);
}

void MobyFlame_Stop(Moby* m) {
  if (MobyFlameEntry* e = Find(m)) Remove(e);
}

void MobyFlame_Update() {
  for (int32_t i = 0; i < s_count;) {
    // One comparison asks for the active bit set and all the other masked bits clear.
    if ((s_entries[i].moby->flags & kBurnMask) != MOBY_FLAG_ACTIVE)
      Remove(&s_entries[i]);  // the moved entry is examined next
    else
      ++i;
  }
}

void MobyFlame_DrawHook(Moby* m) {
  MobyFlameEntry* e = Find(m);
  if (!e) return;
  if (e->savedHook) e->savedHook(m);
  VEC4 aim;
  MOBY_GetAimPoint(m, &aim, 0, 0);
  aim.w = 0.0f;
  if (!(m->flags & kNoHitsFlag) && e->damagePerFrame != 0.0f && m->type && m->type->damage) {
    // Copied before the damage call: if that puts the flame out, the slot may be cleared or hold
    // another moby's entry by the time experience is given.
    const uint32_t weapon = e->experienceWeapon;
    Player* player = e->player;
    const int32_t result = m->type->damage(m, 0, int32_t(e->damageWeapon), &aim, nullptr, m, e->damagePerFrame);
    if (weapon != 0 && player) WEAPON_GiveKillExperience(player, int32_t(weapon), m, result);
  }
  e = Find(m);  // the Damage hook may have put the flame out
  if (!e) return;
  MobyFlame_EmitParticles(m, &e->accumulator);
  // The count drops after the frame's work, so a flame of 1 frame still damages and emits once.
  if (--e->framesLeft == 0) Remove(e);
}

uint32_t MOBYFX_RandomBonePoint(const Moby* m, uint32_t jointChoice, VEC3* out) {
  const uint32_t count = ANIM_GetJointCount();
  // The joints come from the current skeleton, not from the moby passed in. The modulo lets
  // callers pass any random number.
  const uint32_t j = count ? jointChoice % count : 0;
  const VEC3 joint = ANIM_GetJointPosition(j, false);
  const MATRIX4* parent = ANIM_GetParentJointMatrix(j, false);
  // Elements 12 to 14 are the parent's translation. A joint without a parent is its own start, so
  // the point is the joint itself whatever the fraction.
  const VEC3 from = parent ? VEC3{parent->m[12], parent->m[13], parent->m[14]} : joint;
  const float t = FX_RandIn(0.0f, 1.0f);
  const MobyForm* form = MOBY_GetForm(m);
  const float scale = form && form->model ? MODEL_Scale(form->model) : 1.0f;
  const VEC3 local{(from.x + (joint.x - from.x) * t) * scale, (from.y + (joint.y - from.y) * t) * scale,
                   (from.z + (joint.z - from.z) * t) * scale};
  MTX_TransformPoint(out, &m->matrix, &local);
  return j;
}

void MobyFlame_EmitParticles(Moby* m, float* accumulator) {
  const bool big = m->type && m->type->name == kBigSmokeType;
  // The fraction left below 1 carries over to the next frame. From 0, adding 4 gives exactly four
  // rounds a frame.
  for (*accumulator += 4.0f; *accumulator >= 1.0f; *accumulator -= 1.0f) {
    VEC3 at;
    MOBYFX_RandomBonePoint(m, uint32_t(std::rand()), &at);
    float s = FX_RandIn(0.0266667f, 0.0533333f);
    float z = FX_RandIn(0.05f, 0.15f);
    // The doubled s also lifts the flame particle, while z reaches only the smoke and haze.
    if (big) z *= 4.0f, s *= 2.0f;
    const VEC3 up{0.0f, s, 0.0f};
    FX_SpawnParticle(0, &at, &up, 0xFF4080FFu, 1, 23, 0, 0, 0, 0.15f, 0.0f, 15.0003f, 7.50015f, -0.1f, -0.02f, 1.0f,
                     0.0f);
    // One round in five adds a smoke and haze pair, about 0.8 a frame. Both share one life of
    // about 15 to 26 frames.
    if (std::rand() % 5 == 0) {
      const float life = 15.0003f + float(std::rand() % 12);
      FX_SpawnParticle(2, &at, &up, 0xFF808080u, 3, 0, 0, 0, 0, z, 0.0f, life, 10.0002f, -0.1f, 0.01f, 1.0f, 0.0f);
      const VEC3 haze{at.x + FX_RandIn(-0.05f, 0.05f), at.y + FX_RandIn(-0.05f, 0.05f),
                      at.z + FX_RandIn(-0.05f, 0.05f)};
      FX_SpawnParticle(1, &haze, &up, 0x80808080u, 1, 0, 0, 0, 0, z, 0.0f, life, 10.0002f, 0.05f, 0.01f, 1.0f, 0.0f);
    }
  }
}

// Null means either no flame or a flame with nothing behind it.
ANIM_MobyHook MobyFlame_GetSavedHook(const Moby* m) {
  const MobyFlameEntry* e = Find(m);
  return e ? e->savedHook : nullptr;
}

// Without a flame entry the value goes to the head of the chain instead.
void MobyFlame_SetSavedHook(Moby* m, ANIM_MobyHook hook) {
  if (MobyFlameEntry* e = Find(m))
    e->savedHook = hook;
  else if (m->mixer)
    m->mixer->postPoseHook = hook;
}

int32_t MobyFlame_Count() { return s_count; }
const MobyFlameEntry* MobyFlame_Find(const Moby* m) { return Find(m); }

// Effects are told apart by callback address. Another effect joining the chain needs a branch here
// and in MOBYFX_SetSavedHook, or walks would end at it.
ANIM_MobyHook MOBYFX_GetSavedHook(const Moby* m, ANIM_MobyHook hook) {
  if (hook == MobyFlame_DrawHook) return MobyFlame_GetSavedHook(m);
  if (hook == MobyGlow_DrawHook) return MobyGlow_GetSavedHook(m);
  if (hook == MobyPoison_DrawHook) return MobyPoison_GetSavedHook(m);
  return nullptr;
}

void MOBYFX_SetSavedHook(Moby* m, ANIM_MobyHook hook, ANIM_MobyHook value) {
  if (hook == MobyFlame_DrawHook)
    MobyFlame_SetSavedHook(m, value);
  else if (hook == MobyGlow_DrawHook)
    MobyGlow_SetSavedHook(m, value);
  else if (hook == MobyPoison_DrawHook)
    MobyPoison_SetSavedHook(m, value);
}

void MOBYFX_RemoveHook(Moby* m, ANIM_MobyHook hook) {
  if (!m->mixer) return;
  ANIM_MobyHook previous = nullptr;
  ANIM_MobyHook at = m->mixer->postPoseHook;
  while (at && at != hook) {
    previous = at;
    at = MOBYFX_GetSavedHook(m, at);
  }
  // In a chain of glow, flame, own callback, removing the flame makes the glow save the own
  // callback. A hook at the head has no previous one, and one not found leaves the walk at null;
  // both change nothing.
  if (at == hook && previous) MOBYFX_SetSavedHook(m, previous, MOBYFX_GetSavedHook(m, hook));
}
