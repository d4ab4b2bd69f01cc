// The host's stand-in for the console's disc drive. The disc is a host folder, always there:
// the drive reports "present, initialised, ready" unless a test injects an event.
#pragma once
#include <cstdint>

constexpr int32_t UMD_STAT_NOT_PRESENT = 0x01;
constexpr int32_t UMD_STAT_PRESENT = 0x02;
constexpr int32_t UMD_STAT_CHANGED = 0x04;
constexpr int32_t UMD_STAT_INITING = 0x08;
constexpr int32_t UMD_STAT_INITED = 0x10;
constexpr int32_t UMD_STAT_READY = 0x20;
constexpr int32_t UMD_STAT_USABLE = UMD_STAT_PRESENT | UMD_STAT_INITED | UMD_STAT_READY;

constexpr int32_t UMD_ERROR_TIMEOUT = int32_t(0x800201A8u);  // the kernel's wait timeout
constexpr int32_t UMD_ERROR_ILLEGAL_DRIVE = int32_t(0x80010016u);  // a mode or drive other than 1, "disc0:"

extern "C" {
// mode 1; drive "disc0:". Counted.
int32_t sceUmdActivate(int32_t mode, const char* drive);
int32_t sceUmdDeactivate(int32_t mode, const char* drive);
// Non-zero when a disc is in the drive.
int32_t sceUmdCheckMedium(void);
// The drive state bits (UMD_STAT_*).
int32_t sceUmdGetDriveStat(void);
// Wait until any of the given bits is in the drive state (timeout in microseconds; 0: none).
int32_t sceUmdWaitDriveStat(int32_t stat);
int32_t sceUmdWaitDriveStatWithTimer(int32_t stat, uint32_t timeout);
int32_t sceUmdWaitDriveStatCB(int32_t stat, uint32_t timeout);
}

namespace plat {

// The next `reads` reads of the drive state report `state` (for example UMD_STAT_NOT_PRESENT,
// or UMD_STAT_PRESENT | UMD_STAT_INITING); after them the drive is usable again.
void UmdInjectEvent(int32_t state, int reads);
// Clears any injected event and the counters.
void UmdReset();
int UmdActivateCount();
int UmdDriveStatReads();

}  // namespace plat
