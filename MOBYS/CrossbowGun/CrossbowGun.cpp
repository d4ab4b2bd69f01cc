// The crossbow: the zoom of free control with its sound, the 120-unit aim line run every frame, the
// zoom stage shown in the HUD corner, and the fire gate that places a CrossbowShot at the line's
// end. Its timers count Update calls, not seconds.
#include "MOBYS/CrossbowGun/CrossbowGun.h"

#include <cmath>

#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/aim.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "EFFECTS/particles.h"
#include "ENGINE/camera.h"
#include "ENGINE/camera_shake.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/grid_handle.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/helpbox.h"
#include "HUD/widgets.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

// Update drives everything here and does nothing until the gun has an owner. It turns pad input
// into zoomFov, and that one value feeds the aim camera, the look-rate callback, the HUD corner
// and the zoom stage handed to the shot. The fire gate comes last, after the countdown, the
// animation check and the aim line it depends on. A successful shot goes through AfterFire, which
// sets the countdown and state that close the gate again. Destroy undoes what outlives an Update:
// the looping sound handle and the callback installed on the player.
constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kZoomIn = 0x200, kZoomOut = 0x100;
constexpr uint32_t kFireAbility = 0x20;
// Update counts this down before it tests the gate. After 45 steps about 0.0009 is left, so the
// 46th step reaches zero: a shot on Update 1 allows the next on Update 47.
constexpr float kRefireFrames = 45.0009f;
constexpr float kZoomStep = 0.01f, kNarrowest = 0.1f;
constexpr float kLine = 120.0f;
constexpr uint16_t kLineMask = 0x28;
// The w of 1 makes Apply add the gun's translation. The same offset goes to PLAYER_SetWeaponHold
// in Init, so the two have to change together.
constexpr VEC4 kMuzzle{0.2f, -0.75f, 0.0f, 1.0f};

GDE_Sound* s_zoomSound;

CrossbowGunPrivate* Priv(Moby* m) { return static_cast<CrossbowGunPrivate*>(m->privateData); }
int32_t Slot(const Player* p) { return p ? p->playerSlot : -1; }

// Row vector times matrix, with the translation in m[12] to m[14]. The result's w is set to 1, so
// this suits points and not directions.
VEC4 Apply(const MATRIX4& m, const VEC4& v) {
  VEC4 r;
  r.x = v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8] + v.w * m.m[12];
  r.y = v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9] + v.w * m.m[13];
  r.z = v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10] + v.w * m.m[14];
  r.w = 1.0f;
  return r;
}

void StopZoomSound(CrossbowGunPrivate* g) {
  if (g->zoomSound) MOBY_StopSound(g->zoomSound);
  g->zoomSound = nullptr;
}

// The stored handle doubles as the "already playing" mark, so Zoom can call this on each Update
// without stacking sounds. StopZoomSound must null the handle or the sound could not start again.
void StartZoomSound(Moby* gun, CrossbowGunPrivate* g) {
  if (!s_zoomSound || g->zoomSound) return;
  MOBY_PlaySound(gun, s_zoomSound, &g->zoomSound, 0, 0, 0, 0, 1, s_zoomSound->volume, s_zoomSound->nearDist,
                 s_zoomSound->farDist, s_zoomSound->pitch);
}

// One Update of the zoom in free control: pad 0x200 narrows the view, 0x100 widens it back.
void Zoom(Moby* gun, CrossbowGunPrivate* g, Player* p) {
  if (PLAYER_IsPlayer(p)) HUD_ShowHelp("ht_snipermine_zoom", -139, -1);
  // Zero marks "not zooming". Update writes it outside free control, so on the next entry the
  // camera's current view becomes the new widest limit.
  if (g->zoomFov == 0.0f) g->baseFov = g->zoomFov = CAM_GetFov();
  if (p->padHeld & kZoomIn) {
    g->zoomFov -= kZoomStep;
    // At either limit the value is clamped and the sound stops although the button is still held.
    // From 0.5497787 the narrow limit is reached after 45 Updates.
    if (g->zoomFov < kNarrowest) {
      g->zoomFov = kNarrowest;
      StopZoomSound(g);
    } else {
      StartZoomSound(gun, g);
    }
  } else if (p->padHeld & kZoomOut) {
    g->zoomFov += kZoomStep;
    if (g->zoomFov > g->baseFov) {
      g->zoomFov = g->baseFov;
      StopZoomSound(g);
    } else {
      StartZoomSound(gun, g);
    }
  } else {
    StopZoomSound(g);
  }
  PLAYER_SetAimFloat(p, g->zoomFov);
}

}  // namespace

// Shots keep a pointer to their row for their whole life, so the rows need static storage and must
// not move.
const CrossbowZoomStage CrossbowZoomStages[4] = {
    {0xFFFF2254, 0xFFFF2254, 1.0f, 8},
    {0xFF44FF33, 0xFF44FF33, 2.0f, 10},
    {0xFF00C3FF, 0xFF00C3FF, 3.0f, 11},
    {0xFF2060FF, 0xFF808080, 4.0f, 9},
};

// With base 0.5497787 and zoom 0.2 this is 3 x 0.3498 / 0.4498 = 2.33, so stage 2. Stage 3 needs
// the view fully narrowed to 0.1, because only there does the quotient reach 3.
int32_t CrossbowGun_ZoomStage(float base, float zoom) {
  const float span = base - kNarrowest;
  // Written as a negation so that a NaN also yields stage 0, along with a base at or below 0.1
  // that would make the divisor zero or negative.
  if (!(span > 0.0f)) return 0;
  const int32_t stage = int32_t(3.0f * (base - zoom) / span);
  return stage < 0 ? 0 : stage > 3 ? 3 : stage;
}

int32_t CrossbowGun_Init(Moby* moby) {
  CrossbowGunPrivate* g = Priv(moby);
  if (PLAYER_IsPlayer(&heroObject)) HUD_ShowHelp("ht_snipermine_purchase", -138, -1);
  // Update returns early while this is null, so the gun stays idle until an owner is assigned.
  g->owner = nullptr;
  g->fireAnimState = 0;
  RETICLE_InitStyle(&g->reticle, 0, 0, 0, nullptr);
  moby->unk70 = 0.0f;
  g->zoomSound = nullptr;
  g->baseFov = g->zoomFov = CAM_GetFov();
  WEAPON_SetPartFlags(&moby->groupMask, CROSSBOW_WEAPON, Slot(&heroObject), -1);
  const VEC3 hold{0.0f, -0.2f, 0.0f}, muzzle{0.2f, -0.75f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 0, 0.6f, 0.4f, 20.0f);
  return MOBY_INIT_CREATED;
}

void CrossbowGun_Update(Moby* moby, float) {
  CrossbowGunPrivate* g = Priv(moby);
  Player* p = g->owner;
  if (!p) return;
  PLAYER_SetFirstPersonParam(p, CrossbowGun_GetZoomRatio);
  const bool free = PLAYER_IsFreeControl(p) != 0;
  const bool isHero = PLAYER_IsPlayer(p) != 0;
  if (free)
    Zoom(moby, g, p);
  else
    g->zoomFov = 0.0f;

  if (moby->unk70 != 0.0f) {
    moby->unk70 -= 1.0f;
    // The gate compares with exactly 0.0f, so an overshoot below zero has to be clamped or the gun
    // would never fire again.
    if (moby->unk70 < 0.0f) moby->unk70 = 0.0f;
  }
  // The gate also needs CROSSBOW_READY, which returns only here. The wait between shots is
  // therefore the longer of the countdown and the fire animation.
  if (g->fireAnimState == 3 && MOBY_IsAnimDone(moby, 0)) {
    moby->state = CROSSBOW_READY;
    g->fireAnimState = 0;
    MOBY_BlendMobyAnim(moby, 0, 0, 1, 0.1f, 0.0f);
  }

  // The aim line.
  const VEC4 D = PLAYER_GetLookMatrix(p)->row[2];
  VEC4 M = Apply(moby->matrix, kMuzzle);
  if (VEC3 wall{}; WEAPON_WallMuzzle(p, &wall)) M = VEC4{wall.x, wall.y, wall.z, 1.0f};
  const VEC3 from{M.x, M.y, M.z}, dir{D.x, D.y, D.z};
  float distance = 0.0f;
  CollisionResult hit{};
  const int32_t hitFlag = COLL_LineQueryEx(&distance, &hit, &from, &dir, kLineMask, 0, p->heroMoby, kLine) ? 1 : 0;
  // A miss uses the full line length, so the shot still gets an end point for its beams.
  if (!hitFlag) distance = kLine;
  // A wall leaves this null while hitFlag stays 1. CrossbowShot_Spawn needs both values to tell a
  // wall from a miss.
  Moby* struck = hitFlag && hit.kind == OBJ_KIND_MOBY ? static_cast<Moby*>(hit.object) : nullptr;
  if (isHero && struck && struck->type && struck->type->kind == MOBY_KIND_ENEMY) PLAYER_FlashCrosshair(p);

  // Outside free control the stage stays 0, which means damage factor 1 and no camera shake.
  int32_t stage = 0;
  if (free) {
    const float span = g->baseFov - kNarrowest;
    const float Z = span > 0.0f ? (g->baseFov - g->zoomFov) / span : 0.0f;
    stage = CrossbowGun_ZoomStage(g->baseFov, g->zoomFov);
    if (isHero) HUD_CornerSet(CrossbowZoomStages[stage].beamColour, 3, Z);
  }

  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetFlags(p, &flags, &flags2);
  // The button is read as held, not as newly pressed, so keeping it down fires again as soon as
  // the other conditions return.
  if (!(isHero && moby->unk70 == 0.0f && WEAPON_CheckAmmo(p) && (flags & kFireAbility) &&
        moby->state == CROSSBOW_READY && (p->padHeld & kFireButton)))
    return;
  const VEC3 at{moby->matrix.m[12], moby->matrix.m[13], moby->matrix.m[14]};
  CAM_ShakeFromPoint(&at, 25.0f, 144.0f, 0.0f, 5.0f * float(stage), 5.0f * float(stage));
  const uint32_t level = uint32_t(WEAPON_GetLevel(CROSSBOW_WEAPON, Slot(p)));
  Moby* shot = CrossbowShot_Spawn(p, &M, &D, &CrossbowZoomStages[stage], struck, level, free ? 1 : 0, hitFlag,
                                  distance, 0);
  // Leaving before AfterFire keeps the ammo and the countdown untouched, so the gate tries again
  // on the next Update.
  if (!shot) return;
  static_cast<CrossbowShotPrivate*>(shot->privateData)->owner = p;
  CrossbowGun_AfterFire(moby);
}

void CrossbowGun_Destroy(Moby* moby) {
  CrossbowGunPrivate* g = Priv(moby);
  StopZoomSound(g);
  PLAYER_SetFirstPersonParam(g->owner, nullptr);
}

void CrossbowGun_TypeLoad(MobyType*) {
  // These four rows name effects 8, 10, 11 and 9, which are also the ones CrossbowShot_Update
  // picks from at random for its secondary bursts.
  for (const CrossbowZoomStage& s : CrossbowZoomStages) FX_InitEffectType(s.burstEffect);
  s_zoomSound = LOADER_FixupSound(CROSSBOW_ZOOM_SOUND);
}

float CrossbowGun_GetZoomRatio(Player* hero) {
  const Moby* held = hero ? hero->heldWeapon : nullptr;
  // The callback receives only the player, so the held moby's type must be checked before its
  // private data is read as a crossbow's.
  if (!held || !held->privateData || !held->type || held->type->name != CROSSBOW_GUN_SIG) return 1.0f;
  const float zoom = static_cast<const CrossbowGunPrivate*>(held->privateData)->zoomFov;
  // A zoom of 0.2 against the default 0.5497787 gives about 0.36, so aiming slows with the
  // narrowing view.
  return zoom == 0.0f ? 1.0f : zoom / CAM_GetDefaultFov();
}

void CrossbowGun_AfterFire(Moby* gun) {
  CrossbowGunPrivate* g = Priv(gun);
  if (WeaponInfo* info = WEAPON_GetInfo(CROSSBOW_WEAPON, Slot(g->owner))) info->ammo -= 1;
  gun->unk70 = kRefireFrames;
  // Update looks for this 3 together with the finished animation to set the gun ready again.
  // Without it the state would stay CROSSBOW_FIRED.
  g->fireAnimState = 3;
  MOBY_BlendMobyAnim(gun, 3, 0, 1, 0.1f, 0.0f);
  gun->state = CROSSBOW_FIRED;
  WEAPON_MarkWeaponUse(true);
}

const MobyClass CrossbowGun_Class = {.name = "CrossbowGun",
                                     .init = CrossbowGun_Init,
                                     .destroy = CrossbowGun_Destroy,
                                     .update = CrossbowGun_Update,
                                     .privateSize = sizeof(CrossbowGunPrivate),
                                     .typeLoad = CrossbowGun_TypeLoad};
