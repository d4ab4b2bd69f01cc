// test-labels: shell
// The game-state machine: requests, their application once per frame, the enter and leave
// actions, and the handlers of the states whose frames are not ordinary play.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CORE/Player/weapon.h"
#include "HUD/fade.h"
#include "HUD/hud.h"
#include "CORE/shell_test_support.h"
#include "ENGINE/controller.h"
#include "ENGINE/video.h"
#include "ENGINE/camera.h"
#include "SHARED/maths.h"
#include "CORE/Lightweight/LW_Model.h"
#include "ENGINE/view.h"
#include "HUD/panels.h"
#include "HUD/texturestreamer.h"
#include "platform/ctrl/ctrl.h"

namespace {

using shelltest::Count;
using shelltest::Only;
using Calls = std::vector<std::string>;

class StateTest : public shelltest::ShellTest {};

// The boot's request for state 1 is applied at the end of the first frame, which runs nothing;
// state 1 requests play at once and draws nothing; play begins with the third frame.
TEST_F(StateTest, StartLeadsToPlayOnTheThirdFrame) {
  const uint32_t drawn = LW_FramesDrawn();  // the world draw ends by turning the lightweight frame
  uint32_t movieUpdates = VID_GetPlayerState()->updates;
  SCREEN_SetDefault(12);
  GAME_RequestStart();
  shelltest::MarkHeroFrame();
  Frame();
  EXPECT_EQ(State(), GAME_STATE_START);
  EXPECT_FALSE(shelltest::HeroFrameRan());
  EXPECT_EQ(VID_GetPlayerState()->updates, movieUpdates) << "no movie update in state 1";
  EXPECT_EQ(SCREEN_Manager().defaultScreen, 3) << "the screen manager reset";

  recording_.calls.clear();
  Frame();
  EXPECT_EQ(State(), GAME_STATE_PLAY);
  EXPECT_FALSE(shelltest::HeroFrameRan());
  EXPECT_EQ(VID_GetPlayerState()->updates, movieUpdates + 1);
  EXPECT_EQ(QUICKSELECT_Delay(), 20) << "no quick select in the first frames of play";
  EXPECT_EQ(LW_FramesDrawn(), drawn) << "no world drawn before play";

  recording_.calls.clear();
  Frame();
  EXPECT_TRUE(shelltest::HeroFrameRan());
  EXPECT_EQ(LW_FramesDrawn(), drawn + 1);
}

TEST_F(StateTest, RequestForTheCurrentStateRunsNoActions) {
  Enter(GAME_STATE_MENU, 3);
  GAME_SetState(GAME_STATE_MENU, 9);
  EXPECT_TRUE(GAME_HasPendingState());
  GAME_ApplyStateChange();
  EXPECT_FALSE(GAME_HasPendingState());
  EXPECT_EQ(State(), GAME_STATE_MENU);
  EXPECT_FALSE(BACKG_TEXTSTREAMER_IsStopped()) << "menu mode not left";
}

// Two requests in one frame: the later wins, but a menu never replaces a pending restart.
TEST_F(StateTest, LaterRequestWinsExceptMenuOverPendingRestart) {
  struct Case { int32_t first, second, pending; };
  for (Case c : {Case{8, 6, 8}, Case{8, 4, 4}, Case{6, 8, 8}, Case{4, 6, 6}, Case{8, 7, 7}}) {
    Enter(GAME_STATE_PLAY);
    GAME_SetState(c.first, 0);
    GAME_SetState(c.second, 0);
    EXPECT_EQ(Requested(), c.pending) << c.first << " then " << c.second;
    EXPECT_TRUE(GAME_IsNextState(c.pending));
  }
}

TEST_F(StateTest, MenuWithRedirectFlagOpensScreen35Instead) {
  Enter(GAME_STATE_MENU, 3);
  SCREEN_SetFlag(1);
  GAME_SetState(GAME_STATE_PLAY, 0);
  EXPECT_FALSE(GAME_HasPendingState());
  EXPECT_EQ(SCREEN_Pending(), 35);
  SCREEN_SetFlag(0);
}

// Requesting play from the menu returns to the state that was current when it was opened.
TEST_F(StateTest, MenuReturnsToTheStateItWasOpenedFrom) {
  Enter(GAME_STATE_PAUSE);
  GAME_SetState(GAME_STATE_MENU, 12);
  GAME_ApplyStateChange();
  EXPECT_EQ(SCREEN_ReturnMode(), GAME_STATE_PAUSE);
  EXPECT_EQ(SCREEN_Current(), 12);

  // A read is running in the launcher when play is asked for: the change waits until the reader
  // has answered the cancel that stopping the streamer asks for.
  StreamRequestBlock* request = BACKG_TEXTSTREAMER_GetRequestBlock();
  ASSERT_NE(request, nullptr);
  request->status = STREAM_STATUS_READING;
  std::atomic<bool> cancelSeen{false};
  std::thread reader([&] {
    while (reinterpret_cast<volatile StreamRequestBlock*>(request)->status != STREAM_STATUS_CANCEL) std::this_thread::yield();
    cancelSeen = true;
    reinterpret_cast<volatile StreamRequestBlock*>(request)->status = STREAM_STATUS_IDLE;
  });
  GAME_SetState(GAME_STATE_PLAY, 0);
  GAME_ApplyStateChange();
  EXPECT_TRUE(cancelSeen) << "the change waited for the reader";
  reader.join();
  EXPECT_EQ(State(), GAME_STATE_PAUSE);
  EXPECT_TRUE(BACKG_TEXTSTREAMER_IsStopped());
  EXPECT_EQ(SCREEN_ReturnMode(), 0);
  EXPECT_EQ(SCREEN_Current(), 0);
}

// What every state's frame runs: the play-time counter only in states 4 and 5, and the movie
// update in every frame that does not end in state 1.
TEST_F(StateTest, PlayTimeCountsInStates4And5OnlyAndMoviesRunOutsideState1) {
  for (int32_t state = 1; state <= 11; ++state) {
    GAME_StateModuleReset();
    recording_.calls.clear();
    GAME_SetState(state, 0);
    const uint32_t movieUpdates = VID_GetPlayerState()->updates;
    Frame();  // applies the request: the frame ends in `state`
    EXPECT_EQ(VID_GetPlayerState()->updates - movieUpdates, state == GAME_STATE_START ? 0u : 1u) << "state " << state;
    recording_.calls.clear();
    const uint32_t playedBefore = GS_GetBlock()->framesPlayed;
    Frame();  // runs `state`
    // A reload starts a new game in the level: the play time starts again with it.
    const uint32_t expected = state == 4 || state == 5 ? playedBefore + 1 : state == GAME_STATE_RELOAD_LEVEL ? 0 : playedBefore;
    EXPECT_EQ(GS_GetBlock()->framesPlayed, expected) << "state " << state;
  }
}

TEST_F(StateTest, MenuUpdatesTheWorldOnlyWhenTheScreenKeepsItRunning) {
  struct Case { int32_t menuArgument; bool heroFrame; };
  for (const Case& c : {Case{0, false}, Case{1, true}}) {
    Enter(GAME_STATE_PLAY);
    ASSERT_EQ(SCREEN_Open(23, c.menuArgument), 1);
    GAME_ApplyStateChange();
    recording_.calls.clear();
    shelltest::MarkHeroFrame();
    Frame();
    EXPECT_EQ(shelltest::HeroFrameRan(), c.heroFrame) << "menu argument " << c.menuArgument;
    EXPECT_EQ(Only(recording_.calls, {"SAVE_GetStatus"}), Calls{}) << "menu argument " << c.menuArgument;
    GAME_SetState(GAME_STATE_PLAY, 0);
    GAME_ApplyStateChange();
  }
}

// A change requested in the middle of a frame does not touch that frame's draw: it is applied
// after the draw and before the movie update.
TEST_F(StateTest, ChangeRequestedDuringTheFrameIsAppliedAfterItsDraw) {
  Enter(GAME_STATE_PLAY);
  int32_t stateAtEndFrame = -1;
  bool streamerStoppedAtDraw = false;
  recording_.onCall = [&](const std::string& name) {
    if (name == "hud draw") {
      stateAtEndFrame = State();
      streamerStoppedAtDraw = BACKG_TEXTSTREAMER_IsStopped();
    }
  };
  const uint32_t movieUpdates = VID_GetPlayerState()->updates;
  GAME_SetState(GAME_STATE_MENU, 2);  // requested before the frame's update
  shelltest::MarkHudDraw();
  Frame();
  EXPECT_EQ(stateAtEndFrame, GAME_STATE_PLAY);
  EXPECT_EQ(State(), GAME_STATE_MENU);
  EXPECT_TRUE(streamerStoppedAtDraw) << "menu mode begins after the draw";
  EXPECT_FALSE(BACKG_TEXTSTREAMER_IsStopped()) << "and starts the streamer";
  EXPECT_EQ(SCREEN_Current(), 2);
  EXPECT_EQ(VID_GetPlayerState()->updates, movieUpdates + 1) << "the movie update after the state change";
}

// Leaving the level: what is recorded, parked and saved, then the fade and the result word.
TEST_F(StateTest, LevelExitRecordsParksSavesAndFadesOut) {
  struct Case {
    int32_t level, recordExit;
    bool saveOnExit;
    int32_t armedWeapon;
    bool parked, saved;
  };
  const Case cases[] = {
      {3, 1, true, 7, true, true},     // towards a level 1..10: the level-up goes with the run
      {12, 1, true, 7, false, true},   // beyond level 10: it stays armed in this run
      {0, 1, true, 7, false, false},   // towards no level: nothing is saved
      {3, 0, true, 7, false, true},    // not recorded: no level-left word, the redirect flag cleared
      {3, 1, false, 0, false, false},  // saving switched off (a loaded or reset game)
  };
  for (const Case& c : cases) {
    GAME_StateModuleReset();
    TIMER_ModuleReset();
    FADE_Reset();
    block_->result = -1;
    Enter(GAME_STATE_PLAY);
    GAME_SetSaveOnExit(c.saveOnExit);
    if (c.armedWeapon) GAME_ArmWeaponLevelUpMode(c.armedWeapon);
    GameStateBlock* gs = GS_GetBlock();
    gs->currentLevel = 6;
    gs->levelLeft = 0;
    gs->flags[144] = 0;
    gs->destinationLevel = -1;
    SCOPED_TRACE("towards " + std::to_string(c.level) + " recordExit " + std::to_string(c.recordExit));

    SCREEN_SetFlag(1);
    EXPECT_EQ(GAME_LevelExitRequest(c.level, c.recordExit), 1);
    Frame();
    ASSERT_EQ(State(), GAME_STATE_LEAVE_LEVEL);
    EXPECT_EQ(gs->levelLeft, c.recordExit ? 6 : 0);
    EXPECT_EQ(SCREEN_Flag(), c.recordExit ? 1 : 0);
    SCREEN_SetFlag(0);
    EXPECT_EQ(gs->flags[144], c.parked ? c.armedWeapon : 0);
    EXPECT_EQ(GAME_GetArmedLevelUpWeapon(), c.parked ? 0 : c.armedWeapon);
    EXPECT_EQ(gs->destinationLevel, c.level > 0 ? c.level : -1);
    int32_t code = 0;
    EXPECT_EQ(TakeSaveRequests(&code), c.saved ? 1 : 0);
    if (c.saved) { EXPECT_EQ(code, SAVE_CODE_SAVE); }

    // A second exit request once the state is entered changes nothing.
    GAME_LevelExitRequest(9, 0);
    recording_.calls.clear();
    CONTROLLER_SetEnabledMask(0x202);
    const uint32_t drawn = LW_FramesDrawn();
    EXPECT_EQ(Frame(), 0) << "still fading";
    EXPECT_EQ(CONTROLLER_GetEnabledMask(), 0x200u) << "only the leave input stays enabled";
    // The screen fader is renewed every frame towards opaque black, 32 a frame.
    const FadeState* fader = FADE_ScreenFader();
    EXPECT_EQ(fader->target, 255);
    EXPECT_EQ(fader->hold, 3);
    EXPECT_EQ(fader->colour, 0xFF000000u);
    EXPECT_EQ(LW_FramesDrawn(), drawn) << "the world is not drawn while leaving";
    EXPECT_EQ(block_->result, -1);
    int frames = 1;
    while (Frame() == 0 && frames < 20) {
      ++frames;
      EXPECT_EQ(block_->result, -1);
    }
    EXPECT_EQ(frames, 8) << "eight frames of fading before the fade is done";
    EXPECT_EQ(fader->alpha, 255);
    EXPECT_EQ(block_->result, c.level) << "the first request decides the next level";
    EXPECT_EQ(gs->continueValid, 0);
    gs->continueValid = 1;
    block_->result = -1;
    recording_.calls.clear();
    EXPECT_EQ(Frame(), 1);
    EXPECT_EQ(block_->result, -1) << "the result word is written once";
    EXPECT_EQ(gs->continueValid, 1);
    GAME_DisarmLevelUp();
  }
}

// The handlers of the restart, reload, pause and frozen states.
TEST_F(StateTest, RestartReloadPauseAndFrozenHandlers) {
  // The level start begins by stopping every sound; the reload first prepares a new game.
  struct Case { int32_t state; int32_t stateAfter; };
  const Case cases[] = {
      {GAME_STATE_RESTART_LEVEL, 4},
      {GAME_STATE_RELOAD_LEVEL, 4},
      {GAME_STATE_PAUSE, 10},  // it builds the view (PauseEndsWhenStartIsNewlyPressed)
      // Frozen: the play draw without an update, behind a fade and localised text 1749.
      {GAME_STATE_FROZEN, 11},
  };
  for (const Case& c : cases) {
    GAME_StateModuleReset();
    WEAPON_GetInfo(16, -1)->owned = 0;
    Enter(c.state);
    const uint32_t drawn = LW_FramesDrawn();
    shelltest::MarkHeroFrame();
    Frame();
    EXPECT_FALSE(shelltest::HeroFrameRan()) << "no hero frame, state " << c.state;
    EXPECT_EQ(LW_FramesDrawn() - drawn, c.state == GAME_STATE_FROZEN ? 1u : 0u) << "the world drawn, state " << c.state;
    if (c.state == GAME_STATE_FROZEN) {
      EXPECT_EQ(FADE_ScreenFader()->colour, 0xA0000000u) << "behind a fade";
      EXPECT_EQ(HUD_OneLinerView().displayFrames, 90) << "the frozen message";
    }
    EXPECT_EQ(WEAPON_IsOwned(16, -1), c.state == GAME_STATE_RELOAD_LEVEL) << "the reload gives the starting weapons";
    EXPECT_EQ(State(), c.stateAfter) << "state " << c.state;
    EXPECT_EQ(GS_GetBlock()->framesPlayed, 0u) << "state " << c.state;
  }
  // The frozen state makes the next frame timer reading 0.
  TIMER_Update();
  EXPECT_EQ(TIMER_GetFrameSeconds(), 0.0f);
}

// START, newly pressed in the pause state, returns to play and keeps screens shut for 5 frames.
uint32_t g_heldButtons = 0;
bool HeldButtons(uint32_t* buttons, uint8_t* lx, uint8_t* ly) {
  *buttons = g_heldButtons;
  *lx = *ly = 128;
  return true;
}

TEST_F(StateTest, PauseEndsWhenStartIsNewlyPressed) {
  plat::CtrlReset();
  plat::CtrlSetLiveSource(HeldButtons);
  ASSERT_EQ(CONTROLLER_Init(), 1);
  Enter(GAME_STATE_PAUSE);
  struct Case { uint32_t held; int32_t stateAfter; Calls expected; bool buildsView; };
  const Case cases[] = {
      {CTRL_CROSS, GAME_STATE_PAUSE, {}, true},
      {CTRL_START, GAME_STATE_PLAY, {}, false},
  };
  for (const Case& c : cases) {
    g_heldButtons = c.held;
    plat::CtrlSample();
    recording_.calls.clear();
    MATRIX4 stale = {}, fromCamera;
    stale.m[0] = stale.m[5] = stale.m[10] = stale.m[15] = 1.0f;
    stale.m[12] = 123.0f;
    VIEW_SetCamera(&stale);  // a view the pause's camera hand-over replaces
    const MATRIX4* stateCamera = CAM_GetViewCamera();
    MATRIX4 identity = {};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    VIEW_MatrixFromCamera(&fromCamera, stateCamera != nullptr ? stateCamera : &identity);
    Frame();
    EXPECT_EQ(State(), c.stateAfter) << c.held;
    // The same START does not open the root menu: screens stay shut for 5 frames.
    if (c.stateAfter == GAME_STATE_PLAY) { EXPECT_EQ(SCREEN_Open(3, 0), 0) << c.held; }
    EXPECT_EQ(std::memcmp(VIEW_GetViewMatrix(), &fromCamera, sizeof fromCamera) == 0, c.buildsView) << c.held;
  }
  plat::CtrlSetLiveSource(nullptr);
  g_heldButtons = 0;
}

// Arming the level-up: state 5 is requested when the 15-frame countdown has run out, and
// entering it begins the presentation with the armed weapon and disarms.
TEST_F(StateTest, LevelUpCountdownRequestsThePresentation) {
  Enter(GAME_STATE_PLAY);
  GAME_ArmWeaponLevelUpMode(3);
  for (int i = 0; i < 10; ++i) GAME_UpdateLevelUpCountdown();
  GAME_ArmWeaponLevelUpMode(8);  // arming again restarts the countdown with the new weapon
  for (int i = 1; i < 15; ++i) {
    GAME_UpdateLevelUpCountdown();
    ASSERT_FALSE(GAME_HasPendingState()) << "update " << i;
    ASSERT_TRUE(GAME_IsLevelUpArmed());
  }
  GAME_UpdateLevelUpCountdown();
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_LEVEL_UP));
  EXPECT_FALSE(GAME_IsLevelUpArmed());
  GAME_ApplyStateChange();
  EXPECT_EQ(State(), GAME_STATE_LEVEL_UP);
  EXPECT_EQ(GAME_GetArmedLevelUpWeapon(), 0);
  // This level has no model for weapon 8: the presentation asks for play at once.
  EXPECT_TRUE(GAME_IsNextState(GAME_STATE_PLAY));
  GAME_ApplyStateChange();
  EXPECT_EQ(State(), GAME_STATE_PLAY);
  GAME_UpdateLevelUpCountdown();
  EXPECT_FALSE(GAME_HasPendingState()) << "nothing armed any more";
}

}  // namespace
