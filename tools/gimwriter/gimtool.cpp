// gimtool: builds a GIM picture from a JSON description and checks GIM files with the game's own
// reader.
//   gimtool build DESC.json OUT.gim
//   gimtool check FILE            prints width, height, format, levels and frames; exit 1 for a
//                                 refused picture, 2 for what is no regular file
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "ENGINE/UTIL/PSPGIM.h"
#include "SHARED/error.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/tool_help.h"

namespace {

int PrintReport(int, const char* text) {
  std::fprintf(stderr, "%s", text);
  return 1;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int Build(const char* descPath, const char* outPath) {
  std::vector<uint8_t> text;
  if (!ReadFile(descPath, &text)) {
    std::fprintf(stderr, "gimtool: cannot read %s\n", descPath);
    return 1;
  }
  lvlw::Json json;
  std::string error;
  gimw::Desc desc;
  if (!lvlw::Json::Parse(std::string(text.begin(), text.end()), &json, &error) || !gimw::ParseDesc(json, &desc, &error)) {
    std::fprintf(stderr, "gimtool: %s: %s\n", descPath, error.c_str());
    return 1;
  }
  std::vector<uint8_t> gim;
  if (!gimw::Build(desc, &gim, &error)) {
    std::fprintf(stderr, "gimtool: %s: %s\n", descPath, error.c_str());
    return 1;
  }
  FILE* f = std::fopen(outPath, "wb");
  if (!f || std::fwrite(gim.data(), 1, gim.size(), f) != gim.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "gimtool: cannot write %s\n", outPath);
    return 1;
  }
  return 0;
}

int Check(const char* path) {
  // Only a regular file can be a picture: a folder cannot be read as one, and reading a named
  // pipe would wait for a writer.
  struct stat st;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "gimtool: %s: not a picture file (%s)\n", path,
                 S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a named pipe" : "not a regular file");
    return 2;
  }
  std::vector<uint8_t> file;
  if (!ReadFile(path, &file)) {
    std::fprintf(stderr, "gimtool: cannot read %s\n", path);
    return 1;
  }
  // The reader works in place and wants the words aligned.
  std::vector<uint32_t> words((file.size() + 3) / 4 + 1, 0);
  std::copy(file.begin(), file.end(), reinterpret_cast<uint8_t*>(words.data()));
  ERR_SetReportSink(PrintReport);
  const GIM_ReportNameScope named(path);
  GIM_Picture picture{};
  if (file.size() > 0x7FFFFFFF || !sceGimPictureLoadFile(&picture, words.data(), int32_t(file.size()), 0) || !picture.image) {
    std::fprintf(stderr, "gimtool: %s: refused\n", path);
    return 1;
  }
  const GIM_ImageHeader& h = *picture.image;
  std::printf("width %u height %u format %u levels %u frames %u", unsigned(h.width), unsigned(h.height),
              unsigned(h.format), unsigned(h.levelCount), unsigned(h.frameCount));
  if (picture.palette) std::printf(" palette %u entries %u", unsigned(picture.palette->format), unsigned(picture.palette->width));
  std::printf("%s\n", h.order ? " swizzled" : "");
  return 0;
}

// A built-in picture as a source file of the game: the picture's bytes and their count.
int Source(const char* outPath, const std::vector<uint8_t>& gim, const char* what, const char* name) {
  FILE* f = std::fopen(outPath, "w");
  if (!f) {
    std::fprintf(stderr, "gimtool: cannot write %s\n", outPath);
    return 1;
  }
  std::fprintf(f, "// Written by gimtool: %s.\n", what);
  std::fprintf(f, "#include <cstdint>\nextern const uint32_t %sSize = %zu;\n", name, gim.size());
  std::fprintf(f, "alignas(16) extern const uint8_t %s[%zu] = {", name, gim.size());
  for (size_t i = 0; i < gim.size(); ++i) std::fprintf(f, "%s%u,", i % 24 ? "" : "\n", unsigned(gim[i]));
  std::fprintf(f, "\n};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}

int Grey(const char* outPath) {
  return Source(outPath, gimw::GreyPicture(), "the 16 x 16 opaque mid-grey picture of the texture registry",
                "TEX_GreyPicture");
}

const char kUsage[] = "usage: gimtool build DESC.json OUT.gim\n       gimtool check FILE\n       gimtool grey|vignette OUT.cpp\n";

}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  const std::string cmd = argc > 1 ? argv[1] : "";
  if (cmd == "build" && argc == 4) return Build(argv[2], argv[3]);
  if (cmd == "check" && argc == 3) return Check(argv[2]);
  if (cmd == "grey" && argc == 3) return Grey(argv[2]);
  if (cmd == "vignette" && argc == 3)
    return Source(argv[2], gimw::VignettePicture(), "the screen effects' 128 x 64 darkening overlay",
                  "RENDEREFFECT_OverlayPicture");
  std::fputs(kUsage, stderr);
  return 2;
}
