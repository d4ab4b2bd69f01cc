#include <cstring>

#include "ENGINE/texture.h"

// Kept apart from the registry so that everything that keys names (the memory pool's call-site
// table among them) can use it without the registry.
uint32_t TEX_HashName(const char* text) {
  if (!text) return 0;
  uint32_t h = static_cast<uint32_t>(std::strlen(text));
  for (const char* p = text; *p; ++p)
    h = (h << 4) ^ (h >> 28) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
  return h ^ (h >> 10) ^ (h >> 20);
}
