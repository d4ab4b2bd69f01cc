// Objects that take the hero over for a while: the bouncy sprout that catches the landing hero
// (state 70) and throws it up again (71), higher with each bounce on the same sprout.
#include "CORE/Player/player.h"
#include "CORE/build_level.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/Gadwick.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "CORE/Player/player";
constexpr float kBounceSpeeds[3] = {0.25f, 0.3333333f, 0.4166667f};
constexpr uint32_t kCross = 0x4000;
// The byte of the level statistics that holds the running challenge (1 to 63 while one runs).
constexpr int kChallengeByte = 0;

int32_t BounceCounter = 0;

bool SquashAnim(int32_t a) { return a == 85 || a == 86; }

// Cross during the bounce gives the highest bounce at once; true when it did.
bool CrossBounce(Player* p) {
  if (p->bounceSpeed != 0.0f || !(p->padPressed & kCross)) return false;
  p->bounceCount = 2;
  p->bounceSpeed = kBounceSpeeds[2];
  PLAYER_CountBounce(p, GAME_LEVEL_NUMBER, false);
  return true;
}

}  // namespace

int32_t PLAYER_CountBounce(const Player* p, int32_t level, bool clear) {
  uint8_t challenge = p->levelStats[kChallengeByte];
  if (level != 8 || challenge < 1 || challenge > 63) return BounceCounter;
  BounceCounter = clear ? 0 : BounceCounter + 1;
  ERR_SetContext(ERR_WARNING, "PLAYER_UpdateBouncySprout", kPath, __LINE__, "");
  if (clear)
    ERR_Report("Bouncy-Bouncy Counter cleared! Now = %d", int(BounceCounter));
  else
    ERR_Report("Bouncy-Bouncy Counter up! Now = %d", int(BounceCounter));
  return BounceCounter;
}

void SPROUT_Enter(Player* p) {
  p->bounceSpeed = 0.0f;
  p->velocity.y = 0.0f;
  p->airPhase = 0;
  Moby* sprout = p->floorObject;
  if (sprout) NULLHOOK_PlayerStateEnterRide(sprout);
  const MobyForm* form = sprout ? MOBY_GetForm(sprout) : nullptr;
  p->currentAnim = form && form->name == 0x71E93128u ? 85 : 86;
  if (GDE_Sound* s = heroSounds[3]; s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
  PLAYER_SnapAnim(p, p->currentAnim, 0.0f);
  if (p->cogsyPack) MOBY_BlendMobyAnim(p->cogsyPack, 0, 0, 1, 0.2f, 0.0f);
  if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
}

void PLAYER_UpdateBouncySprout(Player* p) {
  if (SquashAnim(p->currentAnim)) {
    bool crossed = CrossBounce(p);
    bool done = PLAYER_IsAnimDone(p, 0);
    if (crossed || done) {
      int32_t next = p->currentAnim == 85 ? 87 : 88;
      if (done) {
        PLAYER_SnapAnim(p, next, 0.0f);
      } else {
        if (p->floorObject) NULLHOOK_PlayerBounceSprout(p->floorObject);
        PLAYER_PlayAnim(p, next, 0, 1, 0.15f, 0.0f);
      }
    }
    return;
  }
  CrossBounce(p);
  if (!PLAYER_IsAnimDone(p, 0)) return;
  if (p->bounceSpeed == 0.0f) {
    PLAYER_CountBounce(p, GAME_LEVEL_NUMBER, true);
    p->bounceSpeed = kBounceSpeeds[p->bounceCount < 0 ? 0 : p->bounceCount > 2 ? 2 : p->bounceCount];
    p->bounceCount = p->bounceCount + 1 > 2 ? 2 : p->bounceCount + 1;
  }
  p->requestedState = 71;
}
