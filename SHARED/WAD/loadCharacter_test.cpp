// test-labels: faults anim
#include "SHARED/WAD/loadCharacter.h"

#include <cstring>
#include <functional>
#include <new>

#include <gtest/gtest.h>

#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/anim_test_world.h"
#include "ENGINE/animation.h"
#include "ENGINE/texture.h"
#include "SHARED/error_capture.h"

namespace {

using animtest::World;
using Bytes = std::vector<uint8_t>;

// Material 0: one layer of hopper_skin; material 1: two layers of hopper_skin and hopper_glow. The
// skin is registered once (slot 1, after the built-in picture); the glow, missing, draws as the
// built-in picture (slot 0).
void ExpectHopperSlots(const GDE_Material* m) {
  // Two slots for three uses of hopper_skin and two of hopper_glow: a third slot would mean that
  // the skin was registered again for material 1, or that the missing glow got a slot of its own.
  EXPECT_EQ(TEX_SlotCount(), 2u);
  EXPECT_EQ(m[0].layers[0].textureSlot[0], 1);
  // Both layers must be filled, not just the first. The texture with layer index 0 gets slot 1 and
  // the one with index 1 gets slot 0, so mixing up texture index and slot number shows here.
  for (int layer = 0; layer < 2; ++layer) {
    EXPECT_EQ(m[1].layers[layer].textureSlot[0], 1) << layer;
    EXPECT_EQ(m[1].layers[layer].textureSlot[1], 0) << layer;
  }
}

// Tells whether a converted pointer lands in the asset's file data, which starts WAD_RECORD_SIZE
// bytes after the record. The end is exclusive, so a pointer just past the data fails, and so does
// an address inside the record itself.
bool Inside(const void* p, const WadAsset* asset) {
  auto* data = reinterpret_cast<const uint8_t*>(asset) + WAD_RECORD_SIZE;
  auto* q = static_cast<const uint8_t*>(p);
  return q >= data && q < data + asset->dataSize;
}

// Follows one good character from archive records to converted structures, then checks the side
// effects of a first load: the VRAM copy, the texture slots, the reports and the memory charged to
// categories 6 and 7.
TEST_F(World, WrittenCharacterLoadsThroughTheArchive) {
  ErrCapture reports;
  // The counters are read before LoadCharacter and compared as differences, so whatever the
  // fixture already allocated or charged does not matter.
  const uint32_t vram = VRAM_AllocationCount();
  const uint32_t cat6 = MEM_GetPool()->categoryBytes[6], cat7 = MEM_GetPool()->categoryBytes[7];
  LoadCharacter();

  // ASSERT, not EXPECT, because the next line dereferences the pointer.
  ASSERT_NE(model_->skeletons[0], nullptr);
  const ANIM_Skeleton& s = *model_->skeletons[0];
  EXPECT_EQ(s.jointCount, 3u);
  // The root is accepted with parent 255. For other joints the parent must have a lower index than
  // the joint, as the broken files below show, so a single pass in index order meets parents
  // first.
  EXPECT_EQ(s.joints[0].parent, 255);
  EXPECT_EQ(s.joints[2].parent, 1);
  EXPECT_EQ(s.headJoint, 2);
  EXPECT_EQ(s.jointMap[2], 2);
  EXPECT_EQ(s.boneList, nullptr);
  EXPECT_FLOAT_EQ(s.bindPose[1].translation.y, 400.0f);
  EXPECT_EQ(model_->skeletons[1]->joints, s.joints);  // LOD 1 shares the arrays
  EXPECT_EQ(model_->skeletons[2], nullptr);           // a LOD the model lacks
  EXPECT_TRUE(Inside(model_->mesh->commandLists[1], skinAsset_));
  EXPECT_EQ(model_->mesh->commandLists[2], nullptr);
  ASSERT_EQ(VRAM_AllocationCount(), vram + 1);  // the vertices, copied to VRAM
  // Equal bytes alone would also hold if drawVertices simply pointed at vertices, so the address
  // is compared with the start of VRAM as well.
  EXPECT_EQ(std::memcmp(model_->mesh->drawVertices, model_->mesh->vertices, model_->mesh->vertexBytes), 0);
  EXPECT_GE(reinterpret_cast<uintptr_t>(model_->mesh->drawVertices), uintptr_t(plat::kVramBase));

  ExpectHopperSlots(model_->materials);
  // Must hold before Text(0) is read. Both layers of material 1 name the missing glow.
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports.Text(0), "Unable to load texture file with Signature = " +
                                 std::to_string(wadw::NameSignature("hopper_glow")) + ".");
  // The charge is the size of the file data alone, without the record in front of it.
  EXPECT_EQ(MEM_GetPool()->categoryBytes[6] - cat6, skinAsset_->dataSize);

  ASSERT_EQ(set_->count, 2);
  EXPECT_EQ(set_->version, 15.0f);
  const ANIM_Animation& walk = set_->animations[0];
  EXPECT_EQ(walk.duration, 1.0f);
  EXPECT_EQ(walk.flags, ANIM_ANIM_LOOPS);
  EXPECT_EQ(walk.channelCount[0], 3);
  EXPECT_EQ(walk.channelCount[1], 1);
  EXPECT_EQ(walk.eventCount, 3);
  EXPECT_EQ(walk.events[1].time, 0.5f);
  // Channel 2 is the last of the three at LOD 0, so its key pointer shows that the conversion
  // reached the end of the channel list.
  EXPECT_TRUE(Inside(walk.channels[0][2].keys, animAsset_));
  // An animation without channels at a LOD has a null list there, not an address in the file.
  EXPECT_EQ(set_->animations[1].channels[1], nullptr);
  EXPECT_EQ(MEM_GetPool()->categoryBytes[7] - cat7, animAsset_->dataSize);
}

// Plants marks in the events of a converted set, loads both assets again in the same run and
// checks that pointers, VRAM, textures and memory charges stay as they were. Only the top bit of
// the marks may change.
TEST_F(World, SecondLoadsReuseTheConversionAndClearOnlyTheEventMarks) {
  LoadCharacter();
  // Emptied so that the later check sees only what the second load records.
  calls_.calls.clear();
  const uint32_t vram = VRAM_AllocationCount();
  const uint32_t cat6 = MEM_GetPool()->categoryBytes[6], cat7 = MEM_GetPool()->categoryBytes[7];
  // Remembered because a second conversion would treat this finished pointer as a file offset and
  // move it.
  const uint8_t* keys = set_->animations[0].channels[0][0].keys;
  // The low bits hold the event's index beside the top bit, so 0x80000002 must come back as 2;
  // clearing the whole word would give 0 and fail.
  for (int i = 0; i < 3; i++) set_->animations[0].events[i].mark = 0x80000000u | uint32_t(i);
  // Bits 31 and 30 are set. Only bit 31 is cleared by the reload, which leaves 0x40000000.
  set_->animations[1].events[0].mark = 0xC0000000u;

  GDE_SkinModel* again = nullptr;
  ErrCapture reports;
  EXPECT_EQ(LOAD_CHARACTER_SkinGdeFile(skinAsset_, &again), 1);
  EXPECT_EQ(again, model_);
  EXPECT_EQ(LOAD_CHARACTER_Anim(animAsset_), set_);
  // The missing glow was reported by the first load; silence here shows that the textures are not
  // looked up again in the same run.
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(VRAM_AllocationCount(), vram);  // once per asset a run
  EXPECT_TRUE(calls_.calls.empty());
  EXPECT_EQ(set_->animations[0].channels[0][0].keys, keys);
  for (int i = 0; i < 3; i++) EXPECT_EQ(set_->animations[0].events[i].mark, uint32_t(i));
  EXPECT_EQ(set_->animations[1].events[0].mark, 0x40000000u);
  EXPECT_EQ(MEM_GetPool()->categoryBytes[6], cat6);
  EXPECT_EQ(MEM_GetPool()->categoryBytes[7], cat7);

  // A new run (the run word cleared at boot) sets the mesh up again, without converting it.
  skinAsset_->runWord = 0;
  EXPECT_EQ(LOAD_CHARACTER_SkinGdeFile(skinAsset_, &again), 1);
  EXPECT_EQ(VRAM_AllocationCount(), vram + 1);
  // Reads through the pointer converted in the first run. Converting it again would have sent it
  // outside the file.
  EXPECT_EQ(model_->skeletons[0]->jointCount, 3u);
}

// Loads from a plain buffer instead of an archive record, so the pool, textures, VRAM and call
// recorder are set up by hand rather than by the World fixture.
TEST(CharacterLoad, HeroSkinFormTakesTexturesFromItsList) {
  animtest::FreshPool();
  TEX_Reset();
  uint32_t size = 0;
  uint8_t* gde = animtest::SoftSkinInPool(&size);
  uint8_t gim[16] = {};
  // hopper_skin comes with data; hopper_glow is in the list without data and in no archive.
  const LOAD_CHARACTER_Texture list[] = {{gim, sizeof gim, wadw::NameSignature("hopper_skin")},
                                         {nullptr, 0, wadw::NameSignature("hopper_glow")}};
  shelltest::Recording calls;
  shelltest::CurrentRecording() = &calls;
  CALL_Recorder = shelltest::Record;
  VRAM_Init();
  // Read after VRAM_Init, so only allocations made by the load can change the count.
  const uint32_t vram = VRAM_AllocationCount();
  ErrCapture reports;
  // The last argument allows the VRAM copy, so the unchanged allocation count below is due to the
  // mesh being software-skinned, not to the caller declining the copy.
  ASSERT_EQ(LOAD_CHARACTER_SkinGdeFile("hero.gde", gde, size, 2, list, true, 0, true), 1);
  // Conversion happens in place: the buffer that held the file is now the model, and must live as
  // long as the model is used.
  auto* model = reinterpret_cast<GDE_SkinModel*>(gde);
  EXPECT_EQ(model->meshType, GDE_MESH_SW_SKIN);
  EXPECT_EQ(model->mesh->drawVertices, model->mesh->vertices);  // software vertices stay put
  EXPECT_EQ(VRAM_AllocationCount(), vram);
  ExpectHopperSlots(model->materials);  // hopper_skin from the list's data
  EXPECT_EQ(reports.size(), 2u);
  // The recording is a local of this test, so the hook and then the pointer to it are cleared
  // before it goes out of scope.
  CALL_Recorder = nullptr;
  shelltest::CurrentRecording() = nullptr;
}

// ---- broken files ----

enum Kind { kSkin, kSoftSkin, kAnim, kBind };

// One way to break a file. editCharacter changes the description before the writers run, so the
// resulting file is consistent in itself; editBytes changes the finished bytes, using the offsets
// the writers returned. Either may be null. A kBind file loads without complaint and is refused
// only when it is paired with a skeleton.
struct BrokenCase {
  const char* what;
  Kind kind;
  std::function<void(animw::Character&)> editCharacter;           // before writing
  std::function<void(Bytes&, const animw::SkinFile&, const animw::AnimFile&)> editBytes;  // after
  const char* report;                                             // a part of the report
};

// The offset is in bytes and is not checked, so at + 4 must lie within b. Copying with memcpy
// works at any alignment.
void Put32(Bytes& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
uint32_t Get32(const Bytes& b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
// Offset of the first word of the command list of a LOD whose top byte is top.
uint32_t FindMarker(const Bytes& b, const animw::SkinFile& s, uint32_t top, int lod = 0) {
  // Steps through the list word by word and stops only at a match, so the list must contain the
  // marker asked for. For example, 0xFB000001 >> 24 is 0xFB.
  for (uint32_t at = s.commandList[lod];; at += 4) {
    if (Get32(b, at) >> 24 == top) return at;
  }
}

// Bare numbers in the edits are byte offsets in the file's structures. In the model header 4 is
// meshType, 8 materialCount, 12 materials, and 32 and 36 the skeletons of LOD 0 and 1. In the
// materials, 112 + 4 is the first texture index of layer 0. In the software vertices, 48 is the
// joint byte of vertex 1. Reordering a structure means changing these as well. The 0xFFFFFF00
// vertex size is large enough that adding an offset to it can wrap around 32 bits.
const BrokenCase kBroken[] = {
    {"wrong version", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 0, 0x10012); },
     "GDE mesh version incorrect: \"bad\" is version 0x00010012 instead of 0x00010011."},
    {"too short for a header", kSkin, nullptr, [](Bytes& b, auto&, auto&) { b.resize(40); },
     "GDE file \"bad\" is damaged: 40 bytes are too few for its header."},
    {"no material table", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 12, 0); },
     "Bad header on gdeFile \"bad\"."},
    {"a rigid mesh type", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 4, 0x10000000); },
     "Unsupported mesh type 0x10000000 for GDE file \"bad\"."},
    {"wrong skin mesh version", kSkin, nullptr, [](Bytes& b, auto& s, auto&) { Put32(b, s.meshHeader, 11); },
     "Skin mesh version incorrect: \"bad\" is version 11 instead of 12."},
    {"wrong software skin version", kSoftSkin, nullptr, [](Bytes& b, auto& s, auto&) { Put32(b, s.meshHeader, 2); },
     "SWSkin mesh version incorrect: \"bad\" is version 2 instead of 1."},
    {"129 joints", kSkin, nullptr, [](Bytes& b, auto& s, auto&) { Put32(b, s.skeleton[0] + 4, 129); },
     "the LOD-0 skeleton has 129 joints, more than 128"},
    {"LOD 1 with more joints than LOD 0", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, s.skeleton[1] + 4, 4); }, "the LOD-1 skeleton has 4 joints"},
    {"no LOD-0 skeleton", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 32, 0); }, "no LOD-0 skeleton"},
    {"a parent after its child", kSkin, nullptr, [](Bytes& b, auto& s, auto&) { b[s.joints + 80 + 68] = 2; },
     "joint 1 of the LOD-0 skeleton has parent 2, which does not come before it"},
    {"a joint its own parent", kSkin, nullptr, [](Bytes& b, auto& s, auto&) { b[s.joints + 2 * 80 + 68] = 2; },
     "joint 2 of the LOD-0 skeleton has parent 2"},
    {"a bone-list entry past the pose", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) {
       Put32(b, s.skeleton[0] + 16, s.jointMap);  // the map's bytes serve as a bone list
       // The same byte is also entry 1 of the joint map, where 200 is out of range too. As one
       // report is expected and it names the bone list, the loader has to check the bone list
       // first.
       b[s.jointMap + 1] = 200;
     },
     "bone list entry 1 of the LOD-0 skeleton names joint 200"},
    {"a joint-map entry past the joints", kSkin, nullptr, [](Bytes& b, auto& s, auto&) { b[s.jointMap + 2] = 3; },
     "joint map entry 2 of the LOD-0 skeleton names joint 3 of 3"},
    {"a bone marker past the joints", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, FindMarker(b, s, 0xFB), 0xFB000003); },
     "the command list of LOD 0 names joint 3 of 3"},
    {"a material marker past the materials", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, FindMarker(b, s, 0xFC), 0xFC000005); },
     "the command list of LOD 0 names material 5 of 2"},
    {"a vertex marker past the vertices", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, FindMarker(b, s, 0xFD), 0xFD000400); },
     "names vertex offset 0x400"},
    {"a command list without its end", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, FindMarker(b, s, 0xFE, 1), 0); },
     "the command list of LOD 1 has no end marker"},
    {"a skeleton past the end", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 32, uint32_t(b.size()) - 8); },
     "a skeleton at offset"},
    {"a joint array past the end", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, s.skeleton[0] + 8, uint32_t(b.size()) - 80); }, "a joint array at offset"},
    {"a misaligned bind pose", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, s.skeleton[0] + 12, s.bindPose + 4); }, "a bind pose at offset"},
    {"a material table past the end", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 8, 0x01000000); },
     "the material table at offset"},
    {"a layer texture past the table", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { b[s.materials + 112 + 4] = 9; }, "layer 0 of material 0 names texture 9 of 2"},
    {"a vertex block past the end", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, s.meshHeader + 52, 0xFFFFFF00u); }, "the vertex block at offset"},
    {"a software vertex past the joints", kSoftSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { b[s.vertices + 48] = 3; }, "vertex 1 of part 0 names joint 3 of 3"},
    {"a software part past the materials", kSoftSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { b[s.parts + 12 + 2] = 2; }, "part 1 names material 2 of 2"},
    {"a software part past the vertices", kSoftSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, s.parts + 4, 1000); }, "the 1000 vertices of part 0"},
    {"anim version 15.5", kAnim, nullptr,
     [](Bytes& b, auto&, auto&) {
       // The version is stored as a float. A half step would slip through if the loader compared
       // whole numbers, since 15.5 truncates to 15.
       float v = 15.5f;
       std::memcpy(&b[4], &v, 4);
     },
     "Game expects anim file version 15.000, but anim file \"bad\" is actually version 15.500."},
    {"anim too short", kAnim, nullptr, [](Bytes& b, auto&, auto&) { b.resize(8); }, "too few for its header"},
    {"a key count of 0", kAnim, nullptr,
     [](Bytes& b, auto&, auto& a) { Put32(b, a.channels[0][0] + 16 + 8, 0); },
     "channel 1 of animation 0 at LOD 0 has no keys"},
    {"keys past the end", kAnim, nullptr,
     [](Bytes& b, auto&, auto& a) { Put32(b, a.channels[0][0] + 8, 100000); }, "a key list at offset"},
    {"129 channels", kAnim, nullptr, [](Bytes& b, auto&, auto& a) { b[a.records + 47] = 129; },
     "animation 0 has 129 channels at LOD 0"},
    {"a channel joint past the pose", kAnim, nullptr, [](Bytes& b, auto&, auto& a) { b[a.channels[1][0] + 4] = 200; },
     "channel 0 of animation 1 names joint 200"},
    {"an event list past the end", kAnim, nullptr, [](Bytes& b, auto&, auto& a) { b[a.records + 53] = 255; },
     "an event list at offset"},
    {"animation records past the end", kAnim, nullptr, [](Bytes& b, auto&, auto&) { b[8] = 200; },
     "the animation records at offset"},
    // Offsets that lead back into records of the file: converting them would convert a word twice
    // (the second time into an address outside the file) or clear bits of a converted one.
    {"two animations sharing a channel list", kAnim, nullptr,
     [](Bytes& b, auto&, auto& a) { Put32(b, a.records + 64 + 12, a.channels[0][0]); }, "overlaps a channel list"},
    {"an event list over the animation records", kAnim, nullptr,
     [](Bytes& b, auto&, auto& a) { Put32(b, a.records + 8, a.records + 32); }, "overlaps the animation records"},
    {"two LODs sharing a skeleton", kSkin, nullptr, [](Bytes& b, auto&, auto&) { Put32(b, 36, Get32(b, 32)); },
     "overlaps a skeleton"},
    {"a draw past the vertex block", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) { Put32(b, FindMarker(b, s, 0x04), 0x0404FFFFu); },
     "the command list of LOD 0 draws 65535 vertices at offset 0x0, past its"},
    {"a draw through indices", kSkin, nullptr,
     [](Bytes& b, auto& s, auto&) {
       // 0x12 is the graphics engine's vertex type command. Its bits 11 and 12 give the index
       // format, and zero there means a draw without indices.
       const uint32_t at = FindMarker(b, s, 0x12);
       // The OR keeps the rest of the vertex format, so the index format is the only thing left to
       // refuse.
       Put32(b, at, Get32(b, at) | 1u << 11);
     },
     "the command list of LOD 0 draws through indices"},
    {"more channels than the skeleton has joints", kBind,
     [](animw::Character& c) { c.animations[0].channels.push_back(c.animations[0].channels[2]); }, nullptr,
     "Animation 0 has 4 channels at LOD 0, but its skeleton has 3 joints."},
    {"a channel joint past the skeleton", kBind, nullptr, [](Bytes& b, auto&, auto& a) { b[a.channels[0][1] + 4] = 3; },
     "Channel 0 of animation 0 at LOD 1 names joint 3 of 3."},
};

// An archive record with exactly size data bytes behind it, on the heap so that the sanitizer sees
// any access beyond.
struct HeapAsset {
  // The size is set in the initializer list because the body needs it for the allocation and the
  // copy. Aligning the block to 64 bytes lets aligned file offsets become aligned addresses.
  explicit HeapAsset(const Bytes& data) : size(data.size()) {
    block = new (std::align_val_t(64)) uint8_t[WAD_RECORD_SIZE + size];
    // The load state in the record must start at zero; leftover heap bytes could read as already
    // converted or already refused, and the checks would be skipped.
    std::memset(block, 0, WAD_RECORD_SIZE);
    asset()->dataSize = uint32_t(size);
    // The expected reports quote this name.
    std::strcpy(asset()->name, "bad");
    std::memcpy(block + WAD_RECORD_SIZE, data.data(), size);
  }
  // Memory from the aligned new has to be released with the same alignment. Bytes need no
  // destructor, so calling the deallocation function directly is enough.
  ~HeapAsset() { operator delete[](block, std::align_val_t(64)); }
  WadAsset* asset() { return reinterpret_cast<WadAsset*>(block); }
  // Copies the file data without the record, because the loader changes the record's state even
  // when it refuses the file.
  Bytes data() const { return Bytes(block + WAD_RECORD_SIZE, block + WAD_RECORD_SIZE + size); }
  uint8_t* block;
  size_t size;
};

// Writes a good character for each row, breaks it, and expects a refusal with exactly one matching
// report. Files refused by the loader must also keep their bytes; kBind rows load first and must
// fail in ANIM_SelectJointSet.
TEST(CharacterLoad, BrokenFilesAreRefusedAndLeftAsTheyWere) {
  for (const BrokenCase& c : kBroken) {
    SCOPED_TRACE(c.what);
    animtest::FreshPool();
    const uint32_t classes[] = {43, 2};
    ASSERT_EQ(ANIM_InitCachePools(classes, 1), 1);
    animw::Character ch = animtest::ExampleCharacter();
    // Has to be set before WriteSkin, which then writes the software-skinned form that the part
    // and vertex edits rely on.
    if (c.kind == kSoftSkin) ch.hardware = false;
    if (c.editCharacter) c.editCharacter(ch);
    animw::SkinFile skin;
    animw::AnimFile anim;
    std::string error;
    ASSERT_TRUE(animw::WriteSkin(ch, &skin, &error)) << error;
    // Both files are written for every row, since editBytes receives both layouts and a kBind row
    // loads both.
    ASSERT_TRUE(animw::WriteAnimSet(ch, &anim, &error)) << error;
    const bool isAnim = c.kind == kAnim || c.kind == kBind;
    Bytes file = isAnim ? anim.bytes : skin.bytes;
    if (c.editBytes) c.editBytes(file, skin, anim);

    ErrCapture reports;
    HeapAsset broken(file);
    if (c.kind == kBind) {
      // The skin here is the unedited one, so the mismatch comes from the animation set. It stays
      // in scope through the selection because the model's pointers lead into its block.
      HeapAsset gde(skin.bytes);
      GDE_SkinModel* model = nullptr;
      ASSERT_EQ(LOAD_CHARACTER_SkinGdeFile(gde.asset(), &model), 1);
      ANIM_AnimationSet* set = LOAD_CHARACTER_Anim(broken.asset());
      // The set is valid on its own: four channels, for example, are too many only once a skeleton
      // with three joints is known.
      ASSERT_NE(set, nullptr);
      alignas(16) ANIM_Track track = {};
      // Drops what loading the skin reported, such as missing textures, so that the final count
      // covers the selection alone.
      reports.clear();
      EXPECT_EQ(ANIM_SelectJointSet(set, -1, model->skeletons, &track), 0);
      // The track started zeroed, so null shows that the refused selection did not store the
      // skeletons.
      EXPECT_EQ(track.skeletons, nullptr);
    } else {
      // A null modelOut is enough because it is set only on success.
      int ok = isAnim ? LOAD_CHARACTER_Anim(broken.asset()) != nullptr
                      : LOAD_CHARACTER_SkinGdeFile(broken.asset(), nullptr);
      EXPECT_EQ(ok, 0);
      EXPECT_EQ(broken.asset()->convState, WAD_CONV_FAILED);
      // The edited copy is the reference, so a conversion that stopped halfway would show as a
      // difference.
      EXPECT_EQ(broken.data(), file);  // nothing converted
      // A refused file stays refused, without a second report.
      int again = isAnim ? LOAD_CHARACTER_Anim(broken.asset()) != nullptr
                         : LOAD_CHARACTER_SkinGdeFile(broken.asset(), nullptr);
      EXPECT_EQ(again, 0);
    }
    // Counts the reports of both load attempts together, and guards the Text(0) below.
    ASSERT_EQ(reports.size(), 1u);
    // A search for a part of the text, since many rows leave out the file name or the offsets,
    // which depend on the layout.
    EXPECT_NE(reports.Text(0).find(c.report), std::string::npos) << reports.Text(0);
  }
}

}  // namespace
