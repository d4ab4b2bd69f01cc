/*
 * Ends the level in two stages kept in unk46. At 0 the update waits for four controllers to run
 * out of members, then has the side door watch the hero and moves to 1; at 1 it waits for the hero
 * in the end volume. From there control passes through movie callbacks: the first movie's end
 * requests the second, whose end settles the rewards and requests the level exit.
 */
#include "MOBYS/Lvl06EndLevel/Lvl06EndLevel.h"

#include "CORE/Player/player.h"
#include "CORE/challenges.h"
#include "CORE/game_state.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "ENGINE/video.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/HutDoor/HutDoor.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "MOBYS/level_switch.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06EndLevel/Lvl06EndLevel";
const float kNoShares[11] = {};

Lvl06EndLevelPvars* Pv(Moby* m) { return static_cast<Lvl06EndLevelPvars*>(m->pvars); }
void Nothing(Moby*) {}

void Warn(int line, const char* text, uint32_t index = 0) {
  ERR_SetContext(ERR_WARNING, "Lvl06EndLevel_Init", kPath, line, "");
  ERR_Report(text, index);
}

}  // namespace

const MobyClass Lvl06EndLevel_Class = {
    "Lvl06EndLevel", Lvl06EndLevel_Init, Nothing, Lvl06EndLevel_Update, nullptr,
    "MobyLink controllers[4]; TriggerLink endTrigger; MobyLink sideDoor; u32 pad[2];", sizeof(Lvl06EndLevelPvars),
    0, nullptr, nullptr, nullptr, nullptr, nullptr, kNoShares, kNoShares, MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Creation fails on the first link that is missing or of the wrong type, which is why the update
// uses the controllers, the trigger and the door without null checks.
int32_t Lvl06EndLevel_Init(Moby* m) {
  Lvl06EndLevelPvars* p = Pv(m);
  // The controllers' member slots and the door's watch list are read through their private
  // blocks: a link to a moby of another type counts as missing.
  for (uint32_t i = 0; i < 4; ++i) {
    MOBY_FixMobyLink(&p->controllers[i]);
    p->controllers[i] = EnemyController_Resolve(p->controllers[i]);
    if (!p->controllers[i]) {
      Warn(__LINE__, "Could not create End level moby because it isn't linked to controller #%u\n", i);
      return MOBY_INIT_FAILED;
    }
  }
  MOBY_FixTriggerLink(&p->endTrigger);
  if (!p->endTrigger) {
    Warn(__LINE__, "End level trigger has no endTrigger.");
    return MOBY_INIT_FAILED;
  }
  MOBY_FixMobyLink(&p->sideDoor);
  p->sideDoor = MOBY_LinkedAs(p->sideDoor, &HutDoor_Class);
  if (!p->sideDoor) {
    Warn(__LINE__, "End level trigger has no sideDoor.");
    return MOBY_INIT_FAILED;
  }
  m->updateDistance = 30;
  m->unk46 = 0;
  return MOBY_INIT_CREATED;
}

void Lvl06EndLevel_Update(Moby* m, float) {
  Lvl06EndLevelPvars* p = Pv(m);
  if (m->unk46 == 0) {
    // A single controller with members left ends the update here, before the end volume is looked
    // at, so the hero cannot finish the level early by standing in it.
    for (Moby* c : p->controllers)
      if (EnemyController_MemberCount(c) != 0) return;
    // The level's own hero moby is preferred. With neither present, unk46 stays 0 and the whole
    // stage is tried again next update.
    Moby* hero = heroObject.levelHeroMoby ? heroObject.levelHeroMoby : heroObject.heroMoby;
    if (!hero) return;
    HutDoor_Watch(p->sideDoor, hero);
    m->unk46 = 1;
  }
  // Not an else: if the hero is already in the volume when the last controller empties, both
  // stages run in one update.
  if (m->unk46 == 1 && HERO_IsInsideTrigger(p->endTrigger)) {
    LEVEL_SetSwitchOrWarn(LVL06_COMPLETE_SWITCH, 1, "Lvl06EndLevel_Update", kPath, __LINE__);
    m->flags |= MOBY_FLAG_OWNER_UPDATES;
    VID_RequestLevelMovie(2, true, Lvl06EndLevel_NextMovie, nullptr, m, -1, true);
  }
}

// Runs as the end callback of movie 2 and passes the moby on to the callback of movie 7.
void Lvl06EndLevel_NextMovie(void* m) { VID_RequestLevelMovie(7, true, Lvl06EndLevel_ExitLevel, nullptr, m, -1, true); }

// The death count, bolts and challenge are settled before the exit to level 23 is requested.
void Lvl06EndLevel_ExitLevel(void*) {
  GS_DecayDeathCountOnce();
  LEVEL_AwardUncollectedBolts();
  CHALLENGE_Select(5);
  GAME_LevelExitRequest(LVL06_EXIT_LEVEL, 1);
}
