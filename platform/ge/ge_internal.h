// State shared by the list processor (ge.cpp) and the rasterizer (ge_raster.cpp).
#pragma once
#include <cstdint>

#include "platform/ge/ge_cmd.h"

namespace ge {

// The registers as last written (24-bit arguments), plus the matrices and the palette memory.
struct Regs {
  uint32_t r[256];
  float world[12], view[12], proj[16], texmtx[12], bones[8 * 12];
  uint32_t worldIdx, viewIdx, projIdx, texIdx, boneIdx;
  uint8_t clut[1024];
  uint32_t base;  // address bits 24-28
};

// Defined in ge.cpp; inline here, as the texel fetch reads the palette for every texel.
extern Regs g_regs;
inline Regs& GetRegs() { return g_regs; }

// Fault report of the processor: once per (kind, address).
void Fault(const char* kind, uint32_t cmdAddr, uint32_t word, const char* fmt = nullptr, ...);

// True when [addr, addr + size) may be read by the engine.
bool Readable(uint32_t addr, uint32_t size);

// The recorder's hooks (ge_record.cpp). While g_recordReads is set the processor reports every
// range it reads; RecordBeforeCall comes first in each call that runs lists, one of the others
// after it.
extern bool g_recordReads;
void RecordRead(uint32_t addr, uint32_t size);
void RecordBeforeCall();
void RecordEnqueue(uint32_t list, uint32_t stall, bool hasStall, bool head, int id);
void RecordStall(int id, uint32_t stall, bool hasStall);
void RecordContinue();
// A continue from inside a signal callback: a replay, which has no callbacks, continues the
// paused list after the call.
void RecordNestedContinue();
void RecordDequeue(int id);
void RecordReset();
void RecordEndFrame();
// True when a replay mapped every page of the range for itself.
bool ReplayReadable(uint32_t addr, uint32_t size);

// A vertex ready for the rasterizer: screen position (pixels, before the scissor), depth 0..65535,
// 1/w and the attributes divided by w (u, v, q, r, g, b, a, fog). Colours are 0..255.
struct RVert {
  float x, y, z, iw;
  float a[8];
};
enum { A_U, A_V, A_Q, A_R, A_G, A_B, A_A, A_FOG, A_COUNT };

// The fragment state of one draw, decoded from the registers.
struct DrawState;

// Prepares the fragment state for the coming draw; false when the draw must be skipped (a bad
// texture or target, already reported).
bool BeginDraw(uint32_t cmdAddr, uint32_t word, bool through, bool hasColor);
void RasterTriangle(const RVert& v0, const RVert& v1, const RVert& v2);
void RasterSprite(const RVert& v0, const RVert& v1);
void RasterLine(const RVert& v0, const RVert& v1);
void RasterPoint(const RVert& v0);
// Draws everything recorded for the workers (nothing to do with one worker or on the reference
// path). The list processor calls it before anything that may see or change what they touch.
void FlushDraws();
// Draws the recorded draws first when they may write any of the bytes [addr, addr + size)
// (vertices or indices the list processor is about to read from VRAM).
void FlushDrawsWriting(uint32_t addr, uint64_t size);
// Puts the fast path's decoded copies of textures in doubt (the texels or the palette may have
// changed): each is compared with its texture's bytes at its next use. Only between batches.
void ForgetDecodedTextures();
// Before the palette memory is loaded again: draws the recorded draws that read the palette itself
// (not through a decoded copy) and puts the copies of palette textures in doubt.
void BeforePaletteLoad();
// Runs job(i) for every i in [0, count), each i taken by the next thread free among the workers
// and the calling one, and returns when all are done; with one worker the caller runs them all.
// Only the list processor calls it, between batches of recorded draws.
void ShareAmongWorkers(int count, void (*job)(int));
// A large draw's primitives recorded by the workers, a chunk of them each: BeginChunkRecords sets
// aside primsPerChunk records for each of `chunks` chunks (false, and nothing set aside, when the
// draw is not recorded, samples its own rows or there is one worker); a thread assembling chunk c
// calls RecordChunk(c) first, and RecordChunk(-1) after, so that its primitives go to that chunk's
// records; EndChunkRecords binds the chunks into the batch in their order, as if the list
// processor had recorded every primitive itself.
bool BeginChunkRecords(int chunks, int primsPerChunk);
void RecordChunk(int chunk);
void EndChunkRecords();
// Flat shading: the colour of the primitive's last vertex for the whole primitive.
bool FlatShading();

}  // namespace ge
