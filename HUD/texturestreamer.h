// The background texture streamer: large menu pictures (help pages, planet views, stills) read
// from PAKK packages on disc while a screen is open, without stopping the frame.
//
// How a menu screen uses it:
//   - its enter registers a target per picture it shows: RegisterTarget(slot 0 to 5, package path,
//     16-byte aligned buffer, the buffer's size). The path text is kept and handed to the reader,
//     so it must outlive the registration (a literal or a static buffer). The size bounds every entry the slot may load:
//     an entry larger than the buffer fails the slot (state 7) with a warning, nothing is copied.
//     (The map screen's buffers are 131,868 bytes.)
//   - it chooses an entry with SetImage(slot, 1-based entry) whenever the picture should change;
//   - its draw calls DrawSlot(slot, rect, colour) every frame: the picture once it is whole, a
//     spinner fading in while it is missing;
//   - its exit unregisters its slots (Stop unregisters all of them anyway).
// One slot is served at a time, the lowest-numbered waiting one first; each frame copies at most
// one piece of 0x6000 bytes. The screen manager starts the streamer when menu mode begins, stops it
// when it ends, and leaves menu mode only once IsStopped (no read left running in the launcher).
//
// The reads themselves are done by the launcher's streaming reader (docs/stream-reader.md) through
// the request block below, always under the launcher's streamer mutex. The reader takes a request
// at a vertical blank and the streamer reads "status 0" as "done", so Update runs once a frame
// (the screen manager's update); a second Update in the same frame would take a piece not yet read.
#pragma once
#include <cstdint>

#include "HUD/hud2d.h"
#include "HUD/pakk.h"

// The request block shared with the launcher (its block + 369644); the game's 32-bit addresses.
struct StreamRequestBlock {
  int32_t state;    // 0 normal, -1 the last read failed (launcher sets, game clears)
  int32_t status;   // 0 no read running, 1 reading (launcher), 2 cancel asked (game)
  uint32_t buffer;  // destination of the read
  uint32_t path;    // zero-terminated file path
  uint32_t offset;  // file offset of the first byte
  uint32_t count;   // bytes to read, at most STREAM_PIECE_BYTES
};
static_assert(sizeof(StreamRequestBlock) == 24);

enum : int32_t {
  STREAM_STATE_ERROR = -1,
  STREAM_STATUS_IDLE = 0,
  STREAM_STATUS_READING = 1,
  STREAM_STATUS_CANCEL = 2,
};
constexpr uint32_t STREAM_PIECE_BYTES = 0x6000;
constexpr int32_t BACKG_TEXTSTREAMER_SLOTS = 6;
constexpr int32_t BACKG_TEXTSTREAMER_OWNER = 1;
constexpr int32_t BACKG_TEXTSTREAMER_SPINNER_SPRITE = 48;
constexpr uint32_t BACKG_TEXTSTREAMER_HEADER_BYTES = 2048;  // a package's header and table, read at registration

// Slot states (GetSlotState).
enum : int32_t {
  STREAM_SLOT_EMPTY = 0,
  STREAM_SLOT_REGISTERED = 1,
  STREAM_SLOT_WANTED = 3,        // a picture asked for, none shown yet
  STREAM_SLOT_WANTED_AGAIN = 4,  // a picture asked for, another one was shown
  STREAM_SLOT_SHOWN = 5,
  STREAM_SLOT_LOADING = 6,
  STREAM_SLOT_FAILED = 7,        // stays so until registered again
  STREAM_SLOT_NONE = 8,          // the answer for a slot number above 5
};

// Lifecycle (level boot and the screen manager).
int BACKG_TEXTSTREAMER_SetRequestBlock(void* block);  // 0 for null; also forgets the last level's textures
StreamRequestBlock* BACKG_TEXTSTREAMER_GetRequestBlock();
int BACKG_TEXTSTREAMER_Start();
int BACKG_TEXTSTREAMER_Stop();
void BACKG_TEXTSTREAMER_Update();
bool BACKG_TEXTSTREAMER_IsStopped();

// Slots (menu screens).
int BACKG_TEXTSTREAMER_RegisterTarget(int32_t slot, const char* packagePath, void* buffer, uint32_t bufferBytes);
int BACKG_TEXTSTREAMER_Unregister(int32_t slot);
void BACKG_TEXTSTREAMER_UnregisterAll();
int BACKG_TEXTSTREAMER_SetImage(int32_t slot, int32_t entry);
int BACKG_TEXTSTREAMER_DrawSlot(int32_t slot, const HudRect* rect, uint32_t colour);
int32_t BACKG_TEXTSTREAMER_GetSlotState(int32_t slot);
bool BACKG_TEXTSTREAMER_IsSlotRegistered(int32_t slot);
bool BACKG_TEXTSTREAMER_IsSlotFailed(int32_t slot);
int32_t BACKG_TEXTSTREAMER_GetTexture(int32_t slot);  // the slot's reserved texture (-1 none)

// The request block, by owner (the streamer is owner 1).
int BACKG_TEXTSTREAMER_ClaimBlock(int32_t owner);
int BACKG_TEXTSTREAMER_ReleaseBlock(int32_t owner);
int BACKG_TEXTSTREAMER_SubmitRead(int32_t owner, const char* path, void* buffer, uint32_t count, uint32_t offset);
int BACKG_TEXTSTREAMER_CancelRead(int32_t owner);
bool BACKG_TEXTSTREAMER_IsReadIdle();
bool BACKG_TEXTSTREAMER_HasReadError();
int BACKG_TEXTSTREAMER_ClearReadError(int32_t owner);
int BACKG_TEXTSTREAMER_ReserveTextures();
