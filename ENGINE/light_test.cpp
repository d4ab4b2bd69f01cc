// test-labels: light
#include "ENGINE/light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/material.h"
#include "SHARED/maths.h"
#include "SHARED/BOG/bog.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gum/gum.h"

namespace {

using Words = std::vector<uint32_t>;

uint32_t W(uint32_t cmd, uint32_t arg) { return (cmd << 24) | (arg & 0xFFFFFF); }
uint32_t F(uint32_t cmd, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return (cmd << 24) | (bits >> 8);
}
// The six words of directional light n.
Words Dir(uint32_t n, float x, float y, float z, uint32_t colour) {
  return {W(0x5F + n, 0), F(0x63 + 3 * n, x), F(0x64 + 3 * n, y), F(0x65 + 3 * n, z), W(0x90 + 3 * n, colour),
          W(0x18 + n, 1)};
}
Words Cat(std::initializer_list<Words> parts) {
  Words out;
  for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::string Hex(const Words& w) {
  std::string s;
  char b[12];
  for (uint32_t x : w) std::snprintf(b, sizeof b, "%08X ", x), s += b;
  return s;
}

constexpr uint32_t kAmbient = 0x80102030u;
// Ambient colour and alpha, material ambient and alpha.
const Words kHeader = {W(0x5C, 0x102030), W(0x5D, 0x80), W(0x55, 0x7F7F7F), W(0x58, 0xFF)};
const Words kLightMode = {W(0x5E, 0)};
const Words kLightingOn = {W(0x17, 1)};
Words Off(uint32_t from, uint32_t to) {
  Words w;
  for (uint32_t n = from; n < to; ++n) w.push_back(W(0x18 + n, 0));
  return w;
}

class LightTest : public testing::Test {
 protected:
  void SetUp() override {
    LIGHT_ClearDynamic();
    LIGHT_SetAmbient(kAmbient);
    LIGHT_SetTransform(nullptr);
    std::memset(&info_, 0, sizeof info_);
    BOG_Info = nullptr;
  }
  void TearDown() override {
    LIGHT_ClearDynamic();
    BOG_Info = nullptr;
    LIGHT_SetAmbient(0xFF7F7F7Fu);
  }
  void UseLevel() {
    info_.dirLights = dirs_;
    info_.dirLightCount = 3;
    info_.pointLights = points_;
    info_.pointLightCount = 5;
    BOG_Info = &info_;
  }
  Words Block(int32_t mode, uint32_t count, const BakedLight* baked) {
    uint32_t* end = LIGHT_WriteBlock(out_, &at_, mode, count, baked, 3, dirs_, 5, points_);
    return Words(out_, end);
  }
  VEC3 at_{0, 0, 0};
  // Three directional lights; five point lights 3 away on the axes, strengths radius / 6.2, all
  // above 1 so that their colours stay whole.
  DirectionalLight dirs_[3] = {{{0, 1, 0}, 0, 0x000011}, {{1, 0, 0}, 0, 0x000022}, {{0, 0, 1}, 0, 0x000033}};
  PointLight points_[5] = {{{3, 0, 0}, 0, 0x300000, 30}, {{-3, 0, 0}, 0, 0x100000, 10}, {{0, 3, 0}, 0, 0x500000, 50},
                           {{0, -3, 0}, 0, 0x200000, 20}, {{0, 0, 3}, 0, 0x400000, 40}};
  BogInfo info_;
  uint32_t out_[256];
};

TEST_F(LightTest, BlocksOfEachModeAreTheirWordSequences) {
  const float e = 3.1f;  // |d| + 0.1 of a light 3 away
  const VEC3 far{100, 0, 0}, near{2, 0, 0}, above{0, 50, 0}, front{0, 0, 3};
  const BakedLight baked[2] = {{127, 0, 0, 0, 0x0000FF}, {0, -127, 0, 0, 0x00FF00}};
  const float u = 127 * 0.007874016f;
  struct Case {
    const char* name;
    int32_t mode;
    uint32_t count;
    std::vector<std::pair<VEC3, float>> dynamic;  // position, radius; colour 0x808080
    Words expected;
  } cases[] = {
      {"mode 5: ambient only", 5, 0, {{near, 1}}, Cat({kHeader, kLightingOn, Off(0, 4)})},
      {"mode 0 without dynamic lights", 0, 0, {}, Cat({kHeader, kLightingOn, Off(0, 4)})},
      {"mode 0: the one dynamic light in range is light 0",
       0,
       0,
       {{far, 1}, {near, 1}, {above, 2}},
       Cat({kHeader,
            {W(0x5F, 0x100), F(0x63, 2), F(0x64, 0), F(0x65, 0), F(0x7B, 0), F(0x7C, 2), F(0x7D, 0), W(0x90, 0x808080),
             W(0x18, 1)},
            Off(1, 4), kLightingOn})},
      {"mode 1: baked lights, then a dynamic light as a directional one",
       1,
       2,
       {{front, 2}},
       Cat({kLightMode, kHeader, Dir(0, -u, -0.0f, -0.0f, 0x0000FF), Dir(1, -0.0f, u, -0.0f, 0x00FF00),
            Dir(2, 0, 0, 3 / e, 0x292929),  // strength 1 / 3.1: 128 x 0.3226 = 41
            Off(3, 4), kLightingOn})},
      {"mode 2: two directional lights, then the two strongest point lights",
       2,
       0,
       {},
       Cat({kLightMode, kHeader, Dir(0, 0, 1, 0, 0x11), Dir(1, 1, 0, 0, 0x22), Dir(2, 0, 3 / e, 0, 0x500000),
            Dir(3, 0, 0, 3 / e, 0x400000), kLightingOn})},
      {"mode 2 from the second free light",
       2,
       2,
       {},
       Cat({kLightMode, kHeader, Dir(2, 0, 1, 0, 0x11), Dir(3, 1, 0, 0, 0x22), kLightingOn})},
      {"mode 3: four of five point lights, the weakest left out",
       3,
       0,
       {},
       Cat({kLightMode, kHeader, Dir(0, 0, 3 / e, 0, 0x500000), Dir(1, 0, 0, 3 / e, 0x400000),
            Dir(2, 3 / e, 0, 0, 0x300000), Dir(3, 0, -3 / e, 0, 0x200000), kLightingOn})},
      {"mode 8: three lights, light 3 off",
       8,
       0,
       {{near, 100}},  // a dynamic light is no candidate of mode 6
       Cat({kLightMode, kHeader, Dir(0, 0, 1, 0, 0x11), Dir(1, 1, 0, 0, 0x22), Dir(2, 0, 3 / e, 0, 0x500000),
            Off(3, 4), kLightingOn})},
  };
  for (const Case& c : cases) {
    LIGHT_ClearDynamic();
    for (auto& [p, r] : c.dynamic) LIGHT_AddDynamic(&p, 0x808080, r);
    const Words got = Block(c.mode, c.count, baked);
    EXPECT_EQ(got, c.expected) << c.name << "\n got  " << Hex(got) << "\n want " << Hex(c.expected);
  }
}

// No light at or above the GE's four is written, whatever the counts: a fifth light would land on
// other registers (0x18 + 4 is the clip-plane switch, 0x5F + 4 light 0's x).
TEST_F(LightTest, NoLightPastTheBudget) {
  BakedLight baked[6];
  for (int i = 0; i < 6; ++i) baked[i] = BakedLight{int8_t(10 * i), 100, 0, 0, 0xFFFFFFu};
  DirectionalLight many[6];
  for (DirectionalLight& d : many) d = {{0, 1, 0}, 0, 0xFFFFFF};
  const VEC3 near{1, 0, 0};
  LIGHT_AddDynamic(&near, 0xFFFFFF, 10);
  // Light 4's switch and colour would be 0x1C and 0x9C; at most four light types are written.
  auto lightNumbers = [](const Words& w) {
    int types = 0;
    for (uint32_t x : w) {
      const uint32_t cmd = x >> 24;
      if (cmd == 0x18 + 4 || cmd == 0x90 + 12) return false;
      types += cmd >= 0x5F && cmd < 0x5F + 4;
    }
    return types <= 4;
  };
  for (int32_t mode : {0, 1, 2, 8}) {
    uint32_t* end = LIGHT_WriteBlock(out_, &at_, mode, 6, baked, 6, many, 5, points_);
    const Words w(out_, end);
    EXPECT_TRUE(lightNumbers(w)) << "mode " << mode << ": " << Hex(w);
    EXPECT_EQ(w.back(), W(0x17, 1)) << "mode " << mode;
  }
  uint32_t written = 0;
  uint32_t* end = LIGHT_WriteLevelAndNear(out_, &written, &at_, 4, many, 6, points_, 5);
  EXPECT_EQ(written, 4u);
  EXPECT_EQ(end - out_, 4 * 6);
  EXPECT_TRUE(lightNumbers(Words(out_, end)));
  // The budget of mode 8 is three lights.
  end = LIGHT_WriteBlock(out_, &at_, 8, 0, nullptr, 6, many, 0, nullptr);
  EXPECT_EQ(Words(end - 2, end), (Words{W(0x1B, 0), W(0x17, 1)}));
}

TEST_F(LightTest, BlockAtPointTakesTwoDirectionalLightsThenTheStrongestPointLights) {
  UseLevel();
  static uint32_t list[512];
  sceGuStart(GU_CALL, list, sizeof list);
  LIGHT_WriteBlockAtPoint(&at_, 4, 0xFF445566u);
  const Words got(list, static_cast<uint32_t*>(sceGuGetCursor()));
  sceGuFinish();
  // Point-light strength radius / 2 / |d|: 40 / 6 took the place of the weakest of the first two
  // (30 / 6 and 10 / 6), 50 / 6 that of 10 / 6; both above 1, so their colours stay whole.
  const Words expected = Cat({{W(0x17, 1), W(0x5E, 0), W(0x55, 0x7F7F7F), W(0x58, 0xFF), W(0x5C, 0x445566), W(0x5D, 0xFF)},
                              Dir(0, 0, 1, 0, 0x11), Dir(1, 1, 0, 0, 0x22), Dir(2, 0, 0, 1, 0x400000),
                              Dir(3, 0, 1, 0, 0x500000)});
  EXPECT_EQ(got, expected) << "\n got  " << Hex(got) << "\n want " << Hex(expected);

  // Near only: the four strongest point lights, and lights up to the count are switched off.
  info_.pointLightCount = 1;
  sceGuStart(GU_CALL, list, sizeof list);
  LIGHT_WriteBlockNearOnly(&at_, 4, 0xFF445566u);
  const Words nearOnly(list + 6, static_cast<uint32_t*>(sceGuGetCursor()));
  sceGuFinish();
  EXPECT_EQ(nearOnly, Cat({Dir(0, 1, 0, 0, 0x300000), Off(1, 4)}));
}

TEST_F(LightTest, PickingTheStrongestLights) {
  // Radius 2 at distance 10 has strength 0.1 and stays; at 10.1 it is skipped; closer than
  // 0.125 it is skipped as the lit point itself.
  struct Case {
    VEC3 position;
    bool kept;
  } cases[] = {{{10, 0, 0}, true}, {{0, -10.1f, 0}, false}, {{0.1f, 0, 0}, false}, {{0, 0, 0.13f}, true}};
  for (const Case& c : cases) {
    PointLight l{c.position, 0, 0xFFFFFF, 2};
    PickedLight picked[4];
    PickedLight* end = LIGHT_PickStrongest(picked, picked, picked + 4, &l, 1, sizeof l, &at_);
    EXPECT_EQ(end - picked, c.kept ? 1 : 0) << c.position.x << " " << c.position.y << " " << c.position.z;
  }
  PointLight l{{10, 0, 0}, 0, 0xFFFFFF, 2};
  PickedLight p;
  LIGHT_PickStrongest(&p, &p, &p + 1, &l, 1, sizeof l, &at_);
  EXPECT_FLOAT_EQ(p.strength, 0.1f);
  EXPECT_FLOAT_EQ(p.direction.x, 1.0f);

  // Five lights into four entries: the weakest is left out, whatever its place in the list.
  PickedLight four[4];
  PickedLight* end = LIGHT_PickStrongest(four, four, four + 4, points_, 5, sizeof(PointLight), &at_);
  ASSERT_EQ(end - four, 4);
  for (const PickedLight& e : four) EXPECT_NE(e.colour, 0x100000u) << "the weakest light";

  // A dynamic light replaces a weaker level light in the same choice.
  const VEC3 strong{0, 0, -1};
  LIGHT_AddDynamic(&strong, 0xABCDEF, 60);
  uint32_t written = 0;
  uint32_t* w = LIGHT_WriteLevelAndDynamic(out_, &written, &at_, 4, dirs_, 2, points_, 5);
  EXPECT_EQ(written, 4u);
  const Words got(out_, w);
  EXPECT_EQ(Words(got.begin() + 12, got.end()), Cat({Dir(2, 0, 0, -1, 0xABCDEF), Dir(3, 0, 1, 0, 0x500000)}))
      << Hex(got);
}

TEST_F(LightTest, DynamicLightsHoldAFrameOf128) {
  for (int i = 0; i < 130; ++i) {
    const VEC3 p{float(i), 0, 0};
    LIGHT_AddDynamic(&p, uint32_t(i), 4.0f);
  }
  EXPECT_EQ(dynamicLightCount, 128u);
  EXPECT_EQ(dynamicLights[127].colour, 127u);
  const DynamicLight& d = dynamicLights[3];
  EXPECT_EQ(d.radius, 4.0f);
  EXPECT_EQ(d.reach, 20.0f);
  EXPECT_EQ(d.reachSquared, 400.0f);
  EXPECT_EQ(d.invHalfRadius, 0.5f);
  EXPECT_EQ(d.halfRadius, 2.0f);
  LIGHT_ClearDynamic();
  EXPECT_EQ(dynamicLightCount, 0u);
}

TEST_F(LightTest, CallListsAreJumpedOverByTheListItself) {
  UseLevel();
  static uint32_t list[512];
  sceGuStart(GU_CALL, list, sizeof list);
  sceGuSendCommandi(0x01, 0x123);
  const BakedLight baked[1] = {{0, -127, 0, 0, 0xFFFFFF}};
  auto* a = static_cast<uint32_t*>(LIGHT_BuildCallList(&at_, 1, 1, baked));
  auto* b = static_cast<uint32_t*>(LIGHT_BuildCallList(&at_, 5, 0, nullptr));
  sceGuSendCommandi(0x01, 0x456);
  auto* cursor = static_cast<uint32_t*>(sceGuGetCursor());
  sceGuFinish();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a, list + 3);
  // Each block ends with a return; the two words before it jump to the word after that return.
  for (uint32_t* block : {a, b}) {
    uint32_t* ret = block;
    while ((*ret >> 24) != 0x0B) ++ret;
    const uint32_t target = uint32_t(reinterpret_cast<uintptr_t>(ret + 1));
    EXPECT_EQ(block[-2], W(0x10, (target >> 8) & 0x0F0000));
    EXPECT_EQ(block[-1], W(0x08, target));
    EXPECT_EQ(block[-2] >> 24, 0x10u);
    if (block == a) EXPECT_EQ(ret + 1, b - 2) << "the second call list follows the first";
    else EXPECT_EQ(ret + 1, cursor - 1) << "the list goes on after the second";
  }
  EXPECT_EQ(Words(a, a + 2), (Words{W(0x5E, 0), W(0x5C, kAmbient)}));
  EXPECT_EQ(Words(b, b + 9), Cat({kHeader, kLightingOn, Off(0, 4)}));
  EXPECT_EQ(cursor[-1], W(0x01, 0x456));
  // Without room for a block nothing is written.
  sceGuStart(GU_CALL, list, 64);
  EXPECT_EQ(LIGHT_BuildCallList(&at_, 5, 0, nullptr), nullptr);
  EXPECT_EQ(sceGuGetCursor(), list);
  sceGuFinish();
}

TEST_F(LightTest, MenuLightsAndTheDefaultMaterial) {
  static uint32_t list[512];
  MATERIAL_Colour = 0x12345678u;
  sceGuStart(GU_CALL, list, sizeof list);
  LIGHT_Apply();
  const Words got(list, static_cast<uint32_t*>(sceGuGetCursor()));
  sceGuFinish();
  auto has = [&](uint32_t w) { return std::find(got.begin(), got.end(), w) != got.end(); };
  for (uint32_t w : {W(0x17, 1), W(0x18, 1), W(0x19, 1), W(0x1A, 0), W(0x1B, 0), W(0x5F, 0), W(0x60, 0),
                     F(0x63, -0.4f), F(0x64, -0.6f), F(0x65, 0.4f), F(0x66, 0.4f), F(0x67, 0.6f), F(0x68, 0.4f),
                     W(0x90, 0x22FFFF), W(0x93, 0xFFFF22), W(0x5C, 0x777777), W(0x5D, 0xFF), W(0x53, 3),
                     W(0x55, 0x7F7F7F), W(0x56, 0x7F7F7F)})
    EXPECT_TRUE(has(w)) << std::hex << w << " in " << Hex(got);
  EXPECT_EQ(MATERIAL_Colour, 0xFFFFFFFFu);

  std::memset(defaultMaterial, 0xEE, sizeof defaultMaterial);
  LIGHT_InitMaterial();
  uint8_t expected[LIGHT_MATERIAL_SIZE] = {};
  expected[0x68] = 0x2;          // flags
  expected[0x6C] = 1;            // pass count
  expected[0x70] = 1;            // the first pass's frame count
  expected[0x70 + 53] = 18;      // blend kind; the blend operation before it 0
  EXPECT_EQ(std::memcmp(defaultMaterial, expected, sizeof expected), 0);
}

// The GE stand-in lights a flat quad with the block's lights.
class LitQuad : public LightTest {
 protected:
  uint32_t Draw(int32_t mode, uint32_t dirCount, const DirectionalLight* dirs) {
    getest::Scene s;
    s.Begin();
    sceGumMatrixMode(GU_PROJECTION);
    sceGumLoadIdentity();
    sceGumOrtho(-240, 240, -136, 136, -10, 10);
    sceGumMatrixMode(GU_VIEW);
    sceGumLoadIdentity();
    sceGumMatrixMode(GU_MODEL);
    sceGumLoadIdentity();
    sceGumForceUpdate();
    sceGumUpdateMatrix();
    sceGuModelColor(0, 0, 0xFFFFFF, 0);  // white material diffuse
    LIGHT_SetupAtPointWithLists(&at_, mode, 0, nullptr, dirCount, dirs, 0, nullptr);
    struct NV {
      float nx, ny, nz, x, y, z;
    };
    NV* v = s.Alloc<NV>(2);
    v[0] = {0, 0, 1, -1, 1, 0};
    v[1] = {0, 0, 1, 1, -1, 0};  // a sprite takes the colour of its second vertex
    sceGuDrawArray(GU_SPRITES, GU_NORMAL_32BITF | GU_VERTEX_32BITF, 2, nullptr, v);
    s.Run();
    return getest::Scene::Pixel(240, 136);
  }
};

TEST_F(LitQuad, DirectionalAndPointLightsGiveTheirFormulaColours) {
  // One directional light 0.8 toward the quad's normal: ambient 0x20 x material ambient 0x7F plus
  // 0.8 x the light's colour.
  LIGHT_SetAmbient(0xFF202020u);
  const DirectionalLight one{{0, 0.6f, 0.8f}, 0, 0x00FF8040u};
  uint32_t p = Draw(2, 1, &one);
  const double ambient = 32.0 * 127.0 / 255.0;
  const double want[3] = {ambient + 0.8 * 0x40, ambient + 0.8 * 0x80, ambient + 0.8 * 0xFF};
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int((p >> (8 * ch)) & 255), want[ch], 1.5) << "channel " << ch;

  // A dynamic point light straight above the lit vertex, 2 away, radius 2: attenuation
  // 1 / (2 / radius x 2) = 0.5.
  LIGHT_SetAmbient(0xFF000000u);
  const VEC3 above{1, -1, 2};
  LIGHT_AddDynamic(&above, 0xC0C0C0, 2.0f);
  p = Draw(0, 0, nullptr);
  for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(int((p >> (8 * ch)) & 255), 0xC0 * 0.5, 1.5) << "channel " << ch;
}

}  // namespace
