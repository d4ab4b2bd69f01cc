/*
 * Times and aims the throws of the held glove. While a throw is possible, AgentsGlove_Update
 * solves the trajectory each frame; a fire press then starts two countdowns and freezes the aim
 * point, since no new solution is made during the refire delay. When throwDelay runs out, Throw
 * works out the direction and speed from the glove's position at that moment and spawns the bomb.
 * The owner has to be set from outside before any of this runs.
 */
#include "MOBYS/AgentsGlove/AgentsGlove.h"

#include <cmath>
#include <cstring>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/controller.h"
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/AgentsBomb/AgentsBomb.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/weapon_common.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
// Must equal the gravity in AgentsBomb.cpp; otherwise the bomb leaves the arc solved for it.
constexpr float kBombGravity = 0.01111111f;
constexpr float kLevelSpeed = 0.5333334f;
constexpr float kRefire = 180.0f, kThrowDelay = 23.0f, kEarlyMargin = 18.0f;
constexpr int32_t kHeroStateNoEarly = 30;
constexpr VEC3 kRelease{0.4f, 0.0f, -0.1f};
constexpr float kWallBackOff = 0.02f, kStandingRaise = 0.1f;
constexpr Signature kExcluded = 0x90ADE4EB;

AgentsGlovePrivate* Priv(Moby* m) { return static_cast<AgentsGlovePrivate*>(m->privateData); }

void Throw(Moby* glove, Player* p) {
  Moby* heroMoby = p->heroMoby;
  if (!heroMoby) return;
  AgentsGlovePrivate* g = Priv(glove);
  const VEC3 start = THROWAIM_Start(glove, p, &kRelease, kWallBackOff, kStandingRaise);
  const VEC3 up = WEAPON_Row(heroMoby->matrix, 1);
  VEC3 dir;
  const float speed = AgentsGlove_ThrowSpeed(&start, &g->aimPoint, &up, &dir);
  AgentsBomb_Spawn(heroMoby, &start, &dir, speed);
}

}  // namespace

const ThrowAimParams AgentsGlove_Aim = THROWAIM_Make(kBombGravity, kLevelSpeed, 0, 1);

const MobyClass AgentsGlove_Class = {.name = "AgentsGlove",
                                     .init = AgentsGlove_Init,
                                     .destroy = AgentsGlove_Destroy,
                                     .update = AgentsGlove_Update,
                                     .privateSize = sizeof(AgentsGlovePrivate)};

// For a target 1 below and 4 away the fall takes sqrt(2 / 0.0111) = 13.4 frames, so the speed is
// 0.298 a frame. The returned direction has no part along up.
float AgentsGlove_ThrowSpeed(const VEC3* start, const VEC3* aim, const VEC3* up, VEC3* direction) {
  float h = 0.0f, L = 0.0f;
  *direction = THROWAIM_Split(start, aim, up, &h, &L);
  // Below the start: the speed that makes the fall of -h take as long as the run.
  return h < 0.0f ? L / std::sqrt(-2.0f * h / kBombGravity) : kLevelSpeed;
}

int32_t AgentsGlove_Init(Moby* glove) {
  AgentsGlovePrivate* g = Priv(glove);
  // This clears the owner as well, so the owner must be assigned after the init.
  std::memset(static_cast<void*>(g), 0, sizeof *g);
  const VEC3 hold{-0.7f, -0.25f, 1.2f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &kRelease, 0, 1.2f, 0.3f, 10.0f);
  RETICLE_InitStyle(&g->reticle, 1, 0, 0, nullptr);
  return MOBY_INIT_CREATED;
}

void AgentsGlove_Destroy(Moby* glove) {
  if (Player* p = Priv(glove)->owner) PLAYER_SetSubMobyHidden(p, true);
}

void AgentsGlove_Update(Moby* glove, float) {
  AgentsGlovePrivate* g = Priv(glove);
  Player* p = g->owner;
  if (!p) return;
  WeaponInfo* info = WEAPON_GetInfo(AGENTS_WEAPON, p->playerSlot);
  PLAYER_SetSubMobyHidden(p, false);
  // The countdown runs ahead of the ammunition and room checks, so a throw already paid for still
  // leaves when it used the last round.
  if (g->throwDelay != 0.0f) {
    const int32_t heroState = p->state;
    g->throwDelay -= 1.0f;
    // Early means a remaining delay of 5 or less (23 - 18), reached 18 frames after the press. The
    // ability and the hero state are read anew each frame.
    const bool early = (p->flags & kFireAbility) && heroState != kHeroStateNoEarly &&
                       g->throwDelay <= kThrowDelay - kEarlyMargin;
    if (g->throwDelay <= 0.0f || early) {
      g->throwDelay = 0.0f;
      Throw(glove, p);
    }
  }
  if (g->refireDelay != 0.0f) g->refireDelay = std::fmax(g->refireDelay - 1.0f, 0.0f);
  if (g->refireDelay != 0.0f) return;
  if (!WEAPON_CheckAmmo(p) || !(p->flags & kFireAbility) || !AgentController_HasRoom()) return;
  g->aimValid = AIM_SolveTrajectory(glove, PLAYER_GetLookMatrix(p), uint8_t(PLAYER_IsFreeControl(p)), &g->aimPoint,
                                    &g->reticle, &AgentsGlove_Aim, kExcluded);
  const PadState* pad = CONTROLLER_GetPad(2);
  // The button is tested as held, not as newly pressed, so holding it throws again in the frame
  // the refire delay reaches 0.
  if (g->aimValid && (glove->state == 0 || glove->state == AGENTS_GLOVE_THROWING) && pad &&
      (pad->buttons & kFireButton)) {
    if (info) info->ammo -= 1;
    g->refireDelay = kRefire;
    g->throwDelay = kThrowDelay;
    glove->state = AGENTS_GLOVE_THROWING;
    g->aimValid = 0;
    WEAPON_MarkWeaponUse(false);
  }
}
