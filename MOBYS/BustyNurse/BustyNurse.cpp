/*
 * Runs one melee enemy as a state machine over m->state. Each Update call counts as one thirtieth
 * of a second and hands the nurse to the code of her state, where unk46 is the step within wander,
 * attack or panic and unk70 is their shared timer. Changes of state go through
 * BustyNurse_SetState, which picks the animation and gives up or requests the attack at the
 * controller. BustyNurse_Decide chooses a calm or an alert state from where the hero stands. Init
 * must have joined the controller and set up the grid node before any of this runs, and Destroy
 * undoes both.
 */
#include "MOBYS/BustyNurse/BustyNurse.h"

#include <cmath>
#include <cstdlib>

#include "CORE/gamestate_accessors.h"
#include "CORE/hero_target.h"
#include "CORE/level_backup.h"
#include "EFFECTS/particles.h"
#include "SHARED/maths.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/trigger.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "MOBYS/BustyNurse/BustyNurse";
constexpr float kFrame = 1.0f / 30.0f;
constexpr float kBlend = 0.125f;
constexpr float kHealth = 10.0f;
constexpr float kFlinchGap = 1.5f;
constexpr float kSlapTime = 0.1666667f;
constexpr float kAttackPause = 1.5f;
constexpr uint16_t kGridExtra = 0x10;
// Both tables are indexed by the hit index, which BustyNurse_Damage clamps to 0..3, so they must
// keep four entries each.
constexpr float kLaunchSpeed[4] = {0.1f, 0.1f, 0.1333333f, 0.1666667f};
constexpr float kLaunchRise[4] = {0.25f, 0.25f, 0.3f, 0.35f};

enum : uint32_t {
  ANIM_STAND = 0, ANIM_REACTION = 1, ANIM_SLAP = 2, ANIM_PANIC = 3, ANIM_ATTACK_MOVE = 4, ANIM_WALK = 5, ANIM_HIT = 6,
  ANIM_WINDUP = 7,
};
// Steps held in unk46 during BUSTYNURSE_ATTACK. A full round runs approach, windup, slap, follow,
// pause, and the pause leads back to windup or to approach.
enum : uint8_t { ATTACK_APPROACH = 0, ATTACK_WINDUP = 1, ATTACK_SLAP = 2, ATTACK_FOLLOW = 3, ATTACK_PAUSE = 4 };

const NavigateParams kWalk = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.05f, 0.02666667f, 0, 0, 0};
const NavigateParams kRun = {{0.02f, 0.2f, 1000.0f}, {0.2f, 0.2f, 1000.0f}, 0.1333333f, 0.02666667f, 0, 0, 0};
constexpr float kNavFloorDrop = 0.2f;

const float kEnemyShares[11] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};

GDE_Sound* s_DeathSound = nullptr;

BustyNursePvars* Pv(Moby* m) { return static_cast<BustyNursePvars*>(m->pvars); }
BustyNurseState* St(Moby* m) { return static_cast<BustyNurseState*>(m->privateData); }
// Scales by 2^-31, which fits a 31-bit rand(). The largest values round up to 2^31 as a float, so
// exactly 1.0 can come out.
float Random01() { return float(rand()) * 0x1p-31f; }

void Anim(Moby* m, uint32_t id) { MOBY_BlendMobyAnim(m, id, 0, 1, kBlend, 0.0f); }
// A nurse without animations (no mixer) counts every animation as played out at once.
bool AnimDone(Moby* m) { return !m->mixer || MOBY_IsAnimDone(m, 1); }
// Without a mixer the slap time counts as reached, so the blow falls in the first frame of the
// slap step.
float AnimTime(Moby* m) { return m->mixer ? MOBY_GetAnimTime(m) : kSlapTime; }

void Relink(Moby* m) { ENEMYGRID_Link(&St(m)->grid, m, kGridExtra); }

// Picks a point 2 to 8 units from where she stands now, not from where she was placed. Draws of
// 0.5 and 0.25 give radius 5 and a quarter turn, so 5 units along +z. The navigation target is
// flat: its second component holds z.
void PickWanderPoint(Moby* m) {
  BustyNursePvars* p = Pv(m);
  const float radius = 2.0f + Random01() * (8.0f - 2.0f);
  const float angle = Random01() * 6.28318531f;
  VEC3 point{m->matrix.m[12] + radius * std::cos(angle), m->matrix.m[13], m->matrix.m[14] + radius * std::sin(angle)};
  NAV_ClampToVolume(&p->nav, &point, false);
  p->nav.target = {point.x, point.z};
}

void Report(int line, const char* format, Moby* m, uint32_t value = 0) {
  ERR_SetContext(ERR_WARNING, "BustyNurse_Init", kPath, line, "");
  ERR_Report(format, BOG_SignatureName(m->uid), value);
}

// Step 0 walks to the target, step 1 stands for 1 to 5 seconds. A blocked walk takes a new point
// without stopping.
void UpdateWander(Moby* m) {
  if (m->unk46 == 0) {
    const int32_t r = Navigate_Move(&Pv(m)->nav, m, &kWalk, 0, kNavFloorDrop);
    if (r == NAV_ARRIVED) {
      m->unk46 = 1;
      m->unk70 = 1.0f + Random01() * 4.0f;
      Anim(m, ANIM_STAND);
    } else if (r == NAV_BLOCKED) {
      PickWanderPoint(m);
    }
    Relink(m);
  } else {
    m->unk70 -= kFrame;
    if (m->unk70 <= 0.0f) {
      m->unk46 = 0;
      Anim(m, ANIM_WALK);
      PickWanderPoint(m);
    }
  }
}

void UpdateAttack(Moby* m) {
  BustyNursePvars* p = Pv(m);
  const int32_t r = Navigate_CheckHeroRange(&p->nav.target, m, p->controller, p->controllerId, false, 0.9f, 2.0f);
  // A reference, so a step changed by the range result below is already the one the switch runs in
  // this frame.
  uint8_t& sub = m->unk46;
  if (r == 0) {
    // Going back to the approach waits the plain 1.5 s, while the next windup waits 1.5 s times
    // the assist scale: with a scale of 1.2 that is 1.8 s.
    if (sub == ATTACK_PAUSE && m->unk70 >= kAttackPause) {
      sub = ATTACK_APPROACH;
      Anim(m, ANIM_ATTACK_MOVE);
    }
  } else if (r == 2) {
    if (sub == ATTACK_APPROACH) {
      sub = ATTACK_WINDUP;
      Anim(m, ANIM_WINDUP);
    }
  } else if (r == 1 && sub != ATTACK_PAUSE) {
    sub = ATTACK_PAUSE;
    Anim(m, ANIM_STAND);
  }
  switch (sub) {
    case ATTACK_APPROACH:
      Relink(m);
      Navigate_MoveOrFaceHero(&p->nav, m, &kRun, 0);
      break;
    case ATTACK_WINDUP:
      if (AnimDone(m)) {
        sub = ATTACK_SLAP;
        Anim(m, ANIM_SLAP);
      }
      break;
    case ATTACK_SLAP:
      // The step moves on whether or not the cone test finds the hero, so one slap hurts him at
      // most once.
      if (AnimTime(m) >= kSlapTime) {
        if (MOTION_IsHeroInCone(m, 0.25f, 4.0f, 0.9f)) {
          const VEC4 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 1.0f};
          const VEC4 forward{m->matrix.m[8], m->matrix.m[9], m->matrix.m[10], 0.0f};
          HERO_ApplyDamage(2, 1, &at, &forward, m, 4.0f, 1.0f);
        }
        sub = ATTACK_FOLLOW;
      }
      break;
    case ATTACK_FOLLOW:
      if (AnimDone(m)) {
        sub = ATTACK_PAUSE;
        Anim(m, ANIM_STAND);
        m->unk70 = 0.0f;
      }
      break;
    case ATTACK_PAUSE:
      m->unk70 += kFrame;
      if (r == 2 && m->unk70 >= kAttackPause * GS_AssistDelayScale()) {
        sub = ATTACK_WINDUP;
        Anim(m, ANIM_WINDUP);
      }
      break;
  }
}

void NewRun(Moby* m) {
  PickWanderPoint(m);
  m->unk46 = 0;
  Pv(m)->runLeft = uint8_t(rand() & 1);
}

// Step 0 runs to a random point. Step 1 then lasts 4 to 10 seconds, running in a curve until time
// is up or the way is blocked, and NewRun starts over.
void UpdatePanic(Moby* m) {
  BustyNursePvars* p = Pv(m);
  int32_t r;
  if (m->unk46 == 0) {
    r = Navigate_Move(&p->nav, m, &kRun, 0, kNavFloorDrop);
    if (r == NAV_ARRIVED) {
      m->unk46 = 1;
      m->unk70 = 4.0f + Random01() * 6.0f;
      return;
    }
  } else {
    const float side = p->runLeft ? 1.0f : -1.0f;
    // The target is set again each frame, one unit to her side along her own x axis, so it turns
    // with her and she never catches up with it.
    p->nav.target = {m->matrix.m[12] + side * m->matrix.m[0], m->matrix.m[14] + side * m->matrix.m[2]};
    r = Navigate_Move(&p->nav, m, &kRun, 0, kNavFloorDrop);
    m->unk70 -= kFrame;
    if (m->unk70 <= 0.0f) NewRun(m);
  }
  if (r == NAV_BLOCKED) NewRun(m);
  Relink(m);
  // While the hero stays inside, this yields the panic state again and SetState returns early, so
  // the current run goes on undisturbed.
  BustyNurse_SetState(m, BustyNurse_Decide(m));
}

void Die(Moby* m) {
  if (s_DeathSound) {
    MOBY_PlaySound(m, s_DeathSound, nullptr, 0, 0, 0, 0, 1, s_DeathSound->volume, s_DeathSound->nearDist,
                   s_DeathSound->farDist, s_DeathSound->pitch);
  }
  // The effect is placed 1.5 above her origin. Sound and effect read her data, so they come before
  // the destroy.
  const VEC3 at{m->matrix.m[12], m->matrix.m[13] + 1.5f, m->matrix.m[14]};
  FX_SpawnEffect(BUSTYNURSE_DEATH_EFFECT, &at);
  MOBY_DestroyMoby(m, 1);
}

}  // namespace

// The field string must list the members of BustyNursePvars in the order and types of the struct.
const MobyClass BustyNurse_Class = {
    "BustyNurse", BustyNurse_Init, BustyNurse_Destroy, BustyNurse_Update, BustyNurse_Damage,
    "Navigate nav; MobyLink controller; TriggerLink detect; VEC2 panicPos; Toggle panicker; Toggle wanderer; u8 "
    "controllerId; u8 runLeft; Launch launch; f32 health;",
    sizeof(BustyNursePvars), sizeof(BustyNurseState), BustyNurse_GetTargetPoint, nullptr, BustyNurse_Moved, nullptr,
    BustyNurse_TypeLoad, kEnemyShares, kEnemyShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr};

// Leaves m->state at its placement value; the first Update turns that into a calm state.
int32_t BustyNurse_Init(Moby* m) {
  BustyNursePvars* p = Pv(m);
  m->flags |= 0x1000;
  if (m->state > BUSTYNURSE_INIT_PANICKER) {
    Report(249,
           "Could not creat BustyNurse \"%s\". Invalid state given. %u given, must be one of the BUSTYNURSE_INIT_ "
           "states",
           m, m->state);
    return MOBY_INIT_FAILED;
  }
  MOBY_FixMobyLink(&p->controller);
  p->controller = EnemyController_Resolve(p->controller);
  if (!p->controller) {
    Report(262, "Could not creat BustyNurse \"%s\", has no enemy controller", m);
    return MOBY_INIT_FAILED;
  }
  // With a full controller the id becomes ENEMYCTL_NO_SLOT and creation still succeeds, so later
  // code must cope with a nurse who has no member record.
  p->controllerId = EnemyController_Add(p->controller, m, &p->nav, 0.5f, 0.75f);
  MOBY_FixTriggerLink(&p->detect);
  if (!p->detect) {
    Report(269, "Could not creat BustyNurse \"%s\", has no detect area", m);
    // A refused nurse must not stay a member: the controller would update a moby never created.
    EnemyController_Remove(p->controller, &p->controllerId);
    return MOBY_INIT_FAILED;
  }
  Navigate_Init(&p->nav, m);
  if (MobyForm* form = MOBY_GetForm(m)) form->aimHeight = 1.0f;
  BustyNurseState* s = St(m);
  ENEMYGRID_InitNode(&s->grid, m);
  Relink(m);
  // Replaces whatever health the level data gave her.
  p->health = kHealth;
  // Starting at zero also means that hits in her first 1.5 seconds hurt without a flinch.
  s->hitTimer = 0.0f;
  m->shadow = uint8_t((m->shadow & 0xF0) | MOBY_SHADOW_PROJECTED);
  return MOBY_INIT_CREATED;
}

uint8_t BustyNurse_Decide(Moby* m) {
  BustyNursePvars* p = Pv(m);
  VEC4 hero;
  HERO_GetPosition(&hero);
  const VEC3 h{hero.x, hero.y, hero.z};
  if (TRIGGER_IsPointInside(p->detect, &h)) return p->panicker ? BUSTYNURSE_PANIC : BUSTYNURSE_ATTACK;
  return p->wanderer ? BUSTYNURSE_WANDER : BUSTYNURSE_IDLE;
}

// Entering the current state again does nothing, so animation, step and timer are not restarted.
void BustyNurse_SetState(Moby* m, uint8_t state) {
  if (m->state == state) return;
  BustyNursePvars* p = Pv(m);
  const EnemyControllerMember* rec = EnemyController_Member(p->controller, p->controllerId);
  // Has to precede the switch: released after it, the request made on entering the attack would be
  // lost. The record is null for a nurse without a slot.
  if (rec && (rec->flags & ENEMYCTL_WANTS_ATTACK)) EnemyController_ReleaseAttack(p->controller, p->controllerId);
  switch (state) {
    case BUSTYNURSE_IDLE:
      Anim(m, ANIM_STAND);
      break;
    case BUSTYNURSE_WANDER:
      Anim(m, ANIM_WALK);
      PickWanderPoint(m);
      m->unk46 = 0;
      break;
    case BUSTYNURSE_REACTION:
      Anim(m, ANIM_REACTION);
      // The reaction lasts as long as its animation, so at rate 0.75 it takes a third longer than
      // at 1.0, and nurses alerted together need not move off together.
      if (m->mixer) m->mixer->rate = 0.75f + Random01() * 0.25f;
      break;
    case BUSTYNURSE_ATTACK:
      Anim(m, ANIM_ATTACK_MOVE);
      m->unk46 = 0;
      EnemyController_RequestAttack(p->controller, p->controllerId);
      break;
    case BUSTYNURSE_PANIC:
      Anim(m, ANIM_PANIC);
      m->unk70 = 0.0f;
      m->unk46 = 0;
      p->runLeft = uint8_t(rand() & 1);
      PickWanderPoint(m);
      break;
    case BUSTYNURSE_LAUNCHED:
    case BUSTYNURSE_FLINCH:
      Anim(m, ANIM_HIT);
      break;
  }
  m->state = state;
}

void BustyNurse_Update(Moby* m, float) {
  BustyNursePvars* p = Pv(m);
  St(m)->hitTimer += kFrame;
  switch (m->state) {
    case BUSTYNURSE_INIT_ATTACKER:
    case BUSTYNURSE_INIT_PANICKER:
      // The placement state is about to be overwritten, so it is kept here as the toggle that
      // Decide reads, replacing the level's value.
      p->panicker = m->state == BUSTYNURSE_INIT_PANICKER;
      BustyNurse_SetState(m, p->wanderer ? BUSTYNURSE_WANDER : BUSTYNURSE_IDLE);
      break;
    case BUSTYNURSE_IDLE:
      if (BustyNurse_Decide(m) != BUSTYNURSE_IDLE) BustyNurse_SetState(m, BUSTYNURSE_REACTION);
      break;
    case BUSTYNURSE_WANDER:
      if (BustyNurse_Decide(m) != BUSTYNURSE_WANDER) BustyNurse_SetState(m, BUSTYNURSE_REACTION);
      UpdateWander(m);
      break;
    case BUSTYNURSE_REACTION:
      // Decides afresh, so a hero who left during the reaction sends her back to standing or
      // wandering.
      if (AnimDone(m)) BustyNurse_SetState(m, BustyNurse_Decide(m));
      break;
    case BUSTYNURSE_ATTACK:
      UpdateAttack(m);
      break;
    case BUSTYNURSE_PANIC:
      UpdatePanic(m);
      break;
    case BUSTYNURSE_LAUNCHED:
      if (Launch_Move(&p->launch, m, 1.0f)) Die(m);
      break;
    case BUSTYNURSE_FLINCH:
      // Goes to the attack without asking Decide, so a panicker who has flinched turns on the
      // hero.
      if (AnimDone(m)) BustyNurse_SetState(m, BUSTYNURSE_ATTACK);
      break;
  }
}

// Returns 1 for an ignored hit, 2 for one she survives and 3 for one that destroys or launches
// her.
int32_t BustyNurse_Damage(Moby* m, int32_t kind, int32_t index, const VEC4* point, const VEC4* direction,
                          Moby* source, float amount) {
  BustyNursePvars* p = Pv(m);
  if (m->state == BUSTYNURSE_LAUNCHED && kind != 7) return 1;
  if (kind == 10) {
    MOBY_DestroyMoby(m, 1);
    return 3;
  }
  // Tests the health before this hit is taken off; kind 6 freezes her and kind 7 thaws her.
  if (kind == 6 && p->health > 0.0f) MOTION_SetCollFlag(m, 1, p->controller, p->controllerId);
  else if (kind == 7) MOTION_SetCollFlag(m, 0, p->controller, p->controllerId);
  p->health -= amount;
  if (p->health <= 0.0f) {
    if (kind == 11) {
      MOBY_DestroyMoby(m, 1);
      return 3;
    }
    // A kind 6 hit that kills has just frozen her above, and she must be free to fly.
    MOTION_SetCollFlag(m, 0, p->controller, p->controllerId);
    m->flags |= 0x8;
    // Hit indices beyond the four launch strengths take the strongest.
    const int32_t i = index < 0 ? 0 : index > 3 ? 3 : index;
    const VEC3* at = point ? reinterpret_cast<const VEC3*>(point) : nullptr;
    Launch_SetVelocity(&p->launch, m, at, direction, source, kLaunchSpeed[i], kLaunchRise[i]);
    ENEMYGRID_Unlink(&St(m)->grid);
    BustyNurse_SetState(m, BUSTYNURSE_LAUNCHED);
    return 3;
  }
  // The timer runs from the last flinch, not the last hit, so a stream of hits cannot put off the
  // next flinch.
  if (m->state != BUSTYNURSE_FLINCH && St(m)->hitTimer >= kFlinchGap) {
    St(m)->hitTimer = 0.0f;
    BustyNurse_SetState(m, BUSTYNURSE_FLINCH);
  }
  return 2;
}

void BustyNurse_Destroy(Moby* m) {
  BustyNursePvars* p = Pv(m);
  EnemyController_Remove(p->controller, &p->controllerId);
  // A launched nurse was already unlinked in BustyNurse_Damage, so this also runs on a node
  // outside the grid.
  ENEMYGRID_Unlink(&St(m)->grid);
  LEVEL_SetMobyGone(m);
}

int32_t BustyNurse_GetTargetPoint(VEC3*, VEC3*, Moby*) { return 0; }

void BustyNurse_Moved(Moby* m) { Relink(m); }

void BustyNurse_TypeLoad(MobyType*) {
  FX_InitEffectType(BUSTYNURSE_DEATH_EFFECT);
  s_DeathSound = LOADER_FixupSound(BUSTYNURSE_DEATH_SOUND);
}
