// wadtool: writes WAD archives and reads them back with the game's own loader.
//   wadtool pack DIR_OR_MANIFEST OUT.wad
//   wadtool list FILE
//   wadtool verify FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "SHARED/WAD/wad.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"
#include "platform/io/io.h"
#include "tools/tool_help.h"
#include "tools/wadtool/wadwriter.h"

namespace {

const char kUsage[] =
    "usage: wadtool pack DIR_OR_MANIFEST OUT.wad\n"
    "       wadtool list FILE\n"
    "       wadtool verify FILE\n"
    "pack: a folder gives one asset per file: DIR/<type>/<name> has that type (0 to 11), any other\n"
    "      file is a data file (type 11) named by its path below DIR. A manifest is a text file of\n"
    "      lines \"TYPE NAME FILE [SIGNATURE]\" (FILE relative to the manifest; SIGNATURE, decimal or\n"
    "      0x hex, in place of the name's own, e.g. \"11 surfaces.std surfaces.std 65\" for the level's\n"
    "      surface types) and \"ref TYPE NAME TARGET\" (a reference standing for the asset TARGET of\n"
    "      TYPE); '#' starts a comment.\n"
    "list, verify: load the archive as the game does and print its assets, or the loader's errors.\n";

int PrintReport(int severity, const char* text) {
  std::fprintf(stderr, "%s: %s\n", severity >= ERR_FATAL ? "error" : "warning", text);
  return 0;
}

// Two library calls share one `error` string: BuildImage runs only after the source was read in
// full, and whichever step fails leaves its reason there. The order of `assets` matters between
// them, since a reference names its target by index in this list.
int Pack(const char* source, const char* out) {
  std::vector<wadw::Asset> assets;
  std::string error;
  wadw::Image image;
  if (!wadw::ReadAssetSource(source, &assets, &error) || !wadw::BuildImage(assets, &image, &error)) {
    std::fprintf(stderr, "wadtool: %s\n", error.c_str());
    return 1;
  }
  std::vector<uint8_t> file = wadw::PackImage(image);
  if (!wadw::WriteFile(out, file)) {
    std::fprintf(stderr, "wadtool: cannot write %s\n", out);
    return 1;
  }
  // The first size is the image without its header (bucket table and records), the second is the
  // whole file with the header, so a tiny archive still reports at least 4096 bytes for the image.
  std::printf("%s: %zu assets, %zu bytes packed into %zu\n", out, assets.size(), image.data.size(), file.size());
  return 0;
}

// Loads the file with the game's loader into a pool made for it.
WadImage* Load(const char* file) {
  FILE* f = std::fopen(file, "rb");
  if (!f) {
    std::fprintf(stderr, "wadtool: cannot open %s\n", file);
    return nullptr;
  }
  uint8_t header[WAD_HEADER_SIZE] = {};
  size_t got = std::fread(header, 1, sizeof header, f);
  std::fclose(f);
  uint32_t decomp = 0;
  // Offset 60 is where PackImage stores the decompressed size. A file too short for a header
  // leaves `decomp` at 0, so the pool gets its fixed part only and the loader judges the file.
  if (got == sizeof header) std::memcpy(&decomp, header + 60, 4);
  if (decomp > 0x60000000u) decomp = 0;  // the loader reports such a size itself
  // With `decomp` capped at 0x60000000, 0xA0000000 of the 32-bit range is left for the constants
  // added here.
  uint32_t poolSize = decomp + WAD_HEADER_SIZE + WAD_WORK_AREA + 4096;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 5000
  // becomes 5056.
  void* pool = std::aligned_alloc(64, (poolSize + 63) & ~63u);
  if (!pool) {
    std::fprintf(stderr, "wadtool: no memory for %u bytes\n", poolSize);
    return nullptr;
  }
  MEM_AttachBlock(pool, poolSize);

  // The loader takes a device path, so the file's folder becomes the root and the bare name
  // follows "host0:". "out/a.wad" gives root "out/" and "host0:a.wad"; the slash is kept so that
  // "/a.wad" gives "/" and not an empty root.
  std::string path(file);
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string name = "host0:" + (slash == std::string::npos ? path : path.substr(slash + 1));
  plat::IoSetRoots(nullptr, dir.c_str());
  WadImage* image = nullptr;
  if (!WAD_LoadInternal(name.c_str(), &image)) return nullptr;
  return image;
}

// The table is indexed by the type number, so its entries must stay in type order.
const char* TypeName(int32_t type) {
  static const char* const kNames[] = {"world mesh", "sky mesh", "world collision", "level description",
                                       "sound",      "moby form", "tie",          "shrub",
                                       "texture",    "texture set", "type 10",    "data"};
  if (type >= 0 && type < 12) return kNames[type];
  return type == WAD_TYPE_REFERENCE ? "reference" : "unknown";
}

// Both `list` and `verify` end up here: `verify` walks the same chains with `print` off, so its
// count comes from following every link.
int List(const char* file, bool print) {
  WadImage* image = Load(file);
  if (!image) return 1;
  uint32_t count = 0;
  for (int k = 0; k < WAD_TYPE_LISTS; k++) {
    // A reference hangs in the list of the type it stands for, so type 20 entries show up among
    // the assets of list k.
    for (WadAsset* a = image->header.typeHeads[k]; a; a = a->typeNext) {
      count++;
      if (!print) continue;
      std::printf("%2d %-17s 0x%08X %10u  %s", a->type, TypeName(a->type), a->signature, a->dataSize, a->name);
      if (a->type == WAD_TYPE_REFERENCE) std::printf(" -> %s (%s)", a->refTarget->name, TypeName(a->refTarget->type));
      std::printf("\n");
    }
  }
  const WadLoadStats* st = WAD_GetLoadStats();
  std::printf("%s: %u assets, %u bytes, packed %u, CRC 0x%08X, %u refills: OK\n", file, count,
              image->header.decompressedSize, image->header.compressedSize, image->header.crc, st->refills);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The sink has to be set before a command runs, or the loader's messages would not reach
  // PrintReport.
  ERR_SetReportSink(PrintReport);
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) return Pack(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2], true);
  if (argc == 3 && std::strcmp(argv[1], "verify") == 0) return List(argv[2], false);
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  // Exit codes: 0 for success or help, 1 when a command fails, 2 for a command line that fits no
  // form.
  std::fputs(kUsage, stderr);
  return 2;
}
