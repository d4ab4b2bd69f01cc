// Test programs map the console's memory before any test runs, as the launcher does.
#include <gtest/gtest.h>

#include "platform/memmap/memmap.h"

int main(int argc, char** argv) {
  plat::MapConsoleMemory();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
