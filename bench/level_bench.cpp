// Loading a level of realistic size from its archive file to an initialised level (the BOG file
// with every type and placed object, the world and sky meshes), against reading and inflating the
// same file alone. Each iteration times both parts; "ratio" is the whole load over the read.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "CORE/launch.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "platform/umd/umd.h"
#include "tools/levelwriter/leveldesc.h"
#include "tools/levelwriter/pvars.h"

namespace {

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

constexpr int kTypes = 12, kMobys = 3000, kTies = 400, kShrubs = 800;
// One text for three users: the level description, the layout parsed in Setup() and each class's
// pvarsText. Keeping it in one place keeps the written data and the registered classes in
// agreement. The three pad bytes bring state up to four bytes.
const char* const kPvars = "MobyLink target; TriggerLink area; CurveLink path; f32 speed; u8 state; u8 pad[ 3 ];";

// The level: a world of 20 x 20 sheets of 8 x 8 quads (51,200 triangles), a sky, 5 tie and 5
// shrub models, 12 moby types and 3,000 placed mobys linked to each other, triggers and curves.
std::string Description() {
  // Builds the JSON text by hand. In every list the comma goes before each element but the first,
  // which keeps the text valid. Names such as "tie3" or "t49" are the only ties between the
  // sections, so the counts in the loops must agree with the remainders used where the names are
  // referred to.
  std::string s = R"({"textures": [{"name": "ground"}, {"name": "sky"}, {"name": "rock"}],
    "models": {
      "world": {"kind": "static", "materials": [{"layers": [{"textures": ["ground"]}]}],
                "tiles": {"size": 16, "count": 20, "divisions": 8}},
      "sky": {"kind": "static", "quadtree": false, "materials": [{"layers": [{"textures": ["sky"]}]}],
              "shape": {"sheet": {"size": 500, "divisions": 4, "height": 100}}})";
  for (int i = 0; i < 5; i++) {
    s += ",\"tie" + std::to_string(i) + "\": {\"kind\": \"tie\", \"materials\": [{\"layers\": [{\"textures\": [\"rock\"]}]}], " +
         "\"rows\": [{\"sheet\": {\"size\": 2, \"divisions\": 6}}, {\"box\": [1, 1, 1]}]}";
    s += ",\"shrub" + std::to_string(i) + "\": {\"kind\": \"shrub\", \"shape\": {\"box\": [0.5, 0.8, 0.5]}}";
    s += ",\"form" + std::to_string(i) + "\": {\"kind\": \"tie\", \"rows\": [{\"box\": [0.5, 1, 0.5]}]}";
  }
  s += R"(}, "world": "world", "sky": ["sky"], "ties": [)";
  for (int i = 0; i < 5; i++) {
    s += std::string(i ? "," : "") + "{\"model\": \"tie" + std::to_string(i) + "\", \"instances\": [";
    // Multiplying and taking the remainder scatters the ties over -150 to 149 without a random
    // generator: k = 10 gives x = 370 % 300 - 150 = -80. Within 80 instances no x repeats, and the
    // i * 11 shift in z keeps the five models off each other's places.
    for (int k = 0; k < kTies / 5; k++) {
      s += std::string(k ? "," : "") + "{\"position\": [" + std::to_string((k * 37) % 300 - 150) + ", 0, " +
           std::to_string((k * 53 + i * 11) % 300 - 150) + "], \"yaw\": " + std::to_string(k * 7) + "}";
    }
    s += "]}";
  }
  s += "], \"shrubs\": [";
  for (int i = 0; i < 5; i++) {
    s += std::string(i ? "," : "") + "{\"model\": \"shrub" + std::to_string(i) + "\", \"instances\": [";
    for (int k = 0; k < kShrubs / 5; k++) {
      s += std::string(k ? "," : "") + "{\"position\": [" + std::to_string((k * 41) % 300 - 150) + ", 0, " +
           std::to_string((k * 29 + i * 13) % 300 - 150) + "]}";
    }
    s += "]}";
  }
  s += "], \"triggers\": [";
  for (int i = 0; i < 50; i++) s += std::string(i ? "," : "") + "{\"name\": \"t" + std::to_string(i) + "\"}";
  s += "], \"curves\": [";
  for (int i = 0; i < 20; i++) s += std::string(i ? "," : "") + "{\"name\": \"c" + std::to_string(i) + "\", \"points\": [[0,0,0],[1,0,0],[1,0,1]]}";
  s += "], \"mobyTypes\": [";
  // The twelve types share five form models: type 7 uses "form2".
  for (int t = 0; t < kTypes; t++) {
    s += std::string(t ? "," : "") + "{\"name\": \"Type" + std::to_string(t) + "\", \"pvars\": \"" + kPvars +
         "\", \"forms\": [{\"name\": \"Form" + std::to_string(t) + "\", \"model\": \"form" + std::to_string(t % 5) + "\"}]}";
  }
  s += "], \"mobys\": [";
  // The mobys stand in rows of 100, and each targets the next, with the last one closing the ring.
  // Moby 2999 has type 11, stands at x 99, z 29, and links to moby m0, trigger t49 and curve c19.
  // A smaller trigger or curve list would leave some of these names undefined.
  for (int m = 0; m < kMobys; m++) {
    s += std::string(m ? "," : "") + "{\"name\": \"m" + std::to_string(m) + "\", \"type\": \"Type" + std::to_string(m % kTypes) +
         "\", \"position\": [" + std::to_string(m % 100) + ", 0, " + std::to_string(m / 100) + "], \"pvars\": {\"target\": {\"moby\": \"m" +
         std::to_string((m + 1) % kMobys) + "\"}, \"area\": {\"trigger\": \"t" + std::to_string(m % 50) + "\"}, \"path\": {\"curve\": \"c" +
         std::to_string(m % 20) + "\"}, \"speed\": 1.5}}";
  }
  s += "]}";
  return s;
}

// The table entries point into classes, so that vector must not grow or move once the table is
// filled.
struct Level {
  std::string disc;
  uint32_t fileBytes = 0;
  std::vector<MobyClass> classes;
  std::vector<MobyTableEntry> table;
};

// Builds the level and writes its disc on the first call; both benchmarks then share the result.
// The Level is not freed, so the class pointers and the disc path stay valid until the program
// ends.
const Level* Setup() {
  static Level* level = [] {
    Level* l = new Level;
    lvlw::Json root;
    std::string error, wad;
    lvlw::LevelBuild build;
    if (!lvlw::Json::Parse(Description(), &root, &error) || !lvlw::BuildLevel(root, ".", &build, &error)) {
      std::fprintf(stderr, "level_bench: %s\n", error.c_str());
      std::abort();
    }
    // An array rather than a literal, because mkdtemp writes the final name into it.
    char tmpl[] = "/tmp/dpx_level_bench_XXXXXX";
    l->disc = mkdtemp(tmpl);
    if (!lvlw::WriteLevelDisc(build, l->disc, &wad, &error)) std::abort();
    // The level is packed once more only to learn its size, which is reported as file_MB.
    l->fileBytes = uint32_t(lvlw::PackLevel(build, &error).size());
    lvlw::PvarsLayout layout;
    lvlw::ParsePvars(kPvars, &layout, &error);
    // Sized in full before the loop, which stores the address of each element in the table.
    l->classes.resize(kTypes);
    for (int t = 0; t < kTypes; t++) {
      MobyClass& c = l->classes[t];
      c = {};
      c.init = [](Moby*) { return 1; };
      c.destroy = [](Moby*) {};
      c.pvarsText = kPvars;
      c.pvarsSize = layout.size;
      // Gives each type a different private size, from 24 bytes for type 0 to 68 for type 11.
      c.privateSize = 24 + 4 * uint32_t(t);
      // The key is the signature of the same "Type" name that the description gives the type,
      // which is how the loaded type finds this class.
      l->table.push_back({wadw::NameSignature("Type" + std::to_string(t)), &c});
    }
    return l;
  }();
  return level;
}

// Returns the modules to their state before a load. Attaching the memory block again gives up what
// the last load placed there, so the loader, BOG and model modules are reset with it, before
// anything new is loaded.
void Fresh(const Level& l) {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  plat::IoSetRoots(l.disc.c_str(), nullptr);
  plat::UmdReset();
  LAUNCH_SetBlock(nullptr);
  LOADER_Reset();
  BOG_Reset();
  MODEL_Reset();
  MOBY_UseTable(l.table.data(), uint32_t(l.table.size()));
}

void BM_FileToInitialisedLevel(benchmark::State& st) {
  const Level& l = *Setup();
  ERR_SetReportSink(nullptr);
  double read = 0, build = 0;
  for (auto _ : st) {
    // Runs outside both timed parts, so it is absent from read_ms, build_ms and ratio, though the
    // library's own time per iteration includes it.
    Fresh(l);
    auto t = Clock::now();
    if (!LOADER_LoadLevelWad(LOADER_LEVEL_WAD_PATH)) st.SkipWithError("the archive did not load");
    read += Since(t);
    t = Clock::now();
    if (!LOADER_InitLevel() || LOADER_LoadGdeFile(LOADER_FindByIndex(WAD_TYPE_WORLD_MESH), 1) < 0 ||
        LOADER_LoadGdeFile(LOADER_FindByIndex(WAD_TYPE_SKY_MESHES), 1) < 0) {
      st.SkipWithError("the level did not build");
    }
    build += Since(t);
    // Guards the figures: a load that dropped objects would otherwise look like a fast one.
    if (BOG_Info->mobyCount != kMobys) st.SkipWithError("mobys missing");
  }
  const double n = double(st.iterations());
  st.counters["read_ms"] = read / n * 1e3;
  st.counters["build_ms"] = build / n * 1e3;
  // The iteration count cancels out here. With 2 s of reading and 3 s of building the ratio is
  // 2.5; a value of 1 would mean that building took no time.
  st.counters["ratio"] = (read + build) / read;
  st.counters["file_MB"] = double(l.fileBytes) / 1e6;
  MOBY_UseTable(nullptr, 0);
}
BENCHMARK(BM_FileToInitialisedLevel)->Unit(benchmark::kMillisecond);

// The BOG file alone, converted in place again and again (the archive is read once).
void BM_BogLoadAndInit(benchmark::State& st) {
  const Level& l = *Setup();
  ERR_SetReportSink(nullptr);
  Fresh(l);
  LOADER_LoadLevelWad(LOADER_LEVEL_WAD_PATH);
  WadAsset* bog = LOADER_FindByIndex(WAD_TYPE_BOG);
  // Conversion changes the asset in place, so an untouched copy is kept to restore it before each
  // iteration.
  std::vector<uint8_t> pristine(WAD_AssetData(bog), WAD_AssetData(bog) + bog->dataSize);
  // Taken after the archive is loaded, so rolling back releases what LOADER_InitLevel allocated
  // but keeps the archive itself.
  const MemMark mark = MEM_GetMark();
  for (auto _ : st) {
    MEM_RollBack(mark);
    std::memcpy(WAD_AssetData(bog), pristine.data(), pristine.size());
    // The bytes are unconverted again, and the state has to say so, or the loader would take them
    // for converted data.
    bog->convState = WAD_CONV_NONE;
    BOG_Reset();
    if (!LOADER_InitLevel()) st.SkipWithError("the level did not build");
  }
  // Mobys initialised per second: 1,000 iterations in 2 s make 1.5 million. The rollback and the
  // copy are part of that time.
  st.counters["mobys/s"] = benchmark::Counter(double(kMobys) * double(st.iterations()), benchmark::Counter::kIsRate);
  MOBY_UseTable(nullptr, 0);
}
BENCHMARK(BM_BogLoadAndInit)->Unit(benchmark::kMicrosecond);

}  // namespace
