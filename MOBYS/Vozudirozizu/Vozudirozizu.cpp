// The Vozudirozizu: spraying by the fire button, the shared water stream and its nozzle cones in
// the post-pose pass, and the splash loop sound.
#include "MOBYS/Vozudirozizu/Vozudirozizu.h"

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/player.h"
#include "CORE/system_callbacks.h"
#include "EFFECTS/ShieldEffect.h"
#include "EFFECTS/WaterStream.h"
#include "EFFECTS/fx_common.h"
#include "ENGINE/controller.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loader.h"

namespace {

constexpr uint32_t kFireButton = 0x2000;
constexpr uint32_t kFireAbility = 0x20;
constexpr int32_t kNozzleJoint = 7;
constexpr float kBlend = 0.1f;
constexpr float kForwardSpeed = 0.1666667f;
constexpr uint16_t kPhaseWrap = 2048;
constexpr Signature kLoopSound = 0xE2E5287D;
constexpr Signature kWaterTargets = 0xCBD958AF, kHitTargets = 0xB2C32519;
constexpr uint8_t kSpraying = 1;

// Each cone widens from nearRadius to farRadius over length. phaseStep is what one spraying update
// adds to that cone's phase; keep it at or below 2048, because the wrap subtracts 2048 only once.
struct Cone {
  float nearRadius, farRadius, length;
  uint16_t uOffset, phaseStep;
};
constexpr Cone kCones[4] = {
    {0.2f, 0.4f, 0.6f, 0, 200}, {0.2f, 0.5f, 0.4f, 512, 150}, {0.2f, 0.3f, 0.8f, 464, 1024}, {0.2f, 0.5f, 0.7f, 5976, 1536}};

// One stream serves every instance, so any instance's Init initialises it again and any instance's
// Destroy shuts it down for all.
WaterStream s_stream{};
RingDesc s_coneDesc = {0x0001, 0x0800, 0xFFFF, 0x0FFF, 8, uint32_t(-1)};
GDE_Sound* s_loopSound = nullptr;
MobyType* s_waterTargets = nullptr;
MobyType* s_hitTargets = nullptr;
// The cones' matrix, queued by reference with the frame's ring meshes.
MATRIX4 s_coneMatrix{};
// The ring builder takes the address of this pointer, so the pointer needs static storage just as
// the matrix does.
const MATRIX4* s_coneTarget = &s_coneMatrix;

VozudirozizuPrivate* Priv(Moby* m) { return static_cast<VozudirozizuPrivate*>(m->privateData); }

}  // namespace

WaterStream* Vozudirozizu_Stream() { return &s_stream; }
uint8_t& Vozudirozizu_Linger(Moby* moby) { return moby->unk7B[0]; }

int32_t Vozudirozizu_Init(Moby* moby) {
  WaterStream_Init(&s_stream);
  if (moby->mixer) moby->mixer->postPoseHook = Vozudirozizu_PostPose;
  // A texture of -1 means not looked up yet. The descriptor is static, so later inits keep the
  // index found first.
  if (s_coneDesc.texture == uint32_t(-1)) s_coneDesc.texture = FX_LevelTexture(27);
  Priv(moby)->loopSound = nullptr;
  const VEC3 hold{-0.6f, -0.55f, 1.2f}, muzzle{0.0f, 0.0f, 0.0f};
  PLAYER_SetWeaponHold(&heroObject, &hold, &muzzle, 1, 1.2f, 0.3f, 10.0f);
  return MOBY_INIT_CREATED;
}

void Vozudirozizu_Destroy(Moby* moby) {
  WATERSTREAM_Shutdown(&s_stream);
  VozudirozizuPrivate* v = Priv(moby);
  if (v->loopSound) MOBY_StopSound(v->loopSound);
  v->loopSound = nullptr;
  // Clears the hook only while it is still this weapon's own, so a hook that something else has
  // installed since survives.
  if (moby->mixer && moby->mixer->postPoseHook == Vozudirozizu_PostPose) moby->mixer->postPoseHook = nullptr;
}

void Vozudirozizu_TypeLoad(MobyType*) {
  // Any of these lookups may leave null; the water pass tests each pointer before using it.
  s_waterTargets = WEAPON_FindLevelType(kWaterTargets);
  s_hitTargets = WEAPON_FindLevelType(kHitTargets);
  s_loopSound = LOADER_FixupSound(kLoopSound);
}

void Vozudirozizu_Update(Moby* moby, float) {
  VozudirozizuPrivate* v = Priv(moby);
  uint32_t flags = 0, flags2 = 0;
  PLAYER_GetHeroFlags(&flags, &flags2);
  const PadState* pad = CONTROLLER_GetPad(2);
  // Without a pad, fire reads as false, which also ends a spray in progress.
  const bool fire = pad && (pad->buttons & kFireButton);
  // The branch tests the state left by the previous update, so the update that starts a spray
  // doesn't turn the cones yet. The fire ability is asked for only when starting.
  if (moby->unk46 == kSpraying) {
    for (int i = 0; i < 4; ++i) {
      uint32_t phase = uint32_t(v->conePhase[i]) + kCones[i].phaseStep;
      // Cone 3 at phase 1000 goes to 2536 and wraps to 488.
      if (phase > kPhaseWrap) phase -= kPhaseWrap;
      v->conePhase[i] = uint16_t(phase);
    }
    if (!fire) {
      moby->state = 0;
      moby->unk46 = 0;
      MOBY_BlendMobyAnim(moby, 0, 0, 1, kBlend, 0.0f);
    }
  } else if ((flags & kFireAbility) && fire) {
    moby->unk46 = kSpraying;
    moby->state = 4;
    MOBY_BlendMobyAnim(moby, 3, 0, 1, kBlend, 0.0f);
  }
}

void Vozudirozizu_PostPose(Moby* moby) {
  VozudirozizuPrivate* v = Priv(moby);
  // The moby's own position stands in for the nozzle joint when there is no mixer to pose the
  // joints.
  VEC3 nozzle = WEAPON_Row(moby->matrix, 3);
  if (moby->mixer) MOBY_GetJointWorldPos(moby, &nozzle, kNozzleJoint);
  const MATRIX4* look = PLAYER_GetLookMatrixOfHero();
  const VEC3 forward = look ? WEAPON_Row(*look, 2) : VEC3{0.0f, 0.0f, 1.0f};
  const VEC3 heroVelocity{heroObject.velocity.x, heroObject.velocity.y, heroObject.velocity.z};
  const VEC3 velocity = V3MulAdd(heroVelocity, forward, kForwardSpeed);
  const bool spraying = moby->unk46 == kSpraying;
  // The stream is updated even when not spraying, with 0 as its last argument. The water pass
  // comes after it so that it reads the splash point of this frame.
  WATERSTREAM_Update(&s_stream, &nozzle, &velocity, spraying ? 1 : 0);
  Vozudirozizu_Water(moby);
  WATERSTREAM_BuildMesh(&s_stream);
  // The stream's work is done by now; only the cones depend on spraying and on the look matrix for
  // their axes.
  if (!spraying || !look) return;
  MATRIX4& m = s_coneMatrix;
  // The look rows move round by one place, which puts the forward row on the cone's second axis
  // and keeps the handedness of the matrix.
  m.row[0] = look->row[1];
  m.row[1] = look->row[2];
  m.row[2] = look->row[0];
  m.row[3] = VEC4{nozzle.x, nozzle.y, nozzle.z, 1.0f};
  for (int i = 0; i < 4; ++i)
    EFFECT_BuildRingMesh(&s_coneDesc, &s_coneTarget, kCones[i].uOffset, v->conePhase[i], 0, kCones[i].nearRadius,
                         kCones[i].farRadius, kCones[i].length);
}

void Vozudirozizu_Water(Moby* moby) {
  VozudirozizuPrivate* v = Priv(moby);
  uint8_t& linger = Vozudirozizu_Linger(moby);
  VEC3 splash;
  if (WATERSTREAM_GetSplashPoint(&s_stream, &splash)) {
    // A sound starts only while the handle is null, so continuous splashing keeps a single loop
    // going.
    if (!v->loopSound && s_loopSound)
      MOBY_PlaySound(moby, s_loopSound, &v->loopSound, 0, 0, 0, 0, 0, s_loopSound->volume, s_loopSound->nearDist,
                     s_loopSound->farDist, s_loopSound->pitch);
    if (v->loopSound) {
      // Detached from the moby, the sound stays at the splash point written here each time the
      // water lands.
      v->loopSound->followed = nullptr;
      v->loopSound->position = splash;
      linger = VOZUDIROZIZU_LINGER;
    }
    if (s_waterTargets)
      for (uint32_t i = 0; i < s_waterTargets->instanceCount; ++i) {
        Moby* instance = &s_waterTargets->instances[i];
        if (!NULLHOOK_VozudirozizuCanWater(instance)) continue;
        // An instance without a target doesn't end the search; the first one that yields a target
        // does, so at most one is watered per call.
        if (Moby* target = NULLHOOK_VozudirozizuTarget(instance)) {
          NULLHOOK_VozudirozizuWater(target, instance);
          break;
        }
      }
    if (s_hitTargets)
      for (uint32_t i = 0; i < s_hitTargets->instanceCount; ++i) {
        Moby* instance = &s_hitTargets->instances[i];
        if (NULLHOOK_VozudirozizuIsHit(instance)) {
          NULLHOOK_VozudirozizuOnHit(instance);
          break;
        }
      }
    return;
  }
  if (!v->loopSound) return;
  // Each call without a splash takes one off, so from 15 the stop comes on the fifteenth. The test
  // above zero keeps the unsigned byte from wrapping to 255.
  if (linger > 0) --linger;
  if (linger == 0) MOBY_StopSound(v->loopSound);
}

const MobyClass Vozudirozizu_Class = {.name = "Vozudirozizu",
                                      .init = Vozudirozizu_Init,
                                      .destroy = Vozudirozizu_Destroy,
                                      .update = Vozudirozizu_Update,
                                      .privateSize = sizeof(VozudirozizuPrivate),
                                      .typeLoad = Vozudirozizu_TypeLoad};
