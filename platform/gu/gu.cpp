/*
 * Turns graphics calls into 32-bit command words appended to one current list, which the engine
 * later runs. sceGuStart opens the list in the caller's memory, the setters and draw calls append
 * to it through Room and Put, and sceGuFinish terminates it. A direct list is queued at the start
 * and held back until the finish, while a send list is queued by sceGuSendList. A group of words
 * that belong together is written whole or not at all, and a list that has run full takes no more
 * commands until the next start. Some settings are also remembered here, because a later call
 * needs them to rebuild a shared register or to clear the screen. sceGuInit must come first, since
 * it registers the callbacks and puts the registers in a known state.
 */
#include "platform/gu/gu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/display/display.h"
#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"
#include "platform/memmap/memmap.h"

using namespace ge;

namespace {

// Write position and bounds of the one open list. A null cur means that no list is open, and Room
// then refuses every request.
struct CurrentList {
  uint32_t* start = nullptr;
  uint32_t* cur = nullptr;
  uint32_t* limit = nullptr;  // the writers' end: room for the terminator is kept behind it
  uint32_t* end = nullptr;
  int kind = GU_SEND;
  // Bytes of commands that found no room. sceGuFinish adds them to its result, so the caller
  // learns how large the list would have had to be.
  uint32_t dropped = 0;
  // Stays set until the next sceGuStart or sceGuInit, so that a short command can't slip in after
  // a longer one was dropped.
  bool overrun = false;
};

CurrentList g_list;
// Queue id of the last direct list, kept across starts so that the next direct start can tell
// whether that list is still running.
int g_directId = -1;
int g_cbid = -1;
GuCallbackFunc g_signalFunc = nullptr, g_finishFunc = nullptr;
bool g_states[GU_STATE_COUNT];
// Kept apart from g_frontFace, which holds the order the caller asked for, so mirroring can be
// switched on and off without losing it.
bool g_mirrorFront = false;
int g_frontFace = GU_CCW;
int g_mapMode = 0, g_projSource = 0, g_mapLightU = 0, g_mapLightV = 1;
uint32_t g_clearColor = 0, g_clearDepth = 0, g_clearStencil = 0;
// Position and size as the caller gave them, not corners. sceGuClear also uses this as the area to
// fill.
int g_scissor[4] = {0, 0, 480, 272};
int g_depthNear = 65535, g_depthFar = 0, g_depthOffset = 0;
struct Buffer {
  int psm = GU_PSM_8888;
  uint32_t fbp = 0;
  int fbw = 512;
};
Buffer g_draw, g_disp;
int g_dispWidth = 480, g_dispHeight = 272;
bool g_displayOn = false;

// Must be asked for the full size of a group before its first Put. With 3 words left, a 4-word
// viewport writes nothing, adds 16 to dropped and marks the overrun, and a 1-word command after it
// is refused too although it would fit. The list is therefore an unbroken prefix of what was asked
// for, never one with a gap in the middle.
bool Room(int words) {
  if (g_list.overrun || !g_list.cur || g_list.cur + words > g_list.limit) {
    if (g_list.cur) g_list.overrun = true;
    g_list.dropped += uint32_t(words) * 4;
    return false;
  }
  return true;
}
// Does no checking of its own: the caller has already made sure that the word fits.
inline void Put(uint32_t w) { *g_list.cur++ = w; }
void Emit(uint32_t cmd, uint32_t arg) {
  if (Room(1)) Put(Word(cmd, arg));
}
void EmitF(uint32_t cmd, float f) { Emit(cmd, FloatArg(f)); }
uint32_t Rgb(uint32_t c) { return c & 0xFFFFFF; }
uint32_t Alpha(uint32_t c) { return c >> 24; }

// BASE and an address command as one group.
void AddrCmd(uint32_t cmd, uint32_t addr) {
  // An address argument holds 24 bits, so bits 24 to 28 travel in BASE. For 0x08900000 BASE
  // carries 0x080000 and the command 0x900000. Checking both words at once keeps an address from
  // being cut off from its BASE.
  if (!Room(2)) return;
  Put(Word(CMD_BASE, ((addr >> 24) & 0x1F) << 16));
  Put(Word(cmd, addr & 0xFFFFFF));
}

// Indexed by the GU_ state number, so the order of the table is fixed by those constants. The zero
// entry belongs to the scissor test, which has no on/off command; sceGuEnable and sceGuDisable
// send it to WriteScissor before they get here.
uint32_t StateCmd(int state) {
  static const uint8_t kCmd[GU_STATE_COUNT] = {CMD_ATEST, CMD_ZTEST, 0, CMD_STEST, CMD_BLEND, CMD_CULL,
                                               CMD_DITHER, CMD_FOG, CMD_CLIP, CMD_TEXTURE, CMD_LIGHTING,
                                               CMD_LIGHT0, CMD_LIGHT0 + 1, CMD_LIGHT0 + 2, CMD_LIGHT0 + 3,
                                               CMD_CTEST};
  return kCmd[state];
}

// Converts position and size to inclusive corners: 0, 0, 480, 272 becomes (0, 0) to (479, 271).
void WriteScissor() {
  int x0 = g_scissor[0], y0 = g_scissor[1], x1 = g_scissor[0] + g_scissor[2] - 1,
      y1 = g_scissor[1] + g_scissor[3] - 1;
  // Switching the test off is done by opening the rectangle to the full range of the 10-bit
  // fields. g_scissor is untouched, so enabling the test again brings the caller's area back.
  if (!g_states[GU_SCISSOR_TEST]) x0 = y0 = 0, x1 = y1 = 1023;
  // A zero width at x = 0 gives -1, which the 10-bit mask below would turn into 1023, the widest
  // area instead of the narrowest.
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  if (!Room(2)) return;
  Put(Word(CMD_SCISSOR1, uint32_t(x0 & 0x3FF) | (uint32_t(y0 & 0x3FF) << 10)));
  Put(Word(CMD_SCISSOR2, uint32_t(x1 & 0x3FF) | (uint32_t(y1 & 0x3FF) << 10)));
}

// Maps depth -1 to near and +1 to far, as centre plus or minus scale. With near 65535 and far 0
// the scale is -32767.5 and the centre 32767.5. The offset moves the centre alone, so it shifts
// all depths equally. Range and offset share a register, which is why each setter stores its part
// and rewrites both words.
void WriteDepthRange() {
  float zs = (float(g_depthFar) - float(g_depthNear)) / 2.f;
  float zc = (float(g_depthFar) + float(g_depthNear)) / 2.f + float(g_depthOffset);
  if (!Room(2)) return;
  Put(Word(CMD_VP_ZSCALE, FloatArg(zs)));
  Put(Word(CMD_VP_ZCENTER, FloatArg(zc)));
}

// The map mode and the projection source share one register word but come from two different
// calls, so both are remembered and the whole word is sent each time.
void WriteTexMap() {
  if (!Room(2)) return;
  Put(Word(CMD_TEX_MAP, uint32_t(g_mapMode & 3) | (uint32_t(g_projSource & 3) << 8)));
  Put(Word(CMD_TEX_SHADE, uint32_t(g_mapLightU & 3) | (uint32_t(g_mapLightV & 3) << 8)));
}

// Registered once with the engine and looks up the program's function when the signal arrives, so
// sceGuSetCallback can swap functions without registering again.
void GeSignal(int value, void*) {
  if (g_signalFunc) g_signalFunc(value);
}
void GeFinish(int value, void*) {
  if (g_finishFunc) g_finishFunc(value);
}

// Smallest power of two that holds v, as its exponent: 480 and 512 give 9, 1 or less gives 0. The
// cap of 15 keeps the result inside a 4-bit field.
int Log2Ceil(int v) {
  int l = 0;
  while ((1 << l) < v && l < 15) ++l;
  return l;
}

// The default state of every register, sent by sceGuInit.
uint32_t g_initList[160];

}  // namespace

void sceGuInit() {
  // The callback is registered once, and repeated calls reuse its id until sceGuTerm gives it
  // back.
  if (g_cbid < 0) {
    GeCallbackData cb{GeSignal, nullptr, GeFinish, nullptr};
    g_cbid = sceGeSetCallback(&cb);
  }
  // put has no bounds check. The list comes to 129 words (43 zeros, 15 for each of 4 lights and 26
  // more) in an array of 160, so count again when adding registers.
  uint32_t* p = g_initList;
  auto put = [&](uint32_t cmd, uint32_t arg) { *p++ = Word(cmd, arg); };
  static const uint8_t kZero[] = {CMD_LIGHTING, CMD_LIGHT0, CMD_LIGHT0 + 1, CMD_LIGHT0 + 2, CMD_LIGHT0 + 3,
                                  CMD_CLIP, CMD_CULL, CMD_TEXTURE, CMD_FOG, CMD_DITHER, CMD_BLEND,
                                  CMD_ATEST, CMD_ZTEST, CMD_STEST, CMD_CTEST, CMD_CLEAR, CMD_TEX_MAP,
                                  CMD_TEX_SHADE, CMD_TEX_MODE, CMD_TEX_FORMAT, CMD_TEX_FILTER,
                                  CMD_TEX_WRAP, CMD_TEX_FUNC, CMD_TEX_ENV, CMD_CLUT_MODE, CMD_EMISSIVE,
                                  CMD_COLOR_MATERIAL, CMD_LIGHT_MODE, CMD_AMBIENT, CMD_AMBIENT_ALPHA,
                                  CMD_BLEND_FIXA, CMD_BLEND_FIXB, CMD_ZMASK, CMD_FOG_COLOR,
                                  CMD_PATCH_PRIM, CMD_PATCH_FACE, CMD_OFFSET_X, CMD_OFFSET_Y,
                                  CMD_SCISSOR1, CMD_STEST_OP, CMD_CTEST_REF, CMD_FBP, CMD_ZBP};
  for (uint8_t c : kZero) put(c, 0);
  for (int n = 0; n < 4; ++n) {
    put(CMD_LIGHT_TYPE0 + n, 0);
    for (int i = 0; i < 3; ++i) {
      put(CMD_LIGHT_POS0 + 3 * n + i, 0);
      put(CMD_LIGHT_DIR0 + 3 * n + i, 0);
      put(CMD_LIGHT_COLOR0 + 3 * n + i, 0);
    }
    put(CMD_LIGHT_ATT0 + 3 * n, FloatArg(1.f));
    put(CMD_LIGHT_ATT0 + 3 * n + 1, 0);
    put(CMD_LIGHT_ATT0 + 3 * n + 2, 0);
    put(CMD_SPOT_EXP0 + n, 0);
    put(CMD_SPOT_CUT0 + n, 0);
  }
  put(CMD_MAT_AMBIENT, 0xFFFFFF);
  put(CMD_MAT_ALPHA, 0xFF);
  put(CMD_MAT_DIFFUSE, 0xFFFFFF);
  put(CMD_MAT_SPECULAR, 0xFFFFFF);
  put(CMD_SPEC_POWER, FloatArg(1.f));
  put(CMD_SHADE, 1);
  put(CMD_FRONT_FACE, 1);
  put(CMD_PSM, GU_PSM_8888);
  put(CMD_FBW, 512);
  put(CMD_ZBW, 512);
  // The inclusive lower right corner of a 480 x 272 screen; the upper left one is among the zeros
  // above.
  put(CMD_SCISSOR2, (271u << 10) | 479u);
  put(CMD_TEX_SCALE_U, FloatArg(1.f));
  put(CMD_TEX_SCALE_V, FloatArg(1.f));
  put(CMD_TEX_OFFSET_U, 0);
  put(CMD_TEX_OFFSET_V, 0);
  put(CMD_ZTEST_FUNC, GU_ALWAYS);
  put(CMD_ATEST_FUNC, GU_ALWAYS | (0xFFu << 16));
  put(CMD_STEST_FUNC, GU_ALWAYS | (0xFFu << 16));
  put(CMD_CTEST_FUNC, GU_ALWAYS);
  put(CMD_CTEST_MASK, 0xFFFFFF);
  put(CMD_BLEND_FUNC, GU_SRC_ALPHA | (GU_ONE_MINUS_SRC_ALPHA << 4));
  put(CMD_PATCH_DIV, 0x404);
  put(CMD_FOG_FAR, 0);
  put(CMD_FOG_RANGE, 0);
  put(CMD_FINISH, 0);
  put(CMD_END, 0);
  sceGeListEnQueue(g_initList, nullptr, g_cbid, nullptr);
  // The engine reads g_initList in place, so wait until it is done before the array can be filled
  // again by another call.
  sceGeDrawSync(0);
  // Bring the remembered settings back in line with the registers just sent. The buffer records,
  // clear values and callback functions keep what they held.
  std::memset(g_states, 0, sizeof g_states);
  g_frontFace = GU_CCW;
  g_mirrorFront = false;
  g_mapMode = g_projSource = 0;
  g_scissor[0] = g_scissor[1] = 0;
  g_scissor[2] = 480;
  g_scissor[3] = 272;
  g_depthNear = 65535;
  g_depthFar = 0;
  g_depthOffset = 0;
  // Leaves no list open, so commands are refused until sceGuStart.
  g_list = CurrentList{};
}

void sceGuTerm() {
  if (g_cbid >= 0) sceGeUnsetCallback(g_cbid);
  g_cbid = -1;
}

// Opens a list of size bytes, rounded down to whole words, and replaces the current one. There is
// a single write position, so finish one list before starting another. Starting a direct list
// while the last one is still running returns an error and leaves the current list as it was.
int sceGuStart(int kind, void* list, int size) {
  if (kind == GU_DIRECT && g_directId >= 0 && sceGeListSync(g_directId, 1) != GE_LIST_DONE)
    return GU_ERROR_LIST_PENDING;
  g_list = CurrentList{};
  g_list.kind = kind;
  g_list.start = g_list.cur = static_cast<uint32_t*>(list);
  int words = std::max(size, 0) / 4;
  g_list.end = g_list.start + words;
  // Words held back for sceGuFinish: RET for a called list, FINISH and END for the others. A
  // 0x40000-byte send list has 65536 words, of which 65534 are open to commands.
  int reserve = kind == GU_CALL ? 1 : 2;
  g_list.limit = g_list.start + std::max(words - reserve, 0);
  // Queued with its own start as the stall address, so the engine waits at the first word until
  // sceGuFinish moves that address.
  if (kind == GU_DIRECT) g_directId = sceGeListEnQueue(list, list, g_cbid, nullptr);
  return 0;
}

// Ends the list and returns its size in bytes, terminator and dropped commands included. The
// terminator is checked against end, not limit, which is how it still fits after an overrun. A
// result larger than the size given to sceGuStart is thus the room the list needed.
int sceGuFinish() {
  if (!g_list.cur) return 0;
  if (g_list.kind == GU_CALL) {
    if (g_list.cur < g_list.end) Put(Word(CMD_RET, 0));
  } else if (g_list.cur + 2 <= g_list.end) {
    Put(Word(CMD_FINISH, 0));
    Put(Word(CMD_END, 0));
  }
  int bytes = int((g_list.cur - g_list.start) * 4 + g_list.dropped);
  // Releases the engine, which has been stalled at the start. This must follow the terminator, or
  // the engine would stop short of it.
  if (g_list.kind == GU_DIRECT && g_directId >= 0) sceGeListUpdateStallAddr(g_directId, g_list.cur);
  return bytes;
}

int sceGuSendList(int mode, const void* list) {
  return mode == GU_HEAD ? sceGeListEnQueueHead(list, nullptr, g_cbid, nullptr)
                         : sceGeListEnQueue(list, nullptr, g_cbid, nullptr);
}

int sceGuSync(int mode, int) { return sceGeDrawSync(mode); }

// The called list has to end in RET, as sceGuFinish writes for GU_CALL, for the engine to come
// back here.
void sceGuCallList(const void* list) { AddrCmd(CMD_CALL, plat::Addr(list)); }
void sceGuCallMode(int) {}

// SIGNAL and the END behind it are reserved together, so a full list can't keep one without the
// other.
void sceGuSignal(int behaviour, int value) {
  if (!Room(2)) return;
  Put(Word(CMD_SIGNAL, (uint32_t(behaviour & 0xFF) << 16) | uint32_t(value & 0xFFFF)));
  Put(Word(CMD_END, 0));
}

GuCallbackFunc sceGuSetCallback(int which, GuCallbackFunc func) {
  GuCallbackFunc old;
  if (which == GU_CALLBACK_SIGNAL) {
    old = g_signalFunc;
    g_signalFunc = func;
  } else {
    old = g_finishFunc;
    g_finishFunc = func;
  }
  return old;
}

// Takes a block out of the list itself and writes a jump over it, so that the engine doesn't read
// the data as commands. A size of 10 takes 3 words, and with BASE and JUMP the cursor moves by 5.
// The block lasts as long as the list memory isn't reused. On failure it returns null without
// recording an overrun, so a caller that wants one recorded asks Room first, as sceGuClear does.
void* sceGuGetMemory(int size) {
  if (!g_list.cur || g_list.overrun || size < 0) return nullptr;
  int words = (size + 3) / 4;
  if (g_list.cur + 2 + words > g_list.limit) return nullptr;
  uint32_t* block = g_list.cur + 2;
  uint32_t after = plat::Addr(block + words);
  Put(Word(CMD_BASE, ((after >> 24) & 0x1F) << 16));
  Put(Word(CMD_JUMP, after & 0xFFFFFF));
  g_list.cur = block + words;
  return block;
}

void sceGuSendCommandi(int cmd, int argument) { Emit(uint32_t(cmd) & 0xFF, uint32_t(argument)); }
void sceGuSendCommandf(int cmd, float argument) { EmitF(uint32_t(cmd) & 0xFF, argument); }

// Advances the cursor before the words are written, so the caller has to fill every one of them
// before the list runs. Null means that nothing was reserved.
uint32_t* sceGuReserveCommands(int count) {
  if (count < 0 || !Room(count)) return nullptr;
  uint32_t* p = g_list.cur;
  g_list.cur += count;
  return p;
}

void* sceGuGetCursor() { return g_list.cur; }

// For callers that write commands at the cursor themselves. Past the limit the cursor is pulled
// back to keep the terminator's room, and the excess counts as dropped. A position before the
// start of the list is ignored.
void sceGuSetCursor(void* cursor) {
  auto* c = static_cast<uint32_t*>(cursor);
  if (!g_list.cur) return;
  if (c > g_list.limit) {
    g_list.overrun = true;
    g_list.dropped += uint32_t((c - g_list.limit) * 4);
    c = g_list.limit;
  }
  if (c >= g_list.start) g_list.cur = c;
}

int sceGuGetRemaining() {
  if (!g_list.cur || g_list.overrun) return 0;
  return int((g_list.limit - g_list.cur) * 4);
}
int sceGuGetListKind() { return g_list.kind; }
bool sceGuListOverrun() { return g_list.overrun; }

// Records the buffer for sceGuSwapBuffers as well as sending it. sceGuDrawBufferList only sends
// it, which suits a temporary target that must not enter the swap.
void sceGuDrawBuffer(int psm, uint32_t fbp, int fbw) {
  g_draw = Buffer{psm, fbp, fbw};
  sceGuDrawBufferList(psm, fbp, fbw);
}

void sceGuDrawBufferList(int psm, uint32_t fbp, int fbw) {
  if (!Room(3)) return;
  Put(Word(CMD_PSM, uint32_t(psm & 3)));
  Put(Word(CMD_FBP, fbp & 0xFFFFFF));
  // Address bits 24 to 28 move down to bits 16 to 20, beside the width. Texture, depth and palette
  // addresses are split in the same way.
  Put(Word(CMD_FBW, (uint32_t(fbw) & 0x7FF) | ((fbp >> 8) & 0x1F0000)));
}

void sceGuDispBuffer(int width, int height, uint32_t dispbp, int dispbw) {
  g_dispWidth = width;
  g_dispHeight = height;
  // The pixel format is taken from the draw buffer, so sceGuDrawBuffer has to be called before
  // this.
  g_disp = Buffer{g_draw.psm, dispbp, dispbw};
  if (g_displayOn)
    sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase + (dispbp & 0x7FFFFF)), dispbw, g_disp.psm, DISPLAY_SETBUF_NEXTFRAME);
}

void sceGuDepthBuffer(uint32_t zbp, int zbw) {
  if (!Room(2)) return;
  Put(Word(CMD_ZBP, zbp & 0xFFFFFF));
  Put(Word(CMD_ZBW, (uint32_t(zbw) & 0x7FF) | ((zbp >> 8) & 0x1F0000)));
}

// Exchanges the two records and shows the one just drawn. No command is written, so the engine
// goes on drawing to its old address until a list sends the returned offset.
uint32_t sceGuSwapBuffers() {
  std::swap(g_draw, g_disp);
  if (g_displayOn)
    sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase + (g_disp.fbp & 0x7FFFFF)), g_disp.fbw, g_disp.psm,
                          DISPLAY_SETBUF_IMMEDIATE);
  return g_draw.fbp;
}

int sceGuDisplay(int on) {
  g_displayOn = on != 0;
  if (g_displayOn)
    sceDisplaySetFrameBuf(plat::Ptr(plat::kVramBase + (g_disp.fbp & 0x7FFFFF)), g_disp.fbw, g_disp.psm,
                          DISPLAY_SETBUF_NEXTFRAME);
  else
    sceDisplaySetFrameBuf(nullptr, 0, 0, DISPLAY_SETBUF_NEXTFRAME);
  return on;
}

// Stored with 4 fraction bits: 1808 becomes 0x7100. With a viewport centre of 2048, the middle of
// the view then lands on screen column 2048 - 1808 = 240.
void sceGuOffset(uint32_t x, uint32_t y) {
  if (!Room(2)) return;
  Put(Word(CMD_OFFSET_X, (x << 4) & 0xFFFF));
  Put(Word(CMD_OFFSET_Y, (y << 4) & 0xFFFF));
}

void sceGuViewport(int cx, int cy, int width, int height) {
  if (!Room(4)) return;
  Put(Word(CMD_VP_XSCALE, FloatArg(float(width) / 2.f)));
  // Negative because y points up in the view and down on the screen: for a height of 272, y = +1
  // ends 136 rows above the centre.
  Put(Word(CMD_VP_YSCALE, FloatArg(-float(height) / 2.f)));
  Put(Word(CMD_VP_XCENTER, FloatArg(float(cx))));
  Put(Word(CMD_VP_YCENTER, FloatArg(float(cy))));
}

void sceGuDepthRange(int near, int far) {
  g_depthNear = near;
  g_depthFar = far;
  WriteDepthRange();
}

void sceGuDepthOffset(int offset) {
  g_depthOffset = offset;
  WriteDepthRange();
}

void sceGuScissor(int x, int y, int width, int height) {
  g_scissor[0] = x;
  g_scissor[1] = y;
  g_scissor[2] = width;
  g_scissor[3] = height;
  WriteScissor();
}

void sceGuClearColor(uint32_t color) { g_clearColor = color; }
void sceGuClearDepth(uint32_t depth) { g_clearDepth = depth & 0xFFFF; }
void sceGuClearStencil(uint32_t stencil) { g_clearStencil = stencil & 0xFF; }

void sceGuClear(int flags) {
  // Through-mode sprites over the scissor area (64-pixel strips for a fast clear), drawn in clear
  // mode: colour with the stencil in its alpha, and the depth as the vertex depth.
  struct Vertex {
    uint32_t color;
    int16_t x, y, z, pad;
  };
  const int x0 = g_scissor[0], y0 = g_scissor[1], w = std::max(g_scissor[2], 0), h = std::max(g_scissor[3], 0);
  // At least 1, so that an empty scissor area doesn't divide by zero below; it then draws one
  // sprite without area.
  const int strip = (flags & GU_FAST_CLEAR) ? 64 : std::max(w, 1);
  const int sprites = std::max(1, (w + strip - 1) / strip);
  // Asks for everything at once, so the clear mode can't be switched on without the draw and the
  // switch back. The 8 words are BASE and JUMP, clear on, the four of the draw and clear off. At
  // 480 wide a plain clear has 1 sprite and takes 8 + 6 = 14 words, a fast one 8 sprites and 8 +
  // 48 = 56.
  if (!Room(8 + 2 * sprites * int(sizeof(Vertex)) / 4)) return;
  auto* v = static_cast<Vertex*>(sceGuGetMemory(2 * sprites * int(sizeof(Vertex))));
  if (!v) return;
  // The stencil value replaces the alpha given to sceGuClearColor: colour 0xFF204060 with stencil
  // 0x80 draws 0x80204060.
  const uint32_t color = (g_clearColor & 0xFFFFFF) | (g_clearStencil << 24);
  for (int i = 0; i < sprites; ++i) {
    // The last strip is cut at the right edge; for a width of 480 it runs from 448 to 480.
    int a = x0 + i * strip, b = std::min(x0 + w, a + strip);
    v[2 * i] = Vertex{color, int16_t(a), int16_t(y0), int16_t(g_clearDepth), 0};
    v[2 * i + 1] = Vertex{color, int16_t(b), int16_t(y0 + h), int16_t(g_clearDepth), 0};
  }
  Emit(CMD_CLEAR, 1u | (uint32_t(flags & 7) << 8));
  sceGuDrawArray(GU_SPRITES, GU_COLOR_8888 | GU_VERTEX_16BIT | GU_THROUGH, 2 * sprites, nullptr, v);
  Emit(CMD_CLEAR, 0);
}

void sceGuEnable(int state) {
  if (state < 0 || state >= GU_STATE_COUNT) return;
  g_states[state] = true;
  if (state == GU_SCISSOR_TEST) WriteScissor();
  else Emit(StateCmd(state), 1);
}

void sceGuDisable(int state) {
  if (state < 0 || state >= GU_STATE_COUNT) return;
  g_states[state] = false;
  if (state == GU_SCISSOR_TEST) WriteScissor();
  else Emit(StateCmd(state), 0);
}

bool sceGuGetStatus(int state) { return state >= 0 && state < GU_STATE_COUNT && g_states[state]; }

void sceGuDepthFunc(int func) { Emit(CMD_ZTEST_FUNC, uint32_t(func & 7)); }
void sceGuDepthMask(int mask) { Emit(CMD_ZMASK, mask ? 1 : 0); }
void sceGuAlphaFunc(int func, int ref, int mask) {
  Emit(CMD_ATEST_FUNC, uint32_t(func & 7) | (uint32_t(ref & 0xFF) << 8) | (uint32_t(mask & 0xFF) << 16));
}
void sceGuStencilFunc(int func, int ref, int mask) {
  Emit(CMD_STEST_FUNC, uint32_t(func & 7) | (uint32_t(ref & 0xFF) << 8) | (uint32_t(mask & 0xFF) << 16));
}
void sceGuStencilOp(int fail, int zfail, int zpass) {
  Emit(CMD_STEST_OP, uint32_t(fail & 7) | (uint32_t(zfail & 7) << 8) | (uint32_t(zpass & 7) << 16));
}
void sceGuColorFunc(int func, uint32_t color, uint32_t mask) {
  if (!Room(3)) return;
  Put(Word(CMD_CTEST_FUNC, uint32_t(func & 3)));
  Put(Word(CMD_CTEST_REF, Rgb(color)));
  Put(Word(CMD_CTEST_MASK, Rgb(mask)));
}

void sceGuBlendFunc(int op, int src, int dst, uint32_t fixa, uint32_t fixb) {
  // One word, plus one for each factor that is GU_FIX. Without GU_FIX the fixed colours in the
  // registers stay as they are.
  int n = 1 + (src == GU_FIX) + (dst == GU_FIX);
  if (!Room(n)) return;
  Put(Word(CMD_BLEND_FUNC, uint32_t(src & 15) | (uint32_t(dst & 15) << 4) | (uint32_t(op & 15) << 8)));
  if (src == GU_FIX) Put(Word(CMD_BLEND_FIXA, Rgb(fixa)));
  if (dst == GU_FIX) Put(Word(CMD_BLEND_FIXB, Rgb(fixb)));
}

void sceGuSetDither(const int matrix[16]) {
  if (!Room(4)) return;
  for (int row = 0; row < 4; ++row) {
    uint32_t v = 0;
    // Packs a row with column 0 in the lowest 4 bits. Negative entries keep their low 4 bits, so
    // -4, 0, -3, 1 gives 0x1D0C.
    for (int i = 0; i < 4; ++i) v |= uint32_t(matrix[row * 4 + i] & 15) << (4 * i);
    Put(Word(CMD_DITHER0 + row, v));
  }
}

void sceGuTexMode(int psm, int maxmips, int, int swizzle) {
  if (!Room(2)) return;
  Put(Word(CMD_TEX_MODE, (swizzle ? 1u : 0u) | (uint32_t(maxmips & 7) << 16)));
  Put(Word(CMD_TEX_FORMAT, uint32_t(psm & 15)));
}

void sceGuTexImage(int level, int width, int height, int tbw, const void* tbp) {
  level &= 7;
  uint32_t a = plat::Addr(tbp);
  if (!Room(3)) return;
  Put(Word(CMD_TEX_ADDR0 + level, a & 0xFFFFFF));
  Put(Word(CMD_TEX_BW0 + level, (uint32_t(tbw) & 0x7FF) | ((a >> 8) & 0x1F0000)));
  // Sizes go out as exponents, rounded up: a width of 480 is declared as 512.
  Put(Word(CMD_TEX_SIZE0 + level, uint32_t(Log2Ceil(width)) | (uint32_t(Log2Ceil(height)) << 8)));
}

void sceGuTexFunc(int func, int comp, int doubled) {
  Emit(CMD_TEX_FUNC, uint32_t(func & 7) | (uint32_t(comp & 1) << 8) | (uint32_t(doubled & 1) << 16));
}
void sceGuTexEnvColor(uint32_t color) { Emit(CMD_TEX_ENV, Rgb(color)); }
void sceGuTexFilter(int min, int mag) { Emit(CMD_TEX_FILTER, uint32_t(min & 7) | (uint32_t(mag & 7) << 8)); }
void sceGuTexWrap(int u, int v) { Emit(CMD_TEX_WRAP, uint32_t(u & 1) | (uint32_t(v & 1) << 8)); }
void sceGuTexScale(float u, float v) {
  if (!Room(2)) return;
  Put(Word(CMD_TEX_SCALE_U, FloatArg(u)));
  Put(Word(CMD_TEX_SCALE_V, FloatArg(v)));
}
void sceGuTexOffset(float u, float v) {
  if (!Room(2)) return;
  Put(Word(CMD_TEX_OFFSET_U, FloatArg(u)));
  Put(Word(CMD_TEX_OFFSET_V, FloatArg(v)));
}
void sceGuTexMapMode(int mode, int lightU, int lightV) {
  g_mapMode = mode;
  g_mapLightU = lightU;
  g_mapLightV = lightV;
  WriteTexMap();
}
void sceGuTexProjMapMode(int source) {
  g_projSource = source;
  WriteTexMap();
}
void sceGuTexLevelMode(int mode, float bias) {
  // The bias is in sixteenths in a signed byte, so it is limited to -8 to 7.9375. A bias of -1.5
  // becomes -24 and is stored as 0xE8.
  int b = std::clamp(int(std::lround(bias * 16.f)), -128, 127);
  Emit(CMD_TEX_LEVEL, uint32_t(mode & 3) | (uint32_t(b & 0xFF) << 16));
}
void sceGuTexFlush() { Emit(CMD_TEX_FLUSH, 0); }
void sceGuTexSync() { Emit(CMD_TEX_SYNC, 0); }

void sceGuClutMode(int psm, int shift, int mask, int start) {
  Emit(CMD_CLUT_MODE, uint32_t(psm & 3) | (uint32_t(shift & 31) << 2) | (uint32_t(mask & 0xFF) << 8) |
                         (uint32_t(start & 31) << 16));
}

void sceGuClutLoad(int blocks, const void* clut) {
  uint32_t a = plat::Addr(clut);
  if (!Room(3)) return;
  Put(Word(CMD_CLUT_ADDR, a & 0xFFFFFF));
  Put(Word(CMD_CLUT_ADDR_HI, (a >> 8) & 0x1F0000));
  // Goes last because it starts the load, which uses the address set by the two words before it.
  Put(Word(CMD_CLUT_LOAD, uint32_t(blocks & 0x3F)));
}

void sceGuColor(uint32_t color) {
  if (!Room(4)) return;
  Put(Word(CMD_MAT_AMBIENT, Rgb(color)));
  Put(Word(CMD_MAT_ALPHA, Alpha(color)));
  Put(Word(CMD_MAT_DIFFUSE, Rgb(color)));
  Put(Word(CMD_MAT_SPECULAR, Rgb(color)));
}

// The count must match the writes below exactly. Alpha belongs to the ambient part and is left
// alone when only the others are set.
void sceGuMaterial(int parts, uint32_t color) {
  int n = ((parts & GU_AMBIENT) ? 2 : 0) + ((parts & GU_DIFFUSE) ? 1 : 0) + ((parts & GU_SPECULAR) ? 1 : 0);
  if (!Room(n)) return;
  if (parts & GU_AMBIENT) {
    Put(Word(CMD_MAT_AMBIENT, Rgb(color)));
    Put(Word(CMD_MAT_ALPHA, Alpha(color)));
  }
  if (parts & GU_DIFFUSE) Put(Word(CMD_MAT_DIFFUSE, Rgb(color)));
  if (parts & GU_SPECULAR) Put(Word(CMD_MAT_SPECULAR, Rgb(color)));
}

void sceGuModelColor(uint32_t emissive, uint32_t ambient, uint32_t diffuse, uint32_t specular) {
  if (!Room(4)) return;
  Put(Word(CMD_EMISSIVE, Rgb(emissive)));
  Put(Word(CMD_MAT_AMBIENT, Rgb(ambient)));
  Put(Word(CMD_MAT_DIFFUSE, Rgb(diffuse)));
  Put(Word(CMD_MAT_SPECULAR, Rgb(specular)));
}

void sceGuAmbient(uint32_t color) {
  if (!Room(2)) return;
  Put(Word(CMD_AMBIENT, Rgb(color)));
  Put(Word(CMD_AMBIENT_ALPHA, Alpha(color)));
}

void sceGuAmbientColor(uint32_t color) { sceGuMaterial(GU_AMBIENT, color); }
void sceGuColorMaterial(int parts) { Emit(CMD_COLOR_MATERIAL, uint32_t(parts & 7)); }
void sceGuSpecular(float power) { EmitF(CMD_SPEC_POWER, power); }

// Sets up the light without switching it on, which sceGuEnable does. Numbers wrap to 0 to 3, and
// each light has three consecutive position registers, so the y of light 2 is LIGHT_POS0 + 7.
void sceGuLight(int light, int kind, int comps, const float position[3]) {
  light &= 3;
  if (!Room(4)) return;
  Put(Word(CMD_LIGHT_TYPE0 + light, uint32_t(comps & 3) | (uint32_t(kind & 3) << 8)));
  for (int i = 0; i < 3; ++i) Put(Word(CMD_LIGHT_POS0 + 3 * light + i, FloatArg(position[i])));
}

void sceGuLightAtt(int light, float constant, float linear, float quadratic) {
  light &= 3;
  if (!Room(3)) return;
  Put(Word(CMD_LIGHT_ATT0 + 3 * light, FloatArg(constant)));
  Put(Word(CMD_LIGHT_ATT0 + 3 * light + 1, FloatArg(linear)));
  Put(Word(CMD_LIGHT_ATT0 + 3 * light + 2, FloatArg(quadratic)));
}

void sceGuLightColor(int light, int part, uint32_t color) {
  light &= 3;
  int n = ((part & GU_AMBIENT) ? 1 : 0) + ((part & GU_DIFFUSE) ? 1 : 0) + ((part & GU_SPECULAR) ? 1 : 0);
  if (!Room(n)) return;
  if (part & GU_AMBIENT) Put(Word(CMD_LIGHT_COLOR0 + 3 * light, Rgb(color)));
  if (part & GU_DIFFUSE) Put(Word(CMD_LIGHT_COLOR0 + 3 * light + 1, Rgb(color)));
  if (part & GU_SPECULAR) Put(Word(CMD_LIGHT_COLOR0 + 3 * light + 2, Rgb(color)));
}

void sceGuLightMode(int mode) { Emit(CMD_LIGHT_MODE, uint32_t(mode & 1)); }

void sceGuLightSpot(int light, const float direction[3], float exponent, float cutoff) {
  light &= 3;
  if (!Room(5)) return;
  for (int i = 0; i < 3; ++i) Put(Word(CMD_LIGHT_DIR0 + 3 * light + i, FloatArg(direction[i])));
  Put(Word(CMD_SPOT_EXP0 + light, FloatArg(exponent)));
  Put(Word(CMD_SPOT_CUT0 + light, FloatArg(cutoff)));
}

void sceGuFrontFace(int order) {
  g_frontFace = order;
  // Mirroring flips the order bit on its way out: order 1 is sent as 0 while it is on.
  Emit(CMD_FRONT_FACE, uint32_t((order & 1) ^ (g_mirrorFront ? 1 : 0)));
}

void sceGuMirrorFrontFace(int on) {
  g_mirrorFront = on != 0;
  sceGuFrontFace(g_frontFace);
}

void sceGuShadeModel(int mode) { Emit(CMD_SHADE, uint32_t(mode & 1)); }

void sceGuFog(float near, float far, uint32_t color) {
  float d = far - near;
  if (!Room(3)) return;
  Put(Word(CMD_FOG_FAR, FloatArg(far)));
  // The register takes the reciprocal of the distance, so near 10 and far 110 send 0.01. Equal
  // distances send 0 instead of dividing by zero.
  Put(Word(CMD_FOG_RANGE, FloatArg(d != 0 ? 1.f / d : 0.f)));
  Put(Word(CMD_FOG_COLOR, Rgb(color)));
}

namespace {
// Sends the vertex type and the addresses that are given; a null pointer writes no address command
// and leaves that register as it was. Each address has its own BASE because indices and vertices
// may differ in their upper bits. The extra words are for the draw command that the caller adds.
void DrawSetup(uint32_t vtype, const void* indices, const void* vertices, int extra) {
  int n = 1 + (indices ? 2 : 0) + (vertices ? 2 : 0) + extra;
  if (!Room(n)) return;
  Put(Word(CMD_VTYPE, vtype));
  if (indices) {
    uint32_t a = plat::Addr(indices);
    Put(Word(CMD_BASE, ((a >> 24) & 0x1F) << 16));
    Put(Word(CMD_IADDR, a & 0xFFFFFF));
  }
  if (vertices) {
    uint32_t a = plat::Addr(vertices);
    Put(Word(CMD_BASE, ((a >> 24) & 0x1F) << 16));
    Put(Word(CMD_VADDR, a & 0xFFFFFF));
  }
}
// Has to equal the count in DrawSetup with one extra word. The draw calls check it themselves
// because DrawSetup returns nothing, and a draw command without its setup would use old vertices.
int Needed(const void* indices, const void* vertices) { return 1 + (indices ? 2 : 0) + (vertices ? 2 : 0) + 1; }
}  // namespace

void sceGuDrawArray(int prim, uint32_t vtype, int count, const void* indices, const void* vertices) {
  if (!Room(Needed(indices, vertices))) return;
  DrawSetup(vtype, indices, vertices, 1);
  Put(Word(CMD_PRIM, (uint32_t(prim & 7) << 16) | (uint32_t(count) & 0xFFFF)));
}

void sceGuDrawBezier(uint32_t vtype, int ucount, int vcount, const void* indices, const void* vertices) {
  if (!Room(Needed(indices, vertices))) return;
  DrawSetup(vtype, indices, vertices, 1);
  Put(Word(CMD_BEZIER, (uint32_t(ucount) & 0xFF) | ((uint32_t(vcount) & 0xFF) << 8)));
}

void sceGuDrawSpline(uint32_t vtype, int ucount, int vcount, int uedge, int vedge, const void* indices,
                     const void* vertices) {
  if (!Room(Needed(indices, vertices))) return;
  DrawSetup(vtype, indices, vertices, 1);
  Put(Word(CMD_SPLINE, (uint32_t(ucount) & 0xFF) | ((uint32_t(vcount) & 0xFF) << 8) |
                           (uint32_t(uedge & 3) << 16) | (uint32_t(vedge & 3) << 18)));
}

void sceGuPatchDivide(int ulevel, int vlevel) {
  Emit(CMD_PATCH_DIV, (uint32_t(ulevel) & 0xFF) | ((uint32_t(vlevel) & 0xFF) << 8));
}
void sceGuPatchPrim(int prim) { Emit(CMD_PATCH_PRIM, uint32_t(prim & 3)); }
void sceGuPatchFrontFace(int flip) { Emit(CMD_PATCH_FACE, uint32_t(flip & 1)); }

void sceGuSetMatrix(int type, const float m[16]) {
  // The projection goes whole; the others as their first three columns, except the texture
  // matrix, which keeps its w column in the third place so that a projective texture matrix keeps
  // its divisor.
  if (type == GU_PROJECTION) {
    if (!Room(17)) return;
    Put(Word(CMD_PROJ_SEL, 0));
    for (int i = 0; i < 16; ++i) Put(Word(CMD_PROJ_DATA, FloatArg(m[i])));
    return;
  }
  // The projection has returned above, so its entry is never used. The data command is taken as
  // the select number plus one, which relies on the numbering in ge_cmd.h.
  static const uint8_t kSel[4] = {0, CMD_VIEW_SEL, CMD_WORLD_SEL, CMD_TEXMTX_SEL};
  const int cols[3] = {0, 1, type == GU_TEXTURE ? 3 : 2};
  if (!Room(13)) return;
  // Selecting element 0 first makes the data words that follow fill the matrix from its beginning.
  Put(Word(kSel[type & 3], 0));
  for (int r = 0; r < 4; ++r)
    for (int c : cols) Put(Word(kSel[type & 3] + 1, FloatArg(m[r * 4 + c])));
}

void sceGuBoneMatrix(int index, const float m[16]) {
  if (!Room(13)) return;
  // Bones share one array of 12 values each, so bone 3 starts at element 36.
  Put(Word(CMD_BONE_SEL, uint32_t(index & 7) * 12));
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) Put(Word(CMD_BONE_DATA, FloatArg(m[r * 4 + c])));
}
