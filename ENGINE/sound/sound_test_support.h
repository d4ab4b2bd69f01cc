// Shared set-up of the sound tests: an archive of sounds made by the sound writers, the SAS core
// started without the thread, an empty pool, and passes run by hand.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/kernel/kernel.h"
#include "platform/memmap/memmap.h"
#include "platform/sas/sas.h"
#include "tools/levelwriter/levelfixture.h"
#include "tools/soundwriter/soundwriter.h"
#include "tools/wadtool/wadwriter.h"

namespace soundtest {

using Bytes = std::vector<uint8_t>;

// A definition asset named `name` playing the data asset `data`.
inline wadw::Asset Def(const std::string& name, const std::string& data, uint32_t flags = 0, uint32_t priority = 64,
                       float nearDist = 5.0f, float farDist = 15.0f, float repeat = 0.0f) {
  sndw::SoundDef d;
  d.flags = flags;
  d.priority = priority;
  d.nearRadius = nearDist;
  d.farRadius = farDist;
  d.repeatInterval = repeat;
  d.data = sndw::SoundSignature(data);
  return lvlw::MakeAsset(name, 4, sndw::WriteSoundDef(d));
}
inline wadw::Asset Vag(const std::string& name, double seconds = 0.5, bool loop = false, uint32_t rate = 44100) {
  return lvlw::MakeAsset(name, 4, sndw::WriteVag(sndw::Tone(440.0, seconds, rate), rate, loop, name));
}
inline wadw::Asset Script(const std::string& name, const std::string& text) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(sndw::AssembleScript(text, &out, &error)) << error;
  return lvlw::MakeAsset(name, 4, out);
}
// A sound definition and its script in one go: "NAME" plays "NAME.ss".
inline void AddScript(std::vector<wadw::Asset>* a, const std::string& name, const std::string& text, uint32_t flags = 0) {
  a->push_back(Def(name, name + ".ss", SND_FLAG_SCRIPT | flags));
  a->push_back(Script(name + ".ss", text));
}

class SoundTest : public testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    LOADER_Reset();
    ASSERT_EQ(SND_InitWithoutThread(), 0);
    GAME_FrameCounter = 100;
    plat::KernelUseVirtualClock(true);
    plat::KernelSetVirtualClock(1000000);
  }
  void TearDown() override {
    SND_ClearPositionals();
    LOADER_SetLevelWad(nullptr);
    SAS_Exit();
    GAME_FrameCounter = 0;
  }
  void UseArchive(const std::vector<wadw::Asset>& assets) {
    std::string error;
    WadImage* image = lvlw::MakePoolImage(assets, &error);
    ASSERT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
  }
  static GDE_Sound* Fix(const std::string& name) { return LOADER_FixupSound(wadw::NameSignature(name)); }
  // n passes of the sound thread; the last block stays in `block`.
  void Passes(int n) {
    for (int i = 0; i < n; ++i) SND_RunPass(block);
  }
  // The listener, mirrored as one frame's SND_Update does.
  static void Listen(VEC3 position) {
    SND_GetListener()->position = position;
    SND_Update(nullptr, nullptr);
  }
  static SND_Positional* Record(uint32_t i) { return i < SND_MAX_POSITIONALS ? &PoolAt(i) : nullptr; }
  static SND_Positional& PoolAt(uint32_t i) {
    SND_LockPositionals();
    SND_Positional* r = SND_GetPositional(i);
    SND_UnlockPositionals();
    return *r;
  }
  static uint32_t Count() {
    SND_LockPositionals();
    uint32_t n = SND_GetPositionalCount();
    SND_UnlockPositionals();
    return n;
  }
  double Rms() const {
    double s = 0;
    for (int i = 0; i < 2048; ++i) s += double(block[i]) * block[i];
    return std::sqrt(s / 2048);
  }
  alignas(64) int16_t block[2048];
};

}  // namespace soundtest
