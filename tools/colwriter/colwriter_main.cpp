// colwriter: builds collision files from a description text and checks them with the game's loader.
//   colwriter build DESC OUT.col [OUT.std]
//   colwriter check FILE.col [FILE.std]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SHARED/Collision/collision.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "tools/colwriter/colwriter.h"
#include "tools/tool_help.h"

namespace {

const char kUsage[] =
    "usage: colwriter build DESC OUT.col [OUT.std]\n"
    "       colwriter check FILE.col [FILE.std]\n"
    "build: reads a description text (docs/formats/col.md) and writes the collision mesh and, when\n"
    "       asked, the surface type definitions of its surface lines.\n"
    "check: loads the files as the game does and prints the mesh, or the loader's reports.\n"
    "Put them into a level archive with wadtool: \"2 NAME FILE.col\" for the world mesh and\n"
    "\"11 NAME FILE.std 65\" for the surface types.\n";

int PrintReport(int severity, const char* text) {
  std::fprintf(stderr, "%s: %s\n", severity >= ERR_FATAL ? "error" : "warning", text);
  return 0;
}

bool ReadWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

int Build(const char* desc, const char* colPath, const char* stdPath) {
  std::vector<uint8_t> text;
  if (!ReadWhole(desc, &text)) {
    std::fprintf(stderr, "colwriter: cannot read %s\n", desc);
    return 1;
  }
  colw::Description d;
  std::string error;
  if (!colw::ParseDescription(std::string(text.begin(), text.end()), &d, &error)) {
    std::fprintf(stderr, "colwriter: %s: %s\n", desc, error.c_str());
    return 1;
  }
  std::vector<uint8_t> col, std;
  colw::ColStats st;
  if (!colw::WriteCol(d.mesh, d.grid, &col, &error, &st) || (stdPath && !colw::WriteStd(d.surfaces, &std, &error))) {
    std::fprintf(stderr, "colwriter: %s: %s\n", desc, error.c_str());
    return 1;
  }
  if (!wadw::WriteFile(colPath, col) || (stdPath && !wadw::WriteFile(stdPath, std))) {
    std::fprintf(stderr, "colwriter: cannot write the output\n");
    return 1;
  }
  std::printf("%s: %u triangles (%u without area left out), %u sectors, %u listed, %zu bytes\n", colPath,
              st.triangles, st.dropped, st.sectors, st.listed, col.size());
  if (stdPath) std::printf("%s: %zu surface types\n", stdPath, d.surfaces.size());
  return 0;
}

int Check(const char* colPath, const char* stdPath) {
  std::vector<uint8_t> col, std;
  if (!ReadWhole(colPath, &col) || (stdPath && !ReadWhole(stdPath, &std))) {
    std::fprintf(stderr, "colwriter: cannot read the input\n");
    return 1;
  }
  // The files are loaded into the pool, as a level archive is, and the pool holds what the game's
  // loader takes besides: its records and the sector pointers (4 bytes a sector) and, should the
  // file lie outside the run's memory, a copy of the triangles. The counts come from the header;
  // counts the file cannot hold are refused by the loader, so they are capped by the file's size.
  auto headerWord = [&col](size_t at) -> uint64_t {
    uint32_t v = 0;
    if (col.size() >= at + 4) std::memcpy(&v, col.data() + at, 4);
    return v;
  };
  const uint64_t sectors = std::min<uint64_t>(headerWord(20), col.size() / 2);
  const uint64_t triangles = std::min<uint64_t>(headerWord(12), col.size() / 76);
  const uint64_t need = col.size() + std.size() + 4 * sectors + 76 * triangles + 0x10000;
  if (need > 0x40000000u) {
    std::fprintf(stderr, "colwriter: %s is too large to check\n", colPath);
    return 1;
  }
  const uint32_t poolSize = uint32_t(need);
  void* block = std::aligned_alloc(64, (poolSize + 63) & ~63u);
  if (!block) return 1;
  MEM_AttachBlock(block, poolSize);
  void* stdCopy = nullptr;
  if (stdPath) {
    stdCopy = MEM_Alloc(uint32_t(std.size()), 0, "colwriter", __LINE__);
    std::memcpy(stdCopy, std.data(), std.size());
  }
  if (!COL_Init(stdCopy, uint32_t(std.size()))) return 1;
  void* colCopy = MEM_Alloc(uint32_t(col.size()), 0, "colwriter", __LINE__);
  std::memcpy(colCopy, col.data(), col.size());
  ColMesh* mesh = COL_LoadMesh(colCopy, uint32_t(col.size()));
  if (!mesh) return 1;
  int32_t types = 0;
  COL_GetSurfaceTypes(&types);
  std::printf("%s: %d vertices, %d triangles, grid %d x %d x %d of (%g, %g, %g), bounds (%g, %g, %g) to "
              "(%g, %g, %g), %d surface types: OK\n",
              colPath, mesh->vertexCount, mesh->triangleCount, mesh->nx, mesh->ny, mesh->nz, mesh->cellSize.x,
              mesh->cellSize.y, mesh->cellSize.z, mesh->boundsMin.x, mesh->boundsMin.y, mesh->boundsMin.z,
              mesh->boundsMax.x, mesh->boundsMax.y, mesh->boundsMax.z, types);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ERR_SetReportSink(PrintReport);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "build") == 0)
    return Build(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "check") == 0)
    return Check(argv[2], argc == 4 ? argv[3] : nullptr);
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  std::fputs(kUsage, stderr);
  return 2;
}
