// The HUD's text drawing built into a display list: 1,000 glyphs (wrapped in boxes, coloured,
// scaled and right-aligned lines) and two scrolling text boxes, per frame; and the HUD frame's
// update and draw with every screen of the demo layout; and the game side of a menu frame. Each as
// a ratio to the console's frame budget of 33.3 ms ("budget_ratio": 1 is one whole frame); the pause
// menu's missions and map frames as their share of it in percent ("frame_%").
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "CORE/game_main.h"
#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/controller.h"
#include "HUD/dialog.h"
#include "HUD/fade.h"
#include "HUD/helpbox.h"
#include "tools/hudtool/mapwriter.h"
#include "SHARED/IO/test_disc.h"
#include "HUD/hudmap.h"
#include "HUD/mapscreen.h"
#include "HUD/rootmenu.h"
#include "HUD/texturestreamer.h"
#include "CORE/missions.h"
#include "bench/frame_share.h"
#include "platform/kernel/kernel.h"
#include "tools/hudtool/w3dwriter.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "HUD/menulist.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/hud.h"
#include "HUD/panels.h"
#include "HUD/widgets.h"
#include "HUD/hudtext.h"
#include "HUD/w3d.h"
#include "HUD/modvendor.h"
#include "HUD/vendor.h"
#include "HUD/optionscreens.h"
#include "HUD/planetmenu.h"
#include "tools/hudtool/menupictures.h"
#include "HUD/armorscreen.h"
#include "CORE/Player/weapon.h"
#include "SHARED/mempool.h"
#include "SHARED/WAD/loadCharacter.h"
#include "bench/bench_data.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/moby.h"
#include "tools/animwriter/animwriter.h"
#include "platform/memmap/memmap.h"
#include "tools/levelwriter/leveldesc.h"
#include "platform/gu/gu.h"
#include "CORE/Player/weapon.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/moby.h"
#include "HUD/weaponsscreen.h"
#include "SHARED/WAD/loadCharacter.h"
#include "bench/bench_data.h"
#include "tools/animwriter/animwriter.h"

namespace {

constexpr double kFrameBudget = 1.0 / 30.0;
using Clock = std::chrono::steady_clock;

// Glyph tables of mixed widths and drops in a launcher block, and two font slots.
void UseBenchFonts() {
  static uint32_t glyphs[2][256];
  for (int ch = 0; ch < 256; ++ch) glyphs[0][ch] = glyphs[1][ch] = (6u + ch % 5) << 16 | uint32_t(ch % 3) << 24;
  static LauncherBlock block;
  block.font0Glyphs = uint32_t(uintptr_t(glyphs[0]));
  block.font1Glyphs = uint32_t(uintptr_t(glyphs[1]));
  LAUNCH_SetBlock(&block);
  TEX_Reset();
  static uint8_t junk[32];
  HUD_FontSlot[0] = TEX_RegisterData(junk, 16, false, false, false);
  HUD_FontSlot[1] = TEX_RegisterData(junk + 16, 16, false, false, false);
  HUD_ComputeMaxGlyphDrop();
}

void BM_HudText(benchmark::State& st) {
  UseBenchFonts();
  // 48 glyphs a line, 16 lines of four kinds; the rest in the wrapped boxes.
  std::string line;
  for (int i = 0; i < 10; ++i) line += i % 4 == 0 ? "\x90\x0B" "Abcd " : "wxyz ";
  std::string wrapped;
  for (int i = 0; i < 25; ++i) wrapped += "word\x90\x09" "s ok ";
  static std::string scroller(400, 'S');
  HudBox boxes[2];
  HUD_InitBox(&boxes[0], 120, 136, 200, 200, 0x80000000u);
  HUD_InitBox(&boxes[1], 360, 136, 200, 80, 0x80000000u);
  boxes[0].flags = 0x85 | 0x800;
  boxes[1].flags = 0x85 | 0x200;
  boxes[0].text = scroller.c_str();
  boxes[1].text = wrapped.c_str();
  alignas(16) static uint32_t list[1 << 18];
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    sceGuStart(GU_CALL, list, sizeof list);
    HUD_ResetDrawState();
    HUD_Begin2D();
    for (int row = 0; row < 4; ++row) {
      HUD_DrawText(0, 20 + 64 * row, line.c_str());
      HUD_DrawTextScaled(0, 36 + 64 * row, line.c_str(), 1.1f, 1.1f);
      HUD_DrawTextRight(470, 52 + 64 * row, line.c_str());
      HUD_DrawTextRightScaled(470, 68 + 64 * row, line.c_str(), 0.8f, 0.8f);
    }
    for (HudBox& b : boxes) HUD_DrawTextBox(&b);
    const auto* end = static_cast<const uint32_t*>(sceGuGetCursor());
    benchmark::DoNotOptimize(sceGuFinish());
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    if (frames++ == 0) {
      // Sprites in the list (glyphs, icons, backgrounds), counted once outside the timing.
      int64_t sprites = 0;
      for (const uint32_t* p = list; p < end; ++p) {
        if (*p >> 24 == 0x08) p = reinterpret_cast<const uint32_t*>(uintptr_t(*p & 0xFFFFFF) | (uintptr_t(p[-1] & 0x1F0000) << 8)) - 1;
        else if (*p >> 24 == 0x04) ++sprites;
      }
      st.counters["sprites"] = double(sprites);
    }
  }
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
  LAUNCH_SetBlock(nullptr);
}
BENCHMARK(BM_HudText);

// The source folder. The compiler may give this file's path relative to the build folder (the
// program's bin/..), so such a path is taken from there, wherever the program runs.
std::string SourceDir() {
  const std::string f = __FILE__;
  const std::string dir = f.substr(0, f.rfind("/bench/"));
  if (!dir.empty() && dir[0] == '/') return dir;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return dir;
  std::string build(exe, size_t(n));
  build = build.substr(0, build.rfind('/'));
  build = build.substr(0, build.rfind('/'));
  return build + "/" + dir;
}

// The demo level's window file in the pool, installed as the HUD's layout.
bool LoadDemoLayout() {
  lvlw::LevelBuild level;
  std::string error;
  if (!lvlw::BuildLevelFile(SourceDir() + "/tools/levels/demo/level.json", &level, &error)) return false;
  for (const auto& [name, bytes] : level.discFiles) {
    if (name != HUD_LAYOUT_FILE) continue;
    void* buffer = MEM_Alloc(uint32_t(bytes.size()), 0, "bench", __LINE__);
    std::memcpy(buffer, bytes.data(), bytes.size());
    return HUD_FixupLayout(buffer, uint32_t(bytes.size())) != 0;
  }
  return false;
}

void BM_HudLayout(benchmark::State& st) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  TEX_Reset();
  HUD_FrameModuleReset();
  if (!LoadDemoLayout()) return st.SkipWithError("the demo layout does not load");
  // The panels read the hero's level record from the game state, which the game attaches before
  // its first frame.
  static GameStateBlock game;
  std::memset(&game, 0, sizeof game);
  GS_Attach(&game, 0);
  alignas(16) static uint32_t list[1 << 16];
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    sceGuStart(GU_CALL, list, sizeof list);
    HUD_Update();
    HUD_Draw();
    for (int32_t screen = 0; screen < HUD_LayoutScreenCount(); ++screen) HUD_DrawLayoutScreen(screen, 0xFFFFFFFFu, 0.0f);
    benchmark::DoNotOptimize(sceGuFinish());
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    ++frames;
  }
  st.counters["screens"] = double(HUD_LayoutScreenCount());
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
  GS_Attach(nullptr, 1);
  HUD_FrameModuleReset();
}
BENCHMARK(BM_HudLayout);

// One play frame of the HUD with everything up: the three panels, the one-liner, the timer, the
// race panel, the dual meter, the gauge, the pop-up, the corner pictures and the help box.
void BM_HudFrame(benchmark::State& st) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  UseBenchFonts();
  HUD_FrameModuleReset();
  if (!LoadDemoLayout()) return st.SkipWithError("the demo layout does not load");
  static GameStateBlock game;
  std::memset(&game, 0, sizeof game);
  GS_Attach(&game, 0);
  game.option4 = 1;
  game.bolts = 1234;
  game.currentLevel = 22;
  const VEC4 hero{};
  HUD_Reset(&hero);
  heroObject.health = 3, heroObject.maxHealth = 8;
  static const char kLine[] = "A one-line message across the screen";
  static const char kPrompt[] = "Press X to pull the lever";
  HUD_ShowHelp(nullptr, -44, 1000000);
  alignas(16) static uint32_t list[1 << 16];
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    heroObject.health = float(3 + (frames & 1));  // a health change every frame keeps the panels up
    game.bolts += 1;
    HUD_ShowOneLiner(kLine, 0, 90);
    HUD_TimerStart(600, 30, 75.5f - float(frames % 100) * 0.1f);
    HUD_SetRaceTrack(0, 30);
    HUD_SetRaceProgress(30, float(frames % 30));
    HUD_SetRaceTime(12.34f);
    const VEC3 at{float(frames % 200) - 100, 0, 50};
    HUD_SetRacePosition(&at);
    HUD_SetMeter(600, 30, 100, float(frames % 100));
    HUD_GaugeSet(30, 0.6f);
    HUD_ShowPopup(0, kPrompt);
    HUD_CornerSet(0xFF00FF00u, 30, 0.7f);
    sceGuStart(GU_CALL, list, sizeof list);
    HUD_Update();
    HUD_Draw();
    benchmark::DoNotOptimize(sceGuFinish());
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    ++frames;
  }
  st.counters["help_active"] = HUD_HelpActive() ? 1 : 0;
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
  GS_Attach(nullptr, 1);
  HUD_FrameModuleReset();
  LAUNCH_SetBlock(nullptr);
}
BENCHMARK(BM_HudFrame);

// The game side of one menu frame: a 40-item scrolling list walked down every frame with its
// bar, an open dialog shown every frame, and the quick-select ring open over it, with the shared
// ramps and the screen fader; no world behind it.
void BM_MenuFrame(benchmark::State& st) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  UseBenchFonts();
  HUD_FrameModuleReset();
  SCREEN_ModuleReset();
  QUICKSELECT_ModuleReset();
  if (!LoadDemoLayout()) return st.SkipWithError("the demo layout does not load");
  static GameStateBlock game;
  std::memset(&game, 0, sizeof game);
  GS_Attach(&game, 0);
  game.option13 = 0;
  for (int i = 0; i < 8; ++i) game.quickSelect[i] = i % 2 ? 0 : 2 + i;
  HUD_DialogReset();
  HUD_DialogPlace(240, 136);
  QUICKSELECT_BindSlots();
  alignas(4) static uint8_t storage[40 * 232 + 4];
  static const char* kRows[4] = {"Continue", "Options", "Load a saved game", "Quit to the title"};
  MenuList list;
  MENULIST_Init(&list, storage, sizeof storage);
  MENULIST_SetRect(&list, 40, 40, 300, 232);
  MENULIST_SetColours(&list, 0x40602020u, 0xFFB07050u);
  list.flags |= MENULIST_SELECTED_ROW_FILL | MENULIST_BACK_FILL;
  for (int i = 0; i < 40; ++i) MENULIST_AddItem(&list, int32_t(uintptr_t(kRows[i % 4])), i, 0, 0, 0, 1, 0, 0);
  if (!MENULIST_Finish(&list)) return st.SkipWithError("the list does not fit");
  static const char kQuestion[] = "Do you want to save your game now? Your last save will be replaced.";
  PadState pad{};
  pad.buttons = 0x1000;  // TRIANGLE held: the ring opens on the fourth frame and stays
  pad.stickX = 255, pad.stickY = 128;
  alignas(16) static uint32_t displayList[1 << 17];
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    ++GAME_FrameCounter;
    sceGuStart(GU_CALL, displayList, sizeof displayList);
    HUD_DialogUpdate(0);
    HUD_DialogFade();
    HUD_RampUpdate(*SCREEN_HighlightRamp(0));
    HUD_RampUpdate(*SCREEN_HighlightRamp(1));
    MENULIST_HandleInput(&list, 0x40);
    HUD_ShowDialog(HUD_DIALOG_YES_NO, kQuestion, "Yes", "No");
    QUICKSELECT_Update(&pad, 0);
    FADE_Start(0xC0000000u, 32, 32, 3, 0);
    FADE_Update();
    HUD_ResetDrawState();
    FADE_Draw();
    list.itemElementColour = HUD_LerpColour(*SCREEN_HighlightRamp(0));
    MENULIST_Draw(&list);
    QUICKSELECT_Draw();
    HUD_Begin2DFrame();
    // The dialog's draw holds quick select off; the game never shows both, the measurement does.
    HUD_SetQuickSelectDelay(0);
    benchmark::DoNotOptimize(sceGuFinish());
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    ++frames;
  }
  st.counters["ring_open"] = QUICKSELECT_State() == QUICKSELECT_OPEN ? 1 : 0;
  st.counters["dialog_open"] = HUD_DialogActive() ? 1 : 0;
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
  GS_Attach(nullptr, 1);
  HUD_FrameModuleReset();
  LAUNCH_SetBlock(nullptr);
}
BENCHMARK(BM_MenuFrame);

// The map reveal of a play frame in which the hero crosses into the other sub-map of level 2:
// the working mask is packed into its slot, the other slot's mask unpacked, the control picture
// read, and the disc revealed.
struct MapBench {
  MapBench() {
    VRAM_Init();
    TEX_Reset();
    HUDMAP_ModuleReset();
    GS_Attach(&block, 1);
    disc.Make({"ART/HUD/TEXTURES/MAPS"});
    for (const char* name : {"Map02", "Map02a", "Map06"}) {
      hudw::MapDesc d;
      d.name = name;
      for (uint32_t i = 0; i < 12; ++i)
        d.regions.push_back({1 + i % 15, {i * 40, i * 30, i * 40 + 60, i * 30 + 90}, 1 + (i * 7) % 15});
      hudw::MapFiles f;
      std::string error;
      hudw::BuildMap(d, &f, &error);
      const std::string base = std::string("ART/HUD/TEXTURES/MAPS/") + name;
      disc.Write(base + "_Obscure.gim", f.obscure);
      disc.Write(base + "_Reveal.gim", f.reveal);
      disc.Write(base + "_ctrlfile.4bt", f.control);
    }
  }
  ~MapBench() {
    HUDMAP_ModuleReset();
    GS_Attach(nullptr, 0);
    disc.Remove();
  }
  void Start(int32_t level, VEC4 at) {
    HUDMAP_ModuleReset();
    HUDMAP_InitForLevel(level, &at);
    HUDMAP_LoadCurrentImages();
    // A mask with a walked trail, so packing has runs and literals to write.
    for (uint32_t i = 0; i < 400; ++i) HUDMAP_SetPixel((i * 37) % 512, (i * 91) % 512, 1, 3);
  }
  GameStateBlock block;
  TestDisc disc;
};

void BM_MapRevealFrame(benchmark::State& st) {
  static MapBench bench;
  bench.Start(2, VEC4{0, 0, 0, 1});
  const VEC4 spots[2] = {{0, 0, 0, 1}, {100, 0, -100, 1}};
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    HUDMAP_Update(&spots[frames & 1]);
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    ++frames;
  }
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
}
BENCHMARK(BM_MapRevealFrame);

void BM_MapShownImage(benchmark::State& st) {
  static MapBench bench;
  bench.Start(6, VEC4{0, 0, 0, 1});
  double seconds = 0;
  int64_t frames = 0;
  for (auto _ : st) {
    const Clock::time_point t = Clock::now();
    benchmark::DoNotOptimize(HUDMAP_BuildShownImage());
    seconds += std::chrono::duration<double>(Clock::now() - t).count();
    ++frames;
  }
  st.counters["budget_ratio"] = frames ? seconds / double(frames) / kFrameBudget : 0;
}
BENCHMARK(BM_MapShownImage);


// What the menu-screen frames start from: the user memory, a map bench of their own on level 6,
// the bench fonts and the demo's layout; false, the benchmark skipped, when the layout does not load.
bool StartMenuBench(benchmark::State& st, std::unique_ptr<MapBench>& bench) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  if (!bench) bench = std::make_unique<MapBench>();
  bench->Start(6, VEC4{0, 0, 0, 1});
  UseBenchFonts();
  HUD_FrameModuleReset();
  if (LoadDemoLayout()) return true;
  st.SkipWithError("the demo layout does not load");
  return false;
}

// The pause menu's two heaviest frames, game side: the missions screen with every main mission of
// the game in its list (walked down a row a frame), its two picture slots and the streamer copying
// one 0x6000-byte piece of a large entry into slot 0 (the reader's part left out: a status that
// stays 0 reads as a finished read); and the map screen with 20 mission markers and the hero arrow.
void BM_PauseMenu(benchmark::State& st) {
  static std::unique_ptr<MapBench> bench;
  if (!StartMenuBench(st, bench)) return;
  alignas(16) static uint32_t displayList[1 << 17];
  const bool map = st.range(0) == 1;
  if (map) {
    MAPSCREEN_ModuleReset();
    MAPSCREEN_Layout();
    MAPSCREEN_CentreOn(256.0f, 256.0f);
    static MapMarker markers[20];
    static void* list[21];
    for (int i = 0; i < 20; ++i) {
      markers[i] = MapMarker{uint16_t(60 + i * 20), uint16_t(80 + (i * 37) % 360), 1 + i % 7, 0,
                             HUDMAP_GetCurrentSubMap()};
      list[i] = &markers[i];
    }
    static MissionRecord mission{};
    mission.titleText = 100, mission.markers = list;
    MissionRecord* const missions[] = {&mission};
    MAPSCREEN_SetMissions(missions, 1);
    const float facing[4] = {0.6f, 0, 0.8f, 0};
    MAPSCREEN_SetHeroFacing(facing);
    BENCH_MeasureFrameShare(st, [] {
      sceGuStart(GU_CALL, displayList, sizeof displayList);
      MAPSCREEN_Update();
      MAPSCREEN_Draw();
      benchmark::DoNotOptimize(sceGuFinish());
    });
    MapSpriteDraw drawn[64];
    st.counters["markers"] = double(MAPSCREEN_PlaceMarkers(drawn, 64) / 2);
    return;
  }
  // Every main mission listed.
  MISSION_Reset();
  for (uint32_t row = 0; row < MISSION_ROW_COUNT; ++row) {
    const MissionRow r = MISSION_GetRow(row);
    for (uint32_t i = 0; i < r.count; ++i) r.records[i].state = MISSION_ACTIVE;
  }
  MISSIONS_FillList(16);
  static const char kPackage[] = "ART/HUD/TEXTURES/MAPS/MENU.PAK";
  const std::vector<uint8_t> big(0x18000, 0x5A), small(0x4000, 0xA5);
  bench->disc.Write(kPackage, hudw::BuildPakk({big, small, big}));
  static LauncherBlock reader;
  reader.streamerMutex = uint32_t(sceKernelCreateMutex("streamer", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
  BACKG_TEXTSTREAMER_SetRequestBlock(reader.streamer);
  if (!BACKG_TEXTSTREAMER_Start()) return st.SkipWithError("the streamer does not start");
  uint8_t* image = HUDMAP_LockImage(0);
  BACKG_TEXTSTREAMER_RegisterTarget(0, kPackage, image, 0x10000 * 2);
  BACKG_TEXTSTREAMER_RegisterTarget(1, kPackage, HUDMAP_LockImage(1), 0x10000);
  BACKG_TEXTSTREAMER_SetImage(1, 2);
  int32_t entry = 1, pictures = 0;
  BACKG_TEXTSTREAMER_SetImage(0, entry);
  BENCH_MeasureFrameShare(st, [&entry, &pictures] {
    ++GAME_FrameCounter;
    sceGuStart(GU_CALL, displayList, sizeof displayList);
    BACKG_TEXTSTREAMER_Update();
    // The big entries take turns, so slot 0 is always loading.
    if (BACKG_TEXTSTREAMER_GetSlotState(0) == STREAM_SLOT_SHOWN)
      ++pictures, BACKG_TEXTSTREAMER_SetImage(0, entry = 4 - entry);
    MENULIST_HandleInput(MISSIONS_List(), 0x40);
    MISSIONS_Draw();
    benchmark::DoNotOptimize(sceGuFinish());
  });
  st.counters["missions"] = double(MISSIONS_List()->count);
  // Frames a picture of four pieces takes: 6 (the new entry seen, its first request, four copies).
  st.counters["frames_a_picture"] = pictures ? double(st.iterations()) / pictures : 0.0;
  BACKG_TEXTSTREAMER_Stop();
  BACKG_TEXTSTREAMER_Update();
  BACKG_TEXTSTREAMER_SetRequestBlock(nullptr);
  HUDMAP_Unlock();
  LAUNCH_SetBlock(nullptr);
}
BENCHMARK(BM_PauseMenu)->Arg(0)->Arg(1)->ArgName("map");

// The gear screens' game side with their previews: the preview form is the demo hero (105 joints,
// its standing animation) grown to 2,000 triangles with boxes on its root.
struct GearForm {
  MobyType type{};
  MobyForm form{};
  Moby moby{};
  int triangles = 0;
  bool Load() {
    std::ifstream in(SourceDir() + "/tools/levels/demo/gadwick.char");
    const std::string base((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parse = [](const std::string& text, animw::Character* c) {
      std::string error;
      return animw::ParseCharacter(text, c, &error);
    };
    auto count = [](const animw::Character& c) {
      int n = 0;
      for (const animw::Strip& st : c.strips) n += std::max(0, int(st.vertices.size()) - 2);
      return n;
    };
    // More boxes go where the hero's own are, before the animations.
    const size_t at = base.find('\n', base.rfind("\nbox ") + 1);
    if (at == std::string::npos) return false;
    auto with = [&](int boxes) {
      std::string text = base.substr(0, at);
      for (int i = 0; i < boxes; ++i) text += "\nbox j0 -0.1 0 -0.1 0.1 0.2 0.1 material 0";
      return text + base.substr(at);
    };
    animw::Character c, one;
    if (!parse(base, &c) || !parse(with(1), &one)) return false;
    const int perBox = count(one) - count(c);
    if (perBox <= 0) return false;
    animw::SkinFile skin;
    animw::AnimFile anim;
    std::string error;
    if (!parse(with((2000 - count(c) + perBox - 1) / perBox), &c) || !animw::WriteSkin(c, &skin, &error) ||
        !animw::WriteAnimSet(c, &anim, &error))
      return false;
    triangles = count(c);
    GDE_SkinModel* model = nullptr;
    LOAD_CHARACTER_SkinGdeFile(benchdata::PoolAsset(skin.bytes, "gearform.gde"), &model);
    form.model = reinterpret_cast<GDE_Model*>(model);
    form.animSet = LOAD_CHARACTER_Anim(benchdata::PoolAsset(anim.bytes, "gearform.anim"));
    type.forms = &form;
    type.formCount = 1;
    moby.type = &type;
    moby.uid = 0x6EA2F022u;
    const uint32_t classes[] = {128, 4};
    ANIM_InitCachePools(classes, 1);
    ANIM_AllocFrameBuffers();
    return model && form.animSet;
  }
};

// The game side of a vendor frame (Arg 0: the wheel of 64 items, each weapon's model the 2,000-
// triangle preview form) and of a mod vendor frame (Arg 1: a strip of 25 weapons with three mods
// each), the cursor kept moving.
void BM_VendorScreens(benchmark::State& st) {
  static std::unique_ptr<MapBench> bench;
  if (!StartMenuBench(st, bench)) return;
  alignas(16) static uint32_t displayList[1 << 17];
  if (st.range(0) == 0) {
    static GearForm gear;
    if (!gear.Load()) return st.SkipWithError("the preview form does not build");
    // Every weapon's preview type and form in the level, all of them the preview form.
    static MobyType types[WEAPON_COUNT];
    static MobyForm forms[WEAPON_COUNT];
    uint32_t count = 0;
    for (uint32_t id = 1; id < WEAPON_COUNT; ++id) {
      const WeaponLevel* l = WEAPON_GetLevelInfo(id, -1);
      if (!l) continue;
      const bool alternative = l->previewClass && l->previewForm;
      forms[count] = gear.form;
      forms[count].name = alternative ? l->previewForm : l->mobyForm;
      types[count].name = alternative ? l->previewClass : l->mobyClass;
      types[count].forms = &forms[count];
      types[count].formCount = 1;
      ++count;
    }
    MobyLevel level{};
    level.types = types;
    level.typeCount = count;
    MOBY_SetLevel(&level);
    SCRNVENDOR_Enter();
    static VendorItem items[VENDOR_MAX_ITEMS];
    VendorList* list = SCRNVENDOR_List();
    const VendorList keep = *list;
    VENDORLIST_Init(list, items);
    for (int i = 0; i < 64; ++i) VENDORLIST_Add(list, 1 + i % 4, i % 2 ? 12 : 0, 100 * i, 10, 2 + i % 12, i % 3);
    VENDORLIST_Finish(list);
    VENDORLIST_SetRects(list, keep.listRect, &keep.centreRect);
    VENDORLIST_SetClip(list, keep.clip);
    VENDORLIST_SetSpacing(list, 10);
    VENDORLIST_SetSpeed(list, 8.0f);
    BENCH_MeasureFrameShare(st, [] {
      sceGuStart(GU_CALL, displayList, sizeof displayList);
      SCRNVENDOR_Update();
      VENDORLIST_Update(SCRNVENDOR_List(), 0x40);
      SCRNVENDOR_Draw();
      benchmark::DoNotOptimize(sceGuFinish());
    });
    st.counters["items"] = double(SCRNVENDOR_List()->count);
    st.counters["triangles"] = double(gear.triangles);
    MOBY_SetLevel(nullptr);
    return;
  }
  SCRNMODVENDOR_Enter();
  static ModStripItem items[32];
  ModStrip* strip = SCRNMODVENDOR_Strip();
  const ModStrip keep = *strip;
  MODSTRIP_Init(strip, items);
  for (int i = 0; i < 25; ++i)
    MODSTRIP_Add(strip, 1 + i % 4, 59, 60, 61, 0xFFFFFFFFu, 0xFF00D8FFu, 0xFFFFAA78u, 0xFF03F1A2u, 2 + i % 12, 1,
                 2, 3, 100, 200, 300);
  MODSTRIP_Finish(strip);
  MODSTRIP_SetRects(strip, keep.icon, keep.cell[0], keep.cell[1], keep.cell[2], keep.frame, keep.mark[0],
                    keep.mark[1], keep.mark[2]);
  MODSTRIP_SetClip(strip, keep.clip);
  MODSTRIP_SetSizes(strip, keep.itemWidth, keep.gap);
  MODSTRIP_SetSpeed(strip, 8.0f);
  BENCH_MeasureFrameShare(st, [strip] {
    sceGuStart(GU_CALL, displayList, sizeof displayList);
    SCRNMODVENDOR_Update();
    MODSTRIP_Update(strip, 0x20, 0);
    SCRNMODVENDOR_Draw();
    benchmark::DoNotOptimize(sceGuFinish());
  });
  st.counters["strip_items"] = double(strip->count);
  SCRNMODVENDOR_Exit();
}
BENCHMARK(BM_VendorScreens)->Arg(0)->Arg(1)->ArgName("mod");

// The game side of a planet menu frame (Arg 0: the star map, eight level pictures and the zoomed one
// under its fan, the selection moving every frame) and of a sound options frame (Arg 1: LEFT held
// on the music volume).
void BM_TravelScreens(benchmark::State& st) {
  static std::unique_ptr<MapBench> bench;
  if (!StartMenuBench(st, bench)) return;
  alignas(16) static uint32_t displayList[1 << 17];
  CONTROLLER_SetEnabledMask(0x200);
  if (st.range(0) == 1) {
    SCRNOPTIONS_ModuleReset();
    SCRNSOUND_Enter();
    SCRNOPTIONS_SoundList()->selected = 1;
    BENCH_MeasureFrameShare(st, [] {
      sceGuStart(GU_CALL, displayList, sizeof displayList);
      CONTROLLER_GetPad(0x6B10)->buttons = 0x80;
      GS_GetBlock()->musicVolume = 255;
      SCRNSOUND_Update();
      SCRNSOUND_Draw();
      benchmark::DoNotOptimize(sceGuFinish());
    });
    CONTROLLER_GetPad(0x6B10)->buttons = 0;
    return;
  }
  // The demo's planet and banner packages on the bench's disc.
  std::vector<hudw::MenuPicturePackage> packages;
  std::string error;
  if (!hudw::BuildMenuPictures(1, {}, &packages, &error)) return st.SkipWithError(error.c_str());
  std::system(("mkdir -p '" + bench->disc.usr + "/ART/HUD/DATA/MAINGAME'").c_str());
  for (const hudw::MenuPicturePackage& p : packages) {
    std::string path = p.discPath;
    for (char& c : path) c = c == '\\' ? '/' : c;
    if (path.rfind("ART/HUD/DATA/MAINGAME/", 0) == 0) bench->disc.Write(path, p.bytes);
  }
  for (const uint32_t level : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 10u}) GS_SetLevelDone(level, 1);
  SCRNPLANET_ModuleReset();
  SCRNPLANET_Enter();
  for (int i = 0; i < 2000 && !SCRNPLANET_State().planetReady; ++i) {
    SCRNPLANET_Update();
    usleep(100);
  }
  if (!SCRNPLANET_State().planetReady) return st.SkipWithError("the planet package does not arrive");
  int32_t frame = 0;
  BENCH_MeasureFrameShare(st, [&frame] {
    sceGuStart(GU_CALL, displayList, sizeof displayList);
    // A new row every 24 frames: the zoom goes out, the focus moves, the zoom comes in.
    CONTROLLER_SetPressed(1, ++frame % 24 == 0 ? 0x40 : 0);
    SCRNPLANET_Update();
    SCRNPLANET_Draw();
    benchmark::DoNotOptimize(sceGuFinish());
  });
  CONTROLLER_SetPressed(1, 0);
  st.counters["pictures"] = double(SCRNPLANET_List()->count + 2);
  SCRNPLANET_Exit();
  HUDMAP_Unlock();
}
BENCHMARK(BM_TravelScreens)->Arg(0)->Arg(1)->ArgName("sound");

// The weapons screen's frame: every grid weapon owned, weapon 2's record naming the preview form,
// the cursor kept on it so that its model is drawn every frame.
void GearScreensWeaponsFrame(benchmark::State& st, const GearForm& gear, uint32_t* displayList, size_t size) {
  SCREEN_ModuleReset();
  SCRNWEAPONS_ModuleReset();
  static MobyForm form{};
  static MobyType type{};
  static MobyLevel level{};
  form = gear.form;
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t column = 0; column < 5; ++column)
      if (const int32_t w = SCRNWEAPONS_GridWeapon(row, column)) WEAPON_GetInfo(uint32_t(w), -1)->owned = 1;
  const WeaponLevel* record = WEAPON_GetLevelInfo(2, -1);
  if (!record) return st.SkipWithError("weapon 2 has no level record");
  type.name = record->previewClass ? record->previewClass : record->mobyClass;
  form.name = record->previewClass ? record->previewForm : record->mobyForm;
  type.forms = &form, type.formCount = 1;
  level.types = &type, level.typeCount = 1;
  MOBY_SetLevel(&level);
  SCRNWEAPONS_Enter();
  int32_t drawn = 0;
  BENCH_MeasureFrameShare(st, [&drawn, displayList, size] {
    ANIM_EndFrame();
    sceGuStart(GU_CALL, displayList, int(size));
    SCRNWEAPONS_SetCursor(0, 0);
    SCRNWEAPONS_Update();
    HUD_RampUpdate(*SCREEN_HighlightRamp(0));
    SCRNWEAPONS_Draw();
    drawn += SCRNWEAPONS_State().form != nullptr;
    benchmark::DoNotOptimize(sceGuFinish());
  });
  st.counters["triangles"] = double(gear.triangles);
  st.counters["previews"] = double(drawn) / double(st.iterations() ? st.iterations() : 1);
  MOBY_SetLevel(nullptr);
}

// The gear screens' frames, game side, each with its preview of the 2,000-triangle test form: Arg 0
// an armor-screen frame, R held so that the hero turns; Arg 1 a weapons-screen frame.
void BM_GearScreens(benchmark::State& st) {
  static std::unique_ptr<MapBench> bench;
  if (!StartMenuBench(st, bench)) return;
  static GearForm gear;
  if (!gear.Load()) return st.SkipWithError("the preview form does not build");
  alignas(16) static uint32_t displayList[1 << 18];
  CONTROLLER_SetEnabledMask(0x200);
  if (st.range(0) == 1) return GearScreensWeaponsFrame(st, gear, displayList, sizeof displayList);
  Moby* const kept = heroObject.levelHeroMoby;
  heroObject.levelHeroMoby = &gear.moby;
  if (PadState* pad = CONTROLLER_GetPadState(0x6B10)) pad->buttons = 0x200;
  SCRNARMOR_ModuleReset();
  SCRNARMOR_Enter();
  BENCH_MeasureFrameShare(st, [] {
    sceGuStart(GU_CALL, displayList, sizeof displayList);
    ANIM_EndFrame();
    SCRNARMOR_Update();
    SCRNARMOR_Draw();
    benchmark::DoNotOptimize(sceGuFinish());
  });
  st.counters["triangles"] = double(gear.triangles);
  st.counters["animated"] = double(SCRNARMOR_Preview().animated);
  SCRNARMOR_Exit();
  if (PadState* pad = CONTROLLER_GetPadState(0x6B10)) pad->buttons = 0;
  heroObject.levelHeroMoby = kept;
}
BENCHMARK(BM_GearScreens)->Arg(0)->Arg(1)->ArgName("screen");

}  // namespace
