// How the VeruvEvizez looks: the four level parameter blocks, their set-up at type load and at
// every Init, and each drawn frame the beam tubes, the end and muzzle flares with the beam-end
// sound, the beam sparks owed, the muzzle trail, the two lights and the screen tint; the impact
// rings and sparks the hits leave.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/hero_stubs.h"
#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/ramp_particles.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/camera.h"
#include "ENGINE/draw.h"
#include "ENGINE/view.h"
#include "ENGINE/light.h"
#include "ENGINE/par.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"

namespace {

constexpr float kFps = 30.0f;
constexpr float kFlareK = 40.0f / kFps;
constexpr float kFlareDecay = 0.2635971f;  // e^(-40/FPS)
constexpr uint32_t kTintState = 0xB7FC0188;
constexpr uint32_t kTextureBits = 0x07FF0000;

VeruvEvizezPrivate* Priv(Moby* m) { return static_cast<VeruvEvizezPrivate*>(m->privateData); }
VEC3 Row(const MATRIX4& m, int r) { return VEC3{m.row[r].x, m.row[r].y, m.row[r].z}; }

// Tube layers: slot, key, u scale, v scale, u mult, v mult, mesh, radius factor, roll, colour.
constexpr uint32_t kTubeKey = 0xCFFF0111;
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

constexpr LaserSparkParams Sparks(float factor) {
  return {0.05f, 0.07f, 75.0f, 90.0f, 0.3f, 0.5f, 0.5f, 0.05f, 0.98f, factor, 0x88FFFFFF, 0, 0, 0};
}

int32_t s_SparkClass = -1;
LaserBeamDesc s_Trail{};
LaserBeamDesc s_TrailFirstPerson{};

// a x b / gcd(a, b), the gcd by trying every divisor of the smaller value downward from its half.
int32_t Lcm(int32_t a, int32_t b) {
  if (a <= 0 || b <= 0) return a > b ? a : b;
  const int32_t small = a < b ? a : b, large = a < b ? b : a;
  int32_t g = 1;
  if (large % small == 0) {
    g = small;
  } else {
    for (int32_t d = small / 2; d >= 1; --d) {
      if (small % d == 0 && large % d == 0) {
        g = d;
        break;
      }
    }
  }
  return a / g * b;
}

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

Mesh Allocate(uint32_t count, uint32_t vertexBytes) {
  Mesh m;
  m.vertices = VRAM_AllocOrHeap(count * vertexBytes, VRAM_KIND_GENERAL);
  m.count = m.vertices ? count : 0;
  return m;
}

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
  const float half = 0.5f * (t1 - t0);
  const VEC3 mid = V3MulAdd(O, D, 0.5f * (t0 + t1));
  for (uint32_t i = 0; i < block->tubeLayerCount; ++i) {
    const LaserTubeLayer& l = block->tubeLayers[i];
    const float r = radius * l.radiusFactor;
    MATRIX34 m;
    const VEC3 side = beam->frame.row[0], up = beam->frame.row[1];
    m.row[0] = V3Scale(V3Add(V3Scale(side, l.rollCos), V3Scale(up, l.rollSin)), r);
    m.row[1] = V3Scale(V3Sub(V3Scale(up, l.rollCos), V3Scale(side, l.rollSin)), r);
    m.row[2] = V3Scale(D, half);
    m.row[3] = mid;
    const float u = beam->phaseU * block->tileLcm[0] * l.uMult;
    const float v = beam->phaseV * block->tileLcm[1] * l.vMult;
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

}  // namespace

uint32_t VeruvEvizez_SparksEmitted = 0;

LaserLevelParams VeruvEvizez_LevelParams[4] = {
    {12.0f / kFps, 22.0f, s_Tubes0, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118, 0, 1.0f, 1,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[0], 0, 0, {10.0f, 0.2f, 0.3f}, 0, 0xFF4080FF, {2.0f, 4.0f}, 0,
     {2.0f, 8.0f}, 0, 0.4f, 0.26f, s_Glow0, 4, 6, 2, 0xFF20A0FF, 0.0f, 0.5f},
    {12.0f / kFps, 24.0f, s_Tubes1, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118, 1, 0.75f, 2,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[1], 0, 0, {15.0f, 0.25f, 0.35f}, 0, 0xFF80FFFF, {2.0f, 6.0f}, 0,
     {2.0f, 8.0f}, 0, 0.7f, 0.26f, s_Glow1, 4, 6, 2, 0xFF40FFFF, 0.0f, 0.5f},
    {12.0f / kFps, 26.0f, s_Tubes2, 2, {0.05f, -0.025f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 118, 1, 1.0f, 3,
     0.0f, Sparks(1.0f), &LaserFx_VeruvEvizezDescs[2], 1, 0, {25.0f, 0.25f, 0.35f}, 0x00EEBBEE, 0xFFFFAAFF,
     {2.0f, 8.0f}, 0xFFFF80FF, {2.0f, 6.0f}, 0, 1.0f, 0.26f, s_Glow2, 4, 6, 2, 0xFF80FFFF, 0.0f, 0.5f},
    {12.0f / kFps, 28.0f, s_Tubes3, 3, {0.01f, -0.01f}, 0.15f, {}, {}, {0xDFFF1105, 0xBFFF0111}, 183, 1, 1.25f, 4,
     0.1f, Sparks(1.2f), &LaserFx_VeruvEvizezDescs[3], 1, 1, {65.0f, 0.35f, 0.45f}, 0x00CC8888, 0xFFFFFFFF,
     {2.0f, 8.0f}, 0xFFFFFFFF, {2.0f, 8.0f}, 1, 1.3f, -0.34f, s_Glow3, 4, 6, 3, 0xFFFFFFFF, 0.35f, 0.75f},
};

// ---- Set-up ------------------------------------------------------------------------------------

void VeruvEvizez_PrepareLevelBlock(LaserLevelParams* b) {
  int32_t lcmU = 1, lcmV = 1;
  for (uint32_t i = 0; i < b->tubeLayerCount; ++i) {
    LaserTubeLayer& l = b->tubeLayers[i];
    l.key = WithTexture(l.key, l.slot);
    const float c = std::cos(l.roll);
    const float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
    l.rollCos = c;
    l.rollSin = l.roll < 0.0f ? -s : s;
    lcmU = Lcm(std::abs(int32_t(std::lround(l.uMult))), lcmU);
    lcmV = Lcm(std::abs(int32_t(std::lround(l.vMult))), lcmV);
  }
  b->tileLcm[0] = float(lcmU);
  b->tileLcm[1] = float(lcmV);
  b->phaseStep[0] = b->tubeScroll[0] / b->tileLcm[0];
  b->phaseStep[1] = b->tubeScroll[1] / b->tileLcm[1];
  for (uint32_t& key : b->flareKey) key = WithTexture(key, b->flareTexture);
  LaserSparkParams& p = b->sparkParams;
  p.sizeRange = (p.sizeMax - p.sizeMin) * 0x1p-31f;
  p.lifeRange = (p.lifeMax - p.lifeMin) * 0x1p-31f;
  p.speedRange = (p.speedMax - p.speedMin) * 0x1p-31f;
  if (b->beamFx) LaserFx_Setup(b->beamFx);
}

LaserBeamDesc* VeruvEvizez_TrailDesc() { return &s_Trail; }
int32_t VeruvEvizez_SparkClass() { return s_SparkClass; }

void VeruvEvizez_SetupStatics() {
  for (LaserLevelParams& b : VeruvEvizez_LevelParams) VeruvEvizez_PrepareLevelBlock(&b);
  s_Trail.trailSlot = 113;
  s_Trail.trailKey = 0xD7FF1119;
  s_Trail.weaponValues[0] = 0.5f;
  s_Trail.weaponValues[1] = 0.7f;
  s_Trail.trail.header.inner = 0.4f;
  s_Trail.trail.row[0].angle1 = 0.05235988f;
  s_Trail.trail.row[1].angle1 = 0.06981318f;
  LaserBeamFx_Init(&s_Trail);
  // The first-person copy draws in layer 23 with blend mode 2.
  s_TrailFirstPerson = s_Trail;
  s_TrailFirstPerson.trailKey = (s_Trail.trailKey & ~0xF8000000u) | (23u << 27);
  s_TrailFirstPerson.trailKey = (s_TrailFirstPerson.trailKey & ~0x3u) | 0x2u;
}

void VeruvEvizez_LoadEffects() {
  BuildMeshes();
  for (int i = 0; i < 2; ++i) s_Trail.layers[i] = LaserBeamFx_VeruvEvizezLayers[i];
  LaserBeamFx_RegisterClasses(&s_Trail);
  VeruvEvizez_SetupStatics();
  LaserFx_Init(VeruvEvizez_BeamFx(), VeruvEvizez_LevelParams[0].beamFx);
  FX_InitEffectType(17);
  FX_InitEffectType(18);
  for (const LaserLevelParams& b : VeruvEvizez_LevelParams) {
    if (b.beamFx) FX_InitEffectType(int32_t(b.beamFx->effectType));
    if (b.hitEffect != -1) FX_InitEffectType2(b.hitEffect);
  }
}

void VeruvEvizez_SetupFlares(LaserBeam* beam) {
  std::memset(static_cast<void*>(&beam->flarePairsA), 0, sizeof beam->flarePairsA);
  std::memset(static_cast<void*>(&beam->flarePairsB), 0, sizeof beam->flarePairsB);
}

void VeruvEvizez_SpawnBurnMark(const LaserLevelParams*, const VEC3&, const VEC3&, const VEC3*, Moby*) {}

// ---- Impact actors -----------------------------------------------------------------------------

namespace {
LaserImpact* Impact(ActorClass* cls, ActorBlock* b, int32_t i) {
  return static_cast<LaserImpact*>(ACTOR_Element(cls, b, i));
}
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
      const VEC3 size{kImpactDeath.x + (kImpactBirth.x - kImpactDeath.x) * a,
                      kImpactDeath.y + (kImpactBirth.y - kImpactDeath.y) * a,
                      kImpactDeath.z + (kImpactBirth.z - kImpactDeath.z) * a};
      const float bound = std::sqrt(V3LenSq(size));
      bool outside = false;
      for (int p = FRUSTUM_VIEW_LEFT; p <= FRUSTUM_VIEW_NEAR && f; ++p) {
        const VEC4& q = f->plane[p];
        outside |= q.x * e->matrix.row[3].x + q.y * e->matrix.row[3].y + q.z * e->matrix.row[3].z + q.w < -bound;
      }
      if (outside) continue;
      MATRIX34 m = e->matrix;
      m.row[0] = V3Scale(m.row[0], size.x);
      m.row[1] = V3Scale(m.row[1], size.y);
      m.row[2] = V3Scale(m.row[2], size.z);
      PushMesh(s_Ring, s_ImpactKey, m, 0.0f, 0.0f, 1.0f, 1.0f, Scale4(kImpactColour, a));
    }
  }
}
void ImpactClear(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) b->used = 0;
}
}  // namespace

const ActorClassOps LaserImpact_Ops = {0, int32_t(sizeof(LaserImpact)), nullptr, nullptr, ImpactUpdate, nullptr,
                                       ImpactDraw, nullptr, ImpactClear};

// ---- Drawing -----------------------------------------------------------------------------------

void VeruvEvizez_AddLight(const VEC3* position, uint32_t colour, float r0, float r1, float t) {
  LIGHT_AddDynamic(position, ScaleColour(colour, t), (r1 - r0) * t + r0);
}

void LaserBeam_EndFlare(VEC3* point, float* size, const LaserBeam* beam, const MATRIX4* camera, float charge) {
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  const float L = beam->length;
  *point = V3MulAdd(O, D, L);
  *size = charge * (beam->impactPulse + 1.0f);
  const VEC3 eye = Row(*camera, 3), forward = Row(*camera, 2);
  const float facing = V3Dot(D, forward);
  if (std::fabs(facing) < 0x1p-11f) return;
  const VEC3 onPlane = V3MulAdd(eye, forward, CAM_DEFAULT_NEAR - 0.2f);
  const float t = V3Dot(V3Sub(onPlane, O), forward) / facing;
  if (!(t > 0.0f && t < L)) return;
  *point = V3MulAdd(O, D, t);
  const float d = std::sqrt(V3LenSq(V3Sub(*point, eye)));
  if (d < 2.5f) *size *= (1.0f - d / 2.5f) * 5.0f + 1.0f;
}

void LaserBeam_Draw(Moby*, LaserBeam* beam, const LaserLevelParams* block, float intensity, float charge) {
  const VEC3 O = beam->frame.row[3], D = beam->frame.row[2];
  const VEC3 E = V3MulAdd(O, D, beam->length);
  if (intensity > 0.0f) {
    const float radius = block->tubeRadius * intensity;
    beam->phaseU += block->phaseStep[0];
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
    VeruvEvizez_SpringStep(&beam->impactPulse, &beam->impactPulseVel, 0.0f, kFlareK, kFlareDecay);
    const MATRIX4 camera = WEAPON_CameraMatrix();
    VEC3 at;
    float size;
    LaserBeam_EndFlare(&at, &size, beam, &camera, charge);
    VeruvEvizez_UpdateLoopSound(&beam->endSound, VERUV_SOUND_END, &at, charge);
  }
  if (intensity == 0.0f) VeruvEvizez_UpdateLoopSound(&beam->endSound, VERUV_SOUND_END, &E, 0.0f);
  beam->sparks.savedLength = beam->length;
  if (beam->length > 0.0f) {
    const float rate = block->sparkRate * (beam->pulseKick + 1.0f);
    beam->sparkAcc += rate;
    const float n = std::floor(beam->sparkAcc);
    if (n > 0.0f) {
      VeruvEvizez_SparksEmitted += uint32_t(n);
      beam->sparkAcc -= n;
    }
  }
  beam->endPoint = E;
}

void VeruvEvizez_DrawGlow(Moby* moby) {
  VeruvEvizezPrivate* v = Priv(moby);
  if (!(v->glow > 0.0f)) return;
  const LaserLevelParams* block = VeruvEvizez_Block(v->owner ? v->owner : &heroObject);
  const MATRIX34& f = v->beam.frame;
  for (uint32_t i = 0; i < block->glowRecordCount && i < 4; ++i) {
    const LaserGlowRec& g = block->glowRecords[i];
    MATRIX34 m;
    m.row[3] = V3MulAdd(V3MulAdd(V3MulAdd(f.row[3], f.row[0], g.offset.x), f.row[1], g.offset.y), f.row[2], g.offset.z);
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
  const float intensity = moby->unk46 == VERUV_IDLE ? 0.0f : (moby->unk46 == VERUV_FIRING ? 1.0f : v->charge);
  LaserBeam_Draw(moby, &beam, block, intensity, v->charge);
  if (v->charge > 0.0f) {
    const VEC3 O = beam.frame.row[3];
    if (block->muzzleLightColour)
      VeruvEvizez_AddLight(&O, block->muzzleLightColour, block->muzzleLightRadius[0], block->muzzleLightRadius[1],
                           v->charge);
    if (block->endLightColour) {
      const VEC3 at = V3MulAdd(O, beam.frame.row[2], beam.length - 1.0f);
      VeruvEvizez_AddLight(&at, block->endLightColour, block->endLightRadius[0], block->endLightRadius[1], v->charge);
    }
    if (block->tint) {
      uint32_t colour = 0xFF000000u;
      for (int s = 0; s < 24; s += 8) {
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
    const float f = block->trailWidth * v->firing * intensity;
    LaserBeamFx_Update(&v->trail, &s_Trail, v->trailEmitters, f);
  }
  VeruvEvizez_DrawGlow(moby);
}
