// hudtool: writes the HUD's data files.
//   hudtool loc SRC.json OUT      a localisation database
//   hudtool font SRC.json OUTDIR  both fonts: font0.gim, font1.gim and their glyph tables
//                                 font0.gly, font1.gly
//   hudtool view DISC OUT.png ID... main-database texts of a disc, one a line, drawn by the game
//   hudtool view DISC OUT.png --screen N   screen N of the disc's window file, with its sprites
//                                 and fonts, drawn by the game
//   hudtool w3d LAYOUT.json OUT   the window file of a layout description
//   hudtool pakk [--extra] OUT FILE...   a PAKK package of the files (--extra: the extra word)
//   hudtool sprites SPRITES.json OUT     the HUD sprite package of a sprite description
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/hudview.h"
#include "tools/hudtool/locwriter.h"
#include "tools/hudtool/mapwriter.h"
#include "tools/hudtool/w3dwriter.h"
#include "tools/levelwriter/json.h"
#include "tools/tool_help.h"

namespace {

const char kUsage[] =
    "usage: hudtool loc SRC.json OUT\n       hudtool font SRC.json OUTDIR\n"
    "       hudtool view DISC OUT.png ID...\n       hudtool view DISC OUT.png --screen N\n"
    "       hudtool w3d LAYOUT.json OUT\n       hudtool pakk [--extra] OUT FILE...\n"
    "       hudtool sprites SPRITES.json OUT\n       hudtool map MAP.json OUTDIR\n";

// Exit codes: 2 for a command line that does not parse, 1 for a command that failed, 0 for
// success.
int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ReadJson(const char* path, lvlw::Json* json, std::string* error) {
  // Binary mode hands the parser the file's bytes unchanged on every platform.
  std::ifstream in(path, std::ios::binary);
  if (!in) return *error = std::string("cannot read ") + path, false;
  std::stringstream text;
  text << in.rdbuf();
  return lvlw::Json::Parse(text.str(), json, error);
}

// False means that the file could not be opened; an empty file succeeds with an empty vector. It
// sets no message, so the caller reports the path.
bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The glyph picture of a description's "font" member (a fonts description, font 0), or none.
bool FontOf(const lvlw::Json& json, const std::string& dir, std::vector<uint8_t>* alpha, std::string* error) {
  // An empty alpha is how the callers learn that there is no font, and a description without the
  // member is a success.
  alpha->clear();
  const lvlw::Json* font = json.Get("font");
  if (!font) return true;
  lvlw::Json fj;
  std::vector<hudw::FontDesc> fonts;
  hudw::FontBuild build;
  // The font path is taken relative to the folder of the description that names it. FontsFromJson
  // succeeds only with two fonts, so fonts[0] exists; only its coverage is kept, not its picture
  // or glyph table.
  if (!ReadJson((dir + font->str()).c_str(), &fj, error) || !hudw::FontsFromJson(fj, &fonts, error) ||
      !hudw::BuildFont(fonts[0], &build, error))
    return false;
  *alpha = build.alpha;
  return true;
}

// The slash is kept so that a file name can be appended directly: "a/b.json" gives "a/", and
// "b.json" gives an empty string, meaning the current folder.
std::string DirOf(const char* path) {
  const std::string p = path;
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

// A failed open needs no test of its own: the stream is then in a failed state, the write does
// nothing and the result is false.
bool Write(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// The end of a writing command: its fault, or the file written.
int Finish(bool ok, const char* source, const std::string& error, const char* out, const std::vector<uint8_t>& bytes) {
  // The output is opened only after a successful build, so a faulty description leaves an existing
  // file as it was.
  if (!ok) {
    std::fprintf(stderr, "hudtool: %s: %s\n", source, error.c_str());
    return 1;
  }
  if (!Write(out, bytes)) {
    std::fprintf(stderr, "hudtool: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc < 2) return Usage();
  std::string error;
  // Each command tests its argument count together with its name, so a known command with the
  // wrong count runs on to the Usage call at the end.
  if (std::strcmp(argv[1], "loc") == 0 && argc == 4) {
    lvlw::Json json;
    hudw::LocDesc desc;
    std::vector<uint8_t> bytes;
    // The chain stops at the first step that fails, with that step's message in error. Finish
    // takes error and bytes by reference, so it sees them filled in whatever order the arguments
    // are evaluated.
    return Finish(ReadJson(argv[2], &json, &error) && hudw::LocFromJson(json, &desc, &error) &&
                      hudw::BuildLoc(desc, &bytes, &error),
                  argv[2], error, argv[3], bytes);
  }
  if (std::strcmp(argv[1], "map") == 0 && argc == 4) {
    lvlw::Json json;
    hudw::MapDesc desc;
    hudw::MapFiles files;
    if (!ReadJson(argv[2], &json, &error) || !hudw::MapFromJson(json, &desc, &error) ||
        !hudw::BuildMap(desc, &files, &error)) {
      std::fprintf(stderr, "hudtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // The map's name prefixes all three files: a name of "M1" gives OUTDIR/M1_Obscure.gim and so
    // on.
    const std::string base = std::string(argv[3]) + "/" + desc.name;
    // Pointers avoid copying the built files. All three are complete before the first is written,
    // so only a write failure can leave a partial set.
    const std::pair<std::string, const std::vector<uint8_t>*> out[] = {
        {base + "_Obscure.gim", &files.obscure}, {base + "_Reveal.gim", &files.reveal},
        {base + "_ctrlfile.4bt", &files.control}};
    for (const auto& [path, bytes] : out) {
      if (!Write(path.c_str(), *bytes)) {
        std::fprintf(stderr, "hudtool: cannot write %s\n", path.c_str());
        return 1;
      }
    }
    return 0;
  }
  if (std::strcmp(argv[1], "font") == 0 && argc == 4) {
    lvlw::Json json;
    std::vector<hudw::FontDesc> fonts;
    if (!ReadJson(argv[2], &json, &error) || !hudw::FontsFromJson(json, &fonts, &error)) {
      std::fprintf(stderr, "hudtool: %s: %s\n", argv[2], error.c_str());
      return 1;
    }
    // Fonts are built and written one by one, so a fault in font 1 leaves the files of font 0
    // already written.
    for (size_t i = 0; i < fonts.size(); ++i) {
      hudw::FontBuild font;
      if (!hudw::BuildFont(fonts[i], &font, &error)) {
        std::fprintf(stderr, "hudtool: font %zu: %s\n", i, error.c_str());
        return 1;
      }
      const std::string base = std::string(argv[3]) + "/font" + std::to_string(i);
      // The message names the common base because either of the two files may be the one that
      // failed.
      if (!Write((base + ".gim").c_str(), font.gim) || !Write((base + ".gly").c_str(), font.glyphs)) {
        std::fprintf(stderr, "hudtool: cannot write %s\n", base.c_str());
        return 1;
      }
    }
    return 0;
  }
  if ((std::strcmp(argv[1], "w3d") == 0 || std::strcmp(argv[1], "sprites") == 0) && argc == 4) {
    // The first letter is enough, as only "w3d" and "sprites" get here.
    const bool layout = argv[1][0] == 'w';
    lvlw::Json json;
    std::vector<uint8_t> font, bytes;
    bool ok = ReadJson(argv[2], &json, &error) && FontOf(json, DirOf(argv[2]), &font, &error);
    if (ok && layout) {
      hudw::W3dDesc desc;
      ok = hudw::W3dFromJson(json, font, &desc, &error) && hudw::BuildW3d(desc, &bytes, &error);
    } else if (ok) {
      std::vector<std::vector<uint8_t>> files;
      ok = hudw::SpritesFromJson(json, font, &files, &error);
      // This also runs after a failed SpritesFromJson; Finish ignores bytes when ok is false.
      bytes = hudw::BuildPakk(files);
    }
    return Finish(ok, argv[2], error, argv[3], bytes);
  }
  if (std::strcmp(argv[1], "pakk") == 0 && argc >= 3) {
    int at = 2;
    const bool extra = std::strcmp(argv[at], "--extra") == 0;
    // The bool adds 1 when the option is present. For "pakk --extra OUT A B" the output is then
    // argv[3] and the files start at argv[4].
    at += extra;
    // Reached when --extra is the last argument and no output follows.
    if (at >= argc) return Usage();
    const char* out = argv[at++];
    std::vector<std::vector<uint8_t>> files;
    // The files go into the package in command line order. Each is read straight into its own
    // element, which saves a copy.
    for (; at < argc; ++at) {
      files.emplace_back();
      if (!ReadFile(argv[at], &files.back())) {
        std::fprintf(stderr, "hudtool: cannot read %s\n", argv[at]);
        return 1;
      }
    }
    if (!Write(out, hudw::BuildPakk(files, extra))) {
      std::fprintf(stderr, "hudtool: cannot write %s\n", out);
      return 1;
    }
    return 0;
  }
  // This form must be tested before the ID form below, whose count test it also meets; there
  // "--screen" would be refused as a number.
  if (std::strcmp(argv[1], "view") == 0 && argc == 6 && std::strcmp(argv[4], "--screen") == 0) {
    char* end = nullptr;
    const long screen = std::strtol(argv[5], &end, 10);
    // strtol stops at the first character it cannot use, so anything left over, as in "12x", makes
    // the argument invalid.
    if (!end || *end) return Usage();
    if (!hudw::ViewScreen(argv[2], argv[3], int32_t(screen), &error)) {
      std::fprintf(stderr, "hudtool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (std::strcmp(argv[1], "view") == 0 && argc >= 5) {
    std::vector<int32_t> ids;
    // All IDs are parsed before the disc is opened, so one bad ID ends the command with the usage
    // text and no picture. Negative IDs are accepted.
    for (int i = 4; i < argc; ++i) {
      char* end = nullptr;
      const long id = std::strtol(argv[i], &end, 10);
      if (!end || *end) return Usage();
      ids.push_back(int32_t(id));
    }
    if (!hudw::ViewTexts(argv[2], argv[3], ids, &error)) {
      std::fprintf(stderr, "hudtool: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  return Usage();
}
