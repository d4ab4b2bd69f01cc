#include "MOBYS/EnemyWave/EnemyWave.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/hero_target.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/EnemyWave/EnemyWave";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kAtOnce = 0.00001f;

EnemyWavePvars* Pv(Moby* w) { return static_cast<EnemyWavePvars*>(w->pvars); }
EnemyWaveState* St(Moby* w) { return static_cast<EnemyWaveState*>(w->privateData); }
bool Dying(const Moby* m) { return (m->flags & MOBY_FLAG_DYING) != 0; }

EnemyControllerState* Controller(Moby* wave) {
  return EnemyController_State(EnemyController_Resolve(Pv(wave)->enemyControllerToCheck));
}

void Pending(Moby* wave, int32_t change) {
  if (EnemyControllerState* c = Controller(wave)) c->wavePending = uint32_t(int32_t(c->wavePending) + change);
}

void Release(EnemyWaveState* s, uint32_t i) {
  Moby* m = s->members[i];
  m->flags &= ~ENEMYWAVE_HELD_FLAGS;
  s->releasedSet |= uint16_t(1u << i);
  if (s->releaseCallbacks[i]) s->releaseCallbacks[i](m);
}

void StartRandomDelay(Moby* wave) {
  wave->state = ENEMYWAVE_RELEASING;
  Pv(wave)->timer = float(rand()) * 0x1p-31f * Pv(wave)->delayRandMax;
}

// Members seen dying, and released members no longer active (they died while the wave was not
// looking), count as destroyed; when all are, the wave goes.
void WatchDeaths(Moby* wave) {
  EnemyWaveState* s = St(wave);
  for (uint32_t i = 0; i < s->memberCount; ++i) {
    const Moby* m = s->members[i];
    const bool released = (s->releasedSet >> i) & 1;
    if (Dying(m) || (released && !(m->flags & MOBY_FLAG_ACTIVE))) s->destroyedSet |= uint16_t(1u << i);
  }
  const uint16_t all = uint16_t((1u << s->memberCount) - 1);
  if (s->memberCount == 0 || (s->destroyedSet & all) == all) MOBY_DestroyMoby(wave, 1);
}

bool ConditionsHold(Moby* wave) {
  EnemyWavePvars* p = Pv(wave);
  EnemyWaveState* s = St(wave);
  if (Moby* d = p->destroyedMoby) {
    if (Dying(d) || !(d->flags & MOBY_FLAG_ACTIVE) || d->state == p->mobyToCheckState) p->destroyedMoby = nullptr;
  }
  if (!s->previousDone && p->previousWave) {
    if (p->prevWaveDestroyed ? Dying(p->previousWave) : p->previousWave->state == ENEMYWAVE_RELEASED) {
      s->previousDone = 1;
    }
  }
  if (p->destroyedMoby || !s->previousDone) return false;
  if (p->trigger) {
    VEC4 hero;
    HERO_GetPosition(&hero);
    const VEC3 h{hero.x, hero.y, hero.z};
    if (!TRIGGER_IsPointInside(p->trigger, &h)) return false;
  }
  if (EnemyControllerState* c = Controller(wave)) {
    uint32_t used = 0;
    for (const EnemyControllerMember& m : c->members) used += m.moby ? 1 : 0;
    if (used + c->wavePending + s->memberCount > p->enemyInControllerCount) return false;
  }
  return true;
}

}  // namespace

const MobyClass EnemyWave_Class = {
    "EnemyWave", EnemyWave_Init, EnemyWave_Destroy, EnemyWave_Update, nullptr,
    "MobyLink destroyedMoby; TriggerLink trigger; MobyLink previousWave; f32 timer; f32 delayRandMax; MobyLink "
    "enemyControllerToCheck; u8 mobyToCheckState; Toggle prevWaveDestroyed; u8 enemyInControllerCount; u8 pad[ 9 ];",
    sizeof(EnemyWavePvars), sizeof(EnemyWaveState), nullptr, EnemyWave_FixLinks, nullptr, nullptr, nullptr, nullptr,
    nullptr, MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

void EnemyWave_FixLinks(Moby* wave) {
  EnemyWavePvars* p = Pv(wave);
  if (wave->privateData) std::memset(wave->privateData, 0, sizeof(EnemyWaveState));
  MOBY_FixTriggerLink(&p->trigger);
  MOBY_FixMobyLink(&p->previousWave);
  MOBY_FixMobyLink(&p->destroyedMoby);
  MOBY_FixMobyLink(&p->enemyControllerToCheck);
}

int32_t EnemyWave_Init(Moby* wave) {
  EnemyWavePvars* p = Pv(wave);
  St(wave)->previousDone = p->previousWave ? 0 : 1;
  if (p->previousWave || p->destroyedMoby || p->trigger || wave->state == ENEMYWAVE_HELD) return MOBY_INIT_CREATED;
  ERR_SetContext(ERR_FATAL, "EnemyWave_Init", kPath, __LINE__, "");
  ERR_Report("The enemy wave \"%s\" has no start conditions. Failing creation...", BOG_SignatureName(wave->uid));
  return MOBY_INIT_FAILED;
}

void EnemyWave_Destroy(Moby*) {}

int32_t EnemyWave_AddMoby(Moby* wave, Moby* moby, EnemyWaveRelease release) {
  EnemyWaveState* s = St(wave);
  if (s->memberCount >= ENEMYWAVE_SLOTS) {
    ERR_SetContext(ERR_WARNING, "EnemyWave_Setup", kPath, __LINE__, "");
    const char* waveName = BOG_SignatureName(wave->uid);
    ERR_Report("Could not add moby \"%s\" to wave \"%s\". \"%s\" is full.", BOG_SignatureName(moby->uid), waveName,
               waveName);
    return 0;
  }
  s->members[s->memberCount] = moby;
  s->releaseCallbacks[s->memberCount] = release;
  moby->flags |= ENEMYWAVE_HELD_FLAGS;
  ++s->memberCount;
  return 1;
}

int32_t EnemyWave_Setup(Moby* enemy, MobyLink* link, EnemyWaveRelease release) {
  if (!*link) return 0;
  MOBY_FixMobyLink(link);
  if (Moby* wave = MOBY_LinkedAs(*link, &EnemyWave_Class)) return EnemyWave_AddMoby(wave, enemy, release);
  if (release) release(enemy);
  return 0;
}

void EnemyWave_ReleaseAll(Moby* wave) {
  EnemyWaveState* s = St(wave);
  wave->state = ENEMYWAVE_RELEASED;
  for (uint32_t i = 0; i < s->memberCount; ++i) Release(s, i);
  s->releasedCount = s->memberCount;
}

void EnemyWave_Start(Moby* wave) {
  EnemyWavePvars* p = Pv(wave);
  if (p->timer > 0.0f) {
    wave->state = ENEMYWAVE_TIMER;
  } else if (std::fabs(p->delayRandMax) <= kAtOnce) {
    EnemyWave_ReleaseAll(wave);
    return;
  } else {
    StartRandomDelay(wave);
  }
  Pending(wave, St(wave)->memberCount);
}

void EnemyWave_Update(Moby* wave, float dt) {
  EnemyWavePvars* p = Pv(wave);
  EnemyWaveState* s = St(wave);
  switch (wave->state) {
    case ENEMYWAVE_WAITING:
      if (s->memberCount == 0) {
        MOBY_DestroyMoby(wave, 1);
        return;
      }
      if (ConditionsHold(wave)) EnemyWave_Start(wave);
      break;
    case ENEMYWAVE_TIMER:
      p->timer -= kFrame;
      if (p->timer <= 0.0f) {
        if (std::fabs(p->delayRandMax) <= kAtOnce) {
          EnemyWave_ReleaseAll(wave);
          Pending(wave, -int32_t(s->memberCount));
        } else {
          StartRandomDelay(wave);
        }
      }
      break;
    case ENEMYWAVE_RELEASING:
      p->timer -= dt;
      if (p->timer <= 0.0f && s->releasedCount < s->memberCount) {
        uint32_t n = uint32_t(rand()) % uint32_t(s->memberCount - s->releasedCount);
        for (uint32_t i = 0; i < s->memberCount; ++i) {
          if ((s->releasedSet >> i) & 1) continue;
          if (n-- == 0) {
            Release(s, i);
            Pending(wave, -1);
            ++s->releasedCount;
            break;
          }
        }
        if (s->releasedCount == s->memberCount) wave->state = ENEMYWAVE_RELEASED;
        p->timer = float(rand()) * 0x1p-31f * p->delayRandMax;
      }
      WatchDeaths(wave);
      break;
    case ENEMYWAVE_RELEASED:
      WatchDeaths(wave);
      break;
    case ENEMYWAVE_HELD:
      if (s->memberCount == 0) MOBY_DestroyMoby(wave, 1);
      break;
    default:
      break;
  }
}
