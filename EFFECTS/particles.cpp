// Level effect types: the three tables and their tuning blocks, building, spawning and emission.
#include "EFFECTS/particles.h"

#include <algorithm>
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

// Key bits of the tables (the texture field comes from the known texture; the registrations
// rewrite the low six bits).
constexpr uint32_t Key(uint32_t layer, uint32_t blend, uint32_t kind) { return layer << 27 | blend << 6 | kind; }
constexpr uint32_t kKey0 = Key(24, 4, 1), kKey0Mixed = Key(24, 2, 1), kKey1 = Key(24, 4, 1);
constexpr uint32_t kPairLayers[3] = {16, 20, 23};
constexpr uint32_t kFlashLayers[3] = {21, 23, 16};
constexpr uint32_t FlashKey(int layer) { return Key(kFlashLayers[layer], 4, 0) | 1u << 2; }

// ---- This build's tuning data ----------------------------------------------------------------------
//
// Every type is a variation of the design's first-table type 0 (a small bright burst: effect
// sprites, streaks, glow pairs and a white flash), written per second and per second squared; the
// start-up conversion turns rates, speeds and gravities into per-frame values. Per row:
//   life   seconds an instance emits (second and third table: segment minimum length for the third)
//   scale  sizes, radii and speeds times this
//   tint   colour of the effect sprites and glow pairs (ABGR)
//   hold   frames the flash stays at full brightness
//   pair   layer of the third class: 0 = 16, 1 = 20 (the second view), 2 = 23 (the second view)
//   flash  layer of the flash: 0 = 21, 1 = 23, 2 = 16, -1 = no flash
//   mixed  the effect sprites blend with mode 2 in place of 4
struct Tuning {
  float life, scale;
  uint32_t tint;
  float hold;
  uint8_t pair;
  int8_t flash;
  bool mixed;
};

// First table (35). The numbers the moby types use: 0 torso rocket and shrapnel pieces, 1 grenade
// and shrapnel blasts, 2 arc and drone ends, 7 crate explosion, 8 to 11 detonation bursts at three
// heights, 9 also a fully zoomed beam's burst, 13 the wrench's explosions, 17 a muzzle burst
// (directed), 19 a laser hit (directed), 21 and 22 robot debris pieces and blasts, 26 and 27 the
// grind-rail gate; the others are spare sizes and tints of the same burst.
constexpr Tuning kTable1[FX_EFFECT_TYPES] = {
    {0.20f, 1.00f, 0xFF40A0FFu, 0, 0, 0, false},  //  0 the design's burst
    {0.20f, 0.75f, 0xFF2060FFu, 0, 1, 1, false},  //  1 grenade, shrapnel blast
    {0.25f, 1.00f, 0xFFFFC080u, 0, 2, -1, false}, //  2 arc end, drone end: blue, no flash
    {0.30f, 1.25f, 0xFF3090E0u, 2, 0, 0, false},  //  3
    {0.35f, 1.50f, 0xFFA0A0A0u, 0, 1, 1, false},  //  4 grey dust
    {0.40f, 1.75f, 0xFF40A0FFu, 0, 2, -1, false}, //  5 no flash
    {0.15f, 2.00f, 0xFF2060FFu, 0, 0, 0, false},  //  6
    {0.40f, 2.00f, 0xFF2080FFu, 2, 0, 0, false},  //  7 crate explosion: large, orange
    {0.25f, 1.00f, 0xFF3090E0u, 0, 2, -1, false}, //  8 detonation burst, low
    {0.30f, 1.25f, 0xFF60C0FFu, 2, 0, 0, false},  //  9 detonation burst, middle; zoomed beam burst
    {0.35f, 1.50f, 0xFF80E0FFu, 0, 1, 1, false},  // 10 detonation burst, high
    {0.40f, 1.75f, 0xFFFFFFFFu, 2, 2, -1, true},  // 11 detonation burst, top: white, mixed
    {0.15f, 0.50f, 0xFF40A0FFu, 0, 0, 0, false},  // 12
    {0.35f, 1.50f, 0xFF2070FFu, 2, 1, 1, false},  // 13 wrench explosions
    {0.25f, 1.00f, 0xFF80E0FFu, 0, 2, -1, false}, // 14
    {0.30f, 1.25f, 0xFF3090E0u, 2, 0, 0, false},  // 15
    {0.35f, 1.50f, 0xFFA0A0A0u, 0, 1, 1, false},  // 16
    {0.20f, 0.50f, 0xFF60D0FFu, 0, 2, -1, false}, // 17 muzzle burst (directed)
    {0.15f, 0.50f, 0xFF2060FFu, 0, 0, 0, false},  // 18
    {0.20f, 0.50f, 0xFFFF8040u, 2, 1, 1, false},  // 19 laser hit (directed): blue
    {0.25f, 1.00f, 0xFF40A0FFu, 0, 2, -1, false}, // 20 no flash
    {0.20f, 0.75f, 0xFF3090E0u, 0, 0, 0, false},  // 21 robot debris piece
    {0.30f, 1.25f, 0xFF2060FFu, 2, 1, 1, false},  // 22 robot debris blast
    {0.40f, 1.75f, 0xFF40A0FFu, 0, 2, -1, true},  // 23 mixed, no flash
    {0.15f, 2.00f, 0xFFA0A0A0u, 0, 0, 0, false},  // 24
    {0.20f, 0.50f, 0xFF80E0FFu, 0, 1, 1, false},  // 25
    {0.25f, 0.75f, 0xFFFFE080u, 0, 2, -1, false}, // 26 grind-rail gate: pale blue, no flash
    {0.30f, 1.00f, 0xFFFFE080u, 2, 0, 0, false},  // 27 grind-rail gate, larger
    {0.35f, 1.50f, 0xFF40A0FFu, 0, 1, 1, false},  // 28
    {0.40f, 1.75f, 0xFF2060FFu, 0, 2, -1, false}, // 29 no flash
    {0.15f, 2.00f, 0xFF80E0FFu, 0, 0, 0, false},  // 30
    {0.20f, 0.50f, 0xFF3090E0u, 2, 1, 1, false},  // 31
    {0.25f, 0.75f, 0xFFA0A0A0u, 0, 2, -1, false}, // 32 no flash
    {0.30f, 1.00f, 0xFF40A0FFu, 0, 0, 0, false},  // 33
    {0.35f, 1.25f, 0xFF2060FFu, 0, 1, 1, true},   // 34 mixed
};
// Second table (5): smoky bursts whose third class is puffs (blend mode 1).
constexpr Tuning kTable2[FX_EFFECT_TYPES2] = {
    {0.30f, 1.00f, 0xFF909090u, 0, 0, 0, false},  // 0 grey smoke with a flash
    {0.40f, 1.50f, 0xFF707070u, 0, 0, -1, false}, // 1 dark smoke
    {0.25f, 0.75f, 0xFFB0B0B0u, 2, 1, 1, false},  // 2 pale dust
    {0.50f, 2.00f, 0xFF6080A0u, 0, 2, -1, false}, // 3 a large brown cloud
    {0.20f, 0.50f, 0xFFC0C0C0u, 0, 0, 2, false},  // 4 a small puff
};
// Third table (3): trails, life read as the minimum segment length.
constexpr Tuning kTable3[FX_EFFECT_TYPES3] = {
    {0.50f, 1.00f, 0xFF40A0FFu, 0, 0, -1, false}, // 0 rocket trail: fire
    {0.25f, 0.50f, 0xFF60D0FFu, 0, 1, -1, false}, // 1 small sparks
    {1.00f, 1.50f, 0xFFA0A0A0u, 0, 0, 0, false},  // 2 smoke with a flash at each new end
};

// The design's type 0, scaled and tinted by a row.
FX_EffectBlock Tuned(const Tuning& t) {
  const float s = t.scale;
  FX_EffectBlock b{};
  b.life = t.life;
  b.rate0 = 500;
  b.radius0[0] = 0.15f * s;
  b.radius0[1] = 0.2f * s;
  b.sprites = {0.1f * s, 0.2f * s, 8, 15, 1.875f * s, 3.75f * s, 0.8f, 1, 5, t.tint};
  b.rate1 = 300;
  b.radius1[0] = b.radius1[1] = 0.5f * s;
  b.streaks = {0.04f * s, 0.06f * s, 4.2f, 6, 10 * s, 15 * s, 0.8f, 1, 15, 2, 0x00FFFFFFu};
  b.rate2 = 150;
  b.radius2[0] = 0;
  b.radius2[1] = 0.1f * s;
  b.pairs = {0.5f * s, 0.8f * s, 15, 51, 7.5f * s, 32 * s, 0.8f, 0.6f, 0.3f, 0.5f, t.tint, {0, 1, 0}};
  b.motion = {4, 0.35f, 1, 0.5f, 1, 1.5f, 2.5f};
  b.flash = {6, 2 * s, 5 * s, 0xFFFFFFFFu, 0xFF000000u, 0, t.hold};
  return b;
}

// The same burst with puffs: fewer, slower and longer-lived, rising and growing, drawn from the
// first row of a four-row texture grid.
FX_EffectBlock2 Tuned2(const Tuning& t) {
  const FX_EffectBlock one = Tuned(t);
  const float s = t.scale;
  FX_EffectBlock2 b{};
  static_cast<FX_EffectHead&>(b) = one;
  b.rate0 = 200;
  b.rate1 = 100;
  b.rate2 = 120;
  b.radius2[0] = 0;
  b.radius2[1] = 0.2f * s;
  b.puffs = {0.4f * s, 0.7f * s, 20, 40, 0.6f * s, 1.5f * s, t.tint, 0.7f, 1};
  b.motion = {1.5f, 0.9f, 0.6f, 0.8f, 2, 0, 0};
  b.flash = one.flash;
  return b;
}

// Trails: particles a unit of length, the sprites and streaks thrown back within a cone about
// local z (the owner's orientation turns it).
FX_EffectBlock3 Tuned3(const Tuning& t) {
  const FX_EffectBlock one = Tuned(t);
  const float s = t.scale;
  FX_EffectBlock3 b{};
  b.minLength = t.life;
  b.rate0 = 24;
  b.radius0[0] = 0;
  b.radius0[1] = 0.05f * s;
  b.z0[0] = 0.6f;
  b.z0[1] = 1;
  b.sprites = one.sprites;
  b.rate1 = 8;
  b.radius1[0] = 0;
  b.radius1[1] = 0.05f * s;
  b.cosine1[0] = 0.7f;
  b.cosine1[1] = 1;
  b.streaks = one.streaks;
  b.rate2 = 6;
  b.radius2[0] = 0;
  b.radius2[1] = 0.05f * s;
  b.pairs = one.pairs;
  b.pairs.minSpeed = 0.5f * s;
  b.pairs.maxSpeed = 2 * s;
  b.motion = one.motion;
  b.flash = one.flash;
  return b;
}

FX_EffectBlock s_blocks[FX_EFFECT_TYPES];
FX_EffectBlock2 s_blocks2[FX_EFFECT_TYPES2];
FX_EffectBlock3 s_blocks3[FX_EFFECT_TYPES3];
FX_EffectType s_types[FX_EFFECT_TYPES], s_types2[FX_EFFECT_TYPES2], s_types3[FX_EFFECT_TYPES3];

// A type's classes belong to the particle system they were registered in: `built` holds that
// system's generation (0 before the first build).
struct Built {
  uint32_t built;
  FX_EffectRuntime a, b;
};
struct Built1 {
  uint32_t built;
  FX_EffectRuntime rt;
};
Built s_runtime[FX_EFFECT_TYPES];
Built1 s_runtime2[FX_EFFECT_TYPES2], s_runtime3[FX_EFFECT_TYPES3];
int32_t s_spawnCount[FX_EFFECT_TYPES];
bool Current(uint32_t built) { return built != 0 && built == PAR_Generation(); }

void Entry(FX_EffectType* e, void* block, const Tuning& t, uint32_t pairBlend) {
  e->block = block;
  e->classes[0] = {0, t.mixed ? kKey0Mixed : kKey0};
  e->classes[1] = {1, kKey1};
  e->classes[2] = {2, Key(kPairLayers[t.pair], pairBlend, 0)};
  e->classes[3] = {3, t.flash < 0 ? 0u : FlashKey(t.flash)};
}

void PerFrame(std::initializer_list<float*> rates, std::initializer_list<float*> gravities) {
  for (float* v : rates) *v *= kFrame;
  for (float* g : gravities) *g *= kFrame * kFrame;
}

// The start-up conversion: per second to per frame, per second squared to per frame squared.
struct StartUp {
  StartUp() {
    for (int n = 0; n < FX_EFFECT_TYPES; ++n) {
      FX_EffectBlock& b = s_blocks[n] = Tuned(kTable1[n]);
      Entry(&s_types[n], &b, kTable1[n], 8);
      PerFrame({&b.rate0, &b.sprites.minSpeed, &b.sprites.maxSpeed, &b.rate1, &b.streaks.minSpeed,
                &b.streaks.maxSpeed, &b.rate2, &b.pairs.minSpeed, &b.pairs.maxSpeed},
               {&b.sprites.gravity, &b.streaks.gravity, &b.motion.gravity});
    }
    for (int n = 0; n < FX_EFFECT_TYPES2; ++n) {
      FX_EffectBlock2& b = s_blocks2[n] = Tuned2(kTable2[n]);
      Entry(&s_types2[n], &b, kTable2[n], 1);
      PerFrame({&b.rate0, &b.sprites.minSpeed, &b.sprites.maxSpeed, &b.rate1, &b.streaks.minSpeed,
                &b.streaks.maxSpeed, &b.rate2, &b.puffs.minSpeed, &b.puffs.maxSpeed},
               {&b.sprites.gravity, &b.streaks.gravity, &b.motion.gravity});
    }
    // Third-table rates are per unit of length and stay as they are.
    for (int n = 0; n < FX_EFFECT_TYPES3; ++n) {
      FX_EffectBlock3& b = s_blocks3[n] = Tuned3(kTable3[n]);
      Entry(&s_types3[n], &b, kTable3[n], 8);
      PerFrame({&b.sprites.minSpeed, &b.sprites.maxSpeed, &b.streaks.minSpeed, &b.streaks.maxSpeed,
                &b.pairs.minSpeed, &b.pairs.maxSpeed},
               {&b.sprites.gravity, &b.streaks.gravity, &b.motion.gravity});
    }
  }
} s_startUp;

uint32_t EffectiveKey(uint32_t texture, uint32_t bits) {
  if (bits == 0) return 0;
  return (bits & ~(0x7FFu << 16)) | (uint32_t(TEXSIG_Slot(texture)) & 0x7FFu) << 16;
}

// ---- The list policy of the instance blocks: an 8-byte header holding the active list and the
// free list; elements chained through their first word.
struct Element {
  Element* link;
};
struct ListHeader {
  Element* active;
  Element* free;
};
static_assert(sizeof(ListHeader) == 8);

ListHeader* HeaderOf(ActorBlock* b) { return reinterpret_cast<ListHeader*>(b->data); }

void ListInitBlock(ActorClass* cls, ActorBlock* block) {
  ListHeader* h = HeaderOf(block);
  h->active = nullptr;
  h->free = nullptr;
  for (int32_t i = block->capacity - 1; i >= 0; --i) {
    auto* e = static_cast<Element*>(ACTOR_Element(cls, block, i));
    e->link = h->free;
    h->free = e;
  }
}

void* ListAllocate(ActorClass*, ActorBlock* block, int32_t count) {
  ListHeader* h = HeaderOf(block);
  if (count <= 0 || !h->free) return nullptr;
  Element* e = h->free;
  h->free = e->link;
  e->link = h->active;
  h->active = e;
  ++block->used;
  return e;
}

// The destroy hooks of the four runtimes: an instance holds nothing to give back.
void DestroyInstance(Element*) {}

void ListClear(ActorClass* cls) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next)
    for (Element* e = HeaderOf(b)->active; e; e = e->link) DestroyInstance(e);
}

// Runs keep(element) on every active element; one it refuses moves to the free list.
template <class E, class Keep>
void Sweep(ActorClass* cls, Keep keep) {
  for (ActorBlock* b = cls->firstBlock; b; b = b->next) {
    ListHeader* h = HeaderOf(b);
    Element** link = &h->active;
    while (Element* e = *link) {
      if (keep(reinterpret_cast<E*>(e))) {
        link = &e->link;
        continue;
      }
      *link = e->link;
      e->link = h->free;
      h->free = e;
      --b->used;
      DestroyInstance(e);
    }
  }
}

// One class's share: count whole particles from the accumulator, the first born offset into the
// spacing, the others a spacing apart.
template <class EmitFn>
void Emit(float* accumulator, float amount, float spacing, EmitFn emit) {
  const float next = *accumulator + amount;
  const int32_t count = int32_t(std::floor(next));
  if (count <= 0) {
    *accumulator = next;
    return;
  }
  emit(count, (1.0f - *accumulator) * spacing, spacing);
  *accumulator = next - float(count);
}

// A point instance's frame: its life runs down, and it emits at its rates times the remaining
// fraction u; false when its life ran out.
template <class Block, class Emitters>
bool Tick(FX_EffectInstance* e, const Block& p, Emitters emitters) {
  e->life -= kFrame;
  if (e->life <= kLifeEnded) return false;
  const float u = e->life / p.life;
  const float rates[3] = {p.rate0, p.rate1, p.rate2};
  for (int k = 0; k < 3; ++k)
    Emit(&e->accumulator[k], u * rates[k], 1.0f / (u * rates[k]),
         [&](int32_t n, float first, float step) { emitters(k, n, first, step); });
  return true;
}

FX_EffectRuntime* RuntimeOf(ActorClass* cls) { return reinterpret_cast<FX_EffectRuntime*>(cls); }

// The plain effect sprites and streaks of the first two tables (classes 0 and 1).
void EmitHead(const FX_EffectRuntime* rt, const FX_EffectInstance* e, const FX_EffectHead& p, int k, int32_t n,
              float first, float step) {
  if (k == 0) {
    const FX_EffectSpriteSource src = {e->position, p.radius0[0], p.radius0[1], &p.sprites};
    FX_EmitEffectSprites(uint32_t(rt->class0), &src, n, first, step);
  } else {
    const FX_StreakSource src = {e->position, p.radius1[0], p.radius1[1], &p.streaks};
    FX_EmitA(rt->class1, &src, n, first, step);
  }
}

void UpdateEffectsA(ActorClass* cls) {
  const FX_EffectRuntime* rt = RuntimeOf(cls);
  const FX_EffectBlock& p = *static_cast<const FX_EffectBlock*>(rt->params);
  Sweep<FX_EffectInstance>(cls, [&](FX_EffectInstance* e) {
    return Tick(e, p, [&](int k, int32_t n, float first, float step) {
      if (k < 2) return EmitHead(rt, e, p, k, n, first, step);
      const FX_GlowPairSource src = {e->position, p.radius2[0], p.radius2[1], &p.pairs, &p.motion};
      FX_EmitFromBlock(rt->class2, &src, n, first, step);
    });
  });
}

void UpdateEffectsB(ActorClass* cls) {
  const FX_EffectRuntime* rt = RuntimeOf(cls);
  const FX_EffectBlock& p = *static_cast<const FX_EffectBlock*>(rt->params);
  Sweep<FX_DirectedEffect>(cls, [&](FX_DirectedEffect* d) {
    FX_EffectInstance* e = &d->base;
    return Tick(e, p, [&](int k, int32_t n, float first, float step) {
      if (k == 0) {
        const FX_EffectSpriteConeSource src = {e->position, p.radius0[0], p.radius0[1], d->direction, d->value,
                                               &p.sprites};
        FX_EmitOrbit(uint32_t(rt->class0), &src, n, first, step);
      } else if (k == 1) {
        const FX_StreakConeSource src = {e->position, p.radius1[0], p.radius1[1], d->direction, d->value,
                                         &p.streaks};
        FX_EmitB(rt->class1, &src, n, first, step);
      } else {
        const FX_GlowPairSource src = {e->position, p.radius2[0], p.radius2[1], &p.pairs, &p.motion};
        FX_EmitFromBlock(rt->class2, &src, n, first, step);
      }
    });
  });
}

void UpdateEffectsType2(ActorClass* cls) {
  const FX_EffectRuntime* rt = RuntimeOf(cls);
  const FX_EffectBlock2& p = *static_cast<const FX_EffectBlock2*>(rt->params);
  Sweep<FX_EffectInstance>(cls, [&](FX_EffectInstance* e) {
    return Tick(e, p, [&](int k, int32_t n, float first, float step) {
      if (k < 2) return EmitHead(rt, e, p, k, n, first, step);
      const FX_PuffSource src = {e->position, p.radius2[0], p.radius2[1], 1.0f, 1.0f, &p.puffs, &p.motion};
      FX_EmitD(rt->class2, &src, n, first, step);
    });
  });
}

// Segment instances emit when fed; the update only removes the stopped ones.
void UpdateEffectsType3(ActorClass* cls) {
  Sweep<FX_SegmentEffect>(cls, [](FX_SegmentEffect* e) { return !e->stopped; });
}

const ActorClassOps kOpsA = {8, 32, ListInitBlock, ListAllocate, UpdateEffectsA, nullptr, nullptr, nullptr, ListClear};
const ActorClassOps kOpsB = {8, 48, ListInitBlock, ListAllocate, UpdateEffectsB, nullptr, nullptr, nullptr, ListClear};
const ActorClassOps kOps2 = {8,       32,      ListInitBlock, ListAllocate, UpdateEffectsType2,
                             nullptr, nullptr, nullptr,       ListClear};
const ActorClassOps kOps3 = {8,       20,      ListInitBlock, ListAllocate, UpdateEffectsType3,
                             nullptr, nullptr, nullptr,       ListClear};

bool Valid(int32_t type, int32_t count) { return type >= 0 && type < count; }

// Registers a runtime's classes from the entry's keys; register2 makes the third class.
template <class Register2>
void BuildRuntime(FX_EffectRuntime* rt, const ActorClassOps* ops, const FX_EffectType& t, const uint32_t keys[4],
                  Register2 register2) {
  ACTOR_InitClass(&rt->actors, ops);
  rt->params = t.block;
  rt->class0 = int32_t(FX_RegisterEffectSpriteClass(keys[0]));
  rt->class1 = FX_RegisterClassRec44(keys[1]);
  rt->class2 = register2(keys[2]);
  rt->class3 = keys[3] ? FX_RegisterClassRec20(keys[3]) : -1;
}

void Keys(const FX_EffectType& t, uint32_t keys[4]) {
  for (int i = 0; i < 4; ++i) keys[i] = EffectiveKey(t.classes[i].texture, t.classes[i].key);
}

// A point instance of a built runtime: position, life and random accumulators, then the flash.
FX_EffectInstance* SpawnPoint(FX_EffectRuntime* rt, float life, const VEC3* position, const FX_FlashDesc* flash) {
  int32_t got = 0;
  auto* e = static_cast<FX_EffectInstance*>(ACTOR_Alloc(&got, &rt->actors, 1));
  if (!got || !e) return nullptr;
  e->position = *position;
  e->life = life;
  for (float& a : e->accumulator) a = float(std::rand()) * kRandUnit;
  if (rt->class3 != -1)
    if (auto* f = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, rt->class3, 1))) *f = {1.0f, *position, flash};
  return e;
}

float Inverse(float rate) { return rate > 0.0f ? 1.0f / rate : 0.0f; }

}  // namespace

void FX_InitEffectType(int32_t type) {
  if (!Valid(type, FX_EFFECT_TYPES) || Current(s_runtime[type].built)) return;
  const FX_EffectType& t = s_types[type];
  uint32_t keys[4];
  Keys(t, keys);
  for (FX_EffectRuntime* rt : {&s_runtime[type].a, &s_runtime[type].b}) {
    BuildRuntime(rt, rt == &s_runtime[type].a ? &kOpsA : &kOpsB, t, keys, FX_RegisterClassRec56);
    if (keys[3]) FX_ColourSetup(&FX_Block(&t)->flash);
  }
  s_runtime[type].built = PAR_Generation();
}

void FX_ModuleReset() {
  for (Built& b : s_runtime) b.built = 0;
  for (Built1& b : s_runtime2) b.built = 0;
  for (Built1& b : s_runtime3) b.built = 0;
  for (int32_t& n : s_spawnCount) n = 0;
}

void FX_InitEffectType2(int32_t type) {
  if (!Valid(type, FX_EFFECT_TYPES2) || Current(s_runtime2[type].built)) return;
  const FX_EffectType& t = s_types2[type];
  uint32_t keys[4];
  Keys(t, keys);
  BuildRuntime(&s_runtime2[type].rt, &kOps2, t, keys, FX_RegisterSpriteClass48);
  FX_EffectBlock2& b = *FX_Block2(&t);
  FX_ReleaseNop(&b.motion);
  FX_InitRamp4(&b.puffs);
  if (keys[3]) FX_ColourSetup(&b.flash);
  s_runtime2[type].built = PAR_Generation();
}

void FX_InitEffectType3(int32_t type) {
  if (!Valid(type, FX_EFFECT_TYPES3) || Current(s_runtime3[type].built)) return;
  const FX_EffectType& t = s_types3[type];
  uint32_t keys[4];
  Keys(t, keys);
  FX_EffectRuntime& rt = s_runtime3[type].rt;
  BuildRuntime(&rt, &kOps3, t, keys, FX_RegisterGlowPairClass);
  FX_EffectBlock3& b = *FX_Block3(&t);
  b.inverse0 = Inverse(b.rate0);
  b.inverse1 = Inverse(b.rate1);
  b.inverse2 = Inverse(b.rate2);
  if (rt.class3 != -1) FX_ColourSetup(&b.flash);
  s_runtime3[type].built = PAR_Generation();
}

void FX_SpawnEffect(int32_t type, const VEC3* position) {
  if (!Valid(type, FX_EFFECT_TYPES)) return;
  ++s_spawnCount[type];
  if (!Current(s_runtime[type].built)) return;
  FX_EffectRuntime& rt = s_runtime[type].a;
  SpawnPoint(&rt, s_blocks[type].life, position, &s_blocks[type].flash);
}

void FX_SpawnEffectDirected(int32_t type, const VEC3* position, const VEC3* direction, float value) {
  if (!Valid(type, FX_EFFECT_TYPES)) return;
  ++s_spawnCount[type];
  if (!Current(s_runtime[type].built)) return;
  auto* d = reinterpret_cast<FX_DirectedEffect*>(
      SpawnPoint(&s_runtime[type].b, s_blocks[type].life, position, &s_blocks[type].flash));
  if (!d) return;
  d->direction = *direction;
  d->value = value;
}

void FX_SpawnEffectType2(int32_t type, const VEC3* position) {
  if (!Valid(type, FX_EFFECT_TYPES2) || !Current(s_runtime2[type].built)) return;
  SpawnPoint(&s_runtime2[type].rt, s_blocks2[type].life, position, &s_blocks2[type].flash);
}

FX_SegmentEffect* FX_SpawnEffectType3(int32_t type, const VEC3* start, const VEC3* end, const MATRIX3* orientation,
                                      FX_SegmentEffect* e) {
  if (!Valid(type, FX_EFFECT_TYPES3) || !Current(s_runtime3[type].built)) return nullptr;
  FX_EffectRuntime& rt = s_runtime3[type].rt;
  const FX_EffectBlock3& p = s_blocks3[type];
  if (!e) {
    int32_t got = 0;
    e = static_cast<FX_SegmentEffect*>(ACTOR_Alloc(&got, &rt.actors, 1));
    if (!got || !e) return nullptr;
    e->stopped = 0;
    for (float& a : e->accumulator) a = float(std::rand()) * kRandUnit;
  }
  const float dx = end->x - start->x, dy = end->y - start->y, dz = end->z - start->z;
  const float length = std::max(p.minLength, std::sqrt(dx * dx + dy * dy + dz * dz));
  if (rt.class3 != -1) {
    int32_t got = 0;
    if (auto* f = static_cast<FX_FlashParticle*>(PAR_Spawn(&got, rt.class3, 1))) *f = {1.0f, *end, &p.flash};
  }
  if (!(length > 0.0f)) return e;
  Emit(&e->accumulator[0], p.rate0 * length, p.inverse0 / length, [&](int32_t n, float first, float step) {
    const FX_EffectSpriteSegmentSource src = {*start,  *end,        p.radius0[0], p.radius0[1],
                                              p.z0[0], p.z0[1],     orientation,  &p.sprites};
    FX_EmitEffectSpritesAlong(uint32_t(rt.class0), &src, n, first, step);
  });
  Emit(&e->accumulator[1], p.rate1 * length, p.inverse1 / length, [&](int32_t n, float first, float step) {
    const FX_StreakSegmentSource src = {*start,         *end,          p.radius1[0], p.radius1[1], p.cosine1[0],
                                        p.cosine1[1],   -MATH_PI,      MATH_PI,      orientation,  &p.streaks};
    FX_EmitC(rt.class1, &src, n, first, step);
  });
  Emit(&e->accumulator[2], p.rate2 * length, p.inverse2 / length, [&](int32_t n, float first, float step) {
    const FX_GlowPairSegment src = {*start, *end, p.radius2[0], p.radius2[1], &p.pairs, &p.motion};
    FX_EmitGlowPairsAlong(rt.class2, &src, n, first, step);
  });
  return e;
}

void FX_StopEffect(FX_SegmentEffect* instance) {
  if (instance) instance->stopped = 1;
}

void FX_Update() {}

const FX_EffectRuntime* FX_GetEffectRuntime(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES) && Current(s_runtime[type].built) ? &s_runtime[type].a : nullptr;
}
const FX_EffectRuntime* FX_GetEffectRuntimeB(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES) && Current(s_runtime[type].built) ? &s_runtime[type].b : nullptr;
}
const FX_EffectRuntime* FX_GetEffectRuntime2(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES2) && Current(s_runtime2[type].built) ? &s_runtime2[type].rt : nullptr;
}
const FX_EffectRuntime* FX_GetEffectRuntime3(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES3) && Current(s_runtime3[type].built) ? &s_runtime3[type].rt : nullptr;
}
const FX_EffectType* FX_GetEffectType(int32_t type) { return Valid(type, FX_EFFECT_TYPES) ? &s_types[type] : nullptr; }
const FX_EffectType* FX_GetEffectType2(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES2) ? &s_types2[type] : nullptr;
}
const FX_EffectType* FX_GetEffectType3(int32_t type) {
  return Valid(type, FX_EFFECT_TYPES3) ? &s_types3[type] : nullptr;
}
int32_t FX_RuntimeInstances(const FX_EffectRuntime* rt) {
  if (!rt) return 0;
  int32_t n = 0;
  for (ActorBlock* b = rt->actors.firstBlock; b; b = b->next) n += b->used;
  return n;
}
int32_t FX_EffectSpawnCount(int32_t type) { return Valid(type, FX_EFFECT_TYPES) ? s_spawnCount[type] : 0; }
