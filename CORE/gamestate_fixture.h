// For tests: a fixture whose every test starts on a freshly reset game state (a zeroed block
// attached, as the module does at the start of a new game).
#pragma once
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "CORE/gamestate_block.h"

class FreshGameState : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    GS_Attach(block.get(), 0);
  }
  std::unique_ptr<GameStateBlock> block = std::make_unique<GameStateBlock>();
};
