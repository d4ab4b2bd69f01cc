/*
 * Runs a collectible bolt from placement to record. TitaniumBolt_Init refuses bolts that cannot be
 * recorded or already are; TitaniumBolt_Update then waits for the hero and either collects at once
 * or starts a scene. During the scene the bolt is moved by TitaniumBolt_AnimEvent, hooked on the
 * hero's moby and driven by his animation time, while Update just watches for the end.
 * TitaniumBolt_Collect closes both paths and has to undo what StartScene set up. The callback
 * finds its bolt through s_Current, so one scene runs at a time.
 */
#include "MOBYS/TitaniumBolt/TitaniumBolt.h"

#include <algorithm>
#include <cmath>

#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/camera.h"
#include "ENGINE/draw.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "MOBYS/scene_pickup.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr char kPath[] = "MOBYS/TitaniumBolt/TitaniumBolt";
constexpr float kPi = 3.14159265f;
constexpr float kSpin = 0.1047198f;  // 6 degrees a frame
constexpr float kGlowOut = 0.6f;
constexpr uint32_t kGlowSlot = 44;
constexpr uint32_t kGlowKeyBase = 0x80007045u;
// The bits of the glow key that hold the texture slot; the other bits stay as in kGlowKeyBase.
constexpr uint32_t kTextureField = 0x07FF0000u;
constexpr uint32_t kGlowColour[2] = {0x7F00FFFFu, 0x7F40FFFFu};
// The square of 1.5 units, compared with a squared distance to save the root.
constexpr float kReachSq = 2.25f;
constexpr float kAhead = 0.8f;
constexpr uint32_t kHeroAnim = 80;
constexpr float kHandFrom = 1.1666666f, kHandTo = 1.5666667f;
constexpr float kShrinkFrom = 2.3333333f, kGone = 2.4666667f, kShrinkSpan = 0.13333344f;
// Equals kGone - kHandTo, so the blend weight runs from 1 as the hand lets go to 0 as the bolt
// vanishes.
constexpr float kCarry = 0.9f;
constexpr float kTurn = 2.0f;
// The push loses about 0.0123 a call, so it turns negative on the 21st call and draws the bolt
// back down.
constexpr float kPushStart = 0.24f, kPushFall = 0.24f / 39.0f * 2.0f;
constexpr VEC3 kChest{-0.12f, 0.0f, 0.011f};
constexpr float kFloorProbe = 2.0f;
constexpr uint8_t kDistance = 60;
constexpr int32_t kFoundText = 430;
constexpr Signature kSound = 0x2FD16502u;
constexpr uint32_t kPickupSoundLevel = 3;

GDE_Sound* s_Sound = nullptr;
uint32_t s_GlowKey = kGlowKeyBase;
Moby* s_Current = nullptr;
// Static because the pushed camera mode still shows it after StartScene has returned.
MATRIX4 s_Camera{};

TitaniumBoltPvars* Pv(Moby* m) { return static_cast<TitaniumBoltPvars*>(m->pvars); }
TitaniumBoltState* St(Moby* m) { return static_cast<TitaniumBoltState*>(m->privateData); }

// Takes off one turn at most, which suits angles that grow by a small step per call: 3.2 becomes
// about -3.083.
float Wrap(float a) { return a > kPi ? a - 2.0f * kPi : a < -kPi ? a + 2.0f * kPi : a; }

void Turn(Moby* m, float angle) {
  MATRIX3 r;
  MTX3_RotationY(&r, angle);
  MTX_MulMtx3Rows(&m->matrix, &m->matrix, &r);
}

void Glows(Moby* m) {
  // The offset follows the bolt's own first axis, so the glows circle as Turn spins it.
  const VEC3 at = V3MulAdd(scenepickup::Position(m->matrix), scenepickup::Row(m->matrix, 0), kGlowOut);
  for (int32_t i = 0; i < 2; ++i) {
    OrbitParams& o = St(m)->glow[i].orbit;
    o.firstAngle = Wrap(o.firstAngle + o.firstRate);
    o.secondAngle = Wrap(o.secondAngle + o.secondRate);
    const float size = o.bandCentre + o.bandHalfWidth * std::sin(o.secondAngle);
    DRAW_AllocQuadEx(&at, s_GlowKey, kGlowColour[i], -100, size, size, std::cos(o.firstAngle),
                     std::sin(o.firstAngle));
  }
}

bool HeroAlt() { return PLAYER_InState33Or57(&heroObject) != 0; }

// Leaves first person before the hero is held, and saves his own callback so that the scene's can
// pass the call on. The bolt is set 0.8 ahead of home and the hero on home itself, which gives the
// animation a fixed layout wherever he came from.
void StartScene(Moby* m) {
  TitaniumBoltPvars* p = Pv(m);
  TitaniumBoltState* s = St(m);
  if (PLAYER_InFirstPersonView(&heroObject)) PLAYER_ExitFirstPerson(&heroObject, 0);
  m->state = TITANIUMBOLT_PICKING_UP;
  scenepickup::HoldHero();
  scenepickup::HookHero(&s->savedHook, TitaniumBolt_AnimEvent);
  s_Current = m;
  const VEC3 ahead{0.0f, 0.0f, kAhead};
  VEC3 at;
  MTX_TransformPoint(&at, &s->home, &ahead);
  scenepickup::SetPosition(&m->matrix, at);
  // A true result leaves the hero where he stands, as with gripboots.
  if (scenepickup::StartAnimation(kHeroAnim, p->gripboots, &s_Camera, at, p->camera)) return;
  scenepickup::PlaceHero(s->home, kHeroAnim);
}

}  // namespace

// The layout string must match TitaniumBoltPvars; the two bytes of pad0 are not named in it, as
// the alignment of levelToFake implies them.
const MobyClass TitaniumBolt_Class = {
    "TitaniumBolt", TitaniumBolt_Init, [](Moby*) {}, TitaniumBolt_Update, nullptr,
    "f32 dist; f32 height; f32 lookHeight; f32 elevation; f32 azimuth; Toggle gripboots; Toggle noAnimation; u32 "
    "levelToFake; u8 id; u8 pad[5];",
    sizeof(TitaniumBoltPvars), sizeof(TitaniumBoltState), nullptr, nullptr, nullptr, nullptr, TitaniumBolt_TypeLoad,
    nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void TitaniumBolt_TypeLoad(MobyType*) {
  s_Sound = LOADER_FixupSound(kSound);
  // Slot 5 would give 0x80057045; the mask keeps a larger slot number out of the neighbouring
  // bits.
  s_GlowKey = (kGlowKeyBase & ~kTextureField) | ((uint32_t(TEXSIG_Slot(kGlowSlot)) << 16) & kTextureField);
}

int32_t TitaniumBolt_Init(Moby* m) {
  TitaniumBoltPvars* p = Pv(m);
  TitaniumBoltState* s = St(m);
  const uint32_t level = p->levelToFake ? p->levelToFake : uint32_t(GAME_LEVEL_NUMBER);
  s->level = level;
  // The game state keeps bolts 1 to 4 of levels 1 to 10 only: any other bolt could never be
  // recorded, and would be offered again in every run.
  if (p->id < 1 || p->id > 4 || level < 1 || level > 10) {
    ERR_SetContext(ERR_WARNING, "TitaniumBolt_Init", kPath, __LINE__, "");
    ERR_Report("Titanium bolt %s has ID %i of level %u; titanium bolts have IDs 1 to 4 of levels 1 to 10. Not "
               "creating the moby.\n",
               BOG_SignatureName(m->uid), int(p->id), unsigned(level));
    return -1;
  }
  // Asked after the range check, so the lookup gets just levels and ids that the game state keeps.
  if (GS_IsTitaniumBoltFound(level, p->id)) {
    ERR_SetContext(ERR_WARNING, "TitaniumBolt_Init", kPath, __LINE__, "");
    ERR_Report("Titanium bold with ID of %i has already been found. Not creating the moby.\n", int(p->id));
    return -1;
  }
  s->home = m->matrix;
  VEC3 floor = scenepickup::Position(s->home);
  // Only home is snapped to the floor: the waiting bolt keeps its placed height until the scene
  // moves it.
  MOTION_SnapToFloor(&floor, nullptr, 0, kFloorProbe);
  scenepickup::SetPosition(&s->home, floor);
  m->flags |= 0x4000;
  m->updateDistance = m->drawDistance = kDistance;
  FX_RandomOrbit(&s->glow[0].orbit, 0.1047198f, 1.0f, 1.5f, 0.05235988f);
  FX_RandomOrbit(&s->glow[1].orbit, -0.1570796f, 0.75f, 1.0f, 0.03141593f);
  s->lastHand = VEC3{0.0f, 0.0f, 0.0f};
  s->handX = s->handZ = s->push = 0.0f;
  s->handStarted = 0;
  // Stays null for a bolt taken on touch, and Collect passes it on as it is.
  s->savedHook = nullptr;
  return 1;
}

// Spin and glow advance by a fixed step per call, whatever the frame time.
void TitaniumBolt_Update(Moby* m, float) {
  TitaniumBoltPvars* p = Pv(m);
  switch (m->state) {
    case TITANIUMBOLT_WAITING: {
      Turn(m, kSpin);
      Glows(m);
      const VEC3 d = V3Sub(scenepickup::Position(heroObject.matrix), scenepickup::Position(m->matrix));
      if (V3LenSq(d) >= kReachSq) return;
      if (HeroAlt() || p->noAnimation)
        TitaniumBolt_Collect(m);
      else
        StartScene(m);
      return;
    }
    case TITANIUMBOLT_PICKING_UP:
      if (scenepickup::AnimationDone(p->gripboots)) TitaniumBolt_Collect(m);
      return;
    default:
      return;
  }
}

void TitaniumBolt_AnimEvent(Moby* hero) {
  Moby* m = s_Current;
  if (!m || !hero) return;
  TitaniumBoltState* s = St(m);
  const float t = MOBY_GetAnimTime(hero);
  const MATRIX4& h = hero->matrix;
  if (t >= kHandFrom && t <= kHandTo) {
    // Starting from the last value means a hand left unwritten counts as no movement.
    VEC3 hand = s->lastHand;
    MOBY_GetJointOffset(hero, &hand, 56);
    // The first call in the window just records the hand, so the bolt does not jump. Later calls
    // turn the hand's movement from hero space to world space along the hero's axes: from (0.1, 1,
    // 0) to (0.3, 1.25, 0) moves it 0.2 along his x and 0.25 up.
    if (s->handStarted) {
      const VEC3 d = V3Sub(hand, s->lastHand);
      VEC3 at = scenepickup::Position(m->matrix);
      at = V3MulAdd(at, scenepickup::Row(h, 0), d.x);
      at = V3MulAdd(at, scenepickup::Row(h, 1), d.y);
      at = V3MulAdd(at, scenepickup::Row(h, 2), d.z);
      scenepickup::SetPosition(&m->matrix, at);
    }
    s->lastHand = hand;
    s->handStarted = 1;
    // Stored on each call in the window, so the last one gives the start of the blend towards the
    // chest.
    s->handX = m->matrix.m[12];
    s->handZ = m->matrix.m[14];
    s->push = kPushStart;
  }
  if (t > kHandTo) {
    VEC3 chest;
    MTX_TransformPoint(&chest, &h, &kChest);
    // At t = 2.0 w is about 0.52, so the bolt is nearly half-way to the chest.
    const float w = (kGone - t) / kCarry;
    m->matrix.m[12] = s->handX * w + chest.x * (1.0f - w);
    m->matrix.m[14] = s->handZ * w + chest.z * (1.0f - w);
    Turn(m, kTurn);
    // Height is not blended, so the pushes add up in y, while x and z are set afresh on the next
    // call.
    scenepickup::SetPosition(&m->matrix,
                             V3MulAdd(scenepickup::Position(m->matrix), scenepickup::Row(h, 1), s->push));
    s->push -= kPushFall;
  }
  if (t >= kShrinkFrom && t < kGone) {
    const float size = 0.2f + 0.8f * std::clamp((kGone - t) / kShrinkSpan, 0.0f, 1.0f);
    for (int32_t r = 0; r < 3; ++r) {
      // Normalising first makes the size absolute; scaling the current axes would compound from
      // call to call. At t = 2.4 the size is 0.2 + 0.8 x 0.5 = 0.6.
      const VEC3 axis = V3Scale(V3Normalized(scenepickup::Row(m->matrix, r)), size);
      m->matrix.m[4 * r] = axis.x, m->matrix.m[4 * r + 1] = axis.y, m->matrix.m[4 * r + 2] = axis.z;
    }
  }
  if (t >= kGone) m->flags |= MOBY_FLAG_HIDDEN;
  // The hero's own callback runs at every stage of the scene, after the bolt has been moved.
  if (s->savedHook) s->savedHook(hero);
}

void TitaniumBolt_Collect(Moby* m) {
  TitaniumBoltPvars* p = Pv(m);
  TitaniumBoltState* s = St(m);
  const bool alt = HeroAlt();
  if (p->noAnimation && uint32_t(GAME_LEVEL_NUMBER) == kPickupSoundLevel && s_Sound)
    MOBY_PlaySound(m, s_Sound, nullptr, 0, 0, 0, 0, 1, s_Sound->volume, s_Sound->nearDist, s_Sound->farDist,
                   s_Sound->pitch);
  MOBY_DestroyMoby(m, 1);
  // Popped under the conditions of a scene that pushed a camera; a touch or gripboots pushed none,
  // and a pop would remove someone else's mode.
  if (!alt && !p->noAnimation && !p->gripboots) CAM_PopMode(0);
  HUD_ShowOneLinerId("mt_find_titanium_bolt", kFoundText);
  // The record goes under the level chosen at Init, which levelToFake may change, while the save
  // names the level being played.
  GS_CollectTitaniumBolt(s->level, p->id);
  SAVE_RequestSave(GAME_LEVEL_NUMBER);
  if (!alt && !p->noAnimation) {
    MOBY_SetEnemyUpdate(1.0f);
    scenepickup::ReleaseHero(p->gripboots != 0);
  }
  // Runs on the touch path and for a hero who changed state during the scene too, so the scene's
  // callback is not left on his moby.
  scenepickup::UnhookHero(TitaniumBolt_AnimEvent, s->savedHook);
  // Checked because a bolt taken on touch must not end another bolt's scene. Once null, the
  // callback returns at once.
  if (s_Current == m) s_Current = nullptr;
}

Moby* TitaniumBolt_Current() { return s_Current; }
const MATRIX4* TitaniumBolt_SceneCamera() { return &s_Camera; }
