// rand and srand of the platform layer (see rand.h).
#include "platform/libc/rand.h"

#include <atomic>
#include <cstdlib>

static_assert(RAND_MAX == 0x7FFFFFFF, "rand must give 0 to 2^31 - 1");

namespace {

constexpr uint64_t kMultiplier = 6364136223846793005ull;
constexpr uint64_t kIncrement = 1442695040888963407ull;

uint64_t StateOf(unsigned seed) { return seed; }

// The sequence's state; the sound thread may draw as well, so the step is one atomic update.
std::atomic<uint64_t> g_state{StateOf(1)};

}  // namespace

extern "C" int rand(void) noexcept {
  uint64_t old = g_state.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    next = old * kMultiplier + kIncrement;
  } while (!g_state.compare_exchange_weak(old, next, std::memory_order_relaxed));
  return static_cast<int>(next >> 33);
}

extern "C" void srand(unsigned seed) noexcept { g_state.store(StateOf(seed), std::memory_order_relaxed); }

namespace plat {

void ResetRand() { srand(1); }

}  // namespace plat
