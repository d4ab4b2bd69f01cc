// Weapon selection and the held weapon: the hero's current weapon, the one waiting to be taken
// out and the history of the last two choices, the switch machine that spawns the weapon moby
// into the hand and plays its draw, and the visible parts of a weapon model.
#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "HUD/panels.h"
#include "HUD/screen.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/AgentController/AgentController.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/maths.h"

namespace {

// Runs a small state machine, one step for each WEAPON_Update. The request functions only post an
// id; the idle step picks it or a button choice up, TakeOut makes it current, the create step
// spawns its moby, and the drawing step waits for the animation before the weapon is marked ready.
// WEAPON_Switch and WEAPON_Select skip the idle step and call WEAPON_Update themselves. The
// fallback id remembers the last ready weapon for a spawn that fails, and the selection words in
// the game-state block let WEAPON_RestoreState bring the choice back.
enum : int32_t { kSwitchIdle = 0, kSwitchCreate = 2, kSwitchDrawing = 3, kSwitchPutAway = 12 };
enum : int32_t { kWrench = 1, kBlaster = 2, kAgentsGlove = 5, kShieldCaster = 7, kMiniTurret = 14, kTethershot = 16,
                 kShrinkRay = 20 };
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kWrenchButton = 0x8000;
constexpr uint32_t kFlagWeaponHidden = 0x10000000;
constexpr uint32_t kFlagNoSwitch = 0x800;

constexpr Signature kDrawSound = 0xE4F93912;
constexpr Signature kSharedSoundSigs[8] = {0xCFAF66D4, 0xB3CE430F, 0xFC17ADFF, 0xE5BB22E4,
                                           0x1E7CCC7C, 0xFF1208D1, 0x3886EC47, 0xF6E29637};
// Both sound tables are filled by WEAPON_RestoreState; the draw sound may be null and is tested
// before it is played.
GDE_Sound* weaponDrawSound;
GDE_Sound* weaponSharedSounds[8];
uint32_t s_createFailReported;  // one bit per weapon id whose moby could not be created

// A reference, so that callers can read and clear the posted id. 0 means no request.
int32_t& Request(Player* p) { return p->weapon.request[0]; }
uint8_t& RequestBlock(Player* p) { return p->weapon.requestFlags[0]; }

// Saved selection words are checked: an id outside 0 to 24 reads as 0.
int32_t SavedId(int32_t id) { return id >= 0 && id < int32_t(WEAPON_COUNT) ? id : 0; }

void WriteGameStateWords(const Player* p) {
  GameStateBlock* b = GS_GetBlock();
  if (!b) return;
  b->currentWeapon = p->weapon.current;
  b->lastWeapon = p->weapon.last;
  b->previousWeapon = p->weapon.previous;
}
// Saves the current weapon alone, for a fall back that must leave the saved history as it is.
void WriteCurrentWord(const Player* p) {
  if (GameStateBlock* b = GS_GetBlock()) b->currentWeapon = p->weapon.current;
}

// Drops the handlers of the weapon being left, so that they do not carry over to the next one.
void ClearCallbacks(Player* p) {
  p->weapon.fireState = nullptr;
  p->weapon.pose = nullptr;
}

// Does not clear the player's pointer, so the caller must replace heldWeapon straight afterwards.
void DestroyHeld(Moby* m) {
  if (!m) return;
  MOBY_DestroyMoby(m, 1);
  if (m->flags & MOBY_FLAG_DYING) MOBY_ClearDeathState(m);
}

void SetOwner(Moby* m, Player* p) {
  // Copies the pointer itself, not the player, into the first bytes of the private data.
  if (m->privateData) std::memcpy(m->privateData, &p, sizeof p);
}

// The chosen weapon becomes current, not yet ready, and the selection words are saved.
void TakeOut(Player* p, int32_t id) {
  p->weapon.current = id;
  p->weapon.pending = 0;
  // With ready at 0, WEAPON_Update stops copying current into fallback, so fallback keeps the last
  // weapon that was usable.
  p->weapon.ready = 0;
  WriteGameStateWords(p);
}

// The state machine's idle step: a request or a weapon button picks the weapon to take out.
void IdleStep(Player* p) {
  PlayerWeaponBlock& w = p->weapon;
  int32_t& request = Request(p);
  // A request that cannot be carried out now goes into the history instead of being lost. With
  // last 3 and previous 2, a request for 8 leaves last 8 and previous 3, and the fire button can
  // bring 8 out later.
  if (request != 0 && ((w.current == kWrench && !WEAPON_StateAllowsSwitch(p)) || (p->flags & kFlagNoSwitch))) {
    w.previous = w.last;
    w.last = request;
    request = 0;
    return;
  }
  if (RequestBlock(p)) {
    request = 0;
    return;
  }
  int32_t r = request;
  request = 0;
  // The request is used up even when it is refused. One for the weapon already in hand falls
  // through to the buttons.
  if (r != 0 && r != w.current && PLAYER_IsPlayer(p)) {
    w.pending = r;
  } else if (!(p->flags & kFlagNoSwitch)) {
    if (p->padPressed & kFireButton) {
      // With the wrench in hand, fire goes back to the last weapon, but only while the wrench
      // plays animation 0. Fire is tested first, so the wrench button does nothing if both are
      // pressed.
      if (w.current == kWrench && p->heldWeapon && WEAPON_StateAllowsSwitch(p) &&
          MOBY_GetCurrentAnimId(p->heldWeapon) == 0 && PLAYER_IsPlayer(p))
        w.pending = w.last;
    } else if ((p->padPressed & kWrenchButton) && PLAYER_IsPlayer(p) && w.current != kWrench) {
      w.pending = kWrench;
    }
  }
  // pending may also have been set by WEAPON_RestoreState, which is how a saved weapon is taken
  // out without a request.
  if (w.pending == 0) return;
  w.switchState = kSwitchCreate;
  // Going to or from the mini turret skips TakeOut and the history, so the saved words keep the
  // earlier selection.
  if (w.pending == kMiniTurret || w.current == kMiniTurret) {
    w.current = w.pending;
    w.pending = 0;
    w.ready = 0;
    return;
  }
  const int32_t old = w.current, next = w.pending;
  // Between two ordinary weapons the old one becomes previous and the new one last. Going to the
  // wrench changes neither, so last still names the weapon to return to. forcedSwitch also blocks
  // this branch.
  if (w.forcedSwitch == 0 && old != kWrench && next != kWrench && next != kShrinkRay && next != kShieldCaster) {
    w.previous = old;
    // From the wrench, only a weapon other than last moves the history: with previous 3 and last
    // 2, taking 8 gives previous 2 and last 8, while taking 2 changes nothing.
    w.last = next;
  } else if (old == kWrench && w.last != next && next != old) {
    w.previous = w.last;
    w.last = next;
  }
  TakeOut(p, next);
}

// The create step: spawn the weapon's moby and put it into the hand. Gives whether it is ready.
bool CreateStep(Player* p) {
  PlayerWeaponBlock& w = p->weapon;
  const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(w.current), p->playerSlot);
  // Without a level record the machine stays in the create state and tries again on the next
  // update.
  if (!l) return false;
  ClearCallbacks(p);
  MobyType* type = Gadwick_FindLevelType(l->mobyClass);
  MATRIX4 identity{};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
  Moby* m = type ? MOBY_SpawnMoby(type, l->mobyForm, &identity, 255) : nullptr;
  if (!m) {
    // Reported once a weapon id for the run; the switch keeps retrying quietly.
    const uint32_t bit = 1u << uint32_t(w.current);
    if (!(s_createFailReported & bit)) {
      s_createFailReported |= bit;
      ERR_SetContext(ERR_WARNING, "WEAPON_Update", "CORE/weapon", 530, "");
      ERR_Report("Could not create selected weapon!");
    }
    // The old moby has not been destroyed yet, so giving true lets WEAPON_Update make the fallback
    // weapon ready again. With nothing in the hand the create state remains, and the next update
    // tries the fallback id.
    w.current = w.fallback;
    WriteCurrentWord(p);
    return true;
  }
  if (w.current == kShieldCaster) {
    // The shield caster works on its own once created; the weapon in the hand stays.
    SetOwner(m, p);
    w.current = w.fallback;
    WriteCurrentWord(p);
    return true;
  }
  // The old moby goes only now that the new one exists; destroying it earlier would leave the hand
  // empty after a failed spawn.
  DestroyHeld(p->heldWeapon);
  p->heldWeapon = m;
  m->flags |= MOBY_FLAG_OWNER_UPDATES;
  w.holdScale = l->holdScale;
  w.holdFlag = uint8_t(l->holdScaleOn);
  bool ready = false;
  if (w.current == kWrench) {
    // It has no draw, so it is ready within this step.
    ready = true;
  } else if (MOBY_GetAnimCount(m) >= 2) {
    // Animation 1 is the draw, so a moby with fewer than two animations is ready at once. State 3
    // lasts until WEAPON_Update sees the end of the draw and sets it to 0.
    w.switchState = kSwitchDrawing;
    MOBY_BlendMobyAnim(m, 1, 0, 1, 0.1f, 0.0f);
    m->state = 3;
    if (weaponDrawSound)
      MOBY_PlaySound(m, weaponDrawSound, nullptr, 0, 0, 0, 0, 0, weaponDrawSound->volume, weaponDrawSound->nearDist,
                     weaponDrawSound->farDist, weaponDrawSound->pitch);
  } else {
    ready = true;
  }
  SetOwner(m, p);
  PLAYER_SetAnimFlag(p, m->groupMask);
  return ready;
}

}  // namespace

void WEAPON_RestoreState(Player* p) {
  PlayerWeaponBlock& w = p->weapon;
  const GameStateBlock* b = GS_GetBlock();
  // The saved weapon is only made pending while the wrench counts as current, so the next idle
  // step takes it out through the normal create step.
  w.pending = b ? SavedId(b->currentWeapon) : 0;
  const int32_t last = b ? SavedId(b->lastWeapon) : 0;
  // Falls back to the blaster so that the fire button has a weapon to bring out from the wrench.
  w.last = last != 0 ? last : kBlaster;
  w.previous = b ? SavedId(b->previousWeapon) : 0;
  w.current = kWrench;
  Request(p) = 0;
  w.forcedSwitch = 0;
  w.holdFlag = 0;
  w.holdScale = 1.0f;
  w.poseId = w.prevPoseId = 1;
  ClearCallbacks(p);
  w.ready = 1;
  weaponDrawSound = LOADER_FixupSound(kDrawSound);
  for (int i = 0; i < 8; ++i) weaponSharedSounds[i] = LOADER_FixupSound(kSharedSoundSigs[i]);
}
void WEAPON_RestoreFromGameState(Player* p) { WEAPON_RestoreState(p); }

void WEAPON_ResetState(Player* p) {
  PlayerWeaponBlock& w = p->weapon;
  w.switchState = kSwitchIdle;
  w.holdFlag = 0;
  w.holdScale = 1.0f;
  w.poseId = w.prevPoseId = 1;
  // Asks for the wrench while the blaster counts as current. The two must differ, because the idle
  // step ignores a request for the current weapon.
  Request(p) = 1;
  w.current = kBlaster;
  ClearCallbacks(p);
  w.ready = 1;
}

// The idle step asks this only with the wrench in hand; other weapons are held back by the
// no-switch flag alone.
bool WEAPON_StateAllowsSwitch(const Player* p) {
  switch (p->state) {
    case 9: case 10: case 11: case 13: case 16: case 17: case 18: case 19: case 22: case 25: case 36: case 55:
      return false;
    default:
      return true;
  }
}

void WEAPON_Update(Player* p, float step) {
  PlayerWeaponBlock& w = p->weapon;
  // This return and the hidden one below come before the machine runs, so posted requests and the
  // request block wait for a later update.
  if (p->state == 33) return;
  if (p->flags & kFlagWeaponHidden) {
    if (p->heldWeapon) p->heldWeapon->flags |= MOBY_FLAG_HIDDEN;
    return;
  }
  if (p->heldWeapon) p->heldWeapon->flags &= ~MOBY_FLAG_HIDDEN;
  // Must come before the step, which may change current and clear ready.
  if (w.ready) w.fallback = w.current;
  bool ready = false;
  switch (w.switchState) {
    case kSwitchIdle: IdleStep(p); break;
    case kSwitchCreate: ready = CreateStep(p); break;
    case kSwitchDrawing:
      // A request for the wrench cuts the draw short. It is not used up here, so the idle step
      // acts on it in the next update.
      ready = (p->heldWeapon && MOBY_IsAnimDone(p->heldWeapon, 0)) || Request(p) == kWrench;
      break;
    default: break;
  }
  // Without a moby in the hand the state does not advance, even if the step gave ready.
  if (ready && p->heldWeapon) {
    w.switchState = kSwitchIdle;
    w.ready = 1;
    p->heldWeapon->state = 0;
    MOBY_SnapMobyAnim(p->heldWeapon, 0, 0.0f);
  }
  Moby* held = p->heldWeapon;
  // The held moby's own update starts only once the weapon is ready, so it does not run during the
  // draw.
  if (held && !(held->flags & MOBY_FLAG_HIDDEN) && held->type && held->type->update && w.ready)
    held->type->update(held, step);
  if (PLAYER_IsPlayer(p)) {
    const WeaponInfo* info = WEAPON_GetLevelledInfo(uint32_t(w.current), p->playerSlot);
    const WeaponLevel* l = info ? WEAPON_GetLevelInfo(uint32_t(w.current), p->playerSlot) : nullptr;
    if (info && l) {
      HUD_SetWeaponPanel(info->ammo, l->maxAmmo);
      // In state 13 the numbers are still set, but the panel is not called up.
      if (p->state != 13) HUD_ShowWeaponPanel(90);
    } else if (!info) {
      HUD_SetWeaponPanel(0, 0);
      HUD_ShowWeaponPanel(90);
    }
  }
  // The block lasts for one full update and must be set again to hold off later requests.
  RequestBlock(p) = 0;
}

// Switches without asking PLAYER_IsPlayer and without a posted request.
void WEAPON_Switch(Player* p, int32_t id) {
  PlayerWeaponBlock& w = p->weapon;
  if (id == w.current) return;
  w.switchState = kSwitchCreate;
  // The wrench and the shrink ray stay out of the history on either side of the switch.
  if (!(w.current == kWrench || id == kWrench || w.current == kShrinkRay || id == kShrinkRay)) {
    w.previous = w.current;
    w.last = id;
  }
  TakeOut(p, id);
  // Runs the create step at once, unless WEAPON_Update returns early; the create state then waits
  // for the next update.
  WEAPON_Update(p, 0.0f);
}

void WEAPON_Select(Player* p, bool on) {
  PlayerWeaponBlock& w = p->weapon;
  if (on) {
    // Only a weapon that was put away is brought back. current was kept meanwhile, so the create
    // step spawns the same weapon.
    if (w.switchState == kSwitchPutAway && PLAYER_IsPlayer(p)) {
      w.switchState = kSwitchCreate;
      WEAPON_Update(p, 0.0f);
    }
  } else if (w.switchState != kSwitchPutAway) {
    // WEAPON_Update has no step for this state, so requests alone cannot bring the weapon back.
    w.switchState = kSwitchPutAway;
    DestroyHeld(p->heldWeapon);
    p->heldWeapon = nullptr;
    w.pending = 0;
    Request(p) = 0;
    w.ready = 0;
    p->flags &= ~kFlagNoSwitch;
  }
}

int WEAPON_RequestSwitch(Player* p, int32_t id) {
  if (id == p->weapon.current) return 0;
  int r = PLAYER_IsPlayer(p);
  // Only posts the id: a second request before the next idle step replaces the first.
  if (r) Request(p) = id;
  return r;
}

void WEAPON_RequestTethershot(Player* p) {
  if (p->weapon.current != kTethershot && PLAYER_IsPlayer(p)) {
    // A forcedSwitch other than 0 keeps the idle step from writing this switch into the history,
    // unless it starts from the wrench.
    p->weapon.forcedSwitch = p->weapon.current;
    Request(p) = kTethershot;
  }
}

void WEAPON_RequestPrevious(Player* p) {
  // With the wrench out this asks for last. With last already in hand it asks for previous, so
  // repeated calls swap between two ordinary weapons.
  WEAPON_RequestSwitch(p, p->weapon.last == p->weapon.current ? p->weapon.previous : p->weapon.last);
}

WeaponInfo* WEAPON_GetCurrentInfo(const Player* p) { return WEAPON_GetInfo(uint32_t(p->weapon.current), p->playerSlot); }

int32_t WEAPON_GetHoldKindOf(const Player* p) {
  if (p->weapon.current == 0) return 0;
  const WeaponLevel* l = WEAPON_GetLevelInfo(uint32_t(p->weapon.current), p->playerSlot);
  return l ? l->holdKind : 0;
}

uint8_t WEAPON_GetHeldMobyState(const Player* p) { return p->heldWeapon ? p->heldWeapon->state : 254; }
uint8_t WEAPON_GetHeldMobyClass(const Player* p) { return WEAPON_GetHeldMobyState(p); }

void WEAPON_SetPartFlags(uint16_t* mask, int32_t id, int32_t slot, int32_t levelOverride) {
  if (!mask) return;
  // Changes one bit and leaves the rest of the mask alone.
  auto show = [mask](uint16_t bit, bool on) { *mask = on ? uint16_t(*mask | bit) : uint16_t(*mask & ~bit); };
  if (id == kBlaster) {
    const bool mod = WEAPON_HasMod(kBlaster, 1, slot);
    show(0x2, mod);
    show(0x4, !mod);
    show(0x8, true);
    return;
  }
  if (id == kAgentsGlove) {
    const int32_t level = levelOverride != -1 ? levelOverride : WEAPON_GetLevel(kAgentsGlove, -1);
    // The bit is set only at level 0 without mod 11. An override replaces the level, but the mod
    // still comes from the live record.
    show(0x2, !WEAPON_HasMod(kAgentsGlove, 11, -1) && level == 0);
    return;
  }
  // An override of 3 or more counts as upgraded; -1 asks the live record.
  const bool upgraded = levelOverride != -1 ? levelOverride >= 3 : WEAPON_IsUpgraded(id, slot) != 0;
  show(0x1, upgraded);
  show(0x2, !upgraded);
  const uint16_t bits[2][2] = {{0x4, 0x8}, {0x10, 0x20}};
  for (int32_t s = 0; s < 2; ++s) {
    const int32_t mod = WEAPON_GetSlotModId(id, s);
    if (mod == 0) continue;
    const bool installed = WEAPON_HasMod(id, mod, slot);
    // Each mod slot has one bit for the plain model and one for the upgraded model, and the
    // matching bit is cleared once the mod is installed. In slot 0, a plain weapon with its mod
    // clears 0x4 and sets 0x8; without the mod both are set.
    show(bits[s][0], !(installed && !upgraded));
    show(bits[s][1], !(installed && upgraded));
  }
}

void WEAPON_RefreshHeldParts(Player* p, int32_t id) {
  // Another weapon's parts must not be written into the mask of the moby in the hand.
  if (id != p->weapon.current || p->weapon.switchState == kSwitchPutAway) return;
  if (p->heldWeapon) WEAPON_SetPartFlags(&p->heldWeapon->groupMask, id, p->playerSlot, -1);
  if (p->heldExtra) WEAPON_SetPartFlags(&p->heldExtra->groupMask, id, p->playerSlot, -1);
}

GDE_Sound* WEAPON_GetSharedSound(int32_t index) { return index >= 0 && index < 8 ? weaponSharedSounds[index] : nullptr; }

namespace {
void DestroyActiveInstances(const char* typeName) {
  MobyType* type = Gadwick_FindLevelType(SIG_CalcCaseInsensitiveSignature(typeName));
  if (!type || !type->instances) return;
  for (uint32_t i = 0; i < type->instanceCount; ++i)
    if (type->instances[i].flags & MOBY_FLAG_ACTIVE) MOBY_DestroyMoby(&type->instances[i], 1);
}
}  // namespace

void WEAPON_DestroyDeployed() {
  AgentController_DestroyAllAgents();
  DestroyActiveInstances("SwarmManager");
  if (heroObject.rideObject) PLAYER_ClearRideObject(&heroObject);
  // Found by type, because the create step never puts the shield caster into heldWeapon.
  DestroyActiveInstances("ShieldCaster");
}
