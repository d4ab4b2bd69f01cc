/*
 * Turns HUD rectangles, triangles and sprites into GU vertices in screen pixels. A sprite number
 * is looked up in HUD_SpriteTable, and the resulting texture slot goes to the textured draws;
 * plain shapes go through a fixed-point transform that scales and turns them. A small cache of GU
 * state saves repeated texturing switches, so HUD_ResetDrawState has to run after other code may
 * have changed that state. Draws that do not call HUD_Begin2D themselves rely on an earlier call
 * for blending and the disabled tests. The colour and ramp functions at the end only compute
 * values.
 */
#include "HUD/hud2d.h"

#include <cmath>
#include <initializer_list>

#include "ENGINE/texture.h"
#include "platform/gu/gu.h"

int32_t HUD_SpriteTable[HUD_SPRITE_COUNT];

namespace {

// A bit in s_value means something only while the same bit is set in s_known.
uint32_t s_known, s_value;
const void* s_lastPicture;

// Vertices in screen pixels: untextured (colour, position) and textured (uv, colour, position).
struct ColourVertex {
  uint32_t colour;
  int16_t x, y, z, pad;
};
struct TexturedVertex {
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};
// The GU reads vertices by the stride that the type flags imply, in the order texture, colour,
// position. The pad field fills each vertex to a multiple of four bytes, as its 32-bit colour
// requires.
static_assert(sizeof(ColourVertex) == 12 && sizeof(TexturedVertex) == 16);
// GU_THROUGH bypasses the matrices: positions are screen pixels and texture coordinates are
// texels.
constexpr uint32_t kColourType = GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH;
constexpr uint32_t kTexturedType = GU_TEXTURE_16BIT | GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH;

// Scale and rotation of one primitive in fixed point.
struct Transform {
  // 2048 stands for 1.0 in these four; px and py are whole pixels added last.
  int32_t sx, sy, cs, sn;
  int32_t px, py;
};
Transform MakeTransform(float xScale, float yScale, float angle, int32_t px, int32_t py) {
  // The angle is in radians. Zero takes exact values, so an unturned shape gets no rounding from
  // the sine and cosine.
  return {HUD_ToFixed(xScale), HUD_ToFixed(yScale), angle == 0.0f ? 2048 : HUD_ToFixed(std::cos(angle)),
          angle == 0.0f ? 0 : HUD_ToFixed(std::sin(angle)), px, py};
}
// The shift rounds down, not toward zero: a scale of 3071 turns 10 into 14 and -10 into -15. The
// result is cut to 16 bits.
int16_t Fix(int32_t a, int32_t b) { return int16_t((a * b) >> 11); }
// Scales first, then turns about the origin, then moves. With y running down the screen, a
// positive angle turns clockwise: a quarter turn takes (10, 0) to (0, 10) before px and py are
// added.
void Apply(const Transform& t, int32_t x, int32_t y, int16_t& outX, int16_t& outY) {
  const int32_t xs = Fix(t.sx, x), ys = Fix(t.sy, y);
  outX = int16_t(t.px + Fix(t.cs, xs) - Fix(t.sn, ys));
  outY = int16_t(t.py + Fix(t.cs, ys) + Fix(t.sn, xs));
}

template <typename V>
V* Vertices(int count) {
  // The memory comes out of the current display list, so it is not freed and must not be kept past
  // that list. Callers skip their draw on null.
  return static_cast<V*>(sceGuGetMemory(int(sizeof(V)) * count));
}

// Also draws separate triangles, as prim decides. Corner i takes colour i, and both arrays must
// hold count entries.
void ColourStrip(const int32_t (*corners)[2], const uint32_t* colours, int count, int prim, const Transform& t) {
  auto* v = Vertices<ColourVertex>(count);
  if (!v) return;
  for (int i = 0; i < count; ++i) {
    v[i] = {colours[i], 0, 0, 0, 0};
    Apply(t, corners[i][0], corners[i][1], v[i].x, v[i].y);
  }
  sceGuDrawArray(prim, kColourType, count, nullptr, v);
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

}  // namespace

void HUD_ResetDrawState() {
  // With no bit known, the next texturing switch is sent to the GU whatever the cache held before.
  s_known = s_value = 0;
  s_lastPicture = nullptr;
}
uint32_t HUD_StateKnown() { return s_known; }
uint32_t HUD_StateValue() { return s_value; }
const void* HUD_LastPicture() { return s_lastPicture; }
void HUD_SetLastPicture(const void* picture) { s_lastPicture = picture; }

void HUD_TexturingOn() {
  // Skipped only when texturing is known to be on; an unknown state is always sent.
  if ((s_known & HUD_STATE_TEXTURE) && (s_value & HUD_STATE_TEXTURE)) return;
  sceGuEnable(GU_TEXTURE_2D);
  s_known |= HUD_STATE_TEXTURE;
  s_value |= HUD_STATE_TEXTURE;
}
void HUD_TexturingOff() {
  if ((s_known & HUD_STATE_TEXTURE) && !(s_value & HUD_STATE_TEXTURE)) return;
  sceGuDisable(GU_TEXTURE_2D);
  s_known |= HUD_STATE_TEXTURE;
  s_value &= ~HUD_STATE_TEXTURE;
}

// Sets up alpha blending with lighting, culling and the alpha, depth and colour tests off, so
// later draws cover earlier ones in call order.
void HUD_Begin2D() {
  sceGuColor(0xFFFFFFFFu);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuEnable(GU_BLEND);
  for (int state : {GU_LIGHTING, GU_LIGHT0, GU_LIGHT1, GU_LIGHT2, GU_LIGHT3, GU_ALPHA_TEST, GU_DEPTH_TEST,
                    GU_COLOR_TEST})
    sceGuDisable(state);
  sceGuColorFunc(GU_ALWAYS, 0xFFFFFFu, 0xFFFFFFu);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexWrap(GU_REPEAT, GU_REPEAT);
  sceGuTexScale(16.0f, 16.0f);
  sceGuDisable(GU_CULL_FACE);
  s_known |= HUD_STATE_BLEND;
  s_value |= HUD_STATE_BLEND;
  // Every call ends with texturing off, so a textured draw has to switch it on afterwards.
  HUD_TexturingOff();
}

// Only the depth test is turned back on; blending stays on, and lighting and culling stay off.
void HUD_End2D() { sceGuEnable(GU_DEPTH_TEST); }

// Packs x into bits 0 to 9 and y into bits 10 to 19, so (16, 32) adds 0x8010 to the command.
// Coordinates must lie in 0 to 1023, since the mask keeps only ten bits: -1 would become 1023.
void HUD_EmitScissor(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  uint32_t* w = sceGuReserveCommands(2);
  if (!w) return;
  w[0] = 0xD4000000u | (uint32_t(y0) & 0x3FFu) << 10 | (uint32_t(x0) & 0x3FFu);
  w[1] = 0xD5000000u | (uint32_t(y1) & 0x3FFu) << 10 | (uint32_t(x1) & 0x3FFu);
}

void HUD_SetClip(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t) {
  // Only the far corner is limited here; the near corner must already be in range.
  HUD_EmitScissor(x0, y0, x1 > 1023 ? 1023 : x1, y1 > 1023 ? 1023 : y1);
  s_value &= ~HUD_STATE_FULL_CLIP;
}
void HUD_SetClipRect(const HudRect& r) { HUD_SetClip(r.left, r.top, r.right, r.bottom); }
void HUD_ResetClip() {
  HUD_EmitScissor(0, 0, 1023, 1023);
  s_known |= HUD_STATE_FULL_CLIP;
  s_value |= HUD_STATE_FULL_CLIP;
}

// 1.5 gives 2048 | 1023 = 3071. Multiplying the fraction by 2047 keeps it below 2048, clear of the
// whole part's bits. The OR equals a sum for values from -1 up, which covers every sine and
// cosine.
int32_t HUD_ToFixed(float v) {
  if (v == 0.0f) return 0;
  if (v == 1.0f) return 2048;
  const int32_t whole = int32_t(v);
  return whole * 2048 | int32_t((v - float(whole)) * 2047.0f);
}

// Does not set up blending itself, so HUD_Begin2D must have run before.
void HUD_FillRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  HUD_TexturingOff();
  auto* v = Vertices<ColourVertex>(2);
  if (!v) return;
  v[0] = {colour, int16_t(x0), int16_t(y0), 0, 0};
  v[1] = {colour, int16_t(x1), int16_t(y1), 0, 0};
  sceGuDrawArray(GU_SPRITES, kColourType, 2, nullptr, v);
}

void HUD_DrawGradientRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t c0, uint32_t c1, uint32_t c2,
                          uint32_t c3, float xScale, float yScale, float angle) {
  // x1 and y1 are the last pixels covered, hence the + 1: 0 to 9 gives width 10 and centre 5, so
  // the unscaled quad runs from 0 to 10.
  const int32_t w = x1 - x0 + 1, h = y1 - y0 + 1;
  HUD_DrawGradientQuad(x0 + (w >> 1), y0 + (h >> 1), w, h, c0, c1, c2, c3, xScale, yScale, angle);
}

void HUD_DrawGradientQuad(int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0, uint32_t c1,
                          uint32_t c2, uint32_t c3, float xScale, float yScale, float angle) {
  HUD_Begin2D();
  // The order top left, top right, bottom left, bottom right is what the triangle strip needs to
  // fill the quad. Halving drops an odd pixel: a width of 11 spans 10.
  const int32_t corners[4][2] = {{-(w >> 1), -(h >> 1)}, {w >> 1, -(h >> 1)}, {-(w >> 1), h >> 1}, {w >> 1, h >> 1}};
  const uint32_t colours[4] = {c0, c1, c2, c3};
  ColourStrip(corners, colours, 4, GU_TRIANGLE_STRIP, MakeTransform(xScale, yScale, angle, centreX, centreY));
}

void HUD_DrawSkewedRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t topShift,
                        int32_t bottomShift, uint32_t c0, uint32_t c1, float xScale, float yScale, float angle,
                        uint32_t c2, uint32_t c3) {
  HUD_Begin2D();
  const int32_t corners[4][2] = {{left + topShift, top},
                                 {right + topShift, top},
                                 {left + bottomShift, bottom},
                                 {right + bottomShift, bottom}};
  const uint32_t colours[4] = {c0, c1, c2, c3};
  // The pivot is the screen's origin, not the shape's middle, so scaling or turning also moves the
  // shape.
  ColourStrip(corners, colours, 4, GU_TRIANGLE_STRIP, MakeTransform(xScale, yScale, angle, 0, 0));
}

void HUD_DrawTriangleColours(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t c0,
                             uint32_t c1, uint32_t c2, float xScale, float yScale, float angle) {
  HUD_Begin2D();
  // The pivot is the average of the corners. Its rounding does no harm at scale 1 and angle 0,
  // since the same value is subtracted here and added back by the transform.
  const int32_t cx = (x0 + x1 + x2) / 3, cy = (y0 + y1 + y2) / 3;
  const int32_t corners[3][2] = {{x0 - cx, y0 - cy}, {x1 - cx, y1 - cy}, {x2 - cx, y2 - cy}};
  const uint32_t colours[3] = {c0, c1, c2};
  ColourStrip(corners, colours, 3, GU_TRIANGLES, MakeTransform(xScale, yScale, angle, cx, cy));
}

void HUD_DrawTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour,
                      float xScale, float yScale, float angle) {
  HUD_DrawTriangleColours(x0, y0, x1, y1, x2, y2, colour, colour, colour, xScale, yScale, angle);
}

// Takes a valid slot, with texture coordinates in texels. The sprite helpers below filter out -1
// before they get here.
void HUD_DrawTextureUV(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t tu0, uint32_t tv0,
                       uint32_t tu1, uint32_t tv1, uint32_t colour) {
  HUD_TexturingOn();
  TEX_Bind(slot);
  auto* v = Vertices<TexturedVertex>(2);
  if (!v) return;
  v[0] = {uint16_t(tu0), uint16_t(tv0), colour, int16_t(x0), int16_t(y0), 0, 0};
  v[1] = {uint16_t(tu1), uint16_t(tv1), colour, int16_t(x1), int16_t(y1), 0, 0};
  sceGuDrawArray(GU_SPRITES, kTexturedType, 2, nullptr, v);
}

void HUD_DrawTexture(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
  HUD_DrawTextureUV(slot, x0, y0, x1, y1, 0, 0, TEX_GetWidth(slot), TEX_GetHeight(slot), colour);
}

void HUD_DrawTextureCentered(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t tu0,
                             uint32_t tv0, uint32_t tu1, uint32_t tv1, uint32_t colour) {
  // Both halves are rounded down, so a width of 15 is drawn 14 wide.
  HUD_DrawTextureUV(slot, centreX - (w >> 1), centreY - (h >> 1), centreX + (w >> 1), centreY + (h >> 1), tu0, tv0,
                    tu1, tv1, colour);
}

void HUD_DrawTextureAt(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t colour) {
  HUD_DrawTextureCentered(slot, centreX, centreY, w, h, 0, 0, TEX_GetWidth(slot), TEX_GetHeight(slot), colour);
}

void HUD_DrawTextureInRect(int32_t slot, const HudRect& r, uint32_t colour) {
  HUD_DrawTexture(slot, r.left, r.top, r.right, r.bottom, colour);
}

void HUD_DrawTexturedQuad(int32_t slot, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0,
                          uint32_t c1, uint32_t c2, uint32_t c3, float xScale, float yScale, float angle) {
  HUD_Begin2D();
  // Has to follow HUD_Begin2D, which leaves texturing off.
  HUD_TexturingOn();
  TEX_Bind(slot);
  auto* v = Vertices<TexturedVertex>(4);
  if (!v) return;
  const uint16_t tw = TEX_GetWidth(slot), th = TEX_GetHeight(slot);
  const int32_t corners[4][2] = {{-(w >> 1), -(h >> 1)}, {w >> 1, -(h >> 1)}, {-(w >> 1), h >> 1}, {w >> 1, h >> 1}};
  const uint16_t uv[4][2] = {{0, 0}, {tw, 0}, {0, th}, {tw, th}};
  const uint32_t colours[4] = {c0, c1, c2, c3};
  const Transform t = MakeTransform(xScale, yScale, angle, centreX, centreY);
  for (int i = 0; i < 4; ++i) {
    v[i] = {uv[i][0], uv[i][1], colours[i], 0, 0, 0, 0};
    Apply(t, corners[i][0], corners[i][1], v[i].x, v[i].y);
  }
  sceGuDrawArray(GU_TRIANGLE_STRIP, kTexturedType, 4, nullptr, v);
}

// Gives -1 both for a number outside the table and for a sprite that was not registered, so one
// sign test covers both cases.
int32_t HUD_SpriteSlot(int32_t n) { return n >= 0 && n < HUD_SPRITE_COUNT ? HUD_SpriteTable[n] : -1; }

void HUD_DrawSpriteById(int32_t n, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t colour) {
  if (const int32_t slot = HUD_SpriteSlot(n); slot >= 0) HUD_DrawTextureAt(slot, centreX, centreY, w, h, colour);
}
void HUD_DrawSpriteRect(int32_t n, const HudRect& rect, uint32_t colour) {
  if (const int32_t slot = HUD_SpriteSlot(n); slot >= 0) HUD_DrawTextureInRect(slot, rect, colour);
}
void HUD_DrawSpriteInRect(int32_t n, const HudRect& rect, uint32_t colour) { HUD_DrawSpriteRect(n, rect, colour); }
void HUD_DrawSpriteQuad(int32_t n, int32_t centreX, int32_t centreY, int32_t w, int32_t h, uint32_t c0, uint32_t c1,
                        uint32_t c2, uint32_t c3, float xScale, float yScale, float angle) {
  if (const int32_t slot = HUD_SpriteSlot(n); slot >= 0)
    HUD_DrawTexturedQuad(slot, centreX, centreY, w, h, c0, c1, c2, c3, xScale, yScale, angle);
}
void HUD_DrawSpriteScaled(int32_t n, int32_t centreX, int32_t centreY, uint32_t c0, uint32_t c1, uint32_t c2,
                          uint32_t c3, float xScale, float yScale, float angle) {
  // Looked up here as well as in HUD_DrawSpriteQuad, because the size is read from the texture and
  // needs a valid slot.
  const int32_t slot = HUD_SpriteSlot(n);
  if (slot < 0) return;
  HUD_DrawSpriteQuad(n, centreX, centreY, TEX_GetWidth(slot), TEX_GetHeight(slot), c0, c1, c2, c3, xScale, yScale,
                     angle);
}
void HUD_DrawSpriteRotated(int32_t n, const HudRect& rect, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                           float angle) {
  HUD_DrawSpriteQuad(n, HUD_RectCenterX(rect), HUD_RectCenterY(rect), HUD_RectWidth(rect), HUD_RectHeight(rect), c0,
                     c1, c2, c3, 1.0f, 1.0f, angle);
}

uint32_t HUD_ColourModulate(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  // The + 1 makes 255 an exact identity: 200 by 255 stays 200, 200 by 127 gives 200 * 128 >> 8 =
  // 100, and 0 gives 0.
  for (int shift = 0; shift < 32; shift += 8) out |= ((Channel(a, shift) * (Channel(b, shift) + 1)) >> 8) << shift;
  return out;
}

uint32_t HUD_LerpColour(const HudRamp& ramp) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float a = float(Channel(ramp.colourA, shift)), b = float(Channel(ramp.colourB, shift));
    // Expects a ramp value from 0 to 1: halfway from 0 to 255 gives 127. Beyond that range a
    // channel can wrap in the mask instead of stopping at its limit.
    out |= (uint32_t(int32_t(a + ramp.value * (b - a))) & 0xFFu) << shift;
  }
  return out;
}

// Moves the value one step and turns it round at the limits. From 0 to a maximum of 1 with a rise
// step of 0.4 it goes 0.4, 0.8, 1.0 and then falls by fallStep.
void HUD_RampUpdate(HudRamp& r) {
  if (r.mode != HUD_RAMP_FROZEN) {
    if (r.rising) {
      r.value += r.riseStep;
      if (!(r.value < r.maximum)) {
        r.value = r.maximum;
        // In the stop mode the direction is kept, so each later update runs into the maximum again
        // and the value stays there.
        if (r.mode != HUD_RAMP_STOP_AT_MAX) r.rising = 0;
      }
    } else {
      r.value -= r.fallStep;
      if (r.value <= r.minimum) {
        r.value = r.minimum;
        if (r.mode != HUD_RAMP_STOP_AT_MIN) r.rising = 1;
      }
    }
  }
  // Counts down even while frozen. A countdown of 3 switches the mode at the end of the third
  // update, so the new mode first moves the value in the fourth. Zero means the mode stays until
  // it is set again.
  if (r.countdown != 0 && --r.countdown == 0) r.mode = HUD_RAMP_PINGPONG;
}
// Only zeroes the value; mode and direction stay, so a ramp that is not frozen moves on at its
// next update.
void HUD_RampStop(HudRamp& r) { r.value = 0.0f; }
// Value and direction carry over, so the ramp goes on from where it is.
void HUD_RampSetMode(HudRamp& r, int32_t mode, int32_t countdown) {
  r.mode = mode;
  r.countdown = countdown;
}
