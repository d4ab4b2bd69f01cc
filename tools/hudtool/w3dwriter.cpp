/*
 * Writes two binary containers and the pictures inside them. W3dFromJson parses a layout into a
 * W3dDesc, rendering its pictures through BuildSprite, and BuildW3d serialises that as a header,
 * three offset tables, screens, elements and pictures. SpritesFromJson renders a numbered list of
 * sprites, and BuildPakk joins files into an aligned package. BuildW3d reserves its offset tables
 * first and fills them once the positions are known; the checksum comes last because it covers the
 * tables.
 */
#include "tools/hudtool/w3dwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/json.h"

namespace hudw {
namespace {

// Two signed 12-bit values in one word, x in bits 16 to 27 and y in bits 0 to 11: Pack(-1, 5) is
// 0x0FFF0005. Bits 28 and up stay clear, and callers use bit 28 as the keyed flag.
uint32_t Pack(int32_t x, int32_t y) { return (uint32_t(x) & 0xFFFu) << 16 | (uint32_t(y) & 0xFFFu); }
// Has to be asked before Pack, which cuts values silently: 2048 would be stored with the same bits
// as -2048.
bool Fits12(int32_t v) { return v >= -2048 && v <= 2047; }

// The output as a growing list of words. W is 1 for the wide form and 0 otherwise; Extra adds a
// zero word in the wide form only, which lets one code path write both. Offset is the byte
// position of the next word.
struct Words {
  std::vector<uint32_t> w;
  uint32_t W;
  void Put(uint32_t v) { w.push_back(v); }
  void Extra() {
    if (W) w.push_back(0);
  }
  uint32_t Offset() const { return uint32_t(w.size() * 4); }
};

// Appends one element. The first word holds the kind from bit 29 up (2 rectangle, 3 reference, 0
// picture) and visibility in bit 28. On failure o may hold half an element; BuildW3d then gives up
// without touching its output.
bool PutElement(Words& o, const W3dElement& e, const W3dDesc& d, std::string* error) {
  const uint32_t visible = e.visible ? 1u << 28 : 0;
  o.Extra();
  if (e.kind == W3dElement::Rect) {
    for (int32_t v : e.rect)
      if (!Fits12(v)) return *error = "a rectangle corner is outside -2048..2047", false;
    o.Put(2u << 29 | visible);
    o.Extra();
    o.Put(Pack(e.rect[0], e.rect[1]) | (e.keyed ? 1u << 28 : 0));
    o.Put(Pack(e.rect[2], e.rect[3]));
    // Key values take a full word each, unlike the packed corners.
    if (e.keyed)
      for (int32_t v : e.key) o.Put(uint32_t(v));
    return true;
  }
  if (!Fits12(e.x) || !Fits12(e.y)) return *error = "a position is outside -2048..2047", false;
  if (e.kind == W3dElement::Reference) {
    o.Put(3u << 29 | visible);
    o.Extra(), o.Extra();
    o.Put(Pack(e.x, e.y));
    o.Extra();
    o.Put(e.target);
    return true;
  }
  // The group count shares its word with the visible flag in bit 28, so it may use only the 28
  // bits below.
  if (e.groups.size() > 0x0FFFFFFFu) return *error = "too many groups", false;
  o.Put(visible | uint32_t(e.groups.size()));
  o.Extra();
  o.Put(Pack(e.x, e.y));
  for (const W3dGroup& g : e.groups) {
    // Picture 0 means an untextured group; other numbers count from 1 into d.pictures. The limit
    // of 63 comes from the 6-bit field in the group's header word.
    if (g.picture > 63 || (g.picture && g.picture > d.pictures.size()))
      return *error = "a group names picture " + std::to_string(g.picture) + " that is not there", false;
    std::vector<uint32_t> data;
    // Key positions are collected apart and appended after the last vertex, so every vertex record
    // in a group has the same length whether or not it is keyed.
    std::vector<uint32_t> keys;
    for (const W3dVertex& v : g.vertices) {
      if (!Fits12(v.x) || !Fits12(v.y) || !Fits12(v.kx) || !Fits12(v.ky))
        return *error = "a vertex is outside -2048..2047", false;
      const uint32_t pos = Pack(v.x, v.y) | (v.keyed ? 1u << 28 : 0);
      // The place of the padding word in the wide form depends on the vertex layout. With texture
      // and colour it follows the colour (u, v, colour, 0, position); with texture only it comes
      // first (0, u, v, position); with colour only it sits between colour and position.
      if (g.picture && g.vertexColours) {
        data.insert(data.end(), {v.u & 0xFFFFu, v.v & 0xFFFFu, v.colour});
        if (o.W) data.push_back(0);
      } else if (g.picture) {
        if (o.W) data.push_back(0);
        data.insert(data.end(), {v.u & 0xFFFFu, v.v & 0xFFFFu});
      } else if (g.vertexColours) {
        data.push_back(v.colour);
        if (o.W) data.push_back(0);
      } else if (o.W) {
        data.push_back(0);
      }
      data.push_back(pos);
      if (v.keyed) {
        if (o.W) keys.push_back(0);
        keys.push_back(Pack(v.kx, v.ky));
      }
    }
    data.insert(data.end(), keys.begin(), keys.end());
    o.Extra();
    // The byte length covers vertices and keys, but not the header word or the shared colour
    // written after it.
    o.Put(uint32_t(data.size() * 4));
    o.Extra();
    // Bit 31 marks vertex colours, bits 25 to 30 hold the picture, bit 24 the highlight, and the
    // vertex count sits below. Four plain vertices with picture 3 give 0x06000004.
    o.Put((g.vertexColours ? 1u << 31 : 0) | g.picture << 25 | (g.highlight ? 1u << 24 : 0) |
          uint32_t(g.vertices.size()));
    // One colour for the whole group, present only when the vertices carry none, so a reader must
    // test bit 31 before looking for it.
    if (!g.vertexColours) {
      o.Extra();
      o.Put(g.colour);
    }
    o.w.insert(o.w.end(), data.begin(), data.end());
  }
  return true;
}

// Text is read with base 0, so "0xFF00FF00" is hexadecimal, and text that is no number gives 0.
// Numbers pass through int64_t so that negative ones wrap: -1 becomes 0xFFFFFFFF.
uint32_t Colour(const lvlw::Json& j) {
  if (j.IsString()) return uint32_t(std::strtoul(j.str().c_str(), nullptr, 0));
  return uint32_t(int64_t(j.number()));
}
// A missing key arrives as null and gets the same message as a wrong length. On a bad entry the
// values before it have already been written to out.
bool Ints(const lvlw::Json* j, size_t n, int32_t* out, const char* what, std::string* error) {
  if (!j || !j->IsArray() || j->size() != n) return *error = std::string(what) + " needs " + std::to_string(n) + " numbers", false;
  for (size_t i = 0; i < n; ++i) {
    if (!(*j)[i].IsNumber()) return *error = (*j)[i].where() + ": a number", false;
    out[i] = int32_t((*j)[i].number());
  }
  return true;
}
// The fallback applies only when the key is absent. Values go through Colour, so any number read
// here may also be given as text.
uint32_t Number(const lvlw::Json& obj, const char* key, uint32_t fallback) {
  const lvlw::Json* j = obj.Get(key);
  return j ? Colour(*j) : fallback;
}

bool SpriteFromJson(const lvlw::Json& s, SpriteDesc* out, std::string* error) {
  out->width = Number(s, "width", 32);
  out->height = Number(s, "height", 32);
  if (const lvlw::Json* shapes = s.Get("shapes")) {
    for (const lvlw::Json& j : shapes->items()) {
      SpriteShape sh;
      sh.colour = Number(j, "colour", 0xFFFFFFFFu);
      // The first key found decides the kind, in the order rect, circle, triangle, glyph; further
      // kind keys in the same object are ignored.
      if (j.Get("rect")) {
        sh.kind = SpriteShape::Rect;
        if (!Ints(j.Get("rect"), 4, sh.p, "rect", error)) return false;
      } else if (j.Get("circle")) {
        sh.kind = SpriteShape::Circle;
        if (!Ints(j.Get("circle"), 3, sh.p, "circle", error)) return false;
      } else if (j.Get("triangle")) {
        sh.kind = SpriteShape::Triangle;
        if (!Ints(j.Get("triangle"), 6, sh.p, "triangle", error)) return false;
      } else if (const lvlw::Json* g = j.Get("glyph")) {
        sh.kind = SpriteShape::Glyph;
        // size() counts bytes, so a character that takes several bytes is refused too.
        if (!g->IsString() || g->str().size() != 1) return *error = j.where() + ": a glyph is one character", false;
        sh.glyph = uint8_t(g->str()[0]);
        if (!Ints(j.Get("at"), 2, sh.p, "glyph \"at\"", error)) return false;
      } else {
        return *error = j.where() + ": a shape is a rect, circle, triangle or glyph", false;
      }
      out->shapes.push_back(sh);
    }
  }
  return true;
}

// Cross product of the edge from corner a to corner b with the point: its sign tells the side, and
// 0 means on the line. For an edge from (0, 0) to (4, 0) the point (1, 1) gives 4. The 64-bit
// arithmetic keeps the products from overflowing.
int64_t Edge(const int32_t* p, int a, int b, int64_t x, int64_t y) {
  return (int64_t(p[2 * b]) - p[2 * a]) * (y - p[2 * a + 1]) - (int64_t(p[2 * b + 1]) - p[2 * a + 1]) * (x - p[2 * a]);
}

}  // namespace

// The common reflected CRC-32, worked out bit by bit without a table. Empty input gives 0.
uint32_t Crc32(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

bool BuildW3d(const W3dDesc& d, std::vector<uint8_t>* out, std::string* error, W3dLayout* layout) {
  Words o{{}, d.wide ? 1u : 0u};
  W3dLayout lay;
  // One more than the highest element number, which is the last key because the map is sorted.
  // Numbers without an element still get a slot.
  const uint32_t ne = d.elements.empty() ? 0 : d.elements.rbegin()->first + 1;
  // The four header words. Words 2 and 3, the body size and the checksum, are filled in at the
  // end.
  o.w = {0, d.flags | (d.wide ? 1u : 0u), 0, 0};
  // Writes a count, notes the byte offset of the first slot and reserves zeroed slots, since the
  // offsets are not known yet.
  auto table = [&](uint32_t count, uint32_t* at) {
    o.Extra();
    o.Put(count);
    *at = o.Offset();
    o.w.resize(o.w.size() + count);
  };
  table(uint32_t(d.screens.size()), &lay.screenTable);
  table(ne, &lay.elementTable);
  table(uint32_t(d.pictures.size()), &lay.pictureTable);
  for (size_t i = 0; i < d.screens.size(); ++i) {
    const W3dScreen& s = d.screens[i];
    lay.screens.push_back(o.Offset());
    if (o.W) {
      o.Put(0);
      // Rounds up with at least one zero byte to spare: a name of 3 characters takes one word, a
      // name of 4 takes two.
      std::vector<uint32_t> name((s.name.size() + 4) / 4, 0);
      std::memcpy(name.data(), s.name.data(), s.name.size());
      o.Put(uint32_t(name.size()));
      o.w.insert(o.w.end(), name.begin(), name.end());
      o.Put(0);
    }
    o.Put(uint32_t(s.elements.size()));
    o.w.insert(o.w.end(), s.elements.begin(), s.elements.end());
  }
  // Stands in for unused numbers, so every slot of the element table points at a valid, invisible
  // rectangle.
  const W3dElement hidden{W3dElement::Rect, false};
  for (uint32_t n = 0; n < ne; ++n) {
    lay.elements.push_back(o.Offset());
    const auto it = d.elements.find(n);
    if (!PutElement(o, it == d.elements.end() ? hidden : it->second, d, error)) {
      *error = "element " + std::to_string(n) + ": " + *error;
      return false;
    }
  }
  // Padding puts the GIM data itself, not the record, on a 16-byte boundary. The data follows 4
  // bytes of record in the narrow form and 12 in the wide one: a narrow record due at offset 100
  // moves to 108, and its data starts at 112.
  for (const W3dPicture& p : d.pictures) {
    while ((o.Offset() + 4 + 8 * o.W) % 16) o.Put(0);
    lay.pictures.push_back(o.Offset());
    o.Extra();
    o.Put(p.index);
    o.Extra();
    std::vector<uint32_t> gim((p.gim.size() + 3) / 4, 0);
    std::memcpy(gim.data(), p.gim.data(), p.gim.size());
    o.w.insert(o.w.end(), gim.begin(), gim.end());
  }
  // The layout holds byte offsets, hence the division by 4 to index words. This has to come before
  // the checksum.
  for (size_t i = 0; i < d.screens.size(); ++i) o.w[lay.screenTable / 4 + i] = lay.screens[i];
  for (uint32_t n = 0; n < ne; ++n) o.w[lay.elementTable / 4 + n] = lay.elements[n];
  for (size_t i = 0; i < d.pictures.size(); ++i) o.w[lay.pictureTable / 4 + i] = lay.pictures[i];
  // Size without the 16-byte header; the checksum below skips the header as well.
  o.w[2] = o.Offset() - 16;
  out->resize(o.w.size() * 4);
  std::memcpy(out->data(), o.w.data(), out->size());
  const uint32_t crc = Crc32(out->data() + 16, out->size() - 16);
  std::memcpy(out->data() + 12, &crc, 4);
  if (layout) *layout = lay;
  return true;
}

// Lets gimw build a valid file of the right size, paints the shapes into a separate buffer, and
// copies that over the file's pixel area.
bool BuildSprite(const SpriteDesc& d, const std::vector<uint8_t>& font, std::vector<uint8_t>* gim,
                 std::string* error) {
  gimw::Desc g;
  g.width = d.width, g.height = d.height, g.format = gimw::F8888, g.colours = {0};
  gimw::Layout lay;
  if (!gimw::Build(g, gim, error, &lay)) return false;
  // Starts fully transparent. A shape replaces the pixels it covers instead of blending, so the
  // last one wins, alpha included.
  std::vector<uint32_t> px(size_t(d.width) * d.height, 0);
  for (const SpriteShape& s : d.shapes) {
    for (int32_t y = 0; y < int32_t(d.height); ++y)
      for (int32_t x = 0; x < int32_t(d.width); ++x) {
        bool in = false;
        uint32_t c = s.colour;
        const int64_t cx = 2 * x + 1, cy = 2 * y + 1;  // pixel centres at twice the scale
        switch (s.kind) {
          case SpriteShape::Rect: in = x >= s.p[0] && x <= s.p[2] && y >= s.p[1] && y <= s.p[3]; break;
          case SpriteShape::Circle: {
            // The centre is doubled like the pixel position, so the squared radius is multiplied
            // by 4. Radius 1 at (5, 5) covers the 2 x 2 pixels from 4 to 5: their distances are 1
            // each way and 1 + 1 <= 4, while pixel 6 has distance 3.
            const int64_t dx = cx - 2 * s.p[0], dy = cy - 2 * s.p[1];
            in = dx * dx + dy * dy <= 4 * int64_t(s.p[2]) * s.p[2];
            break;
          }
          case SpriteShape::Triangle: {
            int32_t q[6];
            // Corners are doubled to match cx and cy. The test below accepts all signs positive or
            // all negative, so corners may be given in either direction.
            for (int i = 0; i < 6; ++i) q[i] = 2 * s.p[i];
            const int64_t a = Edge(q, 0, 1, cx, cy), b = Edge(q, 1, 2, cx, cy), e = Edge(q, 2, 0, cx, cy);
            in = (a >= 0 && b >= 0 && e >= 0) || (a <= 0 && b <= 0 && e <= 0);
            break;
          }
          case SpriteShape::Glyph: {
            const int32_t gx = x - s.p[0], gy = y - s.p[1];
            // A font picture that is empty or too small draws nothing and is not an error.
            if (font.size() >= 256 * 256 && gx >= 0 && gx < 16 && gy >= 0 && gy < 16) {
              // The font is a grid of 16 x 16 cells with one byte per pixel. 'A' is 65, so its
              // cell is row 4, column 1, starting at font pixel (16, 64).
              const uint8_t a = font[size_t((s.glyph / 16) * 16 + gy) * 256 + (s.glyph % 16) * 16 + gx];
              in = a != 0;
              // The glyph's value scales the shape's alpha: 255 with a value of 128 gives 128. The
              // colour bits stay as they are.
              c = (c & 0xFFFFFFu) | uint32_t(((c >> 24) * a) / 255) << 24;
            }
            break;
          }
        }
        if (in) px[size_t(y) * d.width + x] = c;
      }
  }
  std::memcpy(gim->data() + lay.imagePixels, px.data(), px.size() * 4);
  return true;
}

std::vector<uint8_t> BuildPakk(const std::vector<std::vector<uint8_t>>& files, bool extraWord) {
  // With three files and no extra word the table ends at 16 + 3 * 8 = 40, and the first file
  // starts at 48, the next multiple of 16.
  const uint32_t tableAt = 16 + (extraWord ? 4 : 0), tableBytes = tableAt + 8 * uint32_t(files.size());
  std::vector<uint8_t> out((tableBytes + 15) & ~15u, 0);
  const uint32_t head[4] = {0x4B4B4150u, 0x11060000u | (extraWord ? 1u : 0u), tableBytes, uint32_t(files.size())};
  std::memcpy(out.data(), head, 16);
  for (size_t i = 0; i < files.size(); ++i) {
    // Taken before the file is appended, when the end of out is the aligned start of this file.
    // The size stored is the real one, without the padding added after it.
    const uint32_t entry[2] = {uint32_t(out.size()), uint32_t(files[i].size())};
    std::memcpy(out.data() + tableAt + 8 * i, entry, 8);
    out.insert(out.end(), files[i].begin(), files[i].end());
    out.resize((out.size() + 15) & ~size_t(15), 0);
  }
  return out;
}

bool W3dFromJson(const lvlw::Json& j, const std::vector<uint8_t>& font, W3dDesc* out, std::string* error) {
  *out = {};
  // Anything but a true boolean selects the narrow form.
  if (const lvlw::Json* w = j.Get("wide")) out->wide = w->IsBool() && w->boolean();
  if (const lvlw::Json* pics = j.Get("pictures")) {
    for (const lvlw::Json& p : pics->items()) {
      SpriteDesc s;
      W3dPicture pic;
      if (!SpriteFromJson(p, &s, error) || !BuildSprite(s, font, &pic.gim, error)) return false;
      out->pictures.push_back(std::move(pic));
    }
  }
  if (const lvlw::Json* els = j.Get("elements")) {
    for (const lvlw::Json& e : els->items()) {
      const lvlw::Json* n = e.Get("n");
      const lvlw::Json* kind = e.Get("kind");
      if (!n || !n->IsNumber() || n->number() < 0 || !kind || !kind->IsString())
        return *error = e.where() + ": an element needs \"n\" and \"kind\"", false;
      const uint32_t number = uint32_t(n->number());
      // Refused here because the map would otherwise quietly keep only the later element.
      if (out->elements.count(number)) return *error = e.where() + ": element " + std::to_string(number) + " twice", false;
      W3dElement el;
      if (const lvlw::Json* h = e.Get("hidden")) el.visible = !(h->IsBool() && h->boolean());
      if (const lvlw::Json* at = e.Get("at")) {
        int32_t p[2];
        if (!Ints(at, 2, p, "\"at\"", error)) return false;
        el.x = p[0], el.y = p[1];
      }
      if (kind->str() == "rect") {
        el.kind = W3dElement::Rect;
        if (!Ints(e.Get("rect"), 4, el.rect, "\"rect\"", error)) return false;
        if (e.Get("key")) {
          el.keyed = true;
          if (!Ints(e.Get("key"), 4, el.key, "\"key\"", error)) return false;
        }
      } else if (kind->str() == "ref") {
        el.kind = W3dElement::Reference;
        el.target = Number(e, "target", 0);
      } else if (kind->str() == "picture") {
        el.kind = W3dElement::Picture;
        if (const lvlw::Json* groups = e.Get("groups"))
          for (const lvlw::Json& g : groups->items()) {
            W3dGroup gr;
            gr.picture = Number(g, "picture", 0);
            gr.colour = Number(g, "colour", 0xFFFFFFFFu);
            if (const lvlw::Json* h = g.Get("highlight")) gr.highlight = h->IsBool() && h->boolean();
            const lvlw::Json* verts = g.Get("vertices");
            const lvlw::Json* uv = g.Get("uv");
            const lvlw::Json* colours = g.Get("colours");
            // The mere presence of "colours" switches the whole group. If the list is shorter than
            // the vertices, the rest keep the default colour of W3dVertex.
            gr.vertexColours = colours != nullptr;
            if (!verts || !verts->IsArray()) return *error = g.where() + ": a group needs \"vertices\"", false;
            for (size_t i = 0; i < verts->size(); ++i) {
              W3dVertex v;
              const lvlw::Json& p = (*verts)[i];
              int32_t q[4] = {0, 0, 0, 0};
              // Two values are a position; four add a key position and mark the vertex as keyed.
              // Any other length is checked against 2 and fails.
              if (!Ints(&p, p.size() == 4 ? 4 : 2, q, "a vertex", error)) return false;
              v.x = q[0], v.y = q[1], v.keyed = p.size() == 4, v.kx = q[2], v.ky = q[3];
              if (uv && i < uv->size()) {
                int32_t t[2];
                if (!Ints(&(*uv)[i], 2, t, "a uv pair", error)) return false;
                v.u = uint32_t(t[0]), v.v = uint32_t(t[1]);
              }
              if (colours && i < colours->size()) v.colour = Colour((*colours)[i]);
              gr.vertices.push_back(v);
            }
            el.groups.push_back(std::move(gr));
          }
      } else {
        return *error = kind->where() + ": kind is rect, ref or picture", false;
      }
      out->elements[number] = std::move(el);
    }
  }
  if (const lvlw::Json* screens = j.Get("screens")) {
    for (const lvlw::Json& s : screens->items()) {
      W3dScreen sc;
      if (const lvlw::Json* name = s.Get("name")) sc.name = name->str();
      if (const lvlw::Json* els = s.Get("elements"))
        for (const lvlw::Json& e : els->items()) sc.elements.push_back(uint32_t(e.number()));
      out->screens.push_back(std::move(sc));
    }
  }
  return true;
}

// Files come out in number order without gaps, so sprite n is at index n - 1.
bool SpritesFromJson(const lvlw::Json& j, const std::vector<uint8_t>& font,
                     std::vector<std::vector<uint8_t>>* files, std::string* error) {
  files->clear();
  const lvlw::Json* sprites = j.Get("sprites");
  if (!sprites || !sprites->IsArray()) return *error = "\"sprites\" must list the sprites", false;
  std::map<uint32_t, std::vector<uint8_t>> byNumber;
  for (const lvlw::Json& s : sprites->items()) {
    // A missing "n" reads as 0 and is refused by the range check.
    const uint32_t n = Number(s, "n", 0);
    if (n < 1 || n > 255) return *error = s.where() + ": sprite numbers are 1 to 255", false;
    SpriteDesc d;
    if (!SpriteFromJson(s, &d, error) || !BuildSprite(d, font, &byNumber[n], error)) return false;
  }
  // The highest number decides the length: sprites 1 and 4 give four files, with a clear 1 x 1
  // picture for 2 and 3. An empty list gives no files and still succeeds.
  const uint32_t count = byNumber.empty() ? 0 : byNumber.rbegin()->first;
  SpriteDesc clear;
  clear.width = clear.height = 1;
  for (uint32_t n = 1; n <= count; ++n) {
    auto it = byNumber.find(n);
    files->emplace_back();
    if (it != byNumber.end()) files->back() = std::move(it->second);
    else if (!BuildSprite(clear, font, &files->back(), error)) return false;
  }
  return true;
}

}  // namespace hudw
