// Pad input: the console's pad sampled once per frame and handed to whichever input consumer owns
// it. Each consumer has a bit; a consumer whose bit is not enabled reads a neutral pad (no buttons,
// centred stick, current time stamp) and an empty latch, so a menu or a cut-scene can take the pad
// away from the hero without either side knowing. Bit 0 always counts as enabled.
//
// Consumer bits in use: 2 the hero, 0x10 a turret mode, 0x80 and 0x200 the HUD and menu screens,
// 0x1000, 0x2000, 0x4000 special hero modes.
#pragma once
#include <cstdint>

enum {
  PAD_UP = 0x10,
  PAD_RIGHT = 0x20,
  PAD_DOWN = 0x40,
  PAD_LEFT = 0x80,
};

// The platform's pad sample followed by the stick as floats in [-1, 1].
struct PadState {
  uint32_t timeStamp;
  uint32_t buttons;
  uint8_t stickX;  // 0 left/up, 128 centre, 255 right/down
  uint8_t stickY;
  uint8_t reserved[6];
  float axisX;
  float axisY;
};
static_assert(sizeof(PadState) == 24, "pad state record");

// The platform's latch: buttons that went down since the last read, went up, are down, are up.
struct PadLatch {
  uint32_t make;
  uint32_t breaks;
  uint32_t press;
  uint32_t release;
};
static_assert(sizeof(PadLatch) == 16, "latch record");

// Analog sampling; 0 when the platform refuses it. Called once at level boot.
int CONTROLLER_Init();
// Drains the platform's buffered samples and resets the module; refused (0) when the consumer's bit
// is not enabled, unless both the consumer and the enabled mask are 0.
int CONTROLLER_FlushData(uint32_t consumer);
// The frame's sampling, before anything reads the pad.
void CONTROLLER_Update();

void CONTROLLER_SetEnabledMask(uint32_t mask);  // limited by a running limit
uint32_t CONTROLLER_GetEnabledMask();
// Only the bits of mask may be enabled during the next `frames` updates; the limit lapses on the
// update after those. The enabled mask is narrowed at once and keeps its value when the limit lapses.
void CONTROLLER_LimitEnabledMask(uint32_t mask, uint32_t frames);
int CONTROLLER_IsInputEnabled(uint32_t consumer);

PadState* CONTROLLER_GetPad(uint32_t consumer);
PadState* CONTROLLER_GetPadState(uint32_t consumer);
PadLatch* CONTROLLER_GetLatch(uint32_t consumer);
uint32_t CONTROLLER_GetLatchEdges(uint32_t consumer);        // newly pressed buttons
uint32_t CONTROLLER_GetPressed(uint32_t consumer);           // newly pressed, stick directions included
uint32_t CONTROLLER_GetButtonsWithStick(uint32_t consumer);  // held, stick directions included
// Replaces the newly pressed buttons (swallow or inject a press); whether the consumer is enabled.
int CONTROLLER_SetPressed(uint32_t consumer, uint32_t bits);

// Left/right helpers that honour mirror mode (feature toggle 4).
float CONTROLLER_GetStickXSigned(const PadState* pad);
uint8_t CONTROLLER_GetStickXByte(const PadState* pad);
int CONTROLLER_IsLeft(uint32_t buttons);
int CONTROLLER_IsRight(uint32_t buttons);

// A stick byte as an axis in [-1, 1] with a dead zone; the direction bits of two axes.
float CONTROLLER_StickAxis(uint8_t v);
uint32_t CONTROLLER_StickDirections(float x, float y);
