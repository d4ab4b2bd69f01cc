// The registry's wait and the tables of records (included by kernel_internal.h).
#pragma once
#include <chrono>
#include <cstring>

namespace plat::kern {

template <class Ready>
int32_t WaitUntil(std::unique_lock<std::mutex>& lk, const Object* obj, uint32_t* timeout,
                  bool serveCallbacks, Ready ready) {
  const Deadline deadline(timeout);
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
    if (deadline.limited && Deadline::Clock::now() >= deadline.at) {
      result = KERNEL_ERROR_WAIT_TIMEOUT;
      break;
    }
    ++WaitingCount();
    if (deadline.limited) {
      Cond().wait_until(lk, deadline.at);
    } else {
      Cond().wait(lk);
    }
    --WaitingCount();
  }
  deadline.WriteLeft(timeout, result);
  return result;
}

template <class T, Kind K>
template <class Init>
int32_t Table<T, K>::Create(const char* name, uint32_t attr, Init init) {
  uint32_t index;
  if (freeCount_ >= kReuseAfter || (used_ == kSize && freeCount_ > 0)) {
    index = free_[freeHead_];
    freeHead_ = (freeHead_ + 1) % kSize;
    --freeCount_;
  } else if (used_ < kSize) {
    index = used_++;
    if (blocks_[index / kBlock].load(std::memory_order_relaxed) == nullptr) {
      blocks_[index / kBlock].store(new T[kBlock], std::memory_order_release);
    }
  } else {
    return KERNEL_ERROR_NO_MEMORY;
  }
  T& r = blocks_[index / kBlock].load(std::memory_order_relaxed)[index % kBlock];
  r.gen = static_cast<uint16_t>((r.gen + 1) & kGenMask);
  const int32_t id = KindBits(K) | static_cast<int32_t>(r.gen) << kGenShift | static_cast<int32_t>(index);
  std::lock_guard<SpinLock> hold(r.guard);
  std::memset(r.name, 0, sizeof r.name);
  if (name != nullptr) std::strncpy(r.name, name, sizeof r.name - 1);
  r.attr = attr;
  init(r);
  r.id.store(id, std::memory_order_release);
  ++LiveSyncObjects();
  return id;
}

template <class T, Kind K>
void Table<T, K>::Release(int32_t id) {
  free_[(freeHead_ + freeCount_) % kSize] = static_cast<uint16_t>(static_cast<uint32_t>(id) & kIndexMask);
  ++freeCount_;
  --LiveSyncObjects();
}

}  // namespace plat::kern
