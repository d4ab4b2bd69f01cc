/*
 * Keeps the registry of moby classes and runs the life of their instances in a level: level start,
 * spawning into slots that already exist, destruction, kill experience and link fix-up.
 * MOBY_SetLevel comes first, since link resolution, the level start and the search by uid work on
 * its data. Placed mobys carry a uid and pass through MOBY_InitMobys, while spawned ones take a
 * free slot of their type through MOBY_SpawnMoby and MOBY_InitInstance. Both ways reach the init
 * hook of the type, and MOBY_DestroyMoby leads out again. The alive and dying counts of a type
 * have to change together with the flags of its instances.
 */
#include "ENGINE/moby.h"

#include <cstring>

#include "CORE/build_level.h"
#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/Player/player.h"
#include "SHARED/maths.h"
#include "SHARED/signature.h"
#include "CORE/level_backup.h"
#include "ENGINE/moby_links.h"
#include "ENGINE/moby_internal.h"
#include "MOBYS/Acidglove/Acidglove.h"
#include "MOBYS/AgentController/AgentController.h"
#include "MOBYS/AgentsBomb/AgentsBomb.h"
#include "MOBYS/AgentsGlove/AgentsGlove.h"
#include "MOBYS/AgentsGrenade/AgentsGrenade.h"
#include "MOBYS/AgentsLaser/AgentsLaser.h"
#include "MOBYS/AgentsRocket/AgentsRocket.h"
#include "MOBYS/Barrage/Barrage.h"
#include "MOBYS/Blaster/Blaster.h"
#include "MOBYS/BlasterShot/BlasterShot.h"
#include "MOBYS/BoltController/BoltController.h"
#include "MOBYS/BustyNurse/BustyNurse.h"
#include "MOBYS/ChameleonDecoy/ChameleonDecoy.h"
#include "MOBYS/CogsyPack/CogsyPack.h"
#include "MOBYS/ContinuePoint/ContinuePoint.h"
#include "MOBYS/Crate/Crate.h"
#include "MOBYS/CrateChunkController/CrateChunkController.h"
#include "MOBYS/CrateExplosive/CrateExplosive.h"
#include "MOBYS/CrossbowGun/CrossbowGun.h"
#include "MOBYS/CutCamera/CutCamera.h"
#include "MOBYS/DeathTrigger/DeathTrigger.h"
#include "MOBYS/DemoChimer.h"
#include "MOBYS/ElectroBall/ElectroBall.h"
#include "MOBYS/ElectroshockWave/ElectroshockWave.h"
#include "MOBYS/EnemyController/EnemyController.h"
#include "MOBYS/EnemyWave/EnemyWave.h"
#include "MOBYS/ExplosiveBee/ExplosiveBee.h"
#include "MOBYS/Gadwick.h"
#include "MOBYS/HeavyTorso01/HeavyTorso01.h"
#include "MOBYS/HiveMine/HiveMine.h"
#include "MOBYS/GrindrailBomb/GrindrailBomb.h"
#include "MOBYS/GrindrailController/GrindrailController.h"
#include "MOBYS/GrindrailGate/GrindrailGate.h"
#include "MOBYS/GrindrailLock/GrindrailLock.h"
#include "MOBYS/GrindrailSwitch/GrindrailSwitch.h"
#include "MOBYS/HutDoor/HutDoor.h"
#include "MOBYS/LevelSettings/LevelSettings.h"
#include "MOBYS/LevelMusic/LevelMusic.h"
#include "MOBYS/Lvl06Controller/Lvl06Controller.h"
#include "MOBYS/Lvl06Door/Lvl06Door.h"
#include "MOBYS/Lvl06EndLevel/Lvl06EndLevel.h"
#include "MOBYS/Lvl06HeadSpawner/Lvl06HeadSpawner.h"
#include "MOBYS/Lvl06MapCutscene/Lvl06MapCutscene.h"
#include "MOBYS/MobyGroup/MobyGroup.h"
#include "MOBYS/MovieTrigger/MovieTrigger.h"
#include "MOBYS/Placeholders/Placeholders.h"
#include "MOBYS/PowerupAmmo/PowerupAmmo.h"
#include "MOBYS/PowerupHealth/PowerupHealth.h"
#include "MOBYS/Region/Region.h"
#include "MOBYS/RobotShrapnel/RobotShrapnel.h"
#include "MOBYS/ScatterGun/ScatterGun.h"
#include "MOBYS/SegmentTrigger/SegmentTrigger.h"
#include "MOBYS/SentryTurret01/SentryTurret01.h"
#include "MOBYS/SentryTurret01Shot/SentryTurret01Shot.h"
#include "MOBYS/SentryTurret01Trigger/SentryTurret01Trigger.h"
#include "MOBYS/SetCamera/SetCamera.h"
#include "MOBYS/ShieldCaster/ShieldCaster.h"
#include "MOBYS/ShockRocket/ShockRocket.h"
#include "MOBYS/ShockRocketShot/ShockRocketShot.h"
#include "MOBYS/ShrinkBeam/ShrinkBeam.h"
#include "MOBYS/SlideController/SlideController.h"
#include "MOBYS/SwarmManager/SwarmManager.h"
#include "MOBYS/Tethershot/Tethershot.h"
#include "MOBYS/TieManipulator/TieManipulator.h"
#include "MOBYS/TorsoRocket/TorsoRocket.h"
#include "MOBYS/TriggerCollection/TriggerCollection.h"
#include "MOBYS/TripleWaveBeacon/TripleWaveBeacon.h"
#include "MOBYS/VacuumCannon/VacuumCannon.h"
#include "MOBYS/VaduvUdUzov/VaduvUdUzov.h"
#include "MOBYS/VeruvEvizez/VeruvEvizez.h"
#include "MOBYS/vendor/vendor.h"
#include "MOBYS/WeaponModels/WeaponModels.h"
#include "MOBYS/MobyIce/MobyIce.h"
#include "MOBYS/ZuvevuZodezi/ZuvevuZodezi.h"
#include "MOBYS/Lvl06MedicTurret/Lvl06MedicTurret.h"
#include "MOBYS/Lvl06MedicTurretShot/Lvl06MedicTurretShot.h"
#include "MOBYS/MedicBot/MedicBot.h"
#include "MOBYS/MedicBotShield/MedicBotShield.h"
#include "MOBYS/TMRobotHeadC/TMRobotHeadC.h"
#include "MOBYS/WeaponPickup/WeaponPickup.h"
#include "MOBYS/Wrench/Wrench.h"
#include "MOBYS/electricXplo/electricXplo.h"
#include "MOBYS/wallJumpTrigger/wallJumpTrigger.h"
// Stream and beam weapons.
#include "MOBYS/Bovinator/Bovinator.h"
#include "MOBYS/Flamethrower/Flamethrower.h"
#include "MOBYS/FlyingCarLightweightDirectional/FlyingCarLightweightDirectional.h"
#include "MOBYS/Polarizer/Polarizer.h"
#include "MOBYS/Spitfire/Spitfire.h"
#include "MOBYS/Vozudirozizu/Vozudirozizu.h"
// Cows, crystals and splashes.
#include "MOBYS/CowBell/CowBell.h"
#include "MOBYS/CrystalGroundShard/CrystalGroundShard.h"
#include "MOBYS/GravityCrystal/GravityCrystal.h"
#include "MOBYS/MutantCow/MutantCow.h"
#include "MOBYS/Splash/Splash.h"
// Pick-up scenes.
#include "MOBYS/ArmorPickup/ArmorPickup.h"
#include "MOBYS/TitaniumBolt/TitaniumBolt.h"
#include "SHARED/error.h"

namespace {

constexpr const char* kPath = "ENGINE/moby";
constexpr uint32_t kDeathSlots = 1024;
// One past the last valid slot, so MOBY_SetDeathCount ignores it through its ordinary range check.
constexpr uint32_t kNoSlot = kDeathSlots;
// Number of entries read from a class's experienceShares, which is indexed by level number; levels
// beyond it give no share.
constexpr uint32_t kShareLevels = 11;

MobyLevel s_Level;
bool s_HasLevel = false;
MobyExperienceCallback s_ExperienceCallback = nullptr;
MobyDeathCallback s_DeathCallback = nullptr;
uint8_t s_EnemyUpdate = 1;

// The registry: classes in ascending order of their upper-cased names, followed by their count.
// Each moby type adds its class here; test programs use MOBY_UseTable instead.
inline MobyTableEntry Entry(const MobyClass& cls) { return {SIG_CalcCaseInsensitiveSignature(cls.name), &cls}; }
// Entry reads the name of each class while this table is being initialised, so the class objects
// must have their names by then. The signature is computed from the name and never typed in by
// hand. MOBY_FindClass scans from the front, so of two equal signatures the first would win.
const MobyTableEntry kBuiltInTable[] = {
    Entry(Acidglove_Class),
    Entry(AcidGloveHUD_Class),
    Entry(AgentController_Class),
    Entry(AgentsBomb_Class),
    Entry(AgentsGlove_Class),
    Entry(AgentsGrenade_Class),
    Entry(AgentsLaser_Class),
    Entry(AgentsRocket_Class),
    Entry(ArmorHelmet_Class),
    Entry(ArmorLeftFoot_Class),
    Entry(ArmorLeftHand_Class),
    Entry(ArmorPickup_Class),
    Entry(ArmorRightFoot_Class),
    Entry(ArmorRightHand_Class),
    Entry(ArmorTorso_Class),
    Entry(Barrage_Class),
    Entry(BarrageRocket_Class),
    Entry(Blaster_Class),
    Entry(BlasterAkimbo_Class),
    Entry(BlasterShot_Class),
    Entry(Bolt_Class),
    Entry(BoltController_Class),
    Entry(BoltGrabber_Class),
    Entry(Bovinator_Class),
    Entry(BustyNurse_Class),
    Entry(ChameleonDecoy_Class),
    Entry(CogsyForShipAnim_Class),
    Entry(CogsyHead_Class),
    Entry(CogsyPack_Class),
    Entry(ContinuePoint_Class),
    Entry(CowBell_Class),
    Entry(Crate_Class),
    Entry(CrateAmmo_Class),
    Entry(CrateChunk_Class),
    Entry(CrateChunkController_Class),
    Entry(CrateCrusher_Class),
    Entry(CrateCrusherHelp_Class),
    Entry(CrateExplosive_Class),
    Entry(CrateHealth_Class),
    Entry(CrossbowGun_Class),
    Entry(CrossbowShot_Class),
    Entry(CrystalGroundShard_Class),
    Entry(CutCamera_Class),
    Entry(DeathTrigger_Class),
    Entry(DemoChimer_Class),
    Entry(DualBlasterHUD_Class),
    Entry(electricXplo_Class),
    Entry(ElectroBall_Class),
    Entry(ElectroshockWave_Class),
    Entry(EnemyController_Class),
    Entry(EnemyWave_Class),
    Entry(ExplosiveBee_Class),
    Entry(Flamethrower_Class),
    Entry(FlyingCarLightweightDirectional_Class),
    Entry(Gadwick_Class),
    Entry(GadwickDecoyInner_Class),
    Entry(GadwickDecoyOuter_Class),
    Entry(GenericTieForm_Class),
    Entry(GravityCrystal_Class),
    Entry(GrindrailBomb_Class),
    Entry(GrindrailController_Class),
    Entry(GrindrailGate_Class),
    Entry(GrindrailLock_Class),
    Entry(GrindrailSwitch_Class),
    Entry(HeadShrapnel_Class),
    Entry(HeavyTorso01_Class),
    Entry(HeavyTorsoShrapnel_Class),
    Entry(HiveMine_Class),
    Entry(HiveMineGlove_Class),
    Entry(HiveMineGloveHUD_Class),
    Entry(HiveMineShrapnel_Class),
    Entry(HutDoor_Class),
    Entry(IntroMovie_Class),
    Entry(LevelMusic_Class),
    Entry(LevelSettings_Class),
    Entry(Lvl06Controller_Class),
    Entry(Lvl06Door_Class),
    Entry(Lvl06EndLevel_Class),
    Entry(Lvl06HeadSpawner_Class),
    Entry(Lvl06MapCutscene_Class),
    Entry(Lvl06MedicTurret_Class),
    Entry(Lvl06MedicTurretShot_Class),
    Entry(MapScannerGadget_Class),
    Entry(MatrixMoby_Class),
    Entry(MedicBot_Class),
    Entry(MedicBotShield_Class),
    Entry(MobyGroup_Class),
    Entry(MobyIce_Class),
    Entry(MovieTrigger_Class),
    Entry(MutantCow_Class),
    Entry(MutantMadCow_Class),
    Entry(PDA_Class),
    Entry(Polarizer_Class),
    Entry(PositionalSound_Class),
    Entry(PowerupAmmo_Class),
    Entry(PowerupHealth_Class),
    Entry(Region_Class),
    Entry(RobotShrapnel_Class),
    Entry(Rotorpack_Class),
    Entry(ScatterGun_Class),
    Entry(ScatterGunShot_Class),
    Entry(SegmentTrigger_Class),
    Entry(SentryTurret01_Class),
    Entry(SentryTurret01Shot_Class),
    Entry(SentryTurret01Trigger_Class),
    Entry(SetCamera_Class),
    Entry(ShieldCaster_Class),
    Entry(ShieldCasterBolt_Class),
    Entry(ShockRocket_Class),
    Entry(ShockRocketShot_Class),
    Entry(ShrinkBeam_Class),
    Entry(ShrinkRayGadwick_Class),
    Entry(SlideController_Class),
    Entry(Spitfire_Class),
    Entry(Splash_Class),
    Entry(StaticBarrierBelt_Class),
    Entry(SwarmManager_Class),
    Entry(Tethershot_Class),
    Entry(TieManipulator_Class),
    Entry(TitaniumBolt_Class),
    Entry(TMRobotHeadC_Class),
    Entry(TorsoRocket_Class),
    Entry(TriggerCollection_Class),
    Entry(TripleWaveBeacon_Class),
    Entry(VacuumCannon_Class),
    Entry(VacuumCannonComet_Class),
    Entry(VacuumCannonCometTie_Class),
    Entry(VacuumCannonManager_Class),
    Entry(VaduvUdUzov_Class),
    Entry(VaduvUdUzovShrapnel_Class),
    Entry(vendor_Class),
    Entry(VeruvEvizez_Class),
    Entry(Vozudirozizu_Class),
    Entry(wallJumpTrigger_Class),
    Entry(WeaponPickup_Class),
    Entry(Wrench_Class),
    Entry(Zevidazi_Class),
    Entry(ZevidaziEpoxy_Class),
    Entry(ZuvevuZodezi_Class),
};
constexpr uint32_t kBuiltInCount = sizeof kBuiltInTable / sizeof kBuiltInTable[0];
static_assert(kBuiltInCount <= GAME_HOST_SPAWN_TYPES, "the run record's spawn table must hold every moby type");
MobyTableView s_Table = {kBuiltInTable, kBuiltInCount};

// The countdown is a small number kept inside the flag word. Nonzero means the moby is dying, is
// counted in type->dying, and its slot may not be reused yet.
inline uint32_t Countdown(const Moby* moby) { return (moby->flags & MOBY_FLAG_DYING) >> MOBY_FLAG_DYING_SHIFT; }

// The text must contain a string conversion followed by an integer one, because the name of the
// signature and then its raw value are passed in that order.
void Report(const char* function, int line, const char* text, Signature uid) {
  ERR_SetContext(ERR_WARNING, function, kPath, line, "");
  ERR_Report(text, BOG_SignatureName(uid), uid);
}

// Whether a type can create instances at all: it needs its Init hook, and a class with a private
// size needs the private blocks the loader hands out (a type left without them is treated as a
// type without hooks).
bool CanCreate(const Moby* moby) {
  const MobyType* type = moby->type;
  if (!type || !type->init) return false;
  const MobyClass* cls = type->mobyClass;
  return !(cls && cls->privateSize && !moby->privateData);
}

// Takes the moby out of the alive count just once: a second call finds the flag clear and changes
// nothing. A moby without a type merely loses its flag.
void Deactivate(Moby* moby) {
  if (moby->flags & MOBY_FLAG_ACTIVE) {
    if (moby->type) --moby->type->alive;
    moby->flags &= ~MOBY_FLAG_ACTIVE;
  }
}

uint32_t* DeathUids() {
  GameStateBlock* block = GS_GetBlock();
  // The cast turns a negative level number into a very large one, so a single comparison rejects
  // both ends. DeathCounters makes the same test, so the two functions return null under the same
  // conditions.
  if (!block || uint32_t(GAME_LEVEL_NUMBER) >= GS_LEVEL_RECORD_COUNT) return nullptr;
  return block->deathUids[GAME_LEVEL_NUMBER];
}

uint8_t* DeathCounters() {
  GameStateBlock* block = GS_GetBlock();
  if (!block || uint32_t(GAME_LEVEL_NUMBER) >= GS_LEVEL_RECORD_COUNT) return nullptr;
  return block->deathCounters[GAME_LEVEL_NUMBER];
}

// The level file's curve table, when the level load gave one (MOBY_BoundCurveLinks).
const uint8_t* s_Curves = nullptr;
uint32_t s_CurveCount = 0;
// Kept apart from the pointer because an empty table is not the same as none given: after
// MOBY_BoundCurveLinks(nullptr, 0) every curve link is checked against zero records, while before
// such a call a link just has to lie within the level data.
bool s_CurvesBounded = false;

// A stored link as a pointer into the BOG data, or null for none or one beyond it. A link fixed
// before (a type whose Init fixes its own links, initialised again at a later level start) already
// holds its pointer and keeps it.
void* ResolveLink(uintptr_t value, uint32_t minSize) {
  if (value == 0 || !s_HasLevel || !s_Level.bogBase) return nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(s_Level.bogBase);
  // A value inside the loaded data is taken as a pointer and turned back into an offset; anything
  // else is taken as an offset already. With a base of 0x09000000, both 0x09000400 and 0x400 give
  // offset 0x400, so fixing a link twice leads to the same target.
  const uintptr_t offset = value >= base && value - base <= s_Level.bogSize ? value - base : value;
  return MOBY_LinkTarget(s_Level.bogBase, s_Level.bogSize, offset, minSize);
}

}  // namespace

// ---- Level and registry ----------------------------------------------------------------------

void MOBY_SetLevel(const MobyLevel* level) {
  s_HasLevel = level != nullptr;
  // The description is copied, but the arrays it points to are not, so they must outlive the
  // level. The curve bounds are dropped because they belong to the level before;
  // MOBY_BoundCurveLinks therefore has to be called after this function.
  s_Level = level ? *level : MobyLevel{};
  s_Curves = nullptr;
  s_CurveCount = 0;
  s_CurvesBounded = false;
}

void MOBY_BoundCurveLinks(const void* curves, uint32_t count) {
  s_Curves = static_cast<const uint8_t*>(curves);
  s_CurveCount = curves ? count : 0;
  s_CurvesBounded = true;
}

const MobyLevel* MOBY_GetLevel() { return s_HasLevel ? &s_Level : nullptr; }

MobyTableView MOBY_GetTable() { return s_Table; }

const MobyClass* MOBY_FindClass(Signature name) {
  for (uint32_t i = 0; i < s_Table.count; ++i)
    if (s_Table.entries[i].name == name) return s_Table.entries[i].mobyClass;
  return nullptr;
}

void MOBY_UseTable(const MobyTableEntry* entries, uint32_t count) {
  // A null table brings the built-in registry back. Other tables are not copied, so their entries
  // must stay in memory while they are in use.
  s_Table = entries ? MobyTableView{entries, count} : MobyTableView{kBuiltInTable, kBuiltInCount};
}

// ---- Life cycle ------------------------------------------------------------------------------

void MOBY_ResetInstance(Moby* moby) {
  moby->unk70 = 0.0f;
  moby->unk46 = 0;
  moby->material = 0;
  moby->updateDistance = 0;
  moby->drawDistance = 0;
  moby->texOffsetU = 0;
  moby->texOffsetV = 0;
  moby->groupMask = 0;
  const MobyForm* form = MOBY_GetForm(moby);
  if (!form || !form->model) {
    // Without a model there is nothing to draw, so the moby is hidden and loses the flag that
    // keeps it processed. The other flags stay as they are, since a placed moby brings its flags
    // from the level data.
    moby->flags |= MOBY_FLAG_HIDDEN;
    moby->flags &= ~MOBY_FLAG_KEEP_PROCESSING;
  }
  if (moby->mixer) MOBY_ResetMixer(moby);
}

// Needs a type with an init hook, which MOBY_SpawnMoby checks beforehand. Returns 1 when the hook
// accepts the moby; otherwise the moby is deactivated again and 0 is returned.
int32_t MOBY_InitInstance(Moby* moby, const MATRIX4* matrix, uint8_t state) {
  MobyType* type = moby->type;
  MOBY_ResetInstance(moby);
  if (matrix) moby->matrix = *matrix;
  // The defaults must be copied before fixLinks runs further down, because the copy would
  // otherwise overwrite links that were already resolved.
  if (moby->pvars && type->defaultPvars) std::memcpy(moby->pvars, type->defaultPvars, type->pvarsSize);
  // A spawned moby starts without a uid. Unless its init hook gives it one, the death table, the
  // death callback and the loops over placed mobys pass it by.
  moby->uid = 0;
  moby->switchKey = 0;
  moby->flags = 0;
  // Counted as alive before the init hook runs, so that the hook sees a live moby and Deactivate
  // can take the count back if the hook refuses.
  ++type->alive;
  moby->flags = MOBY_FLAG_ACTIVE;
  // Creation clears every flag; a form without a model stays hidden, as the reset made it, so
  // that no pass goes looking for the model.
  const MobyForm* form = MOBY_GetForm(moby);
  if (type->formCount && (!form || !form->model)) moby->flags |= MOBY_FLAG_HIDDEN;
  // State 255 stands for the default state of the type and so cannot be requested as a state of
  // its own.
  moby->state = state == 255 ? type->defaultState : state;
  if (type->mobyClass && type->mobyClass->fixLinks) type->mobyClass->fixLinks(moby);
  if (type->init(moby) != 0) return 1;
  Deactivate(moby);
  return 0;
}

// Allocates nothing: it searches the instance array of the type for a slot that is neither active
// nor dying. Null comes back when the type cannot spawn, the form is unknown, no slot is free or
// the init hook refuses; after a refusal no other slot is tried.
Moby* MOBY_SpawnMoby(MobyType* type, Signature formSignature, const MATRIX4* matrix, uint8_t state) {
  if (!type || !type->init || !type->instances) return nullptr;
  int32_t formIndex = 0;
  bool sameFormOnly = false;
  if (type->forms && type->formCount) {
    formIndex = -1;
    for (uint32_t i = 0; i < type->formCount; ++i)
      if (type->forms[i].name == formSignature) {
        formIndex = int32_t(i);
        break;
      }
    if (formIndex < 0) return nullptr;
    // A form with an animation set may only use a slot that already has this form. Forms without
    // one can take any free slot, whose form index is then rewritten.
    sameFormOnly = type->forms[formIndex].animSet != nullptr;
  }
  Moby* moby = type->instances;
  for (uint32_t i = 0; i < type->instanceCount; ++i, ++moby) {
    if (moby->flags & (MOBY_FLAG_ACTIVE | MOBY_FLAG_DYING)) continue;
    if (!moby->type) continue;
    if (sameFormOnly && moby->form != formIndex) continue;
    if (!CanCreate(moby)) return nullptr;
    moby->form = uint8_t(formIndex);
    if (!MOBY_InitInstance(moby, matrix, state)) return nullptr;
    if (type->mobyClass) GAME_HostCountSpawn(type->mobyClass->name);
    return moby;
  }
  return nullptr;
}

// The count has to be lowered while the countdown can still be read, so the flag bits are cleared
// second.
void MOBY_ClearDeathState(Moby* moby) {
  if (Countdown(moby) && moby->type) --moby->type->dying;
  moby->flags &= ~MOBY_FLAG_DYING;
}

// Does nothing for null or an inactive moby, so a second call on the same moby has no effect. An
// active moby must have a type with a destroy hook, as neither is tested here.
void MOBY_DestroyMoby(Moby* moby, uint8_t giveExperience) {
  if (!moby || !(moby->flags & MOBY_FLAG_ACTIVE)) return;
  MobyType* type = moby->type;
  MOBY_ReleaseSounds(moby);
  type->destroy(moby);
  --type->alive;
  moby->flags &= ~MOBY_FLAG_ACTIVE;
  // Classes without updates skip the countdown, and their slot is free for the next spawn at once.
  // For the others the countdown starts at 3; a moby that is already counting down is restarted
  // without being added to the dying count again.
  if (type->mobyClass && (type->mobyClass->flags & MOBY_CLASS_NO_UPDATE)) {
    MOBY_ClearDeathState(moby);
  } else {
    if (!Countdown(moby)) ++type->dying;
    moby->flags = (moby->flags & ~MOBY_FLAG_DYING) | (3u << MOBY_FLAG_DYING_SHIFT);
  }
  uint32_t slot = kNoSlot;
  // The count is read here but raised in the last line, after the experience is worked out. A kill
  // is thus paid by the deaths before it: with 2 stored, this one still earns the full amount, and
  // the stored 3 lowers the next.
  int32_t deaths = MOBY_GetDeathCount(moby, &slot);
  if (giveExperience && type->kind == MOBY_KIND_ENEMY && s_ExperienceCallback) {
    s_ExperienceCallback(MOBY_GetExperience(moby));
    GS_CountChallengeKill();
  } else if (!s_ExperienceCallback && (type->experienceA > 0 || type->experienceB > 0)) {
    ERR_SetContext(ERR_WARNING, "MOBY_DestroyMoby", kPath, __LINE__, "");
    ERR_Report("pMoby of name %s, has exp to give but the add experience callback is not registered.",
               BOG_SignatureName(moby->uid));
  }
  MOBY_CallDeathCallback(moby);
  MOBY_SetDeathCount(slot, deaths);
}

void MOBY_SetAddExperienceCallback(MobyExperienceCallback callback) { s_ExperienceCallback = callback; }
void MOBY_SetDeathCallback(MobyDeathCallback callback) { s_DeathCallback = callback; }

void MOBY_CallDeathCallback(Moby* moby) {
  if (moby->type->kind != MOBY_KIND_ENEMY || moby->uid == 0) return;
  // The flag keeps the callback to one call per life. It is set after the callback returns, so the
  // callback itself still sees it clear.
  if (!s_DeathCallback || (moby->flags & MOBY_FLAG_DEATH_CALLED)) return;
  s_DeathCallback(moby);
  moby->flags |= MOBY_FLAG_DEATH_CALLED;
}

// Looks up the deaths recorded for an enemy with a uid, and enters the uid in the first free slot
// when it is new. In that case slot is left untouched, so a caller that preset it to kNoSlot
// writes no count for the first death. Use MOBY_PeekDeathCount where the table must not change.
int32_t MOBY_GetDeathCount(Moby* moby, uint32_t* slot) {
  if (!moby->type || moby->type->kind != MOBY_KIND_ENEMY || moby->uid == 0) return 0;
  uint32_t* uids = DeathUids();
  uint8_t* counters = DeathCounters();
  if (!uids) return 0;
  for (uint32_t i = 0; i < kDeathSlots; ++i) {
    if (uids[i] == 0) {
      uids[i] = moby->uid;
      return 0;
    }
    if (uids[i] == moby->uid) {
      if (slot) *slot = i;
      // Two counts share a byte, the even slot in the low half and the odd one in the high half.
      // Slot 5 is the high half of byte 2.
      return (i & 1) ? counters[i / 2] >> 4 : counters[i / 2] & 0xF;
    }
  }
  ERR_SetContext(ERR_WARNING, "MOBY_GetDeathCount", kPath, __LINE__, "");
  ERR_Report("Limit of %d moby deaths per level exceeded.", int(kDeathSlots));
  return 0;
}

// Gives the same count without entering a new uid. The search can stop at the first zero, since
// slots are filled from the front without gaps.
int32_t MOBY_PeekDeathCount(const Moby* moby) {
  if (!moby->type || moby->type->kind != MOBY_KIND_ENEMY || moby->uid == 0) return 0;
  const uint32_t* uids = DeathUids();
  const uint8_t* counters = DeathCounters();
  for (uint32_t i = 0; uids && i < kDeathSlots && uids[i] != 0; ++i)
    if (uids[i] == moby->uid) return (i & 1) ? counters[i / 2] >> 4 : counters[i / 2] & 0xF;
  return 0;
}

// Takes the count before the death and stores it plus one, held at 15 because half a byte holds no
// more. For slot 5 and count 2, the high half of byte 2 becomes 3 and the low half, which belongs
// to slot 4, is kept.
void MOBY_SetDeathCount(uint32_t slot, int32_t count) {
  uint8_t* counters = DeathCounters();
  if (slot >= kDeathSlots || !counters) return;
  uint32_t value = uint32_t(count + 1 > 15 ? 15 : count + 1);
  uint8_t& byte = counters[slot / 2];
  byte = (slot & 1) ? uint8_t((byte & 0x0F) | value << 4) : uint8_t((byte & 0xF0) | value);
}

int32_t MOBY_GetExperience(Moby* moby) {
  const MobyClass* cls = moby->type ? moby->type->mobyClass : nullptr;
  if (!cls) return 0;
  // A class's own experience function takes precedence over the shares; a class with neither gives
  // nothing.
  if (cls->experience) return cls->experience(moby);
  if (!cls->experienceShares) return 0;
  uint32_t budget = LEVEL_GetExperienceBudget();
  uint32_t share = 0;
  if (budget != 0 && uint32_t(GAME_LEVEL_NUMBER) < kShareLevels && moby->type->instanceCount) {
    float total = float(budget) * cls->experienceShares[GAME_LEVEL_NUMBER];
    // The class's part of the level budget is divided evenly among its instances: a budget of 1000
    // and a share of 0.25 give 250, or 50 each for 5 instances. A negative product counts as zero,
    // since converting it to unsigned would be undefined.
    share = (total > 0.0f ? uint32_t(total) : 0u) / moby->type->instanceCount;
  }
  int32_t deaths = MOBY_GetDeathCount(moby, nullptr);
  // The factor is in 256ths and drops by a quarter after every third death, then stays at 13 from
  // the twelfth on. With a share of 50 and 4 deaths it is 256 - 64 = 192, and (50 * 192 + 128) >>
  // 8 = 38; the 128 rounds to the nearest whole number.
  int32_t factor = deaths < 12 ? 256 - 64 * (deaths / 3) : 13;
  return int32_t(share * uint32_t(factor) + 128u) >> 8;
}

// Not a plain query: each call for a killed enemy also adds one to the kill counter in the player
// statistics, so it must be called once per kill. The counter is 16 bits wide at byte 6 and is
// copied in and out because the block is addressed as bytes.
float MOBY_GetKillExperience(Moby* moby, int32_t damageResult) {
  if (!moby || !moby->type || moby->type->kind != MOBY_KIND_ENEMY || damageResult != MOBY_DAMAGE_KILLED)
    return 0.0f;
  uint8_t* stats = PLAYER_GetStatistics();
  uint16_t kills;
  std::memcpy(&kills, stats + 6, 2);
  ++kills;
  std::memcpy(stats + 6, &kills, 2);
  return float(MOBY_GetExperience(moby));
}

// Rebuilds both counts from the flags of the instances. The level start needs this, since placed
// mobys already carry their active flag and are not counted one by one when they are initialised.
void MOBY_RecountType(MobyType* type) {
  type->alive = 0;
  type->dying = 0;
  Moby* moby = type->instances;
  for (uint32_t i = 0; moby && i < type->instanceCount; ++i, ++moby) {
    if (moby->flags & MOBY_FLAG_ACTIVE) ++type->alive;
    if (Countdown(moby)) ++type->dying;
  }
}

void MOBY_FixAllLinks() {
  if (!s_HasLevel) return;
  for (uint32_t i = 0; i < s_Level.mobyCount; ++i) {
    Moby* moby = &s_Level.mobys[i];
    // Mobys without a uid are skipped here; spawned ones have their links fixed in
    // MOBY_InitInstance.
    if (moby->uid && moby->type && moby->type->mobyClass && moby->type->mobyClass->fixLinks)
      moby->type->mobyClass->fixLinks(moby);
  }
}

int32_t MOBY_ExistsBySwitch(const Moby* moby) {
  if (moby->switchKey == 0) return 1;
  int32_t value = GS_GetLevelSwitch(uint32_t(GAME_LEVEL_NUMBER), moby->switchKey);
  // The two flags say in which position of the switch the moby exists. With both set it exists
  // either way, with neither it does not exist at all; a moby without a switch key exists
  // regardless of them.
  uint32_t needed = value > 0 ? MOBY_FLAG_EXISTS_SWITCH_ON : MOBY_FLAG_EXISTS_SWITCH_OFF;
  return (moby->flags & needed) ? 1 : 0;
}

namespace {
// True while the init hook of a placed moby runs, including anything that hook calls. This lets a
// hook tell the level start from a later spawn.
bool s_InLevelInit = false;
}  // namespace

bool MOBY_IsLevelInit() { return s_InLevelInit; }

void MOBY_InitMobys() {
  if (!s_HasLevel) return;
  for (uint32_t t = 0; t < s_Level.typeCount; ++t) {
    MobyType* type = &s_Level.types[t];
    // The preInit hooks run before the recount, so changes they make to the instances are included
    // in the counts.
    if (type->mobyClass && type->mobyClass->preInit) type->mobyClass->preInit(type);
    MOBY_RecountType(type);
  }
  MOBY_ClearCallbacks();
  for (uint32_t i = 0; i < s_Level.mobyCount; ++i) {
    Moby* moby = &s_Level.mobys[i];
    // Clearing the flag of typeless mobys in a pass of its own means that no init hook below can
    // come across an active moby without a type.
    if ((moby->flags & MOBY_FLAG_ACTIVE) && !moby->type) moby->flags &= ~MOBY_FLAG_ACTIVE;
  }
  static const char kUnable[] = "Unable to create moby \"%s\" (0x%08X).";
  for (uint32_t i = 0; i < s_Level.mobyCount; ++i) {
    Moby* moby = &s_Level.mobys[i];
    if (!moby->uid) continue;
    if (!moby->type || !CanCreate(moby)) {
      Deactivate(moby);
      Report("MOBY_InitMobys", __LINE__, kUnable, moby->uid);
      continue;
    }
    // Mobys that are gone or switched off are left out silently. Deactivate also takes them out of
    // the alive count made above.
    if (LEVEL_IsMobyGone(moby) || !MOBY_ExistsBySwitch(moby)) {
      Deactivate(moby);
      continue;
    }
    MOBY_ResetInstance(moby);
    s_InLevelInit = true;
    int32_t result = moby->type->init(moby);
    s_InLevelInit = false;
    // Three outcomes are possible: created keeps the moby, failed removes it with a warning, and
    // any other result removes it without one.
    if (result == MOBY_INIT_CREATED) continue;
    Deactivate(moby);
    if (result == MOBY_INIT_FAILED) Report("MOBY_InitMobys", __LINE__, kUnable, moby->uid);
  }
  // The postInit hooks wait until all placed mobys have been through their own init, so they see
  // the final set of instances.
  for (uint32_t t = 0; t < s_Level.typeCount; ++t) {
    MobyType* type = &s_Level.types[t];
    if (type->mobyClass && type->mobyClass->postInit) type->mobyClass->postInit(type);
  }
}

// Any nonzero value switches updates on, so 0.5 counts as on.
void MOBY_SetEnemyUpdate(float on) { s_EnemyUpdate = on != 0.0f; }
int32_t MOBY_IsEnemyUpdateOn() { return s_EnemyUpdate; }

Moby* MOBY_FindByUid(Signature uid) {
  if (!s_HasLevel) return nullptr;
  for (uint32_t i = 0; i < s_Level.mobyCount; ++i) {
    Moby* moby = &s_Level.mobys[i];
    // An inactive moby with this uid is passed over, so null can also mean that the moby exists in
    // the level but is destroyed or was not created.
    if (moby->uid == uid && (moby->flags & MOBY_FLAG_ACTIVE)) return moby;
  }
  return nullptr;
}

int32_t MOBY_FindFormBySignature(const Moby* moby, Signature form) {
  const MobyType* type = moby->type;
  if (!type || !type->forms) return -1;
  for (uint32_t i = 0; i < type->formCount; ++i)
    if (type->forms[i].name == form) return int32_t(i);
  return -1;
}

// ---- Links -----------------------------------------------------------------------------------

void MOBY_FixMobyLink(MobyLink* link) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(*link);
  Moby* target = static_cast<Moby*>(ResolveLink(offset, sizeof(Moby)));
  // Only a record of the moby array that has a type is a moby.
  if (target && (!MOBY_IsRecordOf(target, s_Level.mobys, s_Level.mobyCount, sizeof(Moby)) || !target->type))
    target = nullptr;
  *link = target;
}

// The size passed on is the number of bytes that must be available at the target. Trigger, tie and
// shrub links get this range check alone, without the record check used for mobys and curves.
void MOBY_FixTriggerLink(TriggerLink* link) {
  *link = static_cast<TriggerVolume*>(ResolveLink(reinterpret_cast<uintptr_t>(*link), 0x89));
}
void MOBY_FixCurveLink(CurveLink* link) {
  const uintptr_t offset = reinterpret_cast<uintptr_t>(*link);
  void* target = ResolveLink(offset, 24);
  // Only a record of the curve table is a curve: anything else was never fixed up as one.
  if (target && s_CurvesBounded) {
    // The target must be one of the 24-byte records of the table. An offset within the level data
    // that misses them is reported and becomes null, so users of a curve link have to expect null.
    if (!MOBY_IsRecordOf(target, s_Curves, s_CurveCount, 24)) {
      ERR_SetContext(ERR_WARNING, "MOBY_FixCurveLink", kPath, __LINE__, "");
      ERR_Report("The level description links a curve at offset 0x%X, which is not one of its %u curves; the link "
                 "is dropped.",
                 unsigned(offset), unsigned(s_CurveCount));
      target = nullptr;
    }
  }
  *link = target;
}
void MOBY_FixTieLink(TieLink* link) {
  *link = static_cast<TieInstance*>(ResolveLink(reinterpret_cast<uintptr_t>(*link), 100));
}
void MOBY_FixShrubLink(ShrubLink* link) {
  *link = static_cast<ShrubInstance*>(ResolveLink(reinterpret_cast<uintptr_t>(*link), 84));
}

Moby* MOBY_LinkedAs(Moby* link, const MobyClass* mobyClass) {
  // Compares the address of the class and not its name. Null comes back for an empty link, a moby
  // without a type or one of another class, so a caller has a single case to test.
  return link && link->type && link->type->mobyClass == mobyClass ? link : nullptr;
}

// ---- Module state shared with the frame passes -----------------------------------------------

uint8_t MOBY_EnemyUpdateByte() { return s_EnemyUpdate; }
