// Effect primitives: spawners and the draw callbacks of their particle classes.
#include "ENGINE/fx_primitives.h"

#include <cmath>
#include <cstring>

#include "ENGINE/draw.h"

namespace {

// Spawns quads and beams as particles and turns the live ones into six vertices each. A kind from
// 1 to 3 indexes the tables below, so its key bits, record size and draw callback have to agree. A
// spawner finds the particle class for its key and hands back a cleared record for the caller to
// fill. When that class is drawn, its callback passes a vertex writer to Walk, which runs the
// particles' own functions, closes gaps left by removals and returns the number of vertices
// written.
constexpr uint32_t kLowBits[4] = {0, 0x7005, 0x6021, 0x7019};
constexpr uint16_t kSizes[4] = {0, sizeof(FX_QuadPrimitive), sizeof(FX_BeamPrimitive), sizeof(FX_BeamPrimitive)};
const PAR_DrawCallback kDraw[4] = {nullptr, FX_DrawQuadPrimitives, FX_DrawRepeatBeams, FX_DrawBeams};
constexpr int32_t kDefaultVertsPerPrim = -1;

// The kind is not checked here: entry 0 has neither callback nor size, and the tables end at 3.
// Returns null if no class is found or no record could be spawned, so callers have to test the
// result.
void* Spawn(int32_t kind, int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
            int32_t fullResolution) {
  ParticleClassDesc desc{};
  const uint32_t key = FX_PrimitiveKey(kind, layerSelector, blend, texture, fullResolution != 0);
  PAR_InitClassDesc(&desc, key, kDraw[kind], kSizes[kind], 1, kDefaultVertsPerPrim, nullptr);
  const int32_t cls = PAR_FindClass(&desc);
  if (cls < 0) return nullptr;
  void* p = nullptr;
  if (single) {
    p = PAR_SpawnSingle(cls);
  } else {
    int32_t count = 0;
    p = PAR_Spawn(&count, cls, 1);
    if (count < 1) p = nullptr;
  }
  // Clearing the record leaves it visible and without a function, so it is drawn unchanged until
  // the caller sets more.
  if (p) std::memset(p, 0, kSizes[kind]);
  return p;
}

// Walks the emitter's blocks: runs each live particle's function (a cleared current-particle slot
// removes the particle, the block's last one taking its place) and writes the visible ones while
// six vertices of room remain.
template <class P, class Write>
uint32_t Walk(uint8_t* out, uint32_t capacity, PAR_Emitter* emitter, uint32_t vertexSize, Write write) {
  uint32_t written = 0;
  // The emitter itself closes the ring of blocks and serves as the end mark of the loop.
  const PAR_Block* head = reinterpret_cast<const PAR_Block*>(emitter);
  for (PAR_Block* b = emitter->oldest; b != head; b = b->next) {
    auto* data = static_cast<uint8_t*>(b->data);
    // The count is taken before any function runs, because a function may spawn into this same
    // block; such records are not walked until the next frame.
    const uint32_t walked = b->count;
    uint32_t i = b->first, end = uint32_t(b->first) + walked;
    while (i < end) {
      auto* p = reinterpret_cast<P*>(data + size_t(i) * sizeof(P));
      if (p->function) {
        PAR_CurrentParticle = p;
        p->function(p, reinterpret_cast<void*>(p->function));
        if (!PAR_CurrentParticle) {
          // Without advancing i, the record moved into this slot gets its own turn: if the first
          // of three is removed, the third takes slot 0 and runs next.
          --end;
          if (i != end) std::memcpy(p, data + size_t(end) * sizeof(P), sizeof(P));
          continue;
        }
      }
      // Written grows by 6 only when that much room is left, so the unsigned subtraction cannot
      // wrap. With a full buffer the functions still run and only the drawing stops.
      if (!p->hidden && capacity - written >= 6 && write(*p, out + size_t(written) * vertexSize)) written += 6;
      ++i;
    }
    // Records that a function spawned into this block lie behind the walked ones: close the gap
    // the removals left, so that they stay live for the next frame.
    const uint32_t added = uint32_t(b->count) - walked;
    // With first at 0, five walked records of which two were removed and one added, the added
    // record moves from slot 5 to slot 3 and the count becomes 4. The ranges may overlap, hence
    // memmove.
    const uint32_t walkedEnd = uint32_t(b->first) + walked;
    if (added && end != walkedEnd)
      std::memmove(data + size_t(end) * sizeof(P), data + size_t(walkedEnd) * sizeof(P), size_t(added) * sizeof(P));
    b->count = uint16_t(end - b->first + added);
  }
  PAR_CurrentParticle = nullptr;
  return written;
}

// The beam's side: across the beam and the line to the camera, or up when they are parallel.
VEC3 Side(const VEC3& start, const VEC3& end, const DRAW_View* view) {
  const VEC3 d = {end.x - start.x, end.y - start.y, end.z - start.z};
  const VEC3 e = {view->camera.m[12] - start.x, view->camera.m[13] - start.y, view->camera.m[14] - start.z};
  const VEC3 n = {d.y * e.z - d.z * e.y, d.z * e.x - d.x * e.z, d.x * e.y - d.y * e.x};
  const float len2 = n.x * n.x + n.y * n.y + n.z * n.z;
  // Also catches a beam of no length, and keeps the division below away from zero.
  if (len2 < 1e-8f) return {0.0f, 1.0f, 0.0f};
  const float inv = 1.0f / std::sqrt(len2);
  return {n.x * inv, n.y * inv, n.z * inv};
}

VEC3 Offset(const VEC3& p, const VEC3& n, float s) { return {p.x + n.x * s, p.y + n.y * s, p.z + n.z * s}; }

// The six vertices of a beam: start + side twice, start - side, end + side, end - side twice.
template <class V, class UV>
void WriteBeam(V* v, const FX_BeamPrimitive& b, const VEC3& n, UV us, UV ue, UV v0, UV v1) {
  // The widths are offsets to either side, so the beam spans twice the given width at each end.
  const VEC3 sp = Offset(b.start, n, b.startWidth), sm = Offset(b.start, n, -b.startWidth);
  const VEC3 ep = Offset(b.end, n, b.endWidth), em = Offset(b.end, n, -b.endWidth);
  // In a triangle strip the doubled first and last vertices form triangles without area, which
  // join one primitive to the next without a visible bridge.
  v[0] = v[1] = {us, v0, b.startColour, sp.x, sp.y, sp.z};
  v[2] = {us, v1, b.startColour, sm.x, sm.y, sm.z};
  v[3] = {ue, v0, b.endColour, ep.x, ep.y, ep.z};
  v[4] = v[5] = {ue, v1, b.endColour, em.x, em.y, em.z};
}

}  // namespace

// Selector 4 has a layer of its own at either resolution. Others are clamped to 0 to 3 and count
// downwards: selector 7 acts as 3 and gives 16 at full resolution, otherwise 20.
uint32_t FX_PrimitiveLayer(int32_t layerSelector, bool fullResolution) {
  if (layerSelector == 4) return 9;
  const int32_t s = layerSelector < 0 ? 0 : layerSelector > 3 ? 3 : layerSelector;
  return uint32_t((fullResolution ? 19 : 23) - s);
}

uint32_t FX_PrimitiveKey(int32_t kind, int32_t layerSelector, int32_t blend, int32_t texture, bool fullResolution) {
  if (kind < 1 || kind > 3) return 0;
  // Depth is written only with blend 0, and for quads only at full resolution as well. The masks
  // in the key keep an oversized texture or blend value out of the neighbouring fields.
  const bool depth = blend == 0 && (kind != 1 || fullResolution);
  return FX_PrimitiveLayer(layerSelector, fullResolution) << DRAW_KEY_LAYER_SHIFT |
         (uint32_t(texture) & 0x7FFu) << DRAW_KEY_TEXTURE_SHIFT | (depth ? uint32_t(DRAW_KEY_DEPTH_WRITE) : 0u) |
         (uint32_t(blend) & 0xFu) << DRAW_KEY_BLEND_SHIFT | kLowBits[kind];
}

FX_QuadPrimitive* FX_SpawnPrimitive1(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution) {
  auto* p = static_cast<FX_QuadPrimitive*>(Spawn(1, layerSelector, blend, texture, single, fullResolution));
  // In the cleared record sine and cosine are both 0, which would shrink the quad to a point; a
  // cosine of 1 means no rotation.
  if (p) p->cosine = 1.0f;
  return p;
}

FX_BeamPrimitive* FX_SpawnPrimitive2(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution) {
  return static_cast<FX_BeamPrimitive*>(Spawn(2, layerSelector, blend, texture, single, fullResolution));
}

FX_BeamPrimitive* FX_SpawnPrimitive3(int32_t layerSelector, int32_t blend, int32_t texture, int32_t single,
                                     int32_t fullResolution) {
  return static_cast<FX_BeamPrimitive*>(Spawn(3, layerSelector, blend, texture, single, fullResolution));
}

bool FX_WriteScreenQuad(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& centre, float halfSize, float sine,
                        float cosine, int32_t depthBias, uint32_t colour, uint16_t w, uint16_t h) {
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(view, &centre, &p)) return false;
  const float hx = halfSize * p.inv * view->scaleX, hy = halfSize * p.inv * view->scaleY;
  const float ax = hx * cosine, bx = hx * sine, ay = hy * sine, by = hy * cosine;
  // No corner lies further from the centre than |ax| + |bx|, so a quad is dropped only when it is
  // wholly outside: px = 260, ax = 10 and bx = 5 against a half width of 240 leave 245.
  if (std::fabs(p.px) - std::fabs(ax) - std::fabs(bx) > view->halfWidth) return false;
  if (std::fabs(p.py) - std::fabs(ay) - std::fabs(by) > view->halfHeight) return false;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, depthBias));
  auto vertex = [&](float x, float y, uint16_t u, uint16_t vv) {
    return DRAW_Vertex1{u, vv, colour, int16_t(int32_t(x)), int16_t(int32_t(y)), z, 0};
  };
  v[0] = v[1] = vertex(p.sx - ax - bx, p.sy - ay + by, 0, 0);
  v[2] = vertex(p.sx - ax + bx, p.sy - ay - by, 0, h);
  v[3] = vertex(p.sx + ax - bx, p.sy + ay + by, w, 0);
  v[4] = v[5] = vertex(p.sx + ax + bx, p.sy + ay - by, w, h);
  return true;
}

uint32_t FX_DrawQuadPrimitives(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  // Returning before the walk means that no particle function runs and nothing is removed in such
  // a call.
  if (!out || !info || !info->view) return 0;
  const DRAW_View* view = info->view;
  return Walk<FX_QuadPrimitive>(static_cast<uint8_t*>(out), capacity, emitter, sizeof(DRAW_Vertex1),
                                [&](const FX_QuadPrimitive& q, uint8_t* at) {
    // A quad that is rejected here adds no vertices but stays live.
    return FX_WriteScreenQuad(reinterpret_cast<DRAW_Vertex1*>(at), view, q.centre, q.halfSize, q.sine, q.cosine,
                              q.depthBias, q.colour, info->textureWidth, info->textureHeight);
  });
}

uint32_t FX_DrawBeams(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_BeamPrimitive>(static_cast<uint8_t*>(out), capacity, emitter, sizeof(DRAW_Vertex6),
                                [&](const FX_BeamPrimitive& b, uint8_t* at) {
    const VEC3 n = Side(b.start, b.end, info->view);
    // A span of 0x8000 here matches 1.0 in the float coordinates of the repeating beams, so an
    // offset of 64 starts a quarter of the way in, at 0x2000, and ends at 0xA000.
    uint16_t us = uint16_t(b.textureOffset * 128u), ue = uint16_t(us + 0x8000u);
    if (b.flip) std::swap(us, ue);
    WriteBeam(reinterpret_cast<DRAW_Vertex6*>(at), b, n, us, ue, uint16_t(0), uint16_t(0x8000));
    return true;
  });
}

uint32_t FX_DrawRepeatBeams(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info) {
  if (!out || !info || !info->view) return 0;
  return Walk<FX_BeamPrimitive>(static_cast<uint8_t*>(out), capacity, emitter, sizeof(DRAW_Vertex8),
                                [&](const FX_BeamPrimitive& b, uint8_t* at) {
    const VEC3 n = Side(b.start, b.end, info->view);
    // Zero repeats count as one, which keeps the texture from collapsing to a single column. The
    // offset scales with the repeats: 4 repeats and an offset of 64 run from 1 to 5.
    const float r = float(b.repeats ? b.repeats : 1);
    float us = float(b.textureOffset) * r / 256.0f, ue = us + r;
    if (b.flip) std::swap(us, ue);
    WriteBeam(reinterpret_cast<DRAW_Vertex8*>(at), b, n, us, ue, 0.0f, 1.0f);
    return true;
  });
}
