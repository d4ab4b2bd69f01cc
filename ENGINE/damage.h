// Area damage and the shared damage table. Weapons, enemies and effects pick table entries by
// number; DAMAGE_ApplyInSphere applies one entry to every moby touching a sphere, calling each
// victim's Damage hook and paying the hero's weapon for kills.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"

struct Moby;
struct Player;

enum { DAMAGE_SINGLE = 0, DAMAGE_CONTINUOUS = 1, DAMAGE_HALF_OVER_AREA = 2 };
enum { DAMAGE_ENTRY_COUNT = 259 };

struct DamageEntry {
  int32_t mode;    // DAMAGE_*
  float amount;    // continuous entries: the damage of one 1/30 s frame
  int32_t kind;    // the Damage hook's second argument (0 to 11)
  int32_t grade;   // the Damage hook's third argument (0 to 3)
};
static_assert(sizeof(DamageEntry) == 16);

// The base, stored just before the table: 1/30.
extern const float& DAMAGE_Base;
// Entry n of the table, or null for a number outside it.
const DamageEntry* DAMAGE_GetEntry(int32_t entry);
// Turns the continuous entries' per-second amounts into per-frame amounts; runs once at program
// start (a second call changes nothing).
void DAMAGE_InitTable();

// Applies the entry to up to 16 mobys touching the sphere (filtered by the grid mask and value
// and the class mask, as COLL_GatherMobysTouchingSphere takes them) and gives how many were
// found, damaged or not. An entry outside the table damages nothing.
uint32_t DAMAGE_ApplyInSphere(const VEC3* centre, int32_t entry, Moby* source, Player* hero, int32_t weapon,
                              uint32_t mask, int32_t value, int32_t classMask, float radius);
