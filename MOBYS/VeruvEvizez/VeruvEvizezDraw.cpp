// How the VeruvEvizez looks: the four level parameter blocks, their set-up at type load and at
// every Init, and each drawn frame the beam tubes, the end and muzzle flares with the beam-end
// sound, the beam sparks owed, the muzzle trail, the two lights and the screen tint; the impact
// rings and sparks the hits leave.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "SHARED/maths.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "CORE/game_main.h"
#include "EFFECTS/fx_classes.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particle_type_modules.h"
#include "EFFECTS/particles.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/camera.h"
#include "ENGINE/draw.h"
#include "ENGINE/light.h"
#include "ENGINE/par.h"
#include "ENGINE/view.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

// Set-up at load builds the meshes, registers the particle classes and completes the level table
// in place; drawing reads what it leaves. VeruvEvizez_DrawEffects then leads each frame: it picks
// the level block, turns state and charge into an intensity, and passes both to LaserBeam_Draw
// before the lights, tint, trail and glow. Sparks and burn marks live in particle classes and
// impact rings in an actor class, so their own callbacks move or draw them, apart from the beam's
// drawing. The spark callback still follows the beam through the frame and saved length held by
// its emitter. A mesh that got no memory has count 0 and an unregistered class is -1, and the code
// here then leaves that part out.
constexpr float kFps = 30.0f;
constexpr float kFlareK = 40.0f / kFps;
constexpr float kFlareDecay = 0.2635971f;  // e^(-40/FPS)
constexpr uint32_t kTintState = 0xB7FC0188;
constexpr uint32_t kTextureBits = 0x07FF0000;

VeruvEvizezPrivate* Priv(Moby* m) { return static_cast<VeruvEvizezPrivate*>(m->privateData); }
VEC3 Row(const MATRIX4& m, int r) { return VEC3{m.row[r].x, m.row[r].y, m.row[r].z}; }

// Tube layers: slot, key, u scale, v scale, u mult, v mult, mesh, radius factor, roll, colour.
constexpr uint32_t kTubeKey = 0xCFFF0111;
// Not const: VeruvEvizez_PrepareLevelBlock writes the textured key and the roll's sine and cosine
// into these rows. The u and v multipliers must be whole numbers, because the scroll wraps by
// whole texture repeats.
LaserTubeLayer s_Tubes0[2] = {{186, kTubeKey, 0.5f, 0.25f, 1, 4, 0, 0.3f, 0, 0x80FFFFFF, 0, 1},
                              {117, kTubeKey, 1.0f, 0.2f, -1, 2, 0, 0.85f, 0, 0x00408080, 0, 1}};
LaserTubeLayer s_Tubes1[2] = {{159, kTubeKey, 1.0f, 0.25f, 1, 4, 0, 0.45f, 0, 0x80FFFFFF, 0, 1},
                              {117, kTubeKey, 1.0f, 0.2f, -1, 2, 0, 1.175f, 0, 0x00AAAAAA, 0, 1}};
LaserTubeLayer s_Tubes2[2] = {{195, kTubeKey, 0.25f, 0.1f, 1, 4, 0, 0.6f, 0, 0xFFFFFFFF, 0, 1},
                              {117, kTubeKey, 1.0f, 0.2f, -1, 2, 0, 1.5f, 0, 0x00AAAAAA, 0, 1}};
LaserTubeLayer s_Tubes3[3] = {{185, kTubeKey, 1.0f, 0.2f, 2, 8, 0, 1.0f, 0, 0x80FFFFFF, 0, 1},
                              {186, 0xC7FF0111, 1.0f, 0.2f, -2, 4, 0, 2.0f, 0, 0x00808080, 0, 1},
                              {109, kTubeKey, 1.0f, 0.1f, 4, 8, 1, 3.0f, 0, 0x00FFCCFF, 0, 1}};

// Glow records: mesh, colour, offset, scale, uv scale, scroll, slot, key.
constexpr uint32_t kGlowKey = 0xCFFF0111;
// Const, unlike the tube layers: the texture is put into each key at draw time, so nothing is
// written back here. The third and fourth records are reused by the next two levels.
const LaserGlowRec s_Glow0[4] = {
    {1, 0x008080FF, {0, 0, -1.4f}, {1.2f, 0.5f, 1.75f}, {1, 0.3f}, {0.01f, -0.03f}, 159, kGlowKey},
    {1, 0xFF8040FF, {0, 0, -1.25f}, {1.0f, 0.6f, 1.5f}, {2, 0.1f}, {0.01f, -0.04f}, 159, kGlowKey},
    {1, 0x00FFFFFF, {0, 0, -0.35f}, {1.1f, 0.5f, 0.6f}, {1, 0.5f}, {-0.02f, -0.06f}, 142, kGlowKey},
    {1, 0x00FFFFFF, {0, 0, -1.75f}, {0.8f, 0.4f, 2.0f}, {3, 0.5f}, {0.03f, -0.04f}, 15, kGlowKey}};
const LaserGlowRec s_Glow1[4] = {
    {1, 0xFFFFFFFF, {0, 0, -1.8f}, {1.2f, 0.5f, 2.0f}, {1, 0.3f}, {0.01f, -0.03f}, 159, kGlowKey},
    {1, 0x808000FF, {0, 0, -1.5f}, {1.0f, 0.6f, 1.75f}, {2, 0.1f}, {0.01f, -0.04f}, 159, kGlowKey},
    s_Glow0[2], s_Glow0[3]};
const LaserGlowRec s_Glow2[4] = {
    {1, 0xFF40FFFF, {0, 0, -2.0f}, {1.2f, 0.5f, 2.25f}, {2, 0.3f}, {0.01f, -0.03f}, 159, kGlowKey},
    {1, 0x80FFFFFF, {0, 0, -1.25f}, {1.0f, 0.6f, 1.5f}, {2, 0.1f}, {0.01f, -0.04f}, 195, kGlowKey},
    s_Glow0[2], s_Glow0[3]};
const LaserGlowRec s_Glow3[4] = {
    {1, 0x80FF80FF, {0, 0, -4.75f}, {1.8f, 0.75f, 5.0f}, {2, 0.4f}, {0.01f, -0.04f}, 195, 0xBFFF0111},
    {1, 0x80FF80FF, {0, 0, -2.75f}, {1.8f, 0.75f, 3.0f}, {4, 0.4f}, {0.01f, -0.04f}, 159, kGlowKey},
    {1, 0x00FFFFFF, {0, 0, -1.5f}, {2.0f, 0.4f, 1.75f}, {1, 0.5f}, {-0.02f, -0.06f}, 142, kGlowKey},
    {1, 0x00FFFFFF, {0, 0, -3.75f}, {0.8f, 0.4f, 4.0f}, {3, 0.5f}, {0.03f, -0.04f}, 15, kGlowKey}};

// The beam's two flares (the end flare and the muzzle flare) share two turning layers: a bright
// core spinning one way and a wider, fainter halo the other.
constexpr uint32_t kFlareCorner1 = 0xFFFFu << 16 | 0xFFFFu;
constexpr FX_PhaseRows kFlareSpin = {
    {0.02f, 0.06f, 1.0f, 1.0f, {}},
    {{0.05f, 0.9f, 1.1f, 0.0f, 1.0f, 1.0f, 0, kFlareCorner1, 0xFFFFFFFFu, 0.5f, {}, 0, 0, 0, 0},
     {-0.03f, 0.6f, 0.8f, 0.0f, 1.0f, 1.0f, 0, kFlareCorner1, 0x80FFFFFFu, 0.8f, {}, 0, 0, 0, 0}}};

// The levels differ only in the factor, 1.2 for the last and 1.0 for the others. The three range
// fields are filled by VeruvEvizez_PrepareLevelBlock.
constexpr LaserSparkParams Sparks(float factor) {
  return {0.05f, 0.07f, 75.0f, 90.0f, 0.3f, 0.5f, 0.5f, 0.05f, 0.98f, factor, 0x88FFFFFF, 0, 0, 0};
}

// -1 means not registered: no spark is then spawned, though VeruvEvizez_SparksEmitted still counts
// the request.
int32_t s_SparkClass = -1;
constexpr uint32_t kSparkKey = 0xD8001105;
constexpr int32_t kSparkSlot = 139;
// Where a spark starts from the muzzle and the cone of its flight about the beam.
constexpr float kSparkStartMin = 0.05f, kSparkStartMax = 0.1f;
constexpr float kSparkConeMin = 0.96f, kSparkConeMax = 0.99f;
constexpr float kRawUnit = 0x1p-31f;
// Steps the caller's state in place and returns it scaled by 2^-31, so a raw 2^30 gives 0.5.
// Successive calls on one state form one sequence, so adding or dropping a call changes every draw
// after it.
float Chain(float* r) {
  *r = VeruvEvizez_ParkMillerStep(*r);
  return *r * kRawUnit;
}
LaserBeamDesc s_Trail{};
LaserBeamDesc s_TrailFirstPerson{};

uint32_t WithTexture(uint32_t key, int32_t slot);

// Burn marks: a scorch that glows hot at first, darkens and fades out over its life.
constexpr uint32_t kBurnKey = 0xA0001119;
constexpr int32_t kBurnSlot = 157;
int32_t s_BurnClass = -1;
// One row for each level, since that level's burn ramp keeps a pointer to its keys. The rows are
// static so that the pointer holds for as long as marks use the ramp.
PARFX_RampKey s_BurnKeys[4][3] = {};
constexpr PARFX_RampKey kBurnRamp[3] = {{0.0f, 0xFF2080FFu, 1.0f, 0, 0, 0, 0, 0, 0},
                                        {0.3f, 0xC0101830u, 1.0f, 0, 0, 0, 0, 0, 0},
                                        {1.0f, 0x00000000u, 1.0f, 0, 0, 0, 0, 0, 0}};
PARFX_Scale s_BurnDisc = {0.0f, 0.0f, 0.0f, 0.0f};  // at the point itself

// Embers of the burning marks: a glow, a spark, a wider glow and a streak, rising.
constexpr uint32_t kEmberSparkKey = 0xC0001044, kEmberGlow1Key = 0xC0001045, kEmberGlow2Key = 0xB00010C5;
constexpr uint32_t kEmberStreakKey = 0xB8001044;
constexpr int32_t kEmberSparkSlot = 115, kEmberGlow1Slot = 23, kEmberGlow2Slot = 0, kEmberStreakSlot = 0;
int32_t s_EmberSparkClass = -1, s_EmberGlow1Class = -1, s_EmberGlow2Class = -1, s_EmberStreakClass = -1;
// Working copies of the constants below. A spawned spark holds a pointer to its description, so
// these must outlive the particles and cannot be locals.
FX_FlashDesc s_EmberSpark{};
LaserFxParamsB s_EmberGlow1{}, s_EmberGlow2{};
LaserFxParamsC s_EmberStreak{};
// The frame at which the ember seed runs out; see VeruvEvizez_MarkEmbersCallback.
uint32_t s_EmberSeedFrame = 0;
float s_EmberSeed = 0.0f;

// Life and size ranges (frames, units), fade start, start and end size, colour, drift a frame
// and, for the glows, the spin range; the rest is derived at set-up.
constexpr FX_FlashDesc kEmberSpark{12.0f, 0.06f, 0.02f, 0xFF60C0FFu, 0x001040FFu, 0, 2.0f};
constexpr LaserFxParamsB kEmberGlow1{15.0f, 25.0f, 0.08f, 0.12f, 0.5f, 1.0f, 0.3f, 0xFF2060FFu, {0.0f, 0.01f, 0.0f},
                                     0.05f, 0.1f};
constexpr LaserFxParamsB kEmberGlow2{10.0f, 15.0f, 0.2f, 0.3f, 0.5f, 1.0f, 0.3f, 0x40104080u, {0.0f, 0.005f, 0.0f},
                                     0.05f, 0.1f};
constexpr LaserFxParamsC kEmberStreak{12.0f, 20.0f, 0.05f, 0.08f, 0.5f, 1.0f, 0.5f, 0xFF40A0FFu, {0.0f, 0.02f, 0.0f}};

// The set-up calls write derived values into the descriptions, so each is first restored from its
// constant. Running this again at a later Init therefore starts from the same figures instead of
// from derived ones.
void SetupEmbers() {
  s_EmberSpark = kEmberSpark;
  FX_ColourSetup(&s_EmberSpark);
  s_EmberGlow1 = kEmberGlow1;
  s_EmberGlow2 = kEmberGlow2;
  LaserFx_InitB(&s_EmberGlow1, WithTexture(kEmberGlow1Key, kEmberGlow1Slot));
  LaserFx_InitB(&s_EmberGlow2, WithTexture(kEmberGlow2Key, kEmberGlow2Slot));
  s_EmberStreak = kEmberStreak;
  LaserFx_InitC(&s_EmberStreak, WithTexture(kEmberStreakKey, kEmberStreakSlot));
}

// The mark class carries VeruvEvizez_MarkEmbersCallback, which is how live marks come to throw
// embers. The glow and streak keys must be formed from the same key and slot as in SetupEmbers, so
// that class and description agree.
void RegisterBurnClasses() {
  s_BurnClass = PARFX_RegisterA(WithTexture(kBurnKey, kBurnSlot), VeruvEvizez_MarkEmbersCallback);
  s_EmberSparkClass = FX_RegisterClassRec20(WithTexture(kEmberSparkKey, kEmberSparkSlot));
  s_EmberGlow1Class = LaserFx_RegisterB(WithTexture(kEmberGlow1Key, kEmberGlow1Slot));
  s_EmberGlow2Class = LaserFx_RegisterB(WithTexture(kEmberGlow2Key, kEmberGlow2Slot));
  s_EmberStreakClass = LaserFx_RegisterC(WithTexture(kEmberStreakKey, kEmberStreakSlot));
}

// One ember at the point: glow, spark, wider glow and streak.
void EmitEmber(const VEC3& at) {
  // Counts embers asked for, even when a class is missing or no particle is to be had.
  ++VeruvEvizez_EmbersEmitted;
  if (s_EmberGlow1Class >= 0) LaserFx_SpawnB(s_EmberGlow1Class, &s_EmberGlow1, &at, 1, 0.0f, 0.0f);
  int32_t got = 0;
  // This one is filled by hand from the pool. The pool may have none to give, so both the pointer
  // and the count are tested before writing.
  if (s_EmberSparkClass >= 0)
    if (auto* f = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, s_EmberSparkClass, 1)); f && got > 0)
      *f = {1.0f, at, &s_EmberSpark};
  if (s_EmberGlow2Class >= 0) LaserFx_SpawnB(s_EmberGlow2Class, &s_EmberGlow2, &at, 1, 0.0f, 0.0f);
  if (s_EmberStreakClass >= 0) LaserFx_SpawnC(s_EmberStreakClass, &s_EmberStreak, &at, 1, 0.0f, 0.0f);
}

// a x b / gcd(a, b), the gcd by trying every divisor of the smaller value downward from its half.
int32_t Lcm(int32_t a, int32_t b) {
  // A multiplier that rounds to 0 leaves the other value standing. As the callers start from 1,
  // the result is at least 1 and can be divided by.
  if (a <= 0 || b <= 0) return a > b ? a : b;
  const int32_t small = a < b ? a : b, large = a < b ? b : a;
  int32_t g = 1;
  if (large % small == 0) {
    g = small;
  } else {
    // A divisor of the smaller value other than itself is at most its half. For 6 and 4, 6 % 4 is
    // not 0, so the search starts at 2, which divides both, and the result is 6 / 2 * 4 = 12.
    for (int32_t d = small / 2; d >= 1; --d) {
      if (small % d == 0 && large % d == 0) {
        g = d;
        break;
      }
    }
  }
  // Dividing first keeps the intermediate value small, and is exact because g divides a.
  return a / g * b;
}

// Replaces bits 16 to 26 of the key and leaves the layer above and the blend bits below alone. For
// example 0xCFFF0111 with texture index 5 gives 0xC8050111. The old bits are cleared first, so a
// key that already has a texture can be passed again, as happens when the level blocks are
// prepared anew.
uint32_t WithTexture(uint32_t key, int32_t slot) {
  return (key & ~kTextureBits) | (FX_LevelTexture(slot) << DRAW_KEY_TEXTURE_SHIFT);
}

// The meshes built at type load: the tube meshes of both views (0 the screen, 1 the first-person
// layers, three times the segments), the two glow meshes and the impact ring.
struct Mesh {
  void* vertices = nullptr;
  uint32_t count = 0;
};
Mesh s_TubeMesh[2][2];
Mesh s_GlowMesh[2];
Mesh s_Ring;
constexpr uint32_t kImpactKey = 0xB800004D;
constexpr int32_t kImpactSlot = 139;
uint32_t s_ImpactKey = kImpactKey;

// On failure the count is 0 whatever was asked for. Both the builders and PushMesh test the count,
// not the pointer.
Mesh Allocate(uint32_t count, uint32_t vertexBytes) {
  Mesh m;
  m.vertices = VRAM_AllocOrHeap(count * vertexBytes, VRAM_KIND_GENERAL);
  m.count = m.vertices ? count : 0;
  return m;
}

// Vertex counts must match what each builder writes for its segment count. A strip of n segments
// takes n + 1 pairs, 2n + 2: 50 vertices for 24 segments and 146 for 72. The second tube mesh
// takes 4n + 5, so 101 and 293, and the two glow meshes 25 * 5 - 1 = 124 and 39 * 10 - 1 = 389.
void BuildMeshes() {
  constexpr float kTwoPi = 6.2831855f;
  for (uint32_t view = 0; view < 2; ++view) {
    const uint32_t n = view ? 72 : 24;
    s_TubeMesh[view][0] = Allocate(2 * n + 2, sizeof(DRAW_Vertex4));
    if (s_TubeMesh[view][0].count) DRAW_BuildArcStrip(s_TubeMesh[view][0].vertices, 2 * n + 2, n, 0.0f, kTwoPi);
    s_TubeMesh[view][1] = Allocate(4 * n + 5, sizeof(DRAW_Vertex4));
    if (s_TubeMesh[view][1].count) DRAW_BuildFanArc(s_TubeMesh[view][1].vertices, 4 * n + 5, n, 0.0f, kTwoPi);
  }
  s_GlowMesh[0] = Allocate((11 * 2 + 3) * (6 - 1) - 1, sizeof(DRAW_Vertex4));
  if (s_GlowMesh[0].count) DRAW_SphereBands(s_GlowMesh[0].vertices, s_GlowMesh[0].count, 6, 11, 0.0f, 1.5707964f, 0);
  s_GlowMesh[1] = Allocate((18 * 2 + 3) * (11 - 1) - 1, sizeof(DRAW_Vertex4));
  if (s_GlowMesh[1].count) DRAW_SphereBands(s_GlowMesh[1].vertices, s_GlowMesh[1].count, 11, 18, 0.0f, 1.448623f, 1);
  // The ring: 24 vertices of 10 bytes, from video memory or else the main pool.
  s_Ring.vertices = VRAM_Alloc(240, VRAM_KIND_GENERAL);
  if (!s_Ring.vertices) s_Ring.vertices = MEM_Alloc(240, 0, "Code/MOBYS/VeruvEvizez/VeruvEvizez", 2653);
  s_Ring.count = s_Ring.vertices ? 24 : 0;
  // Eleven segments need twelve pairs, which are the 24 vertices. The outer radius is 1, so
  // ImpactDraw can size the ring through its matrix alone.
  if (s_Ring.count) DRAW_BuildRingStrip(s_Ring.vertices, 24, 11, 1.0f, 0.0f);
  s_ImpactKey = WithTexture(kImpactKey, kImpactSlot);
}

uint32_t Scale4(uint32_t colour, float t) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    float c = float((colour >> s) & 0xFF) * t;
    c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
    out |= uint32_t(c) << s;
  }
  return out;
}

// Texture offset, texture scale and colour travel with the item, so many layers can share one
// mesh.
void PushMesh(const Mesh& mesh, uint32_t key, const MATRIX34& world, float u, float v, float uScale, float vScale,
              uint32_t colour) {
  if (!mesh.count) return;
  const DRAW_StateRecord r{DRAW_STATE_WORLD | DRAW_STATE_TEX_OFFSET | DRAW_STATE_TEX_SCALE | DRAW_STATE_AMBIENT,
                           &world, u, v, uScale, vScale, colour};
  DRAW_PushItem(mesh.vertices, mesh.count, key, 0, 0, &r);
}

// The tube layers over the visible part of the beam, [t0, t1] along it.
void DrawTubes(const LaserBeam* beam, const LaserLevelParams* block, float radius, float t0, float t1, int view) {
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  // The mesh runs from -1 to 1 along its axis, so it is centred on the visible part and stretched
  // by half its length. With t0 = 2 and t1 = 10 the centre is at 6 and the half length 4, which
  // covers 2 to 10.
  const float half = 0.5f * (t1 - t0);
  const VEC3 mid = V3MulAdd(O, D, 0.5f * (t0 + t1));
  for (uint32_t i = 0; i < block->tubeLayerCount; ++i) {
    const LaserTubeLayer& l = block->tubeLayers[i];
    const float r = radius * l.radiusFactor;
    MATRIX34 m;
    const VEC3 side = beam->frame.row[0], up = beam->frame.row[1];
    // The first two rows are the beam's side and up axes turned about the beam by the layer's
    // roll, then scaled to the layer's radius.
    m.row[0] = V3Scale(V3Add(V3Scale(side, l.rollCos), V3Scale(up, l.rollSin)), r);
    m.row[1] = V3Scale(V3Sub(V3Scale(up, l.rollCos), V3Scale(side, l.rollSin)), r);
    m.row[2] = V3Scale(D, half);
    m.row[3] = mid;
    // The phase runs from 0 to 1, and both factors are whole numbers. When it wraps, the offset
    // therefore jumps by whole texture repeats and the scroll shows no seam.
    const float u = beam->phaseU * block->tileLcm[0] * l.uMult;
    const float v = beam->phaseV * block->tileLcm[1] * l.vMult;
    // The v scale grows with the visible length, so the texture keeps its density on the beam
    // instead of stretching when the beam gets longer.
    PushMesh(s_TubeMesh[view][l.mesh ? 1 : 0], l.key, m, u, v, l.uScale, l.vScale * half, l.colour);
  }
}

// The colour's three channels times t, alpha 0xFF.
uint32_t ScaleColour(uint32_t colour, float t) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    float c = float((colour >> s) & 0xFF) * t;
    c = c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c);
    out |= uint32_t(c) << s;
  }
  return out;
}

// A flare of both layers at the point, in the view its key draws in (the first-person layers
// 20 to 23 draw in view 1); nothing when the frame's vertex buffer is full or the point is off
// the screen.
void DrawFlare(const FX_Phases* pairs, const FX_PhaseRows& spin, const VEC3& at, float size, int16_t depth,
               uint32_t key) {
  const uint32_t layer = DRAW_KeyLayer(key);
  const DRAW_View* view = DRAW_GetView(layer >= 20 && layer <= 23 ? 1 : 0);
  if (!view) return;
  void* space = FX_ReserveFlareQuads(1, 2);
  if (!space) return;
  void* end = FX_WriteFlareQuads(space, pairs, spin.row, 2, &at, depth, view, size, 1.0f, 1.0f);
  // The writer returns the end of what it wrote, so the vertex count comes from the distance. If
  // nothing was written, the reserved space is not committed.
  const auto vertices = uint32_t((static_cast<uint8_t*>(end) - static_cast<uint8_t*>(space)) / sizeof(DRAW_Vertex1));
  if (vertices) FX_CommitFlareQuads(vertices, key);
}

}  // namespace

uint32_t VeruvEvizez_SparksEmitted = 0;

// One block for each weapon level. Tile counts, phase steps, burn ramps and spark ranges are not
// given here; VeruvEvizez_PrepareLevelBlock writes them into the table, which therefore cannot be
// const and must be prepared before it is drawn from.
LaserLevelParams VeruvEvizez_LevelParams[4] = {
    {12.0f / kFps, 22.0f, s_Tubes0, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118,
     kFlareSpin, 0, 1.0f, 1,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[0], 0, 0, {10.0f, 0.2f, 0.3f}, 0, 0xFF4080FF, {2.0f, 4.0f}, 0,
     {2.0f, 8.0f}, 0, 0.4f, 0.26f, s_Glow0, 4, 6, 2, 0xFF20A0FF, 0.0f, 0.5f},
    {12.0f / kFps, 24.0f, s_Tubes1, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118,
     kFlareSpin, 1, 0.75f, 2,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[1], 0, 0, {15.0f, 0.25f, 0.35f}, 0, 0xFF80FFFF, {2.0f, 6.0f}, 0,
     {2.0f, 8.0f}, 0, 0.7f, 0.26f, s_Glow1, 4, 6, 2, 0xFF40FFFF, 0.0f, 0.5f},
    {12.0f / kFps, 26.0f, s_Tubes2, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118,
     kFlareSpin, 1, 1.0f, 3,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[2], 1, 0, {25.0f, 0.25f, 0.35f}, 0x00EEBBEE, 0xFFFFAAFF,
     {2.0f, 8.0f}, 0xFFFF80FF, {2.0f, 6.0f}, 0, 1.0f, 0.26f, s_Glow2, 4, 6, 2, 0xFF80FFFF, 0.0f, 0.5f},
    {12.0f / kFps, 28.0f, s_Tubes3, 3, {0.01f, -0.01f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 183,
     kFlareSpin, 1, 1.25f, 4,
     0.1f, Sparks(1.2f), &LaserFx_VeruvEvizezDescs[3], 1, 1, {65.0f, 0.35f, 0.45f}, 0x00CC8888, 0xFFFFFFFF,
     {2.0f, 8.0f}, 0xFFFFFFFF, {2.0f, 8.0f}, 1, 1.3f, -0.34f, s_Glow3, 4, 6, 3, 0xFFFFFFFF, 0.35f, 0.75f},
};

// ---- Set-up ------------------------------------------------------------------------------------

void VeruvEvizez_PrepareLevelBlock(LaserLevelParams* b) {
  // Works in place and may run again on the same block: slots, multipliers and limits stay as they
  // are, and everything derived is computed from them afresh.
  int32_t lcmU = 1, lcmV = 1;
  for (uint32_t i = 0; i < b->tubeLayerCount; ++i) {
    LaserTubeLayer& l = b->tubeLayers[i];
    l.key = WithTexture(l.key, l.slot);
    const float c = std::cos(l.roll);
    // The sine comes from the cosine and takes its sign from the roll, which holds for rolls
    // between minus pi and pi. The fmax keeps rounding from putting a negative number under the
    // root.
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
    l.rollCos = c;
    l.rollSin = l.roll < 0.0f ? -s : s;
    // Only the size of the multiplier matters for the wrap, so the sign, which sets the scroll
    // direction, is dropped.
    lcmU = Lcm(std::abs(int32_t(std::lround(l.uMult))), lcmU);
    lcmV = Lcm(std::abs(int32_t(std::lround(l.vMult))), lcmV);
  }
  b->tileLcm[0] = float(lcmU);
  b->tileLcm[1] = float(lcmV);
  // DrawTubes multiplies by the tile count again, so a layer moves by scroll times multiplier each
  // frame. The last level's u multipliers 2, -2 and 4 give a count of 4; a scroll of 0.01 is then
  // a phase step of 0.0025, and the third layer moves 0.0025 * 4 * 4 = 0.04 a frame.
  b->phaseStep[0] = b->tubeScroll[0] / b->tileLcm[0];
  b->phaseStep[1] = b->tubeScroll[1] / b->tileLcm[1];
  for (uint32_t& key : b->flareKey) key = WithTexture(key, b->flareTexture);
  FX_TrailSinCos(&b->flareSpin, 2);
  // The block's place in the level table picks its row of burn keys.
  const auto index = size_t(b - VeruvEvizez_LevelParams);
  if (index < 4) {
    std::memcpy(s_BurnKeys[index], kBurnRamp, sizeof kBurnRamp);
    LaserBurnMark& mark = b->burnMark;
    // The same life is given for both ends of the range, so the marks of one level last equally
    // long and only their size varies.
    mark.ramp = PARFX_Ramp{mark.life, mark.life, mark.sizeMin, mark.sizeMax, s_BurnKeys[index], 3, 0.0f, 0.0f};
    PARFX_InitRamp(&mark.ramp);
  }
  LaserSparkParams& p = b->sparkParams;
  // The factor 2^-31 is folded into the ranges, so that a raw 31-bit random number can be
  // multiplied in directly: 2^30 gives half the span.
  p.sizeRange = (p.sizeMax - p.sizeMin) * 0x1p-31f;
  p.lifeRange = (p.lifeMax - p.lifeMin) * 0x1p-31f;
  p.speedRange = (p.speedMax - p.speedMin) * 0x1p-31f;
  if (b->beamFx) LaserFx_Setup(b->beamFx);
}

LaserBeamDesc* VeruvEvizez_TrailDesc() { return &s_Trail; }
int32_t VeruvEvizez_SparkClass() { return s_SparkClass; }

// Writes only static data and spawns nothing, so it can be repeated. The order matters at the end:
// the first-person trail is copied from the finished one.
void VeruvEvizez_SetupStatics() {
  for (LaserLevelParams& b : VeruvEvizez_LevelParams) VeruvEvizez_PrepareLevelBlock(&b);
  PARFX_InitScale(&s_BurnDisc);
  SetupEmbers();
  s_Trail.trailSlot = 113;
  s_Trail.trailKey = 0xD7FF1119;
  s_Trail.weaponValues[0] = 0.5f;
  s_Trail.weaponValues[1] = 0.7f;
  s_Trail.trail.header.inner = 0.4f;
  // 3 and 4 degrees in radians. The two rows differ so that the trail's two quads do not turn as
  // one.
  s_Trail.trail.row[0].angle1 = 0.05235988f;
  s_Trail.trail.row[1].angle1 = 0.06981318f;
  // The muzzle trail's two quads: the whole texture, half transparent white.
  for (FX_PhaseRow& r : s_Trail.trail.row) {
    r.corner0 = 0;
    r.corner1 = 0x8000u << 16 | 0x8000u;
    r.colour = 0x80FFFFFFu;
  }
  LaserBeamFx_Init(&s_Trail);
  // The first-person copy draws in layer 23 with blend mode 2 (the key's bits 6 to 9).
  s_TrailFirstPerson = s_Trail;
  // Copied after LaserBeamFx_Init, so the copy has all that the init derives, and only the key
  // changes. Leaving the texture bits aside, 0xD7FF1119 becomes 0xBFFF1099: layer 26 becomes 23,
  // and blend mode 4 becomes 2.
  s_TrailFirstPerson.trailKey = (s_Trail.trailKey & ~0xF8000000u) | (23u << 27);
  s_TrailFirstPerson.trailKey = (s_TrailFirstPerson.trailKey & ~(0xFu << 6)) | (2u << 6);
}

void VeruvEvizez_RegisterSparkClass() {
  // A second call does nothing while the class number is held, so callers need not check first.
  if (s_SparkClass >= 0) return;
  ParticleClassDesc d{};
  PAR_InitClassDesc(&d, WithTexture(kSparkKey, kSparkSlot), VeruvEvizez_ParticleUpdate, sizeof(LaserSpark), 0, -1,
                    nullptr);
  s_SparkClass = PAR_FindOrCreateClass(&d);
}

void VeruvEvizez_LoadEffects() {
  BuildMeshes();
  // The number from an earlier load would make the registration below return at once, so it is
  // cleared first.
  s_SparkClass = -1;
  VeruvEvizez_RegisterSparkClass();
  RegisterBurnClasses();
  // The layers must be in the trail description before its classes are registered from it.
  for (int i = 0; i < 2; ++i) s_Trail.layers[i] = LaserBeamFx_VeruvEvizezLayers[i];
  LaserBeamFx_RegisterClasses(&s_Trail);
  VeruvEvizez_SetupStatics();
  // Comes after VeruvEvizez_SetupStatics, because preparing the level block is what sets up the
  // beam effect description used here.
  LaserFx_Init(VeruvEvizez_BeamFx(), VeruvEvizez_LevelParams[0].beamFx);
  FX_InitEffectType3(0);
  FX_InitEffectType(17);
  FX_InitEffectType(18);
  // Effects of all four levels are made ready, not just the current one's, so a change of level
  // needs no loading. A null beam effect or a hit effect of -1 means that the level has none.
  for (const LaserLevelParams& b : VeruvEvizez_LevelParams) {
    if (b.beamFx) FX_InitEffectType(int32_t(b.beamFx->effectType));
    if (b.hitEffect != -1) FX_InitEffectType2(b.hitEffect);
  }
}

// Only clears the phases. LaserBeam_Draw fills them when the flares first show, and the flag tells
// it that this is still to be done.
void VeruvEvizez_SetupFlares(LaserBeam* beam) {
  std::memset(static_cast<void*>(&beam->flarePairsA), 0, sizeof beam->flarePairsA);
  std::memset(static_cast<void*>(&beam->flarePairsB), 0, sizeof beam->flarePairsB);
  beam->flaresSetUp = 0;
}

uint32_t VeruvEvizez_EmbersEmitted = 0;
int32_t VeruvEvizez_BurnMarkClass() { return s_BurnClass; }

void VeruvEvizez_SpawnBurnMark(const LaserLevelParams* block, const VEC3& point, const VEC3& normal, const VEC3* sweep,
                               Moby* moby) {
  // Until its level block has been prepared, a burn ramp has no keys and no mark can be made from
  // it.
  if (s_BurnClass < 0 || !block || !block->burnMark.ramp.keys) return;
  VEC3 a0, a1;
  if (sweep) {
    // Smeared along the sweep: the second axis lies along it, stretched by its length.
    const float len = std::sqrt(V3LenSq(*sweep));
    // The sweep must have some length, since it is divided by it. Passing null is the way to ask
    // for an unstretched mark.
    const VEC3 along = V3Scale(*sweep, 1.0f / len);
    VEC_MakeBasisFromUp(&a0, &a1, &normal, &along);
    // A sweep of 0.5 stretches the mark 2.5 times. As the sweep gets shorter the factor nears 1,
    // so it meets the unstretched mark without a jump.
    a1 = V3Scale(a1, 3.0f * len + 1.0f);
  } else {
    VEC_MakeBasisFromDir(&a0, &a1, &normal);
  }
  VEC3 at = point;
  if (moby) {
    // Into the moby's own frame (its matrix scales uniformly), so that the mark moves with it.
    const MATRIX4& m = moby->matrix;
    // The inverse of a rotation with uniform scale s is its transpose over s squared. With s = 2,
    // an offset of 4 along the first axis gives a dot product of 8, and 8 / 4 = 2 in the moby's
    // frame. A matrix scaled almost to nothing cannot be inverted, so it gets no mark.
    const float k2 = V3LenSq(Row(m, 0));
    if (k2 < 0x1p-22f) return;
    auto into = [&](const VEC3& v) {
      return V3Scale(VEC3{V3Dot(v, Row(m, 0)), V3Dot(v, Row(m, 1)), V3Dot(v, Row(m, 2))}, 1.0f / k2);
    };
    at = into(V3Sub(point, Row(m, 3)));
    // The axes are directions, so unlike the point they are turned and scaled without taking off
    // the moby's position.
    a0 = into(a0);
    a1 = into(a1);
  }
  const PARFX_SpawnDesc d{&block->burnMark.ramp, &s_BurnDisc, &at, &a0, &a1, moby};
  PARFX_SpawnA(s_BurnClass, &d, 1, 0.0f, 0.0f);
}

// Visits only a random few of the live marks: a skip counter walks the blocks and stops at about
// every tenth to twentieth mark. Each mark reached then has its own chance of giving an ember,
// which depends on its life.
void VeruvEvizez_MarkEmbersCallback(PAR_Emitter* emitter) {
  const LaserLevelParams* block = VeruvEvizez_Block(&heroObject);
  if (!block || !block->markEmbers || !emitter) return;
  const uint32_t now = GAME_FrameCounter;
  // One seed serves 10 to 19 frames, so the walk picks much the same marks for a while instead of
  // flickering over all of them. The second test catches a frame counter that went back: with the
  // limit at 5000 and the counter at 0, the gap is over 19 and a new seed is drawn at once.
  if (now >= s_EmberSeedFrame || s_EmberSeedFrame - now > 19) {
    s_EmberSeed = float(std::rand() & 0x7FFFFFFF);
    s_EmberSeedFrame = now + uint32_t(std::rand() % 10 + 10);
  }
  float r = s_EmberSeed;
  auto stride = [&r] { return 10 + int32_t(10.0f * Chain(&r)); };
  int32_t m = stride();
  // The first skip is a random part of a stride, so the walk does not always begin at the same
  // mark.
  int32_t skip = int32_t(Chain(&r) * float(m));
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  // The blocks form a ring closed by the emitter itself, so the walk ends on coming back to it;
  // the emitter holds no particles and must not be read as a block.
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    const auto* data = static_cast<const RampParticleA*>(b->data);
    for (uint32_t i = b->first; i < uint32_t(b->first) + b->count; ++i) {
      if (skip-- > 0) continue;
      const RampParticleA& p = data[i];
      const float life2 = p.life * p.life;
      // Marks at half life or less give nothing. Above that the chance is 1 / (5 * (1 - life^2)),
      // capped at 1: a life of 0.9 gives 5 * 0.19 = 0.95, so an ember every time, while 0.6 gives
      // 3.2, so about 31 times in 100.
      if (p.life > 0.5f && Chain(&r) * 5.0f * (1.0f - life2) < 1.0f) {
        VEC3 at = p.position;
        // A mark on a moby is kept in that moby's frame, as VeruvEvizez_SpawnBurnMark stored it,
        // and has to be brought back to the world.
        if (p.moby) MTX_TransformPoint(&at, &p.moby->matrix, &p.position);
        at.x += -0.1f + 0.2f * Chain(&r);
        at.y += -0.1f + 0.2f * Chain(&r);
        at.z += -0.1f + 0.2f * Chain(&r);
        EmitEmber(at);
      }
      m = stride();
      // With a stride of 10 the skip is 9: nine marks are passed over and the tenth is taken.
      skip = m - 1;
    }
  }
}

// ---- Impact actors -----------------------------------------------------------------------------

namespace {
LaserImpact* Impact(ActorClass* cls, ActorBlock* b, int32_t i) {
  return static_cast<LaserImpact*>(ACTOR_Element(cls, b, i));
}
// Age runs down, and a ring goes once it falls below 0. The last ring of the block then takes its
// place and i stays put, so that the moved ring is still updated this frame. The order within a
// block is therefore not kept.
void ImpactUpdate(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) {
    for (int32_t i = 0; i < b->used;) {
      LaserImpact* e = Impact(cls, b, i);
      e->age -= e->rate;
      if (e->age >= 0.0f) {
        ++i;
        continue;
      }
      if (i != b->used - 1) *e = *Impact(cls, b, b->used - 1);
      --b->used;
    }
  }
}
// Size at birth and at death, the colour and the texture scroll of the impact rings.
constexpr VEC3 kImpactBirth{0.4f, 0.2f, 0.0f}, kImpactDeath{3.0f, 1.5f, 3.0f};
constexpr uint32_t kImpactColour = 0xFFFFFFFF;
void ImpactDraw(ActorClass* cls) {
  const FRUSTUM* f = FRUSTUM_GetCurrent();
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) {
    for (int32_t i = 0; i < b->used; ++i) {
      const LaserImpact* e = Impact(cls, b, i);
      const float a = e->age;
      // Age 1 gives the birth size and age 0 the death size. At 0.5 the ring measures 1.7 by 0.85
      // by 1.5.
      const VEC3 size{kImpactDeath.x + (kImpactBirth.x - kImpactDeath.x) * a,
                      kImpactDeath.y + (kImpactBirth.y - kImpactDeath.y) * a,
                      kImpactDeath.z + (kImpactBirth.z - kImpactDeath.z) * a};
      // The length of the size vector is the radius of a sphere that holds the scaled ring however
      // it is turned.
      const float bound = std::sqrt(V3LenSq(size));
      bool outside = false;
      // Without a current frustum the loop does not run, and the ring counts as visible.
      for (int p = FRUSTUM_VIEW_LEFT; p <= FRUSTUM_VIEW_NEAR && f; ++p) {
        const VEC4& q = f->plane[p];
        outside |= q.x * e->matrix.row[3].x + q.y * e->matrix.row[3].y + q.z * e->matrix.row[3].z + q.w < -bound;
      }
      if (outside) continue;
      // Scaled in a copy, since scaling the actor's own matrix would add up from frame to frame.
      MATRIX34 m = e->matrix;
      m.row[0] = V3Scale(m.row[0], size.x);
      m.row[1] = V3Scale(m.row[1], size.y);
      m.row[2] = V3Scale(m.row[2], size.z);
      PushMesh(s_Ring, s_ImpactKey, m, 0.0f, 0.0f, 1.0f, 1.0f, Scale4(kImpactColour, a));
    }
  }
}
void ImpactClear(ActorClass* cls) {
  // Empties the blocks but leaves them in the chain.
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) b->used = 0;
}
}  // namespace

const ActorClassOps LaserImpact_Ops = {0, int32_t(sizeof(LaserImpact)), nullptr, nullptr, ImpactUpdate, nullptr,
                                       ImpactDraw, nullptr, ImpactClear};

// ---- Drawing -----------------------------------------------------------------------------------

void VeruvEvizez_AddLight(const VEC3* position, uint32_t colour, float r0, float r1, float t) {
  // Colour and radius both follow t: with radii 2 and 8, a t of 0.5 gives a radius of 5 and half
  // the colour.
  LIGHT_AddDynamic(position, ScaleColour(colour, t), (r1 - r0) * t + r0);
}

// Gives the beam's end, unless the beam crosses a plane just in front of the camera on the way.
// Then the flare goes to the crossing and swells as that nears the eye.
void LaserBeam_EndFlare(VEC3* point, float* size, const LaserBeam* beam, const MATRIX4* camera, float charge) {
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  const float L = beam->length;
  *point = V3MulAdd(O, D, L);
  *size = charge * (beam->impactPulse + 1.0f);
  const VEC3 eye = Row(*camera, 3), forward = Row(*camera, 2);
  const float facing = V3Dot(D, forward);
  // A beam almost parallel to the plane has no usable crossing, and the division below would blow
  // up; the values set so far stand.
  if (std::fabs(facing) < 0x1p-11f) return;
  const VEC3 onPlane = V3MulAdd(eye, forward, CAM_DEFAULT_NEAR - 0.2f);
  const float t = V3Dot(V3Sub(onPlane, O), forward) / facing;
  // Written so that a NaN also fails; a crossing behind the muzzle or beyond the end is not used.
  if (!(t > 0.0f && t < L)) return;
  *point = V3MulAdd(O, D, t);
  const float d = std::sqrt(V3LenSq(V3Sub(*point, eye)));
  // The factor is 1 at a distance of 2.5, 3.5 at 1.25 and 6 at the eye itself.
  if (d < 2.5f) *size *= (1.0f - d / 2.5f) * 5.0f + 1.0f;
}

// b is how many frames the first spark is taken to have flown already, and spacing is added for
// each one after it. Sparks due in one frame thus come out strung along their paths and not in a
// clump.
void LaserBeam_EmitSparks(LaserBeam* beam, int32_t n, float b, float spacing) {
  VeruvEvizez_SparksEmitted += uint32_t(n);
  const LaserSparkParams* p = beam->sparks.params;
  // An emitter with no chain link has not been set up yet, so nothing may be spawned from it.
  if (s_SparkClass < 0 || !p || !beam->sparks.emitter.chainNext) return;
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  float r = float(std::rand() & 0x7FFFFFFF);
  int32_t placed = 0;
  // One call may give fewer sparks than asked for, so the rest are asked for again. When none
  // come, the remainder is dropped.
  while (placed < n) {
    int32_t got = 0;
    auto* sparks = static_cast<LaserSpark*>(PAR_SpawnFromEmitter(&got, &beam->sparks.emitter, n - placed));
    if (!sparks || got <= 0) return;
    for (int32_t i = 0; i < got; ++i, b += spacing) {
      LaserSpark& q = sparks[i];
      VEC3 u;
      const float k = kSparkConeMin + (kSparkConeMax - kSparkConeMin) * Chain(&r);
      MATH_RandomVectorInCone(&u, &D, k, MATH_AngleFromRand(VeruvEvizez_ParkMillerStep(r)));
      // The angle above used the next number of the chain without storing it; this call moves the
      // state past it, so that the start distance gets a fresh one.
      Chain(&r);
      const float h = kSparkStartMin + (kSparkStartMax - kSparkStartMin) * Chain(&r);
      const float v = p->speedMin + Chain(&r) * (p->speedMax - p->speedMin);
      const float life = p->lifeMin + Chain(&r) * (p->lifeMax - p->lifeMin);
      q.size = p->sizeMin + Chain(&r) * (p->sizeMax - p->sizeMin);
      q.rate = 1.0f / life;
      // Age, rate and position are all set as if the spark had already lived b frames.
      q.age = 1.0f - q.rate * b;
      q.position = V3MulAdd(V3MulAdd(O, u, h), u, v * b);
      q.velocity = V3Scale(u, v);
      // Each spark is tied to a point that travels along the beam, and VeruvEvizez_ParticleUpdate
      // draws it toward that point.
      q.tieDist = p->tieSpeed * b;
      q.tiePoint = V3MulAdd(O, D, q.tieDist);
    }
    placed += got;
  }
}

// Moves every spark of one emitter, removes the dead and writes six vertices for each one seen.
// Returns the number of vertices written.
uint32_t VeruvEvizez_ParticleUpdate(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  const ParticleClass* cls = PAR_GetClass(emitter->classIndex);
  // The class's own emitter is a plain one without the frame and parameters, so it must not be
  // cast to the beam's emitter type below.
  if (!cls || emitter == &cls->emitter) return 0;
  const LaserSparkEmitter& e = *reinterpret_cast<const LaserSparkEmitter*>(emitter);
  if (!e.frame || !e.params) return 0;
  const VEC3 O = e.frame->row[3], D = e.frame->row[2];
  const float charge = e.charge, saved = e.savedLength;
  const LaserSparkParams& p = *e.params;
  const DRAW_View* view = info ? info->view : nullptr;
  auto* v = static_cast<DRAW_Vertex1*>(out);
  uint32_t written = 0;
  float r = float(std::rand() & 0x7FFFFFFF);
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* blk = emitter->oldest; blk != head; blk = blk->next) {
    auto* data = static_cast<LaserSpark*>(blk->data);
    uint32_t i = blk->first, end = uint32_t(blk->first) + blk->count;
    while (i < end) {
      LaserSpark& q = data[i];
      const float age = q.age;
      q.age -= q.rate;
      // Tested on the age before this frame's step, so a spark is removed the frame after it runs
      // out.
      if (age < 0.0f) {
        // A dead spark at the front is dropped by moving the block's start. Elsewhere the last one
        // is copied over it and i stays put, so the copied spark is handled next.
        if (i == blk->first) {
          ++blk->first;
          ++i;
        } else {
          q = data[--end];
        }
        continue;
      }
      ++i;
      // When the beam shortens, sparks tied more than 2 beyond its new end fly on untouched, and
      // the huge distance keeps them free even if it grows again. With the length falling to 10, a
      // spark tied at 12.5 is let go, while one at 11 is drawn back to the end.
      if (q.tieDist > saved + 2.0f) {
        q.tieDist = 1048576.0f;  // off the beam for good
        q.position = V3Add(q.position, q.velocity);
      } else {
        // The same distance on this frame's beam, less the stored point, is how far the beam has
        // moved there. Sparks take on 0.7 of it, so they trail a little behind a swinging beam.
        const VEC3 carried = V3MulAdd(O, D, q.tieDist);
        q.position = V3MulAdd(q.position, V3Sub(carried, q.tiePoint), 0.7f);
        q.tieDist = std::fmin(q.tieDist + p.tieSpeed, saved);
        q.tiePoint = V3MulAdd(O, D, q.tieDist);
        const VEC3 off = V3Sub(q.tiePoint, q.position);
        const float d2 = V3LenSq(off);
        // Within 0.4 of its point the spark is thrown off in a new random direction, so sparks
        // swirl about the beam and do not settle on it. This also keeps the division by the
        // distance below away from zero.
        if (d2 < 0.16f) {
          VEC3 kick;
          const float k = -0.3f + 0.6f * Chain(&r);
          MATH_RandomVectorInCone(&kick, &D, k, MATH_AngleFromRand(VeruvEvizez_ParkMillerStep(r)));
          Chain(&r);
          q.velocity = V3Scale(kick, 0.0666667f + 0.0666666f * Chain(&r));
        } else {
          const VEC3 pull = V3Scale(off, p.pull * charge / std::sqrt(d2));
          q.velocity = V3Scale(V3Add(q.velocity, pull), 1.0f - 0.02f * charge);
        }
        q.position = V3Add(q.position, q.velocity);
      }
      // Comes after the movement, so sparks keep flying when there is no view or no room for six
      // more vertices.
      if (!view || written + 6 > capacity) continue;
      // Fades with the distance from the beam axis: full within 3, gone beyond 6.
      const VEC3 rel = V3Sub(q.position, O);
      const float along = V3Dot(rel, D);
      const float axis2 = std::fmax(0.0f, V3LenSq(rel) - along * along);
      if (axis2 > 36.0f) continue;
      // The spark shrinks with the squared distance: at 4 from the axis it has (36 - 16) / 27,
      // about 0.74, of its size.
      const float size = axis2 > 9.0f ? q.size * (36.0f - axis2) / 27.0f : q.size;
      const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
      const VEC3 fwd{view->camera.m[8], view->camera.m[9], view->camera.m[10]};
      if (V3Dot(V3Sub(q.position, eye), fwd) < 0.1f) continue;
      DRAW_Projection pr;
      if (!DRAW_ProjectPoint(view, &q.position, &pr)) continue;
      const float hx = size * pr.inv * view->scaleX, hy = size * pr.inv * view->scaleY;
      // The spark's half size is taken off first, so one that is only partly off the screen is
      // still drawn.
      if (std::fabs(pr.px) - hx > view->halfWidth || std::fabs(pr.py) - hy > view->halfHeight) continue;
      // Full until the age falls to 0.1, then down to nothing: an age of 0.05 gives half. The
      // beam's charge dims all sparks on top of that.
      const float fade = charge * std::fmin(10.0f * q.age, 1.0f);
      // Only the lowest channel of the colour is read and used for all three, so the parameter's
      // colour has to be a grey.
      const uint32_t grey = uint32_t(std::fmin(255.0f, float(p.colour & 0xFF) * fade));
      const uint32_t alpha = uint32_t(std::fmin(255.0f, float(p.colour >> 24) * fade));
      const uint32_t colour = alpha << 24 | grey << 16 | grey << 8 | grey;
      const int16_t z = int16_t(DRAW_ClampDepth(pr.depth, 0));
      const int16_t x0 = int16_t(int32_t(pr.sx - hx)), x1 = int16_t(int32_t(pr.sx + hx));
      const int16_t y0 = int16_t(int32_t(pr.sy - hy)), y1 = int16_t(int32_t(pr.sy + hy));
      const uint16_t tw = info->textureWidth, th = info->textureHeight;
      v[written + 0] = {0, 0, colour, x0, y0, z, 0};
      v[written + 1] = {tw, 0, colour, x1, y0, z, 0};
      v[written + 2] = {0, th, colour, x0, y1, z, 0};
      v[written + 3] = {tw, 0, colour, x1, y0, z, 0};
      v[written + 4] = {tw, th, colour, x1, y1, z, 0};
      v[written + 5] = {0, th, colour, x0, y1, z, 0};
      written += 6;
    }
    // Covers both ways of removal: a block with first 2 and end 7 that loses one at the front and
    // one by copying ends with first 3, end 6 and count 3.
    blk->count = uint16_t(end - blk->first);
  }
  return written;
}

// Intensity governs the tubes and charge the flares, so the flares can still fade after the tubes
// are gone. Besides drawing, this moves the scroll phases, the impact pulse and the spark count,
// so it should run once a frame.
void LaserBeam_Draw(Moby*, LaserBeam* beam, const LaserLevelParams* block, float intensity, float charge) {
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  const VEC3 E = V3MulAdd(O, D, beam->length);
  if (intensity > 0.0f) {
    const float radius = block->tubeRadius * intensity;
    beam->phaseU += block->phaseStep[0];
    // Taking off the floor keeps the phase from 0 to 1 for negative steps too: -0.00625 becomes
    // 0.99375.
    beam->phaseU -= std::floor(beam->phaseU);
    beam->phaseV += block->phaseStep[1];
    beam->phaseV -= std::floor(beam->phaseV);
    // Only the part of the beam within the view planes pushed out by the radius is drawn.
    float t0 = 0.0f, t1 = beam->length;
    if (const FRUSTUM* f = FRUSTUM_GetCurrent())
      GEOM_ClipRayToPlanes(&t0, &t1, &O, &D, &f->plane[FRUSTUM_VIEW_LEFT], 5, beam->length, -radius);
    if (t0 < t1) DrawTubes(beam, block, radius, t0, t1, PLAYER_IsFreeControl(&heroObject) ? 1 : 0);
  }
  if (charge > 0.0f) {
    const int16_t depth = beam->length < 0.5f ? 0 : int16_t(int32_t(charge * 1000.0f));
    VeruvEvizez_SpringStep(&beam->impactPulse, &beam->impactPulseVel, 0.0f, kFlareK, kFlareDecay);
    // The phases are drawn from the first level block's layers when the flares first show, so
    // that a beam that is never drawn takes nothing from the game's random sequence.
    if (!beam->flaresSetUp) {
      const FX_PhaseRows& first = VeruvEvizez_LevelParams[0].flareSpin;
      FX_TrailSetup(&beam->flarePairsA, &first, 2);
      FX_TrailSetup(&beam->flarePairsB, &first, 2);
      beam->flaresSetUp = 1;
    }
    FX_TrailRotate(&beam->flarePairsA, &block->flareSpin, 2);
    FX_TrailRotate(&beam->flarePairsB, &block->flareSpin, 2);
    const MATRIX4 camera = WEAPON_CameraMatrix();
    VEC3 at;
    float size;
    LaserBeam_EndFlare(&at, &size, beam, &camera, charge);
    // The end flare uses the first key in either view, while the muzzle flare below takes the
    // second, a layer 23 key, in first person.
    DrawFlare(&beam->flarePairsA, block->flareSpin, at, size, depth, block->flareKey[0]);
    VeruvEvizez_UpdateLoopSound(&beam->endSound, VERUV_SOUND_END, &at, charge);
    // The muzzle flare sits just out of the muzzle, drawn a little toward the camera so that the
    // weapon's own mesh does not cover it.
    VEC3 muzzle = V3MulAdd(O, D, 0.15f * charge);
    const VEC3 toEye = V3Sub(Row(camera, 3), muzzle);
    const float l2 = V3LenSq(toEye);
    // Without a usable direction to the eye the flare stays where it is.
    if (l2 > 0x1p-22f) muzzle = V3MulAdd(muzzle, toEye, 0.25f * charge / std::sqrt(l2));
    const int view = PLAYER_IsFreeControl(&heroObject) ? 1 : 0;
    DrawFlare(&beam->flarePairsB, block->flareSpin, muzzle, 1.5f * charge, 0, block->flareKey[view]);
  }
  // Runs after the call in the charge branch, so with no intensity the end sound is set to 0 even
  // while some charge is left.
  if (intensity == 0.0f) VeruvEvizez_UpdateLoopSound(&beam->endSound, VERUV_SOUND_END, &E, 0.0f);
  // The spark callback reads this as the beam's length, both to hold the tie points back and to
  // let sparks go.
  beam->sparks.savedLength = beam->length;
  if (beam->length > 0.0f) {
    const float rate = block->sparkRate * (beam->pulseKick + 1.0f);
    beam->sparkAcc += rate;
    // Whole sparks are emitted and the fraction is carried over, so a rate below 1 still yields
    // its share over several frames.
    const float n = std::floor(beam->sparkAcc);
    if (n > 0.0f) {
      // With 0.3 carried over and a rate of 2.5 the total is 2.8, so two sparks are due: the first
      // at (1 - 0.3) / 2.5 = 0.28 of a frame and the next 0.4 later, at 0.68. The carry is below
      // 1, so a rate of 0 emits nothing and is never divided by.
      LaserBeam_EmitSparks(beam, int32_t(n), (1.0f - (beam->sparkAcc - rate)) / rate, 1.0f / rate);
      beam->sparkAcc -= n;
    }
  }
  beam->endPoint = E;
}

// Only draws: the texture offsets are read from glowPhase and not advanced here.
void VeruvEvizez_DrawGlow(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  if (!(v->glow > 0.0f)) return;
  const LaserLevelParams* block = VeruvEvizez_Block(v->owner ? v->owner : &heroObject);
  const MATRIX34& f = v->beam.frame;
  for (uint32_t i = 0; i < block->glowRecordCount && i < 4; ++i) {
    const LaserGlowRec& g = block->glowRecords[i];
    MATRIX34 m;
    m.row[3] = V3MulAdd(V3MulAdd(V3MulAdd(f.row[3], f.row[0], g.offset.x), f.row[1], g.offset.y), f.row[2], g.offset.z);
    // The glow widens the mesh across the beam only; its length and offset stay as in the record.
    m.row[0] = V3Scale(f.row[0], g.scale.x * v->glow);
    m.row[1] = V3Scale(f.row[1], g.scale.y * v->glow);
    m.row[2] = V3Scale(f.row[2], g.scale.z);
    PushMesh(s_GlowMesh[g.mesh ? 1 : 0], WithTexture(g.key, g.slot), m, v->glowPhase[i][0], v->glowPhase[i][1],
             g.uvScale[0], g.uvScale[1], Scale4(g.colour, v->glow));
  }
}

void VeruvEvizez_DrawEffects(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  Player* hero = v->owner ? v->owner : &heroObject;
  const LaserLevelParams* block = VeruvEvizez_Block(hero);
  LaserBeam& beam = v->beam;
  // Idle has no tubes, firing has them in full, and any other state follows the charge.
  const float intensity = moby->unk46 == VERUV_IDLE ? 0.0f : (moby->unk46 == VERUV_FIRING ? 1.0f : v->charge);
  LaserBeam_Draw(moby, &beam, block, intensity, v->charge);
  if (v->charge > 0.0f) {
    const VEC3 O = beam.frame.row[3];
    if (block->muzzleLightColour)
      VeruvEvizez_AddLight(&O, block->muzzleLightColour, block->muzzleLightRadius[0], block->muzzleLightRadius[1],
                           v->charge);
    if (block->endLightColour) {
      // One unit short of the end, so that the light stands in front of what the beam hits. For a
      // beam shorter than 1 this lies behind the muzzle.
      const VEC3 at = V3MulAdd(O, beam.frame.row[2], beam.length - 1.0f);
      VeruvEvizez_AddLight(&at, block->endLightColour, block->endLightRadius[0], block->endLightRadius[1], v->charge);
    }
    if (block->tint) {
      uint32_t colour = 0xFF000000u;
      for (int s = 0; s < 24; s += 8) {
        // Blends from white at no charge to the tint at full charge. A tint channel of 204 at half
        // charge gives 127.5 + 102 = 229.5, cut to 229.
        const float c = (1.0f - v->charge) * 255.0f + float((block->tint >> s) & 0xFF) * v->charge;
        colour |= uint32_t(c < 0.0f ? 0.0f : (c > 255.0f ? 255.0f : c)) << s;
      }
      DRAW_PushPrimitive(0, 0, 480, 272, 0xFFFF, colour, kTintState);
    }
  }
  const WeaponInfo* info = WEAPON_GetInfo(VERUV_WEAPON, hero->playerSlot);
  if (info && info->ammo != 0 && v->trailDelay < 0.0f) {
    const VEC3 fwd = WEAPON_Row(moby->matrix, 2), side = WEAPON_Row(moby->matrix, 0), up = WEAPON_Row(moby->matrix, 1);
    v->drawFrame[0] = V3Scale(fwd, -1.0f);
    v->drawFrame[1] = side;
    v->drawFrame[2] = V3Scale(up, -1.0f);
    VEC3 start = WEAPON_Row(moby->matrix, 3);
    start = V3MulAdd(start, v->drawFrame[0], 0.025f);
    start = V3MulAdd(start, v->drawFrame[1], 0.23f);
    start = V3MulAdd(start, v->drawFrame[2], 1.03f);
    v->trailStart = start;
    for (int i = 0; i < 3; ++i) v->trailFrame.row[i] = v->drawFrame[i];
    v->trailFrame.row[3] = start;
    // Zero when idle, as the intensity is a factor. The trail is still updated and drawn then, at
    // its least size.
    const float f = block->trailWidth * v->firing * intensity;
    // Always updated from s_Trail, whatever the view; the choice below only affects drawing. It
    // comes before the vertices are reserved, so the trail keeps moving when there is no room for
    // them.
    LaserBeamFx_Update(&v->trail, &s_Trail, v->trailEmitters, f);
    // Both trail points stand at the trail's start, so its two quads cross there.
    const LaserBeamDesc* d = PLAYER_IsFreeControl(hero) ? &s_TrailFirstPerson : &s_Trail;
    if (void* out = LaserBeamFx_ReserveVertices(1)) {
      const VEC3 step{0.0f, 0.0f, 0.0f};
      FX_BuildBeamQuads(out, &v->trail.phases.baseSize, d->trail.row, 2, &v->drawFrame[0], &v->drawFrame[1], &step,
                        &v->trailStart, d->weaponValues[0] + d->weaponValues[1] * f);
      LaserBeamFx_CommitVertices(d, 1);
    }
  }
  VeruvEvizez_DrawGlow(moby);
}
