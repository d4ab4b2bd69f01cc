// test-labels: sprites
#include "EFFECTS/sprites.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "EFFECTS/fx_common.h"
#include "EFFECTS/fx_test_fixture.h"
#include "EFFECTS/streaks.h"
#include "ENGINE/moby.h"
#include "SHARED/matrix.h"

namespace {

// Checks how effect sprites are made, moved, faded and removed, by spawning records and stepping
// the draw pass one frame at a time. A test spawns through the public functions, calls Frame(),
// which runs the callbacks and returns the vertices drawn, then reads the live records back
// through Quads() and Beams(). Records live in shared blocks grouped by class, so a removal can
// move another sprite into the freed place. Random draws come from std::rand, seeded again for
// each test. The later tests that replay draws depend on the exact order in which a spawner takes
// them.
class Sprites : public fxtest::ParticleTest {
 protected:
  // The seed is set after the base set-up, so that anything the base might draw cannot shift the
  // values a test sees.
  void SetUp() override {
    ParticleTest::SetUp();
    std::srand(7);
  }
  // The lists are picked out by draw function. They are built afresh on each call, so a list taken
  // before Frame() does not show what the frame added or removed.
  static std::vector<FX_QuadPrimitive*> Quads() { return fxtest::Live<FX_QuadPrimitive>(FX_DrawQuadPrimitives); }
  static std::vector<FX_BeamPrimitive*> Beams() { return fxtest::Live<FX_BeamPrimitive>(FX_DrawBeams); }
  // Frames until no record of either list is left (at most limit).
  int FramesUntilGone(int limit = 200) {
    int frames = 0;
    // The limit turns a sprite that never ends into a failed count instead of an endless loop.
    while ((!Quads().empty() || !Beams().empty()) && frames < limit) {
      Frame();
      ++frames;
    }
    return frames;
  }
};

// ---- Effect-list sprites ---------------------------------------------------------------------------

TEST_F(Sprites, AFadingSpriteOfOneSecondLivesThirtyFramesAndEndsOneStepShortOfItsEndAlpha) {
  const VEC3 at{0, 0, 5}, dir{1, 0, 0};
  FX_SpawnFadingSprite(0, &at, &dir, 0xFF102030u, 0x00102030u, nullptr, 1, 3, 0.01f, 0.5f, 1.0f, 0.0f, 0.0f);
  ASSERT_EQ(Quads().size(), 1u);
  FX_QuadPrimitive* s = Quads()[0];
  uint32_t lastAlpha = 255;
  int drawn = 0;
  // A frame with no vertices means the sprite went without being drawn, so it is not counted. The
  // alpha is read only after a frame that drew it.
  while (!Quads().empty() && drawn < 100) {
    if (Frame() == 0) break;
    ++drawn;
    lastAlpha = FX_Alpha(s->colour);
  }
  EXPECT_EQ(drawn, 29) << "updated and drawn 29 times, freed in its 30th frame";
  EXPECT_TRUE(Quads().empty());
  // The first drawn frame still shows the start alpha, so the 29th shows 28 steps of 1/30: 255 -
  // 238, about 17.
  EXPECT_EQ(lastAlpha, uint32_t(255 - int32_t(255.0f * 28.0f * (FX_FRAME / 1.0f)))) << "short of 0";
  EXPECT_GT(lastAlpha, 0u);
}

// The sprite keeps a pointer to the matrix and its own position in local space. Moving the matrix
// between two frames therefore moves the sprite, and the matrix has to outlive it.
TEST_F(Sprites, AFadingSpriteInAFrameMovesWithTheFrame) {
  MATRIX4 frame{};
  frame.m[0] = frame.m[5] = frame.m[10] = frame.m[15] = 1.0f;
  frame.m[12] = 2.0f;
  frame.m[14] = 5.0f;
  const VEC3 at{0, 0, 0}, dir{0, 1, 0};
  FX_SpawnFadingSprite(0, &at, &dir, 0xFFFFFFFFu, 0xFFFFFFFFu, &frame, 1, 3, 0.1f, 0.5f, 1.0f, 0.0f, 0.0f);
  Frame();
  frame.m[12] = 3.0f;
  Frame();
  // x comes from the changed matrix (0 + 3), y from two local steps of 0.1.
  EXPECT_FLOAT_EQ(Quads()[0]->centre.x, 3.0f);
  EXPECT_FLOAT_EQ(Quads()[0]->centre.y, 0.2f);
}

// The ground at 0.5 is already above the start at 0, so a sprite moving down counts as landed at
// once, without having to cross the height.
TEST_F(Sprites, AFlyingSpriteLaunchedDownAtAGroundAboveItSplashesInItsFirstFrame) {
  const VEC3 at{0, 0, 5}, down{0, -1, 0};
  FX_BeamPrimitive* s = FX_SpawnSprite(0, &at, &down, 0xFFFFFFFFu, 0xFF0000FFu, 1, 3, 0, 0.1f, 0.5f, 0.05f, 0.0f,
                                       1.0f, 0.5f);
  ASSERT_NE(s, nullptr);
  // 0 + (-1 * 0.5) = -0.5: at spawn the tail lies ahead of the head. It falls behind as the sprite
  // flies.
  EXPECT_FLOAT_EQ(s->end.y, -0.5f) << "the tail starts at tailLength along the direction";
  // The parent ends in this pass, so from here on the records are fetched again instead of read
  // through s.
  Frame();
  auto beams = Beams();
  ASSERT_EQ(beams.size(), 3u) << "the sprite is gone, its splash made";
  for (FX_BeamPrimitive* b : beams) {
    // Made at the ground height; their own class drew (and moved them) once in the same pass.
    EXPECT_GE(b->start.y, 0.5f);
    EXPECT_LE(b->start.y, 0.7f + 1e-6f);
    EXPECT_FLOAT_EQ(b->startWidth, 0.02f);
    // A splash count of 0 on the children keeps a splash from making further splashes.
    EXPECT_EQ(FX_Fields<FlyingSpriteFields>(b)->splash, 0);
    EXPECT_FLOAT_EQ(FX_Fields<FlyingSpriteFields>(b)->tailOffset, -0.075f);
  }
  // The parent was spawned without near layers, so its splash needs a second class.
  EXPECT_EQ(PAR_ClassCount(), 2) << "the splash takes the near layers";
}

TEST_F(Sprites, AFlyingSpriteTrailsItsTailAndEndsAtItsLife) {
  const VEC3 at{0, 0, 5}, side{1, 0, 0};
  // The ground far below keeps a landing from ending the sprite before its life does. 0.51 s lies
  // between 15 frames (0.5 s) and 16 (0.533 s), so rounding cannot change the count.
  FX_BeamPrimitive* s = FX_SpawnSprite(0, &at, &side, 0xFFFFFFFFu, 0x00FFFFFFu, 0, 0, 0, 0.2f, 0.5f, 0.05f, 0.01f,
                                       0.51f, -100.0f);
  Frame();
  EXPECT_FLOAT_EQ(s->start.x, 0.2f);
  EXPECT_FLOAT_EQ(s->end.x, 0.2f - 0.5f);
  EXPECT_FLOAT_EQ(FX_Fields<FlyingSpriteFields>(s)->velocity.y, -0.01f);
  // One frame has already run, so 15 more make 16 in total, the first whose time passes 0.51 s.
  EXPECT_EQ(FramesUntilGone(), 15) << "0.51 s";
}

// The upper count is exclusive unless both bounds are equal: 5 and 5 give 5, while 5 and 8 give 5,
// 6 or 7.
TEST_F(Sprites, ABurstMakesItsCountOfSpritesAndEqualBoundsGiveExactlyThat) {
  FX_BurstDesc d{};
  d.minCount = d.maxCount = 5;
  d.minSpeed = d.maxSpeed = 0.1f;
  d.minLife = d.maxLife = 1.0f;
  d.startColour = d.endColour = 0xFFFFFFFFu;
  d.width = 0.05f;
  d.groundHeight = -100.0f;
  const VEC3 at{0, 0, 5};
  FX_SpawnSpriteBurst(&at, &d, 0);
  EXPECT_EQ(Beams().size(), 5u);
  d.maxCount = 8;
  for (int i = 0; i < 20; ++i) FX_SpawnSpriteBurst(&at, &d, 0);
  // No frame runs between the bursts, so nothing has expired, and taking off the first 5 leaves
  // what the 20 bursts made: 20 * 5 = 100 to 20 * 7 = 140.
  const size_t n = Beams().size() - 5;
  EXPECT_GE(n, 100u);
  EXPECT_LE(n, 140u) << "5 to 7 a burst";
}

// The rate is in lives per second: 2 gives half a second, or 15 frames. The sprite starts on a
// sphere of the given radius and moves inwards just fast enough to cover that radius in its life.
TEST_F(Sprites, AShellSpriteOfRateTwoLivesFifteenFramesAndEndsAtTheCentre) {
  const VEC3 centre{1, 2, 5};
  FX_SpawnShellSprite(0, &centre, 0xFFFFFFFFu, 0x00FFFFFFu, 3, 1.0f, 2.0f, 0.1f, 0.0f, 0.0f);
  FX_QuadPrimitive* s = Quads()[0];
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(s->centre, centre))), 1.0f, 1e-5f);
  int frames = 0;
  VEC3 last{};
  while (!Quads().empty() && frames < 40) {
    // Taken before the frame runs, so when the loop ends this holds the position of the last frame
    // the sprite survived, 1/15 of the radius from the centre.
    last = s->centre;
    Frame();
    ++frames;
  }
  EXPECT_EQ(frames, 15);
  // The last drawn frame was the 14th; the 15th step would have reached the centre.
  const VEC3 atEnd = V3MulAdd(last, FX_Fields<ShellSpriteFields>(s)->velocity, FX_FRAME);
  EXPECT_NEAR(std::sqrt(V3LenSq(V3Sub(atEnd, centre))), 0.0f, 1e-4f);
}

class CameraSprites : public Sprites {
 protected:
  void SetUp() override {
    Sprites::SetUp();
    anchor_ = Moby{};
    // An identity rotation, so an offset in the anchor's frame is simply added to its position at
    // z = 6.
    anchor_.matrix.m[0] = anchor_.matrix.m[5] = anchor_.matrix.m[10] = anchor_.matrix.m[15] = 1.0f;
    anchor_.matrix.m[14] = 6.0f;
  }
  Moby anchor_;
};

// The spawner places the sprite itself, so its position is right before any frame has run.
TEST_F(CameraSprites, ASpriteSitsOnItsAnchorPulledTowardsTheCameraByHalfItsSize) {
  const VEC3 offset{0, 1, 0};
  FX_QuadPrimitive* s = FX_SpawnCameraSprite(0, 0xFFFFFFFFu, &anchor_, &offset, uint32_t(-1), 7, 1, 0, 0.4f, 0, -1);
  ASSERT_NE(s, nullptr);
  const VEC3 p{0, 1, 6};
  // The camera is at the origin. Half of size 0.4 is 0.2, so (0, 1, 6) moves to about (0, 0.967,
  // 5.803).
  const VEC3 expected = V3MulAdd(p, V3Normalized(V3Scale(p, -1.0f)), 0.2f);
  EXPECT_NEAR(s->centre.y, expected.y, 1e-5f);
  EXPECT_NEAR(s->centre.z, expected.z, 1e-5f);
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(Quads().size(), 1u) << "no frame limit";
}

TEST_F(CameraSprites, ASpriteWhoseAnchorStartsDyingGoesTheNextFrameAndClearsItsOwnersSlot) {
  const VEC3 offset{0, 0, 0};
  FX_QuadPrimitive* handle =
      FX_SpawnCameraSprite(0, 0xFFFFFFFFu, &anchor_, &offset, uint32_t(-1), 7, 1, 0, 0.4f, 0, 100.0f);
  // The slot is the test's own handle variable, so it must stay in place as long as the sprite can
  // still write to it.
  FX_SetCameraSpriteSlot(handle, &handle);
  Frame();
  ASSERT_EQ(Quads().size(), 1u);
  // The dying state is a field of several bits inside the flags, so the value is shifted into
  // place. The sprite looks at it in its next update, before it is drawn.
  anchor_.flags |= 2u << MOBY_FLAG_DYING_SHIFT;
  EXPECT_EQ(Frame(), 0u);
  EXPECT_TRUE(Quads().empty()) << "gone though frames were left";
  EXPECT_EQ(handle, nullptr) << "the owner's handle reads null: it cannot free the sprite again";
  // The owner's usual release then does nothing, and the half it had is in use by nobody.
  PAR_Free(handle);
  EXPECT_EQ(PAR_SplitBlockCount(), 0) << "the sprite's half went back once";
}

// The update counts down before the draw: of 3 frames, two draw 6 vertices each and the third ends
// the sprite with nothing drawn.
TEST_F(CameraSprites, ASpriteOfThreeFramesIsDrawnTwiceAndAMissingAnchorEndsIt) {
  const VEC3 offset{0, 0, 0};
  FX_QuadPrimitive* a = FX_SpawnCameraSprite(0, 0xFFFFFFFFu, &anchor_, &offset, 0, 7, 1, 0, 0.4f, 0, 3.0f);
  FX_SetCameraSpriteSlot(a, &a);
  EXPECT_EQ(Frame(), 6u);
  EXPECT_EQ(Frame(), 6u);
  EXPECT_EQ(Frame(), 0u);
  EXPECT_EQ(a, nullptr);
  // A null anchor is accepted at spawn. The first update then ends the sprite, even though it has
  // no frame limit.
  FX_QuadPrimitive* b = FX_SpawnCameraSprite(0, 0xFFFFFFFFu, nullptr, &offset, 0, 7, 1, 0, 0.4f, 0, -1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Frame(), 0u);
  EXPECT_TRUE(Quads().empty());
}

// 45 a second is 1.5 a frame. The accumulator goes 1.5, makes one and keeps 0.5, then reaches 2.0,
// makes two and keeps 0. The caller has to hold it between calls, or the fractions are lost.
TEST_F(Sprites, ATrailOf45ASecondAlternatesOneAndTwoSprites) {
  FX_TrailDesc d{};
  d.startColour[0] = d.startColour[1] = 0xFFFFFFFFu;
  d.minLife = d.maxLife = 100;
  d.minSpeed = d.maxSpeed = 0.1f;
  d.rate = 45.0f;
  d.startSize[0] = d.startSize[1] = 0.1f;
  d.endSize[0] = d.endSize[1] = 0.2f;
  d.damping[0] = d.damping[1] = 1.0f;
  d.coneHalfAngle = 0.2f;
  d.textureSlot = 3;
  const VEC3 at{0, 0, 5}, dir{0, 0, 1};
  float accumulator = 0.0f;
  std::vector<size_t> made;
  size_t before = 0;
  for (int f = 0; f < 6; ++f) {
    FX_EmitTrail(&at, &dir, &d, &accumulator);
    // Frame() is not called here, so no sprite moves or expires and the growth of the list is
    // exactly what one call made.
    made.push_back(Quads().size() - before);
    before = Quads().size();
  }
  EXPECT_EQ(made, (std::vector<size_t>{1, 2, 1, 2, 1, 2}));
  // The two of a frame spread over the frame's travel.
  auto q = Quads();
  // q[1] and q[2] came from the second call. The first sits at the emitter and the second half a
  // frame's travel further on, so a fast trail shows no clumps.
  EXPECT_FLOAT_EQ(q[1]->centre.z, 5.0f);
  EXPECT_NEAR(q[2]->centre.z - 5.0f, 0.5f * FX_Fields<TrailSpriteFields>(q[1])->velocity.z, 1e-6f);
}

TEST_F(Sprites, TrailDragTurnsSidewaysMotionIntoARise) {
  FX_TrailDesc d{};
  d.minLife = d.maxLife = 100;
  d.minSpeed = d.maxSpeed = 0.1f;
  // 30 a second is exactly one sprite for the single call below.
  d.rate = 30.0f;
  d.damping[0] = d.damping[1] = 0.5f;
  const VEC3 at{0, 0, 5}, dir{1, 0, 0};
  float accumulator = 0.0f;
  FX_EmitTrail(&at, &dir, &d, &accumulator);
  FX_QuadPrimitive* s = Quads()[0];
  auto* f = FX_Fields<TrailSpriteFields>(s);
  const float h = f->horizontalSpeed;
  Frame();
  EXPECT_FLOAT_EQ(f->horizontalSpeed, h * 0.5f);
  // With a speed of 0.1 and damping 0.5, the sideways speed falls to 0.05 and the rise becomes
  // 0.025.
  EXPECT_FLOAT_EQ(f->velocity.y, 0.5f * h * 0.5f);
}

// The low colour byte serves as a name, since a removal changes which sprite a pointer refers to.
TEST_F(Sprites, ACallbackThatFreesItsOwnRecordLeavesItsPlaceToTheBlocksLast) {
  const VEC3 at{0, 0, 5}, dir{0, 0, 0};
  FX_SpawnFadingSprite(0, &at, &dir, 0xFF000001u, 0xFF000001u, nullptr, 1, 3, 0, 0.5f, 0.02f, 0, 0);  // one frame
  FX_SpawnFadingSprite(0, &at, &dir, 0xFF000002u, 0xFF000002u, nullptr, 1, 3, 0, 0.5f, 0.5f, 0, 0);
  FX_SpawnFadingSprite(0, &at, &dir, 0xFF000003u, 0xFF000003u, nullptr, 1, 3, 0, 0.5f, 0.5f, 0, 0);
  auto* first = Quads()[0];
  // The sprite moved into the freed place must still be run in the same pass. If the pass stepped
  // on past that place, this would be 6 vertices instead of 12.
  EXPECT_EQ(Frame(), 12u) << "the two left are drawn in the same frame";
  auto q = Quads();
  ASSERT_EQ(q.size(), 2u);
  EXPECT_EQ(q[0], first);
  EXPECT_EQ(q[0]->colour & 0xFFu, 3u) << "the last moved into the freed place";
  EXPECT_EQ(q[1]->colour & 0xFFu, 2u);
}

// The first parent ends by its life and the second moves into its place, then adds two splashes to
// the block while being removed itself. Width 0.02 tells the splashes from their parents at 0.05.
TEST_F(Sprites, ASplashSpawnedDuringThePassIntoTheSameBlockSurvivesTheRemovals) {
  const VEC3 at{0, 0, 5}, down{0, -1, 0};
  // Near layers, so that the splash lands in the parent's own class and block.
  FX_SpawnSprite(0, &at, &down, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 1, 0.1f, 0.5f, 0.05f, 0, 0.02f, 0);  // ends at once
  FX_SpawnSprite(0, &at, &down, 0xFFFFFFFFu, 0xFFFFFFFFu, 1, 2, 1, 0.1f, 0.5f, 0.05f, 0, 1.0f, 10.0f);
  ASSERT_EQ(PAR_ClassCount(), 1);
  Frame();
  EXPECT_EQ(Beams().size(), 2u) << "both splashes, the two parents gone";
  for (FX_BeamPrimitive* b : Beams()) EXPECT_FLOAT_EQ(b->startWidth, 0.02f);
}

TEST_F(Sprites, FreeingTheRecordThePassIsRunningLeavesItToThePass) {
  const VEC3 at{0, 0, 5};
  Moby anchor{};
  anchor.matrix.m[14] = 5.0f;
  FX_QuadPrimitive* s = FX_SpawnCameraSprite(0, 0xFFFFFFFFu, &anchor, &at, 0, 7, 1, 0, 0.4f, 0, -1);
  // Setting the marker by hand stands in for a draw pass that is busy with this record.
  PAR_CurrentParticle = s;
  EXPECT_EQ(PAR_GlobalSprite(), reinterpret_cast<Sprite*>(s));
  PAR_Free(s);
  EXPECT_EQ(PAR_CurrentParticle, nullptr) << "only the marker cleared";
  EXPECT_EQ(Quads().size(), 1u) << "the record is still there for the pass to remove";
  PAR_CurrentParticle = nullptr;
  // With no record marked as running, the same call gives the record back at once.
  PAR_Free(s);
  EXPECT_TRUE(Quads().empty());
}

// ---- Streaks, ballistic sprites, halos and glow sprites --------------------------------------------

TEST_F(Sprites, AStreakOfTenFramesWithBothFadesClearsItsHeadAfterFiveAndItsTailAtTen) {
  const VEC3 head{0, 0, 5}, tail{1, 0, 5}, v{0.1f, 0, 0};
  FX_BeamPrimitive* s =
      FX_SpawnStreak(0, &head, &tail, &v, 0xFF00FF00u, 0xFFFF0000u, 1, 1, 0.1f, 10.0f, 1, 3, 0, 0);
  ASSERT_NE(s, nullptr);
  std::vector<uint32_t> heads, tails;
  int frames = 0;
  while (!Beams().empty() && frames < 20) {
    Frame();
    ++frames;
    // In the tenth frame the streak is freed, so only nine values are collected.
    if (!Beams().empty()) {
      heads.push_back(FX_Alpha(s->startColour));
      tails.push_back(FX_Alpha(s->endColour));
    }
  }
  EXPECT_EQ(frames, 10) << "freed in the tenth";
  ASSERT_EQ(heads.size(), 9u);
  EXPECT_EQ(heads[3], 51u);
  EXPECT_EQ(heads[4], 0u) << "transparent after five frames";
  EXPECT_EQ(heads[8], 0u);
  // 255 - 9 * 25.5 = 25.5, cut to 25.
  EXPECT_EQ(tails[8], 25u) << "one step left when it goes";
  EXPECT_EQ(s->startColour & 0xFFFFFFu, 0x00FF00u);
  EXPECT_FLOAT_EQ(s->start.x, 0.9f);
}

// The last argument picks the class. Classes are numbered in the order they are first needed, so
// the textured strip spawned first is class 0.
TEST_F(Sprites, AStreakTakesTheTexturedStripClassOnlyWhenAsked) {
  const VEC3 a{0, 0, 5}, b{1, 0, 5};
  FX_SpawnStreak(0, &a, &b, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0.1f, 10, 1, 3, 0, 1);
  FX_SpawnStreak(0, &a, &b, nullptr, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0.1f, 10, 1, 3, 0, 0);
  ASSERT_EQ(PAR_ClassCount(), 2);
  EXPECT_EQ(PAR_GetClass(0)->desc.draw, FX_DrawRepeatBeams);
  EXPECT_EQ(PAR_GetClass(1)->desc.draw, FX_DrawBeams);
  Frame();
  EXPECT_FLOAT_EQ(Beams()[0]->start.x, 0.0f) << "a null velocity counts as still";
}

// Gravity is applied first, then damping if the sprite still rises: 0.2 - 0.01 = 0.19, times 0.9 =
// 0.171. It turns in the 12th frame, well within the 40 run here.
TEST_F(Sprites, ABallisticSpriteThrownUpSlowsByTheDampingUntilItTurnsThenOnlyGravityActs) {
  const VEC3 at{0, 0, 5}, up{0, 0.2f, 0};
  FX_QuadPrimitive* s = FX_SpawnBallisticSprite(0, &at, &up, 0xFFFFFFFFu, 1, 3, 0, 0, 0.1f, 0.01f, 100, 10, 0, 0,
                                                0.9f, 0, 0);
  ASSERT_NE(s, nullptr);
  auto* f = FX_Fields<BallisticFields>(s);
  float vy = 0.2f;
  bool turned = false;
  for (int i = 0; i < 40; ++i) {
    Frame();
    vy -= 0.01f;
    if (vy > 0.0f) vy *= 0.9f;
    else turned = true;
    ASSERT_FLOAT_EQ(f->velocity.y, vy) << i;
  }
  EXPECT_TRUE(turned);
}

TEST_F(Sprites, ABallisticSpriteFadesInItsLastFramesAndGoesAtItsLifeOrAtTheCamera) {
  const VEC3 at{0, 0, 5}, still{0, 0, 0};
  FX_QuadPrimitive* s = FX_SpawnBallisticSprite(0, &at, &still, 0xFFFFFFFFu, 1, 3, 0, 0, 0.1f, 0, 10, 5, 0, 0, 1,
                                                0, 0);
  EXPECT_FLOAT_EQ(FX_Fields<BallisticFields>(s)->alphaStep, 51.0f);
  std::vector<uint32_t> alphas;
  while (!Quads().empty()) {
    Frame();
    if (!Quads().empty()) alphas.push_back(FX_Alpha(s->colour));
  }
  // The fade takes the last 5 of 10 frames, 51 a step. Nine values remain because the tenth frame
  // removes the sprite before it could show 0.
  EXPECT_EQ(alphas, (std::vector<uint32_t>{255, 255, 255, 255, 255, 204, 153, 102, 51}));
  // About 5 units from the camera in a straight line, yet under 3 on each axis, so this passes
  // only if the axes are compared one by one.
  const VEC3 near{2.9f, -2.9f, 2.9f};
  FX_SpawnBallisticSprite(0, &at, &still, 0xFFFFFFFFu, 1, 3, 1, 0, 0.1f, 0, 10, 5, 0, 0, 1, 0, 0);
  Frame();
  EXPECT_EQ(Quads().size(), 1u) << "5 away on z";
  // Clears the surviving sprite, so that the next check sees the near one alone.
  PAR_ResetAll();
  FX_SpawnBallisticSprite(0, &near, &still, 0xFFFFFFFFu, 1, 3, 1, 0, 0.1f, 0, 10, 5, 0, 0, 1, 0, 0);
  Frame();
  EXPECT_TRUE(Quads().empty()) << "within 3 of the camera (the origin) on each axis";
  // Size 0.1 with a step of -0.2 falls below 0 in the first frame, long before the life of 10 is
  // over.
  FX_SpawnBallisticSprite(0, &at, &still, 0xFFFFFFFFu, 1, 3, 0, 0, 0.1f, 0, 10, 5, 0, -0.2f, 1, 0, 1);
  Frame();
  EXPECT_TRUE(Quads().empty()) << "shrunk below 0";
}

// Equal bounds for the hold and for the fades (3 frames) make the timing exact, while radius,
// width and scroll stay random.
FX_HaloDesc HaloDesc(uint32_t count, uint32_t hold) {
  return FX_HaloDesc{0.3f, 0.36f, 0.2f, 0.3f, 0.1f, 0.2f, hold, hold, 3, 3, 0.1745329f, count,
                     {0x00FFCCCCu, 0x00FF0000u}};
}

// The hold counts from the ray's start and includes the fade in. With a hold of 1 the ray turns
// after one step of peak / 3, without ever reaching its peak.
TEST_F(Sprites, AHaloOfOneHoldFrameFadesInForOneFrameAndOutFromItsSecond) {
  Moby m{};
  m.matrix.m[0] = m.matrix.m[5] = m.matrix.m[10] = m.matrix.m[15] = 1.0f;
  m.matrix.m[14] = 5.0f;
  const FX_HaloDesc d = HaloDesc(2, 1);
  Sprite* handles[2] = {};
  EXPECT_EQ(FX_SpawnMobyHalo(handles, &d, &m, 1, 0, 1), 2);
  auto* ray = reinterpret_cast<FX_BeamPrimitive*>(handles[0]);
  auto* f = FX_Fields<RayFields>(ray);
  EXPECT_EQ(PAR_ClassCount(), 2) << "the bright first ray has a class of its own";
  EXPECT_EQ(DRAW_KeyBlend(PAR_GetClass(0)->desc.key), 3u);
  Frame();
  EXPECT_GT(f->alpha, 0.0f);
  const float risen = f->alpha;
  Frame();
  EXPECT_LT(f->alpha, risen) << "fading out in the second frame";
  m.matrix.m[12] = 2.0f;
  Frame();
  EXPECT_FLOAT_EQ(ray->start.x, 2.0f) << "following its moby";
}

// A count of 0 returns 0, leaves the handles as they were and takes no block. The same description
// with a count of 2 then fills both handles.
TEST_F(Sprites, HaloAndGlowDescriptionsOfCountZeroMakeNothing) {
  Moby m{};
  const FX_HaloDesc halo = HaloDesc(0, 5);
  FX_GlowSpriteDesc glow{1, 2, 0.25f, 0.3f, 0.1f, 0.05f, 0.005f, 0.005f, 30, 30, 27, 30, 0.349066f, 0};
  Sprite* handles[2] = {};
  const VEC3 at{0, 0, 5};
  EXPECT_EQ(FX_SpawnMobyHalo(handles, &halo, &m, 1, 0, 1), 0);
  EXPECT_EQ(FX_SpawnGlowSprites(handles, &glow, &at), 0);
  EXPECT_EQ(FX_SpawnAttachedGlowSprites(handles, &glow, &m.matrix, 1, 1), 0);
  EXPECT_EQ(handles[0], nullptr);
  EXPECT_EQ(PAR_SplitBlockCount(), 0);
  glow.count = 2;
  EXPECT_EQ(FX_SpawnGlowSprites(handles, &glow, &at), 2);
  EXPECT_NE(handles[1], nullptr);
}

// The random draws of a ray reset, replayed from the same seed.
TEST_F(Sprites, AHaloRayDrawsItsRandomValuesInOrder) {
  Moby m{};
  m.matrix.m[0] = m.matrix.m[5] = m.matrix.m[10] = m.matrix.m[15] = 1.0f;
  const FX_HaloDesc d{0.3f, 0.5f, 0.2f, 0.3f, 0.1f, 0.2f, 15, 30, 3, 6, 0.5f, 1, {0x00FFCCCCu, 0x00FF0000u}};
  std::srand(99);
  // Declarators in one statement are initialised from left to right, so the draws happen in the
  // written order. A draw added to or moved in the spawner shifts every value after it.
  const float colourT = FX_Rand01(), r = FX_RandIn(0.3f, 0.5f), p = FX_Rand01() * 0.5f, a = FX_Rand01() * FX_TWO_PI;
  const float width = FX_RandIn(0.2f, 0.3f);
  const uint8_t u = uint8_t(std::rand());
  // The scroll is in 1/256 steps: 0.1 to 0.2 becomes 25 to 51.
  const int32_t scroll = int32_t(FX_RandIn(0.1f, 0.2f) * 256.0f);
  const int32_t hold = FX_RandWhole(15, 30);
  // The peak alpha is 80 to 126, and both fade steps are derived from it.
  const float peak = float(80 + std::rand() % 47);
  const int32_t in = FX_RandWhole(3, 6), out = FX_RandWhole(3, 6);
  std::srand(99);
  Sprite* h[1] = {};
  ASSERT_EQ(FX_SpawnMobyHalo(h, &d, &m, 0, 0, 0), 1);
  auto* ray = reinterpret_cast<FX_BeamPrimitive*>(h[0]);
  auto* f = FX_Fields<RayFields>(ray);
  EXPECT_EQ(ray->startColour, MATH_LerpColor(0x00FFCCCCu, 0x00FF0000u, colourT));
  // The first angle tilts away from the y axis and the second turns around it, so a small cone
  // angle keeps the rays near upright.
  EXPECT_FLOAT_EQ(f->offset.y, std::cos(p) * r);
  EXPECT_FLOAT_EQ(f->offset.x, std::sin(p) * r * std::cos(a));
  EXPECT_FLOAT_EQ(ray->startWidth, width);
  EXPECT_FLOAT_EQ(ray->endWidth, width);
  EXPECT_EQ(ray->textureOffset, u);
  EXPECT_EQ(f->uScroll, scroll);
  EXPECT_EQ(f->hold, uint32_t(hold));
  EXPECT_FLOAT_EQ(f->peak, peak);
  EXPECT_FLOAT_EQ(f->fadeIn, peak / float(in));
  EXPECT_FLOAT_EQ(f->fadeOut, -peak / float(out));
  EXPECT_FLOAT_EQ(f->alpha, 0.0f);
}

TEST_F(Sprites, AGlowSpriteDrawsItsRandomValuesInOrderAndMayMirror) {
  const FX_GlowSpriteDesc d{1, 2, 0.25f, 0.3f, 0.1f, 0.05f, 0.005f, 0.01f, 30, 60, 9.0f, 12.0f, 0.0f, 1};
  for (uint32_t seed : {3u, 4u, 5u, 6u}) {
    std::srand(seed);
    const float colourT = FX_Rand01(), r = FX_RandIn(1, 2);
    const float head = FX_RandIn(0.25f, 0.3f), tail = FX_RandIn(0.1f, 0.05f);
    const uint8_t u = uint8_t(std::rand());
    // The scroll is kept at 1 or more, since a range this small could otherwise be cut to 0 and
    // stand still: 0.005 * 256 = 1.28 gives 1.
    const int32_t scroll = std::max(1, int32_t(FX_RandIn(0.005f, 0.01f) * 256.0f));
    // The mirror bit uses up one draw between scroll and hold. A mirrored sprite also scrolls the
    // other way.
    const bool mirror = std::rand() & 1;
    const int32_t hold = FX_RandWhole(30, 60);
    const float peak = float(80 + std::rand() % 47);
    const int32_t in = FX_RandWhole(9, 12), out = FX_RandWhole(9, 12);
    std::srand(seed);
    Sprite* h[1] = {};
    const VEC3 at{0, 0, 5};
    ASSERT_EQ(FX_SpawnGlowSprites(h, &d, &at), 1);
    auto* g = reinterpret_cast<FX_BeamPrimitive*>(h[0]);
    auto* f = FX_Fields<RayFields>(g);
    EXPECT_EQ(g->startColour, MATH_LerpColor(0x00AAAAAAu, 0x00707070u, colourT));
    EXPECT_FLOAT_EQ(g->end.y, r) << "straight up without a cone";
    EXPECT_FLOAT_EQ(g->startWidth, head);
    EXPECT_FLOAT_EQ(g->endWidth, tail);
    EXPECT_EQ(g->textureOffset, u);
    EXPECT_EQ(g->flip, mirror ? 1 : 0);
    EXPECT_EQ(f->uScroll, mirror ? -scroll : scroll);
    EXPECT_EQ(f->hold, uint32_t(hold));
    EXPECT_FLOAT_EQ(f->fadeIn, peak / float(in));
    EXPECT_FLOAT_EQ(f->fadeOut, -peak / float(out));
    // Glow sprites do not end by themselves, so this one is given back before the next seed.
    PAR_Free(g);
  }
}

// With a hold of 3 and fades of 2 frames the alpha runs peak / 2, peak, peak, peak / 2, 0.
// Reaching 0 starts a new ray in the same record, so the owner's handle stays good.
TEST_F(Sprites, AGlowSpriteFadesOutAndComesBackAsANewRay) {
  const FX_GlowSpriteDesc d{1, 2, 0.25f, 0.3f, 0.1f, 0.05f, 0.005f, 0.01f, 3, 3, 2.0f, 2.0f, 0.3f, 1};
  Sprite* h[1] = {};
  const VEC3 at{0, 0, 5};
  FX_SpawnGlowSprites(h, &d, &at);
  auto* f = FX_Fields<RayFields>(reinterpret_cast<FX_BeamPrimitive*>(h[0]));
  std::vector<float> alphas;
  for (int i = 0; i < 7; ++i) {
    Frame();
    alphas.push_back(f->alpha);
  }
  const float peak = alphas[1];
  EXPECT_FLOAT_EQ(alphas[0], peak / 2);
  EXPECT_FLOAT_EQ(alphas[2], peak) << "held";
  EXPECT_FLOAT_EQ(alphas[3], peak / 2) << "the hold of 3 frames is over";
  EXPECT_FLOAT_EQ(alphas[4], 0.0f) << "reset: a new ray starts dark";
  // The reset came in the fifth of seven frames, so the sixth and seventh have aged the new ray to
  // 2.
  EXPECT_EQ(f->age, 2u) << "reset two frames ago";
  EXPECT_EQ(Beams().size(), 1u) << "glow sprites never end by themselves";
}

}  // namespace
