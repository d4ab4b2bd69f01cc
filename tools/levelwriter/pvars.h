// Layout of a pvars declaration text ("f32 speed; MobyLink target; u8 pad[ 3 ];"): the fields of a
// moby type's property block with their offsets, as the level data lays them out. Fields are
// placed in order, each at the next multiple of its alignment (4 for every 4-byte type and for
// the records made of them, 2 for 16-bit types, 1 for bytes); the block's size is rounded up to
// the largest alignment in it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {

enum class PvarsKind {
  Unsigned,  // u8, u16, u32
  Signed,    // s8, s16, s32
  Float,     // f32
  Toggle,    // a one-byte boolean
  Link,      // MobyLink, TriggerLink, CurveLink, TieLink, ShrubLink: an offset in the BOG file
  Pointer,   // any "T *": set at run time, 0 in the level data
  Vector,    // VEC2, VEC3, VEC4, MATRIX4: packed f32
  Record,    // Navigate, Launch, ANIM_Manipulator: written as raw bytes
};

struct PvarsField {
  std::string type;       // as written, without "const" and "*"
  std::string name;
  PvarsKind kind = PvarsKind::Unsigned;
  uint32_t elementSize = 0;  // bytes of one element
  uint32_t count = 1;        // array length (1 without brackets)
  bool array = false;
  uint32_t offset = 0;
  uint32_t floats = 0;       // Vector: f32 per element
  std::string linkTo;        // Link: "moby", "trigger", "curve", "tie" or "shrub"
  uint32_t Size() const { return elementSize * count; }
};

struct PvarsLayout {
  std::vector<PvarsField> fields;
  uint32_t size = 0;
  const PvarsField* Find(const std::string& name) const;
};

// False with a message for a text that is not a list of declarations of known types.
bool ParsePvars(const std::string& text, PvarsLayout* out, std::string* error);

// The signature the level data stores for a declaration text: the case-sensitive name signature
// (CRC-32 with '/' taken as '\').
uint32_t PvarsSignature(const std::string& text);

}  // namespace lvlw
