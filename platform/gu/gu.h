// The display-list library: one current list (start, write cursor, end, kind) and a writer for
// every piece of graphics-engine state, each putting its command words at the cursor.
//
// Every writer checks the end of the list: a group of words that does not fit is not written, the
// list is marked overrun (and stays so: later writes are dropped too, so the list stays a whole
// prefix of what was asked), and the dropped bytes are counted. The list's terminator (FINISH and
// END, or RET for a call list) always has room, so an overrun list still ends cleanly, and
// sceGuFinish returns the length the list would have had. Memory requests inside the list
// (sceGuGetMemory) return null when the block would not fit, without marking the list.
//
// Buffer offsets (draw, display, depth) are offsets from the start of VRAM; texture, palette,
// vertex and list addresses are addresses. Matrices are 4x4, row-major, used with row vectors.
#pragma once
#include <cstdint>

// List kinds.
enum GuListKind : int { GU_DIRECT = 0, GU_CALL = 1, GU_SEND = 2 };
// Queue positions of sceGuSendList.
enum GuQueueMode : int { GU_TAIL = 0, GU_HEAD = 1 };
constexpr int GU_ERROR_LIST_PENDING = static_cast<int>(0x80000021u);

// States for sceGuEnable / sceGuDisable.
enum GuState : int {
  GU_ALPHA_TEST, GU_DEPTH_TEST, GU_SCISSOR_TEST, GU_STENCIL_TEST, GU_BLEND, GU_CULL_FACE, GU_DITHER,
  GU_FOG, GU_CLIP_PLANES, GU_TEXTURE_2D, GU_LIGHTING, GU_LIGHT0, GU_LIGHT1, GU_LIGHT2, GU_LIGHT3,
  GU_COLOR_TEST, GU_STATE_COUNT
};

// Primitives (as the engine numbers them).
enum GuPrim : int { GU_POINTS = 0, GU_LINES, GU_LINE_STRIP, GU_TRIANGLES, GU_TRIANGLE_STRIP, GU_TRIANGLE_FAN, GU_SPRITES };

// Vertex type fields for sceGuDrawArray.
constexpr uint32_t GU_TEXTURE_8BIT = 1u << 0, GU_TEXTURE_16BIT = 2u << 0, GU_TEXTURE_32BITF = 3u << 0;
constexpr uint32_t GU_COLOR_5650 = 4u << 2, GU_COLOR_5551 = 5u << 2, GU_COLOR_4444 = 6u << 2, GU_COLOR_8888 = 7u << 2;
constexpr uint32_t GU_NORMAL_8BIT = 1u << 5, GU_NORMAL_16BIT = 2u << 5, GU_NORMAL_32BITF = 3u << 5;
constexpr uint32_t GU_VERTEX_8BIT = 1u << 7, GU_VERTEX_16BIT = 2u << 7, GU_VERTEX_32BITF = 3u << 7;
constexpr uint32_t GU_WEIGHT_8BIT = 1u << 9, GU_WEIGHT_16BIT = 2u << 9, GU_WEIGHT_32BITF = 3u << 9;
constexpr uint32_t GU_INDEX_8BIT = 1u << 11, GU_INDEX_16BIT = 2u << 11, GU_INDEX_32BIT = 3u << 11;
constexpr uint32_t GU_THROUGH = 1u << 23;
constexpr uint32_t GuWeights(int n) { return uint32_t((n - 1) & 7) << 14; }

// Pixel formats (frame buffers, textures, palettes).
enum GuPsm : int { GU_PSM_5650, GU_PSM_5551, GU_PSM_4444, GU_PSM_8888, GU_PSM_T4, GU_PSM_T8, GU_PSM_T16, GU_PSM_T32 };
// Test functions.
enum GuTest : int { GU_NEVER, GU_ALWAYS, GU_EQUAL, GU_NOTEQUAL, GU_LESS, GU_LEQUAL, GU_GREATER, GU_GEQUAL };
// Blend operations and factors.
enum GuBlendOp : int { GU_ADD, GU_SUBTRACT, GU_REVERSE_SUBTRACT, GU_MIN, GU_MAX, GU_ABS };
enum GuBlendFactor : int {
  GU_SRC_COLOR = 0, GU_ONE_MINUS_SRC_COLOR = 1, GU_DST_COLOR = 0, GU_ONE_MINUS_DST_COLOR = 1,
  GU_SRC_ALPHA = 2, GU_ONE_MINUS_SRC_ALPHA = 3, GU_DST_ALPHA = 4, GU_ONE_MINUS_DST_ALPHA = 5,
  GU_DOUBLE_SRC_ALPHA = 6, GU_ONE_MINUS_DOUBLE_SRC_ALPHA = 7, GU_DOUBLE_DST_ALPHA = 8,
  GU_ONE_MINUS_DOUBLE_DST_ALPHA = 9, GU_FIX = 10
};
enum GuStencilOp : int { GU_KEEP, GU_ZERO, GU_REPLACE, GU_INVERT, GU_INCR, GU_DECR };
// Texture functions; sceGuTexFunc's component argument.
enum GuTexFunc : int { GU_TFX_MODULATE, GU_TFX_DECAL, GU_TFX_BLEND, GU_TFX_REPLACE, GU_TFX_ADD };
enum GuTexComp : int { GU_TCC_RGB = 0, GU_TCC_RGBA = 1 };
enum GuFilter : int { GU_NEAREST = 0, GU_LINEAR = 1 };
enum GuWrap : int { GU_REPEAT = 0, GU_CLAMP = 1 };
enum GuMapMode : int { GU_TEXTURE_COORDS = 0, GU_TEXTURE_MATRIX = 1, GU_ENVIRONMENT_MAP = 2 };
enum GuProjSource : int { GU_POSITION = 0, GU_UV = 1, GU_NORMALIZED_NORMAL = 2, GU_NORMAL = 3 };
// Clear flags: buffers, and GU_FAST_CLEAR to clear in 64-pixel strips.
constexpr int GU_COLOR_BUFFER_BIT = 1, GU_STENCIL_BUFFER_BIT = 2, GU_DEPTH_BUFFER_BIT = 4, GU_FAST_CLEAR = 0x10;
// Faces, shading, lights.
enum GuFrontFace : int { GU_CW = 0, GU_CCW = 1 };
enum GuShade : int { GU_FLAT = 0, GU_SMOOTH = 1 };
enum GuLightKind : int { GU_DIRECTIONAL = 0, GU_POINTLIGHT = 1, GU_SPOTLIGHT = 2 };
enum GuLightComps : int { GU_AMBIENT_AND_DIFFUSE = 0, GU_DIFFUSE_AND_SPECULAR = 1, GU_POWERED_DIFFUSE = 2 };
constexpr int GU_AMBIENT = 1, GU_DIFFUSE = 2, GU_SPECULAR = 4;  // material and light colour parts
enum GuLightMode : int { GU_SINGLE_COLOR = 0, GU_SEPARATE_SPECULAR_COLOR = 1 };
// Matrices of sceGuSetMatrix.
enum GuMatrix : int { GU_PROJECTION = 0, GU_VIEW = 1, GU_MODEL = 2, GU_TEXTURE = 3 };
// Signal behaviours.
enum GuBehaviour : int { GU_BEHAVIOR_SUSPEND = 1, GU_BEHAVIOR_CONTINUE = 2 };
enum GuCallback : int { GU_CALLBACK_SIGNAL = 1, GU_CALLBACK_FINISH = 4 };

// Start-up: sends the built-in list that puts every engine register to its default and waits.
void sceGuInit();
void sceGuTerm();

// Lists.
int sceGuStart(int kind, void* list, int size);
int sceGuFinish();  // bytes the list took or would have taken
int sceGuSendList(int mode, const void* list);
int sceGuSync(int mode, int what);
void sceGuCallList(const void* list);
void sceGuCallMode(int mode);  // 0: plain calls (the only mode)
void sceGuSignal(int behaviour, int value);
using GuCallbackFunc = void (*)(int value);
GuCallbackFunc sceGuSetCallback(int which, GuCallbackFunc func);
void* sceGuGetMemory(int size);
void sceGuSendCommandi(int cmd, int argument);
void sceGuSendCommandf(int cmd, float argument);
// Direct writing: room for count words at the cursor (advanced past them), or null when they do
// not fit (the list is then overrun).
uint32_t* sceGuReserveCommands(int count);
void* sceGuGetCursor();
void sceGuSetCursor(void* cursor);  // a cursor past the end overruns the list
int sceGuGetRemaining();            // bytes the writers may still use
int sceGuGetListKind();
bool sceGuListOverrun();

// Buffers and the screen.
void sceGuDrawBuffer(int psm, uint32_t fbp, int fbw);      // remembered for swapping and written
void sceGuDrawBufferList(int psm, uint32_t fbp, int fbw);  // written only
void sceGuDispBuffer(int width, int height, uint32_t dispbp, int dispbw);
void sceGuDepthBuffer(uint32_t zbp, int zbw);
uint32_t sceGuSwapBuffers();  // shows the draw buffer now; returns the new draw buffer offset
int sceGuDisplay(int on);
void sceGuOffset(uint32_t x, uint32_t y);
void sceGuViewport(int cx, int cy, int width, int height);
void sceGuDepthRange(int near, int far);
void sceGuDepthOffset(int offset);  // added to the depth centre of later and current depth ranges
void sceGuScissor(int x, int y, int width, int height);

// Clearing.
void sceGuClearColor(uint32_t color);
void sceGuClearDepth(uint32_t depth);
void sceGuClearStencil(uint32_t stencil);
void sceGuClear(int flags);

// Tests and blending.
void sceGuEnable(int state);
void sceGuDisable(int state);
bool sceGuGetStatus(int state);
void sceGuDepthFunc(int func);
void sceGuDepthMask(int mask);  // 1: depth writes off
void sceGuAlphaFunc(int func, int ref, int mask);
void sceGuStencilFunc(int func, int ref, int mask);
void sceGuStencilOp(int fail, int zfail, int zpass);
void sceGuColorFunc(int func, uint32_t color, uint32_t mask);
void sceGuBlendFunc(int op, int src, int dst, uint32_t fixa, uint32_t fixb);
void sceGuSetDither(const int matrix[16]);  // row by row, each -8..7

// Textures.
void sceGuTexMode(int psm, int maxmips, int multiclut, int swizzle);
void sceGuTexImage(int level, int width, int height, int tbw, const void* tbp);
void sceGuTexFunc(int func, int comp, int doubled = 0);
void sceGuTexEnvColor(uint32_t color);
void sceGuTexFilter(int min, int mag);
void sceGuTexWrap(int u, int v);
void sceGuTexScale(float u, float v);
void sceGuTexOffset(float u, float v);
void sceGuTexMapMode(int mode, int lightU, int lightV);
void sceGuTexProjMapMode(int source);
void sceGuTexLevelMode(int mode, float bias);
void sceGuTexFlush();
void sceGuTexSync();
void sceGuClutMode(int psm, int shift, int mask, int start);
void sceGuClutLoad(int blocks, const void* clut);

// Colours, material and lights.
void sceGuColor(uint32_t color);                 // material ambient, diffuse, specular and alpha
void sceGuMaterial(int parts, uint32_t color);   // GU_AMBIENT (with alpha), GU_DIFFUSE, GU_SPECULAR
void sceGuModelColor(uint32_t emissive, uint32_t ambient, uint32_t diffuse, uint32_t specular);
void sceGuAmbient(uint32_t color);               // ambient light colour and alpha
void sceGuAmbientColor(uint32_t color);          // material ambient colour and alpha
void sceGuColorMaterial(int parts);
void sceGuSpecular(float power);
void sceGuLight(int light, int kind, int comps, const float position[3]);
void sceGuLightAtt(int light, float constant, float linear, float quadratic);
void sceGuLightColor(int light, int part, uint32_t color);
void sceGuLightMode(int mode);
void sceGuLightSpot(int light, const float direction[3], float exponent, float cutoff);
void sceGuFrontFace(int order);
void sceGuMirrorFrontFace(int on);  // while on, front-face words are written inverted
void sceGuShadeModel(int mode);
void sceGuFog(float near, float far, uint32_t color);

// Drawing.
void sceGuDrawArray(int prim, uint32_t vtype, int count, const void* indices, const void* vertices);
void sceGuDrawBezier(uint32_t vtype, int ucount, int vcount, const void* indices, const void* vertices);
void sceGuDrawSpline(uint32_t vtype, int ucount, int vcount, int uedge, int vedge, const void* indices,
                     const void* vertices);
void sceGuPatchDivide(int ulevel, int vlevel);
void sceGuPatchPrim(int prim);  // 0 triangles, 1 lines, 2 points
void sceGuPatchFrontFace(int flip);
void sceGuSetMatrix(int type, const float m[16]);
void sceGuBoneMatrix(int index, const float m[16]);
