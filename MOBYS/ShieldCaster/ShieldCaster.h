// The shield caster (weapon 7): a translucent bubble around the hero that soaks the hits aimed at
// it as the hero's ride object until its life runs out, hurts enemies it touches, reflects some
// enemy shots (mod 16), may leave the hero decoy (mod 17) and from level 3 throws a lightning
// ShieldCasterBolt at a nearby enemy. Its deformable mesh carries a damped wave height field that
// hits and the hero's movement disturb; four ribbons of light orbit it.
#pragma once
#include <cstdint>

#include "EFFECTS/beams.h"
#include "EFFECTS/spawner.h"
#include "ENGINE/moby.h"

struct Player;
struct SND_Positional;
struct GDE_Model;

constexpr int32_t SHIELD_WEAPON = 7;
constexpr Signature SHIELD_CASTER_SIG = 0x325EFE50;  // "SHIELDCASTER"
constexpr Signature SHIELD_FORM_SIG = 0xE1C88EE9;    // the form its weapon-table row spawns
constexpr Signature SHIELD_BOLT_SIG = 0xC3ED6091;    // "SHIELDCASTERBOLT"
enum { SHIELD_MAX_VERTICES = 492, SHIELD_RIBBONS = 4, SHIELD_MESH_LINKS = 7 };
enum { SHIELD_NEW = 0, SHIELD_ACTIVE = 1, SHIELD_FLICKER = 2, SHIELD_BREAKING = 3 };
constexpr int32_t SHIELD_HELP_BUY_AMMO = -61;

// The deformable mesh's type data (the 72-byte header of a GDE model of kind 0x10000006; the
// loader turns the six block offsets into pointers).
struct ShieldMeshLinks {
  uint16_t count;  // 1 to 7
  uint16_t index[SHIELD_MESH_LINKS];
};
static_assert(sizeof(ShieldMeshLinks) == 16);
struct ShieldMeshVertex {
  uint32_t colour;
  VEC3 normal;
  VEC3 position;
};
static_assert(sizeof(ShieldMeshVertex) == 28);
struct ShieldMesh {
  uint32_t version;  // 2
  uint32_t vertexCount;
  uint32_t faceCount;
  uint32_t stripCount;
  uint32_t vertexFormat;
  uint32_t material;
  uint32_t reserved[4];
  ShieldMeshLinks* neighbours;   // +40 per vertex
  ShieldMeshLinks* faceLists;    // +44 per vertex: the faces it belongs to
  ShieldMeshVertex* vertices;    // +48
  uint32_t reserved52;
  uint32_t* faces;               // +56 three 10-bit vertex indices per face
  VEC3* faceNormals;             // +60 scratch, one per face
  uint32_t reserved64;
  uint16_t* strips;              // +68 per strip: its length, then that many vertex indices
};
static_assert(sizeof(ShieldMesh) == 72);

struct ShieldCasterPrivate {
  Player* owner;
  RibbonEmitter ribbons[SHIELD_RIBBONS];
  float phases[6][SHIELD_RIBBONS];
  int32_t rippleStep;
  int32_t heightsA[SHIELD_MAX_VERTICES];
  int32_t heightsB[SHIELD_MAX_VERTICES];
  float boltCooldown;
  uint32_t colour;
  float life;
  float flickerTime;  // below 0: the bubble takes damage
  int32_t level;
  SND_Positional* loopSound;
  int32_t contactSoundCooldown;
};

struct ShieldCasterBoltPrivate {
  Player* owner;
  Moby* target;
  SpawnerNode arcs[3];
  VEC3 start;
  VEC3 end;
  uint8_t hitDone;
  uint8_t pad[3];
};

// Type-wide data of the bubble, for the draw and the tests.
struct ShieldCasterShared {
  int32_t bottomPole, topPole;
  uint32_t grey[256];
  float frameTimes[5];
  int32_t frameTimeCounter;
  int32_t poleCountdown;
  uint8_t twoSided;
  uint8_t meshReported;  // the unusable mesh was reported in this level
};
extern ShieldCasterShared ShieldCaster_Shared;

extern const MobyClass ShieldCaster_Class;
extern const MobyClass ShieldCasterBolt_Class;
extern const float ShieldCaster_MaxLife[8];

int32_t ShieldCaster_Init(Moby* moby);
void ShieldCaster_Destroy(Moby* moby);
void ShieldCaster_Update(Moby* moby, float dt);
void ShieldCaster_TypeLoad(MobyType* type);
int32_t ShieldCaster_Damage(Moby* moby, int32_t kind, int32_t subKind, const VEC4* point, const VEC4* direction,
                            Moby* source, float amount);
void ShieldCaster_Draw(Moby* moby);
void ShieldCaster_DrawSoftMesh(Moby* moby, ShieldMesh* mesh, const GDE_Model* model);
// The drawn vertices: the mesh's own with the grey of their height and, while the average frame
// time T is at most 33 ms, moved along their normals with the normals rebuilt from the faces.
void ShieldCaster_ShapeVertices(Moby* moby, ShieldMesh* mesh, ShieldMeshVertex* out, float averageMs);
bool ShieldCaster_IsReflectable(const Moby* moby);
int32_t ShieldCaster_NearestVertex(Moby* moby, const VEC3* point);
void ShieldCaster_SetHeight(Moby* moby, ShieldMesh* mesh, int32_t vertex, int32_t value);
void ShieldCaster_RippleHit(Moby* moby, int32_t mode, int32_t subKind, const VEC3* point);
void ShieldCaster_MotionRipple(Moby* moby, int32_t kind, const VEC3* point);
void ShieldCaster_RippleStep(Moby* moby, ShieldMesh* mesh);
void ShieldCaster_UpdateRibbons(Moby* moby);
void ShieldCaster_BuildGreyTable();
// The bubble's deformable mesh, or null when its form has none or one the height buffers cannot
// hold (more than 492 vertices, or none).
ShieldMesh* ShieldCaster_Mesh(const Moby* moby);
// The height buffer the last ripple step wrote (A after an odd step, B after an even one).
int32_t* ShieldCaster_CurrentHeights(Moby* moby);
// The quality of the soft mesh from the average frame time T: 1 - (T - 30) / 3 between 30 and
// 33 ms, else 1; the mesh keeps its shape above 33 ms.
float ShieldCaster_QualityFactor(float averageMs);

int32_t ShieldCasterBolt_Spawn(Moby* bubble);
int32_t ShieldCasterBolt_Init(Moby* moby);
void ShieldCasterBolt_Destroy(Moby* moby);
void ShieldCasterBolt_Update(Moby* moby, float dt);
void ShieldCasterBolt_TypeLoad(MobyType* type);
bool ShieldCasterBolt_TargetValid(const Moby* moby);
