// What the fuzz targets of the level loaders share: a pool for the game's allocations, reset for
// every input, and a writable copy of the input in a heap block of exactly its size (so that the
// sanitizer sees any read past its end).
#pragma once
#include <cstddef>
#include <cstdint>

namespace lvlfuzz {

void ResetPool();
// A copy of the input with `before` zeroed bytes ahead of it, 64-byte aligned at the block start.
uint8_t* Copy(const uint8_t* data, size_t size, size_t before);
void Release(uint8_t* block);
// Reads a byte, so that the walks over converted records are not optimised away.
void Touch(const void* p);

}  // namespace lvlfuzz
