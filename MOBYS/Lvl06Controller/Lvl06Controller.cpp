/*
 * Drives level 6 from one moby with two states: Init picks the state and Update moves it on. The
 * waiting state adjusts the hero's weapons once, then watches the reactor trigger and arms the
 * countdown. The countdown lowers the timer, shows it on the HUD and queues a check on
 * HUD_EarlyDrawCalls, which may ask for a movie whose callback restarts the level.
 * s_reactorTriggered lives outside the moby, so it still holds when Init runs again. In both
 * states Update ends by raising the continue flag to the saved index.
 */
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"

#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/defer.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "ENGINE/video.h"
#include "ENGINE/draw.h"
#include "ENGINE/trigger.h"
#include "HUD/hud.h"
#include "HUD/panels.h"
#include "MOBYS/ContinuePoint/ContinuePoint.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06Controller/Lvl06Controller";
const float kNoShares[11] = {};
struct Resume {
  uint8_t index;
  float seconds;
};
constexpr Resume kResume[] = {{6, 225.0f}, {7, 165.0f}};
uint8_t s_reactorTriggered = 0;

Lvl06ControllerPvars* Pv(Moby* m) { return static_cast<Lvl06ControllerPvars*>(m->pvars); }
void Nothing(Moby*) {}
float& Countdown(Moby* m) { return m->unk70; }

// Reports a null link by name and returns true, so Init stops at the first one that is missing.
bool Missing(const void* link, const char* name) {
  if (link) return false;
  ERR_SetContext(ERR_WARNING, "Lvl06Controller_Init", kPath, __LINE__, "");
  ERR_Report("No %s set for Lvl06Controller", name);
  return true;
}

// The saved continue point's index, -1 when none is valid.
int32_t SavedContinue() {
  // Read as signed, a stored index of 255 becomes -1, the same answer as no valid continue point.
  uint8_t index = 0;
  return LEVEL_GetSavedContinue(nullptr, nullptr, nullptr, &index) ? int32_t(int8_t(index)) : -1;
}

// After a weapon is given back, the hero's pending and previous weapons follow what is still withheld.
void FixHeroWeapons() {
  PlayerWeaponBlock& w = heroObject.weapon;
  if (WEAPON_IsOwnedFull(w.current, -1)) {
    w.pending = 2;
    w.previous = 1;
  } else if (WEAPON_IsOwnedFull(w.previous, -1)) {
    w.pending = w.previous;
    w.previous = 1;
  } else {
    w.pending = 1;
    w.previous = 0;
  }
}

// With reached 0, owned weapons 2 to 15 are set to 2 (withheld); with 1 or 2 the same happens,
// then weapons 2 and 3 go back to 1. From 3 on nothing is taken and the pickup is destroyed, as it
// has nothing to give back.
void TakeWeapons(Moby* m, uint8_t reached) {
  Lvl06Door_Hide(Pv(m)->reactorDoor);
  if (reached < 3) {
    for (uint32_t id = 2; id <= 15; ++id) {
      if (!WEAPON_IsOwned(id, -1)) continue;
      if (WEAPON_IsOwnedFull(int32_t(id), -1)) {
        if (id != 12) WEAPON_FillAmmo(int32_t(id), -1);
      } else {
        WEAPON_SetOwned(id, 2, -1, 1);
      }
    }
    if (reached != 0) {
      for (uint32_t id : {2u, 3u}) {
        WEAPON_SetOwned(id, 1, -1, 1);
        FixHeroWeapons();
      }
    } else {
      heroObject.weapon.pending = 1;
      heroObject.weapon.previous = 0;
    }
  } else {
    MOBY_DestroyMoby(Pv(m)->weaponPickup, 1);
  }
  m->unk46 = 1;
}

void QueueTimeoutCheck(Moby* m) {
  DEFER_Add(&HUD_EarlyDrawCalls, [](uint32_t moby) { Lvl06Controller_CheckTimeout(reinterpret_cast<Moby*>(moby)); },
            uint32_t(reinterpret_cast<uintptr_t>(m)));
}

}  // namespace

const MobyClass Lvl06Controller_Class = {
    "Lvl06Controller", Lvl06Controller_Init, Nothing, Lvl06Controller_Update, nullptr,
    "TriggerLink reactorTrigger; MobyLink checkPoint; MobyLink weaponPickup; MobyLink reactorDoor;",
    sizeof(Lvl06ControllerPvars), 0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares,
    MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void Lvl06Controller_ModuleReset() { s_reactorTriggered = 0; }

int32_t Lvl06Controller_Init(Moby* m) {
  Lvl06ControllerPvars* p = Pv(m);
  MOBY_FixTriggerLink(&p->reactorTrigger);
  if (Missing(p->reactorTrigger, "reactorTrigger")) return MOBY_INIT_FAILED;
  MOBY_FixMobyLink(&p->checkPoint);
  if (Missing(p->checkPoint, "checkPoint")) return MOBY_INIT_FAILED;
  MOBY_FixMobyLink(&p->weaponPickup);
  if (Missing(p->weaponPickup, "weaponPickup")) return MOBY_INIT_FAILED;
  // The door is hidden and shown through its private block: a moby of another type is no door.
  MOBY_FixMobyLink(&p->reactorDoor);
  p->reactorDoor = MOBY_LinkedAs(p->reactorDoor, &Lvl06Door_Class);
  if (Missing(p->reactorDoor, "reactorDoor")) return MOBY_INIT_FAILED;
  p->reactorDoor->flags |= MOBY_FLAG_OWNER_UPDATES;
  m->unk46 = 0;
  const int32_t saved = SavedContinue();
  // A match skips the waiting state, so TakeWeapons does not run and weapons, pickup and door stay
  // as they are. Without a match the state is left as it was set.
  for (const Resume& r : kResume)
    if (saved == r.index) {
      Countdown(m) = r.seconds;
      m->state = LVL06CTL_COUNTDOWN;
    }
  if (MOBY_IsLevelInit()) DRAW_Reserve(0, 0xC0000, 0);
  return MOBY_INIT_CREATED;
}

void Lvl06Controller_Update(Moby* m, float) {
  Lvl06ControllerPvars* p = Pv(m);
  if (m->state == LVL06CTL_WAITING) {
    const uint8_t reached = GS_GetFlag(LVL06_CONTINUE_FLAG, 0xFF);
    // This step comes before the reactor test because TakeWeapons hides the door: when
    // s_reactorTriggered is already set, the same update has to show it again.
    if (m->unk46 == 0) {
      TakeWeapons(m, reached);
    } else if (m->unk46 == 1) {
      if (heroObject.weapon.last == 1) m->unk46 = 2;
      heroObject.weapon.last = 1;
    }
    if (s_reactorTriggered || HERO_IsInsideTrigger(p->reactorTrigger)) {
      p->checkPoint->flags |= CONTINUEPOINT_REQUEST;
      Countdown(m) = LVL06_COUNTDOWN;
      m->state = LVL06CTL_COUNTDOWN;
      s_reactorTriggered = 1;
      Lvl06Door_Show(p->reactorDoor);
    }
  } else if (m->state == LVL06CTL_COUNTDOWN) {
    // The step is fixed and ignores the dt argument, so 245 seconds take about 7350 updates. The
    // HUD stops at 0 while the value runs on below it.
    Countdown(m) -= 1.0f / 30.0f;
    HUD_TimerStart(LVL06_TIMER_LABEL, 90, Countdown(m) < 0 ? 0.0f : Countdown(m));
    QueueTimeoutCheck(m);
  }
  const int32_t saved = SavedContinue();
  // Compared as signed values, a flag of 255 counts as -1 and gives way to a saved index of 0;
  // with nothing saved, -1 is never greater, so the flag is not lowered.
  if (int32_t(int8_t(GS_GetFlag(LVL06_CONTINUE_FLAG, 0xFF))) < saved)
    GS_SetFlag(LVL06_CONTINUE_FLAG, uint8_t(saved), 0xFF);
}

void Lvl06Controller_CheckTimeout(Moby* m) {
  const float t = Countdown(m);
  // At -1.9 nothing happens yet; from -2.0 down the movie is requested, unless the level-complete
  // switch is 1.
  if (t >= 0 || GS_GetLevelSwitch(6, LVL06_COMPLETE_SWITCH) == 1 || t > LVL06_TIMEOUT) return;
  VID_RequestLevelMovie(6, true, Lvl06Controller_RestartLevel, nullptr, m, -1, true);
}

void Lvl06Controller_RestartLevel(void*) { GAME_RequestRestart(); }
