/*
 * Prepares each grind rail for use and holds the helpers its pieces share.
 * GrindrailController_FixLinks has to run before GrindrailController_Init, which reads the
 * resolved curves to work out the rail's direction and a box around its paths.
 * GrindrailController_FindNearest later chooses a rail by that box. Spark emission fills a static
 * frame and static sources before each spawn, so these hold the values of the latest call only.
 * The GRINDRAIL functions find mobys by type name and tie a piece to the dynamic grid through its
 * handle, where GRID_NO_SLOT means that it is not linked.
 */
#include "MOBYS/GrindrailController/GrindrailController.h"

#include <cmath>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_type_modules.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/rotation.h"

// The position in the table is the index callers pass to the play functions, and s_sounds holds
// the loaded sounds in the same order.
const GrindSoundRecord GrindSound_Table[GRIND_SOUND_COUNT] = {
    {0x18F5F2BE, 1.0f, 15, 30, 1.0f},  // the grinding loop
    {0xF4F95945, 1.0f, 10, 30, 1.0f},  // jumping off
    {0xBED6CB15, 1.0f, 10, 30, 0.8f},  // landing
    {0x0A653CD9, 1.0f, 15, 30, 0.8f},  // a gate hit, with 5
    {0x2B583BC3, 1.0f, 15, 30, 1.0f},  // knocked back by a bomb
    {0x15C067FE, 1.0f, 15, 30, 1.2f},  // a gate hit, with 3
};

namespace {

constexpr const char* kPath = "MOBYS/GrindrailController/GrindrailController";
// Serves both as the start value for growing a box and as the half size handed out when no rail is
// found.
constexpr float kEmptyBox = 2000.0f;
constexpr float kMargin = 5.0f;
constexpr float kSparkRate = 0x1.400002p+2f;  // 5.0000005 a frame
constexpr float kTrailRate = 1.0f;
const float kNoShares[11] = {};

GDE_Sound* s_sounds[GRIND_SOUND_COUNT];
int32_t s_sparkClass = -1;
int32_t s_trailClass = -1;
// The rail's basis during spark emission. The spark source points at it, and InFrame reads it.
MATRIX3 s_frame;

const FX_StreakParams kSparkStreaks = {0.03f, 0.04f, 4, 5, 0.2f, 0.25f, 0.5f, 1.0f, 0.01f, 2, 0x8088AAAA};
FX_StreakSegmentSource s_sparks = {{}, {}, 0.0f, 0.2f, -0.97f, -0.93f, 0.5f, 2.641593f, &s_frame, &kSparkStreaks};
GrindBombFxParams s_trailParams = {12, 15, 0.04f, 0.06f, 0.5f, 1.0f, 0x00FFFFCC, 0.075f, 0.1f, -0.03f};
GrindBombFxSource s_trail = {{}, {}, 0.0f, 0x3E4CCCCD, 0.0f};  // 0.2 in the word the spawn skips

GrindrailControllerPvars* Pv(Moby* m) { return static_cast<GrindrailControllerPvars*>(m->pvars); }
void Nothing(Moby*) {}
void NothingType(MobyType*) {}

void Warn(Moby* m, const char* text) {
  ERR_SetContext(ERR_WARNING, "GrindrailController_FixLinks", kPath, __LINE__, "");
  ERR_Report(text, BOG_SignatureName(m->uid));
}

bool InBox(const VEC3* point, const VEC3* centre, const VEC3* half) {
  return GEOM_AabbOverlap(point, centre, half) != 0;
}

// Turns an offset given as sideways, up and along the rail into world space. The result is right
// only after s_frame has been filled for the current call.
VEC3 InFrame(float x, float y, float z) {
  return V3Add(V3Add(V3Scale(s_frame.row[0], x), V3Scale(s_frame.row[1], y)), V3Scale(s_frame.row[2], z));
}

}  // namespace

const MobyClass GrindrailController_Class = {
    "GrindrailController", GrindrailController_Init, Nothing, nullptr, nullptr,
    "VEC4 dir; CurveLink path; f32 grindrailSp; CurveLink secPaths[20]; f32 camDefaultLookLead; f32 camDefaultDist; "
    "f32 camDefaultHeight; f32 camDefaultAzimuth; f32 camDefaultElevation; f32 bombDamageFrac; f32 gateDamageFrac;",
    sizeof(GrindrailControllerPvars), sizeof(GrindrailControllerBox), GrindrailController_GetTargetPoint,
    GrindrailController_FixLinks, nullptr, nullptr, GrindrailController_TypeLoad, kNoShares, kNoShares,
    MOBY_CLASS_NO_UPDATE | MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW | 0x1, nullptr, nullptr, NothingType, nullptr,
    nullptr, nullptr, nullptr, NothingType};

GrindrailControllerBox* GrindrailController_Box(Moby* m) { return static_cast<GrindrailControllerBox*>(m->privateData); }

void GrindrailController_FixLinks(Moby* m) {
  GrindrailControllerPvars* p = Pv(m);
  MOBY_FixCurveLink(&p->path);
  // Nothing is removed here. The null path makes Init return a failure for this controller.
  if (!p->path) Warn(m, "*WARNING: Grindrail with no path: %s.  deleting...");
  // The loop stops short of the reserved slot, which is checked and then overwritten with the main
  // path whatever it held.
  for (uint32_t i = 0; i < GRINDRAIL_RESERVED_PATH; ++i) MOBY_FixCurveLink(&p->secPaths[i]);
  if (p->secPaths[GRINDRAIL_RESERVED_PATH]) Warn(m, "*WARNING: Last grindrail spot is reserved");
  p->secPaths[GRINDRAIL_RESERVED_PATH] = p->path;
}

int32_t GrindrailController_Init(Moby* m) {
  GrindrailControllerPvars* p = Pv(m);
  const auto* path = static_cast<const BogCurve*>(p->path);
  if (!path) return MOBY_INIT_FAILED;
  if (path->pointCount && path->points) {
    const VEC4& a = path->points[0];
    const VEC4& b = path->points[path->pointCount - 1];
    // The height is dropped, so the direction is level. From (0, 5, 0) to (3, 1, 4) it is (3, 0,
    // 4) / 5 = (0.6, 0, 0.8).
    VEC3 d{b.x - a.x, 0.0f, b.z - a.z};
    // Ends closer together than 2^-11 in the plane, as on a closed loop, are not normalised, which
    // avoids dividing by a length near zero.
    if (V3LenSq(d) >= 0x1p-22f) d = V3Scale(d, 1.0f / std::sqrt(V3LenSq(d)));
    p->dir.x = d.x;
    p->dir.y = d.y;
    p->dir.z = d.z;
  }
  // The box is worked out during level start only.
  if (MOBY_IsLevelInit()) {
    // The box starts inside out, so the first point sets both corners, provided its coordinates
    // lie within 2000 of the origin.
    VEC3 lo = V3(kEmptyBox, kEmptyBox, kEmptyBox), hi = V3(-kEmptyBox, -kEmptyBox, -kEmptyBox);
    // Index 0 is the main path and the others are the secondary ones shifted by one. The reserved
    // slot is not visited, as it only repeats the main path.
    for (uint32_t i = 0; i <= GRINDRAIL_RESERVED_PATH; ++i) {
      const auto* c = static_cast<const BogCurve*>(i == 0 ? p->path : p->secPaths[i - 1]);
      if (!c || !c->points) continue;
      for (uint32_t k = 0; k < c->pointCount; ++k) {
        const VEC3 at{c->points[k].x, c->points[k].y, c->points[k].z};
        GEOM_AabbAddPoint(&lo, &hi, &at);
      }
    }
    GrindrailControllerBox* box = GrindrailController_Box(m);
    box->centre = V3Scale(V3Add(lo, hi), 0.5f);
    // The margin widens the box by 5 units on every side, so a point slightly off the rail still
    // counts as inside.
    box->half = V3Add(V3Scale(V3Sub(hi, lo), 0.5f), V3(kMargin, kMargin, kMargin));
  }
  return MOBY_INIT_CREATED;
}

int32_t GrindrailController_GetTargetPoint(VEC3* out1, VEC3* out2, Moby* m) {
  MOBY_GetPosition(m, out1);
  *out2 = *out1;
  return 1;
}

void GrindrailController_TypeLoad(MobyType*) {
  for (int32_t i = 0; i < GRIND_SOUND_COUNT; ++i) s_sounds[i] = LOADER_FixupSound(GrindSound_Table[i].sound);
  s_sparkClass = FX_RegisterClassRec44((FX_LevelTexture(83) << 16) | 0x80001105u);
  // The same key is used to register the trail class and to set up its parameters.
  const uint32_t trailKey = (FX_LevelTexture(89) << 16) | 0x80001104u;
  s_trailClass = GrindBombFx_Register(trailKey);
  GrindBombFx_Init(&s_trailParams, trailKey);
}

// Only rails whose box contains the point compete, and the nearest box centre wins; on a tie the
// earlier instance stays. With no match the result is null and the outputs describe a box of 2000
// around the origin.
GrindrailControllerPvars* GrindrailController_FindNearest(VEC3* centreOut, VEC3* halfOut, const VEC3* point) {
  GrindrailControllerPvars* best = nullptr;
  float bestSq = 1e30f;
  *centreOut = V3(0, 0, 0);
  *halfOut = V3(kEmptyBox, kEmptyBox, kEmptyBox);
  MobyType* type = GRINDRAIL_FindType(GRINDRAIL_CONTROLLER_SIG);
  for (uint32_t i = 0; type && i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    if (!(m->flags & MOBY_FLAG_ACTIVE) || !m->privateData) continue;
    const GrindrailControllerBox* box = GrindrailController_Box(m);
    if (!InBox(point, &box->centre, &box->half)) continue;
    const float d = V3LenSq(V3Sub(box->centre, *point));
    if (d < bestSq) {
      bestSq = d;
      best = Pv(m);
      *centreOut = box->centre;
      *halfOut = box->half;
    }
  }
  return best;
}

void GrindrailBomb_PlaySoundHandle(SND_Positional** handle, Moby* m, int32_t index) {
  // An index out of range or a sound that did not load leaves the caller's handle untouched.
  if (index < 0 || index >= GRIND_SOUND_COUNT || !s_sounds[index]) return;
  const GrindSoundRecord& r = GrindSound_Table[index];
  MOBY_PlaySound(m, s_sounds[index], handle, 0, 0, 0, 0, 1, r.volume, r.nearDist, r.farDist, r.pitch);
}

void GrindrailBomb_PlaySound(Moby* m, int32_t index) { GrindrailBomb_PlaySoundHandle(nullptr, m, index); }

void GrindrailBomb_StopSound(SND_Positional* sound) {
  if (sound) MOBY_StopSound(sound);
}

// Clears the fractions carried over between frames, so a new grind starts its spark and trail
// counts from zero.
void GrindrailBomb_ResetSparkTimers(float acc[2]) { acc[0] = acc[1] = 0.0f; }

void GrindrailBomb_EmitGrindSparks(float acc[2], Player* hero, const VEC3* a, const VEC3* b, const VEC3* direction) {
  const VEC3 up{hero->matrix.m[4], hero->matrix.m[5], hero->matrix.m[6]};
  // The direction goes in first and the other two rows are then built from it and the hero's up
  // vector. Every InFrame call below depends on this order.
  s_frame.row[2] = *direction;
  VEC_MakeBasis(&s_frame.row[0], &s_frame.row[1], direction, &up, nullptr);
  // Sparks start 0.1 below the two given points and 0.6 ahead along the rail; the trail further
  // down uses 0.3 ahead.
  const VEC3 o1 = InFrame(0, -0.1f, 0.6f);
  s_sparks.start = V3Add(*a, o1);
  s_sparks.end = V3Add(*b, o1);
  s_sparks.orientation = &s_frame;
  float first = 0, step = 0;
  // The carried fraction is updated even when no spark is due, and first and step are set only
  // when the count is not zero.
  if (int32_t n = GRINDRAIL_SparkStep(&acc[0], kSparkRate, &first, &step)) FX_EmitC(s_sparkClass, &s_sparks, n, first, step);
  const VEC3 o2 = InFrame(0, -0.1f, 0.3f);
  s_trail.a = V3Add(*a, o2);
  s_trail.b = V3Add(*b, o2);
  const VEC3 velocity = InFrame(0, 0.15f, 0);
  if (int32_t n = GRINDRAIL_SparkStep(&acc[1], kTrailRate, &first, &step))
    GrindBombFx_Spawn(s_trailClass, &s_trailParams, &s_trail, &velocity, n, first, step);
}

// Carries the fraction of a particle from frame to frame and spaces the whole ones evenly. At rate
// 2.5 from 0 it returns 2, with first = 0.4 and step = 0.4, and keeps 0.5. The next call reaches
// 3.0 and returns 3, with first = 0.2. The rate must be above zero, as it is divided by.
int32_t GRINDRAIL_SparkStep(float* acc, float rate, float* first, float* step) {
  const float t = *acc + rate;
  const float n = std::floor(t);
  if (n <= 0) {
    *acc = t;
    return 0;
  }
  *first = (1.0f - *acc) / rate;
  *step = 1.0f / rate;
  *acc = t - n;
  return int32_t(n);
}

// ---- Shared by the rail pieces ----

MobyType* GRINDRAIL_FindType(Signature name) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level) return nullptr;
  for (uint32_t i = 0; i < level->typeCount; ++i)
    if (level->types[i].name == name) return &level->types[i];
  return nullptr;
}

// Without a centre every active instance is visited and half is not used. With one, only the
// moby's position is tested against the box, not its bounds. If the level lacks the type, nothing
// happens.
void GRINDRAIL_ForEach(Signature name, const VEC3* centre, const VEC3* half, void (*step)(Moby*)) {
  MobyType* type = GRINDRAIL_FindType(name);
  for (uint32_t i = 0; type && i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    if (!(m->flags & MOBY_FLAG_ACTIVE)) continue;
    const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    if (!centre || InBox(&at, centre, half)) step(m);
  }
}

// Must run before the handle is first linked or unlinked, because both go by the index set here.
void GRINDRAIL_InitSlot(GridHandle* head, Moby* owner) {
  head->index = GRID_NO_SLOT;
  head->kind = OBJ_KIND_MOBY;
  head->grid = 0;
  head->owner = owner;
}

void GRINDRAIL_LinkGrid(GridHandle* head, Moby* m, uint16_t flags) {
  // A handle that is already linked is left alone, so repeated activation cannot give one piece
  // two entries.
  if (head->index != GRID_NO_SLOT || !DynaGrid.built) return;
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, m)) return;
  // The chosen grid is stored in the handle, because removal and flag changes have to go to that
  // same grid later.
  head->grid = DYNAGRID_GridFor(&lo, &hi);
  Grid* grid = &DynaGrid.grids[head->grid];
  if (grid->entries) GRID_InsertBox(grid, head, &lo, &hi, flags);
}

// Calling it again does nothing. The index is cleared even if the grid has no entries any more, so
// the piece can be linked afresh.
void GRINDRAIL_UnlinkGrid(GridHandle* head) {
  if (head->index == GRID_NO_SLOT) return;
  Grid* grid = &DynaGrid.grids[head->grid & 1];
  if (grid->entries) GRID_Remove(grid, head->index);
  head->index = GRID_NO_SLOT;
}

void GRINDRAIL_SetCollFlags(GridHandle* head, uint32_t andMask, uint32_t orMask) {
  if (head->index == GRID_NO_SLOT) return;
  Grid* grid = &DynaGrid.grids[head->grid & 1];
  if (!grid->entries) return;
  uint16_t& f = grid->entries[head->index].flags;
  // Keeps the bits in andMask and then adds those in orMask: 0x0F with masks 0x0C and 0x30 becomes
  // 0x3C. The result is cut to 16 bits.
  f = uint16_t((f & andMask) | orMask);
}

// A result of 0 can mean an unlinked piece as well as an entry with no flags set.
uint16_t GRINDRAIL_GridFlags(const GridHandle* head) {
  if (head->index == GRID_NO_SLOT) return 0;
  const Grid* grid = &DynaGrid.grids[head->grid & 1];
  return grid->entries ? grid->entries[head->index].flags : 0;
}
