// The layered draw queue: everything drawn from prepared vertex arrays rather than from models.
//
// During the update, producers write vertices into the frame's data buffer and push one DRAW_Item
// per batch, named by a 32-bit sort key whose top five bits are the draw layer. At the end of the
// update the frame's deferred callbacks run (the camera is final then), the items are sorted and a
// per-layer index is built. The world pass then asks for layer ranges at fixed points; each range
// becomes one GE sub-list in the frame's command buffer (redundant state filtered against a
// tracked copy), and the layer hooks of that range run after it. Layers 20 to 23 are drawn at
// 160 x 92 into the effect target and added to the screen.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct VRAM_Target;

enum {
  DRAW_LAYERS = 32,
  DRAW_MAX_CALLBACKS = 128,
  DRAW_MAX_HOOKS = 32,
  DRAW_HOOK_HEADS = 64,
  DRAW_QUAD_POOL_BYTES = 2048,
  DRAW_COMMAND_MARGIN = 128,  // bytes below a command half's end kept for the end sequence
  DRAW_FORMATS = 10,
  DRAW_NO_FORMAT = 10,

  // Special texture ids of the key.
  DRAW_TEXTURE_NONE = 2044,     // texturing off
  DRAW_TEXTURE_KEEP = 2045,     // the texture already bound
  DRAW_TEXTURE_FRAME = 2046,    // the frame target as a texture

  // Key fields.
  DRAW_KEY_KIND_MASK = 0x3,
  DRAW_KEY_FORMAT_SHIFT = 2,
  DRAW_KEY_BLEND_SHIFT = 6,
  DRAW_KEY_STENCIL = 1 << 10,
  DRAW_KEY_SKIP = 1 << 11,  // with the stencil bit clear: sorted and counted, never drawn
  DRAW_KEY_CLAMP = 1 << 12,
  DRAW_KEY_ALPHA_TEST = 1 << 13,
  DRAW_KEY_COLOUR_TEST = 1 << 14,
  DRAW_KEY_DEPTH_WRITE = 1 << 15,
  DRAW_KEY_TEXTURE_SHIFT = 16,
  DRAW_KEY_LAYER_SHIFT = 27,

  // State-record flags.
  DRAW_STATE_WORLD = 1,
  DRAW_STATE_TEX_OFFSET = 2,
  DRAW_STATE_TEX_SCALE = 4,
  DRAW_STATE_AMBIENT = 8,
};

constexpr uint32_t DRAW_KeyLayer(uint32_t key) { return key >> DRAW_KEY_LAYER_SHIFT; }
constexpr uint32_t DRAW_KeyKind(uint32_t key) { return key & DRAW_KEY_KIND_MASK; }
constexpr uint32_t DRAW_KeyFormat(uint32_t key) { return (key >> DRAW_KEY_FORMAT_SHIFT) & 0xF; }
constexpr uint32_t DRAW_KeyBlend(uint32_t key) { return (key >> DRAW_KEY_BLEND_SHIFT) & 0xF; }
constexpr uint32_t DRAW_KeyTexture(uint32_t key) { return (key >> DRAW_KEY_TEXTURE_SHIFT) & 0x7FF; }
constexpr bool DRAW_KeySkipped(uint32_t key) { return ((key >> 10) & 3) == 2; }

// One queued batch. Items sort by key (unsigned), subKey, vertsPerPrim, stateFlags, sequence.
struct DRAW_Item {
  uint32_t key;
  uint16_t subKey;
  uint8_t vertsPerPrim;  // vertices per primitive of fans and two-pass items
  uint8_t stateFlags;
  uint16_t sequence;     // push order
  uint16_t count;        // vertices
  void* data;
  uint32_t* stateBlock;  // GE words ending in RET, or null
};
static_assert(sizeof(DRAW_Item) == 20);

// Per-item GE state a producer may ask for.
struct DRAW_StateRecord {
  uint32_t flags;  // DRAW_STATE_*; the item keeps the low byte
  const MATRIX34* world;
  float uOffset, vOffset;
  float uScale, vScale;
  uint32_t ambient;  // 0xAABBGGRR; 0xFFFFFFFF: lighting off
};

// A projection record: 0 the screen, 1 the 160 x 92 target of layers 20 to 23.
struct DRAW_View {
  MATRIX4 screen;      // world to clip with columns scaled to pixels and depth
  MATRIX4 camera;      // the camera's world matrix (row 3 its position)
  MATRIX4 worldToClip;
  float centreX, centreY;
  float depthCentre;
  float halfWidth, halfHeight;
  float scaleX, scaleY;  // projection scales in pixels
};

// Vertex formats: GE vertex type, size and alignment.
struct DRAW_Format {
  uint32_t vertexType;
  uint32_t size;
  uint32_t align;
};
extern const DRAW_Format DRAW_Formats[DRAW_FORMATS];

typedef void (*DRAW_LayerCallbackFn)(DRAW_View* view, void* user);
typedef void (*DRAW_LayerHookFn)(int32_t layer, void* argument);

// ---- Set-up at level boot ----------------------------------------------------------------------
void DRAW_ResetReservations();
// Raises the reserved item count, and the data and command halves to at least half the bytes.
void DRAW_Reserve(uint32_t items, uint32_t dataBytes, uint32_t commandBytes);
// Takes the buffers from the pool once. When the pool cannot give them it reports once and the
// queue runs without: nothing is pushed and every range only runs its hooks.
void DRAW_AllocBuffers();
void DRAW_PostInit();
// Forgets the buffers and the allocation (tests, and a level's memory being reset).
void DRAW_Shutdown();
bool DRAW_BuffersReady();

// ---- Per frame, update side ----------------------------------------------------------------------
void DRAW_BeginFrame();
// The merge signature's key becomes 0: the next batch pushes a new item.
void MATERIAL_InvalidateCache();
void DRAW_SetCamera(const MATRIX4* camera, const MATRIX4* projection, const MATRIX4* worldToClip);
void DRAW_SortItems();

// Data reservation: aligns the cursor to the format, checks that count vertices fit, breaks the
// merge signature and advances. Null (nothing taken) when they do not fit.
void* DRAW_ReserveVertices(uint32_t count, uint32_t format);
// Where vertices of the format would go next and the bytes there, without taking anything.
// Null and 0 without a buffer.
void* DRAW_PeekVertices(uint32_t format, uint32_t* bytesLeft);
// Bytes of the data buffer left this frame.
uint32_t DRAW_DataRemaining();
// 1, or 0 when the array is full or the state block the record asks for does not fit.
int32_t DRAW_PushItem(void* data, uint32_t count, uint32_t key, uint32_t vertsPerPrim, uint32_t subKey,
                      const DRAW_StateRecord* state);
// A batch that may continue the previous one: reserves count vertices of the key's format and
// extends the last item when the vertices lie directly behind it and (key, subKey, vertsPerPrim)
// equal the merge signature, else pushes a new item and sets the signature. Null when nothing fit.
void* DRAW_AppendBatch(uint32_t count, uint32_t key, uint32_t subKey, uint32_t vertsPerPrim);
// The state block of a record at the data cursor (4-byte aligned); null when the flags are 0 or
// it does not fit.
uint32_t* DRAW_BuildStateBlock(const DRAW_StateRecord* state);
void DRAW_AddLayerCallback(DRAW_LayerCallbackFn callback, void* user, uint32_t key);
void DRAW_AddLayerHook(int32_t layer, DRAW_LayerHookFn callback, void* argument);
DRAW_View* DRAW_GetView(int32_t index);
void DRAW_GetTargetSize(int32_t* width, int32_t* height, int32_t textureId);
// Bytes of the 2048-byte quad pool; null when fewer than bytes remain.
void* DRAW_AllocQuadRecord(uint32_t bytes);

// ---- Per frame, draw side ----------------------------------------------------------------------
void DRAW_FlipVertexBuffers();
void DRAW_DrawLayers(int32_t first, int32_t last);
uint32_t DRAW_CountLayerItems(int32_t first, int32_t last);

// ---- Layer drawing ----------------------------------------------------------------------------
void DRAW_EmitItems(uint32_t first, uint32_t end);
void DRAW_EmitMultiplyPass(uint32_t first, uint32_t end);
void DRAW_BeginLayers(bool lowRes);
void DRAW_CompositeMultiply();
void DRAW_EndLayers(bool lowRes);
void DRAW_BuildCopySprites();
uint32_t DRAW_TileSpriteVertexCount(uint32_t w, uint32_t h, uint32_t tileW, uint32_t tileH);
// Writes the tiled copy list (u, v, x, y, z 16-bit each); returns the vertex count.
uint32_t DRAW_BuildTileSprites(void* out, uint32_t dstW, uint32_t srcW, uint32_t srcH, uint32_t tileW, uint32_t tileH);
void DRAW_DrawScreenToTarget();
void DRAW_DrawTargetToScreen();
void DRAW_ExtendTargetEdge(const VRAM_Target* target);
uint32_t DRAW_BuildTargetTextureBlock(uint32_t* out, const VRAM_Target* target);

// Blend-mode words: blend equation, fixed source and destination (0: the mode has none).
struct DRAW_BlendWords {
  uint32_t blend, fixedSource, fixedDest;
};
extern const DRAW_BlendWords DRAW_BlendModes[8];

// ---- Draw primitives ----------------------------------------------------------------------------
// A world point through a view: false when w is below the near limit 0.1.
struct DRAW_Projection {
  float inv;     // 1 / w
  float px, py;  // from the screen centre, pixels
  float sx, sy;  // screen position
  int32_t depth;
};
bool DRAW_ProjectPoint(const DRAW_View* view, const VEC3* point, DRAW_Projection* out);
// depth + bias within 0..65535.
uint16_t DRAW_ClampDepth(int32_t depth, int32_t bias);
void DRAW_Billboard(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                    float halfWidth, float halfHeight);
void DRAW_ProjectedQuad(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                        float halfWidth, float halfHeight, float cosine, float sine);
void DRAW_ProjectedQuadEx(DRAW_View* view, const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias,
                          float halfWidth, float halfHeight, float cosine, float sine, float uMin, float uMax,
                          float vMin, float vMax);
void DRAW_PushPrimitive(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t z, uint32_t colour, uint32_t key);
void DRAW_OrientedQuad(const VEC3* position, const VEC3* normal, uint32_t key, uint32_t colour, float halfSize1,
                       float halfSize2, float cosine, float sine);
void DRAW_AllocQuad(const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias, float halfWidth,
                    float halfHeight);
void DRAW_AllocQuadEx(const VEC3* position, uint32_t key, uint32_t colour, int32_t depthBias, float halfWidth,
                      float halfHeight, float cosine, float sine);

// Vertex-array builders (the caller's memory; nothing is pushed).
void DRAW_BuildRingStrip(void* out, uint32_t vertexCount, uint32_t segments, float innerRadius, float outerRadius);
void DRAW_BuildArcStrip(void* out, uint32_t vertexCount, uint32_t segments, float angle0, float angle1);
void DRAW_BuildFanArc(void* out, uint32_t vertexCount, uint32_t segments, float angle0, float angle1);
void DRAW_BuildBandArc(void* out, uint32_t vertexCount, uint32_t segments, float angle0, float angle1, float edge);
void DRAW_SphereBands(void* out, uint32_t vertexCount, uint32_t bands, uint32_t segments, float polar0, float polar1,
                      float shade);
void DRAW_BuildSphereCap(void* out, uint32_t vertexCount, uint32_t bands, uint32_t segments, float polar0,
                         float polar1, float height);

// Vertex layouts of the primitives.
struct DRAW_Vertex1 {  // screen: 16-bit UV, colour, 16-bit position
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(DRAW_Vertex1) == 16);
struct DRAW_Vertex2 {  // screen: colour, 16-bit position
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(DRAW_Vertex2) == 12);
struct DRAW_Vertex3 {  // 16-bit UV, 16-bit position
  uint16_t u, v;
  int16_t x, y, z;
};
static_assert(sizeof(DRAW_Vertex3) == 10);
struct DRAW_Vertex4 {  // 16-bit UV, colour, 16-bit position
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};
static_assert(sizeof(DRAW_Vertex4) == 16);
struct DRAW_Vertex6 {  // 16-bit UV, colour, float position
  uint16_t u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(DRAW_Vertex6) == 20);
struct DRAW_Vertex8 {  // float UV, colour, float position
  float u, v;
  uint32_t colour;
  float x, y, z;
};
static_assert(sizeof(DRAW_Vertex8) == 24);

// ---- Inspection (tests and reports) ---------------------------------------------------------------
uint32_t DRAW_ItemCount();
const DRAW_Item* DRAW_Items();
const uint16_t* DRAW_LayerIndex();  // 33 entries
bool DRAW_MultiplyPassNeeded();
const uint32_t* DRAW_DefaultStateBlock(uint32_t flags);  // 1..15
uint32_t* DRAW_CommandCursor();
uint32_t* DRAW_CommandLimit();
uint32_t DRAW_CallbackCount();
