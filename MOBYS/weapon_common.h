// Steps that many weapon types share: finding a level type by signature, the spawn matrix of a
// shot from its direction, one damage-table entry dealt to one victim with its kill experience,
// the weapon-use mark of the level's task trackers, random values and tick conversion.
#pragma once
#include <cstdint>

#include "SHARED/maths.h"
#include "SHARED/signature.h"

struct Moby;
struct MobyType;
struct Player;

// Moby kinds a shot's line query meets (collision kind of CollisionResult::kind).
enum { WEAPON_HIT_MOBY = 2 };

// The level's MobyType whose name signature is sig, or null.
MobyType* WEAPON_FindLevelType(Signature sig);
// The signature of the type's first form (its default), or 0 for a type without forms.
Signature WEAPON_DefaultForm(const MobyType* type);
// Whether the moby is active and of the level type named by sig.
bool WEAPON_IsActiveOfType(const Moby* moby, Signature sig);

// A shot's spawn matrix: row 0 = up x direction, row 1 = up, row 2 = the direction, row 3 = the
// origin (the rows are not made orthogonal).
MATRIX4 WEAPON_SpawnMatrix(const VEC3& direction, const VEC4& origin);

// Deals damage entry `entry` to the victim through its Damage hook (mode 2 halves the amount) and
// pays the owner's weapon the kill experience. Gives the hook's answer (0 when the victim has no
// hook or the entry is outside the table); *levelUp (optional) says whether the weapon gained a level.
int32_t WEAPON_DamageVictim(Moby* victim, int32_t entry, const VEC4* point, const VEC4* direction, Moby* source,
                            Player* owner, int32_t weapon, bool* levelUp);

// The hero's muzzle override: while the held weapon touches a wall, shots start just off the
// wall (the contact point + 0.02 x its normal). False, with *muzzle untouched, without a contact.
bool WEAPON_WallMuzzle(const Player* owner, VEC3* muzzle);

// The weapon-use mark: on the levels named (7 and 9 for most weapons), byte 13 of the level's task
// trackers becomes 0x80 while it holds 1 to 63.
void WEAPON_MarkWeaponUse(bool level7Too);

// rand() scaled into [0, 1), and U(a, b) = a + that x (b - a), a fresh draw each call.
float WEAPON_Rand01();
float WEAPON_Uniform(float a, float b);
// A timing stored in sixtieths of a second as frames: ticks x 0.016667 x 30.
inline float WEAPON_TicksToFrames(float ticks) { return ticks * 0.016667f * 30.0f; }

// The view camera's matrix, or the identity while there is no camera.
MATRIX4 WEAPON_CameraMatrix();
// Row r of a matrix as a VEC3.
inline VEC3 WEAPON_Row(const MATRIX4& m, int r) { return VEC3{m.row[r].x, m.row[r].y, m.row[r].z}; }

// The lock-on camera of the locking weapons: follow distance 5.0 and height 1.14 (owner 100,
// mode 2, rate 1.0), looking at `at` with rate 1.0 and the negated field of view.
void WEAPON_LockCamera(const VEC3& at);
// Whether a locked moby can no longer be held: inactive, dying, or flagged 8 or 0x400.
bool WEAPON_LockGone(const Moby* m);

// The unit vector of v with its length; below a squared length of 2.3841858e-7 v itself and 0.
VEC3 WEAPON_UnitOrSelf(const VEC3& v, float* length = nullptr);

// A moby's position (matrix row 3) as a VEC3, and setting it.
VEC3 WEAPON_Position(const Moby* moby);
void WEAPON_SetPosition(Moby* moby, const VEC3& position);
