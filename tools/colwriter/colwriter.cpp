// Collision writer: planes and grid of "COL " files, "STD " surface lists, the description text.
#include "tools/colwriter/colwriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace colw {

namespace {

// Turns a triangle mesh and a list of surface types into the bytes of two binary files, and reads
// the text that can describe both. ParseDescription fills a Description, whose shapes pass through
// the Mesh helpers down to AddVertex and AddTriangle; WriteCol and WriteStd then take the mesh and
// the surface list separately. What links the two outputs is the surface id stored in each
// triangle. Geometry is worked out in doubles and rounded to float as it is written. Both writers
// finish their checks before they touch the output, so a failed call leaves the caller's buffer as
// it was.
struct D3 {
  double x, y, z;
};
D3 ToD(const Vec3& v) { return D3{v.x, v.y, v.z}; }
D3 Sub(const D3& a, const D3& b) { return D3{a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 Cross(const D3& a, const D3& b) { return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(const D3& a) { return std::sqrt(Dot(a, a)); }
D3 Scale(const D3& a, double k) { return D3{a.x * k, a.y * k, a.z * k}; }
double At(const D3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }
float At(const Vec3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

// Shifts put the low byte first whatever the host's byte order: 0x00000102 becomes 02 01 00 00.
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}
// Copies the bit pattern rather than converting the value, so 1.0f goes out as 00 00 80 3F.
void PutF(std::vector<uint8_t>* out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  Put32(out, v);
}
void Put16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(uint8_t(v));
  out->push_back(uint8_t(v >> 8));
}
// A plane is stored as n and d with Dot(n, p) + d = 0 for points p on it; d is therefore minus the
// distance along n.
void PutPlane(std::vector<uint8_t>* out, const D3& n, double d) {
  PutF(out, float(n.x));
  PutF(out, float(n.y));
  PutF(out, float(n.z));
  PutF(out, float(d));
}

// Separating-axis test of a triangle against a box (centre c, half extents h).
bool TriangleTouchesBox(const D3& c, const D3& h, const D3& p0, const D3& p1, const D3& p2) {
  const D3 v[3] = {Sub(p0, c), Sub(p1, c), Sub(p2, c)};
  for (int i = 0; i < 3; i++) {
    double lo = std::min({At(v[0], i), At(v[1], i), At(v[2], i)});
    double hi = std::max({At(v[0], i), At(v[1], i), At(v[2], i)});
    if (lo > At(h, i) || hi < -At(h, i)) return false;
  }
  const D3 e[3] = {Sub(v[1], v[0]), Sub(v[2], v[1]), Sub(v[0], v[2])};
  const D3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const D3& u : unit) {
    for (const D3& edge : e) {
      const D3 axis = Cross(u, edge);
      // An edge parallel to the box axis gives a cross product of about zero, which is no
      // direction to test along.
      if (Dot(axis, axis) < 1e-24) continue;
      double a = Dot(axis, v[0]), b = Dot(axis, v[1]), d = Dot(axis, v[2]);
      double r = h.x * std::fabs(axis.x) + h.y * std::fabs(axis.y) + h.z * std::fabs(axis.z);
      if (std::min({a, b, d}) > r || std::max({a, b, d}) < -r) return false;
    }
  }
  // The normal needs no unit length: both sides of the comparison below grow with it by the same
  // factor.
  const D3 n = Cross(e[0], e[1]);
  double r = h.x * std::fabs(n.x) + h.y * std::fabs(n.y) + h.z * std::fabs(n.z);
  return std::fabs(Dot(n, v[0])) <= r;
}

// The whole text must be a finite number: "1.5x", "inf" and an empty string fail. The output is
// overwritten even on failure, so look at the result first.
bool ParseNumber(const std::string& s, double* out) {
  char* end = nullptr;
  *out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0' && std::isfinite(*out);
}

// Base 0 accepts decimal, 0x hexadecimal and octal with a leading 0, so "010" is 8. A minus sign
// is refused because strtoull would accept it and wrap the value around. On failure the output
// keeps its old value.
bool ParseUnsigned(const std::string& s, uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (s.empty() || s[0] == '-' || !end || *end != '\0' || v > 0xFFFFFFFFull) return false;
  *out = uint32_t(v);
  return true;
}

}  // namespace

uint32_t SurfaceId(const std::string& name) { return wadw::NameSignature(name); }

// ---- Mesh building --------------------------------------------------------------------------

uint32_t Mesh::AddVertex(Vec3 p) {
  vertices.push_back(p);
  return uint32_t(vertices.size() - 1);
}

// Takes the indices unchecked; WriteCol refuses the mesh if one is out of range.
void Mesh::AddTriangle(uint32_t a, uint32_t b, uint32_t c, uint32_t surface) {
  triangles.push_back(Triangle{{a, b, c}, surface});
}

// Adds four new vertices on each call and never reuses existing ones, so a box costs 24 vertices
// and 12 triangles against WriteCol's limit of 65536 each.
void Mesh::AddQuad(Vec3 a, Vec3 b, Vec3 c, Vec3 d, uint32_t surface) {
  uint32_t ia = AddVertex(a), ib = AddVertex(b), ic = AddVertex(c), id = AddVertex(d);
  AddTriangle(ia, ib, ic, surface);
  AddTriangle(ia, ic, id, surface);
}

void Mesh::AddBox(Vec3 lo, Vec3 hi, uint32_t s) {
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  AddQuad({x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, s);  // +y
  AddQuad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, s);  // -y
  AddQuad({x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}, s);  // +x
  AddQuad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, s);  // -x
  AddQuad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, s);  // +z
  AddQuad({x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}, s);  // -z
}

void Mesh::AddRamp(Vec3 lo, Vec3 hi, uint32_t s) {
  const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
  AddQuad({x0, y0, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y0, z0}, s);  // the slope
  AddQuad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, s);  // +z
  AddQuad({x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}, s);  // -y
  // Each corner gets the index of its own position, so the winding holds even though C++ leaves
  // open which AddVertex call runs first.
  AddTriangle(AddVertex({x0, y0, z0}), AddVertex({x0, y0, z1}), AddVertex({x0, y1, z1}), s);  // -x
  AddTriangle(AddVertex({x1, y0, z0}), AddVertex({x1, y1, z1}), AddVertex({x1, y0, z1}), s);  // +x
}

// Each step is a full box from the floor up, not a slab. With rise 0.2 and depth 0.3, step 2
// reaches 0.6 above the origin and spans z 0.6 to 0.9. Multiplying instead of summing gives
// neighbouring steps exactly the same z at their common face. A count of zero or less adds
// nothing.
void Mesh::AddStairs(Vec3 o, int steps, float width, float rise, float depth, uint32_t s) {
  for (int i = 0; i < steps; i++) {
    AddBox({o.x, o.y, o.z + depth * float(i)}, {o.x + width, o.y + rise * float(i + 1), o.z + depth * float(i + 1)},
           s);
  }
}

// ---- "COL " ---------------------------------------------------------------------------------

bool WriteCol(const Mesh& mesh, const GridOptions& grid, std::vector<uint8_t>* out, std::string* error,
              ColStats* stats) {
  ColStats st;
  // Exactly 65536 is allowed, as the highest index is then 65535 and fits the 16-bit field.
  if (mesh.vertices.size() > 0x10000) {
    *error = "more than 65536 vertices";
    return false;
  }
  for (float c : {grid.cell.x, grid.cell.y, grid.cell.z}) {
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused too.
    if (!(c > 0.0f) || !std::isfinite(c)) {
      *error = "grid cell sizes must be positive";
      return false;
    }
  }
  // What the first pass works out for a triangle worth writing. The pointer refers into
  // mesh.triangles, which stays unchanged during the call.
  struct Planes {
    const Triangle* t;
    D3 n;
    double d;
    D3 e[3];
    double ed[3];
  };
  std::vector<Planes> kept;
  for (size_t i = 0; i < mesh.triangles.size(); i++) {
    const Triangle& t = mesh.triangles[i];
    for (uint32_t v : t.v) {
      // Must come before the positions are read below. It applies to degenerate triangles as well,
      // so a bad index fails the call instead of being dropped.
      if (v >= mesh.vertices.size()) {
        *error = "triangle " + std::to_string(i) + " uses vertex " + std::to_string(v) + ", but there are only " +
                 std::to_string(mesh.vertices.size());
        return false;
      }
    }
    const D3 p[3] = {ToD(mesh.vertices[t.v[0]]), ToD(mesh.vertices[t.v[1]]), ToD(mesh.vertices[t.v[2]])};
    D3 n = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
    const double len = Len(n);
    // The cross product's length is twice the area. Without this test the division below would
    // blow up for collinear or repeated corners; the negated form drops NaN as well.
    if (!(len > 1e-10)) {
      st.dropped++;
      continue;
    }
    Planes pl;
    pl.t = &t;
    pl.n = Scale(n, 1.0 / len);
    pl.d = -Dot(pl.n, p[0]);
    for (int k = 0; k < 3; k++) {
      // Edge direction cross normal points out of the triangle, so a point over the face has a
      // distance of zero or less to all three edge planes. For (0,0,0), (1,0,0), (0,1,0) the
      // normal is (0,0,1) and the first edge plane is (0,-1,0) with d = 0.
      D3 e = Cross(Sub(p[(k + 1) % 3], p[k]), pl.n);
      pl.e[k] = Scale(e, 1.0 / Len(e));
      pl.ed[k] = -Dot(pl.e[k], p[k]);
    }
    kept.push_back(pl);
  }
  if (kept.empty()) {
    *error = "the mesh has no triangles with an area";
    return false;
  }
  // Counted after dropping, since sector lists hold 16-bit positions in kept, not in
  // mesh.triangles.
  if (kept.size() > 0x10000) {
    *error = "more than 65536 triangles";
    return false;
  }

  // Bounds of the triangles written, the bounding sphere and the grid.
  D3 lo{HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  // Goes through the kept triangles, so loose vertices and those of dropped triangles don't
  // stretch the grid, though they are still written to keep the indices valid.
  for (const Planes& pl : kept) {
    for (uint32_t v : pl.t->v) {
      const Vec3& p = mesh.vertices[v];
      lo = D3{std::min(lo.x, double(p.x)), std::min(lo.y, double(p.y)), std::min(lo.z, double(p.z))};
      hi = D3{std::max(hi.x, double(p.x)), std::max(hi.y, double(p.y)), std::max(hi.z, double(p.z))};
    }
  }
  const D3 centre = Scale(D3{lo.x + hi.x, lo.y + hi.y, lo.z + hi.z}, 0.5);
  // Rounded to float before the radius is measured, so that the radius belongs to the centre
  // actually stored.
  const Vec3 sphereCentre{float(centre.x), float(centre.y), float(centre.z)};
  double radius = 0.0;
  for (const Planes& pl : kept) {
    for (uint32_t v : pl.t->v) radius = std::max(radius, Len(Sub(ToD(mesh.vertices[v]), ToD(sphereCentre))));
  }
  int32_t n[3];
  uint64_t sectors = 1;
  for (int i = 0; i < 3; i++) {
    // Rounds up so that the cells cover the whole extent: 20 units with cells of 8 give 3. A mesh
    // flat along an axis has extent 0 and still needs one layer.
    n[i] = std::max(1, int32_t(std::ceil((At(hi, i) - At(lo, i)) / At(grid.cell, i))));
    sectors *= uint64_t(n[i]);
  }
  if (sectors > (1u << 22)) {
    *error = "the grid would have " + std::to_string(sectors) + " sectors; use larger cells";
    return false;
  }
  std::vector<std::vector<uint16_t>> lists(sectors);
  const D3 cell = ToD(grid.cell);
  const D3 half = Scale(cell, 0.5 * (1.0 + 1e-4));  // a little wider: faces on a cell boundary go to both cells
  for (size_t ti = 0; ti < kept.size(); ti++) {
    const Planes& pl = kept[ti];
    const D3 p[3] = {ToD(mesh.vertices[pl.t->v[0]]), ToD(mesh.vertices[pl.t->v[1]]), ToD(mesh.vertices[pl.t->v[2]])};
    int32_t c0[3], c1[3];
    for (int i = 0; i < 3; i++) {
      double a = std::min({At(p[0], i), At(p[1], i), At(p[2], i)}) - At(lo, i);
      double b = std::max({At(p[0], i), At(p[1], i), At(p[2], i)}) - At(lo, i);
      // The range is a cell wider on each side than the triangle's own bounds, and the exact test
      // below narrows it. With cells of 8, a face at 8 from the lower bound has floor 1 and tries
      // cells 0 to 2; the widened half size 4.0004 accepts 0 and 1, whose centres are 4 away, and
      // rejects 2.
      c0[i] = std::clamp(int32_t(std::floor(a / At(cell, i))) - 1, 0, n[i] - 1);
      c1[i] = std::clamp(int32_t(std::floor(b / At(cell, i))) + 1, 0, n[i] - 1);
    }
    for (int32_t z = c0[2]; z <= c1[2]; z++) {
      for (int32_t y = c0[1]; y <= c1[1]; y++) {
        for (int32_t x = c0[0]; x <= c1[0]; x++) {
          const D3 bc{lo.x + cell.x * (x + 0.5), lo.y + cell.y * (y + 0.5), lo.z + cell.z * (z + 0.5)};
          if (!TriangleTouchesBox(bc, half, p[0], p[1], p[2])) continue;
          // x runs fastest, then y, then z: in a 3 x 2 x 2 grid, cell (1, 1, 1) is list 1 + 3 * (1
          // + 2 * 1) = 10. The same order is used when the lists are written.
          std::vector<uint16_t>& list = lists[size_t(x) + size_t(n[0]) * (size_t(y) + size_t(n[1]) * size_t(z))];
          // The list's length is itself written as 16 bits, so 65535 entries is the most it can
          // express.
          if (list.size() == 0xFFFF) {
            *error = "a grid sector would list more than 65535 triangles; use smaller cells";
            return false;
          }
          list.push_back(uint16_t(ti));
          st.listed++;
        }
      }
    }
  }

  out->clear();
  // The header from here to the radius takes kHeaderSize bytes; a field added or removed shifts
  // everything after it.
  out->insert(out->end(), {'C', 'O', 'L', ' '});
  Put32(out, kMeshVersion);
  Put32(out, uint32_t(mesh.vertices.size()));
  Put32(out, uint32_t(kept.size()));
  Put32(out, 0);
  Put32(out, uint32_t(sectors));
  for (int i = 0; i < 3; i++) Put32(out, uint32_t(n[i]));
  PutF(out, grid.cell.x);
  PutF(out, grid.cell.y);
  PutF(out, grid.cell.z);
  for (const D3& b : {lo, hi}) {
    PutF(out, float(b.x));
    PutF(out, float(b.y));
    PutF(out, float(b.z));
  }
  PutF(out, sphereCentre.x);
  PutF(out, sphereCentre.y);
  PutF(out, sphereCentre.z);
  // Conversion to float may round the radius down and leave the farthest vertex outside; one step
  // up makes up for that.
  PutF(out, std::nextafter(float(radius), HUGE_VALF));
  for (const Vec3& v : mesh.vertices) {
    PutF(out, v.x);
    PutF(out, v.y);
    PutF(out, v.z);
  }
  // One record is kTriangleSize bytes: four 16-bit words, four planes of 16 bytes and the surface
  // id, 8 + 64 + 4 = 76.
  for (const Planes& pl : kept) {
    for (uint32_t v : pl.t->v) Put16(out, uint16_t(v));
    Put16(out, 0);
    PutPlane(out, pl.n, pl.d);
    for (int k = 0; k < 3; k++) PutPlane(out, pl.e[k], pl.ed[k]);
    Put32(out, pl.t->surface);
  }
  // All the lengths come first, then the lists back to back, so a list's start is the sum of the
  // lengths before it.
  for (const auto& list : lists) Put16(out, uint16_t(list.size()));
  // An odd number of 16-bit values ends off a 4-byte boundary; the zero bytes added afterwards
  // fill it up.
  for (const auto& list : lists) {
    for (uint16_t i : list) Put16(out, i);
  }
  while (out->size() % 4) out->push_back(0);
  st.triangles = uint32_t(kept.size());
  st.sectors = uint32_t(sectors);
  if (stats) *stats = st;
  return true;
}

// ---- "STD " ---------------------------------------------------------------------------------

bool WriteStd(std::vector<Surface> surfaces, std::vector<uint8_t>* out, std::string* error) {
  if (surfaces.empty()) {
    *error = "no surface types";
    return false;
  }
  for (Surface& s : surfaces) {
    // Id 0 means "not set". This has to precede the sort, which goes by the final ids.
    if (s.id == 0) s.id = SurfaceId(s.name);
  }
  // Sorting brings equal ids together, so comparing neighbours finds every repeat. Being stable,
  // it names the clashing types in the order they were given.
  std::stable_sort(surfaces.begin(), surfaces.end(), [](const Surface& a, const Surface& b) { return a.id < b.id; });
  for (size_t i = 1; i < surfaces.size(); i++) {
    if (surfaces[i].id == surfaces[i - 1].id) {
      char id[16];
      std::snprintf(id, sizeof id, "0x%08X", surfaces[i].id);
      *error = "surface types \"" + surfaces[i - 1].name + "\" and \"" + surfaces[i].name + "\" share the id " + id;
      return false;
    }
  }
  out->clear();
  out->insert(out->end(), {'S', 'T', 'D', ' '});
  Put32(out, kSurfaceVersion);
  Put32(out, uint32_t(surfaces.size()));
  for (const Surface& s : surfaces) {
    Put32(out, s.id);
    Put32(out, s.flags);
    Put32(out, s.sound);
    // The one-byte parameter and three zero bytes fill the record to 16 bytes.
    out->push_back(uint8_t(s.soundParam));
    out->insert(out->end(), 3, 0);
  }
  return true;
}

// ---- The description text -------------------------------------------------------------------

bool ParseDescription(const std::string& text, Description* out, std::string* error) {
  *out = Description{};
  std::map<std::string, uint32_t> ids;  // declared surface names
  // Faces and shapes that come before the first "use" line carry surface id 0.
  uint32_t current = 0;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    lineNo++;
    const std::vector<std::string> w = wadw::SplitWords(line);
    // Such a line still counts in lineNo, so messages match the text's own numbering.
    if (w.empty()) continue;
    auto bad = [&](const std::string& why) {
      *error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    // The numbers after the keyword, all of them.
    auto numbers = [&](size_t count, double* v) {
      // An exact count lets "cell" tell its one-number form from its three-number form.
      if (w.size() != count + 1) return false;
      for (size_t i = 0; i < count; i++) {
        if (!ParseNumber(w[i + 1], &v[i])) return false;
      }
      return true;
    };
    auto vec = [](const double* v) { return Vec3{float(v[0]), float(v[1]), float(v[2])}; };
    const std::string& k = w[0];
    double v[7];
    if (k == "surface") {
      if (w.size() < 2) return bad("expected: surface NAME [id=N] [flags=N] [sound=NAME|N] [param=N]");
      Surface s;
      s.name = w[1];
      for (size_t i = 2; i < w.size(); i++) {
        size_t eq = w[i].find('=');
        // A word without "=" gets an empty value, which each setting below refuses.
        std::string key = w[i].substr(0, eq), val = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        uint32_t u;
        double d;
        if (key == "id" && ParseUnsigned(val, &u)) {
          s.id = u;
        } else if (key == "flags" && ParseUnsigned(val, &u)) {
          s.flags = u;
        } else if (key == "sound" && !val.empty()) {
          // Anything that reads as a number is taken as the signature itself; other text is hashed
          // as a name.
          s.sound = ParseUnsigned(val, &u) ? u : wadw::NameSignature(val);
        } else if (key == "param" && ParseNumber(val, &d) && d >= -128 && d <= 127 && d == std::floor(d)) {
          s.soundParam = int8_t(d);
        } else {
          return bad("unknown or bad surface setting \"" + w[i] + "\"");
        }
      }
      // Settled here as well as in WriteStd, because "use" lines need the final id while the mesh
      // is still being read.
      if (s.id == 0) s.id = SurfaceId(s.name);
      if (ids.count(s.name)) return bad("surface \"" + s.name + "\" is declared twice");
      ids[s.name] = s.id;
      out->surfaces.push_back(s);
    } else if (k == "use") {
      uint32_t u;
      if (w.size() != 2) return bad("expected: use SURFACE");
      // Declared names win over numbers, so a surface named "5" hides the raw id 5. The
      // declaration must stand above its use.
      if (ids.count(w[1])) {
        current = ids[w[1]];
      } else if (ParseUnsigned(w[1], &u)) {
        current = u;
      } else {
        return bad("surface \"" + w[1] + "\" is not declared");
      }
    } else if (k == "cell") {
      if (numbers(1, v)) {
        v[1] = v[2] = v[0];
      } else if (!numbers(3, v)) {
        return bad("expected: cell SIZE or cell X Y Z");
      }
      // Tested as doubles; a size such as 1e-60 passes here, becomes 0 as a float and is then
      // refused by WriteCol.
      if (!(v[0] > 0 && v[1] > 0 && v[2] > 0)) return bad("cell sizes must be positive");
      out->grid.cell = vec(v);
    } else if (k == "v") {
      if (!numbers(3, v)) return bad("expected: v X Y Z");
      out->mesh.AddVertex(vec(v));
    } else if (k == "f") {
      uint32_t idx[3];
      if (w.size() != 4 || !ParseUnsigned(w[1], &idx[0]) || !ParseUnsigned(w[2], &idx[1]) ||
          !ParseUnsigned(w[3], &idx[2]))
        return bad("expected: f A B C (vertex numbers from 0)");
      for (uint32_t i : idx) {
        // Vertices of earlier shapes count too: after one box, the next "v" line defines vertex
        // 24.
        if (i >= out->mesh.vertices.size()) return bad("vertex " + std::to_string(i) + " is not defined yet");
      }
      out->mesh.AddTriangle(idx[0], idx[1], idx[2], current);
    } else if (k == "box" || k == "ramp") {
      if (!numbers(6, v)) return bad("expected: " + k + " X0 Y0 Z0 X1 Y1 Z1");
      // Corners swapped along one axis would turn the faces inward, and equal ones would leave
      // faces without area.
      if (!(v[0] < v[3] && v[1] < v[4] && v[2] < v[5])) return bad("the first corner must be below the second");
      if (k == "box") {
        out->mesh.AddBox(vec(v), vec(v + 3), current);
      } else {
        out->mesh.AddRamp(vec(v), vec(v + 3), current);
      }
    } else if (k == "stairs") {
      // The count is tested first, so v is read only once numbers has filled it.
      if (!numbers(7, v) || v[3] < 1 || v[3] != std::floor(v[3]) || !(v[4] > 0 && v[5] > 0 && v[6] > 0))
        return bad("expected: stairs X Y Z STEPS WIDTH RISE DEPTH");
      out->mesh.AddStairs(vec(v), int(v[3]), float(v[4]), float(v[5]), float(v[6]), current);
    } else {
      return bad("unknown keyword \"" + k + "\"");
    }
  }
  return true;
}

wadw::Asset SurfaceAsset(std::vector<uint8_t> stdFile) {
  wadw::Asset a;
  a.name = "surface_types.std";
  a.signature = kSurfaceAssetSignature;
  a.type = kSurfaceAssetType;
  a.data = std::move(stdFile);
  return a;
}

// Unlike SurfaceAsset, the name comes from the caller and the signature stays as wadw::Asset
// initialises it.
wadw::Asset WorldCollisionAsset(const std::string& name, std::vector<uint8_t> colFile) {
  wadw::Asset a;
  a.name = name;
  a.type = kWorldCollisionType;
  a.data = std::move(colFile);
  return a;
}

}  // namespace colw
