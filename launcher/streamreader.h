// The launcher's streaming reader (docs/stream-reader.md): it serves the game's background texture
// streamer through the request block in the shared block (+369644, under the streamer mutex at
// +369780). A request is taken at one vertical blank (status 1) and read at the next (status 0),
// so each piece costs one frame, the same frames in every run of the virtual clock; a cancel (2)
// is answered at the next blank. A read that cannot be done, or a count above 0x6000, sets the
// state to -1.
#pragma once
#include <cstdint>

struct LauncherBlock;

struct LSTREAM_Counts {
  uint32_t reads = 0;      // reads done
  uint64_t bytes = 0;      // bytes read into the game's buffers
  uint32_t cancelled = 0;  // requests the game cancelled
  uint32_t failed = 0;     // requests answered with state -1
};

// Clears the request block and starts serving it at every vertical blank (the streamer mutex must
// exist). Once per launcher process, as the save worker.
void LSTREAM_Start(LauncherBlock* block);
// Takes the vblank listener away.
void LSTREAM_Stop();
// The reader's step at a vertical blank (also called by tests in place of the display).
void LSTREAM_Tick();
// A run's bounds: its start clears the request block and the counts; its end (once the module's
// thread has ended, before the module is unloaded) gives the run's counts and clears the block, so
// that no request of a module that is gone is ever read.
void LSTREAM_BeginRun();
LSTREAM_Counts LSTREAM_EndRun();
// The counts since the run began.
LSTREAM_Counts LSTREAM_GetCounts();
