// test-labels: level
// Every pvars declaration text that the moby types of this game store, with the block size and
// the field offsets their descriptions give. The asset loader compares the case-sensitive
// signature of the text with the level data, so one wrong character refuses a type: each text is
// checked here character class by character class (it must parse), and its layout against the
// stated size and offsets.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "ENGINE/anim_types.h"
#include "tools/levelwriter/pvars.h"

namespace {

// One expected layout: a declaration text with the block size and the field offsets that parsing
// it must give. Entries are plain aggregates, so covering another type takes only another
// initializer with its values in this member order.
struct Declaration {
  // Only labels failures through the trace in the first test. It is not handed to the parser,
  // which sees the text alone.
  const char* type;
  // Blanks, brackets and field order must stay as stored. The texts do not share one spacing
  // style: EnemyController has "pad[ 9 ]", HeavyTorso01 has "pad[14]", and
  // FlyingCarLightweightDirectional has a blank before its last ';'. Tidying one to match another
  // would keep its layout, so the size and offset checks would still pass while the signature
  // changed. Adjacent string literals are joined with nothing between them, so the blank at a line
  // break has to stand inside one of the two quotes.
  const char* text;
  // Bytes of the whole block after the final rounding. ContinuePoint has a 4-byte link at 0 and
  // one byte at 4, so its fields end at 5 and the block takes 8. WeaponPickup holds nothing but
  // bytes, so its alignment is 1 and its 16 is the plain sum 1 + 1 + 1 + 1 + 12.
  uint32_t size;
  // Pairs of field name and byte offset. They are looked up by name, so their order is free and
  // fields may be left out: SetCamera skips the five toggles from useAzimuth to useElevation,
  // which fill 32 to 36. With an empty list only the parse and the block size are checked.
  std::vector<std::pair<const char*, uint32_t>> offsets;
};

// Vectors align like their f32 and not as 16-byte units: PowerupHealth has its VEC4 velocity at
// 52, and SlideController, which begins with a VEC4, ends at 44 and not at 48. A pointer takes 4
// bytes whatever it points to, also on a host with wider pointers: the eight MATRIX4 pointers of
// TieManipulator fill 400 to 431, while the MATRIX4 held by value after them takes the 64 bytes
// from 432 to 495.
const std::vector<Declaration>& Declarations() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The sizes of embedded records follow from the entries: HeavyTorso01 has Navigate at 0
  // and the next field at 44, so it takes 44 bytes. BustyNurse has Launch at 64 and a last f32
  // that ends the block at 96, which leaves 28. Lvl06MedicTurret has ANIM_Manipulator at 56 and 68
  // bytes of fields behind it in a block of 192, which leaves 68. A wrong record size therefore
  // shows up here as a wrong block size.
  static const std::vector<Declaration> d = {
      {"EnemyController",
       "TriggerLink updateArea; TriggerLink updateArea2; TriggerLink destroyTrigger; f32 firstWaveDist; f32 secondWaveDist; "
       "Toggle envColl; u8 attackingMax; Toggle destroyControllerToo; u8 pad[ 9 ];",
       32,
       {{"updateArea", 0}, {"updateArea2", 4}, {"destroyTrigger", 8}, {"firstWaveDist", 12}, {"secondWaveDist", 16},
        {"envColl", 20}, {"attackingMax", 21}, {"destroyControllerToo", 22}, {"pad", 23}}},
      {"EnemyWave",
       "MobyLink destroyedMoby; TriggerLink trigger; MobyLink previousWave; f32 timer; f32 delayRandMax; MobyLink "
       "enemyControllerToCheck; u8 mobyToCheckState; Toggle prevWaveDestroyed; u8 enemyInControllerCount; u8 pad[ 9 ];",
       36,
       {{"destroyedMoby", 0}, {"trigger", 4}, {"previousWave", 8}, {"timer", 12}, {"delayRandMax", 16},
        {"enemyControllerToCheck", 20}, {"mobyToCheckState", 24}, {"prevWaveDestroyed", 25}, {"enemyInControllerCount", 26},
        {"pad", 27}}},
      {"HeavyTorso01",
       "Navigate nav; MobyLink controller; TriggerLink detect; f32 alertRadius; CurveLink enterPath; CurveLink patrolPath; "
       "TriggerLink enterTrigger; MobyLink enemyWave; TriggerLink autoDetectArea; TriggerLink wanderArea; Toggle "
       "waitForInteraction; Toggle runEnter; u8 pad[14];",
       96,
       {{"nav", 0}, {"controller", 44}, {"detect", 48}, {"alertRadius", 52}, {"enterPath", 56}, {"patrolPath", 60},
        {"enterTrigger", 64}, {"enemyWave", 68}, {"autoDetectArea", 72}, {"wanderArea", 76}, {"waitForInteraction", 80},
        {"runEnter", 81}, {"pad", 82}}},
      {"TorsoRocket", "f32 collDist; f32 fallSpeed; f32 baseFlameSize; f32 progress; f32 progressInc; Moby *pParent; u32 pad[2];",
       32, {}},
      {"SentryTurret01",
       "MobyLink enemyController; TriggerLink detect; MobyLink enemyWave; MobyLink door; Toggle usePointLights; u8 pad[15];",
       32,
       {{"enemyController", 0}, {"detect", 4}, {"enemyWave", 8}, {"door", 12}, {"usePointLights", 16}, {"pad", 17}}},
      {"SentryTurret01Shot",
       "Particle *pLength; Particle *pSphere; Moby *pController; Moby *pParent; f32 distTravelled; f32 collDist; u32 pad[2];",
       32, {}},
      {"SentryTurret01Trigger",
       "CurveLink movePath; TriggerLink activate; f32 lerpInc; f32 onTime; f32 offTime; MobyLink sentryTurrets[3]; VEC3 "
       "triggerScale; u8 nextPointId; u8 currentPointId; u8 startPoint; Toggle blinker; f32 blinkTimer; SND_Positional "
       "*pSound; SND_Positional *pMovingSound; u8 initState; u8 blinkCount; u8 pad[2];",
       64,
       {{"movePath", 0}, {"activate", 4}, {"lerpInc", 8}, {"onTime", 12}, {"offTime", 16}, {"sentryTurrets", 20},
        {"triggerScale", 32}, {"nextPointId", 44}, {"currentPointId", 45}, {"startPoint", 46}, {"blinker", 47},
        {"blinkTimer", 48}, {"pSound", 52}, {"pMovingSound", 56}, {"initState", 60}, {"blinkCount", 61}, {"pad", 62}}},
      {"TMRobotHeadC",
       "MobyLink controller; Navigate nav; MobyLink torso; TriggerLink enterTrigger; TriggerLink detectArea; CurveLink "
       "enterPath; TriggerLink autoDetectArea; MobyLink enemyWave; f32 alertRadius; Toggle checkForTorsos; Toggle "
       "alertEnter; Toggle waitForInteraction; Toggle checkForFloor;",
       80, {}},
      {"MedicBot",
       "Navigate nav; MobyLink controller; TriggerLink detect; f32 alertRadius; CurveLink enterPath; CurveLink patrolPath; "
       "TriggerLink enterTrigger; MobyLink patient; MobyLink enemyWave; TriggerLink autoDetectArea; Toggle "
       "waitForInteraction; u8 pad[15];",
       96, {}},
      {"Lvl06MedicTurret",
       "TriggerLink detect; f32 curEventTime; MobyLink controller; TriggerLink restrict; Moby *pHeads[8]; CurveLink "
       "gadwickCurve; s8 targetedHeadId; u8 playerHealth; Toggle canFire; u8 invulnFrames; ANIM_Manipulator animManip; "
       "VEC3 leftHandPos; VEC3 rightHandPos; f32 chestY; VEC4 armVelocity; f32 startY; Moby *pCogsyHead; f32 eventTime; "
       "f32 deathTimer; MobyLink exitDoor; u32 cpId;",
       192, {}},
      {"Lvl06MedicTurretShot", "Moby *pTarget; f32 distToTarget; VEC3 *pStartPos; u32 pad;", 16, {}},
      {"Crate", "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen;", 16, {}},
      {"CrateAmmo",
       "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle major; Toggle minor; u8 noAmmoType1; u8 "
       "noAmmoType2; u8 onlyAmmoType; Toggle validIM; Toggle validDM; Toggle validCTF; u8 pad[8];",
       32, {}},
      {"CrateHealth",
       "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Moby *pPowerup; Toggle validIM; Toggle validDM; "
       "Toggle validCTF; u8 pad[9];",
       32, {}},
      {"CrateExplosive",
       "Moby *pCrateBelow; f32 velocityY; f32 fallDistance; f32 distFallen; Toggle explode; u8 keyIdx; Toggle validIM; "
       "Toggle validDM; Toggle validCTF; u8 pad[11];",
       32, {}},
      {"BoltController", "u32 boltAmnt; u32 boltAmountReplay; u32 pad[ 2 ];", 16, {}},
      {"TitaniumBolt",
       "f32 dist; f32 height; f32 lookHeight; f32 elevation; f32 azimuth; Toggle gripboots; Toggle noAnimation; u32 "
       "levelToFake; u8 id; u8 pad[5];",
       36, {}},
      {"PowerupAmmo",
       "VEC4 velocity; f32 fallDistance; f32 fadeAmnt; u8 ammoType; u8 ammoAmnt; u32 priority; u8 gain; u8 needSync;", 36, {}},
      {"PowerupHealth",
       "Particle *pTrail[8]; Particle *pGlowParticle; Particle *pGlowParticle2; Particle *pSphereParticle; Particle "
       "*pSphereParticle2; Moby *pParent; VEC4 velocity; f32 bobCount; f32 goToTimer; f32 deathTimer; f32 fallDistance;",
       84,
       {{"pParent", 48}, {"velocity", 52}}},
      {"WeaponPickup", "Toggle bRegainPickup; u8 formId; Toggle bEquipOnPickup; Toggle bFullAmmo; u8 pad[ 12 ];", 16,
       {{"bRegainPickup", 0}, {"formId", 1}, {"bEquipOnPickup", 2}, {"bFullAmmo", 3}}},
      {"ArmorPickup",
       "f32 dist; f32 height; f32 lookHeight; f32 elevation; f32 azimuth; MobyLink driver; MobyLink playerMatrix; u32 "
       "playthroughReq; Toggle gripboots; u8 pad[ 15 ];",
       48, {}},
      {"ArmorLeftHand", "u32 pad[ 4 ];", 16, {}},
      {"ArmorRightHand", "u32 pad[ 4 ];", 16, {}},
      {"GrindrailController",
       "VEC4 dir; CurveLink path; f32 grindrailSp; CurveLink secPaths[20]; f32 camDefaultLookLead; f32 camDefaultDist; f32 "
       "camDefaultHeight; f32 camDefaultAzimuth; f32 camDefaultElevation; f32 bombDamageFrac; f32 gateDamageFrac;",
       132, {}},
      {"GrindrailGate", "u32 pad[4];", 16, {}},
      {"GrindrailSwitch", "MobyLink gate; Toggle toggleOnOff; s32 gateMember; u32 pad[1];", 16, {}},
      {"GrindrailLock",
       "TriggerLink promptArea; TriggerLink endArea; MobyLink matrixMoby; u32 lockID; MobyLink destroyMobys; u32 pad[ 3 ];",
       32, {}},
      {"BustyNurse",
       "Navigate nav; MobyLink controller; TriggerLink detect; VEC2 panicPos; Toggle panicker; Toggle wanderer; u8 "
       "controllerId; u8 runLeft; Launch launch; f32 health;",
       96, {}},
      {"Splash", "VEC2 pos; VEC2 velocity; const VEC3 *pPos; f32 startRadius; u16 uOffset; u8 owned; u8 pad;", 28, {}},
      {"Lvl06Controller", "TriggerLink reactorTrigger; MobyLink checkPoint; MobyLink weaponPickup; MobyLink reactorDoor;", 16,
       {{"reactorTrigger", 0}, {"checkPoint", 4}, {"weaponPickup", 8}, {"reactorDoor", 12}}},
      {"Lvl06EndLevel", "MobyLink controllers[4]; TriggerLink endTrigger; MobyLink sideDoor; u32 pad[2];", 32,
       {{"controllers", 0}, {"endTrigger", 16}, {"sideDoor", 20}, {"pad", 24}}},
      {"Lvl06HeadSpawner",
       "f32 spawnTimes[6]; CurveLink paths[6]; MobyLink turret; f32 speedModifier; Toggle headStates[6]; u8 pad[2];", 64,
       {{"spawnTimes", 0}, {"paths", 24}, {"turret", 48}, {"speedModifier", 52}, {"headStates", 56}, {"pad", 62}}},
      {"Lvl06Door",
       "MobyLink controller; TriggerLink activate; TriggerLink updateArea; CurveLink path; f32 moveTime; f32 progInc; const "
       "Lvl06Door_Data *pData; u32 drawDist; Toggle bTrapDoor; u8 openOffGroups[8]; u8 outClosedOffGroups[8]; u8 "
       "inClosedOffGroups[8]; Toggle hasOpened; Toggle stayOpen; Toggle bInEncounter; MobyLink enemyWave; MobyLink "
       "level10UnlockMoby; TriggerLink encounterLock; MobyLink grindrailLock; TriggerLink unlockTrigger; MobyLink "
       "specialOpenMobies; TriggerLink specialOpenTrigger; u32 pad[2];",
       96,
       {{"controller", 0}, {"activate", 4}, {"updateArea", 8}, {"path", 12}, {"moveTime", 16}, {"progInc", 20},
        {"pData", 24}, {"drawDist", 28}, {"bTrapDoor", 32}, {"openOffGroups", 33}, {"outClosedOffGroups", 41},
        {"inClosedOffGroups", 49}, {"hasOpened", 57}, {"stayOpen", 58}, {"bInEncounter", 59}, {"enemyWave", 60},
        {"level10UnlockMoby", 64}, {"encounterLock", 68}, {"grindrailLock", 72}, {"unlockTrigger", 76},
        {"specialOpenMobies", 80}, {"specialOpenTrigger", 84}, {"pad", 88}}},
      {"Lvl06MapCutscene",
       "TieLink computerWhole; TieLink bigChunk1; TieLink bigChunk2; TieLink bigChunk3; TieLink panels[6]; ShrubLink "
       "panels2[3]; MobyLink weaponPack; VEC3 startAt; VEC3 startPos; MobyLink startMoby; MobyLink spawnWave; f32 "
       "lightTimer; u8 lightState; u8 contPoint; u8 pad[2]; VEC3 bigChunk1Vel; VEC3 bigChunk2Vel; VEC3 bigChunk3Vel; VEC3 "
       "panelVels[9]; VEC3 bigChunk1RotAxis; VEC3 bigChunk2RotAxis; VEC3 bigChunk3RotAxis; VEC3 panelRotAxes[9];",
       384,
       {{"computerWhole", 0}, {"panels", 16}, {"panels2", 40}, {"weaponPack", 52}, {"startAt", 56}, {"startPos", 68},
        {"startMoby", 80}, {"spawnWave", 84}, {"lightTimer", 88}, {"lightState", 92}, {"contPoint", 93}, {"pad", 94},
        {"panelVels", 132}, {"panelRotAxes", 276}}},
      {"HutDoor", "MobyLink mobysToCheck[ 10 ]; TriggerLink trigger; MobyLink enemyController; f32 radius; u32 pad[3];", 64,
       {{"mobysToCheck", 0}, {"trigger", 40}, {"enemyController", 44}, {"radius", 48}, {"pad", 52}}},
      {"CutCamera",
       "f32 time; TriggerLink activate; CurveLink path; MobyLink target; VEC3 targetPos; Toggle destroyOnFinish; Toggle "
       "finishOnPath; Toggle bLerpFromActive; u8 pathPointId; MobyLink enemyWave; f32 lerpTime; Toggle bNoRespawn; u8 "
       "pad2[7];",
       48,
       {{"time", 0}, {"activate", 4}, {"path", 8}, {"target", 12}, {"targetPos", 16}, {"destroyOnFinish", 28},
        {"finishOnPath", 29}, {"bLerpFromActive", 30}, {"pathPointId", 31}, {"enemyWave", 32}, {"lerpTime", 36},
        {"bNoRespawn", 40}, {"pad2", 41}}},
      {"SetCamera",
       "TriggerLink area; Toggle lazy; u8 pad[3]; f32 lookHeight; f32 camDist; f32 height; f32 elevation; f32 azimuth; "
       "MobyLink parent; Toggle useAzimuth; Toggle useLookHeight; Toggle useCamDist; Toggle useHeight; Toggle useElevation; "
       "Toggle enabled; Toggle singleUse; Toggle entered; f32 speed; u32 priority; f32 restoreSpeed; u32 pad2[3];",
       64,
       {{"area", 0}, {"lazy", 4}, {"lookHeight", 8}, {"camDist", 12}, {"height", 16}, {"elevation", 20}, {"azimuth", 24},
        {"parent", 28}, {"enabled", 37}, {"singleUse", 38}, {"entered", 39}, {"speed", 40}, {"priority", 44},
        {"restoreSpeed", 48}, {"pad2", 52}}},
      {"wallJumpTrigger",
       "TriggerLink volume; f32 camDist; f32 camHeight; f32 camLookUp; f32 camAzimuth; f32 exitStateDelay; u32 pad[2];", 32,
       {{"volume", 0}, {"camDist", 4}, {"camHeight", 8}, {"camLookUp", 12}, {"camAzimuth", 16}, {"exitStateDelay", 20},
        {"pad", 24}}},
      {"SlideController",
       "VEC4 initDir; TriggerLink detectArea; CurveLink path; f32 azimuth; f32 camDist; f32 camHeight; f32 camOfsY; f32 "
       "slideSp;",
       44, {}},
      {"TriggerCollection", "TriggerLink triggers[ 14 ];", 56, {{"triggers", 0}}},
      {"DeathTrigger", "MobyLink killAreas; MobyLink ignoreAreas; Toggle killHeroInTriggers; f32 minYHeight; u8 pad[3];", 20,
       {{"killAreas", 0}, {"ignoreAreas", 4}, {"killHeroInTriggers", 8}, {"minYHeight", 12}, {"pad", 16}}},
      {"SegmentTrigger", "TriggerLink trigger; u32 pad[ 3 ];", 16, {}},
      {"Region", "Toggle groups[32]; TriggerLink zone; u32 pad[ 3 ];", 48, {{"groups", 0}, {"zone", 32}, {"pad", 36}}},
      {"MobyGroup", "MobyLink mobysToCheck[ 8 ]; u8 destroyed; u8 count; u8 pad[ 14 ];", 48,
       {{"mobysToCheck", 0}, {"destroyed", 32}, {"count", 33}, {"pad", 34}}},
      {"ContinuePoint", "TriggerLink activateTrigger; u8 index;", 8, {{"activateTrigger", 0}, {"index", 4}}},
      {"LevelMusic",
       "u32 songNumber; TriggerLink trigger; s32 continuePointMin; s32 continuePointMax; s32 levelNumber; u8 priority; u8 "
       "pad[ 7 ];",
       28,
       {{"songNumber", 0}, {"trigger", 4}, {"continuePointMin", 8}, {"continuePointMax", 12}, {"levelNumber", 16},
        {"priority", 20}, {"pad", 21}}},
      {"MovieTrigger", "TriggerLink trigger; u32 pad[ 3 ];", 16, {}},
      {"IntroMovie", "u32 fromLevel; u32 pad[ 3 ];", 16, {}},
      {"PositionalSound",
       "u32 soundSig; TriggerLink activeArea; GDE_Sound *pGDESound; SND_Positional *pSound; f32 nearRadius; f32 farRadius; "
       "Toggle bIsLooping; u8 pad[15];",
       40, {}},
      {"TieManipulator",
       "TieLink tie[ 8 ]; f32 xAxis; f32 yAxis; f32 zAxis; f32 xRot; f32 yRot; f32 zRot; f32 xSpan; f32 ySpan; f32 zSpan; "
       "f32 xCounter; f32 yCounter; f32 zCounter; f32 speed; f32 speedPerFrame; f32 curviness; f32 curvPar; f32 scaleSpeed; "
       "f32 scaleSpeedPerFrame; f32 scaleMax; f32 scaleCounter; f32 xPerc[8]; f32 yPerc[8]; f32 zPerc[8]; f32 xPar[8]; f32 "
       "yPar[8]; f32 zPar[8]; f32 xStart[8]; f32 yStart[8]; f32 zStart[8]; MATRIX4 *pMat[8]; MATRIX4 scaleMatrix; f32 "
       "drawDistance; f32 updateDistance; f32 inverseScale; u32 linkCount;",
       512,
       {{"tie", 0}, {"speed", 80}, {"speedPerFrame", 84}, {"curviness", 88}, {"curvPar", 92}, {"scaleSpeed", 96},
        {"scaleSpeedPerFrame", 100}, {"scaleMax", 104}, {"scaleCounter", 108}, {"pMat", 400}, {"scaleMatrix", 432},
        {"drawDistance", 496}, {"updateDistance", 500}, {"inverseScale", 504}, {"linkCount", 508}}},
      {"FlyingCarLightweightDirectional",
       "f32 speed; f32 distance; f32 fadeDist; u8 pad8a; u8 reverse; u8 lanes; u8 pad8; f32 spawnXMod; f32 spawnYMod; VEC3 "
       "posVariAmp; VEC3 posVariRate; f32 scale; u32 numShips; f32 spawnRate; Toggle DistantShip1; Toggle DistantShip2; "
       "Toggle DistantShip3; Toggle PODCopter; Toggle ShuttleCruiser; Toggle Dragonfly; Toggle pad[15] ;",
       84,
       {{"speed", 0}, {"distance", 4}, {"fadeDist", 8}, {"pad8a", 12}, {"reverse", 13}, {"lanes", 14}, {"pad8", 15},
        {"spawnXMod", 16}, {"spawnYMod", 20}, {"posVariAmp", 24}, {"posVariRate", 36}, {"scale", 48}, {"numShips", 52},
        {"spawnRate", 56}, {"pad", 66}}},
      {"vendor", "u32 lastAnimPlayed; u32 vendorType; Toggle bSellsWeapons; u8 pad[ 7 ];", 16,
       {{"lastAnimPlayed", 0}, {"vendorType", 4}, {"bSellsWeapons", 8}, {"pad", 9}}},
      {"CogsyForShipAnim", "u32 pad[ 4 ];", 16, {}},
      {"electricXplo", "f32 lengths[24]; VEC3 normals[18]; f32 timer; s32 scroll;", 320, {}},
  };
  return d;
}

// Failures come in two strengths. A wrong size or offset is recorded and the loop goes on, so one
// run lists all the mismatches of the types it reaches. A text that does not parse, or a listed
// name that is not found, ends the test at once, because the checks after it would have nothing
// valid to read.
TEST(PvarsDeclarations, EveryTextHasTheSizeAndOffsetsOfItsType) {
  for (const Declaration& d : Declarations()) {
    // The checks below sit on the same source lines for each entry, so without this label a
    // failure would not tell which type it belongs to. The label lasts until the end of the
    // iteration.
    SCOPED_TRACE(d.type);
    // Declared inside the loop, so neither fields nor a message from the previous text can carry
    // over into this one.
    lvlw::PvarsLayout layout;
    std::string error;
    // On failure this returns from the whole test, so the entries after a text that does not parse
    // stay unchecked in that run. The message is streamed after the call has filled it.
    ASSERT_TRUE(lvlw::ParsePvars(d.text, &layout, &error)) << error;
    // PowerupAmmo shows both kinds of padding: the VEC4 fills 0 to 15, the two floats stand at 16
    // and 20, and the two bytes at 24 and 25. The u32 priority moves from 26 up to 28, the last
    // two bytes stand at 32 and 33, and the end at 34 is rounded up to 36. Declared pad arrays are
    // ordinary fields and count before that rounding: the 15 toggles at 66 in
    // FlyingCarLightweightDirectional end at 81, and the block takes 84.
    EXPECT_EQ(layout.size, d.size);
    for (const auto& [name, offset] : d.offsets) {
      const lvlw::PvarsField* f = layout.Find(name);
      // Has to be fatal, since the next line reads through the pointer. It fails when a name in
      // the offsets list is spelled differently from the one in the text.
      ASSERT_NE(f, nullptr) << name;
      // The name is added because the trace gives only the type. In DeathTrigger, for example, the
      // toggle at 8 is followed by an f32, which goes to 12 and not 9, and the pad bytes then
      // start at 16.
      EXPECT_EQ(f->offset, offset) << name;
    }
  }
}

// Records embedded in pvars take the size the game's own record has.
TEST(PvarsDeclarations, EmbeddedRecordsHaveTheGameSize) {
  lvlw::PvarsLayout layout;
  std::string error;
  // The byte in front pushes the record off offset 0, so its alignment becomes visible. The byte
  // behind it needs no alignment of its own, so its offset is exactly where the record ends.
  ASSERT_TRUE(lvlw::ParsePvars("u8 before; ANIM_Manipulator m; u8 after;", &layout, &error)) << error;
  // The first byte ends at 1, and the record's alignment of 4 moves it up to 4.
  EXPECT_EQ(layout.Find("m")->offset, 4u);
  // Compared with sizeof of the engine's struct and not with a number, so a change to that struct
  // which the parser's own size does not follow fails here.
  EXPECT_EQ(layout.Find("m")->Size(), sizeof(ANIM_Manipulator));
  // With the 68 bytes that the Lvl06MedicTurret entry implies, this is offset 72.
  EXPECT_EQ(layout.Find("after")->offset, 4u + sizeof(ANIM_Manipulator));
}

// The texts the loader compares are exact: a changed blank or letter is another signature.
TEST(PvarsDeclarations, SignatureSeesEveryCharacter) {
  // Lays out as kind at 0 and pad at 1 to 3, four bytes in all. The variants below differ from it
  // in a single blank or letter, apart from the first, which drops two blanks.
  const char* base = "u8 kind; u8 pad[ 3 ];";
  const uint32_t s = lvlw::PvarsSignature(base);
  // The argument is a separate copy of the same characters, so the signature has to depend on the
  // content and not on where the string is stored.
  EXPECT_EQ(s, lvlw::PvarsSignature(std::string(base)));
  // In order: the blanks inside the brackets are gone, one letter is a capital, a blank is added
  // at the end, and the blank after the first ';' is gone. The first one declares the very same
  // fields as the base text, which shows that equal layouts do not make equal signatures.
  for (const char* other : {"u8 kind; u8 pad[3];", "u8 Kind; u8 pad[ 3 ];", "u8 kind; u8 pad[ 3 ]; ", "u8 kind;u8 pad[ 3 ];"}) {
    EXPECT_NE(lvlw::PvarsSignature(other), s) << other;
  }
  // '/' counts as '\' (the name-signature form), and nothing else is folded.
  EXPECT_EQ(lvlw::PvarsSignature("a/b;"), lvlw::PvarsSignature("a\\b;"));
}

// Covers what the parser must refuse, and at the end the one unusual text it must accept. The
// checks are not fatal, so all the texts are tried even when one of them is wrongly accepted.
TEST(PvarsDeclarations, TextsThatAreNotDeclarations) {
  // Most entries are one step away from something valid. "float" fails where "f32" would pass, and
  // "Moby **p" fails although a single '*' is accepted, also with an array length as in "Moby
  // *pHeads[8]". A repeated name has to fail because Find has nothing but the name to tell fields
  // apart.
  const char* bad[] = {
      "f32 speed",          // no ';'
      "f32;",               // no name
      "float speed;",       // unknown type
      "u8 pad[];",          // no length
      "u8 pad[0];",         // no elements
      "u8 pad[ 3 ;",        // unclosed
      "u8 a; u8 a;",        // twice
      "u8 a-b;",            // not a name
      "Moby **p;",          // pointer to pointer
  };
  for (const char* text : bad) {
    // A new message string for each text: with a shared one, the message of an earlier text would
    // satisfy the check for a non-empty error below.
    lvlw::PvarsLayout layout;
    std::string error;
    EXPECT_FALSE(lvlw::ParsePvars(text, &layout, &error)) << text;
    // A refusal must come with a message. Its wording is not compared, so messages can be reworded
    // freely.
    EXPECT_FALSE(error.empty()) << text;
  }
  lvlw::PvarsLayout empty;
  std::string error;
  // A text with no declarations is a valid list of none, not an error, so a type without
  // properties can be described too.
  EXPECT_TRUE(lvlw::ParsePvars("", &empty, &error));
  // With no fields there is nothing to round up, so the size stays 0.
  EXPECT_EQ(empty.size, 0u);
}

}  // namespace
