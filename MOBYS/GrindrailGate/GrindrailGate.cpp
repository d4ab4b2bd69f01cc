/*
 * Runs a barrier on a grind rail that opens once the members registered with it are all set.
 * Members register as bits of one mask and are switched as bits of another; when the two match,
 * the gate leaves the collision grid at once and fades out over the following updates. Activation
 * puts it in the grid, closed and with no member set; deactivation hides it and takes it out.
 * Contact lights a flash that Update smooths and the pre-draw callback draws.
 */
#include "MOBYS/GrindrailGate/GrindrailGate.h"

#include <algorithm>
#include <cmath>

#include "EFFECTS/particles.h"
#include "ENGINE/moby_internal.h"
#include "ENGINE/moby_passes.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/view.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/enemy_grid.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kPath = "MOBYS/GrindrailGate/GrindrailGate";
// The rates are added once per Update whatever the frame time: opening or closing fully takes
// about 30 updates, and contact fades in about 15.
constexpr float kOpenRate = -0.03333334f;
constexpr float kCloseRate = 0.03333334f;
constexpr float kContactFall = -0.06666667f;
constexpr float kFlashK = 0.6666667f;
// This is e to the power -kFlashK, the decay of a critically damped spring over one update, so the
// two constants must change together.
constexpr float kFlashD = 0.5134171f;
constexpr int32_t kGateEffect = 26;
const float kNoShares[11] = {};

// One buffer for all gates, sized by TypeLoad to the largest collision mesh among the type's
// forms; null when no form has vertices.
VEC3* s_scratch = nullptr;

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

const MobyClass GrindrailGate_Class = {
    "GrindrailGate", GrindrailGate_Init, GrindrailGate_Destroy, GrindrailGate_Update, nullptr, "u32 pad[4];",
    sizeof(GrindrailGatePvars), sizeof(GrindrailGateState), MOBY_TargetPointFromBounds, GrindrailGate_ClearMembers,
    nullptr, nullptr, GrindrailGate_TypeLoad, kNoShares, kNoShares, 0x1, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr};

GrindrailGateState* GrindrailGate_State(Moby* m) { return static_cast<GrindrailGateState*>(m->privateData); }

void GrindrailGate_TypeLoad(MobyType* type) {
  int32_t most = 0;
  for (uint32_t i = 0; type->forms && i < type->formCount; ++i)
    if (const ColMesh* mesh = type->forms[i].colMesh) most = std::max(most, mesh->vertexCount);
  s_scratch = most > 0 ? static_cast<VEC3*>(MEM_Alloc(uint32_t(most) * sizeof(VEC3), 0, kPath, __LINE__)) : nullptr;
  GrindGateFx_InitParticles(&GrindGate_FxParams);
  GrindGateFx_Init(&GrindGate_FxParams);
  FX_InitEffectType(kGateEffect);
}

// Activation clears the set bits but keeps the registrations, so members need not register again
// each time the gate comes into play.
void GrindrailGate_ClearMembers(Moby* m) {
  GrindrailGateState* s = GrindrailGate_State(m);
  s->memberCount = 0;
  s->registered = 0;
}

int32_t GrindrailGate_Init(Moby* m) {
  const MobyForm* form = MOBY_GetForm(m);
  if (!form || !form->colMesh) {
    ERR_SetContext(ERR_FATAL, "GrindrailGate_Init", kPath, __LINE__, "");
    ERR_Report("Grindrail gate %s requires collision mesh.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  GRINDRAIL_InitSlot(&GrindrailGate_State(m)->head, m);
  m->flags |= MOBY_FLAG_SCALED;
  m->updateDistance = m->drawDistance = 150;
  // Activating fills in the closed state and the effect; deactivating then leaves the gate hidden
  // and out of the grid. The slot must be set up before this, as linking reads it.
  GrindrailGate_Activate(m);
  GrindrailGate_Deactivate(m);
  return MOBY_INIT_CREATED;
}

void GrindrailGate_Destroy(Moby* m) { GRINDRAIL_UnlinkGrid(&GrindrailGate_State(m)->head); }

void GrindrailGate_Activate(Moby* m) {
  GrindrailGateState* s = GrindrailGate_State(m);
  m->flags &= ~(MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN);
  m->state = GRINDGATE_CLOSED;
  // The masks are not compared here, so even a gate with no members starts closed.
  s->set = 0;
  s->closedness = 1.0f;
  s->closeRate = 0;
  s->contact = s->contactRate = 0;
  s->contactPoint = VEC3{0, 0, 0};
  s->flash = s->flashVelocity = 0;
  GrindGateFx_Randomize(s->rings, s->discs, &GrindGate_FxParams);
  GRINDRAIL_LinkGrid(&s->head, m, GRINDRAIL_GATE_GRID_FLAGS);
}

void GrindrailGate_Deactivate(Moby* m) {
  m->flags |= MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_HIDDEN;
  GRINDRAIL_UnlinkGrid(&GrindrailGate_State(m)->head);
}

int32_t GrindrailGate_AddMember(Moby* m, Moby*, int32_t number) {
  GrindrailGateState* s = GrindrailGate_State(m);
  if (number < 0 || number > 31) return 0;
  const uint32_t bit = 1u << number;
  if (s->registered & bit) return 0;
  s->registered |= bit;
  // The highest number plus one, not a count of members: 0 and 3 give 4, with registered 0b1001.
  s->memberCount = std::max(s->memberCount, number + 1);
  return 1;
}

void GrindrailGate_SetMember(Moby* m, int32_t number, bool on) {
  GrindrailGateState* s = GrindrailGate_State(m);
  if (number < 0 || number > 31) return;
  const uint32_t bit = 1u << number;
  s->set = on ? s->set | bit : s->set & ~bit;
  // With members 0 and 1 registered, setting 0 gives 0b01 against 0b11 and the gate stays closed;
  // setting 1 as well makes them equal and opens it.
  if (s->set == s->registered) {
    if (m->state == GRINDGATE_OPEN) return;
    m->state = GRINDGATE_OPEN;
    s->closeRate = kOpenRate;
    // The hero passes through while it still fades open.
    GRINDRAIL_UnlinkGrid(&s->head);
  } else if (m->state == GRINDGATE_OPEN) {
    m->state = GRINDGATE_CLOSED;
    s->closeRate = kCloseRate;
    // The gate is solid again at once, while closedness climbs from wherever the fade had got to.
    GRINDRAIL_LinkGrid(&s->head, m, ENEMYGRID_Flags(m, 0));
  }
}

void GrindrailGate_Update(Moby* m, float) {
  GrindrailGateState* s = GrindrailGate_State(m);
  MOBY_RegisterPreDrawCallback(m, GrindrailGate_PreDraw, 1);
  s->closedness = Clamp01(s->closedness + s->closeRate);
  s->contact = Clamp01(s->contact + s->contactRate);
  const float target = s->contact;
  const float diff = s->flash - target;
  // One step of a critically damped spring toward contact. With flash and velocity 0 and contact
  // 1, the flash goes to about 0.144, then 0.385.
  const float half = (s->flashVelocity + kFlashK * diff) * kFlashD;
  const float next = half + kFlashD * diff;
  s->flash = target + next;
  s->flashVelocity = half - kFlashK * next;
  GrindGateFx_Update(s->rings, s->discs, &GrindGate_FxParams);
}

void GrindrailGate_PreDraw(void* user) {
  Moby* m = static_cast<Moby*>(user);
  GrindrailGateState* s = GrindrailGate_State(m);
  // The exact comparison works because Clamp01 stops at 0 itself.
  if (s->closedness == 0.0f) return;
  const MobyForm* form = MOBY_GetForm(m);
  VEC3 centre;
  float radius = 0;
  // Without a model the radius stays 0, and the gate is culled by its origin alone.
  if (form && form->model) MODEL_Sphere(form->model, &centre, &radius);
  const float scale = std::sqrt(m->matrix.m[8] * m->matrix.m[8] + m->matrix.m[9] * m->matrix.m[9] +
                                m->matrix.m[10] * m->matrix.m[10]);
  const VEC4 sphere{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], scale * radius};
  if (!FRUSTUM_SphereVisible(&sphere)) return;
  const GrindGateFrame frame{{m->matrix.m[4], m->matrix.m[5], m->matrix.m[6]},
                             {m->matrix.m[8], m->matrix.m[9], m->matrix.m[10]},
                             {m->matrix.m[0], m->matrix.m[1], m->matrix.m[2]},
                             {m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}};
  GrindGateFx_Draw(s->rings, s->discs, &frame, &GrindGate_FxParams, s->closedness, s->flash, &s->contactPoint);
}

void GrindrailGate_CollectOnSegment(const VEC3* centre, const VEC3* half) {
  GRINDRAIL_ForEach(GRINDRAIL_GATE_SIG, centre, half, GrindrailGate_Activate);
}
// Despite the name nothing is advanced: with no box given, every active gate goes out of play.
void GrindrailGate_UpdateAll() { GRINDRAIL_ForEach(GRINDRAIL_GATE_SIG, nullptr, nullptr, GrindrailGate_Deactivate); }
void GrindrailGate_SetCollFlags(Moby* m, uint32_t andMask, uint32_t orMask) {
  GRINDRAIL_SetCollFlags(&GrindrailGate_State(m)->head, andMask, orMask);
}

VEC3* GrindrailGate_GetScratchVerts() { return s_scratch; }

void GrindrailGate_SetContactPoint(Moby* m, const VEC3* point) {
  GrindrailGateState* s = GrindrailGate_State(m);
  s->contact = 1.0f;
  s->contactRate = 0;
  s->contactPoint = *point;
}

// The contact point is kept, so the dying flash still shows where the contact was.
void GrindrailGate_EndContact(Moby* m) { GrindrailGate_State(m)->contactRate = kContactFall; }

void GrindrailGate_SpawnEffect(const VEC3* point) { FX_SpawnEffect(kGateEffect, point); }

void GrindrailGate_GetLinks(Moby* m, int32_t* memberCountOut, uint32_t* setMaskOut) {
  const GrindrailGateState* s = GrindrailGate_State(m);
  *memberCountOut = s->memberCount;
  *setMaskOut = s->set;
}
