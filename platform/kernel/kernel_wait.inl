// The one wait of the kernel stand-in (included by kernel_internal.h).
#pragma once
#include <chrono>

namespace plat::kern {

template <class Ready>
int32_t WaitUntil(std::unique_lock<std::mutex>& lk, const Object* obj, uint32_t* timeout,
                  bool serveCallbacks, Ready ready) {
  using Clock = std::chrono::steady_clock;
  const bool limited = timeout != nullptr;
  const Clock::time_point deadline =
      limited ? Clock::now() + std::chrono::microseconds(*timeout) : Clock::time_point::max();
  int32_t result;
  for (;;) {
    if (obj != nullptr && obj->deleted) {
      result = KERNEL_ERROR_WAIT_DELETE;
      break;
    }
    if (ready()) {
      result = 0;
      break;
    }
    if (serveCallbacks && SelfHasPendingCallbacks()) {
      lk.unlock();
      RunPendingCallbacks();
      lk.lock();
      continue;
    }
    if (limited) {
      if (Clock::now() >= deadline) {
        result = KERNEL_ERROR_WAIT_TIMEOUT;
        break;
      }
      ++WaitingCount();
      Cond().wait_until(lk, deadline);
      --WaitingCount();
    } else {
      ++WaitingCount();
      Cond().wait(lk);
      --WaitingCount();
    }
  }
  if (limited) {
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    *timeout = result == KERNEL_ERROR_WAIT_TIMEOUT || left.count() < 0
                   ? 0u
                   : static_cast<uint32_t>(left.count());
  }
  return result;
}

}  // namespace plat::kern
