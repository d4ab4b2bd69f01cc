// The Blaster's glow sprites, muzzle flash and muzzle light.
#include "EFFECTS/BlasterFx.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "CORE/Player/player.h"
#include "CORE/Player/weapon.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/sprites.h"
#include "ENGINE/camera.h"
#include "ENGINE/draw.h"
#include "ENGINE/light.h"
#include "ENGINE/moby.h"
#include "ENGINE/moby_services.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

// Drives three effects from records the caller owns, each advanced by its own call once a frame.
// The glow is a small state machine that spawns eight sprites, fades them in and then pulses them.
// The flash and the light are countdowns that a shot restarts and that stop at zero. Despite its
// name, WEAPONFX_UpdateFlash runs the glow, while WEAPONFX_Update draws the muzzle flash.
// WEAPONFX_Clear and WEAPONFX_InitLight must have run on the records before the first update.
uint32_t WEAPONFX_FlashKeys[3] = {0x800430E1u, 0x88043061u, 0x90043061u};

namespace {

constexpr int32_t kBlasterWeapon = 2;
constexpr int32_t kFlashTextureSlots[3] = {31, 1, 83};
constexpr uint32_t kFlashFormat = 8;
constexpr float kQuadHalfSize = 1.2f, kStarScale = 0.6f, kCoreScale = 0.6f * 0.7f;
constexpr float kMuzzleAlong0 = 0.2f, kMuzzleAlong1 = -0.9f;
constexpr float kPulseStep = 0.05f, kPulseDepth = 48.0f;
constexpr float kLightStart = 15.0f, kLightFloor = 0.01f;

struct GlowSprite {
  VEC3 offset;       // z takes the spread: +1, -1 or 0 times it
  float spreadSign;
  float size;
  uint32_t colour;
  uint32_t target;   // the alpha it fades in to
};
// Sprites 6 and 7 fade to their own spawn alphas.
constexpr GlowSprite kGlow[WEAPONFX_GLOW_SPRITES] = {
    {{0.325f, -0.72f, 0.06f}, 1.0f, 0.15f, 0x50000080u, 0x50},
    {{0.325f, -0.72f, -0.06f}, 1.0f, 0.15f, 0x50000080u, 0x50},
    {{0.325f, -0.72f, 0.06f}, -1.0f, 0.15f, 0x50000080u, 0x40},
    {{0.325f, -0.72f, -0.06f}, -1.0f, 0.15f, 0x50000080u, 0x80},
    {{0.25f, -0.475f, 0.0f}, 0.0f, 0.3f, 0x40808000u, 0x80},
    {{0.2f, -0.2f, 0.1f}, 0.0f, 0.25f, 0x60808000u, 0x40},
    {{0.2f, -0.2f, -0.1f}, 0.0f, 0.25f, 0x60808000u, 0x60},
    {{0.375f, -0.05f, 0.0f}, 0.0f, 0.175f, 0x40808000u, 0x40},
};

VEC3 Row(const MATRIX4& m, int32_t r) { return VEC3{m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// The alpha is truncated, so 78.67 becomes 78. Callers must keep it from going negative, or the
// unsigned cast wraps.
void SetAlpha(FX_QuadPrimitive* s, float alpha) { s->colour = FX_WithAlpha(s->colour, uint32_t(int32_t(alpha))); }

// Six vertices: the first and last corners doubled so that consecutive quads join as one strip.
void WriteQuad(const VEC3& at, const VEC3 (&c)[4], uint32_t colour, uint32_t key) {
  auto* v = static_cast<DRAW_Vertex8*>(DRAW_ReserveVertices(6, kFlashFormat));
  if (!v) return;
  // Repeating the end corners gives triangles of no area, which draw nothing where one quad meets
  // the next.
  const int32_t corner[6] = {0, 0, 1, 2, 3, 3};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int32_t i = 0; i < 6; ++i) {
    const int32_t k = corner[i];
    v[i] = DRAW_Vertex8{uv[k][0], uv[k][1], colour, at.x + c[k].x, at.y + c[k].y, at.z + c[k].z};
  }
  DRAW_PushItem(v, 6, key, 0, 0, nullptr);
}

}  // namespace

uint32_t WEAPONFX_GlowTargetAlpha(int32_t sprite) {
  return sprite >= 0 && sprite < WEAPONFX_GLOW_SPRITES ? kGlow[sprite].target : 0;
}

// Only forgets the pointers and frees nothing, so live sprites must go through
// WEAPONFX_ReleaseSprites first.
void WEAPONFX_Clear(WeaponGlow* glow) {
  std::fill(std::begin(glow->sprites), std::end(glow->sprites), nullptr);
  glow->phaseTime = 0.0f;
  glow->phase = WEAPONFX_GLOW_SPAWN;
}

// Sets the colour and fade step that WEAPONFX_StartFire relies on but does not set itself.
void WEAPONFX_InitLight(MuzzleFlash* flash) {
  flash->flashTime = 0.0f;
  flash->lightColour = 0xFF7FCCFFu;
  flash->lightFadeStep = 5.0f;
  flash->lightRadius = 0.0f;
}

void WEAPONFX_BindTextures() {
  // Each key loses its old 11 texture bits before the new ones go in, so binding again for another
  // level leaves no stale bits.
  for (int32_t i = 0; i < 3; ++i)
    WEAPONFX_FlashKeys[i] = (WEAPONFX_FlashKeys[i] & ~(0x7FFu << DRAW_KEY_TEXTURE_SHIFT)) |
                            FX_LevelTexture(kFlashTextureSlots[i]) << DRAW_KEY_TEXTURE_SHIFT;
}

void WEAPONFX_StartFire(Moby* weapon, int32_t* animState, MuzzleFlash* flash, int32_t shotCount) {
  *animState = 3;
  MOBY_BlendMobyAnim(weapon, 3, 0, 1, 0.1f, 0.0f);
  WEAPONFX_StartFlash(weapon, flash, shotCount);
  flash->lightRadius = kLightStart;
  // The position is copied once per shot, so the light stays where the weapon was when it fired.
  flash->lightPosition = VEC3{weapon->matrix.m[12], weapon->matrix.m[13], weapon->matrix.m[14]};
}

void WEAPONFX_StartFlash(Moby*, MuzzleFlash* flash, int32_t shotCount) {
  flash->flashTime = WEAPONFX_FLASH_FRAMES;
  flash->flashAngle = FX_Rand01() * FX_TWO_PI;
  // Keeps the low byte as a signed value: 0x181 becomes 0x81, which is -127.
  flash->shotCount = int32_t(int8_t(shotCount & 0xFF));
}

void WEAPONFX_UpdateLight(MuzzleFlash* flash) {
  if (!(flash->lightRadius > kLightFloor)) return;
  // Added before the radius shrinks, so a shot shines at 15, 10 and 5 and the fourth call adds
  // nothing.
  LIGHT_AddDynamic(&flash->lightPosition, flash->lightColour, flash->lightRadius);
  flash->lightRadius = std::max(0.0f, flash->lightRadius - flash->lightFadeStep);
}

void WEAPONFX_UpdateFlash(Moby* weapon, WeaponGlow* glow, float spread) {
  switch (glow->phase) {
    case WEAPONFX_GLOW_SPAWN:
      for (int32_t i = 0; i < WEAPONFX_GLOW_SPRITES; ++i) {
        const GlowSprite& g = kGlow[i];
        // Spread is read only here, so later changes do not move the sprites. With 0.15, sprite 0
        // sits at z 0.21 and sprite 2 at -0.09.
        const VEC3 at{g.offset.x, g.offset.y, g.offset.z + g.spreadSign * spread};
        glow->sprites[i] = FX_SpawnCameraSprite(0, g.colour, weapon, &at, 0xFFFFFFFFu, 7, 1, 0, g.size, 0.0f, -1.0f);
        // A sprite that ends with its anchor clears its pointer here, so it is never touched again.
        FX_SetCameraSpriteSlot(glow->sprites[i], &glow->sprites[i]);
      }
      glow->phase = WEAPONFX_GLOW_FADE_IN;
      break;
    case WEAPONFX_GLOW_FADE_IN: {
      // In this phase phaseTime counts frames from 0, so the first fade call sets alpha 0 and the
      // last one 59/60 of the target.
      const float f = std::min(1.0f, glow->phaseTime / WEAPONFX_GLOW_FADE_FRAMES);
      for (int32_t i = 0; i < WEAPONFX_GLOW_SPRITES; ++i)
        if (glow->sprites[i]) SetAlpha(glow->sprites[i], float(kGlow[i].target) * f);
      glow->phaseTime += 1.0f;
      if (!(glow->phaseTime < WEAPONFX_GLOW_FADE_FRAMES)) {
        glow->phase = WEAPONFX_GLOW_PULSE;
        // From here phaseTime is an angle. Starting at pi makes the dip almost zero, so the pulse
        // takes over near full alpha without a jump.
        glow->phaseTime = FX_PI;
      }
      break;
    }
    case WEAPONFX_GLOW_PULSE: {
      float t = std::fmod(glow->phaseTime + kPulseStep, FX_TWO_PI);
      if (t < 0.0f) t += FX_TWO_PI;
      glow->phaseTime = t;
      // The dip runs from 0 to 48 over about 126 calls. A target of 0x40 thus swings between 64
      // and 16, and a target below 48 would go negative.
      const float dip = (std::cos(t) + 1.0f) * 0.5f * kPulseDepth;
      for (int32_t i = 0; i < WEAPONFX_GLOW_SPRITES; ++i)
        if (glow->sprites[i]) SetAlpha(glow->sprites[i], float(kGlow[i].target) - dip);
      break;
    }
    default: break;
  }
}

void WEAPONFX_Update(Moby* weapon, MuzzleFlash* flash) {
  // The exact comparison works because the countdown below snaps its small remainder to zero.
  if (flash->flashTime == 0.0f) return;
  // The time is 2.00004 on the first drawn frame and 1.00004 on the second, so only the second is
  // faint.
  const bool faint = flash->flashTime < 1.5f;
  const uint32_t outerAlpha = faint ? 0x32 : 0xC8, innerAlpha = faint ? 0x3F : 0xFF;
  const WeaponInfo* info = WEAPON_GetInfo(kBlasterWeapon, heroObject.playerSlot);
  const uint32_t rgb = info && info->level == 1 ? 0xFFA060u : 0x4080FFu;
  const uint32_t colours[3] = {outerAlpha << 24 | rgb, innerAlpha << 24 | rgb, innerAlpha << 24 | 0xFFFFFFu};

  uint32_t left = 0;
  // Checks room for all three quads before drawing any. Returning here leaves flashTime unchanged,
  // so the flash is delayed rather than partly drawn or lost.
  if (!DRAW_PeekVertices(kFlashFormat, &left) || left < WEAPONFX_FLASH_VERTEX_BYTES) return;

  MATRIX4 axes{};
  axes.m[0] = axes.m[5] = axes.m[10] = axes.m[15] = 1.0f;
  if (const MATRIX4* cam = CAM_GetViewCamera()) axes = *cam;
  const VEC3 R = V3Scale(Row(axes, 0), kQuadHalfSize), U = V3Scale(Row(axes, 1), kQuadHalfSize);
  const VEC3 forward = Row(axes, 2);

  const MATRIX4& w = weapon->matrix;
  VEC3 P{w.m[12], w.m[13], w.m[14]};
  // The rows are normalised so that a scaled weapon matrix does not shift the muzzle point.
  P = V3MulAdd(P, V3Normalized(Row(w, 0)), kMuzzleAlong0);
  P = V3MulAdd(P, V3Normalized(Row(w, 1)), kMuzzleAlong1);

  // Corners go in zigzag order, as a strip needs: the two on the +U side, then the two on the -U
  // side.
  const VEC3 c[4] = {V3Add(U, R), V3Sub(U, R), V3Sub(R, U), V3Scale(V3Add(U, R), -1.0f)};
  WriteQuad(P, c, colours[0], WEAPONFX_FlashKeys[0]);

  MATRIX4 turn;
  // Turning about the camera's forward row keeps the star quad facing the camera.
  MTX_FromAxisAngleVec(&turn, &forward, flash->flashAngle);
  VEC3 star[4];
  for (int32_t i = 0; i < 4; ++i) {
    const VEC3 s = V3Scale(c[i], kStarScale);
    MTX_TransformPoint(&star[i], &turn, &s);
  }
  WriteQuad(P, star, colours[1], WEAPONFX_FlashKeys[1]);

  VEC3 core[4];
  for (int32_t i = 0; i < 4; ++i) core[i] = V3Scale(c[i], kCoreScale);
  WriteQuad(P, core, colours[2], WEAPONFX_FlashKeys[2]);

  flash->flashTime -= 1.0f;
  if (flash->flashTime <= 0.1f) flash->flashTime = 0.0f;
}

// Leaves the phase alone, so a glow past its spawn phase stays empty until WEAPONFX_Clear resets
// it.
void WEAPONFX_ReleaseSprites(WeaponGlow* glow) {
  for (FX_QuadPrimitive*& s : glow->sprites) {
    // The record the draw pass is running is left to the pass; any other goes back at once.
    FX_FreeSprite(s);
    // With the slot null, later updates skip it and a second release cannot free the same record
    // again.
    s = nullptr;
  }
}
