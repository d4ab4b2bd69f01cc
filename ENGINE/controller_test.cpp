// test-labels: shell
#include "ENGINE/controller.h"

#include <gtest/gtest.h>

#include "CORE/cheat.h"
#include "CORE/gamestate_block.h"
#include "platform/ctrl/ctrl.h"

namespace {

// What the pretend pad holds; Frame sets it and Source reports it to the platform layer.
uint32_t heldButtons;
uint8_t heldX = 128, heldY = 128;

bool Source(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = heldButtons;
  *lx = heldX;
  *ly = heldY;
  return true;
}

// The toggles live in the game state.
GameStateBlock gameState;

// The controller keeps its state in file-level variables that outlive a test, so SetUp has to
// bring masks, limits, toggles and stick history back to a known point.
class Pad : public testing::Test {
 protected:
  void SetUp() override {
    // The game state is attached before the CHEAT calls, which work on the toggles in it.
    GS_Attach(&gameState, 0);
    plat::CtrlReset();
    plat::CtrlSetLiveSource(Source);
    CHEAT_Disable(4);
    CHEAT_Disable(6);
    // Init also drops a limit left by an earlier test; otherwise enabling bit 2 on the next line
    // could be refused.
    ASSERT_EQ(CONTROLLER_Init(), 1);
    CONTROLLER_SetEnabledMask(2);
    Frame(0);  // the stick directions of the frame before start centred
  }
  void TearDown() override {
    plat::CtrlSetLiveSource(nullptr);
    CHEAT_Disable(4);
    CHEAT_Disable(6);
  }
  // One frame: the platform samples the pad, then the game reads it.
  static void Frame(uint32_t buttons, uint8_t x = 128, uint8_t y = 128) {
    // The held values are set before the platform samples, and the sample is taken before Update,
    // so the game reads this frame's input and not the last one's.
    heldButtons = buttons;
    heldX = x;
    heldY = y;
    plat::CtrlSample();
    CONTROLLER_Update();
  }
};

// The cases stand on both sides of each threshold: 7 and 8, 94 and 95, 159 and 160, 246 and 247.
// Byte 200 checks the slope: 200 - 159 = 41 steps of 1/87.
TEST(PadStick, AxisMapping) {
  struct Case { uint8_t v; float want; };
  const Case cases[] = {
      {0, -1.0f}, {7, -1.0f}, {8, -87.0f / 87.0f}, {94, -1.0f / 87.0f}, {95, 0.0f}, {128, 0.0f},
      {159, 0.0f}, {160, 1.0f / 87.0f}, {200, 41.0f / 87.0f}, {246, 87.0f / 87.0f}, {247, 1.0f}, {255, 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(CONTROLLER_StickAxis(c.v), c.want) << int(c.v);
  // Exact equality here, since the float comparison above tolerates a tiny non-zero value that
  // would count as a direction.
  EXPECT_EQ(CONTROLLER_StickAxis(95), 0.0f);
}

TEST(PadStick, Directions) {
  struct Case { float x, y; uint32_t bits; };
  const Case cases[] = {
      {0, 0, 0}, {-0.5f, 0, PAD_LEFT}, {0.1f, 0, PAD_RIGHT}, {0, -1, PAD_UP}, {0, 1, PAD_DOWN},
      {-1, 1, PAD_LEFT | PAD_DOWN}, {1, -1, PAD_RIGHT | PAD_UP},
  };
  for (const Case& c : cases) EXPECT_EQ(CONTROLLER_StickDirections(c.x, c.y), c.bits) << c.x << " " << c.y;
}

TEST_F(Pad, DisabledConsumerSeesANeutralPadWithTheCurrentTime) {
  // Both stick bytes lie outside the dead zone, so a neutral record cannot be mistaken for the
  // live one.
  Frame(CTRL_CROSS | CTRL_UP, 20, 230);
  const PadState* live = CONTROLLER_GetPad(2);
  EXPECT_EQ(live->buttons, CTRL_CROSS | CTRL_UP);
  // The stick points left and down here, yet the latch edges hold buttons only.
  EXPECT_EQ(CONTROLLER_GetLatchEdges(2), CTRL_CROSS | CTRL_UP);

  const PadState* off = CONTROLLER_GetPadState(0x200);
  EXPECT_NE(off, live);
  EXPECT_EQ(off->buttons, 0u);
  EXPECT_EQ(off->stickX, 128);
  EXPECT_EQ(off->stickY, 128);
  EXPECT_EQ(off->axisX, 0.0f);
  EXPECT_EQ(off->axisY, 0.0f);
  EXPECT_EQ(off->timeStamp, live->timeStamp);
  const PadLatch* empty = CONTROLLER_GetLatch(0x200);
  EXPECT_EQ(empty->make | empty->breaks | empty->press, 0u);
  EXPECT_EQ(empty->release, 0xFFFFFFFFu);
  EXPECT_EQ(CONTROLLER_GetLatchEdges(0x200), 0u);
  EXPECT_EQ(CONTROLLER_GetPressed(0x200), 0u);
  EXPECT_EQ(CONTROLLER_GetButtonsWithStick(0x200), 0u);
  EXPECT_EQ(CONTROLLER_SetPressed(0x200, CTRL_START), 0);

  CONTROLLER_SetEnabledMask(0);  // bit 0 counts as enabled whatever the mask
  EXPECT_TRUE(CONTROLLER_IsInputEnabled(1));
  EXPECT_FALSE(CONTROLLER_IsInputEnabled(2));
  // The same pointer, not just equal contents: consumers with input share one live record.
  EXPECT_EQ(CONTROLLER_GetPad(1), live);
}

TEST_F(Pad, PressEdgesAndStickDirections) {
  Frame(CTRL_START, 0, 128);  // stick held left
  EXPECT_EQ(CONTROLLER_GetPressed(2), CTRL_START | PAD_LEFT);
  EXPECT_EQ(CONTROLLER_GetButtonsWithStick(2), CTRL_START | PAD_LEFT);
  Frame(CTRL_START, 0, 128);
  EXPECT_EQ(CONTROLLER_GetPressed(2), 0u);  // held: no new edge, and the stick direction is old
  EXPECT_EQ(CONTROLLER_GetButtonsWithStick(2), CTRL_START | PAD_LEFT);
  // Letting go of START and moving the stick from left to down gives one new press, since releases
  // do not count.
  Frame(0, 128, 255);
  EXPECT_EQ(CONTROLLER_GetPressed(2), uint32_t(PAD_DOWN));
  EXPECT_EQ(CONTROLLER_GetButtonsWithStick(2), uint32_t(PAD_DOWN));
  EXPECT_FLOAT_EQ(CONTROLLER_GetPad(2)->axisY, 1.0f);

  // The replacement wipes the whole set of button edges and adds nothing to what was there.
  EXPECT_EQ(CONTROLLER_SetPressed(2, CTRL_TRIANGLE), 1);  // swallow or inject a press
  EXPECT_EQ(CONTROLLER_GetLatchEdges(2), CTRL_TRIANGLE);
}

// The count runs 3, 2, 1, 0 over the first three updates; the fourth finds 0 and lifts the limit.
TEST_F(Pad, LimitLapsesOnTheFourthUpdate) {
  CONTROLLER_LimitEnabledMask(0x200, 3);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0u);  // 2 is outside the limit
  for (int update = 1; update <= 3; ++update) {
    // Asking for 0x202 on each round shows that bit 2 is still refused before each of the three
    // updates.
    CONTROLLER_SetEnabledMask(0x202);
    EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u) << update;
    Frame(0);
  }
  CONTROLLER_SetEnabledMask(0x200);
  Frame(0);  // the fourth update
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u);  // kept after the limit lapses
  CONTROLLER_SetEnabledMask(0x202);
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x202u);
}

TEST_F(Pad, FlipToggleTurnsStickAndDirectionsOutsideTheMenu) {
  CHEAT_Enable(6);
  // 0x1002 shows that a mask of several bits is turned; only 0x200 or 0x4000 standing alone is
  // exempt.
  struct Case { uint32_t mask; bool flipped; };
  for (Case c : {Case{2, true}, Case{0x200, false}, Case{0x4000, false}, Case{0x1002, true}}) {
    // The mask is set before the frames because Update decides on the flip while sampling.
    CONTROLLER_SetEnabledMask(c.mask);
    // An empty frame releases the buttons of the previous case, so that the next one makes fresh
    // edges.
    Frame(0);
    Frame(CTRL_UP | CTRL_LEFT | CTRL_CROSS, 10, 200);
    // Consumer 1 can read the live records under each of these masks.
    const PadState* pad = CONTROLLER_GetPad(1);
    const PadLatch* latch = CONTROLLER_GetLatch(1);
    uint32_t turned = c.flipped ? CTRL_DOWN | CTRL_RIGHT | CTRL_CROSS : CTRL_UP | CTRL_LEFT | CTRL_CROSS;
    EXPECT_EQ(pad->buttons, turned) << c.mask;
    EXPECT_EQ(latch->make, turned) << c.mask;
    EXPECT_EQ(latch->press, turned) << c.mask;
    // Holds only if no button reported as down is also reported as up, so the release word must be
    // turned too.
    EXPECT_EQ(latch->release, ~turned & latch->release) << c.mask;
    EXPECT_EQ(pad->stickX, c.flipped ? 245 : 10) << c.mask;
    EXPECT_EQ(pad->stickY, c.flipped ? 55 : 200) << c.mask;
    // Turned, byte 10 becomes 245 and the axis 86/87; unturned it is -85/87.
    EXPECT_EQ(pad->axisX > 0, c.flipped) << c.mask;
  }
}

TEST_F(Pad, MirrorToggleSwapsLeftAndRight) {
  Frame(0, 20, 128);
  const PadState* pad = CONTROLLER_GetPad(2);
  struct Case { bool mirror; float x; uint8_t byte; int leftOfLeft, rightOfLeft; };
  // The toggle goes on after the sample was taken: the helpers look at it on each call and leave
  // the pad record alone. Byte 20 then reads as 255 - 20 = 235.
  for (Case c : {Case{false, pad->axisX, 20, 1, 0}, Case{true, -pad->axisX, 235, 0, 1}}) {
    if (c.mirror) CHEAT_Enable(4);
    EXPECT_EQ(CONTROLLER_GetStickXSigned(pad), c.x);
    EXPECT_EQ(CONTROLLER_GetStickXByte(pad), c.byte);
    EXPECT_EQ(CONTROLLER_IsLeft(CTRL_LEFT), c.leftOfLeft);
    EXPECT_EQ(CONTROLLER_IsRight(CTRL_LEFT), c.rightOfLeft);
    // Right mirrors left, so the same expected value serves: 1 without the toggle, 0 with it.
    EXPECT_EQ(CONTROLLER_IsRight(CTRL_RIGHT), c.leftOfLeft);
  }
}

TEST_F(Pad, FlushIsForTheOwnerAndForgetsEdgesAndLimits) {
  Frame(CTRL_CIRCLE);
  CONTROLLER_LimitEnabledMask(0x2, 10);
  EXPECT_EQ(CONTROLLER_FlushData(0x200), 0);  // not enabled: refused
  // The refused flush must leave the owner's edge in place.
  EXPECT_EQ(CONTROLLER_GetLatchEdges(2), CTRL_CIRCLE);
  EXPECT_EQ(CONTROLLER_FlushData(2), 1);
  EXPECT_EQ(CONTROLLER_GetLatchEdges(2), 0u);
  // Had the ten-frame limit survived the flush, this would be cut down to 0x2.
  CONTROLLER_SetEnabledMask(0x202);  // the limit is gone
  EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x202u);
  CONTROLLER_SetEnabledMask(0);
  // Consumer 0 has no bit to be enabled, so this passes only because the mask is 0 as well.
  EXPECT_EQ(CONTROLLER_FlushData(0), 1);  // nobody owns the pad: anyone may flush
}

}  // namespace
