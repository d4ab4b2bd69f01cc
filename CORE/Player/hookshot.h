// The hookshot (hero state 37): with the Tethershot held the hero throws a rope at a "Hookshot"
// anchor moby, then swings from it or is pulled toward it; the rope is drawn from the gadget to
// the anchor while it flies and while the hero hangs on it. The same file holds the scripted
// launch (state 34): a launch animation, its root motion, a ballistic flight, the landing and the
// recovery.
#pragma once
#include <cstdint>

#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;

// The hookshot block of the hero record. mode is the sub-mode to take at the end of this step
// (0 none, 2 pull wind-up, 3 pull, 4 swing).
struct HookshotBlock {
  int32_t mode;
  float pullProgress;  // 0..1 along the pull
  float pullRate;      // added to pullProgress a step
  float length;        // rope length (swing) or pull distance
  float lengthSpeed;   // velocity of the rope-length spring
  Moby* target;        // the anchor
  float ropeOut;       // how far the rope has flown, 0..1
  float ropePhase;     // texture phase of the drawn rope, 0..1
  VEC4 pullStart;      // the hero's position when the pull began
  VEC3 swingVelocity;  // a step
  VEC3 swingPush;      // the first push of a swing
  uint8_t gadgetAnimStarted;
  uint8_t released;    // fire let go or the weapon changed
  uint8_t pushActive;
  uint8_t ropeDrawn;   // the rope was drawn in this frame
};
static_assert(sizeof(HookshotBlock) <= sizeof(Player::hookshotBlock));
HookshotBlock& HOOKSHOT_Block(Player* p);

// The type name signature anchors are recognised by ("Hookshot"), set at start-up.
extern Signature HOOKSHOT_AnchorSignature;
void HOOKSHOT_StaticInit();

// What the anchor layer answers: an anchor's squared reach, and its notice that a hook starts or
// ends on it. That layer is absent from this build: the slots hold its empty hooks (no anchor is
// ever in reach), which a test may replace.
extern float (*HOOKSHOT_AnchorRange)(Moby* anchor);
extern void (*HOOKSHOT_AnchorUse)(Moby* anchor);

// The anchor in front of the look matrix: pickNearest 0 the first visible one in grid order, 1
// the nearest (ties keep the earlier); null when none qualifies.
Moby* HOOKSHOT_FindTarget(Player* p, int32_t pickNearest);
// Throws the rope at the anchor from another state (the hero in the air); true when it started.
bool HOOKSHOT_StartRope(Player* p, Moby* anchor);
void HOOKSHOT_Enter(Player* p, Moby* anchor);
void HOOKSHOT_Update(Player* p);
void HOOKSHOT_Exit(Player* p);
// The held gadget's animation callback: the rope's flight and its drawing.
void HOOKSHOT_RopeCallback(Moby* gadget);
// The rope from `from` to `to` cut into pieces of 0.4: the first ends (1 + phase) x 0.4 along it,
// each further one 0.4 on, the last exactly at `to`. Writes each piece's start and end (2 points
// a piece, at most `capacity` pieces) and gives their count (0 for a rope shorter than 0.4).
int32_t HOOKSHOT_CutRope(VEC3* points, int32_t capacity, const VEC3& from, const VEC3& to, float phase);

// The launch (state 34): enter, step, and the hero moby's pose step for the animation's root motion.
void LAUNCH_Enter(Player* p);
void LAUNCH_Update(Player* p);
void LAUNCH_PoseStep(Player* p);
// The frame the launch flies to (its point (0, 0, -2) is the goal), or null: then the launch
// keeps its place until its animation ends.
void LAUNCH_SetTarget(const MATRIX4* target);
