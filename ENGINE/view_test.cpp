// test-labels: view
#include "ENGINE/view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge_cmd.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace {

using namespace ge;

class ViewTest : public testing::Test {
 protected:
  void SetUp() override { savedProjection_ = *VIEW_GetProjectionMatrix(); }
  // Back to the boot view and projection.
  void TearDown() override {
    VIEW_SetCamera(&kCameraOfIdentityView);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 1.0f, 10000.0f);
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);
  }
  // The camera whose view is the identity: x to the left, z backwards.
  static constexpr MATRIX4 kCameraOfIdentityView = {{-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};
  MATRIX4 savedProjection_;
};

VEC3 Apply(const MATRIX4& m, const VEC3& p) {
  VEC4 v;
  const VEC4 in{p.x, p.y, p.z, 1.0f};
  MTX_TransformVec4(&v, &m, &in);
  return VEC3{v.x, v.y, v.z};
}

// A turned, tilted and moved camera.
MATRIX4 TestCamera() {
  const float a = 0.7f, b = -0.3f;
  // Yaw a, then pitch b, as rows: right, up, forward; position.
  const VEC3 f{std::sin(a) * std::cos(b), -std::sin(b), std::cos(a) * std::cos(b)};
  const VEC3 r = V3Normalized(V3Cross(VEC3{0, 1, 0}, f));
  const VEC3 u = V3Cross(f, r);
  return MATRIX4{{r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, 3.0f, 2.0f, -5.0f, 1}};
}

TEST_F(ViewTest, ViewMatrixOfACameraMapsPointsIntoItsAxes) {
  const MATRIX4 cam = TestCamera();
  MATRIX4 view;
  VIEW_MatrixFromCamera(&view, &cam);
  const VEC3 pos{cam.m[12], cam.m[13], cam.m[14]};
  const VEC3 r0{cam.m[0], cam.m[1], cam.m[2]}, r1{cam.m[4], cam.m[5], cam.m[6]}, r2{cam.m[8], cam.m[9], cam.m[10]};
  for (const VEC3& p : {VEC3{0, 0, 0}, VEC3{3, 2, -5}, VEC3{10, -4, 7}, VEC3{-2.5f, 8, 1}}) {
    const VEC3 d = V3Sub(p, pos);
    const VEC3 got = Apply(view, p);
    EXPECT_NEAR(got.x, -V3Dot(d, r0), 1e-4f);
    EXPECT_NEAR(got.y, V3Dot(d, r1), 1e-4f);
    EXPECT_NEAR(got.z, -V3Dot(d, r2), 1e-4f);
  }
  EXPECT_EQ(view.m[3], 0.0f);
  EXPECT_EQ(view.m[15], 1.0f);
  VIEW_SetCamera(&cam);
  EXPECT_EQ(std::memcmp(VIEW_GetViewMatrix(), &view, sizeof view), 0);
}

TEST_F(ViewTest, ProjectionEntriesAndAngles) {
  MATRIX4 p;
  VIEW_SetProjection(&p, 2.0f, 3.0f, 1.0f, 101.0f);
  for (int i = 0; i < 16; ++i) {
    const float expected = i == 0 ? 2.0f : i == 5 ? 3.0f : i == 10 ? -1.02f : i == 11 ? -1.0f : i == 14 ? -2.02f : 0.0f;
    EXPECT_FLOAT_EQ(p.m[i], expected) << "entry " << i;
  }
  VIEW_BuildPerspective(&p, 1.2f, 0.8f, 0.5f, 200.0f);
  EXPECT_FLOAT_EQ(p.m[0], 1.0f / std::tan(0.6f));
  EXPECT_FLOAT_EQ(p.m[5], 1.0f / std::tan(0.4f));
  EXPECT_NEAR(VIEW_HorizontalFov(0.9498082f), 1.4737f, 1e-4f);
  // The boot projection: the vertical angle 0.9498082 on the 480 x 272 screen, near 1, far 10000.
  const float f = 1.0f / std::tan(0.9498082f / 2.0f);
  EXPECT_FLOAT_EQ(savedProjection_.m[5], f);
  EXPECT_FLOAT_EQ(savedProjection_.m[0], f / 1.764706f);
  EXPECT_FLOAT_EQ(savedProjection_.m[14], 2.0f * 10000.0f / (1.0f - 10000.0f));
}

// The selection words of the matrices one upload sends.
std::vector<uint32_t> Uploaded() {
  static uint32_t list[1024];
  sceGuStart(GU_CALL, list, sizeof list);
  VIEW_UploadMatrices();
  std::vector<uint32_t> sent;
  for (auto* w = list; w < static_cast<uint32_t*>(sceGuGetCursor()); ++w) {
    const uint32_t cmd = *w >> 24;
    if (cmd == CMD_PROJ_SEL || cmd == CMD_VIEW_SEL || cmd == CMD_WORLD_SEL || cmd == CMD_TEXMTX_SEL) sent.push_back(cmd);
  }
  sceGuFinish();
  return sent;
}

TEST_F(ViewTest, UploadSendsAllFourStacksThenOnlyTheChangedOnes) {
  sceGumForceUpdate();
  EXPECT_EQ(Uploaded(), (std::vector<uint32_t>{CMD_PROJ_SEL, CMD_VIEW_SEL, CMD_WORLD_SEL, CMD_TEXMTX_SEL}));
  EXPECT_EQ(Uploaded(), std::vector<uint32_t>{}) << "nothing changed";
  const MATRIX4 cam = TestCamera();
  VIEW_SetCamera(&cam);
  sceGumMatrixMode(GU_MODEL);
  const float scale[3] = {2, 2, 2};
  sceGumScale(scale);
  EXPECT_EQ(Uploaded(), (std::vector<uint32_t>{CMD_VIEW_SEL, CMD_WORLD_SEL}));
  VIEW_SetPerspective(1.0f, 0.8f, 1.0f, 500.0f);
  VIEW_LoadMatrices();  // loads without sending
  EXPECT_EQ(Uploaded(), (std::vector<uint32_t>{CMD_PROJ_SEL}));
}

// Column j of a matrix as a plane.
VEC4 Column(const MATRIX4& m, int j) { return VEC4{m.m[j], m.m[4 + j], m.m[8 + j], m.m[12 + j]}; }

TEST_F(ViewTest, FrustumPlanesAreTheScaledColumnsOfTheViewProjection) {
  const MATRIX4 cam = TestCamera();
  MATRIX4 view, projection, vp;
  VIEW_MatrixFromCamera(&view, &cam);
  VIEW_BuildPerspective(&projection, 1.4f, 0.9f, 1.0f, 300.0f);
  FRUSTUM f;
  const float last = VIEW_BuildFrustum(nullptr, &view, &projection, &f);
  MTX_Mul(&vp, &view, &projection);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(VIEW_GetViewProjection()->m[i], vp.m[i], 1e-4f) << "kept, entry " << i;
  struct Case {
    int plane;
    float a, s;
    int column;
  } cases[] = {
      {0, 8.333333f, 1, 0},   {1, 8.333333f, -1, 0},  {2, 14.705882f, 1, 1}, {3, 14.705882f, -1, 1},
      {4, 20, 1, 2},          {5, 1, -1, 2},          {6, 1, 1, 0},          {7, 1, -1, 0},
      {8, 1, 1, 1},           {9, 1, -1, 1},          {10, 1, 1, 2},         {11, 1, -1, 2},
      {12, 4.266667f, 1, 0},  {13, 4.266667f, -1, 0}, {14, 7.529412f, 1, 1}, {15, 7.529412f, -1, 1},
  };
  const VEC4 c3 = Column(vp, 3);
  float len = 0;
  for (const Case& c : cases) {
    const VEC4 cj = Column(vp, c.column);
    VEC4 e{c.a * c3.x + c.s * cj.x, c.a * c3.y + c.s * cj.y, c.a * c3.z + c.s * cj.z, c.a * c3.w + c.s * cj.w};
    len = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    const VEC4& got = f.plane[c.plane];
    EXPECT_NEAR(got.x, e.x / len, 1e-4f) << "plane " << c.plane;
    EXPECT_NEAR(got.y, e.y / len, 1e-4f) << "plane " << c.plane;
    EXPECT_NEAR(got.z, e.z / len, 1e-4f) << "plane " << c.plane;
    EXPECT_NEAR(got.w, e.w / len, 1e-3f * std::fabs(e.w / len) + 1e-4f) << "plane " << c.plane;
  }
  EXPECT_NEAR(last, len, 1e-3f * len) << "the result is the last plane's length, plane 15";
}

TEST_F(ViewTest, ShortNormalsAreLeftAsTheyAre) {
  // Columns: x has a normal of length 0.00005, y one of 0.0002, w none at all.
  MATRIX4 m{};
  m.m[0] = 0.00005f, m.m[12] = 2.0f;  // column 0
  m.m[1] = 0.0002f, m.m[13] = 1.0f;   // column 1
  m.m[10] = 1.0f;                     // column 2
  m.m[15] = 1.0f;                     // column 3
  const MATRIX4 identity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  FRUSTUM f;
  VIEW_BuildFrustum(nullptr, &identity, &m, &f);
  EXPECT_FLOAT_EQ(f.plane[6].x, 0.00005f);
  EXPECT_FLOAT_EQ(f.plane[6].w, 3.0f);
  EXPECT_FLOAT_EQ(f.plane[0].w, 8.333333f + 2.0f);
  EXPECT_FLOAT_EQ(f.plane[8].x, 1.0f);
  EXPECT_FLOAT_EQ(f.plane[8].w, 2.0f / 0.0002f);
}

// A hand-made record: view left plane x > -5, wide guard left x > -40, the rest far away.
FRUSTUM LeftPlanes() {
  FRUSTUM f;
  for (VEC4& p : f.plane) p = VEC4{0, 0, 0, 1e6f};
  f.plane[6] = VEC4{1, 0, 0, 5};
  f.plane[0] = VEC4{1, 0, 0, 40};
  f.plane[9] = VEC4{0, -1, 0, 20};  // top: y < 20
  f.plane[11] = VEC4{0, 0, 1, 50};  // far: z > -50, not used by the tests
  return f;
}

TEST_F(ViewTest, SphereClassesAgainstTheViewPlanes) {
  const FRUSTUM f = LeftPlanes();
  FRUSTUM_SetCurrent(&f);
  struct Case {
    VEC4 sphere;
    int32_t visible, cls, guard;
  } cases[] = {
      {{0, 0, 0, 1}, 1, 2, 2},      // inside
      {{-100, 0, 0, 1}, 0, 0, 0},   // beyond the left plane
      {{-7, 0, 0, 2}, 1, 2, 2},     // touching the left plane from outside: neither outside nor crossing
      {{-5, 0, 0, 1}, 1, 1, 1},     // crossing, within the wide guard band
      {{-5, 0, 0, 40}, 1, 1, 3},    // crossing and reaching past the guard band
      {{-5, 30, 0, 1}, 0, 1, 0},    // crossing the left plane, wholly above the top one
      {{0, 0, -500, 1}, 1, 2, 2},   // beyond the far plane: the far plane is not tested
      {{0, 20, 0, 1}, 1, 1, 1},     // centre on the top plane
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FRUSTUM_SphereVisible(&c.sphere), c.visible) << c.sphere.x << " " << c.sphere.y << " " << c.sphere.w;
    EXPECT_EQ(FRUSTUM_SphereClass(&c.sphere), c.cls) << c.sphere.x << " " << c.sphere.y << " " << c.sphere.w;
    EXPECT_EQ(FRUSTUM_SphereClassGuard(&c.sphere), c.guard) << c.sphere.x << " " << c.sphere.y << " " << c.sphere.w;
  }
  FRUSTUM_SetCurrent(nullptr);
  EXPECT_EQ(FRUSTUM_GetCurrent(), FRUSTUM_GetDefault());
}

TEST_F(ViewTest, BoxClassesByTheirFarAndNearCorners) {
  FRUSTUM f = LeftPlanes();
  f.plane[7] = VEC4{0.6f, -0.8f, 0, 1};  // a slanted plane: its far corner is (max x, min y)
  FRUSTUM_SetCurrent(&f);
  struct Case {
    VEC3 min, max;
    int32_t cls;
  } cases[] = {
      {{0, -2, 0}, {1, -1, 1}, 2},       // inside every plane
      {{-9, 0, 0}, {-6, 1, 1}, 0},       // wholly left of x = -5
      {{-6, -3, 0}, {-4, -2, 1}, 1},     // crossing the left plane only
      {{-2, 0, 0}, {-1, 1, 0}, 1},       // the slanted plane: far corner inside, near corner outside
      {{-41, -3, 0}, {-4, -2, 1}, 3},    // crossing, and past the wide guard plane
      {{-4, 3, 0}, {-3, 4, 0}, 0},       // the slanted plane's far corner outside
  };
  for (const Case& c : cases)
    EXPECT_EQ(FRUSTUM_BoxClassMinMax(c.min.x, c.min.y, c.min.z, c.max.x, c.max.y, c.max.z), c.cls)
        << c.min.x << "," << c.min.y << " .. " << c.max.x << "," << c.max.y;
}

// Builds an object's frustum with its matrix as the model matrix: spheres in the object's space
// class as their world images class against the world frustum.
TEST_F(ViewTest, ObjectSpaceFrustumClassesAsTheWorldFrustum) {
  srand(7);
  auto rnd = [](float lo, float hi) { return lo + (hi - lo) * float(rand()) / float(RAND_MAX); };
  const MATRIX4 cam = TestCamera();
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(0.95f), 0.95f, 1.0f, 400.0f);
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM world = *FRUSTUM_GetDefault();
  int compared = 0, counts[4] = {};
  for (int k = 0; k < 20; ++k) {
    // A rotation about a random axis and a translation.
    const VEC3 axis = V3Normalized(VEC3{rnd(-1, 1), rnd(-1, 1), rnd(-1, 1)});
    const float angle = rnd(-3, 3), c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    const MATRIX4 model = {{t * axis.x * axis.x + c, t * axis.x * axis.y + s * axis.z, t * axis.x * axis.z - s * axis.y, 0,
                            t * axis.x * axis.y - s * axis.z, t * axis.y * axis.y + c, t * axis.y * axis.z + s * axis.x, 0,
                            t * axis.x * axis.z + s * axis.y, t * axis.y * axis.z - s * axis.x, t * axis.z * axis.z + c, 0,
                            rnd(-30, 30), rnd(-10, 10), rnd(-30, 30), 1}};
    FRUSTUM object;
    VIEW_BuildFrustum(&model, nullptr, nullptr, &object);
    for (int i = 0; i < 200; ++i) {
      const VEC4 local{rnd(-60, 60), rnd(-60, 60), rnd(-60, 60), rnd(0.1f, 20)};
      const VEC3 w = Apply(model, VEC3{local.x, local.y, local.z});
      const VEC4 sphere{w.x, w.y, w.z, local.w};
      // Leave out spheres within rounding of a plane.
      bool close = false;
      for (const VEC4& p : world.plane) {
        const float v = p.x * w.x + p.y * w.y + p.z * w.z + p.w;
        close = close || std::fabs(std::fabs(v) - local.w) < 1e-2f;
      }
      if (close) continue;
      FRUSTUM_SetCurrent(&world);
      const int32_t expected = FRUSTUM_SphereClassGuard(&sphere);
      FRUSTUM_SetCurrent(&object);
      EXPECT_EQ(FRUSTUM_SphereClassGuard(&local), expected) << "object " << k << " sphere " << i;
      ++compared;
      ++counts[expected];
    }
  }
  EXPECT_GT(compared, 3000);
  for (int cls = 0; cls < 4; ++cls) EXPECT_GT(counts[cls], 0) << "class " << cls << " is met";
}

TEST(OcclusionDebug, KeepsThePathAndItsFolder) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase + 0x800000u), 0x10000);
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"disc0:/PSP_GAME/USRDIR/LEVELS/demo.occl.samp", "disc0:/PSP_GAME/USRDIR/LEVELS"},
      {"host0:c:\\levels\\x/demo.samp", "host0:c:\\levels\\x"},
      {"demo.occl.samp", ""},
  };
  for (const Case& c : cases) {
    OCCL_SetDebugPath(c.path);
    EXPECT_STREQ(OCCL_GetDebugPath(), c.path);
    EXPECT_STREQ(OCCL_GetDebugFolder(), c.folder);
  }
}

}  // namespace
