/*
 * Runs poison from inside the pose hook of each poisoned moby. Starting one saves the mixer's hook
 * in a table entry and installs MobyPoison_DrawHook, which calls the saved hook, then emits
 * bubbles, tints, counts down and deals damage. MobyPoison_Update only removes mobys whose flags
 * no longer allow poison. The table is kept packed, so a removal can move another moby's entry,
 * and code that holds an entry pointer across one must look it up again.
 */
#include "EFFECTS/MobyPoison.h"

#include <cmath>
#include <cstdlib>

#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/MobyGlow.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/damage.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sort.h"
#include "SHARED/error.h"

namespace {

constexpr int kPoolSize = 16;
constexpr float kMaxFrames = 1800.0f;
// Active, and none of dying, 0x8, hidden and no-animation; 0x4000 does not end a running poison.
constexpr uint32_t kPoisonMask = 0x82F;
constexpr uint32_t kNoHitsFlag = 0x8;
constexpr uint32_t kNoEffectsFlag = 0x4000;
constexpr uint32_t kBubbleKey = 0xA0007059u;  // draw layer 20
constexpr uint32_t kBubbleTextureSlot = 9;
constexpr uint32_t kGreen = 0xFF228800u;

MobyPoisonEntry s_entries[kPoolSize];
int32_t s_count = 0;
int32_t s_classId = -1;

void Remove(MobyPoisonEntry* e) {
  Moby* m = e->moby;
  MOBYFX_RemoveHook(m, MobyPoison_DrawHook);
  // The entry's saved hook is needed here, so unhooking comes before the entry is overwritten.
  if (m->mixer && m->mixer->postPoseHook == MobyPoison_DrawHook) m->mixer->postPoseHook = e->savedHook;
  --s_count;
  // The last entry fills the gap. Afterwards e may describe a different moby.
  if (e != &s_entries[s_count]) *e = s_entries[s_count];
  s_entries[s_count] = MobyPoisonEntry{};
}

}  // namespace

const FX_EmitDesc MobyPoison_BubbleDesc = {
    {0xBB228800u, 0xAA44FF00u}, {0x00228800u, 0x0044FF00u}, 15, 30, 0.0166667f, 0.05f, {0.2f, 0.2f}, {0.4f, 0.4f},
    0.0523599f, 0.10472f, {0.99f, 0.995f}};

// The effect lives in the mixer's hook and acts through the type's damage callback, so a moby
// lacking either is refused.
bool MobyPoison_CanPoison(const Moby* m) {
  const MobyClass* cls = m->type ? m->type->mobyClass : nullptr;
  if (cls && (cls->flags & 0x2u)) return false;
  if (!m->mixer || (m->flags & kNoEffectsFlag)) return false;
  return m->type && m->type->damage;
}

MobyPoisonEntry* MobyPoison_Find(const Moby* m) {
  for (int32_t i = 0; i < s_count; ++i)
    if (s_entries[i].moby == m) return &s_entries[i];
  return nullptr;
}

void MobyPoison_Start(Player* player, Moby* m, uint32_t damageIndex, uint32_t experienceWeapon, float frames) {
  if (!MobyPoison_CanPoison(m)) return;
  if (MobyPoisonEntry* e = MobyPoison_Find(m)) {
    // A quarter of the new dose is added: 300 frames left and a dose of 400 give 400.
    e->framesLeft = std::min(e->framesLeft + 0.25f * frames, kMaxFrames);
    return;
  }
  if (s_count == kPoolSize) {
    ERR_SetContext(ERR_FATAL, "MobyPoison_Start", "EFFECTS/MobyPoison", 107, "");
    ERR_Report("Out of poison effects. That sucks.");
    return;
  }
  MobyPoisonEntry* e = &s_entries[s_count++];
  *e = MobyPoisonEntry{m, frames, frames, m->mixer->postPoseHook, experienceWeapon, player, damageIndex};
  // Must follow the save above; in the other order the hook would save itself and call itself
  // without end.
  m->mixer->postPoseHook = MobyPoison_DrawHook;
}

void MobyPoison_Update() {
  // The index stays put after a removal, because the entry moved into that place has not been
  // examined yet.
  for (int32_t i = 0; i < s_count;) {
    if ((s_entries[i].moby->flags & kPoisonMask) != MOBY_FLAG_ACTIVE)
      Remove(&s_entries[i]);
    else
      ++i;
  }
}

// Hooks stay in the mixers; with the count at 0 they find no entry and return at once.
void MobyPoison_Reset() { s_count = 0; }

void RETICLE_LoadTexture() {
  if (s_classId >= 0) return;
  const uint32_t texture = uint32_t(TEXSIG_Slot(kBubbleTextureSlot)) & 0x7FFu;
  s_classId = FX_RegisterClassRec84((kBubbleKey & ~(0x7FFu << 16)) | texture << 16);
}

int32_t MobyPoison_ClassId() { return s_classId; }
void MobyPoison_ModuleReset() {
  s_classId = -1;
  s_count = 0;
}

ANIM_MobyHook MobyPoison_GetSavedHook(const Moby* m) {
  const MobyPoisonEntry* e = MobyPoison_Find(m);
  return e ? e->savedHook : nullptr;
}

void MobyPoison_SetSavedHook(Moby* m, ANIM_MobyHook hook) {
  if (MobyPoisonEntry* e = MobyPoison_Find(m))
    e->savedHook = hook;
  else if (m->mixer)
    m->mixer->postPoseHook = hook;
}

void MobyPoison_EmitBubbles(const MATRIX4* at, float n) {
  // The count is n rounded down plus one: n = 1 asks for 2 and n = 0.5 for 1, while n = -1 gives 0
  // and emits nothing.
  const int32_t count = int32_t(std::floor(n + 1.0f));
  if (count <= 0 || s_classId < 0) return;
  const FX_ClassRef cls{uint32_t(s_classId), 0};
  const FX_EmitSource source{at, 0.0872665f, &MobyPoison_BubbleDesc};
  FX_EmitFromDesc(&cls, &source, count, 1.0f - n, 1.0f);
}

void MobyPoison_DrawHook(Moby* m) {
  MobyPoisonEntry* e = MobyPoison_Find(m);
  // A stale hook of a moby whose poison has gone finds no entry: nothing to do.
  if (!e) return;
  if (e->savedHook) e->savedHook(m);
  const uint32_t joints = ANIM_GetJointCount();
  MATRIX4 at;
  // Joint 0 is used for a skeleton without joints, which also avoids a remainder by zero.
  MOBY_GetJointWorldMatrix(m, &at, joints ? int32_t(uint32_t(std::rand()) % joints) : 0);
  MobyPoison_EmitBubbles(&at, 1.0f);
  MOBY_FlashColour(m, kGreen, 0, 0);
  // Time is counted in calls of this hook, not seconds. The call that uses up the dose returns
  // before the damage, so a dose of 3 hurts twice.
  e->framesLeft -= 1.0f;
  // A lengthened dose need not be a whole number of frames: it ends once it is used up.
  if (e->framesLeft <= 0.0f) {
    Remove(e);
    return;
  }
  if ((m->flags & kNoHitsFlag) || !m->type || !m->type->damage) return;
  const DamageEntry* d = DAMAGE_GetEntry(int32_t(e->damageIndex));
  if (!d) return;
  // Mode 2 halves the entry's damage.
  const float amount = d->mode == 2 ? d->amount * 0.5f : d->amount;
  const VEC4 point{0.0f, 0.0f, 0.0f, 0.0f}, direction{0.0f, 0.0f, 1.0f, 0.0f};
  // Copied out before the damage call, which may remove or move the entry.
  const uint32_t weapon = e->experienceWeapon;
  Player* player = e->player;
  const int32_t result = m->type->damage(m, d->kind, d->grade, &point, &direction, m, amount);
  // The experience is paid before the entry goes.
  if (weapon != 0 && player) WEAPON_GiveKillExperience(player, int32_t(weapon), m, result);
  // Looked up again because the damage callback may already have removed the entry or moved
  // another moby's into its place.
  if (result == MOBY_DAMAGE_KILLED && (e = MobyPoison_Find(m))) Remove(e);
}

int32_t MobyPoison_Count() { return s_count; }
