/*
 * Cuts one allocation into fixed-size blocks and builds linked message queues from runs of them. A
 * byte map behind the blocks records each run by the distance of its blocks to the run's end, so a
 * run is freed or trimmed from its address alone. Queue operations first check their own byte
 * budget, then take a run from the pool, fill it and link it; removal unlinks first and then frees
 * the run. The pool's memory comes through the replaceable allocation hooks at the bottom, so the
 * hooks have to be in place before a pool is created.
 */
#include "netrelay/net_pool.h"

#include <cstdlib>
#include <cstring>

namespace {

// While these are null the host's malloc family serves the requests. They are shared by the whole
// process.
NetAllocHook g_allocHook = nullptr;
NetFreeHook g_freeHook = nullptr;
NetReallocHook g_reallocHook = nullptr;

// Whether block i is the first block of a run: its predecessor is free, ends another run (0x81)
// or belongs to a different run; inside one run each block holds one more than the next.
bool StartsRun(const NetPool* pool, uint32_t i) {
  // Two neighbouring runs of 2 and 3 blocks read 82 81 83 82 81 in hex. Block 2 starts a run
  // because 81 is not 84; block 1 does not because its predecessor 82 is its own 81 plus one.
  uint8_t m = pool->map[i];
  if (!(m & 0x80)) return false;
  return i == 0 || pool->map[i - 1] != m + 1;
}

// Sums in 64 bits so that large lengths cannot wrap to a small total. It has to skip the same null
// entries as CopyEntries, because the payload is sized from this sum.
uint64_t EntriesTotal(const NetGatherEntry* entries, uint32_t count) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].data) total += entries[i].length;
  }
  return total;
}

// Copies the entries last first, so a header placed as the last entry lands first.
void CopyEntries(uint8_t* dst, const NetGatherEntry* entries, uint32_t count) {
  // Counting down with the test before the decrement lets an unsigned index end at 0, and a count
  // of 0 copies nothing.
  for (uint32_t i = count; i-- > 0;) {
    if (!entries[i].data || entries[i].length == 0) continue;
    std::memcpy(dst, entries[i].data, entries[i].length);
    dst += entries[i].length;
  }
}

// A destroyed queue is all zero and fails here, which turns later calls on it into errors or
// no-ops.
bool QueueReady(const NetQueue* queue) { return queue && queue->pool && queue->capacity != 0; }

// Null means msg is the head, so "not in this queue" needs a different value, the pointer -1.
// Callers must test for it before they follow the result.
NetMsg* LinkBefore(NetQueue* queue, NetMsg* msg) {
  NetMsg* prev = nullptr;
  for (NetMsg* m = queue->head; m; prev = m, m = m->next) {
    if (m == msg) return prev;
  }
  return reinterpret_cast<NetMsg*>(-1);
}

}  // namespace

// Rejected arguments leave *pool untouched. A failed allocation leaves it zeroed, and allocation
// from a zeroed pool returns null.
int32_t netrelayPoolInit(NetPool* pool, uint32_t byteSize, uint32_t blockSize) {
  if (!pool || byteSize % 4 != 0 || blockSize % 4 != 0 || blockSize == 0 || blockSize >= byteSize) return kNetErrArgument;
  std::memset(pool, 0, sizeof *pool);
  void* mem = nullptr;
  if (int32_t r = netrelayMemAlloc(&mem, byteSize)) return r;
  // With 32768 bytes and 64-byte blocks, whole is 512 and rest 0. The map lacks 512 bytes, which
  // is 8 blocks, so 504 blocks remain and the 512 bytes behind them hold the 504 map bytes.
  uint32_t whole = byteSize / blockSize;
  uint32_t rest = byteSize % blockSize;
  // Give up blocks until the bytes left over hold one map byte per block.
  uint32_t count = rest >= whole ? whole : whole - (whole - rest + blockSize - 1) / blockSize;
  pool->byteSize = byteSize;
  pool->blockSize = blockSize;
  pool->blockCount = count;
  pool->memory = static_cast<uint8_t*>(mem);
  pool->map = pool->memory + count * blockSize;
  std::memset(pool->map, 0, count);
  return kNetOk;
}

// queueCount is not consulted. Queues must be destroyed first, since their messages lie in the
// memory released here.
int32_t netrelayPoolDestroy(NetPool* pool) {
  if (!pool) return kNetErrArgument;
  void* mem = pool->memory;
  netrelayMemFree(&mem);
  std::memset(pool, 0, sizeof *pool);
  return kNetOk;
}

// The outputs are cleared before the arguments are checked, so a caller that passes just one
// pointer gets an error and a 0 there.
int32_t netrelayPoolGetStats(const NetPool* pool, uint32_t* usedBytes, uint32_t* peakBytes) {
  if (usedBytes) *usedBytes = 0;
  if (peakBytes) *peakBytes = 0;
  if (!pool || !usedBytes || !peakBytes) return kNetErrArgument;
  *usedBytes = pool->usedBlocks * pool->blockSize;
  *peakBytes = pool->peakBlocks * pool->blockSize;
  return kNetOk;
}

// First fit: takes the lowest stretch of free blocks that is long enough. Returns null for size 0
// and when no such stretch exists, even if enough blocks are free in scattered places.
void* netrelayPoolAlloc(NetPool* pool, uint32_t size) {
  if (!pool || !pool->memory || size == 0 || size > pool->blockSize * pool->blockCount) return nullptr;
  uint32_t k = (size + pool->blockSize - 1) / pool->blockSize;
  // A longer run could not record its length in the map and so could never be released.
  if (k > kNetRunMaxBlocks) return nullptr;
  uint32_t run = 0;
  uint32_t end = 0;
  for (uint32_t i = 0; i < pool->blockCount; ++i) {
    if (uint8_t m = pool->map[i]) {
      // Each block of a run holds its distance to the run's end: step over the rest of it.
      run = 0;
      // The loop's own increment supplies the last step: 0x83 at block 4 moves i to 6, and the
      // scan resumes at block 7.
      i += (m & 0x7Fu) - 1;
      continue;
    }
    if (++run == k) {
      end = i;
      break;
    }
  }
  if (run != k) return nullptr;
  // The counters are read without the library's lock (pool statistics), so they are stored
  // atomically; every change still happens under the lock.
  const uint32_t used = pool->usedBlocks + k;
  __atomic_store_n(&pool->usedBlocks, used, __ATOMIC_RELAXED);
  if (used > pool->peakBlocks) __atomic_store_n(&pool->peakBlocks, used, __ATOMIC_RELAXED);
  // Written from the last block backwards, a run of three becomes 83 82 81 in hex. The first byte
  // therefore holds the run's length, which free and shrink read back.
  for (uint32_t d = 0; d < k; ++d) pool->map[end - d] = static_cast<uint8_t>(0x81 + d);
  return pool->memory + (end + 1 - k) * pool->blockSize;
}

namespace {

// The first block of the run at p, or -1 when p does not start a run of the pool.
int64_t RunAt(const NetPool* pool, const void* p) {
  if (!pool || !p || !pool->memory) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(p);
  if (b < pool->memory || b >= pool->memory + pool->blockCount * pool->blockSize) return -1;
  uint32_t off = static_cast<uint32_t>(b - pool->memory);
  // An address inside a block would otherwise round down to that block's start and pass for it.
  if (off % pool->blockSize != 0) return -1;
  uint32_t i = off / pool->blockSize;
  return StartsRun(pool, i) ? int64_t(i) : -1;
}

}  // namespace

// Needs no size, as the length is in the map. Foreign pointers, pointers into the middle of a run
// and runs that are already free are ignored without a report.
void netrelayPoolFree(NetPool* pool, void* p) {
  int64_t i = RunAt(pool, p);
  if (i < 0) return;
  uint32_t k = pool->map[i] & 0x7F;
  __atomic_store_n(&pool->usedBlocks, pool->usedBlocks - k, __ATOMIC_RELAXED);
  std::memset(pool->map + i, 0, k);
}

// The run keeps its address and its leading bytes, so pointers into the kept part stay valid. The
// peak is not changed.
bool netrelayPoolShrink(NetPool* pool, void* p, uint32_t size) {
  int64_t i = RunAt(pool, p);
  if (i < 0 || size == 0) return false;
  uint32_t k = pool->map[i] & 0x7F;
  uint32_t j = (size + pool->blockSize - 1) / pool->blockSize;
  if (j > k) return false;
  // The kept blocks need new distances, because the old ones would make the allocator step over
  // the blocks just freed. Ten blocks trimmed to 78 bytes become 82 81 followed by eight zeros.
  for (uint32_t d = 0; d < j; ++d) pool->map[i + d] = static_cast<uint8_t>(0x80 + j - d);
  std::memset(pool->map + i + j, 0, k - j);
  __atomic_store_n(&pool->usedBlocks, pool->usedBlocks - (k - j), __ATOMIC_RELAXED);
  return true;
}

int32_t netrelayQueueInit(NetQueue* queue, NetPool* pool, uint32_t capacity) {
  // Nine is the smallest useful capacity: 8 accounted bytes plus one byte of payload.
  if (!queue || !pool || capacity < 9) return kNetErrArgument;
  *queue = NetQueue{capacity, 0, pool, nullptr};
  pool->queueCount++;
  return kNetOk;
}

void netrelayQueueDestroy(NetQueue* queue) {
  if (!QueueReady(queue)) return;
  netrelayQueueClear(queue);
  queue->pool->queueCount--;
  // Zeroing makes a second destroy return early, so queueCount is not lowered twice.
  std::memset(queue, 0, sizeof *queue);
}

void netrelayQueueClear(NetQueue* queue) {
  if (!QueueReady(queue)) return;
  while (NetMsg* m = queue->head) {
    // The link is read before the free, because it lies in the block that is given back.
    queue->head = m->next;
    queue->used -= m->size + kNetMsgOverhead;
    netrelayPoolFree(queue->pool, m);
  }
  queue->used = 0;
}

// A null after inserts at the front. Otherwise after must already be a message of this queue; that
// is not checked.
int32_t netrelayQueueInsertEntries(NetQueue* queue, NetMsg* after, const NetGatherEntry* entries, uint32_t count) {
  if (!QueueReady(queue) || !entries) return kNetErrArgument;
  uint64_t total = EntriesTotal(entries, count);
  if (total == 0) return kNetErrArgument;
  // Passing this check also proves that total fits in 32 bits, which the narrowing casts below
  // rely on.
  if (uint64_t(queue->capacity - queue->used) < total + kNetMsgOverhead) return kNetErrFull;
  NetMsg* m = static_cast<NetMsg*>(netrelayPoolAlloc(queue->pool, uint32_t(total) + sizeof(NetMsg)));
  if (!m) return kNetErrFull;
  m->size = uint32_t(total);
  CopyEntries(m->payload(), entries, count);
  if (after) {
    m->next = after->next;
    after->next = m;
  } else {
    m->next = queue->head;
    queue->head = m;
  }
  queue->used += m->size + kNetMsgOverhead;
  return kNetOk;
}

// The gather's stated total is ignored; the size is counted from the entries.
int32_t netrelayQueueInsert(NetQueue* queue, NetMsg* after, const NetGather* gather) {
  if (!gather || gather->count > 8) return kNetErrArgument;
  return netrelayQueueInsertEntries(queue, after, gather->entries, gather->count);
}

// On an argument error the run still belongs to the caller. After any other result it does not: it
// is either queued or back in the pool.
int32_t netrelayQueueAppendRun(NetQueue* queue, NetMsg* msg, uint32_t size) {
  if (!QueueReady(queue) || !msg || size == 0) return kNetErrArgument;
  if (uint64_t(queue->capacity - queue->used) < uint64_t(size) + kNetMsgOverhead ||
      !netrelayPoolShrink(queue->pool, msg, size + sizeof(NetMsg))) {
    netrelayPoolFree(queue->pool, msg);
    return kNetErrFull;
  }
  // A run fresh from the pool has no valid node header, so both fields are set before it is
  // linked.
  msg->size = size;
  msg->next = nullptr;
  if (NetMsg* tail = netrelayQueueTail(queue)) {
    tail->next = msg;
  } else {
    queue->head = msg;
  }
  queue->used += size + kNetMsgOverhead;
  return kNetOk;
}

int32_t netrelayQueueRemove(NetQueue* queue, NetMsg* msg) {
  if (!QueueReady(queue) || !msg) return kNetErrArgument;
  NetMsg* prev = LinkBefore(queue, msg);
  if (prev == reinterpret_cast<NetMsg*>(-1)) return kNetErrNotQueued;
  if (prev) {
    prev->next = msg->next;
  } else {
    queue->head = msg->next;
  }
  // The size must be read before the free below gives the node back.
  queue->used -= msg->size + kNetMsgOverhead;
  netrelayPoolFree(queue->pool, msg);
  return kNetOk;
}

// Messages sent whole keep their old offset and stay linked; the result tells the caller how many
// there are. With 6, 20 and 5 unread bytes, a send of 13 finishes the first, moves the second's
// offset by 7 and returns 1.
uint32_t netrelayStreamAdvance(NetMsg* const* run, uint32_t count, uint32_t bytes) {
  uint32_t done = 0;
  for (; done < count; ++done) {
    NetMsgHeader* h = reinterpret_cast<NetMsgHeader*>(run[done]->payload());
    const uint32_t left = h->length - h->readOffset;
    if (bytes < left) {
      h->readOffset = static_cast<uint16_t>(h->readOffset + bytes);
      break;
    }
    bytes -= left;
  }
  return done;
}

NetMsg* netrelayQueueTail(NetQueue* queue) {
  if (!queue) return nullptr;
  NetMsg* m = queue->head;
  while (m && m->next) m = m->next;
  return m;
}

int32_t netrelayQueuePushFront(NetQueue* queue, const NetGather* gather) { return netrelayQueueInsert(queue, nullptr, gather); }

// Builds the larger message in a new run and puts it in the old one's place. On success *msg
// points to the new run and other pointers to the old one are stale; on failure the old message is
// unchanged.
int32_t netrelayQueueGrowMsg(NetQueue* queue, NetMsg** msg, const NetGather* gather, uint32_t keep) {
  if (!QueueReady(queue) || !msg || !*msg || !gather || gather->count > 8) return kNetErrArgument;
  NetMsg* old = *msg;
  uint64_t total = EntriesTotal(gather->entries, gather->count);
  if (total == 0 || keep > old->size) return kNetErrArgument;
  uint64_t size = old->size + total;
  // Asks for room for the whole new message although the old one is still counted.
  if (uint64_t(queue->capacity - queue->used) < size + kNetMsgOverhead) return kNetErrFull;
  NetMsg* prev = LinkBefore(queue, old);
  if (prev == reinterpret_cast<NetMsg*>(-1)) return kNetErrNotQueued;
  NetMsg* m = static_cast<NetMsg*>(netrelayPoolAlloc(queue->pool, uint32_t(size) + sizeof(NetMsg)));
  if (!m) return kNetErrFull;
  m->size = uint32_t(size);
  std::memcpy(m->payload(), old->payload(), keep);
  CopyEntries(m->payload() + keep, gather->entries, gather->count);
  m->next = old->next;
  if (prev) {
    prev->next = m;
  } else {
    queue->head = m;
  }
  netrelayPoolFree(queue->pool, old);
  // Only the added bytes count, since the old size and its 8 bytes are already in used.
  queue->used += uint32_t(total);
  *msg = m;
  return kNetOk;
}

int32_t netrelayQueueSetCapacity(NetQueue* queue, uint32_t capacity) {
  if (!QueueReady(queue) || capacity <= 8) return kNetErrArgument;
  queue->capacity = capacity;
  return kNetOk;
}

int32_t netrelayQueueNop(NetQueue*) { return kNetOk; }

int32_t netrelayMemAlloc(void** p, uint32_t size) {
  if (!p) return kNetErrNoMemory;
  *p = g_allocHook ? g_allocHook(size) : std::malloc(size);
  return *p ? kNetOk : kNetErrNoMemory;
}

int32_t netrelayMemAllocZeroed(void** p, uint32_t size) {
  if (!p) return kNetErrNoMemory;
  if (int32_t r = netrelayMemAlloc(p, size)) return r;
  std::memset(*p, 0, size);
  return kNetOk;
}

// Clears the caller's pointer, so freeing through the same variable twice does nothing the second
// time.
int32_t netrelayMemFree(void** p) {
  if (!p || !*p) return kNetOk;
  if (g_freeHook) {
    g_freeHook(*p);
  } else {
    std::free(*p);
  }
  *p = nullptr;
  return kNetOk;
}

// On failure *p is unchanged and still owned by the caller. With an allocation hook but no
// reallocation hook it fails every time.
int32_t netrelayMemRealloc(void** p, uint32_t size) {
  if (!p) return kNetErrNoMemory;
  void* q = nullptr;
  if (g_reallocHook) {
    q = g_reallocHook(*p, size);
  } else if (!g_allocHook) {
    q = std::realloc(*p, size);
  }  // else: the host heap must not resize a block of the registered heap
  if (!q) return kNetErrNoMemory;
  *p = q;
  return kNetOk;
}

// Divides instead of masking, so alignments that are not powers of two work too. 17 aligned to 16
// gives 32; alignment 0 or 1 leaves the value as it is.
int32_t netrelayAlignUp(uintptr_t* out, uintptr_t value, uint16_t alignment) {
  if (!out) return kNetErrArgument;
  *out = alignment > 1 ? (value + alignment - 1) / alignment * alignment : value;
  return kNetOk;
}

int32_t netrelayMemAllocAligned(NetAlignedHolder* holder, uint32_t size, uint16_t alignment) {
  if (!holder) return kNetErrNoMemory;
  holder->raw = holder->aligned = nullptr;
  uint32_t ask = size;
  // This is size rounded up to the alignment plus one more alignment: 100 at 256 asks for 512.
  // Moving the start up by at most 255 still leaves 256 usable bytes.
  if (alignment > 1) ask = size + 2u * alignment - 1u - ((size + alignment - 1u) % alignment);
  if (int32_t r = netrelayMemAlloc(&holder->raw, ask)) return r;
  uintptr_t a = 0;
  netrelayAlignUp(&a, reinterpret_cast<uintptr_t>(holder->raw), alignment);
  holder->aligned = reinterpret_cast<void*>(a);
  return kNetOk;
}

int32_t netrelayMemAllocAlignedZeroed(NetAlignedHolder* holder, uint32_t size, uint16_t alignment) {
  if (int32_t r = netrelayMemAllocAligned(holder, size, alignment)) return r;
  std::memset(holder->aligned, 0, size);
  return kNetOk;
}

// Frees raw, not aligned, because the aligned address may lie inside the allocation.
int32_t netrelayMemRelease(NetAlignedHolder* holder) {
  if (!holder) return kNetOk;
  netrelayMemFree(&holder->raw);
  holder->aligned = nullptr;
  return kNetOk;
}

// A block must be freed by the heap it came from, so switch hooks only while no block is held. The
// reallocation hook is separate and stays as it was.
int32_t netrelaySetAllocHooks(NetAllocHook alloc, NetFreeHook free) {
  g_allocHook = alloc;
  g_freeHook = free;
  return kNetOk;
}

int32_t netrelaySetReallocHook(NetReallocHook realloc) {
  g_reallocHook = realloc;
  return kNetOk;
}
