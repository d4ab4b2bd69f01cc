// Damage to the hero, the hurt states (20, 21, 66, 68), the death states (41 to 50) with the
// frozen death camera and the level restart, and the hazard meter.
#include <cmath>
#include <initializer_list>

#include "CORE/Player/armor.h"
#include "CORE/Player/hero_run.h"
#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/altchar.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "CORE/frame_timing.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "EFFECTS/MobyGlow.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "HUD/fade.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "MOBYS/Gadwick.h"
#include "SHARED/rotation.h"
#include "SHARED/signature.h"

namespace {

// Takes a hit from PLAYER_TakeDamage to its end: the hit is refused, handed on or taken from the
// health, and then a hurt or death state is chosen. That state is either forced at once or left in
// requestedState for PLAYER_ChangeStates. PLAYER_EnterDeath prepares the timers, camera and start
// positions that PLAYER_UpdateDeath then advances pass by pass until it requests a restart. The
// hazard meter runs on measured seconds instead of passes and joins the death states through 48.
constexpr uint32_t kImmunityPasses = 180;
constexpr float kKnockSpeed = 0.05f;
// The timer counts down from 150, so the fade starts when 30 are left, on pass 120.
constexpr float kVanishPasses = 150.0f, kVanishFadeFrom = 30.0f;
constexpr float kWaitPasses = 10.0f;

VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }

// Unit length when long enough to tell a direction.
VEC3 Normalised(VEC3 v) {
  const float l2 = V3LenSq(v);
  // Below a length of about 0.0005 the vector is returned as it is, which avoids dividing by zero;
  // callers can therefore get a zero direction.
  return l2 >= 0x1p-22f ? V3Scale(v, 1.0f / std::sqrt(l2)) : v;
}

void SetDir(Player* p, const VEC3& d) { p->savedDir = Normalised(d); }

// The hurt direction of a damage kind; kinds 3, 9 (until its reaction), 10 and 12 keep the old one.
void HurtDirection(Player* p, int32_t kind, const VEC3* source, const VEC3* normal) {
  // In states 33 and 57 the stored direction points towards the source or against the normal
  // instead of away.
  const bool reversed = PLAYER_InState33Or57(p) != 0;
  const VEC3 hero = Xyz(p->matrix.row[3]);
  switch (kind) {
    case 0:
    case 2:
    case 13:
      // With the hero at the origin and the source at (0, 0, -3) this stores (0, 0, 1). Without a
      // source the direction of the previous hit stays.
      if (source) SetDir(p, reversed ? V3Sub(*source, hero) : V3Sub(hero, *source));
      break;
    case 1:
      if (normal) SetDir(p, reversed ? V3Scale(*normal, -1.0f) : *normal);
      break;
    case 3:
    case 9:
    case 10:
    case 12: break;
    default:
      break;
  }
}

void FadeToBlack() { FADE_Start(0xFF000000u, 32, 32, 3, 0); }
// Tests only whether the animation has reached time t; without a moby it is false, so a state
// waiting on it does not move on.
bool Dead(Player* p, float t) { return p->heroMoby && MOBY_GetAnimTime(p->heroMoby) >= t; }
float AnimTime(Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }
// Needs a hero moby, so callers check for one first. States 44 and 45 count passes in it, state 46
// counts sixtieths, so the limits of the two are not comparable.
float& SpareTimer(Player* p) { return p->heroMoby->unk70; }

void PlayHeroSound(Player* p, int32_t slot, SND_Positional** handle) {
  GDE_Sound* s = slot >= 0 && slot < HERO_SOUND_COUNT ? heroSounds[slot] : nullptr;
  if (!s || !p->heroMoby) return;
  MOBY_PlaySound(p->heroMoby, s, handle, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

// The death camera: a fixed camera frozen where the view was when the death began.
struct DeathCamera {
  MATRIX4 camera, start;
  float blend;
};
DeathCamera s_death;

void FreezeCamera() {
  // The mode is given the address of the matrix before the view is copied into it;
  // PLAYER_DeathCameraStep later writes to that same matrix.
  CAM_SetBaseMode(0, CAM_FixedMode, &s_death.camera);
  if (const MATRIX4* view = CAM_GetViewCamera()) s_death.camera = *view;
  // The start is kept apart from the moving camera so that each step blends from the same view,
  // not from the last result.
  s_death.start = s_death.camera;
  s_death.blend = 0.0f;
  PLAYER_HoldHeroCamera(true);
}

void Restart(Player* p, bool restorePlacement) {
  if (restorePlacement) PLAYER_RestoreSafePlacement(p);
  p->requestedState = 0;
  p->health = 0.0f;
  p->currentAnim = 0;
  PLAYER_SnapAnim(p, 0, 0.0f);
  PLAYER_RequestRestart(p);
}

}  // namespace

// A reference to the live matrix: a caller who wants the view at one moment must copy it.
const MATRIX4& PLAYER_DeathCamera() { return s_death.camera; }

int32_t PLAYER_TakeDamage(Player* p, int32_t kind, bool knock, const VEC3* source, const VEC3* normal, void* extra,
                          float amount) {
  // Counted ahead of every gate below, so hits that do no harm are in the record too. The range
  // check keeps an unknown kind from writing past the array.
  if (PLAYER_IsPlayer(p) && PLAYER_RunRecord.bound && kind >= 0 && kind < HERO_RUN_HIT_KINDS)
    ++PLAYER_RunRecord.hits[kind];
  // Checked before the death states: a dying hero who is still immune gives 0, not 1.
  if (!(p->flags & PF_UPDATE_ENABLED) || p->immunityFrames != 0) return 0;
  if (p->state >= 41 && p->state <= 50) return 1;
  if (p->damageOverride) {
    uint8_t knockByte = knock ? 1 : 0;
    // The override can change amount, kind and knock through the pointers, while the last argument
    // carries the amount as it came in. A result of -1 lets the hit go on with the changed values;
    // any other result is returned at once.
    const int32_t r = p->damageOverride(p, &amount, &kind, &knockByte, source, normal, extra, amount);
    if (r != -1) return r;
    knock = knockByte != 0;
  }
  GS_ResetChallengeStage();
  // On a ride the hero loses no health and gains no immunity, whether or not the ride has a damage
  // function.
  if (Moby* ride = p->rideObject) {
    if (ride->type && ride->type->damage) {
      // Points get w 1 and directions w 0; a null source or normal is passed on as null, not as
      // these fallback values.
      const VEC4 at = source ? VEC4{source->x, source->y, source->z, 1.0f} : VEC4{0, 0, 0, 1};
      const VEC4 dir = normal ? VEC4{normal->x, normal->y, normal->z, 0.0f} : VEC4{0, 0, 0, 0};
      ride->type->damage(ride, kind, knock ? 1 : 0, source ? &at : nullptr, normal ? &dir : nullptr,
                         static_cast<Moby*>(extra), amount);
    }
    return 1;
  }
  p->knockSpeed = knock ? kKnockSpeed : 0.0f;
  // Armor protects only the armored hero type.
  static const Signature kGadwick = SIG_CalcCaseInsensitiveSignature("Gadwick");
  float protection = 0.0f;
  if (p->heroMoby && p->heroMoby->type && p->heroMoby->type->name == kGadwick) {
    protection = ARMOR_GetTotalProtection();
    // Gets the amount before the armor is taken off, so it must stay ahead of the multiplication
    // below.
    if (PLAYER_LevelHasGadwick) Gadwick_SetScaledValue(amount, protection);
  }
  // Protection is a fraction: at 0.05 a hit of 2 costs 1.9 health.
  amount *= 1.0f - protection;
  p->health = std::fmax(p->health - amount, 0.0f);
  p->levelStats[HERO_STAT_HIT] = 1;
  if (p->health <= 0.0f) {
    // Leaves before the death is counted and the moby is flagged, and keeps the hero in state 55.
    if (p->state == 55) return 3;
    if (p->state == 35) PLAYER_ExitFirstPerson(p, 0);
    // State 33 is not left on death; sub-state 10 marks it instead.
    if (p->state == 33) {
      p->subState = 10;
      p->prevSubState = 10;
    } else if (kind == 3 || kind == 12) {
      PLAYER_ForceHurtState(p, 43);
    } else {
      // Only a request: the state changes at the next PLAYER_ChangeStates, while 43 above is in
      // force when this call returns.
      p->requestedState = 42;
    }
    GS_CountHeroDeath();
    if (p->heroMoby) p->heroMoby->flags |= 0x8u;
    return 3;
  }
  // Set after the lethal branch, so a hit that empties the health gives no immunity.
  p->immunityFrames = kImmunityPasses;
  HurtDirection(p, kind, source, normal);
  // Reached only with health left. A kind 10 hit of 1 on a health of 4 ends in state 41, but on a
  // health of 1 it has already gone to 42 above.
  if (kind == 10) {
    p->health = 0.0f;
    PLAYER_ForceHurtState(p, 41);
    return 3;
  }
  // States 35, 31, 33 and 55, and then 27 or a running countdownA, react in their own way and keep
  // clear of the hurt states below.
  const int32_t s = p->state;
  if (s == 35) {
    PLAYER_StartHitFlash(p);
  } else if (s == 31) {
    MAGNA_OnDamage(p);
  } else if (s == 33) {
    ALTCHAR_TakeDamage(p);
  } else if (s == 55) {
    GRIND_OnDamage(p);
  } else if (s == 27 || p->countdownA != 0.0f) {
    WATER_OnDamage(p);
  } else {
    // The order decides between causes: kinds 3 and 12 win over being in the air, and the air wins
    // over kind 9, which gives 68 only on the ground.
    if (kind == 3 || kind == 12) {
      p->requestedState = 66;
    } else if (p->airPhase != 0) {
      p->requestedState = 21;
    } else if (kind == 9) {
      p->requestedState = 68;
      // HurtDirection leaves kind 9 alone, so the direction is set here, and only when state 68 is
      // really requested.
      if (normal) SetDir(p, *normal);
    } else if (knock) {
      p->requestedState = 20;
    }
    PLAYER_ChangeStates(p);
  }
  return 2;
}

// ---- Hurt states ---------------------------------------------------------------------------------

void PLAYER_UpdateHurt(Player* p) {
  const float t = AnimTime(p);
  switch (p->state) {
    case 20:
      PLAYER_GroundProbe(p, true);
      // Up to time 0.8333 the knock moves the hero, with the push itself ending at 0.4 and the
      // spring slowing him after that. Later the stick steers again and can cut the state short.
      if ((p->heroMoby && MOBY_HasSecondaryAnim(p->heroMoby)) || t <= 0.8333333f) {
        p->turnAmount = 1.0f;
        p->speed.target = t < 0.4f ? kKnockSpeed : 0.0f;
        MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
        // The height is dropped and the rest made unit length again, so a slanted hit pushes as
        // fast along the ground as a level one: (0.6, 0.8, 0) becomes (1, 0, 0).
        const VEC3 flat = Normalised(VEC3{p->savedDir.x, 0.0f, p->savedDir.z});
        PLAYER_MoveAlong(p, &flat, p->speed.value);
      } else {
        PLAYER_SteerAndSpeed(p);
        PLAYER_ActionRequests(p, true, false);
        if (p->speed.target > 0.01f) p->requestedState = 2;
      }
      // Comes last, so state 0 wins when the animation ends in the pass that also asked for state
      // 2.
      if (PLAYER_IsAnimDone(p, 0)) p->requestedState = 0;
      break;
    case 21:
      PLAYER_ApplyGravity(p, p->gravity);
      PLAYER_CheckApex(p);
      p->turnAmount = 1.0f;
      p->speed.target = t < 0.33333334f ? kKnockSpeed : 0.0f;
      MOTION_Spring(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k, p->speed.d, p->speed.maxSpeed);
      // In the air the full direction is used, height included, unlike in state 20.
      PLAYER_MoveAlong(p, &p->savedDir, p->speed.value);
      PLAYER_JumpFallCheckLanding(p);
      if (PLAYER_IsAnimDone(p, 0)) {
        p->requestedState = 4;
        p->hoverDelay = 0;
      }
      break;
    case 66:
      PLAYER_GroundProbe(p, true);
      if (t >= 0.6666667f) p->requestedState = 0;
      break;
    case 68: PLAYER_UpdateSpecialAnim(p); break;
    default: break;
  }
}

// ---- Death states --------------------------------------------------------------------------------

void PLAYER_EnterDeath(Player* p, int32_t s) {
  VEC4& pos = p->matrix.row[3];
  switch (s) {
    case 41: {
      p->velocity.y = 0.0f;
      p->deathPosition = pos;
      if (PLAYER_IsPlayer(p) && p->heroMoby) {
        VEC4 centre;
        MOBY_GetAimPoint(p->heroMoby, &centre, 0, 0);
        const VEC3 target = Xyz(centre);
        CAM_SetTarget(&target, 0, 0.0f);
      }
      if (p->heroMoby) p->heroMoby->flags |= 0x20u;
      // Raised from where they are by 10000 units, not set to a height, so each entry into this
      // state adds to it.
      for (Moby* m : {p->heldWeapon, p->heldExtra, p->cogsyPack, p->rotorpack})
        if (m) m->matrix.row[3].y += 10000.0f;
      if (p->backItemA) PLAYER_ReleaseBackItemA(p);
      if (p->backItemB) PLAYER_ReleaseBackItemB(p);
      if (p->backItemC) PLAYER_ReleaseBackItemC(p);
      PLAYER_ShowArmor(p, false);
      p->deathTimer = kVanishPasses;
      PLAYER_SnapAnim(p, 0, 0.0f);
      break;
    }
    case 44:
    case 45:
      // There is one death camera for the whole program, so another player's death must not take
      // it over.
      if (PLAYER_IsPlayer(p)) FreezeCamera();
      if (p->heroMoby) SpareTimer(p) = 0.0f;
      PLAYER_PlayAnim(p, 5, 0, 1, 0.125f, 0.0f);
      p->deathPosition = pos;
      if (PLAYER_IsPlayer(p)) {
        if (PLAYER_InState33Or57(p)) ALTCHAR_PlayDeathCry(p);
        else PlayHeroSound(p, 0, nullptr);
      }
      if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
      break;
    case 46:
      FreezeCamera();
      if (p->heroMoby) SpareTimer(p) = 0.0f;
      PLAYER_PlayAnim(p, 63, 0, 1, 0.125f, 0.0f);
      p->deathPosition = pos;
      break;
    case 49:
      FreezeCamera();
      if (p->heroMoby) p->heroMoby->flags &= ~0x200000u;
      PLAYER_PlayAnim(p, 0, 0, 1, 0.125f, 0.0f);
      p->deathPosition = pos;
      break;
    case 50: {
      PLAYER_PlayAnim(p, 82, 0, 1, 0.125f, 0.0f);
      p->deathPosition = pos;
      p->deathTimer = 0.0f;
      // The present height and the floor found below become the two ends that PLAYER_UpdateDeath
      // blends between; with no floor within the probe both ends are equal and the hero stays
      // level.
      p->groundHeight.value = pos.y;
      float floorY = 0.0f, surfaceY = 0.0f;
      int32_t kind = 0;
      const int32_t r = PLAYER_ProbeFloor(p, &floorY, &surfaceY, &kind, &p->slideDir, 10.0f, 0.75f);
      p->groundHeight.target = r == PROBE_NONE ? pos.y : floorY;
      break;
    }
    default: break;
  }
}

void PLAYER_DeathCameraStep(Player* p) {
  if (!PLAYER_IsPlayer(p)) return;
  // Fifteen steps bring the blend from 0 to 1; the clamp then keeps the camera on the hero as he
  // moves on.
  s_death.blend = std::fmin(s_death.blend + 1.0f / 15.0f, 1.0f);
  VEC3 d = V3Sub(Xyz(p->matrix.row[3]), Xyz(s_death.start.row[3]));
  const float l2 = V3LenSq(d);
  // With the hero almost at the camera there is no direction to him, so the camera keeps looking
  // where it looks now.
  d = l2 < 0x1p-22f ? Xyz(s_death.camera.row[2]) : V3Scale(d, 1.0f / std::sqrt(l2));
  const VEC3 from = Xyz(s_death.start.row[2]), up = Xyz(s_death.start.row[1]);
  VEC3 f, side, newUp;
  VEC_SlerpDir(&f, &from, &d, s_death.blend);
  // Built on the up axis of the frozen view. The position row is not written, so the camera turns
  // on the spot.
  VEC_MakeBasis(&side, &newUp, &f, &up, &up);
  s_death.camera.row[0] = VEC4{side.x, side.y, side.z, 0.0f};
  s_death.camera.row[1] = VEC4{newUp.x, newUp.y, newUp.z, 0.0f};
  s_death.camera.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
}

void PLAYER_UpdateDeath(Player* p) {
  const bool hero = PLAYER_IsPlayer(p) != 0;
  VEC4& pos = p->matrix.row[3];
  switch (p->state) {
    case 41:
      p->heading.velocity.x = 0.0f;
      p->speed.value = p->speed.target = p->speed.velocity = 0.0f;
      if (hero) {
        CAM_SetFollowDistance(100, 0, 10.0f, 1.0f);
        CAM_SetFollowLookHeight(100, 0, 0.75f, 1.0f);
      }
      p->deathTimer -= 1.0f;
      if (p->deathTimer <= kVanishFadeFrom) FadeToBlack();
      // The timer is held at 0 and the state stays 41, so this block runs again on each pass until
      // the restart takes place.
      if (p->deathTimer <= 0.0f) {
        p->deathTimer = 0.0f;
        // Must come before the camera call below, which takes its facing from the new heading.
        p->heading.value = p->heading.target = p->safeMatrix.row[2];
        p->speedScale.value = p->speedScale.target = p->speedScale.velocity = 0.0f;
        p->groundHeight.value = p->groundHeight.target = pos.y;
        p->groundHeight.velocity = 0.0f;
        p->airPhase = 0;
        if (hero) {
          const VEC3 facing = Xyz(p->heading.value);
          CAM_SetFollowYawToward(&facing, 100, 3, 1.0f);
          CAM_SetFollowDistanceDefault(100, 3, 1.0f);
        }
        PLAYER_RequestRestart(p);
      }
      break;
    case 42:
      if (PLAYER_IsAnimDone(p, 0)) {
        // The state is written directly, without PLAYER_ChangeStates, so the timer that 47 counts
        // down has to be set here.
        p->state = 47;
        p->deathTimer = kWaitPasses;
      }
      break;
    case 43:
      // The check keeps the animation from starting over on each pass, which would hold its time
      // below the 0.8 needed next.
      if (p->heroMoby && MOBY_GetCurrentAnimId(p->heroMoby) != 61) PLAYER_PlayAnim(p, 61, 0, 1, 0.125f, 0.0f);
      if (Dead(p, 0.8f)) {
        FadeToBlack();
        if (FADE_IsDone()) Restart(p, true);
      }
      break;
    case 44:
    case 45:
      // Only 44 falls and turns the camera; 45 shares just the wait and the fade below.
      if (p->state == 44) {
        PLAYER_DeathCameraStep(p);
        VEC3 at = Xyz(pos), v = Xyz(p->velocity);
        if (MOTION_FallStepOffset(&at, &v, 0x228, 0x200, 0.4f, 0.012f)) PLAYER_PlayAnim(p, 6, 0, 1, 0.125f, 0.0f);
        pos.x = at.x, pos.y = at.y, pos.z = at.z;
        p->velocity = VEC4{v.x, v.y, v.z, 0.0f};
        if (p->currentAnim == 6 && PLAYER_IsAnimDone(p, 0)) PLAYER_PlayAnim(p, 62, 0, 1, 0.125f, 0.0f);
      }
      if (!hero || !p->heroMoby) break;
      SpareTimer(p) += 1.0f;
      if (SpareTimer(p) >= 60.0f) {
        GameStateMachine g;
        GAME_GetStateRecord(&g);
        if (g.current == 6 && HUD_MenuArgument()) {
          GAME_SetState(4, 0);
          HUD_SetQuickSelectDelay(20);
        }
        FadeToBlack();
        if (FADE_IsDone()) {
          // Does without Restart because the hero is not put back at his safe placement here; the
          // follow camera replaces the frozen one before the restart is requested.
          p->requestedState = 0;
          p->health = 0.0f;
          PLAYER_SnapAnim(p, 0, 0.0f);
          CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
          PLAYER_RequestRestart(p);
        }
      }
      break;
    case 46:
      PLAYER_DeathCameraStep(p);
      if (p->heroMoby) {
        SpareTimer(p) += 1.0f / 60.0f;
        // At a sixtieth per pass this takes about 120 passes, in which the hero sinks some 2
        // units.
        if (SpareTimer(p) >= 2.0f) {
          FadeToBlack();
          if (FADE_IsDone()) {
            CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
            Restart(p, true);
          }
        }
      }
      pos.y -= 1.0f / 60.0f;
      break;
    case 47:
      if (hero) {
        FadeToBlack();
        p->deathTimer -= 1.0f;
        // Whichever comes first ends the wait, so a slow fade cannot hold the restart back for
        // more than ten passes.
        if (FADE_IsDone() || p->deathTimer <= 0.0f) Restart(p, true);
      } else {
        p->deathTimer -= 1.0f;
        if (p->deathTimer <= 0.0f) PLAYER_RequestRestart(p);
      }
      break;
    case 49:
      // The flag was cleared on entry, so only one raised during this state can end it.
      if (!p->heroMoby || !(p->heroMoby->flags & 0x200000u)) break;
      // Set to -1 first, so that the change to 42 does not start from a death state.
      p->state = -1;
      p->requestedState = 42;
      p->heroMoby->flags &= ~0x200000u;
      PLAYER_ChangeStates(p);
      break;
    case 50: {
      Moby* m = p->levelHeroMoby ? p->levelHeroMoby : p->heroMoby;
      const float length = m ? MOBY_GetCurrentAnimParam(m) : 0.0f;
      const float t = m ? MOBY_GetAnimTime(m) : 0.0f;
      // A missing or zero length counts as finished and puts the hero on the target height.
      // Halfway through, heights 5 and 3 give 4.
      const float f = length > 0.0f ? t / length : 1.0f;
      pos.y = p->groundHeight.value + (p->groundHeight.target - p->groundHeight.value) * f;
      p->deathTimer += 1.0f;
      if (p->deathTimer >= 60.0f) {
        p->state = 47;
        p->deathTimer = kWaitPasses;
      }
      break;
    }
    default: break;
  }
}

// ---- Hazard meter -------------------------------------------------------------------------------

void PLAYER_UpdateHazardMeter(Player* p) {
  const float full = 100.0f;
  const float seconds = TIMER_GetFrameSeconds();
  if (p->backItemA) {
    // Filling from 0 takes 50 seconds with the item; draining a full meter without it takes 100.
    p->hazardMeter = std::fmin(p->hazardMeter + 2.0f * seconds, full);
  } else if (p->hazardMeter != 0.0f) {
    p->hazardMeter = std::fmax(p->hazardMeter - seconds, 0.0f);
  }
  const bool hero = PLAYER_IsPlayer(p) != 0;
  if (hero && p->hazardMeter >= full) {
    PLAYER_ForceHurtState(p, 48);
    if (p->backItemASound) MOBY_StopSound(p->backItemASound);
  }
  if (p->hazardMeter != 0.0f && p->heroMoby) {
    // With hazardMeterFull at 100, a meter of 50 gives 255 - 85 = 170, so red and blue drop to
    // 0xAA while green stays full; the tint deepens as the meter rises.
    const uint32_t v = uint32_t(255.0f - 170.0f * p->hazardMeter / p->hazardMeterFull) & 0xFFu;
    MOBY_FlashColour(p->heroMoby, 0xFF00FF00u | v | v << 16, 1, 0);
  }
  if (!p->backItemA || !hero) {
    if (p->backItemASound) MOBY_StopSound(p->backItemASound);
    return;
  }
  // 0xFF stands for no level, as 0 is already the lowest warning.
  uint8_t level = 0xFF;
  if (p->hazardMeter != 0.0f)
    level = p->hazardMeter < 33.33f ? 0 : p->hazardMeter < 66.66f ? 1 : p->hazardMeter < 100.0f ? 2 : 3;
  if (level == 0xFF || level == 3) {
    if (p->backItemASound) MOBY_StopSound(p->backItemASound);
    // The old warning is compared before it is overwritten at the end, so the sound for a full
    // meter plays once and not on each call.
    if (level == 3 && p->hazardWarning != 3) PlayHeroSound(p, 10, nullptr);
  } else if (!p->backItemASound || level != p->hazardWarning) {
    if (p->backItemASound) MOBY_StopSound(p->backItemASound);
    PlayHeroSound(p, 7 + level, &p->backItemASound);
  }
  p->hazardWarning = level;
}
