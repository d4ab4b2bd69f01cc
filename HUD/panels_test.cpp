// test-labels: hudpanels
// The gameplay panels, the one-line message and the countdown timer over the demo level's window
// file: the panels' steps, what their draws measure, the message's layouts and cues, the timer's
// digits and colours; and that the demo layout holds what the panels, widgets and help box read.
#include "HUD/panels.h"

#include "CORE/Player/weapon.h"
#include "CORE/gamestate_accessors.h"
#include "HUD/hud_widget_fixture.h"

namespace {

using hudwidgets::Cues;
using hudwidgets::WidgetTest;
using Runs = std::vector<std::pair<int32_t, int>>;

// The drawn states a panel goes through until it is hidden again, as (state, frames) runs.
Runs RunsUntilHidden(HudPanel* panel) {
  Runs runs;
  for (int i = 0; i < 500; ++i) {
    HUD_PanelStep(panel);
    const int32_t s = panel->shownState;
    if (s == HUD_PANEL_HIDDEN) break;
    if (runs.empty() || runs.back().first != s) runs.push_back({s, 0});
    ++runs.back().second;
  }
  return runs;
}

HudPanel Hidden() {
  HudPanel p{};
  p.panelColour = 0xFFFFFFFFu, p.rateIn = 0.133333f, p.rateOut = -0.133333f;
  HUD_PanelStep(&p);
  HUD_PanelStep(&p);
  EXPECT_EQ(p.shownState, HUD_PANEL_HIDDEN) << "two steps after a reset";
  return p;
}

using Panels = WidgetTest;

TEST_F(Panels, StepsFadeInHoldAndFadeOutAndTurnBackFromTheirProgress) {
  EXPECT_EQ(HUD_TicksToFrames(90), 45);
  EXPECT_EQ(HUD_TicksToFrames(60), 30);
  HudPanel p = Hidden();
  p.request = 2, p.timer = 45;
  // Eight fade-in steps (the request's own first), the hold for timer + 1 steps, eight out.
  EXPECT_EQ(RunsUntilHidden(&p), (Runs{{HUD_PANEL_FADE_IN, 7}, {HUD_PANEL_HOLD, 46}, {HUD_PANEL_FADE_OUT, 8}}));
  EXPECT_FALSE(HUD_PanelDrawn(p));
  // A show while fading out turns back from where the fade is; from hidden it starts at 0.
  p.request = 2, p.timer = 0;
  while (p.state != HUD_PANEL_FADE_OUT) HUD_PanelStep(&p);
  for (int i = 0; i < 3; ++i) HUD_PanelStep(&p);
  const float at = p.progress;
  ASSERT_GT(at, 0.2f);
  p.request = 2;
  HUD_PanelStep(&p);
  EXPECT_EQ(p.shownState, HUD_PANEL_FADE_IN);
  EXPECT_NEAR(p.progress, at + 0.133333f, 1e-5);
}

TEST_F(Panels, AShowAfterAHideWithALockInTheSameFrameIsIgnored) {
  HUD_PanelsReset();
  HUD_HideWeaponPanel(3);
  HUD_ShowWeaponPanel(90);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_WEAPON).request, 6);
  HUD_HideWeaponPanel(0);
  HUD_ShowWeaponPanel(90);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_WEAPON).request, 2);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_WEAPON).timer, 45);
  // The lock lasts until the next step.
  HUD_HideBoltCounter(3);
  HUD_PanelsUpdate();
  HUD_ShowBoltCounter(90);
  EXPECT_EQ(HUD_GetPanel(HUD_PANEL_BOLTS).request, 2);
}

TEST_F(Panels, HealthBarWidthsAndTheGreyedRest) {
  const int32_t inside = HUD_RectWidth(ElementRect(72)) - 2;
  struct Case {
    float health, maximum;
    int32_t pixels;
    bool greyed;
  };
  const Case cases[] = {
      {0.5f, 100, 2, false},          // a sliver of health still shows 2 pixels
      {0, 100, 0, false},             // none at all
      {50, 100, inside / 2, false},
      {4, 8, inside / 2, true},       // a maximum below 100 greys the rest
      {250, 100, inside, false},      // above the maximum the bar ends at the panel
  };
  for (const Case& c : cases) {
    HUD_PanelsReset();
    heroObject.health = c.health, heroObject.maxHealth = c.maximum;
    HUD_PanelsUpdate();
    ASSERT_TRUE(HUD_PanelDrawn(HUD_GetPanel(HUD_PANEL_HEALTH))) << "a health change shows the panels";
    HUD_PanelsDraw();
    EXPECT_EQ(HUD_PanelsView().healthPixels, c.pixels) << c.health << " of " << c.maximum;
    EXPECT_EQ(HUD_PanelsView().healthGreyed, c.greyed) << c.health << " of " << c.maximum;
    Restart();
  }
}

TEST_F(Panels, TheHeroExperienceBar) {
  const HudRect e = ElementRect(71);
  const int32_t w = HUD_RectWidth(e);
  heroObject.health = 5, heroObject.maxHealth = 5;
  const GS_HeroLevel* zero = GS_GetHeroLevelRecord(0);
  const GS_HeroLevel* one = GS_GetHeroLevelRecord(1);
  ASSERT_TRUE(zero && one);
  struct Case {
    int32_t heroLevel, experience, right;
  };
  const int32_t half = zero->experience + (one->experience - zero->experience) / 2;
  const Case cases[] = {
      {0, half, e.left + int32_t(float(w) * float(half - zero->experience) /
                                 (float(one->experience - zero->experience) + 0.0001f))},
      {0, zero->experience, e.left + 2},  // an empty bar still shows 2 pixels
      {100000, 0, e.left + w - 1},        // no next hero level: 100 of 100 + 0.0001, a full bar
  };
  for (const Case& c : cases) {
    HUD_PanelsReset();
    heroObject.heroLevel = c.heroLevel;
    block_->heroExperience = c.experience;
    HUD_PanelsUpdate();
    HUD_PanelsDraw();
    EXPECT_EQ(HUD_PanelsView().expRight, c.right) << c.heroLevel << " " << c.experience;
    Restart();
  }
  heroObject.heroLevel = 0;
}

TEST_F(Panels, BoltPulseChallengeStagesAndTheWeaponPanel) {
  HUD_PanelsReset();
  HUD_SetBoltsShown(5);
  EXPECT_EQ(HUD_PanelsView().boltPulse, 0.0f) << "no pulse from 0 bolts";
  HUD_SetBoltsShown(7);
  EXPECT_EQ(HUD_PanelsView().boltPulse, 1.0f);
  HUD_ShowBoltCounter(90);
  block_->bolts = 7;
  HUD_PanelsUpdate();
  EXPECT_NEAR(HUD_PanelsView().boltPulse, 0.8f, 1e-6);
  HUD_PanelsDraw();
  EXPECT_EQ(HUD_PanelsView().boltSpriteW, int32_t((1 + 0.8f * 0.8f) * 28.0f));
  EXPECT_EQ(HUD_PanelsView().boltSpriteH, int32_t((1 + 0.8f * 0.8f) * 22.0f));
  block_->bolts = 9;
  HUD_PanelsUpdate();
  EXPECT_NEAR(HUD_PanelsView().boltPulse, 0.6f, 1e-6) << "a running pulse is not restarted";
  for (int i = 0; i < 4; ++i) HUD_PanelsUpdate();
  EXPECT_EQ(HUD_PanelsView().boltPulse, 0.0f);

  // A challenge stage above 1 keeps the counter up.
  for (uint8_t stage : {1, 2}) {
    HUD_PanelsReset();
    block_->challengeMode = 1;
    block_->flags[GS_FLAG_CHALLENGE_STAGE] = stage;
    for (int i = 0; i < 200; ++i) HUD_PanelsUpdate();
    EXPECT_EQ(HUD_PanelDrawn(HUD_GetPanel(HUD_PANEL_BOLTS)), stage > 1) << int(stage);
  }
  block_->challengeMode = 0;

  // No held weapon: icon 0 keeps the weapon panel hidden through a health change.
  HUD_PanelsReset();
  heroObject.weapon.current = 0;
  heroObject.health = 3, heroObject.maxHealth = 5;
  for (int i = 0; i < 3; ++i) HUD_PanelsUpdate();
  EXPECT_TRUE(HUD_PanelDrawn(HUD_GetPanel(HUD_PANEL_HEALTH)));
  EXPECT_FALSE(HUD_PanelDrawn(HUD_GetPanel(HUD_PANEL_WEAPON)));
}

TEST_F(Panels, TheExperienceRevealRestartsOnANewWeaponOrLevel) {
  const int32_t slot = heroObject.playerSlot;
  heroObject.playerSlot = -1;
  int32_t id = 0;
  for (int32_t w = 1; w < int32_t(WEAPON_COUNT) && !id; ++w)
    if (WEAPON_GetLevelledInfo(uint32_t(w), -1) && WEAPON_CanLevelUp(w, -1) && WEAPON_GetLevelInfo(uint32_t(w), -1) &&
        WEAPON_GetLevelInfo(uint32_t(w), -1)->icon)
      id = w;
  ASSERT_NE(id, 0) << "a weapon that can still level up";
  HUD_PanelsReset();
  heroObject.weapon.current = id;
  for (int i = 0; i < 20; ++i) HUD_PanelsUpdate();
  EXPECT_EQ(HUD_PanelsView().barMode, 1);
  EXPECT_EQ(HUD_PanelsView().revealFill, 1.0f);
  EXPECT_EQ(HUD_PanelsView().icon, WEAPON_GetLevelInfo(uint32_t(id), -1)->icon);
  WEAPON_GetInfo(uint32_t(id), -1)->level += 1;
  HUD_PanelsUpdate();
  EXPECT_NEAR(HUD_PanelsView().revealFill, 0.133333f, 1e-6) << "a new level starts the reveal again";
  WEAPON_GetInfo(uint32_t(id), -1)->level -= 1;
  heroObject.weapon.current = 0;
  heroObject.playerSlot = slot;
}

TEST_F(Panels, OneLinerLayoutsCuesAndLocks) {
  HUD_PanelsReset();
  // 30 glyphs: 240 + 8 is not above 248, the narrow layout; 31: the wide one, limited to 248.
  const std::string narrow(30, 'a'), wide(31, 'a'), wider(60, 'a');
  struct Case {
    const std::string* text;
    int32_t element, capLeft, width;
  };
  for (const Case& c : {Case{&narrow, 121, 1084, 240}, Case{&wide, 122, 1085, 248}, Case{&wider, 122, 1085, 248}}) {
    HUD_ShowOneLiner(c.text->c_str(), 0, 90);
    const HudOneLinerView v = HUD_OneLinerView();
    EXPECT_EQ(v.element, c.element) << c.text->size();
    EXPECT_EQ(v.capLeft, c.capLeft) << c.text->size();
    EXPECT_EQ(v.width, c.width) << c.text->size();
    EXPECT_EQ(v.boxLeft, 236 - (c.width + 1) / 2);
    EXPECT_EQ(v.boxRight, 244 + (c.width + 1) / 2);
  }
  glyphs_['!'] = 9u << 16;  // an odd width: one more on the right
  HUD_ShowOneLiner("ab!", 0, 90);
  EXPECT_EQ(HUD_OneLinerView().boxLeft, 236 - 13);
  EXPECT_EQ(HUD_OneLinerView().boxRight, 244 + 13 + 1);
  // A long text keeps its first 255 bytes.
  const std::string longText(400, 'b');
  HUD_ShowOneLiner(longText.c_str(), 0, 90);
  EXPECT_EQ(std::string(HUD_OneLinerView().text), longText.substr(0, 255));

  HUD_PanelsReset();
  Cues().clear();
  static const char kText[] = "Hello";
  HUD_ShowOneLiner(kText, 0, 90);
  HUD_PanelsDraw();
  HUD_PanelsDraw();
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_ONE_LINER_OPEN}) << "at the first draw only";
  HUD_ShowOneLiner(kText, 0, 90);
  HUD_PanelsDraw();
  EXPECT_EQ(Cues().size(), 1u) << "the same text again stays silent";
  HUD_ClearOneLiner();
  HUD_ShowOneLiner(kText, 0, 90);
  HUD_PanelsDraw();
  EXPECT_EQ(Cues(), (std::vector<int32_t>{HUD_CUE_ONE_LINER_OPEN, HUD_CUE_ONE_LINER_OPEN}));
  Cues().clear();
  HUD_HideOneLiner(3);
  EXPECT_EQ(Cues(), std::vector<int32_t>{HUD_CUE_ONE_LINER_CLOSE});
  HUD_ShowOneLiner("Other", 0, 90);
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 0) << "ignored while the lock runs";
  for (int i = 0; i < 3; ++i) HUD_PanelsUpdate();
  HUD_ShowOneLiner("Other", 0, 2);
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 2);
  HUD_PanelsDraw();
  HUD_PanelsUpdate();
  HUD_PanelsUpdate();
  EXPECT_EQ(HUD_OneLinerView().displayFrames, 0) << "its frames run out";
  EXPECT_EQ(HUD_OneLinerView().lockFrames, 3) << "and it hides itself with a 3-frame lock";
  EXPECT_EQ(Cues().back(), HUD_CUE_ONE_LINER_CLOSE);
}

TEST_F(Panels, TimerDigitsAndStageColours) {
  struct Case {
    float seconds;
    const char *minutes, *secs, *hundredths;
    uint32_t colour;
  };
  const Case cases[] = {
      {75.5f, "1", "15", "50", 0xFFFFFFFFu},
      {9.6f, "0", "09", "60", 0xFFFFFFFFu},   // (9.6 - 1) / 0.25 = 34: white
      {9.35f, "0", "09", "35", 0xFF0000FFu},  // 33: red
      {9.1f, "0", "09", "10", 0xFFFFFFFFu},
      {20.0f, "0", "20", "00", 0xFFFFFFFFu},  // (20 - 1) / 0.5 = 38: white
      {19.5f, "0", "19", "50", 0xFF00FFFFu},  // 37: yellow
  };
  HUD_TimerReset();
  HUD_TimerStart(600, 0x102, 1.0f);
  HUD_TimerUpdate();
  HUD_TimerDraw();
  EXPECT_EQ(HUD_TimerView().alpha, 8);
  HUD_TimerUpdate();
  HUD_TimerDraw();
  EXPECT_FALSE(HUD_TimerView().drawn) << "frames are taken & 0xFF: 2, faded after two updates";
  for (const Case& c : cases) {
    HUD_TimerReset();
    HUD_TimerStart(600, 200, c.seconds);
    for (int i = 0; i < 40; ++i) HUD_TimerUpdate();
    HUD_TimerDraw();
    const HudTimerView& v = HUD_TimerView();
    ASSERT_TRUE(v.drawn);
    EXPECT_STREQ(v.minutes, c.minutes) << c.seconds;
    EXPECT_STREQ(v.seconds, c.secs) << c.seconds;
    // Hundredths are cut, not rounded, from single precision.
    EXPECT_NEAR(std::atoi(v.hundredths), std::atoi(c.hundredths), 1) << c.seconds;
    EXPECT_EQ(v.digitColour, c.colour) << c.seconds;
    Restart();
  }
  HUD_TimerStart(600, 10, -5.0f);
  HUD_TimerDraw();
  EXPECT_STREQ(HUD_TimerView().seconds, "00") << "a negative time shows 0";
}

// Every element and screen that the panels, the widgets and the help box name is in the demo
// layout, of the kind they read.
TEST_F(Panels, TheDemoLayoutHoldsWhatTheHudReads) {
  using Kind = hudw::W3dElement::Kind;
  std::vector<uint32_t> rects = {48, 49, 50, 71, 72, 73, 121, 122, 127};
  for (uint32_t n = 105; n <= 114; ++n) rects.push_back(n);
  std::vector<uint32_t> pictures = {1074};
  for (uint32_t n = 1078; n <= 1089; ++n) pictures.push_back(n);
  for (uint32_t n : rects) {
    ASSERT_TRUE(layout_.elements.count(n)) << "element " << n;
    EXPECT_EQ(layout_.elements.at(n).kind, Kind::Rect) << "element " << n;
    EXPECT_TRUE(layout_.elements.at(n).visible) << "element " << n;
  }
  for (uint32_t n : pictures) {
    ASSERT_TRUE(layout_.elements.count(n)) << "element " << n;
    EXPECT_EQ(layout_.elements.at(n).kind, Kind::Picture) << "element " << n;
    EXPECT_FALSE(layout_.elements.at(n).groups.empty()) << "element " << n;
  }
  for (uint32_t screen : {7u, 15u, 17u}) {
    ASSERT_LT(screen, layout_.screens.size());
    EXPECT_FALSE(layout_.screens[screen].elements.empty()) << "screen " << screen;
  }
  EXPECT_GT(ElementRect(107).bottom, ElementRect(108).bottom) << "the help box moves down under the meter";
}

}  // namespace
