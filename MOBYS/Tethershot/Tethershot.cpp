/*
 * Keeps a target for the weapon's owner and draws a reticle on it while the weapon is ready. Each
 * update looks for a target anew, unless a lockout begun by Tethershot_StartTimer is running.
 * State 1 marks the fire animation, which Update blends back to animation 0 when done, even during
 * a lockout.
 */
#include "MOBYS/Tethershot/Tethershot.h"

#include "CORE/Player/player.h"
#include "ENGINE/moby_services.h"
#include "CORE/Player/hookshot.h"

namespace {

constexpr float kLockout = 0.50001f;
constexpr float kBlend = 0.1f;
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAnim = 3;

TethershotPrivate* Priv(Moby* m) { return static_cast<TethershotPrivate*>(m->privateData); }
bool IsTethershot(const Moby* m) { return m && m->type && m->type->name == TETHERSHOT_SIG; }

}  // namespace

int32_t Tethershot_Init(Moby* moby) {
  TethershotPrivate* t = Priv(moby);
  t->owner = nullptr;
  t->target = nullptr;
  t->lockout = 0.0f;
  t->holdLatch = 0;
  RETICLE_InitStyle(&t->reticle, 0, 68, 0, nullptr);
  moby->state = 0;
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void Tethershot_Destroy(Moby*) {}

void Tethershot_Update(Moby* moby, float dt) {
  TethershotPrivate* t = Priv(moby);
  if (moby->state == 1 && MOBY_IsAnimDone(moby, 0)) {
    MOBY_BlendMobyAnim(moby, 0, 0, 1, kBlend, 0.0f);
    moby->state = 0;
  }
  // Clearing the target makes Tethershot_GetParam return null throughout the lockout. The
  // countdown waits until the owner releases the fire button; at 30 updates a second it then takes
  // 16, since 15 leave 0.00001.
  if (t->lockout != 0.0f) {
    t->target = nullptr;
    if (t->holdLatch) {
      if (t->owner && (t->owner->padHeld & kFireButton)) return;
      t->holdLatch = 0;
    }
    t->lockout -= dt;
    // Must end at exactly 0, because the test above is for inequality.
    if (t->lockout < 0.0f) t->lockout = 0.0f;
    return;
  }
  if (!t->owner) return;
  t->target = HOOKSHOT_FindTarget(t->owner, 1);
  // Other owners still get a target, but no reticle.
  if (t->target && PLAYER_IsPlayer(t->owner)) {
    VEC4 aim;
    MOBY_GetAimPoint(t->target, &aim, 1, 0);
    RETICLE_SetTarget(&t->reticle, 1, t->target, 1);
    const VEC3 at{aim.x, aim.y, aim.z};
    RETICLE_Draw(&t->reticle, &at, 0);
  }
}

Moby* Tethershot_GetParam(Moby* moby) { return IsTethershot(moby) ? Priv(moby)->target : nullptr; }

void Tethershot_StartAnim(Moby* moby) {
  MOBY_BlendMobyAnim(moby, kFireAnim, 0, 1, kBlend, 0.0f);
  moby->state = 1;
}

void Tethershot_StartTimer(Moby* moby) {
  // The type check keeps the writes below out of another type's private block.
  if (!IsTethershot(moby)) return;
  TethershotPrivate* t = Priv(moby);
  t->lockout = kLockout;
  t->holdLatch = 1;
}

const MobyClass Tethershot_Class = {.name = "Tethershot",
                                    .init = Tethershot_Init,
                                    .destroy = Tethershot_Destroy,
                                    .update = Tethershot_Update,
                                    .privateSize = sizeof(TethershotPrivate)};
