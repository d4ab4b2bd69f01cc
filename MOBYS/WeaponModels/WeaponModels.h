// Weapon types that bring models into the level: the vendor's preview models and the held
// models of gadget weapons. Only the PDA reacts to the fire button (it opens the vendor screen)
// and the barrier belt sets weapon part flags when created.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;

constexpr Signature DUAL_BLASTER_HUD_SIG = 0x1180493E;
constexpr Signature ACID_GLOVE_HUD_SIG = 0xF3F832BB;
constexpr Signature HIVE_MINE_GLOVE_HUD_SIG = 0xE81B028A;
constexpr Signature STATIC_BARRIER_BELT_SIG = 0xF3E0E45F;
constexpr Signature PDA_SIG = 0x06330CA5;
constexpr Signature MAP_SCANNER_GADGET_SIG = 0xCF8E8650;

// The held gadgets' private block: the owner WEAPON_Update writes.
struct GadgetPrivate {
  Player* owner;
};
static_assert(sizeof(GadgetPrivate) == 4);

extern const MobyClass DualBlasterHUD_Class;
extern const MobyClass AcidGloveHUD_Class;
extern const MobyClass HiveMineGloveHUD_Class;
extern const MobyClass StaticBarrierBelt_Class;
extern const MobyClass PDA_Class;
extern const MobyClass ShrinkRayGadwick_Class;
extern const MobyClass MapScannerGadget_Class;

int32_t StaticBarrierBelt_Init(Moby* moby);
void PDA_Update(Moby* moby, float dt);
