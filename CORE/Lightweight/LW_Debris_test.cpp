// test-labels: lightweight
// The debris actor class with a fixed random sequence: ageing and removal, fading, launches and
// spawns, spin damping and sinking at rest, the contact callback, and drawing into instance blocks
// until the pool is used up.
#include "CORE/Lightweight/LW_Debris.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "ENGINE/view.h"
#include "SHARED/mempool.h"
#include "SHARED/scalar.h"
#include "platform/libc/rand.h"
#include "platform/memmap/memmap.h"

namespace {

MATRIX4 Identity4() {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The Park-Miller successor written out in single precision.
float NextRandom(float r) {
  // Splits r by 127773 so that the products stay small: r = 1 gives q = 0 and the result 16807. A
  // negative difference is made positive by the absolute value.
  const float q = std::trunc(r * 7.826379e-6f);
  return std::fabs(16807.0f * (r - 127773.0f * q) - 2836.0f * q);
}

// Builds small actor and instance pools, a camera and a class with two descriptions. The class
// points into the fixture's members, so a test can change params_ or descs_ directly.
class Debris : public testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    // Restarts the random sequence, so each test sees the same values whatever ran before it.
    plat::ResetRand();
    ACTOR_Reset();
    // Four blocks of eight pieces, 32 in all. The reservation has to come before ACTOR_InitPools,
    // just as LW_ReserveInstances comes before LW_AllocInstanceBlocks.
    ACTOR_Reserve(4, 8 * int32_t(sizeof(LW_DebrisPiece)));
    ACTOR_InitPools();
    LW_LevelReset();
    LW_ReserveInstances(64);
    LW_AllocInstanceBlocks();
    LW_InitQueryQueue();
    // The camera at the origin looking along +z.
    const MATRIX4 cam = Identity4();
    VIEW_SetCamera(&cam);
    VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
    // The draw tests pieces against this frustum: a piece at z = 10 is seen, one at z = -10 is
    // behind the camera.
    VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
    FRUSTUM_SetCurrent(nullptr);

    params_ = LW_DebrisParams{};
    // With a fade of 15, pieces stay opaque up to age 45.
    params_.lifetime = 60;
    params_.fadeTime = 15;
    params_.minSpeed = 0.2f;
    params_.maxSpeed = 0.5f;
    params_.launchCone = 0.8f;
    params_.minSpin = 0.05f;
    params_.maxSpin = 0.2f;
    params_.sinkDelay = 3;
    params_.sinkAcceleration = -0.02f;
    params_.physics.gravity = -0.016f;
    params_.physics.restSpinDamping = 0.5f;
    params_.physics.startFreeTime = 3;
    params_.physics.lookAhead = 5;
    params_.physics.fallDepth = 100;
    // Called once the physics fields above are filled in, since it prepares them in place.
    LW_DebrisPrepareParams(&params_);
    for (uint32_t i = 0; i < 2; ++i) {
      LW_DebrisDesc& d = descs_[i];
      d = LW_DebrisDesc{};
      d.model.kind = LW_KIND_TIE;
      d.model.sphere = VEC4{0, 0, 0, 0.5f};
      // Scales 2 and 3 let a test tell from an instance block which description it was built with.
      d.model.scale[0] = d.model.scale[1] = 2.0f + float(i);
      // Both descriptions share one command word, so each queued entry must point at ret_.
      submesh_[i].commandsInUse = &ret_;
      d.model.lods[0].submeshes = &submesh_[i];
      d.model.lods[0].submeshCount = 1;
      d.radius = 0.25f;
      d.startOffset = VEC3{1, 0, 0};
    }
    LW_DebrisInitClass(&cls_, &params_, descs_, 2, &contact_);
  }
  void TearDown() override {
    // The class gives its pieces back while the actor pools still exist; only then are the pools
    // reset.
    LW_DebrisClearClass(&cls_);
    ACTOR_Reset();
    LW_LevelReset();
  }
  // A piece at a place, in flight with nothing ahead (no casts).
  LW_DebrisPiece* Spawn(VEC3 at, uint32_t desc = 0) {
    const VEC3 v{0, 0, 0}, r0{1, 0, 0}, r1{0, 1, 0}, r2{0, 0, 1};
    VEC3* p = LW_DebrisSpawn(&cls_, desc, &at, &v, &r0, &r1, &r2, 1.0f);
    if (!p) return nullptr;
    // LW_DebrisSpawn returns the address of the position, so the piece begins that member's offset
    // before it.
    auto* piece = reinterpret_cast<LW_DebrisPiece*>(reinterpret_cast<uint8_t*>(p) - offsetof(LW_DebrisPiece, position));
    piece->body.flags = LWPHYS_DONE;
    // The spin stays random, so tests that depend on it set sine and cosine themselves.
    piece->body.velocity = VEC3{0, 0, 0};
    return piece;
  }
  // Looks into the first actor block only, which covers tests with up to eight pieces.
  LW_DebrisPiece* Piece(int32_t i) { return reinterpret_cast<LW_DebrisPiece*>(cls_.actor.firstBlock->data) + i; }
  int32_t Live() const { return cls_.actor.firstBlock ? cls_.actor.firstBlock->used : 0; }
  void Update() { LW_DebrisUpdate(&cls_.actor); }
  void Draw() {
    // Starts the lists afresh, so the counts after a Draw belong to that draw alone.
    LW_BeginFrame();
    LW_DebrisDraw(&cls_.actor);
  }
  // The callback gets no pointer to the test, so what it sees goes into static members. They
  // outlive a test, and the count must be zeroed before use.
  static void Contact(LW_DebrisClass*, const VEC3* at, LWPHYS_Body*) {
    ++contacts_;
    lastContact_ = *at;
  }

  LW_DebrisParams params_{};
  LW_DebrisDesc descs_[2];
  GDE_TieSubmesh submesh_[2]{};
  uint32_t ret_ = 0x0B000000u;
  LW_DebrisClass cls_{};
  LW_DebrisContact contact_{Contact};
  static inline int contacts_ = 0;
  static inline VEC3 lastContact_{};
};

TEST_F(Debris, AgeingRemovesAtTheLifetimeAndWhenUnseen) {
  LW_DebrisPiece* p = Spawn({0, 0, -10});  // behind the camera
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->unseen, 180.0f);
  EXPECT_EQ(p->sinkTimer, LW_DEBRIS_NO_SINK);
  // 59 + 1 is not above 60, so the next update still ages the piece, and the one after removes it.
  p->age = params_.lifetime - 1;
  Update();
  ASSERT_EQ(Live(), 1) << "one more update at lifetime - 1";
  EXPECT_EQ(Piece(0)->age, params_.lifetime);
  Update();
  EXPECT_EQ(Live(), 0);

  // Never seen: removed at the 181st update. Seen every frame: the full lifetime.
  params_.lifetime = 400;
  params_.sinkDelay = 1e6f;  // resting pieces that stay where they are
  LW_DebrisSetParams(&cls_, &params_);
  // A resting body is not stepped, so over the long run the piece neither moves nor comes into
  // view.
  Spawn({0, 0, -10})->body.flags = LWPHYS_AT_REST;
  for (int i = 0; i < 180; ++i) Update();
  ASSERT_EQ(Live(), 1);
  Update();
  EXPECT_EQ(Live(), 0) << "the 181st update";
  Spawn({0, 0, 10})->body.flags = LWPHYS_AT_REST;
  int updates = 0;
  // The limit of 500 ends the loop if the piece is never removed.
  while (Live() && updates < 500) {
    // Drawing before each update refills unseen to 90, so only the lifetime can end this piece:
    // 400 updates, then the one that removes it.
    Draw();
    Update();
    ++updates;
  }
  EXPECT_EQ(updates, 401) << "removed at the update after its lifetime";
}

TEST_F(Debris, OpaqueUntilTheFadeThenTranslucent) {
  LW_DebrisPiece* p = Spawn({0, 0, 10});
  ASSERT_NE(p, nullptr);
  struct Case { float age; int list; uint32_t alpha; };
  // At age 45 the alpha is 4 x 0.25 x 255.9, cut to 255 and still opaque. Age 46 gives 238 and age
  // 59 gives 17, both on the fading list.
  const Case cases[] = {{0, 0, 255}, {45, 0, 255}, {46, 1, uint32_t(4.0f * (1.0f - 46.0f / 60.0f) * 255.9f)},
                        {59, 1, uint32_t(4.0f * (1.0f / 60.0f) * 255.9f)}};
  for (const Case& c : cases) {
    p->age = c.age;
    Draw();
    ASSERT_EQ(LW_ListCount(c.list), 1u) << c.age;
    EXPECT_EQ(LW_ListCount(1 - c.list), 0u) << c.age;
    const LW_DrawEntry& e = LW_ListEntries(c.list)[0];
    EXPECT_EQ(e.blockCount, 1u);
    EXPECT_EQ(e.firstBlock[0], 0x5D000000u | c.alpha) << c.age;
    EXPECT_EQ(e.list, &ret_);
    const uint8_t* half = LW_CurrentHalf();
    // The pool has 64 blocks of 64 bytes, so the first one taken from the back is number 63.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(e.firstBlock), c.list ? half + 63 * 64 : half)
        << "opaque from the front, fading from the back";
  }
}

TEST_F(Debris, DrawingScalesTheRotationAndSortsMixedDescriptions) {
  // Spawned in the order 1, 0, 1, so without the sort description 1 would be split into two queued
  // runs.
  LW_DebrisPiece* a = Spawn({0, 0, 10}, 1);
  Spawn({1, 0, 10}, 0);
  Spawn({-1, 0, 10}, 1);
  ASSERT_NE(a, nullptr);
  a->size = 2.0f;
  Draw();
  ASSERT_EQ(LW_ListCount(0), 2u) << "one queued model per description";
  const LW_DrawEntry* e = LW_ListEntries(0);
  EXPECT_EQ(e[0].list, &ret_);
  EXPECT_EQ(e[0].blockCount, 1u) << "description 0 first";
  EXPECT_EQ(e[1].blockCount, 2u);
  // Sixteen words are one 64-byte block: description 1's run begins right after the single block
  // of description 0.
  EXPECT_EQ(e[1].firstBlock, e[0].firstBlock + 16);
  uint32_t six;  // description 1's scale 3, times the size 2
  const float want = 6.0f;
  std::memcpy(&six, &want, 4);
  // The word holds the upper 24 bits of the float: 6.0 is 0x40C00000, which leaves 0x0040C000
  // below the top byte.
  EXPECT_EQ(e[1].firstBlock[3], 0x3B000000u | six >> 8);
}

TEST_F(Debris, UsedUpInstancesStopTheDrawButNotTheAgeing) {
  // Replaces the 64-block pool with one of two blocks, so the third visible piece finds none left.
  LW_LevelReset();
  LW_ReserveInstances(2);
  LW_AllocInstanceBlocks();
  for (int i = 0; i < 3; ++i) ASSERT_NE(Spawn({float(i), 0, 10}), nullptr);
  // A value other than the 180 of a spawn or the 90 of a draw, so a refill to 90 must come from
  // this draw.
  Piece(2)->unseen = 5;
  Draw();
  EXPECT_EQ(LW_ListCount(0), 1u);
  EXPECT_EQ(LW_ListEntries(0)[0].blockCount, 2u) << "two blocks, then drawing stops";
  EXPECT_TRUE(LW_InstancesUsedUp());
  EXPECT_EQ(Piece(0)->unseen, 90.0f);
  EXPECT_EQ(Piece(2)->unseen, 90.0f) << "the piece that found the pool used up was seen";
  Update();
  ASSERT_EQ(Live(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Piece(i)->age, 1.0f);
}

TEST_F(Debris, ARemovedPieceIsReplacedByTheLastWhichIsUpdatedNext) {
  for (int i = 0; i < 3; ++i) Spawn({float(i), 0, -10});
  // 60 + 1 is above the lifetime, so piece 0 goes at once. Piece 2 takes its slot, and its age of
  // 1 shows that it was updated exactly once in the same pass.
  Piece(0)->age = params_.lifetime;
  Update();
  ASSERT_EQ(Live(), 2);
  EXPECT_EQ(Piece(0)->position.x, 2.0f) << "the block's last piece moved in";
  EXPECT_EQ(Piece(0)->age, 1.0f) << "and was updated";
  EXPECT_EQ(Piece(1)->age, 1.0f);
}

TEST_F(Debris, SpinAtRestIsDampedAndRenormalised) {
  LW_DebrisPiece* p = Spawn({0, 0, -10});
  p->body.flags = LWPHYS_AT_REST;
  p->body.spinSine = 0.6f;
  p->body.spinCosine = 0.8f;
  // Damping alone gives 0.9 and 0.3, whose squares add up to 0.9 and not 1, so the test fails if
  // the renormalising step is lost.
  const float c = 0.8f * 0.5f + 0.5f, s = 0.3f, n = std::sqrt(c * c + s * s);
  Update();
  EXPECT_NEAR(p->body.spinCosine, c / n, 1e-6f);
  EXPECT_NEAR(p->body.spinSine, s / n, 1e-6f);
  EXPECT_NEAR(p->body.spinCosine * p->body.spinCosine + p->body.spinSine * p->body.spinSine, 1.0f, 1e-6f);
}

TEST_F(Debris, ARestingPieceSinksAfterTheDelayAndGoesBelowTheGround) {
  LW_DebrisPiece* p = Spawn({0, 5, -10});
  p->body.flags = LWPHYS_AT_REST;
  p->body.spinSine = 0;
  p->body.spinCosine = 1;
  // The delay of 3 starts the timer at -3. These updates take it to -2, -1 and 0, and sinking
  // needs a value above 0.
  for (int i = 0; i < 3; ++i) {
    Update();
    EXPECT_EQ(p->position.y, 5.0f) << "waiting, frame " << i;
  }
  EXPECT_EQ(p->restHeight, 5.0f);
  EXPECT_EQ(p->sinkTimer, 0.0f);
  Update();
  EXPECT_FLOAT_EQ(p->position.y, 5.0f - 0.01f) << "-0.02 x 0.5 x 1";
  // Removed once deeper than radius + size x (2 x model radius + 1) = 0.25 + 2: t^2 > 225.
  int frames = 1;
  while (Live() && frames < 100) {
    Update();
    ++frames;
  }
  EXPECT_EQ(frames, 16);
}

TEST_F(Debris, TheContactCallbackComesWithinAFrameOfAPendingContact) {
  LW_DebrisPiece* p = Spawn({0, 3, -10});
  contacts_ = 0;
  struct Case { uint8_t flags; float time; int calls; };
  // The first contact is 3 frames off. The next two are near enough but held back by the done and
  // at-rest bits. The last shows that a queued body still calls and that a time of exactly 1
  // counts.
  const Case cases[] = {{LWPHYS_CONTACT, 3.0f, 0}, {LWPHYS_CONTACT | LWPHYS_DONE, 0.5f, 0},
                        {LWPHYS_CONTACT | LWPHYS_AT_REST, 0.5f, 0}, {LWPHYS_CONTACT | LWPHYS_QUEUED, 1.0f, 1}};
  for (const Case& c : cases) {
    contacts_ = 0;
    p->body.flags = c.flags;
    p->body.contactTime = c.time;
    p->body.spinCosine = 1;
    p->body.spinSine = 0;
    // Copied because the update moves the piece after the callback has run.
    const VEC3 before = p->position;
    Update();
    EXPECT_EQ(contacts_, c.calls) << int(c.flags) << " " << c.time;
    if (c.calls) {
      EXPECT_EQ(lastContact_.y, before.y) << "the position before the step";
    }
    p->age = 0;
  }
}

TEST_F(Debris, LaunchesStayInTheConeAndSpeedRange) {
  const VEC3 axis{0, 1, 0};
  MATRIX3 turn{};  // a quarter turn: y goes to x
  // The axis (0, 1, 0) comes out as row 1, (1, 0, 0), so the cosine to the turned axis is simply
  // the direction's x.
  turn.row[0] = VEC3{0, -1, 0};
  turn.row[1] = VEC3{1, 0, 0};
  turn.row[2] = VEC3{0, 0, 1};
  float r = 12345.0f;
  for (int i = 0; i < 200; ++i) {
    LW_DebrisLaunch l;
    const float start = r;
    r = LW_DebrisRandomLaunch(&l, &cls_, &axis, &turn, r);
    // One call moves the sequence on by three steps, and the result must match exactly for the
    // chain to stay repeatable.
    EXPECT_EQ(r, NextRandom(NextRandom(NextRandom(start))));
    EXPECT_NEAR(l.direction.x * l.direction.x + l.direction.y * l.direction.y + l.direction.z * l.direction.z, 1.0f,
                1e-4f);
    EXPECT_GE(l.direction.x, 0.8f - 1e-4f) << "within the cone about the turned axis";
    // The speed comes from the second successor; the start value and the first successor went into
    // the direction.
    const float u = NextRandom(NextRandom(start)) * 0x1p-31f;
    EXPECT_FLOAT_EQ(l.speed, 0.2f + u * 0.3f);
    EXPECT_GE(l.speed, 0.2f);
    EXPECT_LE(l.speed, 0.5f);
  }
}

TEST_F(Debris, ParkMillerInSinglePrecision) {
  // Compared exactly, because rounding is part of the sequence: near 2^31 a float can hold only
  // multiples of 128.
  for (float r : {1.0f, 16807.0f, 127773.0f, 2147483000.0f, 987654321.0f})
    EXPECT_EQ(MATH_ParkMillerStep(r), NextRandom(r)) << r;
}

TEST_F(Debris, DescriptionsAndSpawns) {
  const uint32_t words[6] = {1, 2, 3, 4, 5, 6};
  LW_DebrisDesc d{};
  const VEC3 offset{2, 2, 2}, centre{2, 2, 0};
  // A null model is accepted here: the negative form goes straight to the whole-model path, and
  // the direction needs only the offset and the centre.
  LW_DebrisInitModel(&d, words, nullptr, -1, &offset, &centre, 0.15f);
  EXPECT_EQ(d.words[5], 6u);
  EXPECT_EQ(d.radius, 0.15f);
  EXPECT_EQ(d.launchDirection.z, 1.0f);
  EXPECT_EQ(d.launchDirection.x, 0.0f);
  // The offset at the centre: a random unit direction, the same after the same random start.
  VEC3 dirs[2];
  for (VEC3& out : dirs) {
    // Both rounds start from the same random state, so the two directions must agree bit for bit.
    plat::ResetRand();
    LW_DebrisInitModel(&d, words, nullptr, -1, &centre, &centre, 0.15f);
    out = d.launchDirection;
    EXPECT_NEAR(out.x * out.x + out.y * out.y + out.z * out.z, 1.0f, 1e-5f);
  }
  EXPECT_EQ(std::memcmp(&dirs[0], &dirs[1], sizeof(VEC3)), 0);

  // Spawned at the matrix applied to the offset times the size, moving with the launch.
  MATRIX34 m{};
  m.row[0] = VEC3{0, 0, -1};
  m.row[1] = VEC3{0, 1, 0};
  m.row[2] = VEC3{1, 0, 0};
  m.row[3] = VEC3{10, 20, 30};
  const LW_DebrisLaunch launch{{0, 1, 0}, 0.5f};
  // (3, 0, 0) turned by row 0 is (0, 0, -3), and adding the position (10, 20, 30) gives (10, 20,
  // 27).
  VEC3* at = LW_DebrisSpawnAt(&cls_, 1, &m, &launch, 3.0f);  // offset (1, 0, 0) x 3
  ASSERT_NE(at, nullptr);
  EXPECT_EQ(at->x, 10.0f);
  EXPECT_EQ(at->y, 20.0f);
  EXPECT_EQ(at->z, 27.0f);
  const LW_DebrisPiece* p = Piece(0);
  EXPECT_EQ(p->desc, 1u);
  EXPECT_EQ(p->size, 3.0f);
  EXPECT_EQ(p->body.velocity.y, 0.5f);
  EXPECT_EQ(p->rotation.row[0].z, -1.0f);
  // Recovers the spin angle from its stored sine and cosine, to compare it with minSpin and
  // maxSpin.
  const float spin = std::atan2(p->body.spinSine, p->body.spinCosine);
  EXPECT_GE(spin, 0.05f - 1e-5f);
  EXPECT_LE(spin, 0.2f + 1e-5f);
  // The class has two descriptions, so index 2 is the first one refused, before a piece is taken
  // from the pool.
  EXPECT_EQ(LW_DebrisSpawnAt(&cls_, 2, &m, &launch, 1.0f), nullptr) << "no such description";
  // The pool's four blocks of eight: the 33rd piece finds no room.
  int spawned = 1;
  while (LW_DebrisSpawnAt(&cls_, 0, &m, &launch, 1.0f) && spawned < 100) ++spawned;
  EXPECT_EQ(spawned, 32);
}

}  // namespace
