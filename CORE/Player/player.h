// The hero: the one Player record (heroObject), its start-of-level set-up, the services mobys
// call on it, the motion helpers, the state machine with its 79 states, ground movement, the
// floor probe and the binding of the level's hero moby. States are plain numbers 0 to 78; every
// change goes through requestedState and PLAYER_ChangeStates. The state machine counts in update
// passes, two per frame (60 a second); the clocks take the frame step in seconds.
#pragma once
#include <cstdint>

#include "CORE/hero_target.h"
#include "CORE/Player/hero_run.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/camera.h"
#include "ENGINE/collision_result.h"
#include "ENGINE/grid.h"
#include "ENGINE/motion.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyType;
struct GDE_Sound;
struct SND_Positional;
struct ANIM_Event;

constexpr int32_t HERO_STATE_COUNT = 79;
constexpr int32_t HERO_SOUND_COUNT = 11;

// `flags` bits.
enum : uint32_t {
  PF_FOOT_ADAPT = 0x1,
  PF_AIM_TURN = 0x2,
  PF_HOLD_CAMERA = 0x10,
  PF_WEAPON_USE = 0x20,
  PF_LEDGE_GRAB = 0x40,
  PF_SLIDE = 0x80,
  PF_WADING = 0x100,
  PF_FEED_TARGET = 0x400,
  PF_NO_HOLD_WEAPON = 0x800,
  PF_AIM_FREELOOK = 0x1000,
  PF_FIRE_POSE = 0x2000,
  PF_ROTOR_REQUEST = 0x4000,
  PF_UPDATE_ENABLED = 0x8000,
  PF_COMPANION_IDLE = 0x10000,
  PF_LOOK_AT = 0x20000,
  PF_NO_ARMOR_MIRROR = 0x40000,
  PF_FREELOOK = 0x100000,
  PF_ANY_DROP = 0x200000,
  PF_ABILITY_400000 = 0x400000,
  PF_FRAME_800000 = 0x800000,
  PF_NO_ROTOR_JUMP = 0x4000000,
  PF_STARTED = 0x80000000u,
};
// `flags2` bits.
enum : uint32_t {
  PF2_WAS_WADING = 0x1,
  PF2_FOLLOW_CAM = 0x8,
  PF2_WALL_PUSH = 0x10,
  PF2_CAM_NORMAL = 0x40,
};

// Probe results and kinds of PLAYER_ProbeFloor.
enum { PROBE_FLOOR = 0, PROBE_NONE = 1, PROBE_SLIDE = 5, PROBE_HAZARD = 6 };
enum { FLOORKIND_NOT_WATER = 1, FLOORKIND_WATER = 2, FLOORKIND_GRIPBOOTS = 3, FLOORKIND_PLAIN = 4 };
// Polygon flags of floors as the hero reads them.
enum : uint16_t { POLY_SLIDE = 0x1, POLY_HAZARD = 0x2, POLY_MAGNETIC = 0x4, POLY_WATER = 0x8 };

// One row of a locomotion table (seven 4-byte fields).
struct LocoRow {
  float referenceSpeed;
  float topSpeed;
  int32_t anim;
  float footstep1;  // thirtieths of a second of the animation
  float footstep2;
  float threshold;
  int32_t partner;  // -1 none
};
extern LocoRow PLAYER_RunTable[3];
extern LocoRow PLAYER_WadeTable[2];
extern LocoRow PLAYER_StrafeTable[2];

// Weapon block: what the weapon selection keeps in the hero (the weapon module fills it).
typedef int32_t (*PlayerFireStateFn)(struct Player* p, Moby* weapon, int32_t* outState, float step);
typedef int32_t (*PlayerPoseFn)(struct Player* p, Moby* weapon);
struct PlayerWeaponBlock {
  PlayerFireStateFn fireState;
  PlayerPoseFn pose;
  int32_t current, pending, last, previous, forcedSwitch, fallback;
  int32_t request[4];
  uint8_t requestFlags[4];
  int32_t switchState;
  float hold;
  uint16_t animOption;
  uint8_t ready;         // the weapon is out and ready
  uint8_t visible;       // the visible-weapon byte
  uint8_t holdFlag;      // rescale the held weapon
  uint8_t pad[3];
  float holdScale;
  int32_t poseId, prevPoseId;
  float rangeFactor;  // shots' range factor, 1.0 from the start of every hero frame
  VEC3 aim[2];        // the aim vectors a weapon sets with PF_LOOK_AT (one per gun)
};

// The first-person block: view mode 1 entering, 2 active, 3 leaving, 4 exit pending, 5 off. The
// view's timers run at 1/60 a frame. flags: 0x01 toggle latched, 0x02 weapon placed in the view,
// 0x04 the held weapon drawn in the overlay, 0x10 hero hidden.
using PlayerLookRateFn = float (*)(struct Player* p);
struct PlayerFirstPerson {
  MATRIX4 viewMatrix;    // also the fixed camera's record and the start of the blend back
  MATRIX4 weaponMatrix;  // what lookMatrix copies while the view is on
  MATRIX3 basis;         // rows side, up, forward
  int32_t viewMode;
  CameraBlend cameraBlend;
  VEC3 cameraPos;
  float forwardOffset;
  CameraFixedFov cameraUser;  // cameraUser.fov is the view's field of view of this frame
  PlayerLookRateFn aimSpeedFn;
  uint8_t flags;
  uint8_t pad[3];
  VEC3 startPos, eyePos;
  float yaw, yawSpeed, pitchStart, pitchTarget, pitch, pitchSpeed;
  float blend, blendRate;
  int32_t crosshairTexture;
  float crosshairAlpha, crosshairPhase, crosshairFlash;
  float sphereHeight, sphereRadius;
  VEC3 holdOffset, holdBase, aimVector;
  float muzzleLength, pushBack, pushBackSpeed, probeRadius, convergence;
  float tintAlpha, hitFlash;
};

// A joint manipulator record of the hero moby's mixer (head, torso, arm): room for the whole
// manipulator, so that one's fader does not run into the next one's rotation.
struct PlayerManipulator {
  alignas(16) uint8_t bytes[sizeof(ANIM_Manipulator)];
};
static_assert(sizeof(PlayerManipulator) >= sizeof(ANIM_Manipulator));

// Ground adaption of one leg: the settings block, then what the probe and the angles keep, and
// the three joint overrides (thigh, shin, ankle) of the hero moby's mixer.
struct LegAdaptSettings {
  int32_t footJoint, thighJoint, shinJoint, ankleJoint;
  VEC3 thighAxis, ankleAxis, shinAxis;
  float bendMax, bendMin, tiltMax, tiltMin, bendRate, tiltRate;
  VEC3 sideAxis;
};
struct LegAdapt {
  LegAdaptSettings settings;
  float bend, gap;
  VEC3 footPoint, footOffset;
  float tilt, slope;
  MATRIX4 footMatrix;
  MATRIX3 footFrame;
  ANIM_Manipulator thighOverride, shinOverride, ankleOverride;
  uint8_t poseMissing;  // the skeleton last posed has no foot joint
};

// The overlay animation block: the mixer layer, the animation playing, asked for and chained
// next (PLAYER_OVERLAY_NONE for none), the bone set the layer is built on and the one wanted.
constexpr int32_t PLAYER_OVERLAY_NONE = 0xFFFF;
struct PlayerOverlay {
  ANIM_Secondary layer;
  int32_t anim, wanted, next;
  int32_t boneSet, wantedBoneSet;
  uint8_t active;  // the layer is playing
  uint8_t held;    // somebody asked for the overlay in this pass
};

struct Player {
  // 1. Placement.
  MATRIX4 matrix;
  MATRIX4 lookMatrix;
  MATRIX4 inputFrame;
  // 2. Input of this frame.
  VEC4 moveDir;
  float moveAmount;
  uint32_t padHeld;
  uint32_t padPressed;
  float stickX, stickY;
  uint32_t padMask;
  // 3. Identity.
  uint32_t initStamp;
  int32_t reservedWord;
  int32_t playerSlot;
  // 4. State words.
  int16_t state;
  int16_t requestedState;
  int16_t timedState;
  int16_t enteredState;
  uint16_t subState;
  int16_t prevSubState;
  uint16_t armorDrawFlags;
  uint16_t pad4;
  // 5. Movement block.
  float moveConst[6];  // 0.17, 0.08, 0.3, 0.03, -0.012, -0.002
  int32_t airPhase;    // 0 ground, 1 rising, 2 falling
  VEC4 velocity;       // per pass
  float gravity;
  float jumpSpeed, doubleJumpSpeed, rotorGravity, bounceSpeed, longJumpSpeed;
  int32_t jumpHoldDelay, doubleJumpWindow, airAttackWindow, hoverDelay;
  int32_t coyoteFrames;
  float jumpLift;
  float hoverDuration, hoverTime;
  float landingLockTime;
  VEC3 slideDir;
  float slideSpeed;
  float slideCountdown;
  float turnAmount, turnSign;
  int32_t comboHitDone;
  // The wall jump: the wall's normal (w 0), the point on the wall it moves to and where it began.
  VEC4 wallNormal;
  VEC3 wallJumpTarget;
  VEC4 wallJumpStart;
  // 6. Motion springs.
  MotionVecSpring headingBackup;
  MotionVecSpring heading;
  MotionSpring speed;
  MotionSpring speedScale;
  float smWords[2];
  float frameGroundDist;
  float motionSpare;
  VEC4 prevPosition;
  VEC4 frameMove;
  VEC3 frameVelocity;
  VEC3 lookDir;
  float headingSnapCount;
  MotionSpring groundHeight;
  MotionVecSpring upSpring;
  // 7. Floor contact.
  uint8_t onFloor;
  uint8_t pad7[3];
  Moby* floorObject;
  Moby* floorObjectPrev;
  float floorObjectY;
  float floorHeight;
  VEC3 floorPoint;
  CollisionResult floorContact;
  float floorTuning;  // 0.6
  int32_t currentAnim;
  // 8. Overlay animation, alternate character, stance and crank blocks.
  PlayerOverlay overlay;
  uint8_t altCharBlock[64];
  // Delays before a weapon stance starts and before the upper body goes back to neutral.
  float stanceRaiseTimer, stanceLowerTimer;
  uint8_t stanceBlock[8];
  uint8_t crankBlock[32];
  // 9. Footsteps.
  float footY;
  uint8_t footstepLeft, footstepRight;
  uint8_t pad9[2];
  // 10. Clocks.
  float frameTime, sixtiethClock, totalTime, frameScale, activeTime, idleTime, clockA, clockB, clockC;
  // 11. Attached mobys.
  Moby* slideMoby;
  Moby* heroMoby;
  Moby* cogsyPack;
  Moby* heldWeapon;
  Moby* heldExtra;
  Moby* rotorpack;
  Moby* levelHeroMoby;
  Moby* altCharacterMoby;
  Moby* armor[6];
  int32_t armorCombo;
  Moby* rideObject;
  Moby* backItemA;
  Moby* backItemB;
  Moby* headAttachment;
  Moby* backItemC;
  void* attachSpare;
  // 12. Leg adaption records (left, right).
  LegAdapt legAdapt[2];
  // 13. Flags and vitals.
  uint32_t flags;
  uint32_t flags2;
  float health, maxHealth;
  VEC3 savedDir;
  uint32_t immunityFrames;
  int32_t specialAnimCount;
  float knockSpeed;  // 0.05 when the last damage knocked the hero back, else 0
  float legAdaptLift;
  // 14. Weapon block.
  PlayerWeaponBlock weapon;
  // 15. State machine block, companion idle and timers.
  uint8_t smByte;
  float smFloats[6];
  float cogsyIdleTimer;
  int32_t cogsyIdleAnim;
  float cogsyRestTimer;
  float waitTimer;
  int32_t idleFidgetAnim;
  float countdownA, countdownB;
  float stateTime;
  // 16. Platform block: motion of the platform under the hero, its rotation and a last word.
  VEC3 platformMove;
  float platformWord;
  MATRIX3 platformRotation;
  float platformLast;
  // 17.
  MATRIX4 safeMatrix;
  // 18.
  VEC3 smVec;
  float hazardMeter;
  float hazardMeterFull;
  SND_Positional* backItemASound;
  uint8_t hazardWarning;  // the hazard meter's warning level last pass (0xFF none)
  // 19. Lean, hookshot, ledge, gripboots, grind, grind-contact and grind-lock blocks.
  HeroLeanSprings lean;
  uint8_t hookshotBlock[96];
  uint8_t ledgeBlock[96];
  uint8_t gripbootsBlock[64];
  uint8_t grindBlock[128];
  uint8_t grindContactBlock[64];
  struct {
    Moby* lockMoby;
    Moby* lockBeam;
    int32_t lockSavedWeapon;
    uint32_t words[5];
  } grindLock;
  // 20.
  VEC4 spawnPosition;
  VEC4 spawnHeading;
  // 21.
  void* nullPointer;
  // 22. First-person block.
  PlayerFirstPerson firstPerson;
  // 23. Camera and level.
  float cameraLift;
  VEC3 cameraOffset;
  float cameraBlend, cameraBlendRate;
  int32_t heroLevel;
  uint8_t posedThisFrame;
  uint8_t pad23[3];
  GridNode gridEntry;
  // Offered every damage first: -1 lets it go on (the amount, kind and knock may be changed
  // through their addresses), any other value ends the damage with that value.
  int32_t (*damageOverride)(Player* p, float* amount, int32_t* kind, uint8_t* knock, const VEC3* source,
                            const VEC3* normal, void* extra, float original);
  // 24. Joint arrays of the attached skinned mobys (48-byte joint transforms).
  ANIM_JointTransform heldWeaponJoints[32];
  ANIM_JointTransform armorJoints[6][32];

  // Records of the outside world that the hero keeps beside its own: the push of outside code
  // in this pass, the weapon wall record, the hero moby binding's aiming state.
  VEC3 pushMove;
  MATRIX3 pushTurn;
  uint8_t weaponWallContact;
  VEC3 weaponWallPoint;
  VEC3 weaponWallNormal;
  PlayerManipulator headTurn, torsoJoint, armJoint;
  QUAT headRotation, headRotationTarget;
  float headRotationSpeed;
  uint8_t boneCallbackRan;
  float lastMobyForwardX, lastMobyForwardZ;
  MotionSpring torsoRecoil, torsoTurn, hipTilt;
  int32_t boneSetupDone;
  Moby* lastSprout;
  int32_t bounceCount;
  VEC4 deathPosition;
  float deathTimer;  // the count of the death states
  int32_t livingDecoys;
  // The saved hero placement and the alternate character's placement the level's continue
  // point stores, each null or a matrix.
  const MATRIX4* savedPlacement;
  const MATRIX4* altPlacement;
  // The level's tallies the hero keeps: byte 0 the challenge (1 to 63 while one runs), byte 1
  // set by every damage that reaches the hero, the u16 kill tally at byte 6.
  uint8_t levelStats[16];
};

enum { HERO_STAT_CHALLENGE = 0, HERO_STAT_HIT = 1 };

extern Player heroObject;
extern Player* activePlayer;
extern bool PLAYER_FirstPass;
extern GDE_Sound* heroSounds[HERO_SOUND_COUNT];
extern bool PLAYER_LevelHasGadwick;
// The ground object of the last safe placement.
extern Moby* PLAYER_SafeGroundObject;
// The hero's particle classes (ripples, dust, footstep strip), registered at level load.
extern uint32_t PLAYER_RippleClass, PLAYER_DustClass, PLAYER_StripClass;
// The footstep dust: at most one small grey puff a frame, rising and fading.
struct FX_RandomCountDesc;
extern const FX_RandomCountDesc PLAYER_DustDesc;
// The strips behind the hero's feet and the wading ripples (sizes 0.15).
struct FX_AlongDesc;
extern const FX_AlongDesc PLAYER_StripDesc, PLAYER_RippleDesc;
void PLAYER_RegisterParticleClasses();

// ---- Record and initialisation ----
void PLAYER_InitHero();
void PLAYER_Init(Player* p);
void PLAYER_InitBody(Player* p);
void PLAYER_LoadLevelResources();
void PLAYER_FindSound();
void PLAYER_UpdateTimers(Player* p, float step);
uint32_t SYS_GetSeedTime();
float CONTROLLER_StickToAxis(uint8_t byte);
bool PLAYER_IsFollowCamActive(const Player* p);
// The level's hazard-floor damage for a level number and challenge mode.
float PLAYER_HazardFloorDamage(int32_t level, bool challenge);

// ---- Services ----
int32_t PLAYER_GetState(const Player* p);
int32_t PLAYER_GetHeroState();
bool PLAYER_InState58(const Player* p);
bool PLAYER_HeroInState58();
int32_t PLAYER_IsPlayer(const Player* p);
int32_t PLAYER_InState33Or57(const Player* p);
bool PLAYER_IsDying(const Player* p);
void PLAYER_GetHealth(const Player* p, float* health, float* maxHealth);
void PLAYER_GetHeroHealth(float* health, float* maxHealth);
MATRIX4* PLAYER_GetLookMatrix(Player* p);
MATRIX4* PLAYER_GetLookMatrixOfHero();
void PLAYER_GetFlags(const Player* p, uint32_t* flags, uint32_t* flags2);
void PLAYER_GetHeroFlags(uint32_t* flags, uint32_t* flags2);
void PLAYER_HoldCamera(Player* p, bool alsoOption);
void PLAYER_HoldHeroCamera(bool alsoOption);
void PLAYER_SetUpdateEnabled(Player* p, bool on);
void PLAYER_SetHeroUpdateEnabled(bool on);
void PLAYER_SetRideObject(Player* p, Moby* object);
void PLAYER_ClearRideObject(Player* p);
void PLAYER_ClearHeroRideObject();
void PLAYER_NotifyRideObject(Player* p);
void PLAYER_ForceHurtState(Player* p, int32_t s);
void PLAYER_ForceHeroHurtState(int32_t s);
// Damage to the hero (0 ignored, 1 absorbed, 2 hurt, 3 killed, else the override's answer);
// source and normal may be null.
int32_t PLAYER_TakeDamage(Player* p, int32_t kind, bool knock, const VEC3* source, const VEC3* normal, void* extra,
                          float amount);
int32_t PLAYER_DamageHero(int32_t kind, bool knock, const VEC3* source, const VEC3* normal, void* extra, float amount);
int32_t PLAYER_SetHeroMobyOfLevel(Moby* moby, bool force);
void PLAYER_SetAnimFlag(Player* p, uint16_t value);
uint16_t PLAYER_GetAnimFlag(const Player* p);
bool PLAYER_SetLevel(Player* p, int32_t level, bool forced);
bool PLAYER_LevelUp(Player* p);
bool PLAYER_CanLevelUp(const Player* p);
void PLAYER_SetInvulnerableTime(Player* p, float frames);
bool PLAYER_HealthNotFull(const Player* p);
void PLAYER_AddHealthPowerup(Player* p);
bool PLAYER_HasPersistData(const Player* p);
float PLAYER_GetTuningValue9();
// Callbacks that always answer 0: the one-argument hero callback, and area damage's filter of the
// class MOTION_IsClass tests (private word, source), which so skips every such moby.
int32_t PLAYER_ReturnZero(void*);
int32_t PLAYER_ReturnZero(uint32_t privateWord, Moby* source);
bool PLAYER_GiveBolts(int32_t count);
int32_t PLAYER_GetControlOption();
void PLAYER_SetHeading(Player* p, const VEC3* d);
void PLAYER_PlaceAtMoby(Player* p, const Moby* moby);
void PLAYER_PointAhead(VEC3* out, const Player* p);
bool PLAYER_GetHeroMobyInfo(float* height, VEC3* point, uint32_t* contact6, const Moby* moby);
// The Player an attached moby names in the first word of its instance data (its pvars, or its
// private block when the type has no pvars); null for none.
Player* PLAYER_OwnerOf(const Moby* moby);
void PLAYER_SetOwner(Moby* moby, Player* p);
void FIRSTPERSON_DrawCrosshair();
void PLAYER_DrawHeroScreenTint();
int32_t PLAYER_GetHeroLevel();
Player* PLAYER_GetHero();
int32_t PLAYER_GetWeaponId(const Player* p);
int PLAYER_InAltCharacterState();
uint8_t* PLAYER_GetStatistics();
Moby* PLAYER_GetCogsyPack();
float PLAYER_GetGroundValue(const Player* p);
int32_t PLAYER_GetSlot(const Player* p);

// ---- Motion, camera feed and animation helpers ----
void PLAYER_UpdateFrameMove(Player* p);
void PLAYER_UpdateCountdowns(Player* p, float step);
void PLAYER_UpdateCogsyIdle(Player* p);
void PLAYER_PostMoveNoop(Player* p);
void PLAYER_FeedCamera(Player* p);
void PLAYER_ClearCameraHold(Player* p);
void PLAYER_PublishHeroInfo(Player* p);
void PLAYER_BuildLookMatrix(Player* p);
void PLAYER_SaveSafePlacement(Player* p);
void PLAYER_OrientHeroMoby(Player* p);
void PLAYER_RunWeaponCallbacks(Player* p, float step);
float PLAYER_StickToWorld(Player* p, VEC3* out, float x, float y);
void PLAYER_StepSpeed(Player* p);
void PLAYER_MoveAlong(Player* p, const VEC3* direction, float amount);
void PLAYER_MoveAlongHeading(Player* p);
void PLAYER_ApplyGravity(Player* p, float g);
void PLAYER_CheckApex(Player* p);
void PLAYER_MoveCollide(Player* p, uint16_t mask, Moby* ignore, float lift, float radius, float airRadius);
void PLAYER_RestoreSafePlacement(Player* p);
void PLAYER_TurnUpSpring(Player* p, float angle);
void PLAYER_SetMoveSprings(Player* p);
void PLAYER_SetHeadingSpring(Player* p, float k, float d, float maxSpeed);
void PLAYER_RequestGlide(Player* p);
void PLAYER_RequestRestart(Player* p);
int32_t PLAYER_PlayAnim(Player* p, int32_t id, uint8_t a, uint8_t b, float blend, float start);
int32_t PLAYER_SnapAnim(Player* p, int32_t id, float time);
bool PLAYER_IsAnimDone(Player* p, uint8_t flag);
// The id of the animation on the hero moby's newest track slot (the slot moby flag 0x100
// chooses), -1 without a mixer or an animation there.
int32_t PLAYER_GetOverlayAnim(const Player* p);
void PLAYER_OverlayIfNotWrench(Player* p);
int32_t PLAYER_EndLockBeam(Player* p);
void PLAYER_RestoreLockWeapon(Player* p);
void PLAYER_UpdateSpecialAnim(Player* p);
void PLAYER_SetAnimRate(Player* p, float rate);
float PLAYER_GroundSlope(Player* p);
void AIM_InsertCandidate(Moby* item, uint8_t tag, int32_t position, Moby** items, int32_t count, float key,
                         float* keys, uint8_t* tags);

// ---- State machine ----
void PLAYER_FrameStart();
void PLAYER_FrameUpdate(float step);
// Level objects that hold the hero in a scene (the manned turret's camera, the pick-up scenes)
// press pad bit 0x10 for the hero: its next frame reads the bit in its button word, as if held.
// The argument is not read.
void PLAYER_InjectPadBit(uint32_t bit);
// The hero's two update passes a frame on (non-zero) or off, as the menus leave the hero: the
// update-enabled bit of the hero's flags.
void PLAYER_SetDoubleStep(int32_t on);
void PLAYER_Update(Player* p, float step);
// One update pass of the state machine (the hero frame runs two, with the weapons after each).
void PLAYER_UpdatePass(Player* p, float step);
void PLAYER_ClearFrameFlags(Player* p);
void PLAYER_PreUpdate(Player* p);
void PLAYER_SetStateAbilities(Player* p);
void PLAYER_UpdateState(Player* p);
// The weapon stance of a state that asks for it (stance not 0): the overlay layer holds it for
// this pass, unless the wrench is the weapon.
void PLAYER_StanceStep(Player* p, int32_t stance);
// The updates of the table's rows without a case of their own, before the common tail: the
// grind-rail lock's shrink (75) and grow (78); the states without behaviour run nothing here.
void PLAYER_UpdateOtherState(Player* p, int32_t state);
void PLAYER_PostUpdate(Player* p, float step);
int32_t PLAYER_ChangeStates(Player* p);
void PLAYER_ExitState(Player* p);
// The ability bits a state raises (flags, flags2); zeros outside 0 to 72.
void PLAYER_StateAbilities(int32_t state, uint32_t* flags, uint32_t* flags2);
void PLAYER_EnterState(Player* p, int32_t state);

// ---- Ground movement and the default update ----
float PLAYER_ReadStick(Player* p, VEC3* out, uint8_t xb, uint8_t yb, uint32_t held, uint32_t pressed);
void PLAYER_ActionRequests(Player* p, bool allowWeaponActions, bool allowGadgetStance);
void PLAYER_TurnStateActions(Player* p);
void PLAYER_SteerAndSpeed(Player* p);
float PLAYER_TurnHeading(Player* p);
float PLAYER_RotateToward(VEC3* out, const VEC3* from, const VEC3* to, float angle);
bool PLAYER_SelectLocoAnim(Player* p, const LocoRow* table, int32_t row, float top, float minimum);
float PLAYER_LocoBlendTime(int32_t cur, int32_t next, int32_t row, int32_t partner, const Moby* moby,
                           const LocoRow* table);
void PLAYER_FootstepEvents(Player* p, const LocoRow* row);
void PLAYER_DefaultStateUpdate(Player* p);
void PLAYER_CameraPushOut(Player* p, float h, float radius);
void PLAYER_DefaultHookNoop(float, float, float);
void PLAYER_WeaponWallCheck(Player* p, float height);
void PLAYER_RebuildMatrix(Player* p);
bool PLAYER_PullBack(const Player* p);
void PLAYER_UpdateStand(Player* p);
void PLAYER_UpdateTurn(Player* p);
void PLAYER_UpdateWalk(Player* p);
void PLAYER_UpdateStrafe(Player* p);

// ---- Floor probe, water and landing ----
int32_t PLAYER_ProbeFloor(Player* p, float* floorY, float* surfaceY, int32_t* kind, VEC3* normal, float reach,
                          float stepFactor);
int32_t PLAYER_FloorDropCheck(Player* p, float* floorY, float* surfaceY, uint16_t polyFlags, int32_t ignored);
int32_t PLAYER_ProbeFloorAt(float* drop, const VEC3* point, float height);
void PLAYER_GroundProbe(Player* p, bool footEffects);
bool PLAYER_PredictLanding(Player* p);
bool PLAYER_JumpFallCheckLanding(Player* p);

// ---- The air states ----
// The limit of the jump lift that holding cross adds to gravity (set by PLAYER_InitTuning).
extern float PLAYER_JumpLiftLimit;
// Start-up tuning of the locomotion tables and the jump lift, once when the module starts.
void PLAYER_InitTuning();
// A window of passes: false when closed, else one pass of it is used up.
bool PLAYER_ConsumeWindow(int32_t* window);
bool PLAYER_TryCoyoteJump(Player* p);
bool PLAYER_TryWallJump(Player* p);
bool PLAYER_TryDoubleJump(Player* p);
bool PLAYER_TryAirHookshot(Player* p);
bool PLAYER_TryAirAttack(Player* p);
bool PLAYER_TryRotorpackHover(Player* p);
void PLAYER_UpdateJumpHold(Player* p);
void PLAYER_DecayJumpLift(Player* p);
void PLAYER_AirWeaponPose(Player* p, bool allowDraw);
void PLAYER_UpdateJump(Player* p);        // 3, 53, 71
void PLAYER_UpdateFall(Player* p);        // 4, 64
void PLAYER_UpdateDoubleJump(Player* p);  // 6
void PLAYER_UpdateLongJump(Player* p);    // 14
void PLAYER_UpdateHover(Player* p);       // 15
void PLAYER_UpdateAirAttack(Player* p);   // 16, 17, 18
void PLAYER_UpdateWallJump(Player* p);    // 58
void PLAYER_UpdateHoverJump(Player* p);   // 73

// ---- Overlay animation ----
void PLAYER_InitOverlayAnim(Player* p);
void PLAYER_AttachOverlayAnim(Player* p, int32_t boneSet);
void PLAYER_HoldOverlayAnim(Player* p);
void PLAYER_SetOverlayAnim(Player* p, int32_t anim, int32_t next, int32_t boneSet);
void PLAYER_UpdateOverlayAnim(Player* p, bool force);

// ---- Attachments and armor sub-mobys ----
void PLAYER_AttachArmor(Player* p, int32_t slot, Signature classSig, Signature form);
void PLAYER_DetachArmor(Player* p, int32_t slot);
void PLAYER_SetArmor(Player* p, int32_t slot, Signature form);
void PLAYER_SetArmorDrawFlags(Player* p, int32_t slot, bool attached);
bool PLAYER_HasSpecialBoots(const Player* p);
bool PLAYER_HasHandArmor(const Player* p);
// Hides (false) or shows the hand a weapon replaces; true with hand armor worn.
bool PLAYER_SetSubMobyHidden(Player* p, bool show);
// Show (true) or hide (false); the global forms act on heroObject.
void PLAYER_ShowHeroMoby(Player* p, bool show);
void PLAYER_ShowCogsyPack(Player* p, bool show);
void PLAYER_SetCogsyPackHidden(bool show);
// The held weapon, put away or taken out again through the weapon switch.
void PLAYER_ShowWeapon(Player* p, bool show);
void PLAYER_SetWeaponVisible(bool show);
void PLAYER_ShowRotorpack(Player* p, bool show);
void PLAYER_SetRotorpackHidden(bool show);
void PLAYER_ShowArmor(Player* p, bool show);
void PLAYER_SetArmorHidden(bool show);
void PLAYER_SetVisible(Player* p, bool show);
void PLAYER_SetAllHidden(bool show);
// The hero moby's pose callback: every attached moby placed on the hero's joints.
void PLAYER_AttachHeldItems(Moby* heroMoby);
// The armor on its joints, on the hero moby matrix, or on a base matrix (the HUD's preview).
void PLAYER_PlaceArmor(Player* p, const MATRIX4* a, const MATRIX4* base);
void PLAYER_PlaceHeadAttachment(Player* p);
void PLAYER_PlaceBackItems(Player* p);
void PLAYER_FootstepDust(Player* p, int32_t joint);
int32_t PLAYER_AttachedAnimCallback(Moby* moby);
// The hero's pose shared with the skinned held weapon and armor: their joint sets copied from the
// hero's pose into the Player's joint arrays, and the joint callbacks that pose them from there.
int32_t PLAYER_ShareHeroJoints(Moby* heroMoby, Player* p);
int32_t PLAYER_ApplyArmorAnims(Player* p, Moby* heroMoby);
void PLAYER_HeldWeaponJointCallback(Moby* moby, uint32_t user, ANIM_Mixer* mixer);
void PLAYER_GetArmorBoneMatrix(Moby* moby, uint32_t user, ANIM_Mixer* mixer);
// A back item let go: shown again and its slot cleared (A also stops its sound and the hero's glow).
void PLAYER_ReleaseBackItemA(Player* p);
void PLAYER_ReleaseBackItemB(Player* p);
void PLAYER_ReleaseBackItemC(Player* p);

// ---- Leg adaption ----
void LEGADAPT_Init(LegAdapt* r, const LegAdaptSettings* settings);
void LEGADAPT_Register(LegAdapt* r, ANIM_Mixer* mixer);
// From the pose callback: the foot's place from the pose of its joint, the hero matrix and scale.
void LEGADAPT_UpdateFoot(LegAdapt* r, const MATRIX4* hero, float scale, float lift);
bool LEGADAPT_Probe(LegAdapt* r);
void LEGADAPT_Integrate(LegAdapt* r, float step);
void LEGADAPT_Relax(LegAdapt* r, float step);
void LEGADAPT_Apply(LegAdapt* r);
// Turning off succeeds only once both angles are back near 0.
bool LEGADAPT_SetActive(LegAdapt* r, bool on);
bool LEGADAPT_IsActive(const LegAdapt* r);
void LEGADAPT_Step(LegAdapt* r, bool on, float step);
// The pelvis lift from both records (left, then right).
void LEGADAPT_UpdateLift(LegAdapt* left, float* lift, float step);
void PLAYER_InitLegs(Player* p);
void PLAYER_RegisterLegs(Player* p);
// One pass of both legs, on or off.
void PLAYER_StepLegs(Player* p, bool on);

// ---- The level-up effect ----
struct FX_QuadPrimitive;
struct FX_BeamPrimitive;
// Phase 0 idle, 1 gathering, 2 flying to the camera, 3 sparkles; the timers count steps left.
struct LevelUpState {
  int32_t phase;
  float timer, flyTimer, sparkles;
  GDE_Sound* sound;
  uint8_t altStreak;
  float lastAlpha;       // the alpha scale of the last ring emission
  uint32_t soundStarts;  // how often the sound was started
};
const LevelUpState& LEVELUP_GetState();
void LEVELUP_SetSound(GDE_Sound* sound);
void LEVELUP_Init(Player* p);
void LEVELUP_Start(Player* p);
void LEVELUP_Update(Player* p);
void LEVELUP_EmitRing(const VEC3& centre, const VEC3& forward, float alpha);
void LEVELUP_ParticleFollow(FX_QuadPrimitive* particle, float offsetX, float offsetZ);
void LEVELUP_ParticleFade(FX_BeamPrimitive* streak, int16_t step);

// ---- Bouncy sprouts ----
void SPROUT_Enter(Player* p);               // the enter action of 70
void PLAYER_UpdateBouncySprout(Player* p);  // 70
// The level-8 bounce counter of a running challenge: one up, or cleared; reported; the count.
int32_t PLAYER_CountBounce(const Player* p, int32_t level, bool clear);
void PLAYER_UpdateLanding(Player* p);
void PLAYER_UpdateSlamLanding(Player* p);
void PLAYER_UpdateSliding(Player* p);

// ---- Wrench combo and weapon actions ----
void PLAYER_UpdateSwing(Player* p);          // 9, 10, 11
void PLAYER_UpdateWrenchThrow(Player* p);    // 36
void PLAYER_UpdateWeaponAction(Player* p);   // 23, 30, 56, 61, 62, 72
// The held weapon's state byte turned into a weapon action request (PLAYER_ActionRequests).
void PLAYER_WeaponActionHandshake(Player* p);
// The overlay stance of the upper body while a weapon is held; once a pass.
void PLAYER_UpdateWeaponStance(Player* p);

// ---- Hurt, death and restart ----
void PLAYER_UpdateHurt(Player* p);              // 20, 21, 66, 68
void PLAYER_EnterDeath(Player* p, int32_t s);   // the enter actions of 41, 44, 45, 46, 49, 50
void PLAYER_UpdateDeath(Player* p);             // 41 to 50
// One step of the frozen death camera turning to the hero (the hero only); the camera itself.
void PLAYER_DeathCameraStep(Player* p);
const MATRIX4& PLAYER_DeathCamera();
void PLAYER_UpdateHazardMeter(Player* p);

// ---- Hero moby binding and upper-body aiming ----
bool PLAYER_SetHeroMoby(Player* p, Moby* moby, bool force);
void PLAYER_BoneCallback(Moby* heroMoby);

