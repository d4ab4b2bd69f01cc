// What a fuzz target may give the driver besides its LLVMFuzzerTestOneInput: the seed inputs
// that the driver mutates (valid files, so that the mutations reach past the first checks).
#pragma once
#include <cstdint>
#include <vector>

void DPX_FuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) __attribute__((weak));
