// The spine of the game module: the main function of the main thread "dpx level main", the
// start-up and shut-down around the one level of a run, the main loop and the frame function
// with the two halves of a frame of play. Every per-frame system is reached from here, once per
// frame, in the order of GAME_UpdatePlay and GAME_DrawWorld.
#pragma once
#include <cstdint>

// The fixed step of every per-frame system: 1/30 s as a float (bits 0x3D088889).
constexpr float GAME_FRAME_STEP = 0.033333335f;

// Frame number: 0 at module start, incremented by the main loop right before each GAME_Frame.
extern uint32_t GAME_FrameCounter;
// Set by the host launcher before the module starts (0: never): at this frame the game asks to
// leave the level towards no level.
extern uint32_t GAME_HostLeaveAtFrame;
// The host launcher's --open-screen: the menu screen opened at that frame (0: none).
extern uint32_t GAME_HostOpenScreen, GAME_HostOpenScreenFrame;
// Set by the host launcher before the module starts: frame ranges [first, last] at whose end the
// module prints its moby dump (MOBY_PrintDump); count 0: none.
enum { GAME_HOST_DUMP_RANGES = 32 };
extern uint32_t GAME_HostMobyDumpRanges[GAME_HOST_DUMP_RANGES][2];
extern uint32_t GAME_HostMobyDumpCount;
// What a run did, for the host launcher, which reads it through the module's symbols once the
// run has ended.
// The spawn table holds a row for every moby type of the game's table (the moby registry checks
// it is large enough), so the run summary names every type a run spawned.
enum { GAME_HOST_STATE_TRAIL = 16, GAME_HOST_SPAWN_TYPES = 256, GAME_HOST_SCREEN_TRAIL = 128, GAME_HOST_MISSING_TRAIL = 8 };
struct GAME_HostRun {
  char archive[40];                       // the level archive the boot loaded; empty when it did not load
  uint32_t stateChanges;                  // game-state changes applied
  int32_t states[GAME_HOST_STATE_TRAIL];  // the first states entered, in order
  uint32_t reports[3];                    // reports delivered: [1] warnings, [2] fatal, [0] others
  int32_t actorBlocks, actorBlockSize;    // the actor pool the level built (0, 0: none)
  // The mobys spawned during the run, by class name in order of the first spawn.
  struct Spawns {
    char name[24];
    uint32_t count;
  } spawns[GAME_HOST_SPAWN_TYPES];
  uint32_t spawnTypes;
  int32_t particleBlocks;   // the particle memory the level start allocated, in 4096-byte blocks
  int32_t particleClasses;  // particle classes registered by the end of the run
  // The menu screens shown, in order: each screen id as it opens, 0 when menu mode ends (back to
  // play). screenChanges counts them all, the trail keeps the first.
  uint32_t screenChanges;
  int32_t screens[GAME_HOST_SCREEN_TRAIL];
  // What the run asked for and the disc lacks: every text lookup that answered an error string
  // and every sound looked up and not found, each counted; the trails keep the first different
  // text ids and sound names (missingTextIds and missingSoundNames of them).
  uint32_t missingTexts;
  uint32_t missingTextIds;
  int32_t missingTextTrail[GAME_HOST_MISSING_TRAIL];
  uint32_t missingSounds;
  uint32_t missingSoundNames;
  char missingSoundTrail[GAME_HOST_MISSING_TRAIL][32];
};
extern GAME_HostRun GAME_HostRunRecord;
// Counts one spawn of the named class in the run record.
void GAME_HostCountSpawn(const char* className);
// Adds a screen to the run record's screen trail (0: menu mode ended).
void GAME_HostCountScreen(int32_t screen);
// Count a text lookup that answered an error string (the id asked for) and a sound that was
// looked up and not found (by name, or by its signature as 0x%08x when the disc has no name).
void GAME_HostCountMissingText(int32_t id);
void GAME_HostCountMissingSound(const char* name);
// The camera of the latest frame of play, for the host launcher, which reads it once a frame: the
// view camera after the shake, its forward row and the follow camera's target. frame is the frame
// number (0 until a frame has been played).
struct GAME_HostCamera {
  uint32_t frame;
  float position[3];
  float forward[3];
  float target[3];
};
extern GAME_HostCamera GAME_HostCameraRecord;
// Cleared at the start of every frame, set by the play draw to the mirror toggle: the draw half
// of a frame knows whether it draws mirrored, the update half sees 0.
extern uint8_t GAME_MirrorThisFrame;
// Set at the start of every play update; the grind-rail camera clears it for the rest of a
// frame, and the world draw then skips the hero shadow and the moby shadow passes.
extern uint8_t GAME_ShadowPassesOn;

// Called once by the main thread's entry with the split argument list. Ends by deleting its own
// thread.
int GAME_Main(int argc, char** argv);
void GAME_Startup();
void GAME_Shutdown();

// One frame: dispatch on the game state, then the launcher's mailbox, the state change, the
// thread's callbacks, the volume restore and the movie player. Returns the leave-level result in
// state 7, else 0.
int32_t GAME_Frame();
void GAME_UpdatePlay();
void GAME_DrawPlay();
void GAME_DrawWorld();
void GAME_BeginDrawFrame(uint8_t clear);
void GAME_DrawEmptyFrame();
void GAME_PowerTickOnInput();
void GAME_UpdateMobyEffects();

// Back to the state of a freshly loaded module (each run of the module starts there).
void GAME_MainModuleReset();

// The runtime start-up's split of the main thread's argument block (NUL-terminated words back
// to back, `size` bytes) into at most GAME_MAX_ARGS arguments: the words are copied into
// `storage` (cut to storageSize - 1 bytes and always terminated) and argv[0..count-1] point into
// it, argv[count] is null. Returns count.
enum { GAME_MAX_ARGS = 20 };
int GAME_SplitArguments(const void* block, uint32_t size, char* storage, uint32_t storageSize, char** argv);
