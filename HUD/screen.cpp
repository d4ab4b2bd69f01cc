/*
 * Runs the menus: requests made from play or from a screen are stored in s_manager and carried out
 * later, and a table of function pointers indexed by screen id supplies the work of each screen.
 * SCREEN_Open asks the game for the menu state, SCREEN_EnterMenuMode then freezes sound, takes
 * snapshots and enters the first screen, and SCREEN_LeaveMenuMode undoes this. In between,
 * SCREEN_Update runs the current screen and performs at most one screen change at its end, and
 * SCREEN_Draw paints the world, the fade and the screen in that order. The current id is 0 after a
 * normal leave.
 */
#include "HUD/screen.h"

#include <cstring>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon_select.h"
#include "CORE/cheat.h"
#include "CORE/game_main.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/material.h"
#include "ENGINE/sound/sound.h"
#include "HUD/actionmenus.h"
#include "HUD/armorscreen.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/gadgetscreen.h"
#include "HUD/gamemenu.h"
#include "HUD/hud.h"
#include "HUD/messages.h"
#include "HUD/saverequest.h"
#include "HUD/subtitle.h"
#include "HUD/hudtext.h"
#include "HUD/mapscreen.h"
#include "HUD/modvendor.h"
#include "HUD/optionscreens.h"
#include "HUD/panels.h"
#include "HUD/planetmenu.h"
#include "HUD/quickselect.h"
#include "HUD/rootmenu.h"
#include "HUD/texturestreamer.h"
#include "HUD/vendor.h"
#include "HUD/weaponsscreen.h"
#include "HUD/extras.h"
#include "platform/gu/gu.h"
#include "platform/gum/gum.h"

namespace {

constexpr uint32_t kMenuInput = 0x6B10, kStart = 0x8;
constexpr uint32_t kMenuControllerMask = 0x200;
constexpr int32_t kQuickSelectScreen = 1, kRootMenu = 3;
constexpr int32_t kMirrorToggle = 4;

ScreenManager s_manager;
int32_t s_openBlock;
int32_t s_movieResume;
// s_menuFov is captured at menu entry and frames the world behind the menu. s_frameFov is captured
// at the end of each update and serves the screen's own pass.
float s_menuFov, s_frameFov;
float s_heroSnapshot[6];
int32_t s_weaponOnLeave;
HudRamp s_ramps[2];
// Square-wave scale for a selection. Counter and phase start at zero, so a reset pulse begins with
// the off scale, while SCREEN_PulseSet begins with the on scale.
struct Pulse {
  float on = 1.1f, off = 1.0f;
  uint8_t period = 6, counter;
  bool phase;
} s_pulse;

// The screens' operations by id; the screens of later work join here.
ScreenOps s_ops[SCREEN_MAX_ID + 1];
// The table is emptied first, so an id without an entry below falls back to the placeholder, and
// anything put in through SCREEN_SetOps is dropped.
void InstallScreens() {
  for (ScreenOps& o : s_ops) o = {};
  // No update here because UpdateCurrent calls this screen's update itself, with pad arguments
  // that the table's signature cannot carry.
  s_ops[kQuickSelectScreen] = {QUICKSELECT_Enter, QUICKSELECT_Exit, nullptr, QUICKSELECT_Draw};
  s_ops[2] = {MAPSCREEN_Enter, nullptr, MAPSCREEN_Update, MAPSCREEN_Draw};
  s_ops[ROOTMENU_SCREEN] = {ROOTMENU_Enter, nullptr, ROOTMENU_Update, ROOTMENU_Draw};
  s_ops[GAMEMENU_SCREEN] = {SCRNGAME_Enter, SCRNGAME_Exit, SCRNGAME_Update, SCRNGAME_Draw};
  s_ops[10] = {QUICKSELECT_SetupEnter, QUICKSELECT_SetupExit, QUICKSELECT_SetupUpdate, QUICKSELECT_SetupDraw};
  s_ops[HELPMENU_SCREEN] = {HELPMENU_Enter, HELPMENU_Exit, HELPMENU_Update, HELPMENU_Draw};
  s_ops[HELPCONTROLS_SCREEN] = {HELPCONTROLS_Enter, HELPCONTROLS_Exit, HELPCONTROLS_Update, HELPCONTROLS_Draw};
  s_ops[HELPMOVES_SCREEN] = {HELPMOVES_Enter, HELPMOVES_Exit, HELPMOVES_Update, HELPMOVES_Draw};
  s_ops[HELPTOPICS_SCREEN] = {HELPTOPICS_Enter, HELPTOPICS_Exit, HELPTOPICS_Update, HELPTOPICS_Draw};
  s_ops[MISSIONS_SCREEN] = {MISSIONS_Enter, MISSIONS_Exit, MISSIONS_Update, MISSIONS_Draw};
  s_ops[MOVIERESUME_SCREEN] = {MOVIERESUME_Enter, MOVIERESUME_Exit, MOVIERESUME_Update, MOVIERESUME_Draw};
  s_ops[NOTIFY_SCREEN] = {SCRNNOTIFY_Enter, SCRNNOTIFY_Exit, SCRNNOTIFY_Update, SCRNNOTIFY_Draw};
  s_ops[MESSAGEBOX_SCREEN] = {SCRNMSGBOX_Enter, SCRNMSGBOX_Exit, SCRNMSGBOX_Update, SCRNMSGBOX_Draw};
  s_ops[WAIT_SCREEN] = {SCRNWAIT_Enter, SCRNWAIT_Exit, SCRNWAIT_Update, SCRNWAIT_Draw};
  s_ops[VENDOR_SCREEN] = {SCRNVENDOR_Enter, SCRNVENDOR_Exit, SCRNVENDOR_Update, SCRNVENDOR_Draw};
  s_ops[MODVENDOR_SCREEN] = {SCRNMODVENDOR_Enter, SCRNMODVENDOR_Exit, SCRNMODVENDOR_Update, SCRNMODVENDOR_Draw};
  // Shares its four operations with VENDOR_SCREEN, so those functions can tell the two apart only
  // by asking for the current id.
  s_ops[VENDOR_DEAR_SCREEN] = {SCRNVENDOR_Enter, SCRNVENDOR_Exit, SCRNVENDOR_Update, SCRNVENDOR_Draw};
  // The two-action menus, challenge select and level select.
  s_ops[ACTIONS17_SCREEN] = {SCRNACTIONS17_Enter, SCRNACTIONS17_Exit, SCRNACTIONS17_Update, SCRNACTIONS17_Draw};
  s_ops[ACTIONS22_SCREEN] = {SCRNACTIONS22_Enter, SCRNACTIONS22_Exit, SCRNACTIONS22_Update, SCRNACTIONS22_Draw};
  s_ops[ACTIONS24_SCREEN] = {SCRNACTIONS24_Enter, SCRNACTIONS24_Exit, SCRNACTIONS24_Update, SCRNACTIONS24_Draw};
  s_ops[CHALLENGESELECT_SCREEN] = {SCRNCHALSELECT_Enter, SCRNCHALSELECT_Exit, SCRNCHALSELECT_Update, SCRNCHALSELECT_Draw};
  s_ops[LEVELSELECT_SCREEN] = {SCRNLEVELS_Enter, SCRNLEVELS_Exit, SCRNLEVELS_Update, SCRNLEVELS_Draw};
  // The option screens and the language grid.
  s_ops[SOUNDOPTIONS_SCREEN] = {SCRNSOUND_Enter, SCRNSOUND_Exit, SCRNSOUND_Update, SCRNSOUND_Draw};
  s_ops[CONTROLOPTIONS_SCREEN] = {SCRNCONTROL_Enter, SCRNCONTROL_Exit, SCRNCONTROL_Update, SCRNCONTROL_Draw};
  s_ops[LANGUAGE_SCREEN] = {SCRNLANGUAGE_Enter, SCRNLANGUAGE_Exit, SCRNLANGUAGE_Update, SCRNLANGUAGE_Draw};
  s_ops[PLANETMENU_SCREEN] = {SCRNPLANET_Enter, SCRNPLANET_Exit, SCRNPLANET_Update, SCRNPLANET_Draw};
  // The armor, armor-set and gadget screens.
  s_ops[ARMOR_SCREEN] = {SCRNARMOR_Enter, SCRNARMOR_Exit, SCRNARMOR_Update, SCRNARMOR_Draw};
  s_ops[ARMORSETS_SCREEN] = {SCRNARMORSETS_Enter, SCRNARMORSETS_Exit, SCRNARMORSETS_Update, SCRNARMORSETS_Draw};
  s_ops[GADGET_SCREEN] = {SCRNGADGETS_Enter, SCRNGADGETS_Exit, SCRNGADGETS_Update, SCRNGADGETS_Draw};
  // The weapons and companion challenge screens, the extras menu and its screens.
  s_ops[WEAPONS_SCREEN] = {SCRNWEAPONS_Enter, SCRNWEAPONS_Exit, SCRNWEAPONS_Update, SCRNWEAPONS_Draw};
  s_ops[CHALLENGE_SCREEN] = {SCRNCHALLENGE_Enter, SCRNCHALLENGE_Exit, SCRNCHALLENGE_Update, SCRNCHALLENGE_Draw};
  s_ops[EXTRAS_SCREEN] = {SCRNEXTRAS_Enter, SCRNEXTRAS_Exit, SCRNEXTRAS_Update, SCRNEXTRAS_Draw};
  s_ops[CHEATS_SCREEN] = {SCRNCHEATS_Enter, SCRNCHEATS_Exit, SCRNCHEATS_Update, SCRNCHEATS_Draw};
  s_ops[SKINS_SCREEN] = {SCRNSKINS_Enter, SCRNSKINS_Exit, SCRNSKINS_Update, SCRNSKINS_Draw};
  s_ops[SKILLS_SCREEN] = {SCRNSKILL_Enter, SCRNSKILL_Exit, SCRNSKILL_Update, SCRNSKILL_Draw};
  s_ops[CINEMA_SCREEN] = {SCRNCINEMA_Enter, SCRNCINEMA_Exit, SCRNCINEMA_Update, SCRNCINEMA_Draw};
}
// Fills the table during static initialization. It has to stay below s_ops, since objects in one
// source file are initialized in order of definition.
struct Installed {
  Installed() { InstallScreens(); }
} s_installed;

void InitRamps() {
  s_ramps[0] = SCREEN_MakeRamp(0x60000000u, 0xFFA0A0A0u);
  s_ramps[1] = SCREEN_MakeRamp(0xF0808080u, 0xFFFFFFFFu);
}

// One operation is enough to count as a real screen; its null ones are then skipped. Null is
// answered for an id outside 0 to SCREEN_MAX_ID or an entry with all four empty, and the callers
// treat that as the placeholder.
const ScreenOps* OpsOf(int32_t id) {
  if (id < 0 || id > SCREEN_MAX_ID) return nullptr;
  const ScreenOps& o = s_ops[id];
  return o.enter || o.exit || o.update || o.draw ? &o : nullptr;
}
void Enter(int32_t id) {
  GAME_HostCountScreen(id);
  // The map gets the hero as saved at menu entry, and gets it before its enter operation runs, so
  // that operation can already use it.
  if (id == 2) {
    MAPSCREEN_SetHeroPosition(s_heroSnapshot[0], s_heroSnapshot[1]);
    MAPSCREEN_SetHeroFacing(&s_heroSnapshot[2]);
  }
  if (const ScreenOps* o = OpsOf(id); o && o->enter) o->enter();
}
void Exit(int32_t id) {
  if (const ScreenOps* o = OpsOf(id); o && o->exit) o->exit();
}
void UpdateCurrent() {
  const int32_t id = s_manager.current;
  if (id == kQuickSelectScreen) {
    QUICKSELECT_Update(CONTROLLER_GetPad(0xB82), CONTROLLER_GetLatchEdges(0x82));
    return;
  }
  // A screen that has operations but no update does nothing here; the Start handling below belongs
  // to the placeholder alone.
  if (const ScreenOps* o = OpsOf(id)) {
    if (o->update) o->update();
    return;
  }
  if (CONTROLLER_GetLatchEdges(kMenuInput) & kStart) GAME_SetState(GAME_STATE_PLAY, 0);
}
void DrawCurrent() {
  if (const ScreenOps* o = OpsOf(s_manager.current)) {
    if (o->draw) o->draw();
    return;
  }
  SCREEN_DrawPauseDebug(nullptr);
}

// Makes the pending id current. With nothing pending the current id becomes 0, which is how
// leaving menu mode closes the last screen.
void CommitChange() {
  // In history mode the previous screen is left alone, so stacked screens do not disturb
  // SCREEN_Back. Going 3 to 6, pushing 34 and popping gives 6 again with previous still 3. A
  // popped target also overrides whatever is pending.
  if (s_manager.historyMode) {
    if (s_manager.backTarget != 0) s_manager.pending = s_manager.backTarget;
  } else {
    s_manager.previous = s_manager.current;
  }
  s_manager.current = s_manager.pending;
  s_manager.pending = 0;
  s_manager.backTarget = 0;
}

// Exit must come before the commit, which overwrites the current id. A request made by an enter
// operation stays pending until the next update.
void Switch() {
  if (s_manager.pending != 0 || s_manager.backTarget != 0) {
    Exit(s_manager.current);
    CommitChange();
    Enter(s_manager.current);
  } else if (s_manager.history.count == 0) {
    // History mode ends only on an update with no change to make, so the change that pops the last
    // entry is still committed under history rules.
    s_manager.historyMode = 0;
  }
}

// Screens behind which the world is not drawn.
bool CoversTheWorld(int32_t id) { return id == 2 || id == 12 || id == 20 || id == 31; }
// Screens drawn with the camera's default field of view in place of the one from the last update.
bool ShowsAPreview(int32_t id) { return id == 12 || id == 20 || id == 31 || id == 4 || id == 5; }

}  // namespace

// With these steps a full rise from 0 to 1 takes five updates and a full fall twenty.
HudRamp SCREEN_MakeRamp(uint32_t from, uint32_t to) {
  HudRamp r{};
  r.colourA = from, r.colourB = to;
  r.minimum = 0.0f, r.maximum = 1.0f;
  r.riseStep = 0.2f, r.fallStep = 0.05f;
  r.rising = 1;
  return r;
}

const ScreenManager& SCREEN_Manager() { return s_manager; }
// An id out of range changes nothing and answers an empty set. The answer can be passed back in
// later to restore the old operations. Neither exit nor enter runs, even if the screen is the
// current one.
ScreenOps SCREEN_SetOps(int32_t id, const ScreenOps& ops) {
  if (id < 0 || id > SCREEN_MAX_ID) return {};
  const ScreenOps old = s_ops[id];
  s_ops[id] = ops;
  return old;
}

// Answers 1 when the change of state was requested; the screen itself is entered later, when the
// game applies that change. Until then the pending state makes a second open fail, which protects
// the saved mask.
int32_t SCREEN_Open(int32_t screen, int32_t argument) {
  if (GAME_IsState(GAME_STATE_MENU) || GAME_HasPendingState()) return 0;
  // The open block is tested before the controller mask is touched: a refused open must leave
  // play input as it was, and the next accepted one must not save the menu's mask as play's.
  if (s_openBlock > 0) return 0;
  s_manager.savedControllerMask = int32_t(CONTROLLER_GetEnabledMask());
  // Quick select keeps play's controller mask; other screens switch to the menu's.
  if (screen != kQuickSelectScreen) CONTROLLER_SetEnabledMask(kMenuControllerMask);
  GAME_SetState(GAME_STATE_MENU, screen);
  // Only the low 8 bits are kept, so 256 arrives as 0.
  s_manager.openArgument = uint8_t(argument);
  return 1;
}
int32_t SCREEN_OpenDefault(int32_t argument) { return SCREEN_Open(s_manager.defaultScreen, argument); }
// Screen 0 stands for the root menu. The choice lasts until the second SCREEN_TickDefault: the
// countdown goes 2, 1, 0 and the root menu returns, so a caller that wants to keep its default has
// to set it again in time.
int32_t SCREEN_SetDefault(int32_t screen) {
  s_manager.defaultScreen = screen == 0 ? kRootMenu : screen;
  s_manager.defaultCountdown = 2;
  return 1;
}
void SCREEN_TickDefault() {
  if (s_manager.defaultCountdown > 0 && --s_manager.defaultCountdown == 0) s_manager.defaultScreen = kRootMenu;
}
void SCREEN_SetOpenBlock(int32_t frames) { s_openBlock = frames; }
// Stops at zero. A block of 5 still refuses after four ticks and opens up after the fifth.
void SCREEN_TickOpenBlock() {
  if (s_openBlock > 0) s_openBlock--;
}

// Only records the wish; Switch acts on it at the end of the update, and a later accepted request
// replaces an earlier one. A refused request leaves the earlier one standing: with 4 pending on
// screen 6, asking for 6 answers false and 4 still follows.
bool SCREEN_Request(uint32_t screen) {
  if (int32_t(screen) == s_manager.current) return false;
  if (screen == 4 && !CHEAT_AllowsWeaponSelect()) return false;
  s_manager.pending = int32_t(screen);
  return true;
}
// Remembers one step only. Outside history mode the screen just left becomes the previous one, so
// after 3 to 6 a first call leads to 3 and a second to 6 again. The answer is 1 even if the
// request was refused.
int32_t SCREEN_Back() {
  if (s_manager.previous == 0) return 0;
  SCREEN_Request(uint32_t(s_manager.previous));
  return 1;
}
int32_t SCREEN_PushAndRequest(int32_t screen) {
  if (screen == 0) return 0;
  s_manager.historyMode = 1;
  ScreenHistory& h = s_manager.history;
  // The current id does not change before the next Switch, so two pushes in one update record the
  // same screen twice. When all eight slots are full the push is not recorded, but the new screen
  // is still requested.
  if (h.count < 8) h.slots[h.count++] = s_manager.current;
  SCREEN_Request(uint32_t(screen));
  return 1;
}
int32_t SCREEN_PopHistory() {
  ScreenHistory& h = s_manager.history;
  if (h.count == 0) return 0;
  const int32_t id = h.slots[--h.count];
  h.slots[h.count] = 0;
  // Set besides the request because SCREEN_Request may refuse, for instance when the popped id is
  // already current. Switch then still acts on the target, and the screen is exited and entered
  // again.
  s_manager.backTarget = id;
  SCREEN_Request(uint32_t(id));
  return id;
}
// Forgets the top entry without going there, and only if it is the given screen.
int32_t SCREEN_DropHistory(int32_t screen) {
  ScreenHistory& h = s_manager.history;
  if (h.count == 0 || h.slots[h.count - 1] != screen) return 0;
  h.slots[--h.count] = 0;
  s_manager.backTarget = 0;
  return 1;
}
bool SCREEN_InHistoryMode() { return s_manager.historyMode != 0; }
void SCREEN_ClearHistory() {
  s_manager.history = {};
  s_manager.historyMode = 0;
  s_manager.backTarget = 0;
}
int32_t SCREEN_Current() { return s_manager.current; }
int32_t SCREEN_Pending() { return s_manager.pending; }
int32_t SCREEN_Previous() { return s_manager.previous; }
// The argument stays stored after the menu closes, so outside the menu state 0 is answered instead
// of the old value.
uint8_t HUD_MenuArgument() { return GAME_IsState(GAME_STATE_MENU) ? s_manager.openArgument : 0; }
int32_t SCREEN_Flag() { return s_movieResume; }
void SCREEN_SetFlag(int32_t flag) { s_movieResume = uint8_t(flag); }
int32_t SCREEN_ReturnMode() { return s_manager.returnState; }
void SCREEN_SetReturnMode(int32_t state) { s_manager.returnState = state; }

void SCREEN_ResetAll() {
  SCREEN_SetDefault(kRootMenu);
  // SCREEN_SetDefault has just armed the countdown; the root menu needs none.
  s_manager.defaultCountdown = 0;
  s_manager.current = s_manager.pending = s_manager.previous = 0;
  s_manager.returnState = 0;
  s_manager.openArgument = 0;
  s_manager.savedControllerMask = 0;
  SCREEN_ClearHistory();
}

// Expects the game to be entering its menu state. The snapshots have to be taken before Enter,
// which hands the hero's position and facing to the map. Coming from play the current id is
// normally 0, so the first screen has no previous one and SCREEN_Back answers 0 there.
void SCREEN_EnterMenuMode(int32_t screen) {
  HUD_RampStop(s_ramps[0]);
  HUD_RampStop(s_ramps[1]);
  BACKG_TEXTSTREAMER_Start();
  s_manager.pending = screen;
  s_menuFov = CAM_GetFrameFov();
  // A frame value of zero counts as unset.
  if (s_menuFov == 0.0f) s_menuFov = CAM_GetDefaultFov();
  const Player* hero = PLAYER_GetHero();
  s_heroSnapshot[0] = hero->matrix.m[12];
  s_heroSnapshot[1] = hero->matrix.m[14];
  std::memcpy(&s_heroSnapshot[2], &hero->matrix.m[8], 4 * sizeof(float));
  // The weapon in hand is the default choice, so a menu that never calls SCREEN_SetWeaponOnLeave
  // asks for the same weapon on leaving.
  s_weaponOnLeave = PLAYER_GetWeaponId(hero);
  HUD_HidePanels(3);
  HUD_PanelsUpdate();
  SND_PauseAll(1);
  SND_SetStreamsPaused(1);
  CommitChange();
  Enter(s_manager.current);
  GS_ClampVolumesOnReset();
}

void SCREEN_LeaveMenuMode() {
  // Tested before CommitChange clears the current id.
  if (s_manager.current != kQuickSelectScreen) HUD_SetQuickSelectDelay(20);
  // The weapon is read before the exit operation runs, so a screen has to set its choice earlier
  // than that for it to count in this leave.
  WEAPON_RequestSwitch(PLAYER_GetHero(), s_weaponOnLeave);
  Exit(s_manager.current);
  CommitChange();
  GAME_HostCountScreen(0);
  SND_PauseAll(0);
  SND_SetStreamsPaused(0);
  CONTROLLER_SetEnabledMask(uint32_t(s_manager.savedControllerMask));
  BACKG_TEXTSTREAMER_Stop();
}

// More than a query: each call also runs one streamer update before asking whether it has stopped.
bool SCREEN_CanLeaveMenuMode() {
  BACKG_TEXTSTREAMER_Update();
  return BACKG_TEXTSTREAMER_IsStopped();
}

void SCREEN_Update() {
  CONTROLLER_Update();
  const uint32_t pressed = CONTROLLER_GetPressed(kMenuInput);
  HUD_DialogUpdate(pressed);
  HUD_DialogFade();
  HUD_RampUpdate(s_ramps[0]);
  HUD_RampUpdate(s_ramps[1]);
  HUD_MessagesUpdate(pressed);
  HUD_SaveIndicatorUpdate();
  BACKG_TEXTSTREAMER_Update();
  // Back to white, so colours set while drawing the last frame do not carry over.
  HUD_SetTextColor(0xFFFFFFFFu);
  HUD_SetHighlightColor(0xFFFFFFFFu);
  SND_Update(nullptr, nullptr);
  UpdateCurrent();
  GAME_PowerTickOnInput();
  // Started again on every update with a hold of 3, which FADE_Update takes down to 2, so the
  // dimming lasts as long as the menu keeps updating.
  FADE_Start(0xC0000000u, 32, 32, 3, 0);
  FADE_Update();
  FADE_OverlayUpdate();
  // After the screen's update, so its request takes effect in the same frame: the old screen gets
  // update and exit, the new one gets enter now and its first update next frame.
  Switch();
  CHEAT_Update();
  // SCREEN_Draw overwrites the camera's field of view for the world pass and needs this copy for
  // the pass after it.
  s_frameFov = CAM_GetFov();
}

void SCREEN_Draw() {
  GAME_BeginDrawFrame(1);
  CAM_SetFov(s_menuFov);
  CAM_BuildView();
  const int32_t saveStatus = SAVE_GetStatus(0);
  // Some save states also suppress the world: screen 23 shows it with status 5 but not with 6, 11
  // or 12.
  if (!CoversTheWorld(s_manager.current) && saveStatus != 6 && saveStatus != 11 && saveStatus != 12) GAME_DrawWorld();
  if (CHEAT_IsOn(kMirrorToggle)) {
    // The world may be mirrored; the menu never is.
    sceGuMirrorFrontFace(0);
    sceGumMirrorProjection(0);
    GAME_MirrorThisFrame = 0;
    MATERIAL_CullSwap = 0;
    MATERIAL_SetCullMode(MATERIAL_CullMode);
  }
  // Second pass, for the screen itself; the view is built again because the field of view has
  // changed.
  CAM_SetFov(ShowsAPreview(s_manager.current) ? CAM_GetDefaultFov() : s_frameFov);
  CAM_BuildView();
  HUD_ResetDrawState();
  // Drawn after the world and before the screen, so it dims only what lies behind the menu. The
  // overlay further down comes after the screen and covers both.
  FADE_Draw();
  ANIM_EndFrame();
  DrawCurrent();
  FADE_OverlayDraw();
  HUD_Begin2DFrame();
  HUD_Begin2DFrameB();
  PSP_EndFrame(0);
}

// The text is an optional extra line. X 240 is the middle of the PSP's 480 pixel wide display.
void SCREEN_DrawPauseDebug(const char* text) {
  HUD_SetTextColor(0xFFFFFFFFu);
  if (text) HUD_DrawTextCentered(240, 64, text);
  HUD_DrawTextCentered(240, 112, "*** GAME PAUSED ***");
  HUD_DrawTextCentered(240, 136, "PRESS START TO CONTINUE");
  HUD_DrawSpriteById(7, 240, 84, 32, 32, 0xFFFFFFFFu);
  HUD_DrawTextCentered(240, 160, "ARF! ARF! This is a place holder screen.");
  HUD_DrawTextCentered(240, 184, "Missing the debug screen???");
  HUD_DrawTextCentered(240, 208, "Press & hold START + R buttons...");
}

int32_t SCREEN_WeaponOnLeave() { return s_weaponOnLeave; }
void SCREEN_SetWeaponOnLeave(int32_t weapon) { s_weaponOnLeave = weapon; }
const float* SCREEN_HeroSnapshot() { return s_heroSnapshot; }
HudRamp* SCREEN_HighlightRamp(int32_t which) {
  // A zero step marks ramps that were not built yet, so a caller may come before any module reset.
  if (s_ramps[0].riseStep == 0.0f) InitRamps();
  // Only the lowest bit counts, so 2 gives ramp 0. The pointer leads to the shared ramp, and
  // changes through it show wherever that ramp is used.
  return &s_ramps[which & 1];
}

void SCREEN_PulseSet(int32_t period, float on, float off) {
  // Stored in 8 bits: 256 becomes 0, which flips the pulse on every tick, just as 1 does.
  s_pulse.period = uint8_t(period);
  s_pulse.on = on, s_pulse.off = off;
  s_pulse.counter = 0;
  s_pulse.phase = true;
}
void SCREEN_PulseTick() {
  // With a period of 6 the phase flips on the sixth tick, so a full cycle takes twelve.
  if (++s_pulse.counter >= s_pulse.period) {
    s_pulse.counter = 0;
    s_pulse.phase = !s_pulse.phase;
  }
}
float SCREEN_PulseScale() { return s_pulse.phase ? s_pulse.on : s_pulse.off; }

// Runs no exit operation and does not give back the controller mask, so it suits a start from
// scratch, not closing an open menu.
void SCREEN_ModuleReset() {
  s_manager = {};
  s_openBlock = 0;
  s_movieResume = 0;
  s_weaponOnLeave = 0;
  s_pulse = {};
  InitRamps();
  InstallScreens();
}
