/*
 * Moves a door between the two points of its path, closed at point 0 and open at point 1. Init
 * checks the links and turns an init state into a running one; each Update then runs one state: a
 * lock waits for its condition, OPENING and CLOSING step the progress in unk70, and OPEN and
 * CLOSED decide when to move again. Each move relinks the door's node in the enemy grid, while
 * hiding or destroying the door takes it out. Along the way draw groups are forced off to suit the
 * door's position and the hero's side.
 */
#include "MOBYS/Lvl06Door/Lvl06Door.h"

#include "CORE/draw_groups.h"
#include "CORE/hero_target.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/GrindrailLock/GrindrailLock.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"

// Each record ties a form to its moving sound. 0xFFFFFFFF in the second column means no sound, and
// the last column is filled by Lvl06Door_TypeLoad.
Lvl06Door_Data Lvl06Door_Table[LVL06DOOR_DATA_COUNT] = {
    {0x0AB3B4EE, 0x7DD7153D, nullptr}, {0x93BAE554, 0x7DD7153D, nullptr}, {0xE4BDD5C2, 0x7DD7153D, nullptr},
    {0x312F6788, 0x7DD7153D, nullptr}, {0x4E32B174, 0x4DF11944, nullptr}, {0x512A34E0, 0xFFFFFFFF, nullptr},
    {0xDFEB1753, 0xFFFFFFFF, nullptr},
};

namespace {

constexpr const char* kPath = "MOBYS/Lvl06Door/Lvl06Door";
const float kNoShares[11] = {};

Lvl06DoorPvars* Pv(Moby* m) { return static_cast<Lvl06DoorPvars*>(m->pvars); }
const BogCurve* Path(Moby* m) { return static_cast<const BogCurve*>(Pv(m)->path); }
float& Progress(Moby* m) { return m->unk70; }

void Refuse(Moby* m, const char* format) {
  ERR_SetContext(ERR_WARNING, "Lvl06Door_Init", kPath, __LINE__, "");
  ERR_Report(format, BOG_SignatureName(m->uid));
}

// Dereferences the moby without a test: Init refuses the unlock-moby state when that link is
// missing, so the caller has one.
bool Gone(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) || !(m->flags & MOBY_FLAG_ACTIVE); }

// Unlinks before linking, so the node is entered anew for the door's present position. The node
// has to be initialised before the first call.
void Relink(Moby* m) {
  GridNode* node = &Lvl06Door_State(m)->node;
  ENEMYGRID_Unlink(node);
  ENEMYGRID_Link(node, m, 0x10);
}

void PlaceAt(Moby* m, const VEC4& p) {
  m->matrix.m[12] = p.x;
  m->matrix.m[13] = p.y;
  m->matrix.m[14] = p.z;
}

// Smooth start and stop, with Ease(1 - t) equal to 1 - Ease(t). Reverse depends on that symmetry
// to turn the door round without a jump.
float Ease(float t) { return 3 * t * t - 2 * t * t * t; }

// Opening runs from point 0 to point 1, closing back.
void Move(Moby* m, bool opening) {
  const VEC4* pts = Path(m)->points;
  const VEC4& a = pts[opening ? 0 : 1];
  const VEC4& b = pts[opening ? 1 : 0];
  const float s = Ease(Progress(m));
  const float t = Progress(m);
  // Each coordinate is exact at the ends, so a finished movement lands on its point.
  auto at = [&](float from, float to) { return t <= 0.0001f ? from : t >= 0.999f ? to : from + (to - from) * s; };
  m->matrix.m[12] = at(a.x, b.x);
  m->matrix.m[13] = at(a.y, b.y);
  m->matrix.m[14] = at(a.z, b.z);
  Relink(m);
}

// Lands a finished movement on its end point.
void Finish(Moby* m, bool opening) {
  // Move reads the progress itself, so it is set to 1 for the call and then put back.
  const float t = Progress(m);
  Progress(m) = 1.0f;
  Move(m, opening);
  Progress(m) = t;
}

void Go(Moby* m, uint8_t state, float progress) {
  m->state = state;
  Progress(m) = progress;
}
// A door 0.3 into closing has covered 0.216 of the way; opening from 0.7 starts at 0.784 from the
// closed end, which is the same spot. A progress slightly over 1 gives a negative start, which
// Move treats as the start point.
void Reverse(Moby* m, uint8_t state) { Go(m, state, 1.0f - Progress(m)); }

// Clearing the handle is what lets StartSound play again on the next movement.
void StopSound(Moby* m) {
  Lvl06DoorState* s = Lvl06Door_State(m);
  if (s->sound) MOBY_StopSound(s->sound);
  s->sound = nullptr;
}
// Called on each moving update, so a handle that is already set ends it early and the sound is not
// started twice. A form without a sound stays silent.
void StartSound(Moby* m) {
  Lvl06DoorState* s = Lvl06Door_State(m);
  GDE_Sound* sound = Pv(m)->pData ? Pv(m)->pData->resolved : nullptr;
  if (!sound || s->sound) return;
  MOBY_PlaySound(m, sound, &s->sound, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
}

// 255 marks an empty slot; 0 is a group number like the others.
void ForceOff(const uint8_t groups[8]) {
  for (int i = 0; i < 8; ++i)
    if (groups[i] != 255) LEVEL_ForceDrawGroup(groups[i], 0);
}

// Projects the hero's offset from the door onto the third axis of its matrix, so the sign tells
// which side the hero is on. Exactly 0 counts as side 0 in HeroSide and as outside in
// HideClosedGroups.
float HeroDot(Moby* m) {
  const VEC3 h = HERO_GetPoint();
  return (h.x - m->matrix.m[12]) * m->matrix.m[8] + (h.y - m->matrix.m[13]) * m->matrix.m[9] +
         (h.z - m->matrix.m[14]) * m->matrix.m[10];
}
uint8_t HeroSide(Moby* m) { return HeroDot(m) > 0 ? 1 : 0; }

void HideClosedGroups(Moby* m) {
  Lvl06DoorPvars* p = Pv(m);
  // With an update area set, groups are left alone while the camera is outside it; without a
  // camera position the test is skipped and they are forced off.
  if (p->updateArea) {
    if (const VEC3* camera = LEVEL_GetCameraPosition())
      if (!TRIGGER_IsPointInside(p->updateArea, camera)) return;
  }
  ForceOff(HeroDot(m) < 0 ? p->inClosedOffGroups : p->outClosedOffGroups);
}

// An unset volume counts as the hero being outside, so callers can pass optional links.
bool HeroIn(const TriggerVolume* v) { return v && HERO_IsInsideTrigger(v); }

// Expects a volume, unlike HeroIn; without a follow camera the answer is false.
bool CameraIn(const TriggerVolume* v) {
  const FollowCamera* cam = CAM_GetFollowState();
  if (!cam) return false;
  const VEC3 p{cam->camera.m[12], cam->camera.m[13], cam->camera.m[14]};
  return TRIGGER_IsPointInside(v, &p) != 0;
}

// Remembers the hero's side at the moment of unlocking, so UpdateOpen can hold the door open until
// the hero has gone through.
void Unlocked(Moby* m) {
  Go(m, L6DOOR_OPENING, 0.0f);
  m->unk46 = 1;
  Lvl06Door_State(m)->side = HeroSide(m);
}

// The order sets the priority: a stay-open door listens to its unlock trigger alone, then an
// encounter closes the door at once, then an unlocked door waits for the hero to cross, and last
// comes the activate volume.
void UpdateOpen(Moby* m) {
  Lvl06DoorPvars* p = Pv(m);
  ForceOff(p->openOffGroups);
  if (p->stayOpen) {
    if (HeroIn(p->unlockTrigger)) {
      Reverse(m, L6DOOR_CLOSING);
      p->stayOpen = 0;
    }
    return;
  }
  if (p->bInEncounter) {
    Reverse(m, L6DOOR_CLOSING);
    return;
  }
  if (m->unk46 == 1) {
    if (HeroSide(m) == Lvl06Door_State(m)->side) return;
    m->unk46 = 0;
  }
  // Without an activate volume the door stays open from here on; with one, it does not close while
  // the camera is inside.
  if (!p->activate || CameraIn(p->activate)) return;
  const bool inside = HERO_IsInsideTrigger(p->activate) != 0;
  // An ordinary door closes once the hero is outside the volume, a trap door once the hero is
  // inside.
  if (inside != (p->bTrapDoor != 0)) return;
  Reverse(m, L6DOOR_CLOSING);
  // The hero is still inside at this point, so with the volume left in place the CLOSING state
  // would turn the door round on the next update.
  if (p->bTrapDoor) p->activate = nullptr;
  StopSound(m);
}

}  // namespace

const MobyClass Lvl06Door_Class = {
    "Lvl06Door", Lvl06Door_Init, Lvl06Door_Destroy, Lvl06Door_Update, nullptr,
    "MobyLink controller; TriggerLink activate; TriggerLink updateArea; CurveLink path; f32 moveTime; f32 progInc; "
    "const Lvl06Door_Data *pData; u32 drawDist; Toggle bTrapDoor; u8 openOffGroups[8]; u8 outClosedOffGroups[8]; u8 "
    "inClosedOffGroups[8]; Toggle hasOpened; Toggle stayOpen; Toggle bInEncounter; MobyLink enemyWave; MobyLink "
    "level10UnlockMoby; TriggerLink encounterLock; MobyLink grindrailLock; TriggerLink unlockTrigger; MobyLink "
    "specialOpenMobies; TriggerLink specialOpenTrigger; u32 pad[2];",
    sizeof(Lvl06DoorPvars), sizeof(Lvl06DoorState), nullptr, nullptr, nullptr, nullptr, Lvl06Door_TypeLoad,
    kNoShares, kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

Lvl06DoorState* Lvl06Door_State(Moby* m) { return static_cast<Lvl06DoorState*>(m->privateData); }

void Lvl06Door_TypeLoad(MobyType*) {
  // Runs over the whole table, so records of forms this level may not use are resolved too.
  for (Lvl06Door_Data& d : Lvl06Door_Table) d.resolved = d.sound == 0xFFFFFFFFu ? nullptr : LOADER_FixupSound(d.sound);
}

int32_t Lvl06Door_Init(Moby* m) {
  // Returns before any link is touched, and without a report.
  if (m->flags & LVL06DOOR_NOT_CREATED) return -1;
  Lvl06DoorPvars* p = Pv(m);
  // Also keeps the later lookup in kRun within its five entries.
  if (m->state > L6DOOR_INIT_GRINDRAIL) {
    Refuse(m, "Lvl06Door \"%s\" did not have a valid init state. Must be one of the \"L6DOOR_INIT_\" states.");
    return MOBY_INIT_FAILED;
  }
  MOBY_FixMobyLink(&p->controller);
  MOBY_FixTriggerLink(&p->activate);
  MOBY_FixTriggerLink(&p->updateArea);
  MOBY_FixTriggerLink(&p->encounterLock);
  MOBY_FixTriggerLink(&p->unlockTrigger);
  MOBY_FixMobyLink(&p->specialOpenMobies);
  MOBY_FixTriggerLink(&p->specialOpenTrigger);
  MOBY_FixCurveLink(&p->path);
  if (!p->path) {
    Refuse(m, "Failed to create \"%s\", this moby has no path curve");
    return MOBY_INIT_FAILED;
  }
  // Move reads points 0 and 1 and no others.
  if (Path(m)->pointCount != 2) {
    Refuse(m, "Failed to create \"%s\", this moby has too many points in it's path (Expected 2)");
    return MOBY_INIT_FAILED;
  }
  MOBY_FixMobyLink(&p->enemyWave);
  MOBY_FixMobyLink(&p->level10UnlockMoby);
  MOBY_FixMobyLink(&p->grindrailLock);
  // The lock's own record is read: a moby of another type is no lock.
  p->grindrailLock = MOBY_LinkedAs(p->grindrailLock, &GrindrailLock_Class);
  if (m->state == L6DOOR_INIT_UNLOCK_MOBY && !p->level10UnlockMoby) {
    Refuse(m, "Failed to create \"%s\" because the unlock moby is missing");
    return MOBY_INIT_FAILED;
  }
  if (m->state == L6DOOR_INIT_GRINDRAIL && !p->grindrailLock) {
    Refuse(m, "Failed to create \"%s\" because the grindrail lock missing");
    return MOBY_INIT_FAILED;
  }
  // The form's record comes from the table alone: a value the level data left there is no record.
  p->pData = nullptr;
  const MobyForm* form = MOBY_GetForm(m);
  for (const Lvl06Door_Data& d : Lvl06Door_Table)
    if (form && d.form == form->name) p->pData = &d;
  if (!p->pData) {
    Refuse(m, "Failed to create \"%s\", this moby is not a registered type.");
    return MOBY_INIT_FAILED;
  }
  // Indexed by the init state, so the entries have to stay in the order of the L6DOOR_INIT_
  // values.
  static const uint8_t kRun[] = {L6DOOR_OPEN, L6DOOR_CLOSED, L6DOOR_LOCKED_CONTROLLER, L6DOOR_LOCKED_UNLOCK_MOBY,
                                 L6DOOR_LOCKED_GRINDRAIL};
  const bool open = m->state == L6DOOR_INIT_OPEN;
  // Counts as opened from the start when placed open, which keeps a trap door shut after its first
  // closing.
  p->hasOpened = open ? 1 : 0;
  PlaceAt(m, Path(m)->points[open ? 1 : 0]);
  m->state = kRun[m->state];
  // A door at rest has progress 1, so a Reverse from open starts closing at 0.
  Progress(m) = 1.0f;
  // The share of the way per update at 30 updates a second: a moveTime of 2 gives 1/60, so the
  // door takes about 60 updates.
  p->progInc = (1.0f / p->moveTime) * (1.0f / 30.0f);
  m->drawDistance = 64;
  m->updateDistance = p->updateArea ? 255 : 64;
  m->unk46 = 0;
  m->flags |= 0x400;
  // The wave takes the door only once it is sure to exist, so no released wave reaches a refused one.
  if (p->enemyWave) {
    EnemyWave_AddMoby(p->enemyWave, m, Lvl06Door_OnWaveDone);
    m->flags &= ~MOBY_FLAG_HIDDEN;
  }
  Lvl06DoorState* s = Lvl06Door_State(m);
  // Comes before Relink, which begins by unlinking this node.
  ENEMYGRID_InitNode(&s->node, m);
  s->sound = nullptr;
  Relink(m);
  return MOBY_INIT_CREATED;
}

void Lvl06Door_Destroy(Moby* m) {
  // A door without a private block has no node to take out.
  if (Lvl06DoorState* s = Lvl06Door_State(m)) ENEMYGRID_Unlink(&s->node);
}

// Takes the door out of the enemy grid as well as out of sight; Lvl06Door_Show undoes both. A null
// door is ignored by either.
void Lvl06Door_Hide(Moby* m) {
  if (!m) return;
  m->flags |= MOBY_FLAG_HIDDEN;
  ENEMYGRID_Unlink(&Lvl06Door_State(m)->node);
}

void Lvl06Door_Show(Moby* m) {
  if (!m) return;
  m->flags &= ~MOBY_FLAG_HIDDEN;
  Relink(m);
}

// Starts from point 0 whatever the door was doing, where Reverse would carry on from its present
// position.
void Lvl06Door_OnWaveDone(Moby* m) { Go(m, L6DOOR_OPENING, 0.0f); }

// One member inside the trigger is enough. With a group state of 3 and a count of 5, the first
// three slots are looked at; null slots are passed over.
bool Lvl06Door_SpecialOpen(Moby* m) {
  Lvl06DoorPvars* p = Pv(m);
  // The list is a group's members, as many as are gone so far, never more than it holds.
  Moby* group = MOBY_LinkedAs(p->specialOpenMobies, &MobyGroup_Class);
  if (!group || !p->specialOpenTrigger) return false;
  const MobyGroupPvars* g = static_cast<const MobyGroupPvars*>(group->pvars);
  const uint32_t n = group->state < g->count ? group->state : g->count;
  for (uint32_t i = 0; i < n && i < 8; ++i) {
    const Moby* member = g->mobysToCheck[i];
    if (!member) continue;
    const VEC3 at{member->matrix.m[12], member->matrix.m[13], member->matrix.m[14]};
    if (TRIGGER_IsPointInside(p->specialOpenTrigger, &at)) return true;
  }
  return false;
}

void Lvl06Door_Update(Moby* m, float) {
  Lvl06DoorPvars* p = Pv(m);
  // Tested in every state and kept once set, so the hero may leave the volume again without ending
  // the encounter.
  if (HeroIn(p->encounterLock)) p->bInEncounter = 1;
  switch (m->state) {
    case L6DOOR_OPENING:
      ForceOff(p->openOffGroups);
      p->hasOpened = 1;
      // Moves first and steps after, so the first update of an opening from 0 still draws the door
      // at its start.
      if (Progress(m) < 1.0f) {
        Move(m, true);
        Progress(m) += p->progInc;
        StartSound(m);
      } else {
        // Each frame moves to the progress before its step, so the last one stopped a step short.
        Finish(m, true);
        StopSound(m);
        m->state = L6DOOR_OPEN;
      }
      break;
    case L6DOOR_OPEN:
      UpdateOpen(m);
      break;
    case L6DOOR_CLOSING:
      ForceOff(p->openOffGroups);
      Move(m, false);
      Progress(m) += p->progInc;
      // Tested before the ways to reopen, so a door that has arrived becomes CLOSED even with the
      // hero in the volume; the next update opens it from there.
      if (Progress(m) > 1.0f) {
        Finish(m, false);
        StopSound(m);
        m->state = L6DOOR_CLOSED;
      } else if (Lvl06Door_SpecialOpen(m) || (HeroIn(p->activate) && !p->bInEncounter)) {
        StopSound(m);
        Reverse(m, L6DOOR_OPENING);
      } else {
        StartSound(m);
      }
      break;
    case L6DOOR_CLOSED:
      HideClosedGroups(m);
      // The encounter comes first and locks even a trap door. A trap door that has been open
      // before stays shut; otherwise the hero in the volume or a special opening starts the door
      // from 0.
      if (p->bInEncounter) m->state = L6DOOR_LOCKED_ENCOUNTER;
      else if (p->bTrapDoor && p->hasOpened) break;
      else if (HeroIn(p->activate) || Lvl06Door_SpecialOpen(m)) Go(m, L6DOOR_OPENING, 0.0f);
      break;
    case L6DOOR_LOCKED_CONTROLLER: {
      HideClosedGroups(m);
      // Member slots are read through the controller's private block: another type locks for good.
      Moby* controller = EnemyController_Resolve(p->controller);
      // Without a usable controller the unlock trigger is the one way to open.
      if ((controller && EnemyController_MemberCount(controller) == 0) || HeroIn(p->unlockTrigger))
        Go(m, L6DOOR_OPENING, 0.0f);
      break;
    }
    case L6DOOR_LOCKED_ENCOUNTER: {
      HideClosedGroups(m);
      Moby* c = p->controller;
      // No controller means nothing can end the encounter here, so the door stays locked.
      if (!c) break;
      const bool empty = EnemyController_Resolve(c) && EnemyController_MemberCount(c) == 0;
      // A controller that is no longer active releases the door too, and that is the one release
      // for a moby of another type.
      if (empty || !(c->flags & MOBY_FLAG_ACTIVE)) {
        Go(m, L6DOOR_OPENING, 0.0f);
        // Dropped together with the mark: the test at the top of Update would otherwise set it
        // again as soon as the hero stood in the volume.
        p->encounterLock = nullptr;
        p->bInEncounter = 0;
      }
      break;
    }
    case L6DOOR_LOCKED_UNLOCK_MOBY:
      HideClosedGroups(m);
      // Goes through Unlocked rather than Go, so the door also waits for the hero to cross before
      // it may close.
      if (Gone(p->level10UnlockMoby)) Unlocked(m);
      break;
    case L6DOOR_LOCKED_GRINDRAIL:
      HideClosedGroups(m);
      // The link is set here, because Init refuses this state without a lock of the right type.
      if (!GrindrailLock_IsLocked(p->grindrailLock)) Unlocked(m);
      break;
    default:
      break;
  }
}
