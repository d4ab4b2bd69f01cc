/*
 * Fills and clears slots in the launcher's two callback tables, forwards calls to the launcher's
 * hooks, translates the language setting and defines hooks that do nothing. A table change goes
 * through SetSlot or ClearSlot, which check the slot, look the table up with GetTable and write
 * under that table's mutex. The forwarding functions fetch the block themselves and take no lock.
 * No block pointer is kept between calls, so without a block a table change reports false and a
 * forwarded call gives false or 0.
 */
#include "CORE/system_callbacks.h"

#include "ENGINE/video.h"
#include "SHARED/maths.h"
#include "HUD/hud.h"
#include "SHARED/signature.h"
#include "platform/kernel/kernel.h"
#include "platform/utility/utility.h"

uint32_t SYS_HookshotSignature = SIG_CalcCaseInsensitiveSignature("Hookshot");

namespace {

// One of the two tables: its slots, their values and the launcher's mutex that guards them. The
// launcher reads the tables from its own threads, so every change is made under that mutex.
struct HostTable {
  LAUNCH_HostCallback* functions;
  uint32_t* values;
  int32_t mutex;
};

// The block is read anew on every call: the launcher may move it at any frame.
bool GetTable(int which, HostTable* out) {
  LauncherBlock* block = LAUNCH_GetBlock();
  // On false, *out stays unset, so callers must test the result before they touch the table.
  if (!block) return false;
  // Only 1 selects the first table; any other number means the second.
  if (which == 1)
    *out = {block->callbacks1, block->callbackValues1, int32_t(block->callbackMutex1)};
  else
    *out = {block->callbacks2, block->callbackValues2, int32_t(block->callbackMutex2)};
  return true;
}

bool SetSlot(int which, uint32_t slot, LAUNCH_HostCallback fn) {
  HostTable table;
  // The slot is tested first, so a bad one returns before the block is read or a mutex taken. As
  // the type is unsigned, a caller's -1 arrives as 0xFFFFFFFF and is refused too.
  if (slot >= SYS_HOST_CALLBACK_SLOTS || !GetTable(which, &table)) return false;
  sceKernelLockMutex(table.mutex, 1, nullptr);
  // The value word of the slot keeps what it held; only ClearSlot resets it.
  table.functions[slot] = fn;
  sceKernelUnlockMutex(table.mutex, 1);
  return true;
}

bool ClearSlot(int which, uint32_t slot) {
  HostTable table;
  if (slot >= SYS_HOST_CALLBACK_SLOTS || !GetTable(which, &table)) return false;
  sceKernelLockMutex(table.mutex, 1, nullptr);
  // Function and value go under one lock, so no other holder of the mutex sees a cleared function
  // beside its old value.
  table.functions[slot] = nullptr;
  table.values[slot] = 0;
  sceKernelUnlockMutex(table.mutex, 1);
  return true;
}

}  // namespace

bool SYS_SetHostCallback(uint32_t slot, LAUNCH_HostCallback fn) { return SetSlot(1, slot, fn); }
bool SYS_SetHostCallback2(uint32_t slot, LAUNCH_HostCallback fn) { return SetSlot(2, slot, fn); }
bool SYS_ClearHostCallback(uint32_t slot) { return ClearSlot(1, slot); }
bool SYS_ClearHostCallback2(uint32_t slot) { return ClearSlot(2, slot); }

// Each call locks and unlocks by itself, so the three entries appear one after another, not as one
// step. The results are dropped: without a block nothing is installed and nothing is reported.
void LAUNCH_InstallCallbacks() {
  SYS_SetHostCallback(0, VID_VolMemCallback);
  SYS_SetHostCallback(1, HUD_HostCallbackNop);
  SYS_SetHostCallback2(1, HUD_HostCallbackNop2);
}

// Must name the same slots as LAUNCH_InstallCallbacks; an entry added there and not here would
// stay in the table after the shut-down.
void LAUNCH_RemoveCallbacks() {
  SYS_ClearHostCallback(1);
  SYS_ClearHostCallback(0);
  SYS_ClearHostCallback2(1);
}

bool SYS_HostSignal(uint8_t kind, int32_t value) {
  LauncherBlock* block = LAUNCH_GetBlock();
  if (!block || !block->signalHook) return false;
  // The hook's own result is dropped; true means only that it was called.
  block->signalHook(kind, value);
  return true;
}

bool SYS_HostSaveHook() {
  LauncherBlock* block = LAUNCH_GetBlock();
  if (!block || !block->saveHook) return false;
  block->saveHook();
  return true;
}

// A 0 may come from the hook itself or mean that there is none. In the second case *out is not
// written, so it keeps the caller's value.
int32_t SYS_HostAlloc(void** out, uint32_t size, const char* sourcePath, int32_t line) {
  LauncherBlock* block = LAUNCH_GetBlock();
  if (!block || !block->allocHook) return 0;
  return block->allocHook(out, size, sourcePath, line);
}

int32_t SYS_HostAllocAligned(void** out, uint32_t alignment, uint32_t size, const char* sourcePath, int32_t line) {
  LauncherBlock* block = LAUNCH_GetBlock();
  if (!block || !block->allocAlignedHook) return 0;
  return block->allocAlignedHook(out, alignment, size, sourcePath, line);
}

int32_t SYS_MapLanguage(int32_t setting) {
  static constexpr int32_t kSystemLanguage[7] = {1, 3, 2, 5, 4, 7, 6};
  // Settings 0 to 6 are answered from the table without a system call: 3 gives 5, and 5 gives 7.
  // The lower bound keeps a negative setting from indexing before the table.
  if (setting >= 0 && setting <= 6) return kSystemLanguage[setting];
  int32_t language = 0;
  if (sceUtilityGetSystemParamInt(UTILITY_PARAM_LANGUAGE, &language) != 0) return 1;
  return language;
}

// From here on the hooks ignore their arguments and dereference no pointer, so each answer is the
// same whatever is passed.
void NULLHOOK_CogsyChallengeSelect(int32_t, int32_t, void*) {}
int32_t NULLHOOK_CogsyChallengeImage(int32_t, int32_t) { return 0; }
int32_t NULLHOOK_CogsyChallengeIsDone(int32_t, int32_t) { return 0; }
int32_t NULLHOOK_HudCount(int32_t) { return 0; }
int32_t NULLHOOK_CogsyChallengeCurrent() { return 0; }
int32_t NULLHOOK_CogsyChallengeFirstEntry(int32_t) { return 0; }
int32_t NULLHOOK_CogsyChallengeValue(int32_t) { return 0; }
void NULLHOOK_CogsyChallengeStart(int32_t, int32_t) {}
int32_t NULLHOOK_CogsyChallengeKind(int32_t) { return 0; }
void NULLHOOK_CogsyChallengeScreenSet(void*, int32_t) {}
int32_t NULLHOOK_CogsyChallengeScreenQuery(void*, int32_t, int32_t) { return 0; }
int32_t NULLHOOK_CogsyChallengeScreenReady(void*) { return 0; }
int32_t NULLHOOK_HudQuery() { return 0; }
void NULLHOOK_Screen17ActionA() {}
void NULLHOOK_Screen17ActionB() {}
void NULLHOOK_Screen22ActionA(int32_t) {}
void NULLHOOK_Screen22ActionB(int32_t) {}
void NULLHOOK_Screen24ActionA() {}
void NULLHOOK_Screen24ActionB() {}
void NULLHOOK_PlayerTouchTypeA(Moby*) {}
void NULLHOOK_PlayerTouchTypeB(Moby*) {}
void NULLHOOK_PlayerStateEnterRide(Moby*) {}
void NULLHOOK_PlayerBounceSprout(Moby*) {}
void NULLHOOK_PlayerAttachmentUpdate(Moby*) {}
float NULLHOOK_HookshotAnchorRange(Moby*) { return 0.0f; }
void NULLHOOK_HookshotAnchorUse(Moby*) {}
void NULLHOOK_RideSubMode4(uint32_t) {}
void NULLHOOK_RideStart(uint32_t) {}
void NULLHOOK_RideSignal(uint32_t) {}
void NULLHOOK_RideMobyHook(Moby*) {}
void NULLHOOK_RideUpdateA(Moby*) {}
void NULLHOOK_RideUpdateB(Moby*) {}
void NULLHOOK_RideUpdateC(Moby*, int32_t) {}
int32_t NULLHOOK_RideQuery(uint32_t, float) { return 0; }
int32_t NULLHOOK_NavAltControllerQuery(Moby*, uint32_t) { return 0; }
void NULLHOOK_ShieldReflectSpawnB(const MATRIX4*, int32_t) {}
int32_t NULLHOOK_ShieldReflectSpawnC(Moby*, Moby*, const VEC3*) { return 0; }
void NULLHOOK_ShieldReflectSetupA(Moby*, Moby*, uint32_t, float) {}
void NULLHOOK_ShieldReflectSetupD(Moby*, Moby*, uint32_t, float) {}
int32_t NULLHOOK_VozudirozizuCanWater(Moby*) { return 0; }
int32_t NULLHOOK_VozudirozizuIsHit(Moby*) { return 0; }
// Always null, so a caller has to test the result before using it as a target.
Moby* NULLHOOK_VozudirozizuTarget(Moby*) { return nullptr; }
void NULLHOOK_VozudirozizuWater(Moby*, Moby*) {}
void NULLHOOK_VozudirozizuOnHit(Moby*) {}
