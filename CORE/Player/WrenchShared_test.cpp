// test-labels: herocombat faults
#include "CORE/Player/WrenchShared.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "ENGINE/animation.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_test_rig.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/error_capture.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

// The damage callback is a plain function pointer with no user data, so the running test reaches
// it through these two globals. SetUp empties the list and points g_wrench at the new fixture's
// record.
std::vector<Moby*> g_struck;
WrenchShared* g_wrench;
// The Wrench type's damage callback: notes the moby in the hit list (when it fits) and answers.
int32_t Struck(Moby*, Moby* m, const VEC3*) {
  // A refused moby is left out of g_struck as well, so its size counts only the strikes the hit
  // list took.
  if (!WrenchShared_AddHit(g_wrench, m)) return 0;
  g_struck.push_back(m);
  return m->type && m->type->kind == 4 ? 4 : 1;
}

class Wrench : public weaponrig::Rig {
 protected:
  void SetUp() override {
    Rig::SetUp();
    g_struck.clear();
    WrenchShared_Init(&w_);
    g_wrench = &w_;
    wrench_ = Moby{};
    wrench_.matrix.m[0] = wrench_.matrix.m[5] = wrench_.matrix.m[10] = wrench_.matrix.m[15] = 1.0f;
  }
  // A throw from (0, y, 0) along +z.
  void Throw(float y) {
    // m[13] is the height in the translation row. It is set before the thrower is copied, so the
    // throw starts at y; the hand is copied after the start and takes the pose the wrench has by
    // then.
    wrench_.matrix.m[13] = y;
    MATRIX4 thrower = wrench_.matrix;
    const VEC3 dir{0, 0, 1};
    WrenchShared_StartThrow(&w_, &wrench_, &thrower, &dir);
    hand_ = wrench_.matrix;
  }
  bool Step() {
    // At 0.05 a step a whole throw takes about 20 steps, ten out to 0.5 and ten back to 1.
    const WrenchThrowParams params{0.05f, 0.3f, Struck, heroObject.heroMoby};
    return WrenchShared_UpdateThrow(&w_, &wrench_, &hand_, &params);
  }
  // The wrench plays an animation, at frame f of it.
  void Animate() {
    ANIM_InitMixer(&mixer_);
    mixer_.primary = &mixer_.trackSlots[0];
    wrench_.mixer = &mixer_;
  }
  // Animation time is in seconds at 30 frames a second, so frame 18 is 0.6. Both track slots get
  // it, so it doesn't matter which of the two is read.
  void AtFrame(float f) { mixer_.trackSlots[0].time = mixer_.trackSlots[1].time = f / 30.0f; }
  alignas(16) ANIM_Mixer mixer_{};
  WrenchShared w_{};
  Moby wrench_{};
  MATRIX4 hand_{};
};

// The expected values fit scale * 4p(1 - p): at 0.25 that is 4 * 0.25 * 0.75 = 0.75, and it is
// zero at both ends whatever the scale.
TEST(WrenchCurve, RisesToTheFarPointAndBack) {
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.25f), 0.75f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.5f), 1.0f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 0.75f), 0.75f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(2.0f, 0.0f), 0.0f, 1e-6f);
  EXPECT_NEAR(WrenchShared_ThrowCurve(1.0f, 1.0f), 0.0f, 1e-6f);
}

TEST_F(Wrench, AStoppingHitAt03GoesOnFrom07OnTheWayBack) {
  Moby* wall = AddTarget({-0.15f, 1.03f, 5.6f}, 4);
  Build();
  Throw(1.0f);
  // Six steps of 0.05 bring the progress to 0.3, where the target is met. The turn mirrors it to 1
  // - 0.3 = 0.7, the same distance from the hand on the way back.
  for (int i = 0; i < 6; ++i) Step();
  ASSERT_EQ(g_struck.size(), 1u);
  EXPECT_EQ(g_struck[0], wall);
  EXPECT_NEAR(w_.throwProgress, 0.7f, 1e-5f);
  EXPECT_EQ(w_.returning, 1);
  EXPECT_EQ(w_.hitCount, 0) << "cleared for the return leg";
  EXPECT_NE(w_.impactShown, 0);
  bool home = false;
  // From 0.7 the hand is about six steps away; the limit of ten only ends the loop if the wrench
  // never comes home.
  for (int i = 0; i < 10 && !home; ++i) home = Step();
  EXPECT_TRUE(home);
}

TEST_F(Wrench, AFloorMetFromAboveKeepsTheWrench03Up) {
  Build();
  // The throw starts 0.2 above the floor, nearer than the 0.3 the wrench keeps, so one step has to
  // lift it. The progress of a single plain step shows that the floor did not count as a stopping
  // hit.
  Throw(0.2f);
  Step();
  EXPECT_NEAR(wrench_.matrix.m[13], 0.3f, 1e-3f);
  EXPECT_EQ(w_.returning, 0) << "no turn back";
  EXPECT_NEAR(w_.throwProgress, 0.05f, 1e-6f);
  EXPECT_EQ(w_.impactShown, 0);
}

TEST_F(Wrench, ASwingStrikesEachMobyOnceAndTheFullListRefusesMore) {
  std::vector<Moby*> targets;
  // Four rows of five, x from -0.6 to 0.6 and z from 2.0 to 2.9. All lie within 1.2 of the swing's
  // points, so it is the list and not the reach that limits the strikes to 16.
  for (int i = 0; i < 20; ++i) targets.push_back(AddTarget({float(i % 5) * 0.3f - 0.6f, 1.0f, 2.0f + float(i / 5) * 0.3f}));
  Build();
  const VEC3 points[2] = {{-0.3f, 1.0f, 2.4f}, {0.3f, 1.0f, 2.4f}};
  const WrenchCallbacks cb{Struck};
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, points, 2, &cb, 1.2f);
  EXPECT_EQ(g_struck.size(), 16u) << "the hit list holds 16; the rest are not struck";
  EXPECT_EQ(w_.hitCount, 16);
  EXPECT_EQ(w_.impactShown, 1);
  EXPECT_EQ(w_.swingStep, 1);
  // The record is not cleared between the calls: sixteen targets are skipped as already struck and
  // the other four are refused by the full list.
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, points, 2, &cb, 1.2f);
  EXPECT_EQ(g_struck.size(), 16u) << "none twice, and still no room";
  EXPECT_FALSE(WrenchShared_AddHit(&w_, targets[0]) && !WrenchShared_WasHit(&w_, targets[0]));
}

TEST_F(Wrench, ASwingThatStrikesNothingShowsItsImpactOnceOnAnEvenStepAgainstTheWorld) {
  Build();
  const WrenchCallbacks cb{Struck};
  const VEC3 air[2] = {{0, 3, 5}, {0.5f, 3, 5}};
  const VEC3 wall[2] = {{0, 3, 39.85f}, {0.5f, 3, 39.85f}};
  // The step counter starts at 0, so the three calls run as steps 0, 1 and 2. The first is even
  // but in the air, the second is at the wall but odd, and only the third can show the impact.
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, air, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 0);
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, wall, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 0) << "odd step: no world test";
  WrenchShared_SwingStrikes(&w_, &wrench_, nullptr, wall, 2, &cb, 0.2f);
  EXPECT_EQ(w_.impactShown, 1);
  EXPECT_EQ(w_.swingStep, 3);
}

TEST_F(Wrench, TrailZeroDrawsNothingUntilFrame17) {
  Build();
  Animate();
  int16_t hold = -1;
  SORT_BeginFrame();
  const uint32_t queued = SORT_QueuedCount();
  // Frame 17 is in the list on purpose: the trail starts there with no length yet, so nothing may
  // be queued until the frame is past it.
  for (float frame : {0.0f, 10.0f, 17.0f}) {
    AtFrame(frame);
    EXPECT_EQ(WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, 0), 0) << frame;
  }
  EXPECT_EQ(SORT_QueuedCount(), queued);
  AtFrame(19.0f);
  EXPECT_GT(WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, 0), 0);
  EXPECT_EQ(SORT_QueuedCount(), queued + 2) << "the trail and its outline";
  // Fading: the hold is chosen in [3, 9) and the trail ends with nothing left.
  AtFrame(23.0f);
  WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, 0);
  EXPECT_GE(hold, 3);
  EXPECT_LT(hold, 9);
  AtFrame(40.0f);
  // The hold is at most 8 frames, so by frame 40 the fade is over whichever value was chosen. The
  // reset to -1 makes the next swing choose again.
  EXPECT_EQ(WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, 0), 0);
  EXPECT_EQ(hold, -1);
}

// The trail follows the hero's swing animation, which a combo cuts short, not the wrench's own:
// the first swing's trail (from frame 17) shows while the hero's animation is past it.
TEST_F(Wrench, TheHeroSwingAnimationTimesTheTrail) {
  Build();
  Animate();
  AtFrame(0.0f);  // the wrench's animation has only begun
  alignas(16) ANIM_Mixer heroMixer{};
  ANIM_InitMixer(&heroMixer);
  heroMixer.primary = &heroMixer.trackSlots[0];
  Moby hero{};
  hero.mixer = &heroMixer;
  SORT_BeginFrame();
  int16_t hold = -1;
  struct Row {
    float heroFrame;
    bool drawn;
  };
  // The wrench's own clock stays at frame 0, which would draw nothing in any row, so the third row
  // passes only if the hero's clock is the one read.
  for (const Row& r : {Row{12.0f, false}, Row{17.0f, false}, Row{19.0f, true}}) {
    heroMixer.trackSlots[0].time = heroMixer.trackSlots[1].time = r.heroFrame / 30.0f;
    EXPECT_EQ(WrenchShared_DrawSwingTrail(&hold, &wrench_, &hero, 0, 0) > 0, r.drawn) << r.heroFrame;
  }
}

// Every style a full armor set asks for draws its trail and outline; a style past them draws
// nothing.
TEST_F(Wrench, EveryArmorSetStyleDrawsItsTrail) {
  Build();
  Animate();
  AtFrame(19.0f);
  // Style 8 is one past the last. The hold starts at -1 in each pass so that no style inherits the
  // fade of the one before.
  for (int32_t style = 0; style <= 8; ++style) {
    SORT_BeginFrame();
    const uint32_t queued = SORT_QueuedCount();
    int16_t hold = -1;
    const int32_t segments = WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, style);
    if (style == 8) {
      EXPECT_EQ(segments, 0);
      EXPECT_EQ(SORT_QueuedCount(), queued);
    } else {
      EXPECT_GT(segments, 0) << style;
      EXPECT_EQ(SORT_QueuedCount(), queued + 2) << style;
    }
  }
}

// The swing's trail is queued into the translucent sort with the trail materials (the main copy
// alpha-blended, the outline additive) and drawn there: every triangle of both copies.
TEST_F(Wrench, TheSwingTrailIsDrawnWithItsMaterials) {
  Build();
  Animate();
  AtFrame(19.0f);
  MATRIX4 identity{};
  identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
  // The translucent queue outlives a test, so it is emptied here; otherwise the count of exactly 2
  // below could include older entries.
  SORT_DrawTranslucentQueue(&identity);  // what earlier tests left
  SORT_BeginFrame();
  int16_t hold = -1;
  const int32_t segments = WrenchShared_DrawSwingTrail(&hold, &wrench_, nullptr, 0, 0);
  ASSERT_GT(segments, 0);
  ASSERT_EQ(SORT_QueuedCount(), 2u);
  const uint8_t* main = reinterpret_cast<const uint8_t*>(&WrenchShared_TrailMaterial(0)->layers[0]);
  const uint8_t* outline = reinterpret_cast<const uint8_t*>(&WrenchShared_TrailMaterial(1)->layers[0]);
  EXPECT_EQ(main[53], 18) << "blended without alpha test";
  EXPECT_EQ(main[52], 0) << "alpha blending";
  EXPECT_EQ(outline[52], 1) << "additive";
  EXPECT_EQ(WrenchShared_TrailMaterial(2)->flags, 0x6u);
  alignas(64) static uint32_t list[16384];
  // GU_CALL records the commands into the array instead of sending them to be drawn, which lets
  // the test read them back afterwards.
  sceGuStart(GU_CALL, list, sizeof list);
  sceGumMatrixMode(0);
  sceGumLoadMatrix(identity.m);
  // The two cursors enclose just the queue's own commands, leaving out the matrix set-up above.
  const uint32_t* from = static_cast<const uint32_t*>(sceGuGetCursor());
  SORT_DrawTranslucentQueue(&identity);
  const uint32_t* to = static_cast<const uint32_t*>(sceGuGetCursor());
  sceGuFinish();
  int32_t triangles = 0;
  // In this word 0x04 is the GE's draw command, 3 the triangle type and the low half the vertex
  // count, 3. Each match is therefore one triangle.
  for (const uint32_t* w = from; w < to; ++w) triangles += *w == 0x04030003u;
  EXPECT_EQ(triangles, 2 * 2 * segments) << "two triangles a segment, in the trail and its outline";
  EXPECT_EQ(SORT_QueuedCount(), 0u);
}

// A wrench is made at every switch back to it: its missing sounds are reported once.
TEST_F(Wrench, MissingSoundsAreReportedOnceNotAtEveryWrench) {
  // SetUp has already called WrenchShared_Init, so the one report per sound may be spent.
  // Forgetting that run lets the capture see it, and three calls must then give 3 reports, not 9.
  WrenchShared_ForgetStartUp();
  ErrCapture reports;
  for (int i = 0; i < 3; ++i) WrenchShared_Init(&w_);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports.Text(0), "Unable to find wrench swing sound 0x09B077B5.");
  EXPECT_EQ(reports.Text(1), "Unable to find wrench hit sound 0xE2727F03.");
  EXPECT_EQ(reports.Text(2), "Unable to find wrench throw sound 0x64A0B940.");
}

TEST(WrenchStrip, TwoTrianglesPerSegmentWithTheAlphaOnTop) {
  // Three inner and outer pairs bound two segments. With two triangles a segment and no shared
  // vertices that makes 2 * 2 * 3 = 12, the size of the array below.
  const VEC4 pts[6] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 2, 1}, {1, 0, 2, 1}};
  WrenchTrailVertex v[12];
  ASSERT_EQ(WrenchShared_BuildTrailStrip(v, pts, 2, 6, 0, 2048, 0xABC), 12);
  // The alpha fills the top four bits above the 12-bit colour: 6 << 12 | 0xABC = 0x6ABC.
  EXPECT_EQ(v[0].colour, 0x6ABC);
  EXPECT_EQ(v[0].u, 2048);
  // u falls by 2048 / segments along the trail, here 1024 a segment, while v runs across it from
  // vStart to vEnd.
  EXPECT_EQ(v[2].u, 1024);
  EXPECT_EQ(v[1].v, 2048);
  EXPECT_EQ(v[0].v, 0);
  EXPECT_EQ(v[11].z, 2.0f);
}

}  // namespace
