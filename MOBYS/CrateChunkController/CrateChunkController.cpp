/*
 * Throws the chunks of breaking crates as pieces of one debris class and plays a knock when they
 * land hard. The type load finds the sound and fills the piece table from the forms of the chunk
 * type in the level, and only then marks the module ready; until that, spawning does nothing. Each
 * spawn picks a set by crate kind and launches its pieces in turn into the four quadrants around
 * the crate. The bounce callback and the frame hook share one cooldown, which keeps a shower of
 * chunks from knocking all at once. The level reset drops the pieces and the sound but keeps the
 * quadrant counter.
 */
#include "MOBYS/CrateChunkController/CrateChunkController.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "EFFECTS/fx_classes.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr char kPath[] = "MOBYS/CrateChunkController/CrateChunkController";
constexpr Signature kChunkSignature = 0x03EB6DAEu;  // "CrateChunk": the sound and the type
// Launch speeds along the crate's own axes, before its matrix turns them into the world. The side
// range is applied to x and z separately and gets its sign from kSigns.
constexpr float kMinUp = 0.06666667f, kMaxUp = 0.1666667f;
constexpr float kMinSide = 0.01666667f, kMaxSide = 0.05666667f;
// Compared with the vertical velocity, so only a fast fall knocks: -0.2 is heard, -0.1 is not.
constexpr float kKnockSpeed = -0.1333333f;
constexpr int32_t kKnockCooldown = 2;
constexpr float kPieceScale = 0.15f;

// The position in this table is the piece number that kSets refers to, so reordering it changes
// which chunks a crate throws.
constexpr Signature kPieceForms[CRATE_CHUNK_PIECES] = {
    0x6C522DB8u, 0xD82A9CA1u, 0xC30DB9FFu, 0x5A04E845u, 0x2D03D8D3u, 0x20384A87u, 0xB9311B3Du,
    0xCE362BABu, 0x62214600u, 0xFB2817BAu, 0x8C2F272Cu, 0x983F90F0u, 0x0136C14Au, 0x7631F1DCu,
    0xACE6D331u, 0x35EF828Bu, 0x42E8B21Du, 0x32FEE19Cu, 0xABF7B026u, 0xDCF080B0u};

// Only the first count entries are used. The zeros after them are filler and do not mean piece 0.
struct ChunkSet {
  uint8_t count;
  uint8_t pieces[4];
};
// Indexed by crate kind, 0 to 6; CrateChunkController_Spawn checks that range. Kind 0 throws piece
// 1 once and piece 0 three times.
constexpr ChunkSet kSets[7] = {{4, {1, 0, 0, 0}},  {3, {3, 2, 4, 0}},  {3, {5, 6, 7, 0}},  {3, {9, 8, 10, 0}},
                               {3, {12, 13, 11, 0}}, {3, {15, 14, 16, 0}}, {3, {18, 17, 19, 0}}};
// Any four chunks in a row get four different sign pairs, so they spread to all sides of the
// crate.
constexpr float kSigns[4][2] = {{1, 1}, {-1, -1}, {-1, 1}, {1, -1}};

LW_DebrisParams MakeParams() {
  // Clears every field that is not set below. The array is 124 bytes, and the parameter struct
  // must not grow beyond that, or the copy would read past its end.
  const uint32_t words[31] = {};
  LW_DebrisParams p;
  std::memcpy(&p, words, sizeof p);
  p.lifetime = 52.5f, p.fadeTime = 22.5f, p.minSpeed = 0.3333333f, p.maxSpeed = 0.5f, p.launchCone = 0.87f;
  p.minSpin = 0.05235988f, p.maxSpin = 0.4188791f, p.sinkDelay = 60.0f, p.sinkAcceleration = -0.0002222223f;
  p.unused36 = 10.0f;
  LWPHYS_Params& f = p.physics;
  f.gravity = -0.02222222f, f.restSpinDamping = 0.6f, f.friction = 0.8f, f.restitution = 0.7f;
  f.spinCoupling = 0.5f, f.spinDamping = 0.6f, f.restSpeed = 0.006666667f, f.steepBounce = 0.99f;
  f.flatGround = 0.95f, f.contactTimeLimit = 4.5f, f.flatContacts = 2, f.startFreeTime = 3.0f;
  f.bounceFreeTime = 0.0f, f.contactMargin = 0.051f, f.lookAhead = 10.0f, f.fallDepth = 30.0f;
  f.mask = 0xB69, f.value = 0x200;
  return p;
}

// The debris class is given the addresses of params and pieces, which stay valid because the
// module is static. The cooldown also serves as a mute: OnBounce plays only at 0, and
// CRATE_CHUNK_NO_SOUND is not 0.
struct Module {
  LW_DebrisClass cls;
  LW_DebrisDesc pieces[CRATE_CHUNK_PIECES];
  LW_DebrisParams params;
  bool ready = false;
  GDE_Sound* sound = nullptr;
  int32_t cooldown = CRATE_CHUNK_NO_SOUND;
};
Module s;
uint32_t s_Counter = 0;  // never reset: the quadrants go on from level to level
const LW_DebrisContact kContact{CrateChunkController_OnBounce};

// Clearing ready together with the pieces keeps Spawn from using an emptied table before
// InitPieces has run again.
void ClearPieces() {
  std::memset(static_cast<void*>(s.pieces), 0, sizeof s.pieces);
  s.ready = false;
}

}  // namespace

const MobyClass CrateChunkController_Class = {
    "CrateChunkController", [](Moby*) { return 1; }, [](Moby*) {}, nullptr, nullptr, nullptr, 0, 0, nullptr,
    nullptr, nullptr, nullptr, CrateChunkController_TypeLoad, nullptr, nullptr, 0x380, nullptr, nullptr,
    CrateChunkController_Frame, nullptr, nullptr, nullptr, nullptr, nullptr};

const MobyClass CrateChunk_Class = {"CrateChunk", [](Moby*) { return 1; }, [](Moby*) {}, nullptr, nullptr, nullptr,
                                    0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0x380,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void CrateChunkController_LevelReset() {
  ClearPieces();
  s.sound = nullptr;
  s.cooldown = CRATE_CHUNK_NO_SOUND;
}

void CrateChunkController_TypeLoad(MobyType*) {
  CrateChunkController_SoundInit();
  CrateChunkController_InitPieces();
}

// A missing sound is only a warning: the chunks still fly, but silently, because the cooldown is
// left at a value that OnBounce refuses and Frame does not count down.
void CrateChunkController_SoundInit() {
  s.sound = GLOBALWAD_FindGlobalSound(kChunkSignature);
  if (s.sound) {
    s.cooldown = 0;
    return;
  }
  ERR_SetContext(ERR_WARNING, "CrateChunkController_SoundInit", kPath, __LINE__, "");
  ERR_Report("CratChunk sound isn't loaded in global sound conf.");
  s.cooldown = CRATE_CHUNK_NO_SOUND;
}

void CrateChunkController_InitPieces() {
  ClearPieces();
  const uint32_t colour[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 1u, 0, 0, 0};
  const VEC3 zero{0, 0, 0};
  // The chunk type is found in the level being loaded, by the signature of its name.
  MobyType* chunk = nullptr;
  if (BOG_Info && BOG_Info->mobyTypes)
    for (uint32_t i = 0; i < BOG_Info->mobyTypeCount && !chunk; ++i)
      if (BOG_Info->mobyTypes[i].name == kChunkSignature) chunk = &BOG_Info->mobyTypes[i];
  // Forms are matched by signature, so the level may list them in any order or leave some out. A
  // piece without a matching form, or whose form has no model, stays zeroed, and the class is
  // still set up.
  for (uint32_t f = 0; chunk && chunk->forms && f < chunk->formCount; ++f) {
    const MobyForm& form = chunk->forms[f];
    for (uint32_t j = 0; j < CRATE_CHUNK_PIECES; ++j)
      if (form.name == kPieceForms[j] && form.model)
        LW_DebrisInitModel(&s.pieces[j], colour, form.model, -1, &zero, &zero, kPieceScale);
  }
  // The parameters are filled and prepared before the class is initialised with them, and ready is
  // set last.
  s.params = MakeParams();
  LW_DebrisPrepareParams(&s.params);
  LW_DebrisInitClass(&s.cls, &s.params, s.pieces, CRATE_CHUNK_PIECES, &kContact);
  s.ready = true;
}

void CrateChunkController_Frame(MobyType*) {
  if (s.sound) s.cooldown = std::max(0, s.cooldown - 1);
}

// One cooldown serves all chunks: after a knock it goes 2, 1, 0 over two Frame calls, and any
// bounce in between is silent.
void CrateChunkController_OnBounce(LW_DebrisClass*, const VEC3* position, LWPHYS_Body* body) {
  if (s.cooldown != 0 || !s.sound || body->velocity.y >= kKnockSpeed) return;
  SND_PlayAt(s.sound, position, nullptr, 0.0f);
  s.cooldown = kKnockCooldown;
}

void CrateChunkController_Spawn(Moby* crate, int32_t kind) {
  // Without a controller in the level the debris class was never set up: no chunks.
  if (!s.ready || kind < 0 || kind > 6) return;
  // Scales random values below 2^31 to the two ranges. A draw of 2^30 is half way, so the upward
  // speed would be 0.0667 + 0.05 = 0.1167.
  const float rv = (kMaxUp - kMinUp) * 0x1p-31f, rh = (kMaxSide - kMinSide) * 0x1p-31f;
  // One call of rand seeds the whole set. Each chunk uses three values of the chain and passes the
  // next one on through x, so four chunks use twelve.
  float x = float(std::rand());
  const VEC3 up{crate->matrix.m[4], crate->matrix.m[5], crate->matrix.m[6]};
  const ChunkSet& set = kSets[kind];
  for (uint32_t i = 0; i < set.count; ++i) {
    const float a = x, b = FX_ParkMillerStep(a), c = FX_ParkMillerStep(b);
    x = FX_ParkMillerStep(c);
    const float* sign = kSigns[s_Counter % 4];
    ++s_Counter;
    const VEC3 v{(kMinSide + a * rh) * sign[0], kMinUp + b * rv, (kMinSide + c * rh) * sign[1]};
    VEC3 w;
    MTX_TransformVec(&w, &crate->matrix, &v);
    // The chunk starts on the side it flies to: side speeds of 0.0167 to 0.0567 times 15 put it
    // 0.25 to 0.85 from the crate's axis, one unit above its origin.
    const VEC3 local{15.0f * v.x, 1.0f, 15.0f * v.z};
    VEC3 at;
    MTX_TransformPoint(&at, &crate->matrix, &local);
    VEC3 d = w;
    // The direction becomes one axis of the chunk's starting orientation, with the crate's up
    // vector as reference. The length test avoids a division by zero when the matrix flattens the
    // velocity to nothing.
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (l > 0.0f) d = {d.x / l, d.y / l, d.z / l};
    VEC3 o0, o1;
    const VEC3 fallback{1, 0, 0};
    VEC_MakeBasis(&o0, &o1, &d, &up, &fallback);
    LW_DebrisSpawn(&s.cls, set.pieces[i], &at, &w, &o0, &o1, &d, 1.0f);
  }
}

LW_DebrisClass* CrateChunkController_DebrisClass() { return s.ready ? &s.cls : nullptr; }
int32_t CrateChunkController_Cooldown() { return s.cooldown; }
uint32_t CrateChunkController_Counter() { return s_Counter; }
