/*
 * Runs a brief lightning burst from spawn to self-destruction. electricXplo_Spawn places an
 * instance, and electricXplo_Init builds random bolts in its pvars and emits the birth particles
 * and first sparks. electricXplo_Update then redraws the bolts while the camera faces them, adds
 * sparks early on and destroys the moby when its timer runs out. The particle class ids and the
 * two material records are shared by all bursts; electricXplo_LoadEffects has to run before a
 * spawn for its particles to appear, while the bolts are drawn without it.
 */
#include "MOBYS/electricXplo/electricXplo.h"

#include <cmath>
#include <cstring>

#include "EFFECTS/fx_classes.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/weaponfx_types.h"
#include "ENGINE/par.h"
#include "SHARED/maths.h"
#include "ENGINE/motion.h"
#include "ENGINE/sort.h"
#include "MOBYS/weapon_common.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

// Angles in radians: bolts stand 120 degrees apart, give or take 10. The first bend reaches 135
// degrees and the later ones 60.
constexpr float kSpread = 2.094395f, kSpreadJitter = 0.1745329f;
constexpr float kFirstBend = 2.356194f, kLaterBend = 1.047198f;
constexpr float kCoreHalf = 0.05f, kGlowHalf = 0.1f;
constexpr float kDrift = 0.2f, kJitter = 0.2f;
// Cosine of the half angle, about 29 degrees, within which the burst is drawn.
constexpr float kViewCone = 0.875f;
constexpr int32_t kScrollStep = 150, kScrollWrap = 2048;
constexpr float kLifeTicks = 25.0f, kSparkTicks = 10.0f;
constexpr float kZeroSq = 2.384186e-07f;
constexpr uint32_t kTriangles = ELECTRIC_XPLO_BOLTS * ELECTRIC_XPLO_SEGMENTS * 2;
constexpr uint32_t kTextureField = 0x07FF0000u;
// Byte offsets into a material layer, written through a byte pointer in ResetRecord.
enum { kBlendOp = 52, kBlendKind = 53 };

struct BoltVertex {
  int16_t u, v;
  uint16_t colour;  // 4 bits a channel, alpha on top
  int8_t normal[3];
  uint8_t pad[3];
  float x, y, z;
};
// The vertices are handed to the sort as raw bytes, so size and field order must not drift. The
// padding puts x at offset 12.
static_assert(sizeof(BoltVertex) == 24);

struct ClassRow {
  bool rec44;
  uint32_t key;
  uint32_t slot;
};
// Row i registers s_classes[i], while BirthParticle::cls counts from 1. The last row, the only one
// of the other record kind, is the sparks' class.
constexpr ClassRow kClasses[6] = {{false, 0x580034C5u, 24}, {false, 0x58003045u, 15}, {false, 0x800030C5u, 10},
                                  {false, 0x88003045u, 10}, {false, 0x90003045u, 60}, {true, 0x90003045u, 60}};
int32_t s_classes[6] = {-1, -1, -1, -1, -1, -1};

// The birth particles: class (1 to 6), far (else near), sizes, frames in ticks, colour, turn.
struct BirthParticle {
  int32_t cls;
  bool far;
  float size0, size1;
  float ticks0, ticks1;
  uint32_t colour;
  float turn;
  bool needsClass2;
};
constexpr BirthParticle kBirth[7] = {
    {1, false, 0.4f, 0.4f, 12, 10, 0xFFFF4040u, 0.1f, false},   {2, true, 0.2f, 0.4f, 12, 10, 0xFFFFFFFFu, 0.2f, false},
    {3, false, 0.4f, 0.075f, 40, 30, 0xFFFF4040u, 0.1f, false}, {4, true, 0.2f, 0.075f, 40, 30, 0xFFFFFFFFu, -0.1f, true},
    {3, true, 0.4f, 0.075f, 40, 30, 0xFFFF4040u, 0.1f, false},  {4, true, 0.2f, 0.075f, 40, 30, 0xFFFFFFFFu, -0.1f, true},
    {5, true, 0.1f, 0.05f, 40, 30, 0xFFFFFFFFu, 0.1f, false},
};

FX_StreakParams s_sparks = {0.1f, 0.2f, 5.0f, 10.0f, 0.05f, 0.4f, 0.8f, 1.0f, 0.0f, 1.5f, 0xFFFF8080u};
// The two layers' draw records: the core, then the glow.
GDE_Material s_records[2];

electricXploPvars* Vars(Moby* m) { return static_cast<electricXploPvars*>(m->pvars); }
VEC3 Pos(const Moby* m) { return VEC3{m->matrix.m[12], m->matrix.m[13], m->matrix.m[14]}; }
uint32_t WithSlot(uint32_t key, uint32_t slot) {
  return (key & ~kTextureField) | ((uint32_t(TEXSIG_Slot(slot)) << 16) & kTextureField);
}
// Turns a direction about an axis. With every turn of a bolt made about the same axis, a direction
// that starts across the axis stays across it.
VEC3 Turn(const VEC3& v, const VEC3& axis, float angle) {
  MATRIX4 m;
  MTX_FromAxisAngle(&m, axis.x, axis.y, axis.z, angle);
  VEC3 out;
  MTX_TransformVec(&out, &m, &v);
  return out;
}
VEC3 Jitter(float a) { return VEC3{WEAPON_Uniform(-a, a), WEAPON_Uniform(-a, a), WEAPON_Uniform(-a, a)}; }

void ResetRecord(GDE_Material* r, uint8_t layer) {
  *r = GDE_Material{};
  r->flags = 6;
  r->layerCount = 1;
  r->layers[0].textureCount = 1;
  r->layers[0].textureIndex[0] = r->layers[0].textureSlot[0] = uint16_t(TEXSIG_Slot(0));
  uint8_t* pass = reinterpret_cast<uint8_t*>(&r->layers[0]);
  pass[kBlendKind] = 18;
  pass[kBlendOp] = layer;
}

void Birth(Moby* moby) {
  const VEC3 at = Pos(moby);
  const VEC3 toCamera = V3Sub(WEAPON_Row(WEAPON_CameraMatrix(), 3), at);
  // A tenth and a fifth of the way to the camera: with the camera 10 units off, the particles sit
  // 1 and 2 units in front of the burst.
  const VEC3 nearPoint = V3MulAdd(at, toCamera, 0.1f), farPoint = V3MulAdd(at, toCamera, 0.2f);
  for (const BirthParticle& b : kBirth) {
    const int32_t id = s_classes[b.cls - 1];
    // A class that is not registered costs just its own particles; the other rows still spawn.
    if (id == -1 || (b.needsClass2 && s_classes[1] == -1)) continue;
    int32_t got = 0;
    auto* p = static_cast<Particle*>(PAR_Spawn(&got, id, 1));
    if (!p || got < 1) continue;
    p->position = b.far ? farPoint : nearPoint;
    p->velocity = VEC3{0.0f, 0.0f, 0.0f};
    p->startSize = b.size0;
    p->endSize = b.size1;
    p->colour = b.colour;
    p->life = WEAPON_TicksToFrames(b.ticks0);
    p->fade = WEAPON_TicksToFrames(b.ticks1);
    // Alpha falls from 255 to 0 over the fade: 30 ticks are about 15 frames, so about 17 a frame.
    p->alphaStep = 255.0f / p->fade;
    const float roll = WEAPON_Uniform(-3.1415927f, 3.1415927f);
    p->rollSin = std::sin(roll);
    p->rollCos = std::cos(roll);
    p->spinSin = std::sin(b.turn);
    p->spinCos = std::cos(b.turn);
  }
}

void Sparks(Moby* moby, const VEC3& direction, int32_t count) {
  if (s_classes[5] == -1) return;
  const VEC3 at = Pos(moby);
  const VEC3 toCamera = V3Sub(WEAPON_Row(WEAPON_CameraMatrix(), 3), at);
  FX_StreakConeSource source{V3MulAdd(at, toCamera, 0.2f), 0.5f, 0.55f, direction, 0.1f, &s_sparks};
  FX_EmitB(s_classes[5], &source, count, 0.0f, 0.0f);
}

}  // namespace

Moby* electricXplo_Spawn(const void*, const VEC3* position) {
  MATRIX4 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  m.row[3] = VEC4{position->x, position->y, position->z, 1.0f};
  MobyType* type = WEAPON_FindLevelType(ELECTRIC_XPLO_SIG);
  // A level without the type and a type without a free instance end in the same report and a null
  // result.
  Moby* moby = type ? MOBY_SpawnMoby(type, 0, &m, 255) : nullptr;
  if (!moby) {
    ERR_SetContext(ERR_WARNING, "electricXplo_Spawn", "MOBYS/electricXplo/electricXplo", 124, "");
    ERR_Report("Could not create electriXplo! Reserve more.");
    return nullptr;
  }
  return moby;
}

void electricXplo_LoadEffects() {
  for (int32_t i = 0; i < 6; ++i) {
    // Registered ids are kept, so repeated calls do no harm, and a slot still at -1 is tried
    // again.
    if (s_classes[i] != -1) continue;
    const uint32_t key = WithSlot(kClasses[i].key, kClasses[i].slot);
    s_classes[i] = kClasses[i].rec44 ? FX_RegisterClassRec44(key) : FX_RegisterClassRec80(key);
  }
}

const int32_t* electricXplo_ClassIds() { return s_classes; }
void electricXplo_ModuleReset() {
  for (int32_t& c : s_classes) c = -1;
}

int32_t electricXplo_Init(Moby* moby) {
  if (!moby->pvars) return MOBY_INIT_FAILED;
  ResetRecord(&s_records[0], 0);
  ResetRecord(&s_records[1], 1);
  // The bolts and particles are placed from the moby's matrix, which must hold the position by
  // now.
  electricXplo_BuildBolts(moby);
  electricXploPvars* x = Vars(moby);
  x->scroll = kScrollWrap;
  x->timer = WEAPON_TicksToFrames(kLifeTicks);
  moby->unk70 = WEAPON_TicksToFrames(kSparkTicks);
  Birth(moby);
  const VEC3 toCamera = WEAPON_UnitOrSelf(V3Sub(WEAPON_Row(WEAPON_CameraMatrix(), 3), Pos(moby)));
  Sparks(moby, toCamera, 20);
  return MOBY_INIT_CREATED;
}

void electricXplo_Destroy(Moby*) {}

void electricXplo_BuildBolts(Moby* moby) {
  electricXploPvars* x = Vars(moby);
  const MATRIX4 cam = WEAPON_CameraMatrix();
  const VEC3 axis = WEAPON_UnitOrSelf(V3Sub(WEAPON_Row(cam, 3), Pos(moby)));
  // A vector across the line to the camera, the start for all three bolts. If the camera's up row
  // lies along that line, v is near zero and is left undivided.
  VEC3 v = V3Cross(WEAPON_Row(cam, 1), axis);
  if (V3LenSq(v) >= kZeroSq) v = V3Scale(v, 1.0f / std::sqrt(V3LenSq(v)));
  for (int32_t b = 0; b < ELECTRIC_XPLO_BOLTS; ++b) {
    v = Turn(v, axis, kSpread + WEAPON_Uniform(-kSpreadJitter, kSpreadJitter));
    // Bolts start 6 entries apart, so the last segment of the last bolt is entry 15.
    x->normals[6 * b] = v;
    x->lengths[6 * b] = WEAPON_Uniform(0.3f, 0.6f);
    VEC3 w = v;
    float sum = 0.0f;
    for (int32_t seg = 1; seg < ELECTRIC_XPLO_SEGMENTS; ++seg) {
      const float range = seg == 1 ? kFirstBend : kLaterBend;
      float d = WEAPON_Uniform(-range, range);
      // A bend to the side the bolt already leans to is mirrored: with sum 1.0, a draw of 0.5
      // becomes -0.5 and sum drops to 0.5. The lean thus never passes the first bend's limit of
      // 135 degrees.
      if ((d > 0.0f && sum > 0.0f) || (d < 0.0f && sum < 0.0f)) d = -d;  // the bolt zigzags
      w = Turn(w, axis, d);
      x->normals[6 * b + seg] = w;
      x->lengths[6 * b + seg] = seg == 3 ? WEAPON_Uniform(0.4f, 0.8f) : WEAPON_Uniform(0.3f, 0.6f);
      sum += d;
    }
  }
}

bool electricXplo_DrawBolts(Moby* moby) {
  constexpr uint32_t kVertexBytes = kTriangles * 3 * sizeof(BoltVertex);
  GDE_DrawRecord* header[2];
  VEC4* keys[2];
  BoltVertex* tri[2];
  // All memory is claimed before the pvars are touched, so a failure leaves the bolts undrifted.
  for (int32_t l = 0; l < 2; ++l) {
    header[l] = static_cast<GDE_DrawRecord*>(SORT_AllocFrameWords(32));
    keys[l] = static_cast<VEC4*>(SORT_AllocFrameWords(kTriangles * sizeof(VEC4)));
    tri[l] = static_cast<BoltVertex*>(SORT_AllocFrameWordsDB(kVertexBytes));
    if (!header[l] || !keys[l] || !tri[l]) return false;
  }
  electricXploPvars* x = Vars(moby);
  const VEC3 at = Pos(moby);
  const VEC3 t = WEAPON_UnitOrSelf(V3Sub(WEAPON_Row(WEAPON_CameraMatrix(), 3), at));
  int8_t normal[3];
  MOTION_PackNormal(normal, &t);
  const float half[2] = {kCoreHalf, kGlowHalf};
  // The tips keep the body's colour with alpha 0, so each bolt fades out along its last segment.
  const uint16_t body[2] = {0xFFFF, 0xFF44}, tip[2] = {0x0FFF, 0x0F44};
  auto vertex = [&](const VEC3& p, int16_t u, int16_t v, uint16_t colour) {
    BoltVertex out{u, v, colour, {normal[0], normal[1], normal[2]}, {}, p.x, p.y, p.z};
    return out;
  };
  BoltVertex* o[2] = {tri[0], tri[1]};
  for (int32_t b = 0; b < ELECTRIC_XPLO_BOLTS; ++b) {
    VEC3 joint = at;
    for (int32_t seg = 0; seg < ELECTRIC_XPLO_SEGMENTS; ++seg) {
      // A reference into the pvars: the drift added below stays and builds up from draw to draw,
      // so drawing twice in a frame would move the bolts twice as fast. The jitter on the joint is
      // not stored, but the next segment starts there, which keeps the bolt connected.
      VEC3& dir = x->normals[6 * b + seg];
      const VEC3 side = V3Cross(t, dir);
      const VEC3 start = joint;
      dir = V3Add(dir, Jitter(kDrift));
      joint = V3Add(V3MulAdd(joint, dir, x->lengths[6 * b + seg]), Jitter(kJitter));
      const bool last = seg == ELECTRIC_XPLO_SEGMENTS - 1;
      // One texture repeat per segment. The scroll stays within 0 to 2048, so u1 is at most 4096
      // and fits 16 bits.
      const int16_t u0 = int16_t(x->scroll), u1 = int16_t(x->scroll + 2048);
      for (int32_t l = 0; l < 2; ++l) {
        const VEC3 s = V3Scale(side, half[l]);
        const uint16_t c0 = body[l], c1 = last ? tip[l] : body[l];
        const BoltVertex a = vertex(V3Add(start, s), u0, 0, c0), a2 = vertex(V3Sub(start, s), u0, 2048, c0);
        const BoltVertex e = vertex(V3Add(joint, s), u1, 0, c1), e2 = vertex(V3Sub(joint, s), u1, 2048, c1);
        *o[l]++ = a, *o[l]++ = a2, *o[l]++ = e;
        *o[l]++ = e, *o[l]++ = a2, *o[l]++ = e2;
      }
    }
  }
  // The vertices are already in world space, so the layers are queued without a transform.
  static const MATRIX4 kIdentity = [] {
    MATRIX4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
  }();
  const uint32_t slots[2] = {32, 12};
  bool queued = true;
  for (int32_t l = 0; l < 2; ++l) {
    SORT_TriangleCentroids(keys[l], reinterpret_cast<const uint8_t*>(tri[l]), kTriangles);
    s_records[l].layers[0].textureSlot[0] = uint16_t(TEXSIG_Slot(slots[l]));
    *header[l] = GDE_DrawRecord{};
    header[l]->centre = VEC4{at.x, at.y, at.z, 1.0f};
    header[l]->triangleCount = uint16_t(kTriangles);
    // The queued record points to the shared material and to this frame's scratch memory, so
    // neither may be a local.
    header[l]->material = &s_records[l];
    header[l]->centroids = keys[l];
    header[l]->triangles = reinterpret_cast<uint8_t*>(tri[l]);
    queued &= SORT_QueueTranslucent(&kIdentity, header[l], 0, 0) != nullptr;
  }
  return queued;
}

void electricXplo_Update(Moby* moby, float) {
  electricXploPvars* x = Vars(moby);
  const MATRIX4 cam = WEAPON_CameraMatrix();
  const VEC3 d = WEAPON_UnitOrSelf(V3Sub(Pos(moby), WEAPON_Row(cam, 3)));
  // 25 degrees off gives 0.906 and is drawn, 30 degrees gives 0.866 and is not. Outside the cone
  // the bolts neither scroll nor drift, but sparks and timers go on.
  if (V3Dot(d, WEAPON_Row(cam, 2)) > kViewCone) {
    electricXplo_DrawBolts(moby);
    x->scroll -= kScrollStep;
    if (x->scroll < 0) x->scroll += kScrollWrap;
  }
  // Tested before the countdown: from 5.0001 it is still positive at 0.0001, which makes six
  // updates with sparks.
  if (moby->unk70 > 0.0f) Sparks(moby, V3Scale(d, -1.0f), 2);
  moby->unk70 -= 1.0f;
  x->timer -= 1.0f;
  // From 12.50025 the timer stands at 0.50025 after 12 updates and falls below zero on the 13th,
  // which still draws before it destroys the moby.
  if (x->timer < 0.0f) MOBY_DestroyMoby(moby, 1);
}

// pvarsText spells out the layout of electricXploPvars (96 + 216 + 4 + 4 = 320 bytes), so the two
// have to change together.
const MobyClass electricXplo_Class = {.name = "electricXplo",
                                      .init = electricXplo_Init,
                                      .destroy = electricXplo_Destroy,
                                      .update = electricXplo_Update,
                                      .pvarsText = "f32 lengths[24]; VEC3 normals[18]; f32 timer; s32 scroll;",
                                      .pvarsSize = sizeof(electricXploPvars)};
