// The weapon level-up presentation (game state 5): play is suspended for 81 frames while the
// weapon's model turns in front of a fixed camera inside two rings of light beams; a burst at
// frame 30 covers the switch at frame 40 from the old level's model and colour to the new one's,
// and at the end the HUD names the new level and play resumes.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct GDE_Sound;
struct SND_Positional;

constexpr int32_t UPGRADE_RINGS = 16;
constexpr int32_t UPGRADE_BURST_FRAME = 30, UPGRADE_SWITCH_FRAME = 40, UPGRADE_END_FRAME = 81;
constexpr int32_t UPGRADE_FIRST_WEAPON = 2, UPGRADE_LAST_WEAPON = 15;

struct UpgradePlacement {
  float offsetX, offsetY;
  float scale;  // 0 means 1
  float height;
  bool turn90;
};
// For weapons 2 to 15: {normal form, upgraded form}.
extern const UpgradePlacement UPGRADE_Placements[14][2];
// Ring A's colour for a shown level index (0 to 7).
uint32_t UPGRADE_RingColour(int32_t levelIndex);
BeamDesc UPGRADE_RingStyle(int32_t levelIndex, bool ringB);

struct UpgradeScene {
  ANIM_Mixer mixer;
  MATRIX4 matrix;
  int32_t animation;
  float scale;
  uint16_t partFlags;
  MobyForm* form;
  ANIM_Track tracks[2];
  SND_Positional* sound;
  int32_t weapon;
  int32_t tableIndex;
  int32_t frame;
};

struct UpgradeState {
  UpgradeScene scene;
  uint8_t burstDone;
  uint8_t upgradedForm;
  uint8_t animated;  // the form has a skeleton and an animation
  float angle;
  int32_t ringClass;
  int32_t burstClass;
  GDE_Sound* firstSound;
  GDE_Sound* secondSound;
  BeamNode beams[2 * UPGRADE_RINGS];
  VEC3 inner[UPGRADE_RINGS], outer[UPGRADE_RINGS];
  int32_t ringLevel[UPGRADE_RINGS];  // the level index each ring was last started with
};
extern UpgradeState UPGRADE_State;

// One burst particle, 56 bytes.
struct UpgradeBurstParticle {
  float age, mid, life;
  VEC3 position;
  uint32_t colour[3];
  float size[3];
  float dirX, dirY;
};
static_assert(sizeof(UpgradeBurstParticle) == 56);

void UPGRADE_InitResources();
void UPGRADE_Begin(int32_t weapon);
void UPGRADE_Update();
void UPGRADE_Draw();
bool UPGRADE_SetupModel(UpgradeScene* scene, int32_t weapon, int32_t levelIndex);
void UPGRADE_SpawnRing(int32_t i, int32_t levelIndex, bool reinit);
void UPGRADE_PlaceModel();
void UPGRADE_SpawnBurst();
// A live particle's colour and size at its age.
void UPGRADE_BurstLook(const UpgradeBurstParticle* p, uint32_t* colour, float* size);
uint32_t UPGRADE_BurstCallback(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
