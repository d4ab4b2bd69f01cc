// The hero's whole frame over a 50,000-triangle level with 2,000 mobys: the update with its two
// passes (floor probes, sphere push-out, steering, state changes), the camera feed, and the hero
// moby's joint and attachment callbacks. The hero runs in wide circles over rolling terrain among
// the mobys, its 105-joint skeleton playing the run animation. "frame_pct" is the share of the 33.3 ms frame that this costs (goal: below 1).
// "Air": the same frame while the hero jumps, double-jumps, hovers on the Rotorpack and lands,
// over and over, both legs adapting on the ground, wearing six armor pieces, the companion pack
// and the Rotorpack.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "CORE/DynaGrid.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "bench/frame_share.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_block.h"
#include "ENGINE/anim_channels.h"
#include "ENGINE/anim_skeleton.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "SHARED/WAD/loadCharacter.h"
#include "bench/bench_data.h"
#include "bench/frame_share.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/hookshot.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "ENGINE/camera.h"
#include "tools/animwriter/animwriter.h"
#include "ENGINE/coll_test_world.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/colwriter/colwriter.h"

namespace {

constexpr int kQuadsX = 125, kQuadsZ = 200;  // 50,000 triangles, 4 units a quad
constexpr float kQuad = 4.0f;
constexpr int kMobys = 2000;

float Height(float x, float z) { return 1.5f * std::sin(x * 0.05f) * std::cos(z * 0.03f) + 0.5f * std::sin(z * 0.11f); }

using benchdata::PoolAsset;

// The demo hero's skeleton (105 joints) playing its run animation.
bool LoadHeroPose(ANIM_Mixer* mixer, ANIM_JointTransform* saved) {
  std::string here = __FILE__;
  std::ifstream in(here.substr(0, here.rfind("/bench/")) + "/tools/levels/demo/gadwick.char");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  animw::Character c;
  animw::SkinFile skin;
  animw::AnimFile anim;
  std::string error;
  if (!animw::ParseCharacter(text, &c, &error) || !animw::WriteSkin(c, &skin, &error) ||
      !animw::WriteAnimSet(c, &anim, &error))
    return false;
  GDE_SkinModel* model = nullptr;
  LOAD_CHARACTER_SkinGdeFile(PoolAsset(skin.bytes, "gadwick.gde"), &model);
  ANIM_AnimationSet* set = LOAD_CHARACTER_Anim(PoolAsset(anim.bytes, "gadwick.anim"));
  if (!model || !set) return false;
  const uint32_t classes[] = {128, 4};
  ANIM_InitCachePools(classes, 1);
  ANIM_AllocFrameBuffers();
  ANIM_InitMixer(mixer);
  mixer->savedPose = saved;
  for (ANIM_Track& t : mixer->trackSlots) ANIM_SelectJointSet(set, -1, model->skeletons, &t);
  ANIM_TrackSetAnim(&set->animations[3], &mixer->trackSlots[0]);
  ANIM_SetPrimaryTrack(mixer, &mixer->trackSlots[0], 0.0f);
  return true;
}

// East of the terrain, the grounds of the movement modes: a curved magnetic surface, a block with
// a ledge on flat ground, and a pool 1.5 deep.
constexpr float kMagnetX = 520.0f, kLedgeX = 660.0f, kPoolX = 720.0f;
float MagnetHeight(float x, float z) { return 2.0f * std::sin(x * 0.08f) * std::cos(z * 0.06f); }
void AddModeGrounds(colw::Mesh* m) {
  const uint32_t magnetic = colw::SurfaceId("Magnetic"), ground = colw::SurfaceId("Ground");
  const uint32_t water = colw::SurfaceId("Water");
  auto at = [](float x, float z) { return colw::Vec3{x, MagnetHeight(x, z), z}; };
  for (int zi = 0; zi < 20; zi++)
    for (int xi = 0; xi < 20; xi++) {
      const float x = kMagnetX + xi * 4.0f, z = zi * 4.0f;
      m->AddQuad(at(x, z), at(x, z + 4), at(x + 4, z + 4), at(x + 4, z), magnetic);
    }
  auto flat = [m](float y, float x0, float x1, uint32_t id) {
    m->AddQuad({x0, y, 0}, {x0, y, 80}, {x1, y, 80}, {x1, y, 0}, id);
  };
  flat(0.0f, kLedgeX - 40, kLedgeX, ground);
  m->AddBox({kLedgeX, 0, 0}, {kLedgeX + 4, 2.75f, 80}, ground);
  flat(-1.5f, kPoolX, kPoolX + 80, ground);
  flat(0.0f, kPoolX, kPoolX + 80, water);
}

struct Bench {
  colltest::World* world = nullptr;
  GameStateBlock* state = nullptr;
  Moby hero{};
  alignas(16) ANIM_Mixer mixer{};
  ANIM_JointTransform saved[128];
  bool posed = false;
};

Bench& Get() {
  static Bench b;
  if (b.world) return b;
  colw::Mesh m;
  const uint32_t ground = colw::SurfaceId("Ground");
  for (int z = 0; z <= kQuadsZ; z++)
    for (int x = 0; x <= kQuadsX; x++) m.AddVertex({x * kQuad, Height(x * kQuad, z * kQuad), z * kQuad});
  for (int z = 0; z < kQuadsZ; z++)
    for (int x = 0; x < kQuadsX; x++) {
      const uint32_t a = uint32_t(z * (kQuadsX + 1) + x), c = a + kQuadsX + 1;
      m.AddTriangle(a, c, a + 1, ground);
      m.AddTriangle(a + 1, c, c + 1, ground);
    }
  AddModeGrounds(&m);
  std::vector<uint8_t> col, std;
  std::string error;
  colw::Surface s;
  s.name = "Ground";
  colw::Surface magnetic, water;
  magnetic.name = "Magnetic", magnetic.flags = 0x4;
  water.name = "Water", water.flags = 0x8;
  colw::WriteStd({s, magnetic, water}, &std, &error);
  colw::WriteCol(m, colw::GridOptions{{8, 8, 8}}, &col, &error);
  b.world = new colltest::World(kMobys + 8, 0x1800000u);
  COL_SetWorldMesh(benchdata::LoadCollision(std, col));
  // Mobys scattered over the level: crates of one sphere each.
  MobyType* t = b.world->Type(kMobys, 0);
  uint32_t r = 12345;
  for (int i = 0; i < kMobys; i++) {
    r = r * 1664525u + 1013904223u;
    float x = float(r >> 8) * 0x1p-24f * kQuadsX * kQuad;
    r = r * 1664525u + 1013904223u;
    float z = float(r >> 8) * 0x1p-24f * kQuadsZ * kQuad;
    Moby* mb = &t->instances[i];
    MobyTestWorld::Place(mb, uint32_t(i + 1), x, Height(x, z) + 0.5f, z);
    b.world->Shape(mb, {colltest::World::Sphere({0, 0, 0}, 0.5f)});
  }
  b.world->Build();
  b.state = new GameStateBlock();
  std::memset(b.state, 0, sizeof *b.state);
  GS_Attach(b.state, 0);
  PLAYER_Init(&heroObject);
  const float cx = kQuadsX * kQuad * 0.5f, cz = kQuadsZ * kQuad * 0.5f;
  b.hero.matrix = heroObject.matrix;
  b.hero.matrix.row[3] = VEC4{cx, Height(cx, cz) + 0.3f, cz, 1.0f};
  b.posed = LoadHeroPose(&b.mixer, b.saved);
  b.hero.mixer = &b.mixer;
  PLAYER_SetHeroMoby(&heroObject, &b.hero, false);
  return b;
}

// One frame of the hero with its pose callbacks.
void HeroFrame(Bench& b, Player& p, float dt) {
  PLAYER_Update(&p, dt);
  PLAYER_FeedCamera(&p);
  PLAYER_ClearCameraHold(&p);
  // The hero moby's pose, as the moby draw pass builds it, with the hero's callbacks.
  if (b.posed) {
    ANIM_UpdateMixer(&b.mixer, nullptr, nullptr, dt);
    ANIM_BeginFrame();
    ANIM_EvaluatePose(&b.mixer);
  }
  if (b.mixer.preManipulatorHook) b.mixer.preManipulatorHook(&b.hero);
  if (b.posed) {
    ANIM_ApplyManipulators(&b.mixer, true);
    ANIM_BuildJointMatrices();
  }
  if (b.mixer.postPoseHook) b.mixer.postPoseHook(&b.hero);
  if (b.posed) ANIM_EndFrame();
}

void BM_HeroFrame(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  float angle = 0.0f;
  const float dt = 1.0f / 30.0f;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++GAME_FrameCounter;
    // The stick held at full deflection, turning slowly: the hero runs in wide circles.
    angle += 0.01f;
    p.moveDir = VEC4{std::sin(angle), 0.0f, std::cos(angle), 0.0f};
    p.moveAmount = 1.0f;
    HeroFrame(b, p, dt);
    benchmark::DoNotOptimize(p.matrix);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  state.counters["state"] = p.state;
  state.counters["posed"] = b.posed;
  state.counters["walked"] = PLAYER_RunRecord.walked;
}
BENCHMARK(BM_HeroFrame);

void BM_Air(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  static Moby armor[6], pack, rotor;
  for (int i = 0; i < 6; ++i) p.armor[i] = &armor[i];
  p.cogsyPack = &pack;
  p.rotorpack = &rotor;
  constexpr uint32_t kCross = 0x4000;
  const float dt = 1.0f / 30.0f;
  uint32_t frame = 0, jumps = 0, hovers = 0, landings = 0, legFrames = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++GAME_FrameCounter;
    // Every 4 s: a jump with cross held, a double jump, the hover while cross stays held for 1 s,
    // the release, the fall and the landing; then standing, the legs adapting to the slope.
    const uint32_t t = frame++ % 120;
    const bool held = t < 45;
    p.padHeld = held ? kCross : 0;
    p.padPressed = t == 0 || t == 8 ? kCross : 0;
    p.moveDir = VEC4{0.6f, 0.0f, 0.8f, 0.0f};
    p.moveAmount = t < 60 ? 0.5f : 0.0f;
    const int16_t before = p.state;
    HeroFrame(b, p, dt);
    jumps += (p.state == 3 || p.state == 6) && p.state != before;
    hovers += p.state == 15 && before != 15;
    landings += p.state == 5 && before != 5;
    legFrames += LEGADAPT_IsActive(&p.legAdapt[0]) && LEGADAPT_IsActive(&p.legAdapt[1]);
    benchmark::DoNotOptimize(p.matrix);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["frame_pct"] = state.iterations() ? 100.0 * seconds / double(state.iterations()) / (1.0 / 30.0) : 0.0;
  state.counters["jumps"] = jumps;
  state.counters["hovers"] = hovers;
  state.counters["landings"] = landings;
  state.counters["legs_frames"] = legFrames;
}
BENCHMARK(BM_Air);

// A hero put into a mode at a place, with the stick and buttons clear.
void Place(Player& p, Bench& b, float x, float y, float z, int16_t state) {
  p.matrix.row[3] = b.hero.matrix.row[3] = VEC4{x, y, z, 1.0f};
  p.groundHeight.value = p.groundHeight.target = y;
  p.velocity = VEC4{0, 0, 0, 0};
  p.airPhase = 0;
  p.padHeld = p.padPressed = 0;
  p.stickX = p.stickY = 0.0f;
  p.requestedState = state;
  PLAYER_ChangeStates(&p);
}

// "Ledge": hanging from the block's edge and shimmying along it, 3 s each way.
void BM_Ledge(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  uint32_t frame = 0, hanging = 0;
  auto grab = [&] {
    Place(p, b, kLedgeX - 0.6f, 1.4f, 40.0f, 4);
    p.heading.value = p.heading.target = VEC4{1, 0, 0, 0};
    p.flags |= PF_LEDGE_GRAB;
    LEDGE_Block(&p).cooldown = 0.0f;
    for (int i = 0; i < 5 && !LEDGE_TryGrab(&p); ++i) {
    }
    PLAYER_ChangeStates(&p);
  };
  grab();
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    if (p.state != 24) grab();
    p.stickX = (frame++ / 90) % 2 ? 1.0f : -1.0f;
    p.moveAmount = 0.0f;
    HeroFrame(b, p, 1.0f / 30.0f);
    hanging += p.state == 24;
  });
  state.counters["hanging"] = hanging;
}
BENCHMARK(BM_Ledge);

// "Water": paddling round in circles in the pool.
void BM_Water(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  uint32_t floating = 0;
  float angle = 0.0f;
  Place(p, b, kPoolX + 40, 0.0f, 40.0f, 28);
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    if (p.state != 27) Place(p, b, kPoolX + 40, 0.0f, 40.0f, 28);
    angle += 0.01f;
    p.moveDir = VEC4{std::sin(angle), 0.0f, std::cos(angle), 0.0f};
    p.moveAmount = 1.0f;
    HeroFrame(b, p, 1.0f / 30.0f);
    floating += p.state == 27;
  });
  state.counters["floating"] = floating;
}
BENCHMARK(BM_Water);

// "Gripboots": walking in circles over the curved magnetic surface.
void BM_Gripboots(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  uint32_t held = 0;
  float angle = 0.0f;
  const float x = kMagnetX + 40, z = 40;
  Place(p, b, x, MagnetHeight(x, z), z, 31);
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    if (p.state != 31 && p.requestedState == -1) Place(p, b, x, MagnetHeight(x, z), z, 31);
    angle += 0.01f;
    p.moveDir = VEC4{std::sin(angle), 0.0f, std::cos(angle), 0.0f};
    p.moveAmount = 1.0f;
    HeroFrame(b, p, 1.0f / 30.0f);
    held += p.state == 31;
  });
  state.counters["on_surface"] = held;
}
BENCHMARK(BM_Gripboots);
// "FirstPerson": the hero's frame in the first-person view, standing 0.8 in front of the ledge
// block's face and looking at it, so that the held weapon is placed and pushed back out of the wall
// each pass, the stick turning the view a little to either side. "pushed" counts the frames whose
// push-back holds the weapon more than 0.1 off the wall.
// The spring's state is read, never handed to DoNotOptimize: its register form writes the value
// back, and on this 32-bit build that write clobbered the push-back the next frame steps from.
void BM_FirstPerson(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  static Moby weapon;
  static MATRIX4 camera;
  // Whatever the cases before left him in, he starts from standing, facing the wall (+x).
  p.health = p.maxHealth;
  const float x = kLedgeX - 0.8f, z = 40.0f;
  Place(p, b, x, 0.0f, z, 0);
  camera = p.matrix;
  camera.row[0] = VEC4{0.0f, 0.0f, -1.0f, 0.0f};
  camera.row[1] = VEC4{0.0f, 1.0f, 0.0f, 0.0f};
  camera.row[2] = VEC4{1.0f, 0.0f, 0.0f, 0.0f};
  camera.row[3] = VEC4{x, 1.1f, z, 1.0f};
  CAM_SetBaseMode(0, CAM_FixedMode, &camera);
  CAM_Update();
  p.heldWeapon = &weapon;
  const VEC3 hold{0.2f, -0.2f, 0.4f}, aim{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&p, &hold, &aim, 1, 1.5f, 0.1f, 10.0f);
  p.requestedState = 35;
  PLAYER_ChangeStates(&p);
  uint32_t frame = 0, pushed = 0;
  const float dt = 1.0f / 30.0f;
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    p.padHeld = 0;
    p.moveAmount = 0.0f;
    // Half a second each way: the view swings about 20 degrees to either side of the wall's normal.
    p.stickX = (frame++ / 15) % 2 ? 0.5f : -0.5f;
    p.stickY = 0.0f;
    HeroFrame(b, p, dt);
    pushed += p.state == 35 && p.firstPerson.pushBack > 0.1f;
    benchmark::DoNotOptimize(weapon.matrix);
  });
  state.counters["state"] = p.state;
  state.counters["push_back"] = p.firstPerson.pushBack;
  state.counters["pushed"] = pushed;
  p.heldWeapon = nullptr;
  PLAYER_ExitFirstPerson(&p, 1);
  p.requestedState = 0;
  PLAYER_ChangeStates(&p);
}
BENCHMARK(BM_FirstPerson);

// "Hookshot": the hero's frame swinging on the Tethershot's rope from an anchor 6 above the
// terrain, fire held, the stick steering the swing round, the rope drawn from the gadget each frame.
void BM_Hookshot(benchmark::State& state) {
  Bench& b = Get();
  Player& p = heroObject;
  const float cx = kQuadsX * kQuad * 0.5f, cz = kQuadsZ * kQuad * 0.5f;
  static uint8_t anchorPvars[32];
  static Moby anchor, gadget;
  static MobyType gadgetType;
  static TethershotPrivate gadgetPrivate;
  alignas(16) static ANIM_Mixer gadgetMixer;
  const float rope = 5.0f;
  std::memcpy(anchorPvars + 20, &rope, sizeof rope);
  anchorPvars[29] = 1;  // a swing anchor
  anchor.matrix = p.matrix;
  anchor.matrix.row[3] = VEC4{cx, Height(cx, cz) + 6.0f, cz, 1.0f};
  anchor.pvars = anchorPvars;
  gadgetType.name = TETHERSHOT_SIG;
  gadget.type = &gadgetType;
  gadget.privateData = &gadgetPrivate;
  ANIM_InitMixer(&gadgetMixer);
  gadget.mixer = &gadgetMixer;
  auto hang = [&] {
    // Whatever the cases before left him in (a death among them), he starts from standing.
    p.state = 0;
    p.health = p.maxHealth;
    const float x = cx + 3.0f;
    Place(p, b, x, Height(x, cz) + 1.5f, cz, 0);
    p.heldWeapon = &gadget;
    gadget.matrix = p.matrix;
    gadgetPrivate.target = &anchor;
    gadgetPrivate.lockout = 0.0f;
    p.weapon.current = 16;
    p.requestedState = 37;
    PLAYER_ChangeStates(&p);
    HOOKSHOT_Block(&p).ropeOut = 1.0f;  // the rope has arrived: the swing starts on the next step
  };
  hang();
  uint32_t frame = 0, swinging = 0, hangs = 0;
  BENCH_MeasureFrameShare(state, [&] {
    ++GAME_FrameCounter;
    if (p.state != 37) {
      hang();
      ++hangs;
    }
    const float a = 0.02f * float(frame++);
    p.padHeld = 0x2000;
    p.weapon.current = 16;
    p.moveDir = VEC4{std::sin(a), 0.0f, std::cos(a), 0.0f};
    p.moveAmount = 1.0f;
    HeroFrame(b, p, 1.0f / 30.0f);
    gadget.matrix.row[3] = p.matrix.row[3];
    HOOKSHOT_RopeCallback(&gadget);
    swinging += p.state == 37 && p.subState == 4;
    benchmark::DoNotOptimize(p.matrix);
  });
  state.counters["swinging"] = swinging;
  state.counters["hangs"] = hangs;
  p.heldWeapon = nullptr;
  p.weapon.current = 1;
  p.requestedState = 0;
  PLAYER_ChangeStates(&p);
}
BENCHMARK(BM_Hookshot);

}  // namespace
