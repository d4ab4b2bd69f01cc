// levelseeds OUTDIR: writes valid BOG and GDE files of every kind, the seed corpus of the level
// loaders' fuzz targets (OUTDIR/bog and OUTDIR/gde).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "tools/levelwriter/bogwriter.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {
const char kUsage[] = "usage: levelseeds OUTDIR\n(the seed corpus of the level loaders' fuzz targets: OUTDIR/bog and OUTDIR/gde)\n";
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
  if (!lvlw::WriteBog(lv, &bytes, &error) || !wadw::WriteFile(out + "/bog/full.bog", bytes)) return 1;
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
    if (!lvlw::WriteGde(m, &bytes, &error)) return 1;
    char name[64];
    std::snprintf(name, sizeof name, "/gde/%08x.gde", kind);
    if (!wadw::WriteFile(out + name, bytes)) return 1;
  }
  return 0;
}
