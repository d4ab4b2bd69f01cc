// For tests: the background texture streamer started over a request block of its own, as the
// launcher's block holds it, and stopped again.
#pragma once
#include "CORE/launch.h"
#include "HUD/texturestreamer.h"
#include "platform/kernel/kernel.h"

class StreamerRig {
 public:
  // Whether the streamer took the block and started.
  bool Start() {
    launch = LauncherBlock{};
    launch.streamerMutex = uint32_t(sceKernelCreateMutex("streamer", KERNEL_MUTEX_ATTR_RECURSIVE, 0, nullptr));
    return BACKG_TEXTSTREAMER_SetRequestBlock(launch.streamer) == 1 && BACKG_TEXTSTREAMER_Start() == 1;
  }
  // Stops it with the reader idle and hands the block back.
  void Stop() {
    BACKG_TEXTSTREAMER_Stop();
    Block().status = 0;
    BACKG_TEXTSTREAMER_Update();
    BACKG_TEXTSTREAMER_SetRequestBlock(nullptr);
    sceKernelDeleteMutex(int32_t(launch.streamerMutex));
  }
  StreamRequestBlock& Block() { return *reinterpret_cast<StreamRequestBlock*>(launch.streamer); }
  LauncherBlock launch{};
};
