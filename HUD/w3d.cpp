/*
 * Checks a word-based layout file, fixes it up in place and draws its elements. HUD_FixupLayout
 * runs the checker over the tables and records, turns the table offsets into addresses and only
 * then publishes them in s_layout, which lookups and draws read. Drawing does not repeat the size
 * checks, so the buffer has to stay in place and keep its structure while it is installed. A draw
 * fills a rectangle, follows a reference to another element, or walks a picture's vertex groups
 * into triangle strips.
 */
#include "HUD/w3d.h"

#include <cmath>

#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/texture.h"
#include "HUD/hudtext.h"
#include "SHARED/error.h"
#include "SHARED/signature.h"
#include "platform/gu/gu.h"

namespace {

constexpr const char* kSrc = "HUD/w3d";

struct Layout {
  uint32_t* file;
  uint32_t size;
  uint32_t W;  // 1 in the wide layout: the extra word before most fields
  uint32_t* screens;
  uint32_t screenCount;
  uint32_t* elements;
  uint32_t elementCount;
  uint32_t* pictures;
  uint32_t pictureCount;
};
Layout s_layout;

// ---- The check of a file before it is installed: every offset, count, group size and picture
// number against the bytes read and the tables.

struct Checker {
  const uint32_t* w;
  uint32_t words;  // whole words read
  uint32_t base;   // the file's address, for tables that hold addresses already
  bool fixed;
  uint32_t W;
  const char* fault = nullptr;
  int32_t element = -1;

  bool Fail(const char* why) {
    if (!fault) fault = why;
    return false;
  }
  // Word index of a table entry's record that needs `need` words.
  bool Record(uint32_t entry, uint32_t need, uint32_t* at, const char* why) {
    // A table that was fixed up holds addresses; subtracting the base gives the offset back, and
    // an address below the base wraps to a huge value that the range test refuses.
    const uint32_t off = fixed ? entry - base : entry;
    if ((off & 3) || off < W3D_HEADER_BYTES || off / 4 > words || need > words - off / 4) return Fail(why);
    *at = off / 4;
    return true;
  }
  bool Has(uint32_t at, uint32_t need, const char* why) {
    // The position is subtracted from the size rather than added to the need, since a large count
    // from the file could wrap a 32-bit sum.
    return at <= words && need <= words - at ? true : Fail(why);
  }
  // A table at word `at`: [w] count, then count entries.
  bool Table(uint32_t* at, uint32_t* count, uint32_t* first, const char* why) {
    if (!Has(*at, W + 1, why)) return false;
    *count = w[*at + W];
    *first = *at + W + 1;
    if (!Has(*first, *count, why)) return false;
    *at = *first + *count;
    return true;
  }
  bool Screen(uint32_t entry) {
    uint32_t at;
    if (!Record(entry, 1 + W, &at, "a screen record lies past the bytes read")) return false;
    if (W) {
      if (!Has(at, 2, "a screen record lies past the bytes read")) return false;
      // The wide record is an extra word, a name length in words, the name, another extra word,
      // the count and the list. The length must be checked before the position moves past the
      // name.
      const uint32_t nameWords = w[at + 1];
      if (nameWords > words - at - 2) return Fail("a screen name lies past the bytes read");
      at += 2 + nameWords;
      if (!Has(at, 2, "a screen record lies past the bytes read")) return false;
      return Has(at + 2, w[at + 1], "a screen's element list lies past the bytes read");
    }
    return Has(at + 1, w[at], "a screen's element list lies past the bytes read");
  }
  bool Element(uint32_t entry, uint32_t pictureFirst, uint32_t pictureCount) {
    uint32_t at;
    if (!Record(entry, W + 1, &at, "an element record lies past the bytes read")) return false;
    const uint32_t word = w[at + W];
    uint32_t p = at + W + 1;
    // The top three bits pick the kind; whatever is neither rectangle nor reference is read as a
    // picture, and Draw decides the same way.
    const uint32_t kind = word >> 29;
    if (kind == W3D_KIND_RECT) {
      if (!Has(p, W + 2, "a rectangle lies past the bytes read")) return false;
      return !(w[p + W] & W3D_KEYED) || Has(p, W + 6, "a rectangle's second key lies past the bytes read");
    }
    // The target number is not compared with the table here; ElementAt answers null for one out of
    // range when it is drawn.
    if (kind == W3D_KIND_REFERENCE) return Has(p, 2 + 3 * W, "a reference lies past the bytes read");
    if (!Has(p, W + 1, "a picture lies past the bytes read")) return false;
    p += W + 1;
    // Every group takes at least its header's words, so a huge group count runs out of file and
    // fails instead of looping on.
    for (uint32_t g = 0, groups = word & 0x0FFFFFFFu; g < groups; ++g) {
      if (!Has(p, 2 * W + 2, "a group header lies past the bytes read")) return false;
      const uint32_t sizeWords = w[p + W] / 4, header = w[p + 2 * W + 1];
      p += 2 * W + 2;
      const bool vertexColours = header & W3D_GROUP_VERTEX_COLOURS;
      if (!vertexColours) {
        // The group colour lies between header and vertex data and is not part of the group's
        // size.
        if (!Has(p, W + 1, "a group colour lies past the bytes read")) return false;
        p += W + 1;
      }
      if (!Has(p, sizeWords, "a group's vertex data lies past the bytes read")) return false;
      const uint32_t picture = (header >> 25) & 63u;
      // Words per vertex: a textured one without its own colour takes 3, or 4 in the wide layout.
      // The position is the last word in every form, which the keyed count below relies on.
      const uint32_t stride = (picture ? 3 : 1) + (vertexColours ? 1 : 0) + W;
      const uint64_t count = header & 0xFFFFFFu;
      if (count * stride > sizeWords) return Fail("a group's vertices do not fit its size");
      uint64_t keyed = 0;
      for (uint32_t v = 0; v < count; ++v) keyed += (w[p + v * stride + stride - 1] & W3D_KEYED) != 0;
      // Each keyed vertex owns 1 + W words after the vertices. Four narrow textured vertices
      // without colours, two of them keyed, need 4 * 3 + 2 = 14 words.
      if (count * stride + keyed * (1 + W) > sizeWords) return Fail("a group's second-key list does not fit its size");
      if (picture) {
        // Picture numbers start at 1 and 0 means untextured, so a number equal to the count is the
        // last picture.
        if (picture > pictureCount) return Fail("a group names a picture past the picture table");
        uint32_t rec;
        if (!Record(w[pictureFirst + picture - 1], 2 * W + 1 + GIM_MIN_FILE_SIZE / 4, &rec,
                    "a picture record lies past the bytes read"))
          return false;
      }
      p += sizeWords;
    }
    return true;
  }
};

bool Check(uint32_t* file, uint32_t size, const char** fault, int32_t* element) {
  Checker c{file, size / 4, uint32_t(uintptr_t(file)), (file[1] & W3D_FLAG_FIXED_UP) != 0, file[1] & W3D_FLAG_WIDE};
  uint32_t at = W3D_HEADER_BYTES / 4, sc, sf, ec, ef, pc, pf;
  bool ok = file[2] <= size - W3D_HEADER_BYTES ? true : c.Fail("its data size runs past the bytes read");
  ok = ok && c.Table(&at, &sc, &sf, "the screen table lies past the bytes read") &&
       c.Table(&at, &ec, &ef, "the element table lies past the bytes read") &&
       c.Table(&at, &pc, &pf, "the picture table lies past the bytes read");
  for (uint32_t i = 0; ok && i < sc; ++i) ok = c.Screen(file[sf + i]);
  for (uint32_t i = 0; ok && i < ec; ++i) {
    ok = c.Element(file[ef + i], pf, pc);
    if (!ok) c.element = int32_t(i);
  }
  *fault = c.fault;
  *element = c.element;
  return ok;
}

// ---- Drawing.

struct Transform {
  // Scales, cosine, sine and key carry 11 fraction bits, so 2048 stands for 1.0.
  int32_t x, y, sx, sy, cs, sn, key;
  bool rotate;
};

const uint32_t* ElementAt(int32_t n) {
  if (!s_layout.file || n < 0 || uint32_t(n) >= s_layout.elementCount) return nullptr;
  return reinterpret_cast<const uint32_t*>(uintptr_t(s_layout.elements[n]));
}

// The key cursor advances only for a keyed vertex, so vertices have to be placed once each and in
// stored order. The steps are key blend, scale, rotation, then move.
void Place(const Transform& t, uint32_t pos, const uint32_t*& keys, int16_t* x, int16_t* y) {
  int32_t x12 = W3D_X(pos), y12 = W3D_Y(pos);
  if (pos & W3D_KEYED) {
    const uint32_t second = keys[s_layout.W];
    keys += 1 + s_layout.W;
    // From 100 to a second key of 140 at key 1024, (-1024 * -40) >> 11 adds 20 and gives 120.
    x12 += (-t.key * (x12 - W3D_X(second))) >> 11;
    y12 += (-t.key * (y12 - W3D_Y(second))) >> 11;
  }
  const int32_t px = (t.sx * x12) >> 11, py = (t.sy * y12) >> 11;
  int32_t X = px, Y = py;
  if (t.rotate) {
    X = ((t.cs * px) >> 11) - ((t.sn * py) >> 11);
    Y = ((t.cs * py) >> 11) + ((t.sn * px) >> 11);
  }
  *x = int16_t(t.x + X);
  *y = int16_t(t.y + Y);
}

struct VTexColour {
  uint16_t u, v;
  uint32_t colour;
  int16_t x, y, z, pad;
};
struct VTex {
  uint16_t u, v;
  int16_t x, y, z;
};
struct VColour {
  uint32_t colour;
  int16_t x, y, z, pad;
};
struct VFlat {
  int16_t x, y, z;
};
static_assert(sizeof(VTexColour) == 16 && sizeof(VTex) == 10 && sizeof(VColour) == 12 && sizeof(VFlat) == 6);

// One group's strip; `data` is its vertex data.
void DrawGroup(const uint32_t* data, uint32_t header, const Transform& t) {
  const uint32_t W = s_layout.W, count = header & 0xFFFFFFu, picture = (header >> 25) & 63u;
  const bool colours = header & W3D_GROUP_VERTEX_COLOURS;
  const uint32_t stride = (picture ? 3 : 1) + (colours ? 1 : 0) + W;
  const uint32_t* keys = data + count * stride;
  if (picture) {
    HUD_TexturingOn();
    const auto* rec = reinterpret_cast<uint8_t*>(uintptr_t(s_layout.pictures[picture - 1]));
    const uint32_t* r = reinterpret_cast<const uint32_t*>(rec);
    uint8_t* gim = const_cast<uint8_t*>(rec) + 4 * (2 * W + 1);
    const auto* end = reinterpret_cast<uint8_t*>(s_layout.file) + s_layout.size;
    HUD_BindLayoutPicture(gim, uint32_t(end - gim), int32_t(r[W]));
  } else {
    HUD_TexturingOff();
  }
  auto draw = [&](auto* v, uint32_t type, auto fill) {
    using V = std::remove_pointer_t<decltype(v)>;
    // The null pointer passed in only carries the vertex type; the memory comes from the display
    // list, and a group that gets none is skipped.
    v = static_cast<V*>(sceGuGetMemory(int(sizeof(V) * count)));
    if (!v) return;
    for (uint32_t i = 0; i < count; ++i) fill(v[i], data + i * stride);
    sceGuDrawArray(GU_TRIANGLE_STRIP, int(type), int(count), nullptr, v);
  };
  constexpr uint32_t kPos = GU_VERTEX_16BIT | GU_THROUGH;
  if (picture && colours) {
    draw(static_cast<VTexColour*>(nullptr), GU_TEXTURE_16BIT | GU_COLOR_8888 | kPos, [&](VTexColour& v, const uint32_t* s) {
      // With vertex colours the wide layout's extra word sits just before the position; without
      // them it comes first, ahead of any texture coordinates.
      v = {uint16_t(s[0]), uint16_t(s[1]), s[2], 0, 0, 0, 0};
      Place(t, s[3 + W], keys, &v.x, &v.y);
    });
  } else if (picture) {
    draw(static_cast<VTex*>(nullptr), GU_TEXTURE_16BIT | kPos, [&](VTex& v, const uint32_t* s) {
      v = {uint16_t(s[W]), uint16_t(s[W + 1]), 0, 0, 0};
      Place(t, s[W + 2], keys, &v.x, &v.y);
    });
  } else if (colours) {
    draw(static_cast<VColour*>(nullptr), GU_COLOR_8888 | kPos, [&](VColour& v, const uint32_t* s) {
      v = {s[0], 0, 0, 0, 0};
      Place(t, s[1 + W], keys, &v.x, &v.y);
    });
  } else {
    draw(static_cast<VFlat*>(nullptr), kPos, [&](VFlat& v, const uint32_t* s) {
      v = {0, 0, 0};
      Place(t, s[W], keys, &v.x, &v.y);
    });
  }
}

void DrawPicture(const uint32_t* e, uint32_t flags, int32_t x, int32_t y, bool offset, uint32_t colour, float xScale,
                 float yScale, float angle, float key) {
  const uint32_t W = s_layout.W;
  HUD_Begin2D();
  const uint32_t pos = e[W + 1 + W];
  Transform t{x, y, HUD_ToFixed(xScale), HUD_ToFixed(yScale), 2048, 0, HUD_ToFixed(key), angle != 0.0f};
  if (t.rotate) {
    t.cs = HUD_ToFixed(std::cos(angle));
    t.sn = HUD_ToFixed(std::sin(angle));
  }
  // With a stored x of 100 and a caller's x of 20, the offset form gives 120, W3D_DRAW_AT alone
  // gives 20 and neither gives 100.
  if (offset) {
    t.x += W3D_X(pos), t.y += W3D_Y(pos);
  } else if (!(flags & W3D_DRAW_AT)) {
    t.x = W3D_X(pos), t.y = W3D_Y(pos);
  }
  const uint32_t* g = e + 2 * W + 2;
  for (uint32_t i = 0, groups = e[W] & 0x0FFFFFFFu; i < groups; ++i) {
    const uint32_t size = g[W], header = g[2 * W + 1];
    const uint32_t* data = g + 2 * W + 2;
    // Only a group without vertex colours uses the caller's colour. The highlight replaces stored
    // and given colour together, and needs both the group's bit and the caller's flag.
    if (!(header & W3D_GROUP_VERTEX_COLOURS)) {
      const uint32_t stored = data[W];
      data += W + 1;
      uint32_t material = colour;
      if ((header & W3D_GROUP_HIGHLIGHT) && (flags & W3D_DRAW_HIGHLIGHT)) material = HUD_HighlightColor();
      else if (!(flags & W3D_DRAW_NO_MODULATE)) material = HUD_ColourModulate(stored, colour);
      sceGuColor(material);
    }
    DrawGroup(data, header, t);
    // Counting starts after the group colour, which size leaves out, and drops odd bytes as the
    // checker did.
    g = data + (size & ~3u) / 4;
  }
}

void Draw(int32_t n, uint32_t flags, int32_t x, int32_t y, bool offset, uint32_t colour, float xScale, float yScale,
          float angle, float key, int depth) {
  const uint32_t* e = ElementAt(n);
  // A caller's alpha of 0 ends the draw here. A hidden reference stops here too, whatever its
  // target's own visibility.
  if (!(colour >> 24) || !e || !(e[s_layout.W] & W3D_VISIBLE)) return;
  const uint32_t W = s_layout.W, word = e[W], kind = word >> 29;
  const uint32_t* body = e + W + 1;
  if (kind == W3D_KIND_RECT) {
    int32_t x0, y0, x1, y1;
    HUD_DecodeLayoutRect(body + W, &x0, &y0, &x1, &y1, key);
    // A rectangle takes the caller's position only as an offset; W3D_DRAW_AT, scale and angle do
    // not affect it.
    if (offset) x0 += x, x1 += x, y0 += y, y1 += y;
    HUD_FillRect(x0, y0, x1, y1, colour);
    return;
  }
  if (kind == W3D_KIND_REFERENCE) {
    // A reference to itself or a cycle of them draws nothing.
    if (depth >= int(W3D_MAX_REFERENCE_DEPTH)) return;
    const uint32_t pos = body[2 * W], target = body[3 * W + 1];
    if (offset) {
      x += W3D_X(pos), y += W3D_Y(pos);
    } else if (!(flags & W3D_DRAW_AT)) {
      x = W3D_X(pos), y = W3D_Y(pos);
    }
    // The position is settled by now, so the target gets it as W3D_DRAW_AT; the low eight flag
    // bits pass on, and the growing depth bounds the recursion.
    Draw(int32_t(target), (flags & 0xFFu) | W3D_DRAW_AT, x, y, false, colour, xScale, yScale, angle, key, depth + 1);
    return;
  }
  DrawPicture(e, flags, x, y, offset, colour, xScale, yScale, angle, key);
}

const uint32_t* ScreenList(int32_t screen, uint32_t* count) {
  if (!s_layout.file || screen < 0 || uint32_t(screen) >= s_layout.screenCount) return nullptr;
  const auto* r = reinterpret_cast<const uint32_t*>(uintptr_t(s_layout.screens[screen]));
  if (s_layout.W) r += 2 + r[1];
  *count = r[s_layout.W];
  return r + s_layout.W + 1;
}

void Warn(const char* fault, int32_t element) {
  ERR_SetContext(ERR_WARNING, "HUD_FixupLayout", kSrc, __LINE__, "");
  if (element >= 0) ERR_Report("MainHud.w3d refused: %s (element %d)", fault, element);
  else ERR_Report("MainHud.w3d refused: %s", fault);
}

}  // namespace

uint32_t HUD_FixupLayout(void* data, uint32_t size) {
  if (!data) return W3D_RESULT_NULL;
  auto* file = static_cast<uint32_t*>(data);
  // A refused file read over the installed one leaves no layout.
  if (file == s_layout.file) s_layout = {};
  if (size < W3D_HEADER_BYTES) return Warn("it is shorter than its header", -1), 0;
  const uint32_t flags = file[1];
  if (!(flags & W3D_ACCEPT_MASK)) return Warn("its flags carry no known format version", -1), 0;
  const char* fault = nullptr;
  int32_t element = -1;
  // Nothing has been written yet, so a refused file stays as it was read and a layout installed
  // from another buffer remains in use.
  if (!Check(file, size, &fault, &element)) return Warn(fault, element), 0;
  uint32_t result = W3D_RESULT_ACCEPTED | W3D_RESULT_FIXED;
  // The signature has to be taken before the offsets are rewritten. A mismatch only leaves the
  // result bit off; the file is still installed.
  if (SIG_CalcSignature(file + 4, file[2]) == file[3]) result |= W3D_RESULT_CRC_OK;
  const uint32_t W = flags & W3D_FLAG_WIDE;
  Layout l{file, size, W};
  uint32_t at = W3D_HEADER_BYTES / 4;
  uint32_t** tables[3] = {&l.screens, &l.elements, &l.pictures};
  uint32_t* counts[3] = {&l.screenCount, &l.elementCount, &l.pictureCount};
  for (int i = 0; i < 3; ++i) {
    *counts[i] = file[at + W];
    *tables[i] = file + at + W + 1;
    at += W + 1 + *counts[i];
  }
  // The flag stored in the file keeps a second call from adding the base twice. An offset of 0x40
  // becomes base + 0x40, so the buffer cannot be moved afterwards.
  if (!(flags & W3D_FLAG_FIXED_UP)) {
    const uint32_t base = uint32_t(uintptr_t(file));
    for (int i = 0; i < 3; ++i)
      for (uint32_t k = 0; k < *counts[i]; ++k) (*tables[i])[k] += base;
    file[1] |= W3D_FLAG_FIXED_UP;
  }
  s_layout = l;
  return result;
}

// This forgets the pointers and frees nothing; the buffer remains the caller's.
void HUD_UnloadLayout() { s_layout = {}; }
const void* HUD_LayoutFile() { return s_layout.file; }
int32_t HUD_LayoutElementCount() { return s_layout.file ? int32_t(s_layout.elementCount) : 0; }
int32_t HUD_LayoutScreenCount() { return s_layout.file ? int32_t(s_layout.screenCount) : 0; }

int32_t HUD_SetElementVisible(int32_t n, int32_t on) {
  const uint32_t* e = ElementAt(n);
  if (!e) return 0;
  // The bit is changed in the file buffer itself, so it holds until it is set again or the file is
  // read anew.
  uint32_t& word = const_cast<uint32_t*>(e)[s_layout.W];
  word = on ? word | W3D_VISIBLE : word & ~W3D_VISIBLE;
  return 1;
}

// Returns the word after the rectangle: 2 on, or 6 when keyed. The second key stores one plain
// coordinate per word instead of packed pairs. Going from 100 towards 140 at a fixed key of 1024
// adds (1024 * 40) >> 11 = 20.
const uint32_t* HUD_DecodeLayoutRect(const uint32_t* words, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1,
                                     float key) {
  *x0 = W3D_X(words[0]), *y0 = W3D_Y(words[0]), *x1 = W3D_X(words[1]), *y1 = W3D_Y(words[1]);
  if (!(words[0] & W3D_KEYED)) return words + 2;
  const int32_t k = HUD_ToFixed(key);
  int32_t* p[4] = {x0, y0, x1, y1};
  for (int i = 0; i < 4; ++i) *p[i] += (k * (int32_t(words[2 + i]) - *p[i])) >> 11;
  return words + 6;
}

int32_t HUD_GetElementRect(int32_t n, HudRect* rect, float key) {
  const uint32_t* e = ElementAt(n);
  if (!e || !(e[s_layout.W] & W3D_VISIBLE) || e[s_layout.W] >> 29 != W3D_KIND_RECT) return 0;
  HUD_DecodeLayoutRect(e + 2 * s_layout.W + 1, &rect->left, &rect->top, &rect->right, &rect->bottom, key);
  return 1;
}

void HUD_DrawElement(int32_t n, uint32_t flags, int32_t x, int32_t y, uint32_t colour, float xScale, float yScale,
                     float angle, float key) {
  Draw(n, flags, x, y, false, colour, xScale, yScale, angle, key, 0);
}

void HUD_DrawElementEx(int32_t n, uint32_t flags, int32_t x, int32_t y, uint32_t colour, float xScale, float yScale,
                       float angle, float key) {
  Draw(n, flags, x, y, true, colour, xScale, yScale, angle, key, 0);
}

void HUD_DrawLayoutScreen(int32_t screen, uint32_t colour, float key) {
  uint32_t count = 0;
  const uint32_t* list = ScreenList(screen, &count);
  for (uint32_t i = 0; list && i < count; ++i) HUD_DrawElement(int32_t(list[i]), 0, 0, 0, colour, 1, 1, 0, key);
}

void HUD_DrawLayoutScreenAt(int32_t screen, int32_t x, int32_t y, int32_t anchor, uint32_t colour, float key) {
  uint32_t count = 0;
  const uint32_t* list = ScreenList(screen, &count);
  if (!list) return;
  // An anchor that yields no rectangle leaves this all zero, and the centre is taken from that.
  // With an anchor centred at x 240 and a target x of 300, every element moves by 60.
  HudRect r{};
  HUD_GetElementRect(anchor, &r, key);
  const int32_t cx = HUD_RectCenterX(r), cy = HUD_RectCenterY(r);
  for (uint32_t i = 0; i < count; ++i)
    HUD_DrawElementEx(int32_t(list[i]), 0, x - cx, y - cy, colour, 1, 1, 0, key);
}

void HUD_BindLayoutPicture(void* gim, uint32_t size, int32_t index) {
  // A texture slot bound since (a sprite, a glyph) replaced the picture: bind it again.
  if (!gim || (gim == HUD_LastPicture() && TEX_BoundKey() == TEX_NOTHING_BOUND)) return;
  GIM_Picture picture{};
  if (!sceGimPictureLoadFile(&picture, gim, int32_t(size), index) || !picture.image) return;
  const GIM_ImageHeader& image = *picture.image;
  if ((image.format == GU_PSM_T4 || image.format == GU_PSM_T8) && picture.palette) {
    const uint32_t entryBytes = picture.palette->format == GU_PSM_8888 ? 4 : 2;
    sceGuClutMode(picture.palette->format, 0, 0xFF, 0);
    // The palette is loaded in blocks of 32 bytes, and 256 entries are sent for both indexed
    // formats: 32 blocks at 4 bytes an entry, 16 at 2.
    sceGuClutLoad(int(256 * entryBytes / 32),
                  reinterpret_cast<const void*>(uintptr_t(GIM_GetPaletteAddress(&picture, 0, 0))));
  }
  sceGuTexMode(image.format, 0, 0, 0);
  sceGuTexImage(0, image.width, image.height, image.width,
                reinterpret_cast<const void*>(uintptr_t(GIM_GetImageAddress(&picture, 0, 0))));
  sceGuTexFlush();
  // The early return needs an empty binding as well as the same picture, so both are set once the
  // texture commands are issued.
  TEX_ResetBinding();
  HUD_SetLastPicture(gim);
}
