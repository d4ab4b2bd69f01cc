// The rasterizer: coverage of triangles, sprites, lines and points, texture sampling and the
// fragment operations, into the draw buffer and the depth buffer in VRAM. See docs/ge.md for the
// fill rule and the storage of depth and stencil.
#include <algorithm>
#include <array>
#include <cmath>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <immintrin.h>

#include "platform/ge/ge.h"
#include "platform/ge/ge_internal.h"
#include "platform/memmap/memmap.h"

namespace ge {

struct Tex {
  const uint8_t* base;
  int fmt, bpp;  // bits per texel
  int w, h, wmask, hmask;
  int rowBytes, bandBytes;  // linear row stride; swizzled band (8 rows) stride
  bool swizzled, clampU, clampV, minLinear, magLinear;
  int clutFmt, clutShift, clutMask, clutStart;
};

struct DrawState {
  bool through, clear;
  bool aliased;  // the draw and depth buffers, or the texture and depth buffer, share memory
  // The texture overlaps the colour rows (and nothing else): the lanes check each group's texels
  // against its own colour bytes (see ReadsOwnWrites). selfDelta: the colour rows' VRAM offset
  // less the texture's, modulo the VRAM size.
  bool selfSampled;
  uint32_t selfDelta;
  bool direct;   // drawn at once by the list processor's thread, not recorded for the workers
  // Self-sampled, with the texture's rows the colour rows themselves: recorded while each
  // primitive reads only texels of the rows it writes (see SamplesOwnRows).
  bool rowSampled;
  int clearFlags;
  uint8_t* fb;
  int fbStride, psm;
  uint8_t* zb;
  int zbStride;
  int sx0, sy0, sx1, sy1;  // scissor, half-open
  bool ztest, zwrite;
  int zfunc;
  bool atest;
  int afunc, aref, amask;
  bool stest;
  int sfunc, sref, smask, sopFail, sopZfail, sopPass;
  bool ctest;
  int cfunc;
  uint32_t cref, cmask;
  bool blend;
  int bsrc, bdst, bop;
  int fixa[3], fixb[3];
  bool dither;
  int dmat[4][4];
  bool fog;
  int fogc[3];
  bool tex;
  Tex t;
  int tfunc;
  bool talpha, tdouble;
  int tenv[3];
};

namespace {

// Each drawing thread has its own copy of the draw state (the list processor's thread fills it in
// BeginDraw; a worker takes it from the recorded draws).
thread_local DrawState S;
thread_local bool g_minify = false;
// The rows a thread draws now: all of them, or while recorded draws are drawn one band of
// g_bandRows rows (each band taken by the next thread free). With several workers the bands are
// narrow enough to share among them the screen and the small targets drawn into before it (a
// batch takes as long as its costliest band: 8 rows give the 64-row targets 8 bands, the screen
// 34); one worker draws bands of 64 rows, whose colour
// and depth rows still stay in its caches but which fewer triangles cross (each crossing sets up
// a triangle's rows once more). The pictures do not depend on it.
constexpr int kBandRowsShared = 8, kBandRowsAlone = 64;
int g_bandRows = kBandRowsAlone;
thread_local int t_rowLo = 0, t_rowHi = 1 << 30;
thread_local uint64_t t_fragments = 0;
inline bool RowMine(int y) { return y >= t_rowLo && y <= t_rowHi; }

inline int Mul8(int a, int b) { return (a * b + 255) >> 8; }
inline int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Out of range (and for NaN) the conversion gives INT_MIN, as Floor4's does, and the step below
// it wraps as the lanes' does: well defined, so that a vertex at infinity is only a point nowhere.
inline int FastFloor(float f) {
  const int i = _mm_cvtt_ss2si(_mm_set_ss(f));
  return (f < float(i)) ? int(uint32_t(i) - 1u) : i;
}
inline float ClampCoord(float f) { return f < -1e7f ? -1e7f : (f > 1e7f ? 1e7f : f); }

inline uint32_t Pack(int r, int g, int b, int a) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}
inline uint32_t From565(uint32_t v) {
  uint32_t r = v & 31, g = (v >> 5) & 63, b = (v >> 11) & 31;
  return Pack((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
}
inline uint32_t From5551(uint32_t v) {
  uint32_t r = v & 31, g = (v >> 5) & 31, b = (v >> 10) & 31;
  return Pack((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2), (v & 0x8000) ? 255 : 0);
}
inline uint32_t From4444(uint32_t v) {
  return Pack((v & 15) * 17, ((v >> 4) & 15) * 17, ((v >> 8) & 15) * 17, ((v >> 12) & 15) * 17);
}

inline uint32_t ClutEntry(const Tex& t, uint32_t index) {
  const Regs& R = GetRegs();
  uint32_t i = ((index >> t.clutShift) & t.clutMask) | (uint32_t(t.clutStart) << 4);
  if (t.clutFmt == PSM_8888) {
    uint32_t v;
    std::memcpy(&v, R.clut + 4 * (i & 255), 4);
    return v;
  }
  uint16_t v;
  std::memcpy(&v, R.clut + 2 * (i & 511), 2);
  return t.clutFmt == PSM_5650 ? From565(v) : (t.clutFmt == PSM_5551 ? From5551(v) : From4444(v));
}

// Byte offset of texel (i, j) and, for 4-bit texels, whether it is the high nibble.
inline uint32_t TexelOffset(const Tex& t, int i, int j) {
  uint32_t bx = uint32_t(i) * t.bpp / 8;
  if (!t.swizzled) return uint32_t(j) * t.rowBytes + bx;
  return uint32_t(j >> 3) * t.bandBytes + (bx >> 4) * 128 + uint32_t(j & 7) * 16 + (bx & 15);
}

inline uint32_t Fetch(const Tex& t, int i, int j) {
  if (t.fmt == PSM_8888 && !t.swizzled) {
    uint32_t v;
    std::memcpy(&v, t.base + uint32_t(j) * t.rowBytes + uint32_t(i) * 4, 4);
    return v;
  }
  const uint8_t* p = t.base + TexelOffset(t, i, j);
  switch (t.fmt) {
    case PSM_8888: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
    case PSM_5650: { uint16_t v; std::memcpy(&v, p, 2); return From565(v); }
    case PSM_5551: { uint16_t v; std::memcpy(&v, p, 2); return From5551(v); }
    case PSM_4444: { uint16_t v; std::memcpy(&v, p, 2); return From4444(v); }
    case PSM_T4: return ClutEntry(t, (i & 1) ? (*p >> 4) : (*p & 15));
    case PSM_T8: return ClutEntry(t, *p);
    case PSM_T16: { uint16_t v; std::memcpy(&v, p, 2); return ClutEntry(t, v); }
    default: { uint32_t v; std::memcpy(&v, p, 4); return ClutEntry(t, v); }
  }
}

inline int WrapU(const Tex& t, int i) {
  return t.clampU ? (i < 0 ? 0 : (i > t.wmask ? t.wmask : i)) : (i & t.wmask);
}
inline int WrapV(const Tex& t, int j) {
  return t.clampV ? (j < 0 ? 0 : (j > t.hmask ? t.hmask : j)) : (j & t.hmask);
}

// s, t in texel units; texel (i, j) covers [i, i + 1) x [j, j + 1).
inline uint32_t Sample(const Tex& tx, bool minify, float s, float t) {
  s = ClampCoord(s);
  t = ClampCoord(t);
  bool linear = minify ? tx.minLinear : tx.magLinear;
  if (!linear) return Fetch(tx, WrapU(tx, FastFloor(s)), WrapV(tx, FastFloor(t)));
  s -= 0.5f;
  t -= 0.5f;
  int i0 = FastFloor(s), j0 = FastFloor(t);
  uint32_t fu = uint32_t((s - float(i0)) * 256.f), fv = uint32_t((t - float(j0)) * 256.f);
  int ia = WrapU(tx, i0), ib = WrapU(tx, i0 + 1), ja = WrapV(tx, j0), jb = WrapV(tx, j0 + 1);
  uint32_t c00 = Fetch(tx, ia, ja), c10 = Fetch(tx, ib, ja), c01 = Fetch(tx, ia, jb), c11 = Fetch(tx, ib, jb);
  // Two channels at a time: weights sum to 256, so each 16-bit lane holds at most 255 x 256.
  uint32_t w11 = (fu * fv) >> 8, w10 = fu - w11, w01 = fv - w11, w00 = 256 - fu - fv + w11;
  constexpr uint32_t m = 0x00FF00FFu;
  uint32_t rb = ((c00 & m) * w00 + (c10 & m) * w10 + (c01 & m) * w01 + (c11 & m) * w11) >> 8;
  uint32_t ga = (((c00 >> 8) & m) * w00 + ((c10 >> 8) & m) * w10 + ((c01 >> 8) & m) * w01 + ((c11 >> 8) & m) * w11) >> 8;
  return (rb & m) | ((ga & m) << 8);
}

inline bool Compare(int func, int a, int b) {
  switch (func) {
    case TF_NEVER: return false;
    case TF_ALWAYS: return true;
    case TF_EQUAL: return a == b;
    case TF_NOTEQUAL: return a != b;
    case TF_LESS: return a < b;
    case TF_LEQUAL: return a <= b;
    case TF_GREATER: return a > b;
    default: return a >= b;
  }
}

// Frame-buffer access. The alpha channel of the colour buffer is the stencil.
inline uint32_t ReadPixel(const uint8_t* p) {
  switch (S.psm) {
    case PSM_8888: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    case PSM_5650: { uint16_t v; std::memcpy(&v, p, 2); return From565(v) & 0x00FFFFFFu; }
    case PSM_5551: { uint16_t v; std::memcpy(&v, p, 2); return From5551(v); }
    default: { uint16_t v; std::memcpy(&v, p, 2); return From4444(v); }
  }
}

inline void WritePixel(uint8_t* p, int r, int g, int b, int a, bool writeAlpha, int x, int y) {
  switch (S.psm) {
    case PSM_8888: {
      if (writeAlpha) {
        uint32_t v = Pack(r, g, b, a);
        std::memcpy(p, &v, 4);
      } else {
        p[0] = uint8_t(r);
        p[1] = uint8_t(g);
        p[2] = uint8_t(b);
      }
      return;
    }
    default: break;
  }
  if (S.dither) {
    int d = S.dmat[y & 3][x & 3];
    r = Clamp255(r + d);
    g = Clamp255(g + d);
    b = Clamp255(b + d);
  }
  uint16_t old;
  std::memcpy(&old, p, 2);
  uint16_t v;
  switch (S.psm) {
    case PSM_5650: v = uint16_t((r >> 3) | ((g >> 2) << 5) | ((b >> 3) << 11)); break;
    case PSM_5551:
      v = uint16_t((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10) | (writeAlpha ? ((a >> 7) << 15) : (old & 0x8000)));
      break;
    default:
      v = uint16_t((r >> 4) | ((g >> 4) << 4) | ((b >> 4) << 8) | (writeAlpha ? ((a >> 4) << 12) : (old & 0xF000)));
      break;
  }
  std::memcpy(p, &v, 2);
}

inline int BlendFactor(int f, bool srcSlot, int ch, const int* s, const int* d, int sa, int da, const int* fix) {
  switch (f) {
    case 0: return srcSlot ? d[ch] : s[ch];
    case 1: return 255 - (srcSlot ? d[ch] : s[ch]);
    case 2: return sa;
    case 3: return 255 - sa;
    case 4: return da;
    case 5: return 255 - da;
    case 6: return std::min(255, 2 * sa);
    case 7: return std::max(0, 255 - 2 * sa);
    case 8: return std::min(255, 2 * da);
    case 9: return std::max(0, 255 - 2 * da);
    default: return fix[ch];
  }
}

// Blending of a source colour with the destination pixel (channels 0..255).
inline void BlendColor(int& r, int& g, int& b, int a, uint32_t dst, int da, int bsrc, int bdst, int bop,
                       const int* fixa, const int* fixb) {
  int src[3] = {r, g, b};
  int d[3] = {int(dst & 255), int((dst >> 8) & 255), int((dst >> 16) & 255)};
  int out[3];
  for (int ch = 0; ch < 3; ++ch) {
    int sv = Mul8(src[ch], BlendFactor(bsrc, true, ch, src, d, a, da, fixa));
    int dv = Mul8(d[ch], BlendFactor(bdst, false, ch, src, d, a, da, fixb));
    int v;
    switch (bop) {
      case BOP_ADD: v = sv + dv; break;
      case BOP_SUB: v = sv - dv; break;
      case BOP_REVSUB: v = dv - sv; break;
      case BOP_MIN: v = std::min(src[ch], d[ch]); break;
      case BOP_MAX: v = std::max(src[ch], d[ch]); break;
      default: v = std::abs(src[ch] - d[ch]); break;
    }
    out[ch] = Clamp255(v);
  }
  r = out[0];
  g = out[1];
  b = out[2];
}

// Alpha blending with source alpha and one minus it, added: the same sums as BlendColor's for
// those factors, without its decisions.
inline void BlendSourceAlpha(int& r, int& g, int& b, int a, uint32_t dst) {
  const int ia = 255 - a;
  r = Clamp255(Mul8(r, a) + Mul8(int(dst & 255), ia));
  g = Clamp255(Mul8(g, a) + Mul8(int((dst >> 8) & 255), ia));
  b = Clamp255(Mul8(b, a) + Mul8(int((dst >> 16) & 255), ia));
}

inline int StencilOpApply(int op, int cur) {
  switch (op) {
    case SOP_KEEP: return cur;
    case SOP_ZERO: return 0;
    case SOP_REPLACE: return S.sref;
    case SOP_INVERT: return 255 - cur;
    case SOP_INCR: return std::min(255, cur + 1);
    case SOP_DECR: return std::max(0, cur - 1);
    default: return cur;
  }
}

// One fragment: colour (0..255 each), depth, texture coordinates in texels and fog factor.
inline void Fragment(int x, int y, int r, int g, int b, int a, int z, float s, float t, float fogf,
                     bool zTested = false) {
  uint8_t* fp = S.fb + (size_t(y) * S.fbStride + x) * (S.psm == PSM_8888 ? 4 : 2);
  uint16_t* zp = reinterpret_cast<uint16_t*>(S.zb + (size_t(y) * S.zbStride + x) * 2);
  if (S.clear) {
    int f = S.clearFlags;
    uint32_t old = ReadPixel(fp);
    if (f & 1) {
      if (!(f & 2)) a = int(old >> 24);
      WritePixel(fp, r, g, b, a, (f & 2) != 0, x, y);
    } else if (f & 2) {
      WritePixel(fp, int(old & 255), int((old >> 8) & 255), int((old >> 16) & 255), a, true, x, y);
    }
    if (f & 4) *zp = uint16_t(z);
    return;
  }
  if (S.tex) {
    uint32_t tc = Sample(S.t, g_minify, s, t);
    int tr = tc & 255, tg = (tc >> 8) & 255, tb = (tc >> 16) & 255, ta = tc >> 24;
    switch (S.tfunc) {
      case TFX_MODULATE:
        r = Mul8(r, tr); g = Mul8(g, tg); b = Mul8(b, tb);
        if (S.talpha) a = Mul8(a, ta);
        break;
      case TFX_DECAL:
        if (S.talpha) {
          r = (r * (255 - ta) + tr * ta + 127) / 255;
          g = (g * (255 - ta) + tg * ta + 127) / 255;
          b = (b * (255 - ta) + tb * ta + 127) / 255;
        } else {
          r = tr; g = tg; b = tb;
        }
        break;
      case TFX_BLEND:
        r = (r * (255 - tr) + S.tenv[0] * tr + 127) / 255;
        g = (g * (255 - tg) + S.tenv[1] * tg + 127) / 255;
        b = (b * (255 - tb) + S.tenv[2] * tb + 127) / 255;
        if (S.talpha) a = Mul8(a, ta);
        break;
      case TFX_REPLACE:
        r = tr; g = tg; b = tb;
        if (S.talpha) a = ta;
        break;
      default:
        r = std::min(255, r + tr); g = std::min(255, g + tg); b = std::min(255, b + tb);
        if (S.talpha) a = Mul8(a, ta);
        break;
    }
    if (S.tdouble) {
      r = std::min(255, r * 2);
      g = std::min(255, g * 2);
      b = std::min(255, b * 2);
    }
  }
  if (S.fog) {
    int f = int(fogf * 256.f);
    f = f < 0 ? 0 : (f > 256 ? 256 : f);
    r = (r * f + S.fogc[0] * (256 - f)) >> 8;
    g = (g * f + S.fogc[1] * (256 - f)) >> 8;
    b = (b * f + S.fogc[2] * (256 - f)) >> 8;
  }
  if (S.ctest) {
    uint32_t c = uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
    bool pass = true;
    switch (S.cfunc) {
      case TF_NEVER: pass = false; break;
      case TF_ALWAYS: break;
      case TF_EQUAL: pass = (c & S.cmask) == (S.cref & S.cmask); break;
      default: pass = (c & S.cmask) != (S.cref & S.cmask); break;
    }
    if (!pass) return;
  }
  if (S.atest && !Compare(S.afunc, a & S.amask, S.aref & S.amask)) return;
  uint32_t dst = 0;
  bool dstRead = false;
  int stencil = 0;
  bool writeStencil = false;
  if (S.stest) {
    dst = ReadPixel(fp);
    dstRead = true;
    int cur = S.psm == PSM_5650 ? 0 : int(dst >> 24);
    if (!Compare(S.sfunc, S.sref & S.smask, cur & S.smask)) {
      int ns = StencilOpApply(S.sopFail, cur);
      if (ns != cur && S.psm != PSM_5650) {
        WritePixel(fp, int(dst & 255), int((dst >> 8) & 255), int((dst >> 16) & 255), ns, true, x, y);
      }
      return;
    }
    stencil = cur;
    writeStencil = S.psm != PSM_5650;
  }
  if (S.ztest) {
    if (!zTested && !Compare(S.zfunc, z, *zp)) {
      if (S.stest) {
        int ns = StencilOpApply(S.sopZfail, stencil);
        if (ns != stencil && writeStencil)
          WritePixel(fp, int(dst & 255), int((dst >> 8) & 255), int((dst >> 16) & 255), ns, true, x, y);
      }
      return;
    }
    if (S.zwrite) *zp = uint16_t(z);
  }
  if (S.stest) stencil = StencilOpApply(S.sopPass, stencil);
  if (S.blend) {
    if (!dstRead) dst = ReadPixel(fp);
    BlendColor(r, g, b, a, dst, S.psm == PSM_5650 ? 0 : int(dst >> 24), S.bsrc, S.bdst, S.bop, S.fixa, S.fixb);
  }
  WritePixel(fp, r, g, b, stencil, writeStencil, x, y);
}

inline int DepthOf(float z) {
  int v = int(z + 0.5f);
  return v < 0 ? 0 : (v > 65535 ? 65535 : v);
}

inline int ColorOf(float c) { return Clamp255(int(c + 0.5f)); }

inline int CeilDiv16(int v) {  // ceil(v / 16) for any sign
  return (v >= 0) ? (v + 15) / 16 : -((-v) / 16);
}

// The common case in one tight loop: a 32-bit target without stencil, colour test or fog, and a
// modulated texture or none. Same results as Fragment, fewer decisions per pixel.
// The draw state a span loop reads, copied into locals so that the pixel stores (which may alias
// anything) do not make the compiler reload it.
struct SpanConsts {
  Tex t;
  bool minify, talpha, tdouble, zwrite;
  int zfunc, afunc, amask, aref, bsrc, bdst, bop;
  int fixa[3], fixb[3];
  bool stest;
  int sfunc, sref, smask, sopFail, sopZfail, sopPass;
  int srefRaw;  // the value the replace operation writes
  // The depth test may drop pixels before the stencil test: a pixel failing it changes nothing
  // (no stencil test, or one whose failing and depth-failing pixels keep their stencil).
  bool zFirst;
  // A pixel whose untextured alpha fails the alpha test fails it after the texture function too
  // (the texture leaves alpha as it is, or a masked-off nothing and a test for large alphas meet
  // the modulated alpha, which is never above the untextured one): the test may then run first.
  bool aFirst;
  bool ctest;
  int cfunc;
  uint32_t cref, cmask;
  uint32_t* fp;
  uint16_t* zp;
  // 16-bit targets: the format and, when dithered, each matrix row three times over, so that the
  // eight values from column x & 3 on are the offsets of four pixels from x, twice (see Dither4).
  int psm;
  bool dither;
  int16_t dith[4][12];
  // Self-sampling draws: see DrawState::selfSampled.
  bool selfSampled;
  uint32_t selfDelta;
  // The colour rows' bytes per pixel and per row.
  uint32_t pixelBytes, fbRowBytes;
  SpanConsts(int y, bool ztest)
      : t(S.t), minify(g_minify), talpha(S.talpha), tdouble(S.tdouble), zwrite(ztest && S.zwrite), zfunc(S.zfunc),
        afunc(S.afunc), amask(S.amask), aref(S.aref & S.amask), bsrc(S.bsrc), bdst(S.bdst), bop(S.bop),
        stest(S.stest), sfunc(S.sfunc), sref(S.sref & S.smask), smask(S.smask), sopFail(S.sopFail),
        sopZfail(S.sopZfail), sopPass(S.sopPass), srefRaw(S.sref),
        zFirst(!S.stest || (S.sopZfail == SOP_KEEP && (S.sfunc == TF_ALWAYS || S.sopFail == SOP_KEEP))),
        aFirst(!S.tex || !S.talpha || (S.amask == 255 && (S.afunc == TF_GREATER || S.afunc == TF_GEQUAL))), ctest(S.ctest),
        cfunc(S.cfunc),
        cref(S.cref & S.cmask), cmask(S.cmask), fp(reinterpret_cast<uint32_t*>(S.fb) + size_t(y) * S.fbStride),
        zp(reinterpret_cast<uint16_t*>(S.zb) + size_t(y) * S.zbStride), psm(S.psm), dither(S.dither),
        selfSampled(S.selfSampled), selfDelta(S.selfDelta), pixelBytes(S.psm == PSM_8888 ? 4 : 2),
        fbRowBytes(uint32_t(S.fbStride) * pixelBytes) {
    for (int i = 0; i < 3; ++i) fixa[i] = S.fixa[i], fixb[i] = S.fixb[i];
    if (dither)
      for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 12; ++i) dith[j][i] = int16_t(S.dmat[j][i & 3]);
  }
};

using SpanFn = void (*)(int, int, int, float*, const float*, bool, bool);

template <bool kTex, bool kBlend, bool kAtest, bool kZtest>
void FastSpan(int y, int xl, int xr, float* valIn, const float* ddxIn, bool projective, bool affine) {
  constexpr int N = 2 + A_COUNT;
  // Locals, so that the pixel stores (which may alias anything) do not reload them.
  float val[N], ddx[N];
  for (int k = 0; k < N; ++k) {
    val[k] = valIn[k];
    ddx[k] = ddxIn[k];
  }
  const SpanConsts c(y, kZtest);
  const Tex& t = c.t;
  const bool minify = c.minify, talpha = c.talpha, tdouble = c.tdouble, zwrite = c.zwrite;
  const int zfunc = c.zfunc, afunc = c.afunc, amask = c.amask, aref = c.aref;
  const int bsrc = c.bsrc, bdst = c.bdst, bop = c.bop;
  const int* fixa = c.fixa;
  const int* fixb = c.fixb;
  uint32_t* fp = c.fp;
  uint16_t* zp = c.zp;
  for (int x = xl; x <= xr; ++x) {
    int z = 0;
    if (kZtest) {
      z = DepthOf(val[0]);
      if (!Compare(zfunc, z, zp[x])) {
        for (int k = 0; k < N; ++k) val[k] += ddx[k];
        continue;
      }
    }
    const float w = affine ? 1.f : 1.f / val[1];
    int r = ColorOf(val[2 + A_R] * w), g = ColorOf(val[2 + A_G] * w), b = ColorOf(val[2 + A_B] * w),
        a = ColorOf(val[2 + A_A] * w);
    if (kTex) {
      const float iq = projective ? 1.f / val[2 + A_Q] : w;
      uint32_t tc = Sample(t, minify, val[2 + A_U] * iq, val[2 + A_V] * iq);
      r = Mul8(r, tc & 255);
      g = Mul8(g, (tc >> 8) & 255);
      b = Mul8(b, (tc >> 16) & 255);
      if (talpha) a = Mul8(a, int(tc >> 24));
      if (tdouble) {
        r = std::min(255, r * 2);
        g = std::min(255, g * 2);
        b = std::min(255, b * 2);
      }
    }
    for (int k = 0; k < N; ++k) val[k] += ddx[k];
    if (kAtest && !Compare(afunc, a & amask, aref)) continue;
    if (zwrite) zp[x] = uint16_t(z);
    uint32_t dst = fp[x];
    if (kBlend) BlendColor(r, g, b, a, dst, int(dst >> 24), bsrc, bdst, bop, fixa, fixb);
    fp[x] = (dst & 0xFF000000u) | uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
  }
}

SpanFn PickFastSpan() {
  if (S.clear || S.stest || S.ctest || S.fog || S.psm != PSM_8888) return nullptr;
  if (S.tex && S.tfunc != TFX_MODULATE) return nullptr;
  static const SpanFn kTable[16] = {
      FastSpan<false, false, false, false>, FastSpan<false, false, false, true>, FastSpan<false, false, true, false>,
      FastSpan<false, false, true, true>,   FastSpan<false, true, false, false>, FastSpan<false, true, false, true>,
      FastSpan<false, true, true, false>,   FastSpan<false, true, true, true>,   FastSpan<true, false, false, false>,
      FastSpan<true, false, false, true>,   FastSpan<true, false, true, false>,  FastSpan<true, false, true, true>,
      FastSpan<true, true, false, false>,   FastSpan<true, true, false, true>,   FastSpan<true, true, true, false>,
      FastSpan<true, true, true, true>};
  return kTable[(S.tex ? 8 : 0) | (S.blend ? 4 : 0) | (S.atest ? 2 : 0) | (S.ztest ? 1 : 0)];
}

// ---------------------------------------------------------------------------------------------
// The fast path's plain stores

RasterPath g_path = RasterPath::Reference;
// The lane routines compiled for AVX2 are used (SetWideLanes); read by every drawing thread, set
// only between lists.
bool g_avx2Lanes = WideLanesAvailable();
constexpr int kMaxWorkers = 64;
int g_workers = 1;
std::atomic<uint64_t> g_fragments{0};

// Byte ranges [a, a + la) and [b, b + lb) of VRAM offsets that may share memory through the mirrors.
bool VramOverlap(uint64_t a, uint64_t la, uint64_t b, uint64_t lb) {
  const uint64_t size = plat::kVramSize;
  if (la >= size || lb >= size) return true;
  a %= size;
  b %= size;
  for (int k = -1; k <= 1; ++k) {
    int64_t bs = int64_t(b) + k * int64_t(size);
    if (int64_t(a) < bs + int64_t(lb) && bs < int64_t(a + la)) return true;
  }
  return false;
}

// The rectangle [x0, x1] x [y0, y1] (inside the scissor) of one colour, alpha and depth, written a
// row at a time when the state reduces to a plain store: clear mode, or a draw without texture,
// fog, tests (but an always-passing depth test), blending. False when the fragments must go the
// per-pixel way; the bytes written are those Fragment would write.
bool FillRect(int x0, int y0, int x1, int y1, int r, int g, int b, int a, int z) {
  bool color, alpha, depth;
  if (S.clear) {
    color = S.clearFlags & 1;
    alpha = S.clearFlags & 2;
    depth = S.clearFlags & 4;
    // Alpha alone rewrites the colour it reads: with dithering that colour changes.
    if (!color && alpha && S.dither) return false;
  } else {
    if (S.tex || S.fog || S.ctest || S.atest || S.stest || S.blend) return false;
    if (S.ztest && S.zfunc != TF_ALWAYS) return false;
    color = true;
    alpha = false;
    depth = S.ztest && S.zwrite;
  }
  const int bpp = S.psm == PSM_8888 ? 4 : 2;
  const int width = x1 - x0 + 1;
  // Rows that overlap each other, or colour and depth sharing memory, keep the per-pixel order.
  if (S.fbStride < width || (depth && S.zbStride < width)) return false;
  if ((reinterpret_cast<uintptr_t>(S.fb) & (bpp - 1)) || (reinterpret_cast<uintptr_t>(S.zb) & 1)) return false;
  const uint8_t* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  uint64_t fbStart = uint64_t(S.fb - vram) + (uint64_t(y0) * S.fbStride + x0) * bpp;
  uint64_t fbLen = ((uint64_t(y1) * S.fbStride + x1 + 1) - (uint64_t(y0) * S.fbStride + x0)) * bpp;
  uint64_t zbStart = uint64_t(S.zb - vram) + (uint64_t(y0) * S.zbStride + x0) * 2;
  uint64_t zbLen = ((uint64_t(y1) * S.zbStride + x1 + 1) - (uint64_t(y0) * S.zbStride + x0)) * 2;
  if (depth && (color || alpha) && VramOverlap(fbStart, fbLen, zbStart, zbLen)) return false;
  for (int y = std::max(y0, t_rowLo), ye = std::min(y1, t_rowHi); y <= ye; ++y) {
    t_fragments += uint64_t(width);
    uint8_t* fp = S.fb + (size_t(y) * S.fbStride + x0) * bpp;
    if (S.psm == PSM_8888) {
      uint32_t keep = (color ? 0 : 0x00FFFFFFu) | (alpha ? 0 : 0xFF000000u);
      uint32_t val = (color ? Pack(r, g, b, 0) : 0) | (alpha ? uint32_t(a) << 24 : 0);
      uint32_t* p = reinterpret_cast<uint32_t*>(fp);
      if (keep == 0) {
        std::fill(p, p + width, val);
      } else if (keep != 0xFFFFFFFFu) {
        for (int i = 0; i < width; ++i) p[i] = (p[i] & keep) | val;
      }
    } else if (color || alpha) {
      uint16_t alphaBits = S.psm == PSM_5551 ? 0x8000 : (S.psm == PSM_4444 ? 0xF000 : 0);
      uint16_t keep = uint16_t((color ? 0 : ~alphaBits) | (alpha ? 0 : alphaBits));
      uint16_t vals[4];
      for (int k = 0; k < 4; ++k) {
        int rr = r, gg = g, bb = b;
        if (S.dither && color) {
          int d = S.dmat[y & 3][(x0 + k) & 3];
          rr = Clamp255(rr + d);
          gg = Clamp255(gg + d);
          bb = Clamp255(bb + d);
        }
        uint16_t v;
        switch (S.psm) {
          case PSM_5650: v = uint16_t((rr >> 3) | ((gg >> 2) << 5) | ((bb >> 3) << 11)); break;
          case PSM_5551: v = uint16_t((rr >> 3) | ((gg >> 3) << 5) | ((bb >> 3) << 10) | ((a >> 7) << 15)); break;
          default: v = uint16_t((rr >> 4) | ((gg >> 4) << 4) | ((bb >> 4) << 8) | ((a >> 4) << 12)); break;
        }
        vals[k] = uint16_t(v & ~keep);
      }
      uint16_t* p = reinterpret_cast<uint16_t*>(fp);
      if (keep == 0 && vals[0] == vals[1] && vals[0] == vals[2] && vals[0] == vals[3]) {
        std::fill(p, p + width, vals[0]);
      } else if (keep != 0xFFFF) {
        for (int i = 0; i < width; ++i) p[i] = uint16_t((p[i] & keep) | vals[i & 3]);
      }
    }
    if (depth) {
      uint16_t* zp = reinterpret_cast<uint16_t*>(S.zb + (size_t(y) * S.zbStride + x0) * 2);
      std::fill(zp, zp + width, uint16_t(z));
    }
  }
  return true;
}

}  // namespace

void SetWideLanes(bool on) { g_avx2Lanes = on && WideLanesAvailable(); }
bool WideLanesAvailable() {
  // Asked first from a static initializer, which may run before the compiler's own detection.
  static const bool avx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return avx2;
}
int Workers() { return g_workers; }
uint64_t FragmentCount() { return g_fragments + t_fragments; }
void SetRasterPath(RasterPath path) { g_path = path; }
RasterPath GetRasterPath() { return g_path; }

namespace {

// Draws recorded for the band-by-band drawing: each primitive with the index of its draw state and
// the rows it may touch, and for each band of rows the primitives that may touch it, in list
// order. A band's rows stay in the caches while all its primitives are drawn, and the bands are
// shared among the workers. The list processor flushes the draws before anything that could see
// or change what they read or write (see ge.cpp), so recording never changes a result.
enum class PrimKind : uint8_t { Triangle, Sprite, Line, Point };
struct Prim {
  Prim() {}  // Record fills in what is used: no zeroing first
  PrimKind kind;
  uint32_t state;
  uint32_t setup;  // triangles: the index of their set-up, shared by the bands
  int y0, y1;
  RVert v[3];
};
// The triangles' set-ups, made once by the first band that draws them (see DrawRecordedTriangle).
uint32_t g_triangles = 0;
void PrepareSetups(uint32_t count);
void PrefetchSetup(uint32_t setup);
void DrawRecordedTriangle(const Prim& p);
// The list processor's thread draws every band itself: the set-ups need no claiming.
bool g_bandsAlone = true;
std::vector<DrawState> g_states;
std::vector<Prim> g_prims;
constexpr int kBands = 1024 / kBandRowsShared;
std::vector<uint32_t> g_bins[kBands];
// Per band, the pixels of the bounding boxes recorded into it: the bands are handed out costliest
// first, so that the last one taken is a short one and no thread waits long for it.
uint64_t g_bandCost[kBands];
int g_bandOrder[kBands];
uint64_t g_pendingPixels = 0;
// Below this many candidate pixels the list processor's thread draws the batch alone: waking the
// workers would cost more than it saves.
constexpr uint64_t kParallelPixels = 480 * 64;
// A pixel of a self-sampled draw counts as this many: its groups check their texels against their
// writes, and go pixel by pixel where a pixel reads its neighbour's.
constexpr uint64_t kSelfSampledWeight = 8;
// The targets of the recorded draws, each with the VRAM bytes its draws may write (or, sampling
// their own rows, read): offsets [lo, hi) of their colour rows and, when some use depth, of their
// depth rows. A draw into other buffers is recorded with them only where its bytes share none
// with the other targets' (else the recorded draws are drawn first), so that rows of one band
// never meet rows of another band through a second buffer.
struct Target {
  uint8_t *fb, *zb;
  int fbStride, zbStride, psm;
  bool operator==(const Target&) const = default;
};
struct Written {
  uint64_t fbLo, fbHi, zbLo, zbHi;
};
struct TargetWrites {
  Target target;
  Written w;
};
constexpr size_t kMaxTargets = 4;
TargetWrites g_targets[kMaxTargets];
size_t g_targetCount = 0;
// The VRAM bytes the recorded draws sample where they lie (textures in VRAM read from no copy),
// offsets [lo, lo + len): a draw that may write any of them is drawn after them, and a draw is
// recorded to sample such bytes only where no recorded draw may write them, so that no band reads
// them before or after another band writes them.
struct Read {
  uint64_t lo, len;
};
constexpr size_t kMaxReads = 8;
Read g_reads[kMaxReads];
size_t g_readCount = 0;
// Some recorded draw reads the palette itself (a palette texture not read from a decoded copy):
// a palette load draws them first.
bool g_paletteRead = false;
// Texels of decoded copies let go of while recorded draws may still sample them: freed once
// those are drawn.
std::vector<std::vector<uint32_t>> g_retiredTexels;
// A draw's rows are known only from its primitives: those of a recorded draw bounded by the rows
// each may touch (as binned), those of a draw drawn at once by the rows its triangles and sprites
// cover as they are drawn (lines and points count the whole scissor). The copies of texels under
// those rows of its colour (and depth) buffer are forgotten once the next draw starts, or before
// the recorded draws are drawn for the rows met so far, so that a small draw under a large scissor
// keeps the copies it does not reach (its own texture is never one: that would overlap the
// scissor area and be read as it changes).
struct DrawWrites {
  bool open, direct, depth;
  uint32_t first;  // recorded: its first primitive not yet accounted for
  uint64_t fbOff, zbOff;
  int fbStride, zbStride, sx0, sx1, pixelBytes;
};
DrawWrites g_drawWrites{};
// The rows met by the list processor's thread drawing at once since they were last accounted for
// (bands it draws count too, harmlessly).
thread_local int t_directLo = 1 << 30, t_directHi = -1;
inline void DirectRows(int lo, int hi) {
  t_directLo = std::min(t_directLo, lo);
  t_directHi = std::max(t_directHi, hi);
}
void ForgetCopiesUnderDrawn();

bool Recording() { return g_path == RasterPath::Fast && !S.direct; }

// Asks for a cache line to be written. The records' lines were last read by the workers, from their
// own caches: taken a few records ahead, a line is ours by the time it is written.
// (Processors without the instruction take it as a no-op.)
inline void PrefetchForWrite(const void* p) { asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(p))); }
constexpr size_t kRecordAhead = 4, kDrawAhead = 4;
// Asks for every cache line of an object to be read.
template <typename T>
inline void PrefetchLines(const T& object) {
  const char* at = reinterpret_cast<const char*>(&object);
  for (size_t i = 0; i < sizeof(T); i += 64) _mm_prefetch(at + i, _MM_HINT_T0);
  _mm_prefetch(at + sizeof(T) - 1, _MM_HINT_T0);
}

bool SamplesOwnRows(const RVert& v0, const RVert& v1, const RVert& v2);
bool SamplesOwnRows(const RVert& v0, const RVert& v1);

// A record's kind, state and rows, binned under `index` with its costs added.
void Fill(Prim& p, PrimKind kind, const RVert* v, int count, uint32_t index, std::vector<uint32_t>* bins,
          uint64_t* bandCost, uint64_t& pendingPixels);

// The records of one chunk of a large draw, made by whichever thread assembles the chunk: into
// slots of g_prims set aside for it (one for each of its primitives before clipping), the rest
// apart, and binned apart, so that binding the chunks in, in list order, puts every band's
// records in list order whatever thread made them.
struct ChunkRecords {
  static constexpr uint32_t kExtra = 1u << 31;  // an index into `extra`, not g_prims
  uint32_t first, slots, used, setups;
  std::vector<Prim> extra;
  std::vector<uint32_t> bins[kBands];
  uint64_t bandCost[kBands];
  uint64_t pendingPixels;
  struct Slot {
    Prim* p;
    uint32_t index;
  };
  Slot Take();
  void Add(PrimKind kind, const RVert* v, int count);
};
thread_local ChunkRecords* t_chunk = nullptr;

void Record(PrimKind kind, const RVert* v, int count) {
  // A primitive of a self-sampled draw that may read rows another band writes: the draws before
  // it are drawn, then it and the rest of its draw at once.
  if (S.rowSampled && !(kind == PrimKind::Triangle   ? SamplesOwnRows(v[0], v[1], v[2])
                        : kind == PrimKind::Sprite ? SamplesOwnRows(v[0], v[1])
                                                   : false)) {
    FlushDraws();
    S.direct = true;
    g_drawWrites.direct = true;
    switch (kind) {
      case PrimKind::Triangle: return RasterTriangle(v[0], v[1], v[2]);
      case PrimKind::Sprite: return RasterSprite(v[0], v[1]);
      case PrimKind::Line: return RasterLine(v[0], v[1]);
      case PrimKind::Point: return RasterPoint(v[0]);
    }
  }
  if (ChunkRecords* c = t_chunk) return c->Add(kind, v, count);
  const uint32_t index = uint32_t(g_prims.size());
  if (g_prims.capacity() > index + kRecordAhead) {
    const char* ahead = reinterpret_cast<const char*>(g_prims.data() + index + kRecordAhead);
    for (size_t at = 0; at < sizeof(Prim); at += 64) PrefetchForWrite(ahead + at);
    PrefetchForWrite(ahead + sizeof(Prim) - 1);
  }
  Prim& p = g_prims.emplace_back();
  p.setup = kind == PrimKind::Triangle ? g_triangles++ : 0;
  Fill(p, kind, v, count, index, g_bins, g_bandCost, g_pendingPixels);
}

void Fill(Prim& p, PrimKind kind, const RVert* v, int count, uint32_t index, std::vector<uint32_t>* bins,
          uint64_t* bandCost, uint64_t& pendingPixels) {
  p.kind = kind;
  p.state = uint32_t(g_states.size() - 1);
  float lo = v[0].y, hi = v[0].y, left = v[0].x, right = v[0].x;
  bool nan = false;
  for (int i = 0; i < count; ++i) {
    p.v[i] = v[i];
    lo = std::min(lo, v[i].y);
    hi = std::max(hi, v[i].y);
    left = std::min(left, v[i].x);
    right = std::max(right, v[i].x);
    nan |= std::isnan(v[i].y);
  }
  // Only an estimate, for the order of the bands (a NaN counts one pixel a row).
  const float xl = std::clamp(left, float(S.sx0), float(S.sx1)), xr = std::clamp(right, float(S.sx0), float(S.sx1));
  const uint32_t width = (xr >= xl ? uint32_t(xr - xl) + 1 : 1) * (S.selfSampled ? kSelfSampledWeight : 1);
  if (nan || !(lo <= hi)) {  // NaN: every row (and no float-to-int conversion of a NaN)
    p.y0 = S.sy0, p.y1 = S.sy1 - 1;
  } else {
    // Both ends clamped both ways: a primitive wholly at an infinity has both there.
    lo = std::clamp(lo, -65536.f, 65536.f);
    hi = std::clamp(hi, -65536.f, 65536.f);
    p.y0 = std::max(S.sy0, int(std::floor(lo)) - 1);
    p.y1 = std::min(S.sy1 - 1, int(std::ceil(hi)) + 1);
  }
  // The band height is a power of two: shifts, not divisions (a last row above the screen gives no band).
  const int shift = std::countr_zero(unsigned(g_bandRows)), last = std::min(p.y1 >> shift, (1024 >> shift) - 1);
  for (int b = std::max(p.y0, 0) >> shift; b <= last; ++b) {
    bins[b].push_back(index);
    const int rows = std::min(p.y1, ((b + 1) << shift) - 1) - std::max(p.y0, b << shift) + 1;
    bandCost[b] += uint64_t(rows) * width;
  }
  // Rows times the scissor's width: an upper bound of the work, to tell whether waking the
  // workers pays.
  if (p.y1 >= p.y0)
    pendingPixels += uint64_t(p.y1 - p.y0 + 1) * uint64_t(S.sx1 - S.sx0) * (S.selfSampled ? kSelfSampledWeight : 1);
}

ChunkRecords::Slot ChunkRecords::Take() {
  if (used < slots) return {&g_prims[first + used], first + used++};
  return {&extra.emplace_back(), kExtra | uint32_t(extra.size() - 1)};
}

void ChunkRecords::Add(PrimKind kind, const RVert* v, int count) {
  const Slot at = Take();
  // Set-ups are numbered like the slots; those past them get theirs when bound in.
  at.p->setup = kind == PrimKind::Triangle && !(at.index & kExtra) ? setups + (at.index - first) : 0;
  Fill(*at.p, kind, v, count, at.index, bins, bandCost, pendingPixels);
}

std::vector<ChunkRecords> g_chunks;
int g_chunkCount = 0;
const DrawState* g_chunkState = nullptr;

// One band of the recorded draws, in list order.
void DrawBand(int b) {
  const std::vector<uint32_t>& bin = g_bins[b];
  if (bin.empty()) return;
  t_rowLo = b * g_bandRows;
  t_rowHi = t_rowLo + g_bandRows - 1;
  uint32_t current = ~0u;
  for (size_t k = 0; k < bin.size(); ++k) {
    // The records were written while the whole batch was recorded and have mostly left the caches
    // since: each is asked for a few primitives ahead, its set-up too (written by the first band).
    if (k + kDrawAhead < bin.size()) PrefetchLines(g_prims[bin[k + kDrawAhead]]);
    if (k + kDrawAhead / 2 < bin.size()) {
      const Prim& ahead = g_prims[bin[k + kDrawAhead / 2]];
      if (ahead.kind == PrimKind::Triangle) PrefetchSetup(ahead.setup);
    }
    const Prim& p = g_prims[bin[k]];
    if (p.state != current) {
      current = p.state;
      S = g_states[current];
      S.direct = true;
    }
    switch (p.kind) {
      case PrimKind::Triangle: DrawRecordedTriangle(p); break;
      case PrimKind::Sprite: RasterSprite(p.v[0], p.v[1]); break;
      case PrimKind::Line: RasterLine(p.v[0], p.v[1]); break;
      case PrimKind::Point: RasterPoint(p.v[0]); break;
    }
  }
  t_rowLo = 0;
  t_rowHi = 1 << 30;
}

// The worker threads. Each item of a job (a band of the recorded draws, a chunk of a draw's
// vertices) is taken by the first thread to ask for the next one (the list processor's thread too,
// which then waits for the items still being worked on, not for every worker to wake): items share
// no output, so which thread does one does not change a byte, and a worker that the system runs
// late costs nothing.
class Pool {
 public:
  ~Pool() { Resize(1); }
  void Resize(int count) {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stop_ = false;
    // A new thread waits for the next job, not the last one done.
    for (int i = 1; i < count; ++i) threads_.emplace_back([this, seen = generation_] { Loop(seen); });
  }
  void Run(int count, void (*job)(int)) {
    {
      std::lock_guard<std::mutex> lock(m_);
      ++generation_;
      job_ = job;
      count_ = count;
      done_.store(0);
      // Last: items are claimed counting down, so a late worker's claim from the job before finds
      // nothing left until now, and one that finds an item sees the job it belongs to.
      left_.store(count);
      relay_ = true;
      posted_.store(generation_, std::memory_order_release);
    }
    // Waking every worker costs the waker a while: one worker is woken to wake the others, and
    // this thread goes to work at once.
    wake_.notify_one();
    DoClaimed();
    // The items still being worked on are mostly moments from done: looked for before sleeping,
    // as a sleeper's wake-up costs about as long.
    Spin([this] { return done_.load() == count_; });
    std::unique_lock<std::mutex> lock(m_);
    finished_.wait(lock, [this] { return done_.load() == count_; });
  }

 private:
  void DoClaimed() {
    for (int i; (i = left_.fetch_sub(1) - 1) >= 0;) {
      job_(i);
      const int count = count_;  // read before this item counts as done: the next job may set it
      if (done_.fetch_add(1) + 1 == count) {
        { std::lock_guard<std::mutex> lock(m_); }  // the waiter is either waiting or sees the count
        finished_.notify_one();
      }
    }
    g_fragments += t_fragments;
    t_fragments = 0;
  }
  // Polls until `ready` or for kSpin, whichever comes first. Each while it gives its processor to
  // any other thread waiting for one: where there are more threads than processors (tests run side
  // by side, a busy machine), the thread it waits for may be among them.
  template <typename Ready>
  static void Spin(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (int i = 1; !ready(); ++i) {
      _mm_pause();
      if (i % 64 == 0) {
        if (std::chrono::steady_clock::now() > until) return;
        std::this_thread::yield();
      }
    }
  }
  void Loop(uint64_t seen) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      // The list processor's next job often comes within a millisecond (a batch's bands after its
      // draw's vertices, the frame's next batch, a few hundred microseconds of recording later,
      // the next frame's): a worker looks for it a while before it sleeps, which spares the list
      // processor waking it and the batch the wait for its wake-up, which the list processor
      // would spend drawing the bands alone.
      if (!stop_ && generation_ == seen) {
        lock.unlock();
        Spin([&] { return posted_.load(std::memory_order_acquire) != seen; });
        lock.lock();
      }
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      const bool relay = std::exchange(relay_, false);
      lock.unlock();
      if (relay) wake_.notify_all();
      DoClaimed();
      lock.lock();
    }
  }
  std::mutex m_;
  std::condition_variable wake_, finished_;
  std::vector<std::thread> threads_;
  uint64_t generation_ = 0;
  void (*job_)(int) = nullptr;
  int count_ = 0;
  std::atomic<int> left_{0}, done_{0};
  bool stop_ = false;
  bool relay_ = false;  // the next worker to wake wakes the others
  std::atomic<uint64_t> posted_{0};  // generation_, for the workers polling without the lock
  static constexpr std::chrono::microseconds kSpin{1000};
};

Pool& Workers_() {
  static Pool pool;
  return pool;
}

}  // namespace

void FlushDraws() {
  ForgetCopiesUnderDrawn();
  if (g_prims.empty()) {
    g_targetCount = 0;  // draws recorded with no primitive write nothing
    g_readCount = 0;
    return;
  }
  const DrawState mine = S;
  const bool minify = g_minify;
  PrepareSetups(g_triangles);
  g_bandsAlone = g_pendingPixels < kParallelPixels || g_workers == 1;
  if (g_bandsAlone) {
    for (int b = 0; b < 1024 / g_bandRows; ++b) DrawBand(b);
  } else {
    int bands = 0;
    for (int b = 0; b < 1024 / g_bandRows; ++b)
      if (!g_bins[b].empty()) g_bandOrder[bands++] = b;
    // Items are taken from the last down.
    std::sort(g_bandOrder, g_bandOrder + bands, [](int a, int b) { return g_bandCost[a] < g_bandCost[b]; });
    Workers_().Run(bands, [](int i) { DrawBand(g_bandOrder[i]); });
  }
  S = mine;
  g_minify = minify;
  g_prims.clear();
  g_drawWrites.first = 0;
  g_states.clear();
  for (auto& bin : g_bins) bin.clear();
  std::fill(std::begin(g_bandCost), std::end(g_bandCost), 0);
  g_pendingPixels = 0;
  g_targetCount = 0;
  g_readCount = 0;
  g_triangles = 0;
  g_paletteRead = false;
  g_retiredTexels.clear();
}

void FlushDrawsWriting(uint32_t addr, uint64_t size) {
  if (g_prims.empty()) return;
  const uint64_t lo = plat::kVramBase, hi = lo + uint64_t(plat::kVramMirrors) * plat::kVramSize;
  if (addr + size <= lo || addr >= hi) return;
  const uint64_t off = addr >= lo ? addr - lo : 0, len = addr + size - (lo + off);
  for (size_t i = 0; i < g_targetCount; ++i) {
    const Written& w = g_targets[i].w;
    if ((w.fbHi > w.fbLo && VramOverlap(off, len, w.fbLo, w.fbHi - w.fbLo)) ||
        (w.zbHi > w.zbLo && VramOverlap(off, len, w.zbLo, w.zbHi - w.zbLo)))
      return FlushDraws();
  }
}

bool BeginChunkRecords(int chunks, int primsPerChunk) {
  if (!Recording() || S.rowSampled || g_workers == 1) return false;
  if (g_chunks.size() < size_t(chunks)) g_chunks.resize(chunks);
  const uint32_t first = uint32_t(g_prims.size());
  g_prims.resize(first + size_t(chunks) * primsPerChunk);
  for (int c = 0; c < chunks; ++c) {
    ChunkRecords& r = g_chunks[c];
    r.first = first + uint32_t(c * primsPerChunk);
    r.slots = uint32_t(primsPerChunk);
    r.used = 0;
    r.setups = g_triangles + uint32_t(c * primsPerChunk);
    r.pendingPixels = 0;
  }
  g_triangles += uint32_t(chunks * primsPerChunk);
  g_chunkCount = chunks;
  g_chunkState = &S;
  return true;
}

void RecordChunk(int chunk) {
  if (chunk < 0) {
    ChunkRecords& r = *t_chunk;
    // Slots left over bound no rows.
    for (uint32_t i = r.first + r.used; i < r.first + r.slots; ++i) g_prims[i].y0 = 1 << 30, g_prims[i].y1 = -1;
    t_chunk = nullptr;
    return;
  }
  if (&S != g_chunkState) S = *g_chunkState;  // a worker records with the list processor's state
  t_chunk = &g_chunks[chunk];
}

void EndChunkRecords() {
  const int shift = std::countr_zero(unsigned(g_bandRows));
  for (int c = 0; c < g_chunkCount; ++c) {
    ChunkRecords& r = g_chunks[c];
    const uint32_t extraFirst = uint32_t(g_prims.size());
    for (auto& p : r.extra) {
      if (p.kind == PrimKind::Triangle) p.setup = g_triangles++;
      g_prims.push_back(p);
    }
    for (int b = 0; b < 1024 >> shift; ++b) {
      std::vector<uint32_t>& bin = r.bins[b];
      if (bin.empty()) continue;
      if (!r.extra.empty())
        for (uint32_t& i : bin)
          if (i & ChunkRecords::kExtra) i = extraFirst + (i & ~ChunkRecords::kExtra);
      g_bins[b].insert(g_bins[b].end(), bin.begin(), bin.end());
      g_bandCost[b] += r.bandCost[b];
      r.bandCost[b] = 0;
      bin.clear();
    }
    g_pendingPixels += r.pendingPixels;
    r.extra.clear();
  }
  g_chunkCount = 0;
}

void ShareAmongWorkers(int count, void (*job)(int)) {
  if (g_workers == 1 || count == 1) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  Workers_().Run(count, job);
}

void SetWorkers(int count) {
  FlushDraws();
  g_workers = std::max(1, std::min(count, kMaxWorkers));
  g_bandRows = g_workers == 1 ? kBandRowsAlone : kBandRowsShared;
  Workers_().Resize(g_workers);
}
namespace {

// Decoded texels: a texture in a palette, swizzled or 16-bit format is decoded once into 32-bit
// texels by the reference's own fetch, and the fast path then samples that copy as a plain 32-bit
// texture (the samplers fetch only wrapped texels, so every value is the one the fetch gives).
// Whenever the texels may have changed (at the start of every run of the list processor, as the
// game may have written memory, before callbacks and at palette loads) every copy is put in
// doubt, and its next use compares the texture's bytes (and the palette, for palette formats)
// with the ones it was decoded from: the same bytes decode to the same texels, so an unchanged
// texture is not decoded again, a changed one is.
struct DecodedTexture {
  uint32_t addr;
  int fmt, w, h, rowBytes, clutFmt, clutShift, clutMask, clutStart;
  bool swizzled;
  int uses;
  bool checked;  // known to match its bytes since the copies were last put in doubt
  std::vector<uint32_t> texels;
  std::vector<uint8_t> source;  // the texture's bytes, then the palette's, when decoded
  bool inVram;  // then the VRAM bytes it was decoded from
  uint64_t vramOff, vramLen;
};
std::vector<std::unique_ptr<DecodedTexture>> g_decoded;
size_t g_decodedTexels = 0;
// Decode at the first use when small, else at the second; at most this many texels kept.
constexpr int kDecodeAtOnce = 128 * 128;
constexpr size_t kDecodedBudget = 4u << 20;
constexpr size_t kMaxDecoded = 256;

bool IsClutFormat(int fmt) { return fmt >= PSM_T4; }

// Lets go of a copy's texels: recorded draws may still sample them until they are drawn.
void ReleaseTexels(DecodedTexture& d) {
  g_decodedTexels -= d.texels.size();
  if (!g_prims.empty()) g_retiredTexels.push_back(std::move(d.texels));
  d.texels = {};
}

// The bytes a copy is decoded from: the texture's, then the palette for palette formats.
bool SameSource(const DecodedTexture& d, const uint8_t* base, size_t len) {
  if (d.source.size() != len + (IsClutFormat(d.fmt) ? sizeof GetRegs().clut : 0)) return false;
  if (std::memcmp(d.source.data(), base, len) != 0) return false;
  return !IsClutFormat(d.fmt) || std::memcmp(d.source.data() + len, GetRegs().clut, sizeof GetRegs().clut) == 0;
}

// Drops the copies not known to match their bytes (to make room).
void DropDoubtedCopies() {
  auto doubted = [](const std::unique_ptr<DecodedTexture>& d) { return !d->checked; };
  for (const auto& d : g_decoded)
    if (doubted(d)) ReleaseTexels(*d);
  g_decoded.erase(std::remove_if(g_decoded.begin(), g_decoded.end(), doubted), g_decoded.end());
}

// Every texel of t by the reference's fetch, row by row, into out. The fetch is compiled once for
// each format and layout, from a copy of the fields the stores cannot change, so the loop runs
// without its choices (and with the fetch and the palette lookup inlined, not called per texel).
template <int kFmt, bool kSwizzled>
[[gnu::flatten]] void DecodeTexelsAs(Tex t, uint32_t* out) {
  t.fmt = kFmt;
  t.swizzled = kSwizzled;
  for (int j = 0; j < t.h; ++j)
    for (int i = 0; i < t.w; ++i) *out++ = Fetch(t, i, j);
}

template <int kFmt>
void DecodeTexelsIn(const Tex& t, uint32_t* out) {
  t.swizzled ? DecodeTexelsAs<kFmt, true>(t, out) : DecodeTexelsAs<kFmt, false>(t, out);
}

void DecodeTexels(const Tex& t, uint32_t* out) {
  switch (t.fmt) {
    case PSM_8888: return DecodeTexelsIn<PSM_8888>(t, out);
    case PSM_5650: return DecodeTexelsIn<PSM_5650>(t, out);
    case PSM_5551: return DecodeTexelsIn<PSM_5551>(t, out);
    case PSM_4444: return DecodeTexelsIn<PSM_4444>(t, out);
    case PSM_T4: return DecodeTexelsIn<PSM_T4>(t, out);
    case PSM_T8: return DecodeTexelsIn<PSM_T8>(t, out);
    case PSM_T16: return DecodeTexelsIn<PSM_T16>(t, out);
    default: return DecodeTexelsIn<PSM_T32>(t, out);
  }
}

// True when the texture is now read from its decoded copy. A copy of texels in VRAM is made (or
// compared) only after the recorded draws that may render into it are drawn, and is forgotten (see
// ForgetCopiesUnder) before any later draw renders over it. len: the texture's bytes.
bool UseDecodedTexels(Tex& t, uint32_t addr, bool inVram, uint64_t vramOff, uint64_t len) {
  DecodedTexture* d = nullptr;
  for (auto& e : g_decoded)
    if (e->addr == addr && e->fmt == t.fmt && e->w == t.w && e->h == t.h && e->rowBytes == t.rowBytes &&
        e->swizzled == t.swizzled && e->clutFmt == t.clutFmt && e->clutShift == t.clutShift &&
        e->clutMask == t.clutMask && e->clutStart == t.clutStart) {
      d = e.get();
      break;
    }
  if (!d) {
    if (g_decoded.size() >= kMaxDecoded) DropDoubtedCopies();
    if (g_decoded.size() >= kMaxDecoded) return false;
    g_decoded.push_back(std::make_unique<DecodedTexture>(DecodedTexture{addr, t.fmt, t.w, t.h, t.rowBytes, t.clutFmt,
                                                                        t.clutShift, t.clutMask, t.clutStart,
                                                                        t.swizzled, 0, false, {}, {}, inVram, vramOff,
                                                                        len}));
    d = g_decoded.back().get();
  }
  ++d->uses;
  const size_t texels = size_t(t.w) * size_t(t.h);
  if (!d->texels.empty() && !d->checked) {
    if (inVram) FlushDrawsWriting(addr, len);  // recorded draws may render into its bytes
    d->checked = SameSource(*d, t.base, size_t(len));
    if (!d->checked) ReleaseTexels(*d);
  }
  if (d->texels.empty()) {
    if (d->uses < 2 && texels > size_t(kDecodeAtOnce)) return false;
    if (g_decodedTexels + texels > kDecodedBudget) DropDoubtedCopies();
    if (g_decodedTexels + texels > kDecodedBudget) return false;
    if (inVram) FlushDrawsWriting(addr, len);
    d->texels.resize(texels);
    DecodeTexels(t, d->texels.data());
    d->source.assign(t.base, t.base + len);
    if (IsClutFormat(t.fmt)) d->source.insert(d->source.end(), GetRegs().clut, GetRegs().clut + sizeof GetRegs().clut);
    d->checked = true;
    g_decodedTexels += texels;
  }
  t.base = reinterpret_cast<const uint8_t*>(d->texels.data());
  t.fmt = PSM_8888;
  t.bpp = 32;
  t.swizzled = false;
  t.rowBytes = t.w * 4;
  return true;
}

// Before a draw into the colour bytes [fbOff, + fbLen) (and the depth bytes, when it uses depth):
// the copies of texels there are forgotten. The recorded draws that sample one come before this
// draw, and no draw before it rendered over the copy's bytes since it was made: they keep
// sampling its texels, held until they are drawn.
void ForgetCopiesUnder(uint64_t fbOff, uint64_t fbLen, bool depth, uint64_t zbOff, uint64_t zbLen) {
  auto under = [&](const std::unique_ptr<DecodedTexture>& d) {
    return d->inVram && (VramOverlap(d->vramOff, d->vramLen, fbOff, fbLen) ||
                         (depth && VramOverlap(d->vramOff, d->vramLen, zbOff, zbLen)));
  };
  for (const auto& d : g_decoded)
    if (under(d)) ReleaseTexels(*d);
  g_decoded.erase(std::remove_if(g_decoded.begin(), g_decoded.end(), under), g_decoded.end());
}

void ForgetCopiesUnderDrawn() {
  DrawWrites& w = g_drawWrites;
  if (!w.open) return;
  int lo = t_directLo, hi = t_directHi;
  t_directLo = 1 << 30, t_directHi = -1;
  if (!w.direct) {
    lo = 1 << 30, hi = -1;
    for (size_t i = w.first; i < g_prims.size(); ++i) {
      lo = std::min(lo, g_prims[i].y0);
      hi = std::max(hi, g_prims[i].y1);
    }
    w.first = uint32_t(g_prims.size());
  }
  if (hi < lo) return;
  const uint64_t fbStart = w.fbOff + (uint64_t(lo) * w.fbStride + w.sx0) * w.pixelBytes;
  const uint64_t fbEnd = w.fbOff + (uint64_t(hi) * w.fbStride + w.sx1) * w.pixelBytes;
  const uint64_t zbStart = w.zbOff + (uint64_t(lo) * w.zbStride + w.sx0) * 2;
  const uint64_t zbEnd = w.zbOff + (uint64_t(hi) * w.zbStride + w.sx1) * 2;
  ForgetCopiesUnder(fbStart, fbEnd - fbStart, w.depth, zbStart, zbEnd - zbStart);
}

}  // namespace

void ForgetDecodedTextures() {
  for (const auto& d : g_decoded) d->checked = false;
}

void BeforePaletteLoad() {
  if (g_paletteRead) FlushDraws();
  // The other copies do not depend on the palette.
  for (const auto& d : g_decoded)
    if (IsClutFormat(d->fmt)) d->checked = false;
}

bool FlatShading() { return !(GetRegs().r[CMD_SHADE] & 1); }

bool BeginDraw(uint32_t cmdAddr, uint32_t word, bool through, bool hasColor) {
  ForgetCopiesUnderDrawn();  // the draw before has drawn or recorded all its primitives
  g_drawWrites.open = false;
  const Regs& R = GetRegs();
  const uint32_t* r = R.r;
  S.through = through;
  S.clear = r[CMD_CLEAR] & 1;
  S.clearFlags = (r[CMD_CLEAR] >> 8) & 7;
  S.psm = r[CMD_PSM] & 3;
  const int bpp = S.psm == PSM_8888 ? 4 : 2;
  S.fbStride = r[CMD_FBW] & 0x7FF;
  S.zbStride = r[CMD_ZBW] & 0x7FF;
  uint32_t fbOff = r[CMD_FBP] & 0x7FFFFF;
  uint32_t zbOff = r[CMD_ZBP] & 0x7FFFFF;
  S.fb = static_cast<uint8_t*>(plat::Ptr(plat::kVramBase + fbOff));
  S.zb = static_cast<uint8_t*>(plat::Ptr(plat::kVramBase + zbOff));
  S.sx0 = r[CMD_SCISSOR1] & 0x3FF;
  S.sy0 = (r[CMD_SCISSOR1] >> 10) & 0x3FF;
  S.sx1 = (r[CMD_SCISSOR2] & 0x3FF) + 1;
  S.sy1 = ((r[CMD_SCISSOR2] >> 10) & 0x3FF) + 1;
  if (S.sx0 >= S.sx1 || S.sy0 >= S.sy1) return false;
  S.ztest = !S.clear && (r[CMD_ZTEST] & 1);
  S.zfunc = r[CMD_ZTEST_FUNC] & 7;
  S.zwrite = !(r[CMD_ZMASK] & 1);
  // The whole scissor area of the targets must lie in mapped VRAM (all mirrors).
  const uint64_t vramWindow = uint64_t(plat::kVramMirrors) * plat::kVramSize;
  uint64_t fbEnd = fbOff + (uint64_t(S.sy1 - 1) * S.fbStride + S.sx1) * bpp;
  if (fbEnd > vramWindow) {
    Fault("draw buffer outside VRAM", cmdAddr, word, " (buffer at 0x%06X, stride %d)", fbOff, S.fbStride);
    return false;
  }
  bool needDepth = S.ztest || (S.clear && (S.clearFlags & 4));
  uint64_t zbEnd = zbOff + (uint64_t(S.sy1 - 1) * S.zbStride + S.sx1) * 2;
  if (needDepth && zbEnd > vramWindow) {
    Fault("depth buffer outside VRAM", cmdAddr, word, " (buffer at 0x%06X, stride %d)", zbOff, S.zbStride);
    return false;
  }
  const uint64_t fbStart = fbOff + (uint64_t(S.sy0) * S.fbStride + S.sx0) * bpp;
  const uint64_t zbStart = zbOff + (uint64_t(S.sy0) * S.zbStride + S.sx0) * 2;
  bool texInVram = false;
  uint64_t texLo = 0, texLen = 0;  // a texture in VRAM: its bytes' offsets
  S.aliased = needDepth && VramOverlap(fbStart, fbEnd - fbStart, zbStart, zbEnd - zbStart);
  S.selfSampled = false;
  S.rowSampled = false;
  S.atest = !S.clear && (r[CMD_ATEST] & 1);
  S.afunc = r[CMD_ATEST_FUNC] & 7;
  S.aref = (r[CMD_ATEST_FUNC] >> 8) & 255;
  S.amask = (r[CMD_ATEST_FUNC] >> 16) & 255;
  S.stest = !S.clear && (r[CMD_STEST] & 1);
  S.sfunc = r[CMD_STEST_FUNC] & 7;
  S.sref = (r[CMD_STEST_FUNC] >> 8) & 255;
  S.smask = (r[CMD_STEST_FUNC] >> 16) & 255;
  S.sopFail = r[CMD_STEST_OP] & 7;
  S.sopZfail = (r[CMD_STEST_OP] >> 8) & 7;
  S.sopPass = (r[CMD_STEST_OP] >> 16) & 7;
  S.ctest = !S.clear && (r[CMD_CTEST] & 1);
  S.cfunc = r[CMD_CTEST_FUNC] & 3;
  S.cref = r[CMD_CTEST_REF];
  S.cmask = r[CMD_CTEST_MASK];
  S.blend = !S.clear && (r[CMD_BLEND] & 1);
  S.bsrc = r[CMD_BLEND_FUNC] & 15;
  S.bdst = (r[CMD_BLEND_FUNC] >> 4) & 15;
  S.bop = (r[CMD_BLEND_FUNC] >> 8) & 15;
  for (int i = 0; i < 3; ++i) {
    S.fixa[i] = (r[CMD_BLEND_FIXA] >> (8 * i)) & 255;
    S.fixb[i] = (r[CMD_BLEND_FIXB] >> (8 * i)) & 255;
    S.fogc[i] = (r[CMD_FOG_COLOR] >> (8 * i)) & 255;
    S.tenv[i] = (r[CMD_TEX_ENV] >> (8 * i)) & 255;
  }
  S.dither = (r[CMD_DITHER] & 1) && S.psm != PSM_8888;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int v = (r[CMD_DITHER0 + y] >> (4 * x)) & 15;
      S.dmat[y][x] = v >= 8 ? v - 16 : v;
    }
  S.fog = !S.clear && !through && (r[CMD_FOG] & 1);
  S.tex = !S.clear && (r[CMD_TEXTURE] & 1);
  if (S.tex) {
    Tex& t = S.t;
    t.fmt = r[CMD_TEX_FORMAT] & 7;
    static const int kBpp[8] = {16, 16, 16, 32, 4, 8, 16, 32};
    if ((r[CMD_TEX_FORMAT] & 15) > 7) {
      Fault("texture format not supported", cmdAddr, word, " (format %u)", r[CMD_TEX_FORMAT] & 15);
      return false;
    }
    t.bpp = kBpp[t.fmt];
    int lw = r[CMD_TEX_SIZE0] & 15, lh = (r[CMD_TEX_SIZE0] >> 8) & 15;
    if (lw > 9 || lh > 9) {
      Fault("texture larger than 512", cmdAddr, word, " (%d x %d)", 1 << lw, 1 << lh);
      return false;
    }
    t.w = 1 << lw;
    t.h = 1 << lh;
    t.wmask = t.w - 1;
    t.hmask = t.h - 1;
    int tbw = r[CMD_TEX_BW0] & 0x7FF;
    uint32_t addr = (r[CMD_TEX_ADDR0] | ((r[CMD_TEX_BW0] & 0x1F0000) << 8)) & 0x1FFFFFFFu;
    t.swizzled = r[CMD_TEX_MODE] & 1;
    t.rowBytes = tbw * t.bpp / 8;
    t.bandBytes = std::max(t.rowBytes, 16) * 8;
    uint32_t rowUse = uint32_t(std::max(t.w, tbw)) * t.bpp / 8;
    if (rowUse == 0) rowUse = 1;
    uint64_t need = t.swizzled ? uint64_t((t.h - 1) >> 3) * t.bandBytes + ((rowUse - 1) >> 4) * 128 +
                                     uint64_t(std::min(t.h, 8) - 1) * 16 + 16
                               : uint64_t(t.h - 1) * t.rowBytes + rowUse;
    if (need > 0x10000000u || !Readable(addr, uint32_t(need))) {
      Fault("texture outside memory", cmdAddr, word, " (texture at 0x%08X, %d x %d)", addr, t.w, t.h);
      return false;
    }
    t.base = static_cast<const uint8_t*>(plat::Ptr(addr));
    texInVram = addr >= plat::kVramBase && addr < plat::kVramBase + vramWindow;
    t.clampU = r[CMD_TEX_WRAP] & 1;
    t.clampV = (r[CMD_TEX_WRAP] >> 8) & 1;
    t.minLinear = r[CMD_TEX_FILTER] & 1;
    t.magLinear = (r[CMD_TEX_FILTER] >> 8) & 1;
    uint32_t cm = r[CMD_CLUT_MODE];
    t.clutFmt = cm & 3;
    t.clutShift = (cm >> 2) & 31;
    t.clutMask = (cm >> 8) & 255;
    t.clutStart = (cm >> 16) & 31;
    const uint64_t texOff = addr - plat::kVramBase;
    texLo = texOff, texLen = need;
    const bool texOverColour = texInVram && VramOverlap(texOff, need, fbStart, fbEnd - fbStart);
    const bool texOverDepth = texInVram && needDepth && VramOverlap(texOff, need, zbStart, zbEnd - zbStart);
    const bool texAliased = texOverColour || texOverDepth;
    S.aliased |= texOverDepth;
    S.selfSampled = texOverColour;
    S.selfDelta = uint32_t(fbOff - texOff) & (plat::kVramSize - 1);
    // Texel (i, j) then lies in colour row j, below the row's end.
    S.rowSampled = texOverColour && !texOverDepth && texOff == fbOff && !t.swizzled &&
                   t.rowBytes == S.fbStride * bpp && t.w * t.bpp / 8 <= t.rowBytes;
    // A texture the draw renders into is read as it changes: never from a copy.
    if (g_path == RasterPath::Fast && !texAliased && (t.fmt != PSM_8888 || t.swizzled) &&
        UseDecodedTexels(t, addr, texInVram, texOff, need))
      texInVram = false;  // read from the copy, not from VRAM
    S.tfunc = r[CMD_TEX_FUNC] & 7;
    S.talpha = (r[CMD_TEX_FUNC] >> 8) & 1;
    S.tdouble = (r[CMD_TEX_FUNC] >> 16) & 1;
  }
  (void)hasColor;
  // With workers, a draw whose buffers or texture share memory, or whose rows overlap, is drawn
  // at once after everything recorded before it; any other is recorded, and so is one that samples
  // its own colour rows while its primitives read only the rows they write (the bands share no
  // rows, and each draws a row's pixels in the reference's order).
  S.direct = false;
  if (g_path == RasterPath::Fast) {
    const bool rowsOverlap = S.fbStride < S.sx1 || (needDepth && S.zbStride < S.sx1);
    const Target target{S.fb, S.zb, S.fbStride, S.zbStride, S.psm};
    S.rowSampled &= !S.aliased && !rowsOverlap;
    // A texture sampled as it changes is one the draw renders into: one whose reads stay within
    // the rows that read them is recorded, any other drawn at once. Any other texture in VRAM is
    // recorded as it is read (see g_reads).
    const bool direct = S.aliased || (S.selfSampled && !S.rowSampled) || rowsOverlap;
    const bool readsVram = texInVram && !S.rowSampled && !direct;
    // A draw sampling its own rows reads them whole.
    const uint64_t fbLo = S.rowSampled ? fbOff + uint64_t(S.sy0) * S.fbStride * bpp : fbStart;
    const uint64_t fbHi = S.rowSampled ? fbOff + uint64_t(S.sy1) * S.fbStride * bpp : fbEnd;
    TargetWrites* mine = nullptr;
    bool apart = !readsVram || g_readCount < kMaxReads;
    for (size_t i = 0; i < g_targetCount; ++i) {
      TargetWrites& e = g_targets[i];
      auto meets = [&](uint64_t lo, uint64_t len) {
        return (e.w.fbHi > e.w.fbLo && VramOverlap(lo, len, e.w.fbLo, e.w.fbHi - e.w.fbLo)) ||
               (e.w.zbHi > e.w.zbLo && VramOverlap(lo, len, e.w.zbLo, e.w.zbHi - e.w.zbLo));
      };
      // The texture is read after every recorded write, its own target's too.
      if (readsVram) apart &= !meets(texLo, texLen);
      if (e.target == target) {
        mine = &e;
        continue;
      }
      apart &= !meets(fbLo, fbHi - fbLo) && !(needDepth && meets(zbStart, zbEnd - zbStart));
    }
    for (size_t i = 0; i < g_readCount; ++i) {
      const Read& e = g_reads[i];
      apart &= !VramOverlap(fbLo, fbHi - fbLo, e.lo, e.len) &&
               !(needDepth && VramOverlap(zbStart, zbEnd - zbStart, e.lo, e.len));
    }
    if (direct) {
      FlushDraws();
      S.direct = true;
    } else if (!apart || (!mine && g_targetCount == kMaxTargets)) {
      FlushDraws();
      mine = nullptr;
    }
    g_drawWrites = DrawWrites{true, direct, needDepth, uint32_t(g_prims.size()), fbOff, zbOff, S.fbStride,
                              S.zbStride, S.sx0, S.sx1, bpp};
    t_directLo = 1 << 30, t_directHi = -1;
    if (!direct) {
      if (!mine) mine = &(g_targets[g_targetCount++] = TargetWrites{target, Written{~0ull, 0, ~0ull, 0}});
      g_states.push_back(S);
      g_paletteRead |= S.tex && IsClutFormat(S.t.fmt);
      if (readsVram) g_reads[g_readCount++] = Read{texLo, texLen};
      Written& w = mine->w;
      w.fbLo = std::min(w.fbLo, fbLo);
      w.fbHi = std::max(w.fbHi, fbHi);
      if (needDepth) {
        w.zbLo = std::min(w.zbLo, zbStart);
        w.zbHi = std::max(w.zbHi, zbEnd);
      }
    }
  }
  return true;
}

namespace {

constexpr int kTriN = 2 + A_COUNT;

// q and r with q d + r = n and 0 <= r < d, for integers n and d > 0 held in doubles (|n / d| <
// 2^51). The division rounded to an integer (by adding and taking away 1.5 x 2^52) only guesses:
// the rounded quotient is never below the floor (which it can represent) nor above the floor plus
// one, so one step, without a branch (half the guesses need it, unpredictably), sets q and the
// remainder right exactly.
inline void DivFloor(double n, double d, double& q, double& r) {
  constexpr double kRound = 6755399441055744.0;
  q = (n / d + kRound) - kRound;
  r = n - q * d;
  const __m128d over = _mm_cmplt_sd(_mm_set_sd(r), _mm_setzero_pd());
  q -= _mm_cvtsd_f64(_mm_and_pd(over, _mm_set_sd(1.0)));
  r += _mm_cvtsd_f64(_mm_and_pd(over, _mm_set_sd(d)));
}

// A screen coordinate clamped to +-65536 and snapped to 1/16 pixel, rounded half away from zero
// as std::lround rounds, without the call: the truncation is exact below 2^24 and so is the
// fraction it leaves, which alone decides the rounding (a NaN gives the same INT_MIN).
inline int Snap16(float f) {
  f = std::min(std::max(f, -65536.f), 65536.f) * 16.f;
  const int i = int(f);
  const float frac = f - float(i);
  return i + (frac >= 0.5f) - (frac <= -0.5f);
}

// A triangle ready for walking: its edges in 1/16-pixel units, the box of candidate pixels inside
// the scissor and the attribute planes (depth, 1/w, then the attributes over w).
struct TriSetup {
  int x0, x1, y0, y1;
  double A[3], B[3], C[3];
  int bias[3];
  double rowQ[3], rowR[3];  // sloped edges: the bound's step from row to row (see RowWalk)
  float fx0, fy0;
  float val0[kTriN], ddx[kTriN], ddy[kTriN];
  bool projective, affine;
  bool minify;  // the minification choice (g_minify) it made
  // Every pixel's untextured alpha passes the draw's alpha test (see RowConsts::alphaFirst).
  bool alphaPasses;
};

// False when the triangle covers nothing. Sets the minification choice of the draw.
bool SetupTriangle(const RVert& v0, const RVert& v1, const RVert& v2, TriSetup& T) {
  const RVert* v[3] = {&v0, &v1, &v2};
  int X[3], Y[3];
  for (int i = 0; i < 3; ++i) {
    X[i] = Snap16(v[i]->x);
    Y[i] = Snap16(v[i]->y);
    // A NaN coordinate (a damaged vertex) has no place: the triangle covers nothing, and the
    // differences below would overflow.
    if (X[i] == INT_MIN || Y[i] == INT_MIN) return false;
  }
  double area = double(X[1] - X[0]) * (Y[2] - Y[0]) - double(Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return false;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  int minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  int minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  T.x0 = std::max(S.sx0, CeilDiv16(minX - 8));
  T.x1 = std::min(S.sx1 - 1, CeilDiv16(maxX - 8));
  T.y0 = std::max(S.sy0, CeilDiv16(minY - 8));
  T.y1 = std::min(S.sy1 - 1, CeilDiv16(maxY - 8));
  if (T.x0 > T.x1 || T.y0 > T.y1) return false;
  // Edge i runs from vertex i to vertex i + 1; inside is E >= 0 on top and left edges and E > 0
  // on the others. E(px, py) = A px + B py + C in 1/16-pixel units.
  for (int i = 0; i < 3; ++i) {
    int j = (i + 1) % 3;
    double dx = X[j] - X[i], dy = Y[j] - Y[i];
    T.A[i] = -dy;
    T.B[i] = dx;
    T.C[i] = dy * X[i] - dx * Y[i];
    bool topLeft = (dy < 0) || (dy == 0 && dx > 0);
    T.bias[i] = topLeft ? 0 : -1;
    T.rowQ[i] = T.rowR[i] = 0;
    if (dy != 0) DivFloor(dy < 0 ? -16 * dx : 16 * dx, 16 * std::fabs(dy), T.rowQ[i], T.rowR[i]);
  }
  // Attribute planes over pixel coordinates.
  float fx[3], fy[3];
  for (int i = 0; i < 3; ++i) {
    fx[i] = X[i] / 16.f;
    fy[i] = Y[i] / 16.f;
  }
  T.fx0 = fx[0];
  T.fy0 = fy[0];
  const float det = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fx[2] - fx[0]) * (fy[1] - fy[0]);
  const float idet = 1.f / det;
  constexpr int N = kTriN;
  // The planes in lanes of four, each lane the same operations in the same order as one plane
  // alone: depth, 1/w and the attributes follow one another in RVert.
  static_assert(offsetof(RVert, iw) == offsetof(RVert, z) + 4 && offsetof(RVert, a) == offsetof(RVert, z) + 8);
  // Read and written in place, the last two planes in the low halves (no zeroed copy: clearing one
  // on the stack cost more than all the arithmetic).
  static_assert(kTriN == 10);
  auto load = [](const RVert* p, int k) {
    return k < 8 ? _mm_loadu_ps(&p->z + k) : _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&p->z + k)));
  };
  auto store = [](float* out, int k, __m128 x) {
    if (k < 8) _mm_storeu_ps(out + k, x);
    else _mm_storel_pi(reinterpret_cast<__m64*>(out + k), x);
  };
  const __m128 ey2 = _mm_set1_ps(fy[2] - fy[0]), ey1 = _mm_set1_ps(fy[1] - fy[0]);
  const __m128 ex1 = _mm_set1_ps(fx[1] - fx[0]), ex2 = _mm_set1_ps(fx[2] - fx[0]), id = _mm_set1_ps(idet);
  for (int k = 0; k < N; k += 4) {
    const __m128 f0 = load(v[0], k), d1 = _mm_sub_ps(load(v[1], k), f0), d2 = _mm_sub_ps(load(v[2], k), f0);
    store(T.ddx, k, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d1, ey2), _mm_mul_ps(d2, ey1)), id));
    store(T.ddy, k, _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(d2, ex1), _mm_mul_ps(d1, ex2)), id));
  }
  std::memcpy(T.val0, &v[0]->z, sizeof T.val0);
  // Minification: texels per pixel from the texture-coordinate gradients at the first vertex.
  if (S.tex) {
    const float* ddx = T.ddx;
    const float* ddy = T.ddy;
    float q = v[0]->a[A_Q];
    float iq = q != 0 ? 1.f / q : 0.f;
    float dudx = (ddx[2 + A_U] - v[0]->a[A_U] * iq * ddx[2 + A_Q]) * iq;
    float dvdy = (ddy[2 + A_V] - v[0]->a[A_V] * iq * ddy[2 + A_Q]) * iq;
    float dudy = (ddy[2 + A_U] - v[0]->a[A_U] * iq * ddy[2 + A_Q]) * iq;
    float dvdx = (ddx[2 + A_V] - v[0]->a[A_V] * iq * ddx[2 + A_Q]) * iq;
    g_minify = std::fabs(dudx * dvdy - dudy * dvdx) > 1.f;
  }
  // One reciprocal when q is 1.
  T.projective = false;
  T.affine = true;
  for (int i = 0; i < 3; ++i) {
    T.projective |= v[i]->a[A_Q] != v[i]->iw;
    T.affine &= v[i]->iw == 1.f;
  }
  T.affine &= !T.projective;
  // A pixel's untextured alpha is the vertices' alphas weighed by its perspective-correct
  // barycentric weights (all positive inside, where 1/w is positive at every vertex), so it lies between the
  // least and the largest of them but for rounding, far below the margin of 2 taken here. Where
  // the least passes a test for large alphas, every pixel's passes. (Only the early alpha test
  // before sampling is left out for it, a shortcut: the test after the texture function decides.)
  T.alphaPasses = false;
  if (S.atest && S.amask == 255 && (S.afunc == TF_GREATER || S.afunc == TF_GEQUAL)) {
    float least = 256.f;
    for (int i = 0; i < 3; ++i) {
      const float iw = v[i]->iw, a = v[i]->a[A_A] / iw;
      least = iw > 0.f && a >= 0.f ? std::min(least, a) : -1.f;  // a NaN alpha or a vertex behind: not sure
      if (least < 0.f) break;
    }
    const float aref = float(S.aref & S.amask);
    T.alphaPasses = S.afunc == TF_GREATER ? least - 2.f > aref : least - 2.f >= aref;
  }
  return true;
}

// The attributes at the centre of pixel (x, y).
inline void RowStart(const TriSetup& T, int x, int y, float* val) {
  const float cy = float(y) + 0.5f - T.fy0;
  const float cx = float(x) + 0.5f - T.fx0;
  for (int k = 0; k < kTriN; ++k) val[k] = T.val0[k] + T.ddx[k] * cx + T.ddy[k] * cy;
}

// True when a pixel of row y sampling at texture coordinate t (as Sample takes it) reads only
// texels of texture row y, nearest or filtered with no weight on the next row.
bool ReadsRow(float t, bool linear, int y) {
  t = ClampCoord(t);
  int j = FastFloor(t);
  if (linear) {
    t -= 0.5f;
    j = FastFloor(t);
    if (uint32_t((t - float(j)) * 256.f) != 0) return false;
  }
  return WrapV(S.t, j) == y;
}

// True when every pixel of the triangle reads only texels of its own row (a draw with
// rowSampled's texture): the texture coordinate t does not change along a row (nor 1/w or q), so
// a row's pixels all sample at the t of its first pixel, which is here computed as the reference
// computes it, and whose texel row, nearest or filtered with no weight on the next row, is the
// row itself. Then the bands, which share no rows, may draw it.
bool SamplesOwnRows(const RVert& v0, const RVert& v1, const RVert& v2) {
  TriSetup T;
  const bool minify = g_minify;
  const bool covers = SetupTriangle(v0, v1, v2, T);
  const bool linear = g_minify ? S.t.minLinear : S.t.magLinear;
  g_minify = minify;
  if (!covers) return true;
  if (T.ddx[1] != 0 || T.ddx[2 + A_V] != 0 || (T.projective && T.ddx[2 + A_Q] != 0)) return false;
  for (int y = T.y0; y <= T.y1; ++y) {
    float val[kTriN];
    RowStart(T, T.x0, y, val);
    const float w = 1.f / val[1];
    const float iq = T.projective ? 1.f / val[2 + A_Q] : w;
    if (!ReadsRow(val[2 + A_V] * iq, linear, y)) return false;
  }
  return true;
}

// The same for a sprite: its texture coordinate t is one for each row, computed here as
// RasterSprite computes it (with its choice of filter), so a copy of a row shifted along the row
// (or not at all) is drawn by the band that owns the row; one shifted by a row is not.
bool SamplesOwnRows(const RVert& v0, const RVert& v1) {
  const int X0 = Snap16(v0.x), X1 = Snap16(v1.x), Y0 = Snap16(v0.y), Y1 = Snap16(v1.y);
  if (X0 == X1 || Y0 == Y1 || X0 == INT_MIN || X1 == INT_MIN || Y0 == INT_MIN || Y1 == INT_MIN) return true;
  const float u0 = v0.a[A_U] / v0.a[A_Q], t0 = v0.a[A_V] / v0.a[A_Q];
  const float u1 = v1.a[A_U] / v1.a[A_Q], t1 = v1.a[A_V] / v1.a[A_Q];
  const int xa = std::min(X0, X1), xb = std::max(X0, X1), ya = std::min(Y0, Y1), yb = std::max(Y0, Y1);
  const int px0 = std::max(S.sx0, CeilDiv16(xa - 8)), px1 = std::min(S.sx1 - 1, CeilDiv16(xb - 8) - 1);
  const int py0 = std::max(S.sy0, CeilDiv16(ya - 8)), py1 = std::min(S.sy1 - 1, CeilDiv16(yb - 8) - 1);
  if (px0 > px1 || py0 > py1) return true;
  const float fy0 = Y0 / 16.f;
  const float dudx = (u1 - u0) / ((X1 - X0) / 16.f), dvdy = (t1 - t0) / ((Y1 - Y0) / 16.f);
  const bool linear = std::fabs(dudx * dvdy) > 1.f ? S.t.minLinear : S.t.magLinear;
  for (int y = py0; y <= py1; ++y) {
    if (!ReadsRow(t0 + (float(y) + 0.5f - fy0) * dvdy, linear, y)) return false;
  }
  return true;
}

// One row of a triangle the reference way, from the attributes at its first pixel.
void DrawRow(const TriSetup& T, SpanFn fast, int y, int xl, int xr, float* val) {
  constexpr int N = kTriN;
  t_fragments += uint64_t(xr - xl + 1);
  const float* ddx = T.ddx;
  const bool projective = T.projective;
  if (fast) return fast(y, xl, xr, val, ddx, projective, T.affine);
  // Depth first when no earlier test can drop the fragment.
  const bool earlyZ = S.ztest && !S.atest && !S.ctest && !S.stest;
  const size_t zrow = size_t(y) * S.zbStride;
  const uint16_t* zb = reinterpret_cast<const uint16_t*>(S.zb);
  for (int x = xl; x <= xr; ++x) {
    if (earlyZ) {
      int z = DepthOf(val[0]);
      if (!Compare(S.zfunc, z, zb[zrow + x])) {
        for (int k = 0; k < N; ++k) val[k] += ddx[k];
        continue;
      }
    }
    const float w = 1.f / val[1];
    const float iq = projective ? 1.f / val[2 + A_Q] : w;
    Fragment(x, y, ColorOf(val[2 + A_R] * w), ColorOf(val[2 + A_G] * w), ColorOf(val[2 + A_B] * w),
             ColorOf(val[2 + A_A] * w), DepthOf(val[0]), val[2 + A_U] * iq, val[2 + A_V] * iq,
             val[2 + A_FOG] * w, earlyZ);
    for (int k = 0; k < N; ++k) val[k] += ddx[k];
  }
}

// The covered pixels of a triangle's rows, from the same edge functions as the reference's
// search, stepped exactly from row to row. Edge i's value at pixel x of row y is
// E = 16 A x + K(y), K(y) = 8 A + B (16 y + 8) + C + bias, every term an integer below 2^47, so
// doubles hold them exactly (and cost less than 64-bit integers on this target). A sloped edge's
// bound on x is floor(N / D) for an integer N that moves by a fixed step s from row to row: the
// first x inside, ceil(-K / 16 A), when A > 0 (N = -K + D - 1, D = 16 A), the last, floor(K / -16 A),
// when A < 0 (N = K, D = -16 A). The walker keeps that quotient and its remainder and adds the
// step's quotient and remainder at each row, carrying one when the remainder reaches D: the exact
// bound at every row with two additions and a comparison, no division and no search. A horizontal
// edge (A = 0) lets a row through while K(y) >= 0.
struct RowWalk {
  double q[3], r[3], qs[3], rs[3], d[3];
  int sign[3];  // 1: a first x (a lower bound), -1: a last x (an upper bound), 0: horizontal
  double lo, hi;
  int x0, x1;

  // Set at row y.
  RowWalk(const TriSetup& T, int y) : lo(T.x0 - 1), hi(T.x1 + 1), x0(T.x0), x1(T.x1) {
    const double py = double(y) * 16 + 8;
    for (int i = 0; i < 3; ++i) {
      const double A = T.A[i], K = 8 * A + (T.B[i] * py + T.C[i] + T.bias[i]);
      if (A == 0) {  // K(y) kept in q, its step per row in qs
        sign[i] = 0;
        q[i] = K;
        qs[i] = 16 * T.B[i];
        r[i] = rs[i] = 0;
        d[i] = 1;
        continue;
      }
      sign[i] = A > 0 ? 1 : -1;
      d[i] = 16 * std::fabs(A);
      DivFloor(A > 0 ? -K + d[i] - 1 : K, d[i], q[i], r[i]);
      qs[i] = T.rowQ[i];
      rs[i] = T.rowR[i];
    }
  }

  // The current row's covered pixels xl..xr inside the box (false: none); then to the next row.
  [[gnu::always_inline]] bool Span(int& xl, int& xr) {
    xl = x0;
    xr = x1;
    bool any = true;
    for (int i = 0; i < 3; ++i) {
      if (sign[i] == 0) {
        any &= q[i] >= 0;
        q[i] += qs[i];
        continue;
      }
      const int x = int(std::min(std::max(q[i], lo), hi));
      if (sign[i] > 0) xl = std::max(xl, x);
      else xr = std::min(xr, x);
      // The carry without a branch: it comes and goes with the slope's fraction, unpredictably.
      const __m128d rn = _mm_add_sd(_mm_set_sd(r[i]), _mm_set_sd(rs[i])), dd = _mm_set_sd(d[i]);
      const __m128d carry = _mm_cmpge_sd(rn, dd);
      q[i] = _mm_cvtsd_f64(_mm_add_sd(_mm_add_sd(_mm_set_sd(q[i]), _mm_set_sd(qs[i])), _mm_and_pd(carry, _mm_set_sd(1.0))));
      r[i] = _mm_cvtsd_f64(_mm_sub_sd(rn, _mm_and_pd(carry, dd)));
    }
    return any && xl <= xr;
  }
};

// The byte offsets j x row + i x bytes of four texels of a plain texture of kBytes a texel in one
// multiply-add of 16-bit pairs (wrapped texel indices are below 512 and a plain row below 8192
// bytes, so every factor fits).
template <uint32_t kBytes = 4>
[[gnu::always_inline]] inline void Offsets4(const Tex& tx, __m128i i, __m128i j, int32_t* off) {
  const __m128i rowAndBytes = _mm_set1_epi32(int((uint32_t(tx.rowBytes) << 16) | kBytes));
  _mm_store_si128(reinterpret_cast<__m128i*>(off), _mm_madd_epi16(_mm_or_si128(i, _mm_slli_epi32(j, 16)), rowAndBytes));
}

// Four 16-bit texels (in 32-bit lanes) as Fetch expands them: From565, From5551, From4444.
inline __m128i Texels16x4(int fmt, __m128i v) {
  const __m128i m5 = _mm_set1_epi32(31), m4 = _mm_set1_epi32(15);
  auto five = [](__m128i c) { return _mm_or_si128(_mm_slli_epi32(c, 3), _mm_srli_epi32(c, 2)); };
  auto four = [](__m128i c) { return _mm_or_si128(c, _mm_slli_epi32(c, 4)); };
  __m128i r, g, b, a;
  if (fmt == PSM_5650) {
    const __m128i g6 = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(63));
    r = five(_mm_and_si128(v, m5));
    g = _mm_or_si128(_mm_slli_epi32(g6, 2), _mm_srli_epi32(g6, 4));
    b = five(_mm_srli_epi32(v, 11));
    a = _mm_set1_epi32(255);
  } else if (fmt == PSM_5551) {
    r = five(_mm_and_si128(v, m5));
    g = five(_mm_and_si128(_mm_srli_epi32(v, 5), m5));
    b = five(_mm_and_si128(_mm_srli_epi32(v, 10), m5));
    a = _mm_srli_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 31), 24);
  } else {
    r = four(_mm_and_si128(v, m4));
    g = four(_mm_and_si128(_mm_srli_epi32(v, 4), m4));
    b = four(_mm_and_si128(_mm_srli_epi32(v, 8), m4));
    a = four(_mm_srli_epi32(v, 12));
  }
  return _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_or_si128(_mm_slli_epi32(b, 16), _mm_slli_epi32(a, 24)));
}

// Four texels of a plain 32-bit texture (the decoded copies too), or any other by Fetch, at
// wrapped texel indices i, j.
[[gnu::always_inline]] inline __m128i Gather4(const Tex& tx, __m128i i, __m128i j) {
  uint32_t c[4];
  if (tx.fmt == PSM_8888 && !tx.swizzled) {  // Fetch's first case
    alignas(16) int32_t off[4];
    Offsets4(tx, i, j, off);
    for (int k = 0; k < 4; ++k) std::memcpy(&c[k], tx.base + off[k], 4);
  } else if (tx.fmt <= PSM_4444 && !tx.swizzled) {  // plain 16-bit texels (kept in VRAM, not decoded)
    alignas(16) int32_t off[4];
    Offsets4<2>(tx, i, j, off);
    uint16_t v[4];
    for (int k = 0; k < 4; ++k) std::memcpy(&v[k], tx.base + off[k], 2);
    return Texels16x4(tx.fmt, _mm_setr_epi32(v[0], v[1], v[2], v[3]));
  } else {
    alignas(16) int32_t ii[4], jj[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ii), i);
    _mm_store_si128(reinterpret_cast<__m128i*>(jj), j);
    for (int k = 0; k < 4; ++k) c[k] = Fetch(tx, ii[k], jj[k]);
  }
  // Built in registers, not stored and reloaded: four small stores do not forward to one load.
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[0])), _mm_cvtsi32_si128(int(c[1]))),
                            _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(c[2])), _mm_cvtsi32_si128(int(c[3]))));
}

// FastFloor in lanes.
inline __m128i Floor4(__m128 f) {
  const __m128i i = _mm_cvttps_epi32(f);
  return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));  // -1 where below
}

// WrapU / WrapV in lanes.
[[gnu::always_inline]] inline __m128i Wrap4(__m128i i, bool clamp, int mask) {
  const __m128i m = _mm_set1_epi32(mask);
  if (!clamp) return _mm_and_si128(i, m);
  i = _mm_andnot_si128(_mm_cmplt_epi32(i, _mm_setzero_si128()), i);
  const __m128i over = _mm_cmpgt_epi32(i, m);
  return _mm_or_si128(_mm_andnot_si128(over, i), _mm_and_si128(over, m));
}

// ClampCoord in lanes (the caller has made sure no lane is a NaN, which min and max would lose).
inline __m128 ClampCoord4(__m128 f) {
  return _mm_min_ps(_mm_max_ps(f, _mm_set1_ps(-1e7f)), _mm_set1_ps(1e7f));
}

// Four 32-bit texels (r, g, b, a bytes) as channel planes in 16-bit lanes: red and green of the
// four pixels in RG, blue and alpha in BA.
[[gnu::always_inline]] inline void Planes4(__m128i T, __m128i& RG, __m128i& BA) {
  const __m128i m8 = _mm_set1_epi32(255);
  RG = _mm_packs_epi32(_mm_and_si128(T, m8), _mm_and_si128(_mm_srli_epi32(T, 8), m8));
  BA = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(T, 16), m8), _mm_srli_epi32(T, 24));
}

// Two registers of 16-bit channels r, g, b, a of two pixels each (pixels 0-1 in lo, 2-3 in hi)
// as channel planes, as Planes4 gives them: a transpose in four unpacks.
[[gnu::always_inline]] inline void PlanesOfPairs(__m128i lo, __m128i hi, __m128i& RG, __m128i& BA) {
  const __m128i a = _mm_unpacklo_epi16(lo, hi), b = _mm_unpackhi_epi16(lo, hi);  // r0 r2 g0 g2.., r1 r3 g1 g3..
  RG = _mm_unpacklo_epi16(a, b);
  BA = _mm_unpackhi_epi16(a, b);
}

// The two texels of a texel row that bilinear filtering weighs, in the low eight bytes: the one at
// byte offset off[k] and the one after it, or, where the row's two columns wrap apart (kApart),
// the one at off1[k].
template <bool kApart>
[[gnu::always_inline]] inline __m128i TexelPair(const uint8_t* base, const int32_t* off, const int32_t* off1, int k) {
  if constexpr (kApart) {
    uint32_t a, b;
    std::memcpy(&a, base + off[k], 4);
    std::memcpy(&b, base + off1[k], 4);
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(a)), _mm_cvtsi32_si128(int(b)));
  } else {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + off[k]));
  }
}

// Four samples at once, as the reference's Sample makes them: the coordinate arithmetic in float
// and integer lanes, the texels fetched one by one, and for linear filtering the weighing in
// 16-bit lanes (every weighted sum stays below 65536, as in the reference's two-channels-per-word
// sums, so each weighed channel is below 256 and goes to its plane as it is, never packed to
// bytes and unpacked again). The texels come out as channel planes (see Planes4). False when a
// coordinate is not a number: the caller then samples one at a time.
template <bool kLinear>
[[gnu::always_inline]] inline bool Sample4(const Tex& tx, __m128 s, __m128 t, __m128i& TRG, __m128i& TBA) {
  if (_mm_movemask_ps(_mm_cmpunord_ps(s, t))) return false;
  s = ClampCoord4(s);
  t = ClampCoord4(t);
  if (!kLinear) {
    Planes4(Gather4(tx, Wrap4(Floor4(s), tx.clampU, tx.wmask), Wrap4(Floor4(t), tx.clampV, tx.hmask)), TRG, TBA);
    return true;
  }
  const __m128 half = _mm_set1_ps(0.5f);
  s = _mm_sub_ps(s, half);
  t = _mm_sub_ps(t, half);
  const __m128i i0 = Floor4(s), j0 = Floor4(t);
  const __m128 k256 = _mm_set1_ps(256.f);
  const __m128i fu = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(s, _mm_cvtepi32_ps(i0)), k256));
  const __m128i fv = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(t, _mm_cvtepi32_ps(j0)), k256));
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi32(1);
  const __m128i ia = Wrap4(i0, tx.clampU, tx.wmask), ib = Wrap4(_mm_add_epi32(i0, one), tx.clampU, tx.wmask);
  const __m128i ja = Wrap4(j0, tx.clampV, tx.hmask), jb = Wrap4(_mm_add_epi32(j0, one), tx.clampV, tx.hmask);
  // Weights: w11 = fu fv >> 8, multiplied in 32 bits: a coordinate a hair below a texel's centre
  // has a fraction that rounds up to 256 both ways, and 65536 does not fit a 16-bit lane.
  const __m128i w11 = _mm_srli_epi32(_mm_madd_epi16(fu, fv), 8);
  const __m128i w10 = _mm_sub_epi32(fu, w11), w01 = _mm_sub_epi32(fv, w11);
  const __m128i w00 = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(256), fu), fv), w11);
  if (tx.fmt == PSM_8888 && !tx.swizzled) {
    // Where no lane wraps between its two columns, each row's two texels are one 8-byte load;
    // otherwise (a group across a wrapping texture's edge, or a clamped one's) each texel is its
    // own 4-byte load, put where the 8-byte load puts it. The bytes of a pixel's two rows
    // interleaved give each channel as 16-bit pairs of its column's two texels, weighed in one
    // multiply-add of pairs by (w00, w01) and (w10, w11) (the same sum of four products, which
    // never passes 65535).
    const __m128i left = _mm_or_si128(w00, _mm_slli_epi32(w01, 16)), right = _mm_or_si128(w10, _mm_slli_epi32(w11, 16));
    const uint8_t* base = tx.base;
    auto weigh = [&](auto apart) __attribute__((always_inline)) {
      constexpr bool kApart = decltype(apart)::value;
      alignas(16) int32_t offA[4], offB[4], offA1[kApart ? 4 : 1], offB1[kApart ? 4 : 1];
      Offsets4(tx, ia, ja, offA);
      Offsets4(tx, ia, jb, offB);
      if constexpr (kApart) {
        Offsets4(tx, ib, ja, offA1);
        Offsets4(tx, ib, jb, offB1);
        asm("" : "+m"(offA1), "+m"(offB1));
      }
      // Read back by plain loads: the compiler would take each one out of the register by an extract.
      asm("" : "+m"(offA), "+m"(offB));
      __m128i px[4];
      auto one4 = [&](int k, __m128i wl, __m128i wr) __attribute__((always_inline)) {
        const __m128i ab =
            _mm_unpacklo_epi8(TexelPair<kApart>(base, offA, offA1, k), TexelPair<kApart>(base, offB, offB1, k));
        px[k] = _mm_srli_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(ab, zero), wl),
                                             _mm_madd_epi16(_mm_unpackhi_epi8(ab, zero), wr)),
                               8);
      };
#define DPX_GE_PIXEL(k) one4(k, _mm_shuffle_epi32(left, (k) * 0x55), _mm_shuffle_epi32(right, (k) * 0x55))
      DPX_GE_PIXEL(0);
      DPX_GE_PIXEL(1);
      DPX_GE_PIXEL(2);
      DPX_GE_PIXEL(3);
#undef DPX_GE_PIXEL
      // Each px[k] holds pixel k's r, g, b, a in its four 32-bit lanes (each below 256).
      PlanesOfPairs(_mm_packs_epi32(px[0], px[1]), _mm_packs_epi32(px[2], px[3]), TRG, TBA);
    };
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(ib, _mm_add_epi32(ia, one))) == 0xFFFF)
      weigh(std::false_type());
    else
      weigh(std::true_type());
    return true;
  }
  const __m128i t00 = Gather4(tx, ia, ja), t10 = Gather4(tx, ib, ja), t01 = Gather4(tx, ia, jb),
                t11 = Gather4(tx, ib, jb);
  // Each pixel's weight in the four 16-bit lanes of its channels: pixels 0-1 and 2-3.
  auto spread = [](__m128i w, bool high) {
    __m128i x = _mm_packs_epi32(w, w);
    x = _mm_unpacklo_epi16(x, x);
    return high ? _mm_unpackhi_epi32(x, x) : _mm_unpacklo_epi32(x, x);
  };
  __m128i res[2];
  for (int h = 0; h < 2; ++h) {
    auto part = [&](__m128i v) { return h ? _mm_unpackhi_epi8(v, zero) : _mm_unpacklo_epi8(v, zero); };
    __m128i acc = _mm_mullo_epi16(part(t00), spread(w00, h));
    acc = _mm_add_epi16(acc, _mm_mullo_epi16(part(t10), spread(w10, h)));
    acc = _mm_add_epi16(acc, _mm_mullo_epi16(part(t01), spread(w01, h)));
    acc = _mm_add_epi16(acc, _mm_mullo_epi16(part(t11), spread(w11, h)));
    res[h] = _mm_srli_epi16(acc, 8);
  }
  PlanesOfPairs(res[0], res[1], TRG, TBA);
  return true;
}

// Compare in 32-bit lanes: all ones where the test passes.
[[gnu::always_inline]] inline __m128i Compare4(int func, __m128i a, __m128i b) {
  const __m128i ones = _mm_cmpeq_epi32(a, a);
  switch (func) {
    case TF_NEVER: return _mm_setzero_si128();
    case TF_ALWAYS: return ones;
    case TF_EQUAL: return _mm_cmpeq_epi32(a, b);
    case TF_NOTEQUAL: return _mm_xor_si128(_mm_cmpeq_epi32(a, b), ones);
    case TF_LESS: return _mm_cmplt_epi32(a, b);
    case TF_LEQUAL: return _mm_xor_si128(_mm_cmpgt_epi32(a, b), ones);
    case TF_GREATER: return _mm_cmpgt_epi32(a, b);
    default: return _mm_xor_si128(_mm_cmplt_epi32(a, b), ones);
  }
}

// Mul8 in unsigned 16-bit lanes: (a x b + 255) >> 8 never passes 65535 for 8-bit values.
inline __m128i Mul8x8(__m128i a, __m128i b) {
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(255)), 8);
}

// Up to four consecutive 32-bit pixels or 16-bit depths into lanes (missing lanes 0), without
// reading past the n given.
inline __m128i Load4x32(const uint32_t* p, int n) {
  if (n == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_setr_epi32(int(p[0]), n > 1 ? int(p[1]) : 0, n > 2 ? int(p[2]) : 0, 0);
}
inline __m128i Load4x16(const uint16_t* p, int n) {
  if (n == 4) return _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
  return _mm_setr_epi32(p[0], n > 1 ? p[1] : 0, n > 2 ? p[2] : 0, 0);
}

// A group of four pixels from x on is read and written whole, its lanes past the row's end
// written back as they were read, while x <= sx1 - 4: those pixels lie inside the scissor, so in
// the memory checked for the draw and, as the rows of a recorded draw do not overlap, in this
// row of this thread's band. Only the last group of a row near the scissor's right end is cut.
inline int Lanes(int x, int lastWide, int n) { return x <= lastWide ? 4 : n; }

// The state of one triangle's rows, gathered once. The attributes the lanes use are planes in two
// registers, {1/w, u, v, q} and {r, g, b, a} (fog never reaches the lanes); depth is stepped apart.
struct RowConsts {
  SpanConsts c;
  bool alphaBlend, projective, affine;
  // Groups are tested on their untextured alpha before sampling (SpanConsts::aFirst), unless the
  // triangle's alphas all pass (TriSetup::alphaPasses): then the test would drop no group.
  bool alphaFirst;
  uint8_t* fb;
  uint16_t* zb;
  int zbStride;
  int lastWide;  // see Lanes
  // Rows apart in memory (colour, and depth when tested): their last groups may be drawn out of
  // the rows' order, in pairs (see Tail).
  bool rowsApart;
  float fx0, fy0;
  float z0, dzdx, dzdy;
  __m128 val0[2], ddx[2], ddy[2];
  RowConsts(const TriSetup& T, bool ztest)
      : c(0, ztest), alphaBlend(S.bsrc == 2 && S.bdst == 3 && S.bop == BOP_ADD), projective(T.projective),
        affine(T.affine), alphaFirst(c.aFirst && !T.alphaPasses), fb(S.fb), zb(reinterpret_cast<uint16_t*>(S.zb)),
        zbStride(S.zbStride), lastWide(S.sx1 - 4),
        rowsApart(S.fbStride > S.sx1 && (!ztest || S.zbStride > S.sx1)), fx0(T.fx0), fy0(T.fy0),
        z0(T.val0[0]), dzdx(T.ddx[0]), dzdy(T.ddy[0]) {
    // {1/w, u, v, q} and {r, g, b, a} follow one another in the set-up's planes.
    static_assert(A_U == 0 && A_V == 1 && A_Q == 2 && A_R == 3 && A_G == 4 && A_B == 5 && A_A == 6);
    auto planes = [](const float* f, __m128* out) {
      out[0] = _mm_loadu_ps(f + 1);
      out[1] = _mm_loadu_ps(f + 2 + A_R);
    };
    planes(T.val0, val0);
    planes(T.ddx, ddx);
    planes(T.ddy, ddy);
  }
  // Row y's covered pixels xl..xr (false when none), counted; the next row's pixels lie about where
  // this row's do, so their colour and depth bytes are asked for (the band's rows are in the
  // second-level cache) while this row is drawn.
  [[gnu::always_inline]] bool Span(RowWalk& walk, int y, int ye, bool ztest, int& xl, int& xr) const {
    if (!walk.Span(xl, xr)) return false;
    t_fragments += uint64_t(xr - xl + 1);
    if (y < ye) {
      const uint8_t* next = fb + size_t(y + 1) * c.fbRowBytes;
      _mm_prefetch(reinterpret_cast<const char*>(next + size_t(xl) * c.pixelBytes), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next + size_t(xr) * c.pixelBytes), _MM_HINT_T0);
      if (ztest) _mm_prefetch(reinterpret_cast<const char*>(zb + size_t(y + 1) * zbStride + xl), _MM_HINT_T0);
    }
    return true;
  }
  // RowStart in lanes: the same operations in the same order, so the same values.
  [[gnu::always_inline]] void Start(int x, int y, __m128* out, float& z) const {
    const float fcy = float(y) + 0.5f - fy0, fcx = float(x) + 0.5f - fx0;
    const __m128 cy = _mm_set1_ps(fcy), cx = _mm_set1_ps(fcx);
    for (int i = 0; i < 2; ++i) out[i] = _mm_add_ps(_mm_add_ps(val0[i], _mm_mul_ps(ddx[i], cx)), _mm_mul_ps(ddy[i], cy));
    z = z0 + dzdx * fcx + dzdy * fcy;
  }
};

// The modulated texture on four pixels' colours (RG: red and green lanes, BA: blue and alpha), as
// the reference's texture function, colour doubling included. Lanes not in ok may hold anything.
template <bool kLinear>
[[gnu::always_inline]] inline void Modulate4(const SpanConsts& c, __m128 SU, __m128 SV, __m128i ok, __m128i& RG,
                                             __m128i& BA) {
  __m128i TRG, TBA;
  if (!Sample4<kLinear>(c.t, SU, SV, TRG, TBA)) {
    alignas(16) float su[4], sv[4];
    alignas(16) int32_t okl[4];
    _mm_store_ps(su, SU);
    _mm_store_ps(sv, SV);
    _mm_store_si128(reinterpret_cast<__m128i*>(okl), ok);
    uint32_t tc[4];
    for (int i = 0; i < 4; ++i) tc[i] = okl[i] ? Sample(c.t, c.minify, su[i], sv[i]) : 0;
    Planes4(_mm_setr_epi32(int(tc[0]), int(tc[1]), int(tc[2]), int(tc[3])), TRG, TBA);
  }
  const __m128i c255 = _mm_set1_epi16(255);
  RG = Mul8x8(RG, TRG);
  const __m128i mba = Mul8x8(BA, TBA);
  const __m128i alphaLanes = _mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0);
  BA = c.talpha ? mba : _mm_or_si128(_mm_andnot_si128(alphaLanes, mba), _mm_and_si128(alphaLanes, BA));
  if (c.tdouble) {
    RG = _mm_min_epi16(_mm_add_epi16(RG, RG), c255);
    BA = _mm_or_si128(_mm_andnot_si128(alphaLanes, _mm_min_epi16(_mm_add_epi16(BA, BA), c255)),
                      _mm_and_si128(alphaLanes, BA));
  }
}

// The alpha test on four pixels: ok keeps the lanes that pass.
[[gnu::always_inline]] inline __m128i AlphaTest4(const SpanConsts& c, __m128i BA, __m128i ok) {
  const __m128i a = _mm_and_si128(_mm_unpackhi_epi16(BA, _mm_setzero_si128()), _mm_set1_epi32(c.amask));
  return _mm_and_si128(ok, Compare4(c.afunc, a, _mm_set1_epi32(c.aref)));
}

// The colour test on four pixels' colours (after the texture function): ok keeps the lanes that pass.
[[gnu::always_inline]] inline __m128i ColorTest4(const SpanConsts& c, __m128i RG, __m128i BA, __m128i ok) {
  if (c.cfunc == TF_ALWAYS) return ok;
  if (c.cfunc == TF_NEVER) return _mm_setzero_si128();
  const __m128i zero = _mm_setzero_si128();
  const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_unpacklo_epi16(RG, zero), _mm_slli_epi32(_mm_unpackhi_epi16(RG, zero), 8)),
                                   _mm_slli_epi32(_mm_unpacklo_epi16(BA, zero), 16));
  const __m128i same = _mm_cmpeq_epi32(_mm_and_si128(rgb, _mm_set1_epi32(int(c.cmask))), _mm_set1_epi32(int(c.cref)));
  return c.cfunc == TF_EQUAL ? _mm_and_si128(ok, same) : _mm_andnot_si128(same, ok);
}

// BlendFactor in 16-bit lanes (red and green lanes, blue and alpha lanes), for factor f of a slot
// whose other colour is oRG, oBA; sa and da are the source and destination alphas in every lane.
[[gnu::always_inline]] inline void Factor4(int f, __m128i oRG, __m128i oBA, __m128i sa, __m128i da, __m128i fixRG,
                                           __m128i fixBA, __m128i& fRG, __m128i& fBA) {
  const __m128i c255 = _mm_set1_epi16(255), zero = _mm_setzero_si128();
  switch (f) {
    case 0: fRG = oRG, fBA = oBA; return;
    case 1: fRG = _mm_sub_epi16(c255, oRG), fBA = _mm_sub_epi16(c255, oBA); return;
    case 2: fRG = fBA = sa; return;
    case 3: fRG = fBA = _mm_sub_epi16(c255, sa); return;
    case 4: fRG = fBA = da; return;
    case 5: fRG = fBA = _mm_sub_epi16(c255, da); return;
    case 6: fRG = fBA = _mm_min_epi16(_mm_add_epi16(sa, sa), c255); return;
    case 7: fRG = fBA = _mm_max_epi16(_mm_sub_epi16(c255, _mm_add_epi16(sa, sa)), zero); return;
    case 8: fRG = fBA = _mm_min_epi16(_mm_add_epi16(da, da), c255); return;
    case 9: fRG = fBA = _mm_max_epi16(_mm_sub_epi16(c255, _mm_add_epi16(da, da)), zero); return;
    default: fRG = fixRG, fBA = fixBA; return;
  }
}

// BlendColor in 16-bit lanes: the source colour (RG, BA) blended with the destination's (DRG,
// DBA); the alpha lanes of the result mean nothing.
[[gnu::always_inline]] inline void BlendColor4(const SpanConsts& c, __m128i& RG, __m128i& BA, __m128i DRG,
                                               __m128i DBA, __m128i sa, __m128i da) {
  const __m128i c255 = _mm_set1_epi16(255), zero = _mm_setzero_si128();
  __m128i outRG, outBA;
  if (c.bop <= BOP_REVSUB) {
    const __m128i fixaRG = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(c.fixa[0])), _mm_set1_epi16(int16_t(c.fixa[1])));
    const __m128i fixaBA = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(c.fixa[2])), zero);
    const __m128i fixbRG = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(c.fixb[0])), _mm_set1_epi16(int16_t(c.fixb[1])));
    const __m128i fixbBA = _mm_unpacklo_epi64(_mm_set1_epi16(int16_t(c.fixb[2])), zero);
    __m128i sRG, sBA, dRG, dBA;
    Factor4(c.bsrc, DRG, DBA, sa, da, fixaRG, fixaBA, sRG, sBA);
    Factor4(c.bdst, RG, BA, sa, da, fixbRG, fixbBA, dRG, dBA);
    const __m128i svRG = Mul8x8(RG, sRG), svBA = Mul8x8(BA, sBA);
    const __m128i dvRG = Mul8x8(DRG, dRG), dvBA = Mul8x8(DBA, dBA);
    if (c.bop == BOP_ADD) {
      outRG = _mm_min_epi16(_mm_add_epi16(svRG, dvRG), c255);
      outBA = _mm_min_epi16(_mm_add_epi16(svBA, dvBA), c255);
    } else if (c.bop == BOP_SUB) {
      outRG = _mm_max_epi16(_mm_sub_epi16(svRG, dvRG), zero);
      outBA = _mm_max_epi16(_mm_sub_epi16(svBA, dvBA), zero);
    } else {
      outRG = _mm_max_epi16(_mm_sub_epi16(dvRG, svRG), zero);
      outBA = _mm_max_epi16(_mm_sub_epi16(dvBA, svBA), zero);
    }
  } else if (c.bop == BOP_MIN) {
    outRG = _mm_min_epi16(RG, DRG), outBA = _mm_min_epi16(BA, DBA);
  } else if (c.bop == BOP_MAX) {
    outRG = _mm_max_epi16(RG, DRG), outBA = _mm_max_epi16(BA, DBA);
  } else {  // absolute difference
    outRG = _mm_max_epi16(_mm_sub_epi16(RG, DRG), _mm_sub_epi16(DRG, RG));
    outBA = _mm_max_epi16(_mm_sub_epi16(BA, DBA), _mm_sub_epi16(DBA, BA));
  }
  RG = outRG;
  BA = outBA;
}

// StencilOpApply in 32-bit lanes of stencil values 0..255 (ref: the replace operation's value).
[[gnu::always_inline]] inline __m128i StencilOp4(int op, __m128i cur, __m128i ref) {
  switch (op) {
    case SOP_ZERO: return _mm_setzero_si128();
    case SOP_REPLACE: return ref;
    case SOP_INVERT: return _mm_xor_si128(cur, _mm_set1_epi32(255));
    case SOP_INCR: return _mm_min_epi16(_mm_add_epi32(cur, _mm_set1_epi32(1)), _mm_set1_epi32(255));
    case SOP_DECR: return _mm_max_epi16(_mm_sub_epi32(cur, _mm_set1_epi32(1)), _mm_setzero_si128());
    default: return cur;  // keep, and the values past the last operation
  }
}

// The stencil step of Write4 on the stored stencils cur (32-bit lanes): pass (the lanes in ok)
// narrows to the lanes that pass the stencil test and, where the caller has not tested depth
// first, the depth test; the result is the new stencil of every lane, the pass operation's where
// both tests pass, the depth-fail one's where only the stencil test passes, the fail one's
// elsewhere. Only the lanes in ok are written, so where every pixel in ok has passed the depth
// test already (it ran first, or there is none) and where the stencil test always passes, the
// operations those pixels cannot take are not computed.
template <bool kZtest>
[[gnu::always_inline]] inline __m128i Stencil4(const SpanConsts& c, __m128i cur, __m128i z, __m128i stored,
                                               __m128i& pass) {
  const __m128i ref = _mm_set1_epi32(c.srefRaw);
  __m128i ns = StencilOp4(c.sopPass, cur, ref);
  if (kZtest && !c.zFirst) {
    const __m128i zPass = Compare4(c.zfunc, z, stored);
    ns = _mm_or_si128(_mm_and_si128(zPass, ns), _mm_andnot_si128(zPass, StencilOp4(c.sopZfail, cur, ref)));
    pass = _mm_and_si128(pass, zPass);
  }
  if (c.sfunc != TF_ALWAYS) {
    const __m128i sPass = Compare4(c.sfunc, _mm_set1_epi32(c.sref), _mm_and_si128(cur, _mm_set1_epi32(c.smask)));
    ns = _mm_or_si128(_mm_and_si128(sPass, ns), _mm_andnot_si128(sPass, StencilOp4(c.sopFail, cur, ref)));
    pass = _mm_and_si128(pass, sPass);
  }
  return ns;
}

// Blending in Write4: the source colour (RG, BA) with the destination planes, the stored stencil
// as the destination alpha.
[[gnu::always_inline]] inline void Blend4(const SpanConsts& c, bool alphaBlend, __m128i& RG, __m128i& BA, __m128i DRG,
                                          __m128i DBA) {
  const __m128i c255 = _mm_set1_epi16(255);
  const __m128i A16 = _mm_unpackhi_epi64(BA, BA);
  if (alphaBlend) {  // source alpha and one minus it, added (BlendSourceAlpha)
    const __m128i IA = _mm_sub_epi16(c255, A16);
    RG = _mm_min_epi16(_mm_add_epi16(Mul8x8(RG, A16), Mul8x8(DRG, IA)), c255);
    BA = _mm_min_epi16(_mm_add_epi16(Mul8x8(BA, A16), Mul8x8(DBA, IA)), c255);
  } else {
    BlendColor4(c, RG, BA, DRG, DBA, A16, _mm_unpackhi_epi64(DBA, DBA));
  }
}

// The depths Write4 stores, in the low four 16-bit lanes: the new ones where pass, the stored
// ones elsewhere.
inline __m128i DepthOut4(__m128i z, __m128i stored, __m128i pass) {
  const __m128i bias = _mm_set1_epi32(32768);
  const __m128i zn = _mm_packs_epi32(_mm_sub_epi32(z, bias), _mm_sub_epi32(stored, bias));
  const __m128i pass16 = _mm_packs_epi32(pass, pass);
  return _mm_xor_si128(_mm_or_si128(_mm_and_si128(pass16, zn), _mm_andnot_si128(pass16, _mm_unpackhi_epi64(zn, zn))),
                       _mm_set1_epi16(int16_t(0x8000)));
}

// Four 16-bit pixels (the low four 16-bit lanes of v, in the target's format) as ReadPixel expands
// them, in channel planes (see Planes4).
inline void Expand16x4(int psm, __m128i v, __m128i& RG, __m128i& BA) {
  Planes4(Texels16x4(psm, _mm_unpacklo_epi16(v, _mm_setzero_si128())), RG, BA);
  if (psm == PSM_5650) BA = _mm_unpacklo_epi64(BA, _mm_setzero_si128());  // no stencil: it reads 0
}

// Channel planes packed as WritePixel packs a 16-bit pixel (the alpha lanes are the stencil), in
// the low four 16-bit lanes.
inline __m128i Pack16x4(int psm, __m128i RG, __m128i BA) {
  const __m128i r = RG, g = _mm_unpackhi_epi64(RG, RG), b = BA, a = _mm_unpackhi_epi64(BA, BA);
  if (psm == PSM_5650)
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 3), _mm_slli_epi16(_mm_srli_epi16(g, 2), 5)),
                        _mm_slli_epi16(_mm_srli_epi16(b, 3), 11));
  if (psm == PSM_5551)
    return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 3), _mm_slli_epi16(_mm_srli_epi16(g, 3), 5)),
                        _mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(b, 3), 10), _mm_slli_epi16(_mm_srli_epi16(a, 7), 15)));
  return _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 4), _mm_slli_epi16(_mm_srli_epi16(g, 4), 4)),
                      _mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(b, 4), 8), _mm_slli_epi16(_mm_srli_epi16(a, 4), 12)));
}

// WritePixel's dither on colour planes of the pixels x to x + 3 of row y: the matrix value of each
// pixel added to its red, green and blue, clamped to 0..255; alpha is left as it is.
inline void Dither4(const SpanConsts& c, int x, int y, __m128i& RG, __m128i& BA) {
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.dith[y & 3] + (x & 3)));
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255);
  RG = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(RG, d), zero), c255);
  BA = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(BA, _mm_unpacklo_epi64(d, zero)), zero), c255);
}

// Write4 for a 16-bit target (row fp): the pixels are read and expanded as ReadPixel does, the
// written ones packed (and dithered) as WritePixel does. As in Fragment, a pixel that fails the
// stencil or depth test is written again, from its own colour (dithered) with the new stencil,
// only when its stencil operation changes its stencil and the format holds one; a 565 target has
// no stencil (it reads 0).
template <bool kBlend, bool kZtest>
[[gnu::always_inline]] inline void Write4x16(const SpanConsts& c, bool alphaBlend, uint16_t* fp, uint16_t* zp, int x,
                                             int y, int n, __m128i ok, __m128i z, __m128i stored, __m128i RG,
                                             __m128i BA) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i D = n == 4 ? _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fp + x))
                           : _mm_setr_epi16(int16_t(fp[x]), n > 1 ? int16_t(fp[x + 1]) : 0,
                                            n > 2 ? int16_t(fp[x + 2]) : 0, 0, 0, 0, 0, 0);
  __m128i DRG, DBA;
  Expand16x4(c.psm, D, DRG, DBA);
  __m128i pass = ok, write = ok;
  __m128i A = _mm_unpackhi_epi64(DBA, DBA);  // the alpha written: the stored one, or the new stencil
  if (c.stest) {
    const __m128i cur = _mm_unpacklo_epi16(A, zero);
    const __m128i ns = Stencil4<kZtest>(c, cur, z, stored, pass);
    write = c.psm == PSM_5650 ? pass : _mm_and_si128(ok, _mm_or_si128(pass, _mm_xor_si128(_mm_cmpeq_epi32(ns, cur),
                                                                                     _mm_cmpeq_epi32(ns, ns))));
    A = _mm_packs_epi32(ns, ns);
  }
  if (kBlend) Blend4(c, alphaBlend, RG, BA, DRG, DBA);
  // The colour written: the fragment's where it passed, else the stored one (a stencil rewrite).
  const __m128i pass16 = _mm_packs_epi32(pass, pass);
  RG = _mm_or_si128(_mm_and_si128(pass16, RG), _mm_andnot_si128(pass16, DRG));
  BA = _mm_unpacklo_epi64(_mm_or_si128(_mm_and_si128(pass16, BA), _mm_andnot_si128(pass16, DBA)), A);
  if (c.dither) Dither4(c, x, y, RG, BA);
  const __m128i write16 = _mm_packs_epi32(write, write);
  const __m128i res = _mm_or_si128(_mm_and_si128(write16, Pack16x4(c.psm, RG, BA)), _mm_andnot_si128(write16, D));
  const bool depth = kZtest && c.zwrite;
  const __m128i z16 = depth ? DepthOut4(z, stored, pass) : zero;
  if (n == 4) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(fp + x), res);
    if (depth) _mm_storel_epi64(reinterpret_cast<__m128i*>(zp + x), z16);
  } else {
    alignas(16) uint16_t px[8], pz[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(px), res);
    _mm_store_si128(reinterpret_cast<__m128i*>(pz), z16);
    for (int i = 0; i < n; ++i) {
      fp[x + i] = px[i];
      if (depth) zp[x + i] = pz[i];
    }
  }
}

// The rest of four fragments whose tests so far passed where ok is set (the first n lanes are
// pixels x to x + n - 1 of the row at fp, read and written; lanes not in ok keep what was read),
// in lanes and the four pixels written at once, in Fragment's order: the stencil test (its fail
// operation), the depth test (with the stencil test the depth-fail operation; without it the
// caller has tested depth already), the depth write, the stencil pass operation, blending with the
// stored stencil as the destination alpha. z holds the depths and stored the depth buffer's
// values (read when the depth test is on).
template <bool kBlend, bool kZtest>
[[gnu::always_inline]] inline void Write4(const SpanConsts& c, bool alphaBlend, uint8_t* row, uint16_t* zp, int x,
                                          int y, int n, __m128i ok, __m128i z, __m128i stored, __m128i RG,
                                          __m128i BA) {
  if (!_mm_movemask_epi8(ok)) return;
  if (c.psm != PSM_8888)
    return Write4x16<kBlend, kZtest>(c, alphaBlend, reinterpret_cast<uint16_t*>(row), zp, x, y, n, ok, z, stored,
                                     RG, BA);
  uint32_t* const fp = reinterpret_cast<uint32_t*>(row);
  const __m128i D = Load4x32(fp + x, n);
  const __m128i alphaMask = _mm_set1_epi32(int(0xFF000000u));
  __m128i pass = ok, alphaOut = _mm_and_si128(D, alphaMask);
  if (c.stest) alphaOut = _mm_slli_epi32(Stencil4<kZtest>(c, _mm_srli_epi32(D, 24), z, stored, pass), 24);
  if (kBlend) {
    __m128i DRG, DBA;
    Planes4(D, DRG, DBA);
    Blend4(c, alphaBlend, RG, BA, DRG, DBA);
  }
  // Channels to bytes r, g, b, a per pixel.
  const __m128i rg = _mm_unpacklo_epi16(RG, _mm_unpackhi_epi64(RG, RG));
  const __m128i ba = _mm_unpacklo_epi16(BA, _mm_unpackhi_epi64(BA, BA));
  const __m128i bytes = _mm_packus_epi16(rg, ba);
  const __m128i C = _mm_unpacklo_epi16(bytes, _mm_srli_si128(bytes, 8));
  const __m128i rgb = _mm_andnot_si128(alphaMask, _mm_or_si128(_mm_and_si128(pass, C), _mm_andnot_si128(pass, D)));
  const __m128i res = _mm_or_si128(_mm_and_si128(ok, _mm_or_si128(rgb, alphaOut)), _mm_andnot_si128(ok, D));
  const bool depth = kZtest && c.zwrite;
  const __m128i z16 = depth ? DepthOut4(z, stored, pass) : _mm_setzero_si128();
  if (n == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(fp + x), res);
    if (depth) _mm_storel_epi64(reinterpret_cast<__m128i*>(zp + x), z16);
  } else {
    alignas(16) uint32_t px[4];
    alignas(16) uint16_t pz[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(px), res);
    _mm_store_si128(reinterpret_cast<__m128i*>(pz), z16);
    for (int i = 0; i < n; ++i) {
      fp[x + i] = px[i];
      if (depth) zp[x + i] = pz[i];
    }
  }
}

// DepthOf in lanes: round, then clamp to 0..65535 (a conversion out of range gives INT_MIN, so 0).
inline __m128i Depth4(__m128 zf) {
  __m128i z = _mm_cvttps_epi32(_mm_add_ps(zf, _mm_set1_ps(0.5f)));
  z = _mm_andnot_si128(_mm_cmplt_epi32(z, _mm_setzero_si128()), z);
  const __m128i zmax = _mm_set1_epi32(65535);
  const __m128i over = _mm_cmpgt_epi32(z, zmax);
  return _mm_or_si128(_mm_andnot_si128(over, z), _mm_and_si128(over, zmax));
}

// For a draw whose texture overlaps its colour rows: true when a pixel of the group from x in row
// y (a lane in ok) reads texel bytes that an earlier pixel of the group writes. The lanes read
// every texel before they write, the reference reads a pixel's texels after the pixels before it
// are written, so only such a group tells the two apart: it goes pixel by pixel. Earlier groups
// are written already and later pixels not yet, as in the reference. Offsets are taken modulo
// the VRAM size, as the mirrors share memory; a coordinate that is not a number counts as a read.
template <bool kLinear>
[[gnu::always_inline]] inline bool ReadsOwnWrites(const SpanConsts& c, __m128 s, __m128 t, int x, int y, __m128i ok) {
  if (_mm_movemask_ps(_mm_cmpunord_ps(s, t))) return true;
  const Tex& tx = c.t;
  s = ClampCoord4(s);
  t = ClampCoord4(t);
  // Texel (i, j) is the bytes [o, o + tb) from the texture's start, o = j x row + i x bpp / 8 (one
  // multiply-add of 16-bit pairs: wrapped indices are below 512, a row below 8192 bytes); pixel
  // x + k's colour bytes start at rel + k x pb from there. Lane k's texel meets the bytes of the
  // pixels before it when (o + tb - 1 - rel) mod the VRAM size is below k x pb + tb - 1.
  const int tb = std::max(tx.bpp / 8, 1), pb = int(c.pixelBytes);
  const uint32_t rel = c.selfDelta + uint32_t(y) * c.fbRowBytes + uint32_t(x) * c.pixelBytes;
  const __m128i mul = _mm_set1_epi32(int((uint32_t(tx.rowBytes) << 16) | uint32_t(tx.bpp == 4 ? 1 : tx.bpp / 8)));
  const __m128i from = _mm_set1_epi32(int(uint32_t(tb - 1) - rel)), mask = _mm_set1_epi32(int(plat::kVramSize - 1));
  const __m128i below = _mm_setr_epi32(0, pb + tb - 1, 2 * pb + tb - 1, 3 * pb + tb - 1);
  auto meets = [&](__m128i i, __m128i j) __attribute__((always_inline)) {
    if (tx.bpp == 4) i = _mm_srli_epi32(i, 1);
    const __m128i o = _mm_madd_epi16(_mm_or_si128(i, _mm_slli_epi32(j, 16)), mul);
    return _mm_cmplt_epi32(_mm_and_si128(_mm_add_epi32(o, from), mask), below);
  };
  __m128i hit;
  if (!kLinear) {
    hit = meets(Wrap4(Floor4(s), tx.clampU, tx.wmask), Wrap4(Floor4(t), tx.clampV, tx.hmask));
  } else {
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128i i0 = Floor4(_mm_sub_ps(s, half)), j0 = Floor4(_mm_sub_ps(t, half)), one = _mm_set1_epi32(1);
    const __m128i ia = Wrap4(i0, tx.clampU, tx.wmask), ib = Wrap4(_mm_add_epi32(i0, one), tx.clampU, tx.wmask);
    const __m128i ja = Wrap4(j0, tx.clampV, tx.hmask), jb = Wrap4(_mm_add_epi32(j0, one), tx.clampV, tx.hmask);
    hit = _mm_or_si128(_mm_or_si128(meets(ia, ja), meets(ib, ja)), _mm_or_si128(meets(ia, jb), meets(ib, jb)));
  }
  return _mm_movemask_epi8(_mm_and_si128(hit, ok)) != 0;
}

// The first n pixels of a self-sampling group from x in row y, one after another as Fragment
// draws them, in the states the lanes take (a modulated texture, no fog) less a colour test and a
// stencil test that may change or keep a stencil (a 16-bit 565 target has none: its stencil test
// compares the reference with 0, the same for every pixel, and writes nothing). Each pixel's texels
// are fetched after the pixels before it are written, by the reference's own Sample, with the
// format fixed when compiled, so that the fetch and the palette lookup are inlined. rg, ba: the
// untextured colour planes; zz: the depths; ss, tt: the texel coordinates.
template <int kFmt>
[[gnu::flatten]] void InOrderPixels(int x, int y, int n, const int16_t* rg, const int16_t* ba, const int32_t* zz,
                                    const float* ss, const float* tt) {
  if (S.stest && !Compare(S.sfunc, S.sref & S.smask, 0)) return;
  Tex tx = S.t;
  tx.fmt = kFmt;
  tx.swizzled = false;
  const bool minify = g_minify, talpha = S.talpha, tdouble = S.tdouble;
  const bool atest = S.atest, ztest = S.ztest, zwrite = S.zwrite, blend = S.blend;
  const bool alphaBlend = S.bsrc == 2 && S.bdst == 3 && S.bop == BOP_ADD;
  const size_t pixelBytes = S.psm == PSM_8888 ? 4 : 2;
  uint8_t* fp = S.fb + (size_t(y) * S.fbStride + x) * pixelBytes;
  uint16_t* const zp = reinterpret_cast<uint16_t*>(S.zb) + size_t(y) * S.zbStride + x;
  for (int k = 0; k < n; ++k, fp += pixelBytes) {
    const uint32_t tc = Sample(tx, minify, ss[k], tt[k]);
    int r = Mul8(rg[k], tc & 255), g = Mul8(rg[4 + k], (tc >> 8) & 255), b = Mul8(ba[k], (tc >> 16) & 255);
    int a = ba[4 + k];
    if (talpha) a = Mul8(a, int(tc >> 24));
    if (tdouble) {
      r = std::min(255, r * 2);
      g = std::min(255, g * 2);
      b = std::min(255, b * 2);
    }
    if (atest && !Compare(S.afunc, a & S.amask, S.aref & S.amask)) continue;
    if (ztest) {
      if (!Compare(S.zfunc, zz[k], zp[k])) continue;
      if (zwrite) zp[k] = uint16_t(zz[k]);
    }
    if (blend) {
      const uint32_t dst = ReadPixel(fp);
      if (alphaBlend) BlendSourceAlpha(r, g, b, a, dst);
      else BlendColor(r, g, b, a, dst, S.psm == PSM_5650 ? 0 : int(dst >> 24), S.bsrc, S.bdst, S.bop, S.fixa, S.fixb);
    }
    WritePixel(fp, r, g, b, 0, false, x + k, y);
  }
}

// The first n pixels of a group from x in row y drawn in order, from the values the lanes computed
// (the reference's own): the untextured colour planes, depths and texel coordinates. States that
// InOrderPixels leaves out go through the reference's Fragment.
inline void Fragments4(int x, int y, int n, __m128i RG, __m128i BA, __m128i z, __m128 s, __m128 t) {
  alignas(16) int16_t rg[8], ba[8];
  alignas(16) int32_t zz[4];
  alignas(16) float ss[4], tt[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(rg), RG);
  _mm_store_si128(reinterpret_cast<__m128i*>(ba), BA);
  _mm_store_si128(reinterpret_cast<__m128i*>(zz), z);
  _mm_store_ps(ss, s);
  _mm_store_ps(tt, t);
  if (!S.ctest && (!S.stest || S.psm == PSM_5650)) {
    using InOrderFn = void (*)(int, int, int, const int16_t*, const int16_t*, const int32_t*, const float*, const float*);
    static constexpr InOrderFn kByFormat[8] = {InOrderPixels<PSM_5650>, InOrderPixels<PSM_5551>, InOrderPixels<PSM_4444>,
                                               InOrderPixels<PSM_8888>, InOrderPixels<PSM_T4>,   InOrderPixels<PSM_T8>,
                                               InOrderPixels<PSM_T16>,  InOrderPixels<PSM_T32>};
    return kByFormat[S.t.fmt](x, y, n, rg, ba, zz, ss, tt);
  }
  for (int k = 0; k < n; ++k) Fragment(x + k, y, rg[k], rg[4 + k], ba[k], ba[4 + k], zz[k], ss[k], tt[k], 0.f);
}

// The rest of a group of four whose untextured colour planes, depths and texel coordinates SU,
// SV are made (the first n lanes are pixels x to x + n - 1 of row y, m read and written; ok: the
// lanes that passed so far): the texture (pixel by pixel where a self-sampled group reads its own
// writes), the colour and alpha tests and the write.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void Shade4(const SpanConsts& c, bool alphaBlend, uint8_t* fp, uint16_t* zp, int x, int y,
                                          int n, int m, __m128i ok, __m128i z, __m128i stored, __m128i RG, __m128i BA,
                                          __m128 SU, __m128 SV) {
  if (kTex) {
    if (c.selfSampled && ReadsOwnWrites<kLinear>(c, SU, SV, x, y, ok)) return Fragments4(x, y, n, RG, BA, z, SU, SV);
    Modulate4<kLinear>(c, SU, SV, ok, RG, BA);
  }
  if (c.ctest) ok = ColorTest4(c, RG, BA, ok);
  if (kAtest) ok = AlphaTest4(c, BA, ok);
  Write4<kBlend, kZtest>(c, alphaBlend, fp, zp, x, y, m, ok, z, stored, RG, BA);
}

// The depths of four pixels in lanes, from the first one's in z, each the one before plus dz (both
// in the low lanes) as the reference steps them; z becomes the next pixel's.
inline __m128 DepthChain4(__m128& z, __m128 dz) {
  const __m128 z0 = z, z1 = _mm_add_ss(z0, dz), z2 = _mm_add_ss(z1, dz), z3 = _mm_add_ss(z2, dz);
  z = _mm_add_ss(z3, dz);
  return _mm_movelh_ps(_mm_unpacklo_ps(z0, z1), _mm_unpacklo_ps(z2, z3));
}

// One row, four pixels at a time: the attributes are stepped exactly as the reference steps them
// (pixel by pixel, in lanes of attributes), then depth, colour, the texture modulation, the alpha
// and depth tests and the usual blend run on four pixels in SSE2 lanes (see Write4). Every byte is
// the one the reference writes.
//
// SimdRowFrom draws the row from x on, from the attributes v0, v1 of pixel x and the depths zl of
// pixels x to x + 3 (the AVX2 build's eight-pixel groups hand it the rest of a row this way).
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdRowFrom(const RowConsts& rc, int y, int x, int xr, __m128 v0, __m128 v1,
                                               __m128 zl) {
  const __m128 d0 = rc.ddx[0], d1 = rc.ddx[1];
  const SpanConsts& c = rc.c;
  uint8_t* const fp = rc.fb + size_t(y) * rc.c.fbRowBytes;
  uint16_t* const zp = rc.zb + size_t(y) * rc.zbStride;
  const bool projective = rc.projective, affine = rc.affine;
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.f);
  const __m128i zero = _mm_setzero_si128(), c255 = _mm_set1_epi16(255), lane = _mm_setr_epi32(0, 1, 2, 3);
  // The depths of the group in lanes of pixels, stepped apart from the other attributes so that
  // the depth test, which decides whether the rest runs, waits for nothing else: each lane adds
  // the step four times a group, the same additions in the same order as the pixel-by-pixel
  // chain (the depth at x + 4 is the depth at x plus the step, four times over).
  const __m128 dz = _mm_set1_ps(rc.dzdx);
  for (; x <= xr; x += 4) {
    const int n = std::min(4, xr - x + 1), m = Lanes(x, rc.lastWide, n);
    const bool more = xr - x >= 4;  // else the row's last group, which steps nothing on
    const __m128 zf = zl;
    if (kZtest && more) zl = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(zl, dz), dz), dz), dz);
    __m128i ok = _mm_cmpgt_epi32(_mm_set1_epi32(n), lane);
    __m128i z = zero, stored = zero;
    if (kZtest) {
      z = Depth4(zf);
      stored = Load4x16(zp + x, m);
      // Else Write4 tests depth after the stencil test (failing pixels run an operation).
      if (c.zFirst) {
        ok = _mm_and_si128(ok, Compare4(c.zfunc, z, stored));
        if (!_mm_movemask_epi8(ok)) {  // the other attributes only stepped past the group
          if (!more) break;
          for (int i = 0; i < 4; ++i) {
            v0 = _mm_add_ps(v0, d0);
            v1 = _mm_add_ps(v1, d1);
          }
          continue;
        }
      }
    }
    // The four pixels' attributes, then transposed into planes in registers.
    __m128 IW = v0, U = _mm_add_ps(IW, d0), V = _mm_add_ps(U, d0), Q = _mm_add_ps(V, d0);
    v0 = _mm_add_ps(Q, d0);
    _MM_TRANSPOSE4_PS(IW, U, V, Q);
    __m128 R = v1, G = _mm_add_ps(R, d1), B = _mm_add_ps(G, d1), A = _mm_add_ps(B, d1);
    v1 = _mm_add_ps(A, d1);
    _MM_TRANSPOSE4_PS(R, G, B, A);
    const __m128 W = affine ? one : _mm_div_ps(one, IW);
    // ColorOf: round, then clamp to 0..255 by two saturating packs.
    __m128i ri = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(R, W), half));
    __m128i gi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(G, W), half));
    __m128i bi = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(B, W), half));
    __m128i ai = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(A, W), half));
    __m128i RG = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(ri, gi), zero), c255);
    __m128i BA = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(bi, ai), zero), c255);
    // A group whose every pixel the alpha test drops is not sampled (the attributes have stepped).
    if (kAtest && kTex && rc.alphaFirst && !_mm_movemask_epi8(AlphaTest4(c, BA, ok))) continue;
    __m128 SU = _mm_setzero_ps(), SV = SU;
    if (kTex) {
      const __m128 IQ = projective ? _mm_div_ps(one, Q) : W;
      SU = _mm_mul_ps(U, IQ);
      SV = _mm_mul_ps(V, IQ);
    }
    Shade4<kTex, kBlend, kAtest, kZtest, kLinear>(c, rc.alphaBlend, fp, zp, x, y, n, m, ok, z, stored, RG, BA, SU, SV);
  }
}

template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdRow(const RowConsts& rc, int y, int xl, int xr) {
  __m128 start[2];
  float zs;
  rc.Start(xl, y, start, zs);
  __m128 zl = _mm_setzero_ps(), z = _mm_set_ss(zs);
  if (kZtest) zl = DepthChain4(z, _mm_set_ss(rc.dzdx));
  SimdRowFrom<kTex, kBlend, kAtest, kZtest, kLinear>(rc, y, xl, xr, start[0], start[1], zl);
}

// A triangle's rows in the states of SimdRow: the row loop's state is gathered once and the row
// routine is chosen once, not per row.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdTriangleRowsOf(const TriSetup& T, const RowConsts& rc) {
  const int ys = std::max(T.y0, t_rowLo);
  RowWalk walk(T, ys);
  for (int y = ys, ye = std::min(T.y1, t_rowHi); y <= ye; ++y) {
    int xl, xr;
    if (rc.Span(walk, y, ye, kZtest, xl, xr)) SimdRow<kTex, kBlend, kAtest, kZtest, kLinear>(rc, y, xl, xr);
  }
}

template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdTriangleRows(const TriSetup& T) {
  SimdTriangleRowsOf<kTex, kBlend, kAtest, kZtest, kLinear>(T, RowConsts(T, kZtest));
}

// ---------------------------------------------------------------------------------------------
// Eight pixels at a time, in the AVX2 build only (nothing here is reached from the SSE2 one). A
// group of eight is two groups of four side by side: values of one per pixel (depths, masks,
// coordinates, texel offsets) are in eight 32-bit lanes in pixel order, and the 16-bit channel
// planes hold in each 128-bit half what the four-pixel code holds for its four pixels (AVX2's
// integer shuffles, packs and unpacks work within the halves), so every operation is the
// four-pixel code's on both halves at once. Texels these groups do not fetch (at a coordinate that
// is not a number) go through the four-pixel routines on each half; rows in states they do not
// take go four at a time (see WideFits).
#pragma GCC push_options
#pragma GCC target("avx2")

inline __m128i Lo8(__m256i v) { return _mm256_castsi256_si128(v); }
inline __m128i Hi8(__m256i v) { return _mm256_extracti128_si256(v, 1); }
inline __m128 Lo8(__m256 v) { return _mm256_castps256_ps128(v); }
inline __m128 Hi8(__m256 v) { return _mm256_extractf128_ps(v, 1); }
inline __m256i Join8(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// FastFloor of coordinates clamped by ClampCoord8, whose floors are integers well inside the
// int range: the rounded-down float, exact, and its conversion. Below -2^31, where FastFloor
// wraps, they differ; no caller passes such a value.
inline __m256i Floor8(__m256 f, __m256& floored) {
  floored = _mm256_floor_ps(f);
  return _mm256_cvttps_epi32(floored);
}
inline __m256i Floor8(__m256 f) {
  __m256 floored;
  return Floor8(f, floored);
}

inline __m256i Wrap8(__m256i i, bool clamp, int mask) {
  const __m256i m = _mm256_set1_epi32(mask);
  if (!clamp) return _mm256_and_si256(i, m);
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), m);
}

inline __m256 ClampCoord8(__m256 f) {
  return _mm256_min_ps(_mm256_max_ps(f, _mm256_set1_ps(-1e7f)), _mm256_set1_ps(1e7f));
}

// Planes4 on eight texels (or pixels): each plane's bytes picked out of its half's four and widened
// in one byte shuffle.
[[gnu::always_inline]] inline void Planes8(__m256i T, __m256i& RG, __m256i& BA) {
  const __m128i rg = _mm_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
  const __m128i ba = _mm_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, 3, -1, 7, -1, 11, -1, 15, -1);
  RG = _mm256_shuffle_epi8(T, _mm256_broadcastsi128_si256(rg));
  BA = _mm256_shuffle_epi8(T, _mm256_broadcastsi128_si256(ba));
}

[[gnu::always_inline]] inline __m256i Compare8(int func, __m256i a, __m256i b) {
  const __m256i ones = _mm256_cmpeq_epi32(a, a);
  switch (func) {
    case TF_NEVER: return _mm256_setzero_si256();
    case TF_ALWAYS: return ones;
    case TF_EQUAL: return _mm256_cmpeq_epi32(a, b);
    case TF_NOTEQUAL: return _mm256_xor_si256(_mm256_cmpeq_epi32(a, b), ones);
    case TF_LESS: return _mm256_cmpgt_epi32(b, a);
    case TF_LEQUAL: return _mm256_xor_si256(_mm256_cmpgt_epi32(a, b), ones);
    case TF_GREATER: return _mm256_cmpgt_epi32(a, b);
    default: return _mm256_xor_si256(_mm256_cmpgt_epi32(b, a), ones);
  }
}

inline __m256i Mul8x8x8(__m256i a, __m256i b) {
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, b), _mm256_set1_epi16(255)), 8);
}

// Depth4 on eight pixels (the conversion's INT_MIN out of range clamps to 0).
inline __m256i Depth8(__m256 zf) {
  const __m256i z = _mm256_cvttps_epi32(_mm256_add_ps(zf, _mm256_set1_ps(0.5f)));
  return _mm256_min_epi32(_mm256_max_epi32(z, _mm256_setzero_si256()), _mm256_set1_epi32(65535));
}

[[gnu::always_inline]] inline __m256i AlphaTest8(const SpanConsts& c, __m256i BA, __m256i ok) {
  const __m256i a = _mm256_and_si256(_mm256_unpackhi_epi16(BA, _mm256_setzero_si256()), _mm256_set1_epi32(c.amask));
  return _mm256_and_si256(ok, Compare8(c.afunc, a, _mm256_set1_epi32(c.aref)));
}

// ColorTest4 on eight pixels.
[[gnu::always_inline]] inline __m256i ColorTest8(const SpanConsts& c, __m256i RG, __m256i BA, __m256i ok) {
  if (c.cfunc == TF_ALWAYS) return ok;
  if (c.cfunc == TF_NEVER) return _mm256_setzero_si256();
  const __m256i zero = _mm256_setzero_si256();
  const __m256i rgb = _mm256_or_si256(
      _mm256_or_si256(_mm256_unpacklo_epi16(RG, zero), _mm256_slli_epi32(_mm256_unpackhi_epi16(RG, zero), 8)),
      _mm256_slli_epi32(_mm256_unpacklo_epi16(BA, zero), 16));
  const __m256i same =
      _mm256_cmpeq_epi32(_mm256_and_si256(rgb, _mm256_set1_epi32(int(c.cmask))), _mm256_set1_epi32(int(c.cref)));
  return c.cfunc == TF_EQUAL ? _mm256_and_si256(ok, same) : _mm256_andnot_si256(same, ok);
}

// Eight texels of a plain 16-bit texture (kept in VRAM, not decoded) at wrapped texel indices i,
// j, expanded as Fetch expands them. Each is its own 2-byte load: a wider one could read past the
// texture's last texel.
[[gnu::always_inline]] inline __m256i Gather16x8(const Tex& tx, __m256i i, __m256i j) {
  alignas(32) int32_t off[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(off),
                     _mm256_madd_epi16(_mm256_or_si256(i, _mm256_slli_epi32(j, 16)),
                                       _mm256_set1_epi32(int((uint32_t(tx.rowBytes) << 16) | 2u))));
  asm("" : "+m"(off));
  uint16_t v[8];
  for (int k = 0; k < 8; ++k) std::memcpy(&v[k], tx.base + off[k], 2);
  return Join8(Texels16x4(tx.fmt, _mm_setr_epi32(v[0], v[1], v[2], v[3])),
               Texels16x4(tx.fmt, _mm_setr_epi32(v[4], v[5], v[6], v[7])));
}

// Sample4's bilinear weighing of gathered texels on eight pixels of a plain 16-bit texture: the
// four texels of each pixel fetched by Gather16x8, each channel's four products summed in a 16-bit
// lane (below 65536). Each 128-bit half weighs its four pixels as Sample4 does.
[[gnu::always_inline]] inline void Weigh16x8(const Tex& tx, __m256i ia, __m256i ib, __m256i ja, __m256i jb,
                                             __m256i w00, __m256i w10, __m256i w01, __m256i w11, __m256i& TRG,
                                             __m256i& TBA) {
  const __m256i t00 = Gather16x8(tx, ia, ja), t10 = Gather16x8(tx, ib, ja), t01 = Gather16x8(tx, ia, jb),
                t11 = Gather16x8(tx, ib, jb);
  const __m256i zero = _mm256_setzero_si256();
  auto spread = [&](__m256i w, bool high) __attribute__((always_inline)) {
    __m256i x = _mm256_packs_epi32(w, w);
    x = _mm256_unpacklo_epi16(x, x);
    return high ? _mm256_unpackhi_epi32(x, x) : _mm256_unpacklo_epi32(x, x);
  };
  __m256i res[2];
  for (int h = 0; h < 2; ++h) {
    auto part = [&](__m256i v) __attribute__((always_inline)) {
      return h ? _mm256_unpackhi_epi8(v, zero) : _mm256_unpacklo_epi8(v, zero);
    };
    __m256i acc = _mm256_mullo_epi16(part(t00), spread(w00, h));
    acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(part(t10), spread(w10, h)));
    acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(part(t01), spread(w01, h)));
    acc = _mm256_add_epi16(acc, _mm256_mullo_epi16(part(t11), spread(w11, h)));
    res[h] = _mm256_srli_epi16(acc, 8);
  }
  // Pixels 0, 1 beside 4, 5 in res[0] and 2, 3 beside 6, 7 in res[1], as channel planes.
  const __m256i a = _mm256_unpacklo_epi16(res[0], res[1]), b = _mm256_unpackhi_epi16(res[0], res[1]);
  TRG = _mm256_unpacklo_epi16(a, b);
  TBA = _mm256_unpackhi_epi16(a, b);
}

// Sample4 on eight pixels of a plain 32-bit texture (false where a coordinate is not a number: the
// caller then takes the halves four at a time). Nearest texels are one gather; linear ones are two
// 8-byte loads a pixel (four 4-byte ones in a group where a lane's two columns wrap apart) weighed
// as in Sample4, pixels k and k + 4 in one register. A plain 16-bit texture's texels come from
// Gather16x8 (and Weigh16x8), after the same coordinate arithmetic.
template <bool kLinear>
[[gnu::always_inline]] inline bool Sample8(const Tex& tx, __m256 s, __m256 t, __m256i& TRG, __m256i& TBA) {
  if (_mm256_movemask_ps(_mm256_cmp_ps(s, t, _CMP_UNORD_Q))) return false;
  s = ClampCoord8(s);
  t = ClampCoord8(t);
  const __m256i rowAnd4 = _mm256_set1_epi32(int((uint32_t(tx.rowBytes) << 16) | 4u));
  auto offsets = [&](__m256i i, __m256i j) __attribute__((always_inline)) {
    return _mm256_madd_epi16(_mm256_or_si256(i, _mm256_slli_epi32(j, 16)), rowAnd4);
  };
  if (!kLinear) {
    const __m256i i = Wrap8(Floor8(s), tx.clampU, tx.wmask), j = Wrap8(Floor8(t), tx.clampV, tx.hmask);
    if (tx.fmt != PSM_8888) {
      Planes8(Gather16x8(tx, i, j), TRG, TBA);
      return true;
    }
    Planes8(_mm256_i32gather_epi32(reinterpret_cast<const int*>(tx.base), offsets(i, j), 1), TRG, TBA);
    return true;
  }
  const __m256 half = _mm256_set1_ps(0.5f);
  s = _mm256_sub_ps(s, half);
  t = _mm256_sub_ps(t, half);
  __m256 s0, t0;
  const __m256i i0 = Floor8(s, s0), j0 = Floor8(t, t0);
  const __m256 k256 = _mm256_set1_ps(256.f);
  const __m256i fu = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(s, s0), k256));
  const __m256i fv = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_sub_ps(t, t0), k256));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i ia = Wrap8(i0, tx.clampU, tx.wmask), ib = Wrap8(_mm256_add_epi32(i0, one), tx.clampU, tx.wmask);
  const __m256i ja = Wrap8(j0, tx.clampV, tx.hmask), jb = Wrap8(_mm256_add_epi32(j0, one), tx.clampV, tx.hmask);
  const __m256i w11 = _mm256_srli_epi32(_mm256_madd_epi16(fu, fv), 8);  // in 32 bits, as in Sample4
  const __m256i w10 = _mm256_sub_epi32(fu, w11), w01 = _mm256_sub_epi32(fv, w11);
  const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), fu), fv), w11);
  if (tx.fmt != PSM_8888) {
    Weigh16x8(tx, ia, ib, ja, jb, w00, w10, w01, w11, TRG, TBA);
    return true;
  }
  // Each row's two weights as a pair of 16-bit lanes, (w00, w10) and (w01, w11); a texel row's
  // channels as pairs of its two texels', so that one multiply-add of pairs weighs both texels
  // (the four products of a channel sum below 65536, as in Sample4).
  const __m256i top = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
  const __m256i bottom = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
  const __m256i pairs = _mm256_broadcastsi128_si256(
      _mm_setr_epi8(0, -1, 4, -1, 1, -1, 5, -1, 2, -1, 6, -1, 3, -1, 7, -1));
  const uint8_t* base = tx.base;
  // Where no lane's two columns wrap apart, each texel row's two texels are one 8-byte load;
  // otherwise (a group across a wrapping texture's edge, or a clamped one's) each texel is its own load.
  auto weigh = [&](auto apart) __attribute__((always_inline)) {
    constexpr bool kApart = decltype(apart)::value;
    alignas(32) int32_t offA[8], offB[8], offA1[kApart ? 8 : 1], offB1[kApart ? 8 : 1];
    _mm256_store_si256(reinterpret_cast<__m256i*>(offA), offsets(ia, ja));
    _mm256_store_si256(reinterpret_cast<__m256i*>(offB), offsets(ia, jb));
    if constexpr (kApart) {
      _mm256_store_si256(reinterpret_cast<__m256i*>(offA1), offsets(ib, ja));
      _mm256_store_si256(reinterpret_cast<__m256i*>(offB1), offsets(ib, jb));
      asm("" : "+m"(offA1), "+m"(offB1));
    }
    // Read back by plain loads: the compiler would take each one out of the register by an
    // extract of two operations, where the load ports are idle.
    asm("" : "+m"(offA), "+m"(offB));
    auto row = [&](const int32_t* off, const int32_t* off1, int k) __attribute__((always_inline)) {
      return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(TexelPair<kApart>(base, off, off1, k)),
                                                         TexelPair<kApart>(base, off, off1, k + 4), 1),
                                 pairs);
    };
    // Pixels k and k + 4's weighed r, g, b, a, one to a 32-bit lane.
#define DPX_GE_PIXEL(k)                                                                              \
  _mm256_add_epi32(_mm256_madd_epi16(row(offA, offA1, k), _mm256_shuffle_epi32(top, (k) * 0x55)),   \
                   _mm256_madd_epi16(row(offB, offB1, k), _mm256_shuffle_epi32(bottom, (k) * 0x55)))
    // Packed without loss (every sum is below 65536) and shifted: pixels 0, 1 beside 4, 5 in lo and
    // 2, 3 beside 6, 7 in hi, each's r, g, b, a in four 16-bit lanes.
    const __m256i lo = _mm256_srli_epi16(_mm256_packus_epi32(DPX_GE_PIXEL(0), DPX_GE_PIXEL(1)), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_packus_epi32(DPX_GE_PIXEL(2), DPX_GE_PIXEL(3)), 8);
#undef DPX_GE_PIXEL
    const __m256i a = _mm256_unpacklo_epi16(lo, hi), b = _mm256_unpackhi_epi16(lo, hi);
    TRG = _mm256_unpacklo_epi16(a, b);
    TBA = _mm256_unpackhi_epi16(a, b);
  };
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(ib, _mm256_add_epi32(ia, one))) == -1)
    weigh(std::false_type());
  else
    weigh(std::true_type());
  return true;
}

// The texels' planes TRG, TBA on eight pixels' colours, as the reference's texture function
// modulates them.
[[gnu::always_inline]] inline void ModulateBy8(const SpanConsts& c, __m256i TRG, __m256i TBA, __m256i& RG,
                                               __m256i& BA) {
  const __m256i c255 = _mm256_set1_epi16(255);
  RG = Mul8x8x8(RG, TRG);
  const __m256i mba = Mul8x8x8(BA, TBA);
  const __m256i alphaLanes = _mm256_broadcastsi128_si256(_mm_set_epi16(-1, -1, -1, -1, 0, 0, 0, 0));
  BA = c.talpha ? mba : _mm256_blendv_epi8(mba, BA, alphaLanes);
  if (c.tdouble) {
    RG = _mm256_min_epi16(_mm256_add_epi16(RG, RG), c255);
    BA = _mm256_blendv_epi8(_mm256_min_epi16(_mm256_add_epi16(BA, BA), c255), BA, alphaLanes);
  }
}

// Modulate4 on eight pixels.
template <bool kLinear>
[[gnu::always_inline]] inline void Modulate8(const SpanConsts& c, __m256 SU, __m256 SV, __m256i ok, __m256i& RG,
                                             __m256i& BA) {
  __m256i TRG, TBA;
  if (!Sample8<kLinear>(c.t, SU, SV, TRG, TBA)) {
    __m128i rg0 = Lo8(RG), ba0 = Lo8(BA), rg1 = Hi8(RG), ba1 = Hi8(BA);
    Modulate4<kLinear>(c, Lo8(SU), Lo8(SV), Lo8(ok), rg0, ba0);
    Modulate4<kLinear>(c, Hi8(SU), Hi8(SV), Hi8(ok), rg1, ba1);
    RG = Join8(rg0, rg1);
    BA = Join8(ba0, ba1);
    return;
  }
  ModulateBy8(c, TRG, TBA, RG, BA);
}

// A channel of five (four) bits widened to eight as ReadPixel widens it.
inline __m256i Widen5x8(__m256i c) { return _mm256_or_si256(_mm256_slli_epi16(c, 3), _mm256_srli_epi16(c, 2)); }
inline __m256i Widen4x8(__m256i c) { return _mm256_or_si256(c, _mm256_slli_epi16(c, 4)); }

// Expand16x4 on eight pixels (v, in pixel order), in planes of eight. Each half takes its four
// pixels twice, the first copy for red (blue), the second for green (alpha), so that one shift and
// one blend give each plane.
inline void Expand16x8(int psm, __m128i v, __m256i& RG, __m256i& BA) {
  const __m256i P = _mm256_permute4x64_epi64(_mm256_castsi128_si256(v), 0x50);
  const __m256i m5 = _mm256_set1_epi16(31), m4 = _mm256_set1_epi16(15);
  if (psm == PSM_5650) {
    const __m256i g6 = _mm256_and_si256(_mm256_srli_epi16(P, 5), _mm256_set1_epi16(63));
    RG = _mm256_blend_epi16(Widen5x8(_mm256_and_si256(P, m5)),
                            _mm256_or_si256(_mm256_slli_epi16(g6, 2), _mm256_srli_epi16(g6, 4)), 0xF0);
    BA = _mm256_blend_epi16(Widen5x8(_mm256_srli_epi16(P, 11)), _mm256_setzero_si256(), 0xF0);  // no stencil: 0
  } else if (psm == PSM_5551) {
    RG = Widen5x8(_mm256_and_si256(_mm256_blend_epi16(P, _mm256_srli_epi16(P, 5), 0xF0), m5));
    BA = _mm256_blend_epi16(Widen5x8(_mm256_and_si256(_mm256_srli_epi16(P, 10), m5)),
                            _mm256_srli_epi16(_mm256_srai_epi16(P, 15), 8), 0xF0);
  } else {
    RG = Widen4x8(_mm256_and_si256(_mm256_blend_epi16(P, _mm256_srli_epi16(P, 4), 0xF0), m4));
    BA = Widen4x8(_mm256_and_si256(_mm256_blend_epi16(_mm256_srli_epi16(P, 8), _mm256_srli_epi16(P, 12), 0xF0), m4));
  }
}

// Pack16x4 on eight pixels: each half packs its four, joined in pixel order.
inline __m128i Pack16x8(int psm, __m256i RG, __m256i BA) {
  const __m256i r = RG, g = _mm256_unpackhi_epi64(RG, RG), b = BA, a = _mm256_unpackhi_epi64(BA, BA);
  __m256i v;
  if (psm == PSM_5650)
    v = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi16(r, 3), _mm256_slli_epi16(_mm256_srli_epi16(g, 2), 5)),
                        _mm256_slli_epi16(_mm256_srli_epi16(b, 3), 11));
  else if (psm == PSM_5551)
    v = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(r, 3), _mm256_slli_epi16(_mm256_srli_epi16(g, 3), 5)),
        _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(b, 3), 10), _mm256_slli_epi16(_mm256_srli_epi16(a, 7), 15)));
  else
    v = _mm256_or_si256(
        _mm256_or_si256(_mm256_srli_epi16(r, 4), _mm256_slli_epi16(_mm256_srli_epi16(g, 4), 4)),
        _mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(b, 4), 8), _mm256_slli_epi16(_mm256_srli_epi16(a, 4), 12)));
  return Lo8(_mm256_permute4x64_epi64(v, 0x08));
}

// Where a group of eight pixels lies: pixels x to x + 7 of row y, or (a pair of rows' last groups
// of four) pixels x to x + 3 of row y in the low half and x1 to x1 + 3 of row y1 in the high one.
// row, row1: the colour rows; zp, zp1: the depth rows.
struct Group8 {
  uint8_t* row;
  uint16_t* zp;
  int x, y;
  uint8_t* row1 = nullptr;
  uint16_t* zp1 = nullptr;
  int x1 = 0, y1 = 0;
};

// Eight 16-bit values (colours of a 16-bit target, or depths) of a group, and their store.
template <bool kPaired>
[[gnu::always_inline]] inline __m128i Load16x8(const uint16_t* p, const uint16_t* p1) {
  if (!kPaired) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)));
}
template <bool kPaired>
[[gnu::always_inline]] inline void Store16x8(uint16_t* p, uint16_t* p1, __m128i v) {
  if (!kPaired) return _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p1), _mm_unpackhi_epi64(v, v));
}

// Dither4 on eight pixels: the matrix row repeats every four columns, so both halves of one row's
// group add the same four values; a pair of rows adds each row's own.
template <bool kPaired>
[[gnu::always_inline]] inline void Dither8(const SpanConsts& c, const Group8& g, __m256i& RG, __m256i& BA) {
  auto row = [&](int x, int y) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(c.dith[y & 3] + (x & 3))); };
  const __m256i d = kPaired ? Join8(row(g.x, g.y), row(g.x1, g.y1)) : _mm256_broadcastsi128_si256(row(g.x, g.y));
  const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
  RG = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(RG, d), zero), c255);
  BA = _mm256_min_epi16(_mm256_max_epi16(_mm256_add_epi16(BA, _mm256_unpacklo_epi64(d, zero)), zero), c255);
}

// StencilOp4 and Stencil4 on eight pixels.
[[gnu::always_inline]] inline __m256i StencilOp8(int op, __m256i cur, __m256i ref) {
  switch (op) {
    case SOP_ZERO: return _mm256_setzero_si256();
    case SOP_REPLACE: return ref;
    case SOP_INVERT: return _mm256_xor_si256(cur, _mm256_set1_epi32(255));
    case SOP_INCR: return _mm256_min_epi16(_mm256_add_epi32(cur, _mm256_set1_epi32(1)), _mm256_set1_epi32(255));
    case SOP_DECR: return _mm256_max_epi16(_mm256_sub_epi32(cur, _mm256_set1_epi32(1)), _mm256_setzero_si256());
    default: return cur;
  }
}

template <bool kZtest>
[[gnu::always_inline]] inline __m256i Stencil8(const SpanConsts& c, __m256i cur, __m256i z, __m256i stored,
                                               __m256i& pass) {
  const __m256i ref = _mm256_set1_epi32(c.srefRaw);
  __m256i ns = StencilOp8(c.sopPass, cur, ref);
  if (kZtest && !c.zFirst) {
    const __m256i zPass = Compare8(c.zfunc, z, stored);
    ns = _mm256_blendv_epi8(StencilOp8(c.sopZfail, cur, ref), ns, zPass);
    pass = _mm256_and_si256(pass, zPass);
  }
  if (c.sfunc != TF_ALWAYS) {
    const __m256i sPass =
        Compare8(c.sfunc, _mm256_set1_epi32(c.sref), _mm256_and_si256(cur, _mm256_set1_epi32(c.smask)));
    ns = _mm256_blendv_epi8(StencilOp8(c.sopFail, cur, ref), ns, sPass);
    pass = _mm256_and_si256(pass, sPass);
  }
  return ns;
}

// Factor4 on eight pixels; the fixed colour's planes are made only for a fixed factor.
[[gnu::always_inline]] inline void Factor8(int f, __m256i oRG, __m256i oBA, __m256i sa, __m256i da, const int* fix,
                                           __m256i& fRG, __m256i& fBA) {
  const __m256i c255 = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
  switch (f) {
    case 0: fRG = oRG, fBA = oBA; return;
    case 1: fRG = _mm256_sub_epi16(c255, oRG), fBA = _mm256_sub_epi16(c255, oBA); return;
    case 2: fRG = fBA = sa; return;
    case 3: fRG = fBA = _mm256_sub_epi16(c255, sa); return;
    case 4: fRG = fBA = da; return;
    case 5: fRG = fBA = _mm256_sub_epi16(c255, da); return;
    case 6: fRG = fBA = _mm256_min_epi16(_mm256_add_epi16(sa, sa), c255); return;
    case 7: fRG = fBA = _mm256_max_epi16(_mm256_sub_epi16(c255, _mm256_add_epi16(sa, sa)), zero); return;
    case 8: fRG = fBA = _mm256_min_epi16(_mm256_add_epi16(da, da), c255); return;
    case 9: fRG = fBA = _mm256_max_epi16(_mm256_sub_epi16(c255, _mm256_add_epi16(da, da)), zero); return;
    default:
      fRG = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(_mm_set1_epi16(int16_t(fix[0])), _mm_set1_epi16(int16_t(fix[1]))));
      fBA = _mm256_broadcastsi128_si256(_mm_unpacklo_epi64(_mm_set1_epi16(int16_t(fix[2])), _mm_setzero_si128()));
      return;
  }
}

// Blend4 on eight pixels, each half as Blend4 blends its four.
[[gnu::always_inline]] inline void Blend8(const SpanConsts& c, bool alphaBlend, __m256i& RG, __m256i& BA,
                                          __m256i DRG, __m256i DBA) {
  const __m256i c255 = _mm256_set1_epi16(255), zero = _mm256_setzero_si256();
  const __m256i A16 = _mm256_unpackhi_epi64(BA, BA);
  if (alphaBlend) {
    const __m256i IA = _mm256_sub_epi16(c255, A16);
    RG = _mm256_min_epi16(_mm256_add_epi16(Mul8x8x8(RG, A16), Mul8x8x8(DRG, IA)), c255);
    BA = _mm256_min_epi16(_mm256_add_epi16(Mul8x8x8(BA, A16), Mul8x8x8(DBA, IA)), c255);
    return;
  }
  if (c.bop > BOP_REVSUB) {
    if (c.bop == BOP_MIN) {
      RG = _mm256_min_epi16(RG, DRG), BA = _mm256_min_epi16(BA, DBA);
    } else if (c.bop == BOP_MAX) {
      RG = _mm256_max_epi16(RG, DRG), BA = _mm256_max_epi16(BA, DBA);
    } else {  // absolute difference
      RG = _mm256_max_epi16(_mm256_sub_epi16(RG, DRG), _mm256_sub_epi16(DRG, RG));
      BA = _mm256_max_epi16(_mm256_sub_epi16(BA, DBA), _mm256_sub_epi16(DBA, BA));
    }
    return;
  }
  const __m256i DA16 = _mm256_unpackhi_epi64(DBA, DBA);
  __m256i sRG, sBA, dRG, dBA;
  Factor8(c.bsrc, DRG, DBA, A16, DA16, c.fixa, sRG, sBA);
  Factor8(c.bdst, RG, BA, A16, DA16, c.fixb, dRG, dBA);
  const __m256i svRG = Mul8x8x8(RG, sRG), svBA = Mul8x8x8(BA, sBA);
  const __m256i dvRG = Mul8x8x8(DRG, dRG), dvBA = Mul8x8x8(DBA, dBA);
  if (c.bop == BOP_ADD) {
    RG = _mm256_min_epi16(_mm256_add_epi16(svRG, dvRG), c255);
    BA = _mm256_min_epi16(_mm256_add_epi16(svBA, dvBA), c255);
  } else if (c.bop == BOP_SUB) {
    RG = _mm256_max_epi16(_mm256_sub_epi16(svRG, dvRG), zero);
    BA = _mm256_max_epi16(_mm256_sub_epi16(svBA, dvBA), zero);
  } else {
    RG = _mm256_max_epi16(_mm256_sub_epi16(dvRG, svRG), zero);
    BA = _mm256_max_epi16(_mm256_sub_epi16(dvBA, svBA), zero);
  }
}

// DepthOut4 on eight pixels, the depths in pixel order (both are 0..65535, which the unsigned
// pack keeps as they are).
[[gnu::always_inline]] inline __m128i DepthOut8(__m256i z, __m256i stored, __m256i pass) {
  const __m256i zn = _mm256_packus_epi32(z, stored);
  const __m256i pass16 = _mm256_packs_epi32(pass, pass);
  return Lo8(_mm256_permute4x64_epi64(_mm256_blendv_epi8(_mm256_unpackhi_epi64(zn, zn), zn, pass16), 0x08));
}

// Write4x16 on eight pixels.
template <bool kBlend, bool kZtest, bool kPaired>
[[gnu::always_inline]] inline void Write8x16(const SpanConsts& c, bool alphaBlend, const Group8& g, __m256i ok,
                                             __m256i z, __m256i stored, __m256i RG, __m256i BA) {
  uint16_t* const fp = reinterpret_cast<uint16_t*>(g.row) + g.x;
  uint16_t* const fp1 = reinterpret_cast<uint16_t*>(g.row1) + g.x1;
  const __m128i D = Load16x8<kPaired>(fp, fp1);
  __m256i DRG, DBA;
  Expand16x8(c.psm, D, DRG, DBA);
  __m256i pass = ok, write = ok;
  __m256i A = _mm256_unpackhi_epi64(DBA, DBA);  // the alpha written: the stored one, or the new stencil
  if (c.stest) {
    const __m256i cur = _mm256_unpacklo_epi16(A, _mm256_setzero_si256());
    const __m256i ns = Stencil8<kZtest>(c, cur, z, stored, pass);
    write = c.psm == PSM_5650 ? pass
                              : _mm256_and_si256(ok, _mm256_or_si256(pass, _mm256_xor_si256(_mm256_cmpeq_epi32(ns, cur),
                                                                                            _mm256_cmpeq_epi32(ns, ns))));
    A = _mm256_packs_epi32(ns, ns);
  }
  if (kBlend) Blend8(c, alphaBlend, RG, BA, DRG, DBA);
  const __m256i pass16 = _mm256_packs_epi32(pass, pass);
  RG = _mm256_blendv_epi8(DRG, RG, pass16);
  BA = _mm256_unpacklo_epi64(_mm256_blendv_epi8(DBA, BA, pass16), A);
  if (c.dither) Dither8<kPaired>(c, g, RG, BA);
  const __m128i write16 = Lo8(_mm256_permute4x64_epi64(_mm256_packs_epi32(write, write), 0x08));
  Store16x8<kPaired>(fp, fp1, _mm_blendv_epi8(D, Pack16x8(c.psm, RG, BA), write16));
  if (kZtest && c.zwrite) Store16x8<kPaired>(g.zp + g.x, g.zp1 + g.x1, DepthOut8(z, stored, pass));
}

// Write4 on eight pixels, in the states of WideFits.
template <bool kBlend, bool kZtest, bool kPaired>
[[gnu::always_inline]] inline void Write8(const SpanConsts& c, bool alphaBlend, const Group8& g, __m256i ok, __m256i z,
                                          __m256i stored, __m256i RG, __m256i BA) {
  if (!_mm256_movemask_epi8(ok)) return;
  if (c.psm != PSM_8888) return Write8x16<kBlend, kZtest, kPaired>(c, alphaBlend, g, ok, z, stored, RG, BA);
  uint32_t* const fp = reinterpret_cast<uint32_t*>(g.row) + g.x;
  uint32_t* const fp1 = reinterpret_cast<uint32_t*>(g.row1) + g.x1;
  const __m256i D =
      kPaired ? _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(fp1), reinterpret_cast<const __m128i*>(fp))
              : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(fp));
  const __m256i alphaMask = _mm256_set1_epi32(int(0xFF000000u));
  __m256i pass = ok, alphaOut = D;
  if (c.stest) alphaOut = _mm256_slli_epi32(Stencil8<kZtest>(c, _mm256_srli_epi32(D, 24), z, stored, pass), 24);
  if (kBlend) {
    __m256i DRG, DBA;
    Planes8(D, DRG, DBA);
    Blend8(c, alphaBlend, RG, BA, DRG, DBA);
  }
  // Each half's planes packed to bytes (r of its four pixels, then g, b, a), then each pixel's four
  // bytes picked together.
  const __m128i pixels = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  __m256i C = _mm256_shuffle_epi8(_mm256_packus_epi16(RG, BA), _mm256_broadcastsi128_si256(pixels));
  if (c.stest) C = _mm256_blendv_epi8(D, C, pass);  // else the pixels that pass are those in ok
  const __m256i res = _mm256_blendv_epi8(D, _mm256_blendv_epi8(C, alphaOut, alphaMask), ok);
  if (kPaired)
    _mm256_storeu2_m128i(reinterpret_cast<__m128i*>(fp1), reinterpret_cast<__m128i*>(fp), res);
  else
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(fp), res);
  if (kZtest && c.zwrite) Store16x8<kPaired>(g.zp + g.x, g.zp1 + g.x1, DepthOut8(z, stored, pass));
}

// The pixels of a group in planes of eight, from their attributes in pairs (see SimdRowWide): P
// holds a pixel's {1/w, u, v, q} or {r, g, b, a} beside those of the pixel four lanes on, each of
// three steps D moves both on by one pixel (P is left at the third), and transposes within the
// halves make the planes.
[[gnu::always_inline]] inline void PixelPlanes8(__m256& P, __m256 D, __m256* out) {
  const __m256 P0 = P, P1 = _mm256_add_ps(P0, D), P2 = _mm256_add_ps(P1, D), P3 = _mm256_add_ps(P2, D);
  P = P3;
  const __m256 t0 = _mm256_unpacklo_ps(P0, P1), t1 = _mm256_unpackhi_ps(P0, P1);
  const __m256 t2 = _mm256_unpacklo_ps(P2, P3), t3 = _mm256_unpackhi_ps(P2, P3);
  out[0] = _mm256_shuffle_ps(t0, t2, 0x44);
  out[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
  out[2] = _mm256_shuffle_ps(t1, t3, 0x44);
  out[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
}

// The rest of a group of eight from its attribute planes a ({1/w, u, v, q}) and b ({r, g, b, a}):
// the colours, the texture, the colour and alpha tests and the write.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear, bool kPaired>
[[gnu::always_inline]] inline void Shade8(const RowConsts& rc, bool affine, bool projective, const Group8& g,
                                          const __m256* a, const __m256* b, __m256i ok, __m256i z, __m256i stored) {
  const SpanConsts& c = rc.c;
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.f);
  const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi16(255);
  const __m256 W = affine ? one : _mm256_div_ps(one, a[0]);
  auto color = [&](__m256 v) __attribute__((always_inline)) {
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, W), half));
  };
  __m256i RG = _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(color(b[0]), color(b[1])), zero), c255);
  __m256i BA = _mm256_min_epi16(_mm256_max_epi16(_mm256_packs_epi32(color(b[2]), color(b[3])), zero), c255);
  if (kAtest && kTex && rc.alphaFirst && !_mm256_movemask_epi8(AlphaTest8(c, BA, ok))) return;
  if (kTex) {
    const __m256 IQ = projective ? _mm256_div_ps(one, a[3]) : W;
    Modulate8<kLinear>(c, _mm256_mul_ps(a[1], IQ), _mm256_mul_ps(a[2], IQ), ok, RG, BA);
  }
  if (c.ctest) ok = ColorTest8(c, RG, BA, ok);
  if (kAtest) ok = AlphaTest8(c, BA, ok);
  Write8<kBlend, kZtest, kPaired>(c, rc.alphaBlend, g, ok, z, stored, RG, BA);
}

// A row's last group of four, kept to be drawn beside the next one's: pixels x to x + n - 1 of row
// y (read and written whole, as x <= lastWide), the attributes q, r of pixel x and the group's
// depths z, as SimdRowFrom takes them. n is 0 while none is kept. The pair is drawn after the rows
// drawn between them: the pixels of a triangle's rows are all apart, and so are its rows' bytes
// (RowConsts::rowsApart).
struct Tail {
  int y = 0, x = 0, n = 0;
  __m128 q{}, r{}, z{};
};

// Two rows' last groups of four as one group of eight, a row's four pixels in each half. Not
// inlined, so that the routine of the row loop stays small: with this and the four-pixel rest
// inlined it grew to nearly twice its size and its groups of eight were drawn more slowly.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::noinline]] void SimdTailPair(const RowConsts& rc, const Tail& t0, const Tail& t1) {
  const SpanConsts& c = rc.c;
  const Group8 g{rc.fb + size_t(t0.y) * c.fbRowBytes, rc.zb + size_t(t0.y) * rc.zbStride, t0.x, t0.y,
                 rc.fb + size_t(t1.y) * c.fbRowBytes, rc.zb + size_t(t1.y) * rc.zbStride, t1.x, t1.y};
  __m256i ok = _mm256_cmpgt_epi32(_mm256_setr_epi32(t0.n, t0.n, t0.n, t0.n, t1.n, t1.n, t1.n, t1.n),
                                  _mm256_setr_epi32(0, 1, 2, 3, 0, 1, 2, 3));
  __m256i z = _mm256_setzero_si256(), stored = z;
  if (kZtest) {
    z = Depth8(_mm256_insertf128_ps(_mm256_castps128_ps256(t0.z), t1.z, 1));
    stored = _mm256_cvtepu16_epi32(Load16x8<true>(g.zp + g.x, g.zp1 + g.x1));
    if (c.zFirst) {
      ok = _mm256_and_si256(ok, Compare8(c.zfunc, z, stored));
      if (!_mm256_movemask_epi8(ok)) return;
    }
  }
  __m256 a[4], b[4];
  __m256 Q = _mm256_insertf128_ps(_mm256_castps128_ps256(t0.q), t1.q, 1);
  __m256 R = _mm256_insertf128_ps(_mm256_castps128_ps256(t0.r), t1.r, 1);
  PixelPlanes8(Q, _mm256_broadcast_ps(&rc.ddx[0]), a);
  PixelPlanes8(R, _mm256_broadcast_ps(&rc.ddx[1]), b);
  Shade8<kTex, kBlend, kAtest, kZtest, kLinear, true>(rc, rc.affine, rc.projective, g, a, b, ok, z, stored);
}

// The rest of a row four pixels at a time (see Tail), where it is not drawn in a pair: near the
// scissor's right end, where rows overlap, and a triangle's last one left alone. Not inlined, as
// SimdTailPair.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::noinline]] void SimdRest(const RowConsts& rc, const Tail& t) {
  SimdRowFrom<kTex, kBlend, kAtest, kZtest, kLinear>(rc, t.y, t.x, t.x + t.n - 1, t.q, t.r, t.z);
}

// SimdRow in groups of eight while at least five pixels are left (a group past the row's end is
// read and written whole, as in Lanes, while x <= sx1 - 8), the rest four at a time (as one cut
// group of eight it measured slower). The groups of eight are drawn here; what is left, the last
// one to four pixels or a row of four or fewer (without the set-up of the pairs below), is handed
// back in rest (false: nothing is left), to be drawn beside another row's (see Tail).
// The attributes of {1/w, u, v, q} and of {r, g, b, a} are
// each stepped in one register holding two pixels four apart, pixel by pixel as the reference
// steps them (the lanes of a pixel met again recompute its values with the same additions), and
// turned into planes of eight without crossing the halves; the depths are stepped in eight lanes,
// each adding the step eight times a group.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline bool SimdRowWide(const RowConsts& rc, int y, int xl, int xr, Tail& rest) {
  __m128 start[2];
  float zs;
  rc.Start(xl, y, start, zs);
  if (xr - xl < 4) {
    __m128 zl = _mm_setzero_ps(), z = _mm_set_ss(zs);
    if (kZtest) zl = DepthChain4(z, _mm_set_ss(rc.dzdx));
    rest = Tail{y, xl, xr - xl + 1, start[0], start[1], zl};
    return true;
  }
  const SpanConsts& c = rc.c;
  // {1/w, u, v, q} of pixel k beside pixel k + 4's in Q, the same of {r, g, b, a} in R: a step
  // moves both pixels of a register on by one.
  __m128 q4 = start[0], r4 = start[1];
  for (int i = 0; i < 4; ++i) q4 = _mm_add_ps(q4, rc.ddx[0]), r4 = _mm_add_ps(r4, rc.ddx[1]);
  __m256 Q = _mm256_insertf128_ps(_mm256_castps128_ps256(start[0]), q4, 1);
  __m256 R = _mm256_insertf128_ps(_mm256_castps128_ps256(start[1]), r4, 1);
  const __m256 DQ = _mm256_broadcast_ps(&rc.ddx[0]), DR = _mm256_broadcast_ps(&rc.ddx[1]);
  const __m256 dz = _mm256_set1_ps(rc.dzdx);
  __m256 zl = _mm256_setzero_ps();
  if (kZtest) {
    __m128 z = _mm_set_ss(zs);
    const __m128 lo = DepthChain4(z, _mm_set_ss(rc.dzdx));
    zl = _mm256_insertf128_ps(_mm256_castps128_ps256(lo), DepthChain4(z, _mm_set_ss(rc.dzdx)), 1);
  }
  int x = xl;
  uint8_t* const fp = rc.fb + size_t(y) * c.fbRowBytes;
  uint16_t* const zp = rc.zb + size_t(y) * rc.zbStride;
  const bool projective = rc.projective, affine = rc.affine;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (; xr - x >= 4 && x <= rc.lastWide - 4; x += 8) {
    // The row's last group steps nothing on past itself.
    const bool more = xr - x >= 8;
    const __m256 zf = zl;
    if (kZtest && more)
      for (int i = 0; i < 8; ++i) zl = _mm256_add_ps(zl, dz);
    __m256i ok = _mm256_cmpgt_epi32(_mm256_set1_epi32(xr - x + 1), lane);
    __m256i z = zero, stored = zero;
    if (kZtest) {
      z = Depth8(zf);
      stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zp + x)));
      if (c.zFirst) {
        ok = _mm256_and_si256(ok, Compare8(c.zfunc, z, stored));
        if (!_mm256_movemask_epi8(ok)) {
          if (!more) return false;
          for (int i = 0; i < 8; ++i) Q = _mm256_add_ps(Q, DQ), R = _mm256_add_ps(R, DR);
          continue;
        }
      }
    }
    // Three steps give the group's pixels in pairs (PixelPlanes8); five more (where the row goes
    // on) take both registers to the next group's pixels.
    __m256 a[4], b[4];
    PixelPlanes8(Q, DQ, a);
    PixelPlanes8(R, DR, b);
    if (more)
      for (int i = 0; i < 5; ++i) Q = _mm256_add_ps(Q, DQ), R = _mm256_add_ps(R, DR);
    Shade8<kTex, kBlend, kAtest, kZtest, kLinear, false>(rc, affine, projective, Group8{fp, zp, x, y}, a, b, ok, z,
                                                         stored);
  }
  if (x > xr) return false;
  rest = Tail{y, x, xr - x + 1, Lo8(Q), Lo8(R), Lo8(zl)};
  return true;
}

// Groups of eight pay where their own stages draw them: any target, stencil test, colour test and
// blend, and no texture or a plain 32-bit or 16-bit one. In other states their halves would go
// through the four-pixel stages one by one, for nothing. (Every blend fits: the source-alpha one is
// drawn in eight lanes, the others by Blend4 on each half.)
inline bool WideFits(const SpanConsts& c, bool tex) {
  return !c.selfSampled && (!tex || (c.t.fmt <= PSM_8888 && !c.t.swizzled));
}

template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdTriangleRowsWide(const TriSetup& T) {
  const RowConsts rc(T, kZtest);
  if (!WideFits(rc.c, kTex)) return SimdTriangleRowsOf<kTex, kBlend, kAtest, kZtest, kLinear>(T, rc);
  const int ys = std::max(T.y0, t_rowLo);
  RowWalk walk(T, ys);
  Tail kept, rest;
  for (int y = ys, ye = std::min(T.y1, t_rowHi); y <= ye; ++y) {
    int xl, xr;
    if (!rc.Span(walk, y, ye, kZtest, xl, xr) || !SimdRowWide<kTex, kBlend, kAtest, kZtest, kLinear>(rc, y, xl, xr, rest))
      continue;
    // A last group of four within the scissor goes beside another row's.
    if (rest.n > 4 || rest.x > rc.lastWide || !rc.rowsApart) {
      SimdRest<kTex, kBlend, kAtest, kZtest, kLinear>(rc, rest);
    } else if (!kept.n) {
      kept = rest;
    } else {
      SimdTailPair<kTex, kBlend, kAtest, kZtest, kLinear>(rc, kept, rest);
      kept.n = 0;
    }
  }
  if (kept.n) SimdRest<kTex, kBlend, kAtest, kZtest, kLinear>(rc, kept);
}

#pragma GCC pop_options

// A sprite's rows for SimdSprite: the covered pixels and the values RasterSprite computes.
struct SpriteRows {
  int x0, y0, x1, y1, r, g, b, a, z;
  float u0, fx0, dudx, t0, fy0, dvdy;
};

// What a sprite's groups read, gathered once a sprite: the state, the sprite's one colour (in the
// planes of four pixels) and depth, and the texture coordinate u of each column. Every row starts
// u from the same value and steps it pixel by pixel (as RasterSprite does), so a column's u is
// the same in every row: the chain of additions runs once a sprite, not once a row, and on past
// the last column to the end of its group of eight, as a row's lanes past its end step it.
struct SpriteConsts {
  SpanConsts c;
  bool alphaBlend;
  int lastWide;  // see Lanes
  __m128i RG, BA, z;
  alignas(32) float u[1024];  // a sprite's columns lie inside the scissor, at most 1024 wide
  SpriteConsts(const SpriteRows& sp, bool tex, bool ztest)
      : c(0, ztest), alphaBlend(c.bsrc == 2 && c.bdst == 3 && c.bop == BOP_ADD), lastWide(S.sx1 - 4),
        RG(_mm_setr_epi16(int16_t(sp.r), int16_t(sp.r), int16_t(sp.r), int16_t(sp.r), int16_t(sp.g), int16_t(sp.g),
                          int16_t(sp.g), int16_t(sp.g))),
        BA(_mm_setr_epi16(int16_t(sp.b), int16_t(sp.b), int16_t(sp.b), int16_t(sp.b), int16_t(sp.a), int16_t(sp.a),
                          int16_t(sp.a), int16_t(sp.a))),
        z(_mm_set1_epi32(sp.z)) {
    if (!tex) return;
    float tu = sp.u0 + (float(sp.x0) + 0.5f - sp.fx0) * sp.dudx;
    for (int i = 0, n = (sp.x1 - sp.x0 + 8) & ~7; i < n; ++i, tu += sp.dudx) u[i] = tu;
  }
};

// Row y of a sprite in the states of SpriteRow from column x on, four pixels at a time; sv: the
// row's texture coordinate v.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SpriteRowFrom(const SpriteRows& sp, const SpriteConsts& sc, int y, int x, float sv) {
  const SpanConsts& c = sc.c;
  const __m128 SV = _mm_set1_ps(sv);
  const __m128i z = sc.z, lane = _mm_setr_epi32(0, 1, 2, 3);
  uint8_t* const fp = S.fb + size_t(y) * c.fbRowBytes;
  uint16_t* const zp = reinterpret_cast<uint16_t*>(S.zb) + size_t(y) * S.zbStride;
  for (; x <= sp.x1; x += 4) {
    const int n = std::min(4, sp.x1 - x + 1), m = Lanes(x, sc.lastWide, n);
    __m128i ok = _mm_cmpgt_epi32(_mm_set1_epi32(n), lane), stored = _mm_setzero_si128();
    if (kZtest) {
      stored = Load4x16(zp + x, m);
      // Else Write4 tests depth after the stencil test (failing pixels run an operation).
      if (c.zFirst) {
        ok = _mm_and_si128(ok, Compare4(c.zfunc, z, stored));
        if (!_mm_movemask_epi8(ok)) continue;
      }
    }
    __m128i RG = sc.RG, BA = sc.BA;
    if (kAtest && kTex && c.aFirst && !_mm_movemask_epi8(AlphaTest4(c, BA, ok))) continue;
    const __m128 SU = kTex ? _mm_load_ps(sc.u + (x - sp.x0)) : _mm_setzero_ps();
    Shade4<kTex, kBlend, kAtest, kZtest, kLinear>(c, sc.alphaBlend, fp, zp, x, y, n, m, ok, z, stored, RG, BA, SU, SV);
  }
}

// Row y of a sprite, counted, and its texture coordinate v by RasterSprite's operations.
inline float SpriteRowStart(const SpriteRows& sp, int y) {
  t_fragments += uint64_t(sp.x1 - sp.x0 + 1);
  return sp.t0 + (float(y) + 0.5f - sp.fy0) * sp.dvdy;
}

// A sprite in the states of SpriteRow, four pixels at a time: the sprite's one colour and depth,
// and the texture coordinate stepped pixel by pixel as the reference steps it.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdSpriteRowsOf(const SpriteRows& sp, const SpriteConsts& sc) {
  for (int y = std::max(sp.y0, t_rowLo), ye = std::min(sp.y1, t_rowHi); y <= ye; ++y)
    SpriteRowFrom<kTex, kBlend, kAtest, kZtest, kLinear>(sp, sc, y, sp.x0, SpriteRowStart(sp, y));
}

template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdSpriteRows(const SpriteRows& sp) {
  SimdSpriteRowsOf<kTex, kBlend, kAtest, kZtest, kLinear>(sp, SpriteConsts(sp, kTex, kZtest));
}

#pragma GCC push_options
#pragma GCC target("avx2")

// The texels of a sprite's groups of eight, looked up once: a column's texel columns and
// horizontal weight are the same in every row (its u is, see SpriteConsts), and a row's texel rows
// and vertical weight the same in every column, each found by the reference's own operations. A
// row reads its texel rows in the texture itself (a plain 32-bit one) or from a copy of the
// columns the sprite reads, expanded as the reference's fetch expands them once for the rows that
// read it. A group's texels of one texel row are then one load and one permute where its columns
// lie within eight texels, else one gather.
struct SpriteTexels {
  static constexpr int kColumns = 1024;  // as SpriteConsts::u
  static constexpr int kSlack = 8;       // texels a copied row holds past its last, for the loads
  // False when a column's u is not a number, or when copying the rows would cost more than the
  // texels the sprite reads: its groups then sample as the triangles' do.
  bool usable = false;
  bool inPlace = false;  // rows read in the texture
  int colLo = 0, span = 0;  // the texel columns read: colLo to colLo + span - 1
  // For each column: its horizontal weight and its two texel columns, less colLo, and less the
  // start of its group's window where the group has one (win*[group] >= 0; -1: gathered).
  alignas(32) int32_t fu[kColumns], ia[kColumns], ib[kColumns];
  int16_t winA[kColumns / 8], winB[kColumns / 8];
  // The copied rows: which texel row each holds (-1: none yet).
  int rowOf[2] = {-1, -1};
  alignas(32) uint32_t rows[2][512 + kSlack];

  // A group's window: the eight texel columns from the smallest of its columns (moved left where
  // a row read in place would end before them), when all of them lie in it.
  static int16_t Window(int32_t* col, int limit) {
    int lo = col[0], hi = col[0];
    for (int k = 1; k < 8; ++k) lo = std::min(lo, int(col[k])), hi = std::max(hi, int(col[k]));
    const int start = std::min(lo, limit - 8);
    if (start < 0 || hi - start > 7) return -1;
    for (int k = 0; k < 8; ++k) col[k] -= start;
    return int16_t(start);
  }

  SpriteTexels(const SpriteRows& sp, const SpriteConsts& sc, bool tex, bool linear) {
    if (!tex) return;
    const Tex& t = sc.c.t;
    const int n = (sp.x1 - sp.x0 + 8) & ~7;
    int lo = INT_MAX, hi = INT_MIN;
    for (int i = 0; i < n; ++i) {
      const float u = sc.u[i];
      if (u != u) return;
      if (linear) {
        const float s = ClampCoord(u) - 0.5f;
        const int i0 = FastFloor(s);
        fu[i] = int32_t(uint32_t((s - float(i0)) * 256.f));
        ia[i] = WrapU(t, i0);
        ib[i] = WrapU(t, i0 + 1);
      } else {
        ia[i] = ib[i] = WrapU(t, FastFloor(ClampCoord(u)));
      }
      lo = std::min(lo, int(std::min(ia[i], ib[i])));
      hi = std::max(hi, int(std::max(ia[i], ib[i])));
    }
    colLo = lo;
    span = hi - lo + 1;
    inPlace = t.fmt == PSM_8888 && !t.swizzled;
    if (!inPlace && span > 2 * n + 64) return;
    const int limit = inPlace ? t.w - colLo : span + kSlack;
    for (int i = 0; i < n; ++i) ia[i] -= colLo, ib[i] -= colLo;
    for (int g = 0; g < n / 8; ++g) {
      winA[g] = Window(ia + 8 * g, limit);
      winB[g] = linear ? Window(ib + 8 * g, limit) : winA[g];
    }
    usable = true;
  }

  // Texel row j's columns colLo on, as 32-bit texels.
  const uint32_t* Row(const Tex& t, int j, int keep) {
    if (inPlace) return reinterpret_cast<const uint32_t*>(t.base + size_t(j) * t.rowBytes) + colLo;
    for (int k = 0; k < 2; ++k)
      if (rowOf[k] == j) return rows[k];
    const int k = rowOf[0] == keep ? 1 : 0;
    uint32_t* out = rows[k];
    rowOf[k] = j;
    int i = 0;
    if (t.fmt <= PSM_4444 && !t.swizzled) {
      const uint8_t* src = t.base + size_t(j) * t.rowBytes + size_t(colLo) * 2;
      for (; i + 8 <= span; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 2 * i));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i), Texels16x4(t.fmt, _mm_unpacklo_epi16(v, _mm_setzero_si128())));
        _mm_store_si128(reinterpret_cast<__m128i*>(out + i + 4),
                        Texels16x4(t.fmt, _mm_unpackhi_epi16(v, _mm_setzero_si128())));
      }
    }
    for (; i < span; ++i) out[i] = Fetch(t, colLo + i, j);
    std::fill(out + span, out + span + kSlack, 0u);
    return out;
  }

  // The texel rows ja, jb of a row at texture coordinate v (a number), and its vertical weight.
  template <bool kLinear>
  [[gnu::always_inline]] static void RowAt(const Tex& t, float v, int& ja, int& jb, __m256i& FV) {
    if (!kLinear) {
      ja = jb = WrapV(t, FastFloor(ClampCoord(v)));
      return;
    }
    const float tt = ClampCoord(v) - 0.5f;
    const int j0 = FastFloor(tt);
    FV = _mm256_set1_epi32(int32_t(uint32_t((tt - float(j0)) * 256.f)));
    ja = WrapV(t, j0);
    jb = WrapV(t, j0 + 1);
  }

  // For a sprite sampling its own colour rows: true when the texels row y reads (texel rows ja and
  // jb) lie apart from the pixels it writes, modulo the VRAM size as the mirrors share memory (see
  // ReadsOwnWrites). Its groups then read what the reference reads, from rows copied before it.
  bool RowApart(const SpanConsts& c, const SpriteRows& sp, int y, int ja, int jb) const {
    const uint32_t mask = plat::kVramSize - 1, tb = uint32_t(c.t.bpp / 8);
    const uint32_t wLo = c.selfDelta + uint32_t(y) * c.fbRowBytes + uint32_t(sp.x0) * c.pixelBytes;
    const uint32_t wLen = uint32_t(sp.x1 - sp.x0 + 1) * c.pixelBytes, rLen = uint32_t(span) * tb;
    auto meets = [&](int j) {
      const uint32_t rLo = uint32_t(j) * uint32_t(c.t.rowBytes) + uint32_t(colLo) * tb;
      return ((wLo - rLo) & mask) < rLen || ((rLo - wLo) & mask) < wLen;
    };
    return !meets(ja) && !meets(jb);
  }

  // The copied rows, when the pixels written may have changed their texels.
  void Forget() { rowOf[0] = rowOf[1] = -1; }

  // Sample8 on the group of the eight columns from column k (a multiple of eight) of a row whose
  // texel rows and weight RowsAt gave.
  template <bool kLinear>
  [[gnu::always_inline]] void Sample8(int k, const uint32_t* ra, const uint32_t* rb, __m256i FV, __m256i& TRG,
                                      __m256i& TBA) const {
    const int g = k >> 3;
    auto fetch = [&](const uint32_t* row, const int32_t* col, int win) __attribute__((always_inline)) {
      const __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(col + k));
      if (win < 0) return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), c, 4);
      return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + win)), c);
    };
    if (!kLinear) return Planes8(fetch(ra, ia, winA[g]), TRG, TBA);
    const __m256i t00 = fetch(ra, ia, winA[g]), t10 = fetch(ra, ib, winB[g]);
    const __m256i t01 = fetch(rb, ia, winA[g]), t11 = fetch(rb, ib, winB[g]);
    // The weights as Sample4 makes them (fu fv in a multiply-add of 16-bit pairs, exact even for
    // two weights of 256), then each texel row's two as a pair of 16-bit lanes.
    const __m256i FU = _mm256_load_si256(reinterpret_cast<const __m256i*>(fu + k));
    const __m256i w11 = _mm256_srli_epi32(_mm256_madd_epi16(FU, FV), 8);
    const __m256i w10 = _mm256_sub_epi32(FU, w11), w01 = _mm256_sub_epi32(FV, w11);
    const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), FU), FV), w11);
    const __m256i top = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
    const __m256i bottom = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
    // A texel row's two texels' bytes interleaved: each channel of a pixel as a pair, weighed in
    // one multiply-add of pairs; pixels k and k + 4 in one register.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i T01 = _mm256_unpacklo_epi8(t00, t10), T23 = _mm256_unpackhi_epi8(t00, t10);
    const __m256i B01 = _mm256_unpacklo_epi8(t01, t11), B23 = _mm256_unpackhi_epi8(t01, t11);
#define DPX_GE_PIXEL(T, B, unpack, p)                                                             \
  _mm256_add_epi32(_mm256_madd_epi16(unpack(T, zero), _mm256_shuffle_epi32(top, (p) * 0x55)),    \
                   _mm256_madd_epi16(unpack(B, zero), _mm256_shuffle_epi32(bottom, (p) * 0x55)))
    const __m256i lo = _mm256_srli_epi16(_mm256_packus_epi32(DPX_GE_PIXEL(T01, B01, _mm256_unpacklo_epi8, 0),
                                                             DPX_GE_PIXEL(T01, B01, _mm256_unpackhi_epi8, 1)),
                                         8);
    const __m256i hi = _mm256_srli_epi16(_mm256_packus_epi32(DPX_GE_PIXEL(T23, B23, _mm256_unpacklo_epi8, 2),
                                                             DPX_GE_PIXEL(T23, B23, _mm256_unpackhi_epi8, 3)),
                                         8);
#undef DPX_GE_PIXEL
    const __m256i a = _mm256_unpacklo_epi16(lo, hi), b = _mm256_unpackhi_epi16(lo, hi);
    TRG = _mm256_unpacklo_epi16(a, b);
    TBA = _mm256_unpackhi_epi16(a, b);
  }
};

// A sprite in the states of WideFits, eight pixels at a time while five or more are left (any
// number in a row whose texels SpriteTexels gives; a group past the row's end read and written
// whole while x <= sx1 - 8, as in SimdRowWide), the rest of the row four at a time: the stages of SimdRowWide on the sprite's one colour and depth
// and its columns' u.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>
[[gnu::always_inline]] inline void SimdSpriteRowsWide(const SpriteRows& sp) {
  const SpriteConsts sc(sp, kTex, kZtest);
  const SpanConsts& c = sc.c;
  // A sprite sampling its own colour rows takes groups of eight only in its rows that read apart
  // from where they write; its other rows go four at a time, each group checked (see Shade4).
  const bool selfRows = kTex && c.selfSampled && c.t.fmt <= PSM_8888 && !c.t.swizzled;
  if (!WideFits(c, kTex) && !selfRows) return SimdSpriteRowsOf<kTex, kBlend, kAtest, kZtest, kLinear>(sp, sc);
  const __m256i RG0 = _mm256_broadcastsi128_si256(sc.RG), BA0 = _mm256_broadcastsi128_si256(sc.BA);
  const __m256i z = _mm256_broadcastsi128_si256(sc.z), lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const int lastWide = S.sx1 - 8;
  SpriteTexels st(sp, sc, kTex, kLinear);
  for (int y = std::max(sp.y0, t_rowLo), ye = std::min(sp.y1, t_rowHi); y <= ye; ++y) {
    const float sv = SpriteRowStart(sp, y);
    const __m256 SV = _mm256_set1_ps(sv);
    const uint32_t *ra = nullptr, *rb = nullptr;
    __m256i FV = _mm256_setzero_si256();
    bool rowTexels = kTex && st.usable && sv == sv;
    if (rowTexels) {
      int ja, jb;
      SpriteTexels::RowAt<kLinear>(c.t, sv, ja, jb, FV);
      if (selfRows) {
        st.Forget();
        rowTexels = st.RowApart(c, sp, y, ja, jb);
      }
      if (rowTexels) {
        ra = st.Row(c.t, ja, jb);
        rb = st.Row(c.t, jb, ja);
      }
    }
    if (selfRows && !rowTexels) {
      SpriteRowFrom<kTex, kBlend, kAtest, kZtest, kLinear>(sp, sc, y, sp.x0, sv);
      continue;
    }
    uint8_t* const fp = S.fb + size_t(y) * c.fbRowBytes;
    uint16_t* const zp = reinterpret_cast<uint16_t*>(S.zb) + size_t(y) * S.zbStride;
    int x = sp.x0;
    // Groups whose texels the row's tables give cost less than four-pixel ones even when cut.
    const int minLeft = rowTexels ? 0 : 4;
    for (; sp.x1 - x >= minLeft && x <= lastWide; x += 8) {
      __m256i ok = _mm256_cmpgt_epi32(_mm256_set1_epi32(sp.x1 - x + 1), lane), stored = _mm256_setzero_si256();
      if (kZtest) {
        stored = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(zp + x)));
        // Else Write8 tests depth after the stencil test (failing pixels run an operation).
        if (c.zFirst) {
          ok = _mm256_and_si256(ok, Compare8(c.zfunc, z, stored));
          if (!_mm256_movemask_epi8(ok)) continue;
        }
      }
      __m256i RG = RG0, BA = BA0;
      if (kAtest && kTex && c.aFirst && !_mm256_movemask_epi8(AlphaTest8(c, BA, ok))) continue;
      if (kTex && rowTexels) {
        __m256i TRG, TBA;
        st.Sample8<kLinear>(x - sp.x0, ra, rb, FV, TRG, TBA);
        ModulateBy8(c, TRG, TBA, RG, BA);
      } else if (kTex) {
        Modulate8<kLinear>(c, _mm256_load_ps(sc.u + (x - sp.x0)), SV, ok, RG, BA);
      }
      if (c.ctest) ok = ColorTest8(c, RG, BA, ok);
      if (kAtest) ok = AlphaTest8(c, BA, ok);
      Write8<kBlend, kZtest, false>(c, sc.alphaBlend, Group8{fp, zp, x, y}, ok, z, stored, RG, BA);
    }
    SpriteRowFrom<kTex, kBlend, kAtest, kZtest, kLinear>(sp, sc, y, x, sv);
  }
}

#pragma GCC pop_options

// The lane routines are compiled twice: for SSE2, and for processors with AVX2, whose encoding
// of the same operations (three operands, memory operands of any alignment) saves copies and
// loads. Fused multiply-adds stay off, so every result is the same. The AVX2 ones are used where
// the processor has them (see SetWideLanes).
#define DPX_GE_LANES_TWICE(Name, Body, WideBody, Arg)                                                \
  template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>                          \
  void Name(Arg a) {                                                                                  \
    Body<kTex, kBlend, kAtest, kZtest, kLinear>(a);                                                   \
  }                                                                                                   \
  template <bool kTex, bool kBlend, bool kAtest, bool kZtest, bool kLinear>                          \
  __attribute__((target("avx2"))) void Name##Avx2(Arg a) {                                            \
    WideBody<kTex, kBlend, kAtest, kZtest, kLinear>(a);                                               \
  }
DPX_GE_LANES_TWICE(SimdSprite, SimdSpriteRows, SimdSpriteRowsWide, const SpriteRows&)

using SpriteRowsFn = void (*)(const SpriteRows&);

template <bool kAvx2, int... I>
constexpr std::array<SpriteRowsFn, sizeof...(I)> SimdSprites(std::integer_sequence<int, I...>) {
  if constexpr (kAvx2)
    return {SimdSpriteAvx2<(I & 16) != 0, (I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
  else
    return {SimdSprite<(I & 16) != 0, (I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
}

// The key of the lane routines: texture, blend, alpha test, depth test, linear filtering.
inline int LaneKey() {
  const bool linear = S.tex && (g_minify ? S.t.minLinear : S.t.magLinear);
  return (S.tex ? 16 : 0) | (S.blend ? 8 : 0) | (S.atest ? 4 : 0) | (S.ztest ? 2 : 0) | (linear ? 1 : 0);
}

// True when the draw state is one the lane routines draw: a modulated texture or none, no fog,
// buffers that do not share memory.
bool LanesFit() {
  if (S.aliased || S.clear || S.fog || (S.selfSampled && S.t.swizzled)) return false;
  return !S.tex || S.tfunc == TFX_MODULATE;
}

SpriteRowsFn PickSimdSprite() {
  if (!LanesFit()) return nullptr;
  static constexpr auto kTable = SimdSprites<false>(std::make_integer_sequence<int, 32>());
  static constexpr auto kTableAvx2 = SimdSprites<true>(std::make_integer_sequence<int, 32>());
  return (g_avx2Lanes ? kTableAvx2 : kTable)[LaneKey()];
}

DPX_GE_LANES_TWICE(SimdTriangle, SimdTriangleRows, SimdTriangleRowsWide, const TriSetup&)
#undef DPX_GE_LANES_TWICE

using TriFn = void (*)(const TriSetup&);

template <bool kAvx2, int... I>
constexpr std::array<TriFn, sizeof...(I)> SimdTriangles(std::integer_sequence<int, I...>) {
  if constexpr (kAvx2)
    return {SimdTriangleAvx2<(I & 16) != 0, (I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
  else
    return {SimdTriangle<(I & 16) != 0, (I & 8) != 0, (I & 4) != 0, (I & 2) != 0, (I & 1) != 0>...};
}

TriFn PickSimdTriangle() {
  if (!LanesFit()) return nullptr;
  static constexpr auto kTable = SimdTriangles<false>(std::make_integer_sequence<int, 32>());
  static constexpr auto kTableAvx2 = SimdTriangles<true>(std::make_integer_sequence<int, 32>());
  return (g_avx2Lanes ? kTableAvx2 : kTable)[LaneKey()];
}

void FastTriangle(const TriSetup& T);


std::vector<TriSetup> g_setups;
// Per set-up: 0 not made, 1 being made, 2 made, 3 covers nothing.
std::unique_ptr<std::atomic<uint8_t>[]> g_setupState;
uint32_t g_setupCapacity = 0;

void PrepareSetups(uint32_t count) {
  if (g_setups.size() < count) g_setups.resize(count);
  if (g_setupCapacity < count) {
    g_setupCapacity = std::max(count, 2 * g_setupCapacity);
    g_setupState.reset(new std::atomic<uint8_t>[g_setupCapacity]);
  }
  for (uint32_t i = 0; i < count; ++i) g_setupState[i].store(0, std::memory_order_relaxed);
}

void PrefetchSetup(uint32_t setup) { PrefetchLines(g_setups[setup]); }

// A recorded triangle in the current band: the first thread to reach it makes its set-up for
// all the bands; one that finds it being made makes its own (the same) rather than wait.
void DrawRecordedTriangle(const Prim& p) {
  std::atomic<uint8_t>& state = g_setupState[p.setup];
  TriSetup& shared = g_setups[p.setup];
  uint8_t seen = state.load(std::memory_order_acquire);
  // (A locked exchange would also wait for the stores of the pixels before it.)
  if (seen == 0 && (g_bandsAlone || state.compare_exchange_strong(seen, 1, std::memory_order_acq_rel))) {
    const bool covers = SetupTriangle(p.v[0], p.v[1], p.v[2], shared);
    shared.minify = g_minify;
    state.store(covers ? 2 : 3, std::memory_order_release);
    if (covers) FastTriangle(shared);
    return;
  }
  if (seen == 2) {
    g_minify = shared.minify;
    return FastTriangle(shared);
  }
  if (seen == 3) return;
  TriSetup T;
  if (SetupTriangle(p.v[0], p.v[1], p.v[2], T)) FastTriangle(T);
}

void FastTriangle(const TriSetup& T) {
  if (const TriFn simd = PickSimdTriangle()) return simd(T);
  const SpanFn fast = PickFastSpan();
  const int ys = std::max(T.y0, t_rowLo);
  RowWalk walk(T, ys);
  for (int y = ys, ye = std::min(T.y1, t_rowHi); y <= ye; ++y) {
    int xl, xr;
    if (!walk.Span(xl, xr)) continue;
    float val[kTriN];
    RowStart(T, xl, y, val);
    DrawRow(T, fast, y, xl, xr, val);
  }
}

// One row of a sprite in the states of FastSpan: the fragment's steps in its order, with the
// sprite's one colour and depth and the texture coordinate stepped as the reference steps it.
template <bool kTex, bool kBlend, bool kAtest, bool kZtest>
void SpriteRow(int y, int x0, int x1, int r0, int g0, int b0, int a0, int z, float tu, float dudx, float tv) {
  const SpanConsts c(y, kZtest);
  const bool alphaBlend = c.bsrc == 2 && c.bdst == 3 && c.bop == BOP_ADD;
  for (int x = x0; x <= x1; ++x, tu += dudx) {
    int r = r0, g = g0, b = b0, a = a0;
    if (kTex) {
      const uint32_t tc = Sample(c.t, c.minify, tu, tv);
      r = Mul8(r, tc & 255);
      g = Mul8(g, (tc >> 8) & 255);
      b = Mul8(b, (tc >> 16) & 255);
      if (c.talpha) a = Mul8(a, int(tc >> 24));
      if (c.tdouble) {
        r = std::min(255, r * 2);
        g = std::min(255, g * 2);
        b = std::min(255, b * 2);
      }
    }
    if (kAtest && !Compare(c.afunc, a & c.amask, c.aref)) continue;
    if (kZtest) {
      if (!Compare(c.zfunc, z, c.zp[x])) continue;
      if (c.zwrite) c.zp[x] = uint16_t(z);
    }
    const uint32_t dst = c.fp[x];
    if (kBlend) {
      if (alphaBlend) BlendSourceAlpha(r, g, b, a, dst);
      else BlendColor(r, g, b, a, dst, int(dst >> 24), c.bsrc, c.bdst, c.bop, c.fixa, c.fixb);
    }
    c.fp[x] = (dst & 0xFF000000u) | uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
  }
}

using SpriteFn = void (*)(int, int, int, int, int, int, int, int, float, float, float);

SpriteFn PickSpriteRow() {
  if (!PickFastSpan()) return nullptr;
  static const SpriteFn kTable[16] = {
      SpriteRow<false, false, false, false>, SpriteRow<false, false, false, true>, SpriteRow<false, false, true, false>,
      SpriteRow<false, false, true, true>,   SpriteRow<false, true, false, false>, SpriteRow<false, true, false, true>,
      SpriteRow<false, true, true, false>,   SpriteRow<false, true, true, true>,   SpriteRow<true, false, false, false>,
      SpriteRow<true, false, false, true>,   SpriteRow<true, false, true, false>,  SpriteRow<true, false, true, true>,
      SpriteRow<true, true, false, false>,   SpriteRow<true, true, false, true>,   SpriteRow<true, true, true, false>,
      SpriteRow<true, true, true, true>};
  return kTable[(S.tex ? 8 : 0) | (S.blend ? 4 : 0) | (S.atest ? 2 : 0) | (S.ztest ? 1 : 0)];
}

}  // namespace

void RasterTriangle(const RVert& v0, const RVert& v1, const RVert& v2) {
  if (Recording()) {
    const RVert v[3] = {v0, v1, v2};
    return Record(PrimKind::Triangle, v, 3);
  }
  TriSetup T;
  if (!SetupTriangle(v0, v1, v2, T)) return;
  if (g_path == RasterPath::Fast) {
    DirectRows(T.y0, T.y1);
    return FastTriangle(T);
  }
  const double* A = T.A;
  const double* B = T.B;
  const double* C = T.C;
  const int* bias = T.bias;
  const int x0 = T.x0, x1 = T.x1;
  constexpr int N = kTriN;
  const SpanFn fast = PickFastSpan();
  for (int y = T.y0; y <= T.y1; ++y) {
    const double py = double(y) * 16 + 8;
    int xl = x0, xr = x1;
    for (int i = 0; i < 3; ++i) {
      double K = B[i] * py + C[i] + bias[i];
      if (A[i] == 0) {
        if (K < 0) {
          xl = 1;
          xr = 0;
        }
        continue;
      }
      // Solve A (16 x + 8) + K >= 0 for x.
      double q = -(K + 8 * A[i]) / (16 * A[i]);
      q = std::min(std::max(q, -1e6), 1e6);
      int qi = int(q);
      if (A[i] > 0) {
        int xm = qi + (q > qi ? 1 : 0);  // ceil
        while (A[i] * (16.0 * (xm - 1) + 8) + K >= 0) --xm;
        while (A[i] * (16.0 * xm + 8) + K < 0) ++xm;
        xl = std::max(xl, xm);
      } else {
        int xm = qi - (q < qi ? 1 : 0);  // floor
        while (A[i] * (16.0 * (xm + 1) + 8) + K >= 0) ++xm;
        while (A[i] * (16.0 * xm + 8) + K < 0) --xm;
        xr = std::min(xr, xm);
      }
    }
    if (xl > xr) continue;
    float val[N];
    RowStart(T, xl, y, val);
    DrawRow(T, fast, y, xl, xr, val);
  }
}

void RasterSprite(const RVert& v0, const RVert& v1) {
  if (Recording()) {
    const RVert v[2] = {v0, v1};
    return Record(PrimKind::Sprite, v, 2);
  }
  int X0 = Snap16(v0.x), X1 = Snap16(v1.x), Y0 = Snap16(v0.y), Y1 = Snap16(v1.y);
  if (X0 == X1 || Y0 == Y1 || X0 == INT_MIN || X1 == INT_MIN || Y0 == INT_MIN || Y1 == INT_MIN) return;  // NaN: nowhere
  // Texture coordinates per corner (divided by q for transformed sprites).
  float u0 = v0.a[A_U] / v0.a[A_Q], t0 = v0.a[A_V] / v0.a[A_Q];
  float u1 = v1.a[A_U] / v1.a[A_Q], t1 = v1.a[A_V] / v1.a[A_Q];
  int xa = std::min(X0, X1), xb = std::max(X0, X1), ya = std::min(Y0, Y1), yb = std::max(Y0, Y1);
  int px0 = std::max(S.sx0, CeilDiv16(xa - 8)), px1 = std::min(S.sx1 - 1, CeilDiv16(xb - 8) - 1);
  int py0 = std::max(S.sy0, CeilDiv16(ya - 8)), py1 = std::min(S.sy1 - 1, CeilDiv16(yb - 8) - 1);
  if (px0 > px1 || py0 > py1) return;
  DirectRows(py0, py1);
  const float fx0 = X0 / 16.f, fy0 = Y0 / 16.f;
  const float dudx = (u1 - u0) / ((X1 - X0) / 16.f), dvdy = (t1 - t0) / ((Y1 - Y0) / 16.f);
  g_minify = std::fabs(dudx * dvdy) > 1.f;
  const float w = 1.f / v1.iw;
  const int r = ColorOf(v1.a[A_R] * w), g = ColorOf(v1.a[A_G] * w), b = ColorOf(v1.a[A_B] * w),
            a = ColorOf(v1.a[A_A] * w), z = DepthOf(v1.z);
  const float fog = v1.a[A_FOG] * w;
  if (g_path == RasterPath::Fast && FillRect(px0, py0, px1, py1, r, g, b, a, z)) return;
  if (g_path == RasterPath::Fast) {
      if (const SpriteRowsFn simd = PickSimdSprite())
      return simd(SpriteRows{px0, py0, px1, py1, r, g, b, a, z, u0, fx0, dudx, t0, fy0, dvdy});
  }
  const SpriteFn fast = g_path == RasterPath::Fast ? PickSpriteRow() : nullptr;
  for (int y = std::max(py0, t_rowLo), ye = std::min(py1, t_rowHi); y <= ye; ++y) {
    t_fragments += uint64_t(px1 - px0 + 1);
    float tv = t0 + (float(y) + 0.5f - fy0) * dvdy;
    float tu = u0 + (float(px0) + 0.5f - fx0) * dudx;
    if (fast) {
      fast(y, px0, px1, r, g, b, a, z, tu, dudx, tv);
      continue;
    }
    for (int x = px0; x <= px1; ++x, tu += dudx) Fragment(x, y, r, g, b, a, z, tu, tv, fog);
  }
}

namespace {
void RasterPointAt(int x, int y, const RVert& p) {
  if (x < S.sx0 || x >= S.sx1 || y < S.sy0 || y >= S.sy1 || !RowMine(y)) return;
  float w = 1.f / p.iw, iq = 1.f / p.a[A_Q];
  Fragment(x, y, ColorOf(p.a[A_R] * w), ColorOf(p.a[A_G] * w), ColorOf(p.a[A_B] * w), ColorOf(p.a[A_A] * w),
           DepthOf(p.z), p.a[A_U] * iq, p.a[A_V] * iq, p.a[A_FOG] * w);
}
}  // namespace

void RasterLine(const RVert& v0, const RVert& v1) {
  if (Recording()) {
    const RVert v[2] = {v0, v1};
    return Record(PrimKind::Line, v, 2);
  }
  DirectRows(S.sy0, S.sy1 - 1);
  float dx = v1.x - v0.x, dy = v1.y - v0.y;
  int steps = int(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
  steps = std::min(steps, 8192);
  g_minify = false;
  for (int i = 0; i < steps; ++i) {
    float t = float(i) / float(steps);
    RVert p;
    p.x = v0.x + dx * t;
    p.y = v0.y + dy * t;
    p.z = v0.z + (v1.z - v0.z) * t;
    p.iw = v0.iw + (v1.iw - v0.iw) * t;
    for (int k = 0; k < A_COUNT; ++k) p.a[k] = v0.a[k] + (v1.a[k] - v0.a[k]) * t;
    RasterPointAt(FastFloor(p.x), FastFloor(p.y), p);
  }
}

void RasterPoint(const RVert& v0) {
  if (Recording()) return Record(PrimKind::Point, &v0, 1);
  DirectRows(S.sy0, S.sy1 - 1);
  g_minify = false;
  RasterPointAt(FastFloor(v0.x), FastFloor(v0.y), v0);
}

}  // namespace ge
