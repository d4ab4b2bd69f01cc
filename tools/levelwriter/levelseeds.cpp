// levelseeds OUTDIR: writes BOG, GDE and PCOL files, the seed corpora of the level loaders' fuzz
// targets (OUTDIR/bog, OUTDIR/gde and OUTDIR/pcol): valid files of every kind, and files with the
// damage each loader refuses or bounds (mobys without the pvars their type declares, curve links
// with no curve table, rigid-model strips past their vertex block and offsets into the header,
// primitives that start inside the header).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tools/levelwriter/bogwriter.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/levelwriter/pcolwriter.h"
#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {
const char kUsage[] =
    "usage: levelseeds OUTDIR\n(the seed corpora of the level loaders' fuzz targets: OUTDIR/bog, OUTDIR/gde and OUTDIR/pcol)\n";

void Put32(std::vector<uint8_t>* b, uint32_t at, uint32_t v) { std::memcpy(b->data() + at, &v, 4); }
uint32_t Get32(const std::vector<uint8_t>& b, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::string out = argv[1];
  mkdir(out.c_str(), 0777);
  mkdir((out + "/bog").c_str(), 0777);
  mkdir((out + "/gde").c_str(), 0777);
  mkdir((out + "/pcol").c_str(), 0777);
  std::string error;
  // A BOG with something in every table.
  lvlw::BogLevel lv;
  lv.pointLights.resize(1);
  lv.dirLights.resize(1);
  lv.shrubTypes.resize(1);
  lv.shrubTypes[0].instances.resize(2);
  lv.shrubTypes[0].instances[1].lights.resize(1);
  lv.tieTypes.resize(1);
  lv.tieTypes[0].instances.resize(1);
  lvlw::BogMobyType t;
  t.pvarsSize = 8;
  t.defaultPvars.assign(8, 0);
  t.forms.resize(1);
  lv.mobyTypes = {t, t};
  for (int i = 0; i < 3; i++) {
    lvlw::BogMoby m;
    m.type = i % 2;
    m.links = {{4, lvlw::LinkKind::Curve, 0}};
    lv.mobys.push_back(m);
  }
  lv.curves.resize(1);
  lv.curves[0].points = {{0, 0, 0, 1}, {1, 0, 0, 1}};
  lv.triggers.resize(1);
  lv.table3.resize(1);
  lv.table3[0].target = {1, 2, 3, 4};
  std::vector<uint8_t> bytes;
  lvlw::BogLayout layout;
  if (!lvlw::WriteBog(lv, &bytes, &error, &layout) || !wadw::WriteFile(out + "/bog/full.bog", bytes)) return 1;
  // Its curve count 0 while the mobys still link the curve; and a moby without the pvars its type
  // declares.
  std::vector<uint8_t> damaged = bytes;
  Put32(&damaged, 0x50, 0);
  if (!wadw::WriteFile(out + "/bog/nocurves.bog", damaged)) return 1;
  damaged = bytes;
  Put32(&damaged, layout.mobyAt[1] + 0x54, 0);
  if (!wadw::WriteFile(out + "/bog/nopvars.bog", damaged)) return 1;
  lvlw::BogLevel small;
  small.tieTypes.resize(1);
  if (!lvlw::WriteBog(small, &bytes, &error) || !wadw::WriteFile(out + "/bog/small.bog", bytes)) return 1;

  // A model of every kind.
  const uint32_t kinds[] = {lvlw::kMeshStatic, lvlw::kMeshShrub, lvlw::kMeshTie, lvlw::kMeshGrid, lvlw::kMeshDeformable};
  for (uint32_t kind : kinds) {
    lvlw::GdeModel m;
    m.meshType = kind;
    m.textures = {2, 3};
    lvlw::GdeMaterial mat;
    mat.layers.resize(1);
    mat.layers[0].frames = {0, 1};
    m.materials = {mat};
    lvlw::GdeStrips box = lvlw::MakeBox(1, 1, 1);
    lvlw::GdePiece piece;
    piece.triangles = {box.strips[0][0], box.strips[0][1], box.strips[0][2]};
    m.shrubGeometry = box;
    lvlw::GdeTieRow row;
    row.submeshes = {{0, 0, box}, {0, 1, box}};
    row.pieces = {piece};
    row.debris = {{1, 0.5f}};
    m.rows = {row, row};
    lvlw::GdeGroup g;
    lvlw::GdeSection s;
    for (int i = 0; i < 6; i++) s.items.push_back({lvlw::MakeSheet(2, 1, float(i))});
    s.pieces = {piece};
    g.sections = {s};
    m.groups = {g};
    m.patches = {{3, 3, 3, {}}};
    lvlw::GdeLayout gl;
    if (!lvlw::WriteGde(m, &bytes, &error, &gl)) return 1;
    char name[64];
    std::snprintf(name, sizeof name, "/gde/%08x.gde", kind);
    if (!wadw::WriteFile(out + name, bytes)) return 1;
    if (kind == lvlw::kMeshTie) {
      // A strip one vertex past its row's vertex block, the row's vertices on the header, and a
      // draw record's triangles on the header.
      damaged = bytes;
      const uint32_t prim = gl.tieCommandBlocks[1] + 8;
      Put32(&damaged, prim, Get32(damaged, prim) + 1);
      if (!wadw::WriteFile(out + "/gde/tie-strip.gde", damaged)) return 1;
      damaged = bytes;
      Put32(&damaged, gl.typeData + 8 + 16, 0);
      if (!wadw::WriteFile(out + "/gde/tie-vertices-header.gde", damaged)) return 1;
      damaged = bytes;
      Put32(&damaged, Get32(damaged, gl.typeData + 8 + 36) + 28, 16);
      if (!wadw::WriteFile(out + "/gde/tie-triangles-header.gde", damaged)) return 1;
    }
    if (kind == lvlw::kMeshStatic) {
      damaged = bytes;
      Put32(&damaged, gl.staticItems[0] + 16, 8);  // an item's vertices on the header
      if (!wadw::WriteFile(out + "/gde/static-item-header.gde", damaged)) return 1;
    }
  }

  // Primitive sets: one set, both, the two sharing a table; and primitives on the header.
  lvlw::PcolFile pcol;
  pcol.sets[0].resize(2);
  pcol.sets[0][1].kind = lvlw::kPrimBox;
  pcol.sets[1].resize(1);
  pcol.sets[1][0].kind = lvlw::kPrimCapsule;
  lvlw::PcolLayout pl;
  bytes = lvlw::WritePcol(pcol, &pl);
  if (!wadw::WriteFile(out + "/pcol/one.pcol", bytes)) return 1;
  pcol.present[1] = true;
  bytes = lvlw::WritePcol(pcol, &pl);
  if (!wadw::WriteFile(out + "/pcol/two.pcol", bytes)) return 1;
  damaged = bytes;
  Put32(&damaged, 16, pl.sets[0]);
  if (!wadw::WriteFile(out + "/pcol/shared.pcol", damaged)) return 1;
  damaged = bytes;
  Put32(&damaged, pl.sets[1] + 4, 0);
  if (!wadw::WriteFile(out + "/pcol/prims-header.pcol", damaged)) return 1;
  return 0;
}
