/*
 * Decides where crates rest, when they fall and how broken ones leave the level. Set-up puts live
 * crates in the dynamic grid and drops them onto their supports, with each support recording the
 * crate above it. In play, RemoveMoby only queues a crate; the next flush releases it and has the
 * crate above look for new support, which may put that one on the falling list. Both lists run
 * through the same link field of the side table, so a crate can be on one of them at a time. Break
 * only makes the sound and debris and removes nothing.
 */
#include "CORE/behaviors/CrateShared.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/level_backup.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_type_modules.h"
#include "ENGINE/camera.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"

namespace {

constexpr char kPath[] = "CORE/behaviors/CrateShared";
constexpr Signature kBreakSound = 0x9A914C5Au;
// Level texture slot 11, blend 3, layer 20, draw flags 4, vertex format 1, strips.
constexpr uint32_t kDebrisKey = 20u << 27 | 11u << 16 | 4u << 10 | 3u << 6 | 1u << 2 | 1u;
// The debris: a spinning quad at the crate's centre and two thrown splinters.
CrateFxParams s_DebrisA = {20.0f, 0.5f, 0.7f, 1.1f, 0xFF909090u, 0.02327106f, 0.034906588f};
CrateFxParamsB s_DebrisB = {12.0f, 0.5f, 0.8f, 0.3f, 1.0f, 1.4f, 0xFF909090u, 0.02327106f, 0.034906588f, 0.9f};
// The key with its level texture slot replaced by the level's texture.
uint32_t DebrisKey() { return (kDebrisKey & ~(0x7FFu << 16)) | FX_LevelTexture(int32_t(kDebrisKey >> 16 & 0x7FF)) << 16; }
constexpr uint16_t kFloorMask = 0x4868, kFloorValue = 0x4000;

struct Module {
  CrateGroup* groups = nullptr;
  // Head of one falling list for all groups, chained through CrateState::link.
  Moby* falling = nullptr;
  // Set by each PreInit and cleared by the first PostInit, which settles all groups at once.
  bool settlePending = false;
  // False from a PreInit until a PostInit; InitMoby does nothing in that time.
  bool groupsReady = false;
  bool registered = false;
  int32_t debrisA = -1, debrisB = -1;  // none until registered
  GDE_Sound* breakSound = nullptr;
  bool soundResolved = false;
  bool soundReported = false;
};
Module s;
std::vector<CrateState> s_States;

// The primitive sets every crate form shares: the body, and the tall box the grid uses.
MobyCollPrim s_BodyPrim{MOBY_PRIM_BOX, {0.0f, 0.5f, 0.0f}, 0, {0.5f, 0.5f, 0.5f}, {0, 0}};
// Spans y from -2 to 1 in crate space, while the body spans 0 to 1.
MobyCollPrim s_TallPrim{MOBY_PRIM_BOX, {0.0f, -0.5f, 0.0f}, 0, {0.5f, 1.5f, 0.5f}, {0, 0}};
MobyPrimSet s_BodySet{1, {0, 0, 0}, &s_BodyPrim};
MobyPrimSet s_TallSet{1, {0, 0, 0}, &s_TallPrim};

VEC3 Origin(const Moby* m) { return {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
VEC3 Axis(const Moby* m, int r) { return {m->matrix.m[r * 4], m->matrix.m[r * 4 + 1], m->matrix.m[r * 4 + 2]}; }
// Half a unit along the crate's own up axis, so the point follows a tilted crate. The origin is at
// the bottom of the body.
VEC3 Centre(const Moby* m) {
  const VEC3 o = Origin(m), u = Axis(m, 1);
  return {o.x + 0.5f * u.x, o.y + 0.5f * u.y, o.z + 0.5f * u.z};
}
// The scale is 1/2^31, which spans 0 to 1 when RAND_MAX is 2^31 - 1.
float Fraction() { return float(std::rand()) * 4.656612873e-10f; }

// Does no null check: the crate must lie in the level's moby array. The reference holds only until
// the table is resized or cleared.
CrateState& St(const Moby* m) { return *CrateShared_State(m); }

// Lets the crate queries pass over other mobys that share the grid.
bool InSomeGroup(const Moby* m) {
  for (CrateGroup* g = s.groups; g; g = g->next)
    if (g->type == m->type) return true;
  return false;
}

// Can be called twice: the slot is forgotten after the first call, and also when the grid has no
// entries left to remove from.
void RemoveGrid(Moby* m) {
  GridHandle* h = CrateShared_GridHandle(m);
  if (!h || h->index == GRID_NO_SLOT) return;
  Grid* grid = &DynaGrid.grids[h->grid & 1];
  if (grid->entries) GRID_Remove(grid, h->index);
  h->index = GRID_NO_SLOT;
}

void InsertGrid(Moby* m) {
  GridHandle* h = CrateShared_GridHandle(m);
  if (!h || !DynaGrid.built) return;
  // A moved crate is inserted again, so its old slot must go first or the grid would hold it
  // twice.
  RemoveGrid(m);
  VEC3 lo, hi;
  CrateShared_GridBox(m, &lo, &hi);
  h->kind = OBJ_KIND_MOBY;
  h->grid = 0;
  h->owner = m;
  GRID_InsertBox(&DynaGrid.grids[0], h, &lo, &hi, CRATE_GRID_FLAGS);
}

// Changes the flags of the entry in the grid, so a crate without a slot is left alone.
void OrGridFlags(Moby* m, uint16_t bits, bool on) {
  GridHandle* h = CrateShared_GridHandle(m);
  if (!h || h->index == GRID_NO_SLOT) return;
  GridEntry* e = DynaGrid.grids[h->grid & 1].entries;
  if (!e) return;
  if (on)
    e[h->index].flags |= bits;
  else
    e[h->index].flags &= uint16_t(~bits);
}

// The down ray from a point against a crate's body; 1 with the distance when it hits within reach.
bool RayToBody(const Moby* crate, const VEC3* from, float reach, float* t) {
  const VEC3 centre = Centre(crate);
  const VEC3 half{0.5f, 0.5f, 0.5f};
  const VEC3 r0 = Axis(crate, 0), r1 = Axis(crate, 1), r2 = Axis(crate, 2);
  // Only the first axis is measured, so the crate's scale is taken to be the same on all three.
  const float scaleSq = r0.x * r0.x + r0.y * r0.y + r0.z * r0.z;
  return GEOM_DownRayVsScaledObb(t, from, &centre, &half, &r0, &r1, &r2, reach, scaleSq) != 0;
}

// The crate below a crate's centre, the floor or nothing: the support, with dy the move that
// brings the crate onto it (0 for nothing within reach).
Moby* FindSupport(Moby* crate, float* dy) {
  *dy = 0.0f;
  const VEC3 probe = Centre(crate);
  // The probe starts inside the crate's own body, so its entry is flagged during the query to keep
  // it from finding itself.
  OrGridFlags(crate, CRATE_GRID_SKIP, true);
  // FindCrateBelow leaves the distance alone when it finds nothing, so it has to start at the full
  // reach.
  float d = CRATE_REACH;
  Moby* below = CrateShared_FindCrateBelow(&probe, CRATE_REACH, &d);
  OrGridFlags(crate, CRATE_GRID_SKIP, false);
  if (below && d < CRATE_INSIDE) {
    // Placed inside another crate: switched off.
    if (crate->flags & MOBY_FLAG_ACTIVE) {
      if (crate->type && crate->type->alive) --crate->type->alive;
      crate->flags &= ~MOBY_FLAG_ACTIVE;
      RemoveGrid(crate);
    }
    return nullptr;
  }
  float drop = 0.0f;
  CollisionResult r{};
  // The floor is searched no deeper than the crate already found and wins only when strictly
  // nearer.
  if (COLL_FloorQuery(&drop, &r, &probe, kFloorMask, kFloorValue, below ? d : CRATE_REACH) && drop < d) {
    d = drop;
    below = nullptr;
  }
  // For an upright crate of unit scale dy is 0.5 - d: a surface 2.5 below the centre gives -2, one
  // at 0.5 gives 0 and one at 0.4 gives a lift of 0.1. So dy is 0 for a crate already at rest as
  // well as for one with nothing below.
  if (d < CRATE_REACH) {
    *dy = probe.y - crate->matrix.m[13] - d;
    return below;
  }
  return nullptr;
}

void MoveY(Moby* m, float dy) {
  m->matrix.m[13] += dy;
  CrateShared_Moved(m);
  InsertGrid(m);
}

// Walks by pointer to link, so the head needs no case of its own. A crate that isn't on the list
// only has its link cleared.
void Unfall(Moby* crate) {
  Moby** p = &s.falling;
  while (*p && *p != crate) p = &St(*p).link;
  if (*p) *p = St(crate).link;
  St(crate).link = nullptr;
}

void FallStep(Moby* crate) {
  CrateState& c = St(crate);
  // Speed grows before the move: the first three steps drop 0.02, 0.04 and 0.06, or 0.12 in all.
  c.fallSpeed += CRATE_FALL_GRAVITY;
  crate->matrix.m[13] += c.fallSpeed;
  // Sums the whole change of height in this step, landing correction included, so that the crates
  // above can be moved by the same amount.
  float moved = c.fallSpeed;
  // The support may have been broken during the fall. CheckFall then picks a new crate or floor
  // and keeps the speed, as this crate is already falling.
  if ((c.state & CRATE_SUPPORT_CRATE) && !CrateShared_IsLive(c.support.crate)) CrateShared_CheckFall(crate);
  if (c.state & CRATE_SUPPORT_CRATE) {
    const VEC3 from = Centre(crate);
    float t;
    if (RayToBody(c.support.crate, &from, CRATE_REACH, &t)) {
      // The centre should stop 0.5 above the support's top. At t = 0.3 the crate has sunk 0.2 too
      // far and is lifted by that.
      if (t <= 0.5f) {
        const float lift = 0.5f - t;
        crate->matrix.m[13] += lift;
        moved += lift;
        St(c.support.crate).above = crate;
        // Clears the on-crate, falling and support-crate bits together, then marks the crate as
        // resting.
        c.state = uint8_t((c.state & ~0x07) | CRATE_ON_CRATE);
      }
    } else {
      c.state &= uint8_t(~(CRATE_FALLING | CRATE_SUPPORT_CRATE));
    }
  } else if (c.state & CRATE_FALLING) {
    // With a floor height of 2.0 and an origin at 1.9, the crate is raised 0.1 and moved gets the
    // same 0.1.
    if (crate->matrix.m[13] <= c.support.height) {
      moved += c.support.height - crate->matrix.m[13];
      crate->matrix.m[13] = c.support.height;
      c.state &= uint8_t(~CRATE_FALLING);
    }
  }
  CrateShared_Moved(crate);
  InsertGrid(crate);
  const bool stillFalling = c.state & CRATE_FALLING;
  Moby* last = crate;
  // The stack above rides along without being on the falling list. A crate in it that is no longer
  // live cuts the chain there, and those beyond it aren't moved.
  for (Moby* up = c.above; up; up = St(up).above) {
    if (!CrateShared_IsLive(up)) {
      St(last).above = nullptr;
      break;
    }
    CrateState& u = St(up);
    if (stillFalling)
      u.state |= CRATE_CARRIED;
    else
      u.state &= uint8_t(~CRATE_CARRIED);
    MoveY(up, moved);
    last = up;
  }
}

// The crate leaves the grid before the one above looks for support. Its state ends as released
// only, so IsLive refuses it until the state is reset.
void ReleaseRemoved(Moby* crate) {
  CrateState& c = St(crate);
  RemoveGrid(crate);
  if (c.above && CrateShared_IsLive(c.above)) {
    St(c.above).state &= uint8_t(~CRATE_ON_CRATE);
    CrateShared_CheckFall(c.above);
  }
  c.above = nullptr;
  c.state = CRATE_RELEASED;
}

}  // namespace

// ---- Module state ----------------------------------------------------------------------------

void CrateShared_LevelReset() {
  // The groups outlive the reset of the list head, so their type pointers are cleared before the
  // chain is lost.
  for (CrateGroup* g = s.groups; g; g = g->next) g->type = nullptr;  // built again by their type loads
  s = Module{};
  s_States.clear();
  CrateChunkController_LevelReset();
}

CrateState* CrateShared_State(const Moby* crate) {
  const MobyLevel* level = MOBY_GetLevel();
  if (!level || !crate || crate < level->mobys || crate >= level->mobys + level->mobyCount) return nullptr;
  const uint32_t i = uint32_t(crate - level->mobys);
  // The table grows to the level's moby count on first use. Growing can move the records, so
  // references taken earlier don't survive it.
  if (s_States.size() < level->mobyCount) s_States.resize(level->mobyCount, CrateState{});
  return &s_States[i];
}

CrateGroup* CrateShared_GroupList() { return s.groups; }
Moby* CrateShared_FallingList() { return s.falling; }
GridHandle* CrateShared_GridHandle(Moby* crate) { return static_cast<GridHandle*>(crate->privateData); }

// ---- Set-up ----------------------------------------------------------------------------------

void CrateShared_InitDebrisParams() {
  CrateFx_Init(&s_DebrisA, kDebrisKey);
  CrateFx_InitB(&s_DebrisB, kDebrisKey);
}

int32_t CrateShared_DebrisClass() { return s.debrisA; }
int32_t CrateShared_DebrisClassB() { return s.debrisB; }

void CrateShared_Register() {
  // Runs once per level, since LevelReset clears the flag along with the debris classes and the
  // sound.
  if (s.registered) return;
  s.registered = true;
  CrateShared_InitDebrisParams();
  s.debrisB = CrateFx_RegisterB(DebrisKey());
  s.debrisA = CrateFx_Register(DebrisKey());
  if (!s.soundResolved) {
    s.soundResolved = true;
    s.breakSound = GLOBALWAD_FindGlobalSound(kBreakSound);
  }
  // A missing sound is reported once; Break then plays none but still spawns debris.
  if (!s.breakSound && !s.soundReported) {
    s.soundReported = true;
    ERR_SetContext(ERR_WARNING, "CrateShared_Register", kPath, __LINE__, "");
    ERR_Report("CrateBreak sound isn't loaded in global sound conf.");
  }
}

void CrateShared_InitForms(MobyType* type) {
  for (uint32_t f = 0; type->forms && f < type->formCount; ++f) {
    MobyForm& form = type->forms[f];
    // Only empty slots are filled, so a form that brings its own boxes keeps them.
    if (!form.prims[1]) form.prims[1] = &s_BodySet;
    if (!form.prims[0]) form.prims[0] = &s_TallSet;
    form.colMesh = nullptr;  // crates collide by their boxes only
  }
}

// A group must be pushed only once per level, as pushing the head again would link it to itself.
// The last one pushed becomes the head, whose Animate call moves the falling crates.
void CrateShared_PushGroup(CrateGroup* group) {
  group->next = s.groups;
  s.groups = group;
}

void CrateShared_ResetStackState(Moby* crate) {
  CrateState* c = CrateShared_State(crate);
  if (!c) return;
  // The group is the one field that outlives the reset; the batch entry and both stack links are
  // cleared.
  CrateGroup* group = c->group;
  *c = CrateState{};
  c->group = group;
}

// An upright crate with its origin at 0 gets y from -2 to 1 and half a unit to each side.
void CrateShared_GridBox(const Moby* crate, VEC3* lo, VEC3* hi) {
  const VEC3 o = Origin(crate), u = Axis(crate, 1);
  const VEC3 c{o.x - 0.5f * u.x, o.y - 0.5f * u.y, o.z - 0.5f * u.z};
  const VEC3 half{0.5f, 1.5f, 0.5f};
  const VEC3 r0 = Axis(crate, 0), r2 = Axis(crate, 2);
  VEC3 e;
  GEOM_AbsTransformExtents(&e, &half, &r0, &u, &r2);
  *lo = {c.x - e.x, c.y - e.y, c.z - e.z};
  *hi = {c.x + e.x, c.y + e.y, c.z + e.z};
}

// Run this for every group before the first PostInit, because settling finds supports through the
// grid and needs all groups' crates in it.
void CrateShared_PreInit(CrateGroup* group) {
  MobyType* type = group->type;
  for (uint32_t f = 0; group->batches && f < type->formCount; ++f) group->batches[f].count = 0;
  Moby* m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m) {
    if (LEVEL_IsMobyGone(m)) {
      m->flags &= ~(MOBY_FLAG_ACTIVE | MOBY_FLAG_DYING);
      m->flags |= MOBY_FLAG_HIDDEN;
    }
    m->flags |= MOBY_FLAG_EXISTS_SWITCH_OFF | MOBY_FLAG_EXISTS_SWITCH_ON;
    CrateState* c = CrateShared_State(m);
    if (!c) continue;
    c->group = group;
    CrateShared_ResetStackState(m);
    // Starting with no slot keeps the insert below from first removing whatever slot number the
    // memory held.
    if (GridHandle* h = CrateShared_GridHandle(m)) *h = GridHandle{GRID_NO_SLOT, OBJ_KIND_MOBY, 0, m};
  }
  m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m)
    if (CrateShared_IsLive(m)) InsertGrid(m);
  group->currentCell = -1;
  group->removed = nullptr;
  s.falling = nullptr;
  s.settlePending = true;
  s.groupsReady = false;
}

// Settling comes before the fragments are built, since they cache each crate's world matrix.
void CrateShared_PostInit(CrateGroup* group) {
  if (s.settlePending) {
    for (CrateGroup* g = s.groups; g; g = g->next) CrateShared_SettleGroup(g);
    s.settlePending = false;
  }
  CrateShared_BuildFragments(group);
  s.groupsReady = true;
}

void CrateShared_SettleGroup(CrateGroup* group) {
  MobyType* type = group->type;
  Moby* m = type->instances;
  // Dead crates leave the grid before any support is looked for.
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m)
    if (!CrateShared_IsLive(m)) RemoveGrid(m);
  m = type->instances;
  for (uint32_t i = 0; m && i < type->instanceCount; ++i, ++m) {
    if (!CrateShared_IsLive(m)) continue;
    float dy;
    Moby* below = FindSupport(m, &dy);
    if (below) {
      St(below).above = m;
      St(m).state |= CRATE_ON_CRATE;
    }
    if (dy == 0.0f) continue;
    // Crates already linked above move too, so the order of instances doesn't matter. Say B at 3.2
    // stands over A at 2.0 with the floor at 0: B first drops 0.2 to 3.0, then A drops 2.0 to the
    // floor and takes B to 1.0.
    for (Moby* c = m; c; c = St(c).above) MoveY(c, dy);
  }
}

void CrateShared_InitMoby(CrateGroup* group, Moby* crate) {
  if (!s.groupsReady) return;
  group->currentCell = -1;
  // The crate may still be waiting on the removed list, and resetting its link first would cut off
  // the crates queued behind it.
  CrateShared_FlushRemoved(group);
  CrateShared_ResetStackState(crate);
  InsertGrid(crate);
}

// ---- Queries ---------------------------------------------------------------------------------

int32_t CrateShared_IsLive(const Moby* crate) {
  // Of the bits in 0x2F, the lowest must be set and the others clear.
  if (!crate || (crate->flags & 0x2F) != 1) return 0;
  const CrateState* c = CrateShared_State(crate);
  return c && !(c->state & (CRATE_REMOVED | CRATE_RELEASED));
}

// Crates carried by a falling one below them count as falling too.
int32_t CrateShared_IsFalling(Moby* crate) {
  const CrateState* c = CrateShared_State(crate);
  return c && (c->state & (CRATE_FALLING | CRATE_CARRIED)) ? 1 : 0;
}

Moby* CrateShared_FindCrateBelow(const VEC3* probe, float reach, float* distance) {
  if (!DynaGrid.built || !DynaGrid.candidates) return nullptr;
  // The box has no width, only a line down from the probe. It is CRATE_REACH long whatever the
  // reach, so a larger reach finds nothing further.
  const VEC3 lo{probe->x, probe->y - CRATE_REACH, probe->z};
  float best = reach;
  Moby* found = nullptr;
  for (int g = 0; g < 2; ++g) {
    const uint32_t n = GRID_QueryBox(DynaGrid.candidates, DynaGrid.candidateCapacity, &DynaGrid.grids[g], &lo, probe,
                                     0x7FFF, CRATE_GRID_FLAGS);
    for (uint32_t i = 0; i < n; ++i) {
      const GridHandle* h = DynaGrid.candidates[i];
      if (h->kind != OBJ_KIND_MOBY) continue;
      const Moby* m = static_cast<const Moby*>(h->owner);
      if (!m || !InSomeGroup(m) || !CrateShared_IsLive(m)) continue;
      float t;
      // Each hit shortens the ray for the next candidate, across both grids, so the nearest crate
      // is left at the end.
      if (RayToBody(m, probe, best, &t) && t < best) {
        best = t;
        found = const_cast<Moby*>(m);
      }
    }
  }
  if (found) *distance = best;
  return found;
}

int32_t CrateShared_GetBounds(VEC3* a, VEC3* b, Moby* crate) {
  const VEC3 o = Origin(crate), u = Axis(crate, 1);
  *a = *b = VEC3{o.x - 0.5f * u.x, o.y - 0.5f * u.y, o.z - 0.5f * u.z};
  return 1;
}

void CrateShared_SetColour(CrateGroup*, Moby* crate, uint32_t colour) {
  CrateState* c = CrateShared_State(crate);
  // The top byte is the instance index and must stay: 0x05909090 given 0xFF102030 becomes
  // 0x05102030. RemoveMoby relies on it to find an entry's owner.
  if (c && c->entry) c->entry->colour = (c->entry->colour & 0xFF000000u) | (colour & 0x00FFFFFFu);
}

void CrateShared_ResetColour(CrateGroup* group, Moby* crate) { CrateShared_SetColour(group, crate, group->ambient); }

// ---- Falling ---------------------------------------------------------------------------------

Moby* CrateShared_CheckFall(Moby* crate) {
  CrateState& c = St(crate);
  const bool wasFalling = c.state & CRATE_FALLING;
  c.state &= uint8_t(~(CRATE_FALLING | CRATE_SUPPORT_CRATE));
  float dy;
  Moby* below = FindSupport(crate, &dy);
  // A positive dy also starts a fall; the first step then lifts the crate to its support.
  if (dy != 0.0f) {
    c.state |= CRATE_FALLING;
    if (below) {
      // This bit tells which member of the support union is valid: the crate when set, the height
      // when clear.
      c.state |= CRATE_SUPPORT_CRATE;
      c.support.crate = below;
    } else {
      c.support.height = crate->matrix.m[13] + dy;
    }
  }
  // Only a new fall is linked and starts from speed 0. Linking a crate that is already on the list
  // would corrupt the chain.
  if (!wasFalling && (c.state & CRATE_FALLING)) {
    c.link = s.falling;
    s.falling = crate;
    c.fallSpeed = 0.0f;
  }
  return below;
}

void CrateShared_UpdateFalling() {
  Moby** p = &s.falling;
  while (*p) {
    Moby* crate = *p;
    FallStep(crate);
    // A landed crate is unlinked through p, which then already points at the next one, so p moves
    // on only past a crate still falling.
    if (!(St(crate).state & CRATE_FALLING)) {
      *p = St(crate).link;
      St(crate).link = nullptr;
    } else {
      p = &St(crate).link;
    }
  }
}

void CrateShared_Animate(CrateGroup* group) {
  // Flushing first lets crates that just lost their support join the falling list before it is
  // stepped.
  CrateShared_FlushRemoved(group);
  // The falling list covers all groups, so it is stepped for the head group only; otherwise each
  // group would advance it again.
  if (group == s.groups) CrateShared_UpdateFalling();
}

// ---- Removal and the break effect ------------------------------------------------------------

void CrateShared_RemoveMoby(CrateGroup* group, Moby* crate) {
  CrateState* c = CrateShared_State(crate);
  if (!c) return;
  // Not batched, or removed before. A crate still queued keeps its grid slot until the flush.
  if (!c->entry) {
    if (!(c->state & CRATE_REMOVED)) RemoveGrid(crate);
    return;
  }
  CrateFormBatch& batch = group->batches[crate->form];
  CrateBatchEntry* last = &batch.entries[batch.count - 1];
  // The last entry fills the hole to keep the batch dense: removing entry 0 of three copies entry
  // 2 into it and leaves two. The moved entry's owner must then be pointed at its new place.
  if (last != c->entry) {
    *c->entry = *last;
    const uint32_t index = last->colour >> 24;
    if (index < group->type->instanceCount) St(&group->type->instances[index]).entry = c->entry;
  }
  --batch.count;
  if (c->state & CRATE_FALLING) {
    // Must come before the link is reused for the removed list, or the falling list would run on
    // into removed crates.
    Unfall(crate);
    c->state &= uint8_t(~(CRATE_FALLING | CRATE_SUPPORT_CRATE));
  }
  c->entry = nullptr;
  OrGridFlags(crate, CRATE_GRID_REMOVED, true);
  c->state |= CRATE_REMOVED;
  c->link = group->removed;
  group->removed = crate;
}

void CrateShared_FlushRemoved(CrateGroup* group) {
  Moby* m = group->removed;
  group->removed = nullptr;
  while (m) {
    // Read before the link is cleared, or the rest of the queue would be lost.
    Moby* next = St(m).link;
    St(m).link = nullptr;
    ReleaseRemoved(m);
    m = next;
  }
}

void CrateShared_Break(Moby* crate) {
  const VEC3 o = Origin(crate);
  if (s.breakSound) SND_PlayAt(s.breakSound, &o, nullptr, 0.0f);
  VEC3 h{1.0f, 0.0f, 0.0f};
  // The splinters are thrown along a level direction taken from the camera, or along x when there
  // is none.
  if (const MATRIX4* cam = CAM_GetViewCamera()) h = {cam->m[0], 0.0f, cam->m[2]};
  const VEC3 r = Axis(crate, 0), u = Axis(crate, 1), f = Axis(crate, 2);
  auto sign = [] { return (std::rand() & 1) ? -1.0f : 1.0f; };
  for (float i = 0.0f; i < 2.0f; i += 1.0f) {
    const float k = Fraction() * 0.06f;
    VEC3 v{h.x * k, h.y * k, h.z * k};
    v.y = Fraction() * 0.02f;
    // One statement per draw: the draws keep their order.
    float a = Fraction() * 0.4f;
    a *= sign();
    // Splinters start 0.3 to 0.7 up the crate and at most 0.4 to either side, so inside its body.
    const float b = 0.3f + Fraction() * 0.4f;
    float c = Fraction() * 0.4f;
    c *= sign();
    const VEC3 p{o.x + r.x * a + u.x * b + f.x * c, o.y + r.y * a + u.y * b + f.y * c,
                 o.z + r.z * a + u.z * b + f.z * c};
    if (std::rand() & 1) {
      v.x = -v.x;
      v.z = -v.z;
    }
    VEC3 w;
    MTX_TransformVec(&w, &crate->matrix, &v);
    (void)std::rand();
    CrateFx_SpawnB(s.debrisB, &s_DebrisB, &p, &w, 1, 0.0f, 0.0f);
  }
  const VEC3 centre{o.x, o.y + 0.5f, o.z};
  CrateFx_Spawn(s.debrisA, &s_DebrisA, &centre, 1, 0.0f, 0.0f);
}
