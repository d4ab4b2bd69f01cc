// test-labels: grindrail levelobjects
// The grind-rail gate and its switches: members, opening and closing by the switches' hits, the
// contact flash, the refusals, and the switch glow.
#include <gtest/gtest.h>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "CORE/Player/grind.h"
#include "CORE/game_main.h"
#include "EFFECTS/fx_test_support.h"
#include "ENGINE/draw_test_view.h"
#include "ENGINE/view.h"
#include "HUD/helpbox.h"
#include "MOBYS/GrindrailController/grindrail_test_world.h"
#include "SHARED/error_capture.h"

namespace {

using grindtest::Flags;
using grindtest::InGrid;

// Each test gets a fresh world in which Ready wires switches to a gate by hand, since the gate
// learns its members from the switches' Init. The tests then drive the gate directly or through
// Hit, and read the results from its state.
class GateTest : public ::testing::Test {
 protected:
  GateTest() {
    // These ids reappear in the expected error texts. Gate 1 stands at z 40, outside the
    // collecting box of Ready, which reaches 10 units from the origin.
    MobyTestWorld::Place(w_.Gate(0), 0x100, 0, 0, 0);
    MobyTestWorld::Place(w_.Gate(1), 0x101, 0, 0, 40);
    for (int i = 0; i < 3; ++i) MobyTestWorld::Place(w_.Switch(i), 0x200 + i, 2, 0, float(i));
    w_.BuildGrid();
    GrindrailSwitch_TypeLoad(w_.switches_);
  }
  GrindrailGateState* S(Moby* g) { return GrindrailGate_State(g); }
  GrindrailSwitchPvars* Sw(Moby* s) { return static_cast<GrindrailSwitchPvars*>(s->pvars); }
  // A gate with switches 0 and 1 as members 0 and 1 (switch 1 toggling), all in play.
  Moby* Ready() {
    Moby* g = w_.Gate(0);
    // Clearing comes before the switches' Init, because that is what registers them; clearing
    // afterwards would leave the gate with no members.
    GrindrailGate_ClearMembers(g);
    EXPECT_EQ(GrindrailGate_Init(g), 1);
    for (int i = 0; i < 2; ++i) {
      Sw(w_.Switch(i))->gate = g;
      Sw(w_.Switch(i))->gateMember = i;
      // Gives 0 for switch 0, which stays on after one hit, and 1 for switch 1, which flips at
      // each accepted hit.
      Sw(w_.Switch(i))->toggleOnOff = uint8_t(i);
      EXPECT_EQ(GrindrailSwitch_Init(w_.Switch(i)), 1);
    }
    const VEC3 c{0, 0, 0}, h{10, 10, 10};
    GrindrailGate_CollectOnSegment(&c, &h);
    GrindrailSwitch_CollectOnSegment(&c, &h);
    return g;
  }
  // The tests expect 3 for a hit the switch takes and 1 for one it ignores.
  int32_t Hit(Moby* s, Moby* source) { return GrindrailSwitch_Damage(s, 0, 0, nullptr, nullptr, source, 1); }
  Moby* Hero() { return heroObject.heroMoby; }
  grindtest::World w_;
};

// The cases share one gate and run in order, so the second 0 is refused as a duplicate of the
// first. Members 0, 31 and 5 remain: 1 + 0x80000000 + 0x20 gives the mask 0x80000021. The count
// stays at 31 + 1 = 32 although 5 is added later.
TEST_F(GateTest, MembersZeroToThirtyOneOnceEach) {
  Moby* g = w_.Gate(0);
  GrindrailGate_ClearMembers(g);
  const struct {
    int32_t member, want;
  } cases[] = {{0, 1}, {31, 1}, {-1, 0}, {32, 0}, {0, 0}, {5, 1}};
  for (const auto& c : cases) EXPECT_EQ(GrindrailGate_AddMember(g, nullptr, c.member), c.want) << c.member;
  EXPECT_EQ(S(g)->memberCount, 32);
  EXPECT_EQ(S(g)->registered, 0x80000021u);
  int32_t count = 0;
  // Starts at 1 so that reading 0 back proves GetLinks wrote it.
  uint32_t set = 1;
  GrindrailGate_GetLinks(g, &count, &set);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(set, 0u);
}

// The state and the grid change at once with the last switch, while closedness moves by 1/30 per
// Update call. The zero dt passed here shows that the fade counts calls, not time.
TEST_F(GateTest, OpensWhenEveryMemberIsOnAndClosesFromWhereItIs) {
  Moby* g = Ready();
  EXPECT_EQ(Flags(g), 0x1411);
  GrindrailGate_SetMember(g, 0, true);
  EXPECT_EQ(g->state, GRINDGATE_CLOSED);
  GrindrailGate_SetMember(g, 1, true);
  EXPECT_EQ(g->state, GRINDGATE_OPEN);
  EXPECT_FALSE(InGrid(g)) << "the hero passes while it still fades";
  EXPECT_FLOAT_EQ(S(g)->closeRate, -0.03333334f);
  GrindrailGate_SetMember(g, 1, true);  // again: no change
  EXPECT_EQ(g->state, GRINDGATE_OPEN);
  for (int i = 0; i < 10; ++i) GrindrailGate_Update(g, 0);
  const float partly = S(g)->closedness;
  // Ten calls at 1/30 each: 1 - 10/30 = 2/3.
  EXPECT_NEAR(partly, 2.0f / 3.0f, 1e-5f);
  GrindrailGate_SetMember(g, 0, false);
  EXPECT_EQ(g->state, GRINDGATE_CLOSED);
  EXPECT_TRUE(InGrid(g));
  GrindrailGate_Update(g, 0);
  EXPECT_NEAR(S(g)->closedness, partly + 1.0f / 30.0f, 1e-5f) << "closing starts from the current closedness";
  GrindrailGate_SetMember(g, 0, true);
  // The fade restarts from about 0.7, so it reaches 0 after some 21 calls; the rest check that
  // closedness stops at exactly 0 and doesn't go negative.
  for (int i = 0; i < 30; ++i) GrindrailGate_Update(g, 0);
  EXPECT_EQ(S(g)->closedness, 0.0f) << "open within 30 frames";
}

// Two values are followed: contact, the strength that holds at 1 until EndContact and then drops
// by 1/15 a call, and flash, a spring that chases it with a lag.
TEST_F(GateTest, ContactFallsOverFifteenFramesAndTheFlashOvershootsAndSettles) {
  Moby* g = Ready();
  const VEC3 at{0, 1, 0};
  GrindrailGate_SetContactPoint(g, &at);
  EXPECT_FLOAT_EQ(S(g)->contactPoint.y, 1.0f);
  GrindrailGate_Update(g, 0);
  EXPECT_NEAR(S(g)->flash, 0.1443f, 1e-4f) << "the spring's first step toward the contact";
  for (int i = 0; i < 39; ++i) GrindrailGate_Update(g, 0);
  EXPECT_FLOAT_EQ(S(g)->contact, 1.0f);
  EXPECT_NEAR(S(g)->flash, 1.0f, 1e-4f) << "and it settles on it";
  GrindrailGate_EndContact(g);
  for (int i = 0; i < 14; ++i) GrindrailGate_Update(g, 0);
  // 1 - 14/15 = 0.0667, one step short of zero.
  EXPECT_NEAR(S(g)->contact, 0.0666667f, 1e-5f);
  EXPECT_GT(S(g)->flash, 0.2f) << "the flash trails the falling strength";
  GrindrailGate_Update(g, 0);
  EXPECT_NEAR(S(g)->contact, 0.0f, 1e-6f) << "gone in 15 frames";
  for (int i = 0; i < 60; ++i) GrindrailGate_Update(g, 0);
  // An exact comparison, unlike the one after the fifteenth step, which allows for rounding left
  // by the repeated subtraction.
  EXPECT_EQ(S(g)->contact, 0.0f);
  EXPECT_NEAR(S(g)->flash, 0.0f, 1e-3f);
}

TEST_F(GateTest, AGateWithoutACollisionMeshIsRefused) {
  // The mesh belongs to the type's form, not to the single gate, so it is removed there before
  // Init looks for it.
  w_.gates_->forms[0].colMesh = nullptr;
  ErrCapture err;
  EXPECT_EQ(GrindrailGate_Init(w_.Gate(0)), 0);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(err.Severity(0), 2);
  EXPECT_EQ(err.Text(0), "Grindrail gate <0x00000100> requires collision mesh.");
}

TEST_F(GateTest, OnlyTheHeroTogglesASwitch) {
  Moby* g = Ready();
  Moby* s0 = w_.Switch(0);
  Moby* s1 = w_.Switch(1);
  // Another moby and a null source are both turned away without touching the switch's state or its
  // visible parts.
  EXPECT_EQ(Hit(s1, w_.Plain(1)), 1);
  EXPECT_EQ(Hit(s1, nullptr), 1);
  EXPECT_EQ(s1->state, 0);
  EXPECT_EQ(s1->groupMask, GRINDSWITCH_PARTS_OFF);
  // The one-shot switch: on, out of the grid, the gate told.
  EXPECT_EQ(Hit(s0, Hero()), 3);
  EXPECT_EQ(s0->state, 1);
  EXPECT_EQ(s0->groupMask, GRINDSWITCH_PARTS_ON);
  EXPECT_FALSE(InGrid(s0));
  // Bit 0 alone is set, so the gate still waits for member 1.
  EXPECT_EQ(S(g)->set, 1u);
  // The toggling switch opens the gate, then closes it again.
  EXPECT_EQ(Hit(s1, Hero()), 3);
  EXPECT_EQ(g->state, GRINDGATE_OPEN);
  EXPECT_TRUE(InGrid(s1));
  EXPECT_EQ(Hit(s1, Hero()), 3);
  EXPECT_EQ(s1->state, 0);
  EXPECT_EQ(g->state, GRINDGATE_CLOSED);
  // Switching s1 off cleared bit 1 and left the bit of s0, which is enough to close the gate.
  EXPECT_EQ(S(g)->set, 1u);
  // Each activation sets the switches off and the gate closed again.
  GrindrailSwitch_UpdateAll();
  GrindrailGate_UpdateAll();
  const VEC3 c{0, 0, 0}, h{10, 10, 10};
  GrindrailGate_CollectOnSegment(&c, &h);
  GrindrailSwitch_CollectOnSegment(&c, &h);
  EXPECT_EQ(s0->state, 0);
  EXPECT_TRUE(InGrid(s0));
  EXPECT_EQ(S(g)->set, 0u);
}

// A refused switch must not take up a member number. The table reuses switch 0 on one gate, and
// each bad link or number must give exactly one report.
TEST_F(GateTest, SwitchesWithoutTheirGateOrMemberAreRefused) {
  Moby* g = w_.Gate(0);
  GrindrailGate_ClearMembers(g);
  ASSERT_EQ(GrindrailGate_Init(g), 1);
  // A placed moby with an id of its own, so that its type is the reason for the refusal.
  MobyTestWorld::Place(w_.Plain(1), 0x901);
  const struct {
    const char* what;
    Moby* gate;
    int32_t member;
    const char* text;
  } cases[] = {
      {"no gate", nullptr, 0, "GrindrailSwitch <0x00000200> missing GrindrailGate reference."},
      {"another type", w_.Plain(1), 0, "GrindrailSwitch <0x00000200> missing GrindrailGate reference."},
      {"member 32", g, 32, "GrindrailSwitch <0x00000200> duplicate or unset gateMember 32."},
      {"member -1", g, -1, "GrindrailSwitch <0x00000200> duplicate or unset gateMember -1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Sw(w_.Switch(0))->gate = c.gate;
    Sw(w_.Switch(0))->gateMember = c.member;
    ErrCapture err;
    EXPECT_EQ(GrindrailSwitch_Init(w_.Switch(0)), 0);
    ASSERT_EQ(err.size(), 1u);
    EXPECT_EQ(err.Severity(0), 2);
    EXPECT_EQ(err.Text(0), c.text);
  }
  Sw(w_.Switch(1))->gate = g;
  // Member 3 is accepted although 0 to 2 are unused: numbers may have gaps, but not repeats.
  Sw(w_.Switch(1))->gateMember = 3;
  Sw(w_.Switch(2))->gate = g;
  Sw(w_.Switch(2))->gateMember = 3;
  EXPECT_EQ(GrindrailSwitch_Init(w_.Switch(1)), 1);
  ErrCapture err;
  EXPECT_EQ(GrindrailSwitch_Init(w_.Switch(2)), 0) << "a duplicate member";
  EXPECT_EQ(err.Text(0), "GrindrailSwitch <0x00000202> duplicate or unset gateMember 3.");
}

// The alpha fits (width - 8) * 32 held between 0 and 255: width 9 gives 32, 12 gives 128, and 16
// would give 256 and is capped at 255.
TEST_F(GateTest, TheGlowRampAndTheOneVectorRenormalisedAFrame) {
  const struct {
    int32_t width, alpha;
  } ramp[] = {{8, 0}, {9, 32}, {12, 128}, {16, 255}, {40, 255}};
  for (const auto& r : ramp) EXPECT_EQ(GrindrailSwitch_GlowAlpha(10, 10 + r.width), r.alpha) << r.width;

  Ready();
  for (int i = 0; i < 3; ++i) GrindrailSwitch_State(w_.Switch(i))->glow = VEC2{0.3f, 0.4f};  // length 0.5
  GRIND_LockState()->lockMode = false;
  // Outside a ride the frame call must leave the vectors as they were.
  GrindrailSwitch_Frame(w_.switches_);
  EXPECT_FLOAT_EQ(GrindrailSwitch_State(w_.Switch(0))->glow.x, 0.3f) << "nothing turns out of a ride";
  GRIND_LockState()->lockMode = true;
  GAME_FrameCounter = 4;  // 4 mod 3: switch 1
  GrindrailSwitch_Frame(w_.switches_);
  GRIND_LockState()->lockMode = false;
  for (int i = 0; i < 3; ++i) {
    const VEC2 v = GrindrailSwitch_State(w_.Switch(i))->glow;
    // Switch 1 has its turn and is brought to length 0.2; the others keep 0.5, as turning alone
    // doesn't change a length.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y), i == 1 ? 0.2f : 0.5f, 1e-5f) << i;
  }
  const VEC2 v = GrindrailSwitch_State(w_.Switch(0))->glow;
  // Switch 0 was turned without being renormalised, so the turn doesn't depend on whose turn it
  // is: pi / 30 = 0.1047198.
  EXPECT_NEAR(std::atan2(v.y, v.x) - std::atan2(0.4f, 0.3f), 0.1047198f, 1e-5f) << "turned by 6 degrees";
}

// Each glow takes two vertices, so switch 0 owns v[0] and v[1], switch 1 owns v[2] and v[3], and a
// glow for switch 2 would begin at v[4].
TEST_F(GateTest, SwitchGlowsAreRedOffGreenOnAndDrawnOnlyInARide) {
  Ready();
  grindtest::DrawView();
  DRAW_BeginFrame();
  for (int i = 0; i < 3; ++i) w_.Switch(i)->matrix.m[14] = 10;
  w_.Switch(2)->matrix.m[14] = 400;  // far off: narrower than 9 pixels
  GrindrailSwitch_State(w_.Switch(2))->glow = VEC2{0.2f, 0};
  uint32_t left = 0;
  // The pointer is taken before drawing, so it shows where the coming glows will be written.
  const auto* v = static_cast<const DRAW_Vertex1*>(DRAW_PeekVertices(1, &left));
  GRIND_LockState()->lockMode = false;
  GrindrailSwitch_Draw(w_.switches_);
  EXPECT_EQ(DRAW_ItemCount(), 0u) << "no glow out of a ride";
  GRIND_LockState()->lockMode = true;
  GrindrailSwitch_Draw(w_.switches_);
  ASSERT_EQ(DRAW_ItemCount(), 1u) << "one item for every glow";
  EXPECT_EQ(v[1].colour, 0xFF0000FFu) << "red while off, full alpha from 16 pixels";
  EXPECT_EQ(v[3].colour, 0xFF0000FFu);
  EXPECT_GT(v[1].x - v[0].x, 16);
  Hit(w_.Switch(1), Hero());
  DRAW_BeginFrame();
  // Peeked again, because a new frame has begun since the earlier pointer was taken.
  v = static_cast<const DRAW_Vertex1*>(DRAW_PeekVertices(1, &left));
  GrindrailSwitch_Draw(w_.switches_);
  GRIND_LockState()->lockMode = false;
  EXPECT_EQ(v[3].colour & 0xFFFFFF, 0x00FF00u) << "green while on";
  EXPECT_EQ(v[5].colour, 0u) << "the far switch wrote nothing";
  DRAW_Shutdown();
}

// Uses its own one-gate world and an identity camera, with the gate at z 5, between the near plane
// at 0.5 and the far plane at 1000.
TEST(GatePreDraw, AnOpenGateDrawsNothing) {
  fxtest::ParticleMemory();
  DRAWTEST_StartQueue();
  MATRIX4 cam{};
  cam.m[0] = cam.m[5] = cam.m[10] = cam.m[15] = 1.0f;
  VIEW_SetCamera(&cam);
  VIEW_SetPerspective(VIEW_HorizontalFov(VIEW_BOOT_FOV), VIEW_BOOT_FOV, 0.5f, 1000.0f);
  VIEW_BuildFrustum(nullptr, nullptr, nullptr, nullptr);
  FRUSTUM_SetCurrent(nullptr);
  MobyTestWorld w(1, 1, 160);
  MobyType* t = w.AddType(&GrindrailGate_Class, 1);
  ColMesh mesh{};
  mesh.vertexCount = 4;
  // The mesh must be in place before TypeLoad and Init: Init refuses a gate without one, and the
  // scratch vertices checked at the end need a mesh to be sized by.
  t->forms[0].colMesh = &mesh;
  t->forms[0].model = nullptr;
  w.Install();
  Moby* g = &t->instances[0];
  MobyTestWorld::Place(g, 0x100, 0, 0, 5);
  GrindrailGate_TypeLoad(t);
  ASSERT_EQ(GrindrailGate_Init(g), 1);
  GrindrailGate_Activate(g);
  const uint32_t before = DRAW_ItemCount();
  GrindrailGate_PreDraw(g);
  EXPECT_GT(DRAW_ItemCount(), before) << "a closed gate in view draws its barrier";
  // Closedness alone is changed, which shows that it decides whether the barrier is drawn.
  GrindrailGate_State(g)->closedness = 0;
  const uint32_t open = DRAW_ItemCount();
  GrindrailGate_PreDraw(g);
  EXPECT_EQ(DRAW_ItemCount(), open);
  EXPECT_NE(GrindrailGate_GetScratchVerts(), nullptr) << "room for the largest collision mesh";
  DRAW_Shutdown();
  PAR_Shutdown();
}

}  // namespace
