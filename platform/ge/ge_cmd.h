// The graphics engine's command words: an 8-bit command in bits 24-31 and a 24-bit argument.
// A float argument is the top 24 bits of the IEEE single. docs/ge.md lists every command with its
// fields; the display-list library (platform/gu), the matrix stacks (platform/gum), the processor
// (platform/ge) and the trace tool all take the numbers from here.
#pragma once
#include <cstdint>
#include <cstring>

namespace ge {

enum Cmd : uint8_t {
  CMD_NOP = 0x00,
  CMD_VADDR = 0x01,      // vertex address, low 24 bits (BASE gives bits 24-28)
  CMD_IADDR = 0x02,      // index address
  CMD_PRIM = 0x04,       // bits 16-18 primitive, 0-15 vertex count
  CMD_BEZIER = 0x05,     // bits 0-7 u count, 8-15 v count
  CMD_SPLINE = 0x06,     // bits 0-7 u count, 8-15 v count, 16-17 u edges, 18-19 v edges
  CMD_JUMP = 0x08,
  CMD_CALL = 0x0A,
  CMD_RET = 0x0B,
  CMD_END = 0x0C,
  CMD_SIGNAL = 0x0E,     // bits 16-23 behaviour, 0-15 value; completed by the END that follows
  CMD_FINISH = 0x0F,     // completed by the END that follows: the list is done
  CMD_BASE = 0x10,       // bits 16-20: address bits 24-28
  CMD_VTYPE = 0x12,
  CMD_LIGHTING = 0x17,
  CMD_LIGHT0 = 0x18,     // 0x18..0x1B: light n on/off
  CMD_CLIP = 0x1C,       // clip against far as well as near
  CMD_CULL = 0x1D,
  CMD_TEXTURE = 0x1E,
  CMD_FOG = 0x1F,
  CMD_DITHER = 0x20,
  CMD_BLEND = 0x21,
  CMD_ATEST = 0x22,
  CMD_ZTEST = 0x23,
  CMD_STEST = 0x24,
  CMD_CTEST = 0x27,
  CMD_BONE_SEL = 0x2A,   // bone matrix element index (slot x 12 + element)
  CMD_BONE_DATA = 0x2B,
  CMD_PATCH_DIV = 0x36,  // bits 0-7 u, 8-15 v subdivisions
  CMD_PATCH_PRIM = 0x37, // 0 triangles, 1 lines, 2 points
  CMD_PATCH_FACE = 0x38, // 1: flip generated normals
  CMD_WORLD_SEL = 0x3A,
  CMD_WORLD_DATA = 0x3B,
  CMD_VIEW_SEL = 0x3C,
  CMD_VIEW_DATA = 0x3D,
  CMD_PROJ_SEL = 0x3E,
  CMD_PROJ_DATA = 0x3F,
  CMD_TEXMTX_SEL = 0x40,
  CMD_TEXMTX_DATA = 0x41,
  CMD_VP_XSCALE = 0x42,
  CMD_VP_YSCALE = 0x43,
  CMD_VP_ZSCALE = 0x44,
  CMD_VP_XCENTER = 0x45,
  CMD_VP_YCENTER = 0x46,
  CMD_VP_ZCENTER = 0x47,
  CMD_TEX_SCALE_U = 0x48,
  CMD_TEX_SCALE_V = 0x49,
  CMD_TEX_OFFSET_U = 0x4A,
  CMD_TEX_OFFSET_V = 0x4B,
  CMD_OFFSET_X = 0x4C,   // screen offset, 12.4 fixed point
  CMD_OFFSET_Y = 0x4D,
  CMD_SHADE = 0x50,      // 0 flat, 1 smooth
  CMD_COLOR_MATERIAL = 0x53,  // bit 0 ambient, 1 diffuse, 2 specular from the vertex colour
  CMD_EMISSIVE = 0x54,
  CMD_MAT_AMBIENT = 0x55,
  CMD_MAT_DIFFUSE = 0x56,
  CMD_MAT_SPECULAR = 0x57,
  CMD_MAT_ALPHA = 0x58,
  CMD_SPEC_POWER = 0x5B,
  CMD_AMBIENT = 0x5C,
  CMD_AMBIENT_ALPHA = 0x5D,
  CMD_LIGHT_MODE = 0x5E,
  CMD_LIGHT_TYPE0 = 0x5F,  // 0x5F..0x62: bits 0-1 components, 8-9 kind (0 directional, 1 point, 2 spot)
  CMD_LIGHT_POS0 = 0x63,   // 0x63 + 3n: x, y, z
  CMD_LIGHT_DIR0 = 0x6F,   // 0x6F + 3n: spot direction
  CMD_LIGHT_ATT0 = 0x7B,   // 0x7B + 3n: constant, linear, quadratic
  CMD_SPOT_EXP0 = 0x87,    // 0x87 + n
  CMD_SPOT_CUT0 = 0x8B,    // 0x8B + n: cosine of the cut-off angle
  CMD_LIGHT_COLOR0 = 0x8F, // 0x8F + 3n: ambient, diffuse, specular
  CMD_FRONT_FACE = 0x9B,   // 1: counter-clockwise is the front
  CMD_FBP = 0x9C,
  CMD_FBW = 0x9D,          // bits 0-10 stride in pixels, 16-20 address bits 24-28
  CMD_ZBP = 0x9E,
  CMD_ZBW = 0x9F,
  CMD_TEX_ADDR0 = 0xA0,    // 0xA0..0xA7
  CMD_TEX_BW0 = 0xA8,      // 0xA8..0xAF: bits 0-10 buffer width, 16-20 address bits 24-28
  CMD_CLUT_ADDR = 0xB0,
  CMD_CLUT_ADDR_HI = 0xB1, // bits 16-20: address bits 24-28
  CMD_TEX_SIZE0 = 0xB8,    // 0xB8..0xBF: bits 0-3 log2 width, 8-11 log2 height
  CMD_TEX_MAP = 0xC0,      // bits 0-1 mode (0 UV, 1 matrix, 2 environment), 8-9 matrix source
  CMD_TEX_SHADE = 0xC1,    // bits 0-1 light for u, 8-9 light for v (environment map)
  CMD_TEX_MODE = 0xC2,     // bit 0 swizzled, bits 16-18 mip levels
  CMD_TEX_FORMAT = 0xC3,
  CMD_CLUT_LOAD = 0xC4,    // number of 32-byte blocks
  CMD_CLUT_MODE = 0xC5,    // bits 0-1 format, 2-6 shift, 8-15 mask, 16-20 start / 16
  CMD_TEX_FILTER = 0xC6,   // bits 0-2 minify, 8-10 magnify: 0 nearest, 1 linear
  CMD_TEX_WRAP = 0xC7,     // bit 0 clamp u, bit 8 clamp v
  CMD_TEX_LEVEL = 0xC8,
  CMD_TEX_FUNC = 0xC9,     // bits 0-2 function, bit 8 alpha from texture, bit 16 colour doubled
  CMD_TEX_ENV = 0xCA,
  CMD_TEX_FLUSH = 0xCB,
  CMD_TEX_SYNC = 0xCC,
  CMD_FOG_FAR = 0xCD,
  CMD_FOG_RANGE = 0xCE,
  CMD_FOG_COLOR = 0xCF,
  CMD_PSM = 0xD2,          // frame-buffer format 0..3
  CMD_CLEAR = 0xD3,        // bit 0 on, bits 8-10 colour, stencil, depth
  CMD_SCISSOR1 = 0xD4,     // bits 0-9 x, 10-19 y (inclusive)
  CMD_SCISSOR2 = 0xD5,
  CMD_CTEST_FUNC = 0xD8,   // 0 never, 1 always, 2 equal, 3 not equal
  CMD_CTEST_REF = 0xD9,
  CMD_CTEST_MASK = 0xDA,
  CMD_ATEST_FUNC = 0xDB,   // bits 0-2 function, 8-15 reference, 16-23 mask
  CMD_STEST_FUNC = 0xDC,   // bits 0-2 function, 8-15 reference, 16-23 mask
  CMD_STEST_OP = 0xDD,     // bits 0-2 stencil fail, 8-10 depth fail, 16-18 pass
  CMD_ZTEST_FUNC = 0xDE,
  CMD_BLEND_FUNC = 0xDF,   // bits 0-3 source, 4-7 destination, 8-11 operation
  CMD_BLEND_FIXA = 0xE0,
  CMD_BLEND_FIXB = 0xE1,
  CMD_DITHER0 = 0xE2,      // 0xE2..0xE5: a row of four signed 4-bit values
  CMD_ZMASK = 0xE7,        // 1: depth writes off
};

// Primitive kinds (CMD_PRIM bits 16-18).
enum Prim : int { PRIM_POINTS = 0, PRIM_LINES = 1, PRIM_LINE_STRIP = 2, PRIM_TRIANGLES = 3,
                  PRIM_STRIP = 4, PRIM_FAN = 5, PRIM_SPRITES = 6 };

// Vertex type fields (CMD_VTYPE).
constexpr uint32_t VT_TEX_SHIFT = 0, VT_COLOR_SHIFT = 2, VT_NORMAL_SHIFT = 5, VT_POS_SHIFT = 7,
                   VT_WEIGHT_SHIFT = 9, VT_INDEX_SHIFT = 11, VT_WCOUNT_SHIFT = 14;
constexpr uint32_t VT_THROUGH = 1u << 23;
// Component widths for texture, normal, position and weight fields: 0 none, 1 8-bit, 2 16-bit, 3 float.
// Colour field: 0 none, 4 565, 5 5551, 6 4444, 7 8888. Index field: 0 none, 1 8-bit, 2 16-bit, 3 32-bit.

// Test functions (depth, alpha, stencil): never, always, equal, not equal, less, less-equal,
// greater, greater-equal. The colour test uses the first four.
enum TestFunc : int { TF_NEVER, TF_ALWAYS, TF_EQUAL, TF_NOTEQUAL, TF_LESS, TF_LEQUAL, TF_GREATER, TF_GEQUAL };

// Blend factors. Source slot: 0 destination colour, 1 one minus destination colour; destination
// slot: 0 source colour, 1 one minus source colour. Both: 2 source alpha, 3 one minus source alpha,
// 4 destination alpha, 5 one minus destination alpha, 6 twice source alpha, 7 one minus twice source
// alpha, 8 twice destination alpha, 9 one minus twice destination alpha, 10 the fixed colour.
enum BlendOp : int { BOP_ADD, BOP_SUB, BOP_REVSUB, BOP_MIN, BOP_MAX, BOP_ABS };
enum StencilOp : int { SOP_KEEP, SOP_ZERO, SOP_REPLACE, SOP_INVERT, SOP_INCR, SOP_DECR };
enum TexFunc : int { TFX_MODULATE, TFX_DECAL, TFX_BLEND, TFX_REPLACE, TFX_ADD };
enum PixelFormat : int { PSM_5650, PSM_5551, PSM_4444, PSM_8888, PSM_T4, PSM_T8, PSM_T16, PSM_T32 };

inline constexpr uint32_t Word(uint32_t cmd, uint32_t arg) { return (cmd << 24) | (arg & 0xFFFFFFu); }
inline uint32_t FloatArg(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u >> 8;
}
inline float ArgFloat(uint32_t arg) {
  uint32_t u = arg << 8;
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace ge
