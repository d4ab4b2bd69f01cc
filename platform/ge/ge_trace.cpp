// Text form of command words, for the trace of a running list and the trace tool.
#include <cstdio>
#include <cstring>

#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"

namespace ge {
namespace {

// Singly numbered registers are matched by the switch, and banks repeated per light, texture level
// or dither row by the range tests after it. The ranges drop the index, so the three position
// registers of all four lights read "LIGHT_POS". The result is a string literal that the caller
// doesn't own, or null for a number that matches neither, which DecodeCommand prints as UNKNOWN.
const char* Name(uint32_t c) {
  switch (c) {
    case CMD_NOP: return "NOP";
    case CMD_VADDR: return "VADDR";
    case CMD_IADDR: return "IADDR";
    case CMD_PRIM: return "PRIM";
    case CMD_BEZIER: return "BEZIER";
    case CMD_SPLINE: return "SPLINE";
    case CMD_JUMP: return "JUMP";
    case CMD_CALL: return "CALL";
    case CMD_RET: return "RET";
    case CMD_END: return "END";
    case CMD_SIGNAL: return "SIGNAL";
    case CMD_FINISH: return "FINISH";
    case CMD_BASE: return "BASE";
    case CMD_VTYPE: return "VTYPE";
    case CMD_LIGHTING: return "LIGHTING";
    case CMD_CLIP: return "CLIP";
    case CMD_CULL: return "CULL";
    case CMD_TEXTURE: return "TEXTURE";
    case CMD_FOG: return "FOG";
    case CMD_DITHER: return "DITHER";
    case CMD_BLEND: return "BLEND";
    case CMD_ATEST: return "ATEST";
    case CMD_ZTEST: return "ZTEST";
    case CMD_STEST: return "STEST";
    case CMD_CTEST: return "CTEST";
    case CMD_BONE_SEL: return "BONE_SEL";
    case CMD_BONE_DATA: return "BONE";
    case CMD_PATCH_DIV: return "PATCH_DIV";
    case CMD_PATCH_PRIM: return "PATCH_PRIM";
    case CMD_PATCH_FACE: return "PATCH_FACE";
    case CMD_WORLD_SEL: return "WORLD_SEL";
    case CMD_WORLD_DATA: return "WORLD";
    case CMD_VIEW_SEL: return "VIEW_SEL";
    case CMD_VIEW_DATA: return "VIEW";
    case CMD_PROJ_SEL: return "PROJ_SEL";
    case CMD_PROJ_DATA: return "PROJ";
    case CMD_TEXMTX_SEL: return "TEXMTX_SEL";
    case CMD_TEXMTX_DATA: return "TEXMTX";
    case CMD_VP_XSCALE: return "VP_XSCALE";
    case CMD_VP_YSCALE: return "VP_YSCALE";
    case CMD_VP_ZSCALE: return "VP_ZSCALE";
    case CMD_VP_XCENTER: return "VP_XCENTER";
    case CMD_VP_YCENTER: return "VP_YCENTER";
    case CMD_VP_ZCENTER: return "VP_ZCENTER";
    case CMD_TEX_SCALE_U: return "TEX_SCALE_U";
    case CMD_TEX_SCALE_V: return "TEX_SCALE_V";
    case CMD_TEX_OFFSET_U: return "TEX_OFFSET_U";
    case CMD_TEX_OFFSET_V: return "TEX_OFFSET_V";
    case CMD_OFFSET_X: return "OFFSET_X";
    case CMD_OFFSET_Y: return "OFFSET_Y";
    case CMD_SHADE: return "SHADE";
    case CMD_COLOR_MATERIAL: return "COLOR_MATERIAL";
    case CMD_EMISSIVE: return "EMISSIVE";
    case CMD_MAT_AMBIENT: return "MAT_AMBIENT";
    case CMD_MAT_DIFFUSE: return "MAT_DIFFUSE";
    case CMD_MAT_SPECULAR: return "MAT_SPECULAR";
    case CMD_MAT_ALPHA: return "MAT_ALPHA";
    case CMD_SPEC_POWER: return "SPEC_POWER";
    case CMD_AMBIENT: return "AMBIENT";
    case CMD_AMBIENT_ALPHA: return "AMBIENT_ALPHA";
    case CMD_LIGHT_MODE: return "LIGHT_MODE";
    case CMD_FRONT_FACE: return "FRONT_FACE";
    case CMD_FBP: return "FBP";
    case CMD_FBW: return "FBW";
    case CMD_ZBP: return "ZBP";
    case CMD_ZBW: return "ZBW";
    case CMD_CLUT_ADDR: return "CLUT_ADDR";
    case CMD_CLUT_ADDR_HI: return "CLUT_ADDR_HI";
    case CMD_TEX_MAP: return "TEX_MAP";
    case CMD_TEX_SHADE: return "TEX_SHADE";
    case CMD_TEX_MODE: return "TEX_MODE";
    case CMD_TEX_FORMAT: return "TEX_FORMAT";
    case CMD_CLUT_LOAD: return "CLUT_LOAD";
    case CMD_CLUT_MODE: return "CLUT_MODE";
    case CMD_TEX_FILTER: return "TEX_FILTER";
    case CMD_TEX_WRAP: return "TEX_WRAP";
    case CMD_TEX_LEVEL: return "TEX_LEVEL";
    case CMD_TEX_FUNC: return "TEX_FUNC";
    case CMD_TEX_ENV: return "TEX_ENV";
    case CMD_TEX_FLUSH: return "TEX_FLUSH";
    case CMD_TEX_SYNC: return "TEX_SYNC";
    case CMD_FOG_FAR: return "FOG_FAR";
    case CMD_FOG_RANGE: return "FOG_RANGE";
    case CMD_FOG_COLOR: return "FOG_COLOR";
    case CMD_PSM: return "PSM";
    case CMD_CLEAR: return "CLEAR";
    case CMD_SCISSOR1: return "SCISSOR1";
    case CMD_SCISSOR2: return "SCISSOR2";
    case CMD_CTEST_FUNC: return "CTEST_FUNC";
    case CMD_CTEST_REF: return "CTEST_REF";
    case CMD_CTEST_MASK: return "CTEST_MASK";
    case CMD_ATEST_FUNC: return "ATEST_FUNC";
    case CMD_STEST_FUNC: return "STEST_FUNC";
    case CMD_STEST_OP: return "STEST_OP";
    case CMD_ZTEST_FUNC: return "ZTEST_FUNC";
    case CMD_BLEND_FUNC: return "BLEND_FUNC";
    case CMD_BLEND_FIXA: return "BLEND_FIXA";
    case CMD_BLEND_FIXB: return "BLEND_FIXB";
    case CMD_ZMASK: return "ZMASK";
    default: break;
  }
  if (c >= CMD_LIGHT0 && c < CMD_LIGHT0 + 4) return "LIGHT_ENABLE";
  if (c >= CMD_LIGHT_TYPE0 && c < CMD_LIGHT_TYPE0 + 4) return "LIGHT_TYPE";
  // From here to LIGHT_COLOR each bank ends where the next one starts, so these tests hold only
  // while ge_cmd.h numbers the banks back to back in this order. Inserting or moving a bank there
  // would mislabel its neighbours without a compile error.
  if (c >= CMD_LIGHT_POS0 && c < CMD_LIGHT_DIR0) return "LIGHT_POS";
  if (c >= CMD_LIGHT_DIR0 && c < CMD_LIGHT_ATT0) return "LIGHT_DIR";
  if (c >= CMD_LIGHT_ATT0 && c < CMD_SPOT_EXP0) return "LIGHT_ATT";
  if (c >= CMD_SPOT_EXP0 && c < CMD_SPOT_CUT0) return "SPOT_EXP";
  if (c >= CMD_SPOT_CUT0 && c < CMD_LIGHT_COLOR0) return "SPOT_CUTOFF";
  if (c >= CMD_LIGHT_COLOR0 && c < CMD_FRONT_FACE) return "LIGHT_COLOR";
  // The address bank is bounded by the start of the width bank, while the width and size banks are
  // bounded by their eight texture levels.
  if (c >= CMD_TEX_ADDR0 && c < CMD_TEX_BW0) return "TEX_ADDR";
  if (c >= CMD_TEX_BW0 && c < CMD_TEX_BW0 + 8) return "TEX_BW";
  if (c >= CMD_TEX_SIZE0 && c < CMD_TEX_SIZE0 + 8) return "TEX_SIZE";
  if (c >= CMD_DITHER0 && c < CMD_DITHER0 + 4) return "DITHER_ROW";
  return nullptr;
}

// Tells which arguments hold a packed float instead of an integer or bit fields. It has to agree
// with the registers that the list writers fill through FloatArg, or the trace shows a float's raw
// bits. Two tests span runs of registers: viewport scale to texture offset, and light position to
// spot cutoff. Light colours come right after that second run and are left out because they are
// packed RGB.
bool IsFloatArg(uint32_t c) {
  return c == CMD_WORLD_DATA || c == CMD_VIEW_DATA || c == CMD_PROJ_DATA || c == CMD_TEXMTX_DATA ||
         c == CMD_BONE_DATA || (c >= CMD_VP_XSCALE && c <= CMD_TEX_OFFSET_V) || c == CMD_SPEC_POWER ||
         (c >= CMD_LIGHT_POS0 && c < CMD_LIGHT_COLOR0) || c == CMD_FOG_FAR || c == CMD_FOG_RANGE;
}

}  // namespace

// Splits the word into a command number in the top 8 bits and an argument in the low 24, then
// writes one line without a newline. The size includes the terminator, and text that doesn't fit
// is cut by snprintf.
void DecodeCommand(uint32_t addr, uint32_t word, char* out, int size) {
  const uint32_t c = word >> 24, a = word & 0xFFFFFF;
  const char* name = Name(c);
  // The prefix is 10 + 2 + 8 + 2 + 14 = 36 characters, with the name padded to 14 columns so that
  // the arguments of successive lines start in the same column.
  int n = std::snprintf(out, size, "0x%08X  %08X  %-14s", addr, word, name ? name : "UNKNOWN");
  // snprintf returns the length it wanted, not what it stored. A result of size or more means the
  // prefix was already cut, and going on would make p point past the buffer and left zero or
  // negative.
  if (n < 0 || n >= size) return;
  char* p = out + n;
  int left = size - n;
  // Both tables have eight entries because they are indexed by a field masked to 3 bits, so even a
  // corrupt word stays inside them.
  static const char* kPrim[8] = {"points", "lines", "line-strip", "triangles", "strip", "fan", "sprites", "?"};
  static const char* kTest[8] = {"never", "always", "equal", "not-equal", "less", "less-equal", "greater", "greater-equal"};
  if (!name) {
    std::snprintf(p, left, "arg=0x%06X", a);
  } else if (IsFloatArg(c)) {
    std::snprintf(p, left, "%g", double(ArgFloat(a)));
  } else {
    switch (c) {
      case CMD_PRIM: std::snprintf(p, left, "%s count=%u", kPrim[(a >> 16) & 7], a & 0xFFFF); break;
      case CMD_BEZIER:
      case CMD_SPLINE:
        // Argument 0x0D0404 prints "u=4 v=4 uedges=1 vedges=3". Both patch commands share this
        // layout, though sceGuDrawBezier leaves the edge bits at zero.
        std::snprintf(p, left, "u=%u v=%u uedges=%u vedges=%u", a & 0xFF, (a >> 8) & 0xFF, (a >> 16) & 3, (a >> 18) & 3);
        break;
      // These are address bits 24 to 28, which complete the 24-bit argument of a following address
      // command: 0x08 here and 0x900000 there give 0x08900000.
      case CMD_BASE: std::snprintf(p, left, "high=0x%02X", (a >> 16) & 0x1F); break;
      case CMD_SIGNAL: std::snprintf(p, left, "behaviour=%u value=0x%04X", (a >> 16) & 0xFF, a & 0xFFFF); break;
      case CMD_VTYPE:
        // The weight count is stored less one, so a field of 0 prints as weights=1 and 7 as
        // weights=8.
        std::snprintf(p, left, "tex=%u color=%u normal=%u pos=%u weight=%u index=%u weights=%u%s", a & 3,
                      (a >> 2) & 7, (a >> 5) & 3, (a >> 7) & 3, (a >> 9) & 3, (a >> 11) & 3,
                      ((a >> 14) & 7) + 1, (a & VT_THROUGH) ? " through" : "");
        break;
      case CMD_ZTEST_FUNC: std::snprintf(p, left, "%s", kTest[a & 7]); break;
      case CMD_ATEST_FUNC:
      case CMD_STEST_FUNC:
        // Argument 0xFF0001 prints "always ref=0x00 mask=0xFF".
        std::snprintf(p, left, "%s ref=0x%02X mask=0x%02X", kTest[a & 7], (a >> 8) & 0xFF, (a >> 16) & 0xFF);
        break;
      case CMD_STEST_OP: std::snprintf(p, left, "fail=%u zfail=%u pass=%u", a & 7, (a >> 8) & 7, (a >> 16) & 7); break;
      case CMD_BLEND_FUNC: std::snprintf(p, left, "src=%u dst=%u op=%u", a & 15, (a >> 4) & 15, (a >> 8) & 15); break;
      case CMD_SCISSOR1:
      // Both corners are inclusive pixel positions: the second corner of a 480 x 272 area prints
      // as x=479 y=271.
      case CMD_SCISSOR2: std::snprintf(p, left, "x=%u y=%u", a & 0x3FF, (a >> 10) & 0x3FF); break;
      case CMD_CLEAR: std::snprintf(p, left, "%s flags=%u", (a & 1) ? "on" : "off", (a >> 8) & 7); break;
      // Sizes are stored as powers of two, so argument 0x0809 prints "512x256". Only level 0 is
      // spelled out; the other levels take the default case and print as hex.
      case CMD_TEX_SIZE0: std::snprintf(p, left, "%ux%u", 1u << (a & 15), 1u << ((a >> 8) & 15)); break;
      case CMD_TEX_FUNC: std::snprintf(p, left, "func=%u rgba=%u double=%u", a & 7, (a >> 8) & 1, (a >> 16) & 1); break;
      case CMD_CLUT_MODE:
        std::snprintf(p, left, "format=%u shift=%u mask=0x%02X start=%u", a & 3, (a >> 2) & 31, (a >> 8) & 0xFF, (a >> 16) & 31);
        break;
      case CMD_FBW:
      case CMD_TEX_BW0:
      // The upper field holds bits 24 to 28 of the buffer's address, which share this word with
      // the width, so these registers don't depend on BASE.
      case CMD_ZBW: std::snprintf(p, left, "width=%u high=0x%02X", a & 0x7FF, (a >> 16) & 0x1F); break;
      default: std::snprintf(p, left, "0x%06X", a); break;
    }
  }
}

}  // namespace ge
