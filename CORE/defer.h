// Deferred calls: calls queued during the update and made later at a fixed point of the frame
// (the HUD runs its two lists during its draw).
#pragma once
#include <cstdint>

typedef void (*DeferredFn)(uint32_t argument);

enum { DEFER_MAX_CALLS = 32 };

struct DeferredCallList {
  uint32_t count;  // 0 to 32
  DeferredFn functions[DEFER_MAX_CALLS];
  uint32_t arguments[DEFER_MAX_CALLS];
};

// Zeroes every function and argument, then the count.
void DEFER_Clear(DeferredCallList* list);

// Queues a call; 0 when the list already holds 32, and nothing changes.
bool DEFER_Add(DeferredCallList* list, DeferredFn function, uint32_t argument);

// Makes the queued calls in order, then empties the list. A call queued on the same list by a
// running call is made in the same pass.
void DEFER_RunAll(DeferredCallList* list);
