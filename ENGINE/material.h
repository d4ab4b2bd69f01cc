// Materials, UV scrolling, face culling and fog.
//
// A material pass of a GDE model is drawn after a small block of GE state built from its record
// once, cached in a pool and called; then the depth comparison, texture offsets, material colours
// and the texture of the animation frame are written per bind. Registered materials scroll their
// texture offsets every update. Each pass has its own block.
#pragma once
#include <cstdint>

struct GDE_Material;

enum {
  MATERIAL_POOL_WORDS = 9216,
  MATERIAL_BLOCK_MAX_WORDS = 36,
  TEXANIM_MAX_MATERIALS = 64,
  MATERIAL_FLAG_STENCIL = 0x04,
  MATERIAL_FLAG_SELF_LIT = 0x20,
  MATERIAL_FLAG_ITEM_OFFSET = 0x40,  // the texture offset comes from the bucket item
  MATERIAL_PASS_ENVIRONMENT = 0x10,
};

// Read by every bind; set by its callers.
extern uint32_t MATERIAL_Colour;          // 0xAABBGGRR, default 0xFFFFFFFF
extern uint32_t MATERIAL_EmissiveColour;  // default 0xFFFFFFFF
extern uint32_t MATERIAL_DepthTest;       // depth comparison of passes without environment map (6)
// Set when anything was drawn with the stencil mark this frame; cleared by TEXANIM_Update.
extern uint8_t RENDER_StencilMarked;
// The current cull mode and the mirror flag that exchanges modes 0 and 1.
extern int32_t MATERIAL_CullMode;
extern uint8_t MATERIAL_CullSwap;

// The half-light drawing flag: models drawn while it is set take the half-intensity light tables.
extern uint32_t MATERIAL_HalfLight;
void MATERIAL_SetHalfLight(uint32_t on);

// Binds one pass: 1, or 0 with nothing written when pass is not below the pass count.
int32_t MATERIAL_Bind(GDE_Material* material, uint32_t pass, uint32_t frame, uint8_t withColours);
// Mode 0 culls with the counter-clockwise front face, 1 with the clockwise one, 2 culls nothing.
void MATERIAL_SetCullMode(int32_t mode);
// Words of the material-block pool in use (index 0 means "not built"), for tests and reports.
uint32_t MATERIAL_PoolUsed(void);
const uint32_t* MATERIAL_PoolWords(void);
// Empties the pool (tests).
void MATERIAL_ResetPool(void);
// Calls (BASE and CALL) of pool blocks among display-list words, for tests.
int32_t MATERIAL_CountBlockCalls(const uint32_t* from, const uint32_t* to);

void TEXANIM_Reset(void);
void TEXANIM_Register(void* material);
uint32_t TEXANIM_Count(void);
void TEXANIM_Update(float dt);

// No part of the game turns fog on: every frame draws without it.
struct FOG_Record {
  uint8_t enabled;
  float nearDistance, farDistance;
  uint32_t colour;  // 0x00BBGGRR
};
extern FOG_Record FOG_State;
void FOG_Reset(void);
void FOG_Apply(void);
