/*
 * Keeps the visible and solid parts of a rail bomb outside its moby, as a model actor and a grid
 * entry. GrindrailBomb_TypeLoad has to run first, since it sets up the blast class and one model
 * class per form. GrindrailBomb_CollectOnSegment then hands out models and grid entries to the
 * bombs in a box, and GrindrailBomb_ExplodeEx takes them from a single bomb. A chain explosion
 * also adds a blast actor, whose update finds further bombs through the grid and explodes them in
 * turn. A bomb's state and its model point at each other, so code that moves or drops one has to
 * mend the other.
 */
#include "MOBYS/GrindrailBomb/GrindrailBomb.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/Player/player.h"
#include "EFFECTS/particles.h"
#include "ENGINE/coll_query.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/view.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/mempool.h"
#include "SHARED/scalar.h"

namespace {

constexpr const char* kPath = "MOBYS/GrindrailBomb/GrindrailBomb";
constexpr Signature kSound = 0x7034674F;
// Radians a frame, which is 16 degrees.
constexpr float kSpin = 0.2792527f;
constexpr float kGrowth = 1.0f / 7.0f;
constexpr int32_t kBombEffect = 27;
// A blast looks at no more than this many touched mobys in one update.
constexpr int32_t kGathered = 8;
constexpr float kBob = 0.1f, kGlowUp = 0.5f, kGlowSize = 1.0f;
constexpr uint32_t kGlowColour = 0x008000FF;
const float kNoShares[11] = {};

GDE_Sound* s_sound = nullptr;
// Cosine and sine of one spin step, filled in at type load. Until then they describe no turn at
// all.
float s_cos = 1.0f, s_sin = 0.0f;
// Index of the next model whose spin is brought back to unit length, counted through the blocks of
// a class.
int32_t s_renormalise = 0;  // shared by every model class
ActorClass s_blasts;
GrindrailBombModelClass* s_models = nullptr;
int32_t s_modelCount = 0;

void Nothing(Moby*, float) {}
void NothingType(MobyType*) {}

// Takes the length of the third matrix row as the scale, which stands for the whole moby only if
// it is scaled evenly.
float Scale(const Moby* m) {
  return std::sqrt(m->matrix.m[8] * m->matrix.m[8] + m->matrix.m[9] * m->matrix.m[9] +
                   m->matrix.m[10] * m->matrix.m[10]);
}

// Gives the first primitive of set 0 of the moby's form, or null if the form, the set or the
// primitive is absent or is not a sphere.
const MobyCollPrim* Sphere(const Moby* m) {
  const MobyForm* form = MOBY_GetForm(m);
  const MobyPrimSet* set = form ? form->prims[0] : nullptr;
  return set && set->count && set->prims && set->prims[0].kind == MOBY_PRIM_SPHERE ? &set->prims[0] : nullptr;
}

// The used count is read again on each turn, so an element that f appends to the current block is
// visited in the same walk.
template <class E, class F>
void Each(ActorClass* cls, F f) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used; ++i) f(static_cast<E*>(ACTOR_Element(cls, b, i)), b, i);
}

// The cast holds only because actors is the first member of GrindrailBombModelClass and so shares
// its address.
GrindrailBombModelClass* Owner(ActorClass* cls) { return reinterpret_cast<GrindrailBombModelClass*>(cls); }

// Ages and removes blasts in a first pass, then tests the remaining ones against the grid in a
// second.
void ChainUpdate(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used;) {
      auto* e = static_cast<GrindrailBombBlast*>(ACTOR_Element(cls, b, i));
      // The age is checked before it grows, so a blast at 1.0 gets one more step to 8/7. It is
      // thus tested in eight updates, twice at full size, and removed in the ninth.
      if (e->age <= 1.0f) {
        e->age += kGrowth;
        ++i;
        continue;
      }
      // The block's last blast fills the gap. The index stays put, so the moved blast is aged on
      // the next turn and not skipped.
      if (i != b->used - 1) *e = *static_cast<GrindrailBombBlast*>(ACTOR_Element(cls, b, b->used - 1));
      --b->used;
    }
  Each<GrindrailBombBlast>(cls, [](GrindrailBombBlast* e, ActorBlock*, int32_t) {
    Moby* found[kGathered];
    // The clamp keeps the step past 1.0 at the full radius. In the third update the age is 3/7 and
    // the radius 2.5 * 3/7, about 1.07.
    const float r = GRINDBOMB_BLAST_RADIUS * std::min(e->age, 1.0f);
    const VEC3 centre = e->centre;
    const int32_t n = COLL_GatherMobysTouchingSphere(found, kGathered, &centre, 0x1C7F, GRINDRAIL_GATE_GRID_FLAGS,
                                                     16, 0, r);
    // Other mobys can match the grid query too, so the class is compared. The explosion takes the
    // bomb out of the grid, which keeps this blast from finding it again in its next update, and
    // it starts a blast of its own.
    for (int32_t k = 0; k < n; ++k)
      if (found[k]->type && found[k]->type->mobyClass == &GrindrailBomb_Class) GrindrailBomb_ExplodeEx(found[k], true);
  });
}

void ModelUpdate(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (int32_t i = 0; i < b->used;) {
      auto* e = static_cast<GrindrailBombModel*>(ACTOR_Element(cls, b, i));
      if (e->owner) {
        const VEC2 v = e->spin;
        // Turns the vector by the fixed step with a plane rotation, so no sine or cosine is worked
        // out per model.
        e->spin = VEC2{s_cos * v.x - s_sin * v.y, s_sin * v.x + s_cos * v.y};
        ++i;
        continue;
      }
      const int32_t last = b->used - 1;
      // A model without an owner is overwritten by the block's last one. The index does not
      // advance, so the moved model is turned, or removed in its turn, on the next pass of the
      // loop.
      if (i != last) {
        *e = *static_cast<GrindrailBombModel*>(ACTOR_Element(cls, b, last));
        // The moved model has a new address, so its bomb must be pointed at it; otherwise the bomb
        // would go on using a slot that is no longer its own.
        if (e->owner) GrindrailBomb_State(e->owner)->model = e;
      }
      --b->used;
    }
  // Repeated rotation lets rounding errors build up in the spin's length. One model per call is
  // corrected, which spreads the cost over many frames.
  int32_t total = 0;
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) total += b->used;
  if (total <= 0) return;
  // The index can lie past the end because models were removed or because another class with more
  // models used it last.
  if (s_renormalise >= total) s_renormalise = 0;
  int32_t at = s_renormalise;
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) {
    // Walks the blocks until the index falls inside one. With blocks of 10 and 5 models, index 12
    // becomes index 2 of the second block.
    if (at < b->used) {
      VEC2& s = static_cast<GrindrailBombModel*>(ACTOR_Element(cls, b, at))->spin;
      const float len = std::sqrt(s.x * s.x + s.y * s.y);
      if (len > 0) s = VEC2{s.x / len, s.y / len};
      break;
    }
    at -= b->used;
  }
  if (++s_renormalise >= total) s_renormalise = 0;
}

void GlowDraw(ActorClass* cls) {
  const DRAW_View* view = DRAW_GetView(0);
  if (!view || !cls->total) return;
  int32_t tw = 0, th = 0;
  DRAW_GetTargetSize(&tw, &th, int32_t(GrindrailSwitch_GlowKey() >> 16 & 0x7FF));
  // The glow callback asks for glows by number, so the models are listed first. Models beyond the
  // 256th get no glow.
  const GrindrailBombModel* list[256];
  uint32_t n = 0;
  Each<GrindrailBombModel>(cls, [&](GrindrailBombModel* e, ActorBlock*, int32_t) {
    if (n < 256) list[n++] = e;
  });
  GrindrailSwitch_QueueGlows(n, [&](uint32_t i, DRAW_Vertex1* v) {
    const GrindrailBombModel* e = list[i];
    // Runs from 0 to 2 as the spin turns, so the glow rises by up to 0.2 and its strength argument
    // goes from 0.5 to 1.0, in step with the model.
    const float pulse = 1.0f + e->spin.x;
    const float* r = e->matrix.m;
    const VEC3 at{r[9] + kGlowUp * r[3], r[10] + kGlowUp * r[4] + kBob * pulse, r[11] + kGlowUp * r[5]};
    return GrindrailSwitch_WriteGlow(v, view, at, kGlowSize, kGlowColour, 0.5f + 0.25f * pulse, -100, uint16_t(tw),
                                     uint16_t(th));
  });
}

void ModelDraw(ActorClass* cls) {
  const DRAW_View* view = DRAW_GetView(0);
  if (!view || !cls->total) return;
  GrindrailBombModelClass* mc = Owner(cls);
  const uint32_t ambient = MOBY_GetLevel() ? MOBY_GetLevel()->ambient : 0x808080u;
  const float R = float(ambient & 0xFF), G = float(ambient >> 8 & 0xFF), B = float(ambient >> 16 & 0xFF);
  const VEC3 eye{view->camera.m[12], view->camera.m[13], view->camera.m[14]};
  // The queued draw is described by its first block and a count, so a block is taken only for a
  // model that has passed the distance and frustum tests.
  const uint32_t* first = nullptr;
  uint32_t count = 0;
  bool full = false;
  Each<GrindrailBombModel>(cls, [&](GrindrailBombModel* e, ActorBlock*, int32_t) {
    if (full) return;
    const float* r = e->matrix.m;
    const VEC3 pos{r[9], r[10], r[11]};
    if (V3LenSq(V3Sub(pos, eye)) > GRINDBOMB_MODEL_DISTANCE * GRINDBOMB_MODEL_DISTANCE) return;
    const float m = 1.0f + e->spin.x;
    const VEC3 bob{pos.x, pos.y + kBob * m, pos.z};
    const VEC4 sphere{bob.x, bob.y, bob.z, e->cullRadius};
    if (!FRUSTUM_SphereVisible(&sphere)) return;
    uint32_t* block = LW_TakeFrontBlock();
    // Once the blocks run out the remaining models are skipped, while those already built are
    // still queued.
    if (!block) {
      full = true;
      return;
    }
    if (!first) first = block;
    // Blends from the ambient colour at m = 0 to pure red at m = 2. With an ambient of 128 in each
    // channel, m = 1 gives red 191 and green and blue 64.
    const uint32_t red = uint32_t(R + m * (255.0f - R) / 2) & 0xFF;
    const uint32_t green = uint32_t(G - m * G / 2) & 0xFF, blue = uint32_t(B - m * B / 2) & 0xFF;
    MATRIX3 rows;
    // The first nine floats of the matrix are its rotation rows; the position goes in separately
    // with the bob added.
    std::memcpy(rows.m, r, sizeof rows.m);
    LW_BuildInstanceBlock(block, &mc->lw, &rows, &bob, 0xFF000000u | blue << 16 | green << 8 | red);
    ++count;
  });
  if (count) LW_QueueModel(0, first, count, &mc->lw, 0, 0);
}

const ActorClassOps kBlastOps = {0, sizeof(GrindrailBombBlast), nullptr, nullptr, ChainUpdate, nullptr, nullptr,
                                 nullptr, nullptr};
const ActorClassOps kModelOps = {0, sizeof(GrindrailBombModel), nullptr, nullptr, ModelUpdate, nullptr, GlowDraw,
                                 ModelDraw, nullptr};

// Drops the model actors of every form at once but leaves the bombs' model pointers as they are,
// so each caller has to clear those itself.
void ClearModels() {
  for (int32_t i = 0; i < s_modelCount; ++i) ACTOR_ClearClass(&s_models[i].actors);
}

// Overwrites the model pointer without releasing anything, so it may run only after the models
// were cleared. A bomb that gets no model still enters the grid.
void Activate(Moby* m) {
  GrindrailBombState* s = GrindrailBomb_State(m);
  s->model = GrindrailBomb_AllocModel(m);
  GRINDRAIL_LinkGrid(&s->head, m, GRINDRAIL_PIECE_GRID_FLAGS);
}

// Leaves the model's owner alone, because the actors were already cleared by the caller.
void Deactivate(Moby* m) {
  GrindrailBomb_State(m)->model = nullptr;
  GRINDRAIL_UnlinkGrid(&GrindrailBomb_State(m)->head);
}

}  // namespace

const MobyClass GrindrailBomb_Class = {
    "GrindrailBomb", GrindrailBomb_Init, GrindrailBomb_Destroy, Nothing, GrindrailBomb_Damage, nullptr, 0,
    sizeof(GrindrailBombState), MOBY_TargetPointFromBounds, nullptr, nullptr, nullptr, GrindrailBomb_TypeLoad,
    kNoShares, kNoShares, MOBY_CLASS_NO_UPDATE | MOBY_CLASS_NO_ANIMATE | MOBY_CLASS_NO_DRAW, nullptr, nullptr,
    NothingType, nullptr, nullptr, nullptr, nullptr, nullptr};

GrindrailBombState* GrindrailBomb_State(Moby* m) { return static_cast<GrindrailBombState*>(m->privateData); }
ActorClass* GrindrailBomb_BlastClass() { return &s_blasts; }
GrindrailBombModelClass* GrindrailBomb_ModelClass(int32_t form) {
  return form >= 0 && form < s_modelCount ? &s_models[form] : nullptr;
}
int32_t GrindrailBomb_ModelClassCount() { return s_modelCount; }

void GrindrailBomb_TypeLoad(MobyType* type) {
  MATH_SinCos(&s_sin, &s_cos, kSpin);
  s_sound = LOADER_FixupSound(kSound);
  FX_InitEffectType(kBombEffect);
  ACTOR_InitClass(&s_blasts, &kBlastOps);
  // Count and pointer are reset before the early returns, so a type without forms or a failed
  // allocation leaves no model classes. Bombs then have no model but can still explode.
  s_modelCount = 0;
  s_models = nullptr;
  if (!type->forms || !type->formCount) return;
  s_models = static_cast<GrindrailBombModelClass*>(
      MEM_Alloc(type->formCount * uint32_t(sizeof(GrindrailBombModelClass)), 0, kPath, __LINE__));
  if (!s_models) return;
  s_modelCount = type->formCount;
  for (int32_t i = 0; i < s_modelCount; ++i) {
    // Zeroed memory matters for a form without a model: its scale stays 0, which
    // GrindrailBomb_AllocModel replaces with 1.
    std::memset(&s_models[i], 0, sizeof s_models[i]);
    ACTOR_InitClass(&s_models[i].actors, &kModelOps);
    if (type->forms[i].model) LW_ModelCreate(&s_models[i].lw, type->forms[i].model, 0xFFFF);
  }
}

int32_t GrindrailBomb_Init(Moby* m) {
  if (!Sphere(m)) {
    ERR_SetContext(ERR_FATAL, "GrindrailBomb_Init", kPath, __LINE__, "");
    ERR_Report("Grindrail bomb %s requires collision sphere.", BOG_SignatureName(m->uid));
    return MOBY_INIT_FAILED;
  }
  m->drawDistance = 100;
  m->updateDistance = 50;
  GrindrailBombState* s = GrindrailBomb_State(m);
  // The handle must be marked as unlinked before anything links or unlinks it, since those calls
  // go by its index.
  GRINDRAIL_InitSlot(&s->head, m);
  s->model = nullptr;
  return MOBY_INIT_CREATED;
}

void GrindrailBomb_Destroy(Moby* m) {
  GrindrailBombState* s = GrindrailBomb_State(m);
  // The actor outlives this call, so its owner is cleared and the next model update removes it.
  if (s->model) s->model->owner = nullptr;
  s->model = nullptr;
  GRINDRAIL_UnlinkGrid(&s->head);
}

GrindrailBombModel* GrindrailBomb_AllocModel(Moby* m) {
  GrindrailBombModelClass* mc = GrindrailBomb_ModelClass(m->form);
  if (!mc) return nullptr;
  int32_t got = 0;
  auto* e = static_cast<GrindrailBombModel*>(ACTOR_Alloc(&got, &mc->actors, 1));
  if (!e || !got) return nullptr;
  const float lwScale = mc->lw.scale[0] != 0 ? mc->lw.scale[0] : 1.0f;
  MTX_ScaleRowsTo34(&e->matrix, &m->matrix, lwScale, lwScale, lwScale);
  const VEC3 c{mc->lw.sphere.x, mc->lw.sphere.y, mc->lw.sphere.z};
  // The cull sphere is centred on the bomb's position and not on the model's own sphere, so the
  // offset between them is added. A sphere of radius 0.5 set off by 0.4 gives 1.8 at scale 2.
  e->cullRadius = Scale(m) * (mc->lw.sphere.w + std::sqrt(V3LenSq(c)));
  e->owner = m;
  // A random starting angle keeps the bombs from bobbing and pulsing in step.
  MATH_RandomUnitCircle(&e->spin);
  return e;
}

// If no actor is free the blast is left out and the explosion goes on without it. An age of 0
// means the first test is made at 2.5 / 7, as the update grows the blast before testing it.
void GrindrailBomb_SpawnChainBlast(const VEC3* centre) {
  int32_t got = 0;
  auto* e = static_cast<GrindrailBombBlast*>(ACTOR_Alloc(&got, &s_blasts, 1));
  if (!e || !got) return;
  e->centre = *centre;
  e->age = 0;
}

void GrindrailBomb_ExplodeEx(Moby* m, bool chain) {
  GrindrailBombState* s = GrindrailBomb_State(m);
  VEC3 c;
  // Effect, blast and sound all need the centre of the bounds. Without bounds they are left out,
  // but the bomb still loses its model and grid entry below.
  if (MOBY_GetBoundsCenter(&c, m)) {
    FX_SpawnEffect(kBombEffect, &c);
    if (chain) GrindrailBomb_SpawnChainBlast(&c);
    if (s_sound) SND_PlayAtEx(s_sound, &c, nullptr, 1.0f, 15, 30, 0.8f, 0);
  }
  if (s->model) {
    s->model->owner = nullptr;
    s->model = nullptr;
  }
  GRINDRAIL_UnlinkGrid(&s->head);
}

void GrindrailBomb_Explode(Moby* m) { GrindrailBomb_ExplodeEx(m, true); }

int32_t GrindrailBomb_Damage(Moby* m, int32_t, int32_t, const VEC4*, const VEC4*, Moby* source, float) {
  // A missing source or one other than the hero leaves the bomb untouched. The hero's own hit
  // explodes it without a chain blast.
  if (!source || source != heroObject.heroMoby) return 1;
  GrindrailBomb_ExplodeEx(m, false);
  return MOBY_DAMAGE_KILLED;
}

void GrindrailBomb_GetBoundingSphere(VEC4* out, Moby* m) {
  const MobyCollPrim* p = Sphere(m);
  // Without a sphere the result is a point at the bomb's position with radius 0.
  if (!p) {
    *out = VEC4{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14], 0};
    return;
  }
  VEC3 c;
  MTX_TransformPoint(&c, &m->matrix, &p->position);
  *out = VEC4{c.x, c.y, c.z, Scale(m) * p->size.x};
}

void GrindrailBomb_CollectOnSegment(const VEC3* centre, const VEC3* half) {
  ClearModels();
  // With no box given this visits every active bomb and clears the pointers that ClearModels left
  // behind. It must come before the activation, which sets new ones. A bomb outside the box ends
  // up without a model, but its grid entry is not touched here.
  GRINDRAIL_ForEach(GRINDRAIL_BOMB_SIG, nullptr, nullptr, [](Moby* m) { GrindrailBomb_State(m)->model = nullptr; });
  GRINDRAIL_ForEach(GRINDRAIL_BOMB_SIG, centre, half, Activate);
}

// Takes all active bombs out of play, exploded or not: models first, then the pointers to them and
// the grid entries.
void GrindrailBomb_UpdateAll() {
  ClearModels();
  GRINDRAIL_ForEach(GRINDRAIL_BOMB_SIG, nullptr, nullptr, Deactivate);
}

// Has no effect on a bomb that is not in the grid, and a later activation starts again from the
// standard piece flags.
void GrindrailBomb_SetCollFlags(Moby* m, uint32_t andMask, uint32_t orMask) {
  GRINDRAIL_SetCollFlags(&GrindrailBomb_State(m)->head, andMask, orMask);
}
