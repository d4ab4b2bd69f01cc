/*
 * Plays a cutscene as a state machine in the moby's state byte: Update waits for two conditions,
 * then runs Start, Fly, Break, BreakUp and End in that order. The moby's own matrix doubles as the
 * camera pose, so moving the moby moves the view. Start and Break both restart unk70, the clock of
 * the running state, while unk46 is a one-shot mark that first latches the trigger and later the
 * break effect. Init has to resolve the links before the rest runs, since the later steps use them
 * without a null test.
 */
#include "MOBYS/Lvl06MapCutscene/Lvl06MapCutscene.h"

#include <cmath>
#include <cstdio>

#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/Player/firstperson.h"
#include "CORE/Player/ride.h"
#include "CORE/Player/player.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/level_backup.h"
#include "EFFECTS/fx_common.h"
#include "EFFECTS/particles.h"
#include "EFFECTS/transient.h"
#include "ENGINE/camera.h"
#include "ENGINE/controller.h"
#include "ENGINE/follow_camera.h"
#include "ENGINE/light.h"
#include "ENGINE/moby_services.h"
#include "ENGINE/tie.h"
#include "MOBYS/cut_view.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/rotation.h"
#include "SHARED/matrix.h"
#include "ENGINE/sound/sound.h"

namespace {

constexpr const char* kPath = "MOBYS/Lvl06MapCutscene/Lvl06MapCutscene";
constexpr float kFrame = 1.0f / 30.0f;
// One flight takes 105 updates, 3.5 seconds at 30 updates a second.
constexpr float kFlightStep = 1.0f / 105.0f;
constexpr VEC3 kViewpoint{37.5f, 25.0f, 49.0f};
constexpr float kGravity = 0.01f;
constexpr float kChunkSpin = 0.1f, kPanelSpin = 0.3f;
// Seconds on unk70, counted from the break: the effect comes first, the pieces move from 1.0 and
// control returns at 6.0.
constexpr float kEffectAt = 0.5f, kPiecesFrom = 1.0f, kEndAt = 6.0f;
constexpr VEC3 kEffectOffset{3.0f, 0.0f, 0.0f};
constexpr uint32_t kLightColour = 0xFF0000FFu;
constexpr float kLightRadius = 30.0f, kLightHold = 0.2f;
constexpr Signature kStartSound = 0xFCEAA4B5, kBreakSound = 0x870043DE;
constexpr uint32_t kPadOff = 0, kPadHero = 2;
// Piece indices 0 to 5 are ties and 6 to 8 are shrubs; the total has to match the nine slots of
// panelVels and panelRotAxes.
constexpr int kPanelTies = 6, kPanelShrubs = 3, kPieces = kPanelTies + kPanelShrubs;

// Random sideways width, fixed upward speed, and a factor on the whole velocity. With scale 0.75 a
// chunk rises at 0.1 * 0.75 = 0.075 and moves along x at 0.675 to 0.825 per frame.
struct Launch {
  float spread, lift, scale;
};
constexpr Launch kChunkLaunch{0.1f, 0.1f, 0.75f};
constexpr Launch kPanelLaunch{0.1f, 0.1f, 1.0f};

GDE_Sound* s_StartSound = nullptr;
GDE_Sound* s_BreakSound = nullptr;

Lvl06MapCutscenePvars* Pv(Moby* m) { return static_cast<Lvl06MapCutscenePvars*>(m->pvars); }
void Nothing(Moby*) {}
const float kNoShares[11] = {};

// These three helpers index from the first of three neighbouring fields, so the chunk links,
// velocities and axes must each stay adjacent and in order in the pvars; i runs from 0 to 2.
TieInstance* Chunk(Lvl06MapCutscenePvars* p, int i) { return (&p->bigChunk1)[i]; }
VEC3* ChunkVel(Lvl06MapCutscenePvars* p, int i) { return &(&p->bigChunk1Vel)[i]; }
VEC3* ChunkAxis(Lvl06MapCutscenePvars* p, int i) { return &(&p->bigChunk1RotAxis)[i]; }
// Joins both arrays under one index: j = 6 is panels2[0] and j = 8 is panels2[2].
MATRIX4* PanelMatrix(Lvl06MapCutscenePvars* p, int j) {
  return j < kPanelTies ? &p->panels[j]->matrix : &p->panels2[j - kPanelTies]->matrix;
}
VEC3 ComputerPosition(Lvl06MapCutscenePvars* p) { return CUT_Position(p->computerWhole->matrix); }

void SetTieVisible(TieInstance* t, bool on) {
  t->flags = uint8_t(on ? t->flags | TIE_FLAG_VISIBLE : t->flags & ~TIE_FLAG_VISIBLE);
}
void HideShrub(ShrubInstance* s) { s->flags = uint8_t(s->flags & ~SHRUB_FLAG_VISIBLE); }

// Hands back the failure code so that Init can report and return in one statement.
int32_t Refuse(int line, const char* text) {
  ERR_SetContext(ERR_WARNING, "Lvl06MapCutscene_Init", kPath, line, "");
  ERR_Report("%s", text);
  return MOBY_INIT_FAILED;
}
int32_t RefuseLink(int line, const char* field) {
  char text[96];
  std::snprintf(text, sizeof text, "Could not create Lvl06MapCutscene. No \"%s\" given.", field);
  return Refuse(line, text);
}

// Takes the computer, the chunks and every panel out of collision.
void RemovePiecesFromGrid(Lvl06MapCutscenePvars* p) {
  TIE_RemoveFromGrid(p->computerWhole);
  for (int i = 0; i < 3; ++i) TIE_RemoveFromGrid(Chunk(p, i));
  for (TieInstance* t : p->panels) TIE_RemoveFromGrid(t);
  for (ShrubInstance* s : p->panels2) SHRUB_RemoveFromGrid(s);
}

void PlayAt(Moby* m, GDE_Sound* sound) {
  // A null sound must be skipped here, because the volume, distances and pitch are read from it.
  if (sound)
    MOBY_PlaySound(m, sound, nullptr, 0, 0, 0, 0, 1, sound->volume, sound->nearDist, sound->farDist, sound->pitch);
}

// The angle a puts the x and z offsets on a circle of radius spread around a push of 1 along x.
// For a panel with a = pi/2 the velocity is (1.0, 0.1, 0.1). The axis takes y from -1 to 1 while x
// and z stay small, so most pieces spin largely about the vertical.
void LaunchWith(const Launch& k, VEC3* velocity, VEC3* axis) {
  const float a = FX_RandIn(0.0f, FX_TWO_PI);
  const float z = FX_RandIn(-1.0f, 1.0f);
  const float b = FX_RandAngle();
  *velocity = VEC3{(1.0f + k.spread * std::cos(a)) * k.scale, k.lift * k.scale, k.spread * std::sin(a) * k.scale};
  *axis = VEC3{k.spread * velocity->x, std::sin(b) * std::sqrt(1.0f - z * z), k.spread * velocity->z};
}

void Start(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  if (PLAYER_IsFreeControl(&heroObject)) PLAYER_ExitFirstPerson(&heroObject, 0);
  PlayAt(m, s_StartSound);
  if (const MATRIX4* camera = CAM_GetViewCamera()) {
    m->matrix = *camera;
  } else {
    // Without a view camera the flight begins at the origin, looking along +z.
    m->matrix = MATRIX4{};
    m->matrix.m[0] = m->matrix.m[5] = m->matrix.m[10] = m->matrix.m[15] = 1.0f;
  }
  // The starting pose is kept apart because Fly overwrites the matrix on each step and still has
  // to blend from the first pose.
  p->startPos = CUT_Position(m->matrix);
  p->startAt = CUT_Forward(m->matrix);
  m->state = LVL06CUT_FLIGHT;
  CAM_SetBaseMode(0, CAM_FixedMode, m);
  CONTROLLER_SetEnabledMask(kPadOff);
  // Collision goes at the start of the flight, while the whole computer stays visible until Break.
  RemovePiecesFromGrid(p);
  m->unk70 = 0.0f;
}

// Swaps the whole computer for its chunks and draws the launch values. The pieces keep their
// places for another second, until BreakUp begins to move them.
void Break(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  m->unk70 = 0.0f;
  for (int i = 0; i < 3; ++i) SetTieVisible(Chunk(p, i), true);
  SetTieVisible(p->computerWhole, false);
  TIE_RemoveFromGrid(p->computerWhole);
  FX_SpawnGlowParticle(0, nullptr, 0xFFFFFFFFu, 0, 7, nullptr, 5.0f, 0.0f, 0.5f);
  for (int i = 0; i < 3; ++i) Lvl06MapCutscene_LaunchChunk(m, ChunkVel(p, i), ChunkAxis(p, i));
  for (int j = 0; j < kPieces; ++j) Lvl06MapCutscene_LaunchPanel(m, &p->panelVels[j], &p->panelRotAxes[j]);
  // The mark is still 1 from the wait; unless it is cleared here, BreakUp would never play its
  // sound and effect.
  m->unk46 = 0;
  m->state = LVL06CUT_BREAKUP;
}

void Fly(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  m->unk70 += kFlightStep;
  // On the update that passes 1 the pose is left alone, so the camera rests where the last blend
  // put it, at or just short of the viewpoint.
  if (m->unk70 > 1.0f) {
    Break(m);
    return;
  }
  // The look target is a direction, as startAt is, so both can be blended with the same progress
  // as the position.
  const VEC3 toComputer = CUT_NormaliseGuarded(V3Sub(ComputerPosition(p), kViewpoint));
  CUT_SetPosition(&m->matrix, CUT_Smoothstep(p->startPos, kViewpoint, m->unk70));
  CUT_SetLookRows(&m->matrix, CUT_Smoothstep(p->startAt, toComputer, m->unk70));
}

// Control back to the hero, who is turned towards the viewpoint.
void End(Moby* m) {
  CAM_SetBaseMode(0, CAM_FollowMode, nullptr);
  CONTROLLER_SetEnabledMask(kPadHero);
  m->state = LVL06CUT_AFTER;
  const MATRIX4& hero = heroObject.matrix;
  // The height difference is dropped so that the hero turns level and does not tilt up towards the
  // camera.
  const VEC3 d = CUT_NormaliseGuarded(VEC3{m->matrix.m[12] - hero.m[12], 0.0f, m->matrix.m[14] - hero.m[14]});
  const VEC4 facing{d.x, d.y, d.z, 0.0f};
  // Value and target are set together, which leaves no difference for the heading to ease across.
  heroObject.heading.value = heroObject.heading.target = facing;
  heroObject.matrix.row[2] = facing;
  CAM_PushFollowMode();
}

// The thresholds are tested with >= because the summed float clock need not land on them exactly.
// Pieces move for about 150 updates: a panel with x speed 1 travels some 150 units while its y
// speed goes from 0.1 to about -1.4.
void BreakUp(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  m->unk70 += kFrame;
  // The clock stays above the threshold from here on, so the mark is what limits the effect to one
  // spawn.
  if (m->unk70 >= kEffectAt && m->unk46 == 0) {
    m->unk46 = 1;
    PlayAt(m, s_BreakSound);
    const VEC3 at = V3Add(ComputerPosition(p), kEffectOffset);
    FX_SpawnEffect(LVL06CUT_EFFECT, &at);
  }
  if (m->unk70 >= kPiecesFrom) {
    for (int i = 0; i < 3; ++i)
      Lvl06MapCutscene_MovePiece(&Chunk(p, i)->matrix, ChunkVel(p, i), ChunkAxis(p, i), kChunkSpin);
    for (int j = 0; j < kPieces; ++j)
      Lvl06MapCutscene_MovePiece(PanelMatrix(p, j), &p->panelVels[j], &p->panelRotAxes[j], kPanelSpin);
  }
  if (m->unk70 >= kEndAt) End(m);
}

// Cycles through a one second rise, a 0.2 second hold and a one second fall. The timer counts up
// in the rise and down in the fall, so radius = 30 * timer serves both slopes; at 0.5 it gives 15.
void UpdateLight(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  float radius;
  switch (p->lightState) {
    case LVL06CUT_LIGHT_RISE:
      p->lightTimer += kFrame;
      if (p->lightTimer <= 1.0f) {
        radius = kLightRadius * p->lightTimer;
      } else {
        p->lightTimer = 0.0f;
        p->lightState = LVL06CUT_LIGHT_HOLD;
        radius = kLightRadius;
      }
      break;
    case LVL06CUT_LIGHT_HOLD:
      p->lightTimer += kFrame;
      if (p->lightTimer >= kLightHold) {
        // The fall counts down from 1, which makes it begin at the full radius.
        p->lightTimer = 1.0f;
        p->lightState = LVL06CUT_LIGHT_FALL;
      }
      radius = kLightRadius;
      break;
    case LVL06CUT_LIGHT_FALL:
      p->lightTimer -= kFrame;
      if (p->lightTimer >= 0.0f) {
        radius = kLightRadius * p->lightTimer;
      } else {
        p->lightTimer = 0.0f;
        p->lightState = LVL06CUT_LIGHT_RISE;
        radius = 1.0f;
      }
      break;
    default:
      // With the light off, radius has no value, so the function has to leave before adding a
      // light.
      return;
  }
  // The light sits at the moby's matrix, so it travels with the camera and then stays at the
  // viewpoint.
  const VEC3 at = CUT_Position(m->matrix);
  LIGHT_AddDynamic(&at, kLightColour, radius);
}

}  // namespace

const MobyClass Lvl06MapCutscene_Class = {
    "Lvl06MapCutscene", Lvl06MapCutscene_Init, Nothing, Lvl06MapCutscene_Update, nullptr,
    "TieLink computerWhole; TieLink bigChunk1; TieLink bigChunk2; TieLink bigChunk3; TieLink panels[6]; ShrubLink "
    "panels2[3]; MobyLink weaponPack; VEC3 startAt; VEC3 startPos; MobyLink startMoby; MobyLink spawnWave; f32 "
    "lightTimer; u8 lightState; u8 contPoint; u8 pad[2]; VEC3 bigChunk1Vel; VEC3 bigChunk2Vel; VEC3 bigChunk3Vel; "
    "VEC3 panelVels[9]; VEC3 bigChunk1RotAxis; VEC3 bigChunk2RotAxis; VEC3 bigChunk3RotAxis; VEC3 panelRotAxes[9];",
    sizeof(Lvl06MapCutscenePvars), 0, nullptr, nullptr, nullptr, nullptr, Lvl06MapCutscene_TypeLoad, kNoShares,
    kNoShares, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// The sounds are shared by all instances of the type and are looked up once per type load.
void Lvl06MapCutscene_TypeLoad(MobyType*) {
  s_StartSound = LOADER_FixupSound(kStartSound);
  s_BreakSound = LOADER_FixupSound(kBreakSound);
}

// Resolves each link and then tests it. Visibility and collision change only after the last link
// has passed, so a refused cutscene leaves its pieces as placed.
int32_t Lvl06MapCutscene_Init(Moby* m) {
  Lvl06MapCutscenePvars* p = Pv(m);
  MOBY_FixTieLink(&p->computerWhole);
  if (!p->computerWhole) return RefuseLink(__LINE__, "computerWhole");
  const char* const chunkNames[3] = {"bigChunk1", "bigChunk2", "bigChunk3"};
  for (int i = 0; i < 3; ++i) {
    MOBY_FixTieLink(&(&p->bigChunk1)[i]);
    if (!Chunk(p, i)) return RefuseLink(__LINE__, chunkNames[i]);
  }
  MOBY_FixMobyLink(&p->weaponPack);
  if (!p->weaponPack) return RefuseLink(__LINE__, "weaponPack");
  for (int i = 0; i < kPanelTies; ++i) {
    char name[16];
    MOBY_FixTieLink(&p->panels[i]);
    std::snprintf(name, sizeof name, "panels[%d]", i);
    if (!p->panels[i]) return RefuseLink(__LINE__, name);
    // One loop serves both arrays: i from 0 to 2 checks a tie and a shrub, i from 3 to 5 only a
    // tie.
    if (i >= kPanelShrubs) continue;
    MOBY_FixShrubLink(&p->panels2[i]);
    std::snprintf(name, sizeof name, "panels2[%d]", i);
    if (!p->panels2[i]) return RefuseLink(__LINE__, name);
  }
  MOBY_FixMobyLink(&p->startMoby);
  if (!p->startMoby) return Refuse(__LINE__, "Could not create Lvl06MapCutscene. No start moby given");
  MOBY_FixMobyLink(&p->spawnWave);
  if (!p->spawnWave) return Refuse(__LINE__, "Could not create Lvl06MapCutscene. No spawn wave given");

  for (int i = 0; i < 3; ++i) SetTieVisible(Chunk(p, i), false);
  if (GS_GetFlag(LVL06CUT_SEEN_FLAG, 0xFF)) {
    RemovePiecesFromGrid(p);
    SetTieVisible(p->computerWhole, false);
    for (TieInstance* t : p->panels) SetTieVisible(t, false);
    for (ShrubInstance* s : p->panels2) HideShrub(s);
    m->flags |= MOBY_FLAG_OWNER_UPDATES;
  }
  // Any leftover value would let Update skip the wait for the start moby.
  m->unk46 = 0;
  p->lightState = LVL06CUT_LIGHT_HOLD;
  FX_InitEffectType(LVL06CUT_EFFECT);
  return MOBY_INIT_CREATED;
}

void Lvl06MapCutscene_LaunchChunk(Moby*, VEC3* velocity, VEC3* axis) { LaunchWith(kChunkLaunch, velocity, axis); }
void Lvl06MapCutscene_LaunchPanel(Moby*, VEC3* velocity, VEC3* axis) { LaunchWith(kPanelLaunch, velocity, axis); }

// Gravity is applied before the move, so a y speed of 0.1 lifts the piece by 0.09 on its first
// step. Speeds are per call, which means one call per update. The turn leaves the position in
// place.
void Lvl06MapCutscene_MovePiece(MATRIX4* piece, VEC3* velocity, const VEC3* axis, float angle) {
  velocity->y -= kGravity;
  piece->m[12] += velocity->x;
  piece->m[13] += velocity->y;
  piece->m[14] += velocity->z;
  MATRIX3 turn;
  MTX3_FromAxisAngleVec(&turn, axis, angle);
  MTX_MulRotation(piece, piece, &turn);
}

// The time argument is ignored; each call counts as one thirtieth of a second.
void Lvl06MapCutscene_Update(Moby* m, float) {
  Lvl06MapCutscenePvars* p = Pv(m);
  switch (m->state) {
    case LVL06CUT_WAITING:
      if (m->unk46 == 0) {
        if (!(p->startMoby->flags & MOBY_FLAG_DYING)) return;
        // The dying flag is latched because the start moby may lose it before the weapon pack is
        // taken.
        m->unk46 = 1;
      }
      if (p->weaponPack->flags & MOBY_FLAG_ACTIVE) return;
      Start(m);
      break;
    case LVL06CUT_FLIGHT:
      Fly(m);
      break;
    case LVL06CUT_BREAKUP:
      BreakUp(m);
      break;
    case LVL06CUT_AFTER: {
      uint8_t index = 0;
      // The check repeats on each update until the saved continue index reaches 3; only then is
      // the scene marked as seen, so an earlier reload can play it again.
      if (LEVEL_GetSavedContinue(nullptr, nullptr, nullptr, &index) && index >= 3) {
        GS_SetFlag(LVL06CUT_SEEN_FLAG, 1, 0xFF);
        p->lightState = LVL06CUT_LIGHT_OFF;
      }
      break;
    }
    default:
      break;
  }
  // Start changes the state within this same call, so the light is already added on the first
  // update of the flight.
  if (m->state > LVL06CUT_WAITING) UpdateLight(m);
}
