// The ChameleonDecoy: a short-lived double of the hero spawned by the hero glow. It keeps the
// positions of the hero's joints at its spawn, draws them as a sparkling silhouette that fades with
// its life, and on four frames out of five publishes itself, instead of the hero, as the target
// enemies go for. It takes no damage.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;

constexpr Signature CHAMELEON_DECOY_SIG = 0x0D9D072B;  // "CHAMELEONDECOY", also its form
constexpr int32_t CHAMELEON_DECOY_JOINTS = 59;

struct ChameleonDecoyPrivate {
  Player* owner;
  float life;  // frames given at the spawn; the moby's user float holds the life left
  VEC3 joints[CHAMELEON_DECOY_JOINTS];
  int8_t publishCounter;
  uint8_t pad[3];
};
static_assert(sizeof(ChameleonDecoyPrivate) == 720);

extern const MobyClass ChameleonDecoy_Class;
// The joints of the hero moby the silhouette shows, in order.
extern const uint8_t ChameleonDecoy_JointIndices[CHAMELEON_DECOY_JOINTS];
// The silhouette sprites' draw key (its texture field set at type load).
extern uint32_t ChameleonDecoy_SpriteKey;

// A decoy of the owner living `life` frames, or null (no owner, the owner grinding, no type or
// no free instance).
Moby* ChameleonDecoy_Spawn(Player* owner, float life);
// Draws the silhouette: one sprite per kept joint, alpha by the life left.
void ChameleonDecoy_Burst(Moby* decoy);
int32_t ChameleonDecoy_Init(Moby* moby);
void ChameleonDecoy_Update(Moby* moby, float dt);
void ChameleonDecoy_Destroy(Moby* moby);
int32_t ChameleonDecoy_Damage(Moby* moby, int32_t kind, int32_t weapon, const VEC4* point, const VEC4* direction,
                              Moby* source, float amount);
void ChameleonDecoy_TypeLoad(MobyType* type);
void ChameleonDecoy_TakeTarget(Moby* decoy);
