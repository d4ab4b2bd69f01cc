// The class record of a level object that has only the main hooks and a pvars block.
#pragma once
#include "ENGINE/moby.h"

constexpr MobyClass MOBY_PlainClass(const char* name, MobyInitFn init, MobyDestroyFn destroy, MobyUpdateFn update,
                                    const char* pvarsText, uint32_t pvarsSize) {
  MobyClass c{};
  c.name = name;
  c.init = init;
  c.destroy = destroy;
  c.update = update;
  c.pvarsText = pvarsText;
  c.pvarsSize = pvarsSize;
  return c;
}
