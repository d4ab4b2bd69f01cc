/*
 * Runs three separate effects from file-level state: a tint with joint sprites and decoys, spawner
 * arcs between joints, and a charge that is spent as glows. Fades and timers count update calls,
 * not seconds. Joint work reads the current skeleton, so the pose of the moby concerned has to be
 * current when its update runs. Both arc sets share one descriptor table, whose class id
 * HeroLinks_Init fills in before a start. The charge advances when a GLOW entry has gone and a new
 * one can be added.
 */
#include "EFFECTS/HeroGlow.h"

#include <algorithm>
#include <cstdlib>

#include "CORE/Player/player.h"
#include "CORE/gamestate_block.h"
#include "EFFECTS/MobyGlow.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/Wrench/Wrench.h"
#include "SHARED/matrix.h"

namespace {

constexpr uint32_t kTextureMask = 0x7FFu << 16;
// Clears the 11-bit texture field (bits 16 to 26) before inserting the level's index, leaving the
// rest of the key alone. The index is not masked, so it must fit in 11 bits.
uint32_t WithSlot(uint32_t key, int32_t slot) { return (key & ~kTextureMask) | FX_LevelTexture(slot) << 16; }

// ---- Glitter ----
constexpr uint32_t kGlitterKey = 0x50007145u;
constexpr int32_t kGlitterSlot = 201;
constexpr float kSpriteSize = 0.3f;
constexpr float kFadeStep = 0.1f;
constexpr float kDecoyPeriod = 30.0f;
constexpr float kDecoyLife = 25.0f;
constexpr uint8_t kGlitterJoints[59] = {2,   3,   4,   5,   6,   41,  42,  43,  44,  45,  46, 53, 55, 56, 60,
                                        61,  62,  73,  75,  76,  80,  81,  82,  92,  93,  94, 95, 96, 97, 99,
                                        100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 7, 8, 9,
                                        10,  16,  17,  18,  19,  20,  25,  26,  27,  28,  29,  30, 31, 32};
constexpr VEC3 kSparkPoints[6] = {{0.319f, -0.308f, -0.043f}, {0.428f, -0.365f, -0.043f},
                                  {0.567f, -0.305f, -0.043f}, {0.302f, 0.04f, -0.043f},
                                  {0.433f, 0.069f, -0.043f},  {0.568f, -0.002f, -0.043f}};
HeroGlowState s_glitter{};

// ---- Arcs ----
constexpr uint32_t kArcKey = 0x58004441u;
constexpr int32_t kArcSlot = 13;
// The fifth value, 0 here, is the class id that HeroLinks_Init overwrites. Link i of a set uses
// entry i, so the hero's three links use all entries and the wrench's two the first two.
SpawnerDesc s_arcDesc[3] = {
    {6, 0.1f, 0.2f, 0.5f, 0, 0.1f, 0.2f, 0.2f, 1, 1, 0xFFFFCC20u, 0.05f, 0.2f, 0.05f, 0.05f, 0.5f, 0.75f},
    {5, 0.1f, 0.2f, 0.6f, 0, 0.2f, 0.3f, 0.1f, 1, 1, 0xFFFF8820u, 0.05f, 0.2f, 0.03f, 0.03f, 0.5f, 0.75f},
    {6, 0.15f, 0.5f, 0.5f, 0, 0.1f, 0.2f, 0.2f, 1, 1, 0xFFFFFF00u, 0.05f, 0.2f, 0.05f, 0.05f, 0.5f, 0.75f},
};
constexpr uint32_t kHeroArcJoints[12] = {10, 62, 56, 53, 92, 2, 99, 73, 76, 82, 97, 104};
constexpr uint32_t kWrenchArcJoints[3] = {1, 8, 12};
HeroLink s_heroLinks[3], s_wrenchLinks[2];
Moby* s_heroMoby = nullptr;
Moby* s_wrenchMoby = nullptr;
uint8_t s_heroRunning = 0, s_wrenchRunning = 0;

// ---- Charge ----
constexpr uint32_t kChargeColour = 0xFF4040FFu;
float s_chargeTotal = 0.0f;
uint8_t s_chargeFull = 0, s_wrenchGlowCopied = 0;

// A joint the current skeleton has: the pose palette holds more entries than a skin has joints,
// and the entries past its last joint belong to whichever model was posed before.
bool HasJoint(uint32_t joint) { return joint < ANIM_GetJointCount(); }

// Scales the four bytes separately, alpha included, and truncates: 0xFF at 0.5 gives 127. l must
// stay within 0 to 1, or a byte would spill into its neighbour.
uint32_t Scaled(uint32_t colour, float l) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8)
    out |= uint32_t(float((colour >> shift) & 0xFFu) * l) << shift;
  return out;
}

Moby* HeldWrench(const Player* p) {
  Moby* w = p->heldWeapon;
  return w && w->type && w->type->name == WRENCH_SIG ? w : nullptr;
}

void StopSet(HeroLink* links, int32_t n) {
  for (int32_t i = 0; i < n; ++i) SPAWNER_Reset(&links[i].node);
}

void StartSet(HeroLink* links, int32_t n, Moby* moby, const uint32_t* joints, int32_t count) {
  for (int32_t i = 0; i < n; ++i) {
    SPAWNER_Reset(&links[i].node);
    HeroLinks_StartLink(&links[i], &s_arcDesc[i], moby, joints, count);
  }
}

// Keeps n arcs going: an empty link is tried again on each call, and a finished one restarts in
// the same call with freshly drawn joints.
void UpdateSet(HeroLink* links, int32_t n, Moby* moby, const uint32_t* joints, int32_t count) {
  for (int32_t i = 0; i < n; ++i) {
    HeroLink& l = links[i];
    if (!l.node.desc) {
      // No arc could start (too few joints in the skin): try again once the skin has them.
      HeroLinks_StartLink(&l, &s_arcDesc[i], moby, joints, count);
      continue;
    }
    // The ends move first, so the spawner steps with the joints' present positions.
    HeroLinks_TrackEnds(&l, moby);
    SPAWNER_Update(&l.node);
    if (l.node.state == SPAWNER_FINISHED) {
      SPAWNER_Reset(&l.node);
      HeroLinks_StartLink(&l, &s_arcDesc[i], moby, joints, count);
    }
  }
}

}  // namespace

uint32_t HeroGlow_Key = kGlitterKey;

// ---- Glitter and decoys ---------------------------------------------------------------------------

void HeroGlow_Init() {
  HeroGlow_Key = WithSlot(kGlitterKey, kGlitterSlot);
  s_glitter.decoyTimer = 0.0f;
  s_glitter.decoyStarted = 0;
  s_glitter.mode = 0;
}

void HeroGlow_Enable(int32_t on) { s_glitter.mode = on ? 1 : 0; }

const HeroGlowState* HeroGlow_GetState() { return &s_glitter; }

// The mode is derived from the hero's speed on each call, so a value set through HeroGlow_Enable
// lasts only until the next update.
void HeroGlow_Update() {
  Player* p = &heroObject;
  HeroGlow_Enable(std::fabs(p->speed.value) > 1e-5f);
  Moby* d = s_glitter.decoy;
  // Runs before a new decoy replaces the remembered one, so a decoy's first burst comes one update
  // after its spawn.
  if (d && (d->flags & MOBY_FLAG_ACTIVE) && !(d->flags & 0xEu)) ChameleonDecoy_Burst(d);
  if (s_glitter.mode == 1) {
    s_glitter.strength = std::max(0.0f, s_glitter.strength - kFadeStep);
    s_glitter.decoyTimer -= 1.0f;
    // The first moving update spawns at once and sets 30; thirty more moving updates bring the
    // timer to 0, so the next decoy comes on the 31st. The countdown pauses while the hero stands
    // still.
    if (s_glitter.decoyTimer <= 0.0f || !s_glitter.decoyStarted) {
      s_glitter.decoyTimer = kDecoyPeriod;
      s_glitter.decoyStarted = 1;
      s_glitter.decoy = ChameleonDecoy_Spawn(p, kDecoyLife);
    }
    HeroGlow_Apply(p);
    return;
  }
  s_glitter.strength = std::min(1.0f, s_glitter.strength + kFadeStep);
  // The exact comparison works because std::min clamps to 1. From 0, the glitter is applied at 0.1
  // to 0.9, nine updates, and then stops.
  if (s_glitter.strength != 1.0f) HeroGlow_Apply(p);
}

void HeroGlow_Apply(Player* player) {
  const float s = s_glitter.strength;
  // The fade has two halves: the tint reaches white at s = 0.5, and only then do the sparkles dim.
  // At s = 0.25, k is 0.5 and the tint is red 204, green 187, blue 127, alpha 138; at s = 0.75 the
  // tint is white and l is 0.5.
  const float k = std::min(1.0f, 2.0f * s);
  const uint32_t red = uint32_t(int32_t(153.0f * (1.0f - k) + 255.0f * k));
  const uint32_t green = uint32_t(int32_t(119.0f * (1.0f - k) + 255.0f * k));
  const uint32_t blue = uint32_t(int32_t(255.0f * k));
  const uint32_t alpha = uint32_t(int32_t(21.0f * (1.0f - k) + 255.0f * k));
  const uint32_t tint = red | green << 8 | blue << 16 | alpha << 24;
  if (player->heroMoby) MOBY_FlashColour(player->heroMoby, tint, 0, 0);
  for (Moby* armor : player->armor)
    if (armor) MOBY_FlashColour(armor, tint, 0, 0);
  Moby* hero = player->heroMoby;
  if (!hero) return;
  const float l = s <= 0.5f ? 1.0f : 1.0f - (s - 0.5f) * 2.0f;
  DRAW_View* view = DRAW_GetView(0);
  for (uint8_t joint : kGlitterJoints) {
    // Drawn before the joint test, so a call takes 59 random numbers whatever the skin's joint
    // count.
    const uint32_t colour = Scaled(0xFF000000u + (uint32_t(std::rand()) & 0xFFFFFFu), l);
    if (!HasJoint(joint)) continue;
    VEC3 at{hero->matrix.m[12], hero->matrix.m[13], hero->matrix.m[14]};
    MOBY_GetJointWorldPos(hero, &at, joint);
    if (view) DRAW_Billboard(view, &at, HeroGlow_Key, colour, 0, kSpriteSize, kSpriteSize);
  }
}

void HeroSparks_Emit(Moby* wrench) {
  if (!wrench) return;
  DRAW_View* view = DRAW_GetView(0);
  for (const VEC3& point : kSparkPoints) {
    VEC3 at;
    MTX_TransformPoint(&at, &wrench->matrix, &point);
    // The remainder stays below 0x333333, which holds bits 16 to 23 to at most 0x33 while alpha
    // stays 0xFF.
    const uint32_t colour = 0xFF000000u + uint32_t(std::rand()) % 3355443u;
    if (view) DRAW_Billboard(view, &at, HeroGlow_Key, colour, 0, kSpriteSize, kSpriteSize);
  }
}

// ---- Joint arcs -----------------------------------------------------------------------------------

void HeroLinks_Init() {
  // One class serves both sets, so its id goes into all three descriptors. Arcs started earlier
  // would carry the id 0.
  const int32_t id = SPAWNER_Begin(WithSlot(kArcKey, kArcSlot));
  for (SpawnerDesc& d : s_arcDesc) d.classId = uint32_t(id);
  s_heroRunning = s_wrenchRunning = 0;
}

// Filters the candidates to at most 16 distinct joints of the current skeleton, then draws two.
// With 13 joints, {1, 8, 200} leaves 1 and 8, while {5, 5, 5} leaves one and no arc starts.
void HeroLinks_StartLink(HeroLink* link, const SpawnerDesc* desc, Moby* moby, const uint32_t* joints, int32_t n) {
  if (!link || !moby) return;
  uint32_t usable[16];
  int32_t count = 0;
  for (int32_t i = 0; i < n && count < 16; ++i)
    if (HasJoint(joints[i]) && std::find(usable, usable + count, joints[i]) == usable + count)
      usable[count++] = joints[i];
  // An arc needs two different ends: drawing the second end again until it differs would never
  // end with a single distinct candidate.
  if (count < 2) return;
  link->jointA = usable[uint32_t(std::rand()) % uint32_t(count)];
  do link->jointB = usable[uint32_t(std::rand()) % uint32_t(count)];
  while (link->jointB == link->jointA);
  HeroLinks_TrackEnds(link, moby);
  link->up = VEC3{moby->matrix.m[8], moby->matrix.m[9], moby->matrix.m[10]};
  // With a RAND_MAX of 0x7FFFFFFF this flips the moby's axis 2 about half the time, so arcs go to
  // either side.
  if (std::rand() < 0x40000000) link->up = V3Scale(link->up, -1.0f);
  // The spawner gets the addresses of the link's own vectors; the sets live in static arrays, so
  // these stay valid for as long as an arc runs.
  SPAWNER_Init(&link->node, desc, &link->endA, &link->endB, &link->up);
}

void HeroLinks_TrackEnds(HeroLink* link, Moby* moby) {
  // If either joint is absent from the current skin, both ends keep their last positions.
  if (!HasJoint(link->jointA) || !HasJoint(link->jointB)) return;
  MOBY_GetJointWorldPos(moby, &link->endA, int32_t(link->jointA));
  MOBY_GetJointWorldPos(moby, &link->endB, int32_t(link->jointB));
}

void HeroLinks_Start(Moby* hero) {
  s_heroMoby = hero;
  StartSet(s_heroLinks, 3, hero, kHeroArcJoints, 12);
  // Set even when no arc could start, so that UpdateSet goes on retrying.
  s_heroRunning = 1;
}

void WrenchLinks_Start(Moby* wrench) {
  s_wrenchMoby = wrench;
  StartSet(s_wrenchLinks, 2, wrench, kWrenchArcJoints, 3);
  s_wrenchRunning = 1;
}

void HeroLinks_Update() {
  if (s_heroRunning && s_heroMoby) UpdateSet(s_heroLinks, 3, s_heroMoby, kHeroArcJoints, 12);
}

void WrenchLinks_Update() {
  if (s_wrenchRunning && s_wrenchMoby) UpdateSet(s_wrenchLinks, 2, s_wrenchMoby, kWrenchArcJoints, 3);
}

int32_t HeroLinks_IsActive() { return s_heroRunning ? 1 : 0; }
int32_t WrenchLinks_IsActive() { return s_wrenchRunning ? 1 : 0; }

void HeroLinks_Stop() {
  if (s_heroRunning) {
    StopSet(s_heroLinks, 3);
    s_heroRunning = 0;
  }
  // Runs whether or not the hero's arcs were active, so this stops both sets; WrenchLinks_Stop
  // leaves the hero's alone.
  WrenchLinks_Stop();
}

int32_t WrenchLinks_Stop() {
  if (!s_wrenchRunning) return 0;
  StopSet(s_wrenchLinks, 2);
  s_wrenchRunning = 0;
  return 1;
}

HeroLink* HeroLinks_Get(int32_t set, int32_t index) {
  if (set == 0 && index >= 0 && index < 3) return &s_heroLinks[index];
  if (set == 1 && index >= 0 && index < 2) return &s_wrenchLinks[index];
  return nullptr;
}

// ---- Charge glow ----------------------------------------------------------------------------------

void ChargeFx_Add(float amount) {
  // Once full, the total only drains, until ChargeFx_Update empties it or a reset clears it.
  if (s_chargeFull) return;
  s_chargeTotal += amount;
  // Strictly above: a total of exactly 15 is not full yet, 16 is.
  if (s_chargeTotal > float(CHARGEFX_MAX)) s_chargeFull = 1;
}

int32_t ChargeFx_IsFull() { return s_chargeFull ? 1 : 0; }
float ChargeFx_Total() { return s_chargeTotal; }

void ChargeFx_Reset() {
  s_chargeFull = 0;
  s_chargeTotal = 0.0f;
  s_wrenchGlowCopied = 0;
  const Player* p = &heroObject;
  for (Moby* armor : p->armor)
    if (armor && GLOW_HasEntry(armor)) GLOW_End(armor);
  Moby* wrench = HeldWrench(p);
  if (wrench && GLOW_HasEntry(wrench)) GLOW_End(wrench);
}

// Picks the glow kind from what is left, with limits at 10.0005 and 4.9995, and pays one unit for
// each round of glows. From 16, totals 16 to 11 give kind 0, 10 to 5 kind 1 and 4 to 1 kind 2; at
// 0 the charge ends and can be filled again.
void ChargeFx_Update() {
  if (!s_chargeFull) return;
  int32_t kind;
  if (s_chargeTotal > float(CHARGEFX_MAX) * 0.6667f) {
    kind = 0;
  } else if (s_chargeTotal > float(CHARGEFX_MAX) * 0.3333f) {
    kind = 1;
  } else if (s_chargeTotal <= 0.0f) {
    s_chargeTotal = 0.0f;
    s_chargeFull = 0;
    s_wrenchGlowCopied = 0;
    return;
  } else {
    kind = 2;
  }
  Player* p = &heroObject;
  bool added = false;
  const GameStateBlock* b = GS_GetBlock();
  if (b && b->heroSkin != 0) {
    // A moby that still has an entry is skipped, so a running glow is not restarted and costs
    // nothing.
    if (p->heroMoby && !GLOW_HasEntry(p->heroMoby)) {
      GLOW_AddPreset(p->heroMoby, kChargeColour, kind, 0);
      added = true;
    }
  } else {
    for (Moby* armor : p->armor)
      if (armor && !GLOW_HasEntry(armor)) {
        GLOW_AddPreset(armor, kChargeColour, kind, 0);
        added = true;
      }
  }
  Moby* wrench = HeldWrench(p);
  if (!wrench) {
    s_wrenchGlowCopied = 0;
  } else if (s_wrenchGlowCopied) {
    if (!GLOW_HasEntry(wrench)) GLOW_AddPreset(wrench, kChargeColour, kind, 0);
  } else {
    // A newly held wrench takes over the first armor piece's entries instead of starting its own,
    // which keeps the two in step. This follows the armor loop, so a glow added there can be
    // copied. Later updates give it a preset whenever its entry has gone; putting the wrench away
    // clears the flag and allows another copy.
    if (p->armor[0]) GLOW_CopyEntries(wrench, p->armor[0]);
    s_wrenchGlowCopied = 1;
  }
  // One unit however many armor pieces began to glow; a glow added to the wrench alone costs none.
  if (added) s_chargeTotal -= 1.0f;
}
