/*
 * Runs the short scene that shows a weapon changing to its next level: the old model turns inside
 * glowing rings, a burst covers the swap, and the new model follows. UPGRADE_InitResources must
 * run first, since it makes the beam and particle classes used later. UPGRADE_Begin then picks the
 * old form, or returns the game to play if there is nothing to show. UPGRADE_Update counts frames,
 * swaps the model and queues rings and burst, and UPGRADE_Draw puts the queued layers and the
 * model on screen. All of them work on UPGRADE_State, so one scene can run at a time.
 */
#include "CORE/weapon_upgrade.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/cheat.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/Player/weapon_select.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/animation.h"
#include "ENGINE/draw.h"
#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "ENGINE/model.h"
#include "ENGINE/model_draw.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/motion.h"
#include "ENGINE/par.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/skinned_draw.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

UpgradeState UPGRADE_State;

// The row is the weapon id minus UPGRADE_FIRST_WEAPON and the column is upgradedForm, so weapon 9
// in its upgraded form reads [7][1]. Rows must stay in weapon order.
const UpgradePlacement UPGRADE_Placements[14][2] = {
    {{0, -0.5f, 25, 1, true}, {0, 0, 25, 0, true}},          // 2 blaster
    {{0, -0.5f, 20, 1, true}, {0, -0.5f, 20, 1, true}},      // 3 scattergun
    {{0, 0, 25, 0, false}, {0, 0, 25, 0, false}},            // 4 acidglove
    {{0, -1, 40, 0, false}, {0, -1, 40, 0, false}},          // 5 agentsglove
    {{0, 0, 30, 0, false}, {0, 0, 30, 0, false}},            // 6 hivemineglove
    {{0, -1, 150, 1, false}, {0, -1, 150, 1, false}},        // 7 shieldcaster
    {{0, -0.5f, 25, 0.75f, true}, {0, -0.5f, 25, 0.75f, true}},  // 8 shockrocket
    {{0, -1, 40, 2, true}, {0, -1, 40, 2, true}},            // 9 crossbowgun
    {{0, -0.25f, 30, 2, true}, {0, -0.25f, 30, 2, true}},    // 10 flamethrower
    {{0, -0.5f, 30, 2, true}, {0, -0.5f, 30, 2, true}},      // 11 veruvevizez
    {{0, 0, 35, 1.5f, true}, {0, 0, 35, 1.5f, true}},        // 12 vacuumcannon
    {{0, 0, 30, 2, true}, {0, 0, 30, 2, true}},              // 13 bovinator
    {{0, 0, 20, 2, true}, {0, 0, 30, 2, true}},              // 14 miniturretglove
    {{0, -0.5f, 20, 1, true}, {0, -0.5f, 20, 1, true}},      // 15 barrage
};

namespace {

constexpr Signature kFirstSound = 0x7B0462D2, kSecondSound = 0x55FE9F6F;
constexpr VEC3 kRingCentre{0.0f, 0.0f, 2.0f};
constexpr float kOuterRadius = 1.75f, kInnerRadius = 0.0f, kInnerRaise = 2.0f;
constexpr float kMinScroll = 0.05f, kMaxScroll = 0.25f;
// Frames from the burst's start to the model swap. It is also half the burst's life, so changing
// it keeps the peak near the swap.
constexpr int32_t kBurstLead = 10;
// The turn is in radians per update: 0.1 makes a full circle in about 63 updates.
constexpr float kTurnSpeed = 0.1f, kModelDistance = 10.0f;
constexpr float kFov = 0.5497787f, kNear = 1.0f, kFar = 10000.0f;
constexpr float kDt = 0.033333335f;
constexpr float kPi = 3.14159265f;
// Indexed by the level's low three bits, so the table must keep eight entries.
constexpr uint32_t kRingColours[8] = {0x77FFFF00u, 0x77FF00FFu, 0x7700FFFFu, 0x7700FF00u,
                                      0x770000FFu, 0x77FFFF00u, 0x77FF0000u, 0x7700FF00u};
constexpr uint32_t kBurstColours[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu};
constexpr float kBurstSizes[3] = {0.01f, 3.0f, 0.01f};
constexpr uint32_t kSpritesFormat1 = 4;  // sprites, vertex format 1
constexpr uint32_t kBurstLayer = 31, kRingLayer = 30;
MATRIX4 s_view, s_projection;

// Multiplies by 2^-31, so a 31-bit rand() gives 0 to 1. The top end can be reached, because the
// largest values round up when they become floats.
float RandomFraction() { return float(std::rand()) * 4.656612873e-10f; }

// Does no range check: tableIndex must come from a weapon that passed InTable, and upgradedForm
// must already be set for the form wanted.
const UpgradePlacement& Placement() {
  const UpgradeState& u = UPGRADE_State;
  return UPGRADE_Placements[u.scene.tableIndex][u.upgradedForm ? 1 : 0];
}

// A zero scale in the table stands for 1, so an entry that leaves it at 0 still gives a visible
// model.
float PlacementScale() {
  const float s = Placement().scale;
  return s == 0.0f ? 1.0f : s;
}

bool InTable(int32_t weapon) { return weapon >= UPGRADE_FIRST_WEAPON && weapon <= UPGRADE_LAST_WEAPON; }

// Reads the translation row that UPGRADE_PlaceModel last wrote, so it follows the model only after
// that call.
VEC3 ModelPosition() {
  const MATRIX4& m = UPGRADE_State.scene.matrix;
  return VEC3{m.m[12], m.m[13], m.m[14]};
}

MATRIX4 Identity() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// Rows are axes: v' = v M, so the left factor of a product applies first.
MATRIX4 Mul(const MATRIX4& a, const MATRIX4& b) {
  MATRIX4 r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

// Blends each of the four bytes on its own and cuts off the fraction. From 0xFFFFFFFF to
// 0x00FFFFFF at t = 0.5 the top byte is 127.5, stored as 127, giving 0x7FFFFFFF.
uint32_t Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float x = float((a >> shift) & 0xFF), y = float((b >> shift) & 0xFF);
    out |= uint32_t(int32_t(x + (y - x) * t) & 0xFF) << shift;
  }
  return out;
}

void ResetBeams() {
  for (BeamNode& b : UPGRADE_State.beams) FX_EmitterNodeInit(&b.emitter);
}

}  // namespace

// The mask wraps any index into the table, negative ones too: 9 reads entry 1, and -1, which
// UPGRADE_Begin can pass for a weapon at level 0, reads entry 7.
uint32_t UPGRADE_RingColour(int32_t levelIndex) { return kRingColours[uint32_t(levelIndex) & 7u]; }

// Each ring is two beams: a wide one in the level's colour and, for ringB, a thin white one that
// ignores the level.
BeamDesc UPGRADE_RingStyle(int32_t levelIndex, bool ringB) {
  if (ringB) return BeamDesc{0.2f, 0.05f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 1.0f};
  const uint32_t c = UPGRADE_RingColour(levelIndex);
  return BeamDesc{0.3f, 1.2f, c, c, 1.0f, 0.2f};
}

void UPGRADE_InitResources() {
  UpgradeState& u = UPGRADE_State;
  u.ringClass = BEAM_Start(kRingLayer, uint32_t(TEXSIG_Slot(12)), 0, 0, 0, 1);
  ParticleClassDesc d{};
  // The sort key packs the layer, the texture slot in 11 bits from bit 16, and the primitive and
  // vertex format in the low bits. The layer must match the one UPGRADE_Draw asks for.
  PAR_InitClassDesc(&d, kBurstLayer << DRAW_KEY_LAYER_SHIFT | (uint32_t(TEXSIG_Slot(44)) & 0x7FFu) << 16 | kSpritesFormat1,
                    UPGRADE_BurstCallback, sizeof(UpgradeBurstParticle), 0, -1, nullptr);
  u.burstClass = PAR_FindOrCreateClass(&d);
  u.firstSound = LOADER_FixupSound(kFirstSound);
  u.secondSound = LOADER_FixupSound(kSecondSound);
  // No beam holds particles yet: every node starts released.
  for (BeamNode& b : u.beams) {
    std::memset(&b, 0, sizeof b);
    // An empty block list points back at its own emitter, the same end mark that
    // UPGRADE_BurstCallback tests for.
    b.emitter.oldest = b.emitter.newest = reinterpret_cast<PAR_Block*>(&b.emitter);
    b.emitter.classIndex = PAR_RELEASED;
  }
}

// Finds the model for a weapon level and starts its first animation if it is skinned. The weapon
// must be in the placement table, which is not checked here. On false, weapon and tableIndex are
// already changed, but form, tracks and animated keep their former values, so DrawModel would go
// on showing the earlier form.
bool UPGRADE_SetupModel(UpgradeScene* scene, int32_t weapon, int32_t levelIndex) {
  UpgradeState& u = UPGRADE_State;
  scene->weapon = weapon;
  scene->tableIndex = weapon - UPGRADE_FIRST_WEAPON;
  const WeaponLevel* record = WEAPON_GetLevelStats(uint32_t(weapon), levelIndex, -1);
  if (!record) return false;
  // A preview class, where the level's record has one, wins over the class used in play.
  const Signature wanted = record->previewClass ? record->previewClass : record->mobyClass;
  const MobyLevel* level = MOBY_GetLevel();
  MobyType* type = nullptr;
  for (uint32_t i = 0; level && i < level->typeCount && !type; ++i)
    // A type the level could not set up (no class) has no usable form.
    if (level->types[i].name == wanted && level->types[i].mobyClass && level->types[i].forms) type = &level->types[i];
  if (!type) return false;
  scene->form = &type->forms[0];
  scene->animation = 0;
  WEAPON_SetPartFlags(&scene->partFlags, weapon, -1, -1);
  GDE_Model* model = scene->form->model;
  const ANIM_AnimationSet* set = scene->form->animSet;
  // Cleared before the test so that a rigid model, or one without animations, does not inherit the
  // skinned path from the form shown before.
  u.animated = 0;
  if (model && MODEL_IsSkinned(model) && set && set->count) {
    ANIM_SelectJointSet(set, 0, model->skeletons, &scene->tracks[0]);
    ANIM_SelectJointSet(set, 0, model->skeletons, &scene->tracks[1]);
    ANIM_TrackSetAnim(&set->animations[0], &scene->tracks[0]);
    ANIM_TrackSetAnim(&set->animations[0], &scene->tracks[1]);
    ANIM_InitMixer(&scene->mixer);
    ANIM_SetPrimaryTrack(&scene->mixer, &scene->tracks[0], 0.0f);
    u.animated = 1;
  }
  return true;
}

// Places ring i at a random angle and starts its two beams, stored at i and UPGRADE_RINGS + i,
// with the same ends, fade and scroll so they stay together. Pass reinit when the beams may still
// be in use; the first spawn can do without it because the nodes were reset earlier.
void UPGRADE_SpawnRing(int32_t i, int32_t levelIndex, bool reinit) {
  UpgradeState& u = UPGRADE_State;
  if (reinit) {
    FX_EmitterNodeInit(&u.beams[i].emitter);
    FX_EmitterNodeInit(&u.beams[UPGRADE_RINGS + i].emitter);
  }
  const float angle = float(std::rand()) * 0x1p-31f * 2.0f * kPi;
  const float c = std::cos(angle), s = std::sin(angle);
  // The outer end lies on a circle of radius 1.75 around the centre; with an inner radius of 0,
  // the inner ends all meet 2 units further along z. Angle 0 gives outer (1.75, 0, 2) and inner
  // (0, 0, 4).
  u.outer[i] = VEC3{kRingCentre.x + kOuterRadius * c, kRingCentre.y + kOuterRadius * s, kRingCentre.z};
  u.inner[i] = VEC3{kRingCentre.x + kInnerRadius * s, kRingCentre.y - kInnerRadius * c, kRingCentre.z + kInnerRaise};
  // Gives 15 to 29, so the rings do not all run out on the same frame.
  const uint32_t fade = 15u + uint32_t(std::rand()) % 15u;
  const float scroll = kMinScroll + RandomFraction() * (kMaxScroll - kMinScroll);
  const BeamDesc a = UPGRADE_RingStyle(levelIndex, false), b = UPGRADE_RingStyle(levelIndex, true);
  BEAM_Init(&u.beams[i], u.ringClass, &u.inner[i], &u.outer[i], fade, &a, scroll);
  BEAM_Init(&u.beams[UPGRADE_RINGS + i], u.ringClass, &u.inner[i], &u.outer[i], fade, &b, scroll);
  u.ringLevel[i] = levelIndex;
}

// Expects the weapon's level to have been raised already and shows the one before it. The flag,
// frame count and burst mark are set even for a weapon that is then turned away.
void UPGRADE_Begin(int32_t weapon) {
  UpgradeState& u = UPGRADE_State;
  const int32_t shown = WEAPON_GetLevel(uint32_t(weapon), -1) - 1;
  // Levels 0 to 2 use the plain form's placement and the rest the upgraded one: a stored level of
  // 3 shows 2, the plain form, and 4 shows 3, the upgraded form.
  u.upgradedForm = shown < 0 || shown > 2;
  GS_SetFlag(144, 0, 0xFF);
  u.scene.frame = 0;
  u.scene.sound = nullptr;
  u.burstDone = 0;
  // The placement table covers weapons 2 to 15 only: any other weapon (a save may arm any id
  // below 25) has nothing to show.
  if (!InTable(weapon) || !UPGRADE_SetupModel(&u.scene, weapon, shown)) {
    GAME_SetState(GAME_STATE_PLAY, 0);
    return;
  }
  // Must follow UPGRADE_SetupModel, which fills the flags with -1 for slot and level; this
  // replaces them with those of the old level.
  WEAPON_SetPartFlags(&u.scene.partFlags, weapon, heroObject.playerSlot, shown);
  u.scene.scale = PlacementScale();
  SND_StopAll(0);
  if (u.firstSound) {
    const VEC3 at = ModelPosition();
    SND_PlayAt(u.firstSound, &at, &u.scene.sound, 0.0f);
  }
  RENDEREFFECT_DistortionOn = 0;
  for (int32_t i = 0; i < UPGRADE_RINGS; ++i) UPGRADE_SpawnRing(i, shown, false);
}

// Builds the model matrix in the order height, quarter turn, spin, offset. Since the left factor
// applies first, the height moves the model relative to the spin axis, while the offset and
// distance move the spinning result as a whole.
void UPGRADE_PlaceModel() {
  UpgradeState& u = UPGRADE_State;
  const UpgradePlacement& p = Placement();
  u.angle += kTurnSpeed;
  MATRIX4 l = Identity();
  l.m[13] = p.height;
  if (p.turn90) {
    // Sends x to y and y to -x, so a height h along y becomes -h along x, and the spin about y
    // then carries the model round at that distance.
    MATRIX4 z = Identity();  // a quarter turn about z
    z.m[0] = 0.0f;
    z.m[1] = 1.0f;
    z.m[4] = -1.0f;
    z.m[5] = 0.0f;
    l = Mul(l, z);
  }
  MATRIX4 y = Identity();
  const float c = std::cos(u.angle), s = std::sin(u.angle);
  y.m[0] = c;
  y.m[2] = -s;
  y.m[8] = s;
  y.m[10] = c;
  l = Mul(l, y);
  MATRIX4 t = Identity();
  t.m[12] = p.offsetX;
  t.m[13] = p.offsetY;
  t.m[14] = kModelDistance;
  u.scene.matrix = Mul(l, t);
}

void UPGRADE_SpawnBurst() {
  int32_t got = 0;
  auto* p = static_cast<UpgradeBurstParticle*>(PAR_Spawn(&got, UPGRADE_State.burstClass, 1));
  // When the spawn yields no particle the loop does nothing and the scene runs on without a burst.
  for (int32_t i = 0; p && i < got; ++i) {
    UpgradeBurstParticle& b = p[i];
    b.age = 0.0f;
    b.mid = float(kBurstLead);
    b.life = 2.0f * float(kBurstLead);
    b.position = kRingCentre;
    std::memcpy(b.colour, kBurstColours, sizeof b.colour);
    std::memcpy(b.size, kBurstSizes, sizeof b.size);
    const float a = float(std::rand()) * 0x1p-31f * 2.0f * kPi - kPi;
    b.dirX = std::cos(a);
    b.dirY = std::sin(a);
  }
}

// Goes from the first to the second key up to mid, then to the third until life; an empty span
// jumps to its end instead of dividing by zero. With mid 10 and life 20, ages 5 and 15 both give
// size 1.505, but only the later one has begun to fade.
void UPGRADE_BurstLook(const UpgradeBurstParticle* p, uint32_t* colour, float* size) {
  if (p->age < p->mid) {
    const float t = p->mid > 0.0f ? p->age / p->mid : 1.0f;
    *colour = Lerp(p->colour[0], p->colour[1], t);
    *size = p->size[0] + (p->size[1] - p->size[0]) * t;
  } else {
    const float span = p->life - p->mid;
    const float t = span > 0.0f ? (p->age - p->mid) / span : 1.0f;
    *colour = Lerp(p->colour[1], p->colour[2], t);
    *size = p->size[1] + (p->size[2] - p->size[1]) * t;
  }
}

// Ages the burst's particles, drops the finished ones and writes two corner vertices for each
// visible sprite, returning the number of vertices.
uint32_t UPGRADE_BurstCallback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  uint32_t written = 0;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  for (PAR_Block* b = emitter->oldest; b != reinterpret_cast<PAR_Block*>(emitter); b = b->next) {
    auto* run = static_cast<UpgradeBurstParticle*>(b->data) + b->first;
    uint32_t count = b->count;
    // The index stays put after a removal, so the particle moved into the gap is aged in this same
    // pass. With three particles and the first finished, the third moves to slot 0 and is handled
    // next.
    for (uint32_t i = 0; i < count;) {
      UpgradeBurstParticle& p = run[i];
      p.age += 1.0f;
      if (p.age >= p.life) {
        p = run[--count];  // the batch's last particle takes its place
        continue;
      }
      ++i;
      // Comes after the ageing, so particles still grow old and end when there is no view or no
      // room for two more vertices.
      if (!out || !info || !info->view || written + 2 > capacity) continue;
      uint32_t colour;
      float size;
      UPGRADE_BurstLook(&p, &colour, &size);
      DRAW_Projection pr;
      if (!DRAW_ProjectPoint(info->view, &p.position, &pr) || pr.inv <= 0.0f || 1.0f / pr.inv < 0.1f) continue;
      const float hx = size * pr.inv * info->view->scaleX, hy = size * pr.inv * info->view->scaleY;
      // Skips a sprite only when it lies wholly outside the view; one that overlaps the edge is
      // kept.
      if (std::fabs(pr.px) - hx > info->view->halfWidth || std::fabs(pr.py) - hy > info->view->halfHeight) continue;
      const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
      v[written] = {0, 0, colour, int16_t(int32_t(pr.sx - hx)), int16_t(int32_t(pr.sy - hy)), z, 0};
      v[written + 1] = {info->textureWidth, info->textureHeight, colour, int16_t(int32_t(pr.sx + hx)),
                        int16_t(int32_t(pr.sy + hy)), z, 0};
      written += 2;
    }
    b->count = uint16_t(count);
  }
  return written;
}

void UPGRADE_Update() {
  UpgradeState& u = UPGRADE_State;
  UpgradeScene& sc = u.scene;
  TEXANIM_Update(kDt);
  DRAW_BeginFrame();
  const int32_t level = WEAPON_GetLevel(uint32_t(sc.weapon), -1);
  sc.frame += 1;
  // The burst mark keeps this to one spawn, though the test stays true on later frames.
  if (!u.burstDone && sc.frame >= UPGRADE_SWITCH_FRAME - kBurstLead) {
    UPGRADE_SpawnBurst();
    u.burstDone = 1;
  }
  // Ends the scene before any drawing is prepared: the sound is stopped before its handle is
  // dropped, and the beams are released so the next scene starts with clean nodes.
  if (sc.frame >= UPGRADE_END_FRAME) {
    WEAPON_ShowLevelMessage(&heroObject, sc.weapon);
    sc.frame = 0;
    SND_Stop(sc.sound, 1);
    sc.sound = nullptr;
    ResetBeams();
    GAME_SetState(GAME_STATE_PLAY, 0);
    return;
  }
  if (sc.frame == UPGRADE_SWITCH_FRAME) {
    // Set before PlacementScale and UPGRADE_PlaceModel, which both choose the table column by it.
    u.upgradedForm = WEAPON_IsUpgraded(sc.weapon, -1) != 0;
    UPGRADE_SetupModel(&sc, sc.weapon, level);
    WEAPON_SetPartFlags(&sc.partFlags, sc.weapon, -1, -1);
    sc.scale = PlacementScale();
    if (u.secondSound) {
      const VEC3 at = ModelPosition();
      SND_PlayAt(u.secondSound, &at, nullptr, 0.0f);
    }
    for (int32_t i = 0; i < UPGRADE_RINGS; ++i) UPGRADE_SpawnRing(i, level, true);
  } else {
    // Until the swap the rings keep the old level's colour, the same one UPGRADE_Begin used.
    const int32_t ringLevel = sc.frame < UPGRADE_SWITCH_FRAME ? level - 1 : level;
    // Testing the first beam is enough, since its partner was started with the same fade and is
    // renewed along with it.
    for (int32_t i = 0; i < UPGRADE_RINGS; ++i)
      if (BEAM_GetAlpha(&u.beams[i])) UPGRADE_SpawnRing(i, ringLevel, true);
  }
  UPGRADE_PlaceModel();
  PAR_UpdateLayers(kRingLayer, kBurstLayer);
  MATERIAL_InvalidateCache();
  SND_Update(&sc.matrix, &sc.matrix);
  GAME_PowerTickOnInput();
  // The camera sits at the origin, with the rings at z = 2 and the model at z = 10.
  const MATRIX4 camera = Identity();
  VIEW_SetCamera(&camera);
  VIEW_SetPerspective(VIEW_HorizontalFov(kFov), kFov, kNear, kFar);
  VIEW_LoadMatrices();
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  // The mirror cheat gets copies, and the combined matrix is built from them afterwards, so
  // sprites and beams are projected with the same matrices the cheat was given.
  s_view = *VIEW_GetViewMatrix();
  s_projection = *VIEW_GetProjectionMatrix();
  CHEAT_CameraMirror(&s_view, &s_projection);
  MATRIX4 worldToClip;
  VIEW_MulMatrix(&worldToClip, &s_projection, &s_view);
  DRAW_SetCamera(&camera, &s_projection, &worldToClip);
  PAR_DrawAll(kRingLayer, kBurstLayer);
  DRAW_SortItems();
}

namespace {

void DrawModel() {
  UpgradeState& u = UPGRADE_State;
  UpgradeScene& sc = u.scene;
  GDE_Model* model = sc.form ? sc.form->model : nullptr;
  if (!model) return;
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthMask(0);
  // Clears the depth left by the ring layer, so the rings cannot hide the model drawn after them.
  sceGuClear(GU_DEPTH_BUFFER_BIT);
  MATERIAL_CullSwap = 0;
  MATERIAL_SetCullMode(MATERIAL_CullMode);
  // A copy, because the rigid path scales it in place; the scene's own matrix must stay unscaled
  // for the sound and light position.
  MATRIX4 m = sc.matrix;
  const VEC3 at = ModelPosition();
  if (u.animated) {
    sceGumMatrixMode(GU_MODEL);
    sceGumLoadMatrix(m.m);
    ANIM_EndFrame();
    ANIM_BeginFrame();
    // The order matters: the mixer advances, the pose is taken from it, and the joint matrices are
    // built from the pose before the skinned draw reads the bone blocks.
    ANIM_UpdateMixer(&sc.mixer, nullptr, nullptr, kDt);
    ANIM_EvaluatePose(&sc.mixer);
    ANIM_BuildJointMatrices();
    LIGHT_Apply();
    LIGHT_WriteBlockAtPoint(&at, 4, 0xFF808080u);
    const float s = sc.scale * MODEL_Scale(model);
    const float scale[3] = {s, s, s};
    sceGumScale(scale);
    MODEL_DrawSkinned(reinterpret_cast<const GDE_SkinModel*>(model), ANIM_CurrentBoneBlocks, sc.mixer.lod,
                      sc.partFlags, true, 0, 0.0f, 0.0f);
    return;
  }
  // A rigid model: its matrix carries the presentation's scale.
  for (int row = 0; row < 3; ++row)
    for (int k = 0; k < 3; ++k) m.m[row * 4 + k] *= sc.scale;
  LIGHT_Apply();
  LIGHT_WriteBlockAtPoint(&at, 4, 0xFF808080u);
  // A rigid model with neither tag draws nothing.
  if (MODEL_Tag(model) == MODEL_TAG_TIE_MESH) MODEL_DrawRigid(&m, model, 0, 0xFFFFFFFFu, true);
  else if (MODEL_Tag(model) == MODEL_TAG_STATIC_MESH) MODEL_DrawWorld(&m, MODEL_FindSlot(model), 0xFFFFFFFFu, 0, 0, 1, -1);
}

}  // namespace

// Draws what UPGRADE_Update queued, back to front: rings, then the model, then the burst on top so
// that it covers the swap.
void UPGRADE_Draw() {
  GAME_BeginDrawFrame(1);
  DRAW_FlipVertexBuffers();
  DRAW_DrawLayers(kRingLayer, kRingLayer);
  RENDEREFFECT_Update(kDt);
  DrawModel();
  DRAW_DrawLayers(kBurstLayer, kBurstLayer);
  PSP_EndFrame(0);
}
