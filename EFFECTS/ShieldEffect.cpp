// The ring mesh and the shield bubble.
#include "EFFECTS/ShieldEffect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "ENGINE/motion.h"
#include "ENGINE/sort.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/rotation.h"
#include "SHARED/scalar.h"

namespace {

constexpr const char* kSource = "EFFECTS/ShieldEffect";
constexpr uint32_t kStripFormat4 = 17;
constexpr uint32_t kShieldMemCategory = 17;

// The first three components of a row; row 3 is the position.
VEC3 Row(const MATRIX4* m, int i) { return {m->row[i].x, m->row[i].y, m->row[i].z}; }

}  // namespace

// ---- Ring mesh ----------------------------------------------------------------------------------

void* EFFECT_BuildRingMesh(const RingDesc* desc, const void* target, uint16_t uOffset, uint16_t vOffset,
                           uint32_t texture, float innerRadius, float outerRadius, float height) {
  const uint32_t n = desc->segments;
  // A segment makes two triangles, so half the triangle limit bounds the segments.
  if (n == 0 || n > SORT_TRIANGLES_MAX / 2 || !target) return nullptr;
  // Each allocation is tried only if the one before succeeded. A segment needs 32 bytes for two
  // centroids and 144 for six vertices of 24 bytes.
  auto* header = static_cast<GDE_DrawRecord*>(SORT_AllocFrameWords(sizeof(GDE_DrawRecord)));
  auto* centroids = header ? static_cast<VEC4*>(SORT_AllocFrameWords(n * 32)) : nullptr;
  auto* tri = centroids ? static_cast<RingVertex*>(SORT_AllocFrameWordsDB(n * 144)) : nullptr;
  if (!tri) return nullptr;
  const float e = height != 0.0f ? (outerRadius - innerRadius) / height : 0.0f;
  // The radial and vertical parts of the wall's unit normal. Radii 1 and 2 with height 1 give e =
  // 1, so c is about 0.707 and s about -0.707.
  const float c = std::sqrt(1.0f / (e * e + 1.0f)), s = -std::sqrt(1.0f - 1.0f / (e * e + 1.0f));
  // The inner and outer vertex of segment i; the last segment closes on the first one's copies
  // with u raised by one repeat, so the texture wraps cleanly.
  auto pair = [&](uint32_t i, RingVertex* in, RingVertex* out) {
    // The angle uses the wrapped index, so the closing vertices get exactly the first ones'
    // positions and leave no crack, while u below uses the unwrapped i.
    const uint32_t k = i % n;
    const float g = 2.0f * MATH_PI * float(k) / float(n), cg = std::cos(g), sg = std::sin(g);
    const VEC3 normal{c * cg, s, c * sg};
    // With 2 repeats and 8 segments u grows by 512 a segment and reaches 4096 at the close.
    const int16_t u = int16_t(int32_t(uint32_t(desc->repeats) * 2048u * i / n) + uOffset);
    *in = {u, int16_t(desc->innerV + vOffset), desc->innerColour, {}, {}, innerRadius * cg, 0.0f, innerRadius * sg};
    *out = {u, int16_t(vOffset), desc->outerColour, {}, {}, outerRadius * cg, height, outerRadius * sg};
    MOTION_PackNormal(in->normal, &normal);
    MOTION_PackNormal(out->normal, &normal);
  };
  RingVertex* v = tri;
  for (uint32_t i = 0; i < n; ++i, v += 6) {
    RingVertex a, b, a2, b2;
    pair(i, &a, &b);
    pair(i + 1, &a2, &b2);
    // The two triangles share the edge from b to a2. Vertices are written out in full, since the
    // mesh has no index list.
    v[0] = a, v[1] = b, v[2] = a2;
    v[3] = a2, v[4] = b, v[5] = b2;
  }
  SORT_TriangleCentroids(centroids, reinterpret_cast<const uint8_t*>(tri), 2 * n);
  header->centre = {tri[0].x, tri[0].y, tri[0].z, 1.0f};
  header->triangleCount = uint16_t(2 * n);
  header->groupBit = 0;
  header->unused19 = 0;
  // A texture passed by the caller takes precedence; 0 falls back to the description's.
  header->material = reinterpret_cast<GDE_Material*>(uintptr_t(texture ? texture : desc->texture));
  header->centroids = centroids;
  header->triangles = reinterpret_cast<uint8_t*>(tri);
  const MATRIX4* world;
  // The target's first bytes are themselves a pointer to the world matrix, so it is the pointer
  // that is copied out, not the matrix.
  std::memcpy(&world, target, sizeof world);
  return SORT_QueueTranslucent(world, header, 0, 0);
}

// ---- Shield bubble ------------------------------------------------------------------------------

const ShieldDesc SHIELD_EnemyDesc = {
    4, 16, 0.392699f, 1.5708f, 3.0f, 0.418879f, 0.025f,
    {{0xFFFFFFFFu, -0.01f, -0.1f, 143, 0x87FF0041u, 1, 1},
     {0xFFFFFFFFu, 0.01f, 0.1f, 142, 0x87FF0041u, 2, 2},
     {0xFF9FDE68u, -0.0025f, -0.03f, 47, 0x87FF0041u, 2, 1}},
    0, 0, {},
};

// Each of the rings - 1 bands takes 2 × segments + 2 vertices, with one more between neighbouring
// bands: 4 rings of 16 segments give 3 × 34 + 2 = 104. Fewer than 2 rings make no band, and the
// early 0 keeps the unsigned subtraction from wrapping.
uint32_t SHIELD_VertexCount(uint32_t rings, uint32_t segments) {
  return rings < 2 ? 0 : (segments * 2 + 3) * (rings - 1) - 1;
}

// Writes into the description, so a constant one such as SHIELD_EnemyDesc must be copied first.
// Running it again is harmless, as the replaced bits are cleared each time.
void SHIELD_SetupTextures(ShieldMesh*, ShieldDesc* desc) {
  for (ShieldLayer& l : desc->layers) {
    const uint32_t texture = uint32_t(TEXSIG_Slot(l.textureSlot)) & 0x7FFu;
    l.key = (l.key & ~(0x7FFu << 16) & ~0x3Fu) | texture << 16 | kStripFormat4;
  }
  // The pulse's turn per step is worked out once here, which spares SHIELD_Step any trigonometry.
  desc->pulseCos = std::cos(desc->pulseAngle);
  desc->pulseSin = std::sin(desc->pulseAngle);
}

void SHIELD_Init(ShieldMesh* mesh, ShieldDesc* desc) {
  // The mesh keeps the pointer, and stepping and drawing read through it, so the description must
  // outlive the mesh.
  mesh->desc = desc;
  SHIELD_SetupTextures(mesh, desc);
  const uint32_t count = SHIELD_VertexCount(desc->rings, desc->segments);
  const uint32_t bytes = count * uint32_t(sizeof(DRAW_Vertex4));
  mesh->vertices = count ? VRAM_Alloc(bytes, VRAM_KIND_GENERAL) : nullptr;
  // Main memory is the fallback when video memory has no room.
  if (count && !mesh->vertices) mesh->vertices = MEM_Alloc(bytes, kShieldMemCategory, kSource, 49);
  // With no memory at all the shield has no vertices and draws nothing.
  mesh->vertexCount = mesh->vertices ? count : 0;
  if (mesh->vertexCount)
    DRAW_BuildSphereCap(mesh->vertices, count, desc->rings, desc->segments, desc->capStart, desc->capEnd,
                        desc->capRadius);
}

void SHIELD_Randomise(ShieldState* state) {
  // A random starting angle keeps several shields from pulsing in unison. Cosine and sine must
  // come from the same angle, because SHIELD_Step rotates them as a pair.
  const float a = MATH_AngleFromRand(float(std::rand()));
  state->pulseCos = std::cos(a);
  state->pulseSin = std::sin(a);
  for (auto& o : state->offsets)
    for (float& f : o) f = float(std::rand()) * MATH_RAND_UNIT;
}

void SHIELD_Step(ShieldState* state, const ShieldMesh* mesh) {
  const ShieldDesc& d = *mesh->desc;
  for (int i = 0; i < 3; ++i) {
    // The texture offsets and the pulse advance by a fixed amount a call, whatever the frame's
    // length.
    state->offsets[i][0] += d.layers[i].uSpeed;
    state->offsets[i][1] += d.layers[i].vSpeed;
  }
  // Angle addition turns the pair by one step. Both results are formed from the old values before
  // either is stored; otherwise the sine would use the new cosine.
  const float c = state->pulseCos * d.pulseCos - state->pulseSin * d.pulseSin;
  const float s = state->pulseCos * d.pulseSin + state->pulseSin * d.pulseCos;
  state->pulseCos = c;
  state->pulseSin = s;
}

void SHIELD_Draw(const ShieldState* state, const ShieldMesh* mesh, const MATRIX4* owner, const VEC3* offset,
                 const VEC3* scale, uint8_t alpha) {
  if (!mesh->vertexCount || !mesh->vertices) return;
  const ShieldDesc& d = *mesh->desc;
  const DRAW_View* view = DRAW_GetView(0);
  const VEC3 centre = V3Add(Row(owner, 3), *offset);
  const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  const VEC3 toEye = V3Sub(eye, centre);
  // The cap is turned towards the eye. With the eye within about 0.0005 of the centre there is no
  // usable direction to normalise, so the camera's negated third row is used.
  const VEC3 F = V3LenSq(toEye) < 0x1p-22f
                     ? VEC3{-view->camera.m[8], -view->camera.m[9], -view->camera.m[10]}
                     : V3Normalized(toEye);
  const VEC3 up = Row(owner, 1), side = Row(owner, 0);
  MATRIX34 m{};
  VEC_MakeBasis(&m.row[0], &m.row[1], &F, &up, &side);
  m.row[2] = F;
  // Swings around 1: an amplitude of 0.025 scales the shield between 0.975 and 1.025.
  const float pulse = 1.0f + d.pulseAmplitude * state->pulseCos;
  const float s[3] = {scale->x * pulse, scale->y * pulse, scale->z * pulse};
  for (int i = 0; i < 3; ++i) {
    // Scaling follows the owner's axes, not the cap's, so an uneven scale keeps its shape relative
    // to the owner while the cap turns with the camera.
    const VEC3 axis = V3Normalized(Row(owner, i));
    MATRIX34 scaled;
    MTX34_ScaleAlongAxis(&scaled, &m, &axis, s[i]);
    m = scaled;
  }
  // Set last, so the scaling above works on a matrix with no translation.
  m.row[3] = centre;
  for (int i = 0; i < 3; ++i) {
    const ShieldLayer& l = d.layers[i];
    // All three layers draw the same vertices and differ in texture, scroll, repeat and colour.
    // The caller's alpha replaces the layer's own: 0xFF9FDE68 with alpha 0x80 becomes 0x809FDE68.
    DRAW_StateRecord r{DRAW_STATE_WORLD | DRAW_STATE_TEX_OFFSET | DRAW_STATE_TEX_SCALE | DRAW_STATE_AMBIENT,
                       &m,
                       state->offsets[i][0],
                       state->offsets[i][1],
                       l.uRepeat,
                       l.vRepeat,
                       (l.colour & 0xFFFFFFu) | uint32_t(alpha) << 24};
    DRAW_PushItem(mesh->vertices, mesh->vertexCount, l.key, 0, 0, &r);
  }
}
