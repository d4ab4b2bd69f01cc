/*
 * Tints mobys for one frame at a time and scatters camera-facing sprites along their bones. The
 * tint half runs in a fixed order each frame: MOBY_FlashReset returns last frame's mobys to
 * neutral, GLOW_Prune drops finished ramps, and GLOW_Update sends each remaining ramp's colour
 * through MOBY_FlashColour, where it meets tints from other callers. The sprite half has no update
 * step: starting a glow puts a draw hook in the moby's mixer and keeps the earlier hook to call
 * first. Both halves use small fixed tables holding plain moby pointers.
 */
#include "EFFECTS/MobyGlow.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "CORE/frame_timing.h"
#include "CORE/game_main.h"
#include "EFFECTS/MobyFlame.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/sort.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/scalar.h"

namespace {

constexpr int kFlashMax = 16;
constexpr int kRampMax = 16;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// Flag 0x8 of a moby: it is about to be removed, like a dying one.
constexpr uint32_t kGoneFlag = 0x8;

struct FlashEntry {
  Moby* moby;
  uint8_t replace;
};

enum RampState : uint32_t { kFadeIn = 0, kHold = 1, kFadeOut = 2, kEnded = 3 };

struct GlowRampEntry {
  Moby* moby;
  uint8_t black;
  uint32_t colour;
  float phase;
  // Three rates, indexed by fade-in, hold and fade-out. Only the pointer is kept, so the array
  // must outlive the ramp.
  const float* rates;
  uint32_t state;
};
static_assert(sizeof(GlowRampEntry) == 24);

FlashEntry s_flash[kFlashMax];
int s_flashCount = 0;
// All ones stands for no reset yet, so a first reset in frame 0 is not taken for a repeat.
uint32_t s_flashResetFrame = ~0u;

GlowRampEntry s_ramps[kRampMax];
int s_rampCount = 0;

// Works byte by byte so that a carry cannot spill into the next channel: 0xF0 + 0x20 = 0x110 is
// held at 0xFF.
uint32_t AddSaturating(uint32_t a, uint32_t b) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const uint32_t sum = ((a >> shift) & 0xFF) + ((b >> shift) & 0xFF);
    out |= (sum > 0xFF ? 0xFFu : sum) << shift;
  }
  return out;
}

// Each byte of from × (1 - t) + to × t, computed in floating point and truncated.
uint32_t Mix(uint32_t from, uint32_t to, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float f = float((from >> shift) & 0xFF) * (1.0f - t) + float((to >> shift) & 0xFF) * t;
    out |= (uint32_t(int32_t(f)) & 0xFF) << shift;
  }
  return out;
}

// Steps a phase; true (and the phase back to 0) when it reaches 1.
bool Advance(float& phase, float rate, float dt) {
  phase += rate * dt;
  if (phase < 1.0f) return false;
  // The overshoot is dropped, so a phase lasts a whole number of frames. At rate 9 and 1/30 s a
  // frame the phase goes 0.3, 0.6, 0.9, 1.2 and ends on the fourth step.
  phase = 0.0f;
  return true;
}

}  // namespace

// A rate is the reciprocal of a duration: the first row gives 1/4.5 + 1/3 + 1/1.5, about 1.22 s in
// all, and the last about 0.21 s.
const float GLOW_PresetRates[3][3] = {{4.5f, 3.0f, 1.5f}, {9.0f, 6.0f, 3.0f}, {12.0f, 24.0f, 12.0f}};

void MOBY_FlashColour(Moby* m, uint32_t colour, uint8_t replace, uint8_t mode) {
  if (m == nullptr) return;
  FlashEntry* entry = nullptr;
  for (int i = 0; i < s_flashCount; ++i)
    if (s_flash[i].moby == m) entry = &s_flash[i];
  // A moby that is not listed would never be made neutral again: a 17th in one frame is ignored.
  if (entry == nullptr && s_flashCount == kFlashMax) return;
  // Both flags are decided anew on every accepted call, so the latest mode of the frame wins. Mode
  // 2 leaves both clear.
  if (mode == 0)
    m->flags |= MOBY_FLAG_FADE;
  else
    m->flags &= ~uint32_t(MOBY_FLAG_FADE);
  if (mode & 1)
    m->flags |= MOBY_FLAG_ADDITIVE;
  else
    m->flags &= ~uint32_t(MOBY_FLAG_ADDITIVE);
  if (entry == nullptr) {
    m->colour = colour;
    // The stored byte settles how later tints of this frame combine: 0 lets them add, 1 makes each
    // overwrite the one before.
    s_flash[s_flashCount++] = FlashEntry{m, uint8_t(replace != 0 || mode != 0)};
  } else if (entry->replace || (replace != 0 && mode == 0)) {
    m->colour = colour;
    // Once set, this lasts until the reset, so even later calls that ask to add will overwrite.
    entry->replace = 1;
  } else {
    m->colour = AddSaturating(m->colour, colour);
  }
}

void MOBY_FlashReset() {
  if (GAME_FrameCounter == s_flashResetFrame) return;
  for (int i = 0; i < s_flashCount; ++i) {
    // The pointer was stored in the last frame and is written through here, so a tinted moby's
    // memory must stay valid until this reset.
    Moby* m = s_flash[i].moby;
    m->flags &= ~uint32_t(MOBY_FLAG_FADE | MOBY_FLAG_ADDITIVE);
    m->colour = kOpaqueBlack;
  }
  s_flashCount = 0;
  s_flashResetFrame = GAME_FrameCounter;
}

// There is no search for an earlier ramp: a moby may hold several, and the tints of its
// white-based ones add up. With the list full the request is dropped silently.
void GLOW_Add(Moby* m, uint32_t colour, const float* rates, uint8_t black) {
  if (s_rampCount >= kRampMax) return;
  s_ramps[s_rampCount++] = GlowRampEntry{m, black, colour, 0.0f, rates, kFadeIn};
}

void GLOW_AddPreset(Moby* m, uint32_t colour, int32_t kind, uint8_t black) {
  if (kind < 0 || kind > 2) return;
  GLOW_Add(m, colour, GLOW_PresetRates[kind], black);
}

int32_t GLOW_HasEntry(const Moby* m) {
  for (int i = 0; i < s_rampCount; ++i)
    if (s_ramps[i].moby == m) return 1;
  return 0;
}

void GLOW_End(const Moby* m) {
  for (int i = 0; i < s_rampCount; ++i)
    if (s_ramps[i].moby == m) {
      // Only marked, not removed, so the entries keep their places. GLOW_HasEntry still answers 1
      // until the prune.
      s_ramps[i].state = kEnded;
      return;
    }
}

void GLOW_CopyEntries(Moby* to, const Moby* from) {
  if (s_rampCount < 1 || s_rampCount >= kRampMax) return;
  const int count = s_rampCount;  // the copies themselves are not copied again
  for (int i = 0; i < count && s_rampCount < kRampMax; ++i)
    if (s_ramps[i].moby == from) {
      s_ramps[s_rampCount] = s_ramps[i];
      s_ramps[s_rampCount++].moby = to;
    }
}

void GLOW_Prune() {
  for (int i = 0; i < s_rampCount;) {
    const GlowRampEntry& e = s_ramps[i];
    // The null test must come before the flag tests, which read through the pointer.
    const bool gone = e.state == kEnded || e.moby == nullptr ||
                      (e.moby->flags & (MOBY_FLAG_DYING | kGoneFlag)) != 0 || (e.moby->flags & MOBY_FLAG_ACTIVE) == 0;
    if (!gone) {
      ++i;
      continue;
    }
    // The last entry takes the place and is examined in the same pass.
    s_ramps[i] = s_ramps[--s_rampCount];
  }
}

void GLOW_Update() {
  const float dt = TIMER_GetFrameSeconds();
  for (int i = 0; i < s_rampCount; ++i) {
    GlowRampEntry& e = s_ramps[i];
    if (e.moby == nullptr) continue;
    const uint32_t neutral = e.black ? kOpaqueBlack : kWhite;
    uint32_t colour = 0;
    switch (e.state) {
      case kFadeIn:
        // The colour is taken before the phase advances, so a new ramp's first frame shows exactly
        // neutral and the full colour first appears in the hold.
        colour = Mix(neutral, e.colour, e.phase);
        if (Advance(e.phase, e.rates[0], dt)) e.state = kHold;
        break;
      case kHold:
        colour = e.colour;
        if (Advance(e.phase, e.rates[1], dt)) e.state = kFadeOut;
        break;
      case kFadeOut:
        colour = Mix(e.colour, neutral, e.phase);
        if (Advance(e.phase, e.rates[2], dt)) e.state = kEnded;
        break;
      // Reached when GLOW_End is called between the prune and this update; a ramp that faded out
      // by itself is pruned first.
      case kEnded:
        colour = neutral;
        break;
      default:
        break;
    }
    MOBY_FlashColour(e.moby, colour, uint8_t(e.black != 0), 0);
  }
}

int32_t GLOW_Count() { return s_rampCount; }

void GLOW_ResetAll() {
  // Only the counts and the frame mark change. No moby is touched, so tints already applied stay
  // on them.
  s_flashCount = 0;
  s_flashResetFrame = ~0u;
  s_rampCount = 0;
}

// ---- The glow on a moby ----


namespace {

constexpr int kGlowSlots = 16;
constexpr uint32_t kGlowKey = 0x50007045u;  // draw layer 10
constexpr uint32_t kGlowTextureSlot = 7;
const uint32_t kHeroExcluded[2] = {0, 1};

MobyGlowEntry s_glows[kGlowSlots];
int32_t s_glowCount = 0;
bool s_glowReady = false;
uint32_t s_glowKey = kGlowKey;

// The length of the first row, which stands for the matrix's whole scale.
float RowLength(const MATRIX4& m) { return std::sqrt(m.m[0] * m.m[0] + m.m[1] * m.m[1] + m.m[2] * m.m[2]); }

}  // namespace

float GLOW_Sin[12], GLOW_Cos[12];

const MobyGlowDesc MobyGlow_HeroDesc = {110, 0.3f, 0.35f, 0x3355FF55u, 3, 3, 0.05f, 0.125f, kHeroExcluded, 2};

void GLOW_SinCosTable() {
  // 0.5235988 is a twelfth of a full turn, so entry 3 is 90 degrees: sine 1, cosine about 0.
  for (int i = 0; i < 12; ++i) MATH_SinCos(&GLOW_Sin[i], &GLOW_Cos[i], float(i) * 0.5235988f);
}

void MobyGlow_Init() {
  s_glowReady = true;
  for (MobyGlowEntry& e : s_glows) e = MobyGlowEntry{};
  s_glowCount = 0;
  const uint32_t texture = uint32_t(TEXSIG_Slot(kGlowTextureSlot)) & 0x7FFu;
  // Bits 16 to 26 of the key hold the texture; the other bits stay as in the constant.
  s_glowKey = (kGlowKey & ~(0x7FFu << 16)) | texture << 16;
}

void MobyGlow_Start(Moby* m, const MobyGlowDesc* desc, const uint8_t* jointMask) {
  if (!s_glowReady) MobyGlow_Init();
  // A moby already glowing takes the new look in its own slot: a second slot would save the
  // glow's callback as the one before it, and the pose would call it without end.
  if (MobyGlowEntry* glowing = MobyGlow_Find(m)) {
    glowing->desc = desc;
    glowing->jointMask = jointMask;
    return;
  }
  if (s_glowCount == kGlowSlots) {
    ERR_SetContext(ERR_WARNING, "MobyGlow_Start", "EFFECTS/MobyGlow", 122, "");
    ERR_Report("Pool for MobyGlow effect exceeded.");
    return;
  }
  if (!m->mixer) return;  // nothing to chain into
  // Stopping leaves holes, so the free slot may lie anywhere; the count test above ensures that
  // there is one.
  for (MobyGlowEntry& e : s_glows) {
    if (e.moby) continue;
    // The mixer's hook is saved before the next line overwrites it. The description and mask are
    // kept as pointers and must outlive the glow.
    e = MobyGlowEntry{m, m->mixer->postPoseHook, desc, jointMask};
    m->mixer->postPoseHook = MobyGlow_DrawHook;
    ++s_glowCount;
    return;
  }
}

MobyGlowEntry* MobyGlow_Find(const Moby* m) {
  // Without the null test, a null moby would match a free slot.
  for (MobyGlowEntry& e : s_glows)
    if (m && e.moby == m) return &e;
  return nullptr;
}

int32_t MobyGlow_Stop(Moby* m) {
  MobyGlowEntry* e = MobyGlow_Find(m);
  if (!e) return 0;
  MOBYFX_RemoveHook(m, MobyGlow_DrawHook);
  // The saved hook returns only while the glow's hook is still the mixer's current one, and it
  // must be read before the entry is cleared.
  if (m->mixer && m->mixer->postPoseHook == MobyGlow_DrawHook) m->mixer->postPoseHook = e->savedHook;
  *e = MobyGlowEntry{};  // a hole the next start fills
  --s_glowCount;
  return 1;
}

ANIM_MobyHook MobyGlow_GetSavedHook(const Moby* m) {
  const MobyGlowEntry* e = MobyGlow_Find(m);
  return e ? e->savedHook : nullptr;
}

// Changes what runs beneath the glow without unhooking it; a moby with no glow has its mixer
// changed directly.
void MobyGlow_SetSavedHook(Moby* m, ANIM_MobyHook hook) {
  if (MobyGlowEntry* e = MobyGlow_Find(m))
    e->savedHook = hook;
  else if (m->mixer)
    m->mixer->postPoseHook = hook;
}

void MobyGlow_DrawHook(Moby* m) {
  const MobyGlowEntry* e = MobyGlow_Find(m);
  if (!e) return;
  if (e->savedHook) e->savedHook(m);
  // Read after the chained hook: had that stopped the glow, the cleared slot would give null here
  // and the drawing would end.
  const MobyGlowDesc* desc = e->desc;
  const uint32_t joints = ANIM_GetJointCount();
  // A skeleton without joints has no bones to cover.
  if (!desc || joints == 0) return;
  DRAW_View* view = DRAW_GetView(0);
  const float dx = view->camera.m[12] - m->matrix.m[12], dy = view->camera.m[13] - m->matrix.m[13],
              dz = view->camera.m[14] - m->matrix.m[14];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // The percentage of sprites to skip, rising with camera distance: 30 up to about 24.7 units, 45
  // at 33, and 90 from 58 on.
  const float t = std::min(std::max((d - 8.0f) * 1.8f, 30.0f), 90.0f);
  // Fewer but larger sprites cover a distant moby: at 33 units the factor is the cube root of 15,
  // about 2.47. Up to t = 31 it stays 1, since the root would otherwise shrink them.
  const float k = t <= 31.0f ? 1.0f : MATH_CubeRoot(t - 30.0f);
  const float q = t * 0.01f;
  const float mobyScale = RowLength(m->matrix);
  for (uint32_t i = 0; i < desc->spritesPerFrame; ++i) {
    if (FX_Rand01() < q) continue;
    // Sprites are dealt to the joints in turn: 110 over 20 joints gives the first ten 6 tries and
    // the rest 5. Tries on masked or excluded joints are lost, not passed on.
    const uint32_t j = i % joints;
    if (e->jointMask && e->jointMask[j] == 0) continue;
    bool excluded = false;
    for (uint32_t x = 0; x < desc->excludedCount; ++x) excluded |= desc->excludedJoints[x] == j;
    if (excluded) continue;
    VEC3 at;
    MOBYFX_RandomBonePoint(m, j, &at);
    const MATRIX4* pose = ANIM_GetPoseJoint(j, false);
    const float s = mobyScale * (pose ? RowLength(*pose) : 1.0f);
    const float size = (desc->minSize + FX_Rand01() * (desc->maxSize - desc->minSize)) * s * k;
    DRAW_Billboard(view, &at, s_glowKey, desc->colour, 0, 0.5f * size, 0.5f * size);
  }
}

int32_t MobyGlow_Count() { return s_glowCount; }
uint32_t MobyGlow_DrawKey() { return s_glowKey; }

void MobyGlow_ModuleReset() {
  s_glowReady = false;
  for (MobyGlowEntry& e : s_glows) e = MobyGlowEntry{};
  s_glowCount = 0;
  s_glowKey = kGlowKey;
}
