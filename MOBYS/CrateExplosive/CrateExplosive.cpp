/*
 * Runs the explosive crates: a touch or a fall lights a fuse, and the end of the fuse or a hit
 * makes the crate explode. Lighting and exploding are separate: the fuse runs on pvars while the
 * crate stays idle, and damage only changes the state, so the explosion itself happens in a later
 * update. Explosions damage their neighbours through the same damage function, which is how they
 * chain one frame at a time. Drawing, colour and falling are left to the shared crate group, which
 * the type load must build before the other hooks do anything.
 */
#include "MOBYS/CrateExplosive/CrateExplosive.h"

#include "CORE/Player/player.h"
#include "CORE/behaviors/CrateShared.h"
#include "CORE/level_backup.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/BoltController/BoltController.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr Signature kTickSound = 0xC28DA8E0u, kEndSound = 0xCE4A77C6u;
constexpr int32_t kEffectType = 7;
constexpr int32_t kChunks = 1;
// The square of 1.1 units, measured from the crate's origin to the hero's.
constexpr float kTouchSq = 1.21f;
constexpr float kUpdateDistance = 64.0f;
constexpr float kRadius = 2.5f;
constexpr int32_t kGatherMax = 64;
constexpr uint8_t kDamagedThisPass = 1;  // unk46: set while the frame hook runs

const CrateGroupParams kParams{64.0f, 1};
CrateGroup s_Group;
GDE_Sound* s_Tick = nullptr;
GDE_Sound* s_End = nullptr;
// True only during the update loop of CrateExplosive_Frame, so that Damage can tell a hit from
// inside the pass from one that came before it.
bool s_InFrame = false;

CrateExplosivePvars* Pv(Moby* m) { return static_cast<CrateExplosivePvars*>(m->pvars); }
VEC3 Origin(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }

// This hook and the next two act only for the type the group was built for. A type that TypeLoad
// turned away never gets a group, so they do nothing for it.
void PreInit(MobyType* t) {
  if (s_Group.type == t) CrateShared_PreInit(&s_Group);
}
void PostInit(MobyType* t) {
  if (s_Group.type == t) CrateShared_PostInit(&s_Group);
}
void Animate(MobyType* t) {
  if (s_Group.type == t) CrateShared_Animate(&s_Group);
}
void NoDestroy(Moby*) {}

}  // namespace

// Times must rise, since StepFuse looks only at the step keyIdx points to. Flags 3 flash white and
// tick, 0 restores the normal colour, and 4 in the last entry ends the fuse.
const CrateFuseStep CrateExplosive_Fuse[CRATE_FUSE_STEPS] = {
    {0.0f, 1.0f, 3}, {0.5f, 1.0f, 0}, {1.0f, 1.0f, 3}, {1.5f, 1.0f, 0}, {2.0f, 1.0f, 3},
    {2.5f, 1.0f, 0}, {3.0f, 1.0f, 3}, {3.5f, 1.0f, 0}, {4.0f, 1.0f, 4}};

const MobyClass CrateExplosive_Class = {
    "CrateExplosive", CrateExplosive_Init, NoDestroy, nullptr, CrateExplosive_Damage,
    "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle explode; u8 keyIdx; Toggle "
    "validIM; Toggle validDM; Toggle validCTF; u8 pad[11];",
    sizeof(CrateExplosivePvars), sizeof(GridHandle), CrateShared_GetBounds, nullptr, nullptr, nullptr,
    CrateExplosive_TypeLoad, nullptr, nullptr, CRATE_CLASS_FLAGS, nullptr, nullptr, CrateExplosive_Frame, Animate,
    nullptr, nullptr, PreInit, PostInit};

CrateGroup* CrateExplosive_Group() { return &s_Group; }

void CrateExplosive_TypeLoad(MobyType* type) {
  if (!type->init) return;  // refused by the loader (its pvars differ): its forms were never loaded
  CrateShared_Register();
  FX_InitEffectType(kEffectType);
  s_Tick = LOADER_FixupSound(kTickSound);
  s_End = LOADER_FixupSound(kEndSound);
  CrateShared_InitForms(type);
  CrateShared_BuildGroup(&s_Group, &kParams, type);
  CrateShared_PushGroup(&s_Group);
}

int32_t CrateExplosive_Init(Moby* crate) {
  crate->unk70 = 0.0f;
  crate->flags |= MOBY_FLAG_FADE;
  // The level data's fuse step is not trusted: every crate starts unlit at the first step.
  Pv(crate)->explode = 0;
  Pv(crate)->keyIdx = 0;
  CrateShared_InitMoby(&s_Group, crate);
  return 1;
}

// Drawing is registered before the camera test, so it does not depend on a view camera; the
// updates do.
void CrateExplosive_Frame(MobyType* type) {
  if (s_Group.type != type) return;
  CrateShared_RegisterDraw(&s_Group);
  if (!CAM_GetViewCamera()) return;
  s_InFrame = true;
  Moby* m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m) {
    if ((m->flags & 7) != 1) continue;
    // A crate hit by an explosion in this pass explodes in the next frame, whatever its order.
    if (m->unk46 == kDamagedThisPass) continue;
    // The distance holds back idle crates only. A lit crate is still in the idle state, so its
    // fuse pauses beyond 64 units, while one already set to explode goes off at any distance.
    if (CrateShared_CameraWithin(m, kUpdateDistance) || m->state != EXPLOSIVE_IDLE) CrateExplosive_Update(m, 1.0f / 30.0f);
  }
  s_InFrame = false;
  // The marks are cleared only after the whole loop. Cleared earlier, a crate hit by a neighbour
  // before its own turn would explode in the same pass, and the result would depend on the order
  // of the instances.
  m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m) m->unk46 = 0;
}

// A new crate becomes idle and still goes through the fuse and touch checks in the same call. The
// exploding case returns at once because the crate has been destroyed by then.
void CrateExplosive_Update(Moby* crate, float dt) {
  switch (crate->state) {
    case EXPLOSIVE_NEW:
      crate->state = EXPLOSIVE_IDLE;
      break;
    case EXPLOSIVE_IDLE:
      CrateExplosive_ArmIfFalling(crate);
      break;
    case EXPLOSIVE_EXPLODING:
      CrateExplosive_Explode(crate);
      return;
    default:
      break;
  }
  if (Pv(crate)->explode) {
    CrateExplosive_StepFuse(crate, dt);
    return;
  }
  const VEC3 o = Origin(crate);
  const float dx = heroObject.matrix.m[12] - o.x, dy = heroObject.matrix.m[13] - o.y,
              dz = heroObject.matrix.m[14] - o.z;
  if (dx * dx + dy * dy + dz * dz < kTouchSq) CrateExplosive_Arm(crate);
}

// Sets only the flag and leaves the clock and step alone, so a second touch does not restart a
// burning fuse.
void CrateExplosive_Arm(Moby* crate) { Pv(crate)->explode = 1; }
void CrateExplosive_ArmIfFalling(Moby* crate) {
  if (CrateShared_IsFalling(crate)) CrateExplosive_Arm(crate);
}

// Takes at most one step per call. unk70 is the fuse's clock in seconds: the step at 0 is due on
// the first call, the one at 0.5 about fifteen calls of 1/30 later.
void CrateExplosive_StepFuse(Moby* crate, float dt) {
  CrateExplosivePvars* p = Pv(crate);
  crate->unk70 += dt;
  // Keeps the table access in range; an index beyond the table is treated as the final, exploding
  // step.
  if (p->keyIdx >= CRATE_FUSE_STEPS) p->keyIdx = CRATE_FUSE_STEPS - 1;
  const CrateFuseStep& step = CrateExplosive_Fuse[p->keyIdx];
  if (crate->unk70 < step.time) return;
  // Goes through Damage, so a burnt-out fuse ends like a hit: the crate is marked now and explodes
  // in the next frame.
  if (step.flags & ~3u) {
    CrateExplosive_Damage(crate, 0, 0, nullptr, nullptr, nullptr, 0.0f);
    const VEC3 o = Origin(crate);
    if (s_End) SND_PlayAt(s_End, &o, nullptr, 0.0f);
    return;
  }
  if (step.flags & 2)
    CrateShared_SetColour(&s_Group, crate, 0xFFFFFF);
  else
    CrateShared_ResetColour(&s_Group, crate);
  if ((step.flags & 1) && s_Tick)
    MOBY_PlaySound(crate, s_Tick, nullptr, 0, 0, 0, 0, 1, 1.0f, s_Tick->nearDist, s_Tick->farDist, step.value);
  ++p->keyIdx;
}

// Kinds 6 and 7 leave the crate untouched. Kind 10 removes it at once with its bolts but without
// explosion, chunks or damage to others. Any other kind only marks it, and the next allowed update
// calls Explode. The crate leaves the group first in both cases.
int32_t CrateExplosive_Damage(Moby* crate, int32_t kind, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  if (kind == 6 || kind == 7) return 1;
  CrateShared_RemoveMoby(&s_Group, crate);
  LEVEL_SetMobyGonePermanent(crate);
  if (kind == 10) {
    BoltController_SpewBolts(crate);
    crate->state = EXPLOSIVE_EXPLODING;
    MOBY_DestroyMoby(crate, 1);
    return MOBY_DAMAGE_KILLED;
  }
  crate->state = EXPLOSIVE_EXPLODING;
  if (s_InFrame) crate->unk46 = kDamagedThisPass;
  return MOBY_DAMAGE_KILLED;
}

void CrateExplosive_Explode(Moby* crate) {
  const VEC3 o = Origin(crate);
  const VEC3 centre{o.x, o.y + 0.5f, o.z};
  FX_SpawnEffect(kEffectType, &centre);
  Moby* found[kGatherMax];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kGatherMax, &o, 0x129, 0x101, 0xAE3E, 1, kRadius);
  const VEC4 at{o.x, o.y, o.z, 1.0f};
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    // Skips the crate itself, which the sphere also touches, and mobys that cannot take damage.
    if (m == crate || !m->type || !m->type->damage) continue;
    m->type->damage(m, 0, 1, &at, nullptr, crate, 1.0f);
  }
  // The first two ranges are squared distances, 5 and 12 units.
  CAM_ShakeAddSource(&o, 25.0f, 144.0f, 100.0f, 8.0f, 10.0f, 0.5f);
  // The chunks are placed with the crate's matrix, so the crate is destroyed only after everything
  // that reads it.
  CrateShared_Break(crate);
  CrateChunkController_Spawn(crate, kChunks);
  BoltController_SpewBolts(crate);
  crate->state = EXPLOSIVE_EXPLODING;
  MOBY_DestroyMoby(crate, 1);
}
