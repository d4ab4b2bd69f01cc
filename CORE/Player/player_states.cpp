// The hero's state machine: the frame with its two update passes, the rule that applies a
// requested state, and the per-state tables of ability bits, enter actions, updates and exits.
#include <cmath>
#include <cstdlib>

#include "CORE/Player/player_modes.h"
#include "SHARED/maths.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/Player/WrenchShared.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/altchar.h"
#include "CORE/Player/hookshot.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/sound/sound.h"
#include "CORE/DynaGrid.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/controller.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/rendereffect.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/camera.h"
#include "ENGINE/follow_camera.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// Drops w, so positions and directions kept as VEC4 can be passed to the three-component vector
// helpers.
VEC3 Xyz(const VEC4& v) { return VEC3{v.x, v.y, v.z}; }

// One row of the state table. PLAYER_SetStateAbilities ORs the two words into the hero's flags and
// flags2 in every update pass, and stance decides whether PLAYER_StanceStep may hold the overlay
// animation.
struct Abilities {
  uint32_t flags;
  uint32_t flags2;
  bool stance;
};

// Ability bits by state (0 to 72; 73 to 78 raise none).
constexpr Abilities kAbilities[HERO_STATE_COUNT] = {
    /* 0 */ {0x110A3, 0x50, true},  {0x100A2, 0x50, true}, {0x110A2, 0x50, true}, {0x1020, 0, true},
    /* 4 */ {0x1060, 0, true},      {0x10A2, 0x50, true},  {0x1020, 0, true},     {0, 0, false},
    /* 8 */ {0, 0, false},          {0x82, 0x50, false},   {0x82, 0x50, false},   {0x82, 0x50, false},
    /* 12 */ {0, 0, false},         {0, 0, false},         {0x40, 0x10, false},   {0x60, 0x10, true},
    /* 16 */ {0, 0, false},         {0, 0, false},         {0, 0, false},         {0x2, 0, false},
    /* 20 */ {0x3, 0x10, false},    {0, 0, false},         {0x2, 0, false},       {0x1083, 0x50, false},
    /* 24 */ {0, 0, false},         {0, 0, false},         {0, 0, false},         {0, 0, false},
    /* 28 */ {0, 0, false},         {0, 0, false},         {0x1083, 0x50, false}, {0, 0, false},
    /* 32 */ {0, 0, false},         {0, 0x40, false},      {0, 0, false},         {0, 0, false},
    /* 36 */ {0x82, 0x50, false},   {0, 0, false},         {0x2, 0, false},       {0, 0, false},
    /* 40 */ {0, 0, false},         {0, 0, false},         {0x2, 0, false},       {0, 0, false},
    /* 44 */ {0, 0, false},         {0, 0, false},         {0, 0, false},         {0, 0, false},
    /* 48 */ {0, 0, false},         {0x2, 0, false},       {0, 0, false},         {0, 0, false},
    /* 52 */ {0x110A2, 0x50, true}, {0x1020, 0, true},     {0x1060, 0, true},     {0, 0, false},
    /* 56 */ {0x1083, 0x50, false}, {0, 0, false},         {0x1020, 0, false},    {0, 0, false},
    /* 60 */ {0, 0, false},         {0x1083, 0, false},    {0x10A3, 0x50, true},  {0, 0, false},
    /* 64 */ {0x1060, 0, true},     {0, 0, false},         {0x2, 0, false},       {0x2, 0, false},
    /* 68 */ {0x2, 0, false},       {0, 0, false},         {0x2, 0, false},       {0x1020, 0, true},
    /* 72 */ {0x83, 0x50, false},   {0, 0, false},         {0, 0, false},         {0, 0, false},
    /* 76 */ {0, 0, false},         {0, 0, false},         {0, 0, false},
};

float RandomBetween(float lo, float hi) { return lo + float(std::rand()) * 0x1p-31f * (hi - lo); }

// An empty sound slot or a hero without a moby makes this a silent no-op, so enter actions can
// call it unchecked.
void Sound(Player* p, int slot) {
  GDE_Sound* s = heroSounds[slot];
  if (s && p->heroMoby)
    MOBY_PlaySound(p->heroMoby, s, nullptr, 0, 0, 0, 0, 0, s->volume, s->nearDist, s->farDist, s->pitch);
}

void Anim(Player* p, int32_t id, float blend, float start = 0.0f) { PLAYER_PlayAnim(p, id, 0, 1, blend, start); }
void AnimRate(Player* p, int32_t id, float blend, float rate, float start = 0.0f) {
  PLAYER_PlayAnim(p, id, 0, 1, blend, start);
  PLAYER_SetAnimRate(p, rate);
}

// Copies the heading's value, target and velocity into the backup but puts back the backup's own
// k, d and maxSpeed, so the two springs can be tuned apart.
void SaveHeading(Player* p) {
  MotionVecSpring keep = p->headingBackup;
  p->headingBackup = p->heading;
  p->headingBackup.k = keep.k, p->headingBackup.d = keep.d, p->headingBackup.maxSpeed = keep.maxSpeed;
}

// True for weapon id 1 when its moby exists and the weapon is marked ready. Code that plays
// animations 3 or 4 on the held moby depends on this, since other weapon models may not have them.
bool WrenchHeld(const Player* p) { return p->heldWeapon && p->weapon.ready && p->weapon.current == 1; }

// Projects the input frame's forward row onto the ground plane. The squared-length limit 2^-22
// means a length of about 0.0005: below it the view is almost vertical, the division is skipped,
// ok is false and the vector comes back without unit length.
VEC3 FlatInputForward(const Player* p, bool* ok) {
  VEC3 f{p->inputFrame.row[2].x, 0.0f, p->inputFrame.row[2].z};
  float l2 = V3LenSq(f);
  *ok = l2 >= 0x1p-22f;
  return *ok ? V3Scale(f, 1.0f / std::sqrt(l2)) : f;
}

void Retract(Player* p) {
  if (p->rotorpack) Rotorpack_Retract(p->rotorpack);
}
void Deploy(Player* p) {
  if (p->rotorpack) Rotorpack_Deploy(p->rotorpack);
}

}  // namespace

// The range check keeps unusual states off the table: -1, 79 or 100 give zero in both words.
void PLAYER_StateAbilities(int32_t state, uint32_t* flags, uint32_t* flags2) {
  bool in = state >= 0 && state <= 72;
  *flags = in ? kAbilities[state].flags : 0;
  *flags2 = in ? kAbilities[state].flags2 : 0;
}

// The enter action of a state; it may rewrite requestedState (28 applies 27, 29 applies 4).
void PLAYER_EnterState(Player* p, int32_t s) {
  VEC4& v = p->velocity;
  switch (s) {
    case 0:
      p->cogsyRestTimer = 24.0f;
      p->waitTimer = RandomBetween(10.0f, 24.0f);
      v.y = 0.0f;
      break;
    case 2: v.y = 0.0f; break;
    case 3:
    case 71:
      p->flags |= PF_FIRE_POSE;
      Sound(p, 1);
      // State 71 shares this jump setup but keeps the gravity already in force and launches with
      // bounceSpeed instead of jumpSpeed.
      if (s == 3) p->gravity = -0.012f;
      p->jumpHoldDelay = 5;
      p->airPhase = 1;
      v.y = s == 3 ? p->jumpSpeed : p->bounceSpeed;
      p->doubleJumpWindow = p->airAttackWindow = 15;
      Anim(p, 4, 0.2f);
      SaveHeading(p);
      break;
    case 4:
      p->hoverDelay = 5;
      Anim(p, 5, 0.2f);
      break;
    case 5:
      v.y = 0.0f;
      p->airPhase = 0;
      Sound(p, 3);
      Anim(p, 6, 0.1f);
      if (p->cogsyPack) MOBY_BlendMobyAnim(p->cogsyPack, 0, 0, 1, 0.2f, 0.0f);
      Retract(p);
      break;
    case 6:
      p->flags &= ~uint32_t(PF_FIRE_POSE);
      Sound(p, 2);
      p->airPhase = 1;
      v.y = p->doubleJumpSpeed;
      p->doubleJumpWindow = 0;
      p->hoverDelay = 12;
      Anim(p, 7, 0.1f);
      p->jumpLift = 0.008f;
      break;
    case 9:
      p->flags &= ~0x8000000u;
      if (WrenchHeld(p)) WRENCH_PlaySwingSound(p->heldWeapon);
      AnimRate(p, 12, 0.1f, 1.333f, 0.4f);
      v.y = 0.0f;
      break;
    case 10:
    case 11:
      p->flags &= ~0x8000000u;
      if (p->heldWeapon) WRENCH_PlaySwingSound(p->heldWeapon);
      AnimRate(p, s == 10 ? 13 : 14, 0.15f, 1.333f);
      p->comboHitDone = 0;
      v.y = 0.0f;
      break;
    case 13: RIDE_Enter(p, 1); break;
    case 14:
      p->flags &= ~uint32_t(PF_FIRE_POSE);
      p->airPhase = 1;
      Anim(p, 9, 0.125f, 0.2333f);
      // A negative rotorGravity makes this an upward speed, equal to what that gravity takes away
      // in 20 steps.
      v.y = -(p->rotorGravity * 20.0f);
      p->longJumpSpeed = 9.0f / 40.0f;
      Deploy(p);
      break;
    case 15:
      p->bounceCount = 0;
      p->flags &= ~uint32_t(PF_FIRE_POSE);
      Anim(p, 11, 0.1f);
      if (p->cogsyPack) MOBY_BlendMobyAnim(p->cogsyPack, 1, 0, 1, 0.2f, 0.0f);
      Deploy(p);
      break;
    case 16:
      p->gravity = -0.012f;
      p->airPhase = 1;
      PLAYER_ShowWeapon(p, true);
      // Launch speed solved from height = v*t - 0.006*t*t, where 0.006 is half the gravity set
      // above. For height 1.5 at t = 14 it is (1.5 + 1.176) / 14, about 0.191. Changing the
      // gravity without the 0.006 breaks the arc.
      v.y = (1.5f + 0.006f * 14.0f * 14.0f) / 14.0f;
      p->airAttackWindow = 0;
      Anim(p, 10, 0.2f);
      Retract(p);
      break;
    case 18:
      p->doubleJumpWindow = 0;
      if (p->heldWeapon) {
        WRENCH_PlaySwingSound(p->heldWeapon);
        // The swing is the wrench's own animation; another weapon in the hand has none of it.
        if (WrenchHeld(p)) MOBY_SnapMobyAnim(p->heldWeapon, 3, 0.0f);
      }
      break;
    case 19:
      p->landingLockTime = 0.23333335f;
      v.y = 0.0f;
      p->airPhase = 0;
      break;
    case 20:
      AnimRate(p, 18, 0.15f, 2.2f);
      v.y = 0.0f;
      break;
    case 21:
      p->flags &= ~uint32_t(PF_FIRE_POSE);
      p->airPhase = 1;
      v.y = 0.15f;
      Anim(p, 19, 0.15f);
      break;
    case 22:
      if (p->heldWeapon) MOBY_BlendMobyAnim(p->heldWeapon, 4, 0, 1, 0.3f, 0.0f);
      CRANK_EnterState(p);
      v.y = 0.0f;
      break;
    case 23:
      Anim(p, 26, 0.05f);
      v.y = 0.0f;
      break;
    case 24:
      LEDGE_EnterState(p);
      Retract(p);
      v.y = 0.0f;
      break;
    case 25: ZIPLINE_EnterState(p); break;
    case 26: SLIDE_EnterState(p); break;
    case 27:
      WATER_EnterState(p, -0.05f);
      RENDEREFFECT_HeroShadowOn(0);
      break;
    case 28:
      WATER_EnterState(p, -0.3f);
      // PLAYER_ChangeStates reads requestedState again after this call, so the hero lands in 27
      // without 27's own enter action: the sinking speed stays -0.3 instead of -0.05 and the
      // shadow is not switched off.
      p->requestedState = 27;
      break;
    case 29:
      // The same redirection into 4. Its enter action is bypassed, so a hoverDelay of 33 stays 33
      // instead of becoming 5.
      p->requestedState = 4;
      Anim(p, 5, 0.2f);
      break;
    case 30:
      AnimRate(p, 39, 0.2f, 2.0f);
      v.y = 0.0f;
      break;
    case 31:
      v.y = 0.0f;
      MAGNA_EnterState(p);
      break;
    case 33: ALTCHAR_Enter(p); break;
    case 34: LAUNCH_Enter(p); break;
    case 35:
      v.y = 0.0f;
      PLAYER_EnterFirstPerson(p);
      break;
    case 36:
      AnimRate(p, 55, 0.1f, 2.0f);
      v.y = 0.0f;
      break;
    case 37:
      v.y = 0.0f;
      HOOKSHOT_Enter(p, Tethershot_GetParam(p->heldWeapon));
      break;
    case 38:
      Retract(p);
      Anim(p, 60, 0.125f);
      break;
    case 39:
      v.y = 0.0f;
      Anim(p, 18, 0.125f);
      break;
    case 41: PLAYER_EnterDeath(p, s); break;
    case 42:
    case 43:
      // State 42 stops vertical motion, while 43 keeps the speed the hero came in with.
      if (s == 42) v.y = 0.0f;
      Anim(p, s == 42 ? 62 : 61, 0.125f);
      p->deathPosition = p->matrix.row[3];
      if (p->heroMoby) p->heroMoby->flags |= 0x8u;
      break;
    case 44:
    case 45:
    case 46:
    case 49:
    case 50: PLAYER_EnterDeath(p, s); break;
    case 52: {
      bool ok;
      VEC3 f = FlatInputForward(p, &ok);
      // Value and target both get the negated input forward and the velocity is cleared, so the
      // backup spring starts at rest with no turn left to play out.
      p->headingBackup.value = p->headingBackup.target = VEC4{-f.x, 0.0f, -f.z, 0.0f};
      p->headingBackup.velocity = VEC4{0, 0, 0, 0};
      v.y = 0.0f;
      break;
    }
    case 53:
      Sound(p, 2);
      p->jumpHoldDelay = 0;
      p->airPhase = 1;
      p->gravity = -0.012f;
      // The same arc formula as state 16, for height 1.0 at t = 18: (1.0 + 1.944) / 18, about
      // 0.164. With gravity -0.012 the peak comes after about 13.6 steps, so that height is met on
      // the way down.
      v.y = (1.0f + 0.006f * 18.0f * 18.0f) / 18.0f;
      p->doubleJumpWindow = 0;
      p->airAttackWindow = 15;
      Anim(p, 65, 0.1f);
      SaveHeading(p);
      break;
    case 54: {
      p->hoverDelay = 0;
      Anim(p, 5, 0.2f);
      VEC3 d{p->slideDir.x, 0.0f, p->slideDir.z};
      // The slide direction is flattened and made unit length. A nearly zero direction is left as
      // it was, because normalising it would divide by almost nothing.
      if (V3LenSq(d) >= 0x1p-22f) p->slideDir = V3Normalized(d);
      break;
    }
    case 55:
      v.y = 0.0f;
      GRIND_EnterState(p);
      break;
    case 56:
      Anim(p, 72, 0.05f);
      v.y = 0.0f;
      break;
    case 58:
      PLAYER_ShowWeapon(p, false);
      p->flags |= PF_FIRE_POSE;
      Sound(p, 2);
      p->gravity = -0.012f;
      p->airPhase = 1;
      v.y = 0.16f;
      p->doubleJumpWindow = 0;
      p->hoverDelay = 12;
      Anim(p, 56, 0.1f);
      p->jumpLift = 0.008f;
      break;
    case 61: Anim(p, 78, 0.2f); break;
    case 62:
      Anim(p, 76, 0.05f);
      v.y = 0.0f;
      break;
    case 64: Anim(p, 5, 0.2f); break;
    case 66: Anim(p, 61, 0.15f); break;
    case 67: Retract(p); break;
    case 68:
      v.y = 0.0f;
      Anim(p, 82, 0.15f);
      break;
    case 70: SPROUT_Enter(p); break;
    case 72: {
      // With free look on, the hero is turned toward the view before the action. The target's w is
      // carried over, and an almost vertical view leaves the heading alone.
      if (p->flags & PF_FREELOOK) {
        bool ok;
        VEC3 f = FlatInputForward(p, &ok);
        if (ok) {
          p->heading.target = VEC4{f.x, 0.0f, f.z, p->heading.target.w};
          PLAYER_SetHeadingSpring(p, 0.5f, 0.3f, 10000.0f);
        }
      }
      Anim(p, 92, 0.05f);
      v.y = 0.0f;
      break;
    }
    case 73:
      p->flags &= ~uint32_t(PF_FIRE_POSE);
      p->airPhase = 1;
      // Value, target and velocity are cleared together; a leftover target or velocity would let
      // the spring bring the old speed back.
      p->speed.value = p->speed.target = p->speed.velocity = 0.0f;
      Anim(p, 8, 0.125f, 0.3f);
      p->hoverDuration = 56.0f / 30.0f;
      v.y = 4.2f / 23.5f;
      // 4.2 / 23.5 squared is the gravity that would stop the launch speed above (about 0.179) in
      // 23.5 steps. The factor 1.8 raises it to about 0.0137, so the rise ends after about 13
      // steps.
      p->gravity = 1.8f * (-4.2f / (23.5f * 23.5f));
      p->hoverTime = 0.0f;
      Deploy(p);
      break;
    case 75:
    case 76:
    case 77:
    case 78: GRINDLOCK_Enter(p, s); break;
    default: break;
  }
}

// Undoes what the state being left has set up. It switches on p->state, so it has to run before
// the new state is stored.
void PLAYER_ExitState(Player* p) {
  switch (p->state) {
    case 9:
    case 10:
    case 11:
      if (p->heldWeapon && p->weapon.current == 1) MOBY_SnapMobyAnim(p->heldWeapon, 0, 0.0f);
      break;
    case 22: CRANK_ExitState(p); break;
    case 25: ZIPLINE_ExitState(p); break;
    case 26: SLIDE_ExitState(p); break;
    // Runs on leaving 27 however it was entered, so the shadow is also switched on after an entry
    // through 28, which had not switched it off.
    case 27: RENDEREFFECT_HeroShadowOn(1); break;
    case 31: MAGNA_ExitState(p); break;
    case 35:
      // The view may already have been closed while the state was still 35; the test avoids
      // closing it twice.
      if (PLAYER_InFirstPersonView(p)) PLAYER_ExitFirstPerson(p, 0);
      break;
    case 37: HOOKSHOT_Exit(p); break;
    case 55: GRIND_ExitState(p); break;
    case 75:
    case 76:
    case 77:
    case 78: GRINDLOCK_Exit(p, p->state); break;
    default: break;
  }
}

// Applies the pending request: exit action, enter action, then the new state. Returns 1 if a
// request was applied and 0 if there was none or a death state held it back.
int32_t PLAYER_ChangeStates(Player* p) {
  // A request for the current state skips the exit action but still runs the enter action below,
  // which restarts the state: a second request for 22 resets the crank's progress and keeps its
  // target.
  if (p->requestedState != -1 && p->requestedState != p->state) PLAYER_ExitState(p);
  // States 41 to 50 hold on to the hero. The request is not discarded: it stays in requestedState
  // and is applied once other code moves the state out of this range.
  if (p->state >= 41 && p->state <= 50) return 0;
  if (p->requestedState == -1) return 0;
  int32_t requested = p->requestedState;
  // A request outside the table, such as 100, gets no enter action but still becomes the state.
  if (requested >= 0 && requested < HERO_STATE_COUNT) PLAYER_EnterState(p, requested);
  // Read from the field again, not from the local copy, because the enter action may have replaced
  // the request.
  p->state = p->requestedState;
  p->enteredState = p->state;
  p->requestedState = -1;
  // The counter stops at its largest value. Wrapping to zero would start overwriting the trail,
  // which keeps the first HERO_RUN_STATE_TRAIL states.
  if (PLAYER_IsPlayer(p) && PLAYER_RunRecord.stateCount < 0xFFFFFFFFu) {
    if (PLAYER_RunRecord.stateCount < HERO_RUN_STATE_TRAIL)
      PLAYER_RunRecord.states[PLAYER_RunRecord.stateCount] = p->state;
    ++PLAYER_RunRecord.stateCount;
  }
  return 1;
}

// ---- The update pass ---------------------------------------------------------------------------

void PLAYER_ClearFrameFlags(Player* p) {
  // These bits, the two flags2 bits below and those cleared in PLAYER_PreUpdate cover every bit in
  // kAbilities. An ability therefore lasts one pass unless the state raises it again; a new table
  // bit needs clearing here or there too.
  p->flags &= ~(0x1u | 0x2u | 0x10000u | 0x20000u | 0x400000u);
  // Raised again even on a frame that ran no pass, so clearing the bit from outside skips one
  // frame and does not stop the hero for good.
  p->flags |= PF_UPDATE_ENABLED;
  // On by default in each pass; the updates of states 31 and 55 take it away again for the rest of
  // theirs.
  p->flags2 |= PF2_FOLLOW_CAM;
  p->flags2 &= ~(0x10u | 0x40u);
}

void PLAYER_PreUpdate(Player* p) {
  p->prevPosition = p->matrix.row[3];
  // The change flags.
  p->turnSign = 0.0f;
  // Saves the wading bit left by the previous pass before this pass's state code can change it, so
  // entering and leaving water can be told apart.
  p->flags2 = (p->flags2 & ~PF2_WAS_WADING) | ((p->flags & PF_WADING) ? PF2_WAS_WADING : 0u);
  p->flags &= ~(0x20u | 0x40u | 0x80u | 0x100u | 0x1000u);
  p->weaponWallContact = 0;
  // The state timers.
  int32_t s = p->state;
  if (s != 4 && s != 54 && s != 64) p->coyoteFrames = 0;
  // The lift set on entering 6 or 58 survives through the listed airborne states and is dropped in
  // the first pass spent in another one.
  if (s != 3 && s != 4 && s != 6 && s != 14 && s != 53 && s != 58 && s != 64) p->jumpLift = 0.0f;
  // A forced weapon switch stays pending through these states. In all others it is cancelled at
  // the start of the pass.
  bool keepForced = s == 3 || s == 4 || s == 6 || (s >= 14 && s <= 18) || s == 24 || s == 37 || s == 54 ||
                    s == 58 || s == 64;
  if (!keepForced) p->weapon.forcedSwitch = 0;
  // The input frame: the camera's, or the identity while there is no camera.
  const MATRIX4* cam = CAM_GetViewCamera();
  // With free look and an active follow camera, the input axes are built from the camera's follow
  // heading and its up vector instead of copied from the view matrix.
  if ((p->flags & PF_FREELOOK) && PLAYER_IsFollowCamActive(p) && cam) {
    VEC3 f;
    CAM_GetFollowHeading(&f);
    VEC3 up = Xyz(cam->row[1]);
    VEC3 r0, r1;
    VEC_MakeBasis(&r0, &r1, &f, &up, &up);
    p->inputFrame.row[0] = VEC4{r0.x, r0.y, r0.z, 0.0f};
    p->inputFrame.row[1] = VEC4{r1.x, r1.y, r1.z, 0.0f};
    p->inputFrame.row[2] = VEC4{f.x, f.y, f.z, 0.0f};
  } else if (cam) {
    p->inputFrame = *cam;
  } else {
    p->inputFrame = MATRIX4{};
    p->inputFrame.m[0] = p->inputFrame.m[5] = p->inputFrame.m[10] = p->inputFrame.m[15] = 1.0f;
  }
  VEC3 pos = Xyz(p->matrix.row[3]);
  LW_SetLight(&pos, p->heroMoby && (p->heroMoby->flags & MOBY_FLAG_POINT_LIGHTS) ? 7 : 6);
  // Applied in each pass, except in the first-person view, where the armor is left as it is.
  if (GS_IsArmorHidden() && !PLAYER_InFirstPersonView(p)) {
    PLAYER_ShowArmor(p, false);
    if (p->levelHeroMoby) p->levelHeroMoby->drawWord &= ~0xFFFFu;
  }
}

// Must follow the clearing steps, which would wipe these bits, and precede the state update, which
// acts on them.
void PLAYER_SetStateAbilities(Player* p) {
  uint32_t f, f2;
  PLAYER_StateAbilities(p->state, &f, &f2);
  p->flags |= f;
  p->flags2 |= f2;
  if (p->state >= 0 && p->state <= 72) PLAYER_StanceStep(p, kAbilities[p->state].stance);
}

void PLAYER_StanceStep(Player* p, int32_t stance) {
  // Weapon 1 is left out: its overlay animation is not held even in states whose stance column is
  // true.
  if (stance && p->weapon.current != 1) PLAYER_HoldOverlayAnim(p);
}

void PLAYER_UpdateOtherState(Player* p, int32_t state) {
  if (state == 75 || state == 78) GRINDLOCK_Update(p, state);
}

// Runs the current state's behaviour. A case that ends in break goes on to
// PLAYER_DefaultStateUpdate, and one that returns skips it and must place the hero itself, which
// is why 22, 24 and 25 rebuild the matrix. Choose between the two with care when adding a state.
void PLAYER_UpdateState(Player* p) {
  switch (p->state) {
    case 0: PLAYER_UpdateStand(p); break;
    case 1: PLAYER_UpdateTurn(p); break;
    case 2: PLAYER_UpdateWalk(p); break;
    case 52: PLAYER_UpdateStrafe(p); break;
    case 5: PLAYER_UpdateLanding(p); break;
    case 19: PLAYER_UpdateSlamLanding(p); break;
    case 54: PLAYER_UpdateSliding(p); break;
    case 3:
    case 53:
    case 71: PLAYER_UpdateJump(p); break;
    case 4:
    case 64: PLAYER_UpdateFall(p); break;
    case 6: PLAYER_UpdateDoubleJump(p); break;
    case 14: PLAYER_UpdateLongJump(p); break;
    case 15: PLAYER_UpdateHover(p); break;
    case 16:
    case 17:
    case 18: PLAYER_UpdateAirAttack(p); break;
    case 58: PLAYER_UpdateWallJump(p); break;
    case 73: PLAYER_UpdateHoverJump(p); break;
    case 70: PLAYER_UpdateBouncySprout(p); break;
    case 39:
      if (PLAYER_IsAnimDone(p, 0)) p->requestedState = 38;
      break;
    case 13: RIDE_Update(p); return;
    case 22:
      // The blend to animation 4 starts when that animation is not current and no secondary one is
      // present, so it is not requested anew in every pass.
      if (WrenchHeld(p) && MOBY_GetCurrentAnimId(p->heldWeapon) != 4 && !MOBY_HasSecondaryAnim(p->heldWeapon))
        MOBY_BlendMobyAnim(p->heldWeapon, 4, 0, 1, 0.2f, 0.0f);
      CRANK_UpdateState(p);
      PLAYER_RebuildMatrix(p);
      return;
    case 24:
      LEDGE_UpdateState(p);
      PLAYER_RebuildMatrix(p);
      return;
    case 25:
      ZIPLINE_UpdateState(p);
      PLAYER_RebuildMatrix(p);
      return;
    case 26: SLIDE_UpdateState(p); return;
    case 27: WATER_UpdateState(p); break;
    case 31:
      // Has to be done here, after PLAYER_ClearFrameFlags has raised the bit for this pass.
      p->flags2 &= ~uint32_t(PF2_FOLLOW_CAM);
      MAGNA_UpdateState(p);
      return;
    case 33: ALTCHAR_Update(p); return;
    case 34: LAUNCH_Update(p); return;
    case 35: FIRSTPERSON_UpdateState(p); return;
    case 37: HOOKSHOT_Update(p); return;
    // State 49 runs the same death update as the other death states below but skips the common
    // tail.
    case 49: PLAYER_UpdateDeath(p); return;
    case 9:
    case 10:
    case 11: PLAYER_UpdateSwing(p); break;
    case 36: PLAYER_UpdateWrenchThrow(p); break;
    case 23:
    case 30:
    case 56:
    case 61:
    case 62:
    case 72: PLAYER_UpdateWeaponAction(p); break;
    case 20:
    case 21:
    case 66:
    case 68: PLAYER_UpdateHurt(p); break;
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 50: PLAYER_UpdateDeath(p); break;
    case 55:
      p->flags2 &= ~uint32_t(PF2_FOLLOW_CAM);
      GRIND_UpdateState(p);
      return;
    // The hero is left entirely alone: no behaviour of its own and no tail. PLAYER_PostUpdate
    // still runs.
    case 67: return;
    case 76:
    // The two middle lock states skip the tail, while 75 and 78 reach the same update through the
    // default case and then run it.
    case 77: GRINDLOCK_Update(p, p->state); return;
    default:
      // States whose behaviour belongs to the air, combat, hurt and mode code run it here, then
      // the common tail.
      if (p->state >= 0 && p->state < HERO_STATE_COUNT) PLAYER_UpdateOtherState(p, p->state);
      break;
  }
  PLAYER_DefaultStateUpdate(p);
}

// Second half of a pass: checks that can start other modes, the state change, then outside pushes,
// springs, timers and pose. The order matters, since whatever follows PLAYER_ChangeStates already
// sees the new state.
void PLAYER_PostUpdate(Player* p, float step) {
  PLAYER_RunWeaponCallbacks(p, step);
  PLAYER_UpdateWeaponStance(p);
  ALTCHAR_CheckRequest(p);
  SLIDE_CheckStart(p);
  LEDGE_TryGrab(p);
  RIDE_CheckStart(p);
  GRIND_FindRailToGrab(p);
  LEVELUP_Update(p);
  PLAYER_UpdateFrameMove(p);
  // Comes after the state update and the checks above, so a request they make takes effect in this
  // same pass.
  PLAYER_ChangeStates(p);
  // The push of outside code.
  VEC4& pos = p->matrix.row[3];
  pos.x += p->pushMove.x, pos.y += p->pushMove.y, pos.z += p->pushMove.z;
  // The ground height moves with the hero, so a vertical push does not change his height above the
  // ground.
  p->groundHeight.value += p->pushMove.y;
  p->pushMove = VEC3{0, 0, 0};
  VEC3 h = Xyz(p->heading.value), t = Xyz(p->heading.target), out;
  // Value and target are turned by the same matrix. Turning just one would leave the spring a
  // difference to work off, and the hero would swing back.
  MTX3_TransformVec(&out, &p->pushTurn, &h);
  p->heading.value.x = out.x, p->heading.value.y = out.y, p->heading.value.z = out.z;
  MTX3_TransformVec(&out, &p->pushTurn, &t);
  p->heading.target.x = out.x, p->heading.target.y = out.y, p->heading.target.z = out.z;
  // Reset like pushMove, so an outside turn is applied once and not repeated in the next pass.
  MTX3_Identity(&p->pushTurn);
  if (p->state != 13 && p->state != 37) PLAYER_OrientHeroMoby(p);
  PLAYER_SetMoveSprings(p);
  PLAYER_SaveSafePlacement(p);
  PLAYER_UpdateCountdowns(p, step);
  PLAYER_UpdateCogsyIdle(p);
  PLAYER_UpdateHazardMeter(p);
  PLAYER_BuildLookMatrix(p);
  p->headingSnapCount += 1.0f;
  // Counted per pass, not per frame: with two passes, 180 lasts 90 frames.
  if (p->immunityFrames != 0) --p->immunityFrames;
  // Made after PLAYER_ChangeStates, so death is applied in the next pass. State 55 is exempt: a
  // hero without health stays on the rail and the request comes once he has left it.
  if (!PLAYER_IsDying(p) && p->health <= 0.0f && p->state != 55) p->requestedState = 42;
  if (p->state != 13 && p->heroMoby) {
    p->heroMoby->matrix.row[3] = p->matrix.row[3];
    // The leg lift is added to the drawn moby alone; the hero's own matrix keeps the unlifted
    // position that movement works from.
    p->heroMoby->matrix.row[3].y += p->legAdaptLift;
  }
  if (p->flags & (PF_WADING | PF_FRAME_800000)) p->flags &= ~uint32_t(PF_FOOT_ADAPT);
  if (!(p->flags2 & PF2_CAM_NORMAL)) CAM_SetFollowFlag12();
  PLAYER_StepLegs(p, (p->flags & PF_FOOT_ADAPT) != 0);
  PLAYER_UpdateOverlayAnim(p, false);
  p->cameraBlend = std::fmin(std::fmax(p->cameraBlend + p->cameraBlendRate, 0.0f), 1.0f);
  // The rate falls back to fading out after each pass. Code that wants the blend to rise has to
  // set it again in every pass; otherwise a full blend is gone after 30 passes, or 15 frames.
  p->cameraBlendRate = -1.0f / 30.0f;
  // The pass in which a state is applied ends with time 0, the next with 1. Entering the same
  // state again does not restart the count, because the comparison sees no change.
  if (p->state != p->timedState) {
    p->timedState = p->state;
    p->stateTime = 0.0f;
  } else {
    p->stateTime += 1.0f;
  }
}

// ---- The frame -------------------------------------------------------------------------------

void PLAYER_FrameStart() {
  heroObject.weapon.rangeFactor = 1.0f;
  FIRSTPERSON_ResetFov(&heroObject);
}

namespace {

void RegisterInGrid(Player* p) {
  Moby* m = static_cast<Moby*>(p->gridEntry.handle.owner);
  if (!m) return;
  uint16_t gridFlags = uint16_t((m->flags & 0x1420) | 0x1 | 0x40);
  if (const MobyForm* form = MOBY_GetForm(m)) {
    if (form->prims[0]) gridFlags |= 0x80;
    if (form->prims[1]) gridFlags |= 0x100;
    if (form->colMesh) gridFlags |= 0x200;
  }
  if (m->type && m->type->kind == 1) gridFlags |= 0x800;
  if (m->flags & 0x8) gridFlags |= 0x400;
  // The old link is removed before the cell box is worked out anew. If the moby has no bounds, the
  // hero stays out of the grid until a later call finds some.
  GRID_Unlink(&p->gridEntry);
  VEC3 lo, hi;
  if (!MOBY_GetBounds(&lo, &hi, m)) return;
  // The grid is chosen by horizontal size: more than 8 units along x or z selects grid 1, while
  // exactly 8 stays in grid 0. Height plays no part.
  uint8_t big = (hi.x - lo.x > 8.0f || hi.z - lo.z > 8.0f) ? 1 : 0;
  p->gridEntry.handle.grid = big;
  p->gridEntry.handle.kind = 2;
  GRID_LinkBox(&DynaGrid.grids[big], &p->gridEntry, &lo, &hi, gridFlags);
}

void RecordRun(Player* p) {
  HeroRunRecord& r = PLAYER_RunRecord;
  VEC3 pos = Xyz(p->matrix.row[3]);
  if (!r.bound) return;
  r.walked += p->frameGroundDist;
  r.highestY = std::fmax(r.highestY, pos.y);
  r.end = pos;
  r.weapon = p->weapon.current;
  r.ownedWeapons = 0;
  for (uint32_t id = 0; id < WEAPON_COUNT; ++id) {
    // One bit per weapon id in a 32-bit word, so WEAPON_COUNT must not exceed 32.
    if (WEAPON_IsOwned(id, p->playerSlot)) r.ownedWeapons |= 1u << id;
    r.ammo[id] = WEAPON_GetAmmo(int32_t(id));
  }
}

}  // namespace

// One pass: clear last pass's bits, prepare the input frame, raise the state's abilities, run the
// state, then apply requests. Each step relies on the one before it.
void PLAYER_UpdatePass(Player* p, float step) {
  PLAYER_ClearFrameFlags(p);
  PLAYER_PreUpdate(p);
  PLAYER_SetStateAbilities(p);
  PLAYER_UpdateState(p);
  PLAYER_PostUpdate(p, step);
}

void PLAYER_Update(Player* p, float step) {
  activePlayer = p;
  BoltActor_SetCollectPoint2(VEC3{0.0f, 10000.0f, 0.0f});
  // With neither a hero moby nor an alternate character there is nothing to update, and the frame
  // ends before timers, passes and grid.
  if (!p->heroMoby) {
    if (!p->altCharacterMoby) return;
    // The alternate character's takeover: the hero takes its place in state 33.
    ALTCHAR_StartDirect(p);
  }
  PLAYER_UpdateTimers(p, step);
  p->cameraOffset = p->platformMove;
  if (p->flags & PF_UPDATE_ENABLED) {
    float walked = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
      // Lets code called from a pass do once-per-frame work in the first one. It is set back to
      // true after the loop for callers outside it.
      PLAYER_FirstPass = pass == 0;
      PLAYER_UpdatePass(p, step);
      WEAPON_Update(p, step);
      // frameGroundDist covers one pass, so the two distances are added up here for the run
      // record.
      walked += p->frameGroundDist;
    }
    PLAYER_FirstPass = true;
    if (PLAYER_IsPlayer(p)) {
      // RecordRun reads the distance from the player, so the frame's total is put there for the
      // call and the last pass's value restored afterwards.
      float keep = p->frameGroundDist;
      p->frameGroundDist = walked;
      RecordRun(p);
      p->frameGroundDist = keep;
    }
    if (PLAYER_CanLevelUp(p)) {
      PLAYER_LevelUp(p);
      LEVELUP_Start(p);
    }
  } else {
    // No pass runs this frame, but this raises PF_UPDATE_ENABLED again, so the passes resume in
    // the next one.
    PLAYER_ClearFrameFlags(p);
  }
  if (p->heroMoby) {
    // Copies this one flag bit from the hero's moby to everything attached to him, set or clear,
    // so the parts follow the body; their other flags stay untouched.
    uint32_t hidden = p->heroMoby->flags & 0x400000u;
    Moby* attached[] = {p->heldWeapon, p->heldExtra, p->cogsyPack, p->rotorpack, p->armor[0], p->armor[1],
                        p->armor[2],   p->armor[3],  p->armor[4],  p->armor[5]};
    for (Moby* m : attached)
      if (m) m->flags = (m->flags & ~0x400000u) | hidden;
  }
  if (WEAPON_IsOwned(21, p->playerSlot)) BoltActor_SetCollectRadius(12.0f);
  MOTION_NullHook();
  HERO_UpdateLeanSprings(&p->lean, &p->matrix);
  // Cleared after both passes, so a new press is visible in each of them but not in later code.
  p->padPressed = 0;
  p->posedThisFrame = 0;
  p->flags &= ~uint32_t(PF_FRAME_800000);
  p->cameraLift = 1.0f;
  // Done last, so the grid gets the box of the hero's final place this frame.
  RegisterInGrid(p);
}

namespace {
// Buttons that level objects press for the hero's next frame.
uint32_t s_InjectedButtons = 0;
constexpr uint32_t kInjectedButton = 0x10;
}  // namespace

// The argument is ignored: calls with 1 and 0 both press the same button, and several calls before
// a frame count as one.
void PLAYER_InjectPadBit(uint32_t) { s_InjectedButtons |= kInjectedButton; }

// Switches the hero's update passes. Zero holds for one frame, since PLAYER_Update raises the bit
// again when it finds it clear.
void PLAYER_SetDoubleStep(int32_t on) { PLAYER_SetUpdateEnabled(&heroObject, on != 0); }

// Gathers the controller input, runs the hero's frame, then passes the result to the camera. The
// input fields are rebuilt from zero, so values written to them between frames are lost.
void PLAYER_FrameUpdate(float step) {
  Player* p = &heroObject;
  p->moveDir = VEC4{0, 0, 0, 0};
  p->moveAmount = 0.0f;
  p->padHeld = p->padPressed = 0;
  p->stickX = p->stickY = 0.0f;
  p->padMask = 0;
  uint32_t enabled = CONTROLLER_GetEnabledMask();
  // Controller 2 is the fallback. The mask must be exactly 16 to select the other one; both
  // enabled (18) or neither gives 2.
  uint32_t controller = enabled == 2 || enabled == 16 ? enabled : 2;
  PadState* pad = CONTROLLER_GetPad(controller);
  uint32_t pressed = CONTROLLER_GetLatchEdges(controller);
  // Without a pad the stick bytes are 128, the middle of the byte range, and no button counts as
  // held.
  uint8_t xb = pad ? CONTROLLER_GetStickXByte(pad) : 128;
  uint8_t yb = pad ? pad->stickY : 128;
  uint32_t held = pad ? pad->buttons : 0;
  p->padPressed = pressed;
  VEC3 dir{0, 0, 0};
  p->moveAmount = PLAYER_ReadStick(p, &dir, xb, yb, held, pressed);
  p->moveDir = VEC4{dir.x, dir.y, dir.z, 0.0f};
  // Injected buttons join after PLAYER_ReadStick has run, so they show up in padHeld but affect
  // neither the stick reading nor padPressed. Clearing them next limits them to this frame.
  p->padHeld = held | s_InjectedButtons;
  s_InjectedButtons = 0;
  p->stickX = CONTROLLER_StickToAxis(xb);
  p->stickY = CONTROLLER_StickToAxis(yb);
  p->padMask = controller;
  PLAYER_Update(p, step);
  // Follows the update, so the camera is fed from where the hero is now and not from last frame's
  // place.
  PLAYER_FeedCamera(p);
  PLAYER_ClearCameraHold(p);
}
