/*
 * Serialises a GdeModel into the bytes of a GDE file and makes two simple test shapes, a sheet and
 * a box. WriteGde lays down the header, then the texture and material tables, then a type data
 * block, and hands that block's position to the writer for the mesh kind. A shared Writer carries
 * the growing blob, the error text and the optional layout through these steps. Records are
 * reserved as whole tables before the data they point to, so that tables stay contiguous and
 * offsets are filled in afterwards. Positions are quantised to 16 bits, so the strip writers look
 * for the largest coordinate before they write a vertex.
 */
#include "tools/levelwriter/gdewriter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lvlw {

namespace {

constexpr uint32_t kGeBase = 0x10000000;
constexpr uint32_t kGeVaddr = 0x01000000;
// Primitive command in the top byte and triangle strip (4) in the bits from 16 up; the low 16 bits
// are left for the vertex count, which is why a strip may not pass kMaxStripVertices.
constexpr uint32_t kGePrimStrip = 0x04000000 | (4u << 16);
constexpr uint32_t kGeRet = 0x0B000000;
constexpr uint32_t kMaxStripVertices = 0xFFFF;
constexpr uint32_t kStaticVersion = 4, kShrubVersion = 2, kTieVersion = 5, kDeformableVersion = 2;
constexpr uint32_t kRowSize = 48, kSubmeshSize = 16, kPieceSize = 32, kPieceVertexSize = 24;
constexpr uint32_t kDebrisSize = 20, kItemSize = 40, kGroupSize = 8, kSectionSize = 16, kNodeSize = 44;
constexpr uint32_t kPatchSize = 44, kLevelEntrySize = 12, kDeformableHeaderSize = 72;
// Places of the six block offsets in the deformable header. The last one, at 68, ends exactly at
// the header's 72 bytes.
constexpr uint32_t kDeformableSlots[6] = {40, 44, 48, 56, 60, 68};

// State of one write. `error` must point to a string, since Fail writes through it unchecked;
// `layout` may be null and is tested before each use.
struct Writer {
  Blob b;
  std::string* error;
  GdeLayout* layout;

  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const std::string& what) {
    *error = what;
    return false;
  }
  // The writers below store file offsets through this method alone, so that the layout's
  // offsetWords lists each word that holds one. An offset put directly into the blob would be
  // missing from that list.
  void Offset(uint32_t at, uint32_t value) {
    b.PutOffset(at, value);
    if (layout) layout->offsetWords.push_back(at);
  }
};

// Takes the maximum so far and returns it raised, so that calls can be chained over several pieces
// of geometry that will share one step.
float MaxCoord(const GdeStrips& s, float current) {
  for (const auto& strip : s.strips) {
    for (const GdeVertex& v : strip) {
      current = std::max({current, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    }
  }
  return current;
}

// Rounds to the nearest step and clamps before the cast, since converting a float outside the
// range of int16_t is undefined. The range is symmetric: with a largest coordinate of 10 and a
// step of 10 / 32767, 10 becomes 32767 and -10 becomes -32767.
int16_t Quantise(float value, float step) {
  float q = std::round(value / step);
  return int16_t(std::clamp(q, -32767.0f, 32767.0f));
}

// The engine reads a texture coordinate as value / 32768 and draws static meshes, ties and their
// translucent pieces at texture scale 16, so one repeat of the texture is 2048 there; shrubs carry
// their own texture scale over value / 32768.
constexpr float kUvRepeatScaled = 2048.0f, kUvRepeatPlain = 32768.0f;
// A coordinate of 0.5 gives 1024 at repeat 2048 and 16384 at repeat 32768. Negative coordinates
// become 0, and the top is 65535, just under 32 repeats in the first case and just under 2 in the
// second.
uint16_t UvWord(float t, float repeat) { return uint16_t(std::clamp(std::lround(t * repeat), 0L, 65535L)); }

// Appends the vertices of the strips, 16 bytes each, with positions in steps of `step`.
uint32_t PutVertices(Blob& b, const GdeStrips& s, float step, float repeat = kUvRepeatScaled) {
  // With the start on a 16-byte boundary and 16 bytes to a vertex, the reserves in the loop follow
  // each other without gaps. Vertex i therefore lies at the returned offset + 16 * i, which the
  // tie submeshes' first vertex numbers count on.
  uint32_t at = b.Align(16);
  for (const auto& strip : s.strips) {
    for (const GdeVertex& v : strip) {
      uint32_t p = b.Reserve(kGdeVertexSize, 4);
      b.Put16(p + 0, UvWord(v.u, repeat));
      b.Put16(p + 2, UvWord(v.v, repeat));
      b.Put16(p + 4, v.colour);
      b.Put8(p + 6, uint8_t(v.nx));
      b.Put8(p + 7, uint8_t(v.ny));
      b.Put8(p + 8, uint8_t(v.nz));
      b.PutS16(p + 10, Quantise(v.x, step));
      b.PutS16(p + 12, Quantise(v.y, step));
      b.PutS16(p + 14, Quantise(v.z, step));
    }
  }
  return at;
}

// A command block: two words for the command pair that points at the vertices (the first holds
// `firstWord`), one primitive command per strip, a return.
uint32_t PutCommands(Blob& b, const GdeStrips& s, uint32_t firstWord, uint32_t* size) {
  // Only the first word of the pair is filled in here. The size returned counts the pair, the
  // strips and the return: 3 strips give 8 + 3 * 4 + 4 = 24 bytes.
  uint32_t at = b.Reserve(8, 16);
  b.Put32(at, firstWord);
  for (const auto& strip : s.strips) {
    uint32_t p = b.Reserve(4, 4);
    // The count is ORed in unmasked, so a strip above 65535 vertices would spill into the
    // primitive type bits. Callers run CheckStrips on the geometry first.
    b.Put32(p, kGePrimStrip | uint32_t(strip.size()));
  }
  uint32_t p = b.Reserve(4, 4);
  b.Put32(p, kGeRet);
  *size = b.size() - at;
  return at;
}

// Looks at the length of each strip only; geometry with no strips at all passes.
bool CheckStrips(Writer& w, const GdeStrips& s, const char* what) {
  for (const auto& strip : s.strips) {
    if (strip.size() < 3 || strip.size() > kMaxStripVertices) {
      return w.Fail(std::string(what) + ": a strip needs 3 to 65535 vertices");
    }
  }
  return true;
}

// Translucent pieces: 32-byte draw records, then per piece its centroids and triangles.
uint32_t PutPieces(Writer& w, const std::vector<GdePiece>& pieces) {
  Blob& b = w.b;
  // The records are reserved in one go ahead of the loop, because each piece appends its own
  // centroids and triangles and would otherwise split the table. With no pieces the offset is
  // still returned, and the caller stores it beside a count of 0.
  uint32_t at = b.Reserve(kPieceSize * uint32_t(pieces.size()), 16);
  for (size_t i = 0; i < pieces.size(); i++) {
    const GdePiece& p = pieces[i];
    uint32_t r = at + uint32_t(i) * kPieceSize;
    // Whole triangles only: 7 vertices give 2 triangles, and the seventh is not written.
    uint32_t tris = uint32_t(p.triangles.size() / 3);
    float c[3] = {0, 0, 0};
    for (const GdeVertex& v : p.triangles) {
      c[0] += v.x;
      c[1] += v.y;
      c[2] += v.z;
    }
    // A divisor of 1 for an empty piece puts its centre at the origin instead of dividing 0 by 0.
    float n = p.triangles.empty() ? 1.0f : float(p.triangles.size());
    for (int k = 0; k < 3; k++) b.PutF(r + 4 * k, c[k] / n);
    b.PutF(r + 12, 1.0f);
    b.Put16(r + 16, uint16_t(tris));
    b.Put8(r + 18, p.groupBit);
    b.Put32(r + 20, p.material);
    uint32_t cen = b.Reserve(16 * tris, 16);
    for (uint32_t t = 0; t < tris; t++) {
      for (int k = 0; k < 3; k++) {
        const GdeVertex* v = &p.triangles[t * 3];
        // One coordinate of the triangle's centroid, the sum over its three corners for axis k; a
        // triangle with x of 0, 3 and 6 gets 3.
        float m = (k == 0 ? v[0].x + v[1].x + v[2].x : k == 1 ? v[0].y + v[1].y + v[2].y : v[0].z + v[1].z + v[2].z);
        b.PutF(cen + t * 16 + 4 * k, m / 3.0f);
      }
      b.PutF(cen + t * 16 + 12, 1.0f);
    }
    uint32_t tv = b.Reserve(kPieceVertexSize * tris * 3, 16);
    for (uint32_t k = 0; k < tris * 3; k++) {
      const GdeVertex& v = p.triangles[k];
      uint32_t q = tv + k * kPieceVertexSize;
      b.Put16(q + 0, UvWord(v.u, kUvRepeatScaled));
      b.Put16(q + 2, UvWord(v.v, kUvRepeatScaled));
      b.Put16(q + 4, v.colour);
      b.Put8(q + 6, uint8_t(v.nx));
      b.Put8(q + 7, uint8_t(v.ny));
      b.Put8(q + 8, uint8_t(v.nz));
      // Positions of pieces stay floats as given, unlike those of strips, so they take no part in
      // the search for a step.
      b.PutF(q + 12, v.x);
      b.PutF(q + 16, v.y);
      b.PutF(q + 20, v.z);
    }
    w.Offset(r + 24, cen);
    w.Offset(r + 28, tv);
  }
  return at;
}

// Writes the texture table ahead of the materials and checks that each layer's frame numbers fall
// inside it. A false return leaves the blob half written, which does no harm because WriteGde then
// drops it.
bool WriteMaterials(Writer& w, const GdeModel& m) {
  Blob& b = w.b;
  uint32_t tex = b.Reserve(kGdeTextureEntrySize * uint32_t(m.textures.size()), 16);
  for (size_t i = 0; i < m.textures.size(); i++) b.Put32(tex + uint32_t(i) * kGdeTextureEntrySize, m.textures[i]);
  uint32_t mat = b.Reserve(kGdeMaterialSize * uint32_t(m.materials.size()), 16);
  for (size_t i = 0; i < m.materials.size(); i++) {
    const GdeMaterial& g = m.materials[i];
    uint32_t r = mat + uint32_t(i) * kGdeMaterialSize;
    if (g.layers.size() > kGdeMaxLayers) return w.Fail("a material holds at most 2 layers");
    b.Put32(r + 104, g.flags);
    b.Put32(r + 108, uint32_t(g.layers.size()));
    for (size_t k = 0; k < g.layers.size(); k++) {
      const GdeLayer& l = g.layers[k];
      // Layers sit inside the material record from byte 112 on, so the limit on their number must
      // be checked before this write; a further layer would run past the room the record has for
      // them.
      uint32_t p = r + 112 + uint32_t(k) * kGdeLayerSize;
      if (l.frames.size() > kGdeMaxFrames) return w.Fail("a layer holds at most 8 textures");
      b.Put16(p, uint16_t(l.frames.size()));
      for (size_t f = 0; f < l.frames.size(); f++) {
        if (l.frames[f] >= m.textures.size()) return w.Fail("a layer names a texture past the texture table");
        b.Put16(p + 4 + uint32_t(f) * 2, l.frames[f]);
      }
      b.PutF(p + 36, l.uOffset);
      b.PutF(p + 40, l.vOffset);
      b.PutF(p + 44, l.uSpeed);
      b.PutF(p + 48, l.vSpeed);
      b.Put8(p + 52, l.blendOp);
      b.Put8(p + 53, l.blendKind);
      b.Put8(p + 54, l.envMix);
      b.Put8(p + 55, l.passFlags);
    }
  }
  // These are absolute positions in the header, valid because WriteGde reserves the header as the
  // first thing in the blob.
  b.Put32(8, uint32_t(m.materials.size()));
  w.Offset(12, mat);
  b.Put32(16, uint32_t(m.textures.size()));
  w.Offset(20, tex);
  if (w.layout) {
    w.layout->materials = mat;
    w.layout->textures = tex;
  }
  return true;
}

// An override of 0 or more replaces the version, so that a test can write one the format does not
// have; a negative value means the normal one.
uint32_t MeshVersion(const GdeModel& m, uint32_t normal) {
  return m.overrides.meshVersion >= 0 ? uint32_t(m.overrides.meshVersion) : normal;
}

// All four values are stored times 100, the radius like the centre: 1.5 becomes 150.
void PutSphere(Blob& b, uint32_t at, const float* sphere) {
  for (int k = 0; k < 4; k++) b.PutF(at + 4 * k, sphere[k] * 100.0f);
}

bool WriteTie(Writer& w, const GdeModel& m, uint32_t td) {
  Blob& b = w.b;
  // The rows lie inside the type data, from byte 8 on. Six rows of 48 bytes end at 8 + 288 = 296 =
  // 0x128, exactly where the sphere begins, so a seventh would overwrite it.
  if (m.rows.size() > kGdeTieRows) return w.Fail("a tie has at most 6 rows");
  b.Put32(td, MeshVersion(m, kTieVersion));
  // The override changes the stored count only; the rows written below are still those of the
  // model.
  b.Put32(td + 4, m.overrides.tieRowCount >= 0 ? uint32_t(m.overrides.tieRowCount) : uint32_t(m.rows.size()));
  PutSphere(b, td + 0x128, m.boundingSphere);
  for (size_t i = 0; i < m.rows.size(); i++) {
    const GdeTieRow& row = m.rows[i];
    uint32_t r = td + 8 + uint32_t(i) * kRowSize;
    GdeStrips all;
    float maxc = 0;
    // First pass over the row: the step depends on its largest coordinate, so it must see each
    // submesh before a vertex is quantised.
    for (const GdeSubmesh& s : row.submeshes) {
      if (!CheckStrips(w, s.geometry, "tie submesh")) return false;
      maxc = MaxCoord(s.geometry, maxc);
    }
    // One step for the whole row, as its submeshes share a vertex block and a stored scale. The
    // largest coordinate lands on 32767; a row with no extent gets a small fixed step, which
    // avoids a division by zero.
    float step = maxc > 0 ? maxc / 32767.0f : 1.0f / 32767.0f;
    // Stored row scale: positions are s16 / 32768 under a matrix scale of scale / 32768 x 0.01 x 32768.
    b.PutF(r + 4, step * 32768.0f * 100.0f);
    uint32_t vertexBase = 0;
    std::vector<uint32_t> firstVertex;
    for (const GdeSubmesh& s : row.submeshes) {
      // The submeshes' strips are joined in order into one block, and each submesh remembers where
      // its own begin. Submeshes of 10 and 6 vertices start at 0 and 10, and the block holds 16
      // vertices, 256 bytes.
      firstVertex.push_back(vertexBase);
      for (const auto& strip : s.geometry.strips) all.strips.push_back(strip);
      vertexBase += s.geometry.VertexCount();
    }
    uint32_t verts = PutVertices(b, all, step);
    b.Put32(r + 12, vertexBase * kGdeVertexSize);
    w.Offset(r + 16, verts);
    if (w.layout) w.layout->tieVertexBlocks.push_back(verts);
    uint32_t subs = b.Reserve(kSubmeshSize * uint32_t(row.submeshes.size()), 16);
    for (size_t k = 0; k < row.submeshes.size(); k++) {
      uint32_t e = subs + uint32_t(k) * kSubmeshSize;
      uint32_t size = 0;
      // The first word of the command pair holds the number of the submesh's first vertex within
      // the row's block, so the order of submeshes here must match the one used to join the
      // strips.
      uint32_t cmd = PutCommands(b, row.submeshes[k].geometry, firstVertex[k], &size);
      b.Put8(e + 2, row.submeshes[k].material);
      b.Put8(e + 3, row.submeshes[k].groupBit);
      b.Put32(e + 4, size);
      w.Offset(e + 8, cmd);
      if (w.layout) w.layout->tieCommandBlocks.push_back(cmd);
    }
    b.Put32(r + 24, uint32_t(row.submeshes.size()));
    w.Offset(r + 28, subs);
    uint32_t pieces = PutPieces(w, row.pieces);
    b.Put16(r + 32, uint16_t(row.pieces.size()));
    w.Offset(r + 36, pieces);
    uint32_t debris = b.Reserve(kDebrisSize * uint32_t(row.debris.size()), 16);
    for (size_t k = 0; k < row.debris.size(); k++) {
      b.Put32(debris + uint32_t(k) * kDebrisSize, row.debris[k].groupBit);
      b.PutF(debris + uint32_t(k) * kDebrisSize + 16, row.debris[k].radius);
    }
    b.Put32(r + 40, uint32_t(row.debris.size()));
    w.Offset(r + 44, debris);
  }
  return true;
}

// A shrub is a single piece of geometry with one material, so its command block and vertex block
// are described directly in the type data, with no table between.
bool WriteShrub(Writer& w, const GdeModel& m, uint32_t td) {
  Blob& b = w.b;
  if (!CheckStrips(w, m.shrubGeometry, "shrub")) return false;
  if (m.shrubMaterial >= m.materials.size() && !m.materials.empty()) return w.Fail("the shrub material lies past the materials");
  float maxc = MaxCoord(m.shrubGeometry, 0);
  float step = maxc > 0 ? maxc / 32767.0f : 1.0f / 32767.0f;
  b.Put32(td, MeshVersion(m, kShrubVersion));
  b.Put32(td + 4, m.vertexType);
  b.PutF(td + 8, step * 32768.0f * 100.0f);  // uniform scale x 100 over s16 / 32768 positions
  b.PutF(td + 12, m.textureScale);
  b.Put32(td + 16, m.shrubMaterial);
  PutSphere(b, td + 0x128, m.boundingSphere);
  uint32_t size = 0;
  uint32_t cmd = PutCommands(b, m.shrubGeometry, 0, &size);
  // Uses the plain repeat, unlike ties and static meshes, because the shrub's own texture scale is
  // stored at +12.
  uint32_t data = PutVertices(b, m.shrubGeometry, step, kUvRepeatPlain);
  b.Put32(td + 36, size);
  w.Offset(td + 40, cmd);
  b.Put32(td + 48, m.shrubGeometry.VertexCount() * kGdeVertexSize);
  w.Offset(td + 52, data);
  return true;
}

struct Box {
  float min[3], max[3];
};

// Quadtree over item centres in x and z: a node splits in four while it holds more than 4 items.
uint32_t BuildNodes(std::vector<Box>& nodes, std::vector<std::array<int32_t, 4>>& kids, std::vector<uint32_t>& itemNode,
                    const std::vector<Box>& items, const std::vector<uint32_t>& subset, int depth) {
  // Starts inside out, so that the first item sets both ends of each axis.
  Box box = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
  for (uint32_t i : subset) {
    for (int k = 0; k < 3; k++) {
      box.min[k] = std::min(box.min[k], items[i].min[k]);
      box.max[k] = std::max(box.max[k], items[i].max[k]);
    }
  }
  uint32_t me = uint32_t(nodes.size());
  nodes.push_back(box);
  kids.push_back({-1, -1, -1, -1});
  // Each deeper call overwrites this for its own subset, so an item ends up with the deepest node
  // that received it.
  for (uint32_t i : subset) itemNode[i] = me;
  // The depth limit bounds the recursion for items that lie so close together that splitting
  // hardly parts them.
  if (subset.size() <= 4 || depth >= 8) return me;
  float cx = 0.5f * (box.min[0] + box.max[0]), cz = 0.5f * (box.min[2] + box.max[2]);
  std::vector<uint32_t> parts[4];
  for (uint32_t i : subset) {
    float x = 0.5f * (items[i].min[0] + items[i].max[0]), z = 0.5f * (items[i].min[2] + items[i].max[2]);
    // Bit 0 is the x side and bit 1 the z side: an item with a large x and a small z goes to
    // quadrant 1. A centre exactly on the dividing line counts as the upper side.
    parts[(x >= cx ? 1 : 0) + (z >= cz ? 2 : 0)].push_back(i);
  }
  for (int q = 0; q < 4; q++) {
    // An empty quadrant keeps -1. One that took the whole subset would only repeat this node, so
    // its items stay here: five boxes about one centre all fall in the same quadrant and make no
    // child.
    if (parts[q].empty() || parts[q].size() == subset.size()) continue;
    // The result is held in a local because the call appends to `kids` and may move its storage; a
    // reference to this node's entry taken before the call could dangle.
    uint32_t child = BuildNodes(nodes, kids, itemNode, items, parts[q], depth + 1);
    kids[me][q] = int32_t(child);
  }
  return me;
}

// Works in two passes over groups, sections and items. The first checks the geometry and gathers
// the boxes and the largest coordinate; the second writes, and finds each item's box and node by
// counting in the same order.
bool WriteStatic(Writer& w, const GdeModel& m, uint32_t td) {
  Blob& b = w.b;
  float maxc = 0;
  std::vector<Box> boxes;
  for (const GdeGroup& g : m.groups) {
    if (g.material >= m.materials.size()) return w.Fail("a static mesh group names a material past the materials");
    for (const GdeSection& s : g.sections) {
      for (const GdeItem& it : s.items) {
        if (!CheckStrips(w, it.geometry, "static mesh item")) return false;
        // The byte size goes into a 16-bit field: 4095 vertices take 65520 bytes, while 4096 would
        // take 65536 and wrap to 0.
        if (it.geometry.VertexCount() * kGdeVertexSize > 0xFFFF) return w.Fail("a static mesh item holds at most 4095 vertices");
        maxc = MaxCoord(it.geometry, maxc);
        Box bx = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (const auto& strip : it.geometry.strips) {
          for (const GdeVertex& v : strip) {
            const float p[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; k++) {
              bx.min[k] = std::min(bx.min[k], p[k]);
              bx.max[k] = std::max(bx.max[k], p[k]);
            }
          }
        }
        boxes.push_back(bx);
      }
    }
  }
  // A single step serves the whole mesh, since only one scale is stored. It also means that a
  // corner shared by two items is rounded to the same position in both, leaving no crack between
  // them.
  float step = maxc > 0 ? maxc / 32767.0f : 1.0f / 32767.0f;
  b.Put32(td, MeshVersion(m, kStaticVersion));
  // Stored x 100: the level's world and sky matrices carry the factor 0.01, as tie matrices do.
  b.PutF(td + 4, step * 100.0f);
  // Quadtree first, so that items know their node.
  std::vector<uint32_t> itemNode(boxes.size(), 0);
  uint32_t nodesAt = 0;
  if (m.quadtree && !boxes.empty()) {
    std::vector<Box> nodes;
    std::vector<std::array<int32_t, 4>> kids;
    std::vector<uint32_t> all(boxes.size());
    for (uint32_t i = 0; i < all.size(); i++) all[i] = i;
    // BuildNodes appends a node before its children, so the root is node 0 and the table's offset
    // is also the root's.
    BuildNodes(nodes, kids, itemNode, boxes, all, 0);
    nodesAt = b.Reserve(kNodeSize * uint32_t(nodes.size()), 16);
    for (size_t i = 0; i < nodes.size(); i++) {
      uint32_t n = nodesAt + uint32_t(i) * kNodeSize;
      for (int k = 0; k < 3; k++) {
        b.PutF(n + 4 * k, nodes[i].min[k]);
        b.PutF(n + 12 + 4 * k, nodes[i].max[k]);
      }
      for (int q = 0; q < 4; q++) {
        // Children are stored as file offsets of their records, not as indices: child 3 gives
        // nodesAt + 132. A missing child gets no offset word, and so no entry in the layout's
        // list.
        if (kids[i][q] >= 0) w.Offset(n + 28 + 4 * q, nodesAt + uint32_t(kids[i][q]) * kNodeSize);
      }
    }
    w.Offset(td + 24, nodesAt);
  }
  uint32_t groups = b.Reserve(kGroupSize * uint32_t(m.groups.size()), 16);
  b.Put32(td + 16, uint32_t(m.groups.size()));
  w.Offset(td + 20, groups);
  uint32_t itemIndex = 0;
  for (size_t gi = 0; gi < m.groups.size(); gi++) {
    const GdeGroup& g = m.groups[gi];
    uint32_t gr = groups + uint32_t(gi) * kGroupSize;
    uint32_t secs = b.Reserve(kSectionSize * uint32_t(g.sections.size()), 16);
    b.Put16(gr, g.material);
    b.Put16(gr + 2, uint16_t(g.sections.size()));
    w.Offset(gr + 4, secs);
    for (size_t si = 0; si < g.sections.size(); si++) {
      const GdeSection& s = g.sections[si];
      uint32_t sr = secs + uint32_t(si) * kSectionSize;
      uint32_t items = b.Reserve(kItemSize * uint32_t(s.items.size()), 16);
      b.Put16(sr, s.groupBit);
      b.Put16(sr + 2, uint16_t(s.items.size()));
      w.Offset(sr + 4, items);
      // itemIndex is not reset per section: it runs on over the whole mesh, in step with `boxes`
      // and `itemNode`. Changing the order of these loops or of the first pass alone would give
      // items the boxes of others.
      for (size_t ii = 0; ii < s.items.size(); ii++, itemIndex++) {
        const GdeItem& it = s.items[ii];
        uint32_t ir = items + uint32_t(ii) * kItemSize;
        uint32_t csize = 0;
        uint32_t cmd = PutCommands(b, it.geometry, 0, &csize);
        uint32_t data = PutVertices(b, it.geometry, step);
        const Box& bx = boxes[itemIndex];
        b.Put16(ir, uint16_t(itemNode[itemIndex]));
        b.Put16(ir + 4, uint16_t(csize));
        b.Put16(ir + 6, uint16_t(it.geometry.VertexCount() * kGdeVertexSize));
        w.Offset(ir + 8, cmd);
        w.Offset(ir + 16, data);
        float r2 = 0;
        for (int k = 0; k < 3; k++) {
          // The item's sphere sits at the centre of its box and reaches to the corners: a box of 6
          // by 8 by 0 gives the square root of 9 + 16, a radius of 5.
          float c = 0.5f * (bx.min[k] + bx.max[k]);
          b.PutF(ir + 24 + 4 * k, c);
          r2 += (bx.max[k] - c) * (bx.max[k] - c);
        }
        b.PutF(ir + 36, std::sqrt(r2));
        if (w.layout) w.layout->staticItems.push_back(ir);
      }
      uint32_t pieces = PutPieces(w, s.pieces);
      b.Put16(sr + 8, uint16_t(s.pieces.size()));
      w.Offset(sr + 12, pieces);
    }
  }
  return true;
}

bool WriteGrid(Writer& w, const GdeModel& m, uint32_t td) {
  Blob& b = w.b;
  uint32_t patches = b.Reserve(kPatchSize * uint32_t(m.patches.size()), 16);
  b.Put32(td, uint32_t(m.patches.size()));
  w.Offset(td + 4, patches);
  for (size_t i = 0; i < m.patches.size(); i++) {
    const GdeGridPatch& p = m.patches[i];
    uint32_t pr = patches + uint32_t(i) * kPatchSize;
    if (p.a > 15 || p.b > 15) return w.Fail("grid exponents above 15");
    // Exponents a = 2 and b = 3 give 4 rows and 2 * 8 + 2 = 18 columns, 72 vertices. A patch that
    // brings its own vertices must have exactly that many.
    uint32_t rows = 1u << p.a, cols = 2u * (1u << p.b) + 2u;
    uint32_t count = rows * cols;
    if (!p.vertices.empty() && p.vertices.size() != count * kGdeGridVertexSize) {
      return w.Fail("a grid patch's vertices do not match its exponents");
    }
    b.Put8(pr, p.levels);
    b.Put8(pr + 1, p.a);
    b.Put8(pr + 2, p.b);
    // Room for at least one entry, because the first is filled in below even when the patch has 0
    // levels. Entries past the first are reserved but not given rows, columns or vertices here.
    uint32_t table = b.Reserve(kLevelEntrySize * std::max<uint32_t>(p.levels, 1), 16);
    w.Offset(pr + 24, table);
    uint32_t verts = b.Reserve(count * kGdeGridVertexSize, 16);
    if (!p.vertices.empty()) {
      std::copy(p.vertices.begin(), p.vertices.end(), b.bytes().begin() + verts);
    } else {
      // With no vertices given, a plain lattice is made: column 3 of row 2 gets 3 and 2 at +0 and
      // +4, and 768 and 512 at +6 and +8.
      for (uint32_t r = 0; r < rows; r++) {
        for (uint32_t c = 0; c < cols; c++) {
          uint32_t q = verts + (r * cols + c) * kGdeGridVertexSize;
          b.Put16(q + 0, uint16_t(c));
          b.Put16(q + 4, uint16_t(r));
          b.Put16(q + 6, uint16_t(c * 256));
          b.Put16(q + 8, uint16_t(r * 256));
          b.Put16(q + 10, 0xFFFF);
        }
      }
    }
    b.Put32(table, rows);
    b.Put32(table + 4, cols);
    w.Offset(table + 8, verts);
    if (w.layout) w.layout->gridPatches.push_back(pr);
  }
  return true;
}

bool WriteDeformable(Writer& w, const GdeModel& m, uint32_t td) {
  Blob& b = w.b;
  b.Put32(td, MeshVersion(m, kDeformableVersion));
  for (int k = 0; k < 6; k++) {
    const std::vector<uint8_t>& block = m.deformableBlocks[k];
    // The blocks are copied as they stand. An empty one still gets 16 bytes of its own, so that
    // its offset word leads to a place inside the file.
    uint32_t at = block.empty() ? b.Reserve(16, 16) : b.Append(block, 16);
    w.Offset(td + kDeformableSlots[k], at);
  }
  return true;
}

}  // namespace

uint32_t GdeStrips::VertexCount() const {
  uint32_t n = 0;
  for (const auto& s : strips) n += uint32_t(s.size());
  return n;
}

// On failure `out` is left as it was, because the bytes are handed over only at the end. `layout`
// is cleared at the start and may be partly filled when false comes back.
bool WriteGde(const GdeModel& m, std::vector<uint8_t>* out, std::string* error, GdeLayout* layout) {
  std::string dummy;
  // A caller that passes no error string gets a local one, which keeps Fail free of null checks.
  Writer w{Blob(), error ? error : &dummy, layout};
  if (layout) *layout = GdeLayout();
  Blob& b = w.b;
  b.Reserve(kGdeHeaderSize, 16);
  b.Put32(0, m.overrides.version >= 0 ? uint32_t(m.overrides.version) : kGdeVersion);
  b.Put32(4, m.meshType);
  b.PutF(56, m.shadowSize);
  if (!WriteMaterials(w, m)) return false;
  // Enough for a static mesh, whose last field, the quadtree offset at +24, ends at 28. Ties and
  // shrubs need the larger block because their sphere lies at 0x128.
  uint32_t tdSize = 32;
  switch (m.meshType) {
    case kMeshTie:
    case kMeshShrub:
      tdSize = kGdeTypeDataSize;
      break;
    case kMeshDeformable:
      tdSize = kDeformableHeaderSize;
      break;
    case kMeshGrid:
      tdSize = 8;
      break;
    default:
      break;
  }
  // Reserved before the kind's own writer runs, so that the blocks it appends come after the type
  // data and the header can already point to it.
  uint32_t td = b.Reserve(tdSize, 16);
  w.Offset(28, td);
  if (layout) layout->typeData = td;
  bool ok = true;
  switch (m.meshType) {
    case kMeshStatic: ok = WriteStatic(w, m, td); break;
    case kMeshShrub: ok = WriteShrub(w, m, td); break;
    case kMeshTie: ok = WriteTie(w, m, td); break;
    case kMeshDeformable: ok = WriteDeformable(w, m, td); break;
    case kMeshGrid: ok = WriteGrid(w, m, td); break;
    default: break;  // other kinds: a header only (tests of refused kinds)
  }
  if (!ok) return false;
  b.Align(16);
  *out = b.bytes();
  return true;
}

// A flat square centred on the origin in x and z, one strip per row. Size 4 with n = 2 gives 2
// strips of 6 vertices from -2 to 2. Strips hold 2 * (n + 1) vertices, so CheckStrips accepts them
// up to n = 32766.
GdeStrips MakeSheet(float size, uint32_t n, float height) {
  GdeStrips s;
  if (n == 0) n = 1;
  float step = size / float(n), x0 = -0.5f * size;
  for (uint32_t r = 0; r < n; r++) {
    std::vector<GdeVertex> strip;
    for (uint32_t c = 0; c <= n; c++) {
      // Alternates between this row's edge and the next one's, the zigzag a triangle strip needs
      // to cover the cells between them.
      for (uint32_t k = 0; k < 2; k++) {
        GdeVertex v;
        v.x = x0 + float(c) * step;
        v.z = x0 + float(r + k) * step;
        v.y = height;
        v.u = float(c) / float(n);
        v.v = float(r + k) / float(n);
        strip.push_back(v);
      }
    }
    s.strips.push_back(std::move(strip));
  }
  return s;
}

GdeStrips MakeBox(float hx, float hy, float hz) {
  GdeStrips s;
  const float sx[2] = {-hx, hx}, sy[2] = {-hy, hy}, sz[2] = {-hz, hz};
  // The corner number holds one bit per axis, x in bit 0, y in bit 1 and z in bit 2: corner 5 is
  // (hx, -hy, hz).
  auto corner = [&](int i) {
    GdeVertex v;
    v.x = sx[i & 1];
    v.y = sy[(i >> 1) & 1];
    v.z = sz[(i >> 2) & 1];
    v.u = float(i & 1);
    v.v = float((i >> 1) & 1);
    return v;
  };
  // Each face lists its corners around the edge, not in strip order, and is cut along the diagonal
  // from its first to its third corner. In right-handed axes they all run clockwise seen from
  // outside; a new order must keep that, or some faces would turn the other way.
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (const auto& f : faces) {
    // Two strips of 3 vertices per face make 12 strips and 36 vertices, with no corners shared.
    s.strips.push_back({corner(f[0]), corner(f[1]), corner(f[2])});
    s.strips.push_back({corner(f[0]), corner(f[2]), corner(f[3])});
  }
  return s;
}

}  // namespace lvlw
