/*
 * Lets the hero flip one member of a grind-rail gate by hitting a switch, and draws a
 * camera-facing glow for each switch. Init checks the gate link, claims the member number and
 * leaves the switch hidden and out of the collision grid. GrindrailSwitch_CollectOnSegment then
 * activates the switches it finds in a box, and GrindrailSwitch_UpdateAll puts switches away
 * again. Damage changes the state that Draw reads for the colour, while Frame turns the glow
 * vector whose x sets the sprite size. TypeLoad must run first, since it fills the sound and the
 * sine and cosine that all switches share.
 */
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"

#include <algorithm>
#include <cmath>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/grind.h"
#include "CORE/Player/player.h"
#include "CORE/game_main.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "HUD/helpbox.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailGate/GrindrailGate.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/scalar.h"

namespace {

constexpr const char* kPath = "MOBYS/GrindrailSwitch/GrindrailSwitch";
constexpr Signature kSound = 0xA3C1CBDB;
// Radians per Frame call, about 6 degrees, so a glow goes full circle in 60 calls.
constexpr float kSpin = 0.1047198f;
constexpr float kGlowRadius = 0.2f;
constexpr float kGlowUp = 0.912f, kGlowOut = 0.538f, kGlowPull = 0.5f, kGlowSize = 1.0f;
constexpr uint32_t kGlowFormat = 1;
constexpr uint32_t kRed = 0x000000FF, kGreen = 0x0000FF00;
const float kNoShares[11] = {};

GDE_Sound* s_sound = nullptr;
float s_cos = 1.0f, s_sin = 0.0f;

GrindrailSwitchPvars* Pv(Moby* m) { return static_cast<GrindrailSwitchPvars*>(m->pvars); }
void Nothing(Moby*, float) {}

void Fatal(Moby* m, int line, const char* text, int32_t member) {
  ERR_SetContext(ERR_FATAL, "GrindrailSwitch_Init", kPath, line, "");
  ERR_Report(text, BOG_SignatureName(m->uid), member);
}

// Plain 2D rotation; it keeps the length except for rounding, which Frame corrects.
VEC2 Turn(VEC2 v, float c, float s) { return {c * v.x - s * v.y, c * v.y + s * v.x}; }

}  // namespace

const MobyClass GrindrailSwitch_Class = {
    "GrindrailSwitch", GrindrailSwitch_Init, GrindrailSwitch_Destroy, Nothing, GrindrailSwitch_Damage,
    "MobyLink gate; Toggle toggleOnOff; s32 gateMember; u32 pad[1];", sizeof(GrindrailSwitchPvars),
    sizeof(GrindrailSwitchState), MOBY_TargetPointFromBounds, GrindrailSwitch_FixLinks, nullptr, nullptr,
    GrindrailSwitch_TypeLoad, kNoShares, kNoShares, MOBY_CLASS_NO_UPDATE | MOBY_CLASS_NO_ANIMATE | 0x1, nullptr,
    nullptr, GrindrailSwitch_Frame, nullptr, GrindrailSwitch_Draw, nullptr, nullptr, nullptr};

GrindrailSwitchState* GrindrailSwitch_State(Moby* m) { return static_cast<GrindrailSwitchState*>(m->privateData); }

void GrindrailSwitch_TypeLoad(MobyType*) {
  s_sound = LOADER_FixupSound(kSound);
  MATH_SinCos(&s_sin, &s_cos, kSpin);
}

void GrindrailSwitch_FixLinks(Moby* m) { MOBY_FixMobyLink(&Pv(m)->gate); }

int32_t GrindrailSwitch_Init(Moby* m) {
  GrindrailSwitchPvars* p = Pv(m);
  GrindrailSwitchState* s = GrindrailSwitch_State(m);
  // Comes before the failure returns below, so the slot is set up whichever way Init ends.
  GRINDRAIL_InitSlot(&s->head, m);
  m->drawDistance = 150;
  m->updateDistance = 50;
  s->glow = VEC2{kGlowRadius, 0};
  // The gate's private block is written through: another type is no gate.
  p->gate = MOBY_LinkedAs(p->gate, &GrindrailGate_Class);
  if (!p->gate) {
    Fatal(m, __LINE__, "GrindrailSwitch %s missing GrindrailGate reference.", 0);
    return MOBY_INIT_FAILED;
  }
  // A refused member number fails the whole Init, because Damage later reports to the gate by that
  // number alone.
  if (!GrindrailGate_AddMember(p->gate, m, p->gateMember)) {
    Fatal(m, __LINE__, "GrindrailSwitch %s duplicate or unset gateMember %d.", p->gateMember);
    return MOBY_INIT_FAILED;
  }
  // Activate sets the off state, the off parts and a random glow angle; Deactivate then hides the
  // switch and unlinks it again, so it starts ready but out of play.
  GrindrailSwitch_Activate(m);
  GrindrailSwitch_Deactivate(m);
  return MOBY_INIT_CREATED;
}

void GrindrailSwitch_Destroy(Moby* m) { GRINDRAIL_UnlinkGrid(&GrindrailSwitch_State(m)->head); }

// Starts the switch afresh as off, whatever it was before. Linking it again also makes a one-shot
// switch hittable after Damage took it out of the grid.
void GrindrailSwitch_Activate(Moby* m) {
  GrindrailSwitchState* s = GrindrailSwitch_State(m);
  m->flags &= ~(MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN);
  m->state = 0;
  m->groupMask = GRINDSWITCH_PARTS_OFF;
  // A random angle keeps switches activated together from swelling in step.
  MATH_RandomCirclePoint(&s->glow, kGlowRadius);
  GRINDRAIL_LinkGrid(&s->head, m, GRINDRAIL_PIECE_GRID_FLAGS);
}

void GrindrailSwitch_Deactivate(Moby* m) {
  m->flags |= MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN;
  GRINDRAIL_UnlinkGrid(&GrindrailSwitch_State(m)->head);
}

// Hits from anything but the hero's own moby change nothing and return 1. For the hero, state 0
// becomes 1 with parts mask 2, and the next hit gives 0 with mask 4.
int32_t GrindrailSwitch_Damage(Moby* m, int32_t, int32_t, const VEC4*, const VEC4*, Moby* source, float) {
  if (!source || source != heroObject.heroMoby) return 1;
  GrindrailSwitchPvars* p = Pv(m);
  const bool on = m->state == 0;
  m->state = on ? 1 : 0;
  m->groupMask = on ? GRINDSWITCH_PARTS_ON : GRINDSWITCH_PARTS_OFF;
  // A one-shot switch leaves the grid here and stays out until Activate links it again.
  if (!p->toggleOnOff) GRINDRAIL_UnlinkGrid(&GrindrailSwitch_State(m)->head);
  HUD_MarkHelpShown(GRINDSWITCH_HELP);
  if (p->gate) GrindrailGate_SetMember(p->gate, p->gateMember, on);
  if (s_sound) {
    const VEC3 at{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]};
    SND_PlayAtEx(s_sound, &at, nullptr, 1.0f, 15, 30, 1.0f, 0);
  }
  return MOBY_DAMAGE_KILLED;
}

void GrindrailSwitch_Frame(MobyType* type) {
  if (!type || !type->instanceCount || !GRIND_PiecesLive()) return;
  for (uint32_t i = 0; i < type->instanceCount; ++i) {
    Moby* m = &type->instances[i];
    if (!m->privateData) continue;
    GrindrailSwitchState* s = GrindrailSwitch_State(m);
    s->glow = Turn(s->glow, s_cos, s_sin);
  }
  // Rounding drift is taken out of one switch a frame.
  Moby* m = &type->instances[GAME_FrameCounter % type->instanceCount];
  if (!m->privateData) return;
  VEC2& g = GrindrailSwitch_State(m)->glow;
  const float len = std::sqrt(g.x * g.x + g.y * g.y);
  // Scales the vector back to length 0.2: (0.3, 0.4) has length 0.5 and becomes (0.12, 0.16). A
  // zero vector has no direction and is left alone.
  if (len > 0) g = VEC2{g.x * kGlowRadius / len, g.y * kGlowRadius / len};
}

// Fades small sprites out instead of cutting them off: 8 pixels give 0, 9 give 32, 15 give 224,
// and 16 or more give 255.
int32_t GrindrailSwitch_GlowAlpha(int32_t x0, int32_t x1) { return std::min(255, (x1 - x0) * 32 - 256); }

// Draw asks for the size of this same level texture 7; the two must change together or the texture
// corners will not match.
uint32_t GrindrailSwitch_GlowKey() { return (FX_LevelTexture(7) << 16) | 0x80001044u; }

bool GrindrailSwitch_WriteGlow(DRAW_Vertex1* v, const DRAW_View* view, const VEC3& at, float size, uint32_t rgb,
                               float alphaScale, int32_t depthBias, uint16_t texW, uint16_t texH) {
  DRAW_Projection p;
  if (!DRAW_ProjectPoint(view, &at, &p)) return false;
  // These are half extents, so the sprite spans twice size on screen.
  const float hx = size * p.inv * view->scaleX, hy = size * p.inv * view->scaleY;
  // Drops the sprite only when it lies wholly outside. With halfWidth 320 and hx 15, px 330 stays
  // (315) and px 340 goes (325).
  if (std::fabs(p.px) - hx > view->halfWidth || std::fabs(p.py) - hy > view->halfHeight) return false;
  const int32_t x0 = int32_t(p.sx - hx), x1 = int32_t(p.sx + hx);
  const int32_t y0 = int32_t(p.sy - hy), y1 = int32_t(p.sy + hy);
  const int32_t ramp = GrindrailSwitch_GlowAlpha(x0, x1);
  if (ramp < 1) return false;
  // alphaScale must stay within 0 to 1, because the mask keeps just the low 8 bits: 255 x 1.01
  // would come out as 1.
  const uint32_t alpha = uint32_t(float(ramp) * alphaScale) & 0xFF;
  const uint32_t colour = (rgb & 0xFFFFFF) | alpha << 24;
  const int16_t z = int16_t(DRAW_ClampDepth(p.depth, depthBias));
  // Two opposite corners define the rectangle; the colour and depth are carried by the second
  // vertex.
  v[0] = {0, 0, 0, int16_t(x0), int16_t(y0), 0, 0};
  v[1] = {texW, texH, colour, int16_t(x1), int16_t(y1), z, 0};
  return true;
}

// Counts whole sprites only: space for 5 vertices gives 2 sprites. Space for less than one gives
// null, which makes GrindrailSwitch_QueueGlows stop.
void* GRINDRAIL_GlowRoom(uint32_t* sprites) {
  uint32_t left = 0;
  void* at = DRAW_PeekVertices(kGlowFormat, &left);
  *sprites = at ? left / (2 * sizeof(DRAW_Vertex1)) : 0;
  return *sprites ? at : nullptr;
}

// The pointer goes unused, so the vertices must already lie where GRINDRAIL_GlowRoom pointed, with
// nothing else appended in between.
void GRINDRAIL_QueueGlowVertices(void*, uint32_t vertices) { DRAW_AppendBatch(vertices, GrindrailSwitch_GlowKey(), 0, 2); }

void GrindrailSwitch_Draw(MobyType* type) {
  if (!type || !type->instanceCount || !GRIND_PiecesLive()) return;
  const DRAW_View* view = DRAW_GetView(0);
  if (!view) return;
  int32_t tw = 0, th = 0;
  DRAW_GetTargetSize(&tw, &th, int32_t(FX_LevelTexture(7)));
  const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  GrindrailSwitch_QueueGlows(type->instanceCount, [&](uint32_t i, DRAW_Vertex1* v) {
    Moby* m = &type->instances[i];
    if (!(m->flags & MOBY_FLAG_ACTIVE) || !m->privateData) return false;
    const float* r = m->matrix.m;
    // The glow sits 0.912 along the switch's second axis and 0.538 along its third, so it follows
    // the switch's rotation.
    VEC3 at{r[12] + kGlowUp * r[4] + kGlowOut * r[8], r[13] + kGlowUp * r[5] + kGlowOut * r[9],
            r[14] + kGlowUp * r[6] + kGlowOut * r[10]};
    const VEC3 toEye = V3Sub(eye, at);
    const float d2 = V3LenSq(toEye);
    // Moves the glow half a unit toward the camera, ahead of the switch's own surface. The length
    // test avoids dividing by almost nothing when the camera is at the glow.
    if (d2 > 0x1p-22f) at = V3Add(at, V3Scale(toEye, kGlowPull / std::sqrt(d2)));
    // glow.x swings between -0.2 and 0.2, so the size pulses between 0.8 and 1.2.
    const float size = kGlowSize + GrindrailSwitch_State(m)->glow.x;
    return GrindrailSwitch_WriteGlow(v, view, at, size, m->state ? kGreen : kRed, 1.0f, 100, uint16_t(tw),
                                     uint16_t(th));
  });
}

void GrindrailSwitch_CollectOnSegment(const VEC3* centre, const VEC3* half) {
  GRINDRAIL_ForEach(GRINDRAIL_SWITCH_SIG, centre, half, GrindrailSwitch_Activate);
}
void GrindrailSwitch_UpdateAll() { GRINDRAIL_ForEach(GRINDRAIL_SWITCH_SIG, nullptr, nullptr, GrindrailSwitch_Deactivate); }
void GrindrailSwitch_SetCollFlags(Moby* m, uint32_t andMask, uint32_t orMask) {
  GRINDRAIL_SetCollFlags(&GrindrailSwitch_State(m)->head, andMask, orMask);
}
