// Shared set-up of the level-data tests: a fresh pool, model table and loader, the level archive
// built from assets straight into the pool, and a stub recorder that answers texture slots.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/call_recorder.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/tie.h"
#include "ENGINE/texture.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/levelwriter/levelfixture.h"

namespace leveltest {

using Bytes = std::vector<uint8_t>;

// The answers of the empty functions of subsystems not built yet: what `answers` holds. Texture
// slots come from the registry, emptied for each test: 0 is the built-in picture (also what a
// missing texture gets), the textures found take 1, 2, ... in turn.
struct Recorder {
  static std::vector<std::string> calls;
  static std::map<std::string, int32_t> answers;
  static int32_t Answer(const char* name, int32_t, int32_t, int32_t) {
    calls.push_back(name);
    auto it = answers.find(name);
    return it == answers.end() ? 0 : it->second;
  }
  static void Set(const char* name, const void* p) { answers[name] = int32_t(reinterpret_cast<uintptr_t>(p)); }
  static int Count(const char* name) {
    int n = 0;
    for (const std::string& c : calls) n += c == name;
    return n;
  }
};
inline std::vector<std::string> Recorder::calls;
inline std::map<std::string, int32_t> Recorder::answers;

class LevelTest : public testing::Test {
 protected:
  void SetUp() override {
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    MODEL_Reset();
    BOG_Reset();
    LOADER_Reset();
    MOBY_UseTable(nullptr, 0);
    TEX_Reset();
    Recorder::calls.clear();
    Recorder::answers.clear();
    CALL_Recorder = Recorder::Answer;
  }
  void TearDown() override {
    CALL_Recorder = nullptr;
    LOADER_SetLevelWad(nullptr);
    MOBY_UseTable(nullptr, 0);
    BOG_Reset();
    MODEL_Reset();
    MOBY_SetLevel(nullptr);
    TIE_SetLevel(nullptr);
  }

  // The assets become the level archive.
  WadImage* UseArchive(const std::vector<wadw::Asset>& assets) {
    std::string error;
    WadImage* image = lvlw::MakePoolImage(assets, &error);
    EXPECT_NE(image, nullptr) << error;
    LOADER_SetLevelWad(image);
    return image;
  }
  static WadAsset* Find(const std::string& name, int32_t type) {
    return LOADER_FindAsset(wadw::NameSignature(name), type);
  }
};

inline uint32_t Word(const void* p, uint32_t offset = 0) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(p) + offset, 4);
  return v;
}
inline uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
// The address a command pair points at.
inline uint32_t PairTarget(const void* place) {
  return ((Word(place, 0) & 0x00FF0000u) << 8) | (Word(place, 4) & 0x00FFFFFFu);
}
inline bool IsPair(const void* place) {
  return (Word(place, 0) & 0xFF00FFFFu) == 0x10000000u && (Word(place, 4) >> 24) == 0x01u;
}

}  // namespace leveltest
