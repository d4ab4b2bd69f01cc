// The hero's decorations driven by its armor sets and by the Wrench: glitter (a tint, sparkles at
// the joints and a chameleon decoy every 30 frames while the hero moves), electric arcs between
// random joints of the hero or the wrench, and the charge glow that makes the armor and the wrench
// glow red once a charge total is full.
#pragma once
#include <cstdint>

#include "EFFECTS/spawner.h"
#include "SHARED/maths.h"

struct Moby;
struct Player;

// ---- Glitter and decoys -------------------------------------------------------------------------
void HeroGlow_Init();
void HeroGlow_Enable(int32_t on);
void HeroGlow_Update();
void HeroGlow_Apply(Player* player);
// Six dark sparkles at fixed points of the moby's frame (the wrench's).
void HeroSparks_Emit(Moby* wrench);

struct HeroGlowState {
  Moby* decoy;
  float decoyTimer;  // frames
  float strength;    // 0 full effect, 1 none
  int32_t mode;      // 1 running, 0 stopped
  uint8_t decoyStarted;
};
const HeroGlowState* HeroGlow_GetState();
// The glitter sprites' draw key (its texture field set by HeroGlow_Init).
extern uint32_t HeroGlow_Key;

// ---- Joint arcs -----------------------------------------------------------------------------------
struct HeroLink {
  SpawnerNode node;  // desc null while no arc runs
  VEC3 endA, endB, up;
  uint32_t jointA, jointB;
};
void HeroLinks_Init();
void HeroLinks_Start(Moby* hero);
void WrenchLinks_Start(Moby* wrench);
void HeroLinks_Update();
void WrenchLinks_Update();
int32_t HeroLinks_IsActive();
int32_t WrenchLinks_IsActive();
void HeroLinks_Stop();
// 1 when the wrench's arcs were running (they are stopped), else 0 and nothing changes.
int32_t WrenchLinks_Stop();
// Starts an arc between two different joints drawn from the candidates that the current skeleton
// has; with fewer than two such candidates no arc starts (the node stays empty).
void HeroLinks_StartLink(HeroLink* link, const SpawnerDesc* desc, Moby* moby, const uint32_t* joints, int32_t n);
void HeroLinks_TrackEnds(HeroLink* link, Moby* moby);
// The hero's three links and the wrench's two (tests).
HeroLink* HeroLinks_Get(int32_t set, int32_t index);

// ---- Charge glow ----------------------------------------------------------------------------------
enum { CHARGEFX_MAX = 15 };
void ChargeFx_Add(float amount);
int32_t ChargeFx_IsFull();
void ChargeFx_Reset();
void ChargeFx_Update();
float ChargeFx_Total();
