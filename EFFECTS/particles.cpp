// Level effect types of the first table: the tuning blocks, building, spawning and emission.
#include "EFFECTS/particles.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "ENGINE/draw.h"
#include "ENGINE/sort.h"

namespace {

constexpr float kFrame = 0.033333335f;  // one frame at 30 frames a second, in seconds
constexpr float kRandUnit = 4.6566123e-10f;
// Life left below this counts as run out: six frames taken from 0.2 s leave 7e-9 in single
// precision, and the instance must end in the sixth frame, not linger into a seventh.
constexpr float kLifeEnded = 1e-6f;

// Key bits of the table (the texture field comes from the known texture; the registrations
// rewrite the low six bits).
constexpr uint32_t Key(uint32_t layer, uint32_t blend, uint32_t kind) { return layer << 27 | blend << 6 | kind; }
constexpr uint32_t kKey0 = Key(24, 4, 1), kKey0Mixed = Key(24, 2, 1), kKey1 = Key(24, 4, 1);
constexpr uint32_t kKey2[3] = {Key(16, 8, 0), Key(20, 8, 0), Key(23, 8, 0)};
constexpr uint32_t kKey3[3] = {Key(21, 4, 0) | 1u << 2, Key(23, 4, 0) | 1u << 2, Key(16, 4, 0) | 1u << 2};

// Per-second tuning of one type; the start-up conversion turns rates, speeds and gravities into
// per-frame values.
FX_EffectBlock Tuned(float life, float scale, uint32_t tint, float hold) {
  FX_EffectBlock b{};
  b.life = life;
  b.rate0 = 500;
  b.radius0[0] = 0.15f * scale;
  b.radius0[1] = 0.2f * scale;
  b.sprites = {0.1f * scale, 0.2f * scale, 8, 15, 1.875f * scale, 3.75f * scale, 0.8f, 1, 5, tint};
  b.rate1 = 300;
  b.radius1[0] = b.radius1[1] = 0.5f * scale;
  b.streaks = {0.04f * scale, 0.06f * scale, 4.2f, 6, 10 * scale, 15 * scale, 0.8f, 1, 15, 2, 0x00FFFFFFu};
  b.rate2 = 150;
  b.radius2[0] = 0;
  b.radius2[1] = 0.1f * scale;
  b.pairs = {0.5f * scale, 0.8f * scale, 15, 51, 7.5f * scale, 32 * scale, 0.8f, 0.6f, 0.3f, 0.5f, tint, {0, 1, 0}};
  b.motion = {4, 0.35f, 1, 0.5f, 1, 1.5f, 2.5f};
  b.flash = {6, 2 * scale, 5 * scale, 0xFFFFFFFFu, 0xFF000000u, 0, hold};
  return b;
}

// This build's tuning data: type 0 as the design gives it; the other 34 are variations of it in
// size, life, tint and flash hold. Types 2, 5, 8, ... (every third from 2) have no flash.
FX_EffectBlock s_blocks[FX_EFFECT_TYPES];
FX_EffectType s_types[FX_EFFECT_TYPES];
struct Built {
  uint8_t built;
  FX_EffectRuntime a;
};
Built s_runtime[FX_EFFECT_TYPES];
int32_t s_spawnCount[FX_EFFECT_TYPES];

const uint32_t kTints[5] = {0xFF40A0FFu, 0xFF2060FFu, 0xFF80E0FFu, 0xFF3090E0u, 0xFFA0A0A0u};

struct StartUp {
  StartUp() {
    for (int n = 0; n < FX_EFFECT_TYPES; ++n) {
      const float scale = n == 0 ? 1.0f : 0.5f + 0.25f * float(n % 7);
      const float life = n == 0 ? 0.2f : 0.15f + 0.05f * float(n % 6);
      s_blocks[n] = Tuned(life, scale, n == 0 ? 0xFF40A0FFu : kTints[n % 5], n % 4 == 3 ? 2.0f : 0.0f);
      FX_EffectType& t = s_types[n];
      t.block = &s_blocks[n];
      t.classes[0] = {0, n % 12 == 11 ? kKey0Mixed : kKey0};
      t.classes[1] = {1, kKey1};
      t.classes[2] = {2, kKey2[n % 3]};
      t.classes[3] = {3, n % 3 == 2 ? 0u : kKey3[n % 3]};
      // Per second to per frame.
      FX_EffectBlock& b = s_blocks[n];
      for (float* v : {&b.rate0, &b.sprites.minSpeed, &b.sprites.maxSpeed, &b.rate1, &b.streaks.minSpeed,
                       &b.streaks.maxSpeed, &b.rate2, &b.pairs.minSpeed, &b.pairs.maxSpeed})
        *v *= kFrame;
      for (float* g : {&b.sprites.gravity, &b.streaks.gravity, &b.motion.gravity}) *g *= kFrame * kFrame;
    }
  }
} s_startUp;

uint32_t EffectiveKey(uint32_t texture, uint32_t bits) {
  if (bits == 0) return 0;
  return (bits & ~(0x7FFu << 16)) | (uint32_t(TEXSIG_Slot(texture)) & 0x7FFu) << 16;
}

// ---- The list policy of the instance blocks: an 8-byte header holding the active list and the
// free list; elements chained through their first word.
struct ListHeader {
  FX_EffectInstance* active;
  FX_EffectInstance* free;
};
static_assert(sizeof(ListHeader) == 8);

ListHeader* HeaderOf(ActorBlock* b) { return reinterpret_cast<ListHeader*>(b->data); }

void ListInitBlock(ActorClass* cls, ActorBlock* block) {
  ListHeader* h = HeaderOf(block);
  h->active = nullptr;
  h->free = nullptr;
  for (int32_t i = block->capacity - 1; i >= 0; --i) {
    auto* e = static_cast<FX_EffectInstance*>(ACTOR_Element(cls, block, i));
    e->link = h->free;
    h->free = e;
  }
}

void* ListAllocate(ActorClass*, ActorBlock* block, int32_t count) {
  ListHeader* h = HeaderOf(block);
  if (count <= 0 || !h->free) return nullptr;
  FX_EffectInstance* e = h->free;
  h->free = e->link;
  e->link = h->active;
  h->active = e;
  ++block->used;
  return e;
}

void DestroyA(FX_EffectInstance*) {}

void ListClear(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (FX_EffectInstance* e = HeaderOf(b)->active; e; e = e->link) DestroyA(e);
}

// One class's share of a frame: count whole particles from the accumulator, spread over the frame.
template <class EmitFn>
void Emit(float* accumulator, float rate, float u, EmitFn emit) {
  const float next = *accumulator + u * rate;
  const int32_t count = int32_t(std::floor(next));
  if (count <= 0) {
    *accumulator = next;
    return;
  }
  const float step = 1.0f / (u * rate);
  emit(count, (1.0f - *accumulator) * step, step);
  *accumulator = next - float(count);
}

void UpdateEffectsA(ActorClass* cls) {
  auto* rt = reinterpret_cast<FX_EffectRuntime*>(cls);
  const FX_EffectBlock& p = *rt->params;
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) {
    ListHeader* h = HeaderOf(b);
    FX_EffectInstance** link = &h->active;
    while (FX_EffectInstance* e = *link) {
      e->life -= kFrame;
      if (e->life <= kLifeEnded) {
        *link = e->link;
        e->link = h->free;
        h->free = e;
        --b->used;
        DestroyA(e);
        continue;
      }
      const float u = e->life / p.life;
      Emit(&e->accumulator[0], p.rate0, u, [&](int32_t n, float first, float step) {
        const FX_EffectSpriteSource src = {e->position, p.radius0[0], p.radius0[1], &p.sprites};
        FX_EmitEffectSprites(uint32_t(rt->class0), &src, n, first, step);
      });
      Emit(&e->accumulator[1], p.rate1, u, [&](int32_t n, float first, float step) {
        const FX_StreakSource src = {e->position, p.radius1[0], p.radius1[1], &p.streaks};
        FX_EmitA(rt->class1, &src, n, first, step);
      });
      Emit(&e->accumulator[2], p.rate2, u, [&](int32_t n, float first, float step) {
        const FX_GlowPairSource src = {e->position, p.radius2[0], p.radius2[1], &p.pairs, &p.motion};
        FX_EmitFromBlock(rt->class2, &src, n, first, step);
      });
      link = &e->link;
    }
  }
}

const ActorClassOps kOpsA = {8, 32, ListInitBlock, ListAllocate, UpdateEffectsA, nullptr, nullptr, nullptr, ListClear};

bool Valid(int32_t type) { return type >= 0 && type < FX_EFFECT_TYPES; }

}  // namespace

void FX_InitEffectType(int32_t type) {
  if (!Valid(type) || s_runtime[type].built) return;
  const FX_EffectType& t = s_types[type];
  uint32_t keys[4];
  for (int i = 0; i < 4; ++i) keys[i] = EffectiveKey(t.classes[i].texture, t.classes[i].key);
  FX_EffectRuntime& rt = s_runtime[type].a;
  ACTOR_InitClass(&rt.actors, &kOpsA);
  rt.params = t.block;
  rt.class0 = int32_t(FX_RegisterEffectSpriteClass(keys[0]));
  rt.class1 = FX_RegisterClassRec44(keys[1]);
  rt.class2 = FX_RegisterClassRec56(keys[2]);
  rt.class3 = keys[3] ? FX_RegisterClassRec20(keys[3]) : -1;
  if (keys[3]) FX_ColourSetup(&t.block->flash);
  s_runtime[type].built = 1;
}

void FX_SpawnEffect(int32_t type, const VEC3* position) {
  if (!Valid(type)) return;
  ++s_spawnCount[type];
  if (!s_runtime[type].built) return;
  FX_EffectRuntime& rt = s_runtime[type].a;
  int32_t got = 0;
  auto* e = static_cast<FX_EffectInstance*>(ACTOR_Alloc(&got, &rt.actors, 1));
  if (!got || !e) return;
  e->position = *position;
  e->life = rt.params->life;
  for (float& a : e->accumulator) a = float(std::rand()) * kRandUnit;
  if (rt.class3 == -1) return;
  if (auto* f = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, rt.class3, 1)))
    *f = {1.0f, *position, &rt.params->flash};
}

void FX_Update() {}

const FX_EffectRuntime* FX_GetEffectRuntime(int32_t type) {
  return Valid(type) && s_runtime[type].built ? &s_runtime[type].a : nullptr;
}
const FX_EffectType* FX_GetEffectType(int32_t type) { return Valid(type) ? &s_types[type] : nullptr; }
int32_t FX_EffectInstances(int32_t type) {
  const FX_EffectRuntime* rt = FX_GetEffectRuntime(type);
  if (!rt) return 0;
  int32_t n = 0;
  for (ActorBlock* b = rt->actors.firstBlock; b; b = b->next) n += b->used;
  return n;
}
int32_t FX_EffectSpawnCount(int32_t type) { return Valid(type) ? s_spawnCount[type] : 0; }
