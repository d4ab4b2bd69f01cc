// A tiny scene harness for the engine's tests: lists, vertices and textures in user memory, a
// 480 x 272 32-bit frame buffer at VRAM 0 and a depth buffer at 0x110000, both 512 wide.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"
#include "platform/memmap/memmap.h"

namespace getest {

constexpr uint32_t kListAddr = 0x08900000u;
constexpr uint32_t kListSize = 0x40000u;
constexpr uint32_t kDataAddr = 0x08A00000u;
constexpr uint32_t kDepthOff = 0x110000u;

// DPX_GE_PATH=fast runs a test program on the fast path (ctest runs the engine's tests both ways).
inline const bool kPathFromEnvironment = [] {
  const char* p = std::getenv("DPX_GE_PATH");
  if (p && std::strcmp(p, "fast") == 0) ge::SetRasterPath(ge::RasterPath::Fast);
  return true;
}();

inline std::vector<std::string>& Reports() {
  static std::vector<std::string> r;
  return r;
}
inline void CollectReport(const char* line) { Reports().push_back(line); }

struct Scene {
  uint32_t dataCursor = kDataAddr;

  // Fresh engine and buffers; starts a list with the screen set up for through-mode drawing.
  void Begin(uint32_t clearColor = 0, uint32_t clearDepth = 0) {
    ge::Reset();
    ge::SetReportHook(CollectReport);
    Reports().clear();
    sceGuInit();
    dataCursor = kDataAddr;
    std::memset(plat::Ptr(plat::kVramBase), 0, plat::kVramSize);
    Start();
    Screen(GU_PSM_8888);
    sceGuClearColor(clearColor);
    sceGuClearDepth(clearDepth);
    sceGuClearStencil(clearColor >> 24);
    sceGuClear(GU_COLOR_BUFFER_BIT | GU_STENCIL_BUFFER_BIT | GU_DEPTH_BUFFER_BIT);
  }
  // The draw and depth buffers, viewport and scissor of the whole screen.
  static void Screen(int psm) {
    sceGuDrawBuffer(psm, 0, 512);
    sceGuDepthBuffer(kDepthOff, 512);
    sceGuOffset(2048 - 240, 2048 - 136);
    sceGuViewport(2048, 2048, 480, 272);
    sceGuDepthRange(65535, 0);
    sceGuScissor(0, 0, 480, 272);
    sceGuEnable(GU_SCISSOR_TEST);
  }
  // A perspective projection of the screen (field of view 1) and identity view and model.
  static void Perspective(float nearZ, float farZ) {
    sceGumMatrixMode(GUM_PROJECTION);
    sceGumLoadIdentity();
    sceGumPerspective(1.0f, 480.f / 272.f, nearZ, farZ);
    sceGumMatrixMode(GUM_VIEW);
    sceGumLoadIdentity();
    sceGumMatrixMode(GUM_MODEL);
    sceGumLoadIdentity();
    sceGumUpdateMatrix();
  }
  void Start() { sceGuStart(GU_SEND, plat::Ptr(kListAddr), int(kListSize)); }
  // Finishes the list, runs it and starts a new one after it.
  void Run() {
    sceGuFinish();
    sceGuSendList(GU_TAIL, plat::Ptr(kListAddr));
    sceGuSync(0, 0);
    Start();
  }
  template <class T>
  T* Alloc(size_t n, uint32_t align = 16) {
    dataCursor = (dataCursor + align - 1) & ~(align - 1);
    T* p = static_cast<T*>(plat::Ptr(dataCursor));
    dataCursor += uint32_t(n * sizeof(T));
    std::memset(p, 0, n * sizeof(T));
    return p;
  }
  static uint32_t Pixel(int x, int y) {
    uint32_t v;
    std::memcpy(&v, static_cast<uint8_t*>(plat::Ptr(plat::kVramBase)) + (size_t(y) * 512 + x) * 4, 4);
    return v;
  }
  // The whole 480 x 272 frame, row by row.
  static std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p(480 * 272);
    for (int y = 0; y < 272; ++y)
      for (int x = 0; x < 480; ++x) p[size_t(y) * 480 + x] = Pixel(x, y);
    return p;
  }
  static uint16_t Depth(int x, int y) {
    uint16_t v;
    std::memcpy(&v, static_cast<uint8_t*>(plat::Ptr(plat::kVramBase + kDepthOff)) + (size_t(y) * 512 + x) * 2, 2);
    return v;
  }
};

// Through-mode vertices.
struct CV {  // colour, 16-bit position
  uint32_t color;
  int16_t x, y, z, pad;
};
constexpr uint32_t kCV = GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH;
struct FV {  // float position
  float x, y, z;
};
constexpr uint32_t kFV = GU_VERTEX_32BITF | GU_THROUGH;
struct TV {  // 16-bit texture coordinates and position
  uint16_t u, v;
  int16_t x, y, z;
};
constexpr uint32_t kTV = GU_TEXTURE_16BIT | GU_VERTEX_16BIT | GU_THROUGH;

}  // namespace getest
