// Screen effects.
#include "ENGINE/rendereffect.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/build_level.h"
#include "CORE/cheat.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/bloom.h"
#include "ENGINE/draw.h"
#include "ENGINE/material.h"
#include "ENGINE/texture.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/gu/gu.h"

// The overlay picture, written by gimtool at build time.
extern const uint32_t RENDEREFFECT_OverlayPictureSize;
extern const uint8_t RENDEREFFECT_OverlayPicture[];

uint8_t RENDEREFFECT_OverlayAlpha = 0;
uint8_t RENDEREFFECT_TintOn = 0;
uint32_t RENDEREFFECT_TintColour = 0xFFAA88CCu;
uint8_t RENDEREFFECT_GlowAlpha = 255;
uint8_t RENDEREFFECT_GlowForce = 0;
uint8_t RENDEREFFECT_DistortionOn = 0;
uint8_t RENDEREFFECT_UseBloom = 0;
uint8_t RENDEREFFECT_HeroShadow = 1;
// Grows by dt on each Update and is the phase of the distortion waves.
float RENDEREFFECT_Time = 0.0f;

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr const char* kSource = "ENGINE/rendereffect";

// Holds one set of parameters, so a second save overwrites the first and saves do not nest.
struct Saved {
  uint8_t overlayAlpha = 0, tintOn = 0, distortionOn = 0;
};

struct Tables {
  bool built = false;
  float sine[RENDEREFFECT_SINE_ENTRIES] = {};
  uint8_t falloff[RENDEREFFECT_GRID_COLUMNS * RENDEREFFECT_GRID_ROWS] = {};
  float grid[RENDEREFFECT_GRID_COLUMNS * RENDEREFFECT_GRID_ROWS][2] = {};
  const void* bloom[2] = {};
  uint32_t bloomFrameColour = 0;
  bool bloomReported = false;
  int32_t overlaySlot = -1;
  alignas(16) uint8_t overlayCopy[16384] = {};
};

Saved s_saved;
Tables s_tables;
// The distortion's carried values live for the run.
float s_carriedX = 1.0f, s_carriedY = 1.0f;

// A fresh non-negative pseudo-random number.
int32_t Random() { return std::rand() & 0x7FFFFFFF; }

// The falloff is four times the distance from the middle grid point, column 24 and row 17. Squared
// row distances are scaled by 1.7777778, which is 4/3 squared, so one row counts as much as one
// and a third columns.
void BuildTables() {
  for (int i = 0; i < RENDEREFFECT_SINE_ENTRIES; ++i) s_tables.sine[i] = std::sin(float(i) * kTwoPi / 128.0f);
  for (int k = 0; k < RENDEREFFECT_GRID_ROWS; ++k)
    for (int j = 0; j < RENDEREFFECT_GRID_COLUMNS; ++j) {
      const float d2 = float((j - 24) * (j - 24)) + float((k - 17) * (k - 17)) * 1.7777778f;
      const int32_t v = d2 <= 0.1f ? 0 : int32_t(4.0f * std::sqrt(d2));
      s_tables.falloff[k * RENDEREFFECT_GRID_COLUMNS + j] = uint8_t(v > 255 ? 255 : v);
    }
}

// One turn is 128 entries, and a quarter of 32 turns the sine into a cosine. The cast truncates
// toward zero and the mask wraps negative indices: -pi/2 gives -32, and -32 & 127 is entry 96.
int32_t TableIndex(float angle, float quarter) { return int32_t(angle * 128.0f / kTwoPi + quarter) & 127; }

// Reshapes the one shared effect target and leaves its colourOffset alone, so each user overwrites
// the picture of the one before.
void EffectTarget(uint16_t width, uint16_t height, uint16_t stride) {
  VRAM_EffectTarget.width = width;
  VRAM_EffectTarget.height = height;
  VRAM_EffectTarget.stride = stride;
  VRAM_EffectTarget.pixelFormat = GU_PSM_5650;
}

// Shrinks the frame to 64 x 64, blurs that copy by drawing it over itself with small shifts, then
// adds it to the whole screen. The blend function set for the copy weights a pixel by its source
// alpha and keeps nothing of the old target; force turns blending off, so the picture goes over
// unweighted.
void SmallGlow(uint8_t alpha, uint8_t force) {
  EffectTarget(64, 64, 64);
  sceGuDisable(GU_DITHER);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuDisable(GU_DEPTH_TEST);
  if (force) sceGuDisable(GU_BLEND);
  else sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0);
  VRAM_CopyTarget(&VRAM_FrameTarget, &VRAM_EffectTarget, false);
  VRAM_SetRenderTarget(&VRAM_EffectTarget, 0);
  VRAM_BindTargetTexture(&VRAM_EffectTarget);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  // The shift grows from 0 to 4 pixels while the alpha falls through 90, 72, 54, 36 and 18, so
  // distant copies count least.
  for (int32_t i = 0; i < 5; ++i) {
    const uint32_t colour = uint32_t((5 - i) * 18) << 24 | 0xFFFFFFu;
    TEX_DrawSprite2D(-i, 0, 64, 64, 0, 0, 64, 64, colour);
    TEX_DrawSprite2D(i, 0, 64, 64, 0, 0, 64, 64, colour);
    // The target is also the texture being read. Without the flush the next sprites could sample
    // stale texels from the cache instead of the pixels just written.
    sceGuTexFlush();
    TEX_DrawSprite2D(0, -i, 64, 64, 0, 0, 64, 64, colour);
    TEX_DrawSprite2D(0, i, 64, 64, 0, 0, 64, 64, colour);
    sceGuTexFlush();
  }
  sceGuDisable(GU_DITHER);
  // The destination factor is one in every channel, so the glow is added and can only brighten the
  // frame.
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_FIX, 0, 0xFFFFFF);
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  // Clamping keeps samples at the border from wrapping round to the opposite edge; repeat is set
  // again after the sprite.
  sceGuTexWrap(GU_CLAMP, GU_CLAMP);
  TEX_DrawSprite2D(0, 0, 480, 272, 0, 0, 64, 64, uint32_t(alpha) << 24 | 0xFFFFFFu);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuEnable(GU_BLEND);
  sceGuEnable(GU_DEPTH_TEST);
  sceGuEnable(GU_ALPHA_TEST);
}

// An empty layer 12 returns before any state is touched. Otherwise the frame is copied first and
// the layer drawn afterwards, so its items sample a picture that does not yet contain them.
void ScreenCopyLayer() {
  if (!DRAW_CountLayerItems(12, 12)) return;
  sceGuEnable(GU_TEXTURE_2D);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuColor(0xFFFFFFFFu);
  sceGuDisable(GU_CULL_FACE);
  sceGuDisable(GU_STENCIL_TEST);
  sceGuDisable(GU_BLEND);
  EffectTarget(128, 64, 128);
  VRAM_CopyTarget(&VRAM_FrameTarget, &VRAM_EffectTarget, false);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  VRAM_BindTargetTexture(&VRAM_EffectTarget);
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  DRAW_DrawLayers(12, 12);
}

}  // namespace

// Sine and cosine both read zero until RENDEREFFECT_InitDistortion has filled the table.
float RENDEREFFECT_Sin(float angle) { return s_tables.sine[TableIndex(angle, 0.0f)]; }
float RENDEREFFECT_Cos(float angle) { return s_tables.sine[TableIndex(angle, 32.0f)]; }
uint8_t RENDEREFFECT_Falloff(uint32_t column, uint32_t row) {
  if (column >= RENDEREFFECT_GRID_COLUMNS || row >= RENDEREFFECT_GRID_ROWS) return 0;
  return s_tables.falloff[row * RENDEREFFECT_GRID_COLUMNS + column];
}
// Falloffs below 64 return early, which also keeps the unsigned subtraction from wrapping. Above
// that the alpha rises by 10/16 per step: 70 gives 60 >> 4 = 3.
uint32_t RENDEREFFECT_AlphaNibble(uint32_t f) {
  if (f < 64) return 0;
  const uint32_t v = uint32_t(int32_t(float(f - 64) * 10.0f)) >> 4;
  return v < 15 ? v : 15;
}
const void* RENDEREFFECT_BloomRecording(uint32_t which) { return which < 2 ? s_tables.bloom[which] : nullptr; }

// The current parameters become the saved ones, so a restore without an earlier save changes
// nothing since the reset. Clearing the built flag makes the next InitDistortion build everything
// again.
void RENDEREFFECT_Reset() {
  s_tables = Tables{};
  s_saved = Saved{RENDEREFFECT_OverlayAlpha, RENDEREFFECT_TintOn, RENDEREFFECT_DistortionOn};
  s_carriedX = s_carriedY = 1.0f;
}

// Makes one recording for each of the two colour buffers, because a recording has its source
// address fixed when it is written. Both use the same effect memory for the smaller levels.
bool RENDEREFFECT_BuildBloom() {
  const VRAM_Target* sources[2] = {&VRAM_FrameTarget, &VRAM_ScreenTarget};
  for (int i = 0; i < 2; ++i) {
    GECMD_Image chain[GECMD_BLOOM_LEVELS + 1];
    GECMD_BuildPyramid(chain, GECMD_BLOOM_LEVELS, 1, VRAM_EffectTarget.colourOffset, sources[i], 1);
    uint32_t commandBytes = 0, vertexBytes = 0;
    GECMD_MeasureBloom(chain, GECMD_BloomTable, GECMD_BLOOM_LEVELS, &commandBytes, &vertexBytes);
    // One block holds both parts, with the commands first and the vertices directly behind them.
    // The sizes from the measuring pass must therefore match what the writing pass produces.
    auto* buffer = static_cast<uint8_t*>(MEM_Alloc(commandBytes + vertexBytes, 0, kSource, __LINE__));
    if (!buffer) {
      // Without the recordings the glow of the bloom levels draws nothing.
      s_tables.bloom[0] = s_tables.bloom[1] = nullptr;
      if (!s_tables.bloomReported) {
        s_tables.bloomReported = true;
        ERR_SetContext(1, "RENDEREFFECT_BuildBloom", kSource, __LINE__, "rendereffect");
        ERR_Report("render effects: the pool cannot hold the bloom recordings (%u bytes); no bloom",
                   commandBytes + vertexBytes);
      }
      return false;
    }
    GECMD_WriteBloom(buffer, commandBytes, buffer + commandBytes, vertexBytes, chain, GECMD_BloomTable,
                     GECMD_BLOOM_LEVELS);
    s_tables.bloom[i] = buffer;
  }
  // DrawGlow compares against this offset to find the recording that belongs to the current frame
  // buffer.
  s_tables.bloomFrameColour = VRAM_FrameTarget.colourOffset;
  return true;
}

void RENDEREFFECT_InitDistortion() {
  if (!s_tables.built) {
    // Set before the build, so a failed bloom build is not tried again by later calls. The choice
    // for the level is still made on every call.
    s_tables.built = true;
    BuildTables();
    RENDEREFFECT_BuildBloom();
  }
  RENDEREFFECT_SelectForLevel();
}

void RENDEREFFECT_SelectForLevelNumber(int32_t level) {
  switch (level) {
    case 1: case 2: case 4: case 8: case 10: case 22: case 23: RENDEREFFECT_UseBloom = 1; break;
    default: RENDEREFFECT_UseBloom = 0; break;
  }
  // A hero shadow switched off earlier comes back on with each level selection.
  RENDEREFFECT_HeroShadow = 1;
}

void RENDEREFFECT_SelectForLevel() { RENDEREFFECT_SelectForLevelNumber(GAME_LEVEL_NUMBER); }

void RENDEREFFECT_HeroShadowOn(int32_t on) { RENDEREFFECT_HeroShadow = on ? 1 : 0; }

void RENDEREFFECT_SaveParams() {
  s_saved = {RENDEREFFECT_OverlayAlpha, RENDEREFFECT_TintOn, RENDEREFFECT_DistortionOn};
}
void RENDEREFFECT_RestoreParams() {
  RENDEREFFECT_OverlayAlpha = s_saved.overlayAlpha;
  RENDEREFFECT_TintOn = s_saved.tintOn;
  RENDEREFFECT_DistortionOn = s_saved.distortionOn;
}
void RENDEREFFECT_ClearParams() {
  RENDEREFFECT_OverlayAlpha = 0;
  RENDEREFFECT_TintOn = 0;
  RENDEREFFECT_DistortionOn = 0;
}

// Unless forced, this needs something drawn with the stencil mark. On the bloom path alpha and
// force only decide whether to draw; the strength is fixed in the recording.
void RENDEREFFECT_DrawGlow(uint8_t alpha, uint8_t force) {
  if (!(RENDER_StencilMarked || force) || !alpha) return;
  if (RENDEREFFECT_UseBloom) {
    const void* list = s_tables.bloom[VRAM_FrameTarget.colourOffset == s_tables.bloomFrameColour ? 0 : 1];
    if (list) GECMD_CallList(list);
    return;
  }
  SmallGlow(alpha, force);
}

// The source factor is zero and the destination factor is the colour, so the frame is multiplied
// by the tint and the white of the rectangle has no effect. A red of 200 under a tint red of 0xCC
// becomes about 200 * 204 / 255 = 160.
void RENDEREFFECT_DrawTint(uint32_t colour) {
  sceGuBlendFunc(GU_ADD, GU_FIX, GU_FIX, 0, colour | 0xFF000000u);
  TEX_DrawRect2D(0, 0, 480, 272, 0xFFFFFFFFu);
}

// The picture is registered on the first visible draw and its slot is kept. If it is too large or
// registration fails, nothing is drawn and the next call tries again.
void RENDEREFFECT_DrawOverlay(uint8_t alpha) {
  if (!alpha) return;
  if (s_tables.overlaySlot < 0) {
    // Registration parses the picture in place: it works on a copy.
    if (RENDEREFFECT_OverlayPictureSize > sizeof s_tables.overlayCopy) return;
    std::memcpy(s_tables.overlayCopy, RENDEREFFECT_OverlayPicture, RENDEREFFECT_OverlayPictureSize);
    s_tables.overlaySlot = TEX_RegisterData(s_tables.overlayCopy, RENDEREFFECT_OverlayPictureSize, false, false, false);
    if (s_tables.overlaySlot < 0) return;
  }
  TEX_Bind(s_tables.overlaySlot);
  sceGuDisable(GU_ALPHA_TEST);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  TEX_DrawSprite2D(0, 0, 480, 272, 0, 0, RENDEREFFECT_OVERLAY_WIDTH, RENDEREFFECT_OVERLAY_HEIGHT,
                   uint32_t(alpha) << 24 | 0xFFFFFFu);
}

// Redraws the screen target over the frame as a grid of wavering points, transparent in the middle
// and opaque toward the edges.
void RENDEREFFECT_DrawDistortion(float t) {
  if (!RENDEREFFECT_DistortionOn) return;
  VRAM_BindTargetTexture(&VRAM_ScreenTarget);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuDisable(GU_DEPTH_TEST);
  sceGuEnable(GU_TEXTURE_2D);
  sceGuEnable(GU_BLEND);
  // Only the texture's colour is used, so the vertex alpha alone decides how much of the distorted
  // picture shows.
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGB);
  sceGuDisable(GU_CULL_FACE);
  VRAM_SetRenderTarget(&VRAM_FrameTarget, 0);
  sceGuEnable(GU_ALPHA_TEST);
  for (int k = 0; k < RENDEREFFECT_GRID_ROWS; ++k)
    for (int j = 0; j < RENDEREFFECT_GRID_COLUMNS; ++j) {
      // Each point's phase includes the offset of the point before it, and the last point feeds
      // the first of the next call. The loop order therefore shapes the result. An offset stays
      // within 6 pixels either way.
      const float dx = 3.0f * (RENDEREFFECT_Cos(s_carriedX + 1.2f * t + float(j) / 3.0f) +
                               RENDEREFFECT_Sin(1.5f * t + 0.4f * float(k)));
      const float dy = 3.0f * (RENDEREFFECT_Sin(s_carriedY + 0.8f * t + 0.23809524f * float(k)) +
                               RENDEREFFECT_Cos(0.1f * t + 0.19607843f * float(j)));
      float* g = s_tables.grid[k * RENDEREFFECT_GRID_COLUMNS + j];
      g[0] = dx, g[1] = dy;
      s_carriedX = dx, s_carriedY = dy;
    }
  struct Vertex {
    uint16_t u, v, colour;
    int16_t x, y, z;
  };
  // The size must agree with the vertex type given to sceGuDrawArray, so padding may not creep in.
  static_assert(sizeof(Vertex) == 12);
  for (int s = 0; s < RENDEREFFECT_GRID_COLUMNS - 1; ++s) {
    auto* v = static_cast<Vertex*>(sceGuGetMemory(2 * RENDEREFFECT_GRID_ROWS * int(sizeof(Vertex))));
    // When the list has no room the remaining strips are dropped, but the texture function below
    // is still put back.
    if (!v) break;
    Vertex* out = v;
    for (int k = 0; k < RENDEREFFECT_GRID_ROWS; ++k)
      for (int j = s; j <= s + 1; ++j) {
        const float* g = s_tables.grid[k * RENDEREFFECT_GRID_COLUMNS + j];
        // In the middle row the alpha is zero up to 16 columns from the centre and full from 22.
        // Texture coordinates run to 480 and 272, while the undisturbed positions run from -3 to
        // 483 and -3 to 275, a little past each screen edge.
        const uint32_t a = RENDEREFFECT_AlphaNibble(RENDEREFFECT_Falloff(uint32_t(j), uint32_t(k)));
        *out++ = {uint16_t(10 * j), uint16_t(8 * k), uint16_t(0x0FFFu | a << 12),
                  int16_t(int32_t(float(j) * 10.125f - 3.0f + g[0])), int16_t(int32_t(float(k) * 8.1764706f - 3.0f + g[1])), 0};
      }
    sceGuDrawArray(GU_TRIANGLE_STRIP, 0x80011A, 2 * RENDEREFFECT_GRID_ROWS, nullptr, v);
  }
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
}

// The effects stack in a fixed order: layer 12, glow, distortion, overlay, tint. Full glow wins
// when both toggles are on. Either toggle clears RENDEREFFECT_UseBloom, which stays clear after
// the toggle goes off until a level is selected again.
void RENDEREFFECT_Update(float dt) {
  RENDEREFFECT_Time += dt;
  ScreenCopyLayer();
  if (CHEAT_IsOn(RENDEREFFECT_TOGGLE_FULL_GLOW)) {
    RENDEREFFECT_UseBloom = 0;
    RENDEREFFECT_DrawGlow(255, 1);
  } else if (CHEAT_IsOn(RENDEREFFECT_TOGGLE_OLD_FILM)) {
    static const uint32_t kFilmTints[4] = {0xFF5FAFFFu, 0xFF2F8FCFu, 0xFF3F9FDFu, 0xFF4F9FEFu};
    RENDEREFFECT_UseBloom = 0;
    RENDEREFFECT_DrawGlow(255, 1);
    RENDEREFFECT_DrawOverlay(220);
    // A new pick of four tints on each call makes the film look flicker.
    RENDEREFFECT_DrawTint(kFilmTints[(Random() >> 4) & 3]);
  } else if (RENDEREFFECT_GlowAlpha) {
    RENDEREFFECT_DrawGlow(RENDEREFFECT_GlowAlpha, RENDEREFFECT_GlowForce);
  }
  RENDEREFFECT_DrawDistortion(RENDEREFFECT_Time);
  if (RENDEREFFECT_OverlayAlpha) RENDEREFFECT_DrawOverlay(RENDEREFFECT_OverlayAlpha);
  if (RENDEREFFECT_TintOn) RENDEREFFECT_DrawTint(RENDEREFFECT_TintColour);
}
