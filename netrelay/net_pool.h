// The block pool and the message queues built on it, and the library's memory entry points.
//
// Every byte the library holds for its sockets lives in one pool of 64-byte blocks, taken once at
// initialisation. Neither the pool nor the queues lock anything: callers hold the library lock.
#pragma once
#include <cstdint>

#include "netrelay/netrelay.h"

struct NetPool {
  int32_t queueCount;   // queues initialised on the pool
  uint32_t byteSize;    // size asked for at creation
  uint32_t blockSize;
  uint32_t blockCount;
  uint32_t usedBlocks;
  uint32_t peakBlocks;
  uint8_t* memory;      // the one allocation of byteSize bytes
  uint8_t* map;         // one byte per block, behind the last block
};
static_assert(sizeof(void*) != 4 || sizeof(NetPool) == 32);  // the console's 32-bit layout

// A run of pool blocks: node header, then the payload.
struct NetMsg {
  uint32_t size;        // payload bytes
  NetMsg* next;
  uint8_t* payload() { return reinterpret_cast<uint8_t*>(this + 1); }
};
static_assert(sizeof(void*) != 4 || sizeof(NetMsg) == 8);  // the console's 32-bit layout

struct NetQueue {
  uint32_t capacity;    // most bytes the queue may hold
  uint32_t used;        // payload plus 8 per message
  NetPool* pool;
  NetMsg* head;
};
static_assert(sizeof(void*) != 4 || sizeof(NetQueue) == 16);  // the console's 32-bit layout

// Starts every payload the library queues.
struct NetMsgHeader {
  NetAddr address;      // peer: destination when sending, source when received
  uint16_t port;        // host order; 0 for stream and echo messages
  uint16_t length;      // data bytes behind the header
  uint16_t readOffset;  // data bytes already consumed
  uint16_t reserved;
};
static_assert(sizeof(NetMsgHeader) == 16);

constexpr uint32_t kNetMsgOverhead = 8;    // accounted per message whatever the node header's size
constexpr uint32_t kNetRunMaxBlocks = 127;  // a map byte holds the run length in 7 bits

// Pool.
int32_t netrelayPoolInit(NetPool* pool, uint32_t byteSize, uint32_t blockSize);
int32_t netrelayPoolDestroy(NetPool* pool);
int32_t netrelayPoolGetStats(const NetPool* pool, uint32_t* usedBytes, uint32_t* peakBytes);
void* netrelayPoolAlloc(NetPool* pool, uint32_t size);
void netrelayPoolFree(NetPool* pool, void* p);
// Gives the blocks of a run beyond `size` bytes back to the pool; false (nothing changed) when p
// does not start a run or the run is shorter than `size`.
bool netrelayPoolShrink(NetPool* pool, void* p, uint32_t size);

// Queue.
int32_t netrelayQueueInit(NetQueue* queue, NetPool* pool, uint32_t capacity);
void netrelayQueueDestroy(NetQueue* queue);
void netrelayQueueClear(NetQueue* queue);
int32_t netrelayQueueInsert(NetQueue* queue, NetMsg* after, const NetGather* gather);
// The same from a plain list of entries (the library's own sends, which may add a header to a
// full caller list). Copies the entries last first; the total is counted from the entries.
int32_t netrelayQueueInsertEntries(NetQueue* queue, NetMsg* after, const NetGatherEntry* entries, uint32_t count);
// Queues at the tail a run taken with netrelayPoolAlloc whose payload already holds `size`
// bytes, trimming the run to them (a receive reads straight into its block). When the queue
// has no room the run goes back to the pool and the result is 301.
int32_t netrelayQueueAppendRun(NetQueue* queue, NetMsg* msg, uint32_t size);
int32_t netrelayQueueRemove(NetQueue* queue, NetMsg* msg);
// After a gathered stream send of the unread data of `run`'s messages took `bytes`: how many
// messages went whole; the one it took part of moves its read offset past what went.
uint32_t netrelayStreamAdvance(NetMsg* const* run, uint32_t count, uint32_t bytes);
NetMsg* netrelayQueueTail(NetQueue* queue);
int32_t netrelayQueuePushFront(NetQueue* queue, const NetGather* gather);
int32_t netrelayQueueGrowMsg(NetQueue* queue, NetMsg** msg, const NetGather* gather, uint32_t keep);
int32_t netrelayQueueSetCapacity(NetQueue* queue, uint32_t capacity);
int32_t netrelayQueueNop(NetQueue* queue);

// Memory entry points: through the registered hooks, else the host's default heap.
using NetAllocHook = void* (*)(uint32_t size);
using NetFreeHook = void (*)(void* p);
using NetReallocHook = void* (*)(void* p, uint32_t size);

struct NetAlignedHolder {
  void* raw;
  void* aligned;
};

int32_t netrelayMemAlloc(void** p, uint32_t size);
int32_t netrelayMemAllocZeroed(void** p, uint32_t size);
int32_t netrelayMemFree(void** p);
int32_t netrelayMemRealloc(void** p, uint32_t size);
int32_t netrelayMemAllocAligned(NetAlignedHolder* holder, uint32_t size, uint16_t alignment);
int32_t netrelayMemAllocAlignedZeroed(NetAlignedHolder* holder, uint32_t size, uint16_t alignment);
int32_t netrelayMemRelease(NetAlignedHolder* holder);
int32_t netrelayAlignUp(uintptr_t* out, uintptr_t value, uint16_t alignment);
int32_t netrelaySetAllocHooks(NetAllocHook alloc, NetFreeHook free);
int32_t netrelaySetReallocHook(NetReallocHook realloc);
