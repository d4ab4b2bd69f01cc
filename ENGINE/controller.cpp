/*
 * Once per frame CONTROLLER_Update copies the platform's sample and latch into shared live
 * records, turns them round when the flip toggle asks for it, and derives the stick axes and
 * direction bits. The getters copy nothing: they test the consumer's bit against the enabled mask
 * and hand out either the live records or a neutral pair. A write through a returned pointer, or a
 * replaced press, is therefore seen by the other readers of that record. Init comes first, then
 * one Update before the frame's reads.
 */
#include "ENGINE/controller.h"

#include <cstddef>

#include "SHARED/error.h"
#include "CORE/cheat.h"
#include "platform/ctrl/ctrl.h"

// Update lets the platform write straight over the front of padLive, so a larger sample would run
// into axisX.
static_assert(sizeof(CtrlData) == offsetof(PadState, axisX), "pad state starts with the platform's sample");
static_assert(sizeof(CtrlLatch) == sizeof(PadLatch), "latch record is the platform's");

namespace {

constexpr uint32_t kAll = 0xFFFFFFFFu;
constexpr uint32_t kDirections = PAD_UP | PAD_RIGHT | PAD_DOWN | PAD_LEFT;
constexpr int kMirrorToggle = 4;
constexpr int kFlipToggle = 6;

PadState padLive;
PadState padNeutral = {0, 0, 128, 128, {}, 0.0f, 0.0f};
PadLatch latchLive;
// With nothing held, the release word has all bits set, as a latch of an untouched pad would.
PadLatch latchEmpty = {0, 0, 0, kAll};

uint32_t enabledMask;
uint32_t allowedMask = kAll;
uint32_t limitFrames;
uint32_t stickDirections;
uint32_t newStickDirections;
// Both ramps are 87 steps long: 95 - 8 on the low side and 246 - 159 on the high side.
const float stickScale = 0.011494253f;  // 1/87: one step outside the dead zone

// Up/down and left/right exchanged.
uint32_t FlipDirections(uint32_t bits) {
  // The result is built from the original bits, so opposite directions held together both survive
  // the exchange.
  uint32_t out = bits & ~kDirections;
  if (bits & PAD_UP) out |= PAD_DOWN;
  if (bits & PAD_DOWN) out |= PAD_UP;
  if (bits & PAD_LEFT) out |= PAD_RIGHT;
  if (bits & PAD_RIGHT) out |= PAD_LEFT;
  return out;
}

}  // namespace

float CONTROLLER_StickAxis(uint8_t v) {
  if (v < 8) return -1.0f;
  if (v > 246) return 1.0f;
  // The dead zone must give exactly 0, because CONTROLLER_StickDirections takes any other value as
  // a push. Byte 94 already gives -1/87 and counts as left or up.
  if (v >= 95 && v <= 159) return 0.0f;
  return v < 95 ? float(int(v) - 95) * stickScale : float(int(v) - 159) * stickScale;
}

uint32_t CONTROLLER_StickDirections(float x, float y) {
  uint32_t bits = 0;
  if (x < 0.0f) bits |= PAD_LEFT;
  if (x > 0.0f) bits |= PAD_RIGHT;
  if (y < 0.0f) bits |= PAD_UP;
  if (y > 0.0f) bits |= PAD_DOWN;
  return bits;
}

int CONTROLLER_Init() {
  if (sceCtrlSetSamplingMode(CTRL_MODE_ANALOG) < 0 || sceCtrlSetSamplingCycle(0) < 0) return 0;
  // The mask is cleared first because consumer 0 passes the flush's check only while it is 0.
  enabledMask = 0;
  CONTROLLER_FlushData(0);
  return 1;
}

int CONTROLLER_FlushData(uint32_t consumer) {
  if (!CONTROLLER_IsInputEnabled(consumer) && !(consumer == 0 && enabledMask == 0)) return 0;
  static CtrlData scratch[CTRL_BUFFER_SAMPLES];
  // A failed read is only reported; the reset below still runs and the result is still 1.
  if (sceCtrlReadBufferPositive(scratch, CTRL_BUFFER_SAMPLES) < 0) {
    ERR_SetContext(ERR_WARNING, "CONTROLLER_FlushData", "ENGINE/controller", __LINE__, "");
    ERR_Report("CONTROLLER_Init() was called and sceCtrlReadBufferPositive to clear the controller buffer failed.");
  }
  CtrlLatch oldEdges;
  sceCtrlReadLatch(&oldEdges);
  // Both neutral records are rebuilt because callers get them by non-const pointer and may have
  // written to them. stickDirections is kept, so a stick held across the flush does not count as
  // newly pushed.
  padNeutral = PadState{0, 0, 128, 128, {}, 0.0f, 0.0f};
  latchEmpty = PadLatch{0, 0, 0, kAll};
  allowedMask = kAll;
  limitFrames = 0;
  latchLive = PadLatch{};
  newStickDirections = 0;
  return 1;
}

void CONTROLLER_Update() {
  // The pad state record starts with the platform's sample, the latch record is the platform's.
  sceCtrlPeekBufferPositive(reinterpret_cast<CtrlData*>(&padLive), 1);
  // Reading the latch starts a new edge interval, so a second Update in the same frame would lose
  // the first one's presses.
  sceCtrlReadLatch(reinterpret_cast<CtrlLatch*>(&latchLive));
  // The whole mask is compared: 0x200 alone stays unturned, while 0x202 is turned.
  if (CHEAT_IsOn(kFlipToggle) && enabledMask != 0x4000 && enabledMask != 0x200) {
    padLive.stickX = uint8_t(255 - padLive.stickX);
    padLive.stickY = uint8_t(255 - padLive.stickY);
    padLive.buttons = FlipDirections(padLive.buttons);
    latchLive.make = FlipDirections(latchLive.make);
    latchLive.breaks = FlipDirections(latchLive.breaks);
    latchLive.press = FlipDirections(latchLive.press);
    latchLive.release = FlipDirections(latchLive.release);
  }
  // The axes come after the flip so that they and the direction bits follow the turned bytes; a
  // centred 128 becomes 127, still in the dead zone.
  padLive.axisX = CONTROLLER_StickAxis(padLive.stickX);
  padLive.axisY = CONTROLLER_StickAxis(padLive.stickY);
  uint32_t directions = CONTROLLER_StickDirections(padLive.axisX, padLive.axisY);
  newStickDirections = directions & ~stickDirections;
  stickDirections = directions;
  padNeutral.timeStamp = padLive.timeStamp;
  if (limitFrames > 0)
    --limitFrames;
  else
    allowedMask = kAll;
}

// Bits refused by a running limit are not remembered; the caller has to ask again once it has
// lapsed.
void CONTROLLER_SetEnabledMask(uint32_t mask) { enabledMask = mask & allowedMask; }
uint32_t CONTROLLER_GetEnabledMask() { return enabledMask; }

void CONTROLLER_LimitEnabledMask(uint32_t mask, uint32_t frames) {
  allowedMask = mask;
  limitFrames = frames;
  enabledMask &= mask;
}

// One enabled bit among several is enough, and consumer 0 has none, so it always reads as
// disabled.
int CONTROLLER_IsInputEnabled(uint32_t consumer) { return (consumer & (enabledMask | 1)) != 0; }

PadState* CONTROLLER_GetPad(uint32_t consumer) { return CONTROLLER_IsInputEnabled(consumer) ? &padLive : &padNeutral; }
PadState* CONTROLLER_GetPadState(uint32_t consumer) { return CONTROLLER_GetPad(consumer); }
PadLatch* CONTROLLER_GetLatch(uint32_t consumer) { return CONTROLLER_IsInputEnabled(consumer) ? &latchLive : &latchEmpty; }

uint32_t CONTROLLER_GetLatchEdges(uint32_t consumer) { return CONTROLLER_IsInputEnabled(consumer) ? latchLive.make : 0; }

uint32_t CONTROLLER_GetPressed(uint32_t consumer) {
  return CONTROLLER_IsInputEnabled(consumer) ? latchLive.make | newStickDirections : 0;
}

uint32_t CONTROLLER_GetButtonsWithStick(uint32_t consumer) {
  return CONTROLLER_IsInputEnabled(consumer) ? padLive.buttons | stickDirections : 0;
}

int CONTROLLER_SetPressed(uint32_t consumer, uint32_t bits) {
  if (!CONTROLLER_IsInputEnabled(consumer)) return 0;
  // Only the button edges are replaced: CONTROLLER_GetPressed still adds new stick directions,
  // even after bits of 0.
  latchLive.make = bits;
  return 1;
}

float CONTROLLER_GetStickXSigned(const PadState* pad) { return CHEAT_IsOn(kMirrorToggle) ? -pad->axisX : pad->axisX; }

uint8_t CONTROLLER_GetStickXByte(const PadState* pad) {
  return CHEAT_IsOn(kMirrorToggle) ? uint8_t(255 - pad->stickX) : pad->stickX;
}

int CONTROLLER_IsLeft(uint32_t buttons) {
  return (buttons & (CHEAT_IsOn(kMirrorToggle) ? PAD_RIGHT : PAD_LEFT)) != 0;
}

int CONTROLLER_IsRight(uint32_t buttons) {
  return (buttons & (CHEAT_IsOn(kMirrorToggle) ? PAD_LEFT : PAD_RIGHT)) != 0;
}
