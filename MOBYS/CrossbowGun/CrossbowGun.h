// The crossbow (weapon 9): a zooming sniper weapon whose shot is decided at once. Every frame one
// line runs 120 units along the hero's look direction; the trigger places a CrossbowShot at its
// end, which detonates on an animated moby, sticks as a blinking mine in a moby without animation
// or in a wall, or fades away after a miss. In free control the zoom depth picks one of four zoom
// stages (beam colour, damage factor 1 to 4, detonation effect). Mod 22 splits a detonation on a
// victim into three shots, mod 23 turns a wall contact into a ricochet at the nearest visible
// enemy, and from level index 3 each detonation throws three secondary bursts.
#pragma once
#include <cstdint>

#include "CORE/Player/aim.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/moby.h"
#include "SHARED/maths.h"

struct Player;
struct SND_Positional;

constexpr Signature CROSSBOW_GUN_SIG = 0xBCE75E89;   // "CROSSBOWGUN", also its form
constexpr Signature CROSSBOW_SHOT_SIG = 0xF8426710;  // "CROSSBOWSHOT", also its form
constexpr Signature CROSSBOW_ZOOM_SOUND = 0x7B9F232B;
constexpr int32_t CROSSBOW_WEAPON = 9;

enum { CROSSBOW_READY = 0, CROSSBOW_DRAWING = 3, CROSSBOW_FIRED = 8 };
// Shot state bytes.
enum { CROSSBOW_SHOT_DETONATE = 0, CROSSBOW_SHOT_MINE = 1, CROSSBOW_SHOT_BURSTS = 2, CROSSBOW_SHOT_SPENT = 3 };

struct CrossbowZoomStage {
  uint32_t beamColour;  // also the HUD corner's
  uint32_t secondBeamColour;
  float damageFactor;
  int32_t burstEffect;  // a level effect type
};
extern const CrossbowZoomStage CrossbowZoomStages[4];

struct CrossbowGunPrivate {
  Player* owner;
  int32_t fireAnimState;  // 3 while the fire animation plays
  float zoomFov;          // radians; 0 = not zooming
  float baseFov;          // the camera's field of view when the zoom (re)started
  Reticle reticle;
  SND_Positional* zoomSound;
};
static_assert(sizeof(CrossbowGunPrivate) == 60);

// The mine's blink light.
struct CrossbowBlink {
  Moby* shot;
  uint32_t colour;
  float riseStep, fallStep;
  float value;  // the light's radius
  float peak;
  float holdPeak, holdDark;  // frames
  float speedUp;
  float counter;
  int32_t phase;  // 0 rise, 1 hold, 2 fall, 3 dark
  float spriteSize;
};

struct CrossbowShotPrivate {
  Player* owner;
  Moby* victim;
  uint32_t level;
  const CrossbowZoomStage* stage;
  VEC3 beamOrigin;
  MATRIX34 hostOffset;  // the shot's matrix in its host's frame
  SpawnerNode spawners[3];
  BeamEmitter beams[2];
  VEC3 burstPoints[3];
  Moby* hitList[4];
  CrossbowBlink blink;
  uint8_t freeControl;  // fired in free control
  uint8_t beamsLive;
  uint8_t splitBarred;  // chained shots and wall mines never split
  uint8_t retargeted;   // a wall contact that ricocheted
  uint8_t spawnerRunning[3];
  uint8_t burstDone[3];
  uint8_t spawnersFinished;
  uint8_t hitCount;
};

extern const MobyClass CrossbowGun_Class;
extern const MobyClass CrossbowShot_Class;

int32_t CrossbowGun_Init(Moby* moby);
void CrossbowGun_Update(Moby* moby, float dt);
void CrossbowGun_Destroy(Moby* moby);
void CrossbowGun_TypeLoad(MobyType* type);
// The hero's first-person look rate: zoom / the default field of view, 1.0 without zoom.
float CrossbowGun_GetZoomRatio(Player* hero);
void CrossbowGun_AfterFire(Moby* gun);
// The zoom stage of a zoom within [0.1, base]: trunc(3 x (base - zoom) / (base - 0.1)).
int32_t CrossbowGun_ZoomStage(float base, float zoom);

Moby* CrossbowShot_Spawn(Player* owner, const VEC4* origin, const VEC4* direction, const CrossbowZoomStage* stage,
                         Moby* victim, uint32_t level, uint8_t freeControl, int32_t hit, float distance,
                         uint8_t chained);
int32_t CrossbowShot_Init(Moby* moby);
void CrossbowShot_Update(Moby* moby, float dt);
void CrossbowShot_Destroy(Moby* moby);
void CrossbowShot_TypeLoad(MobyType* type);
void CrossbowShot_Detonate(Moby* shot);
void CrossbowShot_Blast(Moby* shot, const VEC3* point);
int32_t CrossbowShot_CountNearby(Moby* shot, float radius);
void CrossbowShot_InitBlink(CrossbowBlink* blink, Moby* shot);
void CrossbowShot_UpdateBlink(CrossbowBlink* blink);
