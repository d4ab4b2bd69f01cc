// Direct vertex writers: quads written straight into the frame's vertex buffer and queued as one
// draw item, the spinning ring, the Bovinator tube and the rotating phases of flares and beams.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EFFECTS/beams.h"
#include "ENGINE/draw.h"
#include "SHARED/scalar.h"

namespace {

// A quad is six strip vertices, of 16 bytes in format 1 (6 * 16 = 96) and 20 bytes in format 6 (6
// * 20 = 120).
constexpr uint32_t kFlareQuadBytes = 96, kBeamQuadBytes = 120;
constexpr uint32_t kFlareFormat = 1, kBeamFormat = 6;
constexpr uint32_t kStripFormat6 = 0x19;

// Hands out the current write position without queueing anything, or null when there is too little
// room. Commit gets no pointer and counts on the vertices lying exactly there, so nothing else may
// take vertex room between the two calls.
void* Reserve(uint32_t bytes, uint32_t format) {
  uint32_t left = 0;
  void* at = DRAW_PeekVertices(format, &left);
  return at && left >= bytes ? at : nullptr;
}

int32_t Commit(uint32_t vertices, uint32_t key, uint32_t format) {
  const uint32_t before = DRAW_ItemCount();
  // The key's own format decides the vertex size; the writer's format decides only the alignment.
  (void)format;
  if (!DRAW_AppendBatch(vertices, key, 0, 6)) return 0;
  return DRAW_ItemCount() > before;
}

VEC2 Mul(VEC2 a, VEC2 b) { return {a.x * b.x - a.y * b.y, a.x * b.y + a.y * b.x}; }

float Wrap(float a) {
  while (a > MATH_PI) a -= 2.0f * MATH_PI;
  while (a < -MATH_PI) a += 2.0f * MATH_PI;
  return a;
}

VEC3 CameraForward() {
  const DRAW_View* v = DRAW_GetView(0);
  return {v->camera.m[8], v->camera.m[9], v->camera.m[10]};
}

// Takes room for count strip vertices of format 6 and queues them as one item nobody extends.
DRAW_Vertex6* TakeStrip(uint32_t key, uint32_t count, uint32_t* needed) {
  // The low six bits hold the primitive kind and vertex format, and are forced to a format 6 strip
  // whatever the caller's key says.
  const uint32_t k = (key & ~0x3Fu) | kStripFormat6;
  *needed = 0;
  auto* v = static_cast<DRAW_Vertex6*>(DRAW_ReserveVertices(count, kBeamFormat));
  if (!v) {
    *needed = count * DRAW_Formats[kBeamFormat].size;
    return nullptr;
  }
  return DRAW_PushItem(v, count, k, 0, 0, nullptr) ? v : nullptr;
}

// Two unit vectors across the axis.
void Across(const VEC3& axis, VEC3* first, VEC3* second) {
  // A hint parallel to the axis would give a zero cross product, so steep axes use x instead of y.
  // The axis must have unit length, or second will not.
  VEC3 hint = std::fabs(axis.y) < 0.9f ? VEC3{0, 1, 0} : VEC3{1, 0, 0};
  *first = V3Normalized(V3Cross(hint, axis));
  *second = V3Cross(axis, *first);
}

}  // namespace

void* FX_ReserveFlareQuads(uint32_t n, uint32_t m) { return Reserve(n * m * kFlareQuadBytes, kFlareFormat); }
int32_t FX_CommitFlareQuads(uint32_t vertexCount, uint32_t key) { return Commit(vertexCount, key, kFlareFormat); }
void* FX_ReserveBeamQuads(uint32_t n, uint32_t m) { return Reserve(n * m * kBeamQuadBytes, kBeamFormat); }
int32_t FX_CommitBeamQuads(uint32_t n, uint32_t m, uint32_t key) { return Commit(n * m * 6, key, kBeamFormat); }

// Culled rows write nothing, so the vertex count to commit must come from the returned pointer,
// not from count. When the point cannot be projected, out comes back unchanged.
void* FX_WriteFlareQuads(void* out, const FX_Phases* phases, const FX_PhaseRow* rows, int32_t count,
                         const VEC3* position, int16_t depthBias, const DRAW_View* view, float scale, float xStretch,
                         float yStretch) {
  auto* v = static_cast<DRAW_Vertex1*>(out);
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(view, position, &p)) return v;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, depthBias));
  for (int32_t i = 0; i < count && i < 2; ++i) {
    const FX_PhaseRow& row = rows[i];
    const float half = scale * (row.size + phases->baseSize) * p.inv;
    // ph is the offset of one corner, so its length scales the quad: (1, 0) gives a diamond
    // standing on its tip, (0.707, 0.707) an upright square.
    const VEC2 ph = phases->layer[i][0];
    // The four corners of the turned square, stretched on screen.
    const VEC2 c[4] = {{ph.x, ph.y}, {-ph.y, ph.x}, {-ph.x, -ph.y}, {ph.y, -ph.x}};
    float ox[4], oy[4], ex = 0.0f, ey = 0.0f;
    for (int k = 0; k < 4; ++k) {
      ox[k] = c[k].x * half * view->scaleX * xStretch;
      oy[k] = c[k].y * half * view->scaleY * yStretch;
      ex = std::max(ex, std::fabs(ox[k]));
      ey = std::max(ey, std::fabs(oy[k]));
    }
    // Skipped only when the whole quad, judged by its largest reach in x and y, is off screen; one
    // whose centre is outside may still show.
    if (std::fabs(p.px) - ex > view->halfWidth || std::fabs(p.py) - ey > view->halfHeight) continue;
    const uint16_t u0 = uint16_t(row.corner0), v0 = uint16_t(row.corner0 >> 16);
    const uint16_t u1 = uint16_t(row.corner1), v1 = uint16_t(row.corner1 >> 16);
    auto at = [&](int k, uint16_t u, uint16_t tv) {
      return DRAW_Vertex1{u, tv, row.colour, int16_t(int32_t(p.sx + ox[k])), int16_t(int32_t(p.sy + oy[k])), z, 0};
    };
    // Strip order 0, 1, 3, 2, joined to its neighbours by repeating the first and the last.
    v[0] = v[1] = at(0, u0, v0);
    v[2] = at(1, u1, v0);
    v[3] = at(3, u0, v1);
    v[4] = v[5] = at(2, u1, v1);
    v += 6;
  }
  return v;
}

void FX_BuildBeamQuads(void* out, const float* ramp, const FX_PhaseRow* rows, int32_t count, const VEC3* basisU,
                       const VEC3* basisV, const VEC3* step, const VEC3* start, float width) {
  auto* v = static_cast<DRAW_Vertex6*>(out);
  VEC3 centre = *start;
  for (int32_t i = 0; i < count; ++i, v += 6) {
    const FX_PhaseRow& row = rows[i];
    // ramp[0] is a base added for each quad, so ramp needs count + 1 entries: with width 2 and
    // ramp {0.1, 0.4} the first quad's w is 1.0.
    const float w = width * (ramp[i + 1] + ramp[0]);
    // a and b are the basis turned by the row's angle. They use cos0 and sin0 rather than angle0,
    // so those must be current, as FX_TrailSinCos leaves them.
    const VEC3 a = V3Scale(V3Add(V3Scale(*basisU, row.cos0), V3Scale(*basisV, row.sin0)), w);
    const VEC3 b = V3Scale(V3Sub(V3Scale(*basisV, row.cos0), V3Scale(*basisU, row.sin0)), w);
    const uint16_t u0 = uint16_t(row.corner0), v0 = uint16_t(row.corner0 >> 16);
    const uint16_t u1 = uint16_t(row.corner1), v1 = uint16_t(row.corner1 >> 16);
    auto at = [&](const VEC3& p, uint16_t u, uint16_t tv) { return DRAW_Vertex6{u, tv, row.colour, p.x, p.y, p.z}; };
    v[0] = v[1] = at(V3Sub(V3Sub(centre, a), b), u0, v0);
    v[2] = at(V3Sub(V3Add(centre, a), b), u1, v0);
    v[3] = at(V3Add(V3Sub(centre, a), b), u0, v1);
    v[4] = v[5] = at(V3Add(V3Add(centre, a), b), u1, v1);
    centre = V3Add(centre, *step);
  }
}

// Returns the vertex bytes the strip needs when there is no room for them, otherwise 0, also for
// fewer than 3 segments. Angle and phase move on only in a call that draws.
uint32_t FX_DrawSpinningRing(uint32_t key, const VEC3* centre, const VEC3* axis, FX_SpinningRing* ring,
                             const VEC3* reference) {
  const uint32_t s = ring->segments;
  if (s < 3) return 0;
  uint32_t needed = 0;
  // One inner and outer pair per segment plus a closing pair, which repeats the first position
  // with u at 0x8000: 8 segments take 18 vertices.
  DRAW_Vertex6* v = TakeStrip(key, 2 * s + 2, &needed);
  if (!v) return needed;
  VEC3 first = V3Cross(*reference, *axis);
  // With the reference along the axis the cross product vanishes, so the camera's forward
  // direction sets the starting angle instead.
  if (V3LenSq(first) <= 1e-5f) first = V3Cross(CameraForward(), *axis);
  first = V3Normalized(first);
  const VEC3 second = V3Cross(*axis, first);
  const VEC3 lifted = V3MulAdd(*centre, *axis, ring->lift);
  for (uint32_t i = 0; i <= s; ++i) {
    const float a = ring->angle + float(i) * 2.0f * MATH_PI / float(s);
    const VEC3 r = V3Add(V3Scale(first, std::cos(a)), V3Scale(second, std::sin(a)));
    const VEC3 in = V3MulAdd(*centre, r, ring->inner), out = V3MulAdd(lifted, r, ring->outer);
    const uint16_t u = uint16_t(i * 0x8000u / s);
    v[2 * i] = {u, uint16_t(ring->phase), ring->colour, in.x, in.y, in.z};
    v[2 * i + 1] = {u, uint16_t(ring->phase - 0x8000), ring->colour, out.x, out.y, out.z};
  }
  ring->angle = Wrap(ring->angle + ring->angleStep);
  ring->phase += ring->phaseStep;
  while (ring->phase > 0x8000) ring->phase -= 0x8000;
  while (ring->phase < 0) ring->phase += 0x8000;
  return 0;
}

void BovinatorFx_Draw(uint32_t key, const VEC3* origin, const VEC3* direction, const VEC3* reference,
                      const BovinatorTube* tube) {
  const uint32_t s = tube->segments, rings = tube->rings;
  if (s < 3 || s > 32 || rings < 1 || V3LenSq(*direction) <= 0.0f) return;
  uint32_t needed = 0;
  DRAW_Vertex6* v = TakeStrip(key, (2 * s + 2) * rings, &needed);
  if (!v) return;
  VEC3 axis = V3Normalized(*direction), centre = *origin;
  // A point depends only on the arguments and the tube, so the end of one band and the start of
  // the next, given equal values, meet without a gap.
  auto circle = [&](const VEC3& c, const VEC3& ax, float radius, float t, uint32_t j) {
    VEC3 f, g;
    Across(ax, &f, &g);
    const float a = tube->angle + float(j) * 2.0f * MATH_PI / float(s);
    const VEC3 p = V3MulAdd(c, V3Add(V3Scale(f, std::cos(a)), V3Scale(g, std::sin(a))), radius);
    return DRAW_Vertex6{uint16_t(j * 0x8000u / s), uint16_t(t * 0x8000), tube->colour, p.x, p.y, p.z};
  };
  for (uint32_t k = 0; k < rings; ++k) {
    // The axis turns towards the reference point by at most the bend limit a ring.
    VEC3 nextAxis = axis;
    const VEC3 toRef = V3Sub(*reference, centre);
    if (V3LenSq(toRef) > 0x1p-22f) {
      const VEC3 want = V3Normalized(toRef);
      // Rounding can push the dot product of unit vectors just past 1, where acos gives NaN.
      const float angle = std::acos(std::clamp(V3Dot(axis, want), -1.0f, 1.0f));
      if (angle > 1e-6f) {
        const float turn = std::min(angle, tube->bendLimit);
        const VEC3 side = V3Normalized(V3Sub(want, V3Scale(axis, V3Dot(axis, want))));
        // side is the part of want that lies across the axis. It vanishes when the reference is
        // straight behind, and the axis then stays as it is.
        if (V3LenSq(side) > 0.0f) nextAxis = V3Add(V3Scale(axis, std::cos(turn)), V3Scale(side, std::sin(turn)));
      }
    }
    const VEC3 nextCentre = V3MulAdd(centre, nextAxis, tube->ringLength);
    const float t0 = float(k) / float(rings), t1 = float(k + 1) / float(rings);
    const float r0 = tube->startRadius + (tube->endRadius - tube->startRadius) * t0;
    const float r1 = tube->startRadius + (tube->endRadius - tube->startRadius) * t1;
    for (uint32_t j = 0; j <= s; ++j) {
      *v++ = circle(centre, axis, r0, t0, j);
      *v++ = circle(nextCentre, nextAxis, r1, t1, j);
    }
    // The next band starts where this one ended. Its first point coincides with this band's last,
    // since j = 0 and j = s are the same angle, so the triangles joining the bands in the single
    // strip have no area.
    axis = nextAxis;
    centre = nextCentre;
  }
}

// ---- Phases -------------------------------------------------------------------------------------

void FX_TrailSinCos(FX_PhaseRows* block, int32_t n) {
  FX_PhaseRow* rows = block->row;
  // These pairs are the turns FX_TrailRotate applies per call, so this has to run again after an
  // angle changes.
  for (int32_t i = 0; i < n; ++i) {
    rows[i].cos0 = std::cos(rows[i].angle0);
    rows[i].sin0 = std::sin(rows[i].angle0);
    rows[i].cos1 = std::cos(rows[i].angle1);
    rows[i].sin1 = std::sin(rows[i].angle1);
  }
}

// Picks the starting phases at random, so it must come before FX_TrailRotate, which only turns
// them. At most two rows are used, one for each layer.
void FX_TrailSetup(FX_Phases* phases, const FX_PhaseRows* block, int32_t n) {
  const FX_PhaseHeader& h = block->header;
  const FX_PhaseRow* rows = block->row;
  MATH_RandomRingPointAndAngle(&phases->first, &phases->second, h.tiltMin, h.tiltMax, h.inner, h.outer);
  for (int32_t i = 0; i < n && i < 2; ++i) {
    MATH_RandomAnnulusPoint(&phases->layer[i][0], rows[i].min0, rows[i].max0);
    MATH_RandomAnnulusPoint(&phases->layer[i][1], rows[i].min1, rows[i].max1);
  }
}

// Each call advances the phases by one step, first by the turn held in second. cos and sin form a
// unit pair, so a layer keeps the radius picked at setup, which scales the flare quads.
void FX_TrailRotate(FX_Phases* phases, const FX_PhaseRows* block, int32_t n) {
  const FX_PhaseRow* rows = block->row;
  phases->first = Mul(phases->first, phases->second);
  for (int32_t i = 0; i < n && i < 2; ++i) {
    phases->layer[i][0] = Mul(phases->layer[i][0], VEC2{rows[i].cos0, rows[i].sin0});
    phases->layer[i][1] = Mul(phases->layer[i][1], VEC2{rows[i].cos1, rows[i].sin1});
  }
}
