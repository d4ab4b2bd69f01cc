// test-labels: travelscreens menus
// The sound options' held volume keys, tick and switches, the control options' two sets and their
// edits, the exit saves of both, the volume bar, and the language grid's cursor.
#include "HUD/optionscreens.h"

#include <algorithm>
#include <cstring>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/controller.h"
#include "HUD/hud_widget_fixture.h"
#include "HUD/hudsound.h"
#include "HUD/save_test_support.h"
#include "HUD/saverequest.h"
#include "HUD/screen.h"

namespace {

constexpr uint32_t kTriangle = 0x1000, kCross = 0x4000, kUp = 0x10, kRight = 0x20, kDown = 0x40, kLeft = 0x80;

// Gives each test freshly reset modules and an idle save worker, and drives the screens by writing
// the pad's pressed and held words directly.
class OptionScreens : public hudwidgets::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    GAME_StateModuleReset();
    SCREEN_ModuleReset();
    SCRNOPTIONS_ModuleReset();
    CONTROLLER_SetEnabledMask(0x200);
    SAVE_ModuleReset();
    // The worker record lies in the base fixture's launch data, so the base SetUp has to run
    // first.
    record_ = reinterpret_cast<SaveWorkerRecord*>(launch_.saveWorker);
    MakeIdleWorker(record_);
    SAVE_SetWorkerRecord(record_);
  }
  void TearDown() override {
    // Clears the buttons of input 0x6B10 so that none carry into a later test; the language test
    // clears input 1 itself.
    Press(0, 0);
    SAVE_ModuleReset();
    WidgetTest::TearDown();
  }
  // The pair (key, key) plays the first frame of a press and (0, key) a key kept down, which is
  // what the volume branch needs.
  static void Press(uint32_t pressed, uint32_t held) {
    CONTROLLER_SetPressed(0x6B10, pressed);
    CONTROLLER_GetPad(0x6B10)->buttons = held;
  }
  static int32_t Toggles() { return int32_t(std::count(Cues().begin(), Cues().end(), HUD_CUE_TOGGLE)); }
  static std::vector<int32_t>& Cues() { return hudwidgets::Cues(); }
  // Whether leaving asked the save worker for a save.
  bool Saved() const { return record_->number != number_; }
  SaveWorkerRecord* record_ = nullptr;
  // Snapshot of the worker's request number. It has to be taken just before an Exit, since Saved
  // compares the two.
  int32_t number_ = 0;
};

TEST_F(OptionScreens, HeldLeftLowersTheVolumeFromTheSecondFrameAndTicksWhileItMoves) {
  SCRNSOUND_Enter();
  SCRNOPTIONS_SoundList()->selected = 1;
  // 60 is a multiple of the step of 5, so the volume meets 0 exactly on the twelfth held frame,
  // before a second tick falls due on the sixteenth.
  block_->musicVolume = 60;
  Press(kLeft, kLeft);
  SCRNSOUND_Update();
  EXPECT_EQ(block_->musicVolume, 60) << "the first frame changes nothing";
  EXPECT_EQ(Toggles(), 0);
  std::vector<int32_t> volumes, tickFrames;
  for (int frame = 1; frame <= 20; ++frame) {
    const int32_t before = Toggles();
    Press(0, kLeft);
    SCRNSOUND_Update();
    volumes.push_back(block_->musicVolume);
    if (Toggles() != before) tickFrames.push_back(frame);
  }
  EXPECT_EQ(volumes[0], 55);
  EXPECT_EQ(volumes[11], 0) << "60 in twelve steps";
  EXPECT_EQ(volumes[19], 0) << "clamped";
  EXPECT_EQ(tickFrames, (std::vector<int32_t>{8})) << "the second tick would be at 16, but the volume stopped at 0";
  // The tick on frame 8 set the counter to 0, and frames 9 to 20 counted on although the volume
  // had stopped: 20 - 8 = 12.
  EXPECT_EQ(SCRNOPTIONS_HoldCounter(), 12);
  EXPECT_EQ(block_->effectsVolume, 255);
  // RIGHT raises the effects volume on row 2, held up to 255.
  SCRNOPTIONS_SoundList()->selected = 2;
  block_->effectsVolume = 250;
  // The first step gives 255; the next two reach 260 and are clamped back.
  for (int frame = 0; frame < 3; ++frame) Press(0, kRight), SCRNSOUND_Update();
  EXPECT_EQ(block_->effectsVolume, 255);
}

TEST_F(OptionScreens, SoundSwitchesFlipAndTheExitSavesOnlyAfterAnEditKey) {
  struct Case {
    uint32_t row, key;
    uint32_t GameStateBlock::*word;
  };
  // The three edit keys are spread over the three switch rows, since any of them flips a switch.
  for (const Case c : {Case{0, kCross, &GameStateBlock::option3}, Case{3, kLeft, &GameStateBlock::option4},
                       Case{4, kRight, &GameStateBlock::option5}}) {
    SCOPED_TRACE(c.row);
    const uint32_t before = (*block_).*c.word;
    SCRNSOUND_Enter();
    SCRNOPTIONS_SoundList()->selected = int32_t(c.row);
    Press(c.key, c.key);
    SCRNSOUND_Update();
    EXPECT_EQ((*block_).*c.word, 1 - before);
    // The word was read before the flip, so a switch that was on must now show 246.
    EXPECT_EQ(SCRNOPTIONS_SoundList()->items[c.row]->cells[1].text, before ? 246 : 245);
    number_ = record_->number;
    SCRNSOUND_Exit();
    EXPECT_TRUE(Saved());
    // Puts the worker back to idle for the next case, which takes its own snapshot.
    MakeIdleWorker(record_);
  }
  // CROSS on a volume row moves nothing but still counts as touched.
  SCRNSOUND_Enter();
  SCRNOPTIONS_SoundList()->selected = 1;
  Press(kCross, kCross);
  SCRNSOUND_Update();
  EXPECT_EQ(block_->musicVolume, 255);
  EXPECT_TRUE(SCRNOPTIONS_SoundChanged());
  // Moving through the rows and leaving sends nothing.
  SCRNSOUND_Enter();
  // DOWN, UP and TRIANGLE reach no edit branch, so the flag stays as Enter left it, whatever the
  // CROSS before had set.
  for (const uint32_t key : {kDown, kDown, kUp, kTriangle}) Press(key, key), SCRNSOUND_Update();
  number_ = record_->number;
  SCRNSOUND_Exit();
  EXPECT_FALSE(Saved());
  EXPECT_EQ(SCREEN_Pending(), 6) << "TRIANGLE goes back to the game menu";
}

TEST_F(OptionScreens, VolumeBarWidthAndGradient) {
  const HudRect rect{100, 50, 201, 59};  // 100 pixels inside the 1-pixel border
  struct Case {
    int32_t volume, right;
  };
  // The bar starts at 102, so volume 64 gives 100 * 64 / 255 = 25.1, cut to 25, and a right edge
  // of 127. At volume 0 both edges meet.
  for (const Case c : {Case{0, 102}, Case{255, 202}, Case{128, 152}, Case{64, 127}}) {
    const VolumeBar b = SCRNOPTIONS_VolumeBar(rect, c.volume);
    EXPECT_EQ(b.x0, 102) << c.volume;
    EXPECT_EQ(b.x1, c.right) << c.volume;
    EXPECT_EQ(b.y0, 51);
    EXPECT_EQ(b.y1, 58);
    EXPECT_EQ(b.leftColour, 0xFF00FF40u);
    EXPECT_EQ(b.rightColour, 0xFFB0FFE0u);
  }
  // Drawn without an expectation on the result: the call has to run through.
  SCRNSOUND_Draw();
}

TEST_F(OptionScreens, ControlSetZeroDisablesRowTwoAndSwitchingSetsRefreshesAtOnce) {
  SCRNCONTROL_Enter();
  MenuList* list = SCRNOPTIONS_ControlList();
  EXPECT_FALSE(list->items[2]->enabled);
  EXPECT_TRUE(list->items[2]->visible);
  EXPECT_TRUE(list->items[5]->enabled);
  EXPECT_EQ(list->items[0]->cells[1].text, 263);
  EXPECT_EQ(list->items[1]->cells[1].text, 254) << "word 9 is 1.0";
  EXPECT_EQ(list->items[2]->cells[1].text, 254) << "row 2 shows word 12, not word 10's -1.0";
  EXPECT_EQ(HUD_HighlightColor(), SCRNOPTIONS_SET_COLOURS[0]);
  // Down from row 1 skips row 2; up from row 3 skips it too.
  list->selected = 1;
  Press(kDown, kDown), SCRNCONTROL_Update();
  EXPECT_EQ(list->selected, 3);
  Press(kUp, kUp), SCRNCONTROL_Update();
  EXPECT_EQ(list->selected, 1);
  // Set 1 from row 0, in the same frame.
  block_->option11 = -1.0f;
  list->selected = 0;
  Press(kRight, kRight), SCRNCONTROL_Update();
  EXPECT_EQ(SCRNOPTIONS_ControlSet(), 1);
  EXPECT_EQ(list->items[0]->cells[1].text, 264);
  EXPECT_EQ(list->items[1]->cells[1].text, 255) << "word 11";
  EXPECT_TRUE(list->items[2]->enabled);
  EXPECT_FALSE(list->items[5]->enabled);
  EXPECT_EQ(HUD_HighlightColor(), SCRNOPTIONS_SET_COLOURS[1]);
  // LEFT below set 0 wraps to 1, RIGHT above 1 to 0.
  Press(kRight, kRight), SCRNCONTROL_Update();
  EXPECT_EQ(SCRNOPTIONS_ControlSet(), 0);
  Press(kLeft, kLeft), SCRNCONTROL_Update();
  EXPECT_EQ(SCRNOPTIONS_ControlSet(), 1);
  EXPECT_EQ(block_->cameraPitchScale, -1.0f) << "word 10 untouched";
}

TEST_F(OptionScreens, ControlRowEditsAndValueTexts) {
  SCRNCONTROL_Enter();
  MenuList* list = SCRNOPTIONS_ControlList();
  struct Case {
    uint32_t row;
    int32_t set;
    int32_t before, after;  // the row's value text
  };
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  // Kept as bits so that the later check sees the sign bit change and nothing else.
  const uint32_t yaw = bits(block_->cameraYawScale);
  // These cases stay in set 0, where row 5 is enabled. The cursor is placed directly, so the
  // result does not depend on navigation.
  for (const Case c : {Case{1, 0, 254, 255}, Case{3, 0, 245, 246}, Case{4, 0, 254, 255}, Case{5, 0, 262, 261},
                       Case{6, 0, 461, 460}}) {
    SCOPED_TRACE(c.row);
    list->selected = int32_t(c.row);
    EXPECT_EQ(list->items[c.row]->cells[1].text, c.before);
    Press(kCross, kCross), SCRNCONTROL_Update();
    EXPECT_EQ(list->items[c.row]->cells[1].text, c.after);
  }
  EXPECT_EQ(bits(block_->cameraYawScale), yaw ^ 0x80000000u) << "the sign bit flipped";
  EXPECT_EQ(block_->option2, 1u);
  EXPECT_EQ(block_->option13, 0u);
  EXPECT_EQ(block_->cameraSwing, 1u);
  EXPECT_EQ(block_->option15, 0u);
  // Set 1: rows 1 and 2 negate words 11 and 12.
  list->selected = 0;
  // CROSS on row 0 steps from set 0 to set 1, so the edits that follow must leave cameraPitchScale
  // at -1.0f.
  Press(kCross, kCross), SCRNCONTROL_Update();
  for (const uint32_t row : {1u, 2u}) list->selected = int32_t(row), Press(kCross, kCross), SCRNCONTROL_Update();
  EXPECT_EQ(block_->option11, -1.0f);
  EXPECT_EQ(block_->option12, -1.0f);
  EXPECT_EQ(block_->cameraPitchScale, -1.0f);
  number_ = record_->number;
  SCRNCONTROL_Exit();
  EXPECT_TRUE(Saved());
  MakeIdleWorker(record_);
  SCRNCONTROL_Enter();
  // Taken anew after the worker was made idle, so that this reset cannot pass for a request.
  number_ = record_->number;
  SCRNCONTROL_Exit();
  EXPECT_FALSE(Saved());
  SCRNCONTROL_Draw();
}

TEST_F(OptionScreens, LanguageCursorStepsOverTheEmptyCellAndSwitchesTheLanguage) {
  struct Move {
    uint32_t keys;
    int32_t column, row;
  };
  // From (0, 0): to column 3, down to row 1, down past the empty (3, 2) to row 0, then to row 2
  // and right from column 2 past the empty column 3 to column 0; UP with LEFT moves only up.
  for (const Move m : {Move{kLeft, 3, 0}, Move{kDown, 3, 1}, Move{kDown, 3, 0}, Move{kLeft, 2, 0}, Move{kUp, 2, 2},
                       Move{kRight, 0, 2}, Move{kUp | kLeft, 0, 1}}) {
    // Emptied for each move, so that one cue is expected even where the cursor takes two steps to
    // pass the empty cell.
    Cues().clear();
    // The language screen reads input 1 and not 0x6B10, so Press would not reach it.
    CONTROLLER_SetPressed(1, m.keys);
    SCRNLANGUAGE_Update();
    EXPECT_EQ(SCRNLANGUAGE_Column(), m.column) << m.keys;
    EXPECT_EQ(SCRNLANGUAGE_Row(), m.row) << m.keys;
    EXPECT_EQ(block_->language, uint32_t(SCRNLANGUAGE_Code(m.column, m.row)));
    EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_NAV});
  }
  EXPECT_EQ(block_->language, 1u);
  // The cell at column 0, row 1 has code 1, and 347 + 1 = 348.
  EXPECT_EQ(SCRNLANGUAGE_NameId(0, 1), 348);
  Cues().clear();
  CONTROLLER_SetPressed(1, 0);
  SCRNLANGUAGE_Update();
  EXPECT_TRUE(Cues().empty()) << "no move, no reload";
  SCRNLANGUAGE_Draw();
}

}  // namespace
