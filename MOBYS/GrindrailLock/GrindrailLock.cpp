/*
 * Runs one ride through a lock as a state machine stepped once per Update: idle, entering, riding,
 * leaving and back to idle. Idle saves the hero's matrix and Entering its health, and
 * GrindrailLock_ReturnHero later puts both back, so it relies on those two steps having run. The
 * ride also changes things outside the lock, namely the controller mask and the restart setting,
 * which ReturnHero sets again. The solved result is kept twice: in the state for the level in
 * play, and as a game flag bit that Init reads at level load.
 */
#include "MOBYS/GrindrailLock/GrindrailLock.h"

#include <algorithm>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/level_backup.h"
#include "ENGINE/controller.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/trigger.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/locdb.h"
#include "HUD/widgets.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"

namespace {

constexpr const char* kPath = "MOBYS/GrindrailLock/GrindrailLock";
constexpr float kExitFrames = 30.0f;
// 22: the timer starts at 30, so the fade is first asked for on the ninth call of Leaving.
constexpr float kFadeFrom = 30.0f - 8.0f;
constexpr float kInvulnerable = 2.0f;
constexpr uint32_t kFadeColour = 0xFFFFFF70;
constexpr int32_t kFadeRise = int32_t(20.000001f), kFadeFall = 32, kFadeHold = 2;
const float kNoShares[11] = {};

GrindrailLockPvars* Pv(Moby* m) { return static_cast<GrindrailLockPvars*>(m->pvars); }

// The result becomes 0 in Init, which refuses the moby. The name fills the %s; the value matters
// just to the text that also has a %i.
bool Refuse(Moby* m, int line, const char* text, int32_t value = 0) {
  ERR_SetContext(ERR_FATAL, "GrindrailLock_Init", kPath, line, "");
  ERR_Report(text, BOG_SignatureName(m->uid), value);
  return false;
}

// The hero's entry and exit point: one unit up in the lock's frame.
VEC3 AboveLock(Moby* m) {
  const VEC3 up{0, 1, 0};
  VEC3 at;
  MTX_TransformPoint(&at, &m->matrix, &up);
  return at;
}

// A missing area or a dying hero counts as outside, so a dying hero can neither start a ride nor
// finish one.
bool HeroIn(const TriggerVolume* area) {
  const VEC3 at{heroObject.matrix.m[12], heroObject.matrix.m[13], heroObject.matrix.m[14]};
  return area && TRIGGER_IsPointInside(area, &at) && !PLAYER_IsDying(&heroObject);
}

// The listed members of a MobyGroup: never more than it lists, whatever its state byte says.
void DestroyListed(Moby* group) {
  if (!group || !group->pvars) return;
  const auto* g = static_cast<const MobyGroupPvars*>(group->pvars);
  // The smallest limit wins: state 200 with count 2 gives 2 members, and 8 is the ceiling. Empty
  // entries are skipped.
  const uint32_t n = std::min<uint32_t>({group->state, g->count, 8u});
  for (uint32_t i = 0; i < n; ++i)
    if (Moby* member = g->mobysToCheck[i]) MOBY_DestroyMoby(member, 1);
}

void Idle(Moby* m, GrindrailLockState* s) {
  if (!HeroIn(Pv(m)->promptArea)) return;
  if (!WEAPON_IsOwned(GRINDLOCK_WEAPON, heroObject.playerSlot)) {
    HUD_ShowDialog(0, LOCDBAS_GetString(GRINDLOCK_TEXT_NO_WEAPON), nullptr, nullptr);
    return;
  }
  HUD_ShowPopup(0, LOCDBAS_GetString(GRINDLOCK_TEXT_PROMPT));
  if (!(CONTROLLER_GetLatchEdges(2) & GRINDLOCK_BUTTON)) return;
  const bool freeControl = PLAYER_IsFreeControl(&heroObject) != 0;
  // A press made in any other condition is ignored and stays unconsumed.
  if (!(heroObject.flags & 0x2) && !freeControl) return;
  if (freeControl) PLAYER_ExitFirstPerson(&heroObject, 0);
  // Saved before the hero is forced into the lock, because this matrix is where the ride's end
  // puts it back.
  s->heroMatrix = heroObject.matrix;
  const VEC3 at = AboveLock(m);
  PLAYER_ForceGrindLockState(&heroObject, &at);
  PLAYER_SetInvulnerableTime(&heroObject, kInvulnerable);
  PLAYER_NotifyRideObject(&heroObject);
  // Removes just this button from the latch, so that code reading it later doesn't act on the same
  // press.
  CONTROLLER_SetPressed(2, CONTROLLER_GetLatchEdges(2) & ~GRINDLOCK_BUTTON);
  s->state = GRINDLOCK_ENTERING;
}

void Entering(Moby* m, GrindrailLockState* s) {
  GrindrailLockPvars* p = Pv(m);
  // Renewed on each call, so the protection can't run out during the entry.
  PLAYER_SetInvulnerableTime(&heroObject, kInvulnerable);
  if (PLAYER_InGrindLock(&heroObject)) {
    s->state = GRINDLOCK_RIDING;
    DestroyListed(p->destroyMobys);
    LEVEL_SetResetGoneOnRestart(0);
    // The old health must be saved before the refill; in the other order ReturnHero would give
    // back the full value.
    s->heroHealth = heroObject.health;
    heroObject.health = heroObject.maxHealth;
    PLAYER_ReleaseGrindLock(&heroObject, p->matrixMoby);
  } else if (heroObject.state != 75 && heroObject.state != 76) {
    // States 75 and 76 are the entry still under way. Giving up here needs no restoring, since the
    // health and restart setting are still untouched.
    s->state = GRINDLOCK_IDLE;  // the entry was abandoned
  }
}

void Leaving(Moby* m, GrindrailLockState* s) {
  GRIND_CameraUpdate();
  if (s->exitTimer <= kFadeFrom) FADE_Start(kFadeColour, kFadeRise, kFadeFall, kFadeHold, 0);
  if (s->exitTimer <= 0) {
    GrindrailLock_ReturnHero(m);
    s->locked = 0;
    GS_SetFlagBit16(GRINDLOCK_FLAG, 1, Pv(m)->lockID);
    s->state = GRINDLOCK_IDLE;
  }
  // Counted down after the test for zero, so the hero returns on call 31: the first call sees 30
  // and the last sees 0.
  s->exitTimer -= 1.0f;
}

}  // namespace

const MobyClass GrindrailLock_Class = {
    "GrindrailLock", GrindrailLock_Init, GrindrailLock_Destroy, GrindrailLock_Update, nullptr,
    "TriggerLink promptArea; TriggerLink endArea; MobyLink matrixMoby; u32 lockID; MobyLink destroyMobys; u32 pad[ 3 ];",
    sizeof(GrindrailLockPvars), sizeof(GrindrailLockState), GrindrailLock_GetTargetPoint, nullptr, nullptr, nullptr,
    nullptr, kNoShares, kNoShares, 0x1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

GrindrailLockState* GrindrailLock_State(Moby* m) { return static_cast<GrindrailLockState*>(m->privateData); }

int32_t GrindrailLock_Init(Moby* m) {
  GrindrailLockPvars* p = Pv(m);
  GrindrailLockState* s = GrindrailLock_State(m);
  if (p->lockID < 1 || p->lockID > 11)
    return Refuse(m, __LINE__, "Grind rail lock %s has an invalid ID of %i", int32_t(p->lockID));
  // Changes the pvars in place: lock 3 becomes bit 2. Init therefore expects the level's own value
  // each time, as a second run on the same pvars would give 1.
  --p->lockID;
  MOBY_FixTriggerLink(&p->promptArea);
  if (!p->promptArea) return Refuse(m, __LINE__, "Grind rail lock %s doesn't have a prompt area");
  MOBY_FixTriggerLink(&p->endArea);
  if (!p->endArea) return Refuse(m, __LINE__, "Grind rail lock %s doesn't have a end area");
  MOBY_FixMobyLink(&p->matrixMoby);
  if (!p->matrixMoby) return Refuse(m, __LINE__, "Grind rail lock %s doesn't have a start matrix");
  // The count of members to destroy is read from a group's own record: anything else is none.
  MOBY_FixMobyLink(&p->destroyMobys);
  p->destroyMobys = MOBY_LinkedAs(p->destroyMobys, &MobyGroup_Class);
  // Any other Init keeps the ride's state, which lets the first Update find a ride under way and
  // return the hero.
  if (MOBY_IsLevelInit()) {
    s->state = GRINDLOCK_IDLE;
    s->heroHealth = 0;
    s->locked = GS_GetFlagBit16(GRINDLOCK_FLAG, p->lockID) ? 0 : 1;
  }
  // Reached after the last check, so a refused lock never enters the grid.
  GRINDRAIL_InitSlot(&s->head, m);
  GRINDRAIL_LinkGrid(&s->head, m, ENEMYGRID_Flags(m, 0));
  m->drawDistance = 50;
  return MOBY_INIT_CREATED;
}

void GrindrailLock_Destroy(Moby* m) { GRINDRAIL_UnlinkGrid(&GrindrailLock_State(m)->head); }

int32_t GrindrailLock_GetTargetPoint(VEC3* out1, VEC3* out2, Moby* m) {
  VEC3 c;
  // Without bounds the outputs keep the caller's values, and the result is still 1.
  if (MOBY_GetBoundsCenter(&c, m)) *out1 = *out2 = c;
  return 1;
}

void GrindrailLock_Update(Moby* m, float) {
  GrindrailLockState* s = GrindrailLock_State(m);
  GrindrailLockPvars* p = Pv(m);
  // A zero moby state marks the first update after a start. A ride left over from before is ended
  // first, while its saved matrix and health are still valid.
  if (m->state == 0) {
    if (s->state == GRINDLOCK_RIDING) GrindrailLock_ReturnHero(m);
    s->state = GRINDLOCK_IDLE;
    m->state = 1;
  }
  switch (s->state) {
    case GRINDLOCK_IDLE: Idle(m, s); break;
    case GRINDLOCK_ENTERING: Entering(m, s); break;
    case GRINDLOCK_RIDING:
      if (HeroIn(p->endArea)) {
        s->state = GRINDLOCK_LEAVING;
        s->exitTimer = kExitFrames;
        GRIND_FreezeCamera();
        CONTROLLER_SetEnabledMask(0);
        // Called in the same frame, so the camera is still updated and the timer already drops to
        // 29.
        Leaving(m, s);
      } else {
        GRIND_CameraUpdate();
      }
      break;
    case GRINDLOCK_LEAVING: Leaving(m, s); break;
    default: s->state = GRINDLOCK_IDLE; break;
  }
}

void GrindrailLock_ReturnHero(Moby* m) {
  GrindrailLockState* s = GrindrailLock_State(m);
  const VEC3 at = AboveLock(m);
  PLAYER_EndGrindLockRide(&heroObject, &at, &s->heroMatrix);
  heroObject.health = s->heroHealth;
  LEVEL_SetResetGoneOnRestart(1);
  CONTROLLER_SetEnabledMask(2);
}

bool GrindrailLock_IsLocked(Moby* lock) {
  Moby* m = MOBY_LinkedAs(lock, &GrindrailLock_Class);
  return !m || GrindrailLock_State(m)->locked != 0;
}
