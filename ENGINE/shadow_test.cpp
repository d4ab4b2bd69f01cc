// test-labels: light
#include "ENGINE/shadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/stub_recorder.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/light.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/matrix.h"
#include "platform/ge/ge_cmd.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gum/gum.h"

namespace {

using Words = std::vector<uint32_t>;
constexpr MATRIX4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

class ShadowTest : public testing::Test {
 protected:
  void SetUp() override {
    BOG_Info = nullptr;
    std::memset(&info_, 0, sizeof info_);
    shadowLightMix = 1.0f;
  }
  void TearDown() override {
    BOG_Info = nullptr;
    STUB_Recorder = nullptr;
  }
  void UseDirectional(const VEC3& d) {
    light_ = DirectionalLight{d, 0, 0xFFFFFF};
    info_.dirLights = &light_;
    info_.dirLightCount = 1;
    BOG_Info = &info_;
  }
  // The words a call writes into a fresh list.
  template <typename F>
  static Words Written(F f) {
    static uint32_t list[4096];
    sceGuStart(GU_CALL, list, sizeof list);
    f();
    Words w(list, static_cast<uint32_t*>(sceGuGetCursor()));
    sceGuFinish();
    return w;
  }
  BogInfo info_;
  DirectionalLight light_;
};

TEST_F(ShadowTest, LightDirectionFromTheLevelsFirstDirectionalLight) {
  struct Case {
    bool level;
    VEC3 light, expected;
  } cases[] = {
      {true, {0, 1, 0}, {0, 1, 0}},                       // straight down: only the fixed vertical part
      {true, {0, -5, 0}, {0, 1, 0}},                      // the light's own slope is not used
      {true, {3, 7, 4}, {3 / 5.0249378f, 0.5f / 5.0249378f, 4 / 5.0249378f}},
      {false, {}, {-1 / 1.118034f, 0.5f / 1.118034f, 0}},  // no directional light: (-1, 0.5, 0)
  };
  for (const Case& c : cases) {
    if (c.level) UseDirectional(c.light);
    else BOG_Info = nullptr;
    VEC3 d;
    SHADOW_GetLightDirection(&d);
    EXPECT_NEAR(d.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(d.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(d.z, c.expected.z, 1e-5f);
  }
}

VEC4 Clip(const MATRIX4& view, const MATRIX4& projection, const VEC3& p) {
  MATRIX4 m;
  MTX_Mul(&m, &view, &projection);
  VEC4 out;
  const VEC4 in{p.x, p.y, p.z, 1};
  MTX_TransformVec4(&out, &m, &in);
  return out;
}

TEST_F(ShadowTest, ProjectionLooksDownOnTheTargetFromAbove) {
  const VEC3 target{2, 1, -3};
  const Words w = Written([&] { SHADOW_SetupProjection(&target, 1.0f); });
  VEC3 eye, at;
  SHADOW_GetEye(&eye);
  SHADOW_GetTarget(&at);
  EXPECT_FLOAT_EQ(eye.x, 2.0f);
  EXPECT_FLOAT_EQ(eye.y, 3.7f);
  EXPECT_FLOAT_EQ(eye.z, -3.0f);
  EXPECT_EQ(at.y, 1.0f);
  EXPECT_EQ(SHADOW_GetViewMatrix(), &shadowView);
  // The view volume is +-1.1 around the target on both horizontal axes.
  struct Case {
    VEC3 offset;
    float x, y;
  } cases[] = {{{0, 0, 0}, 0, 0}, {{1.1f, 0, 0}, 1, 0}, {{-1.1f, 0, 0}, 1, 0}, {{0, 0, 1.1f}, 0, 1}, {{0, 0, -1.1f}, 0, 1}};
  for (const Case& c : cases) {
    const VEC4 clip = Clip(shadowView, shadowProjection, V3Add(target, c.offset));
    EXPECT_NEAR(std::fabs(clip.x / clip.w), c.x, 1e-5f) << c.offset.x << " " << c.offset.z;
    EXPECT_NEAR(std::fabs(clip.y / clip.w), c.y, 1e-5f) << c.offset.x << " " << c.offset.z;
  }
  // Both matrices went to the GE, and the stacks hold them.
  EXPECT_NE(std::find(w.begin(), w.end(), ge::Word(ge::CMD_PROJ_SEL, 0)), w.end());
  EXPECT_NE(std::find(w.begin(), w.end(), ge::Word(ge::CMD_VIEW_SEL, 0)), w.end());
  float top[16];
  sceGumMatrixMode(GU_VIEW);
  sceGumStoreMatrix(top);
  EXPECT_EQ(std::memcmp(top, shadowView.m, sizeof top), 0);
  sceGumMatrixMode(GU_MODEL);
}

TEST_F(ShadowTest, SpheresAgainstTheLightsViewVolume) {
  const VEC3 target{0, 0, 0};
  SHADOW_SetupProjection(&target, 1.0f);
  struct Case {
    VEC4 sphere;
    int32_t in;
  } cases[] = {
      {{0, 0, 0, 0.5f}, 1},     {{1.5f, 0, 0, 0.5f}, 1},  {{1.7f, 0, 0, 0.5f}, 0},  // 0.4 and 0.6 outside the side
      {{0, 0, -1.5f, 0.5f}, 1}, {{0, 0, -1.7f, 0.5f}, 0},                           // the far side on z
      {{0, 3.0f, 0, 0.5f}, 1},  {{0, 3.2f, 0, 0.5f}, 0},                            // the near plane, 0.1 below the eye
      {{0, -900, 0, 0.5f}, 1},                                                     // far below, within 1000
  };
  for (const Case& c : cases)
    EXPECT_EQ(SHADOW_SphereInLightView(&c.sphere), c.in) << c.sphere.x << " " << c.sphere.y << " " << c.sphere.z;
  for (const VEC4& p : shadowPlanes) EXPECT_NEAR(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f, 1e-5f) << "normalised";
}

TEST_F(ShadowTest, PlanesAreRebuiltOnceAfterEachSetUp) {
  const VEC3 target{0, 0, 0};
  const VEC4 atTarget{0, 0, 0, 0.5f};
  SHADOW_SetupProjection(&target, 1.0f);
  EXPECT_EQ(shadowPlanesStale, 1);
  EXPECT_EQ(SHADOW_SphereInLightView(&atTarget), 1);
  EXPECT_EQ(shadowPlanesStale, 0);
  // The light view moves without a set-up: the second test still uses the planes of the first.
  shadowView.m[12] += 100.0f;
  EXPECT_EQ(SHADOW_SphereInLightView(&atTarget), 1);
  SHADOW_BuildLightFrustum();
  EXPECT_EQ(SHADOW_SphereInLightView(&atTarget), 1) << "nothing to rebuild";
  shadowPlanesStale = 1;
  EXPECT_EQ(SHADOW_SphereInLightView(&atTarget), 0);
}

TEST_F(ShadowTest, ReceiverStateAndItsTextureMatrix) {
  const VEC3 target{1, 0, 2};
  SHADOW_SetupProjection(&target, 1.0f);
  const MATRIX4 model = {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 3, 0, 1, 1}};
  const Words w = Written([&] { SHADOW_SetupReceiverPass(&model); });
  auto has = [&](const Words& part) { return std::search(w.begin(), w.end(), part.begin(), part.end()) != w.end(); };
  struct Case {
    const char* name;
    Words words;
  } cases[] = {
      {"depth test equal", Written([] { sceGuDepthFunc(GU_EQUAL); })},
      {"blend: fixed 0, one minus source colour",
       Written([] { sceGuBlendFunc(GU_ADD, GU_FIX, GU_ONE_MINUS_SRC_COLOR, 0, 0); })},
      {"stencil always 0 0, keep keep replace",
       Written([] { sceGuStencilFunc(GU_ALWAYS, 0, 0), sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE); })},
      {"alpha test off, greater than 15", Written([] { sceGuDisable(GU_ALPHA_TEST), sceGuAlphaFunc(GU_GREATER, 15, 255); })},
      {"clamped projection mapping from the position",
       Written([] { sceGuTexWrap(GU_CLAMP, GU_CLAMP), sceGuTexMapMode(GU_TEXTURE_MATRIX, 0, 0), sceGuTexProjMapMode(GU_POSITION); })},
      {"spot light attenuation", Written([] { sceGuLightAtt(0, 0.01f, 0.01f, 0.05f); })},
      {"spot light colour", Written([] { sceGuLightColor(0, GU_DIFFUSE, 0x7F7F7F7F); })},
      {"spot light at the eye", Written([] {
         const float eye[3] = {1, 2.7f, 2};
         sceGuLight(0, GU_SPOTLIGHT, GU_AMBIENT_AND_DIFFUSE, eye);
       })},
      {"light 0 alone", Written([] {
         sceGuEnable(GU_LIGHTING), sceGuAmbient(0xFF000000), sceGuModelColor(0xFF000000, ~0u, ~0u, ~0u);
         sceGuEnable(GU_LIGHT0), sceGuDisable(GU_LIGHT1), sceGuDisable(GU_LIGHT2), sceGuDisable(GU_LIGHT3);
       })},
  };
  for (const Case& c : cases) EXPECT_TRUE(has(c.words)) << c.name;

  // The texture matrix maps a point p as p x model x light view x perspective, then into [0, 1].
  auto at = std::find(w.begin(), w.end(), ge::Word(ge::CMD_TEXMTX_SEL, 0));
  ASSERT_NE(at, w.end());
  float sent[12];
  for (int i = 0; i < 12; ++i) {
    uint32_t bits = (at[1 + i] & 0xFFFFFF) << 8;
    std::memcpy(&sent[i], &bits, 4);
  }
  const VEC3 probes[] = {{0, 0, 0}, {0.3f, 0, 0.2f}, {-0.5f, 0.1f, 0.4f}};
  for (const VEC3& p : probes) {
    VEC3 world;
    MTX_TransformPoint(&world, &model, &p);
    const VEC4 view4 = Clip(shadowView, kIdentity, world);
    const float f = 1.0f / std::tan(0.785f / 2.0f);
    const float u = 0.5f * (f * view4.x) / -view4.z + 0.5f, v = -0.5f * (f * view4.y) / -view4.z + 0.5f;
    const float s = p.x * sent[0] + p.y * sent[3] + p.z * sent[6] + sent[9];
    const float t = p.x * sent[1] + p.y * sent[4] + p.z * sent[7] + sent[10];
    const float q = p.x * sent[2] + p.y * sent[5] + p.z * sent[8] + sent[11];
    EXPECT_NEAR(s / q, u, 1e-3f) << p.x << " " << p.z;
    EXPECT_NEAR(t / q, v, 1e-3f) << p.x << " " << p.z;
  }
}

// The top-left corners of the four-vertex strips a list draws, read from their vertex data
// (texture coordinates, colour, then the position of the 2-D sprite vertices).
std::vector<std::pair<int32_t, int32_t>> StripCorners(const std::vector<uint32_t>& w) {
  std::vector<std::pair<int32_t, int32_t>> out;
  uint32_t base = 0, vaddr = 0;
  for (uint32_t word : w) {
    const uint32_t cmd = word >> 24;
    if (cmd == 0x10) base = (word & 0x0F0000u) << 8;
    if (cmd == 0x01) vaddr = base | (word & 0xFFFFFFu);
    if (cmd == 0x04 && ((word >> 16) & 7) == 4 && (word & 0xFFFF) == 4) {
      int16_t xy[2];
      std::memcpy(xy, reinterpret_cast<const uint8_t*>(uintptr_t(vaddr)) + 8, 4);
      out.push_back({xy[0], xy[1]});
    }
  }
  return out;
}

TEST_F(ShadowTest, BlurDrawsTheTargetOntoItselfFourTimesShifted) {
  VRAM_Target target{0x160000, 0, 64, 64, 64, 0};
  const Words w = Written([&] { SHADOW_BlurTarget(&target); });
  EXPECT_EQ(StripCorners(w), (std::vector<std::pair<int32_t, int32_t>>{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}));
  const Words blend = Written([] { sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0); });
  EXPECT_NE(std::search(w.begin(), w.end(), blend.begin(), blend.end()), w.end());
  const Words drawInto = Written([&] { sceGuDrawBufferList(0, 0x160000, 64); });
  EXPECT_NE(std::search(w.begin(), w.end(), drawInto.begin(), drawInto.end()), w.end()) << "into itself, not cleared";
}

// The GE draws a receiver quad twice: plainly, then after the receiver set-up with a 64 x 64
// shadow picture that is bright in its middle square. Only the pixels under the bright square
// darken.
TEST_F(ShadowTest, ReceiverQuadDarkensWhereThePictureIsBright) {
  getest::Scene s;
  s.Begin(0xFF000000u);
  const VEC3 target{0, 0, 0};
  SHADOW_SetupProjection(&target, 1.0f);
  // The screen: looking straight down from above, 50 pixels per unit.
  sceGumMatrixMode(GU_PROJECTION);
  sceGumLoadIdentity();
  sceGumOrtho(-4.8f, 4.8f, -2.72f, 2.72f, 0.1f, 100.0f);
  sceGumMatrixMode(GU_VIEW);
  sceGumLoadIdentity();
  const float eye[3] = {0, 10, 0}, centre[3] = {0, 0, 0}, up[3] = {0, 0, -1};
  sceGumLookAt(eye, centre, up);
  sceGumMatrixMode(GU_MODEL);
  sceGumLoadIdentity();
  sceGumUpdateMatrix();

  VRAM_SmallTarget = VRAM_Target{0x160000, 0, 64, 64, 64, 0};
  auto* picture = static_cast<uint16_t*>(plat::Ptr(plat::kVramBase + 0x160000));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) picture[y * 64 + x] = (x >= 16 && x < 48 && y >= 16 && y < 48) ? 0xFFFF : 0;

  struct NV {
    float nx, ny, nz, x, y, z;
  };
  NV* quad = s.Alloc<NV>(4);
  quad[0] = {0, 1, 0, -1.2f, 0, -1.2f};
  quad[1] = {0, 1, 0, 1.2f, 0, -1.2f};
  quad[2] = {0, 1, 0, -1.2f, 0, 1.2f};
  quad[3] = {0, 1, 0, 1.2f, 0, 1.2f};
  sceGuDisable(GU_CULL_FACE);
  sceGuDisable(GU_TEXTURE_2D);
  sceGuDisable(GU_LIGHTING);
  sceGuDisable(GU_BLEND);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuDepthFunc(GU_GEQUAL);
  sceGuDepthMask(0);
  sceGuColor(0xFFFFFFFFu);
  sceGuDrawArray(GU_TRIANGLE_STRIP, GU_NORMAL_32BITF | GU_VERTEX_32BITF, 4, nullptr, quad);
  SHADOW_SetupReceiverPass(&kIdentity);
  sceGuDrawArray(GU_TRIANGLE_STRIP, GU_NORMAL_32BITF | GU_VERTEX_32BITF, 4, nullptr, quad);
  s.Run();
  EXPECT_TRUE(getest::Reports().empty()) << getest::Reports()[0];

  // Bright square: texels 16 to 48 of 64, +-0.56 units on the ground; clear margins either side.
  // The spot light, lit at the quad's corners, gives the picture three quarters of its brightness.
  int dark = 0, lit = 0, wrong = 0;
  for (int py = 136 - 58; py <= 136 + 58; py += 3)
    for (int px = 240 - 58; px <= 240 + 58; px += 3) {
      const float x = std::fabs((px - 240) / 50.0f), z = std::fabs((py - 136) / 50.0f);
      const uint32_t p = getest::Scene::Pixel(px, py) & 0xFFFFFF;
      const uint32_t brightest = std::max({p & 0xFF, (p >> 8) & 0xFF, p >> 16});
      if (std::max(x, z) < 0.48f) {
        ++dark;
        wrong += brightest > 0x48;
      } else if (std::max(x, z) > 0.66f) {
        ++lit;
        wrong += p != 0xFFFFFF;
      }
    }
  EXPECT_GT(dark, 100);
  EXPECT_GT(lit, 100);
  EXPECT_EQ(wrong, 0) << std::hex << getest::Scene::Pixel(240, 136);
  EXPECT_NEAR(int(getest::Scene::Pixel(240, 136) & 0xFF), 255 * (1 - 0.766), 2) << "the lit picture's darkening";
  EXPECT_EQ(getest::Scene::Pixel(240 + 100, 136) & 0xFFFFFF, 0u) << "outside the quad";
}

}  // namespace
