// The follow camera's arm sweep: set-up, broad and narrow phases, cone tests, polygon helpers,
// swing constructions and the obstacle tests (see camera_sweep.h).
#include "ENGINE/camera_sweep.h"

#include <algorithm>
#include <cmath>

#include "ENGINE/coll_internal.h"
#include "SHARED/geom_boxes.h"
#include "SHARED/geom_capsules.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// Sweeps a cone along the camera arm, from the camera end to the arm start, and works out how to
// swing the arm clear of level triangles, object meshes, boxes and spheres. CAM_SweepArm gathers
// the obstacles and passes each through SweepObstacle, which uses the shape's cone test and the
// swing constructions and records the best contact in CameraSweep through Keep. Geometry is held
// relative to the camera end, which is therefore the origin, with the arm start at depth armLength
// along row 2 of the frame. The request is changed only after the last obstacle, so each one is
// tested against the same arm. CAM_SweepBegin must run before the other steps.
constexpr float kTinySq = 2.3841858e-7f;  // 2^-22
constexpr float kShortLen = 0.00048828125f;  // 2^-11
// Marks both "no contact yet" and an apex at infinity. CAM_SweepArm compares bestScore with it for
// equality, so the value must be stored unchanged.
constexpr float kNone = 1e30f;
constexpr uint16_t kPassThrough = 0x10;  // polygon flag of triangles the camera sees through

inline VEC3 Row(const MATRIX4& m, int i) { return VEC3{m.m[4 * i], m.m[4 * i + 1], m.m[4 * i + 2]}; }
inline float Comp(const VEC3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
inline float& Comp(VEC3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// ToFrame and FromFrame undo each other only while the frame's rows are perpendicular unit
// vectors.
inline VEC3 ToFrame(const MATRIX3& f, const VEC3& v) {
  VEC3 out;
  MTX3_TransformVecTransposed(&out, &f, &v);
  return out;
}
inline VEC3 FromFrame(const MATRIX3& f, const VEC3& v) {
  VEC3 out;
  MTX3_TransformVec(&out, &f, &v);
  return out;
}

// unit(v) when its squared length is at least 2^-22.
inline bool UnitOf(VEC3* out, const VEC3& v) {
  const float l2 = V3LenSq(v);
  // On failure out is left untouched, which lets callers chain attempts with || and keep the first
  // that succeeds.
  if (l2 < kTinySq) return false;
  *out = V3Scale(v, 1.0f / std::sqrt(l2));
  return true;
}

// The sweep frame around a unit direction: rows side, up, dir.
MATRIX3 FrameAround(const VEC3& dir) {
  // The direction must already be a unit vector, because it becomes row 2 as it stands and depths
  // are measured by dot products with it.
  MATRIX3 f;
  VEC_MakeBasisFromDir(&f.row[0], &f.row[1], &dir);
  f.row[2] = dir;
  return f;
}

// The apex parameters of a cone of this length: 1 / apexDist is 0 for a cylinder.
void ApexFor(float* apexDist, float* apexDistInv, const CameraSweep& s, float length) {
  *apexDist = length * s.apex;
  *apexDistInv = length > 0.0f ? s.apexInv / length : 0.0f;
}

// Slab rejection of a triangle's sweep-frame corners against the swept volume.
bool OutsideSlabs(const VEC3 p[3], float maxRadius, float length) {
  // A triangle is dropped only when its three corners lie beyond the same side. Using the larger
  // radius makes this a coarse test: it may let a miss through to the cone test, which settles it.
  for (int i = 0; i < 2; ++i) {
    const float a = Comp(p[0], i), b = Comp(p[1], i), c = Comp(p[2], i);
    if (a > maxRadius && b > maxRadius && c > maxRadius) return true;
    if (a < -maxRadius && b < -maxRadius && c < -maxRadius) return true;
  }
  const float far = length + maxRadius;
  if (p[0].z > far && p[1].z > far && p[2].z > far) return true;
  return p[0].z < -maxRadius && p[1].z < -maxRadius && p[2].z < -maxRadius;
}

// The shared procedure of the three obstacle tests; the primitive supplies its nearest point to
// the camera end, its cone test and its fallback swing normal.
struct Obstacle {
  // 1 when the primitive's nearest point lies within the camera's radius (k written).
  virtual bool NearWithin(VEC3* k, const CameraSweep& s) const = 0;
  // point and normal come back in world axes, the point relative to the camera end. A non-zero
  // inFrame says the frame is the sweep's own, so the triangle test may use its ready transformed
  // corners; the box and sphere ignore it. offAxis is a squared distance for triangles and boxes
  // but just 0 or 1 for spheres, so it is fit only for asking whether the contact is on the axis.
  virtual int32_t Cone(float* offAxis, VEC3* point, VEC3* normal, const MATRIX3& frame, uint8_t inFrame,
                       float length, const CameraSweep& s, float apexDist, float apexDistInv) const = 0;
  virtual bool FallbackNormal(VEC3* n, const VEC3& v, const CameraSweepRequest& r) const {
    return UnitOf(n, V3Cross(v, r.escapeDir)) || UnitOf(n, V3Cross(v, r.upAxis));
  }
  virtual ~Obstacle() = default;
};

// The swing plane's normal unit(v x p), or the primitive's fallback when p is short or parallel.
bool SwingNormal(VEC3* n, const Obstacle& o, const VEC3& v, const VEC3& p, const CameraSweepRequest& r) {
  // An offset shorter than 0.01 gives no dependable plane, so the fallback decides instead.
  if (V3LenSq(p) >= 1e-4f && UnitOf(n, V3Cross(v, p))) return true;
  return o.FallbackNormal(n, v, r);
}

// Ranks a contact by its distance from the axis divided by the cone's radius at that reach; the
// lowest score wins. With radii 0.2 at the start and 0.4 at the end, arm length 10 and w = 5, the
// radius is 0.3 and an offset of 0.15 scores 0.5. Contacts on the axis score 0, and among those
// the one nearest the arm start wins. The stored fields belong together and are replaced as a set.
void Keep(CameraSweep* s, const VEC3& p, float w, const VEC3& endShift, const VEC3& start, float g, float f,
          float startRadius, float endRadius) {
  float score = 0.0f;
  if (V3LenSq(p) >= kTinySq)
    score = std::sqrt(V3LenSq(p)) / (startRadius + (endRadius - startRadius) * w * s->armLengthInv);
  const bool better = score < s->bestScore || (score == 0.0f && s->bestScore == 0.0f && w < s->bestReach);
  if (!better) return;
  s->bestScore = score;
  s->bestReach = w;
  s->endShift = endShift;
  s->hitOffset = p;
  s->newArmStart = start;
  s->newCarryUp = g;
  s->newCarrySide = f;
}

// Handles one obstacle in up to three stages: a contact behind the camera end, then a swing of the
// start about the camera end, then a swing of the end about the start. A return before Keep means
// the obstacle adds no contact, though the start swing may already have left a fallback start.
void SweepObstacle(CameraSweep* s, const CameraSweepRequest* r, const Obstacle& o) {
  const float ro = r->startRadius, rt = r->endRadius;
  const float L = s->armLength;
  const VEC3 D = s->armDelta;
  const VEC3 armDir = s->frame.row[2];
  VEC3 k;

  // Behind the camera: turn the arm about its start until the camera sphere touches the plane.
  if (o.NearWithin(&k, *s) && V3Dot(k, armDir) <= 0.0f) {
    // v runs from the arm start to the contact. The arm turns in the plane holding both v and k,
    // and n is that plane's normal.
    const VEC3 v = V3Sub(k, D);
    const float k2 = V3LenSq(k);
    VEC3 n, u;
    if (k2 < 1e-4f || !UnitOf(&n, V3Cross(v, k))) {
      if (!o.FallbackNormal(&n, v, *r)) return;
    }
    // With the contact almost at the camera's centre, k gives no direction, so the way out is
    // taken at right angles to n and the escape direction.
    if (k2 < 1e-4f) {
      if (!UnitOf(&u, V3Cross(n, r->escapeDir))) return;
    } else {
      u = V3Scale(k, -1.0f / std::sqrt(k2));
    }
    VEC3 X;
    // The plane passes through the contact with normal u, and the new end must lie rt in front of
    // it while staying L from the start. X is relative to the present end, so it serves directly
    // as the shift.
    if (!CAM_SwingToPlane(&X, &D, &u, &n, V3Dot(u, k), rt, L)) return;
    Keep(s, k, L, X, r->armStart, r->carryUp, r->carrySide, ro, rt);
    return;
  }

  float m;
  VEC3 normal;
  float apexDist, apexDistInv;
  ApexFor(&apexDist, &apexDistInv, *s, L);
  if (!o.Cone(&m, &k, &normal, s->frame, 1, L, *s, apexDist, apexDistInv)) return;
  float I = V3Dot(k, armDir);
  VEC3 a = V3Scale(armDir, I);
  float rad = rt + (ro - rt) * I * s->armLengthInv;

  VEC3 Z = D, start = r->armStart;
  float g = r->carryUp, f = r->carrySide, h = L, w;
  if (m <= 1.0000001e-6f || I <= rt) {
    // Near the camera or on the axis: the start stays.
    w = L - I;
    // w is the distance along the arm from the start to the contact. A contact closer than the
    // start radius is passed over here and in the second test.
    if (w < ro) return;
  } else {
    // Swing the start: where the arm's point level with the contact must go, scaled to the arm.
    VEC3 m1, X0;
    if (!UnitOf(&m1, V3Cross(k, V3Sub(k, a)))) return;
    const VEC3 origin{};
    if (!CAM_SwingToContact(&X0, &origin, &a, &k, &m1, &r->escapeDir, rad, I)) return;
    const VEC3 X1 = V3Scale(X0, L / I);
    const VEC3 move = V3Sub(X1, D);
    // Only the up and side parts of the move are used, and the totals are clamped to the carry
    // limits. The start is rebuilt from the pivot, so it may stop short of the wanted place and
    // the arm's length may change.
    g = std::clamp(V3Dot(move, r->upAxis) + r->carryUp, r->carryUpMin, r->carryUpMax);
    f = std::clamp(V3Dot(move, r->sideAxis) + r->carrySide, -r->carrySideMax, r->carrySideMax);
    start = V3MulAdd(V3MulAdd(r->pivot, r->upAxis, g), r->sideAxis, f);
    Z = V3Sub(start, r->armEnd);
    h = std::sqrt(V3LenSq(Z));
    const float dg = g - r->carryUp, df = f - r->carrySide;
    // Keeps the largest carry move seen. This comes before the second test because a start move
    // that clears the obstacle ends there without a contact, and the fallback is then what carries
    // the move to CAM_SweepArm.
    if (dg * dg + df * df > s->fallbackMove) {
      s->fallbackMove = dg * dg + df * df;
      s->fallbackStart = start;
      s->fallbackCarryUp = g;
      s->fallbackCarrySide = f;
    }
    if (h < kShortLen) return;
    // The second cone test along the swung arm decides.
    const VEC3 dir = V3Scale(Z, 1.0f / h);
    // The triangle's ready corners belong to the first frame, so the test on the swung arm gets a
    // new frame and inFrame 0.
    const MATRIX3 frame2 = FrameAround(dir);
    ApexFor(&apexDist, &apexDistInv, *s, h);
    if (!o.Cone(&m, &k, &normal, frame2, 0, h, *s, apexDist, apexDistInv)) return;
    const float along = V3Dot(k, dir);
    w = h - along;
    if (w < ro) return;
    a = V3Scale(dir, along);
    rad = ro + (rt - ro) * w / h;
  }
  if (w < kShortLen) return;

  // Swing the end about the start until the cone just touches the contact.
  const VEC3 v = V3Sub(k, Z), p = V3Sub(k, a);
  // X is where the axis point level with the contact must go: w from the start and rad from the
  // contact. Stretching the vector from the start by h / w gives the new end; at h = 10 and w = 5
  // the factor is 2.
  VEC3 n, X;
  if (!SwingNormal(&n, o, v, p, *r)) return;
  if (!CAM_SwingToContact(&X, &Z, &a, &k, &n, &r->escapeDir, rad, w)) return;
  const VEC3 endShift = V3MulAdd(Z, V3Sub(X, Z), h / w);
  Keep(s, p, w, endShift, start, g, f, ro, rt);
}

struct TriangleObstacle final : Obstacle {
  const CameraSweepTriangle* tri;
  explicit TriangleObstacle(const CameraSweepTriangle* t) : tri(t) {}
  bool NearWithin(VEC3* k, const CameraSweep& s) const override {
    const VEC3 origin{};
    return GEOM_ClosestPointOnTriangleWithin(k, &origin, &tri->v[0], &tri->v[1], &tri->v[2], s.endRadiusSq) != 0;
  }
  int32_t Cone(float* offAxis, VEC3* point, VEC3* normal, const MATRIX3& frame, uint8_t inFrame, float length,
               const CameraSweep& s, float apexDist, float apexDistInv) const override {
    return CAM_ConeVsTriangle(offAxis, point, normal, tri, &frame, inFrame, length, s.endRadiusSq, s.maxRadius,
                              apexDist, apexDistInv);
  }
  // Unlike the shared fallback, this also tries the triangle's own plane between the escape
  // direction and the up axis.
  bool FallbackNormal(VEC3* n, const VEC3& v, const CameraSweepRequest& r) const override {
    return CAM_TriangleSwingNormal(n, tri, &v, &r.escapeDir, &r.upAxis) != 0;
  }
};

struct BoxObstacle final : Obstacle {
  const CameraSweepBox* box;
  explicit BoxObstacle(const CameraSweepBox* b) : box(b) {}
  bool NearWithin(VEC3* k, const CameraSweep& s) const override {
    const VEC3 origin{};
    const float d2 = GEOM_ClosestPointOnObb(k, &box->centre, &box->half, &box->axis[0], &box->axis[1],
                                            &box->axis[2], &origin);
    // A distance of exactly 0 does not count as near, so that case goes on to the cone test.
    return d2 != 0.0f && d2 <= s.endRadiusSq;
  }
  int32_t Cone(float* offAxis, VEC3* point, VEC3* normal, const MATRIX3& frame, uint8_t inFrame, float length,
               const CameraSweep& s, float apexDist, float apexDistInv) const override {
    return CAM_ConeVsBox(offAxis, point, normal, box, &frame, inFrame, length, s.endRadiusSq, s.maxRadius, apexDist,
                         apexDistInv);
  }
};

struct SphereObstacle final : Obstacle {
  const CameraSweepSphere* sphere;
  float endRadius;
  SphereObstacle(const CameraSweepSphere* sp, float rt) : sphere(sp), endRadius(rt) {}
  bool NearWithin(VEC3* k, const CameraSweep&) const override {
    const float d2 = V3LenSq(sphere->centre), rho = sphere->radius;
    // The camera end must be outside the sphere but within endRadius of its surface. A centre 5
    // away with radius 4.8 puts the nearest point at 0.04 of the way, a distance of 0.2.
    if (!(rho * rho < d2 && d2 <= (rho + endRadius) * (rho + endRadius))) return false;
    *k = V3Scale(sphere->centre, 1.0f - rho / std::sqrt(d2));
    return true;
  }
  int32_t Cone(float* offAxis, VEC3* point, VEC3* normal, const MATRIX3& frame, uint8_t inFrame, float length,
               const CameraSweep& s, float apexDist, float apexDistInv) const override {
    return CAM_ConeVsSphere(offAxis, point, normal, sphere, &frame, inFrame, length, s.endRadiusSq, s.maxRadius,
                            apexDist, apexDistInv);
  }
};

// A triangle of placed or world vertices (relative to the camera end) into the sweep frame, the
// slab rejection, and the obstacle test.
void SweepTriangle(CameraSweep* s, const CameraSweepRequest* r, const VEC3& a, const VEC3& b, const VEC3& c) {
  CameraSweepTriangle t;
  t.v[0] = a;
  t.v[1] = b;
  t.v[2] = c;
  // The transformed corners are kept in the triangle because the first cone test uses them again.
  for (int i = 0; i < 3; ++i) t.inFrame[i] = ToFrame(s->frame, t.v[i]);
  if (OutsideSlabs(t.inFrame, s->maxRadius, s->armLength)) return;
  CAM_SweepArmVsTriangle(s, r, &t);
}

}  // namespace

// ---- Set-up and sweep ---------------------------------------------------------------------------

int32_t CAM_SweepBegin(CameraSweep* s, const CameraSweepRequest* r) {
  // Fills the whole sweep state even when the arm is too short to use, with +z standing in as
  // direction, and returns 0 in that case.
  const float ro = r->startRadius, rt = r->endRadius;
  s->armDelta = V3Sub(r->armStart, r->armEnd);
  s->endRadiusSq = rt * rt;
  s->maxRadius = std::max(ro, rt);
  // Equal radii: the cylinder the cone tends to, its apex at infinity.
  if (std::fabs(rt - ro) <= 1e-6f * std::max(1.0f, s->maxRadius)) {
    s->apex = kNone;
    s->apexInv = 0.0f;
  } else {
    // Measured in arm lengths. End radius 0.5 and start radius 0.25 give apex -2 and apexInv -0.5,
    // so the factor 1 + z * apexDistInv falls from 1 at the camera end to 0.5 at the start.
    s->apex = -rt / (rt - ro);
    s->apexInv = 1.0f / s->apex;
  }
  s->armLength = std::sqrt(V3LenSq(s->armDelta));
  const bool usable = s->armLength >= kShortLen;
  s->armLengthInv = usable ? 1.0f / s->armLength : 0.0f;
  const VEC3 dir = usable ? V3Scale(s->armDelta, s->armLengthInv) : VEC3{0.0f, 0.0f, 1.0f};
  s->frame = FrameAround(dir);
  s->back = V3Scale(dir, -1.0f);
  ApexFor(&s->apexDist, &s->apexDistInv, *s, s->armLength);
  // Below any squared move, so the first start swing is recorded even if clamping reduced it to
  // nothing.
  s->fallbackMove = -1.0f;
  s->fallbackStart = r->armStart;
  s->fallbackCarryUp = r->carryUp;
  s->fallbackCarrySide = r->carrySide;
  s->bestScore = s->bestReach = kNone;
  // The carry range is laid around the present start.
  for (int i = 0; i < 3; ++i) {
    const float up = Comp(r->upAxis, i), side = std::fabs(Comp(r->sideAxis, i)) * r->carrySideMax;
    // A negative axis component swaps the ends of the range: with -0.5 and carry limits -1 and 2,
    // the low end is -1 and the high end 0.5.
    const float upLow = up < 0.0f ? up * r->carryUpMax : up * r->carryUpMin;
    const float upHigh = up < 0.0f ? up * r->carryUpMin : up * r->carryUpMax;
    Comp(s->boxMin, i) = std::min(Comp(r->armEnd, i) - rt, Comp(r->armStart, i) - ro + upLow - side);
    Comp(s->boxMax, i) = std::max(Comp(r->armEnd, i) + rt, Comp(r->armStart, i) + ro + upHigh + side);
  }
  return usable ? 1 : 0;
}

void CAM_SweepLevel(CameraSweep* s, CameraSweepRequest* r, const ColMesh* m) {
  if (m == nullptr || m->grid == nullptr) return;
  int32_t zs, ze, zstep, ys, ye, ystep, xs, xe;
  if (!COL_GetGridRange(&zs, &ze, &zstep, &ys, &ye, &ystep, &xs, &xe, m, &s->boxMin, &s->boxMax)) return;
  for (int32_t z = zs; z < ze; z += zstep)
    for (int32_t y = ys; y < ye; y += ystep)
      for (int32_t x = xs; x < xe; ++x) {
        // The z and y counters advance by their own strides, so the plain sum is the sector index.
        const int32_t sector = z + y + x;
        const uint16_t* list = m->sectors[sector];
        // A triangle listed in more than one sector is swept again, but an equal result replaces
        // nothing: Keep and the fallback both demand a strict improvement.
        for (uint32_t i = 0, n = m->sectorCounts[sector]; i < n; ++i) {
          const ColTriangle& t = m->triangles[list[i]];
          if (t.flags & kPassThrough) continue;
          SweepTriangle(s, r, V3Sub(m->vertices[t.v[0]], r->armEnd), V3Sub(m->vertices[t.v[1]], r->armEnd),
                        V3Sub(m->vertices[t.v[2]], r->armEnd));
        }
      }
}

// Rejects the whole mesh by its bounds before placing vertices. The scale is read from row 0
// alone, so the matrix is expected to scale its three axes equally.
void CAM_SweepMesh(CameraSweep* s, CameraSweepRequest* r, const ColMesh* mesh, const MATRIX4* mat) {
  if (mesh == nullptr || mat == nullptr) return;
  const VEC3 X = Row(*mat, 0), Y = Row(*mat, 1), Zr = Row(*mat, 2), T = Row(*mat, 3);
  const float s2 = V3LenSq(X);
  if (!GEOM_CapsuleVsObb(&mesh->boundsMin, &mesh->boundsMax, &X, &Y, &Zr, &T, &r->armStart, &s->back, s->armLength,
                         s2, std::sqrt(s2) * s->maxRadius))
    return;
  const VEC3 origin = V3Sub(T, r->armEnd);
  auto place = [&](const VEC3& p) { return V3Add(origin, V3Add(V3Add(V3Scale(X, p.x), V3Scale(Y, p.y)), V3Scale(Zr, p.z))); };
  for (int32_t i = 0; i < mesh->triangleCount; ++i) {
    const ColTriangle& t = mesh->triangles[i];
    if (t.flags & kPassThrough) continue;
    SweepTriangle(s, r, place(mesh->vertices[t.v[0]]), place(mesh->vertices[t.v[1]]), place(mesh->vertices[t.v[2]]));
  }
}

void CAM_SweepPrims(CameraSweep* s, CameraSweepRequest* r, const MobyCollPrim* prims, uint8_t count,
                    const MATRIX4* mat) {
  if (prims == nullptr || mat == nullptr) return;
  const float scale = coll::MatrixScale(*mat);
  // Written this way round so that a NaN scale is refused along with zero, before the division
  // below.
  if (!(scale > 0.0f)) return;
  for (uint32_t i = 0; i < count; ++i) {
    const MobyCollPrim& p = prims[i];
    VEC3 centre;
    MTX_TransformPoint(&centre, mat, &p.position);
    centre = V3Sub(centre, r->armEnd);
    if (p.kind == MOBY_PRIM_SPHERE) {
      const CameraSweepSphere sp{centre, p.size.x * scale};
      CAM_SweepArmVsSphere(s, r, &sp);
    } else if (p.kind == MOBY_PRIM_BOX) {
      CameraSweepBox b;
      // Dividing by the scale makes the axes unit vectors, and the scale moves into the half
      // sizes: at scale 2 a half size of 1.5 becomes 3.
      for (int a = 0; a < 3; ++a) b.axis[a] = V3Scale(Row(*mat, a), 1.0f / scale);
      b.centre = centre;
      b.half = V3Scale(p.size, scale);
      CAM_SweepArmVsBox(s, r, &b);
    }
  }
}

// Returns 1 when a contact shifted the camera end. On 0 the end and hitOffset stay as they were,
// yet the start and carry values may still have changed, because a start swing alone can clear an
// obstacle. An arm that is too short leaves the request untouched.
int32_t CAM_SweepArm(CameraSweepRequest* r, uint16_t mask, uint16_t value) {
  CameraSweep s;
  if (!CAM_SweepBegin(&s, r)) return 0;
  if (const ColMesh* world = COL_GetWorldMesh()) CAM_SweepLevel(&s, r, world);
  const uint32_t n = coll::GatherBox(s.boxMin, s.boxMax, mask, value);
  for (uint32_t i = 0; i < n; ++i) {
    const coll::Shape shape = coll::ShapeOf(coll::Candidate(i));
    if (shape.kind == 0) continue;
    if (shape.mesh != nullptr)
      CAM_SweepMesh(&s, r, shape.mesh, shape.matrix);
    else if (shape.kind == OBJ_KIND_MOBY && shape.sets[0] != nullptr)
      CAM_SweepPrims(&s, r, shape.sets[0]->prims, shape.sets[0]->count, shape.matrix);
  }
  if (s.bestScore == kNone) {
    r->armStart = s.fallbackStart;
    r->carryUp = s.fallbackCarryUp;
    r->carrySide = s.fallbackCarrySide;
    return 0;
  }
  r->armEnd = V3Add(r->armEnd, s.endShift);
  r->armStart = s.newArmStart;
  r->carryUp = s.newCarryUp;
  r->carrySide = s.newCarrySide;
  r->hitOffset = s.hitOffset;
  return 1;
}

// ---- Obstacle tests -----------------------------------------------------------------------------

void CAM_SweepArmVsTriangle(CameraSweep* s, const CameraSweepRequest* r, const CameraSweepTriangle* tri) {
  SweepObstacle(s, r, TriangleObstacle(tri));
}

void CAM_SweepArmVsBox(CameraSweep* s, const CameraSweepRequest* r, const CameraSweepBox* box) {
  SweepObstacle(s, r, BoxObstacle(box));
}

void CAM_SweepArmVsSphere(CameraSweep* s, const CameraSweepRequest* r, const CameraSweepSphere* sphere) {
  SweepObstacle(s, r, SphereObstacle(sphere, r->endRadius));
}

// ---- Cone tests ---------------------------------------------------------------------------------

int32_t CAM_ConeVsTriangle(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepTriangle* tri,
                           const MATRIX3* frame, uint8_t inFrame, float length, float radiusSq, float radius,
                           float apexDist, float apexDistInv) {
  VEC3 p[3];
  for (int i = 0; i < 3; ++i) p[i] = inFrame ? tri->inFrame[i] : ToFrame(*frame, tri->v[i]);
  // The normal matters where the axis pierces the triangle, to find the depth there. A triangle
  // with almost no area gets the axis direction instead of a division by nearly zero.
  VEC3 n = V3Cross(V3Sub(p[1], p[0]), V3Sub(p[2], p[1]));
  const float l2 = V3LenSq(n);
  n = l2 < kShortLen * kShortLen ? VEC3{0.0f, 0.0f, 1.0f} : V3Scale(n, 1.0f / std::sqrt(l2));
  for (int i = 0; i < 2; ++i) {
    const float a = Comp(p[0], i), b = Comp(p[1], i), c = Comp(p[2], i);
    if ((a > radius && b > radius && c > radius) || (a < -radius && b < -radius && c < -radius)) return 0;
  }
  // Each of the two depth planes adds at most one corner to a convex polygon, so a triangle ends
  // with five at most and a quad with six.
  VEC3 scratch[6], out;
  float dist;
  if (!CAM_ClipPolygonClosest(&dist, &out, scratch, p, 3, &n, -V3Dot(n, p[0]), length, radiusSq, apexDist,
                              apexDistInv))
    return 0;
  *offAxis = dist;
  *point = FromFrame(*frame, out);
  *normal = FromFrame(*frame, n);
  return 1;
}

int32_t CAM_ConeVsBox(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepBox* box, const MATRIX3* frame,
                      uint8_t, float length, float radiusSq, float radius, float apexDist, float apexDistInv) {
  VEC3 A[3], H[3];
  for (int i = 0; i < 3; ++i) {
    // The scaled axes H run from the centre to the face centres; the corners and the three face
    // quads are built from them.
    A[i] = ToFrame(*frame, box->axis[i]);
    H[i] = V3Scale(A[i], Comp(box->half, i));
  }
  const VEC3 C = ToFrame(*frame, box->centre);
  VEC3 corner[8];
  for (int i = 0; i < 8; ++i)
    corner[i] = V3Add(V3Add(V3MulAdd(C, H[0], (i & 1) ? 1.0f : -1.0f), V3Scale(H[1], (i & 2) ? 1.0f : -1.0f)),
                      V3Scale(H[2], (i & 4) ? 1.0f : -1.0f));
  auto allBeyond = [&](auto beyond) {
    for (const VEC3& c : corner)
      if (!beyond(c)) return false;
    return true;
  };
  // The box is out when its eight corners lie beyond one and the same side; merely touching a side
  // counts as beyond.
  if (allBeyond([&](const VEC3& c) { return c.x >= radius; }) || allBeyond([&](const VEC3& c) { return c.x <= -radius; }) ||
      allBeyond([&](const VEC3& c) { return c.y >= radius; }) || allBeyond([&](const VEC3& c) { return c.y <= -radius; }) ||
      allBeyond([&](const VEC3& c) { return c.z <= 0.0f; }) || allBeyond([&](const VEC3& c) { return c.z >= length; }))
    return 0;
  float best = 10000.0f;
  VEC3 bestPoint{}, bestNormal{};
  for (int i = 0; i < 3; ++i) {
    // The face turned toward the cone's origin.
    const float side = A[i].z > 0.0f ? -1.0f : 1.0f;
    const VEC3 faceNormal = V3Scale(A[i], side);
    const VEC3 fc = V3MulAdd(C, H[i], side);
    const VEC3& u = H[(i + 1) % 3];
    const VEC3& v = H[(i + 2) % 3];
    // The corners run round the face in order, since the clipping treats neighbouring entries as
    // edges. best carries over from face to face, so a later face must do at least as well.
    const VEC3 quad[4] = {V3Sub(V3Sub(fc, u), v), V3Sub(V3Add(fc, u), v), V3Add(V3Add(fc, u), v),
                          V3Add(V3Sub(fc, u), v)};
    CAM_ConeVsQuad(&best, &bestPoint, &bestNormal, quad, &faceNormal, length, radiusSq, apexDist, apexDistInv);
  }
  // No face came within the cone: no contact (rather than a contact point never computed).
  if (best == 10000.0f) return 0;
  *offAxis = best;
  *point = FromFrame(*frame, bestPoint);
  *normal = FromFrame(*frame, bestNormal);
  return 1;
}

// Tries the axis as a ray first. Failing that, it works in the plane of the axis and the sphere's
// centre, finding the depth x where the cone's edge line comes closest to the centre.
int32_t CAM_ConeVsSphere(float* offAxis, VEC3* point, VEC3* normal, const CameraSweepSphere* sphere,
                         const MATRIX3* frame, uint8_t, float length, float, float radius, float,
                         float apexDistInv) {
  const VEC3 a = frame->row[2];
  const VEC3 centre = sphere->centre;
  const float rho = sphere->radius;
  const VEC3 origin{};
  float hit;
  if (GEOM_RayVsSphere(&hit, &origin, &a, &centre, length, rho * rho)) {
    *offAxis = 0.0f;
    *point = V3Scale(a, hit);
    if (!UnitOf(normal, *point)) *normal = a;
    return 1;
  }
  const float g = V3Dot(a, centre);
  VEC3 w;
  if (!UnitOf(&w, V3MulAdd(centre, a, -g))) w = frame->row[0];
  const float A = V3Dot(w, centre), B = A - radius;
  // The edge stands radius + q * x from the axis. With radius 0.5, apexDistInv -0.05 and a centre
  // 1 off the axis at depth 4, q is -0.025, B is 0.5 and x comes to about 3.985.
  const float q = radius * apexDistInv;
  const float T = q * B + g, E = q * q + 1.0f;
  float x, sq;
  if (T < 0.0f) {
    x = 0.0f;
    sq = B * B;
  } else if (T <= E * length) {
    x = T / E;
    sq = (q * x - B) * (q * x - B);
  } else {
    x = length;
    sq = (q * length - B) * (q * length - B);
  }
  // room is the square of the sphere's half width at depth x. sq cannot be negative, so passing
  // the test also keeps the square root real. In the example above, rho = 0.7 gives room 0.49
  // against sq 0.36, and the contact lies 0.3 from the axis.
  const float D = x - g;
  const float room = rho * rho - D * D;
  if (room < sq) return 0;
  *offAxis = 1.0f;
  *point = V3Add(V3Scale(w, A - std::sqrt(room)), V3Scale(a, x));
  if (V3LenSq(*point) < kShortLen * kShortLen)
    *normal = a;
  else
    *normal = V3Normalized(*point);
  return 1;
}

// ---- Polygon helpers ----------------------------------------------------------------------------

int32_t CAM_ClipPolygonDepth(VEC3* out, const VEC3* poly, int32_t count, float near, float far) {
  // Walks the edges from each previous corner q to p. Crossings are strict, so a corner lying
  // exactly on a plane is written once, by the inclusive test at the end, and the division in
  // cross never meets a zero depth difference.
  int32_t n = 0;
  auto cross = [](const VEC3& q, const VEC3& p, float z) {
    const float t = (z - q.z) / (p.z - q.z);
    return VEC3{q.x + (p.x - q.x) * t, q.y + (p.y - q.y) * t, z};
  };
  for (int32_t i = 0; i < count; ++i) {
    const VEC3& q = poly[(i + count - 1) % count];
    const VEC3& p = poly[i];
    const bool crossNear = (q.z < near && p.z > near) || (q.z > near && p.z < near);
    const bool crossFar = (q.z < far && p.z > far) || (q.z > far && p.z < far);
    if (crossNear && crossFar) {
      // Through the whole slab: both crossings in the order the edge meets them.
      if (q.z < p.z) {
        out[n++] = cross(q, p, near);
        out[n++] = cross(q, p, far);
      } else {
        out[n++] = cross(q, p, far);
        out[n++] = cross(q, p, near);
      }
    } else if (crossNear) {
      out[n++] = cross(q, p, near);
    } else if (crossFar) {
      out[n++] = cross(q, p, far);
    }
    if (p.z >= near && p.z <= far) out[n++] = p;
  }
  return n;
}

float CAM_PolygonNearestToAxis(VEC3* out, const VEC3* poly, int32_t count, const VEC3* normal, float d) {
  float best = 10000.0f;
  VEC3 winner{};
  bool anyLeft = false, anyRight = false;
  float zMin = poly[0].z, zMax = poly[0].z;
  for (int32_t i = 0; i < count; ++i) {
    const VEC3& q = poly[(i + count - 1) % count];
    const VEC3& p = poly[i];
    zMin = std::min(zMin, p.z);
    zMax = std::max(zMax, p.z);
    const float ex = p.x - q.x, ey = p.y - q.y, ez = p.z - q.z;
    // The sign tells on which side of the edge the axis passes. In a convex polygon both signs
    // appear only when the axis is outside.
    const float turn = q.x * p.y - q.y * p.x;
    if (turn > 0.0f) anyLeft = true;
    if (turn < 0.0f) anyRight = true;
    const float e2 = ex * ex + ey * ey;
    // Starting from q covers every corner once, as each is the q of one edge; an edge with no
    // extent across the axis just keeps it.
    VEC3 c = q;
    if (e2 > 0.0f) {
      const float t = -(q.x * ex + q.y * ey) / e2;
      if (t > 0.0f && t < 1.0f) c = VEC3{q.x + ex * t, q.y + ey * t, q.z + ez * t};
    }
    const float dist = c.x * c.x + c.y * c.y;
    if (dist < best) {
      best = dist;
      winner = c;
    }
  }
  if (anyLeft && anyRight) {
    *out = winner;
    return best;
  }
  // The axis passes through the polygon: the depth from its plane.
  float z = zMin;
  // On the axis the plane equation leaves z = -d / normal.z: with 0.8 and d = -4 the depth is 5. A
  // plane nearly parallel to the axis keeps the smallest depth, and clamping holds the result
  // within the polygon.
  if (std::fabs(normal->z) > 0.001f) z = std::clamp(-d / normal->z, zMin, zMax);
  *out = VEC3{0.0f, 0.0f, z};
  return 0.0f;
}

int32_t CAM_ClipPolygonClosest(float* dist, VEC3* out, VEC3* scratch, const VEC3* poly, int32_t count,
                               const VEC3* normal, float d, float far, float radiusSq, float, float apexDistInv) {
  // Clipping comes first so that depths lie between 0 and far, where the taper factor below runs
  // between 1 and the ratio of the start radius to the end radius.
  const int32_t n = CAM_ClipPolygonDepth(scratch, poly, count, 0.0f, far);
  if (n < 3) return 0;
  // The taper turned into a cylinder of the radius at z = 0.
  for (int32_t i = 0; i < n; ++i) {
    // With end radius 0.5 and start radius 0.25, a corner 0.2 off the axis at the start becomes
    // 0.4, which one comparison with 0.5 can judge.
    const float k = 1.0f / (1.0f + scratch[i].z * apexDistInv);
    scratch[i].x *= k;
    scratch[i].y *= k;
  }
  VEC3 p;
  const float q = CAM_PolygonNearestToAxis(&p, scratch, n, normal, d);
  if (!(q < radiusSq)) return 0;
  // Undoes the taper for the point; dist stays in the straightened space, so contacts at different
  // depths compare fairly.
  const float k = p.z * apexDistInv + 1.0f;
  *out = VEC3{p.x * k, p.y * k, p.z};
  *dist = q;
  return 1;
}

int32_t CAM_ConeVsQuad(float* best, VEC3* bestPoint, VEC3* bestNormal, const VEC3 quad[4], const VEC3* normal,
                       float length, float radiusSq, float apexDist, float apexDistInv) {
  VEC3 scratch[8], p;
  float dist;
  if (!CAM_ClipPolygonClosest(&dist, &p, scratch, quad, 4, normal, -V3Dot(*normal, quad[0]), length, radiusSq,
                              apexDist, apexDistInv))
    return 0;
  // A face further from the axis than the best is refused. Once the best is practically on the
  // axis, a new face must also be no deeper, so a box pierced at depths 3 and 5 keeps 3.
  if (dist > *best || !(*best >= 1e-4f || p.z <= bestPoint->z)) return 0;
  *best = dist;
  *bestPoint = p;
  *bestNormal = *normal;
  return 1;
}

// ---- Swing constructions ------------------------------------------------------------------------

int32_t CAM_SwingToContact(VEC3* out, const VEC3* A, const VEC3* B, const VEC3* M, const VEC3* D, const VEC3* hint,
                           float rb, float ra) {
  // Intersects two circles in the plane with normal D: radius ra about A and radius rb about M. u
  // points from A to M, and n lies across it.
  const VEC3 MA = V3Sub(*M, *A);
  VEC3 n;
  if (!UnitOf(&n, V3Cross(*D, MA))) return 0;
  const VEC3 u = V3Cross(n, *D);
  const float r = V3Dot(MA, u);
  if (std::fabs(r) < kShortLen) return 0;
  // With A and M 5 apart, ra = 5 and rb = 1, s is -0.1 and h2 is 0.99. A negative h2 means the
  // circles do not meet, and the swing fails.
  const float s = -(rb * rb - ra * ra + r * r) / (2.0f * r);
  const float h2 = rb * rb - s * s;
  if (h2 < 0.0f) return 0;
  float h = std::sqrt(h2);
  const float side = V3Dot(n, V3Sub(*B, *M));
  // Picks the crossing on B's side of the line, so the arm moves as little as it can; within 0.01
  // of the line the hint decides.
  if (side < -0.01f || (side < 0.01f && V3Dot(n, *hint) < 0.0f)) h = -h;
  *out = V3Add(V3MulAdd(*M, u, s), V3Scale(n, h));
  return 1;
}

// Finds the point on a circle about M, in the plane with normal D, where its dot product with N
// equals a + b. rc is the radius when M is perpendicular to D. M = (0, 0, 10), D = (1, 0, 0), N =
// (0, 0, 1), a = -0.3, b = 0.5 and rc = 10 give about (0, -1.99, 0.2).
int32_t CAM_SwingToPlane(VEC3* out, const VEC3* M, const VEC3* N, const VEC3* D, float a, float b, float rc) {
  VEC3 u;
  if (!UnitOf(&u, V3Cross(*D, *M))) return 0;
  const VEC3 v = V3Cross(*D, u);
  const float Nu = V3Dot(*N, u), Nv = V3Dot(*N, v), F = Nu * Nu + Nv * Nv;
  const float md = V3Dot(*M, *D);
  const float a2 = a + b - V3Dot(*N, *M);
  // Negative when the circle never reaches the plane.
  const float disc = F * (rc * rc - md * md) - a2 * a2;
  if (disc < 0.0f || F < 1.0000001e-6f) return 0;
  const float S = std::sqrt(disc);
  float G, H;
  // Of the two solutions, the sign of Nu selects the one further along v, which points from M
  // toward the origin, so the end is not thrown to the far side of the start.
  if (Nu < 0.0f) {
    G = (Nu * a2 + Nv * S) / F;
    H = (Nv * a2 - Nu * S) / F;
  } else {
    G = (Nu * a2 - Nv * S) / F;
    H = (Nv * a2 + Nu * S) / F;
  }
  *out = V3Add(V3MulAdd(*M, u, G), V3Scale(v, H));
  return 1;
}

int32_t CAM_TriangleSwingNormal(VEC3* out, const CameraSweepTriangle* tri, const VEC3* v, const VEC3* first,
                                const VEC3* last) {
  const VEC3 plane = V3Cross(V3Sub(tri->v[1], tri->v[0]), V3Sub(tri->v[2], tri->v[1]));
  // Tried from left to right; 0 comes back only when v is too short or nearly parallel to each of
  // the three directions.
  return UnitOf(out, V3Cross(*v, *first)) || UnitOf(out, V3Cross(*v, plane)) || UnitOf(out, V3Cross(*v, *last));
}
