// Calls between the launcher and the game through function pointers in the launcher's block:
// the two callback tables that the game fills for the launcher to call, the four hooks that the
// launcher fills for the game to call, the language mapping, and the empty hooks through which
// game code calls layers that this build does not contain.
#pragma once
#include <cstdint>

#include "CORE/launch.h"
#include "SHARED/maths.h"

struct Moby;

enum : uint32_t { SYS_HOST_CALLBACK_SLOTS = 16 };

// Store a function in a slot of callback table 1 (2), under the launcher's mutex of that table.
// 0 without change for a slot above 15.
bool SYS_SetHostCallback(uint32_t slot, LAUNCH_HostCallback fn);
bool SYS_SetHostCallback2(uint32_t slot, LAUNCH_HostCallback fn);
// Clear a slot's function and its value word; 0 for a slot above 15.
bool SYS_ClearHostCallback(uint32_t slot);
bool SYS_ClearHostCallback2(uint32_t slot);

// The callbacks of this game: installed by the level boot, removed by the shut-down.
void LAUNCH_InstallCallbacks();
void LAUNCH_RemoveCallbacks();

// The launcher's hooks; each gives 0 (and does nothing) when the launcher has not set it.
bool SYS_HostSignal(uint8_t kind, int32_t value);
bool SYS_HostSaveHook();
int32_t SYS_HostAlloc(void** out, uint32_t size, const char* sourcePath, int32_t line);
int32_t SYS_HostAllocAligned(void** out, uint32_t alignment, uint32_t size, const char* sourcePath, int32_t line);

// The system language id for the game's language setting; a setting outside 0..6 asks the
// system (1 when it cannot tell).
int32_t SYS_MapLanguage(int32_t setting);

// Signature of the hookshot anchor type name, against which the hookshot compares moby types.
extern uint32_t SYS_HookshotSignature;

// Empty hooks of layers that this game module does not contain. Callers rely on nothing but
// the result: none, 0 or 0.0.
void NULLHOOK_CogsyChallengeSelect(int32_t challenge, int32_t entry, void* prize);
int32_t NULLHOOK_CogsyChallengeImage(int32_t challenge, int32_t entry);
int32_t NULLHOOK_CogsyChallengeIsDone(int32_t challenge, int32_t entry);
int32_t NULLHOOK_HudCount(int32_t challenge);
int32_t NULLHOOK_CogsyChallengeCurrent();
int32_t NULLHOOK_CogsyChallengeFirstEntry(int32_t challenge);
int32_t NULLHOOK_CogsyChallengeValue(int32_t challenge);
void NULLHOOK_CogsyChallengeStart(int32_t challenge, int32_t entry);
int32_t NULLHOOK_CogsyChallengeKind(int32_t challenge);
void NULLHOOK_CogsyChallengeScreenSet(void* record, int32_t kind);
int32_t NULLHOOK_CogsyChallengeScreenQuery(void* record, int32_t kind, int32_t entry);
int32_t NULLHOOK_CogsyChallengeScreenReady(void* record);
int32_t NULLHOOK_HudQuery();
void NULLHOOK_Screen17ActionA();
void NULLHOOK_Screen17ActionB();
void NULLHOOK_Screen22ActionA(int32_t value);
void NULLHOOK_Screen22ActionB(int32_t value);
void NULLHOOK_Screen24ActionA();
void NULLHOOK_Screen24ActionB();
void NULLHOOK_PlayerTouchTypeA(Moby* moby);
void NULLHOOK_PlayerTouchTypeB(Moby* moby);
void NULLHOOK_PlayerStateEnterRide(Moby* ride);
void NULLHOOK_PlayerBounceSprout(Moby* ride);
void NULLHOOK_PlayerAttachmentUpdate(Moby* attachment);
float NULLHOOK_HookshotAnchorRange(Moby* anchor);
void NULLHOOK_HookshotAnchorUse(Moby* anchor);
void NULLHOOK_RideSubMode4(uint32_t controller);
void NULLHOOK_RideStart(uint32_t controller);
void NULLHOOK_RideSignal(uint32_t controller);
void NULLHOOK_RideMobyHook(Moby* board);
void NULLHOOK_RideUpdateA(Moby* board);
void NULLHOOK_RideUpdateB(Moby* board);
void NULLHOOK_RideUpdateC(Moby* board, int32_t mode);
int32_t NULLHOOK_RideQuery(uint32_t controller, float value);
int32_t NULLHOOK_NavAltControllerQuery(Moby* controller, uint32_t member);
void NULLHOOK_ShieldReflectSpawnB(const MATRIX4* matrix, int32_t value);
int32_t NULLHOOK_ShieldReflectSpawnC(Moby* bubble, Moby* shot, const VEC3* direction);
void NULLHOOK_ShieldReflectSetupA(Moby* spawned, Moby* bubble, uint32_t value, float scale);
void NULLHOOK_ShieldReflectSetupD(Moby* spawned, Moby* bubble, uint32_t value, float scale);
int32_t NULLHOOK_VozudirozizuCanWater(Moby* instance);
int32_t NULLHOOK_VozudirozizuIsHit(Moby* instance);
Moby* NULLHOOK_VozudirozizuTarget(Moby* instance);
void NULLHOOK_VozudirozizuWater(Moby* target, Moby* instance);
void NULLHOOK_VozudirozizuOnHit(Moby* instance);
