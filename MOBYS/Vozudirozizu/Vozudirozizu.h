// The Vozudirozizu (weapon 17): a held water gun. While fire is held it sprays the shared water
// stream from its nozzle joint with four turning cones at the nozzle; a loop sound follows where
// the water lands and lingers 15 frames after the last splash. It uses no ammunition. The
// watering of the level's objects goes through hooks that do nothing in this program.
#pragma once
#include <cstdint>

#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;
struct WaterStream;

constexpr Signature VOZUDIROZIZU_SIG = 0x1CDF15E7;  // "VOZUDIROZIZU"
constexpr Signature VOZUDIROZIZU_FORM = 0xDC1BFEC5;  // the form its weapon-table rows spawn
constexpr int32_t VOZUDIROZIZU_WEAPON = 17;
constexpr uint8_t VOZUDIROZIZU_LINGER = 15;

struct VozudirozizuPrivate {
  Player* owner;
  uint16_t conePhase[4];  // 0 to 2048
  SND_Positional* loopSound;
};
static_assert(sizeof(VozudirozizuPrivate) == 16);

extern const MobyClass Vozudirozizu_Class;

int32_t Vozudirozizu_Init(Moby* moby);
void Vozudirozizu_Destroy(Moby* moby);
void Vozudirozizu_Update(Moby* moby, float dt);
void Vozudirozizu_TypeLoad(MobyType* type);
void Vozudirozizu_PostPose(Moby* moby);
void Vozudirozizu_Water(Moby* moby);
// The stream every instance shares.
WaterStream* Vozudirozizu_Stream();
// Frames the loop sound stays after the water stops landing (the moby's linger byte).
uint8_t& Vozudirozizu_Linger(Moby* moby);
