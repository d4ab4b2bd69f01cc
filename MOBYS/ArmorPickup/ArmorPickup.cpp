/*
 * Runs an armor pickup from its placement in the level to its handover to the hero. Init checks
 * the piece and prepares the scene's placement, and Update spins the pickup until the hero is
 * near. StartScene then holds the hero and hooks ArmorPickup_AnimEvent into his animation, and
 * Collect grants the piece and undoes the scene. In the hero states tested by HeroAlt, Update goes
 * straight to Collect. The hook receives only the hero, so it finds the pickup through s_Current,
 * which one scene at a time can use.
 */
#include "MOBYS/ArmorPickup/ArmorPickup.h"

#include <cstring>

#include "CORE/Player/armor.h"
#include "CORE/Player/player.h"
#include "CORE/Player/player_modes.h"
#include "CORE/build_level.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/level_backup.h"
#include "ENGINE/draw.h"
#include "ENGINE/motion.h"
#include "ENGINE/moby_services.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/panels.h"
#include "HUD/saverequest.h"
#include "MOBYS/plain_class.h"
#include "MOBYS/scene_pickup.h"
#include "SHARED/error.h"
#include "SHARED/matrix.h"
#include "SHARED/rotation.h"

namespace {

constexpr char kPath[] = "MOBYS/ArmorPickup/ArmorPickup";
constexpr float kScale = 1.5f;
constexpr float kSpin = 0.05235988f;  // 3 degrees a frame
// 1.5 units squared, compared with a squared distance to spare the root.
constexpr float kReachSq = 2.25f;
// A point 0.15 up and 0.6 forward in the space of the placement matrix.
constexpr VEC3 kInScene{0.0f, 0.15f, 0.6f};
constexpr uint32_t kHeroAnim = 81;
constexpr float kHandFrom = 0.46666667f, kHandTo = 1.2333333f;
constexpr uint8_t kDistance = 40;
constexpr int32_t kFlareRow = 0;
constexpr int32_t kMessageText = 328;
constexpr uint32_t kSetNameBytes = 64;
constexpr int32_t kMessageFrames = 90;
// One piece sits differently in its scene.
constexpr uint8_t kLoweredPiece = 8;
constexpr float kLoweredHeight = 27.861f, kLoweredBack = -0.2f;
constexpr float kFloorProbe = 2.0f;

Moby* s_Current = nullptr;
MATRIX4 s_Camera{};
char s_Text[256];

ArmorPickupPvars* Pv(Moby* m) { return static_cast<ArmorPickupPvars*>(m->pvars); }
ArmorPickupState* St(Moby* m) { return static_cast<ArmorPickupState*>(m->privateData); }
const FX_PhaseRows* FlareRows() { return &FX_FlareTable[kFlareRow].rows; }
bool HeroAlt() { return PLAYER_InState33Or57(&heroObject) != 0; }

// The report of a pickup refused at Init, naming the moby and its form.
void Refuse(int32_t severity, int32_t line, const Moby* m, Signature form, const char* why) {
  // The context goes first, so that the report below carries this severity and line.
  ERR_SetContext(severity, "ArmorPickup_Init", kPath, line, "");
  ERR_Report("%s has a form named %s (Signature 0x%08x), %s", BOG_SignatureName(m->uid), BOG_SignatureName(form),
             form, why);
}

void StartScene(Moby* m) {
  ArmorPickupPvars* p = Pv(m);
  ArmorPickupState* s = St(m);
  m->state = ARMORPICKUP_PICKING_UP;
  scenepickup::HoldHero();
  scenepickup::HookHero(&s->savedHook, ArmorPickup_AnimEvent);
  s_Current = m;
  // Upright at unit size, facing along the placement, in front of where the hero stands.
  const VEC3 f = scenepickup::Row(s->placement, 2);
  VEC3 side = V3Cross(VEC3{0.0f, 1.0f, 0.0f}, f);
  // With the forward row almost vertical, the cross product is close to zero. Below a length of
  // 1/2048 it is left as it is, since dividing by it would blow up rounding errors.
  if (V3LenSq(side) >= 1.0f / 4194304.0f) side = V3Normalized(side);
  const VEC3 up = V3Cross(f, side);
  const VEC3 rows[3] = {side, up, f};
  for (int32_t r = 0; r < 3; ++r) m->matrix.row[r] = VEC4{rows[r].x, rows[r].y, rows[r].z, 0.0f};
  VEC3 at;
  MTX_TransformPoint(&at, &s->placement, &kInScene);
  scenepickup::SetPosition(&m->matrix, at);
  // A true result ends the setup here: the placement is not snapped to the floor and the hero
  // stays where he is.
  if (scenepickup::StartAnimation(kHeroAnim, p->gripboots, &s_Camera, at, p->camera)) return;
  VEC3 floor = scenepickup::Position(s->placement);
  MOTION_SnapToFloor(&floor, nullptr, 0, kFloorProbe);
  scenepickup::SetPosition(&s->placement, floor);
  if (m->unk46 == kLoweredPiece) {
    // An absolute world height, not an offset: raising or lowering the placement does not move
    // this piece with it. The step back of 0.2 along the facing follows.
    m->matrix.m[13] = kLoweredHeight;
    scenepickup::SetPosition(&m->matrix, V3MulAdd(scenepickup::Position(m->matrix), f, kLoweredBack));
  }
  scenepickup::PlaceHero(s->placement, kHeroAnim);
}

int32_t PieceInit(Moby*) { return 1; }
void PieceDestroy(Moby*) {}
void PieceUpdate(Moby*, float) {}

// A piece the hero wears: created, placed and moved by the hero; its private word is its owner.
constexpr MobyClass Piece(const char* name, const char* pvars, uint32_t pvarsSize) {
  // Init, destroy and update are empty because the hero drives these mobys; the type only has to
  // exist with its sizes.
  MobyClass c = MOBY_PlainClass(name, PieceInit, PieceDestroy, PieceUpdate, pvars, pvarsSize);
  c.privateSize = 4;
  return c;
}

}  // namespace

// The initialisers are positional and must keep the order of MobyClass. The text describes
// ArmorPickupPvars field by field and has to change with it.
const MobyClass ArmorPickup_Class = {
    "ArmorPickup", ArmorPickup_Init, [](Moby*) {}, ArmorPickup_Update, nullptr,
    "f32 dist; f32 height; f32 lookHeight; f32 elevation; f32 azimuth; MobyLink driver; MobyLink playerMatrix; u32 "
    "playthroughReq; Toggle gripboots; u8 pad[ 15 ];",
    sizeof(ArmorPickupPvars), sizeof(ArmorPickupState), nullptr, nullptr, nullptr, nullptr, ArmorPickup_TypeLoad,
    nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const MobyClass ArmorHelmet_Class = Piece("ArmorHelmet", nullptr, 0);
const MobyClass ArmorLeftFoot_Class = Piece("ArmorLeftFoot", nullptr, 0);
const MobyClass ArmorLeftHand_Class = Piece("ArmorLeftHand", "u32 pad[ 4 ];", 16);
const MobyClass ArmorRightFoot_Class = Piece("ArmorRightFoot", nullptr, 0);
const MobyClass ArmorRightHand_Class = Piece("ArmorRightHand", "u32 pad[ 4 ];", 16);
const MobyClass ArmorTorso_Class = Piece("ArmorTorso", nullptr, 0);

void ArmorPickup_TypeLoad(MobyType*) { FX_InitFlare(kFlareRow); }

int32_t ArmorPickup_Init(Moby* m) {
  ArmorPickupPvars* p = Pv(m);
  ArmorPickupState* s = St(m);
  MOBY_FixMobyLink(&p->playerMatrix);
  // Taken before the driver's shift and the scaling below, so with no playerMatrix the scene keeps
  // the pickup's original placement.
  s->placement = p->playerMatrix ? p->playerMatrix->matrix : m->matrix;
  MOBY_FixMobyLink(&p->driver);
  if (Moby* d = p->driver) {
    s->lastDriver = scenepickup::Position(d->matrix);
    if (const LEVEL_MobyBackup* placed = LEVEL_GetMobyBackup(d)) {
      // The driver may have left its starting place before this runs. If it was placed at x = 10
      // and now stands at 14, the pickup is moved by 4 as well.
      const VEC3 moved = V3Sub(s->lastDriver, scenepickup::Position(placed->matrix));
      scenepickup::SetPosition(&m->matrix, V3Add(scenepickup::Position(m->matrix), moved));
    }
    m->flags |= MOBY_FLAG_HIDDEN;
  }
  const MobyForm* form = MOBY_GetForm(m);
  const Signature name = form ? form->name : 0;
  const int32_t piece = ARMOR_FindPiece(name);
  // Later code reads the piece number from unk46: StartScene for the lowered piece and Collect for
  // the reward.
  m->unk46 = uint8_t(piece);
  if (piece == ARMOR_NO_PIECE) {
    Refuse(ERR_FATAL, __LINE__, m, name, "which is not included in the ArmorPickup type list");
    return 0;
  }
  if (ARMOR_IsPieceUnlocked(piece)) {
    Refuse(ERR_WARNING, __LINE__, m, name, "which is already owned by the player. Not creating the moby.");
    return -1;
  }
  if (GS_GetPlaythroughs() < p->playthroughReq) {
    Refuse(ERR_WARNING, __LINE__, m, name,
           "and you have not won the game enough times to see it. Not creating the moby.");
    return -1;
  }
  m->flags |= 0x4000;
  m->updateDistance = m->drawDistance = kDistance;
  // Zero means that the hand is not tracked yet; AnimEvent tests handB for it.
  s->handA = s->handB = 0.0f;
  s->savedHook = nullptr;
  FX_TrailSetup(&s->flare, FlareRows(), 2);
  // Only the 3x3 part is scaled; the position stays.
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 3; ++c) m->matrix.m[4 * r + c] *= kScale;
  return 1;
}

void ArmorPickup_Update(Moby* m, float) {
  ArmorPickupPvars* p = Pv(m);
  ArmorPickupState* s = St(m);
  if (Moby* d = p->driver) {
    if (d->state == 0) {
      m->flags |= MOBY_FLAG_HIDDEN;
      // lastDriver is not updated while hidden, so the first visible call makes up the whole
      // distance: three hidden frames of 2 units each add 6 to that call's own movement.
      return;
    }
    m->flags &= ~MOBY_FLAG_HIDDEN;
  }
  if (m->state == ARMORPICKUP_WAITING) {
    MATRIX3 turn;
    MTX3_RotationY(&turn, kSpin);
    MTX_MulMtx3Rows(&m->matrix, &m->matrix, &turn);
    if (Moby* d = p->driver) {
      const VEC3 at = scenepickup::Position(d->matrix);
      // The pickup gets the driver's change of position, not its position, and so keeps its
      // offset. The driver's rotation has no effect, and the following ends once the scene starts.
      scenepickup::SetPosition(&m->matrix, V3Add(scenepickup::Position(m->matrix), V3Sub(at, s->lastDriver)));
      s->lastDriver = at;
    }
    const VEC3 away = V3Sub(scenepickup::Position(heroObject.matrix), scenepickup::Position(m->matrix));
    if (V3LenSq(away) <= kReachSq) {
      if (HeroAlt()) {
        ArmorPickup_Collect(m);
        return;
      }
      StartScene(m);
    }
  } else if (m->state == ARMORPICKUP_PICKING_UP && scenepickup::AnimationDone(p->gripboots)) {
    // Hidden first, so that the flag test below skips the flare.
    m->flags |= MOBY_FLAG_HIDDEN;
    ArmorPickup_Collect(m);
  }
  if (m->flags & MOBY_FLAG_HIDDEN) return;
  FX_TrailRotate(&s->flare, FlareRows(), 2);
  DRAW_AddLayerCallback(ArmorPickup_DrawFlare, m, 0);
}

// Carries the piece along with the hero's hand, as the hero's animation hook during the scene.
// Only the change since the last call is applied, so the piece keeps its distance from the joint:
// a hand.y going from 0.9 to 1.0 lifts it 0.1 along the hero's up row. Outside the time window the
// piece rests where it is.
void ArmorPickup_AnimEvent(Moby* hero) {
  Moby* m = s_Current;
  if (!m || !hero) return;
  ArmorPickupState* s = St(m);
  const float t = MOBY_GetAnimTime(hero);
  if (t > kHandFrom && t < kHandTo) {
    VEC3 hand{s->handA, s->handB, 0.0f};
    MOBY_GetJointOffset(hero, &hand, 56);
    // The first call in the window has no earlier hand position to compare with and only records
    // one.
    if (s->handB != 0.0f) {
      VEC3 at = scenepickup::Position(m->matrix);
      at = V3MulAdd(at, scenepickup::Row(hero->matrix, 1), hand.y - s->handB);
      at = V3MulAdd(at, scenepickup::Row(hero->matrix, 2), hand.x - s->handA);
      scenepickup::SetPosition(&m->matrix, at);
    }
    s->handA = hand.x;
    s->handB = hand.y;
  }
  // The hook found at the start of the scene still gets its call, inside the window or not.
  if (s->savedHook) s->savedHook(hero);
}

void ArmorPickup_Collect(Moby* m) {
  ArmorPickupPvars* p = Pv(m);
  ArmorPickupState* s = St(m);
  const int32_t piece = m->unk46;
  const bool alt = HeroAlt();
  ARMOR_ChangeArmor(piece, true, !alt);
  char set[kSetNameBytes] = {};
  // At most 63 characters are copied into a zeroed buffer, so the text always ends in a null.
  // Having a copy also means that the second lookup below cannot disturb the set name.
  if (const char* name = LOCDBAS_GetString(ARMOR_GetPieceSetNameId(piece))) std::strncpy(set, name, sizeof set - 1);
  s_Text[0] = '\0';
  HUD_FormatMessage(s_Text, sizeof s_Text, kMessageText, set, LOCDBAS_GetString(ARMOR_GetPieceKindNameId(piece)),
                    nullptr);
  HUD_ShowOneLiner(s_Text, 0, kMessageFrames);
  // Requested after ARMOR_ChangeArmor, so the new piece is already in place when the save is asked
  // for.
  SAVE_RequestSave(GAME_LEVEL_NUMBER);
  MOBY_SetEnemyUpdate(1.0f);
  if (s_Current == m) s_Current = nullptr;
  MOBY_DestroyMoby(m, 1);
  scenepickup::UnhookHero(ArmorPickup_AnimEvent, s->savedHook);
  // Without a scene the hero was never held and no camera mode was pushed, so there is nothing
  // more to undo.
  if (alt) return;
  // With gripboots set the camera stayed on the hero, so there is no mode to pop.
  if (!p->gripboots) CAM_PopMode(0);
  scenepickup::ReleaseHero(p->gripboots != 0);
}

void ArmorPickup_DrawFlare(DRAW_View*, void* user) {
  Moby* m = static_cast<Moby*>(user);
  const VEC3 at = scenepickup::Position(m->matrix);
  // The sizes keep the 1.5 scale, giving 0.75 and 0.45, even after StartScene has brought the
  // model back to unit size.
  FX_DrawFlare(&St(m)->flare, kFlareRow, &at, 0, 0.5f * kScale, 2.5f, 1.0f, 0.3f * kScale);
}

Moby* ArmorPickup_Current() { return s_Current; }
const MATRIX4* ArmorPickup_SceneCamera() { return &s_Camera; }
const char* ArmorPickup_LastText() { return s_Text; }
