/*
 * Turns a line-based text description of a character into two binary images, one for the skin and
 * one for the animation set. ParseCharacter splits the text into words and hands each line to
 * Parser, whose current LOD, part, material, strip, animation and channel decide where later lines
 * land, so statement order matters. WriteSkin and WriteAnimSet each read the finished Character
 * and build their image in a Bytes buffer, reserving blocks and storing links between them as byte
 * offsets from the start. They also hand those offsets back beside the bytes. Either writer can
 * run without the other, and the bytes are moved out only on success.
 */
#include "tools/animwriter/animwriter.h"

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/wadtool/wadwriter.h"

namespace animw {

namespace {

// ---- description ----

struct Parser {
  // The character being filled; the pointers below point into its vectors and are taken again
  // after each push_back there, since growth can move the elements.
  Character* c;
  std::string* error;
  // Counted by ParseCharacter, blank and comment lines included, so that messages match the text's
  // own line numbers.
  int line = 0;
  int lod = 0;          // LOD of the strips and channels that follow
  Animation* anim = nullptr;
  Channel* channel = nullptr;
  Strip* strip = nullptr;
  // Both stay in force until changed: a "material M" given on a strip or box also applies to the
  // later ones that name none.
  int part = 0, material = 0;

  // Returns false so that a caller can report and give up in one statement, "return Fail(...)".
  bool Fail(const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return false;
  }

  // Names win over numbers, and the first of two equal names wins. Only a word that matches no
  // joint name is read as a decimal index, so with a joint named "2" the word 2 means that joint
  // and not index 2. Anything else gives -1. A number is not compared with the joint count here;
  // WriteSkin refuses a strip whose joint lies outside it.
  int JointIndex(const std::string& name) const {
    for (size_t i = 0; i < c->joints.size(); i++) {
      if (c->joints[i].name == name) return int(i);
    }
    char* end = nullptr;
    long v = std::strtol(name.c_str(), &end, 10);
    return (end && *end == 0 && !name.empty()) ? int(v) : -1;
  }

  // Reads n floats starting at w[i]; advances i.
  bool Floats(const std::vector<std::string>& w, size_t& i, float* out, int n) {
    for (int k = 0; k < n; k++, i++) {
      // i has moved k words past the first number, so i - k - 1 is the keyword before the group:
      // for "rot 0 0 1" the fourth read fails with k = 3 and the message names "rot".
      if (i >= w.size()) return Fail("expected " + std::to_string(n) + " numbers after \"" + w[i - k - 1] + "\"");
      char* end = nullptr;
      out[k] = std::strtof(w[i].c_str(), &end);
      if (!end || *end) return Fail("\"" + w[i] + "\" is not a number");
    }
    return true;
  }

  // Base 0 lets the prefix choose the base: "0x10" gives 16 and "010" gives 8.
  bool Int(const std::string& s, int* out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (!end || *end || s.empty()) return Fail("\"" + s + "\" is not a whole number");
    *out = int(v);
    return true;
  }

  // Optional "rot x y z w", "trans x y z", "scale x y z" groups from w[i] on.
  bool Transform(const std::vector<std::string>& w, size_t i, float* rot, float* trans, float* scale,
                 uint8_t* seen) {
    // Groups may come in any order, and a repeated one overwrites the earlier. A group that is
    // left out keeps what the caller's arrays held, and its bit in seen (1 rot, 2 trans, 4 scale)
    // stays clear.
    while (i < w.size()) {
      const std::string& k = w[i++];
      if (k == "rot") {
        if (!Floats(w, i, rot, 4)) return false;
        *seen |= 1;
      } else if (k == "trans") {
        if (!Floats(w, i, trans, 3)) return false;
        *seen |= 2;
      } else if (k == "scale") {
        if (!Floats(w, i, scale, 3)) return false;
        *seen |= 4;
      } else {
        return Fail("unknown word \"" + k + "\"");
      }
    }
    return true;
  }

  // Six strips of four vertices, one a face. Each face lists its corners bottom-left,
  // bottom-right, top-left, top-right as seen from outside (right x up = the outward normal), the
  // order of the strips written by hand, so that every face is a front face from outside.
  void AddBox(int joint, const float* corners) {
    // The face table relies on x0 < x1, y0 < y1 and z0 < z1; swapped corners would turn faces
    // inside out. The box statement checks this before calling.
    const float x0 = corners[0], y0 = corners[1], z0 = corners[2], x1 = corners[3], y1 = corners[4], z1 = corners[5];
    struct Face {
      float normal[3];
      float corners[4][3];
    } const faces[6] = {
        {{0, 0, 1}, {{x0, y0, z1}, {x1, y0, z1}, {x0, y1, z1}, {x1, y1, z1}}},
        {{1, 0, 0}, {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z1}, {x1, y1, z0}}},
        {{0, 0, -1}, {{x1, y0, z0}, {x0, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}},
        {{-1, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z0}, {x0, y1, z1}}},
        {{0, 1, 0}, {{x0, y1, z1}, {x1, y1, z1}, {x0, y1, z0}, {x1, y1, z0}}},
        {{0, -1, 0}, {{x0, y0, z0}, {x1, y0, z0}, {x0, y0, z1}, {x1, y0, z1}}},
    };
    // In the corner order of the faces: bottom-left is 0, 0 and top-right 255, 255, so each face
    // spans the whole byte range.
    static const uint8_t kUv[4][2] = {{0, 0}, {255, 0}, {0, 255}, {255, 255}};
    for (const Face& f : faces) {
      // Each face has its own four vertices, 24 for a box, because a corner shared by three faces
      // needs three different normals.
      Strip s;
      s.lod = lod;
      s.part = part;
      s.joint = joint;
      s.material = material;
      for (int v = 0; v < 4; v++) {
        Vertex x;
        std::memcpy(x.position, f.corners[v], sizeof x.position);
        std::memcpy(x.normal, f.normal, sizeof x.normal);
        x.u = kUv[v][0];
        x.v = kUv[v][1];
        s.vertices.push_back(x);
      }
      c->strips.push_back(s);
    }
  }

  // Handles one statement, chosen by its first word. w must hold at least one word; ParseCharacter
  // skips empty lines for that reason. Joints are looked up at once, so a joint must be declared
  // before a line that uses its name.
  bool Line(const std::vector<std::string>& w) {
    const std::string& k = w[0];
    if (k == "character") {
      if (w.size() != 3 || (w[2] != "hardware" && w[2] != "software")) return Fail("expected: character NAME hardware|software");
      c->name = w[1];
      c->hardware = w[2] == "hardware";
    } else if (k == "joint") {
      if (w.size() < 3) return Fail("expected: joint NAME PARENT [rot x y z w] [trans x y z] [scale x y z]");
      Joint j;
      j.name = w[1];
      // "-" marks a root and leaves the parent at its default. The lookup runs before this joint
      // is added, so a parent given by name comes earlier in the list, the order WriteSkin needs
      // to chain the matrices.
      if (w[2] != "-") {
        j.parent = JointIndex(w[2]);
        if (j.parent < 0) return Fail("no joint \"" + w[2] + "\"");
      }
      // Not looked at afterwards: a joint may leave out any group and keeps the default for it.
      uint8_t seen = 0;
      if (!Transform(w, 3, j.rotation, j.translation, j.scale, &seen)) return false;
      c->joints.push_back(j);
    } else if (k == "head") {
      if (w.size() != 2 || (c->headJoint = JointIndex(w[1])) < 0) return Fail("expected: head JOINT");
    } else if (k == "skeleton-lods") {
      if (w.size() != 2 || !Int(w[1], &c->skeletonLods) || c->skeletonLods < 1 || c->skeletonLods > 6) {
        return Fail("expected: skeleton-lods 1..6");
      }
    } else if (k == "bonelist" || k == "jointmap") {
      // Values are appended, so a long list can be split over several lines of the same statement.
      std::vector<int>& list = k == "bonelist" ? c->boneList : c->jointMap;
      for (size_t i = 1; i < w.size(); i++) {
        int v;
        if (!Int(w[i], &v)) return false;
        list.push_back(v);
      }
    } else if (k == "mirror-face") {
      c->mirrorFace = true;
    } else if (k == "scale" || k == "shadow") {
      size_t i = 1;
      float v;
      // Written as !(v >= 0) so that "nan", which strtof accepts, is refused too. A zero shadow is
      // allowed, a zero scale is not.
      if (w.size() != 2 || !Floats(w, i, &v, 1) || !(v >= 0.0f) || (k == "scale" && v == 0.0f)) {
        return Fail("expected: " + k + (k == "scale" ? " NUMBER above 0" : " NUMBER, 0 or more"));
      }
      (k == "scale" ? c->scale : c->shadowSize) = v;
    } else if (k == "material") {
      Material m;
      size_t i = 1;
      if (w.size() < 2 || !Int(w[1], reinterpret_cast<int*>(&m.passes))) return Fail("expected: material PASSES ...");
      for (i = 2; i < w.size(); i++) {
        if (w[i] == "texoffset") {
          m.texOffset = true;
        } else if (w[i] == "tex" && i + 1 < w.size()) {
          // Takes the following word as the texture's name. The limits of 2 passes and 8 textures
          // are checked in WriteSkin, not here.
          m.textures.push_back(w[++i]);
        } else {
          return Fail("unknown word \"" + w[i] + "\"");
        }
      }
      c->materials.push_back(m);
    } else if (k == "lod") {
      if (w.size() != 2 || !Int(w[1], &lod) || lod < 0 || lod > 5) return Fail("expected: lod 0..5");
    } else if (k == "part") {
      if (w.size() != 2 || !Int(w[1], &part)) return Fail("expected: part N");
    } else if (k == "strip") {
      // strip JOINT [material M]
      if (w.size() < 2) return Fail("expected: strip JOINT [material M]");
      Strip s;
      s.lod = lod;
      s.part = part;
      if ((s.joint = JointIndex(w[1])) < 0) return Fail("no joint \"" + w[1] + "\"");
      if (w.size() == 4 && w[2] == "material" && !Int(w[3], &material)) return false;
      s.material = material;
      c->strips.push_back(s);
      strip = &c->strips.back();
    } else if (k == "box") {
      // box JOINT x0 y0 z0 x1 y1 z1 [material M]: the six faces of the box between the corners.
      if (w.size() != 8 && !(w.size() == 10 && w[8] == "material")) {
        return Fail("expected: box JOINT x0 y0 z0 x1 y1 z1 [material M]");
      }
      const int joint = JointIndex(w[1]);
      if (joint < 0) return Fail("no joint \"" + w[1] + "\"");
      float corners[6];
      size_t i = 2;
      if (!Floats(w, i, corners, 6)) return false;
      // Must come before AddBox, which reads the current material, LOD and part from the parser.
      if (w.size() == 10 && !Int(w[9], &material)) return false;
      for (int axis = 0; axis < 3; axis++) {
        // The negated comparison also refuses equal corners, which would make a flat box, and NaN.
        if (!(corners[axis] < corners[axis + 3])) return Fail("a box's first corner must lie below its second on every axis");
      }
      AddBox(joint, corners);
      // AddBox has grown c->strips, so the old pointer may dangle. Clearing it also makes a "v"
      // line after a box an error instead of adding to an earlier strip.
      strip = nullptr;
    } else if (k == "v") {
      if (!strip) return Fail("a vertex outside a strip");
      if (w.size() != 9) return Fail("expected: v x y z nx ny nz u v");
      Vertex v;
      size_t i = 1;
      float uv[2];
      if (!Floats(w, i, v.position, 3) || !Floats(w, i, v.normal, 3) || !Floats(w, i, uv, 2)) return false;
      // Texture coordinates are given in byte units, 0 to 255, and lose their fraction: 127.9 is
      // stored as 127.
      v.u = uint8_t(uv[0]);
      v.v = uint8_t(uv[1]);
      strip->vertices.push_back(v);
    } else if (k == "anim") {
      // anim NAME DURATION [loop] [root-unblended] [radius R] [group G]
      if (w.size() < 3) return Fail("expected: anim NAME DURATION [loop] [root-unblended] [radius R] [group G]");
      Animation a;
      a.name = w[1];
      size_t i = 2;
      if (!Floats(w, i, &a.duration, 1)) return false;
      for (; i < w.size(); i++) {
        int g;
        if (w[i] == "loop") {
          a.flags |= 0x2;
        } else if (w[i] == "root-unblended") {
          a.flags |= 0x1;
        } else if (w[i] == "radius" && i + 1 < w.size()) {
          ++i;
          if (!Floats(w, i, &a.radius, 1)) return false;
          // Floats leaves i one past the number and the loop adds one more, so step back or the
          // next option would be skipped.
          --i;
        } else if (w[i] == "group" && i + 1 < w.size() && Int(w[++i], &g)) {
          a.groupBit = uint8_t(g);
        } else {
          return Fail("unknown word \"" + w[i] + "\"");
        }
      }
      c->animations.push_back(a);
      anim = &c->animations.back();
      // The old channel belongs to the previous animation; a key must not reach it before this
      // animation has a channel of its own.
      channel = nullptr;
      // The LOD is shared with the strips, so each animation starts at LOD 0, and strips written
      // after it do too unless a new "lod" line comes first.
      lod = 0;
    } else if (k == "event") {
      if (!anim || w.size() < 2) return Fail("expected, inside an animation: event TIME [ID] [sound|footstep|command NAME]");
      Event e;
      size_t i = 1;
      if (!Floats(w, i, &e.time, 1)) return false;
      int id = 0;
      size_t at = 2;
      // The word count alone tells whether an ID is present: 2 words are a time, 3 a time and ID,
      // 4 a time, kind and name, 5 all of them. at is then the index of the kind, if there is one.
      if (w.size() == 3 || w.size() == 5) {
        if (!Int(w[2], &id)) return false;
        at = 3;
      }
      e.id = uint32_t(id);
      if (w.size() == at + 2) {
        static const std::map<std::string, int32_t> kKinds = {{"sound", 0}, {"footstep", 1}, {"command", 3}};
        auto kind = kKinds.find(w[at]);
        if (kind == kKinds.end()) return Fail("an event's kind is sound, footstep or command, not \"" + w[at] + "\"");
        e.kind = kind->second;
        e.sound = wadw::NameSignature(w[at + 1]);
      } else if (w.size() != at) {
        return Fail("expected: event TIME [ID] [sound|footstep|command NAME]");
      }
      anim->events.push_back(e);
    } else if (k == "channel") {
      // channel JOINT rot|trans|scale...
      if (!anim || w.size() < 2) return Fail("expected, inside an animation: channel JOINT [rot] [trans] [scale]");
      Channel ch;
      ch.lod = lod;
      if ((ch.joint = JointIndex(w[1])) < 0) return Fail("no joint \"" + w[1] + "\"");
      for (size_t i = 2; i < w.size(); i++) {
        if (w[i] == "rot") ch.components |= 0x1;
        else if (w[i] == "trans") ch.components |= 0x2;
        else if (w[i] == "scale") ch.components |= 0x4;
        else return Fail("unknown component \"" + w[i] + "\"");
      }
      anim->channels.push_back(ch);
      channel = &anim->channels.back();
    } else if (k == "key") {
      if (!channel || w.size() < 2) return Fail("expected, inside a channel: key TIME [rot ...] [trans ...] [scale ...]");
      Key key;
      size_t i = 1;
      if (!Floats(w, i, &key.time, 1)) return false;
      uint8_t seen = 0;
      if (!Transform(w, i, key.rotation, key.translation, key.scale, &seen)) return false;
      // The bits in seen match those of the channel's components, so every component the writer
      // will store must be given. Extra groups are accepted, but WriteAnimSet leaves them out.
      if ((seen & channel->components) != channel->components) return Fail("the key lacks a component of its channel");
      channel->keys.push_back(key);
    } else {
      return Fail("unknown statement \"" + k + "\"");
    }
    return true;
  }
};

// ---- bytes ----

struct Bytes {
  // Blocks are addressed by offset and not by pointer, because each Reserve may move the buffer.
  std::vector<uint8_t> b;
  uint32_t Align(uint32_t a) {
    while (b.size() % a) b.push_back(0);
    return uint32_t(b.size());
  }
  // Pads to the alignment first, then adds n zero bytes and returns where they start. Fields that
  // are never set therefore read as 0, which the writers use for absent lists.
  uint32_t Reserve(uint32_t n, uint32_t align = 4) {
    uint32_t at = Align(align);
    b.resize(b.size() + n, 0);
    return at;
  }
  void U8(uint32_t at, uint8_t v) { b[at] = v; }
  // memcpy allows any offset, needed for the unaligned key data, and stores in the byte order of
  // the machine that runs the tool.
  void U16(uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
  void U32(uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
  void F32(uint32_t at, float v) { std::memcpy(&b[at], &v, 4); }
};

constexpr float kPaletteScale = 0.00124359130859375f;  // the joint matrices' pose-to-world factor

// Row-vector 4x4 matrices (rows 0-2 axes, row 3 translation).
struct M4 {
  double m[4][4];
};

// Builds scale, then rotation, then translation for row vectors: row k is the rotated axis k times
// scale k. A quarter turn about z (z = w = 0.7071) makes row 0 equal 0, 1, 0, so x turns to y.
// Only the translation takes the pose-to-world factor.
M4 Local(const Joint& j) {
  double x = j.rotation[0], y = j.rotation[1], z = j.rotation[2], w = j.rotation[3];
  M4 r{};
  r.m[0][0] = 1 - 2 * (y * y + z * z), r.m[0][1] = 2 * (x * y + z * w), r.m[0][2] = 2 * (x * z - y * w);
  r.m[1][0] = 2 * (x * y - z * w), r.m[1][1] = 1 - 2 * (x * x + z * z), r.m[1][2] = 2 * (y * z + x * w);
  r.m[2][0] = 2 * (x * z + y * w), r.m[2][1] = 2 * (y * z - x * w), r.m[2][2] = 1 - 2 * (x * x + y * y);
  for (int k = 0; k < 3; k++) {
    for (int c = 0; c < 3; c++) r.m[k][c] *= j.scale[k];
    r.m[3][k] = j.translation[k] * double(kPaletteScale);
  }
  r.m[3][3] = 1;
  return r;
}

// With row vectors the product applies a first and b second, so a child's local matrix goes on the
// left of its parent's.
M4 Mul(const M4& a, const M4& b) {
  M4 r{};
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 4; k++) {
      for (int c = 0; c < 4; c++) r.m[i][k] += a.m[i][c] * b.m[c][k];
    }
  }
  return r;
}

// Inverse of an affine matrix (general 3x3 part).
M4 InverseAffine(const M4& a) {
  const auto& m = a.m;
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  M4 r{};
  // A singular matrix, such as one from a joint with a zero scale, gives a zero 3x3 part instead
  // of a division by zero.
  double id = det != 0 ? 1.0 / det : 0.0;
  r.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * id;
  r.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * id;
  r.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * id;
  r.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * id;
  r.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * id;
  r.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * id;
  r.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * id;
  r.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * id;
  r.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * id;
  for (int c = 0; c < 3; c++) {
    // Uses the 3x3 inverse just computed: the new translation is the old one, negated, taken
    // through it.
    r.m[3][c] = -(m[3][0] * r.m[0][c] + m[3][1] * r.m[1][c] + m[3][2] * r.m[2][c]);
  }
  r.m[3][3] = 1;
  return r;
}

// Rounds to the nearest whole number and saturates, so an oversized value sticks at the limit
// instead of wrapping to the other sign.
int16_t Q16(double v) {
  long r = std::lround(v);
  return int16_t(r < -32768 ? -32768 : r > 32767 ? 32767 : r);
}

uint32_t Field10(double v) {
  long r = std::lround(v);
  return uint32_t(r < 0 ? 0 : r > 1023 ? 1023 : r);
}

}  // namespace

// Starts from a fresh Character and stops at the first bad line, leaving what was read so far in
// out.
bool ParseCharacter(const std::string& text, Character* out, std::string* error) {
  *out = Character{};
  Parser p{out, error};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    p.line++;
    // Cuts the comment wherever the '#' stands, so no name can contain one.
    if (size_t h = line.find('#'); h != std::string::npos) line.erase(h);
    std::istringstream ls(line);
    std::vector<std::string> w;
    for (std::string s; ls >> s;) w.push_back(s);
    if (!w.empty() && !p.Line(w)) return false;
  }
  if (out->joints.empty()) return p.Fail("no joints");
  // Strips default to material 0, so a description without materials still needs one entry for
  // WriteSkin to accept them.
  if (out->materials.empty()) out->materials.push_back(Material{});
  return true;
}

// Maps -1..1 to 0..1022 in ten bits each, x in the top bits and w in the lowest of 40. The
// identity 0, 0, 0, 1 becomes 511, 511, 511, 1022.
uint64_t PackRotation(const float q[4]) {
  uint64_t v = 0;
  for (int i = 0; i < 4; i++) v = (v << 10) | Field10((double(q[i]) + 1.0) * 511.0);
  return v;
}

// Stores 1/64 steps, x in bits 20 to 29, y in 10 to 19, z in 0 to 9. A scale of 1 on all axes
// gives 0x4010040; values saturate at 0 and at 1023/64, just under 16.
uint32_t PackScale(const float s[3]) {
  return (Field10(s[0] * 64.0) << 20) | (Field10(s[1] * 64.0) << 10) | Field10(s[2] * 64.0);
}

bool WriteSkin(const Character& c, SkinFile* out, std::string* error) {
  *out = SkinFile{};
  const uint32_t n = uint32_t(c.joints.size());
  Bytes f;
  f.Reserve(60);  // the header and the shadow size
  f.U32(0, 0x10011);
  f.U32(4, c.hardware ? 0x10000001 : 0x10000007);
  // The 60 header bytes are padded to 64, so the mesh header starts at offset 64.
  out->meshHeader = f.Reserve(64, 16);
  f.U32(out->meshHeader, c.hardware ? 12 : 1);
  f.F32(out->meshHeader + 12, c.scale);
  f.F32(56, c.shadowSize);
  f.U32(28, out->meshHeader);

  // Skeleton: joints with inverse bind matrices, bind pose, lists; LODs share the arrays.
  out->joints = f.Reserve(n * 80, 16);
  out->bindPose = f.Reserve(n * 48, 16);
  std::vector<M4> model(n);
  for (uint32_t j = 0; j < n; j++) {
    const Joint& jt = c.joints[j];
    M4 local = Local(jt);
    // model[] is filled in joint order, so only a parent with a lower index has its matrix ready;
    // a joint without such a parent uses its local matrix as its model matrix.
    model[j] = jt.parent >= 0 && uint32_t(jt.parent) < j ? Mul(local, model[jt.parent]) : local;
    M4 inv = InverseAffine(model[j]);
    for (int r = 0; r < 4; r++) {
      for (int k = 0; k < 4; k++) f.F32(out->joints + j * 80 + (r * 4 + k) * 4, float(inv.m[r][k]));
    }
    // 255 stands for no parent, here and for the head joint below.
    f.U8(out->joints + j * 80 + 68, jt.parent < 0 ? 255 : uint8_t(jt.parent));
    uint32_t b = out->bindPose + j * 48;
    for (int k = 0; k < 4; k++) f.F32(b + k * 4, jt.rotation[k]);
    for (int k = 0; k < 3; k++) f.F32(b + 16 + k * 4, jt.scale[k]);
    for (int k = 0; k < 3; k++) f.F32(b + 32 + k * 4, jt.translation[k]);
  }
  auto byteList = [&](const std::vector<int>& list) -> uint32_t {
    // Offset 0 is the file header, so it can stand for "no list".
    if (list.empty()) return 0;
    uint32_t at = f.Reserve(uint32_t(list.size()), 4);
    for (size_t i = 0; i < list.size(); i++) f.U8(at + uint32_t(i), uint8_t(list[i]));
    return at;
  };
  out->boneList = byteList(c.boneList);
  out->jointMap = byteList(c.jointMap);
  for (int lod = 0; lod < c.skeletonLods; lod++) {
    uint32_t s = out->skeleton[lod] = f.Reserve(28, 4);
    f.U32(s + 4, n);
    f.U32(s + 8, out->joints);
    f.U32(s + 12, out->bindPose);
    f.U32(s + 16, out->boneList);
    f.U32(s + 20, out->jointMap);
    f.U8(s + 24, c.headJoint < 0 ? 255 : uint8_t(c.headJoint));
    // Six slots fill offsets 32 to 55, right up to the shadow size at 56, so more than the
    // parser's six LODs would overwrite it.
    f.U32(32 + 4 * lod, s);
  }

  // Materials and their textures.
  std::vector<uint32_t> sigs;
  std::map<uint32_t, uint16_t> sigIndex;
  for (const Material& m : c.materials) {
    for (const std::string& t : m.textures) {
      uint32_t s = wadw::NameSignature(t);
      // A texture used by several materials gets one table entry, numbered by first use; the
      // layers below refer to it by that number.
      if (!sigIndex.count(s)) {
        sigIndex[s] = uint16_t(sigs.size());
        sigs.push_back(s);
      }
    }
  }
  out->materials = f.Reserve(uint32_t(c.materials.size()) * 248, 16);
  for (size_t i = 0; i < c.materials.size(); i++) {
    const Material& m = c.materials[i];
    if (m.passes > 2 || m.textures.size() > 8) {
      *error = "material " + std::to_string(i) + ": at most 2 passes and 8 textures";
      return false;
    }
    uint32_t at = out->materials + uint32_t(i) * 248;
    f.U32(at + 104, m.texOffset ? 0x40 : 0);
    f.U32(at + 108, m.passes);
    for (uint32_t l = 0; l < m.passes; l++) {
      // Two layers of 60 bytes from 112 end at 232, within the 248-byte record. Every pass of a
      // material gets the same texture list.
      uint32_t layer = at + 112 + l * 60;
      f.U16(layer, uint16_t(m.textures.size()));
      for (size_t t = 0; t < m.textures.size(); t++) {
        f.U16(layer + 4 + uint32_t(t) * 2, sigIndex[wadw::NameSignature(m.textures[t])]);
      }
    }
  }
  f.U32(8, uint32_t(c.materials.size()));
  f.U32(12, out->materials);
  out->textures = f.Reserve(uint32_t(sigs.size()) * 20 + 4, 4);  // never at offset 0, even when empty
  for (size_t i = 0; i < sigs.size(); i++) f.U32(out->textures + uint32_t(i) * 20, sigs[i]);
  f.U32(16, uint32_t(sigs.size()));
  f.U32(20, out->textures);
  out->textureSignatures = sigs;

  // Checked before the drawing data is built, since both branches below store these indices
  // without looking again.
  for (const Strip& s : c.strips) {
    if (s.joint < 0 || uint32_t(s.joint) >= n || s.material < 0 || size_t(s.material) >= c.materials.size()) {
      *error = "a strip names a joint or material that does not exist";
      return false;
    }
  }
  // Vertex block and the per-LOD drawing data.
  if (c.hardware) {
    // Offsets run over the strips of all LODs in list order. The loop that writes the vertices
    // must keep the same order and size, or the draw words would point at the wrong ones.
    std::vector<uint32_t> stripVertex;  // byte offset of each strip in the vertex block
    uint32_t vbytes = 0;
    for (const Strip& s : c.strips) {
      stripVertex.push_back(vbytes);
      vbytes += uint32_t(s.vertices.size()) * kHardwareVertexBytes;
    }
    for (int lod = 0; lod < 6; lod++) {
      std::vector<uint32_t> words;
      // Reset for each LOD, so that every command list sets its own part and material and does not
      // depend on another list having run.
      int part = -1, material = -1;
      for (size_t i = 0; i < c.strips.size(); i++) {
        const Strip& s = c.strips[i];
        if (s.lod != lod) continue;
        if (s.part != part) words.push_back(0xF9000000u | uint32_t(s.part & 0xF)), part = s.part;
        if (s.material != material) {
          words.push_back(0xFC000000u | uint32_t(s.material & 0xF));
          words.push_back(0x12000000u | kHardwareVertexType);
          words.push_back(c.mirrorFace ? 0x9B000000u : 0x9B000001u);
          material = s.material;
        }
        words.push_back(0xFB000000u | uint32_t(s.joint));  // bone slot 0
        words.push_back(0xFD000000u | stripVertex[i]);
        // The low 16 bits hold the vertex count: a box face of four vertices gives 0x04040004.
        words.push_back(0x04000000u | (4u << 16) | uint32_t(s.vertices.size()));
      }
      // A LOD without strips gets no list, and its slot in the mesh header stays 0.
      if (words.empty()) continue;
      words.push_back(0xFE000000u);
      uint32_t at = out->commandList[lod] = f.Reserve(uint32_t(words.size()) * 4, 4);
      for (size_t i = 0; i < words.size(); i++) f.U32(at + uint32_t(i) * 4, words[i]);
      f.U32(out->meshHeader + 24 + 4 * lod, at);
    }
    out->vertices = f.Reserve(vbytes, 16);
    uint32_t at = out->vertices;
    for (const Strip& s : c.strips) {
      for (const Vertex& v : s.vertices) {
        f.F32(at, 1.0f);
        for (int k = 0; k < 3; k++) f.F32(at + 4 + k * 4, v.normal[k]);
        for (int k = 0; k < 3; k++) f.F32(at + 16 + k * 4, v.position[k]);
        at += kHardwareVertexBytes;
      }
    }
    f.U32(out->meshHeader + 52, vbytes);
  } else {
    // Here one table covers all LODs, each 12-byte record naming its own LOD, where the hardware
    // branch writes a separate list for each.
    out->parts = f.Reserve(uint32_t(c.strips.size()) * 12 + 4, 4);
    uint32_t vbytes = 0;
    for (size_t i = 0; i < c.strips.size(); i++) {
      const Strip& s = c.strips[i];
      uint32_t p = out->parts + uint32_t(i) * 12;
      f.U16(p, uint16_t(s.lod));
      f.U16(p + 2, uint16_t(s.material));
      f.U32(p + 4, uint32_t(s.vertices.size()));
      f.U32(p + 8, vbytes);
      vbytes += uint32_t(s.vertices.size()) * 48;
    }
    out->vertices = f.Reserve(vbytes, 16);
    uint32_t at = out->vertices;
    for (const Strip& s : c.strips) {
      for (const Vertex& v : s.vertices) {
        f.U8(at, uint8_t(s.joint));
        f.U8(at + 20, v.u);
        f.U8(at + 21, v.v);
        for (int k = 0; k < 3; k++) f.F32(at + 24 + k * 4, v.normal[k]);
        for (int k = 0; k < 3; k++) f.F32(at + 36 + k * 4, v.position[k]);
        // Must match the 48 used for the strip offsets above: the normal at 24 and the position at
        // 36 fill the vertex to its end.
        at += 48;
      }
    }
    f.U32(out->meshHeader + 4, uint32_t(c.strips.size()));
    f.U32(out->meshHeader + 20, out->parts);
    f.U32(out->meshHeader + 52, vbytes);
  }
  f.U32(out->meshHeader + 56, out->vertices);
  f.Align(16);
  out->bytes = std::move(f.b);
  return true;
}

bool WriteAnimSet(const Character& c, AnimFile* out, std::string* error) {
  *out = AnimFile{};
  // The count is stored in a single byte, as is the event count of each animation.
  if (c.animations.size() > 255) {
    *error = "at most 255 animations";
    return false;
  }
  Bytes f;
  f.Reserve(12);
  const float version = 15.0f;
  f.F32(4, version);
  f.U8(8, uint8_t(c.animations.size()));
  // The 12-byte header is padded to 16, so two animations have their records at 16 and 80.
  out->records = f.Reserve(uint32_t(c.animations.size()) * 64, 16);
  f.U32(0, out->records);
  for (size_t i = 0; i < c.animations.size(); i++) {
    const Animation& a = c.animations[i];
    const uint32_t r = out->records + uint32_t(i) * 64;
    f.F32(r + 36, a.radius);
    f.F32(r + 40, a.duration);
    f.U16(r + 44, a.flags);
    f.U8(r + 46, a.groupBit);
    if (a.events.size() > 255) {
      *error = "animation " + a.name + ": at most 255 events";
      return false;
    }
    f.U8(r + 53, uint8_t(a.events.size()));
    uint32_t ev = 0;
    if (!a.events.empty()) {
      ev = f.Reserve(uint32_t(a.events.size()) * 32, 16);
      for (size_t e = 0; e < a.events.size(); e++) {
        f.U32(ev + uint32_t(e) * 32, a.events[e].id);
        f.F32(ev + uint32_t(e) * 32 + 8, a.events[e].time);
        // An event without a kind has a value below 0 and leaves both words at zero.
        if (a.events[e].kind >= 0) {
          f.U32(ev + uint32_t(e) * 32 + 12, uint32_t(a.events[e].kind));
          f.U32(ev + uint32_t(e) * 32 + 20, a.events[e].sound);
        }
      }
      f.U32(r + 8, ev);
    }
    // Pushed even when it is 0, so that the index in out->events stays the animation's index.
    out->events.push_back(ev);
    std::vector<uint32_t> lists(6, 0);
    for (int lod = 0; lod < 6; lod++) {
      std::vector<const Channel*> chs;
      for (const Channel& ch : a.channels) {
        if (ch.lod == lod) chs.push_back(&ch);
      }
      if (chs.empty()) continue;
      if (chs.size() > 128) {
        *error = "animation " + a.name + ": at most 128 channels a LOD";
        return false;
      }
      // The whole channel table is reserved before any key data, which keeps its 16-byte entries
      // side by side while the keys follow behind it.
      uint32_t list = lists[lod] = f.Reserve(uint32_t(chs.size()) * 16, 16);
      f.U32(r + 12 + 4 * lod, list);
      // The six counts take bytes 47 to 52, just before the event count at 53.
      f.U8(r + 47 + lod, uint8_t(chs.size()));
      for (size_t k = 0; k < chs.size(); k++) {
        const Channel& ch = *chs[k];
        const uint32_t e = list + uint32_t(k) * 16;
        f.U8(e + 4, uint8_t(ch.joint));
        f.U8(e + 5, ch.components);
        f.U32(e + 8, uint32_t(ch.keys.size()));
        // Reserving nothing with alignment 1 adds no bytes; it only gives the current end, where
        // this channel's keys will start.
        uint32_t keys = f.Reserve(0, 1);
        for (const Key& key : ch.keys) {
          uint32_t at = f.Reserve(2, 1);
          // Time is in 1/256 steps, so 0.5 is stored as 128, and it saturates just under 128.
          // Alignment 1 packs the keys without gaps: a rotation-only key takes 7 bytes, one with
          // all components 17.
          f.U16(at, uint16_t(Q16(key.time * 256.0)));
          if (ch.components & 0x1) {
            uint64_t v = PackRotation(key.rotation);
            at = f.Reserve(5, 1);
            // The 40 bits go out highest byte first, so x starts in the first byte.
            for (int b = 0; b < 5; b++) f.U8(at + b, uint8_t(v >> (8 * (4 - b))));
          }
          if (ch.components & 0x2) {
            at = f.Reserve(6, 1);
            // Translations are kept in tenths: 1.5 becomes 15, and the range ends near 3276.7
            // either way.
            for (int k3 = 0; k3 < 3; k3++) f.U16(at + k3 * 2, uint16_t(Q16(key.translation[k3] / 0.1)));
          }
          if (ch.components & 0x4) {
            at = f.Reserve(4, 1);
            f.U32(at, PackScale(key.scale));
          }
        }
        f.U32(e + 12, keys);
      }
    }
    out->channels.push_back(lists);
  }
  f.Align(16);
  out->bytes = std::move(f.b);
  return true;
}

}  // namespace animw
