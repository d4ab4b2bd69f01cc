/*
 * Wraps a translucent shield effect round a patient and gives it a sound. Loading the type builds
 * one mesh and fetches one sound that all shields share, while each shield keeps its own effect
 * state, patient and radius. Each update moves the shield to its patient, steps the effect and
 * queues ShieldDraw, so the type must be loaded first. The patient and radius are not set here:
 * the creator fills them in.
 */
#include "MOBYS/MedicBotShield/MedicBotShield.h"

#include "EFFECTS/ShieldEffect.h"
#include "ENGINE/draw.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"

// Effect() casts the raw storage in the state to ShieldState, so the sizes must agree.
static_assert(sizeof(ShieldState) == sizeof(MedicBotShieldState::effect));

namespace {
ShieldState* Effect(MedicBotShieldState* s) { return reinterpret_cast<ShieldState*>(s->effect); }
MedicBotShieldState* Sh(Moby* m) { return static_cast<MedicBotShieldState*>(m->privateData); }
ShieldMesh s_ShieldMesh{};
ShieldDesc s_ShieldDesc = {
    6, 25, 0.392699f, 1.570796f, 3.0f, 0.418879f, 0.025f,
    {{0xFFFFFFFFu, -0.01f, -0.1f, 0x8F, 0x87FF0041u, 1.0f, 1.0f},
     {0xFFFFFFFFu, 0.01f, 0.1f, 0x8E, 0x87FF0041u, 2.0f, 2.0f},
     {0xFF9FDE68u, -0.0025f, -0.03f, 0x2F, 0x87FF0041u, 2.0f, 1.0f}},
    0, 0, {},
};
GDE_Sound* s_ShieldSound = nullptr;
// Reads the radius and matrix when the layer is drawn, not when the callback is queued.
void ShieldDraw(DRAW_View*, void* user) {
  Moby* m = static_cast<Moby*>(user);
  const float r = Sh(m)->radius;
  const VEC3 zero{}, scale{r, r, r};
  SHIELD_Draw(Effect(Sh(m)), &s_ShieldMesh, &m->matrix, &zero, &scale, 255);
}
const float kNoShares[11] = {};
}  // namespace

MedicBotShieldState* MedicBotShield_State(Moby* m) { return Sh(m); }

const MobyClass MedicBotShield_Class = {
    "MedicBotShield", MedicBotShield_Init, MedicBotShield_Destroy, MedicBotShield_Update, MedicBotShield_Damage,
    nullptr, 0, sizeof(MedicBotShieldState), nullptr, nullptr, nullptr, nullptr, MedicBotShield_TypeLoad, kNoShares,
    kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void MedicBotShield_TypeLoad(MobyType*) {
  SHIELD_Init(&s_ShieldMesh, &s_ShieldDesc);
  SHIELD_SetupTextures(&s_ShieldMesh, &s_ShieldDesc);
  s_ShieldSound = LOADER_FixupSound(MEDICBOT_SHIELD_SOUND);
  if (s_ShieldSound) {
    s_ShieldSound->volume = 0.5f;
    s_ShieldSound->nearDist = 5.0f;
    s_ShieldSound->farDist = 10.0f;
  }
}

int32_t MedicBotShield_Init(Moby* m) {
  m->flags |= MOBY_FLAG_HIDDEN | MOBY_FLAG_OWNER_UPDATES | MOBY_FLAG_FADE | 0x400;
  MedicBotShieldState* s = Sh(m);
  s->sound = nullptr;
  // Arms the sound: the first update that has one plays it and clears this.
  m->unk46 = 1;
  SHIELD_Randomise(Effect(s));
  return MOBY_INIT_CREATED;
}

void MedicBotShield_Update(Moby* m, float) {
  MedicBotShieldState* s = Sh(m);
  m->flags |= MOBY_FLAG_HIDDEN;
  if (s->patient) {
    m->matrix.m[12] = s->patient->matrix.m[12];
    // Raised by the radius: with radius 1 over a patient at height 0, the centre is at 1.
    m->matrix.m[13] = s->patient->matrix.m[13] + s->radius;
    m->matrix.m[14] = s->patient->matrix.m[14];
  }
  if (m->unk46 && s_ShieldSound) {
    MOBY_PlaySound(m, s_ShieldSound, &s->sound, 0, 0, 0, 0, 1, s_ShieldSound->volume, s_ShieldSound->nearDist,
                   s_ShieldSound->farDist, s_ShieldSound->pitch);
    m->unk46 = 0;
  }
  SHIELD_Step(Effect(s), &s_ShieldMesh);
  DRAW_AddLayerCallback(ShieldDraw, m, 0);
}

void MedicBotShield_Destroy(Moby* m) {
  MedicBotShieldState* s = Sh(m);
  // Clearing the handle afterwards makes a second call harmless.
  if (s->sound) MOBY_StopSound(s->sound);
  s->sound = nullptr;
}

// Hits on the shield itself change nothing and return 0.
int32_t MedicBotShield_Damage(Moby*, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) { return 0; }
