/*
 * Answers system parameter queries from two process-wide atomics, the language and a forced
 * failure code.
 */
#include "platform/utility/utility.h"

#include <atomic>

namespace plat {
namespace {
std::atomic<int32_t> g_language{1};
std::atomic<int32_t> g_failure{0};
}  // namespace

void UtilitySetLanguage(int32_t language) { g_language = language; }
void UtilitySetFailure(int32_t code) { g_failure = code; }

}  // namespace plat

extern "C" int32_t sceUtilityGetSystemParamInt(int32_t id, int32_t* value) {
  // Tested before the arguments, so a forced code wins even for an unknown id.
  if (int32_t failure = plat::g_failure.load()) return failure;
  if (id != UTILITY_PARAM_LANGUAGE || value == nullptr) return UTILITY_ERROR_NOT_SUPPORTED;
  *value = plat::g_language.load();
  return 0;
}
