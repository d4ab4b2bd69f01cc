// The HUD's 2-D drawing: the draw state it sets up over the 3-D frame (with a small cache of the
// texturing and blending it switches most), the clip rectangle, filled, shaded, slanted and
// textured primitives in screen pixels, the numbered HUD sprites and the colour helpers.
#pragma once
#include <cstdint>

// A screen rectangle, all four edges inclusive.
struct HudRect {
  int32_t left, top, right, bottom;
};
inline int32_t HUD_RectWidth(const HudRect& r) { return r.right - r.left + 1; }
inline int32_t HUD_RectHeight(const HudRect& r) { return r.bottom - r.top + 1; }
inline int32_t HUD_RectCenterX(const HudRect& r) { return r.left + (HUD_RectWidth(r) >> 1); }
inline int32_t HUD_RectCenterY(const HudRect& r) { return r.top + (HUD_RectHeight(r) >> 1); }

// A colour ramp between two colours, owned by its user.
struct HudRamp {
  uint32_t colourA, colourB;
  float value;
  float minimum, maximum;
  float riseStep, fallStep;
  uint8_t rising;
  int32_t mode;       // HUD_RAMP_*
  int32_t countdown;  // frames until the mode returns to ping-pong (0: none)
};
enum { HUD_RAMP_PINGPONG = 0, HUD_RAMP_FROZEN = 1, HUD_RAMP_STOP_AT_MAX = 2, HUD_RAMP_STOP_AT_MIN = 3 };

// Draw-state cache bits.
enum : uint32_t { HUD_STATE_BLEND = 1u << 0, HUD_STATE_TEXTURE = 1u << 2, HUD_STATE_FULL_CLIP = 1u << 3 };

// Texture slots of the HUD sprites: entry n is picture n of the HUD's sprite package (entry 0 unused).
constexpr int HUD_SPRITE_COUNT = 256;
extern int32_t HUD_SpriteTable[HUD_SPRITE_COUNT];

void HUD_Begin2D();
void HUD_End2D();
void HUD_ResetDrawState();
uint32_t HUD_StateKnown();
uint32_t HUD_StateValue();
// The last window picture bound as a texture, so that binding it again can be skipped.
const void* HUD_LastPicture();
void HUD_SetLastPicture(const void* picture);
void HUD_TexturingOn();
void HUD_TexturingOff();

void HUD_SetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t unused = 0);
void HUD_SetClipRect(const HudRect& rect);
void HUD_ResetClip();
void HUD_EmitScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Fixed point with 11 fraction bits for scales, cosines and sines.
int32_t HUD_ToFixed(float v);

void HUD_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void HUD_DrawGradientRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c0, uint32_t c1, uint32_t c2,
                          uint32_t c3, float xScale, float yScale, float angle);
void HUD_DrawGradientQuad(int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0, uint32_t c1,
                          uint32_t c2, uint32_t c3, float xScale, float yScale, float angle);
void HUD_DrawSkewedRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t topShift,
                        int32_t bottomShift, uint32_t c0, uint32_t c1, float xScale, float yScale, float angle,
                        uint32_t c2, uint32_t c3);
void HUD_DrawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                      float xScale, float yScale, float angle);
void HUD_DrawTriangleColours(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t c0,
                             uint32_t c1, uint32_t c2, float xScale, float yScale, float angle);

void HUD_DrawTextureUV(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t tu0, uint32_t tv0,
                       uint32_t tu1, uint32_t tv1, uint32_t colour);
void HUD_DrawTexture(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
void HUD_DrawTextureCentered(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t tu0,
                             uint32_t tv0, uint32_t tu1, uint32_t tv1, uint32_t colour);
void HUD_DrawTextureAt(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t colour);
void HUD_DrawTextureInRect(int32_t slot, const HudRect& rect, uint32_t colour);
void HUD_DrawTexturedQuad(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0,
                          uint32_t c1, uint32_t c2, uint32_t c3, float xScale, float yScale, float angle);

// Sprites by table entry; entries outside the table draw nothing.
void HUD_DrawSpriteById(int32_t n, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t colour);
void HUD_DrawSpriteRect(int32_t n, const HudRect& rect, uint32_t colour);
void HUD_DrawSpriteInRect(int32_t n, const HudRect& rect, uint32_t colour);
void HUD_DrawSpriteQuad(int32_t n, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0, uint32_t c1,
                        uint32_t c2, uint32_t c3, float xScale, float yScale, float angle);
void HUD_DrawSpriteScaled(int32_t n, int32_t centreX, int32_t centreY, uint32_t c0, uint32_t c1, uint32_t c2,
                          uint32_t c3, float xScale, float yScale, float angle);
void HUD_DrawSpriteRotated(int32_t n, const HudRect& rect, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                           float angle);
int32_t HUD_SpriteSlot(int32_t n);  // -1 outside the table

uint32_t HUD_ColourModulate(uint32_t a, uint32_t b);
uint32_t HUD_LerpColour(const HudRamp& ramp);
void HUD_RampUpdate(HudRamp& ramp);
void HUD_RampStop(HudRamp& ramp);
void HUD_RampSetMode(HudRamp& ramp, int32_t mode, int32_t countdown);
