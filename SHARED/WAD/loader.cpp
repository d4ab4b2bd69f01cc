/*
 * Finds wad assets by signature, converts them in place to the form the engine uses, and builds
 * the level from them. A lookup tries the level wad, then the second global wad, then the first.
 * LOADER_InitLevel drives the build: it loads the BOG tables, resolves the shrub, tie and moby
 * types, then sets up the placed mobys and passes the result to the moby and scenery code. Each
 * type must be resolved before its mobys, because a moby takes its model and animations from a
 * form of its type. Conversion state is kept on the asset, so assets shared by several users are
 * relocated once.
 */
#include "SHARED/WAD/loader.h"

#include <cstdio>
#include <cstring>

#include "CORE/game_main.h"
#include "CORE/Player/player.h"
#include "SHARED/signature.h"
#include "CORE/Player/ride.h"
#include "CORE/heroSkin.h"
#include "CORE/launch.h"
#include "ENGINE/anim_types.h"
#include "ENGINE/animation.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/model.h"
#include "ENGINE/moby.h"
#include "ENGINE/texture.h"
#include "ENGINE/moby_links.h"
#include "ENGINE/view.h"
#include "ENGINE/tie.h"
#include "SHARED/BOG/bog.h"
#include "SHARED/Collision/collision.h"
#include "SHARED/WAD/loadCharacter.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/WAD/loader_internal.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

using loader_internal::kSrc;
constexpr float kGdeSoundVersion = 13.0f;
constexpr uint32_t kSoundFixedUp = 0x2;

// Set by LOADER_LoadLevelWad or LOADER_SetLevelWad, and searched first by the LOADER_Find
// functions.
WadImage* s_levelWad = nullptr;
ColMesh* s_worldMesh = nullptr;        // the world collision mesh the loader made current
// Null while the default mesh is in use, since no asset holds that one.
WadAsset* s_worldMeshAsset = nullptr;  // the asset that holds it

WadImage* FirstGlobal() {
  LauncherBlock* b = LAUNCH_GetBlock();
  return b ? static_cast<WadImage*>(b->globalWad) : nullptr;
}

// The pointer counts only while the launcher's present flag is set; otherwise the result is null,
// as it is without a launcher block.
WadImage* SecondGlobal() {
  LauncherBlock* b = LAUNCH_GetBlock();
  return b && b->secondGlobalWadPresent ? static_cast<WadImage*>(b->secondGlobalWad) : nullptr;
}

}  // namespace

int LOADER_LoadLevelWad(const char* path) {
  LAUNCH_PowerLock();
  int ok = WAD_Load(path, &s_levelWad);
  // The lock is released before the result is tested, so a failed load does not leave it held.
  LAUNCH_PowerUnlock();
  if (!ok) return 0;
  // The sound assets are walked only to add their sizes to the sound memory category; nothing is
  // converted here.
  for (WadAsset* a = WAD_FindByIndex(WAD_TYPE_SOUNDS, s_levelWad); a; a = WAD_NextOfType(a)) {
    MEM_AddCategoryBytes(LOADER_MEM_CATEGORY_SOUNDS, a->dataSize);
  }
  return 1;
}

WadImage* LOADER_GetLevelWad(void) { return s_levelWad; }

// Only forgets the pointers. The world mesh is not freed here, so LOADER_FreeWorldMesh has to run
// first if the mesh is to be released through this module.
void LOADER_Reset(void) {
  s_levelWad = nullptr;
  s_worldMesh = nullptr;
  s_worldMeshAsset = nullptr;
}

// An asset in the second global wad hides one with the same signature and type in the first.
WadAsset* GLOBALWAD_FindAsset(Signature signature, int32_t type) {
  WadAsset* a = WAD_FindAsset(signature, type, SecondGlobal());
  return a ? a : WAD_FindAsset(signature, type, FirstGlobal());
}

WadAsset* GLOBALWAD_FindByIndex(int32_t type) {
  WadAsset* a = WAD_FindByIndex(type, SecondGlobal());
  return a ? a : WAD_FindByIndex(type, FirstGlobal());
}

WadAsset* LOADER_FindAsset(Signature signature, int32_t type) {
  WadAsset* a = WAD_FindAsset(signature, type, s_levelWad);
  return a ? a : GLOBALWAD_FindAsset(signature, type);
}

WadAsset* LOADER_FindByIndex(int32_t type) {
  WadAsset* a = WAD_FindByIndex(type, s_levelWad);
  return a ? a : GLOBALWAD_FindByIndex(type);
}

// An originWanted of 0 or LOADER_ORIGIN_LEVEL starts with the level wad, and any other value skips
// it. A level miss still falls through to the global wads, so the caller must read originOut to
// learn where the asset came from. When nothing is found, originOut is left untouched.
WadAsset* LOADER_FindAssetWithOrigin(int32_t* originOut, Signature signature, int32_t type, int32_t originWanted) {
  if (originWanted == 0 || originWanted == LOADER_ORIGIN_LEVEL) {
    if (WadAsset* a = WAD_FindAsset(signature, type, s_levelWad)) {
      if (originOut) *originOut = LOADER_ORIGIN_LEVEL;
      return a;
    }
  }
  WadAsset* a = GLOBALWAD_FindAsset(signature, type);
  if (a && originOut) *originOut = LOADER_ORIGIN_GLOBAL;
  return a;
}

GDE_Sound* GLOBALWAD_FindGlobalSound(Signature signature) {
  WadAsset* a = GLOBALWAD_FindAsset(signature, WAD_TYPE_SOUNDS);
  if (!a) {
    // The caller plays nothing; the run counts the sound (signature 0 asks for none).
    char name[16];
    std::snprintf(name, sizeof name, "0x%x", unsigned(signature));
    if (signature != 0) GAME_HostCountMissingSound(name);
    return nullptr;
  }
  uint8_t* data = WAD_AssetData(a);
  float version = 0.0f;
  if (a->dataSize >= 4) std::memcpy(&version, data, 4);
  // A version mismatch is reported but does not stop the lookup; only the fixed-up flag decides
  // whether the sound is returned.
  if (version != kGdeSoundVersion) {
    ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
    ERR_Report(".gdesound file with signature %x is an old version. Expected ver %f but found ver %f", signature,
               double(kGdeSoundVersion), double(version));
  }
  uint32_t flags = 0;
  // The sound starts after the 4-byte version and its flags lie 16 bytes into it, at file bytes 20
  // to 23, hence the 24-byte minimum. A shorter asset keeps flags at 0 and ends in the report
  // below.
  if (a->dataSize >= 24) std::memcpy(&flags, data + 4 + 16, 4);
  if (flags & kSoundFixedUp) return reinterpret_cast<GDE_Sound*>(data + 4);
  ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
  ERR_Report("Sound %x has not been fixed up, but someone is trying to play it!", signature);
  return nullptr;
}

void GLOBALWAD_ResetRunState(void) {
  WadImage* wads[2] = {FirstGlobal(), SecondGlobal()};
  for (WadImage* w : wads) {
    if (!w) continue;
    WAD_ResetRunState(w);
    // The table is looked up in each wad separately, because GLOBALWAD_FindAsset would stop at the
    // second wad's table and leave the first one's times as they were.
    if (WadAsset* table = WAD_FindAsset(LOADER_SOUND_TABLE_SIGNATURE, WAD_TYPE_SOUNDS, w)) {
      SND_ResetSoundSignatureTimes(WAD_AssetData(table));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The asset loader.

namespace {

constexpr uint32_t kMemCollision = 13;
// The count takes the low 24 bits of its word; the top byte is dropped.
constexpr uint32_t kFormSoundCountMask = 0x00FFFFFFu;
constexpr uint32_t kMgdTag = 0x3044474D;   // "MGD0"
constexpr uint32_t kMgdHeaderSize = 16, kMgdPieceList = 20, kMgdPieceSize = 24, kMgdRecord = 12;

using loader_internal::Addr;
using loader_internal::Word;
// Works only when "to" is a power of two: RoundUp(13, 4) is 16 & ~3 = 16, and 0 stays 0.
inline uint32_t RoundUp(uint32_t n, uint32_t to) { return (n + to - 1) & ~(to - 1); }

// In the file, the object fields of forms and of tie and shrub types hold the signatures of the
// assets that the loader replaces them with.
inline Signature SigOf(const void* field) { return *static_cast<const Signature*>(field); }

// A form that cannot be used: no model, no animations, and none of the objects that its
// signatures named (a field not reached yet would otherwise still hold a signature).
void DisableForm(MobyForm* f) {
  // The null model is also the signal to InitMoby, which takes mobys that use this form out of the
  // level.
  f->model = nullptr;
  f->animSet = nullptr;
  f->prims[0] = f->prims[1] = nullptr;
  f->colMesh = nullptr;
  f->meshGameData = nullptr;
}

// The list has no field of its own in the form: its signature is the form's name XORed with a
// constant. A missing or damaged list leaves the form silent but usable.
void LoadFormSounds(MobyForm* f) {
  f->soundCount = 0;
  f->soundList = nullptr;
  WadAsset* list = LOADER_FindAsset(f->name ^ LOADER_SOUND_LIST_MAGIC, WAD_TYPE_SOUNDS);
  if (!list) return;
  uint8_t* data = WAD_AssetData(list);
  // The count sits in the second word and the signatures follow from byte 8, so a list of 3 sounds
  // needs 8 + 3 * 4 = 20 bytes.
  uint32_t count = list->dataSize >= 8 ? Word(data, 4) & kFormSoundCountMask : 0;
  if (list->dataSize < 8 || 8ull + 4ull * count > list->dataSize) {
    LOADER_REPORT(ERR_WARNING, "InitMobyType", "Sound list \"%s\" names %u sounds but holds %u bytes.", list->name, count,
                  list->dataSize);
    return;
  }
  LOADER_FixupSoundTable(data);
  f->soundCount = uint8_t(count);
  f->soundList = reinterpret_cast<Signature*>(data + 8);
}

// Replaces the signatures in one form with the objects they name. An animation signature selects
// the skinned path, which needs both a model and an animation set; without one, the model comes
// from a plain GDE slot. A model, animation, collision mesh or primitive file that is named but
// cannot be loaded disables the whole form.
void LoadForm(MobyType* type, MobyForm* f) {
  const char* typeName = BOG_SignatureName(type->name);
  const char* formName = BOG_SignatureName(f->name);
  // The signatures share storage with the pointers that replace them, so they are all read before
  // the first field is written.
  const Signature modelSig = SigOf(&f->model), animSig = SigOf(&f->animSet), pcolSig = SigOf(&f->prims[0]);
  const Signature colSig = SigOf(&f->colMesh), mgdSig = SigOf(&f->meshGameData);
  LoadFormSounds(f);
  if (animSig) {
    GDE_Model* model = nullptr;
    // This signature stands for a mesh that HEROSKIN_GetMesh supplies, so no asset is looked up.
    // Without that mesh the form is disabled with no report from here.
    if (modelSig == LOADER_HERO_SKIN_SIGNATURE) {
      model = HEROSKIN_GetMesh();
      if (!model) return DisableForm(f);
    } else {
      WadAsset* asset = LOADER_FindAsset(modelSig, WAD_TYPE_MOBY_FORMS);
      GDE_SkinModel* skin = nullptr;
      if (asset && LOAD_CHARACTER_SkinGdeFile(asset, &skin)) model = reinterpret_cast<GDE_Model*>(skin);
      if (!model) {
        LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to load GDE file with signature %u for form \"%s\" of moby type \"%s\".",
                      modelSig, formName, typeName);
        return DisableForm(f);
      }
    }
    f->model = model;
    WadAsset* anim = LOADER_FindAsset(animSig, WAD_TYPE_MOBY_FORMS);
    if (!anim) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to load Anim file %u", animSig);
      return DisableForm(f);
    }
    ANIM_AnimationSet* set = LOAD_CHARACTER_Anim(anim);
    if (!set) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "pAnimationHeader is null after loading %u", animSig);
      return DisableForm(f);
    }
    f->animSet = set;
  } else {
    // The loader gives back a slot number, with -1 for failure, and the model is then fetched by
    // that slot.
    int32_t slot = LOADER_LoadGdeFile(LOADER_FindAsset(modelSig, WAD_TYPE_MOBY_FORMS), 1);
    if (slot == -1) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to load GDE file with signature %u for form \"%s\" of moby type \"%s\".",
                    modelSig, formName, typeName);
      return DisableForm(f);
    }
    GDE_Model* model = MODEL_GetById(uint32_t(slot));
    if (!model) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to get mesh from GDE file with signature %u for form \"%s\" of moby type \"%s\".",
                    modelSig, formName, typeName);
      return DisableForm(f);
    }
    f->model = model;
    f->animSet = nullptr;
  }
  // Cleared even when there is no signature to resolve, so the field always leaves here as a mesh
  // or null.
  f->colMesh = nullptr;
  if (colSig) {
    WadAsset* asset = LOADER_FindAsset(colSig, WAD_TYPE_MOBY_FORMS);
    ColMesh* mesh = asset ? LOADER_LoadCollisionAsset(asset) : nullptr;
    if (!mesh) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to load collision mesh file with signature %u for form \"%s\" of moby type \"%s\".",
                    colSig, formName, typeName);
      return DisableForm(f);
    }
    f->colMesh = mesh;
  }
  f->prims[0] = f->prims[1] = nullptr;
  // The primitive file's signature is kept in prims[0] alone; LOADER_LoadPCOL fills both entries
  // from the one file.
  if (pcolSig) {
    WadAsset* asset = LOADER_FindAsset(pcolSig, WAD_TYPE_MOBY_FORMS);
    if (!asset) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType", "Unable to load collision primitive file with signature %u for form \"%s\" of moby type \"%s\".",
                    pcolSig, formName, typeName);
      return DisableForm(f);
    }
    if (!LOADER_LoadPCOL(f, asset)) return DisableForm(f);
  }
  // Unlike the parts above, missing mesh game data leaves the form enabled, with a null pointer.
  f->meshGameData = LOADER_LoadMeshGameData(mgdSig, WAD_TYPE_MOBY_FORMS);
}

// Shrub and tie types: the same 24-byte record; a tie type's word +12 names its mesh game data.
template <typename Type, typename Instance>
void LoadTieOrShrub(Type* t, int32_t assetType, bool tie, Instance* (*next)(Instance*)) {
  // Word 12 is reached by byte offset because the template serves two types and only ties give it
  // this meaning.
  uint32_t& word12 = *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(t) + 12);
  const Signature gdeSig = Signature(t->modelId), colSig = SigOf(&t->colMesh), mgdSig = word12;
  const char* kind = tie ? "tie" : "shrub";
  const char* function = tie ? "InitTieType" : "InitShrubType";
  Instance* inst = t->instances;
  // Instances can only be stepped through with next(), so the walk ends at the type's count or at
  // a null instance, whichever comes first.
  for (uint32_t i = 0; inst && i < t->instanceCount; i++, inst = next(inst)) inst->type = t;
  // The field changes meaning here: it held the GDE signature and now holds the model slot,
  // negative on failure. That is why gdeSig was copied first.
  t->modelId = LOADER_LoadGdeFile(LOADER_FindAsset(gdeSig, assetType), 1);
  if (t->modelId < 0) {
    LOADER_REPORT(ERR_WARNING, function, "Unable to load GDE file with signature %u for %s with model signature 0x%08X.", gdeSig,
                  kind, t->modelSignature);
  }
  if (colSig) {
    WadAsset* asset = LOADER_FindAsset(colSig, assetType);
    t->colMesh = asset ? LOADER_LoadCollisionAsset(asset) : nullptr;
    // The type is kept with a null mesh after this report, whereas a moby form would be disabled.
    if (!t->colMesh) {
      LOADER_REPORT(ERR_WARNING, function, "Unable to load %s collision mesh with signature %u for %s with model signature 0x%08X.",
                    kind, colSig, kind, t->modelSignature);
    }
  }
  // For ties the signature is replaced by the address of the data, or 0 if there is none. A
  // shrub's word stays as the file had it.
  if (tie) word12 = uint32_t(reinterpret_cast<uintptr_t>(LOADER_LoadMeshGameData(mgdSig, assetType)));
}

// The animation mixer of an animated moby, bound to its form's skeletons, with its saved-pose
// buffer; false after a report when it cannot be built.
bool BindMobyMixer(Moby* moby, MobyForm* f, uint8_t thirdTrack) {
  GDE_Model* model = f->model;
  ANIM_Skeleton* const* skeletons = model->skeletons;
  // The first skeleton is required because its joint count sets the size of the pose buffer.
  if (!skeletons[0]) {
    LOADER_REPORT(ERR_WARNING, "InitMoby", "Moby \"%s\" has an animated form whose model has no skeleton.",
                  BOG_SignatureName(moby->uid));
    return false;
  }
  ANIM_Mixer* mixer = static_cast<ANIM_Mixer*>(MEM_AllocAligned(16, sizeof(ANIM_Mixer), 0, kSrc, __LINE__));
  if (!mixer) {
    LOADER_REPORT(ERR_WARNING, "InitMoby", "Unable to allocate %d bytes for moby animation set.", int(sizeof(ANIM_Mixer)));
    return false;
  }
  std::memset(mixer, 0, sizeof *mixer);
  ANIM_InitMixer(mixer);
  const ANIM_AnimationSet* set = reinterpret_cast<const ANIM_AnimationSet*>(f->animSet);
  bool bound = true;
  // The third track slot is bound only for types that ask for it; in the others it stays as
  // ANIM_InitMixer left it.
  for (int slot = 0; slot < (thirdTrack ? 3 : 2); slot++) {
    // The call stands before "&& bound" so that the remaining slots are still tried after one has
    // failed.
    bound = ANIM_SelectJointSet(set, -1, skeletons, &mixer->trackSlots[slot]) && bound;
  }
  uint32_t poseBytes = skeletons[0]->jointCount * uint32_t(sizeof(ANIM_JointTransform));
  mixer->savedPose = bound ? static_cast<ANIM_JointTransform*>(MEM_AllocAligned(16, poseBytes, 0, kSrc, __LINE__)) : nullptr;
  if (!mixer->savedPose) {
    // An unbound track has already been reported; a pose buffer that does not fit is reported here.
    if (bound) LOADER_REPORT(ERR_WARNING, "InitMoby", "Unable to allocate %d bytes for moby animation set.", int(poseBytes));
    // The pose buffer was either not requested or not obtained, so the mixer is still the later of
    // this function's allocations when it is released.
    MEM_FreeLast(mixer);
    return false;
  }
  moby->mixer = mixer;
  return true;
}

// Private blocks of every placed moby, in one allocation: each type's instances get blocks of the
// class's private size rounded up to 4, and each type starts on 16 bytes.
void GivePrivateBlocks(BogInfo* info) {
  // This pass must round exactly as the handing-out pass below, or blocks would run past the
  // allocation. With a private size of 10 and 3 instances, each block takes 12 bytes, the type 36,
  // and the next type starts at 48. The sum is 64-bit so that large counts show up as too big and
  // do not wrap.
  uint64_t total = 0;
  for (uint32_t i = 0; i < info->mobyTypeCount; i++) {
    const MobyType& t = info->mobyTypes[i];
    uint32_t size = t.mobyClass ? RoundUp(t.mobyClass->privateSize, 4) : 0;
    total = (total + uint64_t(size) * t.instanceCount + 15) & ~uint64_t(15);
  }
  uint8_t* block = nullptr;
  if (total) {
    // The limit keeps the total within the 32-bit size that the allocator call takes.
    block = total < 0xFFFFFFF0ull ? static_cast<uint8_t*>(MEM_Alloc(uint32_t(total), 0, kSrc, __LINE__)) : nullptr;
    if (!block) {
      LOADER_REPORT(ERR_WARNING, "LOADER_InitLevel", "Unable to allocate %llu bytes for moby private blocks.",
                    (unsigned long long)total);
    }
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < info->mobyTypeCount; i++) {
    MobyType& t = info->mobyTypes[i];
    uint32_t size = t.mobyClass ? RoundUp(t.mobyClass->privateSize, 4) : 0;
    // Types with no class or a private size of 0 skip this loop, so their mobys stay in the level
    // even if the allocation failed.
    for (uint32_t k = 0; size && k < t.instanceCount; k++) {
      Moby& m = t.instances[k];
      if (block) {
        m.privateData = block + at;
        at += size;
      } else {
        // Without its private block the type's code cannot run: its mobys stay out of the level.
        m.privateData = nullptr;
        m.type = nullptr;
        m.flags &= ~MOBY_FLAG_ACTIVE;
      }
    }
    // Matches the 16-byte rounding of the first pass: after the 36 bytes of that example, the
    // offset moves to 48.
    at = RoundUp(at, 16);
  }
}

}  // namespace

void LOADER_SetLevelWad(WadImage* image) { s_levelWad = image; }

// Ties a type from the BOG file to its class in the game's code. The callbacks are copied and the
// forms loaded only after the pvars layout has been found to agree, since the class code would
// otherwise read the file's pvars with the wrong layout.
void InitMobyType(MobyType* type) {
  const MobyClass* c = MOBY_FindClass(type->name);
  if (!c) {
    LOADER_REPORT(ERR_WARNING, "InitMobyType", "No entry for moby type \"%s\" (0x%08X) in moby table.",
                  BOG_SignatureName(type->name), type->name);
    return;
  }
  // Set ahead of the layout checks, so LOADER_InitLevel still calls typeLoad, and private blocks
  // are still given out, for a type that fails them.
  type->mobyClass = c;
  if (type->pvarsSize != c->pvarsSize) {
    LOADER_REPORT(ERR_WARNING, "InitMobyType",
                  "Actual pvars struct size (%d bytes) does not match pvars struct size in BOG file (%d bytes) for moby type "
                  "\"%s\".  Perhaps the BOG file needs to be re-exported.",
                  int(c->pvarsSize), int(type->pvarsSize), BOG_SignatureName(type->name));
    return;
  }
  // Equal sizes can hide reordered or retyped fields, so the text of the struct is compared by
  // signature too. A class without that text is checked by size alone.
  if (c->pvarsText) {
    Signature actual = SIG_CalcCaseSensitiveSignature(c->pvarsText);
    if (actual != type->pvarsSignature) {
      LOADER_REPORT(ERR_WARNING, "InitMobyType",
                    "Signature of actual pvars struct (0x%08X) does not match signature of pvars struct in BOG file (0x%08X) "
                    "for moby type \"%s\".  Perhaps the BOG file needs to be re-exported.",
                    actual, type->pvarsSignature, BOG_SignatureName(type->name));
      return;
    }
  }
  type->init = c->init;
  type->destroy = c->destroy;
  type->update = c->update;
  type->damage = c->damage;
  for (uint32_t i = 0; type->forms && i < type->formCount; i++) LoadForm(type, &type->forms[i]);
}

void InitTieType(TieType* type) { LoadTieOrShrub(type, WAD_TYPE_TIES, true, TIE_NextInstance); }
void InitShrubType(ShrubType* type) { LoadTieOrShrub(type, WAD_TYPE_SHRUBS, false, SHRUB_NextInstance); }

// Reports failure by setting the moby's type to null, which LOADER_InitLevel turns into a cleared
// active flag. Needs the type's forms to have been loaded already.
void InitMoby(Moby* moby) {
  MobyType* t = moby->type;
  if (!t) return;
  if (!t->init) {
    moby->type = nullptr;
    return;
  }
  // A type without forms has no model to check or animate, so its mobys stay in the level as they
  // are.
  if (!t->forms || t->formCount == 0) return;
  // Forms count from 0: with 2 forms, 0 and 1 are valid and 2 is refused.
  if (moby->form >= t->formCount) {
    LOADER_REPORT(ERR_WARNING, "InitMoby", "Moby \"%s\" uses form %u of moby type \"%s\", which has %u forms.",
                  BOG_SignatureName(moby->uid), moby->form, BOG_SignatureName(t->name), t->formCount);
    moby->type = nullptr;
    return;
  }
  MobyForm& f = t->forms[moby->form];
  // DisableForm leaves the model null when any required part of the form could not be loaded.
  if (!f.model) {
    moby->type = nullptr;
    return;
  }
  if (f.animSet && !BindMobyMixer(moby, &f, t->thirdTrack)) moby->type = nullptr;
}

// Builds the level once. A repeated call returns 1 after success, and 0 after a failed conversion
// without trying again, because the state is kept on the BOG asset.
int LOADER_InitLevel(void) {
  WadAsset* bog = LOADER_FindByIndex(WAD_TYPE_BOG);
  if (!bog) return 0;
  if (bog->convState == WAD_CONV_DONE) return 1;
  if (bog->convState == WAD_CONV_FAILED) return 0;
  uint8_t* data = WAD_AssetData(bog);
  if (!BOG_LoadFile(data, bog->dataSize, 0, 0)) {
    bog->convState = WAD_CONV_FAILED;
    return 0;
  }
  if (!BOG_Info) {
    // A file without tables: an empty level with the file's colour.
    if (!BOG_MakeEmptyInfo(bog->dataSize >= 20 ? Word(data, 16) : 0)) {
      bog->convState = WAD_CONV_FAILED;
      return 0;
    }
    BOG_DataBase = data;
  }
  BogInfo* info = BOG_Info;
  for (uint32_t i = 0; info->shrubTypes && i < info->shrubTypeCount; i++) InitShrubType(&info->shrubTypes[i]);
  for (uint32_t i = 0; info->tieTypes && i < info->tieTypeCount; i++) InitTieType(&info->tieTypes[i]);
  // A file with moby types but no placed mobys gives no type table: there is nothing to build.
  uint32_t types = info->mobyTypes ? info->mobyTypeCount : 0;
  for (uint32_t i = 0; i < types; i++) InitMobyType(&info->mobyTypes[i]);
  // A separate pass, so that each typeLoad runs when InitMobyType has already been through the
  // whole type table.
  for (uint32_t i = 0; i < types; i++) {
    MobyType* t = &info->mobyTypes[i];
    if (t->mobyClass && t->mobyClass->typeLoad) t->mobyClass->typeLoad(t);
  }
  for (uint32_t i = 0; info->mobys && i < info->mobyCount; i++) {
    Moby* m = &info->mobys[i];
    InitMoby(m);
    // InitMoby clears the type on failure, and mobys that had none to begin with are switched off
    // here as well.
    if (!m->type) m->flags &= ~MOBY_FLAG_ACTIVE;
  }
  // The zero count also covers a null type table, which GivePrivateBlocks would index without a
  // test of its own.
  if (types) GivePrivateBlocks(info);
  // The level as the moby engine and the tie and shrub code take it.
  const MobyLevel mobys = {BOG_DataBase, BOG_DataSize, info->mobyTypes, types, info->mobys, info->mobys ? info->mobyCount : 0, info->colour};
  MOBY_SetLevel(&mobys);
  MOBY_BoundCurveLinks(info->curves, info->curves ? info->curveCount : 0);
  // The instance counts depend on the type tables, not on the instance arrays: without types, no
  // instance is handed over.
  const SceneryLevel scenery = {info->tieTypes,       info->tieTypes ? info->tieTypeCount : 0,
                                info->tieInstances,   info->tieTypes ? info->tieInstanceCount : 0,
                                info->shrubTypes,     info->shrubTypes ? info->shrubTypeCount : 0,
                                info->shrubInstances, info->shrubTypes ? info->shrubInstanceCount : 0};
  TIE_SetLevel(&scenery);
  // Marked done only now, after the whole build, with the info block as the stored result.
  bog->convState = WAD_CONV_DONE;
  bog->convResult = info;
  return 1;
}

// Returns the file itself, with its offsets turned into addresses in place, so the asset's memory
// must outlive each user. A signature of 0 means no data and gives null without a report.
void* LOADER_LoadMeshGameData(Signature signature, int32_t type) {
  if (!signature) return nullptr;
  WadAsset* asset = LOADER_FindAsset(signature, type);
  if (!asset) {
    LOADER_REPORT(ERR_WARNING, __func__, "Cannot find mesh game data (MGD) (signature = 0x%x)", signature);
    return nullptr;
  }
  // Later users get the same pointer; converting again would add the base address to words that
  // are already addresses.
  if (asset->convState == WAD_CONV_DONE) return asset->convResult;
  if (asset->convState != WAD_CONV_NONE) return nullptr;
  uint8_t* data = WAD_AssetData(asset);
  const uint32_t size = asset->dataSize;
  char tag[5] = {0, 0, 0, 0, 0};
  // Copies at most the bytes the file has, and the zeroed fifth byte ends the string for the
  // report.
  std::memcpy(tag, data, size < 4 ? size : 4);
  // A file with a wrong tag keeps its unconverted state, so each later request reports it again.
  // Damage found further down marks the asset failed, and later requests return null quietly.
  if (size < kMgdHeaderSize || Word(data, 0) != kMgdTag) {
    LOADER_REPORT(ERR_WARNING, __func__,
                  "Version mismatch for mesh game data (MGD) (signature = 0x%x, file \"%s\").  File version is %.4s, game "
                  "expects version %.4s",
                  signature, asset->name, tag, "MGD0");
    return nullptr;
  }
  // The records the conversion touches must lie in the file and apart from one another.
  struct Block {
    // Entry 0 is the header, entry 1 the piece list and entries 2 and 3 the two 12-byte records.
    // The last three starts come from the header, where 0 means that the record is absent.
    uint32_t start, size;
  } blocks[4] = {{0, kMgdHeaderSize}, {Word(data, 4), kMgdPieceList}, {Word(data, 8), kMgdRecord}, {Word(data, 12), kMgdRecord}};
  const char* fault = nullptr;
  for (int i = 1; i < 4 && !fault; i++) {
    if (!blocks[i].start) continue;
    if (blocks[i].start % 4 || uint64_t(blocks[i].start) + blocks[i].size > size) fault = "a record lies outside the file";
    for (int k = 0; k < i && !fault; k++) {
      // The header starts at 0 yet is present, hence the k == 0 case. A piece list at 16 ends at
      // 36, so a record at 32 overlaps it and one at 36 does not. Overlapping records would have
      // words relocated twice or changed under another record.
      if ((k == 0 || blocks[k].start) && blocks[i].start < blocks[k].start + blocks[k].size &&
          blocks[k].start < blocks[i].start + blocks[i].size) {
        fault = "two records overlap";
      }
    }
  }
  if (!fault && blocks[1].start) {
    uint32_t table = Word(data, blocks[1].start);
    int32_t count = int32_t(Word(data, blocks[1].start + 4));
    // The product is taken in 64 bits so that a large count cannot wrap: 2 pieces at offset 60
    // need 60 + 2 * 24 = 108 bytes.
    if (count < 0 || table % 4 || uint64_t(table) + uint64_t(count) * kMgdPieceSize > size) fault = "its piece table lies outside the file";
  }
  for (int i = 2; i < 4 && !fault; i++) {
    for (uint32_t k = 0; blocks[i].start && k < 3 && !fault; k++) {
      // An offset equal to the file size still passes; only larger ones are faults.
      if (Word(data, blocks[i].start + 4 * k) > size) fault = "an offset lies outside the file";
    }
  }
  if (fault) {
    LOADER_REPORT(ERR_WARNING, __func__, "Mesh game data (MGD) (signature = 0x%x, file \"%s\") is damaged: %s.", signature,
                  asset->name, fault);
    asset->convState = WAD_CONV_FAILED;
    return nullptr;
  }
  // The blocks array keeps the original offsets, so the header words can be turned into addresses
  // first and the records still be found.
  if (blocks[1].start) {
    Word(data, 4) += Addr(data);
    Word(data, blocks[1].start) += Addr(data);
  }
  for (int i = 2; i < 4; i++) {
    if (!blocks[i].start) continue;
    Word(data, 4 * uint32_t(i)) += Addr(data);
    // Each of these records is three offsets, and all three become addresses.
    for (uint32_t k = 0; k < 3; k++) Word(data, blocks[i].start + 4 * k) += Addr(data);
  }
  asset->convState = WAD_CONV_DONE;
  asset->convResult = data;
  return data;
}

// Loads a mesh once and stores the result on the asset. A null result is stored as done too, so a
// mesh that failed to load is not tried again and its bytes are counted once.
ColMesh* LOADER_LoadCollisionAsset(WadAsset* asset) {
  if (!asset) return nullptr;
  if (asset->convState == WAD_CONV_DONE) return static_cast<ColMesh*>(asset->convResult);
  ColMesh* mesh = COL_LoadMesh(WAD_AssetData(asset), asset->dataSize);
  MEM_AddCategoryBytes(kMemCollision, asset->dataSize);
  asset->convState = WAD_CONV_DONE;
  asset->convResult = mesh;
  return mesh;
}

// Makes the asset's mesh the current world mesh, and falls back to the default one if the asset
// gives no usable mesh. Returns 0 when no mesh could be made current, or when the asset had
// already been marked failed.
int LOADER_LoadCollisionMesh(WadAsset* asset) {
  if (!asset) {
    LOADER_REPORT(ERR_WARNING, __func__, "Unable to load world collision mesh.  Using default collision mesh.");
  } else if (asset->convState != WAD_CONV_NONE) {
    return asset->convState == WAD_CONV_DONE ? 1 : 0;
  } else {
    s_worldMesh = LOADER_LoadCollisionAsset(asset);
    s_worldMeshAsset = asset;
    if (s_worldMesh && !s_worldMesh->grid) {
      LOADER_REPORT(ERR_WARNING, __func__, "Collision mesh \"%s\" has no grid.  Using default collision mesh.", asset->name);
      // Besides freeing the mesh, this sets s_worldMesh to null, which is what leads into the
      // default mesh below.
      LOADER_FreeWorldMesh();
    }
  }
  if (!s_worldMesh) {
    s_worldMesh = COL_CreateDefaultMesh();
    s_worldMeshAsset = nullptr;
    if (!s_worldMesh) {
      // Overrides the done state that LOADER_LoadCollisionAsset may have set, so that a later call
      // returns 0.
      if (asset) asset->convState = WAD_CONV_FAILED;
      return 0;
    }
  }
  COL_SetWorldMesh(s_worldMesh);
  // Done also covers the case where the default mesh stands in for the asset's own.
  if (asset) asset->convState = WAD_CONV_DONE;
  return 1;
}

// Frees a loaded or a default mesh alike; a second call finds the null pointer and returns.
void LOADER_FreeWorldMesh(void) {
  if (!s_worldMesh) return;
  COL_FreeMesh(s_worldMesh);
  // The asset that held the mesh forgets it too, so that nobody is handed the freed mesh.
  if (s_worldMeshAsset && s_worldMeshAsset->convResult == s_worldMesh) s_worldMeshAsset->convResult = nullptr;
  s_worldMesh = nullptr;
  s_worldMeshAsset = nullptr;
}

// Returns 0 if the definitions cannot be found, and otherwise whatever COL_Init returns.
int32_t LOADER_COLInit(Signature signature) {
  if (!signature) {
    LOADER_REPORT(ERR_WARNING, __func__, "No signature provided for surface type definitions file.");
    return 0;
  }
  WadAsset* asset = LOADER_FindAsset(signature, WAD_TYPE_DATA);
  if (!asset) {
    LOADER_REPORT(ERR_WARNING, __func__, "Unable to open surface type definitions file %u", signature);
    return 0;
  }
  return COL_Init(WAD_AssetData(asset), asset->dataSize);
}

int32_t LOADER_LoadTexture(Signature signature, int32_t type) {
  WadAsset* asset = LOADER_FindAsset(signature, type);
  if (!asset) LOADER_REPORT(ERR_WARNING, __func__, "Could not load texture %u from asset bank %i", signature, int(type));
  // Reached with a null asset as well, after the report, so the value for a missing texture is
  // chosen by TEX_RegisterAsset.
  return TEX_RegisterAsset(asset);
}

// The lookup is passed as a function, which lets the sound code choose the origin to search and
// learn where each asset was found.
GDE_Sound* LOADER_FixupSound(Signature signature) { return SND_Fixup(signature, LOADER_FindAssetWithOrigin); }

void LOADER_FixupSoundTable(void* list) { SND_FixupSoundSignatures(list, LOADER_FindAssetWithOrigin); }

// The out array must have room for count entries. A missing sound leaves null in its own slot, so
// the others keep the same index as their signatures.
void LOADER_SetUpSoundArray(GDE_Sound** out, const Signature* signatures, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    out[i] = LOADER_FixupSound(signatures[i]);
    if (!out[i]) {
      LOADER_REPORT(ERR_FATAL, __func__,
                    "Sound asset with signature 0x%08x is missing! This can cause crashes and sound not showing up problems! "
                    "YOU HAVE BEEN WARNED!",
                    signatures[i]);
    }
  }
}

// Swaps the extension after the last dot: "level1.wad" gives "level1.occl.samp", and a path
// without a dot gets the suffix added. The result is cut to fit outSize with its terminator, and
// nothing is written when outSize is 0.
void LOADER_OcclusionSamplePath(const char* wadPath, char* out, uint32_t outSize) {
  if (!outSize) return;
  const char* dot = std::strrchr(wadPath, '.');
  size_t stem = dot ? size_t(dot - wadPath) : std::strlen(wadPath);
  std::snprintf(out, outSize, "%.*s.occl.samp", int(stem), wadPath);
}

void LOADER_LoadOcclusionSamples(const char* wadPath) {
  char path[256];
  LOADER_OcclusionSamplePath(wadPath, path, sizeof path);
  OCCL_SetDebugPath(path);
}
