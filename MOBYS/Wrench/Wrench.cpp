// The Wrench's hooks: per-swing bookkeeping over the hero's state changes, the trail and state
// dispatch of the update, the throw's four states with its link sprites, the strikes of the
// post-pose pass and the damage of one strike.
#include "MOBYS/Wrench/Wrench.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "EFFECTS/HeroGlow.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "MOBYS/Wrench/WrenchArmor.h"
#include "MOBYS/weapon_common.h"
#include "CORE/Player/firstperson.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/sprites.h"

namespace {

constexpr uint32_t kThrowFlag = 0x800;  // the hero's flag: a wrench throw is under way
constexpr int32_t kThrowAnim = 55;
// Hero animation time, in the throw animation, before which the wrench stays in the hand.
constexpr float kThrowRelease = 1.1f;
constexpr float kCatchTime = 2.6666667f;
constexpr int32_t kCooldown = 30;
constexpr int32_t kStrikeList = 16;
// 17/30 s and 22/30 s, as stored.
constexpr float kWindowOpen = 0.5666667f, kWindowClose = 0.7333333f;
// Movements this short or shorter are not normalised, which avoids dividing by a length near zero.
constexpr float kZeroMove = 0.0005f;

// Rows by challenge level 0 to 2, columns by the highest completed level less one; the 11th
// column is never read.
constexpr float kDamage[3][11] = {
    {1, 1, 4, 4, 4, 10, 10, 20, 20, 37, 0},
    {37, 42, 47, 47, 54, 62, 70, 80, 90, 100, 0},
    {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
};
constexpr float kThrownFactor = 1.0f, kSlamFactor = 1.6f;

// Where the link sprites sit on the wrench (wrench space).
constexpr VEC4 kLinkPoints[6] = {
    {0.319f, -0.308f, -0.043f, 1.0f}, {0.428f, -0.365f, -0.043f, 1.0f}, {0.567f, -0.305f, -0.043f, 1.0f},
    {0.302f, 0.04f, -0.043f, 1.0f},   {0.433f, 0.069f, -0.043f, 1.0f},  {0.568f, -0.002f, -0.043f, 1.0f},
};
constexpr float kLinkSize = 0.2f;

WrenchPrivate* Priv(Moby* m) { return static_cast<WrenchPrivate*>(m->privateData); }
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
int32_t FullSet(const Player* p) { return p ? p->armorCombo : 0; }
float HeroAnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }

// The colour of the link sprites by full armor set.
uint32_t LinkColour(int32_t set) {
  switch (set) {
    case 4:
    case 6:
    case 12: return 0xFFFFFF89;
    case 5: return 0xFF002080;
    case 3:
    case 9: return 0xFFC47AAB;
    case 2:
    case 10: return 0xFF558C70;
    default: return 0xAA22AADD;
  }
}

void Trail(WrenchPrivate* w, Moby* moby, int32_t trail, int32_t style) {
  Wrench_Shared.drawSwingTrail(&w->shared.trailHold, moby, w->owner ? w->owner->heroMoby : nullptr, trail, style);
}

// The caller must have checked the owner, whose moby is passed as the one to leave out of the
// strikes.
void Strike(WrenchPrivate* w, Moby* moby, const VEC3* points, float radius) {
  // A full struck list ends the swing's strikes (see Wrench_Hit).
  if (w->shared.hitCount >= kStrikeList) return;
  Wrench_Shared.swingStrikes(&w->shared, moby, w->owner->heroMoby, points, 4, &Wrench_SwingCallbacks, radius);
}

// True for the steps 16 to 17, 17 to 18 and 18 to 19 only. Across them the struck list and effect
// flags live on, so the whole slam counts as one swing.
bool SlamChain(uint8_t from, int32_t to) { return (from == 16 && to == 17) || (from == 17 && to == 18) || (from == 18 && to == 19); }

}  // namespace

const WrenchCallbacks Wrench_SwingCallbacks = {Wrench_Hit};
const WrenchSharedOps Wrench_SharedRoutines = {
    WrenchShared_Init,        WrenchShared_SwingStrikes,      WrenchShared_StartThrow,     WrenchShared_UpdateThrow,
    WrenchShared_StopThrowSound, WrenchShared_BuildSwingSegment, WrenchShared_DrawSwingTrail};
WrenchSharedOps Wrench_Shared = Wrench_SharedRoutines;
const WrenchThrowParams Wrench_ThrowParams = {0.010638298f, 0.41887906f, Wrench_Hit, nullptr};
uint8_t Wrench_SlamDone = 0;

float Wrench_BaseDamage() {
  // The challenge level reaches 3, beyond the table's rows: it deals as the hardest row.
  uint32_t row = GS_GetChallengeLevel();
  if (row > 2) row = 2;
  // No completed level gives column -1, raised to 0, and anything past level 10 uses column 9.
  // Challenge level 1 with level 5 as the highest done reads row 1, column 4: 54.
  int32_t column = GS_GetHighestDoneLevel() - 1;
  if (column < 0) column = 0;
  if (column > 9) column = 9;
  return kDamage[row][column];
}

int32_t Wrench_TrailStyle(int32_t set) {
  switch (set) {
    case 1:
    case 8: return 1;
    case 4:
    case 11: return 2;
    case 3:
    case 9: return 3;
    case 2:
    case 10: return 4;
    case 5: return 5;
    case 6:
    case 12: return 6;
    case 7:
    case 13: return 7;
    default: return 0;
  }
}

// ---- Hooks ------------------------------------------------------------------------------------

int32_t Wrench_Init(Moby* moby) {
  WrenchPrivate* w = Priv(moby);
  // Clears the whole private block, the owner included, so the owner has to be written after Init.
  // Until then Update and PostPose return early.
  std::memset(static_cast<void*>(w), 0, sizeof *w);
  Wrench_Shared.init(&w->shared);
  if (moby->mixer) moby->mixer->postPoseHook = Wrench_PostPose;
  moby->unk46 = WRENCH_IDLE;
  const VEC3 hold{0.0f, -0.3f, 0.0f}, muzzle{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 0, 1.2f, 0.3f, 10.0f);
  moby->flags |= MOBY_FLAG_KEEP_PROCESSING;
  return MOBY_INIT_CREATED;
}

void Wrench_Destroy(Moby* moby) {
  WrenchPrivate* w = Priv(moby);
  if (w->flameSound) {
    MOBY_StopSound(w->flameSound);
    w->flameSound = nullptr;
  }
  WrenchLinks_Stop();
  // Each sprite was given the address of its handle inside this private block, so the sprites must
  // be released while the block still exists.
  Wrench_FreeLinkSprites(moby);
  // The hook is removed only if it is still this one, so a hook set by other code stays in place.
  if (moby->mixer && moby->mixer->postPoseHook == Wrench_PostPose) moby->mixer->postPoseHook = nullptr;
}

void Wrench_TypeLoad(MobyType*) {
  for (int32_t type : {13, 15, 16, 14, 28, 7, 31}) FX_InitEffectType(type);
  Wrench_ArmorTypeLoad();
}

void Wrench_Update(Moby* moby, float) {
  WrenchPrivate* w = Priv(moby);
  Player* p = w->owner;
  if (!p) return;
  // Lets PostPose do its work once more; it sets the flag itself, so further calls before the next
  // update do nothing.
  w->postPoseDone = 0;

  // A new swing: the per-swing flags go, except along the slam chain; during a throw the last
  // state stays as it was.
  const int32_t state = p->state, sub = p->subState;
  if (!(p->flags & kThrowFlag)) {
    if (uint8_t(state) != w->lastHeroState || uint8_t(sub) != w->lastHeroSubState) {
      // SlamChain looks at the main state alone, so a change of sub-state within state 18 is no
      // chain step and clears the flags like a new swing.
      if (!SlamChain(w->lastHeroState, state)) {
        w->shared.hitCount = 0;
        w->shared.impactShown = 0;
        w->swingFxDone = 0;
        Wrench_SlamDone = 0;
        w->slamStarted = 0;
      }
      w->lastHeroState = uint8_t(state);
      w->lastHeroSubState = uint8_t(sub);
    }
  }

  if (--w->throwCooldown < 0) w->throwCooldown = 0;

  const int32_t style = Wrench_TrailStyle(FullSet(p));
  // With style 0 this dispatch runs only on every second update, through frameToggle; any other
  // style runs it each time. The skip covers the throw start and the return to idle as well as the
  // trails, so with style 0 a throw can be requested one update later.
  if (style != 0 || w->frameToggle != 1) {
    switch (state) {
      case 9: Trail(w, moby, 0, style); break;
      case 10: Trail(w, moby, 1, style); break;
      case 11: Trail(w, moby, 2, style); break;
      case 18: Trail(w, moby, 3, style); break;
      // These states draw no trail, and leaving here also keeps them from the blend to animation 0
      // in the default case.
      case 17:
      case 22: break;
      // Reached again on later updates while the hero stays in state 36; Wrench_Start refuses
      // unless the wrench is idle and the cooldown has run out.
      case 36: Wrench_Start(moby); break;
      case 55:
        if (sub == 6) Trail(w, moby, 0, style);
        break;
      case 31:
        if (sub == 5) Trail(w, moby, 0, style);
        [[fallthrough]];
      default:
        // Blends to animation 0 once another animation has ended. The id test keeps animation 0
        // from being blended in again and again.
        if (MOBY_IsAnimDone(moby, 0) && MOBY_GetCurrentAnimId(moby) != 0) MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.4f, 0.0f);
        break;
    }
  }

  // Runs after the dispatch, so a throw requested above is handled in this same update.
  if (moby->unk46 != WRENCH_IDLE) Wrench_UpdateThrow(moby);
  w->frameToggle ^= 1;
}

void Wrench_PostPose(Moby* moby) {
  WrenchPrivate* w = Priv(moby);
  if (w->postPoseDone) return;
  w->postPoseDone = 1;
  Player* p = w->owner;
  if (!p) return;
  const int32_t set = FullSet(p);
  if (w->flameSound && set != 1 && set != 13) {
    MOBY_StopSound(w->flameSound);
    w->flameSound = nullptr;
  }
  Wrench_ArmorFrameEffect(moby, p);

  // Copied before buildSwingSegment gets the same shared record to work on, so that points[0]
  // minus this is the movement since the last pass.
  const VEC3 before = w->shared.trailPrevInner;
  VEC3 points[4];
  const float radius = Wrench_Shared.buildSwingSegment(&w->shared, points, moby);
  const VEC3 move = V3Sub(points[0], before);
  const float length = std::sqrt(V3LenSq(move));
  w->swingDir = length > kZeroMove ? V3Scale(move, 1.0f / length) : VEC3{0.0f, 0.0f, 0.0f};

  const float t = HeroAnimTime(p);
  // States 9 and 31 strike only inside this window of the hero's animation, both ends excluded; at
  // 0.6 s a strike lands, at 0.5 s none does. States 10, 11, 17 and 18 strike on every pass, and
  // the struck list limits them.
  const bool inWindow = t > kWindowOpen && t < kWindowClose;
  switch (p->state) {
    case 9:
      if (inWindow) Strike(w, moby, points, radius);
      break;
    case 31:
      if (p->subState == 5 && inWindow) Strike(w, moby, points, radius);
      break;
    case 10:
    case 11:
    case 17:
    case 18: Strike(w, moby, points, radius); break;
    case 19: Wrench_Slam(moby, p); break;
    default: break;
  }

  // The countdown drops before the wave is drawn, so a start of 8 gives 0.125 on the first pass
  // and 1.0 on the eighth, after which the wave stops.
  if (w->pushFrames != 0) {
    --w->pushFrames;
    const VEC3 at = Pos(moby);
    Wrench_PushWave(moby, &at, 1.0f - float(w->pushFrames) * 0.125f);
  }
}

int32_t Wrench_Hit(Moby* wrench, Moby* victim, const VEC3* point) {
  WrenchPrivate* w = Priv(wrench);
  // The struck list holds 16: a pass that reports more strikes no more, so the list never
  // overflows and nobody is struck twice in one swing.
  if (w->shared.hitCount >= kStrikeList) return 0;
  if (!victim || !victim->type || !victim->type->damage) return 0;
  Player* p = w->owner ? w->owner : &heroObject;
  float damage = Wrench_BaseDamage();
  // Set 13 comes first and wins over both factors: the victim's damage hook is still called and
  // the hit recorded, but with 0 damage. A thrown wrench is tested before state 18, so the two
  // factors never combine. A base of 10 in state 18 deals 16.
  if (FullSet(p) == 13)
    damage = 0.0f;
  else if (wrench->unk46 != WRENCH_IDLE)
    damage *= kThrownFactor;
  else if (p->state == 18)
    damage *= kSlamFactor;

  const VEC3 from = Xyz(p->matrix.row[3]), to = Pos(victim);
  // The push direction is horizontal, from hero to victim. If they stand almost on one spot it
  // stays a tiny vector instead of a unit one.
  VEC3 flat{to.x - from.x, 0.0f, to.z - from.z};
  const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
  if (length > kZeroMove) flat = V3Scale(flat, 1.0f / length);
  const VEC4 at{point->x, point->y, point->z, 1.0f};
  const VEC4 direction{flat.x, 0.0f, flat.z, 0.0f};
  const int32_t result = victim->type->damage(victim, 2, 1, &at, &direction, wrench, damage);

  w->shared.hitList[w->shared.hitCount] = victim;
  Wrench_ArmorHitEffect(wrench, p, victim, point, &direction, result);
  // The count rises after the armor effect, so during that effect the victim is in the list but
  // not yet counted.
  ++w->shared.hitCount;
  return result;
}

// ---- Throw ------------------------------------------------------------------------------------

bool Wrench_CanThrow(Moby* wrench) {
  WrenchPrivate* w = Priv(wrench);
  const Player* p = w->owner ? w->owner : &heroObject;
  // Stricter than Wrench_Start, which does not look at the hero's animation.
  return wrench->unk46 == WRENCH_IDLE && p->currentAnim != kThrowAnim && w->throwCooldown == 0;
}

bool Wrench_Start(Moby* wrench) {
  WrenchPrivate* w = Priv(wrench);
  if (wrench->unk46 != WRENCH_IDLE || w->throwCooldown != 0) return false;
  // The aim flag set here is cleared by Wrench_UpdateThrow in the returned state.
  PLAYER_SetAimFlag(w->owner ? w->owner : &heroObject, 1);
  wrench->unk46 = WRENCH_THROW_REQUESTED;
  return true;
}

void Wrench_Refresh(Moby* wrench) {
  const WrenchPrivate* w = Priv(wrench);
  // Forces the end of a throw: the next Wrench_UpdateThrow then clears the hero's throw flag and
  // aim flag, frees the sprites and stops the sound.
  if (w->owner && w->owner->state == 36) wrench->unk46 = WRENCH_RETURNED;
}

void Wrench_RefreshAll() {
  MobyType* type = WEAPON_FindLevelType(WRENCH_SIG);
  if (!type) return;
  for (uint32_t i = 0; i < type->instanceCount; ++i)
    if (type->instances[i].flags & MOBY_FLAG_ACTIVE) Wrench_Refresh(&type->instances[i]);
}

// Steps the throw from requested to flying to returned to idle, at most one state a call. The
// wrench's state byte holds the step, and Wrench_Update calls this only while it is not idle.
void Wrench_UpdateThrow(Moby* wrench) {
  WrenchPrivate* w = Priv(wrench);
  Player* p = w->owner;
  if (!p) return;
  const MATRIX4* heroFrame = p->heroMoby ? &p->heroMoby->matrix : &p->matrix;
  switch (wrench->unk46) {
    case WRENCH_THROW_REQUESTED: {
      // Waits for the release time only while the throw animation plays; a hero in any other
      // animation throws at once.
      if (p->currentAnim == kThrowAnim && HeroAnimTime(p) < kThrowRelease) return;
      p->flags |= kThrowFlag;
      const VEC3 forward = Xyz(PLAYER_GetLookMatrix(p)->row[2]);
      Wrench_Shared.startThrow(&w->shared, wrench, heroFrame, &forward);
      const int32_t set = FullSet(p);
      if (set != 1 && set != 13) Wrench_StartLinkSprites(wrench, LinkColour(set));
      wrench->unk46 = WRENCH_FLYING;
      break;
    }
    case WRENCH_FLYING: {
      BoltActor_SetCollectPoint2(Pos(wrench));
      // The shared parameters are constant, so each call flies with a copy that carries this
      // thrower.
      WrenchThrowParams flight = Wrench_ThrowParams;
      flight.owner = p->heroMoby;  // the thrower is never struck
      if (Wrench_Shared.updateThrow(&w->shared, wrench, heroFrame, &flight)) {
        wrench->unk46 = WRENCH_RETURNED;
        // Caught early: the catch plays at once.
        if (w->shared.throwProgress < 1.0f && p->currentAnim == kThrowAnim && p->heroMoby)
          MOBY_BlendMobyAnim(p->heroMoby, kThrowAnim, 0, 1, 0.2f, kCatchTime);
      }
      Wrench_ArmorFlightEffect(wrench, p);
      break;
    }
    case WRENCH_RETURNED:
      // The wrench turns idle only once the hero has left state 36. Until then this clean-up
      // repeats on each update and sets the cooldown back to 30, so the 30 updates count from the
      // moment he leaves that state.
      if (p->state != 36) wrench->unk46 = WRENCH_IDLE;
      p->flags &= ~kThrowFlag;
      w->throwCooldown = kCooldown;
      PLAYER_SetAimFlag(p, 0);
      Wrench_FreeLinkSprites(wrench);
      Wrench_Shared.stopThrowSound(&w->shared);
      break;
    default: break;
  }
}

void Wrench_StartLinkSprites(Moby* wrench, uint32_t colour) {
  WrenchPrivate* w = Priv(wrench);
  // Frees sprites from an earlier throw first; otherwise their handles would be overwritten below
  // and could no longer be freed.
  Wrench_FreeLinkSprites(wrench);
  for (int32_t i = 0; i < 6; ++i) {
    const VEC3 at{kLinkPoints[i].x, kLinkPoints[i].y, kLinkPoints[i].z};
    w->linkSprites[i] = FX_SpawnCameraSprite(0, colour, wrench, &at, 0xFFFFFFFFu, 7, 1, 0, kLinkSize, 0.0f, -1.0f);
    // A sprite that ends by itself (the wrench dying) clears its handle here.
    FX_SetCameraSpriteSlot(w->linkSprites[i], &w->linkSprites[i]);
  }
}

void Wrench_FreeLinkSprites(Moby* wrench) {
  WrenchPrivate* w = Priv(wrench);
  for (FX_QuadPrimitive*& s : w->linkSprites) {
    if (!s) continue;
    // The sprite known as the global one is let go through its own call, not freed like the
    // others.
    if (static_cast<void*>(s) == PAR_GlobalSprite())
      PAR_ForgetGlobalSprite();
    else
      FX_FreeSprite(s);
    // A cleared handle is skipped by the null test above, so calling this again from a new throw,
    // the return or Destroy does nothing more.
    s = nullptr;
  }
}

const MobyClass Wrench_Class = {.name = "Wrench",
                                .init = Wrench_Init,
                                .destroy = Wrench_Destroy,
                                .update = Wrench_Update,
                                .privateSize = sizeof(WrenchPrivate),
                                .typeLoad = Wrench_TypeLoad};
