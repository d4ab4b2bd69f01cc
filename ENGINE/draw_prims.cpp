// Ready-made producers on the draw queue (sprites, screen quads, rectangles, world quads, deferred
// sprites) and the vertex-array builders of rings, arcs, bands and sphere bands.
#include <cmath>
#include <cstring>
#include <vector>

#include "ENGINE/draw.h"
#include "SHARED/rotation.h"

namespace {

// Produces vertices, either as queue items or as arrays in memory the caller supplies. The
// screen-space producers project a point through a DRAW_View, drop what lies outside it, and
// reserve and push an item before filling in its vertices. The deferred quads store their
// arguments in a pool record and do the same work later, from a layer callback that receives the
// view. The builders write strips around the unit circle or sphere with coordinates scaled to
// 32767, so size and place have to come from a matrix at draw time. Several of them trust the
// caller's buffer size.
constexpr float kTwoPi = 6.28318530718f;

using Projected = DRAW_Projection;
// Row vector times matrix: the result's component c, with the translation in elements 12 to 15.
float Column(const MATRIX4& m, const VEC3& p, int c) { return p.x * m.m[c] + p.y * m.m[4 + c] + p.z * m.m[8 + c] + m.m[12 + c]; }
bool Project(const DRAW_View* v, const VEC3* p, Projected* out) { return DRAW_ProjectPoint(v, p, out); }

// The depth is unsigned but the vertex field is signed; the bits are kept, so 40000 is stored as
// -25536.
int16_t Depth(int32_t depth, int32_t bias) { return int16_t(DRAW_ClampDepth(depth, bias)); }

// Replaces the low six bits, which hold kind and format, and keeps texture, blend mode, tests and
// layer.
uint32_t WithKindAndFormat(uint32_t key, uint32_t kind, uint32_t format) {
  return (key & ~0x3Fu) | kind | (format << DRAW_KEY_FORMAT_SHIFT);
}

// The item is queued before its vertices are written, so the caller must fill all of them at once.
// Null means that either the space or the item was refused, and nothing may be written then.
void* Reserve(uint32_t count, uint32_t format, uint32_t key) {
  void* v = DRAW_ReserveVertices(count, format);
  if (!v || !DRAW_PushItem(v, count, key, 0, 0, nullptr)) return nullptr;
  return v;
}

// The four corners of a rotated screen quad, texture corners in the order (0,0), (0,1), (1,0), (1,1).
void WriteQuad(DRAW_Vertex1* v, const Projected& p, float wx, float hx, float wy, float hy, uint32_t colour,
               int16_t z, const uint16_t u[2], const uint16_t t[2]) {
  // Strip order, with i >> 1 choosing the side along the width and i & 1 the side along the
  // height. Unrotated, with wx 10 and hy 5, the offsets are (-10, 5), (-10, -5), (10, 5) and (10,
  // -5), so texture row 0 lies at the larger y, the reverse of DRAW_Billboard.
  const float xs[4] = {p.sx - wx - hx, p.sx - wx + hx, p.sx + wx - hx, p.sx + wx + hx};
  const float ys[4] = {p.sy - wy + hy, p.sy - wy - hy, p.sy + wy + hy, p.sy + wy - hy};
  for (int i = 0; i < 4; ++i)
    v[i] = {u[i >> 1], t[i & 1], colour, int16_t(int32_t(xs[i])), int16_t(int32_t(ys[i])), z, 0};
}

// The key is pushed unchanged, so it must already say strip and format 1, as DRAW_AllocQuadEx
// arranges; the four vertices are written in that format whatever the key says.
void ProjectedQuad(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                   float halfWidth, float halfHeight, float cosine, float sine, const float window[4]) {
  Projected p;
  if (!Project(view, position, &p)) return;
  // The rotated half-width is (wx, wy) and the rotated half-height (hx, hy), each scaled by
  // distance and by the view's scale for that axis.
  const float wx = halfWidth * p.inv * view->scaleX * cosine;
  const float hx = halfHeight * p.inv * view->scaleX * sine;
  const float wy = halfWidth * p.inv * view->scaleY * sine;
  const float hy = halfHeight * p.inv * view->scaleY * cosine;
  // Tests the upright box around the rotated quad, so only quads wholly outside are dropped. With
  // a view half-width of 240, px 260 and reaches of 15 and 10 give 235, and the quad is drawn.
  if (std::fabs(p.px) - std::fabs(wx) - std::fabs(hx) > view->halfWidth) return;
  if (std::fabs(p.py) - std::fabs(wy) - std::fabs(hy) > view->halfHeight) return;
  auto* v = static_cast<DRAW_Vertex1*>(Reserve(4, 1, key));
  if (!v) return;
  int32_t tw, th;
  DRAW_GetTargetSize(&tw, &th, int32_t(DRAW_KeyTexture(key)));
  // The vertices bypass the transform, so texture coordinates are in texels; the window's
  // fractions are multiplied by the texture's size.
  const uint16_t u[2] = {uint16_t(int32_t(window[0] * float(tw))), uint16_t(int32_t(window[1] * float(tw)))};
  const uint16_t t[2] = {uint16_t(int32_t(window[2] * float(th))), uint16_t(int32_t(window[3] * float(th)))};
  WriteQuad(v, p, wx, hx, wy, hy, colour, Depth(p.depth, depthBias), u, t);
}

// Holds copies of the arguments until the layer callback runs, so the caller's position need not
// live that long.
struct PlainQuad {
  VEC3 position;
  uint32_t key;
  float halfWidth, halfHeight;
  uint32_t colour;
  int32_t depthBias;
};
static_assert(sizeof(PlainQuad) == 32);
struct ExtendedQuad {
  VEC3 position;
  uint32_t key;
  float cosine, sine;
  float halfWidth, halfHeight;
  uint32_t colour;
  int32_t depthBias;
};
static_assert(sizeof(ExtendedQuad) == 40);

// Projection waits until here because it needs the view, which is not known when the quad is
// queued.
void DrawPlainQuad(DRAW_View* view, void* user) {
  const auto* q = static_cast<const PlainQuad*>(user);
  DRAW_Billboard(view, &q->position, q->key, q->colour, q->depthBias, q->halfWidth, q->halfHeight);
}
void DrawExtendedQuad(DRAW_View* view, void* user) {
  const auto* q = static_cast<const ExtendedQuad*>(user);
  DRAW_ProjectedQuad(view, &q->position, q->key, q->colour, q->depthBias, q->halfWidth, q->halfHeight, q->cosine,
                     q->sine);
}

// Grey with the same alpha: all four bytes.
uint32_t Grey(int32_t g) {
  const uint32_t b = uint32_t(g < 0 ? 0 : g > 255 ? 255 : g);
  return b * 0x01010101u;
}

// The unit-circle points of an arc: angle0 reduced by whole turns, each next point the previous one
// turned by the step; the shade is brightest at +-90 degrees.
struct ArcPoint {
  float x, y;
  uint32_t shade;
};
void ArcPoints(ArcPoint* out, uint32_t count, uint32_t segments, float angle0, float angle1) {
  // Taken from the unreduced angles, so an arc longer than one turn keeps its full length.
  const float step = (angle1 - angle0) / float(segments ? segments : 1);
  const float a = angle0 - kTwoPi * std::nearbyint(angle0 / kTwoPi);
  float c = std::cos(a);
  // The sine is derived from the cosine and has lost its sign. Since a was brought into -pi to pi,
  // the sign of a supplies it.
  float s = std::sqrt(std::fmax(0.0f, 1.0f - c * c));
  if (a < 0) s = -s;
  const float cs = std::cos(step), ss = std::sin(step);
  for (uint32_t i = 0; i < count; ++i) {
    const float y = 32767.0f * s;
    const float q = y / 32767.0f;
    // The fourth power makes a narrow highlight: at 90 degrees the shade is 255, at 45 degrees
    // about 63, at 0 degrees 0.
    out[i] = {32767.0f * c, y, Grey(int32_t(q * q * q * q * 255.0f))};
    // Kept in a temporary because the new sine still needs the old cosine.
    const float nc = c * cs - s * ss;
    s = s * cs + c * ss;
    c = nc;
  }
}

DRAW_Vertex4 V4(uint16_t u, uint16_t v, uint32_t colour, float x, float y, float z) {
  return {u, v, colour, int16_t(int32_t(x)), int16_t(int32_t(y)), int16_t(int32_t(z)), 0};
}

// Rows of a multi-row arc strip: pairs (row a, row b) for each point.
struct ArcRow {
  float z;
  uint16_t v;
  // Without shading the row's colour is 0, alpha included, so the strip fades out towards it.
  bool shaded;
};
// Writes 2n vertices, or 2n + 1 with join, and returns the place for the next strip.
DRAW_Vertex4* ArcStripRows(DRAW_Vertex4* w, const ArcPoint* pts, uint32_t n, uint32_t segments, ArcRow a, ArcRow b,
                           bool join) {
  // Rounded down, so the last u can fall slightly short of 0x8000: 3 segments give steps of 10922
  // and end at 32766.
  const uint16_t du = uint16_t(0x8000u / (segments ? segments : 1));
  if (join) *w++ = V4(0, a.v, a.shaded ? pts[0].shade : 0, pts[0].x, pts[0].y, a.z);
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t u = uint16_t(i * du);
    *w++ = V4(u, a.v, a.shaded ? pts[i].shade : 0, pts[i].x, pts[i].y, a.z);
    *w++ = V4(u, b.v, b.shaded ? pts[i].shade : 0, pts[i].x, pts[i].y, b.z);
  }
  return w;
}

// The sphere mesh of DRAW_SphereBands and DRAW_BuildSphereCap; colour(ring radius, height, cos phi,
// r sin theta, band, lower ring) gives each vertex's colour.
template <class ColourFn>
void SphereMesh(void* out, uint32_t vertexCount, uint32_t bands, uint32_t segments, float polar0, float polar1,
                ColourFn colour) {
  // bands counts the rings of latitude, so there is one strip fewer than bands. Fewer than two
  // rings would make the divisor below zero, and nothing is written.
  if (bands < 2 || segments == 0) return;
  auto* v = static_cast<DRAW_Vertex4*>(out);
  uint32_t n = 0;
  const float step = (polar1 - polar0) / float(bands - 1);
  const uint16_t du = uint16_t(0x8000u / segments), dv = uint16_t(0x8000u / (bands - 1));
  for (uint32_t b = 0; b + 1 < bands; ++b) {
    for (uint32_t j = 0; j <= segments; ++j) {
      // The last column returns to angle 0 exactly, so the seam closes without a rounding gap,
      // while u goes on to 0x8000 instead of back to 0.
      const float theta = j == segments ? 0.0f : float(j) * kTwoPi / float(segments);
      const uint16_t u = j == segments ? 0x8000 : uint16_t(j * du);
      for (uint32_t ring = 0; ring < 2; ++ring) {
        // A buffer too small for the mesh cuts it short. The full mesh has (bands - 1) * (2 *
        // segments + 3) - 1 vertices, for example 37 with 3 bands and 8 segments.
        if (n >= vertexCount) return;
        const float phi = polar0 + float(b + ring) * step;
        const float r = std::sin(phi), z = std::cos(phi);
        const float x = r * std::cos(theta), y = r * std::sin(theta);
        v[n++] = {u, uint16_t((b + ring) * dv), colour(r, z, y, b, ring, n - 1), int16_t(int32_t(x * 32767.0f)),
                  int16_t(int32_t(y * 32767.0f)), int16_t(int32_t(z * 32767.0f)), 0};
      }
    }
    // The next strip starts at the very point where this one ended, angle 0 on the shared ring.
    // Repeating the vertex therefore leaves only triangles without area between them.
    if (b + 2 < bands) {
      if (n >= vertexCount) return;
      v[n] = v[n - 1];
      ++n;
    }
  }
}

}  // namespace

bool DRAW_ProjectPoint(const DRAW_View* v, const VEC3* p, DRAW_Projection* out) {
  const float w = Column(v->screen, *p, 3);
  // Written as a negation so that a NaN is rejected along with points behind or too near the eye.
  // On false, out is left untouched.
  if (!(w >= 0.1f)) return false;
  out->inv = 1.0f / w;
  out->px = Column(v->screen, *p, 0) * out->inv;
  out->py = Column(v->screen, *p, 1) * out->inv;
  // px and py stay relative to the view's centre, as the culling tests need them; sx and sy are
  // the positions that go into vertices.
  out->sx = out->px + v->centreX;
  out->sy = out->py + v->centreY;
  out->depth = int32_t(Column(v->screen, *p, 2) * out->inv + v->depthCentre);
  return true;
}

uint16_t DRAW_ClampDepth(int32_t depth, int32_t bias) {
  // Summed in 64 bits, so no bias can overflow before the clamp: depth 65000 with bias 1000 gives
  // 65535.
  const int64_t z = int64_t(depth) + bias;
  return uint16_t(z < 0 ? 0 : z > 65535 ? 65535 : z);
}

// An upright quad drawn as a two-vertex sprite, so it cannot be rotated. Kind and format are set
// here, and the caller's low key bits do not matter.
void DRAW_Billboard(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                    float halfWidth, float halfHeight) {
  Projected p;
  if (!view || !Project(view, position, &p)) return;
  const float hx = halfWidth * p.inv * view->scaleX;
  const float hy = halfHeight * p.inv * view->scaleY;
  if (std::fabs(p.px) - hx > view->halfWidth || std::fabs(p.py) - hy > view->halfHeight) return;
  key = WithKindAndFormat(key, 0, 1);
  auto* v = static_cast<DRAW_Vertex1*>(Reserve(2, 1, key));
  if (!v) return;
  int32_t tw, th;
  DRAW_GetTargetSize(&tw, &th, int32_t(DRAW_KeyTexture(key)));
  // The GE takes a sprite's colour and depth from its second vertex, so both are left 0 in the
  // first.
  v[0] = {0, 0, 0, int16_t(int32_t(p.sx - hx)), int16_t(int32_t(p.sy - hy)), 0, 0};
  v[1] = {uint16_t(tw), uint16_t(th), colour, int16_t(int32_t(p.sx + hx)), int16_t(int32_t(p.sy + hy)),
          Depth(p.depth, depthBias), 0};
}

void DRAW_ProjectedQuad(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                        float halfWidth, float halfHeight, float cosine, float sine) {
  const float whole[4] = {0, 1, 0, 1};
  if (view) ProjectedQuad(view, position, key, colour, depthBias, halfWidth, halfHeight, cosine, sine, whole);
}

void DRAW_ProjectedQuadEx(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                          float halfWidth, float halfHeight, float cosine, float sine, float uMin, float uMax,
                          float vMin, float vMax) {
  const float window[4] = {uMin, uMax, vMin, vMax};
  if (view) ProjectedQuad(view, position, key, colour, depthBias, halfWidth, halfHeight, cosine, sine, window);
}

// Takes the key as it is, so the caller must have put format 2 and a kind suited to two vertices
// into it. Coordinates are cut to 16 bits without clamping.
void DRAW_PushPrimitive(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour, uint32_t key) {
  auto* v = static_cast<DRAW_Vertex2*>(Reserve(2, 2, key));
  if (!v) return;
  v[0] = {colour, int16_t(x0), int16_t(y0), 0, 0};
  v[1] = {colour, int16_t(x1), int16_t(y1), int16_t(z), 0};
}

// Works in world space: nothing is projected or culled here, and the quad is queued whatever the
// view.
void DRAW_OrientedQuad(const VEC3* position, const VEC3* normal, uint32_t key, uint32_t colour, float halfSize1,
                       float halfSize2, float cosine, float sine) {
  key = WithKindAndFormat(key, 1, 6);
  VEC3 e1, e2;
  VEC_MakeBasisFromDir(&e1, &e2, normal);
  // The basis vectors turned within the quad's plane. With cosine 1 and sine 0, a is e2 times
  // halfSize2 and b is e1 times halfSize1.
  const VEC3 a = {(cosine * e2.x - sine * e1.x) * halfSize2, (cosine * e2.y - sine * e1.y) * halfSize2,
                  (cosine * e2.z - sine * e1.z) * halfSize2};
  const VEC3 b = {(cosine * e1.x + sine * e2.x) * halfSize1, (cosine * e1.y + sine * e2.y) * halfSize1,
                  (cosine * e1.z + sine * e2.z) * halfSize1};
  auto* v = static_cast<DRAW_Vertex6*>(Reserve(6, 6, key));
  if (!v) return;
  const VEC3& p = *position;
  auto corner = [&](float sb, float sa, uint16_t u, uint16_t t) {
    return DRAW_Vertex6{u, t, colour, p.x + sb * b.x + sa * a.x, p.y + sb * b.y + sa * a.y, p.z + sb * b.z + sa * a.z};
  };
  // The first and last corners are doubled, so quads placed end to end in one strip are joined by
  // triangles without area. That is why six vertices serve four corners.
  v[0] = v[1] = corner(-1, -1, 0, 0);
  v[2] = corner(-1, 1, 0, 0x8000);
  v[3] = corner(1, -1, 0x8000, 0);
  v[4] = v[5] = corner(1, 1, 0x8000, 0x8000);
}

void DRAW_AllocQuad(const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias, float halfWidth,
                    float halfHeight) {
  auto* q = static_cast<PlainQuad*>(DRAW_AllocQuadRecord(sizeof(PlainQuad)));
  // With the pool used up, the quad is silently dropped.
  if (!q) return;
  *q = {*position, WithKindAndFormat(key, 0, 1), halfWidth, halfHeight, colour, depthBias};
  DRAW_AddLayerCallback(DrawPlainQuad, q, q->key);
}

void DRAW_AllocQuadEx(const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias, float halfWidth,
                      float halfHeight, float cosine, float sine) {
  auto* q = static_cast<ExtendedQuad*>(DRAW_AllocQuadRecord(sizeof(ExtendedQuad)));
  if (!q) return;
  *q = {*position, WithKindAndFormat(key, 1, 1), cosine, sine, halfWidth, halfHeight, colour, depthBias};
  DRAW_AddLayerCallback(DrawExtendedQuad, q, q->key);
}

// ---- Vertex-array builders ----------------------------------------------------------------------

void DRAW_BuildRingStrip(void* out, uint32_t vertexCount, uint32_t segments, float innerRadius, float outerRadius) {
  // No segments would mean a division by zero, so the buffer is left unwritten.
  if (!segments) return;
  auto* v = static_cast<DRAW_Vertex3*>(out);
  const uint16_t du = uint16_t(0x8000u / segments);
  // Writes whole pairs only: a count of 5 fills 4 vertices. A closed ring needs 2 * (segments +
  // 1), the last pair repeating angle 0 with u at 0x8000.
  for (uint32_t i = 0; 2 * i + 1 < vertexCount; ++i) {
    const bool closing = i == segments;
    const float a = closing ? 0.0f : float(i) * kTwoPi / float(segments);
    const uint16_t u = closing ? 0x8000 : uint16_t(i * du);
    const float c = std::cos(a) * 32767.0f, s = std::sin(a) * 32767.0f;
    // The radii are fractions of 32767 and must stay within 1, or the 16-bit coordinates wrap. The
    // z of -32767 or 32767 tells inner from outer edge.
    v[2 * i] = {u, 0, int16_t(int32_t(c * innerRadius)), int16_t(int32_t(s * innerRadius)), -32767};
    v[2 * i + 1] = {u, 0x8000, int16_t(int32_t(c * outerRadius)), int16_t(int32_t(s * outerRadius)), 32767};
  }
}

void DRAW_BuildArcStrip(void* out, uint32_t vertexCount, uint32_t segments, float angle0, float angle1) {
  // vertexCount decides how many points are written and segments how far apart they are. To end at
  // angle1, vertexCount has to be 2 * (segments + 1).
  const uint32_t n = vertexCount / 2;
  if (!n) return;
  std::vector<ArcPoint> pts(n);
  ArcPoints(pts.data(), n, segments, angle0, angle1);
  ArcStripRows(static_cast<DRAW_Vertex4*>(out), pts.data(), n, segments, {-32767.0f, 0, true}, {32767.0f, 0x8000, true},
               false);
}

// Two strips that share a bright middle row and fade to nothing at both edges. The vertex count is
// ignored: the buffer must hold 4 * segments + 5 vertices, which is 37 for 8 segments.
void DRAW_BuildFanArc(void* out, uint32_t, uint32_t segments, float angle0, float angle1) {
  const uint32_t n = segments + 1;
  std::vector<ArcPoint> pts(n);
  ArcPoints(pts.data(), n, segments, angle0, angle1);
  auto* w = static_cast<DRAW_Vertex4*>(out);
  w = ArcStripRows(w, pts.data(), n, segments, {-32767.0f, 0, false}, {0.0f, 0x4000, true}, false);
  ArcStripRows(w, pts.data(), n, segments, {0.0f, 0x4000, true}, {32767.0f, 0x8000, false}, true);
}

// Like DRAW_BuildFanArc, but with a fully shaded band between two fading edges. The buffer must
// hold 6 * segments + 8 vertices, 56 for 8 segments, since the count is ignored here as well.
void DRAW_BuildBandArc(void* out, uint32_t, uint32_t segments, float angle0, float angle1, float edge) {
  const uint32_t n = segments + 1;
  std::vector<ArcPoint> pts(n);
  ArcPoints(pts.data(), n, segments, angle0, angle1);
  // edge is the share of each half given over to fading. At 0.25 the rows lie at z -24575 and
  // 24575, and at v 4096 and 28672, so the texture stays in proportion to z.
  const float z1 = -(1.0f - edge) * 32767.0f, z2 = (1.0f - edge) * 32767.0f;
  const uint16_t ve = uint16_t(int32_t(edge * 16384.0f));
  auto* w = static_cast<DRAW_Vertex4*>(out);
  w = ArcStripRows(w, pts.data(), n, segments, {-32767.0f, 0, false}, {z1, ve, true}, false);
  w = ArcStripRows(w, pts.data(), n, segments, {z1, ve, true}, {z2, uint16_t(0x8000 - ve), true}, true);
  ArcStripRows(w, pts.data(), n, segments, {z2, uint16_t(0x8000 - ve), true}, {32767.0f, 0x8000, false}, true);
}

void DRAW_SphereBands(void* out, uint32_t vertexCount, uint32_t bands, uint32_t segments, float polar0, float polar1,
                      float shade) {
  SphereMesh(out, vertexCount, bands, segments, polar0, polar1,
             [&](float, float z, float rSinTheta, uint32_t, uint32_t, uint32_t) {
               // Brightest at the poles and black at the equator, since z is the cosine of the
               // polar angle. With shade 0, 60 degrees gives 63; a larger shade darkens the sides
               // where y is large.
               return Grey(int32_t(255.0f * z * z * (1.0f - shade * std::fabs(rSinTheta))));
             });
}

void DRAW_BuildSphereCap(void* out, uint32_t vertexCount, uint32_t bands, uint32_t segments, float polar0,
                         float polar1, float height) {
  const uint32_t bandSize = 2 * segments + 3;
  // Index of the last strip's first vertex, used to recognise the lower rim. It works only if
  // vertexCount is exactly the mesh's size: 3 bands and 8 segments give 37 - 18 = 19, one strip of
  // 2 * 8 + 3.
  const int64_t clearBandStart = int64_t(vertexCount) - 2 * (int64_t(segments) + 1);
  SphereMesh(out, vertexCount, bands, segments, polar0, polar1,
             [&](float r, float z, float, uint32_t band, uint32_t lower, uint32_t) {
               // The outermost ring at each end is fully transparent, so the cap has no hard
               // border.
               const bool clear = (band == 0 && !lower) || (lower && int64_t(band) * bandSize == clearBandStart);
               const float dz = z - height;
               // The fraction is the cosine between the surface normal and the line from a point
               // at height on the axis. Seen edge-on it is 0 and alpha is 255; seen head-on it is
               // 1 and alpha falls to 255 / 16, about 15, which gives a glowing rim.
               const float p = 1.0f + std::fabs((r * r + z * dz) / std::sqrt(r * r + dz * dz));
               const float a = clear ? 0.0f : 255.0f / (p * p * p * p);
               return 0xFFFFFFu | (uint32_t(int32_t(a)) << 24);
             });
}
