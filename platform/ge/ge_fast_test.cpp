// test-labels: ge
// The fast path against the reference path: random scenes drawn by both into the same starting
// VRAM must leave every byte (colour, depth and stencil) the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"
#include "platform/ge/ge_test_scene.h"
#include "platform/gum/gum.h"

using namespace getest;

namespace {

struct Vtx {  // texture, colour and position as floats
  float u, v;
  uint32_t color;
  float x, y, z;
};
constexpr uint32_t kVtx = GU_TEXTURE_32BITF | GU_COLOR_8888 | GU_VERTEX_32BITF;

class RandomScene {
 public:
  // common: the states games draw with most (modulated textures, no fog), which the fast path
  // draws four pixels at a time, into a 32-bit target or (target16) a 16-bit one. large:
  // transformed draws of hundreds of triangles, some indexed, some about the near plane, and draws
  // of hundreds of sprites, whose vertices the workers transform and assemble in chunks.
  explicit RandomScene(uint32_t seed, bool common = false, bool target16 = false, bool large = false)
      : rng_(seed), common_(common), target16_(target16), large_(large) {}

  // Writes the whole scene into the list at kListAddr (finished, not sent).
  void Build(Scene& s) {
    ge::Reset();
    ge::SetReportHook(CollectReport);
    sceGuInit();
    s.dataCursor = kDataAddr;
    s.Start();
    psm_ = target16_ ? Pick({GU_PSM_5650, GU_PSM_5551, GU_PSM_4444})
                    : common_ ? GU_PSM_8888
                              : Pick({GU_PSM_8888, GU_PSM_8888, GU_PSM_5650, GU_PSM_5551, GU_PSM_4444});
    Scene::Screen(psm_);
    Scene::Perspective(1.f, 1000.f);
    MakeTextures(s);
    const int draws = 12 + int(rng_() % 12);
    for (int i = 0; i < draws; ++i) {
      RandomState(s);
      RandomDraw(s);
    }
    sceGuFinish();
  }

 private:
  std::mt19937 rng_;
  bool common_, target16_, large_;
  int psm_ = GU_PSM_8888;
  // Draws that sample the frame buffer's own rows take texture coordinates that are their screen
  // position moved by (du_, dv_), so that pixels read their neighbours' bytes.
  bool selfUv_ = false;
  float du_ = 0, dv_ = 0;
  uint32_t tex32_ = 0, tex16_ = 0, tex8_ = 0, tex4_ = 0, clut_ = 0;

  int Range(int lo, int hi) { return lo + int(rng_() % uint32_t(hi - lo + 1)); }
  float Real(float lo, float hi) { return lo + (hi - lo) * float(rng_() & 0xFFFFFF) / float(0x1000000); }
  bool Chance(int percent) { return int(rng_() % 100) < percent; }
  int Pick(std::initializer_list<int> v) { return *(v.begin() + rng_() % v.size()); }

  void MakeTextures(Scene& s) {
    auto fill = [&](uint32_t bytes) {
      uint8_t* p = s.Alloc<uint8_t>(bytes);
      for (uint32_t i = 0; i < bytes; ++i) p[i] = uint8_t(rng_());
      return plat::Addr(p);
    };
    tex32_ = fill(64 * 64 * 4);
    tex16_ = fill(64 * 64 * 2);
    tex8_ = fill(64 * 64);
    tex4_ = fill(64 * 64 / 2);
    clut_ = fill(1024);
  }

  void RandomState(Scene& s) {
    (void)s;
    auto toggle = [&](int state, int percent) { Chance(percent) ? sceGuEnable(state) : sceGuDisable(state); };
    toggle(GU_DEPTH_TEST, 60);
    sceGuDepthFunc(Range(0, 7));
    sceGuDepthMask(Chance(25));
    toggle(GU_ALPHA_TEST, 20);
    sceGuAlphaFunc(Range(0, 7), Range(0, 255), Chance(70) ? 0xFF : Range(0, 255));
    toggle(GU_STENCIL_TEST, common_ ? 30 : 15);
    // Common scenes often keep the stencil of pixels that fail the depth test, as games do.
    sceGuStencilFunc(common_ && Chance(30) ? GU_ALWAYS : Range(0, 7), Range(0, 255), Chance(70) ? 0xFF : Range(0, 255));
    const int fail = Range(0, 5);
    sceGuStencilOp(fail, common_ && Chance(50) ? GU_KEEP : Range(0, 5), Range(0, 5));
    toggle(GU_COLOR_TEST, 10);
    sceGuColorFunc(Range(0, 3), rng_() & 0xFFFFFF, Chance(50) ? 0xFFFFFF : rng_() & 0xFFFFFF);
    toggle(GU_BLEND, 40);
    if (Chance(40))  // the blend of most sprites and effects
      sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    else
      sceGuBlendFunc(Chance(70) ? GU_ADD : Range(0, 5), Range(0, 10), Range(0, 10), rng_() & 0xFFFFFF,
                     rng_() & 0xFFFFFF);
    toggle(GU_DITHER, target16_ ? 50 : 30);
    int dm[16];
    for (int& d : dm) d = Range(-8, 7);
    sceGuSetDither(dm);
    toggle(GU_FOG, common_ ? 0 : 15);
    sceGuFog(Real(1.f, 50.f), Real(60.f, 400.f), rng_() & 0xFFFFFF);
    sceGuShadeModel(Chance(20) ? GU_FLAT : GU_SMOOTH);
    toggle(GU_CLIP_PLANES, 50);
    if (Chance(15)) {
      int x = Range(0, 300), y = Range(0, 200);
      sceGuScissor(x, y, Range(1, 480 - x), Range(1, 272 - y));
    } else {
      sceGuScissor(0, 0, 480, 272);
    }
    toggle(GU_TEXTURE_2D, 60);
    const int fmt = Pick({GU_PSM_8888, GU_PSM_5551, GU_PSM_4444, GU_PSM_5650, GU_PSM_T8, GU_PSM_T4});
    const bool swizzle = Chance(30);
    sceGuTexMode(fmt, 0, 0, swizzle);
    const int lw = Range(3, 6), lh = Range(3, 6);
    const uint32_t addr = fmt == GU_PSM_8888 ? tex32_ : fmt == GU_PSM_T8 ? tex8_ : fmt == GU_PSM_T4 ? tex4_ : tex16_;
    sceGuTexImage(0, 1 << lw, 1 << lh, 64, plat::Ptr(addr));
    selfUv_ = Chance(common_ ? 25 : 10);
    if (selfUv_) {  // the frame buffer itself, from a few texels in, mostly in the target's format
      const int self = Chance(70) ? psm_ : fmt;
      const uint32_t texel = self == GU_PSM_8888 ? 4 : self <= GU_PSM_4444 || self == GU_PSM_T16 ? 2 : 1;
      sceGuTexMode(self, 0, 0, swizzle && Chance(20));
      sceGuTexImage(0, 1 << Range(6, 9), 1 << Range(6, 9), 512,
                    plat::Ptr(plat::kVramBase + uint32_t(Range(0, 2)) * 512 * texel + uint32_t(Range(0, 8)) * texel));
      du_ = Chance(50) ? float(Range(-4, 4)) : Real(-4.f, 4.f);
      dv_ = Chance(50) ? float(Range(-2, 2)) : Real(-2.f, 2.f);
    }
    sceGuTexFunc(common_ ? GU_TFX_MODULATE : Range(0, 4), Range(0, 1), Chance(20));
    sceGuTexEnvColor(rng_() & 0xFFFFFF);
    sceGuTexFilter(Range(0, 1), Range(0, 1));
    sceGuTexWrap(Range(0, 1), Range(0, 1));
    sceGuClutMode(Pick({GU_PSM_8888, GU_PSM_5551, GU_PSM_4444, GU_PSM_5650}), Chance(80) ? 0 : Range(0, 4),
                  Chance(70) ? 0xFF : Range(0, 255), Chance(80) ? 0 : Range(0, 3));
    sceGuClutLoad(32, plat::Ptr(clut_));
  }

  Vtx ScreenVertex(float x, float y) {
    Vtx v{Real(-20.f, 90.f), Real(-20.f, 90.f), uint32_t(rng_()), x, y, float(Range(0, 65535))};
    if (selfUv_) v.u = x + du_, v.v = y + dv_;
    return v;
  }

  void RandomDraw(Scene& s) {
    const int kind = Range(0, 9);
    if (kind == 0) {  // a clear of some buffers, full screen or a rectangle of sprites
      sceGuClearColor(uint32_t(rng_()));
      sceGuClearDepth(Range(0, 65535));
      sceGuClearStencil(Range(0, 255));
      if (Chance(50)) {
        sceGuClear(Range(0, 7));
        return;
      }
      sceGuSendCommandi(ge::CMD_CLEAR, 1 | (Range(0, 7) << 8));
      Sprites(s, Range(1, 4));
      sceGuSendCommandi(ge::CMD_CLEAR, 0);
      return;
    }
    if (kind <= 3) return Sprites(s, large_ && Chance(30) ? Range(256, 400) : Range(1, 30));
    if (kind <= 5) {  // through-mode triangles: small, slivers, huge, off-screen
      const int n = Range(1, 20);
      Vtx* v = s.Alloc<Vtx>(size_t(n) * 3);
      for (int i = 0; i < n; ++i) {
        const int shape = Range(0, 3);
        float cx = Real(-100.f, 580.f), cy = Real(-100.f, 372.f);
        float span = shape == 0 ? Real(1.f, 40.f) : shape == 1 ? Real(100.f, 3000.f) : Real(5.f, 200.f);
        for (int k = 0; k < 3; ++k) v[i * 3 + k] = ScreenVertex(cx + Real(-span, span), cy + Real(-span, span));
        if (shape == 2) v[i * 3 + 2].x = v[i * 3].x + Real(-0.5f, 0.5f);  // a sliver
      }
      sceGuDrawArray(Pick({GU_TRIANGLES, GU_TRIANGLES, GU_TRIANGLE_STRIP, GU_TRIANGLE_FAN}), kVtx | GU_THROUGH, n * 3,
                     nullptr, v);
      return;
    }
    if (kind == 6) {  // lines and points
      const int n = Range(2, 20);
      Vtx* v = s.Alloc<Vtx>(size_t(n));
      for (int i = 0; i < n; ++i) v[i] = ScreenVertex(Real(-20.f, 500.f), Real(-20.f, 292.f));
      sceGuDrawArray(Pick({GU_LINES, GU_LINE_STRIP, GU_POINTS}), kVtx | GU_THROUGH, n, nullptr, v);
      return;
    }
    // Transformed triangles in a perspective view, some through the near and far planes.
    const int n = large_ ? Range(150, 700) : Range(1, 30);
    // Or all of them about the near plane: clipped, most give two triangles.
    const bool nearPlane = large_ && Chance(20);
    Vtx* v = s.Alloc<Vtx>(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
      float cz = nearPlane ? -Real(0.9f, 1.1f) : -Real(0.5f, 1200.f), cx = Real(-1.f, 1.f) * -cz, cy = Real(-0.6f, 0.6f) * -cz;
      float span = Real(0.02f, large_ ? 0.15f : 1.2f) * -cz;  // many triangles, most of them small
      for (int k = 0; k < 3; ++k) {
        Vtx& o = v[i * 3 + k];
        o = Vtx{Real(-1.f, 2.f), Real(-1.f, 2.f), uint32_t(rng_()), cx + Real(-span, span), cy + Real(-span, span),
                cz + Real(-span, span)};
      }
    }
    const int prim = Pick({GU_TRIANGLES, GU_TRIANGLE_STRIP});
    if (large_ && Chance(50)) {  // the vertices in a shuffled order, some used more than once
      uint16_t* idx = s.Alloc<uint16_t>(size_t(n) * 3);
      for (int i = 0; i < n * 3; ++i) idx[i] = uint16_t(Chance(20) ? Range(0, n * 3 - 1) : n * 3 - 1 - i);
      sceGuDrawArray(prim, kVtx | GU_INDEX_16BIT, n * 3, idx, v);
      return;
    }
    sceGuDrawArray(prim, kVtx, n * 3, nullptr, v);
  }

  void Sprites(Scene& s, int n) {
    Vtx* v = s.Alloc<Vtx>(size_t(n) * 2);
    for (int i = 0; i < n; ++i) {
      float x = Real(-60.f, 500.f), y = Real(-60.f, 300.f);
      bool whole = Chance(50);  // integer corners, as games draw them
      float w = Chance(10) ? Real(400.f, 2000.f) : Real(0.f, 120.f), h = Chance(10) ? Real(300.f, 2000.f) : Real(0.f, 90.f);
      if (whole) x = std::floor(x), y = std::floor(y), w = std::floor(w), h = std::floor(h);
      v[i * 2] = ScreenVertex(x, y);
      v[i * 2 + 1] = ScreenVertex(x + w, y + h);
    }
    sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, n * 2, nullptr, v);
  }
};

// Fills VRAM with a pattern from the seed, so that kept channels and stencil show.
void FillVram(uint32_t seed) {
  std::mt19937 rng(seed ^ 0x9E3779B9u);
  auto* p = static_cast<uint32_t*>(plat::Ptr(plat::kVramBase));
  for (uint32_t i = 0; i < plat::kVramSize / 4; ++i) p[i] = rng();
}

void RunList() {
  ge::Reset();
  sceGuSendList(GU_TAIL, plat::Ptr(kListAddr));
  sceGuSync(0, 0);
}

// The first differing byte, as text, or empty when the two pictures are the same.
std::string FirstDifference(const uint8_t* want, const uint8_t* got) {
  for (uint32_t i = 0; i < plat::kVramSize; ++i)
    if (want[i] != got[i]) {
      char line[128];
      std::snprintf(line, sizeof line, "VRAM offset 0x%06X: reference 0x%02X, fast 0x%02X", i, want[i], got[i]);
      return line;
    }
  return {};
}

struct PathGuard {
  ~PathGuard() {
    ge::SetRasterPath(ge::RasterPath::Reference);
    ge::SetWorkers(1);
    ge::SetWideLanes(true);
  }
};

// Runs the check on the reference path (a count of 0) and on the fast path with each count of
// workers.
template <class Check>
void OnEachPath(std::initializer_list<int> counts, Check check) {
  PathGuard guard;
  for (int workers : counts) {
    SCOPED_TRACE(testing::Message() << workers << " workers (0: reference)");
    ge::SetRasterPath(workers ? ge::RasterPath::Fast : ge::RasterPath::Reference);
    ge::SetWorkers(std::max(workers, 1));
    check();
  }
}

// The VRAM that the finished list leaves on the reference path with one worker, from the seed's
// pattern.
std::vector<uint8_t> ReferenceVram(uint32_t seed) {
  ge::SetRasterPath(ge::RasterPath::Reference);
  ge::SetWorkers(1);
  FillVram(seed);
  RunList();
  const uint8_t* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  return std::vector<uint8_t>(vram, vram + plat::kVramSize);
}

// Draws the scene on the reference path with one worker, then on the fast path with 1, 2 and 7,
// each from the same starting VRAM, and expects the same bytes.
void ExpectFastMatchesReference(RandomScene& scene, uint32_t seed) {
  Scene s;
  const uint8_t* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  scene.Build(s);
  const std::vector<uint8_t> want = ReferenceVram(seed);
  ge::SetRasterPath(ge::RasterPath::Fast);
  // The lane routines the processor picks, then the SSE2 ones where that was AVX2.
  for (bool wide : {true, false}) {
    if (!wide && !ge::WideLanesAvailable()) continue;
    ge::SetWideLanes(wide);
    for (int workers : {1, 2, 7}) {
      ge::SetWorkers(workers);
      FillVram(seed);
      RunList();
      ASSERT_EQ(FirstDifference(want.data(), vram), "")
          << "scene " << seed << ", " << workers << " workers" << (wide ? "" : ", SSE2 lanes");
    }
  }
}

// A fresh engine and a list started with the screen set up in the pixel format, into s's data.
void StartList(Scene& s, int psm) {
  ge::Reset();
  sceGuInit();
  s.dataCursor = kDataAddr;
  s.Start();
  Scene::Screen(psm);
}

// Runs the finished list on the reference path, then on the fast path with 1, 2 and 7 workers,
// each from the same starting VRAM, and expects the same bytes.
void ExpectListMatchesReference(uint32_t seed) {
  const uint8_t* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  const std::vector<uint8_t> want = ReferenceVram(seed);
  ge::SetRasterPath(ge::RasterPath::Fast);
  for (int workers : {1, 2, 7}) {
    ge::SetWorkers(workers);
    FillVram(seed);
    RunList();
    EXPECT_EQ(FirstDifference(want.data(), vram), "") << workers << " workers";
  }
}

// A draw into a w x h texture in VRAM in format fmt (a rectangle of it), then the screen set up
// again: the fast path then reads the texture where it lies, not from a copy, at its next use.
void DrawIntoTexture(Scene& s, int fmt, uint32_t texOff, int w, int h) {
  sceGuDrawBufferList(fmt, texOff, w);
  sceGuScissor(0, 0, w, h);
  Vtx* r = s.Alloc<Vtx>(2);
  r[0] = Vtx{0, 0, 0xFF3080C0u, 17, 9, 0};
  r[1] = Vtx{0, 0, 0xFF3080C0u, 61, 40, 0};
  sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, r);
  sceGuDrawBufferList(GU_PSM_8888, 0, 512);
  sceGuScissor(0, 0, 480, 272);
}

// A modulated w x h texture at addr (as wide as its rows), filtered and wrapped alike both ways,
// on draws blended by the source alpha.
void BlendedTexture(int fmt, int w, int h, uint32_t addr, int filter, int wrap) {
  sceGuEnable(GU_TEXTURE_2D);
  sceGuTexMode(fmt, 0, 0, 0);
  sceGuTexImage(0, w, h, w, plat::Ptr(addr));
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexFilter(filter, filter);
  sceGuTexWrap(wrap, wrap);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
}

TEST(GeFastPath, RandomScenesMatchTheReferenceByteForByte) {
  PathGuard guard;
  for (uint32_t seed = 1; seed <= 54; ++seed) {
    RandomScene scene(seed, seed > 30, seed > 42);
    ExpectFastMatchesReference(scene, seed);
    if (HasFatalFailure()) return;
  }
}

// Draws large enough that their vertices are transformed in chunks by the workers, then clipped,
// culled and recorded in list order: triangles, some draws of them clipped by the near plane into
// more than one each, and sprites.
TEST(GeFastPath, LargeDrawsSplitAmongWorkersMatchTheReference) {
  PathGuard guard;
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    RandomScene scene(seed, seed % 2 == 0, false, true);
    ExpectFastMatchesReference(scene, seed);
    if (HasFatalFailure()) return;
  }
}

// Sprites that sample the rows they draw into, a few bytes from where they write: each pixel sees
// its neighbours' bytes as the reference's order leaves them (the pixels to its left drawn, those
// to its right not yet), also where a texel is the stencil byte of the pixel before it, and where
// a blended, tested pixel reads the one its left neighbour has just written. Texel u of pixel x
// is (x + 0.5) dudx + u0, of row y, y + 0.5; the texture's rows are the frame's rows.
TEST(GeFastPath, SpritesSamplingTheirOwnRowsSeeTheirNeighboursAsTheReferenceDoes) {
  PathGuard guard;
  struct Case {
    const char* name;
    int psm, fmt;
    uint32_t offset;  // the texture's start in the frame buffer, in bytes
    int tbw;
    float u0, dudx;
    int filter;
    bool stencil;  // a stencil test whose pass operation writes every pixel's stencil
    int blend = 0;  // 1: by the source alpha, 2: by other factors
    bool tested = false;  // alpha and depth tests that some pixels fail
    int stencilFunc = GU_ALWAYS;
  };
  const Case cases[] = {
      {"565, each pixel from the one on its left", GU_PSM_5650, GU_PSM_5650, 0, 256, -1.f, 1.f, GU_NEAREST, false},
      {"565, filtered from its own texel and the next", GU_PSM_5650, GU_PSM_5650, 0, 256, 0.f, 1.f, GU_LINEAR, false},
      {"5551, filtered from two texels to its left", GU_PSM_5551, GU_PSM_5551, 0, 256, -2.f, 1.f, GU_LINEAR, true},
      {"4444, from three texels to its right", GU_PSM_4444, GU_PSM_4444, 0, 256, 3.f, 1.f, GU_NEAREST, true},
      {"8888, a palette index from the stencil byte of the pixel before", GU_PSM_8888, GU_PSM_T8, 3, 1024, -5.5f, 4.f,
       GU_NEAREST, true},
      {"8888, a palette index from its own red byte", GU_PSM_8888, GU_PSM_T8, 0, 1024, -1.5f, 4.f, GU_NEAREST, true},
      {"565 under a stencil test, blended, filtered from exactly the texel on its left", GU_PSM_5650, GU_PSM_5650, 0, 256,
       -1.f, 1.f, GU_LINEAR, true, 1},
      {"5551, blended, tested, each pixel from the one on its left", GU_PSM_5551, GU_PSM_5551, 0, 256, -1.f, 1.f,
       GU_NEAREST, false, 2, true},
      {"8888, blended, tested, filtered from the texel on its left and its own", GU_PSM_8888, GU_PSM_8888, 0, 256,
       -0.75f, 1.f, GU_LINEAR, false, 1, true},
      {"4444 under a stencil test, blended, a palette index from the pixel on its left", GU_PSM_4444, GU_PSM_T16, 0, 256,
       -1.f, 1.f, GU_NEAREST, true, 2},
      {"565 under a stencil test that no pixel passes", GU_PSM_5650, GU_PSM_5650, 0, 256, -1.f, 1.f, GU_NEAREST, true, 1,
       false, GU_EQUAL},
  };
  Scene s;
  uint32_t seed = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ge::Reset();
    sceGuInit();
    s.dataCursor = kDataAddr;
    s.Start();
    Scene::Screen(c.psm);
    sceGuDrawBufferList(c.psm, 0, 256);
    sceGuScissor(0, 0, 256, 272);
    uint32_t* clut = s.Alloc<uint32_t>(256);
    for (int i = 0; i < 256; ++i) clut[i] = 0xFF000000u | uint32_t(i * 0x9E3779B1u >> 8);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    sceGuClutLoad(32, clut);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexMode(c.fmt, 0, 0, 0);
    sceGuTexImage(0, 512, 32, c.tbw, plat::Ptr(plat::kVramBase + c.offset));
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexFilter(c.filter, c.filter);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    if (c.stencil) {
      sceGuEnable(GU_STENCIL_TEST);
      sceGuStencilFunc(c.stencilFunc, 0x5A, 0xFF);
      sceGuStencilOp(GU_KEEP, GU_KEEP, GU_REPLACE);
    }
    if (c.blend) {
      sceGuEnable(GU_BLEND);
      if (c.blend == 1)
        sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
      else
        sceGuBlendFunc(GU_ADD, GU_FIX, GU_SRC_COLOR, 0x604080, 0x30A0C0);
    }
    if (c.tested) {  // the stored depths and the texels' alphas vary
      sceGuEnable(GU_ALPHA_TEST);
      sceGuAlphaFunc(GU_GREATER, 0x40, 0xFF);
      sceGuEnable(GU_DEPTH_TEST);
      sceGuDepthFunc(GU_GEQUAL);
    }
    Vtx* v = s.Alloc<Vtx>(2);
    const float x0 = 5, x1 = 75, y0 = 3, y1 = 12, z = c.tested ? 32768.f : 0.f;
    const uint32_t color = c.blend ? 0xC0FFFFFFu : 0xFFFFFFFFu;
    v[0] = Vtx{x0 * c.dudx + c.u0, y0, color, x0, y0, z};
    v[1] = Vtx{x1 * c.dudx + c.u0, y1, color, x1, y1, z};
    sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

// A 16-bit texture in VRAM that a draw of the same list renders into is read where it lies, not
// from a copy (its copy is forgotten, and a large texture is copied only when used again): each
// plain 16-bit format, nearest and filtered, wrapped and clamped, on blended sprites and triangles
// whose coordinates run past the texture's edges.
TEST(GeFastPath, SixteenBitTexturesRenderedIntoAreSampledInPlaceAsTheReferenceDoes) {
  PathGuard guard;
  Scene s;
  const uint32_t texOff = 0x100000;
  uint32_t seed = 300;
  for (int fmt : {GU_PSM_5650, GU_PSM_5551, GU_PSM_4444})
    for (int filter : {GU_NEAREST, GU_LINEAR})
      for (int wrap : {GU_REPEAT, GU_CLAMP})
        for (bool sprite : {true, false}) {
          SCOPED_TRACE(testing::Message() << "format " << fmt << ", filter " << filter << ", wrap " << wrap
                                          << (sprite ? ", sprite" : ", triangle"));
          StartList(s, GU_PSM_8888);
          DrawIntoTexture(s, fmt, texOff, 256, 128);
          BlendedTexture(fmt, 256, 128, plat::kVramBase + texOff, filter, wrap);
          Vtx* v = s.Alloc<Vtx>(3);
          if (sprite) {
            v[0] = Vtx{-37.3f, -10.6f, 0xE0FFC0A0u, 3, 5, 0};
            v[1] = Vtx{300.7f, 141.2f, 0xE0FFC0A0u, 470, 261, 0};
            sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
          } else {
            v[0] = Vtx{-20.5f, -9.25f, 0xFF40C0FFu, 2, 3, 0};
            v[1] = Vtx{280.3f, 30.1f, 0x80FF8020u, 477, 40, 0};
            v[2] = Vtx{40.8f, 150.6f, 0xC02060A0u, 90, 268, 0};
            sceGuDrawArray(GU_TRIANGLES, kVtx | GU_THROUGH, 3, nullptr, v);
          }
          sceGuFinish();
          ExpectListMatchesReference(++seed);
        }
}

// Sprites stretched and shrunk over textures read where they lie (16-bit ones in VRAM too large
// to be copied at their first use, 32-bit ones in memory): each column's texels and weight, and
// each row's, are looked up once, and a group of eight pixels reads a texel row's texels together.
// The cases take groups whose columns lie within eight texels, groups that do not (shrunk, across
// a wrapping edge, a texture narrower than a group), a clamped edge, rows too wide in texels to be
// worth copying, and rows that end inside a group.
TEST(GeFastPath, StretchedAndShrunkSpritesSampleTheirTexelsAsTheReferenceDoes) {
  PathGuard guard;
  struct Case {
    const char* name;
    int fmt, w, h;  // 16-bit formats lie in VRAM, 32-bit ones in memory
    int filter, wrap;
    float x0, y0, x1, y1, u0, v0, u1, v1;
    bool tested = false;  // alpha and depth tests that some pixels fail
  };
  const Case cases[] = {
      {"565 filtered, three times larger", GU_PSM_5650, 256, 128, GU_LINEAR, GU_REPEAT, 0, 0, 276, 272, 0, 0, 92, 90.7f},
      {"5551 filtered, half the size", GU_PSM_5551, 512, 256, GU_LINEAR, GU_REPEAT, 10.5f, 20, 160.5f, 60, 3.3f, 5, 303.3f,
       85},
      {"4444 filtered, a seventh of the size", GU_PSM_4444, 256, 128, GU_LINEAR, GU_REPEAT, 7, 9, 47, 50, 0, 0, 280, 70},
      {"5551 filtered, some of its columns, six times larger", GU_PSM_5551, 256, 128, GU_LINEAR, GU_CLAMP, 2, 3, 250, 90,
       10.3f, 20.2f, 51.6f, 60.1f},
      {"565 nearest, across the wrapping edge twice", GU_PSM_5650, 256, 128, GU_NEAREST, GU_REPEAT, 1, 2, 301, 50, 200, 250,
       700, 140},
      {"565 filtered, clamped past both edges", GU_PSM_5650, 256, 128, GU_LINEAR, GU_CLAMP, 3, 4, 400, 100, -30, -9, 290,
       140, true},
      {"8888 filtered, four texels wide", GU_PSM_8888, 4, 8, GU_LINEAR, GU_REPEAT, 0, 0, 101, 30, 0.25f, 0, 37, 11},
      {"8888 filtered, clamped at its right edge", GU_PSM_8888, 64, 64, GU_LINEAR, GU_CLAMP, 5, 5, 105, 60, 40, 3, 80.5f,
       70, true},
      {"8888 nearest, shrunk, wrapping", GU_PSM_8888, 64, 32, GU_NEAREST, GU_REPEAT, 0, 30, 197, 35, -17, 0, 300, 9},
  };
  Scene s;
  uint32_t seed = 400;
  uint8_t* texels32 = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartList(s, GU_PSM_8888);
    const uint32_t texOff = 0x180000;
    uint32_t tex = plat::kVramBase + texOff;
    if (c.fmt == GU_PSM_8888) {
      texels32 = s.Alloc<uint8_t>(size_t(c.w) * c.h * 4);
      for (int i = 0; i < c.w * c.h * 4; ++i) texels32[i] = uint8_t(i * 0x9E3779B1u >> 13);
      tex = plat::Addr(texels32);
    } else {  // drawn into first, so that it is read where it lies
      DrawIntoTexture(s, c.fmt, texOff, c.w, c.h);
    }
    BlendedTexture(c.fmt, c.w, c.h, tex, c.filter, c.wrap);
    if (c.tested) {
      sceGuEnable(GU_ALPHA_TEST);
      sceGuAlphaFunc(GU_GREATER, 0x50, 0xFF);
      sceGuEnable(GU_DEPTH_TEST);
      sceGuDepthFunc(GU_GEQUAL);
    }
    Vtx* v = s.Alloc<Vtx>(2);
    v[0] = Vtx{c.u0, c.v0, 0xE0FFC0A0u, c.x0, c.y0, 32768};
    v[1] = Vtx{c.u1, c.v1, 0xE0FFC0A0u, c.x1, c.y1, 32768};
    sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

// Filtered texels a hair below a texel's centre (s - 0.5 = -2^-25): the fraction rounds up to a
// whole texel both ways, so both weights are 256 and their product no longer fits 16 bits. A
// sprite's first pixel and every pixel of a triangle whose corners all sit there, in both builds
// of the lane routines.
TEST(GeFastPath, FilteredTexelsAHairBeforeTheirCentreWeighAsTheReferenceDoes) {
  PathGuard guard;
  const float hair = -std::ldexp(1.f, -25);
  Scene s;
  uint32_t seed = 450;
  for (bool wide : {true, false}) {
    if (!wide && !ge::WideLanesAvailable()) continue;
    SCOPED_TRACE(wide ? "AVX2 lanes" : "SSE2 lanes");
    StartList(s, GU_PSM_8888);
    uint8_t* texels = s.Alloc<uint8_t>(16 * 16 * 4);
    for (int i = 0; i < 16 * 16 * 4; ++i) texels[i] = uint8_t(i * 0x9E3779B1u >> 13);
    BlendedTexture(GU_PSM_8888, 16, 16, plat::Addr(texels), GU_LINEAR, GU_REPEAT);
    Vtx* v = s.Alloc<Vtx>(5);
    v[0] = Vtx{hair, hair, 0xE0FFC0A0u, 0, 0, 32768};  // its first column's and row's s and t: 0.5 + hair
    v[1] = Vtx{16, 16, 0xE0FFC0A0u, 16, 16, 32768};
    sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
    const float at = 0.5f + hair;
    v[2] = Vtx{at, at, 0xE0FFC0A0u, 20, 20, 32768};
    v[3] = Vtx{at, at, 0xE0FFC0A0u, 90, 20, 32768};
    v[4] = Vtx{at, at, 0xE0FFC0A0u, 20, 70, 32768};
    sceGuDrawArray(GU_TRIANGLES, kVtx | GU_THROUGH, 3, nullptr, v + 2);
    sceGuFinish();
    ge::SetWideLanes(wide);
    ExpectListMatchesReference(++seed);
  }
}

// A blur by shifted copies, as glows are made: sprites over a 64 x 64 target that sample the
// target itself moved by a few pixels each way (some by half a pixel), filtered and blended. Rows
// that read other rows than the one they write take groups of eight from copies of those rows;
// rows that read their own go in the reference's order where a pixel reads one drawn before it.
TEST(GeFastPath, ShiftedCopiesOfTheirOwnTargetBlendAsTheReferenceDoes) {
  PathGuard guard;
  struct Shift {
    float dx, dy;
  };
  const Shift shifts[] = {{1, 0}, {-1, 0}, {3, 0}, {0, 1}, {0, -2}, {0, 3}, {2, 2}, {-5, -1}, {0.5f, 2.5f}, {-9, 0}};
  Scene s;
  uint32_t seed = 500;
  for (int psm : {GU_PSM_5650, GU_PSM_8888}) {
    SCOPED_TRACE(testing::Message() << "format " << psm);
    StartList(s, GU_PSM_8888);
    const uint32_t off = 0x180000;
    sceGuDrawBufferList(psm, off, 64);
    sceGuScissor(0, 0, 64, 64);
    BlendedTexture(psm, 64, 64, plat::kVramBase + off, GU_LINEAR, GU_CLAMP);
    for (const Shift& d : shifts) {
      Vtx* v = s.Alloc<Vtx>(2);
      const float x0 = std::max(0.f, d.dx), y0 = std::max(0.f, d.dy);
      const float x1 = 64 + std::min(0.f, d.dx), y1 = 64 + std::min(0.f, d.dy);
      v[0] = Vtx{x0 - d.dx, y0 - d.dy, 0x80FFFFFFu, x0, y0, 0};
      v[1] = Vtx{x1 - d.dx, y1 - d.dy, 0x80FFFFFFu, x1, y1, 0};
      sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
    }
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

// Texels change between two draws of one list three ways: the game writes them while the list
// stalls, the palette is loaded again, and a draw renders into VRAM that a later draw samples.
TEST(GeFastPath, TexturesChangedWithinAListShowInTheNextDraw) {
  OnEachPath({0, 1, 2, 7}, [] {
    Scene s;
    s.Begin();
    uint8_t* indices = s.Alloc<uint8_t>(8 * 8);  // an 8 x 8 CLUT8 texture, every texel index 1
    std::memset(indices, 1, 64);
    uint32_t* clutA = s.Alloc<uint32_t>(256);
    uint32_t* clutB = s.Alloc<uint32_t>(256);
    clutA[1] = 0xFF0000FFu;  // red
    clutA[2] = 0xFF00FF00u;  // green
    clutB[2] = 0xFFFF0000u;  // blue
    TV* quads = s.Alloc<TV>(8);
    for (int i = 0; i < 4; ++i) {
      quads[2 * i] = TV{0, 0, int16_t(8 * i), 0, 0};
      quads[2 * i + 1] = TV{8, 8, int16_t(8 * i + 8), 8, 0};
    }
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_T8, 0, 0, 0);
    sceGuTexImage(0, 8, 8, 8, indices);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    sceGuClutLoad(32, clutA);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads);  // red
    void* stall = sceGuGetCursor();
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 2);  // green: indices written at the stall
    sceGuClutLoad(32, clutB);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 4);  // blue: the second palette
    // Render a white 8 x 8 square into VRAM at 0x180000, then sample it as a texture.
    sceGuDisable(GU_TEXTURE_2D);
    sceGuDrawBufferList(GU_PSM_8888, 0x180000, 8);
    CV* square = s.Alloc<CV>(2);
    square[0] = CV{0xFFFFFFFFu, 0, 0, 0, 0};
    square[1] = CV{0xFFFFFFFFu, 8, 8, 0, 0};
    sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, square);
    sceGuDrawBufferList(GU_PSM_8888, 0, 512);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 8, 8, 8, plat::Ptr(plat::kVramBase + 0x180000));
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 6);  // white
    // A 16-bit texture in VRAM (the fast path samples a decoded copy of it): drawn red and
    // sampled, then drawn green over and sampled again.
    TV* more = s.Alloc<TV>(4);
    more[0] = TV{0, 0, 32, 0, 0};
    more[1] = TV{8, 8, 40, 8, 0};
    more[2] = TV{0, 0, 40, 0, 0};
    more[3] = TV{8, 8, 48, 8, 0};
    CV* fills = s.Alloc<CV>(4);
    fills[0] = CV{0xFF0000FFu, 0, 0, 0, 0};
    fills[1] = CV{0xFF0000FFu, 8, 8, 0, 0};
    fills[2] = CV{0xFF00FF00u, 0, 0, 0, 0};
    fills[3] = CV{0xFF00FF00u, 8, 8, 0, 0};
    for (int i = 0; i < 2; ++i) {
      sceGuDisable(GU_TEXTURE_2D);
      sceGuDrawBufferList(GU_PSM_5551, 0x1A0000, 8);
      sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, fills + 2 * i);
      sceGuDrawBufferList(GU_PSM_8888, 0, 512);
      sceGuEnable(GU_TEXTURE_2D);
      sceGuTexMode(GU_PSM_5551, 0, 0, 0);
      sceGuTexImage(0, 8, 8, 8, plat::Ptr(plat::kVramBase + 0x1A0000));
      sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, more + 2 * i);
    }
    sceGuFinish();
    const int id = sceGeListEnQueue(plat::Ptr(kListAddr), stall, -1, nullptr);
    EXPECT_EQ(sceGeListSync(id, 1), GE_LIST_STALLING);
    std::memset(indices, 2, 64);
    sceGeListUpdateStallAddr(id, nullptr);
    sceGeDrawSync(0);
    // Colour writes keep the alpha channel (the stencil, cleared to 0).
    EXPECT_EQ(Scene::Pixel(3, 3), 0x0000FFu);
    EXPECT_EQ(Scene::Pixel(11, 3), 0x00FF00u);
    EXPECT_EQ(Scene::Pixel(19, 3), 0xFF0000u);
    EXPECT_EQ(Scene::Pixel(27, 3), 0xFFFFFFu);
    EXPECT_EQ(Scene::Pixel(35, 3), 0x0000FFu);
    EXPECT_EQ(Scene::Pixel(43, 3), 0x00FF00u);
  });
}

// Palette loads between recorded draws: a texture too large to be decoded at its first use reads
// the palette itself, so the load must wait for it; a decoded copy whose palette changes is decoded
// again while the draws that sampled the old copy are still recorded; a 16-bit copy does not
// depend on the palette at all.
TEST(GeFastPath, PaletteLoadsBetweenRecordedDrawsShowOnlyInTheLaterDraws) {
  OnEachPath({0, 1, 2, 7}, [] {
    Scene s;
    s.Begin();
    uint8_t* large = s.Alloc<uint8_t>(256 * 128);  // CLUT8, every texel index 1
    std::memset(large, 1, 256 * 128);
    uint8_t* small = s.Alloc<uint8_t>(8 * 8);  // CLUT8, every texel index 2
    std::memset(small, 2, 64);
    uint16_t* plain = s.Alloc<uint16_t>(8 * 8);  // 5551 white
    for (int i = 0; i < 64; ++i) plain[i] = 0xFFFF;
    uint32_t* clutA = s.Alloc<uint32_t>(256);
    uint32_t* clutB = s.Alloc<uint32_t>(256);
    clutA[1] = 0xFF0000FFu;  // red
    clutA[2] = 0xFF00FF00u;  // green
    clutB[1] = 0xFFFF0000u;  // blue
    clutB[2] = 0xFF00FFFFu;  // yellow
    TV* quads = s.Alloc<TV>(12);
    for (int i = 0; i < 6; ++i) {
      quads[2 * i] = TV{0, 0, int16_t(8 * i), 0, 0};
      quads[2 * i + 1] = TV{8, 8, int16_t(8 * i + 8), 8, 0};
    }
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    sceGuClutLoad(32, clutA);
    sceGuTexMode(GU_PSM_T8, 0, 0, 0);
    sceGuTexImage(0, 256, 128, 256, large);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads);  // red, from the palette itself
    sceGuTexImage(0, 8, 8, 8, small);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 2);  // green, from a copy
    sceGuTexMode(GU_PSM_5551, 0, 0, 0);
    sceGuTexImage(0, 8, 8, 8, plain);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 4);  // white, from a copy
    sceGuClutLoad(32, clutB);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 6);  // white, the same copy
    sceGuTexMode(GU_PSM_T8, 0, 0, 0);
    sceGuTexImage(0, 8, 8, 8, small);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 8);  // yellow, decoded again
    sceGuTexImage(0, 256, 128, 256, large);
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quads + 10);  // blue
    s.Run();
    const uint32_t want[6] = {0x0000FFu, 0x00FF00u, 0xFFFFFFu, 0xFFFFFFu, 0x00FFFFu, 0xFF0000u};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Scene::Pixel(8 * i + 3, 3), want[i]) << "sprite " << i;
  });
}

// A texture in VRAM that recorded draws of the same target render into, sampled by draws whose
// scissor leaves those rows out (so it is decoded into a copy): the copy is made after the draw
// before it, and forgotten at the draw after it.
// The 5551 texels are the halves of the green 8888 pixels (0xFF00: green 198, blue 255; 0).
TEST(GeFastPath, TexturesRenderedByRecordedDrawsAreCopiedAfterThem) {
  OnEachPath({0, 1, 2, 7}, [] {
    Scene s;
    s.Begin();
    CV* fill = s.Alloc<CV>(2);
    fill[0] = CV{0xFF00FF00u, 0, 100, 0, 0};
    fill[1] = CV{0xFF00FF00u, 8, 108, 0, 0};
    sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, fill);
    sceGuScissor(0, 0, 480, 50);
    TV* quad = s.Alloc<TV>(2);
    quad[0] = TV{0, 0, 0, 0, 0};
    quad[1] = TV{8, 8, 8, 8, 0};
    sceGuEnable(GU_TEXTURE_2D);
    sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
    sceGuTexFilter(GU_NEAREST, GU_NEAREST);
    sceGuTexMode(GU_PSM_5551, 0, 0, 0);
    sceGuTexImage(0, 8, 8, 1024, plat::Ptr(plat::kVramBase + 100 * 512 * 4));
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quad);
    // A red fill over those rows forgets the copy while the sprite that samples it is recorded;
    // the next sprite samples the red (0x00FF: red 255, green 57).
    sceGuDisable(GU_TEXTURE_2D);
    sceGuScissor(0, 0, 480, 272);
    CV* red = s.Alloc<CV>(2);
    red[0] = CV{0xFF0000FFu, 0, 100, 0, 0};
    red[1] = CV{0xFF0000FFu, 8, 108, 0, 0};
    sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, red);
    sceGuEnable(GU_TEXTURE_2D);
    sceGuScissor(0, 0, 480, 50);
    TV* next = s.Alloc<TV>(2);
    next[0] = TV{0, 0, 16, 0, 0};
    next[1] = TV{8, 8, 24, 8, 0};
    sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, next);
    s.Run();
    EXPECT_EQ(Scene::Pixel(3, 103), 0x0000FFu);  // the fills keep the alpha (stencil) 0
    EXPECT_EQ(Scene::Pixel(2, 3), 0xFFC600u);    // the low half of a green pixel
    EXPECT_EQ(Scene::Pixel(3, 3), 0u);           // the high half
    EXPECT_EQ(Scene::Pixel(18, 3), 0x0039FFu);   // the low half of a red pixel
  });
}

// A small fill under a scissor of 1024 rows renders into one row of a texture that a draw before
// it copied: the draw after it samples the fill, and the fill's rows alone decide what it reaches
// (the first and the last of the texture's rows, and a row just outside it that changes nothing).
// Wider than the buffer's rows, the scissor makes the fill a draw drawn at once; as wide, a
// recorded one.
TEST(GeFastPath, SmallDrawsUnderALargeScissorShowInTheCopiesOfTheRowsTheyReach) {
  struct Case {
    const char* name;
    int scissorWidth, row;  // the one frame-buffer row the fill covers; the texture's are 100 to 107
  };
  const Case cases[] = {
      {"drawn at once, the texture's first row", 1024, 100}, {"drawn at once, its last row", 1024, 107},
      {"drawn at once, the row after it", 1024, 108},         {"recorded, the texture's first row", 512, 100},
      {"recorded, its last row", 512, 107},                   {"recorded, the row before it", 512, 99},
  };
  const uint8_t* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  std::vector<uint8_t> want(plat::kVramSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OnEachPath({0, 1, 2, 7}, [&] {
      Scene s;
      s.Begin();
      CV* fill = s.Alloc<CV>(2);  // the texture: green
      fill[0] = CV{0xFF00FF00u, 0, 100, 0, 0};
      fill[1] = CV{0xFF00FF00u, 8, 108, 0, 0};
      sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, fill);
      sceGuScissor(0, 0, 480, 50);  // the texture's rows outside: sampled from a copy
      sceGuEnable(GU_TEXTURE_2D);
      sceGuTexFunc(GU_TFX_REPLACE, GU_TCC_RGBA);
      sceGuTexFilter(GU_NEAREST, GU_NEAREST);
      sceGuTexMode(GU_PSM_5551, 0, 0, 0);
      sceGuTexImage(0, 8, 8, 1024, plat::Ptr(plat::kVramBase + 100 * 512 * 4));
      TV* quad = s.Alloc<TV>(2);  // copied and sampled
      quad[0] = TV{0, 0, 0, 0, 0};
      quad[1] = TV{8, 8, 8, 8, 0};
      sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, quad);
      sceGuDisable(GU_TEXTURE_2D);
      sceGuScissor(0, 0, c.scissorWidth, 1024);
      CV* red = s.Alloc<CV>(2);
      red[0] = CV{0xFF0000FFu, 2, int16_t(c.row), 0, 0};
      red[1] = CV{0xFF0000FFu, 6, int16_t(c.row + 1), 0, 0};
      sceGuDrawArray(GU_SPRITES, kCV, 2, nullptr, red);
      sceGuScissor(0, 0, 480, 50);
      sceGuEnable(GU_TEXTURE_2D);
      TV* next = s.Alloc<TV>(2);
      next[0] = TV{0, 0, 16, 0, 0};
      next[1] = TV{8, 8, 24, 8, 0};
      sceGuDrawArray(GU_SPRITES, kTV, 2, nullptr, next);
      s.Run();
      if (ge::GetRasterPath() == ge::RasterPath::Reference)
        std::memcpy(want.data(), vram, want.size());
      else
        EXPECT_EQ(FirstDifference(want.data(), vram), "");
    });
  }
}

// A draw whose vertices lie in rows that recorded draws render into reads them as drawn: clear-mode
// sprites write the float words of two sprite corners into the frame buffer's first row, and the
// next sprite takes its corners from there.
TEST(GeFastPath, VerticesDrawnIntoTheTargetAreReadAsDrawn) {
  OnEachPath({0, 1, 7}, [] {
    Scene s;
    s.Begin();
    constexpr uint32_t k10 = 0x41200000u, k40 = 0x42200000u;  // 10.0f and 40.0f
    CV* words = s.Alloc<CV>(4);
    words[0] = CV{k10, 0, 0, 0, 0};
    words[1] = CV{k10, 3, 1, 0, 0};
    words[2] = CV{k40, 3, 0, 0, 0};
    words[3] = CV{k40, 6, 1, 0, 0};
    sceGuSendCommandi(ge::CMD_CLEAR, 1 | (3 << 8));  // colour and stencil: the whole word
    sceGuDrawArray(GU_SPRITES, kCV, 4, nullptr, words);
    sceGuSendCommandi(ge::CMD_CLEAR, 0);
    sceGuColor(0xFF00FF00u);
    sceGuDrawArray(GU_SPRITES, kFV, 2, nullptr, plat::Ptr(plat::kVramBase));
    s.Run();
    EXPECT_EQ(Scene::Pixel(4, 0), k40);
    EXPECT_EQ(Scene::Pixel(20, 20), 0x00FF00u);
    EXPECT_EQ(Scene::Pixel(9, 20), 0u);
  });
}

// Passes over a 16-bit target that sample the target itself, through its whole rows (texel (u, v)
// is pixel (u, v)), like a blur drawn in place, between untextured draws into it. A pass whose
// pixels read only texels of their own row may be drawn band by band; one that reads the row above
// (just drawn) or below (not yet), nearest or with any weight on it, only in the reference's order
// of rows, also when only its second triangle does. A pass's quad, drawn by two triangles, lies
// (dx, dy) from the target's, its texture coordinates v from the row's own (dv; dv2 for the second
// triangle); a sprite pass covers the same quad with one sprite (v shifted by dv).
TEST(GeFastPath, PassesSamplingTheirOwnTargetAreBandedOnlyWhereEachRowReadsItself) {
  PathGuard guard;
  struct Pass {
    bool textured;
    float dx, dy, dv, dv2;
    int filter;
    bool sprite = false;
  };
  constexpr Pass kFill{false, 0, 0, 0, 0, GU_NEAREST};
  auto sprite = [](float dx, float dy, float dv, int filter) { return Pass{true, dx, dy, dv, dv, filter, true}; };
  struct Case {
    const char* name;
    std::vector<Pass> passes;
  };
  const Case cases[] = {
      {"passes along the rows",
       {kFill, {true, -1, 0, 0, 0, GU_LINEAR}, {true, 1, 0, 0, 0, GU_LINEAR}, kFill, {true, -2, 0, 0, 0, GU_NEAREST}}},
      {"passes along the columns between them",
       {kFill, {true, -1, 0, 0, 0, GU_LINEAR}, {true, 0, -1, 0, 0, GU_LINEAR}, {true, 1, 0, 0, 0, GU_LINEAR},
        {true, 0, 1, 0, 0, GU_LINEAR}}},
      {"filtered with a quarter of the weight on the next row",
       {kFill, {true, -1, 0, 0.25f, 0.25f, GU_LINEAR}, {true, 1, 0, 0, 0, GU_LINEAR}}},
      {"nearest from the row below", {kFill, {true, 0, 0, 1, 1, GU_NEAREST}, kFill}},
      {"a second triangle reading the row above", {kFill, {true, -1, 0, 0, -1, GU_LINEAR}, {true, 1, 0, 0, 0, GU_LINEAR}}},
      {"sprites along the rows",
       {kFill, sprite(-1, 0, 0, GU_LINEAR), sprite(1, 0, 0, GU_LINEAR), kFill, sprite(-3, 0, 0, GU_NEAREST),
        sprite(0, 0, 0, GU_LINEAR)}},
      {"sprites along the columns between them",
       {kFill, sprite(-1, 0, 0, GU_LINEAR), sprite(0, -1, 0, GU_LINEAR), sprite(1, 0, 0, GU_LINEAR),
        sprite(0, 1, 0, GU_LINEAR), sprite(2, 0, 0, GU_NEAREST)}},
      {"a sprite filtered with a quarter of the weight on the next row",
       {kFill, sprite(-1, 0, 0.25f, GU_LINEAR), sprite(1, 0, 0, GU_LINEAR)}},
      {"a sprite nearest from the row below", {kFill, sprite(0, 0, 1, GU_NEAREST), kFill}},
      {"a sprite nearest from the row above, between passes along the rows",
       {kFill, sprite(1, 0, 0, GU_NEAREST), sprite(0, 0, -1, GU_NEAREST), sprite(-1, 0, 0, GU_NEAREST)}},
  };
  constexpr int kW = 256, kH = 128;
  Scene s;
  uint32_t seed = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartList(s, GU_PSM_5650);
    sceGuDrawBufferList(GU_PSM_5650, 0, kW);
    sceGuScissor(0, 0, kW, kH);
    sceGuTexMode(GU_PSM_5650, 0, 0, 0);
    sceGuTexImage(0, kW, kH, kW, plat::Ptr(plat::kVramBase));
    sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
    sceGuTexWrap(GU_CLAMP, GU_CLAMP);
    sceGuEnable(GU_BLEND);
    sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
    for (const Pass& p : c.passes) {
      if (p.textured) sceGuEnable(GU_TEXTURE_2D);
      else sceGuDisable(GU_TEXTURE_2D);
      sceGuTexFilter(p.filter, p.filter);
      // The fills shade from corner to corner; the passes mix half of each texel in.
      const uint32_t colors[4] = {0xFF2080F0u, 0xC0F04010u, 0x8010F080u, 0xFF808080u};
      const float x0 = p.dx, y0 = p.dy, x1 = x0 + kW, y1 = y0 + kH;
      auto at = [&](float x, float y, float dv, int corner) {
        return Vtx{x - x0, y - y0 + dv, p.textured ? 0x80FFFFFFu : colors[corner], x, y, 0};
      };
      if (p.sprite) {
        Vtx* v = s.Alloc<Vtx>(2);
        v[0] = at(x0, y0, p.dv, 0);
        v[1] = at(x1, y1, p.dv, 3);
        sceGuDrawArray(GU_SPRITES, kVtx | GU_THROUGH, 2, nullptr, v);
        continue;
      }
      Vtx* v = s.Alloc<Vtx>(6);
      v[0] = at(x0, y0, p.dv, 0);
      v[1] = at(x1, y0, p.dv, 1);
      v[2] = at(x0, y1, p.dv, 2);
      v[3] = at(x0, y1, p.dv2, 2);
      v[4] = at(x1, y0, p.dv2, 1);
      v[5] = at(x1, y1, p.dv2, 3);
      sceGuDrawArray(GU_TRIANGLES, kVtx | GU_THROUGH, 6, nullptr, v);
    }
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

// A list on the 8888 screen whose draws blend over the ones before them, textures modulating.
void StartBlendedList(Scene& s) {
  StartList(s, GU_PSM_8888);
  sceGuEnable(GU_BLEND);
  sceGuBlendFunc(GU_ADD, GU_SRC_ALPHA, GU_ONE_MINUS_SRC_ALPHA, 0, 0);
  sceGuTexFunc(GU_TFX_MODULATE, GU_TCC_RGBA);
  sceGuTexFilter(GU_LINEAR, GU_LINEAR);
}

// Two triangles over the quad of the corners (top left, top right, bottom left, bottom right),
// through the vertices at v.
void DrawQuad(Vtx* v, const Vtx (&corner)[4]) {
  const int order[6] = {0, 1, 2, 2, 1, 3};
  for (int k = 0; k < 6; ++k) v[k] = corner[order[k]];
  sceGuDrawArray(GU_TRIANGLES, kVtx | GU_THROUGH, 6, nullptr, v);
}

// Draws into several targets in one list, recorded together where their bytes lie apart: the
// screen, a 64 x 64 565 target away from it (also sampling its own rows), and buffers over the
// screen's rows, through another start (20 rows down, so its rows fall in other bands) or through
// a depth buffer, or over the last row of the small target past a scissor half as wide, which a
// pass sampling that row still reads (as its row 64: with one worker, in the band after it). Each
// draw blends over the ones before it, so any order but the list's shows.
TEST(GeFastPath, DrawsIntoSeveralTargetsKeepTheListsOrder) {
  PathGuard guard;
  struct Target {
    int psm;
    uint32_t fb, zb;  // VRAM offsets
    int stride, w, h;
    bool depth, selfSampled;
    int scissorW = 0;  // 0: w
    int y0 = 0;        // the first row drawn
  };
  const Target screen{GU_PSM_8888, 0, kDepthOff, 512, 480, 272, false, false};
  const Target small{GU_PSM_5650, 0x154000, 0x164000, 64, 64, 64, false, false};
  const Target smallPass{GU_PSM_5650, 0x154000, 0x164000, 64, 64, 64, false, true};
  const Target lower{GU_PSM_8888, 20 * 512 * 4, kDepthOff, 512, 480, 200, false, false};
  const Target depthOver{GU_PSM_5650, 0x154000, 30 * 512 * 4, 64, 64, 64, true, false};
  const Target halfPass{GU_PSM_5650, 0x154000, 0x164000, 64, 64, 64, false, true, 32};
  const Target pastHalf{GU_PSM_5650, 0x154000 - 64 * 128 + 63 * 128 + 64, 0x164000, 64, 32, 1, false, false, 0, 64};
  const Target overlapping{GU_PSM_8888, 0x154000, 0x164000, 64, 100, 40, false, false};
  const Target overlapping16{GU_PSM_4444, 0x154000, 0x164000, 64, 100, 40, true, false};
  struct Case {
    const char* name;
    std::vector<Target> draws;
  };
  const Case cases[] = {
      {"targets apart", {screen, small, screen, smallPass, small, screen, smallPass}},
      {"a target over the screen's rows", {screen, lower, screen, lower}},
      {"a depth buffer over the screen's rows", {screen, depthOver, screen, depthOver}},
      {"a target over the columns a pass reads past its scissor", {small, pastHalf, halfPass}},
      {"rows wider than the stride, over one another", {overlapping, overlapping16, overlapping}},
  };
  Scene s;
  uint32_t seed = 400;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartBlendedList(s);
    sceGuDepthFunc(GU_GEQUAL);
    uint32_t color = 0x80F03010u;
    for (const Target& t : c.draws) {
      sceGuDrawBufferList(t.psm, t.fb, t.stride);
      sceGuDepthBuffer(t.zb, t.stride);
      sceGuScissor(0, t.y0, t.scissorW ? t.scissorW : t.w, t.y0 + t.h);
      if (t.depth) sceGuEnable(GU_DEPTH_TEST);
      else sceGuDisable(GU_DEPTH_TEST);
      if (t.selfSampled) {
        sceGuEnable(GU_TEXTURE_2D);
        sceGuTexMode(t.psm, 0, 0, 0);
        sceGuTexImage(0, t.w, t.h, t.stride, plat::Ptr(plat::kVramBase + t.fb));
      } else {
        sceGuDisable(GU_TEXTURE_2D);
      }
      // A quad over the whole target, its texels one to the right of its pixels.
      Vtx* v = s.Alloc<Vtx>(6);
      const float w = float(t.w), y0 = float(t.y0), y1 = y0 + float(t.h);
      const Vtx corner[4] = {{1, y0, color, 0, y0, 30000}, {w + 1, y0, color ^ 0x00FFFF00u, w, y0, 30000},
                             {1, y1, color ^ 0x0000FFFFu, 0, y1, 30000}, {w + 1, y1, color, w, y1, 30000}};
      DrawQuad(v, corner);
      color = color * 0x9E3779B1u | 0x40000000u;
    }
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

// Draws sampling textures in VRAM in place (8888 texels, not copied) among draws that render into
// those bytes or that read what a later draw renders over: a texture rendered just before, then
// rendered over while the draw sampling it waits; a texture no draw touches between draws into the
// screen; rows of the screen below the scissor of the draw sampling them, drawn before and after
// it; a palette loaded from bytes a draw just rendered. Each draw blends over the ones before it,
// and the textures span many bands, so any order but the list's shows.
TEST(GeFastPath, TexturesInVramAreSampledAfterTheDrawsBeforeThemAndBeforeTheDrawsAfter) {
  PathGuard guard;
  struct Draw {
    uint32_t fb;  // VRAM offset of the target, 8888
    int stride, x, y, w, h, scissorH;
    int tex = 0;  // 0: none; 1: 8888 texels at texOff; 2: 8-bit indices at kIndices, palette at texOff
    uint32_t texOff = 0;
    int texStride = 0;
  };
  constexpr uint32_t kSmall = 0x154000, kApart = 0x180000, kIndices = 0x1C0000;
  const Draw fillSmall{kSmall, 64, 0, 0, 64, 64, 64};
  const Draw fillScreen{0, 512, 0, 0, 480, 272, 272};
  const Draw fromSmall{0, 512, 10, 20, 64, 64, 272, 1, kSmall, 64};
  const Draw fromSmallAgain{0, 512, 200, 120, 64, 64, 272, 1, kSmall, 64};
  const Draw fromApart{0, 512, 40, 60, 64, 64, 272, 1, kApart, 128};
  const Draw belowScissor{0, 512, 30, 0, 64, 64, 64, 1, 128 * 512 * 4, 512};
  const Draw paletteFromSmall{0, 512, 100, 8, 64, 64, 272, 2, kSmall};
  struct Case {
    const char* name;
    std::vector<Draw> draws;
  };
  const Case cases[] = {
      {"a texture rendered, sampled, rendered over and sampled", {fillSmall, fromSmall, fillSmall, fromSmallAgain}},
      {"a texture apart from every draw", {fillScreen, fromApart, fillScreen, fromApart, fillScreen}},
      {"the screen's rows below the scissor", {fillScreen, belowScissor, fillScreen, belowScissor}},
      {"a palette rendered just before", {fillSmall, paletteFromSmall, fillSmall, paletteFromSmall}},
  };
  Scene s;
  uint32_t seed = 500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartBlendedList(s);
    sceGuClutMode(GU_PSM_8888, 0, 0xFF, 0);
    uint32_t color = 0x80F03010u;
    for (const Draw& d : c.draws) {
      sceGuDrawBufferList(GU_PSM_8888, d.fb, d.stride);
      sceGuScissor(0, 0, d.stride < 480 ? d.stride : 480, d.scissorH);
      if (d.tex == 0) {
        sceGuDisable(GU_TEXTURE_2D);
      } else {
        sceGuEnable(GU_TEXTURE_2D);
        if (d.tex == 1) {
          sceGuTexMode(GU_PSM_8888, 0, 0, 0);
          sceGuTexImage(0, 64, 64, d.texStride, plat::Ptr(plat::kVramBase + d.texOff));
        } else {
          sceGuClutLoad(32, plat::Ptr(plat::kVramBase + d.texOff));
          sceGuTexMode(GU_PSM_T8, 0, 0, 0);
          sceGuTexImage(0, 64, 64, 64, plat::Ptr(plat::kVramBase + kIndices));
        }
      }
      Vtx* v = s.Alloc<Vtx>(6);
      const float x0 = float(d.x), y0 = float(d.y), x1 = x0 + float(d.w), y1 = y0 + float(d.h);
      const Vtx corner[4] = {{0, 0, color, x0, y0, 0}, {64, 0, color ^ 0x00FFFF00u, x1, y0, 0},
                             {0, 64, color ^ 0x0000FFFFu, x0, y1, 0}, {64, 64, color, x1, y1, 0}};
      DrawQuad(v, corner);
      color = color * 0x9E3779B1u | 0x40000000u;
    }
    sceGuFinish();
    ExpectListMatchesReference(++seed);
  }
}

}  // namespace
