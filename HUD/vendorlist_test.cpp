// test-labels: vendors
// The vendor wheel: its refusals, the scroll's length and cue, wrapping, disabled items and the
// slots a short list takes, and the grey of a disabled item.
#include "HUD/vendorlist.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ENGINE/texture.h"
#include "HUD/hud2d.h"
#include "HUD/hud_list_walk.h"
#include "HUD/hudsound.h"
#include "platform/gu/gu.h"

namespace {

constexpr uint32_t UP = 0x10, DOWN = 0x40;

struct Wheel {
  VendorList list{};
  VendorItem items[16]{};
  std::vector<int32_t> cues;
  explicit Wheel(int n) {
    // The observer lambda captures nothing, so it reaches the log through a static pointer. The
    // wheel built last therefore receives the cues, even while an earlier one is alive.
    static std::vector<int32_t>* log;
    log = &cues;
    HUD_CueObserver = [](int32_t cue) { log->push_back(cue); };
    EXPECT_EQ(VENDORLIST_Init(&list, items), 1);
    for (int i = 0; i < n; ++i) VENDORLIST_Add(&list, 20 + i, 0, 10 * i, 0, i, 1);
    VENDORLIST_Finish(&list);
    VENDORLIST_SetSpacing(&list, 10);
    VENDORLIST_SetSpeed(&list, 8.0f);
  }
  // The log lives in this wheel, so the observer must be gone before the vector is.
  ~Wheel() { HUD_CueObserver = nullptr; }
  // Frames until the wheel is idle again.
  int Run(uint32_t buttons) {
    // The buttons are given for the first frame only, so one call makes at most one step. That
    // frame counts, hence a wheel that does not scroll returns 1; the limit of 100 stops a wheel
    // that cannot become idle.
    VENDORLIST_Update(&list, buttons);
    int frames = 1;
    while (VENDORLIST_State(&list) != VENDORLIST_IDLE && frames < 100) VENDORLIST_Update(&list, 0), ++frames;
    return frames;
  }
};

TEST(VendorList, InitRefusesAnOddAddressAndAddsOnlyWhileBuilding) {
  VendorList list{};
  alignas(4) static uint8_t raw[64];
  EXPECT_EQ(VENDORLIST_Init(&list, reinterpret_cast<VendorItem*>(raw + 1)), 0);
  EXPECT_EQ(list.state, VENDORLIST_REFUSED);

  Wheel w(2);
  EXPECT_EQ(w.list.visible, 5);
  EXPECT_EQ(w.list.count, 2);
  EXPECT_EQ(VENDORLIST_Add(&w.list, 1, 0, 0, 0, 0, 0), 0) << "refused after the finish";
  EXPECT_EQ(w.list.count, 2);
  ASSERT_EQ(VENDORLIST_Init(&w.list, w.items), 1);
  EXPECT_EQ(VENDORLIST_Add(&w.list, 1, 0, 0, 0, 0, 0), 1) << "accepted again after the next init";
  // The second init cleared count, and the add raises only the build count.
  EXPECT_EQ(VENDORLIST_Select(&w.list, 0), 0) << "nothing to select before the finish";
}

TEST(VendorList, ScrollLastsSixFramesWrapsAndPlaysTheNavCue) {
  Wheel w(4);
  // Five frames reach 40, still short of 42; the sixth reaches 48 and ends the scroll.
  EXPECT_EQ(w.Run(DOWN), 6) << "distance 42 at 8 a frame";
  EXPECT_EQ(w.list.selected, 1);
  EXPECT_EQ(w.cues, std::vector<int32_t>{HUD_CUE_NAV});
  ASSERT_EQ(VENDORLIST_Select(&w.list, 3), 1);
  w.Run(DOWN);
  EXPECT_EQ(w.list.selected, 0) << "DOWN on the last item wraps to the first";
  w.Run(UP);
  EXPECT_EQ(w.list.selected, 3) << "UP on the first wraps to the last";

  // A held button keeps scrolling item after item.
  ASSERT_EQ(VENDORLIST_Select(&w.list, 0), 1);
  // Twelve updates are two whole scrolls: the sixth ends the first one in the idle state, and the
  // seventh reads the held button again.
  for (int i = 0; i < 12; ++i) VENDORLIST_Update(&w.list, DOWN);
  EXPECT_EQ(w.list.selected, 2);
}

TEST(VendorList, OneItemOrOneEnabledItemStaysAndDisabledItemsArePassed) {
  Wheel one(1);
  EXPECT_EQ(one.Run(DOWN), 1);
  EXPECT_EQ(one.list.selected, 0);
  EXPECT_TRUE(one.cues.empty()) << "one item never scrolls or sounds";

  Wheel w(4);
  // The wheel points at this array, so changes after the finish take effect at the next update.
  w.items[1].enabled = w.items[2].enabled = w.items[3].enabled = 0;
  EXPECT_EQ(w.Run(DOWN), 1);
  EXPECT_EQ(w.list.selected, 0) << "the only enabled item stays";
  EXPECT_TRUE(w.cues.empty());

  w.items[2].enabled = 1;
  w.Run(DOWN);
  EXPECT_EQ(w.list.selected, 2) << "disabled item 1 is passed over";
  w.items[2].enabled = 0;
  // From item 2 the search goes down past disabled item 3 and wraps to 0.
  w.Run(0);
  EXPECT_EQ(w.list.selected, 0) << "a selection that became disabled moves on by itself";

  Wheel none(0);
  // Run would use up its hundred frames here, since an empty wheel does not turn idle.
  VENDORLIST_Update(&none.list, DOWN);
  EXPECT_EQ(VENDORLIST_State(&none.list), VENDORLIST_EMPTY);
  EXPECT_EQ(VENDORLIST_Selected(&none.list), nullptr);
}

TEST(VendorList, ShortListsStayCentredAndSlotsStackByHeightAndSpacing) {
  // In the first case slots 1, 2 and 3 hold items 2, 0 and 1. With two items the other one sits
  // above the selected one and nothing sits below it.
  struct Case {
    int count, selected, firstSlot, firstItem, lastItem;
  } cases[] = {{3, 0, 1, 2, 1}, {3, 1, 1, 0, 2}, {1, 0, 2, 0, 0}, {2, 0, 1, 1, 0}, {7, 0, 0, 5, 2}, {5, 4, 0, 2, 1}};
  for (const Case& c : cases) {
    Wheel w(c.count);
    ASSERT_EQ(VENDORLIST_Select(&w.list, c.selected), 1);
    int32_t slot, first, last;
    VENDORLIST_VisibleRange(&w.list, &slot, &first, &last);
    EXPECT_EQ(slot, c.firstSlot) << c.count;
    EXPECT_EQ(first, c.firstItem) << c.count;
    EXPECT_EQ(last, c.lastItem) << c.count;
  }
  Wheel w(5);
  const HudRect row{200, 100, 231, 131}, centre{190, 90, 241, 141};
  VENDORLIST_SetRects(&w.list, row, &centre);
  HudRect r;
  uint32_t colour;
  VENDORLIST_SlotRect(&w.list, 0, &r, &colour);
  // Both edges of a rectangle count, so 100 to 131 is 32 high; two steps of 42 above 100 give 16.
  EXPECT_EQ(r.top, 100 - 2 * (32 + 10));
  EXPECT_EQ(colour, 0xFFFFFFFFu);
  VENDORLIST_SlotRect(&w.list, 2, &r, &colour);
  EXPECT_EQ(r.left, centre.left) << "the middle slot at rest takes the centre rectangle";
  VENDORLIST_SlotRect(&w.list, 5, &r, &colour);
  EXPECT_EQ(r.right, 480);
}

}  // namespace

namespace {

// The colour of each item's icon as the wheel draws it, by item.
std::map<int32_t, uint32_t> IconColours(Wheel& w) {
  alignas(16) static uint32_t list[0x4000];
  static uint8_t junk[64];
  TEX_Reset();
  // Item i was added with icon 20 + i, so these table entries are the ones the draw looks up.
  for (int32_t i = 0; i < w.list.count; ++i) HUD_SpriteTable[20 + i] = TEX_RegisterData(junk, 16, false, false, false);
  HUD_ResetDrawState();
  TEX_ResetBinding();
  VENDORLIST_SetRects(&w.list, HudRect{200, 100, 231, 131}, nullptr);
  VENDORLIST_SetClip(&w.list, HudRect{0, 0, 479, 271});
  sceGuStart(GU_CALL, list, sizeof list);
  VENDORLIST_Draw(&w.list);
  const hudtest::Walk walk = hudtest::WalkList(list, static_cast<const uint32_t*>(sceGuGetCursor()));
  sceGuFinish();
  // The icons in the order of the visible range (no overlays here).
  int32_t slot, item, last;
  VENDORLIST_VisibleRange(&w.list, &slot, &item, &last);
  std::map<int32_t, uint32_t> out;
  for (const hudtest::Draw& d : walk.draws) {
    // The low two bits hold the texture coordinate format; a draw without them is no icon and must
    // not advance the item.
    if (!(d.type & 3u)) continue;
    out[item] = reinterpret_cast<const hudtest::TexturedVertex*>(d.vertices)[0].colour;
    item = (item + 1) % w.list.count;
  }
  return out;
}

}  // namespace

// A disabled item is drawn grey, the enabled ones are not.
TEST(VendorList, DisabledItemsAreDrawnGrey) {
  Wheel w(3);
  w.items[2].enabled = 0;
  const std::map<int32_t, uint32_t> colours = IconColours(w);
  // With item 0 selected the order is 2, 0, 1; a missing draw would leave the map short.
  ASSERT_EQ(colours.size(), 3u) << "every item drawn";
  EXPECT_EQ(colours.at(2), 0xFF808080u);
  // Item 0 is selected and takes its colour from the highlight ramp, so the test excludes grey
  // instead of expecting white.
  EXPECT_NE(colours.at(0), 0xFF808080u);
  EXPECT_NE(colours.at(1), 0xFF808080u);
}
