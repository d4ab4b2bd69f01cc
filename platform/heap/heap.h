// The SDK heap library on the host: a named heap that lives inside one block of a fixed-size
// memory pool in user memory (so the console's memory must be mapped).
//
// All bookkeeping sits inside the block, so a heap of N bytes runs out a little before N bytes
// have been handed out, as it does on the console. Allocations are 16-byte aligned. The calls are
// safe from any thread.
#pragma once
#include <cstdint>

extern "C" {

// Returns a heap id > 0, or a negative error. The block size is rounded up to a multiple of 256.
int sceHeapCreateHeap(const char* name, uint32_t size, int attr, void* option);
// Returns 0, or kSceHeapErrBadId for an id that names no heap.
int sceHeapDeleteHeap(int heap);
// Null when the heap has no free run large enough (or size is 0, or the id is bad).
void* sceHeapAllocHeapMemory(int heap, uint32_t size);
// Returns 0, or kSceHeapErrBadPointer when p does not start a live allocation of this heap.
int sceHeapFreeHeapMemory(int heap, void* p);
// Bytes of the block not handed out (bookkeeping of live allocations counted as used).
uint32_t sceHeapGetFreeSize(int heap);

}  // extern "C"

constexpr int kSceHeapErrBadId = static_cast<int>(0x80020001u);
constexpr int kSceHeapErrBadPointer = static_cast<int>(0x80020002u);
constexpr int kSceHeapErrBadArgument = static_cast<int>(0x80020003u);
constexpr int kSceHeapErrNoMemory = static_cast<int>(0x80020004u);

namespace plat {

// Test hook: called with the heap id and pointer at the start of every sceHeapFreeHeapMemory,
// outside the heap's own lock. Null removes it. Lets a test hold up a caller inside a free.
using HeapFreeHook = void (*)(int heap, void* p);
void HeapSetFreeHook(HeapFreeHook hook);

}  // namespace plat
