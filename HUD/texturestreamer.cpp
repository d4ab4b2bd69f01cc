/*
 * Loads package pictures piece by piece into buffers that menu screens register, and draws them
 * with a spinner while they are missing. A screen's wish is only noted in its slot;
 * BACKG_TEXTSTREAMER_Update does the work, moving one slot at a time from wanted through loading
 * to shown. Each piece is read into a shared staging buffer through the request block and copied
 * on from there. The streamer's state is in s, while the block's fields are also changed by the
 * launcher and are touched only under BlockLock. A request block must be set before Start, and
 * after Stop updates must continue until the streamer reports stopped.
 */
#include "HUD/texturestreamer.h"

#include <cstdio>
#include <cstring>

#include "CORE/game_main.h"
#include "CORE/launch.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/texture.h"
#include "HUD/saverequest.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kSrc = "HUD/texturestreamer";
constexpr float kFadeSeconds = 0.2f;
constexpr float kSpinSpeed = 8.0f;
// 1 / (0.2 * 60) is 1/12, so a full fade takes 12 draws.
constexpr float kFadeStep = 1.0f / (kFadeSeconds * 60.0f);
enum RunState : int32_t { kStopped = 0, kRunning = 1, kStopping = 2 };

// requested is the 1-based entry still waiting, 0 for none; current is the entry being loaded or
// last loaded. The buffer belongs to the caller, while header is the memory the reader gets for
// the package's table.
struct StreamSlot {
  PakkReader reader;
  alignas(16) uint8_t header[BACKG_TEXTSTREAMER_HEADER_BYTES];
  uint8_t* buffer;
  uint32_t bufferBytes;
  int32_t requested;
  int32_t current;
  int32_t state;
  float fade;
};

struct Streamer {
  StreamRequestBlock* block = nullptr;
  // 0 means the request block is free; otherwise the number of whoever may submit, cancel and
  // clear errors.
  int32_t owner = 0;
  bool started = false;
  int32_t run = kStopped;
  int32_t current = -1;
  // The running load: bytes still to come, where the next piece goes and where it is read from,
  // and the whole entry's size.
  uint32_t bytesLeft = 0;
  uint8_t* next = nullptr;
  uint32_t nextOffset = 0;
  uint32_t entryBytes = 0;
  int32_t textures[BACKG_TEXTSTREAMER_SLOTS] = {-1, -1, -1, -1, -1, -1};
  bool reserveTried = false, reserved = false;
  StreamSlot slots[BACKG_TEXTSTREAMER_SLOTS] = {};
};
Streamer s;
// The launcher writes each piece here; only the entry's own bytes go on to the target.
alignas(16) uint8_t s_staging[STREAM_PIECE_BYTES];

void Warn(const char* function, const char* text) {
  ERR_SetContext(ERR_WARNING, function, kSrc, __LINE__, "");
  ERR_Report("%s", text);
}

// The request block holds 32-bit addresses, so higher bits are dropped.
uint32_t Address(const void* p) { return uint32_t(uintptr_t(p)); }

// The request block under the launcher's streamer mutex, for a scope.
class BlockLock {
 public:
  BlockLock() {
    if (!s.block) return;
    uint32_t mutex = 0;
    // The mutex handle is found by its distance from the streamer area inside the launcher's
    // block. A request block must therefore lie within such a block, not stand alone.
    std::memcpy(&mutex, reinterpret_cast<const uint8_t*>(s.block) + (LAUNCH_OFS_STREAMER_MUTEX - LAUNCH_OFS_STREAMER),
                sizeof mutex);
    MUTEX_Lock(&guard_, mutex);
  }
  ~BlockLock() { MUTEX_Unlock(&guard_, 2); }
  // A copy would unlock the same guard a second time.
  BlockLock(const BlockLock&) = delete;
  BlockLock& operator=(const BlockLock&) = delete;
  // Volatile because the launcher changes these fields outside this code. The pointer is null
  // without a block, so users test s.block before locking.
  volatile StreamRequestBlock* operator->() const { return s.block; }

 private:
  MUTEX_Guard guard_{0, 0};
};

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < BACKG_TEXTSTREAMER_SLOTS; }

void ClearProgress() {
  s.bytesLeft = s.entryBytes = s.nextOffset = 0;
  s.next = nullptr;
}

// Empties the slot; a slot being served stops being the current one, so the others go on.
void ClearSlot(int32_t slot) {
  StreamSlot& sl = s.slots[slot];
  std::memset(&sl.reader, 0, sizeof sl.reader);
  sl.buffer = nullptr;
  sl.bufferBytes = 0;
  sl.requested = sl.current = 0;
  sl.state = STREAM_SLOT_EMPTY;
  sl.fade = 0.0f;
  if (s.current == slot) {
    s.current = -1;
    ClearProgress();
  }
}

// Gives up the turn, so other slots can be served. The failed slot keeps its buffer, but SetImage
// and StateUpdating pass it over until it is registered again.
void Fail(int32_t slot) {
  s.slots[slot].state = STREAM_SLOT_FAILED;
  s.current = -1;
  ClearProgress();
}

void StartLoad(int32_t slot) {
  StreamSlot& sl = s.slots[slot];
  const uint32_t size = PAKK_GetEntrySize(&sl.reader, sl.requested);
  if (!PAKK_GetFileEntry(&sl.reader, sl.requested)) {
    // An entry the package leaves out (reported when it was registered) has nothing to read.
    sl.requested = 0;
    Fail(slot);
    return;
  }
  if (size > sl.bufferBytes) {
    ERR_SetContext(ERR_WARNING, "BACKG_TEXTSTREAMER_StateUpdating", kSrc, __LINE__, "");
    ERR_Report("WARNING: BACKG_TEXTSTREAMER_StateUpdating - entry %d of %s is %u bytes, its buffer holds %u; "
               "the slot fails\n", int(sl.requested), sl.reader.path ? sl.reader.path : "", size, sl.bufferBytes);
    sl.requested = 0;
    Fail(slot);
    return;
  }
  // These values are simply computed again on the next update if the read can't be submitted yet,
  // since the slot stays in its wanted state.
  s.bytesLeft = s.entryBytes = size;
  s.next = sl.buffer;
  // The entry's address is used as its byte offset in the package file, not as memory to read.
  s.nextOffset = Address(PAKK_GetFileEntry(&sl.reader, sl.requested));
  // A cancelled read may still be filling the shared staging buffer, so a new load waits for it.
  if (!BACKG_TEXTSTREAMER_IsReadIdle()) return;
  if (!BACKG_TEXTSTREAMER_SubmitRead(BACKG_TEXTSTREAMER_OWNER, sl.reader.path, s_staging, STREAM_PIECE_BYTES,
                                     s.nextOffset))
    return;  // tried again next frame
  sl.state = STREAM_SLOT_LOADING;
  sl.current = sl.requested;
  // From here on a non-zero requested means the screen has changed its mind during the load.
  sl.requested = 0;
}

void StepLoading(int32_t slot) {
  StreamSlot& sl = s.slots[slot];
  // Checked before idleness, since a failed read can also look finished and its staging bytes
  // would be copied as picture data. The error must be cleared too, or SubmitRead would refuse
  // every slot.
  if (BACKG_TEXTSTREAMER_HasReadError()) {
    ERR_SetContext(ERR_WARNING, "BACKG_TEXTSTREAMER_StateUpdating", kSrc, __LINE__, "");
    ERR_Report("BackgroundTextureStreamer:\n");
    Warn("BACKG_TEXTSTREAMER_StateUpdating",
         "BackgroundStreamer seems in be in an error state, canceling last streaming op, going into error state for "
         "this slot:.\n");
    Fail(slot);
    BACKG_TEXTSTREAMER_CancelRead(BACKG_TEXTSTREAMER_OWNER);
    BACKG_TEXTSTREAMER_ClearReadError(BACKG_TEXTSTREAMER_OWNER);
    return;
  }
  if (sl.requested != 0) {
    // The slot stays the current one, so the next update goes to StartLoad, which begins the new
    // entry once the cancelled read has ended.
    sl.state = sl.current != 0 ? STREAM_SLOT_WANTED_AGAIN : STREAM_SLOT_WANTED;
    BACKG_TEXTSTREAMER_CancelRead(BACKG_TEXTSTREAMER_OWNER);
    return;
  }
  if (!BACKG_TEXTSTREAMER_IsReadIdle()) return;
  // An entry of 60,000 bytes comes as 24,576, 24,576 and 10,848; the last is handled here. An
  // entry of exactly one piece also ends here, so no read of 0 bytes is submitted.
  if (s.bytesLeft <= STREAM_PIECE_BYTES) {
    std::memcpy(s.next, s_staging, s.bytesLeft);
    // Saved first, because ClearProgress sets entryBytes to 0.
    const uint32_t size = s.entryBytes;
    ClearProgress();
    sl.state = STREAM_SLOT_SHOWN;
    char name[160];
    std::snprintf(name, sizeof name, "%s entry %d", sl.reader.path ? sl.reader.path : "", int(sl.current));
    const GIM_ReportNameScope named(name);  // a damaged picture's report names its package entry
    TEX_RegisterData(sl.buffer, size, false, false, true);
    s.current = -1;
    return;
  }
  // The copy has to come before the next submit, which lets the launcher overwrite the staging
  // buffer.
  std::memcpy(s.next, s_staging, STREAM_PIECE_BYTES);
  s.next += STREAM_PIECE_BYTES;
  s.nextOffset += STREAM_PIECE_BYTES;
  s.bytesLeft -= STREAM_PIECE_BYTES;
  const uint32_t count = s.bytesLeft < STREAM_PIECE_BYTES ? s.bytesLeft : STREAM_PIECE_BYTES;
  if (!BACKG_TEXTSTREAMER_SubmitRead(BACKG_TEXTSTREAMER_OWNER, sl.reader.path, s_staging, count, s.nextOffset))
    Fail(slot);
}

// Takes one step per call. After SetImage on a registered slot, the first update marks it wanted,
// the second submits the read and the third can take the first piece at the earliest. A chosen
// slot keeps its turn until its load ends, fails or is cleared.
void StateUpdating() {
  if (s.current < 0) {
    for (int32_t i = 0; i < BACKG_TEXTSTREAMER_SLOTS && s.current < 0; ++i) {
      const StreamSlot& sl = s.slots[i];
      if (sl.requested != 0 && sl.state != STREAM_SLOT_EMPTY && sl.state != STREAM_SLOT_FAILED) s.current = i;
    }
    if (s.current < 0) return;
  }
  const int32_t slot = s.current;
  StreamSlot& sl = s.slots[slot];
  switch (sl.state) {
    case STREAM_SLOT_REGISTERED:
      if (sl.requested != 0) sl.state = STREAM_SLOT_WANTED;
      break;
    case STREAM_SLOT_SHOWN:
      if (sl.requested != 0) sl.state = STREAM_SLOT_WANTED_AGAIN;
      break;
    case STREAM_SLOT_WANTED:
    case STREAM_SLOT_WANTED_AGAIN:
      StartLoad(slot);
      break;
    case STREAM_SLOT_LOADING:
      StepLoading(slot);
      break;
    default:
      break;
  }
}

void StateStopping() {
  // Ownership is held until the reader is idle, so nobody else can submit while the old read runs.
  // The error is cleared before the release because ClearReadError answers only the owner.
  if (!BACKG_TEXTSTREAMER_IsReadIdle()) return;
  // An error the cancelled read left behind would refuse every read of the next menu.
  BACKG_TEXTSTREAMER_ClearReadError(BACKG_TEXTSTREAMER_OWNER);
  BACKG_TEXTSTREAMER_ReleaseBlock(BACKG_TEXTSTREAMER_OWNER);
  s.started = false;
  s.run = kStopped;
}

}  // namespace

// Sends no cancel to the block it leaves, so a running streamer has to be stopped first. Null
// detaches it, and Update then does nothing until a later Start.
int BACKG_TEXTSTREAMER_SetRequestBlock(void* block) {
  // A new level: its texture table starts empty, so the slots are reserved again.
  s.reserveTried = s.reserved = false;
  for (int32_t& t : s.textures) t = -1;
  s.owner = 0;
  s.started = false;
  s.run = kStopped;
  s.current = -1;
  ClearProgress();
  for (int32_t i = 0; i < BACKG_TEXTSTREAMER_SLOTS; ++i) ClearSlot(i);
  s.block = static_cast<StreamRequestBlock*>(block);
  return block ? 1 : 0;
}

StreamRequestBlock* BACKG_TEXTSTREAMER_GetRequestBlock() { return s.block; }

// Takes all the texture slots or none, and tries once per request block. A refusal is remembered
// until SetRequestBlock is called again.
int BACKG_TEXTSTREAMER_ReserveTextures() {
  if (!s.reserveTried) {
    s.reserveTried = true;
    s.reserved = TEX_SlotCount() + BACKG_TEXTSTREAMER_SLOTS <= TEX_MAX_SLOTS;
    for (int32_t i = 0; i < BACKG_TEXTSTREAMER_SLOTS && s.reserved; ++i) s.textures[i] = TEX_ReserveSlot();
  }
  return s.reserved ? 1 : 0;
}

// Empties the slots, so targets must be registered after it. It is refused while another owner
// holds the block.
int BACKG_TEXTSTREAMER_Start() {
  if (!BACKG_TEXTSTREAMER_ReserveTextures()) return 0;
  if (!s.block || (s.owner != 0 && s.owner != BACKG_TEXTSTREAMER_OWNER)) return 0;
  s.owner = BACKG_TEXTSTREAMER_OWNER;
  for (int32_t i = 0; i < BACKG_TEXTSTREAMER_SLOTS; ++i) ClearSlot(i);
  s.current = -1;
  s.started = true;
  s.run = kRunning;
  return 1;
}

int BACKG_TEXTSTREAMER_Stop() {
  if (!s.started) return 0;
  BACKG_TEXTSTREAMER_UnregisterAll();
  s.run = kStopping;
  // Covers a read that no slot counts as loading any more; if it is already cancelled, this
  // changes nothing.
  BACKG_TEXTSTREAMER_CancelRead(BACKG_TEXTSTREAMER_OWNER);
  return 1;
}

void BACKG_TEXTSTREAMER_Update() {
  if (s.run == kRunning) StateUpdating();
  else if (s.run == kStopping) StateStopping();
}

bool BACKG_TEXTSTREAMER_IsStopped() { return s.run == kStopped; }

int BACKG_TEXTSTREAMER_RegisterTarget(int32_t slot, const char* packagePath, void* buffer, uint32_t bufferBytes) {
  // A loading slot is refused because the running read and its progress belong to the old target.
  // Refusals up to the alignment check leave an earlier registration in place; past that, it is
  // lost even if the package can't be opened.
  if (!ValidSlot(slot) || !buffer || s.slots[slot].state == STREAM_SLOT_LOADING) return 0;
  if (uintptr_t(buffer) % 16 != 0) {
    Warn("BACKG_TEXTSTREAMER_RegisterTarget",
         "WARNING: BACKG_TEXTSTREAMER_RegisterTarget - attempted to register a texture buffer unaligned to 16 "
         "bytes- returning false to caller, ignoring registration...\n");
    return 0;
  }
  ClearSlot(slot);
  StreamSlot& sl = s.slots[slot];
  sl.buffer = static_cast<uint8_t*>(buffer);
  sl.bufferBytes = bufferBytes;
  if (s.textures[slot] >= 0) TEX_SetSlotData(s.textures[slot], buffer);
  if (!PAKK_LoadFile(&sl.reader, sl.header, sizeof sl.header, packagePath)) {
    Warn("BACKG_TEXTSTREAMER_RegisterTarget", "WARNING: Couldn't register a texture streamer slot\n");
    sl.buffer = nullptr;
    sl.bufferBytes = 0;
    return 0;
  }
  sl.state = STREAM_SLOT_REGISTERED;
  return 1;
}

int BACKG_TEXTSTREAMER_Unregister(int32_t slot) {
  if (!ValidSlot(slot)) return 0;
  // Must precede ClearSlot, which wipes the state tested here. The read can still finish
  // afterwards, but it writes to the staging buffer and not to the caller's.
  if (s.slots[slot].state == STREAM_SLOT_LOADING) BACKG_TEXTSTREAMER_CancelRead(BACKG_TEXTSTREAMER_OWNER);
  ClearSlot(slot);
  if (s.textures[slot] >= 0) TEX_SetSlotData(s.textures[slot], nullptr);
  return 1;
}

void BACKG_TEXTSTREAMER_UnregisterAll() {
  for (int32_t i = 0; i < BACKG_TEXTSTREAMER_SLOTS; ++i) BACKG_TEXTSTREAMER_Unregister(i);
}

int BACKG_TEXTSTREAMER_SetImage(int32_t slot, int32_t entry) {
  if (!ValidSlot(slot)) return 0;
  StreamSlot& sl = s.slots[slot];
  if (sl.state == STREAM_SLOT_EMPTY || sl.state == STREAM_SLOT_FAILED) return 0;
  // With 5 entries in the package 1 to 5 are accepted, except the one already shown or loading. A
  // second call before the load starts replaces the first wish.
  if (entry == 0 || entry == sl.current || entry > PAKK_GetCount(&sl.reader) || entry < 0) return 0;
  sl.requested = entry;
  sl.fade = 0.0f;
  return 1;
}

// Returns 1 only when the picture itself was drawn. The spinner's fade moves once per call, so its
// speed follows the number of draws; it still shows over a fresh picture while it fades out.
int BACKG_TEXTSTREAMER_DrawSlot(int32_t slot, const HudRect* rect, uint32_t colour) {
  if (!rect || !ValidSlot(slot)) return 0;
  StreamSlot& sl = s.slots[slot];
  int drawn = 0;
  if (sl.state == STREAM_SLOT_SHOWN) {
    sl.fade = sl.fade - kFadeStep < 0.0f ? 0.0f : sl.fade - kFadeStep;
    HUD_DrawTextureInRect(s.textures[slot], *rect, colour);
    drawn = 1;
  } else {
    sl.fade = sl.fade + kFadeStep > 1.0f ? 1.0f : sl.fade + kFadeStep;
  }
  if (sl.fade != 0.0f) {
    // A fade of 0.5 gives alpha 127, placed in the top byte over white.
    const uint32_t c = uint32_t(sl.fade * 255.0f) << 24 | 0xFFFFFFu;
    const float angle = float(GAME_FrameCounter) * kSpinSpeed / 30.0f;
    HUD_DrawSpriteScaled(BACKG_TEXTSTREAMER_SPINNER_SPRITE, (rect->left + rect->right) / 2,
                         (rect->top + rect->bottom) / 2, c, c, c, c, 1.0f, 1.0f, angle);
  }
  return drawn;
}

int32_t BACKG_TEXTSTREAMER_GetSlotState(int32_t slot) {
  if (slot > BACKG_TEXTSTREAMER_SLOTS - 1 || slot < 0) return STREAM_SLOT_NONE;
  return s.slots[slot].state;
}
// A failed slot counts as registered too.
bool BACKG_TEXTSTREAMER_IsSlotRegistered(int32_t slot) {
  return ValidSlot(slot) && s.slots[slot].state != STREAM_SLOT_EMPTY;
}
bool BACKG_TEXTSTREAMER_IsSlotFailed(int32_t slot) {
  return ValidSlot(slot) && s.slots[slot].state == STREAM_SLOT_FAILED;
}
int32_t BACKG_TEXTSTREAMER_GetTexture(int32_t slot) { return ValidSlot(slot) ? s.textures[slot] : -1; }

// A second claim by the same owner is refused as well.
int BACKG_TEXTSTREAMER_ClaimBlock(int32_t owner) {
  if (s.owner != 0) return 0;
  s.owner = owner;
  return 1;
}

int BACKG_TEXTSTREAMER_ReleaseBlock(int32_t owner) {
  if (s.owner != owner) return 0;
  s.owner = 0;
  return 1;
}

// Stores only the addresses, so path and buffer must stay valid until the read ends. Status is
// left at 0 for the launcher to change; until it does, IsReadIdle still answers true.
int BACKG_TEXTSTREAMER_SubmitRead(int32_t owner, const char* path, void* buffer, uint32_t count, uint32_t offset) {
  if (!s.block || s.owner != owner || !path || !buffer || count == 0) return 0;
  BlockLock b;
  if (b->state != 0 || b->status != STREAM_STATUS_IDLE) return 0;
  b->path = Address(path);
  b->buffer = Address(buffer);
  b->count = count;
  b->offset = offset;
  return 1;
}

int BACKG_TEXTSTREAMER_CancelRead(int32_t owner) {
  if (!s.block || s.owner != owner) return 0;
  BlockLock b;
  // A request the launcher hasn't taken yet has status 0 and is not cancelled.
  if (b->status != STREAM_STATUS_READING) return 0;
  b->status = STREAM_STATUS_CANCEL;
  return 1;
}

bool BACKG_TEXTSTREAMER_IsReadIdle() {
  // True without a block, so that stopping can complete. A cancel still pending counts as busy.
  if (!s.block) return true;
  BlockLock b;
  return b->status == STREAM_STATUS_IDLE;
}

bool BACKG_TEXTSTREAMER_HasReadError() {
  if (!s.block) return false;
  BlockLock b;
  return b->state == STREAM_STATE_ERROR;
}

int BACKG_TEXTSTREAMER_ClearReadError(int32_t owner) {
  if (!s.block || s.owner != owner) return 0;
  BlockLock b;
  b->state = 0;
  return 1;
}
