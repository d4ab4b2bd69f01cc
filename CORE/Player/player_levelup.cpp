// The hero's level-up effect: a sound, a ring of glowing sparks that gathers in front of the hero,
// flies toward the camera and ends in a full-screen flash, then a shower of rising sparkles that
// follow the hero. It draws nothing itself: it spawns transient particles every step.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/player.h"
#include "EFFECTS/streaks.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"

namespace {

// Runs the effect as a small state machine held in one shared LevelUpState. A start sets phase 1;
// each update then spawns that step's particles and counts down the current phase: 90 steps of
// gathering, 30 of flight, 50 of sparkles, then phase 0, which does nothing. Phases 1 and 2 set
// the counter of the phase after them, so a start may come at any moment. Sparkles and streaks
// later move through the two callbacks at the end, attached when they are spawned.
constexpr float kGatherSteps = 90.0f;
constexpr float kFlySteps = 30.0f;
constexpr float kSparkleSteps = 50.0f;
// Must stay above 1. SparkleStep takes one off the count and ends the whole effect when it reaches
// zero, so a burst of 4 leaves 3 and the gathering or flying phase goes on.
constexpr float kBurstSteps = 4.0f;
constexpr Signature kLevelUpSound = 0xC81E4D83u;

// The ring's particle description.
struct RingDesc {
  float outwardSpeed, spread, secondSpread;
  float glowSize, coreSize, tailSize;
  int32_t glowLife, coreLife, tailLife;
  uint32_t glowColour, coreColour, tailColour;
  float spriteValue;
  int32_t firstStreakValue, secondStreakValue;
  float widthMax, widthMin;
  float tailOffset;
  float lifeMin, lifeMax;
  float streakFactor;
  uint32_t firstStreakColour, secondStreakColour;
  uint32_t firstStreakStep, secondStreakStep;
};
static_assert(sizeof(RingDesc) == 25 * 4);

// Values follow the field order, in which the maximum width comes before the minimum (0.2, 0.15).
// The streak steps are cut to int16_t at use: 0xFFFFFFEE becomes -18.
const RingDesc levelUpRing = {2.0f,       5.0f,       4.5f,       0.6f,       0.3f,  0.2f,  33,    33,   33,
                              0x40FF8040, 0xFFFF4020, 0xFFFFFFFF, 4.0f,       47,    2,     0.2f,  0.15f, -0.05f,
                              20.0f,      90.0f,      8.0f,       0x60FF8040, 0xFFFFC0A0, 0xFFFFFFEE, 0xFFFFFFEE};

LevelUpState levelUp{};

float Random01() { return float(std::rand()) / float(RAND_MAX); }
float RandomIn(float lo, float hi) { return lo + (hi - lo) * Random01(); }
VEC3 Jitter(const VEC3& c, float r) { return VEC3{c.x + RandomIn(-r, r), c.y + RandomIn(-r, r), c.z + RandomIn(-r, r)}; }

uint8_t Alpha(uint32_t colour) { return uint8_t(colour >> 24); }
uint32_t WithAlpha(uint32_t colour, float scale) {
  // The clamp keeps the product within 0 to 255, so a negative value is never converted to
  // unsigned and the byte fits the shift. The fraction is dropped: 0xFF at 0.5 gives 127.
  float a = float(Alpha(colour)) * std::fmin(std::fmax(scale, 0.0f), 1.0f);
  return (colour & 0x00FFFFFFu) | (uint32_t(a) << 24);
}

// One sprite of the ring, without velocity.
void RingSprite(int32_t kind, const VEC3& at, uint32_t colour, int32_t blend, int32_t life, float size, float grow) {
  FX_SpawnParticle(kind, &at, nullptr, colour, blend, life, 1, 0, 0, size, 0.0f, levelUpRing.spriteValue, 1.0f, grow,
                   -0.1f, 1.0f, 0.0f);
}

VEC3 HeroPosition(const Player* p) { return VEC3{p->matrix.row[3].x, p->matrix.row[3].y, p->matrix.row[3].z}; }

void SparkleStep(const Player* p) {
  VEC3 h = HeroPosition(p);
  VEC3 at{h.x + RandomIn(-0.3f, 0.3f), h.y, h.z + RandomIn(-0.3f, 0.3f)};
  VEC3 velocity{0.0f, 0.03f, 0.0f};
  float life = std::floor(RandomIn(20.0f, 90.0f));
  FX_QuadPrimitive* a = FX_SpawnBallisticSprite(1, &at, &velocity, 0xFFFF4020u, 3, 2, 1, 0, 0.05f, 0, life,
                                                life - 10.0f, 0.1f, 0, 1, 0, 0);
  FX_QuadPrimitive* b = FX_SpawnBallisticSprite(0, &at, &velocity, 0xFFFFFFFFu, 1, 39, 1, 0, 0.025f, 0, life,
                                                life - 10.0f, -0.05f, 0, 1, 0, 0);
  // Both sprites keep their offset from the hero, not a world position, so the follow callback can
  // place them beside wherever the hero stands later. A null sprite is passed over.
  for (FX_QuadPrimitive* s : {a, b})
    if (s) FX_SetUpdate(s, LEVELUP_ParticleFollow, at.x - h.x, at.z - h.z);
  levelUp.sparkles -= 1.0f;
  if (levelUp.sparkles <= 0.0f) {
    levelUp.sparkles = 0.0f;
    levelUp.phase = 0;
  }
}

}  // namespace

const LevelUpState& LEVELUP_GetState() { return levelUp; }

void LEVELUP_Init(Player*) {
  levelUp.phase = 0;
  if (!levelUp.sound) levelUp.sound = LOADER_FixupSound(kLevelUpSound);
}

void LEVELUP_SetSound(GDE_Sound* sound) { levelUp.sound = sound; }

void LEVELUP_Start(Player* p) {
  levelUp.phase = 1;
  levelUp.timer = kGatherSteps;
  // Makes the first ring step after a start carry the second streak, whichever way the last run
  // left the toggle.
  levelUp.altStreak = 1;
  if (levelUp.sound) {
    VEC3 at = HeroPosition(p);
    SND_PlayAt(levelUp.sound, &at, nullptr, 0.0f);
    ++levelUp.soundStarts;
  }
}

void LEVELUP_EmitRing(const VEC3& centre, const VEC3& forward, float alpha) {
  const RingDesc& r = levelUpRing;
  VEC3 b = Jitter(centre, 0.1f);
  VEC3 v = Jitter(V3Scale(forward, -r.outwardSpeed), r.spread);
  VEC3 q = Jitter(centre, 0.03f);
  levelUp.lastAlpha = alpha;
  // These tests look at the description's own alpha, not the scaled one, so at alpha 0 the sprites
  // still spawn, fully transparent.
  if (Alpha(r.glowColour))
    RingSprite(1, q, WithAlpha(r.glowColour, alpha), 3, r.glowLife, r.glowSize, 0.3f);
  if (Alpha(r.coreColour))
    RingSprite(0, q, WithAlpha(r.coreColour, alpha), 1, r.coreLife, r.coreSize, -0.2f);
  q = V3Add(q, V3Scale(forward, -r.tailOffset));
  if (Alpha(r.tailColour))
    RingSprite(0, q, WithAlpha(r.tailColour, alpha), 1, r.tailLife, r.tailSize, -0.1f);
  if (Alpha(r.firstStreakColour)) {
    VEC3 end = V3Add(b, v);
    float life = std::floor(RandomIn(r.lifeMin, r.lifeMax));
    if (FX_BeamPrimitive* s = FX_SpawnStreak(2, &centre, &end, nullptr, WithAlpha(r.firstStreakColour, alpha),
                                        r.firstStreakColour, 1, 1, RandomIn(r.widthMin, r.widthMax), life, 1,
                                        r.firstStreakValue, 0, 0))
      FX_SetStreakFade(s, LEVELUP_ParticleFade, life * r.streakFactor, int16_t(r.firstStreakStep));
  }
  if (levelUp.altStreak && Alpha(r.secondStreakColour)) {
    VEC3 end = V3Add(centre, Jitter(V3Scale(forward, -0.8f * r.outwardSpeed), r.secondSpread));
    float life = std::floor(RandomIn(r.lifeMin, r.lifeMax));
    if (FX_BeamPrimitive* s = FX_SpawnStreak(2, &centre, &end, nullptr, WithAlpha(r.secondStreakColour, alpha),
                                        r.secondStreakColour, 1, 1, 2.0f * RandomIn(r.widthMin, r.widthMax), life,
                                        1, r.secondStreakValue, 0, 0))
      FX_SetStreakFade(s, LEVELUP_ParticleFade, life * r.streakFactor, int16_t(r.secondStreakStep));
  }
  levelUp.altStreak ^= 1;
}

void LEVELUP_Update(Player* p) {
  VEC3 h = HeroPosition(p);
  h.y += 0.75f;
  VEC3 forward{p->matrix.row[2].x, p->matrix.row[2].y, p->matrix.row[2].z};
  switch (levelUp.phase) {
    case 1:
      // Uses the timer before it is lowered: the first step gives 1 - 90/90 = 0 and the last 1 -
      // 1/90, about 0.99.
      LEVELUP_EmitRing(h, forward, 1.0f - levelUp.timer / kGatherSteps);
      levelUp.timer -= 1.0f;
      if (levelUp.timer <= 0.0f) {
        levelUp.timer = 0.0f;
        levelUp.flyTimer = kFlySteps;
        levelUp.phase = 2;
      }
      if (levelUp.timer < 40.0f && std::rand() % 3 == 0) {
        levelUp.sparkles = kBurstSteps;
        SparkleStep(p);
      }
      break;
    case 2: {
      VEC3 target = h;
      if (const MATRIX4* cam = CAM_GetViewCamera()) {
        VEC3 c{cam->row[3].x, cam->row[3].y, cam->row[3].z};
        VEC3 toHero = V3Sub(h, c);
        float l2 = V3LenSq(toHero);
        // Aims for the point two units from the camera on the line to the hero. If the camera sits
        // almost on the hero, the length is too small to divide by and the ring stays at the hero.
        if (l2 >= 0x1p-22f) target = V3Add(c, V3Scale(toHero, 2.0f / std::sqrt(l2)));
      }
      VEC3 centre = V3Add(h, V3Scale(V3Sub(target, h), 1.0f - levelUp.flyTimer / kFlySteps));
      LEVELUP_EmitRing(centre, forward, 1.0f);
      levelUp.flyTimer -= 1.0f;
      if (levelUp.flyTimer <= 0.0f) {
        FX_SpawnGlowParticle(0, nullptr, 0xFFFFFFFFu, 0, 7, nullptr, 5.0f, 0.0f, 0.75f);
        levelUp.flyTimer = 0.0f;
        levelUp.sparkles = kSparkleSteps;
        levelUp.phase = 3;
        // Leaves before the random burst below, which would overwrite the 50 just stored with 4
        // and cut the last shower to three steps.
        break;
      }
      if (std::rand() % 2 == 0) {
        levelUp.sparkles = kBurstSteps;
        SparkleStep(p);
      }
      break;
    }
    case 3: SparkleStep(p); break;
    default: break;
  }
}

void LEVELUP_ParticleFollow(FX_QuadPrimitive* particle, float offsetX, float offsetZ) {
  if (!particle) return;
  // Reads the global hero object, since the callback receives only the particle and two offsets.
  // Just x and z are set from it; the height is left to the ballistic update.
  const VEC4& h = heroObject.matrix.row[3];
  FX_SetParticleXZ(particle, h.x + offsetX, h.z + offsetZ);
  FX_UpdateBallisticSprite(particle, nullptr);
}

void LEVELUP_ParticleFade(FX_BeamPrimitive* streak, int16_t step) {
  if (!streak) return;
  FX_StepStreakByte(streak, step);
  FX_UpdateStreak(streak, nullptr);
}
