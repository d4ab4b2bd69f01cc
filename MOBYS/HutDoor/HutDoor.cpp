/*
 * Slides a door along a fixed direction while something it watches for is near, and back again
 * when nothing is. HutDoor_FindParams picks the parameter row from the moby's form, and
 * HutDoor_Init relies on that index to work out the slide direction once. Each HutDoor_Update asks
 * Near for a yes or no, turns it into a state change with its sound, then moves the matrix by a
 * sprung step. The private state holds the distance travelled, which ties the matrix to the closed
 * position, and the door's grid slot, refreshed after each move.
 */
#include "MOBYS/HutDoor/HutDoor.h"

#include <cmath>

#include "CORE/DynaGrid.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

// Rows are found by form name, so their order is free except for row 0, which also serves forms
// that have no row.
const HutDoorParams HutDoor_Params[HUTDOOR_PARAM_COUNT] = {
    {0x2C631A5D, {0, 1, 0}, 2.5f, 1.0f / 6.0f, 0, 0},
    {0x04B2544E, {0, -1, 0}, 1.6f, 1.0f / 6.0f, 0, 0},
    {0x20466A8E, {0, 1, 0}, 2.2f, 1.0f / 6.0f, 0, 0},
    {0x502C9E01, {0, 1, 0}, 1.0f, 10.0f / 3.0f, 0, 0},
    {0x4E32B174, {0, -1, 0}, 8.0f, 5.0f / 3.0f, 0x21CA866E, 0x21CA866E},
    {0xA69718E6, {0, -1, 0}, 8.0f, 0.5f, 0xBA9DDBAF, 0x3AE5EACD},
    {0xDFEB1753, {-1.5f, 0, 0}, 2.4f, 0.25f, 0, 0},
    {0x727E4529, {0, 1, 0}, 2.5f, 0.25f, 0, 0},
    {0xEB771493, {0, 1, 0}, 2.5f, 0.25f, 0, 0},
    {0x9E2E809C, {0, 1, 0}, 6.0f, 5.0f / 3.0f, 0, 0},
    {0xBDC52C84, {0, -1, 0}, 8.0f, 5.0f / 3.0f, 0x21CA866E, 0x21CA866E},
};

namespace {

constexpr const char* kPath = "MOBYS/HutDoor/HutDoor";
constexpr float kNoRadius = 0.00001f;
// Shared by all doors and indexed like HutDoor_Params; null where the row names no sound, which
// PlayAtDoor skips.
GDE_Sound* s_sounds[HUTDOOR_PARAM_COUNT][2];  // open, close; resolved at type load
const float kNoShares[11] = {};

HutDoorPvars* Pv(Moby* m) { return static_cast<HutDoorPvars*>(m->pvars); }
void Nothing(Moby*) {}

// A dying or inactive moby counts as gone, so its last position cannot hold the door open.
bool Gone(const Moby* m) { return (m->flags & 0x8) || (m->flags & MOBY_FLAG_DYING) || !(m->flags & MOBY_FLAG_ACTIVE); }

// Tests only the moby's origin: a large body reaching into the volume does not count until its
// origin is inside.
bool InTrigger(const Moby* m, const TriggerVolume* trigger) {
  const VEC3 p{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
  return TRIGGER_IsPointInside(trigger, &p) != 0;
}

void RemoveSlot(HutDoorState* s) {
  if (s->grid.index == GRID_NO_SLOT) return;
  Grid* grid = &DynaGrid.grids[s->grid.grid & 1];
  if (grid->entries) GRID_Remove(grid, s->grid.index);
  s->grid.index = GRID_NO_SLOT;
}

void UpdateSlot(Moby* m) {
  HutDoorState* s = HutDoor_State(m);
  if (!DynaGrid.built) return;
  VEC3 lo, hi;
  const bool box = MOBY_GetBounds(&lo, &hi, m) != 0;
  // Removed even when there is no box, so the grid never keeps the door at an outdated place.
  RemoveSlot(s);
  if (!box) return;
  s->grid.grid = DYNAGRID_GridFor(&lo, &hi);
  GRID_InsertBox(&DynaGrid.grids[s->grid.grid], &s->grid, &lo, &hi, ENEMYGRID_Flags(m, 0x2000));
}

void PlayAtDoor(Moby* m, GDE_Sound* sound) {
  if (sound)
    MOBY_PlaySound(m, sound, nullptr, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
}

// The direction is not normalised: with one of length 1.5, a distance of 2 moves the door 3 units.
void Move(Moby* m, float distance) {
  const VEC3& d = HutDoor_State(m)->direction;
  m->matrix.m[12] += d.x * distance;
  m->matrix.m[13] += d.y * distance;
  m->matrix.m[14] += d.z * distance;
}

// The sources are tried in turn until one says yes: the sphere around the door, which ignores the
// trigger, then the controller's members, then the door's own list.
bool Near(Moby* m) {
  HutDoorPvars* p = Pv(m);
  HutDoorState* s = HutDoor_State(m);
  bool near = false;
  if (std::fabs(p->radius) > kNoRadius) {
    const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    near = COLL_FindNearestMobyInSphere(&at, 0xA9, 0x81, 2, p->radius) != nullptr;
  }
  if (EnemyControllerState* c = EnemyController_State(p->enemyController)) {
    // Members are read afresh on each call, so slots the controller fills later count too. Empty
    // or gone ones are skipped, not cleared.
    for (uint32_t i = 0; !near && i < ENEMYCTL_SLOTS; ++i) {
      const Moby* member = c->members[i].moby;
      if (member && !Gone(member)) near = InTrigger(member, p->trigger);
    }
  }
  for (uint32_t i = 0; !near && i < s->count; ++i) {
    if (Gone(p->mobysToCheck[i])) {
      --s->count;
      if (i == s->count) break;
      p->mobysToCheck[i] = p->mobysToCheck[s->count];
    }
    near = InTrigger(p->mobysToCheck[i], p->trigger);
  }
  return near;
}

}  // namespace

const MobyClass HutDoor_Class = {
    "HutDoor", HutDoor_Init, Nothing, HutDoor_Update, nullptr,
    "MobyLink mobysToCheck[ 10 ]; TriggerLink trigger; MobyLink enemyController; f32 radius; u32 pad[3];",
    sizeof(HutDoorPvars), sizeof(HutDoorState), HutDoor_GetBounds, HutDoor_FindParams, nullptr, nullptr,
    HutDoor_TypeLoad, kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

HutDoorState* HutDoor_State(Moby* m) { return static_cast<HutDoorState*>(m->privateData); }

// Leaves HUTDOOR_NO_PARAMS when there is no form or no matching row; HutDoor_Init then warns and
// settles on row 0.
void HutDoor_FindParams(Moby* m) {
  HutDoorState* s = HutDoor_State(m);
  const MobyForm* form = MOBY_GetForm(m);
  s->paramsIndex = HUTDOOR_NO_PARAMS;
  for (uint8_t i = 0; form && i < HUTDOOR_PARAM_COUNT; ++i)
    if (HutDoor_Params[i].form == form->name) {
      s->paramsIndex = i;
      break;
    }
}

void HutDoor_TypeLoad(MobyType*) {
  for (uint32_t i = 0; i < HUTDOOR_PARAM_COUNT; ++i) {
    const HutDoorParams& e = HutDoor_Params[i];
    s_sounds[i][0] = e.openSound ? LOADER_FixupSound(e.openSound) : nullptr;
    s_sounds[i][1] = e.closeSound ? LOADER_FixupSound(e.closeSound) : nullptr;
  }
}

int32_t HutDoor_GetBounds(VEC3* min, VEC3* max, Moby* m) {
  VEC3 c;
  if (!MOBY_GetBoundsCenter(&c, m)) return 0;
  *min = *max = c;
  const HutDoorState* s = HutDoor_State(m);
  const float travel = HutDoor_Params[s->paramsIndex < HUTDOOR_PARAM_COUNT ? s->paramsIndex : 0].travel;
  if (travel > 0) max->y += travel;
  else min->y += travel;
  *min = V3Sub(*min, V3(1, 1, 1));
  *max = V3Add(*max, V3(1, 1, 1));
  return 1;
}

int32_t HutDoor_Init(Moby* m) {
  HutDoorPvars* p = Pv(m);
  HutDoorState* s = HutDoor_State(m);
  s->travelled = s->step = s->rate = 0;
  s->count = 0;
  // Stops at the first empty link: with A, empty, B the count is 1 and B is not watched.
  while (s->count < 10) {
    MOBY_FixMobyLink(&p->mobysToCheck[s->count]);
    if (!p->mobysToCheck[s->count]) break;
    ++s->count;
  }
  // The controller's member slots are read through its private block: another type is none.
  MOBY_FixMobyLink(&p->enemyController);
  p->enemyController = EnemyController_Resolve(p->enemyController);
  if (s->count == 0 && !p->enemyController && std::fabs(p->radius) <= kNoRadius) {
    ERR_SetContext(ERR_FATAL, "HutDoor_Init", kPath, __LINE__, "");
    ERR_Report("HutDoor \"%s\" is not checking for any mobys.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  // Required even for a door that only uses its radius, because Near hands the trigger on without
  // a null test.
  MOBY_FixTriggerLink(&p->trigger);
  if (!p->trigger) {
    ERR_SetContext(ERR_FATAL, "HutDoor_Init", kPath, __LINE__, "");
    ERR_Report("HutDoor \"%s\" doesn't have a trigger.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  if (s->paramsIndex >= HUTDOOR_PARAM_COUNT) {
    ERR_SetContext(ERR_WARNING, "HutDoor_Init", kPath, __LINE__, "");
    ERR_Report("HutDoor \"%s\"'s form doesn't have an entry in the params array. Arbitrarily using params[0]",
               BOG_SignatureName(m->uid));
    s->paramsIndex = 0;
  }
  m->drawDistance = 64;
  // Worked out once; Move changes only the matrix's translation, so sliding does not alter it.
  MTX_TransformVec(&s->direction, &m->matrix, &HutDoor_Params[s->paramsIndex].direction);
  s->grid.kind = OBJ_KIND_MOBY;
  s->grid.owner = m;
  // Must be set before UpdateSlot, whose RemoveSlot would otherwise take a leftover index for a
  // live slot.
  s->grid.index = GRID_NO_SLOT;
  UpdateSlot(m);
  return MOBY_INIT_CREATED;
}

// Replaces the whole list with one moby; null empties it, leaving the radius and the controller to
// work the door.
void HutDoor_Watch(Moby* m, Moby* watched) {
  Pv(m)->mobysToCheck[0] = watched;
  HutDoor_State(m)->count = watched ? 1 : 0;
}

// The time step is ignored, so speeds are distances per call. A reversal midway keeps step and
// rate, so the spring carries on from the current motion.
void HutDoor_Update(Moby* m, float) {
  HutDoorState* s = HutDoor_State(m);
  const HutDoorParams& e = HutDoor_Params[s->paramsIndex < HUTDOOR_PARAM_COUNT ? s->paramsIndex : 0];
  const uint8_t sounds = s->paramsIndex < HUTDOOR_PARAM_COUNT ? s->paramsIndex : 0;
  const bool near = Near(m);
  if (near && (m->state == HUTDOOR_CLOSED || m->state == HUTDOOR_CLOSING)) {
    m->state = HUTDOOR_OPENING;
    PlayAtDoor(m, s_sounds[sounds][0]);
  } else if (!near && (m->state == HUTDOOR_OPEN || m->state == HUTDOOR_OPENING)) {
    m->state = HUTDOOR_CLOSING;
    PlayAtDoor(m, s_sounds[sounds][1]);
  }
  // Reads the state just set above, so the door starts moving in the same call that plays its
  // sound.
  if (m->state == HUTDOOR_OPENING) {
    MOTION_Spring2(&s->step, &s->rate, e.speed, 0.1f, 0.2f, 100000.0f);
    if (s->step < e.travel - s->travelled) {
      Move(m, s->step);
      s->travelled += s->step;
    } else {
      // Only the remainder is moved, to stop exactly at the end: travel 2.5, travelled 2.4 and
      // step 0.15 give a move of 0.1.
      Move(m, e.travel - s->travelled);
      s->travelled = e.travel;
      s->step = s->rate = 0;
      m->state = HUTDOOR_OPEN;
    }
    UpdateSlot(m);
  } else if (m->state == HUTDOOR_CLOSING) {
    MOTION_Spring2(&s->step, &s->rate, -e.speed, 0.1f, 0.2f, 100000.0f);
    // Closing steps are negative: travelled 0.1 with step -0.15 would pass the closed position, so
    // the door moves back just 0.1.
    if (s->step + s->travelled <= 0) {
      Move(m, -s->travelled);
      s->travelled = s->step = s->rate = 0;
      m->state = HUTDOOR_CLOSED;
    } else {
      Move(m, s->step);
      s->travelled += s->step;
    }
    UpdateSlot(m);
  }
}
