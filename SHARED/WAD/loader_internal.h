// What the level loader's source files share: their reports (filed under SHARED/WAD/loader) and
// the word access to the files they convert in place.
#pragma once
#include <cstdint>

#include "SHARED/error.h"

namespace loader_internal {
constexpr const char* kSrc = "SHARED/WAD/loader";
inline uint32_t& Word(uint8_t* base, uint32_t offset) { return *reinterpret_cast<uint32_t*>(base + offset); }
inline uint32_t Addr(const void* p) { return uint32_t(reinterpret_cast<uintptr_t>(p)); }
}  // namespace loader_internal

#define LOADER_REPORT(severity, function, ...)                                        \
  do {                                                                                \
    ERR_SetContext(severity, function, loader_internal::kSrc, __LINE__, "");          \
    ERR_Report(__VA_ARGS__);                                                          \
  } while (0)
