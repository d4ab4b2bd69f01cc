// The wrench's extras by the hero's full armor set (0 none, 1 to 13) and the crate-crusher item:
// a per-frame effect while the wrench is out, the flight extra of a thrown wrench, the hit extra
// of every struck moby, and the slam at the end of the slam chain with its push wave.
#pragma once
#include <cstdint>

#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;

// The sounds the extras play, by number: the shared weapon sounds 0 to 7, the armor sounds from
// WRENCH_ARMOR_SOUND, the crate-crusher slam and the flame loop of sets 1 and 13.
enum { WRENCH_ARMOR_SOUND = 100, WRENCH_SLAM_SOUND = 200, WRENCH_FLAME_LOOP = 300 };

// The services of other modules that the extras call, through one record so that their choices
// can be tested with the calls recorded; the game uses the services themselves.
struct WrenchArmorOps {
  void (*groundPuff)(const VEC3* at, int32_t preset);
  void (*groundFx)(const VEC3* at, const VEC3* normal, int32_t large);
  void (*linksStart)(Moby* wrench);
  void (*linksUpdate)();
  int32_t (*linksActive)();
  int32_t (*chargeFull)();
  void (*chargeReset)();
  void (*effect)(int32_t type, const VEC3* at);
  void (*particle)(int32_t kind, const VEC3* position, const VEC3* velocity, uint32_t colour, int32_t blend,
                   int32_t textureSlot, int32_t spare, uint8_t nearLayers, int16_t depthBias, float size, float gravity,
                   float lifeFrames, float fadeFrames, float spin, float sizeStep, float damping, float startDelay);
  int32_t (*arcSprites)(const VEC3* origin, const VEC3* direction, const FX_ArcDesc* desc, const int32_t textures[2]);
  void (*flame)(Moby* moby, uint32_t entry, uint32_t experienceWeapon, Player* player, float frames);
  void (*poison)(Player* player, Moby* moby, uint32_t entry, uint32_t experienceWeapon, float frames);
  void (*sound)(Moby* at, int32_t which, SND_Positional** handle);
  void (*shake)(const VEC3* at, float innerSq, float outerSq, float push, float minStrength, float maxStrength);
  Moby* (*groundShard)(Player* owner, const VEC3* position, const VEC3* direction, Moby* platform, uint32_t delay,
                       float life, float growth);
  Moby* (*gravityCrystal)(Player* owner, const VEC3* position, Moby* platform);
};
extern WrenchArmorOps Wrench_Armor;
extern const WrenchArmorOps Wrench_ArmorServices;

// The 8 ground points in hero space, left to right in front of the hero.
extern const VEC3 Wrench_GroundPoints[8];

void Wrench_ArmorTypeLoad();
void Wrench_ArmorFrameEffect(Moby* wrench, Player* hero);
void Wrench_ArmorFlightEffect(Moby* wrench, Player* hero);
// Hit extra with the contact point, the direction of the strike and the first Damage answer.
void Wrench_ArmorHitEffect(Moby* wrench, Player* hero, Moby* victim, const VEC3* point, const VEC4* direction,
                           int32_t result);
void Wrench_Slam(Moby* wrench, Player* hero);
void Wrench_PushWave(Moby* wrench, const VEC3* centre, float fraction);
