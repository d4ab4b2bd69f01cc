#include "ENGINE/moby_services.h"

#include <cmath>

#include "CORE/cheat.h"
#include "ENGINE/audio_stubs.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_deps_pending.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/world_stubs.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kPath = "ENGINE/moby";
constexpr float kGridMargin = 0.03125f;
constexpr Signature kMooSound = 0x26215A62u;
constexpr int kMooToggle = 10;

bool s_MooLooked = false;
GDE_Sound* s_MooSound = nullptr;

inline const VEC3& Row(const MATRIX4* m, int r) { return *reinterpret_cast<const VEC3*>(&m->row[r]); }
inline float RowLength(const MATRIX4* m, int r) { return std::sqrt(V3LenSq(Row(m, r))); }

void Unite(VEC3* min, VEC3* max, bool* any, const VEC3& lo, const VEC3& hi) {
  if (!*any) {
    *min = lo;
    *max = hi;
    *any = true;
    return;
  }
  GEOM_AabbUnion(min, max, min, max, &lo, &hi);
}

// The world box of an oriented box (centre and half extents in the matrix's space).
void ObbBounds(VEC3* min, VEC3* max, const VEC3& centre, const VEC3& half, const MATRIX4* m) {
  GEOM_ObbToAabb(min, max, &centre, &half, &Row(m, 0), &Row(m, 1), &Row(m, 2));
  *min = V3Add(*min, Row(m, 3));
  *max = V3Add(*max, Row(m, 3));
}

}  // namespace

void MOBY_GetPosition(const Moby* moby, VEC3* out) { *out = Row(&moby->matrix, 3); }

int32_t MOBY_GetPrimitiveBounds(VEC3* min, VEC3* max, const MobyPrimSet* set, const MATRIX4* m) {
  bool any = false;
  for (uint32_t i = 0; i < set->count; ++i) {
    const MobyCollPrim& p = set->prims[i];
    VEC3 c, lo, hi;
    switch (p.kind) {
      case MOBY_PRIM_SPHERE: {
        MTX_TransformPoint(&c, m, &p.position);
        float r = p.size.x * RowLength(m, 0);
        lo = V3Sub(c, V3(r, r, r));
        hi = V3Add(c, V3(r, r, r));
        break;
      }
      case MOBY_PRIM_CAPSULE: {
        MTX_TransformPoint(&c, m, &p.position);
        float s = RowLength(m, 1);
        float r = p.size.x * s;
        lo = V3Sub(c, V3(r, r, r));
        hi = V3Add(c, V3(r, r, r));
        hi.y += p.size.y * s;
        break;
      }
      case MOBY_PRIM_BOX:
        ObbBounds(&lo, &hi, p.position, p.size, m);
        break;
      default:
        continue;
    }
    Unite(min, max, &any, lo, hi);
  }
  return any;
}

int32_t MOBY_GetBoundsForMatrix(VEC3* min, VEC3* max, const Moby* moby, const MATRIX4* matrix) {
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form) return 0;
  bool any = false;
  VEC3 lo, hi;
  for (const MobyPrimSet* set : form->prims)
    if (set && set->count && set->prims && MOBY_GetPrimitiveBounds(&lo, &hi, set, matrix)) Unite(min, max, &any, lo, hi);
  if (const ColMesh* mesh = form->colMesh) {
    VEC3 bmin, bmax;
    MOBY_MeshBox(mesh, &bmin, &bmax);
    VEC3 centre = V3Scale(V3Add(bmin, bmax), 0.5f);
    VEC3 half = V3Scale(V3Sub(bmax, bmin), 0.5f);
    ObbBounds(&lo, &hi, centre, half, matrix);
    Unite(min, max, &any, lo, hi);
  }
  return any;
}

int32_t MOBY_GetBounds(VEC3* min, VEC3* max, const Moby* moby) {
  return MOBY_GetBoundsForMatrix(min, max, moby, &moby->matrix);
}

int32_t MOBY_GetBoundsCenter(VEC3* out, const Moby* moby) {
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, moby)) return 0;
  *out = V3Scale(V3Add(lo, hi), 0.5f);
  return 1;
}

int32_t MOBY_GetCentreGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  VEC3 c;
  if (!MOBY_GetBoundsCenter(&c, moby)) return 0;
  *min = *max = c;
  return 1;
}

int32_t MOBY_GetGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  if (!moby->type || !moby->uid) return 0;
  const MobyClass* cls = moby->type->mobyClass;
  if (!cls || !cls->getGridBounds) return 0;
  int32_t result = cls->getGridBounds(min, max, moby);
  if (result) {
    *min = V3Sub(*min, V3(kGridMargin, kGridMargin, kGridMargin));
    *max = V3Add(*max, V3(kGridMargin, kGridMargin, kGridMargin));
  }
  return result;
}

void MOBY_AddGridBounds(VEC3* min, VEC3* max, Moby* moby) {
  VEC3 lo, hi;
  if (MOBY_GetGridBounds(&lo, &hi, moby)) GEOM_AabbUnion(min, max, min, max, &lo, &hi);
}

void MOBY_GetAimPoint(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight) {
  const VEC3& p = Row(&moby->matrix, 3);
  out->x = p.x;
  out->y = p.y;
  out->z = p.z;
  const MobyType* type = moby->type;
  if (!type || !type->forms || !type->formCount) return;
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form) return;
  float up = moby->matrix.m[5];
  if (form->aimHeight != 0.0f) out->y += form->aimHeight * up;
  else if (defaultHeight) out->y += 0.5f * up;
  if (towardCamera) {
    const MATRIX4* camera = CAM_GetViewCamera();
    VEC3 cam = camera ? Row(camera, 3) : V3(0, 0, 0);
    VEC3 d = V3Sub(cam, p);
    float l2 = V3LenSq(d);
    if (l2 >= 2.384e-7f) d = V3Scale(d, 1.0f / std::sqrt(l2));
    float r = form->aimRadius != 0.0f ? form->aimRadius : 1.0f;
    out->x += d.x * r;
    out->y += d.y * r;
    out->z += d.z * r;
  }
}

void MOBY_GetAimPoint4(const Moby* moby, VEC4* out, uint8_t towardCamera, uint8_t defaultHeight) {
  MOBY_GetAimPoint(moby, out, towardCamera, defaultHeight);
  out->w = 1.0f;
}

// ---- Sounds ----------------------------------------------------------------------------------

void MOBY_MooCheat(Moby*, GDE_Sound** sound) {
  if (!s_MooLooked) {
    s_MooLooked = true;
    s_MooSound = LOADER_FixupSound(kMooSound);
    if (!s_MooSound) {
      ERR_SetContext(ERR_WARNING, "MOBY_MooCheat", kPath, __LINE__, "");
      ERR_Report("MOO sound unavailable.");
    }
  }
  if ((sceKernelGetSystemTimeLow() & 7u) == 1u) *sound = s_MooSound;
}

void MOBY_PlaySound(Moby* moby, GDE_Sound* sound, SND_Positional** handleSlot, uint8_t stopWithOwner, uint8_t option,
                    uint8_t nonPositional, uint8_t followFlags, uint8_t doppler, float volume, float nearDist,
                    float farDist, float pitch) {
  if (CHEAT_IsOn(kMooToggle) && moby->type && moby->type->kind == MOBY_KIND_ENEMY) MOBY_MooCheat(moby, &sound);
  SND_Positional* local = nullptr;
  SND_Positional** slot = handleSlot ? handleSlot : &local;
  SND_Positional* record = SND_AllocPositional(slot);
  if (!record) return;
  VEC3 position = Row(&moby->matrix, 3);
  SND_SetupPositional(record, sound, slot, &position, doppler, nonPositional, option, 1.0f, 0.5f, nearDist, farDist,
                      volume, pitch);
  record->followed = moby;
  if (stopWithOwner) record->stopWithOwner = 1;
  record->followFlags = followFlags;
  SND_Start(record);
}

void MOBY_StopSound(SND_Positional* sound) {
  if (!sound) {
    SND_Stop(nullptr, 1);
    return;
  }
  if (sound->handleSlot) {
    *sound->handleSlot = nullptr;
    sound->handleSlot = nullptr;
  }
  SND_Stop(sound, 1);
}

void MOBY_ReleaseSounds(Moby* moby) {
  if (!(moby->flags & MOBY_FLAG_EVENT_LOOP_SOUND)) return;
  SND_LockPositionals();
  uint32_t count = SND_GetPositionalCount();
  for (uint32_t i = 0; i < count; ++i) {
    SND_Positional* s = SND_GetPositional(i);
    if (!s || s->followed != moby || !s->stopWithOwner) continue;
    if (SND_PositionalIsLooping(s)) SND_Stop(s, 1);
  }
  SND_UnlockPositionals();
  moby->flags &= ~MOBY_FLAG_EVENT_LOOP_SOUND;
}

// The mixer is re-initialised by the animation code; until that lands an animated instance keeps
// its mixer as it is.
void MOBY_ResetMixer(Moby*) {}
