/*
 * Turns C-like field declarations into a layout of offsets and sizes, and hashes such text into a
 * signature. ParsePvars takes one declaration at a time up to its semicolon, splits it into
 * tokens, finds the type in a fixed table and places the field behind the previous one. The
 * signature needs no parse first.
 */
#include "tools/levelwriter/pvars.h"

#include <cctype>
#include <map>

#include "tools/wadtool/wadwriter.h"

namespace lvlw {

namespace {

struct TypeInfo {
  uint32_t size, align;
  PvarsKind kind;
  uint32_t floats;
  const char* linkTo;
};

// Built on the first call and shared afterwards. No entry aligns to more than 4, so a VEC4 that
// follows a single u8 starts at offset 4, not 16.
const std::map<std::string, TypeInfo>& Types() {
  static const std::map<std::string, TypeInfo> types = {
      {"u8", {1, 1, PvarsKind::Unsigned, 0, ""}},
      {"s8", {1, 1, PvarsKind::Signed, 0, ""}},
      {"Toggle", {1, 1, PvarsKind::Toggle, 0, ""}},
      {"u16", {2, 2, PvarsKind::Unsigned, 0, ""}},
      {"s16", {2, 2, PvarsKind::Signed, 0, ""}},
      {"u32", {4, 4, PvarsKind::Unsigned, 0, ""}},
      {"s32", {4, 4, PvarsKind::Signed, 0, ""}},
      {"f32", {4, 4, PvarsKind::Float, 0, ""}},
      {"MobyLink", {4, 4, PvarsKind::Link, 0, "moby"}},
      {"TriggerLink", {4, 4, PvarsKind::Link, 0, "trigger"}},
      {"CurveLink", {4, 4, PvarsKind::Link, 0, "curve"}},
      {"TieLink", {4, 4, PvarsKind::Link, 0, "tie"}},
      {"ShrubLink", {4, 4, PvarsKind::Link, 0, "shrub"}},
      {"VEC2", {8, 4, PvarsKind::Vector, 2, ""}},
      {"VEC3", {12, 4, PvarsKind::Vector, 3, ""}},
      {"VEC4", {16, 4, PvarsKind::Vector, 4, ""}},
      {"MATRIX4", {64, 4, PvarsKind::Vector, 16, ""}},
      {"Navigate", {44, 4, PvarsKind::Record, 0, ""}},
      {"Launch", {28, 4, PvarsKind::Record, 0, ""}},
      {"ANIM_Manipulator", {68, 4, PvarsKind::Record, 0, ""}},
  };
  return types;
}

bool Identifier(const std::string& s) {
  // The cast matters: the character functions are undefined for most negative values, which a
  // plain char can hold.
  if (s.empty() || std::isdigit(uint8_t(s[0]))) return false;
  for (char c : s) {
    if (!std::isalnum(uint8_t(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

// The result points into fields, so it may dangle once another field is added; an unknown name
// gives null.
const PvarsField* PvarsLayout::Find(const std::string& name) const {
  for (const PvarsField& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

bool ParsePvars(const std::string& text, PvarsLayout* out, std::string* error) {
  *out = PvarsLayout();
  uint32_t at = 0, align = 1;
  size_t pos = 0;
  while (true) {
    size_t semi = text.find(';', pos);
    std::string decl = text.substr(pos, semi == std::string::npos ? std::string::npos : semi - pos);
    // Tokens: words, '*', '[', ']' and numbers.
    std::vector<std::string> tok;
    for (size_t i = 0; i < decl.size();) {
      char c = decl[i];
      if (std::isspace(uint8_t(c))) {
        i++;
      } else if (c == '*' || c == '[' || c == ']') {
        tok.emplace_back(1, c);
        i++;
      } else if (std::isalnum(uint8_t(c)) || c == '_') {
        size_t j = i;
        while (j < decl.size() && (std::isalnum(uint8_t(decl[j])) || decl[j] == '_')) j++;
        tok.push_back(decl.substr(i, j - i));
        i = j;
      } else {
        *error = "unexpected character '" + std::string(1, c) + "' in \"" + decl + "\"";
        return false;
      }
    }
    // Only whitespace may follow the last semicolon, so empty text succeeds with no fields and
    // size 0.
    if (semi == std::string::npos) {
      if (!tok.empty()) {
        *error = "the declaration \"" + decl + "\" has no ';'";
        return false;
      }
      break;
    }
    pos = semi + 1;
    size_t k = 0;
    if (k < tok.size() && tok[k] == "const") k++;
    if (k + 2 > tok.size()) {
      *error = "\"" + decl + "\" is not a declaration";
      return false;
    }
    PvarsField f;
    f.type = tok[k++];
    bool pointer = k < tok.size() && tok[k] == "*";
    if (pointer) k++;
    if (k >= tok.size() || !Identifier(tok[k])) {
      *error = "\"" + decl + "\" has no field name";
      return false;
    }
    f.name = tok[k++];
    if (k < tok.size()) {
      // The length must be the last three tokens, which refuses f32 m[2][2]; testing the token
      // count early also keeps the reads of the next two tokens in range.
      if (tok[k] != "[" || k + 3 != tok.size() || tok[k + 2] != "]" || !std::isdigit(uint8_t(tok[k + 1][0]))) {
        *error = "\"" + decl + "\" has a malformed array length";
        return false;
      }
      f.count = uint32_t(std::stoul(tok[k + 1]));
      f.array = true;
      if (f.count == 0) {
        *error = "\"" + decl + "\" is an array of no elements";
        return false;
      }
    }
    uint32_t fieldAlign;
    // A pointer's target type is not looked up, so it may be a name the table lacks; each element
    // takes 4 bytes either way.
    if (pointer) {
      f.kind = PvarsKind::Pointer;
      f.elementSize = 4;
      fieldAlign = 4;
    } else {
      auto it = Types().find(f.type);
      if (it == Types().end()) {
        *error = "unknown type \"" + f.type + "\" in \"" + decl + "\"";
        return false;
      }
      f.kind = it->second.kind;
      f.elementSize = it->second.size;
      f.floats = it->second.floats;
      f.linkTo = it->second.linkTo;
      fieldAlign = it->second.align;
    }
    if (out->Find(f.name)) {
      *error = "the field \"" + f.name + "\" is declared twice";
      return false;
    }
    // Rounds up to the field's alignment. Fields of 1, 4 and 2 bytes, aligned to their own sizes,
    // land at 0, 4 and 8 and end at 10, which the rounding after the loop pads to 12.
    at = (at + fieldAlign - 1) / fieldAlign * fieldAlign;
    f.offset = at;
    at += f.Size();
    if (fieldAlign > align) align = fieldAlign;
    out->fields.push_back(f);
  }
  out->size = (at + align - 1) / align * align;
  return true;
}

// Hashes the raw text, so a change of spacing alone changes the hashed bytes even when the parsed
// layout stays the same.
uint32_t PvarsSignature(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return wadw::Crc32(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

}  // namespace lvlw
