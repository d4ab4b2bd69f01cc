/*
 * Fades a full-screen colour in and out by moving an alpha value one step per update. The state
 * functions do the work on whichever fader they are given, and the plain and overlay functions
 * apply them to two separate static faders. A start call sets the envelope, an update each frame
 * advances it, and drawing just reads the result.
 */
#include "HUD/fade.h"

#include "CORE/gamestate_accessors.h"
#include "HUD/hud2d.h"

namespace {
FadeState s_screen, s_overlay;
// The cut to a byte comes before the zero test, so 256 becomes 1 and 300 becomes 44. A zero step
// would never move.
uint8_t Step(int32_t step) { return uint8_t(step) ? uint8_t(step) : 1; }
}  // namespace

void FADE_InitState(FadeState* f) { *f = {128, 32, 32, 0, 0xFFFFFFu, 0, 0}; }

// Alpha is left alone, so a new fade carries on from the current level without a jump.
void FADE_StateStart(FadeState* f, uint32_t colour, int32_t rise, int32_t fall, int32_t hold, int32_t volumeFollow) {
  f->colour = colour;
  f->target = int32_t(colour >> 24);
  f->riseStep = Step(rise);
  f->fallStep = Step(fall);
  f->hold = hold & 0xFF;
  f->volumeFollow = uint32_t(volumeFollow);
}

void FADE_StateStartHeld(FadeState* f, uint32_t colour, int32_t fall, int32_t hold) {
  f->alpha = f->target = int32_t(colour >> 24);
  f->colour = colour & 0xFFFFFFu;
  f->riseStep = 0;
  // Unlike in a normal start, a zero step is kept and holds the colour on.
  f->fallStep = uint8_t(fall);
  f->hold = hold & 0xFF;
}

bool FADE_StateIsDone(const FadeState* f) { return f->alpha == f->target; }

void FADE_UpdateState(FadeState* f) {
  // Hold is tested before it is counted down, so a hold of 3 with step 32 rises three times and
  // peaks at 96.
  f->alpha += f->hold != 0 ? f->riseStep : -int32_t(f->fallStep);
  if (f->hold > 0) --f->hold;
  if (f->alpha > f->target) f->alpha = f->target;
  if (f->alpha < 0) f->alpha = 0;
  if (f->volumeFollow) GS_ApplyVolumesScaled(float(255 - f->alpha) / 255.0f);
}

void FADE_StateDraw(const FadeState* f) {
  if (f->alpha == 0) return;
  HUD_ResetDrawState();
  HUD_Begin2D();
  HUD_FillRect(0, 0, 480, 272, (f->colour & 0xFFFFFFu) | uint32_t(f->alpha) << 24);
}

void FADE_Reset() { FADE_InitState(&s_screen); }
void FADE_Start(uint32_t colour, int32_t rise, int32_t fall, int32_t hold, int32_t volumeFollow) {
  FADE_StateStart(&s_screen, colour, rise, fall, hold, volumeFollow);
}
void FADE_StartHeld(uint32_t colour, int32_t fall, int32_t hold) { FADE_StateStartHeld(&s_screen, colour, fall, hold); }
bool FADE_IsDone() { return FADE_StateIsDone(&s_screen); }
void FADE_Update() { FADE_UpdateState(&s_screen); }
void FADE_Draw() { FADE_StateDraw(&s_screen); }
FadeState* FADE_ScreenFader() { return &s_screen; }

void FADE_OverlayReset() { FADE_InitState(&s_overlay); }
void FADE_OverlayStart(uint32_t colour, int32_t rise, int32_t fall, int32_t hold, int32_t volumeFollow) {
  FADE_StateStart(&s_overlay, colour, rise, fall, hold, volumeFollow);
}
void FADE_OverlayUpdate() { FADE_UpdateState(&s_overlay); }
void FADE_OverlayDraw() { FADE_StateDraw(&s_overlay); }
FadeState* FADE_OverlayFader() { return &s_overlay; }
