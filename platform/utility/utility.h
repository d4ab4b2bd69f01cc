// The host's stand-in for the console's system parameters: the language (settable) and a
// failure mode for tests.
#pragma once
#include <cstdint>

constexpr int32_t UTILITY_PARAM_LANGUAGE = 8;
constexpr int32_t UTILITY_ERROR_NOT_SUPPORTED = int32_t(0x80110103u);

extern "C" {
// 0 and *value for a known parameter; UTILITY_ERROR_NOT_SUPPORTED for others.
int32_t sceUtilityGetSystemParamInt(int32_t id, int32_t* value);
}

namespace plat {

// Language id the system reports (default 1).
void UtilitySetLanguage(int32_t language);
// A non-zero code makes every query fail with it; 0 restores normal answers.
void UtilitySetFailure(int32_t code);

}  // namespace plat
