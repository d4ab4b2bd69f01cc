#include "CORE/Breakable.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "CORE/DynaGrid.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "EFFECTS/fx_classes.h"
#include "ENGINE/grid.h"
#include "ENGINE/model.h"
#include "ENGINE/sort.h"
#include "ENGINE/sound/sound.h"
#include "MOBYS/BoltController/BoltActor.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

BreakableState BREAKABLE_State;
int32_t BREAKABLE_BoltTotal = -1;

namespace {

constexpr const char* kPath = "CORE/Breakable";
constexpr int32_t kMaxTypes = 256;

// The piece list the mesh game data points at from its word +4.
struct PieceRecord {
  VEC3 offset;
  float scale;
  uint32_t unused[2];
};
static_assert(sizeof(PieceRecord) == 24);
struct PieceList {
  PieceRecord* pieces;
  int32_t count;
  VEC3 centre;
};

struct PseudoSphere {
  MobyCollPrim prim;
  MobyPrimSet set;
};
static_assert(sizeof(PseudoSphere) == 48);

constexpr BreakableSoundEntry kSoundTable[] = {
    {0x9AD5F7D8, 0x3CF5510C}, {0x892EF108, 0x3CF5510C}, {0xB4936744, 0x3CF5510C},
    {0x2FC3F8A5, 0xE130031D}, {0xBC37A964, 0x4C41081B}, {0, 0x9A914C5A},
};
constexpr int32_t kDefaultTotals[11] = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000};

struct Statics {
  PseudoSphere* spheres = nullptr;
  MobyForm* forms = nullptr;
  MobyType intact{};
  MobyType broken{};
};
Statics s;

LW_DebrisParams DebrisParams() {
  LW_DebrisParams p{};
  p.lifetime = 120.0f;
  p.fadeTime = 30.0f;
  p.minSpeed = 0.25f;
  p.maxSpeed = 0.33333334f;
  p.launchCone = 0.87f;
  p.minSpin = 0.052359883f;
  p.maxSpin = 0.41887906f;
  p.sinkDelay = 60.0f;
  p.sinkAcceleration = -0.00022222225f;
  p.unused36 = 30.0f;
  LWPHYS_Params& b = p.physics;
  b.gravity = -0.022222225f;
  b.restSpinDamping = 0.6f;
  b.friction = 0.8f;
  b.restitution = 0.7f;
  b.spinCoupling = 0.5f;
  b.spinDamping = 0.6f;
  b.restSpeed = 0.0066666673f;
  b.steepBounce = 0.99f;
  b.flatGround = 0.95f;
  b.contactTimeLimit = 4.5f;
  b.flatContacts = 2;
  b.startFreeTime = 3.0f;
  b.bounceFreeTime = 0.0f;
  b.contactMargin = 0.051f;
  b.lookAhead = 10.0f;
  b.fallDepth = 30.0f;
  b.mask = 2921;
  b.value = 512;
  return p;
}
LW_DebrisParams s_Params;

FX_PuffParams s_Ramp{0.7f, 1.0f, 25.0f, 45.0f, 0.0f, 0.15f, 0x00FFFFFFu, 0.3f, 1.0f, 0, 0, 0, 0};
// The row shift is a whole number of bits: the table's 5.0 is taken as 5.
FX_PuffMotion s_Motion{0.0022222002f, 0.9f, 1.5f, -0.8f, 5u, 1u, 0.0f};

void Warn(int line, const char* function) { ERR_SetContext(ERR_WARNING, function, kPath, line, ""); }

GDE_TieData* TieData(const TieType* type) {
  if (type->modelId < 0) return nullptr;
  GDE_Model* model = MODEL_GetById(uint32_t(type->modelId));
  if (!model || model->meshType != GDE_MESH_TIE || !model->typeData) return nullptr;
  auto* data = static_cast<GDE_TieData*>(model->typeData);
  return data->rowCount ? data : nullptr;
}

uint32_t ModelPieceCount(const TieType* type) {
  const GDE_TieData* data = TieData(type);
  return data ? data->rows[0].debrisCount : 0;
}

const PieceList* MeshPieces(const TieType* type) {
  if (!type->meshGameData) return nullptr;
  const auto* list = *reinterpret_cast<PieceList* const*>(static_cast<const uint8_t*>(type->meshGameData) + 4);
  return list && list->pieces ? list : nullptr;
}

TieType* TypeOf(int32_t t) { return &TIE_GetLevel()->tieTypes[BREAKABLE_State.tieTypes[t]]; }

TieInstance* Instance(TieType* type, uint16_t place) {
  return reinterpret_cast<TieInstance*>(reinterpret_cast<uint8_t*>(type->instances) + 4u * place);
}

float RowLength(const VEC4& r) { return std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z); }

void Emit(const VEC3* position, float size, int32_t count, float step) {
  const FX_PuffSource src{*position, 0.0f * size, 0.1f * size, size, size, &s_Ramp, &s_Motion};
  FX_EmitD(BREAKABLE_State.spriteClass, &src, count, 0.0f, step);
}

void InitSound() {
  BreakableState& b = BREAKABLE_State;
  b.bounceSound = LOADER_FixupSound(BREAKABLE_BOUNCE_SOUND);
  b.bounceCooldown = b.bounceSound ? 0 : 0x7FFFFFFF;
}

void InitFx() {
  BREAKABLE_State.spriteClass = FX_RegisterSpriteClass48((uint32_t(TEXSIG_Slot(50)) & 0x7FFu) << 16 | 0xA00010C1u);
  FX_InitRamp4(&s_Ramp);
  FX_ReleaseNop(&s_Motion);
}

// Fills the type's descriptions from the mesh game data's piece list, at most as many as the
// model's debris count made room for; a list of another length is reported.
int32_t InitPieces(LW_DebrisDesc* descs, TieType* type, uint32_t room) {
  const PieceList* list = MeshPieces(type);
  GDE_Model* model = MODEL_GetById(uint32_t(type->modelId));
  const uint32_t listed = list && list->count > 0 ? uint32_t(list->count) : 0;
  if (listed != room) {
    Warn(__LINE__, "BREAKABLE_Init");
    ERR_Report("Breakable tie type 0x%08X has %u debris pieces in its model and %u in its mesh game data.",
               type->modelSignature, room, listed);
  }
  const uint32_t count = listed < room ? listed : room;
  static const uint32_t kColour[6] = {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0, 0x00010000u};
  for (uint32_t i = 0; i < count; ++i) {
    const PieceRecord& p = list->pieces[i];
    LW_DebrisInitModel(&descs[i], kColour, model, int32_t(i), &p.offset, &list->centre, p.scale);
  }
  return int32_t(count);
}

}  // namespace

const MobyClass BREAKABLE_Class = [] {
  MobyClass c{};
  c.name = "Breakable Fake Moby Type Info";
  c.flags = 0x802;
  return c;
}();

MobyType* BREAKABLE_IntactType() { return &s.intact; }
MobyType* BREAKABLE_BrokenType() { return &s.broken; }

const BreakableSoundEntry* BREAKABLE_FindSoundEntry(Signature modelSignature) {
  constexpr size_t n = sizeof kSoundTable / sizeof kSoundTable[0];
  for (size_t i = 0; i + 1 < n; ++i)
    if (kSoundTable[i].model == modelSignature) return &kSoundTable[i];
  return &kSoundTable[n - 1];
}

int32_t BREAKABLE_DefaultBoltTotal(int32_t level, bool challenge) {
  const int32_t total = kDefaultTotals[level < 0 ? 0 : level > 10 ? 10 : level];
  return challenge ? total * 2 : total;
}

bool BREAKABLE_IsRecord(const Moby* moby) {
  const BreakableState& b = BREAKABLE_State;
  if (!moby || !b.records || b.recordCount <= 0) return false;
  const auto at = reinterpret_cast<uintptr_t>(moby), first = reinterpret_cast<uintptr_t>(b.records);
  return at >= first && at < first + uintptr_t(b.recordCount) * sizeof(BreakRecord);
}

int32_t BREAKABLE_GetBrokenGroup(const TieType* type) {
  const GDE_TieData* data = TieData(type);
  if (!data) return -1;
  const GDE_TieRow& row = data->rows[0];
  int32_t lo = 256, hi = -1;
  for (uint32_t i = 0; i < row.submeshCount; ++i) {
    const int32_t g = row.submeshes[i].groupBit;
    if (g & 0x10) continue;
    if (g < lo) lo = g;
    if (g > hi) hi = g;
  }
  return hi >= 0 && hi != lo ? hi : -1;
}

TieInstance* BREAKABLE_TieOf(const BreakRecord* r) {
  if (!r || r->form >= BREAKABLE_State.typeCount) return nullptr;
  return Instance(TypeOf(r->form), r->place);
}

void BREAKABLE_Init() {
  BreakableState& b = BREAKABLE_State;
  InitSound();
  if (BREAKABLE_BoltTotal == -1) {
    const int32_t total = BREAKABLE_DefaultBoltTotal(GAME_LEVEL_NUMBER, GS_IsChallengeMode() != 0);
    ERR_SetContext(ERR_WARNING, "BREAKABLE_Init", kPath, 468, "");
    ERR_Report("No LevelSettings moby found.  Using default bolt total for breakables (%d).", total);
    BREAKABLE_BoltTotal = total;
  }

  b.typeCount = 0;
  b.recordCount = 0;
  b.descCount = 0;
  int32_t pieceTotal = 0;
  const SceneryLevel* level = TIE_GetLevel();
  const uint32_t tieTypeCount = level ? level->tieTypeCount : 0;
  for (uint32_t t = 0; t < tieTypeCount; ++t) {
    const TieType* type = &level->tieTypes[t];
    const uint32_t pieces = ModelPieceCount(type);
    if (!pieces && BREAKABLE_GetBrokenGroup(type) < 0) continue;
    // The list keeps 256 types by 8-bit index: any type past it stays plain scenery.
    if (b.typeCount >= kMaxTypes || t > 0xFF) {
      Warn(__LINE__, "BREAKABLE_Init");
      ERR_Report("Too many breakable tie types: tie type %u (0x%08X) stays unbreakable.", t, type->modelSignature);
      continue;
    }
    b.tieTypes[b.typeCount++] = uint8_t(t);
    b.recordCount += int32_t(type->instanceCount);
    pieceTotal += int32_t(pieces);
  }

  const uint32_t n = uint32_t(b.typeCount);
  s.spheres = n ? static_cast<PseudoSphere*>(MEM_Alloc(n * 48, 0, kPath, 498)) : nullptr;
  s.forms = n ? static_cast<MobyForm*>(MEM_Alloc(n * 52, 0, kPath, 499)) : nullptr;
  b.infos = n ? static_cast<BreakableTypeInfo*>(MEM_Alloc(n * 16, 0, kPath, 500)) : nullptr;
  b.descs = pieceTotal ? static_cast<LW_DebrisDesc*>(MEM_Alloc(uint32_t(pieceTotal) * 252, 0, kPath, 501)) : nullptr;
  b.records = b.recordCount ? static_cast<BreakRecord*>(MEM_Alloc(uint32_t(b.recordCount) * 72, 0, kPath, 502))
                            : nullptr;
  if ((n && (!s.spheres || !s.forms || !b.infos)) || (pieceTotal && !b.descs) || (b.recordCount && !b.records)) {
    Warn(__LINE__, "BREAKABLE_Init");
    ERR_Report("No room for the breakables of the level: none of them breaks.");
    b.typeCount = b.recordCount = 0;
    pieceTotal = 0;
  }

  s.intact = MobyType{};
  s.intact.forms = s.forms;
  s.intact.mobyClass = &BREAKABLE_Class;
  s.intact.damage = BREAKABLE_Break;
  s.intact.formCount = uint8_t(b.typeCount);
  s.intact.kind = 5;
  s.broken = s.intact;
  s.broken.damage = nullptr;

  s_Params = DebrisParams();
  LW_DebrisPrepareParams(&s_Params);
  b.debris.contact.callback = BREAKABLE_DebrisBounceSound;
  LW_DebrisInitClass(&b.debris.cls, &s_Params, b.descs, uint32_t(pieceTotal), &b.debris.contact);

  for (int32_t t = 0; t < b.typeCount; ++t) {
    TieType* type = TypeOf(t);
    VEC4 sphere{};
    if (type->colMesh) {
      sphere = VEC4{type->colMesh->sphereCentre.x, type->colMesh->sphereCentre.y, type->colMesh->sphereCentre.z,
                    type->colMesh->sphereRadius};
    } else if (const GDE_TieData* data = TieData(type)) {
      sphere = data->sphere;
    }
    PseudoSphere& ps = s.spheres[t];
    ps = PseudoSphere{};
    ps.prim.kind = MOBY_PRIM_SPHERE;
    ps.prim.position = VEC3{sphere.x, sphere.y, sphere.z};
    std::memcpy(&ps.prim.w, "\0\0\x80\x3F", 4);  // 1.0
    ps.prim.size.x = sphere.w;
    ps.set.count = 1;
    ps.set.prims = &ps.prim;
    MobyForm& f = s.forms[t];
    f = MobyForm{};
    if (type->colMesh) f.colMesh = type->colMesh;
    else f.prims[1] = &ps.set;

    BreakableTypeInfo& info = b.infos[t];
    info.firstDesc = b.descCount;
    info.brokenGroup = BREAKABLE_GetBrokenGroup(type);
    info.breakSound = LOADER_FixupSound(BREAKABLE_FindSoundEntry(type->modelSignature)->sound);
    const uint32_t room = ModelPieceCount(type);
    info.pieceCount = room ? InitPieces(b.descs + b.descCount, type, room) : 0;
    b.descCount += int32_t(room);  // a short list leaves its unfilled room unused
  }

  int32_t r = 0;
  for (int32_t t = 0; t < b.typeCount; ++t) {
    TieType* type = TypeOf(t);
    TieInstance* tie = type->instances;
    for (uint32_t i = 0; i < type->instanceCount; ++i, tie = TIE_NextInstance(tie)) {
      BreakRecord& rec = b.records[r++];
      rec = BreakRecord{};
      rec.matrix = tie->matrix;
      rec.type = &s.intact;
      rec.form = uint8_t(t);
      rec.place = uint16_t((reinterpret_cast<uint8_t*>(tie) - reinterpret_cast<uint8_t*>(type->instances)) / 4);
    }
  }
  b.boltsPerBreak = b.recordCount ? float(BREAKABLE_BoltTotal) / float(b.recordCount) : 0.0f;
  InitFx();
  BREAKABLE_Reset();
}

void BREAKABLE_Reset() {
  BreakableState& b = BREAKABLE_State;
  int32_t r = 0;
  for (int32_t t = 0; t < b.typeCount; ++t) {
    TieType* type = TypeOf(t);
    const int32_t g = b.infos[t].brokenGroup;
    TieInstance* tie = type->instances;
    for (uint32_t i = 0; i < type->instanceCount; ++i, tie = TIE_NextInstance(tie)) {
      BreakRecord& rec = b.records[r++];
      rec.type = &s.intact;
      rec.flags = 0;
      if (g >= 0) tie->groupMask = uint8_t(~(1u << g));
      tie->grid.kind = OBJ_KIND_MOBY;
      tie->grid.owner = &rec;
      if (tie->grid.index != GRID_NO_SLOT) {
        DynaGrid.grids[tie->grid.grid & 1].entries[tie->grid.index].flags =
            (tie->flags & TIE_FLAG_VISIBLE) ? BREAKABLE_GRID_VISIBLE : BREAKABLE_GRID_HIDDEN;
      }
    }
  }
  LW_DebrisClearClass(&b.debris.cls);
  b.boltRemainder = 0.0f;
}

void BREAKABLE_UpdateSoundTimer() {
  BreakableState& b = BREAKABLE_State;
  if (b.bounceSound && b.bounceCooldown > 0) --b.bounceCooldown;
}

void BREAKABLE_DebrisBounceSound(LW_DebrisClass*, const VEC3* position, LWPHYS_Body* body) {
  BreakableState& b = BREAKABLE_State;
  if (b.bounceCooldown != 0 || !(body->velocity.y < BREAKABLE_BOUNCE_SPEED)) return;
  SND_PlayAt(b.bounceSound, position, nullptr, 0.0f);
  b.bounceCooldown = 1;
}

void BREAKABLE_SpawnBreakFx(const VEC3* position, float size) { Emit(position, size, 5, 1.0f / 1.33f); }
void BREAKABLE_SpawnPieceFx(const VEC3* position, float size) { Emit(position, size, 3, 1.0f / 0.67f); }

int32_t BREAKABLE_Break(Moby* moby, int32_t, int32_t, const VEC4*, const VEC4*, Moby*, float) {
  BreakableState& b = BREAKABLE_State;
  auto* r = reinterpret_cast<BreakRecord*>(moby);
  if (r->flags & BREAK_FLAG_BROKEN) return 1;
  r->flags |= BREAK_FLAG_BROKEN;
  const int32_t t = r->form;
  TieType* type = TypeOf(t);
  TieInstance* tie = Instance(type, r->place);
  const BreakableTypeInfo& info = b.infos[t];
  const float scale = RowLength(r->matrix.row[2]);
  const VEC3 pos{r->matrix.row[3].x, r->matrix.row[3].y, r->matrix.row[3].z};

  if (const ColMesh* mesh = s.forms[t].colMesh) {
    const VEC3& c = mesh->sphereCentre;
    const MATRIX4& m = r->matrix;
    const VEC3 at{c.x * m.m[0] + c.y * m.m[4] + c.z * m.m[8] + m.m[12],
                  c.x * m.m[1] + c.y * m.m[5] + c.z * m.m[9] + m.m[13],
                  c.x * m.m[2] + c.y * m.m[6] + c.z * m.m[10] + m.m[14]};
    BREAKABLE_SpawnBreakFx(&at, scale * mesh->sphereRadius);
  }
  if (info.breakSound) SND_PlayAt(info.breakSound, &pos, nullptr, 0.0f);

  if (info.brokenGroup < 0) {
    tie->flags &= uint8_t(~TIE_FLAG_VISIBLE);
    if (tie->grid.index != GRID_NO_SLOT) {
      GRID_Remove(&DynaGrid.grids[tie->grid.grid & 1], tie->grid.index);
      tie->grid.index = GRID_NO_SLOT;
    }
  } else {
    tie->groupMask = uint8_t(1u << info.brokenGroup);
    r->type = &s.broken;
  }

  if (info.pieceCount && scale > 0.0f) {
    MATRIX34 m;
    const float inv = 1.0f / scale;
    for (int row = 0; row < 3; ++row)
      m.row[row] = VEC3{r->matrix.row[row].x * inv, r->matrix.row[row].y * inv, r->matrix.row[row].z * inv};
    m.row[3] = pos;
    const MATRIX3* rotation = reinterpret_cast<const MATRIX3*>(&m);
    for (int32_t d = info.firstDesc; d < info.firstDesc + info.pieceCount; ++d) {
      LW_DebrisLaunch launch;
      LW_DebrisRandomLaunch(&launch, &b.debris.cls, &b.descs[d].launchDirection, rotation, float(std::rand()));
      if (const VEC3* p = LW_DebrisSpawnAt(&b.debris.cls, uint32_t(d), &m, &launch, scale))
        BREAKABLE_SpawnPieceFx(p, scale * b.descs[d].radius);
    }
  }

  b.boltRemainder += b.boltsPerBreak;
  const float whole = std::floor(b.boltRemainder);
  b.boltRemainder -= whole;
  if (whole > 0.0f) BoltActor_SpewAmount(moby, uint32_t(whole) * GS_GetChallengeStage());
  return MOBY_DAMAGE_KILLED;
}
