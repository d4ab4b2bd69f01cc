// The VeruvEvizez (weapon 11): a held beam weapon. Holding fire charges it for a few updates,
// then it projects a continuous beam that grows up to its range, damages what it touches every
// frame and drains ammunition. In third person the stick steers the beam with an aim assist; in
// first person the view aims it. While the muzzle glows a deflector in front of it stops shots of
// three damage kinds. Mod slot 0 makes the beam pierce, mod slot 1 adds ricochet segments.
//
// VeruvEvizez.cpp: the moby type, its states, aiming, the hero coupling, ammunition, the
// deflector and the sounds. VeruvEvizezBeam.cpp: the beam record and its trace. VeruvEvizezDraw.cpp:
// the level parameter blocks, the drawing and the once-per-level set-up.
#pragma once
#include <cstdint>

#include "EFFECTS/LaserBeamFx.h"
#include "EFFECTS/LaserFx.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/ramp_particles.h"
#include "ENGINE/actor.h"
#include "ENGINE/moby.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"

struct GDE_Sound;
struct Player;
struct SND_Positional;

constexpr Signature VERUV_SIG = 0xEB393C7F;  // "VERUVEVIZEZ", also its form
constexpr int32_t VERUV_WEAPON = 11;
constexpr uint8_t VERUV_DEPLOYED = 11;  // the moby state byte the hero reads while the laser is out

// Weapon states (the moby's second state byte).
enum { VERUV_IDLE = 0, VERUV_CHARGING = 1, VERUV_FIRING = 2, VERUV_COOLDOWN = 3 };

// Damage table bases; the entry is base + the weapon's level index.
enum { VERUV_DAMAGE_BEAM = 109, VERUV_DAMAGE_PIERCE = 125, VERUV_DAMAGE_CONTACT = 133 };

// ---- Level parameter blocks --------------------------------------------------------------------

struct LaserTubeLayer {
  int32_t slot;  // level texture slot, -1 the default texture
  uint32_t key;
  float uScale, vScale;  // v per unit of half-length
  float uMult, vMult;    // integer phase multipliers
  int32_t mesh;          // 0 arc strip, 1 fan
  float radiusFactor;
  float roll;
  uint32_t colour;
  float rollSin, rollCos;  // filled at set-up
};
static_assert(sizeof(LaserTubeLayer) == 48);

struct LaserGlowRec {
  int32_t mesh;
  uint32_t colour;
  VEC3 offset;  // along the beam frame's own axes
  VEC3 scale;   // x and y times the glow when drawn
  float uvScale[2];
  float scroll[2];  // per update
  int32_t slot;
  uint32_t key;
};
static_assert(sizeof(LaserGlowRec) == 56);

// Beam sparks: size, life (frames) and speed ranges, the tie speed, pull, damping, a factor the
// weapon does not read and the colour; the three ranges are derived.
struct LaserSparkParams {
  float sizeMin, sizeMax;
  float lifeMin, lifeMax;
  float speedMin, speedMax;
  float tieSpeed, pull, damping, factor;
  uint32_t colour;
  float sizeRange, lifeRange, speedRange;  // (max - min) x 2^-31
};
static_assert(sizeof(LaserSparkParams) == 56);

// A burn mark: its life in frames and its size range; the ramp it spawns with is derived.
struct LaserBurnMark {
  float life;
  float sizeMin, sizeMax;
  PARFX_Ramp ramp;
};

struct LaserLevelParams {
  float ammoPerFrame;  // 12 / FPS
  float range;
  LaserTubeLayer* tubeLayers;
  uint32_t tubeLayerCount;
  float tubeScroll[2];
  float tubeRadius;
  float phaseStep[2], tileLcm[2];  // derived
  uint32_t flareKey[2];
  int32_t flareTexture;
  FX_PhaseRows flareSpin;  // the two flare layers: spin, size range, corners, colour
  uint8_t impactMarks;
  float impactMarkScale;
  int32_t hitEffect;  // second level effect table, -1 none
  float sparkRate;
  LaserSparkParams sparkParams;
  LaserBoltDesc* beamFx;
  uint8_t burnMarks, markEmbers;
  LaserBurnMark burnMark;
  uint32_t tint;
  uint32_t muzzleLightColour;
  float muzzleLightRadius[2];
  uint32_t endLightColour;
  float endLightRadius[2];
  uint8_t cameraShake;
  float trailWidth;
  float deflectCos;
  const LaserGlowRec* glowRecords;
  uint32_t glowRecordCount;
  int32_t deflectFlashCount, deflectFlashSize;
  uint32_t deflectFlashColour;
  float sideRayOffset;
  float contactRadius;
};

extern LaserLevelParams VeruvEvizez_LevelParams[4];

// One of the four looping or one-shot sounds.
struct LaserSoundRec {
  Signature signature;
  float volume, nearDist, farDist, pitch, step;
  GDE_Sound* sound;  // resolved at type load
};
enum { VERUV_SOUND_FLASH = 0, VERUV_SOUND_HUM = 1, VERUV_SOUND_END = 2, VERUV_SOUND_KILL = 3 };
extern LaserSoundRec VeruvEvizez_Sounds[4];

// ---- The beam ----------------------------------------------------------------------------------

// The beam's spark emitter: the particles, the frame they follow, the length the drawing saved,
// the weapon's charge and the block's spark parameters.
struct LaserSparkEmitter {
  PAR_Emitter emitter;
  const MATRIX34* frame;
  float savedLength;
  float charge;
  const LaserSparkParams* params;
};

// A beam spark: its life, where it is and flies, and the point on the beam it is tied to.
struct LaserSpark {
  float age, rate;  // age 1 at birth
  VEC3 position, velocity;
  float tieDist;
  VEC3 tiePoint;
  float size;
};
static_assert(sizeof(LaserSpark) == 52);

// The impact rings and sparks: one actor class per beam.
struct LaserImpact {
  MATRIX34 matrix;
  float age, rate;  // age 1 at birth, 0 at death
  float pad[2];
};
static_assert(sizeof(LaserImpact) == 64);

struct LaserBeam {
  float phaseU, phaseV;
  FX_Phases flarePairsA, flarePairsB;
  float impactPulse, impactPulseVel;
  SND_Positional* endSound;
  MATRIX34 frame;  // side, up, direction, origin
  float length;
  VEC3 endPoint;
  uint8_t locked;
  float lockDist;
  VEC3 prevDir;
  VEC3 hitPoint;
  VEC3 hitNormal;
  Moby* hitMoby;
  float sparkAcc;
  float pulseKick, pulseKickVel;
  LaserSparkEmitter sparks;
  float pulseDist;
  ActorClass impactClass;
  const MATRIX34* impactFrame;
  float burstAcc;
  uint8_t flaresSetUp;  // the flare pair sets have their phases since the last reset
};

// ---- The weapon --------------------------------------------------------------------------------

struct VeruvEvizezPrivate {
  Player* owner;
  float ammoTime;
  float trailDelay;  // frames
  uint8_t flashRequest;
  uint8_t faceRequest;
  VEC3 faceDir;
  uint8_t bodyAimActive;
  VEC3 aimDir;
  float yaw, yawVel, yawTarget;
  float pitch, pitchVel, pitchTarget;
  LaserBeam beam;
  float charge;
  float firing;
  VEC3 drawFrame[3];
  VEC3 trailStart;
  LaserBeamTrail trail;
  LaserBeamEmitter trailEmitters[2];
  MATRIX34 trailFrame;  // the frame the trail's sprites live in
  float glow;
  float glowRate;
  float sparkChance;
  float glowPhase[4][2];
  SND_Positional* humSound;
  float countdown;
  float assistWeight;
};

extern const MobyClass VeruvEvizez_Class;
// Every successful deflection writes the point where the shot met the deflector.
extern VEC3 VeruvEvizez_LastDeflectPoint;

int32_t VeruvEvizez_Init(Moby* moby);
void VeruvEvizez_Update(Moby* moby, float dt);
void VeruvEvizez_Destroy(Moby* moby);
void VeruvEvizez_TypeLoad(MobyType* type);
void VeruvEvizez_DrawHook(Moby* moby);
void VeruvEvizez_HeroAimCallback(Moby* heroMoby);
float VeruvEvizez_TurnRateScale(Player* player);
int32_t VeruvEvizez_DeflectCallback(Player* p, float* amount, int32_t* kind, uint8_t* knock, const VEC3* point,
                                    const VEC3* direction, void* extra, float original);

// The level parameter block of the owner: min(level index, 3).
LaserLevelParams* VeruvEvizez_Block(const Player* owner);
// One critically damped spring step toward target with k = omega / FPS and decay e^-k.
void VeruvEvizez_SpringStep(float* value, float* velocity, float target, float k, float decay);
// The minimal-standard generator step in Schrage's form, in single precision, with the
// absolute value in place of adding 2^31 - 1.
float VeruvEvizez_ParkMillerStep(float x);
void VeruvEvizez_PlaySound(int32_t index, const VEC3* position, float volume);
void VeruvEvizez_UpdateLoopSound(SND_Positional** slot, int32_t index, const VEC3* position, float volume);
void VeruvEvizez_StopLoopSound(SND_Positional** slot);
// The best enemy in the search box and cone: 10|h| + 5|v| + 0.5|d| after the lead by the steering.
bool VeruvEvizez_FindAimTarget(VEC3* out, const MATRIX4* look, const MATRIX3* rows, float a, float b, float c,
                               float range, float steerYaw, float steerPitch);
// Test mode (test nonzero): nonzero when the muzzle is blocked. Set mode: writes the targets,
// pushed out of a wall the muzzle meets, and gives the hit flag.
int32_t VeruvEvizez_ProbeMuzzle(Player* hero, int32_t test, float* outYaw, float* outPitch, float yaw, float pitch);
void VeruvEvizez_Reset(Moby* moby);
void VeruvEvizez_UpdateGlow(Moby* moby);
void VeruvEvizez_Steer(Moby* moby, const LaserLevelParams* block);

// ---- Beam operations (VeruvEvizezBeam.cpp) -------------------------------------------------------

void LaserBeam_InitEffects(LaserBeam* beam);
void LaserBeam_ReleaseEffects(LaserBeam* beam);
void LaserBeam_Reset(LaserBeam* beam);
void LaserBeam_Update(Moby* moby, LaserBeam* beam, const LaserLevelParams* block);
void LaserBeam_StartPulse(LaserBeam* beam);
void LaserBeam_AdvancePulse(LaserBeam* beam);
// The beam frame and origin for this drawn frame; in the firing state the growth and the trace.
void LaserBeam_Place(Moby* moby, LaserBeam* beam, const LaserLevelParams* block);
void LaserBeam_Trace(Moby* moby, LaserBeam* beam, const LaserLevelParams* block, bool pierce, bool ricochet);
void LaserBeam_HitEffects(LaserBeam* beam, const VEC3* point, const VEC3* normal, const LaserLevelParams* block,
                          bool ricochet, float distance);
void LaserBeam_SpawnImpactMark(LaserBeam* beam, const VEC3* point, const VEC3* normal, float scale, float distance);
void LaserBeam_SpawnImpactSparks(LaserBeam* beam, const VEC3* point, int32_t count, float scale, float distance);
void LaserBeam_KillBurst(LaserBeam* beam, const VEC3* point);
// The beam effect object whose segments the ricochets and kill bursts fire.
LaserFxClass* VeruvEvizez_BeamFx();

// ---- Drawing (VeruvEvizezDraw.cpp) ----------------------------------------------------------------

// Where the end flare is drawn and its size: the beam end, or where the beam crosses the camera's
// near plane pushed 0.2 toward the camera, growing up to six times at the camera.
void LaserBeam_EndFlare(VEC3* point, float* size, const LaserBeam* beam, const MATRIX4* camera, float charge);
void LaserBeam_Draw(Moby* moby, LaserBeam* beam, const LaserLevelParams* block, float intensity, float charge);
void VeruvEvizez_DrawEffects(Moby* moby);
// The muzzle glow's records, each its mesh on the beam frame, while the glow is up.
void VeruvEvizez_DrawGlow(Moby* moby);
void VeruvEvizez_AddLight(const VEC3* position, uint32_t colour, float r0, float r1, float t);
void VeruvEvizez_SetupStatics();
// The once-per-level set-up of the beam's meshes, particle classes and effect types.
void VeruvEvizez_LoadEffects();
// The muzzle trail's description.
LaserBeamDesc* VeruvEvizez_TrailDesc();
// The beam spark class (-1 while not registered).
int32_t VeruvEvizez_SparkClass();
// Both flare pair sets of the beam cleared for a new beam; they take their random phases when the
// flares are first drawn.
void VeruvEvizez_SetupFlares(LaserBeam* beam);
// A burn mark where the beam touches a surface: at the point, on the normal, smeared along the
// sweep when one is given, carried by the solid moby (or null).
void VeruvEvizez_SpawnBurnMark(const LaserLevelParams* block, const VEC3& point, const VEC3& normal, const VEC3* sweep,
                               Moby* moby);
// The burn-mark class's update: while the owner's block has markEmbers, every m-th mark (m 10
// to 20, picked afresh every 10 to 19 frames) that still burns gives off embers.
void VeruvEvizez_MarkEmbersCallback(PAR_Emitter* emitter);
int32_t VeruvEvizez_BurnMarkClass();
// Embers given off so far (glow, spark, glow and streak make one).
extern uint32_t VeruvEvizez_EmbersEmitted;
void VeruvEvizez_PrepareLevelBlock(LaserLevelParams* block);
// n sparks into the beam's emitter, the first b frames old, then one every spacing frames.
void LaserBeam_EmitSparks(LaserBeam* beam, int32_t n, float b, float spacing);
void VeruvEvizez_RegisterSparkClass();
// The spark class's draw callback: ages, moves and projects the sparks of one emitter.
uint32_t VeruvEvizez_ParticleUpdate(void* out, uint32_t capacity, PAR_Emitter* emitter, const PAR_ClassInfo* info);
// Sparks emitted so far by the beams (what the spark class was handed).
extern uint32_t VeruvEvizez_SparksEmitted;
extern const ActorClassOps LaserImpact_Ops;
