/*
 * Turns material passes into command words for the GE and keeps the texture scrolling, culling and
 * fog state that goes with them. The fixed state of a pass is built once into a static pool and
 * called from the display list; word24 of the material holds the index of its table there.
 * MATERIAL_Bind then writes what may change between binds, such as depth test, offsets and
 * colours, and binds the texture last. TEXANIM_Update moves the offsets inside the registered
 * materials, where the next bind reads them, so cached blocks need no rebuild for scrolling.
 */
#include "ENGINE/material.h"

#include <cmath>
#include <cstring>

#include "SHARED/maths.h"
#include "ENGINE/texture.h"
#include "ENGINE/view.h"
#include "SHARED/WAD/loadCharacter.h"
#include "platform/gu/gu.h"

uint32_t MATERIAL_Colour = 0xFFFFFFFFu;
uint32_t MATERIAL_EmissiveColour = 0xFFFFFFFFu;
uint32_t MATERIAL_DepthTest = 6;  // greater
uint8_t RENDER_StencilMarked = 0;
int32_t MATERIAL_CullMode = 0;
uint8_t MATERIAL_CullSwap = 0;
uint32_t MATERIAL_HalfLight = 0;
FOG_Record FOG_State = {0, 240000.0f, 600000.0f, 0};

namespace {

// Called by the GE: static data of the module, below 0x10000000.
alignas(16) uint32_t s_pool[MATERIAL_POOL_WORDS];
uint32_t s_poolUsed = 1;  // index 0 means that no block was built
GDE_Material* s_scrolling[TEXANIM_MAX_MATERIALS];
uint32_t s_scrollingCount;

// A command's float argument is the top 24 bits of the single, so the lowest 8 bits of the
// mantissa are lost. 0.5f is 0x3F000000 and becomes 0x3F0000.
uint32_t FloatWord(uint32_t cmd, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return cmd << 24 | bits >> 8;
}
// Copies the low byte into all three colour bytes: 0x40 gives 0x404040.
uint32_t Grey(uint32_t m) { return (m & 0xFFu) * 0x010101u; }
uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
// Caps the stored count, so loops over the passes stay inside the layers array.
uint32_t PassCount(const GDE_Material* m) { return m->layerCount < GDE_MAX_LAYERS ? m->layerCount : GDE_MAX_LAYERS; }
float& PassFloat(GDE_MaterialLayer& pass, uint32_t offset) { return *reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(&pass) + offset); }
uint8_t PassByte(const GDE_MaterialLayer& pass, uint32_t offset) { return reinterpret_cast<const uint8_t*>(&pass)[offset]; }
// Byte offsets into GDE_MaterialLayer, which must match its layout. V follows U by 4 bytes for
// both offset and speed, and TEXANIM_Update relies on that.
enum { kUOffset = 36, kVOffset = 40, kUSpeed = 44, kVSpeed = 48, kBlendOp = 52, kBlendKind = 53, kEnvMix = 54, kPassFlags = 55 };

bool Environment(const GDE_MaterialLayer& pass) { return PassByte(pass, kPassFlags) & MATERIAL_PASS_ENVIRONMENT; }

// The state block of a pass; gives its length in words (at most 36).
uint32_t BuildBlock(const GDE_Material& m, const GDE_MaterialLayer& pass, uint32_t* out) {
  uint32_t* w = out;
  *w++ = 0x24000001u;  // every material writes 0xFF or 0 into the stencil where it draws
  *w++ = (m.flags & MATERIAL_FLAG_STENCIL) ? 0xDCFFFF01u : 0xDC000001u;
  *w++ = 0xDD020000u;
  *w++ = 0xC6000101u;
  const uint8_t kind = PassByte(pass, kBlendKind), op = PassByte(pass, kBlendOp);
  if (kind == 0) {
    *w++ = 0x21000001u, *w++ = 0x22000001u, *w++ = 0xDBFF0806u;
  } else if (kind == 1) {
    *w++ = 0x21000000u, *w++ = 0x22000001u, *w++ = 0xDBFF7F06u;
  } else {
    *w++ = 0x21000001u, *w++ = 0x22000000u, *w++ = 0xDBFF0806u;
  }
  // These words follow those of the blend kind and override their 0x21 and 0x22 settings. This is
  // the longest block: 4 + 3 + 28 + 1 = 36 words.
  if (Environment(pass)) {
    // Lights 0 and 1 along the camera's first two axes span the environment map.
    const MATRIX4& v = *VIEW_GetViewMatrix();
    // For op 0 the two factors add up to 255 per channel: a mix of 64 gives 0x404040 and 0xBFBFBF.
    const uint32_t mix = PassByte(pass, kEnvMix);
    *w++ = 0x1E000001u, *w++ = 0x21000001u, *w++ = 0x22000000u, *w++ = 0x53000000u;
    *w++ = 0x5F000000u;
    *w++ = FloatWord(0x63, v.m[0]), *w++ = FloatWord(0x64, v.m[4]), *w++ = FloatWord(0x65, v.m[8]);
    *w++ = 0x90FFFFFFu, *w++ = 0x18000001u;
    *w++ = 0x60000000u;
    *w++ = FloatWord(0x66, v.m[1]), *w++ = FloatWord(0x67, v.m[5]), *w++ = FloatWord(0x68, v.m[9]);
    *w++ = 0x93FFFFFFu, *w++ = 0x19000001u;
    *w++ = 0x1A000000u, *w++ = 0x1B000000u, *w++ = 0x17000001u;
    *w++ = 0xC0000002u, *w++ = 0xC1000100u;
    *w++ = op == 2 ? 0xDF0002AAu : 0xDF0000AAu;
    *w++ = 0xE0000000u | Grey(mix);
    *w++ = 0xE1000000u | (op == 0 ? Grey(255 - mix) : op == 1 || op == 2 ? 0xFFFFFFu : 0u);
    *w++ = 0x4A3F0000u, *w++ = 0x4B3F0000u, *w++ = 0x483F0000u, *w++ = 0x493F0000u;
  } else {
    if (op == 1) {
      *w++ = 0xDF0000A2u, *w++ = 0xE1FFFFFFu;
    } else if (op == 2) {
      *w++ = 0xDF0002A2u, *w++ = 0xE1FFFFFFu;
    } else {
      *w++ = 0xDF000032u;
    }
    *w++ = 0xC0000000u, *w++ = 0xC1000000u;
  }
  *w++ = 0x0B000000u;
  // The last word, 0x0B, returns from the call, so the list goes on behind the call in
  // MATERIAL_Bind.
  return uint32_t(w - out);
}

// The pass's block: cached for every pass of the material at its first bind (a table of the
// passes' block indices, then the blocks); built in the list each time once the pool is full.
const uint32_t* StateBlock(GDE_Material& m, uint32_t pass) {
  // Two steps: word24 leads to the table, and the table entry to the block of this pass.
  if (m.word24 != 0 && m.word24 < s_poolUsed) return &s_pool[s_pool[m.word24 + pass]];
  const uint32_t passes = PassCount(&m);
  uint32_t blocks[GDE_MAX_LAYERS][MATERIAL_BLOCK_MAX_WORDS];
  uint32_t lengths[GDE_MAX_LAYERS], total = passes;
  for (uint32_t p = 0; p < passes; ++p) total += lengths[p] = BuildBlock(m, m.layers[p], blocks[p]);
  // All passes go in together or none does. When they don't fit, word24 stays as it was and only
  // the wanted pass is copied into the list; a null from sceGuGetMemory is passed on, and the bind
  // then makes no call.
  if (MATERIAL_POOL_WORDS - s_poolUsed < total) {
    auto* inlineBlock = static_cast<uint32_t*>(sceGuGetMemory(int(lengths[pass] * 4)));
    if (inlineBlock) std::memcpy(inlineBlock, blocks[pass], lengths[pass] * 4);
    return inlineBlock;
  }
  // Two passes of 12 and 36 words in an empty pool: the table takes 1 and 2, the blocks start at 3
  // and 15, and s_poolUsed becomes 51.
  const uint32_t table = s_poolUsed;
  uint32_t at = table + passes;
  for (uint32_t p = 0; p < passes; ++p) {
    s_pool[table + p] = at;
    std::memcpy(&s_pool[at], blocks[p], lengths[p] * 4);
    at += lengths[p];
  }
  s_poolUsed = at;
  m.word24 = table;
  return &s_pool[s_pool[table + pass]];
}

void Put(uint32_t** w, uint32_t word) { *(*w)++ = word; }

}  // namespace

// Gives 0 and writes nothing for a null material or a pass out of range, else 1, even when no
// command space was available.
int32_t MATERIAL_Bind(GDE_Material* material, uint32_t pass, uint32_t frame, uint8_t withColours) {
  if (!material || pass >= PassCount(material)) return 0;
  GDE_MaterialLayer& layer = material->layers[pass];
  if (const uint32_t* block = StateBlock(*material, pass)) {
    if (uint32_t* w = sceGuReserveCommands(2)) {
      // The call word holds 24 address bits, so bits 24 to 27 go ahead in the base word.
      // 0x08A01234 gives 0x10080000, then 0x0AA01234.
      w[0] = 0x10000000u | ((Addr(block) >> 8) & 0x0F0000u);
      w[1] = 0x0A000000u | (Addr(block) & 0xFFFFFFu);
    }
  }
  if (material->flags & MATERIAL_FLAG_STENCIL) RENDER_StencilMarked = 1;
  const bool env = Environment(layer);
  // An environment pass has its offsets in its block, and writing them here would replace them.
  // With the item flag, the offsets already in the list stay.
  const bool offsets = !env && !(material->flags & MATERIAL_FLAG_ITEM_OFFSET);
  const bool colours = withColours && !env;
  // The count must equal the words put below: one for the depth test, two for the offsets, and
  // seven in either colour branch.
  if (uint32_t* w = sceGuReserveCommands(1 + (offsets ? 2 : 0) + (colours ? 7 : 0))) {
    Put(&w, env ? 0xDE000007u : 0xDE000000u | (MATERIAL_DepthTest & 7u));
    if (offsets) {
      Put(&w, FloatWord(0x4A, PassFloat(layer, kUOffset)));
      Put(&w, FloatWord(0x4B, PassFloat(layer, kVOffset)));
    }
    if (colours && (material->flags & MATERIAL_FLAG_SELF_LIT)) {
      Put(&w, 0x1E000000u), Put(&w, 0x53000000u), Put(&w, 0x54000000u | (MATERIAL_EmissiveColour & 0xFFFFFFu));
      Put(&w, 0x55000000u), Put(&w, 0x58000000u | MATERIAL_EmissiveColour >> 24);
      Put(&w, 0x56000000u), Put(&w, 0x57000000u);
    } else if (colours) {
      const uint32_t c = MATERIAL_Colour & 0xFFFFFFu;
      Put(&w, 0x1E000001u), Put(&w, 0x53000001u), Put(&w, 0x54000000u);
      Put(&w, 0x55000000u | c), Put(&w, 0x56000000u | c), Put(&w, 0x57000000u | c);
      Put(&w, 0x58000000u | MATERIAL_Colour >> 24);
    }
  }
  // The frame count comes from the file: kept to the 8 slots a pass has.
  uint32_t frames = layer.textureCount;
  frames = frames < 1 ? 1 : frames > GDE_MAX_LAYER_TEXTURES ? GDE_MAX_LAYER_TEXTURES : frames;
  // A frame past the end holds the last texture: with 3 frames, frame 5 uses slot 2. A count of 0
  // was raised to 1, so slot 0 is used.
  TEX_Bind(layer.textureSlot[frame < frames - 1 ? frame : frames - 1]);
  return 1;
}

void MATERIAL_SetCullMode(int32_t mode) {
  // Keeps the mode as asked for, before the swap, so a reader does not see the swapped value.
  // Modes other than 0, 1 and 2 are stored but send nothing.
  MATERIAL_CullMode = mode;
  int32_t m = mode;
  if (MATERIAL_CullSwap && (m == 0 || m == 1)) m = 1 - m;
  if (m == 0 || m == 1) {
    sceGuSendCommandi(0x1D, 1);
    sceGuSendCommandi(0x9B, m == 0 ? 1 : 0);
  } else if (m == 2) {
    sceGuSendCommandi(0x1D, 0);
  }
}

void MATERIAL_SetHalfLight(uint32_t on) { MATERIAL_HalfLight = on; }

uint32_t MATERIAL_PoolUsed(void) { return s_poolUsed; }
const uint32_t* MATERIAL_PoolWords(void) { return s_pool; }
void MATERIAL_ResetPool(void) { s_poolUsed = 1; }

// Rebuilds each call address from the latest base word and counts those inside the pool; blocks
// built in the list are not counted. The range must include the base words, since the base starts
// at 0.
int32_t MATERIAL_CountBlockCalls(const uint32_t* from, const uint32_t* to) {
  uint32_t base = 0;
  int32_t n = 0;
  for (const uint32_t* w = from; w < to; ++w) {
    if (*w >> 24 == 0x10) base = (*w & 0x0F0000u) << 8;
    if (*w >> 24 == 0x0A) {
      const uint32_t a = base | (*w & 0xFFFFFFu);
      n += a >= Addr(s_pool) && a < Addr(s_pool + MATERIAL_POOL_WORDS);
    }
  }
  return n;
}

void TEXANIM_Reset(void) { s_scrollingCount = 0; }

// One moving pass is enough, and the early return lists the material once however many passes
// move. Repeated calls are not filtered: a material listed twice would scroll twice per update.
void TEXANIM_Register(void* record) {
  auto* m = static_cast<GDE_Material*>(record);
  if (!m || s_scrollingCount >= TEXANIM_MAX_MATERIALS) return;
  for (uint32_t p = 0; p < PassCount(m); ++p) {
    if (std::fabs(PassFloat(m->layers[p], kUSpeed)) > 1e-5f || std::fabs(PassFloat(m->layers[p], kVSpeed)) > 1e-5f) {
      s_scrolling[s_scrollingCount++] = m;
      return;
    }
  }
}

uint32_t TEXANIM_Count(void) { return s_scrollingCount; }

void TEXANIM_Update(float dt) {
  // Starts the mark afresh; MATERIAL_Bind sets it again at the first stencil material.
  RENDER_StencilMarked = 0;
  for (uint32_t i = 0; i < s_scrollingCount; ++i) {
    GDE_Material* m = s_scrolling[i];
    for (uint32_t p = 0; p < PassCount(m); ++p) {
      GDE_MaterialLayer& pass = m->layers[p];
      for (uint32_t axis = 0; axis < 2; ++axis) {
        float& offset = PassFloat(pass, kUOffset + 4 * axis);
        offset += PassFloat(pass, kUSpeed + 4 * axis) * dt;
        // Wraps by one whole unit: 0.9 plus 0.2 becomes 0.1. A single wrap is enough while one
        // update moves the offset by no more than 1.
        if (offset > 1.0f) offset -= 1.0f;
        else if (offset < -1.0f) offset += 1.0f;
      }
    }
  }
}

// Sends nothing itself: fog goes off in the list at the next FOG_Apply, and the distances and
// colour are kept.
void FOG_Reset(void) { FOG_State.enabled = 0; }

void FOG_Apply(void) {
  if (FOG_State.enabled) {
    sceGuEnable(GU_FOG);
    sceGuFog(FOG_State.nearDistance, FOG_State.farDistance, FOG_State.colour);
  } else {
    sceGuDisable(GU_FOG);
  }
}
