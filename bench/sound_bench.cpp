// The sound thread's work for one frame: 32 voices of ADPCM samples with envelopes at pitches
// from 0.5 to 2 mixed, and 64 positional sounds with their scripts stepped, for the frame's 1470
// samples (1470 / 1024 passes). Reported as a share of the 33.3 ms frame on one core
// ("frame_pct"); the goal is under 3 percent.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "platform/sas/sas.h"
#include "tools/levelwriter/levelfixture.h"
#include "tools/soundwriter/soundwriter.h"

namespace {

std::vector<uint8_t> Script(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  sndw::AssembleScript(text, &out, &error);
  return out;
}

wadw::Asset Def(const std::string& name, const std::string& data, uint32_t flags) {
  sndw::SoundDef d;
  d.flags = flags;
  d.data = sndw::SoundSignature(data);
  d.nearRadius = 20.0f;
  d.farRadius = 60.0f;
  return lvlw::MakeAsset(name, 4, sndw::WriteSoundDef(d));
}

// 32 sounds, each a script that plays a looping sample with an envelope at its own pitch, and 32
// scripts that only run instructions (a loop of register and pitch changes).
void SetUp() {
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  LOADER_Reset();
  std::vector<wadw::Asset> a;
  a.push_back(lvlw::MakeAsset("loop.vag", 4, sndw::WriteVag(sndw::Chime(440.0, 1.0, 44100), 44100, true, "loop")));
  for (int i = 0; i < 32; ++i) {
    int pitch = 2048 + i * (8192 - 2048) / 31;
    std::string name = "voice" + std::to_string(i);
    a.push_back(Def(name, name + ".ss", SND_FLAG_SCRIPT));
    a.push_back(lvlw::MakeAsset(name + ".ss", 4,
                                Script("play sample=loop.vag attack=30 sustain=10 sustainmode=6 sustainrate=90 pitch=" +
                                       std::to_string(pitch) + "\nhold\n")));
  }
  a.push_back(Def("busy", "busy.ss", SND_FLAG_SCRIPT));
  a.push_back(lvlw::MakeAsset("busy.ss", 4, Script("mark\nincreg reg=0\naddpitch value=1\nsetreg reg=-2 value=3\nback\n")));
  std::string error;
  LOADER_SetLevelWad(lvlw::MakePoolImage(a, &error));
  SND_InitWithoutThread();
  GAME_FrameCounter = 100;
  static SND_Positional* handles[64];
  for (int i = 0; i < 64; ++i) {
    VEC3 at{float(i % 8) - 4.0f, 0.0f, float(i / 8)};
    GDE_Sound* s = LOADER_FixupSound(sndw::SoundSignature(i < 32 ? "voice" + std::to_string(i) : "busy"));
    SND_PlayAt(s, &at, &handles[i], 0.0f);
  }
}

void BM_SoundFrame(benchmark::State& state) {
  SetUp();
  alignas(64) static int16_t block[2048];
  for (int i = 0; i < 4; ++i) SND_RunPass(block);  // every voice keyed on
  int voices = 0;
  for (int v = 0; v < SAS_VOICES; ++v) voices += SND_GetVoiceSlot(v)->sound != nullptr;
  for (auto _ : state) {
    SND_RunPass(block);
    benchmark::DoNotOptimize(block[0]);
  }
  state.counters["voices"] = voices;
  // One pass is 1024 samples; a frame needs 1470 of them.
  state.counters["frame_pct"] = benchmark::Counter(3.3333333e-4 * 1024.0 / 1470.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_SoundFrame);

}  // namespace
