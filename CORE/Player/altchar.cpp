// The alternate character (state 33). Its sub-modes ask for the next one through a pending value
// that is applied once the frame's step has run; the hurt reactions apply theirs at once. Counts
// are in update passes, like the rest of the hero.
#include "CORE/Player/altchar.h"

#include <cmath>
#include <initializer_list>

#include "CORE/Player/altchar_colour.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/gamestate_accessors.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/controller.h"
#include "ENGINE/draw.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/motion.h"
#include "ENGINE/sound/sound.h"
#include "HUD/fade.h"
#include "HUD/hudmap.h"
#include "HUD/panels.h"
#include "HUD/quickselect.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr uint32_t kCross = 0x4000, kSquare = 0x8000;
constexpr uint32_t kUp = 0x10, kDown = 0x40;
constexpr float kHealth = 4.0f, kStickMin = 0.1f, kPadStick = 0.01f;
constexpr float kSlowWalk = 0.003f, kFullWalk = 0.04f, kAirMove = 0.02f;
// Height is added before gravity is taken off, so a jump rises for 23 passes, from 0.045 down to
// 0.001, about 0.53 in all. The fall limit comes to -0.28 a pass.
constexpr float kJumpSpeed = 0.045f, kGravity = 0.002f, kFallLimit = 0.02f - 0.3f;
constexpr float kHoldToHover = 2.50005f, kHoverDescent = 0.01f, kAirHurtSpeed = 0.03f;
constexpr float kSphereHeight = 0.4f, kSphereRadius = 0.3f, kSphereExtra = 0.1f;
constexpr float kLandingProbe = 0.7f, kFloorLift = 0.5f, kFloorReach = 0.75f;
constexpr float kLunge = 0.07f, kLungeFrom = 0.1f, kLungeTo = 0.2666667f, kHitFrom = 0.1666667f;
constexpr float kReach = 0.6f, kHitRadius = 0.5f, kHitDamage = 1.0f;
constexpr int32_t kMaxHits = 8;
constexpr float kRecovery = 0.116669f, kKnockSpeed = 0.05f, kKnockUntil = 0.3333333f;
constexpr uint16_t kSphereMask = 104, kProbeMask = 120;
constexpr int32_t kRotorJoint = 9, kGlowJoint = 13;
constexpr uint32_t kGlowKey = 0x50007044u;
constexpr uint32_t kGlowColours[4] = {0xAA00FFFFu, 0xAA00FF00u, 0xAAFF0000u, 0xAA0000FFu};
constexpr uint32_t kGlowBase = 0xAA0000FFu;

// There is one record for the whole game, so only one alternate character can be played at a time.
AltCharState s_alt{-1, 0.15f, {}, 0.0f, 0.0f, nullptr, nullptr, 0.0f, 0.0f, 0, 0, 0, 0, nullptr, nullptr};

// The character's walk: the hero's run table with the character's own speeds.
LocoRow s_loco[3] = {
    {0.0f, 0.0002f, 0, 0.0f, 0.0f, 0.0f, -1},
    {0.003f, 0.0045f, 2, 28.0f, 50.0f, 1.0f, 2},
    {0.04f, 0.06f, 3, 12.0f, 23.0f, 1.0f, 1},
};

VEC3 Xyz(const VEC4& v) { return {v.x, v.y, v.z}; }
VEC3 Pos(const Player* p) { return Xyz(p->matrix.row[3]); }
void SetPos(Player* p, const VEC3& v) { p->matrix.row[3] = VEC4{v.x, v.y, v.z, 1.0f}; }
void Anim(Player* p, int32_t id, float blend) { PLAYER_PlayAnim(p, id, 0, 1, blend, 0.0f); }
// The rotorpack is optional; without one its clips are skipped and the character's own still play.
void RotorAnim(int32_t id, float blend) {
  if (s_alt.rotorpack) MOBY_BlendMobyAnim(s_alt.rotorpack, uint32_t(id), 0, 1, blend, 0.0f);
}
float AnimTime(const Player* p) { return p->heroMoby ? MOBY_GetAnimTime(p->heroMoby) : 0.0f; }
bool Held(const Player* p, uint32_t b) { return (p->padHeld & b) != 0; }
// There is a single pending slot, so the last call in a pass wins. The order of the calls inside a
// sub-mode is therefore its order of priority.
void Pend(int32_t mode, float blend = 0.15f) {
  s_alt.pendingMode = mode;
  s_alt.pendingBlend = blend;
}

// Clearing the handle makes a second call harmless; several paths out of the hover call this.
void StopHover() {
  if (s_alt.hoverSound) MOBY_StopSound(s_alt.hoverSound);
  s_alt.hoverSound = nullptr;
}

// Down from lift above the feet, at most reach below them: the floor's height.
bool FloorBelow(const Player* p, float lift, float reach, float* y) {
  // The ray starts above the feet so that a floor a little higher is found as well. With the feet
  // at 2.0, lift 0.5 and reach 0.75 it runs from 2.5 to 1.25, and a drop of 0.3 puts the floor at
  // 2.2. On a miss y is left unset.
  const VEC3 from = V3Add(Pos(p), VEC3{0.0f, lift, 0.0f});
  float drop = 0.0f;
  CollisionResult r{};
  if (!COLL_DownRayQuery(&drop, &r, &from, kProbeMask, 0, p->heroMoby, lift + reach)) return false;
  *y = from.y - drop;
  return true;
}

// On the ground: the feet follow the floor; none within reach and the character falls.
void FloorSnap(Player* p) {
  float y = 0.0f;
  if (FloorBelow(p, kFloorLift, kFloorReach, &y)) {
    VEC3 at = Pos(p);
    at.y = y;
    SetPos(p, at);
    // Value and target are set together, so the ground height jumps to the floor instead of
    // springing after it.
    p->groundHeight.value = p->groundHeight.target = y;
    return;
  }
  // The fall starts from rest; a speed left from an earlier jump must not carry over.
  p->velocity.y = 0.0f;
  p->airPhase = 2;
  Pend(ALT_AIR);
}

// Falling: a floor met in the landing probe ends the fall.
void LandingProbe(Player* p) {
  // While rising, the probe would find the floor just left and end the jump at once. A speed of
  // exactly 0 passes, which lets the hover land too.
  if (p->velocity.y > 0.0f) return;
  float y = 0.0f;
  // With no reach below the feet, only a floor at the feet or up to 0.7 above them counts. A fall
  // moves at most 0.28 in a pass, so it cannot drop through that band between two probes.
  if (!FloorBelow(p, kLandingProbe, 0.0f, &y)) return;
  VEC3 at = Pos(p);
  at.y = y;
  SetPos(p, at);
  p->velocity.y = 0.0f;
  p->airPhase = 0;
  Pend(ALT_LAND);
  StopHover();
}

void Steer(Player* p) {
  if (p->moveAmount < kStickMin) return;
  const VEC3 d = Xyz(p->moveDir);
  const VEC3 flat = V3Normalized(VEC3{d.x, 0.0f, d.z});
  // A normalised vector has a squared length of 1, so 0.5 only tells a usable direction from a
  // missing one.
  if (V3LenSq(flat) < 0.5f) return;
  p->heading.target = VEC4{flat.x, 0.0f, flat.z, 0.0f};
  VEC4 out, from = p->heading.value;
  VEC_RotateToward(&out, &from, &p->heading.target, 0.3f);
  // The turned heading is flattened and normalised again so that tilt and length errors do not
  // build up over many passes.
  const VEC3 h = V3Normalized(VEC3{out.x, 0.0f, out.z});
  if (V3LenSq(h) > 0.5f) p->heading.value = VEC4{h.x, 0.0f, h.z, 0.0f};
}

void AirMove(Player* p) {
  Steer(p);
  const VEC3 d = Xyz(p->moveDir);
  // Moves along the stick's direction and not the heading, so in the air the character changes
  // course at once while its body turns more slowly.
  SetPos(p, V3MulAdd(Pos(p), VEC3{d.x, 0.0f, d.z}, kAirMove * p->moveAmount));
}

void MoveAlongHeading(Player* p, float amount) {
  SetPos(p, V3MulAdd(Pos(p), Xyz(p->heading.value), amount));
}

void InputTest(Player* p) {
  // The tests run in order of priority: jump, attack, special, first-person view. Without a
  // request the pending value stays as the caller left it.
  if (p->padPressed & kCross) Pend(ALT_JUMP);
  else if (p->padPressed & kSquare) Pend(ALT_ATTACK);
  else if (s_alt.flags & ALT_WANT_SPECIAL) Pend(ALT_SPECIAL, 0.25f);
  else if (PLAYER_CheckFirstPersonButton(p, p->padHeld)) Pend(ALT_LOOK);
}

void Idle(Player* p) {
  // The walk is asked for first, so a missing floor replaces it with a fall, and a button then
  // replaces either. Jump pressed at an edge therefore still jumps.
  if (std::fabs(p->stickX) > kStickMin || std::fabs(p->stickY) > kStickMin) Pend(ALT_WALK);
  FloorSnap(p);
  InputTest(p);
}

// The knock-back of the hurt reactions: along the saved hurt direction for the first third.
bool KnockBack(Player* p) {
  const float t = AnimTime(p);
  const bool secondary = p->heroMoby && MOBY_HasSecondaryAnim(p->heroMoby);
  // False means the push is over and no blend is left, which tells the hurt step that the stick
  // may take over. The push itself ends earlier, at a third of a second.
  if (!secondary && t > 0.4f) return false;
  if (t < kKnockUntil) SetPos(p, V3MulAdd(Pos(p), p->savedDir, kKnockSpeed));
  return true;
}

void Air(Player* p) {
  AltCharState& a = s_alt;
  AirMove(p);
  VEC3 at = Pos(p);
  at.y += p->velocity.y;
  SetPos(p, at);
  p->velocity.y = std::fmax(p->velocity.y - kGravity, kFallLimit);
  // A hover needs the falling sub-mode, jump held and the hold count used up. The count is tested
  // before this pass takes its 1 off.
  if (p->subState == ALT_AIR && Held(p, kCross) && a.jumpHold <= 0.0f) Pend(ALT_HOVER, 0.2f);
  a.jumpHold -= 1.0f;
  // Probing comes last so that a landing replaces a hover asked for in the same pass.
  LandingProbe(p);
}

void Rise(Player* p) {
  // Let go of jump while rising: the hold that starts a hover must be a new one.
  if (p->subState == ALT_RISE && !Held(p, kCross)) p->subState = ALT_AIR;
  Air(p);
}

void Death(Player* p) {
  AltCharState& a = s_alt;
  if (!a.fading && p->currentAnim != 9) Anim(p, 9, 0.15f);
  // Death runs over many passes: the clip plays out, then the fading flag skips this part and
  // holds the fade until the screen is black.
  if (!a.fading) {
    if (!PLAYER_IsAnimDone(p, 0)) return;
    a.fading = 1;
  }
  // Held at black by starting it again each step, until the screen is black.
  FADE_Start(0xFF000000u, 32, 32, 3, 0);
  if (!FADE_IsDone()) return;
  a.fading = 0;
  // Asking for state 33 before the restart brings the player back as this character with full
  // health.
  p->requestedState = 33;
  p->health = kHealth;
  PLAYER_SnapAnim(p, 0, 0.0f);
  PLAYER_RequestRestart(p);
}

void SubModeStep(Player* p) {
  AltCharState& a = s_alt;
  switch (p->subState) {
    case ALT_IDLE: Idle(p); break;
    case ALT_WALK: {
      // Buttons come first here, unlike in Idle, so a missing floor wins over a jump pressed in
      // the same pass.
      InputTest(p);
      Steer(p);
      MoveAlongHeading(p, p->speed.value);
      FloorSnap(p);
      const float m = p->moveAmount;
      // A partly tilted stick walks slowly and only a full 1.0 gives the full speed. This sets
      // just the target; the spring in PostStep brings the real speed to it.
      p->speed.target = m < kStickMin ? 0.0f : m < 1.0f ? kSlowWalk : kFullWalk;
      // Stopping is asked for only when nothing else is pending, or letting go of the stick would
      // cancel a jump or a fall.
      if (p->speed.target == 0.0f && a.pendingMode == -1) Pend(ALT_IDLE, 0.125f);
      else if (p->speed.target != 0.0f) PLAYER_SelectLocoAnim(p, s_loco, -1, 0.06f, 0.0002f);
      break;
    }
    case ALT_JUMP:
      if (PLAYER_IsAnimDone(p, 0)) {
        Pend(ALT_RISE);
        // The count is tested and then lowered each pass: 2.5 here, 1.5, then 0.5. The fourth pass
        // is the first that can start a hover.
        a.jumpHold = kHoldToHover;
      }
      Rise(p);
      break;
    case ALT_RISE: Rise(p); break;
    case ALT_AIR: Air(p); break;
    case ALT_LAND:
      // The lock of 0.116669 s loses a thirtieth each pass and runs out on the fourth. From then
      // on the stick or a button can cut the landing clip short.
      p->landingLockTime -= 1.0f / 30.0f;
      if (PLAYER_IsAnimDone(p, 0)) Pend(ALT_IDLE);
      else if (p->landingLockTime <= 0.0f) Idle(p);
      break;
    case ALT_ATTACK: {
      const float t = AnimTime(p);
      if (t >= kLungeFrom && t <= kLungeTo) MoveAlongHeading(p, kLunge);
      // The test repeats every pass until something is struck; the flag then stops it, so one
      // attack cannot damage the same moby again and again.
      if (t >= kHitFrom && !(a.flags & ALT_HIT)) ALTCHAR_HitTest(p);
      if (PLAYER_IsAnimDone(p, 0)) {
        Pend(ALT_IDLE);
        a.flags &= uint8_t(~ALT_HIT);
      }
      break;
    }
    case ALT_HURT:
      FloorSnap(p);
      if (!KnockBack(p) && p->moveAmount >= kStickMin) Idle(p);
      if (PLAYER_IsAnimDone(p, 0)) Pend(ALT_IDLE);
      break;
    case ALT_AIR_HURT:
      KnockBack(p);
      if (AnimTime(p) > kKnockUntil) {
        Pend(ALT_AIR);
        // With the count at 0, a jump button still held can start a hover as soon as the falling
        // sub-mode runs.
        a.jumpHold = 0.0f;
      }
      Rise(p);
      break;
    case ALT_SPECIAL:
      if (PLAYER_IsAnimDone(p, 0)) Pend(ALT_IDLE);
      break;
    case ALT_DEATH: Death(p); break;
    case ALT_HOVER: {
      AirMove(p);
      // Gravity is not applied here, so the descent stays at 0.01 a pass. The zero speed also lets
      // the landing probe run.
      p->velocity.y = 0.0f;
      VEC3 at = Pos(p);
      at.y -= kHoverDescent;
      SetPos(p, at);
      if (!Held(p, kCross)) {
        Pend(ALT_AIR);
        a.jumpHold = 0.0f;
        StopHover();
      }
      LandingProbe(p);
      break;
    }
    case ALT_LOOK:
      FIRSTPERSON_Update(p, nullptr);
      if (FIRSTPERSON_CheckExit(p) == 1) Pend(ALT_IDLE);
      break;
    default: break;
  }
}

void ApplyPending(Player* p) {
  AltCharState& a = s_alt;
  const int32_t mode = a.pendingMode;
  if (mode < 0) return;
  // Cleared before the entry actions, so each request is applied once.
  a.pendingMode = -1;
  switch (mode) {
    // Only this entry uses the requested blend time; the others have their own.
    case ALT_IDLE: Anim(p, 0, a.pendingBlend); break;
    // Walking starts no clip here, because the walk step picks one from the speed.
    case ALT_WALK: break;
    case ALT_JUMP:
      Anim(p, 4, 0.15f);
      p->velocity.y = kJumpSpeed;
      p->airPhase = 1;
      break;
    case ALT_RISE:
    case ALT_AIR:
      Anim(p, 5, 0.15f);
      RotorAnim(6, 0.25f);
      p->landingLockTime = kRecovery;
      break;
    case ALT_LAND:
      Anim(p, 6, 0.15f);
      RotorAnim(6, 0.25f);
      p->landingLockTime = kRecovery;
      break;
    case ALT_ATTACK:
      Anim(p, 7, 0.15f);
      // Damage can break off an attack before its end clears the flag, so it is cleared here too;
      // otherwise the next attack would strike nothing.
      a.flags &= uint8_t(~ALT_HIT);
      break;
    case ALT_HURT:
      Anim(p, 8, 0.15f);
      RotorAnim(6, 0.25f);
      break;
    case ALT_AIR_HURT:
      p->velocity.y = kAirHurtSpeed;
      p->airPhase = 1;
      Anim(p, 8, 0.15f);
      RotorAnim(6, 0.25f);
      break;
    case ALT_SPECIAL:
      // The wish is dropped when the special starts and not when it is asked for, so one beaten by
      // another request stays waiting.
      a.flags &= uint8_t(~ALT_WANT_SPECIAL);
      Anim(p, 10, 0.25f);
      break;
    case ALT_HOVER:
      Anim(p, 11, 0.2f);
      if (a.rotorpack) {
        // Stops any older loop first, since its handle is about to be overwritten and nothing
        // could stop it afterwards.
        StopHover();
        if (GDE_Sound* s = a.hover)
          MOBY_PlaySound(a.rotorpack, s, &a.hoverSound, 1, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
        RotorAnim(5, 0.2f);
      }
      break;
    case ALT_LOOK: PLAYER_EnterFirstPerson(p, nullptr); break;
    default: break;
  }
  p->prevSubState = int16_t(p->subState);
  p->subState = uint16_t(mode);
}

void PostStep(Player* p) {
  AltCharState& a = s_alt;
  // Collision corrects the position the sub-mode moved to. It has to come before the matrix is
  // copied to the moby, or the character would be shown inside a wall.
  PLAYER_MoveCollide(p, kSphereMask, nullptr, kSphereHeight, kSphereRadius, kSphereExtra);
  // The matrix stands on the up spring along the heading.
  VEC3 f = Xyz(p->heading.value), r0, r1;
  const VEC3 up = Xyz(p->upSpring.value), side{1.0f, 0.0f, 0.0f};
  if (V3LenSq(f) > 0.5f && V3LenSq(up) > 0.5f) {
    VEC_MakeBasis(&r0, &r1, &f, &up, &side);
    p->matrix.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
    p->matrix.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
    p->matrix.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  }
  if (p->heroMoby) p->heroMoby->matrix = p->matrix;
  MOTION_Spring2(&p->speed.value, &p->speed.velocity, p->speed.target, p->speed.k * 1.5f, p->speed.d,
                 p->speed.maxSpeed);
  const VEC3 now = Pos(p), last = Xyz(a.lastPos);
  // Only the level distance counts, so falling and hovering straight down add nothing.
  a.frameDist = std::sqrt((now.x - last.x) * (now.x - last.x) + (now.z - last.z) * (now.z - last.z));
  a.lastPos = p->matrix.row[3];
  // The glow needs 20 passes to reach full strength in the special and as many to fade out.
  a.glow = std::fmin(std::fmax(a.glow + (p->subState == ALT_SPECIAL ? 0.05f : -0.05f), 0.0f), 1.0f);
  // The flag asks for one glow sprite: the bone callback draws it and clears the flag, so further
  // callbacks before the next step draw no second one.
  if (p->subState != ALT_HOVER && p->subState != ALT_LOOK) a.flags |= ALT_GLOW;
  if (a.flags & ALT_LEAVE) ALTCHAR_Leave(p);
  p->flags2 |= PF2_CAM_NORMAL;
  HUD_HideWeaponPanel(1);
}

// Blends each of the four bytes separately and cuts off the fraction. Halfway from 0xAA0000FF to
// 0xAA00FF00 gives 0xAA007F7F.
uint32_t Mix(uint32_t from, uint32_t to, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float((from >> shift) & 0xFF), b = float((to >> shift) & 0xFF);
    out |= uint32_t(int32_t(a + (b - a) * t) & 0xFF) << shift;
  }
  return out;
}

}  // namespace

AltCharState& ALTCHAR_State() { return s_alt; }

void ALTCHAR_Init(Player*) {
  // The reset also clears both sound pointers, so the look-ups must come after it.
  s_alt = AltCharState{-1, 0.15f, {}, 0.0f, 0.0f, nullptr, nullptr, 0.0f, 0.0f, 0, 0, 0, 0, nullptr, nullptr};
  s_alt.hover = LOADER_FixupSound(Signature(0xBC036931u));
  s_alt.cry = LOADER_FixupSound(Signature(0xA620A9D9u));
}

void ALTCHAR_StartDirect(Player* p) {
  Moby* m = p->altCharacterMoby;
  ALTCHAR_Enter(p);
  if (m) {
    // ALTCHAR_Enter took the last position from the hero's old place. Setting it again from the
    // character's matrix keeps the first frame distance from counting the jump between them.
    p->matrix = m->matrix;
    p->heading.value = p->heading.target = m->matrix.row[2];
    s_alt.lastPos = p->matrix.row[3];
  }
  p->state = 33;
  p->requestedState = -1;
}

void ALTCHAR_Enter(Player* p) {
  AltCharState& a = s_alt;
  Moby* character = p->altCharacterMoby;
  QUICKSELECT_SetPage(-1);
  a.pendingMode = -1;
  a.fading = 0;
  p->subState = 0;
  p->prevSubState = 0;
  if (character) {
    p->gridEntry.handle.owner = character;
    p->gridEntry.handle.kind = 2;
  }
  a.songNamed = 0;
  static const MobyClass* const kSongClass = &LevelMusic_Class;
  if (character && character->pvars) {
    // The character's private block starts with a moby pointer. It selects a song only if its
    // class is the level music's, and songNamed makes ALTCHAR_Leave stop only music started here.
    Moby* song = *static_cast<Moby**>(character->pvars);
    if (song && song->type && song->type->mobyClass == kSongClass) {
      LevelMusic_SelectSong(song);
      a.songNamed = 1;
    }
  }
  // The hook must go before heroMoby is replaced below, while the old body can still be reached
  // through it.
  if (p->heroMoby && p->heroMoby->mixer) p->heroMoby->mixer->preManipulatorHook = nullptr;
  // The three joints go back to no rotation, unit scale and no offset, so the hero's last head
  // turn or aim is not carried along.
  for (PlayerManipulator* j : {&p->headTurn, &p->torsoJoint, &p->armJoint}) {
    auto* m = reinterpret_cast<ANIM_Manipulator*>(j);
    m->rotation[0] = m->rotation[1] = m->rotation[2] = 0.0f;
    m->rotation[3] = 1.0f;
    m->scale[0] = m->scale[1] = m->scale[2] = 1.0f;
    m->translation[0] = m->translation[1] = m->translation[2] = 0.0f;
  }
  if (character) {
    // From here on the player's animation calls act on the character, so its first clip has to
    // start after this.
    p->heroMoby = character;
    if (character->mixer) {
      character->mixer->preManipulatorHook = ALTCHAR_BoneCallback;
      character->mixer->hookData = p;
    }
  }
  Anim(p, 0, 0.125f);
  a.lastPos = p->matrix.row[3];
  a.frameDist = a.jumpHold = 0.0f;
  // Must be set before RotorAnim below, which does nothing while the pointer is null.
  a.rotorpack = p->rotorpack;
  p->health = p->maxHealth = kHealth;
  if (a.rotorpack) {
    Rotorpack_SetState4(a.rotorpack);
    RotorAnim(6, 0.25f);
  }
  if (PLAYER_InFirstPersonView(p)) PLAYER_ExitFirstPerson(p, 1);
  PLAYER_SetWeaponVisible(false);
  PLAYER_SetCogsyPackHidden(false);
  PLAYER_ClearHeroRideObject();
  if (character) character->flags &= ~0x20u;
  MOBY_SetAddExperienceCallback(nullptr);
  CAM_SetFollowDistance(10, 3, 3.0f, 1.0f);
  CAM_SetFollowHeight(10, 3, 0.7f, 1.0f);
  CAM_SetFollowLookHeight(10, 3, 0.3f, 1.0f);
}

void ALTCHAR_Update(Player* p) {
  const bool dpad = (p->padHeld & (kUp | kDown)) || CONTROLLER_IsLeft(p->padHeld) || CONTROLLER_IsRight(p->padHeld);
  // The direction buttons act as a fully tilted stick, but only while the real one rests within
  // 0.01. Up wins over down, and left over right.
  if (dpad && std::fabs(p->stickX) <= kPadStick && std::fabs(p->stickY) <= kPadStick) {
    const float y = (p->padHeld & kUp) ? 1.0f : (p->padHeld & kDown) ? -1.0f : 0.0f;
    const float x = CONTROLLER_IsLeft(p->padHeld) ? 1.0f : CONTROLLER_IsRight(p->padHeld) ? -1.0f : 0.0f;
    VEC3 d{0.0f, 0.0f, 0.0f};
    PLAYER_StickToWorld(p, &d, x, y);
    p->moveDir = VEC4{d.x, d.y, d.z, 0.0f};
    p->moveAmount = 1.0f;
  }
  SubModeStep(p);
  // The request is applied after the step and before the collision pass, so a new sub-mode's own
  // step first runs in the next update.
  ApplyPending(p);
  PostStep(p);
  p->cameraLift = 0.4f;
  CAM_SetFollowDistance(0, 2, 3.0f, 1.0f);
  CAM_SetFollowHeight(0, 2, 0.7f, 1.0f);
  CAM_SetFollowLookHeight(0, 2, 0.3f, 1.0f);
  CAM_SetFollowTuning(0.2f, 0.5f, 0.2f, 0.0f, -0.15f, 0.2f, 0.05f, 1.0f, 0.6f, 0.4f, 0.3f, 0.0f, 0.0f, 0.5f, 0.05f,
                      1.2f, 1.0f, 0.1f);
  if (p->heroMoby) ALTCHAR_PulseColour(&p->heroMoby->colour, &s_alt.pulsePhase, 1.0f / 60.0f);
}

void ALTCHAR_TakeDamage(Player* p) {
  switch (p->subState) {
    case ALT_JUMP:
    case ALT_RISE:
    case ALT_AIR:
    case ALT_HOVER:
      StopHover();
      Pend(ALT_AIR_HURT);
      break;
    // The first-person view is kept: a hit only flashes the screen, and no sub-mode is requested.
    case ALT_LOOK: PLAYER_StartHitFlash(p); return;
    default: Pend(ALT_HURT); break;
  }
  // Applied at once, so the reaction replaces whatever else was pending.
  ApplyPending(p);
}

void ALTCHAR_CheckRequest(Player* p) {
  if (!(s_alt.flags & ALT_WANT_STATE)) return;
  s_alt.flags &= uint8_t(~ALT_WANT_STATE);
  p->requestedState = 33;
}

void ALTCHAR_Leave(Player* p) {
  HUDMAP_SelectMap(GS_GetCurrentLevel(), 0);
  if (s_alt.rotorpack) Rotorpack_ClearState(s_alt.rotorpack);
  p->gridEntry.handle.owner = p->heroMoby;
  p->gridEntry.handle.kind = 2;
  if (s_alt.songNamed) LevelMusic_StopSong();
  s_alt.songNamed = 0;
}

int PLAYER_InAltCharacterState() { return heroObject.state == 33 && !(s_alt.flags & ALT_LEAVE); }

int8_t ALTCHAR_GetAnimEvent() { return int8_t(s_alt.colourIndex); }

void ALTCHAR_StopHoverSound() { StopHover(); }

void ALTCHAR_PlayDeathCry(Player* p) {
  GDE_Sound* s = s_alt.cry;
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

int32_t ALTCHAR_HitTest(Player* p) {
  AltCharState& a = s_alt;
  if (a.flags & ALT_HIT) return 0;
  const VEC3 h = V3Normalized(VEC3{p->heading.value.x, 0.0f, p->heading.value.z});
  // The sphere sits 0.4 above the feet and 0.6 ahead. With a radius of 0.5 it covers from 0.1 to
  // 1.1 in front of the character.
  const VEC3 at = V3MulAdd(V3Add(Pos(p), VEC3{0.0f, kSphereHeight, 0.0f}), h, kReach);
  Moby* found[kMaxHits];
  const int32_t n = COLL_GatherMobysTouchingSphere(found, kMaxHits, &at, 0, 0, (1u << 1) | (1u << 5), 1, kHitRadius);
  int32_t hits = 0;
  const VEC4 point{at.x, at.y, at.z, 1.0f};
  for (int32_t i = 0; i < n; ++i) {
    Moby* m = found[i];
    // The character itself and mobys that take no damage do not set the hit flag, so later passes
    // of the same attack go on looking.
    if (m == p->heroMoby || !m->type || !m->type->damage) continue;
    const VEC3 d = V3Normalized(VEC3{m->matrix.row[3].x - p->matrix.row[3].x, 0.0f,
                                     m->matrix.row[3].z - p->matrix.row[3].z});
    const VEC4 dir{d.x, d.y, d.z, 0.0f};
    a.flags |= ALT_HIT;
    m->type->damage(m, 2, 1, &point, &dir, p->heroMoby, kHitDamage);
    ++hits;
  }
  return hits;
}

// Runs as the character mixer's hook. It fixes the rotorpack to its joint on each call and draws
// the glow only when PostStep has asked for it.
void ALTCHAR_BoneCallback(Moby* moby) {
  AltCharState& a = s_alt;
  ANIM_Mixer* mixer = moby ? moby->mixer : nullptr;
  if (!mixer) return;
  if (a.rotorpack) MOBY_GetJointWorldMatrix(moby, &a.rotorpack->matrix, kRotorJoint);
  if (!(a.flags & ALT_GLOW)) return;
  VEC3 at{};
  MOBY_GetJointWorldPos(moby, &at, kGlowJoint);
  const uint32_t key = (kGlowKey & ~(0x7FFu << 16)) | FX_LevelTexture(7) << 16;
  // The mask keeps the index within the four colours. At glow 0 the base colour shows whichever
  // one is chosen.
  const uint32_t colour = Mix(kGlowBase, kGlowColours[a.colourIndex & 3], a.glow);
  DRAW_Billboard(DRAW_GetView(0), &at, key, colour, 0, 0.1f, 0.1f);
  a.flags &= uint8_t(~ALT_GLOW);
}
