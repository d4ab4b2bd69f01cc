// The hot helpers of the maths library: matrix products, vector transforms, quaternion
// interpolation and the triangle tests of the collision queries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "SHARED/geom_boxes.h"
#include "SHARED/geom_capsules.h"
#include "SHARED/matrix.h"
#include "SHARED/quat.h"
#include "SHARED/rotation.h"

namespace {

// A small fixed set of inputs, cycled so that the work is not folded away.
constexpr int kSets = 64;

// A repeatable input between -1 and 1, set by i (the set) and k (the component), so each run
// measures the same numbers.
float Value(int i, int k) { return std::sin(0.37f * i + 1.3f * k); }

VEC3 Vec(int i, int k) { return VEC3{Value(i, k), Value(i, k + 1), Value(i, k + 2)}; }

// A rotation of at most 3 radians either way plus a translation of up to 10 on each axis, with no
// scale. The axis can be normalised without a check: its components are sines 1.3 radians apart,
// so they cannot all be zero.
MATRIX4 Matrix(int i) {
  MATRIX4 m;
  VEC3 axis = V3Normalized(Vec(i, 0));
  MTX_FromAxisAngleVec(&m, &axis, Value(i, 5) * 3.0f);
  m.m[12] = Value(i, 6) * 10;
  m.m[13] = Value(i, 7) * 10;
  m.m[14] = Value(i, 8) * 10;
  return m;
}

void BM_MatrixTimesMatrix(benchmark::State& state) {
  MATRIX4 m[kSets];
  for (int i = 0; i < kSets; i++) m[i] = Matrix(i);
  MATRIX4 out;
  int i = 0;
  for (auto _ : state) {
    // kSets is a power of two, so the mask works as a remainder: at i = 63 the second factor is
    // set 0. Changing kSets to another kind of number would break the indexing.
    MTX_Mul(&out, &m[i & (kSets - 1)], &m[(i + 1) & (kSets - 1)]);
    benchmark::DoNotOptimize(out);
    i++;
  }
}
BENCHMARK(BM_MatrixTimesMatrix);

void BM_MatrixTimesMatrixAffine(benchmark::State& state) {
  MATRIX4 m[kSets];
  for (int i = 0; i < kSets; i++) m[i] = Matrix(i);
  // Zeroed so that every element has a value, whichever ones the affine product writes.
  MATRIX4 out{};
  int i = 0;
  for (auto _ : state) {
    MTX_MulAffine(&out, &m[i & (kSets - 1)], &m[(i + 1) & (kSets - 1)]);
    benchmark::DoNotOptimize(out);
    i++;
  }
}
BENCHMARK(BM_MatrixTimesMatrixAffine);

void BM_TransformPoint(benchmark::State& state) {
  MATRIX4 m = Matrix(3);
  VEC3 p[kSets];
  for (int i = 0; i < kSets; i++) p[i] = Vec(i, 2);
  VEC3 out;
  int i = 0;
  for (auto _ : state) {
    MTX_TransformPoint(&out, &m, &p[i & (kSets - 1)]);
    benchmark::DoNotOptimize(out);
    i++;
  }
}
BENCHMARK(BM_TransformPoint);

// The count comes from the Arg below, 256 points a call. Items processed counts points rather than
// calls, so the rate can be set against the single transform.
void BM_TransformPointArray(benchmark::State& state) {
  MATRIX4 m = Matrix(4);
  const int n = static_cast<int>(state.range(0));
  std::vector<VEC3> src(n), dst(n);
  for (int i = 0; i < n; i++) src[i] = Vec(i, 1);
  for (auto _ : state) {
    MTX_TransformPointArray(dst.data(), &m, src.data(), n);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TransformPointArray)->Arg(256);

void BM_Slerp(benchmark::State& state) {
  QUAT q[kSets];
  for (int i = 0; i < kSets; i++) {
    VEC3 axis = V3Normalized(Vec(i, 4));
    QUAT_FromAxisAngle(&q[i], &axis, Value(i, 9) * 3.0f);
  }
  QUAT out;
  int i = 0;
  for (auto _ : state) {
    // Partners are seven sets apart, 2.59 radians of phase instead of 0.37, so the two rotations
    // are not near copies of each other. At i = 60 the partner is set 3.
    QUAT_Slerp(&out, &q[i & (kSets - 1)], &q[(i + 7) & (kSets - 1)], 0.3f);
    benchmark::DoNotOptimize(out);
    i++;
  }
}
BENCHMARK(BM_Slerp);

struct Triangle {
  VEC3 a, b, c;
};

// The closest point of a triangle, which the sweeps and sphere queries run on every candidate
// triangle of a collision mesh (the ray-against-mesh test itself belongs to the collision code).
void BM_TriangleClosestPoint(benchmark::State& state) {
  Triangle t[kSets];
  VEC3 p[kSets];
  // Corners stay within 1 of the origin on each axis while the points reach out to 2, so the
  // queries are not confined to points close to the triangle.
  for (int i = 0; i < kSets; i++) t[i] = {Vec(i, 0), Vec(i, 3), Vec(i, 6)}, p[i] = V3Scale(Vec(i, 9), 2.0f);
  VEC3 w;
  int i = 0;
  for (auto _ : state) {
    const Triangle& tri = t[i & (kSets - 1)];
    float d = GEOM_TriangleClosestBarycentric(&w, &p[i & (kSets - 1)], &tri.a, &tri.b, &tri.c);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(w);
    i++;
  }
}
BENCHMARK(BM_TriangleClosestPoint);

// The call takes no position for the capsule, so the corners count as being in its own space. The
// capsule's two sizes stay fixed and only the triangles change.
void BM_CapsuleTriangle(benchmark::State& state) {
  Triangle t[kSets];
  for (int i = 0; i < kSets; i++) t[i] = {Vec(i, 0), Vec(i, 3), Vec(i, 6)};
  VEC3 w;
  float axis = 0;
  int i = 0;
  for (auto _ : state) {
    const Triangle& tri = t[i & (kSets - 1)];
    float d = GEOM_CapsuleVsTriangleLocal(&axis, &w, &tri.a, &tri.b, &tri.c, 0.5f, 0.25f);
    benchmark::DoNotOptimize(d);
    benchmark::DoNotOptimize(axis);
    i++;
  }
}
BENCHMARK(BM_CapsuleTriangle);

void BM_RayVsScaledBox(benchmark::State& state) {
  MATRIX4 m = Matrix(5);
  // Only the rotation rows of the matrix are used; its translation is left out and the box is
  // centred on the origin.
  VEC3 r0{m.m[0], m.m[1], m.m[2]}, r1{m.m[4], m.m[5], m.m[6]}, r2{m.m[8], m.m[9], m.m[10]};
  VEC3 centre{0, 0, 0}, half{1, 2, 1};
  VEC3 o[kSets], d[kSets];
  // Each ray starts up to 5 away on each axis and aims at a point within 1 of the origin, so it
  // heads for the box. The comma matters: o[i] must be set before the direction is worked out from
  // it.
  for (int i = 0; i < kSets; i++) o[i] = V3Scale(Vec(i, 0), 5), d[i] = V3Normalized(V3Sub(Vec(i, 3), o[i]));
  float t;
  int i = 0;
  for (auto _ : state) {
    int32_t hit = GEOM_RayVsScaledObb(&t, &o[i & (kSets - 1)], &d[i & (kSets - 1)], &centre, &half, &r0, &r1, &r2,
                                      20, 1);
    benchmark::DoNotOptimize(hit);
    i++;
  }
}
BENCHMARK(BM_RayVsScaledBox);

}  // namespace
