// Layer drawing: sorted items to GE sub-lists, and the low-resolution pass of layers 20 to 23.
#include <algorithm>
#include <cstring>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "ENGINE/draw_internal.h"
#include "ENGINE/light.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "SHARED/BOG/bog.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"

// Turns sorted queue items into GE command words and sets up the state around them.
// DRAW_BeginLayers establishes the state an Emitter assumes, the emit functions write only what
// differs from one item to the next into g_draw.commandCursor, and each finished sub-list is
// called from the main list with that state put back. For the low-resolution pass the frame's
// depth is first shrunk into VRAM_EffectTarget, and the items drawn there are later blended over
// the frame. When g_draw.multiplyNeeded is set, that target starts white, so DRAW_EmitMultiplyPass
// and DRAW_CompositeMultiply must run before DRAW_EmitItems. DRAW_EndLayers(true) then adds the
// target to the frame. The copies need the sprites from DRAW_BuildCopySprites and are skipped
// while these do not exist.
const DRAW_BlendWords DRAW_BlendModes[8] = {
    {0xDF0000A2u, 0, 0xE1000000u},           {0xDF0000A2u, 0, 0xE1FFFFFFu},
    {0xDF0000AAu, 0xE0FFFFFFu, 0xE1FFFFFFu}, {0xDF000032u, 0, 0},
    {0xDF00003Au, 0xE0FFFFFFu, 0},           {0xDF0002A2u, 0, 0xE1FFFFFFu},
    {0xDF00000Au, 0xE0000000u, 0},           {0xDF00001Au, 0xE0000000u, 0},
};

namespace {

// The key an Emitter pretends to have drawn last. It must agree with the state DRAW_BeginLayers
// leaves: blend mode 1, texturing, clamping and the alpha test on; depth writes, colour test and
// stencil test off. If one side changes alone, the first item's differences come out wrong.
constexpr uint32_t kStartKey = 0x07FF3040u;
// GE primitive types by key kind: sprites, triangle strip, triangle fan, points.
constexpr uint32_t kPrimCode[4] = {6, 4, 5, 0};
constexpr uint32_t kBlendOn = 0x21000001u, kBlendOff = 0x21000000u;
constexpr uint32_t kRet = 0x0B000000u;

// Multiply-pass blend words by first-pass mode; 0 where the mode has none.
constexpr uint32_t kMultiplyWord[8] = {0xDF0000AAu, 0, 0, 0xDF00003Au, 0xDF00003Au, 0, 0xDF00000Au, 0xDF00001Au};

// The BASE command carries address bits 24 to 27 in its bits 16 to 19; the low 24 bits travel in
// the command that follows it.
uint32_t Base(uint32_t address) { return 0x10000000u | (((address >> 24) & 0xFu) << 16); }

// Writes one sub-list and remembers what the GE was last told, so that unchanged state costs no
// words. The limit is tested only at certain points, and the closing words of Restore and Finish
// are written regardless, so the buffer has to extend some way past it.
struct Emitter {
  uint32_t* w;
  uint32_t* limit;
  uint32_t prevKey = kStartKey;
  uint32_t prevFlags = 0;
  uint32_t prevFormat = DRAW_NO_FORMAT;
  bool blendOn = true;
  uint32_t blend = DRAW_BlendModes[1].blend;
  // No source word ever equals this 0xE1 value, so the first mode that needs a fixed source always
  // writes it. The destination value matches what BlendMode1 has set.
  uint32_t fixSrc = 0xE1FFFFFFu, fixDst = 0xE1FFFFFFu;
  uint32_t base = 0;

  bool Full() const { return w >= limit; }
  void Call(const void* block) {
    const uint32_t a = uint32_t(reinterpret_cast<uintptr_t>(block));
    *w++ = Base(a);
    *w++ = 0x0A000000u | (a & 0xFFFFFFu);
    // The call has changed the GE's base, so 0 here means unknown and makes VertexAddress write
    // BASE again for any address whose top nibble is not 0.
    base = 0;
  }
  void StateFlags(const DRAW_Item& it) {
    // Flags the previous item had and this one lacks. With 0b0101 before and 0b0001 now, missing
    // is 4 and defaultBlocks[3] undoes just that bit. The defaults go first, so the item's own
    // block has the last word.
    const uint32_t missing = prevFlags & ~uint32_t(it.stateFlags) & 0xFu;
    if (missing) Call(g_draw.defaultBlocks[missing - 1]);
    if (it.stateFlags && it.stateBlock) Call(it.stateBlock);
    prevFlags = it.stateFlags & 0xFu;
  }
  void Texture(uint32_t key) {
    const uint32_t tex = DRAW_KeyTexture(key), prev = DRAW_KeyTexture(prevKey);
    if (tex == prev) return;
    // Texturing was switched off for the previous item, so it has to come back on before any other
    // texture choice, including DRAW_TEXTURE_KEEP.
    if (prev == DRAW_TEXTURE_NONE) *w++ = 0x1E000001u;
    if (tex == DRAW_TEXTURE_NONE) {
      *w++ = 0x1E000000u;
    } else if (tex == DRAW_TEXTURE_FRAME) {
      // Two blocks exist because the frame's colour buffer may have moved since the buffers were
      // allocated; the current offset picks the block.
      Call(g_draw.frameTextureBlock[VRAM_FrameTarget.colourOffset == g_draw.frameColourAtAlloc ? 0 : 1]);
    } else if (tex != DRAW_TEXTURE_KEEP) {
      if (const uint32_t* block = TEX_GetCommands(int32_t(tex))) Call(block);
    }
  }
  // Compares with prevKey, so prevKey may be updated only after this and Texture have run. The
  // multiply pass passes false and so leaves depth writes and stencil alone.
  void TestBits(uint32_t key, bool withDepthAndStencil) {
    const uint32_t diff = key ^ prevKey;
    // The command is a mask: 0 permits depth writes, 1 blocks them.
    if (withDepthAndStencil && (diff & DRAW_KEY_DEPTH_WRITE)) *w++ = 0xE7000000u | (key & DRAW_KEY_DEPTH_WRITE ? 0u : 1u);
    if (diff & DRAW_KEY_COLOUR_TEST) *w++ = 0x27000000u | (key & DRAW_KEY_COLOUR_TEST ? 1u : 0u);
    if (diff & DRAW_KEY_ALPHA_TEST) *w++ = 0x22000000u | (key & DRAW_KEY_ALPHA_TEST ? 1u : 0u);
    if (diff & DRAW_KEY_CLAMP) *w++ = key & DRAW_KEY_CLAMP ? 0xC7000101u : 0xC7000000u;
    if (withDepthAndStencil && (diff & DRAW_KEY_STENCIL)) {
      *w++ = 0x24000000u | (key & DRAW_KEY_STENCIL ? 1u : 0u);
      if (key & DRAW_KEY_STENCIL) RENDER_StencilMarked = 1;
    }
  }
  void VertexAddress(uint32_t address, uint32_t format) {
    if (((address >> 24) & 0xFu) != base) {
      base = (address >> 24) & 0xFu;
      *w++ = Base(address);
    }
    if (format != prevFormat) {
      *w++ = 0x12000000u | DRAW_Formats[format].vertexType;
      prevFormat = format;
    }
    *w++ = 0x01000000u | (address & 0xFFFFFFu);
  }
  // Primitives of a one-pass item; false when the limit stopped them.
  bool OnePass(const DRAW_Item& it) {
    const uint32_t kind = DRAW_KeyKind(it.key);
    if (kind == 2) {
      // A fan cannot continue into the next one, so each gets its own PRIM. A count of 12 with 4
      // vertices per primitive gives three words of 0x04050004, and the GE moves the vertex
      // address on by itself.
      const uint32_t n = it.count / it.vertsPerPrim;
      for (uint32_t i = 0; i < n; ++i) {
        if (Full()) return false;
        *w++ = 0x04050000u + it.vertsPerPrim;
      }
      return true;
    }
    *w++ = (kPrimCode[kind] << 16) | 0x04000000u | it.count;
    return true;
  }
  void PadTo16() {
    while (reinterpret_cast<uintptr_t>(w) & 15u) *w++ = 0;
  }
  // The end of a pass: the default state of the last flags, and the start key's tests.
  void Restore(bool withDepthAndStencil) {
    // prevFlags holds the flags still in force, even when the loop stopped right after StateFlags,
    // so this undoes exactly those.
    if (prevFlags) Call(g_draw.defaultBlocks[prevFlags - 1]);
    const uint32_t diff = prevKey ^ kStartKey;
    if (withDepthAndStencil && (diff & DRAW_KEY_DEPTH_WRITE)) *w++ = 0xE7000001u;
    if (diff & DRAW_KEY_COLOUR_TEST) *w++ = 0x27000000u;
    if (diff & DRAW_KEY_ALPHA_TEST) *w++ = 0x22000001u;
    if (diff & DRAW_KEY_CLAMP) *w++ = 0xC7000101u;
    if (withDepthAndStencil && (diff & (DRAW_KEY_STENCIL | DRAW_KEY_SKIP))) *w++ = 0x24000000u;
    if (DRAW_KeyTexture(prevKey) == DRAW_TEXTURE_NONE) *w++ = 0x1E000001u;
  }
  // Closes the sub-list and makes the main list call it.
  void Finish(uint32_t* start) {
    *w++ = kRet;
    // The main list calls the sub-list by address, so its words must stay untouched until the GE
    // has run them. Moving the cursor makes the next sub-list start behind this one.
    sceGuCallList(start);
    g_draw.commandCursor = w;
  }
};

// Items no pass can draw: the skip marker, and fans or pairs without a primitive size.
bool Drawable(const DRAW_Item& it) {
  // The format indexes DRAW_Formats and must be in range before anything else uses it. The size
  // test below protects the divisions by vertsPerPrim in fans and two-pass items.
  if (DRAW_KeySkipped(it.key) || DRAW_KeyFormat(it.key) >= DRAW_FORMATS) return false;
  const bool divides = DRAW_KeyKind(it.key) == 2 || DRAW_KeyBlend(it.key) >= 8;
  return !(divides && it.vertsPerPrim == 0);
}

}  // namespace

void DRAW_EmitItems(uint32_t first, uint32_t end) {
  if (!g_draw.commandCursor || g_draw.commandCursor >= g_draw.commandLimit) return;
  uint32_t* start = g_draw.commandCursor;
  Emitter e{start, g_draw.commandLimit};
  for (uint32_t i = first; i < end; ++i) {
    const DRAW_Item& it = g_draw.items[i];
    if (!Drawable(it)) continue;
    e.StateFlags(it);
    if (e.Full()) break;
    const uint32_t mode = DRAW_KeyBlend(it.key);
    // Two-pass modes, 8 and above, set their blend words in their own branch further down.
    if (mode != DRAW_KeyBlend(e.prevKey) && mode < 8) {
      const DRAW_BlendWords& b = DRAW_BlendModes[mode];
      if (mode == 0) {
        *e.w++ = kBlendOff;
        e.blendOn = false;
      } else {
        if (!e.blendOn) *e.w++ = kBlendOn, e.blendOn = true;
        // Compared with the last word written, not with the last mode: a mode 3 item after a
        // two-pass item needs no new word, since the pair ended on mode 3's. Every blending mode
        // has either 0 or 0xE1FFFFFF as its fixed destination, so the tail of the list need not
        // restore that colour.
        if (b.blend != e.blend) *e.w++ = e.blend = b.blend;
        if (b.fixedSource && b.fixedSource != e.fixSrc) *e.w++ = e.fixSrc = b.fixedSource;
        if (b.fixedDest && b.fixedDest != e.fixDst) *e.w++ = e.fixDst = b.fixedDest;
      }
    }
    e.TestBits(it.key, true);
    e.Texture(it.key);
    const uint32_t format = DRAW_KeyFormat(it.key);
    e.VertexAddress(uint32_t(reinterpret_cast<uintptr_t>(it.data)), format);
    if (mode < 8) {
      if (!e.OnePass(it)) {
        // The item's tests and texture are already in the list, so Restore has to see its key
        // although not all of it was drawn.
        e.prevKey = it.key;
        break;
      }
    } else {
      const DrawPassPair p = DrawPasses(mode);
      const DRAW_BlendWords& a = DRAW_BlendModes[p.first];
      const DRAW_BlendWords& b = DRAW_BlendModes[p.second];
      // Primitives lie in pairs, one for the first pass and one for the second. With 16 vertices
      // and 4 per primitive there are 4 primitives, so n is 2.
      const uint32_t n = (it.count / it.vertsPerPrim) / 2;
      // Four words per pair, plus at most six before them: blend on, two fixed colours and three
      // of padding.
      if (e.w + 4 * n + 8 >= e.limit) {
        e.prevKey = it.key;
        break;
      }
      if (!e.blendOn) *e.w++ = kBlendOn, e.blendOn = true;
      e.blend = b.blend;
      // The loop switches only the blend word, so one set of fixed colours has to serve both
      // passes; the first pass has precedence.
      const uint32_t src = a.fixedSource ? a.fixedSource : b.fixedSource;
      const uint32_t dst = a.fixedDest ? a.fixedDest : b.fixedDest;
      if (src && src != e.fixSrc) *e.w++ = e.fixSrc = src;
      if (dst && dst != e.fixDst) *e.w++ = e.fixDst = dst;
      // Zero words do nothing on the GE. After them each four-word group fills exactly one 16-byte
      // block.
      e.PadTo16();
      const uint32_t prim = (kPrimCode[DRAW_KeyKind(it.key)] << 16) | 0x04000000u | it.vertsPerPrim;
      for (uint32_t k = 0; k < n; ++k) {
        *e.w++ = a.blend;
        *e.w++ = prim;
        *e.w++ = b.blend;
        *e.w++ = prim;
      }
    }
    e.prevKey = it.key;
  }
  // Restore does not cover blending, so the words after it return to mode 1.
  e.Restore(true);
  *e.w++ = kBlendOn;
  *e.w++ = DRAW_BlendModes[1].blend;
  *e.w++ = 0;
  e.Finish(start);
}

// Builds, on a white target, the factor by which the frame will be multiplied. With both fixed
// colours at 0, mode 0 writes black and modes 3 and 4 scale the target by one minus source alpha,
// so alpha 128 over white leaves about 127. The blend function is not restored at the end;
// DRAW_CompositeMultiply sets its own.
void DRAW_EmitMultiplyPass(uint32_t first, uint32_t end) {
  if (!g_draw.commandCursor || g_draw.commandCursor >= g_draw.commandLimit) return;
  uint32_t* start = g_draw.commandCursor;
  Emitter e{start, g_draw.commandLimit};
  *e.w++ = 0xDF00003Au;
  *e.w++ = 0xE0000000u;
  *e.w++ = 0xE1000000u;
  // Passes 1 and 2 keep the destination at full weight, which for a multiplier means no change.
  auto qualifies = [](uint32_t pass) { return pass != 1 && pass != 2; };
  for (uint32_t i = first; i < end; ++i) {
    const DRAW_Item& it = g_draw.items[i];
    if (!Drawable(it)) continue;
    const uint32_t mode = DRAW_KeyBlend(it.key);
    const DrawPassPair p = DrawPasses(mode);
    const bool firstQ = qualifies(p.first);
    const bool secondQ = mode >= 8 && p.second != 1;
    // Tested before StateFlags, so an item left out here writes no words and does not disturb the
    // remembered state.
    if (!firstQ && !secondQ) continue;
    e.StateFlags(it);
    if (e.Full()) break;
    if (mode != DRAW_KeyBlend(e.prevKey) && mode < 8 && kMultiplyWord[mode]) *e.w++ = kMultiplyWord[mode];
    e.TestBits(it.key, false);
    e.Texture(it.key);
    const uint32_t format = DRAW_KeyFormat(it.key);
    const uint32_t data = uint32_t(reinterpret_cast<uintptr_t>(it.data));
    if (mode < 8) {
      e.VertexAddress(data, format);
      if (!e.OnePass(it)) {
        e.prevKey = it.key;
        break;
      }
    } else {
      const uint32_t n = (it.count / it.vertsPerPrim) / 2;
      const uint32_t prim = (kPrimCode[DRAW_KeyKind(it.key)] << 16) | 0x04000000u | it.vertsPerPrim;
      const uint32_t wa = kMultiplyWord[p.first], wb = kMultiplyWord[p.second];
      // Bytes taken by one primitive, that is, half of a pair.
      const uint32_t half = it.vertsPerPrim * DRAW_Formats[format].size;
      if (e.w + 5 * n + 12 >= e.limit) {
        e.prevKey = it.key;
        break;
      }
      if (firstQ && secondQ) {
        e.VertexAddress(data, format);
        if (wa == wb) {
          if (wa) *e.w++ = wa;
          for (uint32_t k = 0; k < 2 * n; ++k) *e.w++ = prim;
        } else {
          e.PadTo16();
          for (uint32_t k = 0; k < n; ++k) *e.w++ = wa, *e.w++ = prim, *e.w++ = wb, *e.w++ = prim;
        }
      } else {
        const uint32_t word = firstQ ? wa : wb;
        if (word) *e.w++ = word;
        for (uint32_t k = 0; k < n; ++k) {
          // The address is set for each primitive because the other half of the pair must be
          // jumped over. For the second pass with a half of 64 bytes, the offsets are 64, 192, 320
          // and so on.
          e.VertexAddress(data + (2 * k + (firstQ ? 0 : 1)) * half, format);
          *e.w++ = prim;
        }
      }
    }
    e.prevKey = it.key;
  }
  e.Restore(false);
  e.Finish(start);
}

// ---- Layer state ----------------------------------------------------------------------------------

namespace {

void DisableLights() {
  sceGuDisable(GU_LIGHTING);
  for (int l = GU_LIGHT0; l <= GU_LIGHT3; ++l) sceGuDisable(l);
}

// A third of a 480 by 276 area. The stride of 256 leaves room right of column 160, which
// DRAW_ExtendTargetEdge uses.
void SetLowResTarget() {
  VRAM_EffectTarget.width = 160;
  VRAM_EffectTarget.height = 92;
  VRAM_EffectTarget.stride = 256;
  VRAM_EffectTarget.pixelFormat = GU_PSM_5650;
}

// Source times alpha plus destination, the same as DRAW_BlendModes[1] and so the state an Emitter
// starts from.
void BlendMode1() { sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF); }

void FastClear(uint32_t colour) {
  sceGuClearColor(colour);
  sceGuClear(GU_COLOR_BUFFER_BIT | GU_FAST_CLEAR);
}

// copySprites holds three runs one after another, starting at vertices 0, 8 and 12. Callers test
// the pointer before using them.
const DrawCopyVertex* ScreenToTarget() { return g_draw.copySprites; }
const DrawCopyVertex* TargetToScreen() { return g_draw.copySprites + DRAW_SCREEN_TO_TARGET_VERTICES; }
const DrawCopyVertex* DepthBands() { return TargetToScreen() + DRAW_TARGET_TO_SCREEN_VERTICES; }

}  // namespace

// Must be paired with DRAW_EndLayers using the same lowRes.
void DRAW_BeginLayers(bool lowRes) {
  sceGuDepthMask(1);
  DisableLights();
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexWrap(GU_CLAMP, GU_CLAMP);
  sceGuColor(0xFFFFFFFFu);
  if (lowRes) {
    SetLowResTarget();
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuDisable(GU_BLEND);
    sceGuDisable(GU_DEPTH_TEST);
    sceGuDisable(GU_ALPHA_TEST);
    VRAM_SetRenderTarget(&VRAM_EffectTarget, 0);
    // The frame's depth is read as a 5650 texture and drawn into the target's colour memory, with
    // filtering, blending and tests off so that the depth values arrive unmixed.
    VRAM_BindTargetTexture(&VRAM_DepthViewTarget);
    DRAW_DrawScreenToTarget();
    // The shrunken depth picture becomes the target's depth buffer.
    sceGuDrawBufferList(GU_PSM_5650, VRAM_EffectTarget.depthOffset, 256);
    sceGuDepthBuffer(VRAM_FrameTarget.depthOffset, VRAM_FrameTarget.stride);
    VRAM_SetOffset(1968, 2002);
    VRAM_SetViewport(2048, 2048, 160, 92);
    sceGuDepthRange(65520, 16);
    sceGuTexMode(GU_PSM_5650, 0, 0, 0);
    VRAM_BindTargetTexture(&VRAM_EffectTarget);
    if (g_draw.copySprites) sceGuDrawArray(GU_SPRITES, 0x800102, DRAW_DEPTH_BAND_VERTICES, nullptr, DepthBands());
    // The clear has to follow the depth copy, because until then the colour memory holds the
    // shrunken depth.
    VRAM_SetRenderTarget(&VRAM_EffectTarget, 0);
    // Each colour is neutral for what comes next: white for multiplying, black for adding.
    FastClear(g_draw.multiplyNeeded ? 0xFFFFFFFFu : 0xFF000000u);
    sceGuDepthOffset(64);
  }
  sceGuEnable(GU_ALPHA_TEST);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuEnable(GU_BLEND);
  sceGuDisable(GU_CULL_FACE);
  sceGuDisable(GU_COLOR_TEST);
  sceGuDisable(GU_STENCIL_TEST);
  sceGuTexOffset(0.0f, 0.0f);
  sceGuTexScale(1.0f, 1.0f);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  // The stencil test is off here but fully set up, so a key's stencil bit only has to enable it.
  // It then writes 255 where the depth test passes.
  sceGuStencilFunc(GU_ALWAYS, 255, 255);
  sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);
  sceGuAlphaFunc(GU_GREATER, 0, 255);
  BlendMode1();
  sceGuColorFunc(GU_NOTEQUAL, 0, 0xFFFFFF);
  sceGuDepthOffset(lowRes ? 64 : 0);
  sceGuColorMaterial(GU_AMBIENT | GU_DIFFUSE | GU_SPECULAR);
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  sceGuSetMatrix(GU_MODEL, identity);
}

// Multiplies the frame by the target, then clears the target to black for the additive items.
// White leaves a frame pixel as it was, black erases it.
void DRAW_CompositeMultiply() {
  sceGuDisable(GU_DEPTH_TEST);
  sceGuDisable(GU_ALPHA_TEST);
  VRAM_BindTargetTexture(&VRAM_EffectTarget);
  DRAW_ExtendTargetEdge(&VRAM_EffectTarget);
  sceGuBlendFunc(GU_ADD, GU_FIX, GU_SRC_COLOR, 0, 0);
  // DRAW_ExtendTargetEdge leaves the effect target as render target, so the frame has to be
  // selected after it.
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  DRAW_DrawTargetToScreen();
  sceGuEnable(GU_DEPTH_TEST);
  sceGuEnable(GU_ALPHA_TEST);
  BlendMode1();
  VRAM_SetRenderTarget(&VRAM_EffectTarget, 0);
  FastClear(0xFF000000u);
}

void DRAW_EndLayers(bool lowRes) {
  sceGuDepthMask(0);
  sceGuEnable(GU_CULL_FACE);
  sceGuDepthOffset(0);
  sceGuStencilFunc(GU_ALWAYS, 0, 0);
  sceGuColorFunc(GU_ALWAYS, 0xFFFFFF, 0xFFFFFF);
  if (lowRes) {
    sceGuDisable(GU_DEPTH_TEST);
    sceGuDisable(GU_ALPHA_TEST);
    VRAM_BindTargetTexture(&VRAM_EffectTarget);
    DRAW_ExtendTargetEdge(&VRAM_EffectTarget);
    VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
    // Both weights are one, so target and frame are summed and untouched black pixels add nothing.
    sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0xFFFFFF, 0xFFFFFF);
    DRAW_DrawTargetToScreen();
    sceGuEnable(GU_DEPTH_TEST);
    sceGuEnable(GU_ALPHA_TEST);
  }
  sceGuAmbient(BOG_Info ? BOG_Info->colour : lightAmbient);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  TEX_ResetBinding();
}

// Repeats column 159 in columns 160 and 161. When the target is enlarged threefold, screen pixel
// 479 samples near u 159.83, and linear filtering also reads column 160. The target must already
// be the bound texture; on return it is also the render target, with blending and linear filtering
// on.
void DRAW_ExtendTargetEdge(const VRAM_Target* target) {
  VRAM_Target wide = *target;
  wide.width = 168;
  VRAM_SetRenderTarget(&wide, 0);
  sceGuTexFilter(GU_NEAREST, GU_NEAREST);
  sceGuDisable(GU_BLEND);
  auto* v = static_cast<DrawCopyVertex*>(sceGuGetMemory(2 * sizeof(DrawCopyVertex)));
  if (v) {
    v[0] = {159, 0, 160, 0, 0};
    v[1] = {160, 92, 162, 92, 0};
    sceGuDrawArray(GU_SPRITES, 0x800102, 2, nullptr, v);
  }
  sceGuEnable(GU_BLEND);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  // The bound texture's memory has just been drawn to, so cached texels are stale.
  sceGuTexFlush();
}

// ---- Copy lists -----------------------------------------------------------------------------------

uint32_t DRAW_TileSpriteVertexCount(uint32_t w, uint32_t h, uint32_t tileW, uint32_t tileH) {
  tileW = std::max<uint32_t>(1, std::min(tileW, w));
  tileH = std::max<uint32_t>(1, std::min(tileH, h));
  // Rounds up in both directions: 480 by 276 in tiles of 120 by 276 gives 8, and 160 by 92 in
  // tiles of 92 gives 4, the sizes fixed in draw_internal.h.
  return 2 * ((w + tileW - 1) / tileW) * ((h + tileH - 1) / tileH);
}

uint32_t DRAW_BuildTileSprites(void* out, uint32_t dstW, uint32_t srcW, uint32_t srcH, uint32_t tileW,
                               uint32_t tileH) {
  if (!srcW || !srcH) return 0;
  tileW = std::max<uint32_t>(1, std::min(tileW, srcW));
  tileH = std::max<uint32_t>(1, std::min(tileH, srcH));
  auto* v = static_cast<DrawCopyVertex*>(out);
  uint32_t n = 0;
  // One ratio serves both axes. Neighbouring tiles scale the same edge coordinate and therefore
  // meet without a gap; from 480 to 160, u 120 becomes 40.
  auto scale = [&](uint32_t c) { return int16_t(c * dstW / srcW); };
  for (uint32_t u = 0; u < srcW; u += tileW)
    for (uint32_t t = 0; t < srcH; t += tileH) {
      // The last tile is cut at the source's edge: with 160 in tiles of 92, the second runs from
      // 92 to 160.
      const uint32_t u1 = std::min(u + tileW, srcW), t1 = std::min(t + tileH, srcH);
      v[n++] = {uint16_t(u), uint16_t(t), scale(u), scale(t), 0};
      v[n++] = {uint16_t(u1), uint16_t(t1), scale(u1), scale(t1), 0};
    }
  return n;
}

void DRAW_BuildCopySprites() {
  DrawCopyVertex* v = g_draw.copySprites;
  if (!v) return;
  DRAW_BuildTileSprites(v, 160, 480, 276, 120, 276);
  DRAW_BuildTileSprites(v + DRAW_SCREEN_TO_TARGET_VERTICES, 480, 160, 92, 92, 92);
  // The host's graphics engine keeps depth linearly, so the shrunken depth is copied into the
  // target's depth memory as it stands, band by band.
  DrawCopyVertex* b = v + DRAW_SCREEN_TO_TARGET_VERTICES + DRAW_TARGET_TO_SCREEN_VERTICES;
  const uint16_t columns[3] = {0, 128, 160};
  // Two columns, 128 and 32 wide, of 23 bands with two vertices each make the 92 of
  // DRAW_DEPTH_BAND_VERTICES.
  for (int c = 0; c < 2; ++c)
    for (uint16_t y = 0; y < 92; y += 4) {
      *b++ = {columns[c], y, int16_t(columns[c]), int16_t(y), 0};
      *b++ = {columns[c + 1], uint16_t(y + 4), int16_t(columns[c + 1]), int16_t(y + 4), 0};
    }
}

void DRAW_DrawScreenToTarget() {
  // The vertex type means 16-bit texture coordinates, 16-bit positions and no transform, which is
  // the layout of DrawCopyVertex.
  if (g_draw.copySprites) sceGuDrawArray(GU_SPRITES, 0x800102, DRAW_SCREEN_TO_TARGET_VERTICES, nullptr, ScreenToTarget());
}

void DRAW_DrawTargetToScreen() {
  if (g_draw.copySprites) sceGuDrawArray(GU_SPRITES, 0x800102, DRAW_TARGET_TO_SCREEN_VERTICES, nullptr, TargetToScreen());
}

uint32_t DRAW_BuildTargetTextureBlock(uint32_t* out, const VRAM_Target* target) {
  // Texture sizes are given as powers of two, rounded up: 160 becomes 8 (256) and 92 becomes 7
  // (128).
  auto log2up = [](uint32_t v) {
    uint32_t l = 0;
    while ((1u << l) < v) ++l;
    return l;
  };
  const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(sceGeEdramGetAddr())) + target->colourOffset;
  out[0] = 0xA0000000u | (address & 0xFFFFFFu);
  out[1] = 0xA8000000u | (((address >> 24) & 0xFu) << 16) | target->stride;
  out[2] = 0xB8000000u | (log2up(target->height) << 8) | log2up(target->width);
  out[3] = 0xC2000000u;
  out[4] = 0xC3000000u | target->pixelFormat;
  out[5] = 0xCB000000u;
  // Ends the block so that Emitter::Call can use it. Its seven words fit an eight-word
  // frameTextureBlock entry.
  out[6] = kRet;
  return 7;
}
