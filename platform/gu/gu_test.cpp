// test-labels: render ge
// The display-list library: the command words its writers put at the cursor, and the end of the
// list, which no writer passes.
#include "platform/gu/gu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace {

uint32_t* Buf() { return static_cast<uint32_t*>(plat::Ptr(0x08900000u)); }

std::vector<uint32_t> Words(const std::function<void()>& write) {
  uint32_t* b = Buf();
  sceGuStart(GU_CALL, b, 4096);
  write();
  uint32_t* end = static_cast<uint32_t*>(sceGuGetCursor());
  sceGuFinish();
  return std::vector<uint32_t>(b, end);
}

TEST(GuWriters, WriteTheEngineWords) {
  struct Case {
    const char* name;
    std::function<void()> write;
    std::vector<uint32_t> words;
  };
  const Case cases[] = {
      {"alpha blend", [] { sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0); }, {0xDF000032}},
      {"additive with alpha", [] { sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF); }, {0xDF0000A2, 0xE1FFFFFF}},
      {"reverse subtract", [] { sceGuBlendFunc(GU_REVERSE_SUBTRACT, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF); }, {0xDF0002A2, 0xE1FFFFFF}},
      {"stencil always", [] { sceGuStencilFunc(GU_ALWAYS, 0xFF, 0xFF); }, {0xDCFFFF01}},
      {"stencil keep keep replace", [] { sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE); }, {0xDD020000}},
      {"alpha greater 8", [] { sceGuAlphaFunc(GU_GREATER, 8, 0xFF); }, {0xDBFF0806}},
      {"depth greater-equal", [] { sceGuDepthFunc(GU_GEQUAL); }, {0xDE000007}},
      {"depth writes off", [] { sceGuDepthMask(1); }, {0xE7000001}},
      {"modulate with alpha", [] { sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA); }, {0xC9000100}},
      {"linear filter", [] { sceGuTexFilter(GU_LINEAR, GU_LINEAR); }, {0xC6000101}},
      {"clamp", [] { sceGuTexWrap(GU_CLAMP, GU_CLAMP); }, {0xC7000101}},
      {"env map", [] { sceGuTexMapMode(GU_ENVIRONMENT_MAP, 0, 1); }, {0xC0000002, 0xC1000100}},
      {"texturing on", [] { sceGuEnable(GU_TEXTURE_2D); }, {0x1E000001}},
      {"lights", [] { sceGuEnable(GU_LIGHT1); sceGuDisable(GU_LIGHT3); }, {0x19000001, 0x1B000000}},
      {"material colour", [] { sceGuColor(0x80FFFFFF); }, {0x55FFFFFF, 0x58000080, 0x56FFFFFF, 0x57FFFFFF}},
      {"ambient", [] { sceGuAmbient(0xFF7F7F7F); }, {0x5C7F7F7F, 0x5D0000FF}},
      {"texture image", [] { sceGuTexImage(0, 64, 32, 64, plat::Ptr(0x08812340u)); }, {0xA0812340, 0xA8080040, 0xB8000506}},
      {"palette", [] { sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0); sceGuClutLoad(32, plat::Ptr(0x0880AB00u)); },
       {0xC500FF03, 0xB080AB00, 0xB1080000, 0xC4000020}},
      {"call list", [] { sceGuCallList(plat::Ptr(0x04154000u)); }, {0x10040000, 0x0A154000}},
      {"draw buffer", [] { sceGuDrawBufferList(GU_PSM_8888, 0x88000, 512); }, {0xD2000003, 0x9C088000, 0x9D000200}},
      {"scissor", [] { sceGuScissor(0, 0, 480, 272); sceGuEnable(GU_SCISSOR_TEST); },
       {0xD4000000, 0xD50FFFFF, 0xD4000000, 0xD5043DDF}},
      {"front face mirrored", [] { sceGuMirrorFrontFace(1); sceGuFrontFace(GU_CCW); sceGuMirrorFrontFace(0); },
       {0x9B000000, 0x9B000000, 0x9B000001}},
      {"signal", [] { sceGuSignal(GU_BEHAVIOR_SUSPEND, 0xDEAD); }, {0x0E01DEAD, 0x0C000000}},
  };
  sceGuInit();
  for (const Case& c : cases) EXPECT_EQ(Words(c.write), c.words) << c.name;
}

TEST(GuWriters, StopAtTheEndAndCountWhatDidNotFit) {
  // A send list of n bytes keeps two words for FINISH and END; a call list one word for RET.
  struct Case {
    int kind, size, colours;  // sceGuColor writes 4 words
    bool overrun;
    int length;
  };
  const Case cases[] = {
      {GU_SEND, 4 * 4 + 8, 1, false, 24},   // exactly fills the list
      {GU_SEND, 4 * 4 + 7, 1, true, 24},    // one byte short: dropped, the length still counts it
      {GU_SEND, 64, 5, true, 88},           // the words that did not fit are counted
      {GU_CALL, 4 * 8 + 4, 2, false, 36},
      {GU_CALL, 4 * 8 + 3, 2, true, 36},
  };
  for (const Case& c : cases) {
    uint32_t* b = Buf();
    std::fill(b, b + 64, 0xAAAAAAAAu);
    sceGuStart(c.kind, b, c.size);
    for (int i = 0; i < c.colours; ++i) sceGuColor(0xFFFFFFFF);
    EXPECT_EQ(sceGuListOverrun(), c.overrun) << c.size;
    int len = sceGuFinish();
    EXPECT_EQ(len, c.length) << c.size;
    // Nothing lands past the buffer, and the list still ends with its terminator.
    EXPECT_EQ(b[(c.size + 3) / 4], 0xAAAAAAAAu) << c.size;
    uint32_t* cur = static_cast<uint32_t*>(sceGuGetCursor());
    EXPECT_LE(cur, b + c.size / 4);
    EXPECT_EQ(cur[-1], c.kind == GU_CALL ? 0x0B000000u : 0x0C000000u);
  }
}

TEST(GuWriters, MemoryInsideTheListJumpsOverItselfAndFailsAtTheEnd) {
  uint32_t* b = Buf();
  sceGuStart(GU_SEND, b, 64);  // 14 words for writers
  void* p = sceGuGetMemory(40);  // BASE, JUMP and 10 words
  ASSERT_EQ(p, b + 2);
  EXPECT_EQ(b[0], 0x10080000u);
  EXPECT_EQ(b[1], 0x08000000u | ((plat::Addr(b) + 48) & 0xFFFFFF));
  EXPECT_EQ(sceGuGetMemory(1), nullptr);  // 3 more words do not fit in the 2 left
  EXPECT_FALSE(sceGuListOverrun());
  EXPECT_EQ(sceGuGetRemaining(), 8);
  sceGuFinish();
}

TEST(GuWriters, DirectListsRunAtFinishAndOnlyOneMayBePending) {
  sceGuInit();
  uint32_t* b = Buf();
  ASSERT_EQ(sceGuStart(GU_DIRECT, b, 256), 0);
  EXPECT_EQ(sceGuStart(GU_DIRECT, b + 64, 256), GU_ERROR_LIST_PENDING);
  sceGuStart(GU_DIRECT, b, 256);  // still pending: refused, the current list stays
  sceGuFinish();
  EXPECT_EQ(sceGuSync(1, 0), GE_LIST_DONE);
  EXPECT_EQ(sceGuStart(GU_DIRECT, b, 256), 0);
  sceGuFinish();
}

TEST(GumStacks, DepthsReadBackAndChangedStacksOnly) {
  sceGuInit();
  sceGumSetStackDepths(8, 8, 32, 8);
  for (int m = 0; m < 4; ++m) {
    sceGumMatrixMode(m);
    sceGumLoadIdentity();
  }
  sceGumMatrixMode(GUM_MODEL);
  // 31 pushes fit on the 32-deep model stack; further pushes are ignored, and as many pops as
  // pushes bring back the base.
  const float s2[3] = {2, 2, 2};
  for (int i = 0; i < 40; ++i) {
    sceGumPushMatrix();
    sceGumScale(s2);
  }
  float m[16];
  sceGumStoreMatrix(m);
  EXPECT_FLOAT_EQ(m[0], 1099511627776.f);  // 2^40: the scale after each ignored push still applies
  for (int i = 0; i < 31; ++i) sceGumPopMatrix();
  sceGumStoreMatrix(m);
  EXPECT_FLOAT_EQ(m[0], 1.f);
  sceGumPopMatrix();  // the base is never popped
  sceGumStoreMatrix(m);
  EXPECT_FLOAT_EQ(m[0], 1.f);
  // Only changed stacks are sent: the model stack alone is 13 words.
  std::vector<uint32_t> all = Words([] { sceGumForceUpdate(); sceGumUpdateMatrix(); });
  EXPECT_EQ(all.size(), 17u + 13 + 13 + 13);
  std::vector<uint32_t> model = Words([&] { sceGumScale(s2); sceGumUpdateMatrix(); });
  ASSERT_EQ(model.size(), 13u);
  EXPECT_EQ(model[0], 0x3A000000u);
  EXPECT_EQ(model[1], 0x3B000000u | ge::FloatArg(2.f));
  EXPECT_TRUE(Words([] { sceGumUpdateMatrix(); }).empty());
}

TEST(GumStacks, ProjectionViewAndMirror) {
  sceGumMatrixMode(GUM_PROJECTION);
  sceGumLoadIdentity();
  sceGumPerspective(0.9498082f, 1.764706f, 1, 10000);
  float p[16];
  sceGumStoreMatrix(p);
  const float f = 1.f / std::tan(0.9498082f / 2);
  EXPECT_FLOAT_EQ(p[5], f);
  EXPECT_FLOAT_EQ(p[0], f / 1.764706f);
  EXPECT_FLOAT_EQ(p[11], -1.f);
  EXPECT_FLOAT_EQ(p[10], 10001.f / -9999.f);
  EXPECT_FLOAT_EQ(p[14], 20000.f / -9999.f);
  // Look-at: the eye goes to the origin, the centre straight ahead on -z.
  sceGumMatrixMode(GUM_VIEW);
  sceGumLoadIdentity();
  const float eye[3] = {1, 2.7f, 3}, centre[3] = {1, 0, 3}, up[3] = {0, 0, 1};
  sceGumLookAt(eye, centre, up);
  float v[16];
  sceGumStoreMatrix(v);
  auto apply = [&](const float* q, int c) { return q[0] * v[c] + q[1] * v[4 + c] + q[2] * v[8 + c] + v[12 + c]; };
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(apply(eye, c), 0.f, 1e-5f);
  EXPECT_NEAR(apply(centre, 2), -2.7f, 1e-5f);
  // The mirror sends the projection with x negated.
  std::vector<uint32_t> plain = Words([] { sceGumForceUpdate(); sceGumUpdateMatrix(); });
  std::vector<uint32_t> mirrored = Words([] { sceGumMirrorProjection(1); sceGumUpdateMatrix(); sceGumMirrorProjection(0); });
  ASSERT_EQ(mirrored.size(), 17u);
  EXPECT_EQ(mirrored[1], 0x3F000000u | ge::FloatArg(-p[0]));
  EXPECT_EQ(plain[1], 0x3F000000u | ge::FloatArg(p[0]));
}

}  // namespace
