/*
 * Prepares skinned models and animation sets for use in place. A file is first checked as a whole
 * through FileCheck, and only then are its file offsets turned into pointers; a file that fails is
 * left unchanged. The model path goes on to choose where the vertices are drawn from and to fill
 * the texture slots. For archive assets, the conversion state prevents a second conversion or a
 * second check of a failed file, and the run word limits the model's set-up to once a run.
 */
#include "SHARED/WAD/loadCharacter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ENGINE/anim_channels.h"
#include "ENGINE/texture.h"
#include "ENGINE/skinned_draw.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"

namespace {

constexpr const char* kSrc = "SHARED/WAD/loadCharacter";
// Run word bit of a skinned mesh asset: its vertices and textures are set up in this run.
constexpr uint32_t kRunSkinReady = 0x1;
// Top bit of an event's mark; LOAD_CHARACTER_Anim clears it when an already converted set is asked
// for again.
constexpr uint32_t kEventMark = 0x80000000u;

constexpr uint32_t kSkeletonBytes = sizeof(ANIM_Skeleton);

// Copies the bytes instead of casting the pointer, so it works at any alignment.
inline uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Checks of one file against its size; the first failure is reported with the file's name.
class FileCheck {
 public:
  // Keeps the pointers it is given and copies nothing, so the data and both texts must outlive the
  // check.
  FileCheck(const uint8_t* data, uint32_t size, const char* name, const char* kind)
      : data_(data), size_(size), name_(name), kind_(kind) {}

  // Records of bytes each at offset lie inside the file and start on an alignment boundary.
  bool Inside(uint32_t offset, uint64_t bytes, uint32_t alignment, const char* what) {
    // The sum is formed in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32
    // bits and pass. An empty record may lie exactly at the end of the file.
    if (uint64_t(offset) + bytes > size_ || offset % alignment != 0) {
      return Fail("%s at offset 0x%X (%llu bytes) lies outside its %u bytes", what, offset,
                  static_cast<unsigned long long>(bytes), size_);
    }
    return true;
  }

  // The result is false in every case, so a check can report and give up in one return statement.
  // The reason is cut to 255 characters.
  bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char why[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    ERR_SetContext(ERR_WARNING, "ConvertMeshOffsets", kSrc, __LINE__, "");
    ERR_Report("%s file \"%s\" is damaged: %s.", kind_, name_, why);
    return false;
  }

  // A record or table of the file (already checked to lie inside it). The conversion writes
  // pointers into some records and the loader or the game writes into others (`written`); such a
  // record may share no byte with any other: a word converted twice, or a count or index checked
  // here that then becomes half a pointer, would send the loader or the game outside the file.
  // Tables that are only read may overlap each other (the skeletons of the LODs share their
  // joints), since what was checked in them stays as it is.
  void Region(uint32_t offset, uint64_t bytes, const char* what, bool written) {
    // Empty tables are left out, since they hold no byte that another record could share.
    if (bytes) regions_.push_back({offset, uint64_t(offset) + bytes, what, written});
  }
  // Has to run after the last Region call, because it judges only the records noted so far.
  bool Disjoint() {
    std::vector<Span> r = regions_;
    // Insertion sort: a file has some tens of records, and the order of equal starts is kept.
    for (size_t i = 1; i < r.size(); i++) {
      for (size_t j = i; j > 0 && r[j].begin < r[j - 1].begin; j--) std::swap(r[j], r[j - 1]);
    }
    for (size_t i = 0; i < r.size(); i++) {
      // The starts are sorted, so the inner loop can stop at the first record that begins at or
      // after this one's end. With a written record at 0 to 64, one that starts at 48 is refused
      // and one that starts at 64 is not.
      for (size_t j = i + 1; j < r.size() && r[j].begin < r[i].end; j++) {
        if (r[i].written || r[j].written) {
          return Fail("%s at offset 0x%X overlaps %s at offset 0x%X", r[j].what, r[j].begin, r[i].what, r[i].begin);
        }
      }
    }
    return true;
  }

  // Checks nothing itself: the range must have passed Inside, or lie in a header whose size was
  // tested.
  const uint8_t* At(uint32_t offset) const { return data_ + offset; }
  uint32_t WordAt(uint32_t offset) const { return Word(data_ + offset); }

 private:
  const uint8_t* data_;
  uint32_t size_;
  const char* name_;
  const char* kind_;
  // The end is exclusive and 64 bits wide, so offset plus length cannot wrap.
  struct Span {
    uint32_t begin;
    uint64_t end;
    const char* what;
    bool written;
  };
  std::vector<Span> regions_;
};

void ReportSimple(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text is formatted here and handed on through "%s", so a percent sign in a file name is not
// taken as a format again.
void ReportSimple(const char* function, const char* format, ...) {
  char text[ERR_MAX_TEXT + 1];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ERR_SetContext(ERR_WARNING, function, kSrc, __LINE__, "");
  ERR_Report("%s", text);
}

// For LOD 0 the caller passes 0 as lod0Joints, which is not looked at; for the other LODs it is
// the upper limit of the joint count. Once this returns true, JointsOfLod may read this skeleton's
// count.
bool CheckSkeleton(FileCheck& f, int lod, uint32_t off, uint32_t lod0Joints) {
  if (!f.Inside(off, kSkeletonBytes, 4, "a skeleton")) return false;
  const uint8_t* s = f.At(off);
  // The pointer fields still hold file offsets here, one 32-bit word each.
  uint32_t count = Word(s + 4), joints = Word(s + 8), bind = Word(s + 12), bones = Word(s + 16), map = Word(s + 20);
  if (count > ANIM_MAX_JOINTS) return f.Fail("the LOD-%d skeleton has %u joints, more than %d", lod, count, ANIM_MAX_JOINTS);
  if (lod > 0 && count > lod0Joints) {
    return f.Fail("the LOD-%d skeleton has %u joints, more than the %u of LOD 0", lod, count, lod0Joints);
  }
  if (!f.Inside(joints, uint64_t(count) * sizeof(ANIM_Joint), 4, "a joint array") ||
      !f.Inside(bind, uint64_t(count) * sizeof(ANIM_JointTransform), 16, "a bind pose")) {
    return false;
  }
  // Marked as written because ConvertMeshOffsets replaces its offsets with pointers; the joint
  // array and bind pose are only read.
  f.Region(off, kSkeletonBytes, "a skeleton", true);
  f.Region(joints, uint64_t(count) * sizeof(ANIM_Joint), "a joint array", false);
  f.Region(bind, uint64_t(count) * sizeof(ANIM_JointTransform), "a bind pose", false);
  for (uint32_t j = 0; j < count; j++) {
    uint8_t parent = f.At(joints + j * sizeof(ANIM_Joint))[offsetof(ANIM_Joint, parent)];
    // Parents must come first, so that one pass in index order finds each parent already handled:
    // joint 3 may name 0, 1 or 2, and joint 0 can only be a root.
    if (parent != ANIM_ROOT_PARENT && parent >= j) {
      return f.Fail("joint %u of the LOD-%d skeleton has parent %u, which does not come before it", j, lod, parent);
    }
  }
  if (bones) {
    if (!f.Inside(bones, count, 1, "a bone list")) return false;
    f.Region(bones, count, "a bone list", false);
    for (uint32_t j = 0; j < count; j++) {
      // The limit is the size of a full pose, not this skeleton's count, so a reduced skeleton may
      // name joints beyond its own number.
      if (f.At(bones)[j] >= ANIM_MAX_JOINTS) {
        return f.Fail("bone list entry %u of the LOD-%d skeleton names joint %u, past the %d a pose holds", j, lod,
                      f.At(bones)[j], ANIM_MAX_JOINTS);
      }
    }
  }
  if (map) {
    if (!f.Inside(map, count, 1, "a joint map")) return false;
    f.Region(map, count, "a joint map", false);
    for (uint32_t j = 0; j < count; j++) {
      // Unlike the bone list, the map must stay within this skeleton's own joints.
      if (f.At(map)[j] >= count) {
        return f.Fail("joint map entry %u of the LOD-%d skeleton names joint %u of %u", j, lod, f.At(map)[j], count);
      }
    }
  }
  return true;
}

// Joint count of the skeleton serving a LOD (its own, else LOD 0's).
uint32_t JointsOfLod(FileCheck& f, int lod) {
  // The skeleton offsets start at byte 32 of the file header, so LOD 1 is at 36. CheckSkinFile
  // runs the skeleton checks first; without them the count could be read from outside the file.
  uint32_t off = f.WordAt(32 + 4 * lod);
  if (!off) off = f.WordAt(32);
  return f.WordAt(off + 4);
}

// Walks the list word by word until its end marker. The high byte of a word is the command and the
// low 24 bits are its argument, from which joints, materials and vertex ranges are checked.
bool CheckCommandList(FileCheck& f, int lod, uint32_t off, uint32_t materials, uint32_t vertexBytes, uint32_t size) {
  if (!f.Inside(off, 4, 4, "a command list")) return false;
  const uint32_t joints = JointsOfLod(f, lod);
  // What each draw reads: its vertices from the last vertex marker on (the block's start before
  // the first; a draw moves past the vertices it took), in the last vertex type, never indices
  // (the list names no index address).
  uint32_t vertexType = 0;
  uint64_t vertexAt = 0;
  bool haveType = false;
  for (uint32_t at = off;; at += 4) {
    // Tested before each word is read, because the list's length is not stored and only the end
    // marker stops the walk.
    if (at + 4 > size) return f.Fail("the command list of LOD %d has no end marker", lod);
    uint32_t w = f.WordAt(at);
    switch (w >> 24) {
      case SKIN_CMD_VTYPE:
        vertexType = w & 0xFFFFFF;
        haveType = true;
        if ((vertexType >> ge::VT_INDEX_SHIFT) & 3) {
          return f.Fail("the command list of LOD %d draws through indices (vertex type 0x%06X)", lod, vertexType);
        }
        break;
      case SKIN_CMD_PRIM: {
        const uint32_t count = w & 0xFFFF;
        if (!haveType) return f.Fail("the command list of LOD %d draws before it names its vertex type", lod);
        // With 12-byte vertices and a marker at 0x40, a draw of 10 vertices ends at 64 + 120 =
        // 184. The block must have at least 184 bytes, and the next draw without a marker starts
        // there.
        const uint64_t end = vertexAt + uint64_t(count) * ge::VertexBytes(vertexType);
        if (end > vertexBytes) {
          return f.Fail("the command list of LOD %d draws %u vertices at offset 0x%llX, past its %u-byte vertex block",
                        lod, count, static_cast<unsigned long long>(vertexAt), vertexBytes);
        }
        vertexAt = end;
        break;
      }
      case 0xFA:
      case 0xFB:
        // The joint number is in the low 16 bits and must exist in the skeleton that serves this
        // LOD, which may be that of LOD 0.
        if ((w & 0xFFFF) >= joints) {
          return f.Fail("the command list of LOD %d names joint %u of %u", lod, w & 0xFFFF, joints);
        }
        break;
      case 0xFC:
        if ((w & 0xF) >= materials) {
          return f.Fail("the command list of LOD %d names material %u of %u", lod, w & 0xF, materials);
        }
        break;
      case 0xFD:
        // The offset counts from the start of the vertex block, not of the file, and may not point
        // just past the end.
        if ((w & 0xFFFFFF) >= vertexBytes) {
          return f.Fail("the command list of LOD %d names vertex offset 0x%X of a %u-byte block", lod, w & 0xFFFFFF,
                        vertexBytes);
        }
        vertexAt = w & 0xFFFFFF;
        break;
      case 0xFE:
        // The length is known only now; adding 4 takes in the end marker's own word.
        f.Region(off, at + 4 - off, "a command list", false);
        return true;
      default:
        break;
    }
  }
}

// Checks the part table of a GDE_MESH_SW_SKIN file, which is used in place of command lists. Each
// part must keep to its materials and the vertex block, and its vertices to the joints of the
// part's LOD.
bool CheckParts(FileCheck& f, uint32_t partsOff, uint32_t partCount, uint32_t materials, uint32_t vertexOff,
                uint32_t vertexBytes) {
  if (!f.Inside(partsOff, uint64_t(partCount) * sizeof(GDE_SkinPart), 4, "a part table")) return false;
  f.Region(partsOff, uint64_t(partCount) * sizeof(GDE_SkinPart), "the part table", false);
  for (uint32_t i = 0; i < partCount; i++) {
    GDE_SkinPart p;
    std::memcpy(&p, f.At(partsOff + i * sizeof p), sizeof p);
    if (p.material >= materials) return f.Fail("part %u names material %u of %u", i, p.material, materials);
    // firstVertex is a byte offset into the vertex block, while vertexCount counts records. The
    // products are 64 bits wide, so a huge count cannot wrap into range.
    if (uint64_t(p.firstVertex) + uint64_t(p.vertexCount) * sizeof(GDE_SkinVertex) > vertexBytes ||
        p.firstVertex % 4 != 0) {
      return f.Fail("the %u vertices of part %u lie outside the %u-byte vertex block", p.vertexCount, i, vertexBytes);
    }
    // Such a LOD number also has no skeleton word, so JointsOfLod must not be asked about it.
    if (p.lod >= ANIM_LOD_COUNT) continue;  // never drawn
    const uint32_t joints = JointsOfLod(f, p.lod);
    for (uint32_t v = 0; v < p.vertexCount; v++) {
      // The first byte of a vertex record is its joint number.
      uint8_t joint = *f.At(vertexOff + p.firstVertex + v * sizeof(GDE_SkinVertex));
      if (joint >= joints) return f.Fail("vertex %u of part %u names joint %u of %u", v, i, joint, joints);
    }
  }
  return true;
}

// Every check of a skinned file, before anything is converted.
bool CheckSkinFile(const uint8_t* gde, uint32_t size, const char* name) {
  FileCheck f(gde, size, name, "GDE");
  // Comes before the header words are read, since they are fetched without a test of their own.
  if (size < sizeof(GDE_SkinModel)) return f.Fail("%u bytes are too few for its header", size);
  // Offsets are tested for alignment relative to the file, so a bind pose at a multiple of 16 is
  // aligned in memory only if the file's start is too.
  if (reinterpret_cast<uintptr_t>(gde) % 16 != 0) return f.Fail("it does not start on a 16-byte boundary");
  const uint32_t version = f.WordAt(0);
  if (version != GDE_VERSION) {
    ReportSimple("ConvertMeshOffsets", "GDE mesh version incorrect: \"%s\" is version 0x%08X instead of 0x%08X.", name,
                 version, uint32_t(GDE_VERSION));
    return false;
  }
  const uint32_t type = f.WordAt(4), materials = f.WordAt(8), materialsOff = f.WordAt(12);
  const uint32_t textures = f.WordAt(16), texturesOff = f.WordAt(20), meshOff = f.WordAt(28);
  if (!meshOff || !materialsOff || !texturesOff) {
    ReportSimple("ConvertMeshOffsets", "Bad header on gdeFile \"%s\".", name);
    return false;
  }
  if (!f.Inside(meshOff, sizeof(GDE_SkinMesh), 4, "the mesh header")) return false;
  // Both headers count as written because the conversion puts pointers into them; a table that
  // overlapped one would change after its check.
  f.Region(0, sizeof(GDE_SkinModel), "the file header", true);
  f.Region(meshOff, sizeof(GDE_SkinMesh), "the mesh header", true);
  const uint32_t meshVersion = f.WordAt(meshOff);
  if (type == GDE_MESH_SKIN) {
    if (meshVersion != GDE_SKIN_MESH_VERSION) {
      ReportSimple("ConvertMeshOffsets", "Skin mesh version incorrect: \"%s\" is version %d instead of %d.", name,
                   int32_t(meshVersion), int32_t(GDE_SKIN_MESH_VERSION));
      return false;
    }
  } else if (type == GDE_MESH_SW_SKIN) {
    if (meshVersion != GDE_SW_SKIN_MESH_VERSION) {
      ReportSimple("ConvertMeshOffsets", "SWSkin mesh version incorrect: \"%s\" is version %d instead of %d.", name,
                   int32_t(meshVersion), int32_t(GDE_SW_SKIN_MESH_VERSION));
      return false;
    }
  } else {
    ReportSimple("ConvertMeshOffsets", "Unsupported mesh type 0x%08X for GDE file \"%s\".", type, name);
    return false;
  }
  if (!f.Inside(materialsOff, uint64_t(materials) * sizeof(GDE_Material), 4, "the material table") ||
      !f.Inside(texturesOff, uint64_t(textures) * sizeof(GDE_TextureEntry), 4, "the texture table")) {
    return false;
  }
  // RegisterTextures writes slots into the materials, so they may share no bytes. The texture
  // entries are only read.
  f.Region(materialsOff, uint64_t(materials) * sizeof(GDE_Material), "the material table", true);
  f.Region(texturesOff, uint64_t(textures) * sizeof(GDE_TextureEntry), "the texture table", false);
  for (uint32_t m = 0; m < materials; m++) {
    GDE_Material mat;
    std::memcpy(&mat, f.At(materialsOff + m * sizeof mat), sizeof mat);
    // The counts are tested before the loops that use them, which keeps the loops inside the fixed
    // arrays of the record.
    if (mat.layerCount > GDE_MAX_LAYERS) return f.Fail("material %u has %u layers", m, mat.layerCount);
    for (uint32_t l = 0; l < mat.layerCount; l++) {
      const GDE_MaterialLayer& layer = mat.layers[l];
      if (layer.textureCount > GDE_MAX_LAYER_TEXTURES) {
        return f.Fail("layer %u of material %u has %u textures", l, m, layer.textureCount);
      }
      for (uint32_t t = 0; t < layer.textureCount; t++) {
        if (layer.textureIndex[t] >= textures) {
          return f.Fail("layer %u of material %u names texture %u of %u", l, m, layer.textureIndex[t], textures);
        }
      }
    }
  }
  uint32_t lod0Joints = 0;
  for (int lod = 0; lod < ANIM_LOD_COUNT; lod++) {
    uint32_t off = f.WordAt(32 + 4 * lod);
    // LOD 0 stands in for each LOD without a skeleton of its own, so it cannot be missing itself.
    if (lod == 0 && !off) return f.Fail("it has no LOD-0 skeleton");
    if (off && !CheckSkeleton(f, lod, off, lod0Joints)) return false;
    // Kept as the upper limit for the skeletons of the following LODs.
    if (lod == 0) lod0Joints = f.WordAt(off + 4);
  }
  const uint8_t* mesh = f.At(meshOff);
  const uint32_t vertexBytes = Word(mesh + 52), vertexOff = Word(mesh + 56), partsOff = Word(mesh + 20);
  if (!f.Inside(vertexOff, vertexBytes, 4, "the vertex block")) return false;
  f.Region(vertexOff, vertexBytes, "the vertex block", false);
  if (type == GDE_MESH_SKIN) {
    // This mesh type draws from command lists, but ConvertMeshOffsets converts the part pointer
    // for both types, so the offset must still lie within the file.
    if (!f.Inside(partsOff, 0, 1, "the part table")) return false;
    for (int lod = 0; lod < ANIM_LOD_COUNT; lod++) {
      uint32_t off = Word(mesh + 24 + 4 * lod);
      if (off && !CheckCommandList(f, lod, off, materials, vertexBytes, size)) return false;
    }
  } else if (!CheckParts(f, partsOff, Word(mesh + 4), materials, vertexOff, vertexBytes)) {
    return false;
  }
  // Left to the end because it needs the regions noted by all the checks before it.
  return f.Disjoint();
}

// Replaces a file offset stored in a pointer field by the address it stands for. It may run only
// once on a field, since a second run would add the base again.
template <typename T>
inline void Convert(T*& field, uint8_t* base) {
  field = reinterpret_cast<T*>(base + reinterpret_cast<uintptr_t>(field));
}

// For optional tables: an offset of 0 means absent and must stay null, whereas Convert would make
// it point at the file header.
template <typename T>
inline void ConvertIfSet(T*& field, uint8_t* base) {
  if (field) Convert(field, base);
}

// Starts with the vertices in main memory and changes to the VRAM copy only if one was made, so
// drawVertices is set even when VRAM_CopyData gives null. Meshes of the other type keep main
// memory in any case.
void SetVertexAddress(GDE_SkinModel* model, bool copyToVram) {
  GDE_SkinMesh* mesh = model->mesh;
  mesh->drawVertices = mesh->vertices;
  if (copyToVram && model->meshType == GDE_MESH_SKIN) {
    if (void* vram = VRAM_CopyData(mesh->vertices, mesh->vertexBytes)) mesh->drawVertices = static_cast<uint8_t*>(vram);
  }
}

// A texture that is not found is reported and null is passed on, so the layer still gets the slot
// that TEX_RegisterAsset answers.
int32_t FindAndRegisterTexture(Signature signature) {
  WadAsset* texture = LOADER_FindAsset(signature, WAD_TYPE_TEXTURES);
  if (!texture) {
    ReportSimple("LOAD_CHARACTER_SkinGdeFile", "Unable to load texture file with Signature = %u.", signature);
  }
  return TEX_RegisterAsset(texture);
}

// For every texture of every layer: slot = register(signature).
template <typename Register>
void RegisterTextures(GDE_SkinModel* model, Register reg) {
  for (uint32_t m = 0; m < model->materialCount; m++) {
    GDE_Material& mat = model->materials[m];
    mat.word24 = 0;
    for (uint32_t l = 0; l < mat.layerCount; l++) {
      GDE_MaterialLayer& layer = mat.layers[l];
      for (uint32_t t = 0; t < layer.textureCount; t++) {
        // The registration runs for each use, so a texture named by two layers is registered
        // twice. The slot is stored in 16 bits.
        layer.textureSlot[t] = uint16_t(reg(model->textures[layer.textureIndex[t]].signature));
      }
    }
  }
}

// Reads the header words without testing the size, so the caller must already have refused files
// shorter than ANIM_AnimationSet.
bool CheckAnimFile(const uint8_t* data, uint32_t size, const char* name) {
  FileCheck f(data, size, name, "Anim");
  if (reinterpret_cast<uintptr_t>(data) % 4 != 0) return f.Fail("it does not start on a 4-byte boundary");
  const uint32_t animsOff = f.WordAt(0);
  const uint32_t count = data[8];
  if (!f.Inside(animsOff, uint64_t(count) * sizeof(ANIM_Animation), 4, "the animation records")) return false;
  f.Region(0, sizeof(ANIM_AnimationSet), "the file header", true);
  f.Region(animsOff, uint64_t(count) * sizeof(ANIM_Animation), "the animation records", true);
  for (uint32_t i = 0; i < count; i++) {
    ANIM_Animation a;
    std::memcpy(&a, f.At(animsOff + i * sizeof a), sizeof a);
    uint32_t eventsOff = uint32_t(reinterpret_cast<uintptr_t>(a.events));
    if (eventsOff && !f.Inside(eventsOff, uint64_t(a.eventCount) * sizeof(ANIM_Event), 4, "an event list")) return false;
    // Marked as written because the events' marks are changed when the set is asked for again.
    if (eventsOff) f.Region(eventsOff, uint64_t(a.eventCount) * sizeof(ANIM_Event), "an event list", true);
    for (int lod = 0; lod < ANIM_LOD_COUNT; lod++) {
      uint32_t chOff = uint32_t(reinterpret_cast<uintptr_t>(a.channels[lod]));
      // A LOD without channels has offset 0; the conversion passes over it in the same way.
      if (!chOff) continue;
      const uint32_t n = a.channelCount[lod];
      if (n > ANIM_MAX_JOINTS) return f.Fail("animation %u has %u channels at LOD %d", i, n, lod);
      if (!f.Inside(chOff, uint64_t(n) * sizeof(ANIM_Channel), 4, "a channel list")) return false;
      f.Region(chOff, uint64_t(n) * sizeof(ANIM_Channel), "a channel list", true);
      for (uint32_t k = 0; k < n; k++) {
        ANIM_Channel ch;
        std::memcpy(&ch, f.At(chOff + k * sizeof ch), sizeof ch);
        // A channel must have at least one key, so whoever reads it can rely on a first one.
        if (ch.keyCount == 0) return f.Fail("channel %u of animation %u at LOD %d has no keys", k, i, lod);
        if (ch.joint >= ANIM_MAX_JOINTS) return f.Fail("channel %u of animation %u names joint %u", k, i, ch.joint);
        uint32_t keysOff = uint32_t(reinterpret_cast<uintptr_t>(ch.keys));
        // The key size depends on the channel's components, and the keys may start at any byte.
        if (!f.Inside(keysOff, uint64_t(ch.keyCount) * ANIM_KeyStride(ch.components), 1, "a key list")) return false;
      }
    }
  }
  // Key lists hold only key values, read as they stand: they are left out.
  return f.Disjoint();
}

}  // namespace

// Returns 0 with the file untouched if a check fails, and 1 after converting it. It must not be
// called again on a converted file, whose offsets are pointers by then.
int32_t ConvertMeshOffsets(uint8_t* gde, uint32_t size, const char* name) {
  if (!gde || !CheckSkinFile(gde, size, name)) return 0;
  auto* model = reinterpret_cast<GDE_SkinModel*>(gde);
  // The mesh pointer comes first because the next steps reach their fields through it; the same
  // holds for each skeleton and its tables below.
  Convert(model->mesh, gde);
  GDE_SkinMesh* mesh = model->mesh;
  Convert(mesh->vertices, gde);
  Convert(mesh->parts, gde);
  for (uint32_t*& list : mesh->commandLists) ConvertIfSet(list, gde);
  for (ANIM_Skeleton*& s : model->skeletons) {
    if (!s) continue;
    Convert(s, gde);
    Convert(s->joints, gde);
    Convert(s->bindPose, gde);
    ConvertIfSet(s->boneList, gde);
    ConvertIfSet(s->jointMap, gde);
  }
  Convert(model->materials, gde);
  Convert(model->textures, gde);
  return 1;
}

// Gives 0 for a null asset or a damaged file, and leaves modelOut alone then. The first call
// converts the data in place; later calls go straight to the set-up test.
int32_t LOAD_CHARACTER_SkinGdeFile(WadAsset* asset, GDE_SkinModel** modelOut) {
  if (!asset) return 0;
  uint8_t* data = WAD_AssetData(asset);
  if (asset->convState == WAD_CONV_FAILED) return 0;
  if (asset->convState != WAD_CONV_DONE) {
    if (!ConvertMeshOffsets(data, asset->dataSize, asset->name)) {
      // Remembered in the asset, so later calls return 0 without checking or reporting the file
      // again.
      asset->convState = WAD_CONV_FAILED;
      return 0;
    }
    asset->convState = WAD_CONV_DONE;
    asset->convResult = data;
  }
  auto* model = reinterpret_cast<GDE_SkinModel*>(data);
  // Forms and moby types sharing the mesh get it as it is: VRAM and textures are set up once a run.
  if (!(asset->runWord & kRunSkinReady)) {
    SetVertexAddress(model, true);
    MEM_AddCategoryBytes(LOAD_CHARACTER_SKIN_CATEGORY, asset->dataSize);
    RegisterTextures(model, FindAndRegisterTexture);
    asset->runWord |= kRunSkinReady;
  }
  if (modelOut) *modelOut = model;
  return 1;
}

// For a file in the caller's own buffer, with textures taken from a list. There is no asset to
// remember the state, so convert must be true only for data that is not yet converted, and each
// call sets up vertices and textures again.
int32_t LOAD_CHARACTER_SkinGdeFile(const char* name, uint8_t* gde, uint32_t size, uint32_t listCount,
                                   const LOAD_CHARACTER_Texture* list, bool convert, int32_t textureOption,
                                   bool vram) {
  if (!gde) return 0;
  if (convert && !ConvertMeshOffsets(gde, size, name)) return 0;
  auto* model = reinterpret_cast<GDE_SkinModel*>(gde);
  SetVertexAddress(model, vram);
  RegisterTextures(model, [&](Signature signature) -> int32_t {
    for (uint32_t i = 0; i < listCount; i++) {
      // The first entry with the signature decides. One without data sends the search to the
      // archive, and a signature missing from the list registers a null asset without a report.
      if (list[i].signature != signature) continue;
      if (!list[i].data) return FindAndRegisterTexture(signature);
      bool copied = false;
      return TEX_Register(list[i].data, list[i].size, vram, &copied, true, false, textureOption != 0);
    }
    return TEX_RegisterAsset(nullptr);
  });
  return 1;
}

ANIM_AnimationSet* LOAD_CHARACTER_Anim(WadAsset* asset) {
  if (!asset) return nullptr;
  uint8_t* data = WAD_AssetData(asset);
  // convResult is set only after a complete conversion, so the pointers can be followed here.
  // Nothing is converted again; only the marks left on the events are cleared.
  if (asset->convResult) {
    auto* set = static_cast<ANIM_AnimationSet*>(asset->convResult);
    for (uint32_t i = 0; i < set->count; i++) {
      ANIM_Animation& a = set->animations[i];
      if (!a.events) continue;
      for (uint32_t e = 0; e < a.eventCount; e++) a.events[e].mark &= ~kEventMark;
    }
    return set;
  }
  if (asset->convState == WAD_CONV_FAILED) return nullptr;
  // Reached once per asset, since success sets convResult and failure sets convState. The bytes of
  // a file that fails below are counted too.
  MEM_AddCategoryBytes(LOAD_CHARACTER_ANIM_CATEGORY, asset->dataSize);
  // Must come before the version is read and before CheckAnimFile, which both rely on a full
  // header.
  if (asset->dataSize < sizeof(ANIM_AnimationSet)) {
    ReportSimple("LOAD_CHARACTER_Anim", "Anim file \"%s\" is damaged: %u bytes are too few for its header.",
                 asset->name, asset->dataSize);
    asset->convState = WAD_CONV_FAILED;
    return nullptr;
  }
  float version;
  std::memcpy(&version, data + 4, 4);
  if (version != ANIM_FILE_VERSION) {
    ReportSimple("LOAD_CHARACTER_Anim", "Game expects anim file version %.3f, but anim file \"%s\" is actually version %.3f.",
                 double(ANIM_FILE_VERSION), asset->name, double(version));
    asset->convState = WAD_CONV_FAILED;
    return nullptr;
  }
  if (!CheckAnimFile(data, asset->dataSize, asset->name)) {
    asset->convState = WAD_CONV_FAILED;
    return nullptr;
  }
  auto* set = reinterpret_cast<ANIM_AnimationSet*>(data);
  // Works from the outside in: the records must have an address before their channel lists can be
  // reached, and a channel list before its keys.
  Convert(set->animations, data);
  for (uint32_t i = 0; i < set->count; i++) {
    ANIM_Animation& a = set->animations[i];
    for (int lod = 0; lod < ANIM_LOD_COUNT; lod++) {
      if (!a.channels[lod]) continue;
      Convert(a.channels[lod], data);
      for (uint32_t k = 0; k < a.channelCount[lod]; k++) Convert(a.channels[lod][k].keys, data);
    }
    ConvertIfSet(a.events, data);
  }
  asset->convResult = set;
  asset->convState = WAD_CONV_DONE;
  return set;
}
