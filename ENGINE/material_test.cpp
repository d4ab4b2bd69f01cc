// test-labels: material
// Material binding: the state blocks of every blend kind and operation, the words written per
// bind, the pool, texture scrolling, culling with the mirror flag, and fog.
#include "ENGINE/material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ENGINE/texture.h"
#include "SHARED/WAD/loadCharacter.h"
#include "platform/gu/gu.h"

namespace {

using Words = std::vector<uint32_t>;

// Display-list buffer that the tests here write into and then read back as plain words. OpenList
// rewinds to its start, so a later bind overwrites the words of an earlier one, and Written copies
// them out before that happens.
alignas(16) uint32_t g_list[32768];

void OpenList() { sceGuStart(GU_CALL, g_list, sizeof g_list); }
Words Written() { return Words(static_cast<const uint32_t*>(g_list), static_cast<const uint32_t*>(sceGuGetCursor())); }

// Field order matters: the tests fill this by position, so {0, 2, 0x40, MATERIAL_PASS_ENVIRONMENT}
// means operation 0, kind 2, mix 0x40 and the environment flag, with one texture frame and no
// scrolling.
struct PassDesc {
  uint8_t blendOp = 0, blendKind = 0, envMix = 0, passFlags = 0;
  uint16_t frames = 1;
  float uOffset = 0, vOffset = 0, uSpeed = 0, vSpeed = 0;
};

GDE_Material MakeMaterial(uint32_t flags, std::vector<PassDesc> passes) {
  GDE_Material m;
  // The zero fill also leaves word24 at 0, which marks the state blocks as not built yet. A
  // material made here therefore builds its own blocks at its first bind.
  std::memset(&m, 0, sizeof m);
  m.flags = flags;
  m.layerCount = uint32_t(passes.size());
  for (size_t p = 0; p < passes.size() && p < GDE_MAX_LAYERS; ++p) {
    GDE_MaterialLayer& l = m.layers[p];
    auto* b = reinterpret_cast<uint8_t*>(&l);
    l.textureCount = passes[p].frames;
    // Slots are numbered from 1 and differ between passes: pass 0 gets 1 to 8, pass 1 gets 9 to
    // 16. A texture address in the written words thus tells which pass and which frame were
    // chosen.
    for (int f = 0; f < int(GDE_MAX_LAYER_TEXTURES); ++f) l.textureSlot[f] = uint16_t(1 + p * 8 + f);
    // The offsets, speeds and blend bytes are stored at raw byte positions of the layer record, 36
    // to 55. If the record layout changes, these positions and the ones in UOffset have to follow.
    std::memcpy(b + 36, &passes[p].uOffset, 4);
    std::memcpy(b + 40, &passes[p].vOffset, 4);
    std::memcpy(b + 44, &passes[p].uSpeed, 4);
    std::memcpy(b + 48, &passes[p].vSpeed, 4);
    b[52] = passes[p].blendOp;
    b[53] = passes[p].blendKind;
    b[54] = passes[p].envMix;
    b[55] = passes[p].passFlags;
  }
  return m;
}

float UOffset(const GDE_Material& m, int pass) {
  float f;
  std::memcpy(&f, reinterpret_cast<const uint8_t*>(&m.layers[pass]) + 36, 4);
  return f;
}

// The block a bind called: the target of the BASE and CALL words at the start of what it wrote.
Words CalledBlock(const Words& w) {
  EXPECT_GE(w.size(), 2u);
  // BASE carries address bits 24 to 27 in its bits 16 to 19, and CALL carries the low 24 bits. For
  // a block at 0x08A01234 the words are 0x10080000 and 0x0AA01234, which join to the same address
  // again.
  const uint32_t a = ((w[0] & 0x0F0000u) << 8) | (w[1] & 0xFFFFFFu);
  const auto* block = reinterpret_cast<const uint32_t*>(uintptr_t(a));
  Words out;
  // The copy ends with the return word, which is kept as the last element. The word limit stops
  // the loop when a block has no return.
  for (int i = 0; i < MATERIAL_BLOCK_MAX_WORDS; ++i) {
    out.push_back(block[i]);
    if (block[i] == 0x0B000000u) break;
  }
  return out;
}

class Material : public testing::Test {
 protected:
  void SetUp() override {
    TEX_Reset();
    static uint8_t junk[32];
    // Twenty entries are enough for the sixteen slot numbers that MakeMaterial gives to two
    // passes.
    for (int i = 1; i <= 20; ++i) TEX_RegisterData(junk + i, 16, false, false, false);
    MATERIAL_ResetPool();
    MATERIAL_Colour = 0xFFFFFFFFu;
    MATERIAL_EmissiveColour = 0xFFFFFFFFu;
    MATERIAL_DepthTest = 6;
    RENDER_StencilMarked = 0;
    TEXANIM_Reset();
    OpenList();
  }
  // The words one bind writes, and the block it calls.
  Words Bind(GDE_Material* m, uint32_t pass, uint32_t frame, uint8_t colours, Words* block = nullptr) {
    OpenList();
    // Forgetting the bound texture makes the words of a bind independent of the bind before it, so
    // the texture call can be expected at the end each time.
    TEX_ResetBinding();
    EXPECT_EQ(MATERIAL_Bind(m, pass, frame, colours), 1);
    Words w = Written();
    if (block) *block = CalledBlock(w);
    return w;
  }
};

TEST_F(Material, StateBlocksOfEveryKind) {
  // Expected blocks are put together from shared pieces: the common head, the words of the blend
  // kind, the blend function, and the texture offsets with the return word. A kind 0 block has 4 +
  // 3 + 1 + 3 = 11 words; a fixed blend colour adds one.
  const Words head = {0x24000001u, 0xDC000001u, 0xDD020000u, 0xC6000101u};
  const Words kind0 = {0x21000001u, 0x22000001u, 0xDBFF0806u}, kind1 = {0x21000000u, 0x22000001u, 0xDBFF7F06u},
              kind2 = {0x21000001u, 0x22000000u, 0xDBFF0806u};
  const Words uv = {0xC0000000u, 0xC1000000u, 0x0B000000u};
  auto cat = [](std::initializer_list<Words> parts) {
    Words out;
    for (const Words& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  // The environment map: lights 0 and 1 along the camera's axes (the identity view here).
  auto env = [&](Words blend) {
    // An environment block is the longest one: 4 head words, 3 for the kind, 21 here, 3 for
    // blending and 5 at the end make 36, exactly MATERIAL_BLOCK_MAX_WORDS. One more word in such a
    // block means raising that limit as well.
    return cat({{0x1E000001u, 0x21000001u, 0x22000000u, 0x53000000u, 0x5F000000u, 0x633F8000u, 0x64000000u, 0x65000000u,
                 0x90FFFFFFu, 0x18000001u, 0x60000000u, 0x66000000u, 0x673F8000u, 0x68000000u, 0x93FFFFFFu, 0x19000001u,
                 0x1A000000u, 0x1B000000u, 0x17000001u, 0xC0000002u, 0xC1000100u},
                blend, {0x4A3F0000u, 0x4B3F0000u, 0x483F0000u, 0x493F0000u, 0x0B000000u}});
  };
  struct Case {
    const char* name;
    uint32_t flags;
    PassDesc pass;
    Words block;
  };
  // In the mix case the two fixed colours are complements: 0x40 gives 0x404040 for one and 0xFF -
  // 0x40 = 0xBF, so 0xBFBFBF, for the other. The other environment cases keep the first colour and
  // change the second or the blend equation.
  const Case cases[] = {
      {"kind 0, alpha", 0, {0, 0}, cat({head, kind0, {0xDF000032u}, uv})},
      {"kind 1, additive", 0, {1, 1}, cat({head, kind1, {0xDF0000A2u, 0xE1FFFFFFu}, uv})},
      {"kind 2, subtractive", 0, {2, 2}, cat({head, kind2, {0xDF0002A2u, 0xE1FFFFFFu}, uv})},
      {"kind 7, operation 9", 0, {9, 7}, cat({head, kind2, {0xDF000032u}, uv})},
      {"stencil mark", MATERIAL_FLAG_STENCIL, {0, 0},
       cat({{0x24000001u, 0xDCFFFF01u, 0xDD020000u, 0xC6000101u}, kind0, {0xDF000032u}, uv})},
      {"environment, mix", 0, {0, 2, 0x40, MATERIAL_PASS_ENVIRONMENT},
       cat({head, kind2, env({0xDF0000AAu, 0xE0404040u, 0xE1BFBFBFu})})},
      {"environment, add", 0, {1, 0, 0x40, MATERIAL_PASS_ENVIRONMENT},
       cat({head, kind0, env({0xDF0000AAu, 0xE0404040u, 0xE1FFFFFFu})})},
      {"environment, subtract", 0, {2, 0, 0x40, MATERIAL_PASS_ENVIRONMENT},
       cat({head, kind0, env({0xDF0002AAu, 0xE0404040u, 0xE1FFFFFFu})})},
      {"environment, other", 0, {5, 0, 0x40, MATERIAL_PASS_ENVIRONMENT},
       cat({head, kind0, env({0xDF0000AAu, 0xE0404040u, 0xE1000000u})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GDE_Material m = MakeMaterial(c.flags, {c.pass});
    Words block;
    Bind(&m, 0, 0, 0, &block);
    EXPECT_EQ(block, c.block);
    EXPECT_LE(block.size(), size_t(MATERIAL_BLOCK_MAX_WORDS));
    EXPECT_EQ(RENDER_StencilMarked, c.flags & MATERIAL_FLAG_STENCIL ? 1 : 0);
    // Binding sets the mark but does not clear it, so it is cleared by hand before the next case
    // is checked.
    RENDER_StencilMarked = 0;
  }
}

TEST_F(Material, WordsOfEachBind) {
  // A command word has room for 24 bits of argument, so a float is sent without its lowest 8
  // mantissa bits: 0.5 is 0x3F000000 and goes out as 0x3F0000.
  const uint32_t half = 0x3F000000u >> 8, quarter = 0x3E800000u >> 8;
  GDE_Material m = MakeMaterial(0, {{0, 0, 0, 0, 3, 0.5f, 0.25f}, {0, 2, 0x80, MATERIAL_PASS_ENVIRONMENT, 1}});
  MATERIAL_Colour = 0x80112233u;
  MATERIAL_DepthTest = 4;
  Words block;
  Words w = Bind(&m, 0, 9, 1, &block);  // frame 9 of 3: frame 2
  // Frame 9 is held at the last of three frames, index 2, and the slot stored there is 1 + 0 * 8 +
  // 2 = 3.
  const uint32_t tex = uint32_t(reinterpret_cast<uintptr_t>(TEX_GetCommands(3)));
  const Words lit = {0xDE000004u, 0x4A000000u | half, 0x4B000000u | quarter, 0x1E000001u, 0x53000001u, 0x54000000u,
                     0x55112233u, 0x56112233u, 0x57112233u, 0x58000080u,
                     0xC9000100u, 0x10000000u | ((tex >> 8) & 0x0F0000u), 0x0A000000u | (tex & 0xFFFFFFu)};
  EXPECT_EQ(Words(w.begin() + 2, w.end()), lit);

  // Self-lit: the emissive colour; an item offset leaves the offsets out; no colours without the flag.
  m.flags = MATERIAL_FLAG_SELF_LIT | MATERIAL_FLAG_ITEM_OFFSET;
  // The flags changed after the block of this pass was built. Self-lighting and the item offset
  // still take effect, because they are read at each bind and are not part of the block.
  MATERIAL_EmissiveColour = 0x40AABBCCu;
  w = Bind(&m, 0, 0, 1);
  // The first two words call the block and the last three bind the texture, so the comparison
  // covers what lies between them.
  EXPECT_EQ(Words(w.begin() + 2, w.end() - 3),
            (Words{0xDE000004u, 0x1E000000u, 0x53000000u, 0x54AABBCCu, 0x55000000u, 0x58000040u, 0x56000000u, 0x57000000u}));
  w = Bind(&m, 0, 0, 0);
  EXPECT_EQ(Words(w.begin() + 2, w.end() - 3), (Words{0xDE000004u}));

  // The environment pass: greater-or-equal, no offsets, no colours; its own block.
  Words envBlock;
  w = Bind(&m, 1, 0, 1, &envBlock);
  EXPECT_EQ(w[2], 0xDE000007u);
  // Two words call the block, one sets the depth comparison and three bind the texture.
  EXPECT_EQ(w.size(), 2u + 1u + 3u);
  EXPECT_NE(envBlock, block) << "each pass calls its own block";
  EXPECT_EQ(envBlock[17], 0x60000000u);
  Words again;
  Bind(&m, 0, 0, 1, &again);
  EXPECT_EQ(again, block) << "the first pass's block is kept";

  OpenList();
  EXPECT_EQ(MATERIAL_Bind(&m, 2, 0, 1), 0);  // pass = pass count
  EXPECT_EQ(MATERIAL_Bind(nullptr, 0, 0, 1), 0);
  EXPECT_TRUE(Written().empty());
}

// A frame count from the file of 0 or above 8 stays inside the pass's 8 slots.
TEST_F(Material, FrameCountsKeptToTheEightSlots) {
  struct Case { uint16_t frames; uint32_t frame; uint32_t slot; };
  // The frame is held at the last usable one: 3 frames and frame 9 give slot 3, a count of 0 works
  // like 1 and gives slot 1, and a count of 200 is cut to 8, so frame 100 gives slot 8.
  for (const Case c : {Case{3, 9, 3}, Case{3, 1, 2}, Case{0, 5, 1}, Case{200, 100, 8}, Case{8, 7, 8}}) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames, frame " << c.frame);
    GDE_Material m = MakeMaterial(0, {{0, 0, 0, 0, c.frames}});
    Words w = Bind(&m, 0, c.frame, 0);
    const uint32_t tex = uint32_t(reinterpret_cast<uintptr_t>(TEX_GetCommands(int32_t(c.slot))));
    EXPECT_EQ(w.back(), 0x0A000000u | (tex & 0xFFFFFFu));
  }
}

TEST_F(Material, AFullPoolBuildsInTheListEachTime) {
  std::vector<GDE_Material> many(400, MakeMaterial(0, {{0, 0}, {1, 2}}));  // 2 + 11 + 12 words each
  size_t i = 0;
  // With 25 words for each material at most 9216 / 25 = 368 fit, so 400 materials are enough to
  // fill the pool. The loop ends when the next one would no longer fit.
  while (MATERIAL_PoolUsed() + 25 <= MATERIAL_POOL_WORDS) {
    ASSERT_LT(i, many.size());
    Bind(&many[i++], 0, 0, 0);
    EXPECT_NE(many[i - 1].word24, 0u);
  }
  const uint32_t used = MATERIAL_PoolUsed();
  GDE_Material late = MakeMaterial(0, {{0, 0}, {1, 2}});
  for (int k = 0; k < 2; ++k) {
    Words w = Bind(&late, 0, 0, 0);
    EXPECT_EQ(late.word24, 0u) << "not cached";
    EXPECT_EQ(MATERIAL_PoolUsed(), used);
    // The block (11 words) lies inside the list, jumped over, and is called.
    ASSERT_GT(w.size(), 15u);
    // Words 0 and 1 jump over the block, words 2 to 12 are the block itself, and words 13 and 14
    // are the BASE and CALL that run it.
    const uint32_t target = ((w[13] & 0x0F0000u) << 8) | (w[14] & 0xFFFFFFu);
    EXPECT_EQ(w[0] >> 24, 0x10u);
    EXPECT_EQ(w[1] >> 24, 0x08u);
    EXPECT_EQ(w[14] >> 24, 0x0Au);
    EXPECT_EQ(target, uint32_t(reinterpret_cast<uintptr_t>(&g_list[2])));
    EXPECT_EQ(g_list[2], 0x24000001u);
  }
}

TEST_F(Material, ScrollingTextures) {
  // Speeds of exactly 1e-5 in either direction do not count as scrolling, while 1.1e-5 on any pass
  // does. Of the three materials two are therefore registered.
  GDE_Material still = MakeMaterial(0, {{0, 0, 0, 0, 1, 0, 0, 1e-5f, -1e-5f}});
  GDE_Material slow = MakeMaterial(0, {{}, {0, 0, 0, 0, 1, 0, 0, 0, 1.1e-5f}});
  GDE_Material fast = MakeMaterial(0, {{0, 0, 0, 0, 1, 0.98f, -0.99f, 1.0f, -1.0f}});
  TEXANIM_Register(&still);
  TEXANIM_Register(&slow);
  TEXANIM_Register(&fast);
  EXPECT_EQ(TEXANIM_Count(), 2u);
  RENDER_StencilMarked = 1;
  TEXANIM_Update(1.0f / 30.0f);
  EXPECT_EQ(RENDER_StencilMarked, 0);
  // Offsets wrap by whole units and keep their sign: 0.98 + 1/30 = 1.0133 becomes 0.0133, and
  // -0.99 - 1/30 = -1.0233 becomes -0.0233.
  EXPECT_NEAR(UOffset(fast, 0), 0.0133333f, 1e-5f);
  float v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&fast.layers[0]) + 40, 4);
  EXPECT_NEAR(v, -0.0233333f, 1e-5f);
  EXPECT_EQ(UOffset(still, 0), 0.0f);

  // Two materials are registered already, so 62 of these fit: more[61] is the 64th and more[62] is
  // turned away. The vector must not grow afterwards, since registered materials are updated in
  // place through their addresses.
  std::vector<GDE_Material> more(70, fast);
  for (GDE_Material& m : more) TEXANIM_Register(&m);
  EXPECT_EQ(TEXANIM_Count(), 64u);
  const float before = UOffset(more[62], 0);
  TEXANIM_Update(1.0f / 30.0f);
  EXPECT_NE(UOffset(more[61], 0), before) << "the 64th scrolls";
  EXPECT_EQ(UOffset(more[62], 0), before) << "the 65th was ignored";
  TEXANIM_Reset();
  EXPECT_EQ(TEXANIM_Count(), 0u);
}

TEST_F(Material, CullModesWithTheMirrorFlag) {
  struct Case { int32_t mode; uint8_t mirror; Words words; };
  const Case cases[] = {
      {0, 0, {0x1D000001u, 0x9B000001u}}, {1, 0, {0x1D000001u, 0x9B000000u}}, {2, 0, {0x1D000000u}},
      {0, 1, {0x1D000001u, 0x9B000000u}}, {1, 1, {0x1D000001u, 0x9B000001u}}, {2, 1, {0x1D000000u}},
      {5, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " mirror " << int(c.mirror));
    OpenList();
    MATERIAL_CullSwap = c.mirror;
    // The mirror flag changes the words written but not the stored mode, which stays as requested.
    // An unknown mode such as 5 is stored too and writes nothing.
    MATERIAL_SetCullMode(c.mode);
    EXPECT_EQ(Written(), c.words);
    EXPECT_EQ(MATERIAL_CullMode, c.mode);
  }
  // SetUp does not reset the culling state, so it is put back here for the tests that follow.
  MATERIAL_CullSwap = 0;
  MATERIAL_CullMode = 0;
}

TEST_F(Material, FogIsOffUnlessEnabled) {
  const FOG_Record saved = FOG_State;
  auto words = [](float nearD, float farD) {
    FOG_State = {1, nearD, farD, 0x00102030u};
    OpenList();
    FOG_Apply();
    return Written();
  };
  auto top = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b >> 8;
  };
  // The fog words hold the far distance and the reciprocal of the fog range, here 1 / (300 - 100).
  EXPECT_EQ(words(100.0f, 300.0f), (Words{0x1F000001u, 0xCD000000u | top(300.0f), 0xCE000000u | top(1.0f / 200.0f), 0xCF102030u}));
  // With equal distances the range is zero, and the factor is written as 0 instead of the result
  // of a division by zero.
  EXPECT_EQ(words(300.0f, 300.0f)[2], 0xCE000000u);
  FOG_Reset();
  EXPECT_EQ(FOG_State.enabled, 0);
  OpenList();
  FOG_Apply();
  EXPECT_EQ(Written(), (Words{0x1F000000u}));
  FOG_State = saved;
}

}  // namespace
