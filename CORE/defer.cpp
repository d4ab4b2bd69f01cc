#include "CORE/defer.h"

#include <cstring>

void DEFER_Clear(DeferredCallList* list) {
  std::memset(list->functions, 0, sizeof list->functions);
  std::memset(list->arguments, 0, sizeof list->arguments);
  list->count = 0;
}

bool DEFER_Add(DeferredCallList* list, DeferredFn function, uint32_t argument) {
  if (list->count >= DEFER_MAX_CALLS) return false;
  list->functions[list->count] = function;
  list->arguments[list->count] = argument;
  ++list->count;
  return true;
}

void DEFER_RunAll(DeferredCallList* list) {
  // The count is read again before each call, so calls queued by a running call run in this pass.
  for (uint32_t i = 0; i < list->count; ++i) list->functions[i](list->arguments[i]);
  list->count = 0;
}
