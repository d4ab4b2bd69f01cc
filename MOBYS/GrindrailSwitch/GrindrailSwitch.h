// The grind-rail switch: stands beside a rail as a member of one gate. While the rail pieces are in
// play each touch of the riding hero toggles it, tells the gate, plays the switch sound and marks
// the switch help as seen; a glow over it shows red while off and green while on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "ENGINE/grid_handle.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct DRAW_View;
struct DRAW_Vertex1;

struct GrindrailSwitchPvars {
  MobyLink gate;        // the GrindrailGate; required
  Toggle toggleOnOff;   // clear: the first hit takes the switch out of the grid
  uint8_t pad0[3];
  int32_t gateMember;   // 0 to 31, unique per gate
  uint32_t pad[1];
};
static_assert(sizeof(GrindrailSwitchPvars) == 16 && offsetof(GrindrailSwitchPvars, gateMember) == 8);

struct GrindrailSwitchState {
  GridHandle head;
  VEC2 glow;  // length 0.2, turning while in play
};
static_assert(sizeof(GrindrailSwitchState) == 16);

constexpr uint16_t GRINDSWITCH_PARTS_OFF = 4, GRINDSWITCH_PARTS_ON = 2;
constexpr int32_t GRINDSWITCH_HELP = -117;

extern const MobyClass GrindrailSwitch_Class;

int32_t GrindrailSwitch_Init(Moby* sw);
void GrindrailSwitch_Destroy(Moby* sw);
int32_t GrindrailSwitch_Damage(Moby* sw, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                               Moby* source, float amount);
void GrindrailSwitch_FixLinks(Moby* sw);
void GrindrailSwitch_TypeLoad(MobyType* type);
void GrindrailSwitch_Frame(MobyType* type);
void GrindrailSwitch_Draw(MobyType* type);
GrindrailSwitchState* GrindrailSwitch_State(Moby* sw);

void GrindrailSwitch_Activate(Moby* sw);
void GrindrailSwitch_Deactivate(Moby* sw);
void GrindrailSwitch_CollectOnSegment(const VEC3* centre, const VEC3* half);
void GrindrailSwitch_UpdateAll();
void GrindrailSwitch_SetCollFlags(Moby* sw, uint32_t andMask, uint32_t orMask);

// The glow ramp of a sprite rectangle x0..x1 pixels wide: width x 32 - 256, at most 255; under 1
// it is not drawn.
int32_t GrindrailSwitch_GlowAlpha(int32_t x0, int32_t x1);
// The glow sprites of the rail pieces: the key of level texture 7, and one sprite of two vertices
// at the point (size in world units); colour is the RGB word, its alpha the ramp times alphaScale.
// False when it is not drawn.
uint32_t GrindrailSwitch_GlowKey();
bool GrindrailSwitch_WriteGlow(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float size, uint32_t rgb,
                               float alphaScale, int32_t depthBias, uint16_t texW, uint16_t texH);
// Writes count glow sprites (write(i, v) gives false for one not drawn) into the frame's vertex
// buffer as one item of the glow key.
template <class Write>
void GrindrailSwitch_QueueGlows(uint32_t count, Write write);
void GRINDRAIL_QueueGlowVertices(void* first, uint32_t vertices);
void* GRINDRAIL_GlowRoom(uint32_t* sprites);

template <class Write>
void GrindrailSwitch_QueueGlows(uint32_t count, Write write) {
  uint32_t room = 0;
  auto* v = static_cast<DRAW_Vertex1*>(GRINDRAIL_GlowRoom(&room));
  if (!v) return;
  uint32_t written = 0;
  for (uint32_t i = 0; i < count && written < room; ++i)
    if (write(i, v + 2 * written)) ++written;
  if (written) GRINDRAIL_QueueGlowVertices(v, 2 * written);
}
