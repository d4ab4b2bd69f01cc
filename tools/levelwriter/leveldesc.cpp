/*
 * Turns a JSON level description into archive assets and disc files, and writes them into a folder
 * laid out like the disc. BuildLevel runs a Builder, whose Build reads the sections in an order
 * that lets later ones look up what earlier ones recorded: textures, then models, then the
 * scenery, curves, triggers and moby types that mobys refer to. Results gather in one LevelBuild:
 * assets, loose files, skins and the bog records, which are turned into bytes near the end.
 * PackLevel packs the assets into one archive, and WriteLevelDisc writes that and the rest.
 */
#include "tools/levelwriter/leveldesc.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "SHARED/IO/qemio.h"
#include "SHARED/WAD/loader.h"
#include "tools/avwriter/avwriter.h"
#include "tools/animwriter/animwriter.h"
#include "tools/colwriter/colwriter.h"
#include "tools/gimwriter/gimwriter.h"
#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/locwriter.h"
#include "tools/hudtool/mapwriter.h"
#include "tools/hudtool/menupictures.h"
#include "tools/hudtool/w3dwriter.h"
#include "tools/levelwriter/gdewriter.h"
#include "tools/levelwriter/mgdwriter.h"
#include "tools/levelwriter/pcolwriter.h"
#include "tools/levelwriter/pvars.h"
#include "tools/soundwriter/soundwriter.h"

namespace lvlw {

namespace {

// Type numbers stored with the archive's assets. A model goes in under the type of what uses it,
// so a model used both as sky and as a tie becomes two assets with the same name and the types 1
// and 6.
constexpr uint32_t kTypeWorld = 0, kTypeSky = 1, kTypeWorldCollision = 2, kTypeBog = 3, kTypeSounds = 4, kTypeForms = 5;
constexpr uint32_t kTypeTies = 6, kTypeShrubs = 7, kTypeTextures = 8, kTypeKnownTextures = 9;
constexpr uint32_t kKnownTextures = 202;  // known_000 to known_201
// The first word of a sound list. It is also XORed with a form's name signature to make the
// signature under which that form's list is stored, so changing it changes both.
constexpr uint32_t kSoundListMagic = 0xAABBCCDDu;

// Reads the description, naming the place of every fault ("mobys[2] \"door\": ...").
class Builder {
 public:
  // The folder name is copied, but out and error stay the caller's and must outlive the builder.
  // So must the Json given to Build, since models_ keeps pointers into it.
  Builder(const std::string& baseDir, LevelBuild* out, std::string* error) : base_(baseDir), out_(out), error_(error) {}

  bool Build(const Json& root);

 private:
  // Replaces the message and returns false in every case, so that a reader can leave with "return
  // Fail(...)". The first fault ends the build, which is why one string is enough.
  bool Fail(const std::string& where, const std::string& what) {
    *error_ = where + ": " + what;
    return false;
  }
  // A fault of a value that is there: the message also gives its line and column.
  bool Fail(const std::string& where, const Json& value, const std::string& what) {
    return Fail(where, what + " (at " + value.where() + ")");
  }

  // Typed members; a missing member takes the default.
  bool Number(const Json& obj, const char* key, const std::string& where, double def, double* out) {
    const Json* v = obj.Get(key);
    if (!v) {
      *out = def;
      return true;
    }
    if (!v->IsNumber()) {
      // Colours and signatures may be written as "0x..." strings.
      if (v->IsString() && v->str().rfind("0x", 0) == 0) {
        // Reads the digits after "0x" as base 16. The whole rest of the text must be digits and
        // the value must fit 32 bits: "0x8FFF" gives 36863, while "0x12G" stops at the G and
        // "0x100000000" is too large, and both fall through to the fault below. A double holds
        // each 32-bit value exactly, so nothing is lost on the way through.
        char* end = nullptr;
        unsigned long long n = std::strtoull(v->str().c_str() + 2, &end, 16);
        if (*end == 0 && n <= 0xFFFFFFFFull) {
          *out = double(n);
          return true;
        }
      }
      return Fail(where, *v, std::string("\"") + key + "\" must be a number");
    }
    *out = v->number();
    return true;
  }
  // Reads a whole number from 0 to max. Range and fraction are tested while the value is still a
  // double, because converting a negative or too large double to uint32_t is undefined. With max
  // 255, the values -1, 2.5 and 256 are refused and 255 is taken. Callers that then cast to
  // uint8_t or uint16_t depend on the max they pass.
  bool U32(const Json& obj, const char* key, const std::string& where, uint32_t def, uint32_t* out, uint32_t max = 0xFFFFFFFFu) {
    double d;
    if (!Number(obj, key, where, def, &d)) return false;
    if (d < 0 || d > max || d != std::floor(d)) {
      const std::string what = std::string("\"") + key + "\" must be a whole number from 0 to " + std::to_string(max);
      // The default goes through the same test as a given value. It has no place in the text, so a
      // fault in it is reported without line and column.
      if (const Json* v = obj.Get(key)) return Fail(where, *v, what);
      return Fail(where, what);
    }
    *out = uint32_t(d);
    return true;
  }
  bool F32(const Json& obj, const char* key, const std::string& where, float def, float* out) {
    double d;
    if (!Number(obj, key, where, def, &d)) return false;
    *out = float(d);
    return true;
  }
  // Reads a list of exactly n numbers, or copies n defaults when the member is absent; def and out
  // must both have room for n. A fault at a later element leaves the earlier ones already written
  // to out, so callers drop the result when this returns false.
  bool Floats(const Json& obj, const char* key, const std::string& where, size_t n, const float* def, float* out) {
    const Json* v = obj.Get(key);
    if (!v) {
      for (size_t i = 0; i < n; i++) out[i] = def[i];
      return true;
    }
    if (!v->IsArray() || v->size() != n) return Fail(where, *v, std::string("\"") + key + "\" must be " + std::to_string(n) + " numbers");
    for (size_t i = 0; i < n; i++) {
      if (!(*v)[i].IsNumber()) return Fail(where, (*v)[i], std::string("\"") + key + "\" must be " + std::to_string(n) + " numbers");
      out[i] = float((*v)[i].number());
    }
    return true;
  }
  // An absent optional member leaves *out as it was, so a caller sets its default in the string
  // beforehand, as Triggers does with "box" and Build with the archive path. A required member has
  // to be there, but an empty string passes.
  bool Text(const Json& obj, const char* key, const std::string& where, bool required, std::string* out) {
    const Json* v = obj.Get(key);
    if (!v) {
      if (required) return Fail(where, std::string("\"") + key + "\" is missing");
      return true;
    }
    if (!v->IsString()) return Fail(where, *v, std::string("\"") + key + "\" must be a string");
    *out = v->str();
    return true;
  }
  bool ReadFile(const std::string& where, const std::string& name, std::vector<uint8_t>* out) {
    // Names in the description are relative to its own folder, not to the working directory: with
    // base "levels", "a.gim" is read from "levels/a.gim". A name with a leading slash is used as
    // it stands.
    std::string path = name.empty() || name[0] == '/' ? name : base_ + "/" + name;
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(where, "cannot read \"" + path + "\"");
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
  }
  // Members the description does not know are refused, so that a misspelt name is not lost.
  bool Known(const Json& obj, const std::string& where, std::initializer_list<const char*> keys) {
    // The test for an object comes first because Get finds nothing in other kinds of value:
    // without it a number in place of an object would pass as an object with its members left out.
    if (!obj.IsObject()) return Fail(where, obj, "must be an object");
    for (const auto& m : obj.members()) {
      bool ok = false;
      for (const char* k : keys) ok = ok || m.first == k;
      if (!ok) return Fail(where, m.second, "unknown member \"" + m.first + "\"");
    }
    return true;
  }

  // Appends to the level's asset list and does not look for an earlier asset of the same name.
  // Callers that can meet the same thing twice, such as UseModel, check written_ before coming
  // here.
  void AddAsset(const std::string& name, uint32_t type, std::vector<uint8_t> data, uint32_t signature = 0) {
    wadw::Asset a;
    a.name = name;
    a.type = type;
    a.data = std::move(data);
    a.signature = signature;
    out_->assets.push_back(std::move(a));
  }

  // By name, or by signature under a label naming it.
  void AddSignedAsset(const std::string& name, uint32_t signature, uint32_t type, std::vector<uint8_t> data) {
    // Signature 0 stands for "by name", which is why the readers of "signature" refuse a given 0.
    // Signature 124 with an empty name is listed as "asset 0x0000007C"; the name passed in is then
    // not used.
    if (signature == 0) return AddAsset(name, type, std::move(data));
    char label[32];
    std::snprintf(label, sizeof label, "asset 0x%08X", unsigned(signature));
    AddAsset(label, type, std::move(data), signature);
  }
  bool Textures(const Json* list);
  bool Hud(const Json* hud);
  // Reads and parses a JSON file that the description names. The parser's message starts with a
  // line and column of that file, so where should say which file is meant.
  bool ReadJson(const std::string& where, const std::string& name, Json* out) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(where, name, &bytes)) return false;
    std::string why;
    if (!Json::Parse(std::string(bytes.begin(), bytes.end()), out, &why)) return Fail(where, why);
    return true;
  }
  bool Shape(const Json& obj, const std::string& where, GdeStrips* out);
  bool Materials(const Json& model, const std::string& where, GdeModel* m);
  bool Pane(const Json& pane, const std::string& where, uint32_t material, const GdeModel& m, bool placed,
            GdePiece* out);
  bool Model(const std::string& name, const Json& obj);
  bool UseModel(const std::string& where, const std::string& name, uint32_t type, uint32_t* signature);
  bool Placement(const Json& obj, const std::string& where, Matrix* out);
  bool Lights(const Json* obj);
  bool BakedLights(const Json& instance, const std::string& where, std::vector<BogLightRecord>* out);
  bool Scenery(const Json* list, bool ties);
  bool Collision(const Json* obj, const std::string& where, const std::string& name, uint32_t type, uint32_t* signature);
  bool Primitives(const Json* obj, const std::string& where, const std::string& name, uint32_t* signature);
  bool MeshGameData(const Json* obj, const std::string& where, const std::string& name, uint32_t type, uint32_t* signature);
  bool MobyTypes(const Json* list);
  bool Skins(const Json* list);
  bool Mobys(const Json* list);
  bool Pvars(const Json& values, const std::string& where, const PvarsLayout& layout, std::vector<uint8_t>* block,
             std::vector<BogLink>* links);
  bool Curves(const Json* list);
  bool Triggers(const Json* list);
  bool Sounds(const Json* list);
  bool GlobalSounds(const Json* list);
  bool SoundList(const Json& sounds, const std::string& where, bool stored, std::vector<uint8_t>* out);
  bool Media(const Json* list, bool movies);

  std::string base_;
  LevelBuild* out_;
  std::string* error_;
  std::map<std::string, const Json*> models_;
  // Finished GDE bytes by model name, filled by Model. They reach the archive when UseModel is
  // called for the model, so a model that nothing uses is built and checked but not stored.
  std::map<std::string, std::vector<uint8_t>> gde_;
  std::map<std::string, size_t> debris_;  // a tie model's debris pieces
  // Surface types by name from the collision descriptions read so far, of the world, scenery and
  // forms alike. When a name is declared again the first declaration stays.
  std::map<std::string, colw::Surface> surfaces_;
  // Names from "textures", known ones included, that materials and characters may refer to.
  // Textures given by a bare signature are not in here and cannot be named by a material.
  std::set<std::string> textures_;
  std::set<std::pair<std::string, uint32_t>> written_;  // (model, asset type) written so far
  // Moby types by name, as positions in the bog's list of types. layouts_, typeNames_ and
  // reserves_ use the same positions, so MobyTypes must add to them and to the bog together.
  std::map<std::string, uint32_t> typeIndex_;
  std::vector<PvarsLayout> layouts_;
  std::vector<std::string> typeNames_;
  std::vector<uint32_t> reserves_;  // inactive instances each type asks for
  // Names to positions in the bog's lists of curves and triggers. Links in pvars store the
  // position, so the order of those lists must not change once mobys have been read.
  std::map<std::string, uint32_t> curves_, triggers_;
  // Instances read so far over all types of the section. A pvars link names a tie or shrub by its
  // running number: with types of 3 and 2 instances, number 3 is the first instance of the second
  // type.
  uint32_t tieInstances_ = 0, shrubInstances_ = 0;
  // A link to a moby by name, kept until all mobys are read because the target may stand further
  // down the list. moby is the position of the moby that holds the link, offset the place in its
  // pvars block, and where the text for a fault message.
  struct PendingLink {
    size_t moby;
    uint32_t offset;
    LinkKind kind;
    std::string target;
    std::string where;
  };
  std::vector<PendingLink> mobyLinks_;
};

// Adds one picture asset per entry, or one per index for a known texture, and records the names.
// It has to run before Model and MobyTypes, which refuse a texture name that is not in textures_.
bool Builder::Textures(const Json* list) {
  if (!list) return true;
  if (!list->IsArray()) return Fail("textures", "must be a list");
  std::set<uint32_t> signatures;
  for (size_t i = 0; i < list->size(); i++) {
    const Json& t = (*list)[i];
    std::string where = "textures[" + std::to_string(i) + "]";
    std::string name, file;
    uint32_t signature = 0;
    if (!Known(t, where, {"name", "signature", "known", "file", "picture"}) || !Text(t, "name", where, false, &name) ||
        !U32(t, "signature", where, 0, &signature) || !Text(t, "file", where, false, &file)) {
      return false;
    }
    // A known texture by its index, or several sharing one picture: a type-9 picture of each
    // index's name (known-textures.md).
    const Json* knownValue = t.Get("known");
    const bool known = knownValue != nullptr;
    std::vector<std::string> knownNames;
    if (known) {
      if (!name.empty() || t.Get("signature")) return Fail(where, "\"known\" stands in place of \"name\" and \"signature\"");
      const bool list = knownValue->IsArray();
      // An empty list is refused here because the first name is taken from knownNames below.
      if (list && knownValue->size() == 0) return Fail(where, *knownValue, "\"known\" lists no index");
      for (size_t k = 0; k < (list ? knownValue->size() : 1); k++) {
        const Json& v = list ? (*knownValue)[k] : *knownValue;
        if (!v.IsNumber() || v.number() < 0 || v.number() >= kKnownTextures || v.number() != std::floor(v.number())) {
          return Fail(where, v, "\"known\" must be a whole number from 0 to " + std::to_string(kKnownTextures - 1) +
                                    ", or a list of them");
        }
        char knownName[16];
        // Three digits with leading zeros: index 7 becomes "known_007". The test above keeps the
        // index within 0 to 201.
        std::snprintf(knownName, sizeof knownName, "known_%03u", unsigned(v.number()));
        knownNames.push_back(knownName);
      }
      // With a name filled in, a known texture passes the "either name or signature" test below
      // like a named one.
      name = knownNames[0];
    }
    // Textures that game code asks for by number carry a signature in place of a name.
    const bool bySignature = t.Get("signature") != nullptr;
    // Both sides are equal when name and signature are both given or both absent, and either case
    // is a fault.
    if (bySignature == !name.empty()) return Fail(where, "needs either \"name\" or \"signature\"");
    if (bySignature) {
      if (signature == 0) return Fail(where, "\"signature\" must not be 0");
      // Signatures have a set of their own, so two entries with the same number are caught here;
      // names are checked against textures_ instead.
      if (!signatures.insert(signature).second) return Fail(where, "the signature " + std::to_string(signature) + " is given twice");
    } else {
      if (!known) knownNames.push_back(name);
      for (const std::string& n : knownNames)
        if (!textures_.insert(n).second) return Fail(where, "the texture \"" + n + "\" is given twice");
    }
    const Json* picture = t.Get("picture");
    if (picture && !file.empty()) return Fail(where, "has both \"file\" and \"picture\"");
    // Without a file or picture: the registry's own grey picture (a placeholder that is a whole
    // picture, so that the registry takes it without a report).
    std::vector<uint8_t> data = gimw::GreyPicture();
    // The grey picture set above is replaced when a file or a picture is given; the test before it
    // makes sure that at most one of the two is.
    if (!file.empty() && !ReadFile(where, file, &data)) return false;
    if (picture) {
      gimw::Desc desc;
      std::string why;
      if (!gimw::ParseDesc(*picture, &desc, &why) || !gimw::Build(desc, &data, &why)) return Fail(where + " picture", why);
    }
    if (bySignature) {
      char label[32];
      std::snprintf(label, sizeof label, "texture 0x%08X", unsigned(signature));
      AddAsset(label, kTypeTextures, std::move(data), signature);
    } else if (known) {
      // The indices of a list share one picture, so data is copied for each of them and not moved.
      for (const std::string& n : knownNames) AddAsset(n, kTypeKnownTextures, data);
    } else {
      AddAsset(name, kTypeTextures, std::move(data));
    }
  }
  return true;
}

// The HUD's data: both text databases, the glyph tables, the window file and the menus' picture
// packages as disc files, the sprite package as data asset 123 and the fonts as data assets 124
// and 125.
bool Builder::Hud(const Json* hud) {
  // Without "hud" nothing of the HUD is written, the menu pictures at the end included. Its
  // members are names of JSON files, and an absent one skips that part alone.
  if (!hud) return true;
  std::string texts, helpTexts, fonts, layout, sprites, map;
  if (!Known(*hud, "hud", {"texts", "helpTexts", "fonts", "layout", "sprites", "map"}) ||
      !Text(*hud, "texts", "hud", false, &texts) || !Text(*hud, "helpTexts", "hud", false, &helpTexts) ||
      !Text(*hud, "fonts", "hud", false, &fonts) || !Text(*hud, "layout", "hud", false, &layout) ||
      !Text(*hud, "sprites", "hud", false, &sprites) || !Text(*hud, "map", "hud", false, &map)) {
    return false;
  }
  // The map reveal's pictures (docs/formats/map.md) and the save icons the launcher shows.
  if (!map.empty()) {
    Json json;
    hudw::MapDesc desc;
    hudw::MapFiles files;
    std::string why;
    if (!ReadJson("hud map", map, &json)) return false;
    if (!hudw::MapFromJson(json, &desc, &why) || !hudw::BuildMap(desc, &files, &why)) return Fail("hud map", why);
    // The map's name becomes part of the game paths: a map called "town" gives TOWN-independent
    // names such as "town_Obscure.gim", with the case kept. DiscFile turns these backslash paths
    // into places in the disc folder later.
    const std::string base = "ART\\HUD\\TEXTURES\\MAPS\\" + desc.name;
    out_->discFiles.emplace_back(base + "_Obscure.gim", std::move(files.obscure));
    out_->discFiles.emplace_back(base + "_Reveal.gim", std::move(files.reveal));
    out_->discFiles.emplace_back(base + "_ctrlfile.4bt", std::move(files.control));
    // The four save icons share one picture and come with the map: a description without "map"
    // writes none of them.
    for (const char* icon : {"save0", "hsave0", "rsave0", "mpsave0"})
      out_->discFiles.emplace_back(std::string("CODE\\HUD\\DATA\\") + icon + ".png", hudw::SaveIconPng());
  }
  std::vector<uint8_t> glyphs;  // font 0's glyph picture, for the glyphs that pictures draw
  uint32_t languages = 1;       // of the main texts: the controls page has a picture for each
  const std::pair<const std::string*, const char*> databases[] = {{&texts, "CODE\\HUD\\DATA\\localdat_e.bin"},
                                                                  {&helpTexts, "CODE\\HUD\\DATA\\helplocaldat_e.bin"}};
  for (const auto& [file, gamePath] : databases) {
    if (file->empty()) continue;
    Json json;
    hudw::LocDesc desc;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadJson("hud " + *file, *file, &json)) return false;
    if (!hudw::LocFromJson(json, &desc, &why) || !hudw::BuildLoc(desc, &bytes, &why)) return Fail("hud " + *file, why);
    // The address of the string tells the main texts from the help texts, as both go through the
    // same loop. Without main texts the count stays 1, and it is used for the menu pictures below.
    if (file == &texts) languages = uint32_t(desc.languages.size());
    out_->discFiles.emplace_back(gamePath, std::move(bytes));
  }
  // Fonts come before the layout, the sprites and the menu pictures because those three are handed
  // the glyph picture taken from font 0 here. Without "fonts" they get an empty one.
  if (!fonts.empty()) {
    Json json;
    std::vector<hudw::FontDesc> descs;
    std::string why;
    if (!ReadJson("hud fonts", fonts, &json)) return false;
    if (!hudw::FontsFromJson(json, &descs, &why)) return Fail("hud fonts", why);
    // Font 0 becomes asset 124 with FONT0.GLY, and font 1 asset 125 with FONT1.GLY. The loop reads
    // two descriptions, so FontsFromJson has to deliver at least two.
    for (uint32_t i = 0; i < 2; ++i) {
      hudw::FontBuild font;
      if (!hudw::BuildFont(descs[i], &font, &why)) return Fail("hud fonts", why);
      if (i == 0) glyphs = font.alpha;
      AddSignedAsset("", 124 + i, 11, std::move(font.gim));
      out_->discFiles.emplace_back(i ? "CODE\\HUD\\DATA\\FONT1.GLY" : "CODE\\HUD\\DATA\\FONT0.GLY",
                                   std::move(font.glyphs));
    }
  }
  if (!layout.empty()) {
    Json json;
    hudw::W3dDesc desc;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!ReadJson("hud layout", layout, &json)) return false;
    if (!hudw::W3dFromJson(json, glyphs, &desc, &why) || !hudw::BuildW3d(desc, &bytes, &why))
      return Fail("hud layout", why);
    out_->discFiles.emplace_back("CODE\\HUD\\DATA\\MainHud.w3d", std::move(bytes));
  }
  if (!sprites.empty()) {
    Json json;
    std::vector<std::vector<uint8_t>> files;
    std::string why;
    if (!ReadJson("hud sprites", sprites, &json)) return false;
    if (!hudw::SpritesFromJson(json, glyphs, &files, &why)) return Fail("hud sprites", why);
    AddSignedAsset("", 123, 11, hudw::BuildPakk(files));
  }
  // The pictures the menu screens stream from the disc, drawn (tools/hudtool/menupictures.h).
  std::vector<hudw::MenuPicturePackage> pictures;
  std::string why;
  // These are built whenever there is a "hud", whichever members it has, from the language count
  // and the glyph picture gathered above.
  if (!hudw::BuildMenuPictures(languages, glyphs, &pictures, &why)) return Fail("hud pictures", why);
  for (hudw::MenuPicturePackage& p : pictures) out_->discFiles.emplace_back(p.discPath, std::move(p.bytes));
  return true;
}

// Builds the geometry for a "box" or a "sheet"; if both are given the box is taken. It does not
// refuse other members of the object, because a tie's submesh keeps "material" and "group" beside
// the shape.
bool Builder::Shape(const Json& obj, const std::string& where, GdeStrips* out) {
  if (const Json* box = obj.Get("box")) {
    float h[3];
    const float one[3] = {0.5f, 0.5f, 0.5f};
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    float at[3];
    // The three numbers are half extents: {"box": [1, 2, 1], "offset": [0, 2, 0]} spans y from 0
    // to 4. The 0.5 defaults do not come into play, since "box" is known to be there.
    if (!Floats(obj, "box", where, 3, one, h) || !Floats(obj, "offset", where, 3, zero, at)) return false;
    (void)box;
    *out = MakeBox(h[0], h[1], h[2]);
    for (auto& strip : out->strips)
      for (GdeVertex& v : strip) v.x += at[0], v.y += at[1], v.z += at[2];
    return true;
  }
  if (const Json* sheet = obj.Get("sheet")) {
    float size, height;
    uint32_t n;
    // "divisions" is at most 64, and 0 is taken as 1 below. A sheet is moved by "height" alone;
    // "offset" is read for boxes.
    if (!Known(*sheet, where + " sheet", {"size", "divisions", "height"}) || !F32(*sheet, "size", where, 10, &size) ||
        !U32(*sheet, "divisions", where, 1, &n, 64) || !F32(*sheet, "height", where, 0, &height)) {
      return false;
    }
    *out = MakeSheet(size, n ? n : 1, height);
    return true;
  }
  return Fail(where, "a shape needs \"box\" or \"sheet\"");
}

// A translucent rectangle facing +z, drawn through the depth-sorted queue: on a tie around its
// origin, on a static mesh's entry at its "position". Its positions are stored x 100: the queue
// draws pieces under the tie's or the level's matrix x 0.01.
bool Builder::Pane(const Json& pane, const std::string& pw, uint32_t material, const GdeModel& m, bool placed,
                   GdePiece* out) {
  const float one[2] = {1, 1}, origin[3] = {0, 0, 0};
  float size[2], at[3] = {0, 0, 0};
  uint32_t mat, group, colour;
  // "position" is a known member for a placed pane and an unknown one for a tie's, so giving it
  // there is reported instead of being ignored.
  const bool keys = placed ? Known(pane, pw, {"size", "material", "group", "colour", "position"})
                           : Known(pane, pw, {"size", "material", "group", "colour"});
  if (!keys || !Floats(pane, "size", pw, 2, one, size) ||
      !U32(pane, "material", pw, material, &mat, uint32_t(m.materials.size() - 1)) ||
      !U32(pane, "group", pw, 0, &group, 31) || !U32(pane, "colour", pw, 0x8FFF, &colour, 0xFFFF) ||
      (placed && !Floats(pane, "position", pw, 3, origin, at))) {
    return false;
  }
  GdePiece piece;
  piece.material = uint8_t(mat);
  piece.groupBit = uint8_t(group);
  // "size" is the full width and height in model units. Half of it times 100 gives the factor 50:
  // a width of 2 stores x from -100 to 100, which the matrix x 0.01 brings back to -1 to 1.
  const float hx = 50.0f * size[0], hy = 50.0f * size[1];
  const float corner[4][4] = {{-hx, -hy, 0, 0}, {hx, -hy, 1, 0}, {-hx, hy, 0, 1}, {hx, hy, 1, 1}};
  // Two triangles over the corners 0 and 1 (below) and 2 and 3 (above). Seen from +z both 0, 1, 2
  // and 1, 3, 2 run counter-clockwise, so the pane has one front. The corners are repeated because
  // a piece takes three vertices per triangle.
  for (int t : {0, 1, 2, 1, 3, 2}) {
    GdeVertex v;
    v.x = corner[t][0] + 100.0f * at[0];
    v.y = corner[t][1] + 100.0f * at[1];
    v.z = 100.0f * at[2];
    v.u = corner[t][2];
    v.v = corner[t][3];
    v.colour = uint16_t(colour);
    v.ny = 0;
    v.nz = 127;
    piece.triangles.push_back(v);
  }
  *out = std::move(piece);
  return true;
}

// Fills the model's materials and its texture table. It leaves at least one material on success,
// and callers count on that when they use the size less 1 as the highest material number.
bool Builder::Materials(const Json& model, const std::string& where, GdeModel* m) {
  const Json* list = model.Get("materials");
  // Texture name to its place in this model's texture table, shared by all its materials so that a
  // texture enters the table once. Layers using "a", "b" and "a" give the table a, b and the
  // frames 0, 1 and 0.
  std::map<std::string, uint16_t> index;
  if (!list) {
    // Without "materials" the model gets one material with no layers, so that material 0, the
    // default number, exists.
    m->materials.resize(1);
    return true;
  }
  if (!list->IsArray() || list->size() == 0) return Fail(where, "\"materials\" must be a list of materials");
  for (size_t i = 0; i < list->size(); i++) {
    const Json& mat = (*list)[i];
    std::string w = where + " materials[" + std::to_string(i) + "]";
    GdeMaterial g;
    if (!Known(mat, w, {"flags", "layers"}) || !U32(mat, "flags", w, 0, &g.flags)) return false;
    const Json* layers = mat.Get("layers");
    for (size_t k = 0; layers && k < layers->size(); k++) {
      const Json& l = (*layers)[k];
      std::string lw = w + " layers[" + std::to_string(k) + "]";
      GdeLayer layer;
      uint32_t op, kind;
      float scroll[2];
      const float zero[2] = {0, 0};
      if (!Known(l, lw, {"textures", "scroll", "blend", "blendKind"}) || !Floats(l, "scroll", lw, 2, zero, scroll) ||
          !U32(l, "blend", lw, 0, &op, 255) || !U32(l, "blendKind", lw, 0, &kind, 255)) {
        return false;
      }
      layer.uSpeed = scroll[0];
      layer.vSpeed = scroll[1];
      layer.blendOp = uint8_t(op);
      layer.blendKind = uint8_t(kind);
      const Json* tex = l.Get("textures");
      for (size_t t = 0; tex && t < tex->size(); t++) {
        if (!(*tex)[t].IsString()) return Fail(lw, "\"textures\" must be texture names");
        const std::string& name = (*tex)[t].str();
        // The table stores a signature, from which a misspelt name could not be told, so the name
        // is checked against the level's textures here.
        if (!textures_.count(name)) return Fail(lw, "the texture \"" + name + "\" is not in \"textures\"");
        auto it = index.find(name);
        if (it == index.end()) {
          it = index.emplace(name, uint16_t(m->textures.size())).first;
          m->textures.push_back(wadw::NameSignature(name));
        }
        // The names in "textures" become the frames of this one layer, in the order given, and not
        // layers of their own.
        layer.frames.push_back(it->second);
      }
      g.layers.push_back(layer);
    }
    m->materials.push_back(g);
  }
  return true;
}

// Reads one model, writes its GDE bytes into gde_ and adds nothing to the archive yet. The
// materials are read first because the material numbers in shapes, rows and panes are checked
// against their count. The list of known members covers all kinds together, so a member that
// belongs to another kind is accepted and not used.
bool Builder::Model(const std::string& name, const Json& obj) {
  std::string where = "models \"" + name + "\"";
  if (!Known(obj, where, {"kind", "materials", "shape", "material", "textureScale", "rows", "debris", "items", "tiles",
                          "patches", "sphere", "shadowSize", "quadtree", "pane", "panes"})) {
    return false;
  }
  std::string kind;
  if (!Text(obj, "kind", where, true, &kind)) return false;
  GdeModel m;
  if (!Materials(obj, where, &m) || !F32(obj, "shadowSize", where, 0, &m.shadowSize)) return false;
  uint32_t material;
  // The model's own material number also serves as the default for its panes and submeshes.
  if (!U32(obj, "material", where, 0, &material, uint32_t(m.materials.size() - 1))) return false;
  GdeStrips shape;
  if (obj.Get("shape") && !Shape(*obj.Get("shape"), where, &shape)) return false;
  if (kind == "static") {
    m.meshType = kMeshStatic;
    const Json* q = obj.Get("quadtree");
    // A world mesh gets its quadtree unless "quadtree" is given as false.
    m.quadtree = !q || !q->IsBool() || q->boolean();
    GdeGroup group;
    group.material = uint16_t(material);
    // Everything of a static mesh goes into one section of one group, and so its items share the
    // material given by "material"; panes may choose their own.
    GdeSection section;
    if (const Json* tiles = obj.Get("tiles")) {
      // A square of count x count sheets, each size wide with divisions x divisions quads.
      float size;
      uint32_t count, divisions;
      if (!Known(*tiles, where + " tiles", {"size", "count", "divisions"}) || !F32(*tiles, "size", where, 10, &size) ||
          !U32(*tiles, "count", where, 1, &count, 256) || !U32(*tiles, "divisions", where, 4, &divisions, 32)) {
        return false;
      }
      for (uint32_t r = 0; r < count; r++) {
        for (uint32_t c = 0; c < count; c++) {
          GdeItem it;
          it.geometry = MakeSheet(size, divisions ? divisions : 1);
          // Centres the square of tiles on the origin: with count 4 and size 10 the tile centres
          // lie at -15, -5, 5 and 15 along x and along z.
          float ox = (float(c) - 0.5f * float(count - 1)) * size, oz = (float(r) - 0.5f * float(count - 1)) * size;
          for (auto& strip : it.geometry.strips) {
            for (GdeVertex& v : strip) {
              v.x += ox;
              v.z += oz;
              // The height follows from the vertex's place in the whole mesh, so it must be
              // computed after the shift. Tiles that share an edge then get matching heights along
              // it; taken from the tile's own coordinates they would tear apart.
              v.y = 0.5f * std::sin(0.1f * v.x) * std::cos(0.1f * v.z);
            }
          }
          section.items.push_back(std::move(it));
        }
      }
    }
    if (const Json* items = obj.Get("items")) {
      for (size_t i = 0; i < items->size(); i++) {
        GdeItem it;
        if (!Shape((*items)[i], where + " items[" + std::to_string(i) + "]", &it.geometry)) return false;
        section.items.push_back(std::move(it));
      }
    }
    // Items are stored in the order tiles, "items", "shape", and a model may give any mix of the
    // three.
    if (!shape.strips.empty()) section.items.push_back({shape});
    if (const Json* panes = obj.Get("panes")) {
      for (size_t i = 0; i < panes->size(); i++) {
        GdePiece piece;
        if (!Pane((*panes)[i], where + " panes[" + std::to_string(i) + "]", material, m, true, &piece)) return false;
        section.pieces.push_back(std::move(piece));
      }
    }
    group.sections.push_back(std::move(section));
    m.groups.push_back(std::move(group));
  } else if (kind == "shrub") {
    m.meshType = kMeshShrub;
    if (shape.strips.empty()) return Fail(where, "a shrub needs a \"shape\"");
    m.shrubGeometry = shape;
    m.shrubMaterial = uint8_t(material);
    if (!F32(obj, "textureScale", where, 1, &m.textureScale)) return false;
  } else if (kind == "tie") {
    m.meshType = kMeshTie;
    const Json* rows = obj.Get("rows");
    if (rows) {
      // A row is one shape, or {"submeshes": [shapes]} when it has several (a broken look and
      // debris pieces each live in a submesh group of their own).
      const auto submesh = [&](const Json& j, const std::string& sw, GdeSubmesh* sub) {
        uint32_t mat, group;
        if (!Shape(j, sw, &sub->geometry) || !U32(j, "material", sw, material, &mat, uint32_t(m.materials.size() - 1)) ||
            !U32(j, "group", sw, 0, &group, 31)) {
          return false;
        }
        sub->material = uint8_t(mat);
        sub->groupBit = uint8_t(group);
        return true;
      };
      for (size_t i = 0; i < rows->size(); i++) {
        std::string rw = where + " rows[" + std::to_string(i) + "]";
        GdeTieRow row;
        // Both ways of writing a row go through the same lambda, so a plain row may carry
        // "material" and "group" exactly as an entry of "submeshes" does.
        if (const Json* subs = (*rows)[i].Get("submeshes")) {
          if (!Known((*rows)[i], rw, {"submeshes"})) return false;
          if (!subs->IsArray() || subs->size() == 0) return Fail(rw, "\"submeshes\" must be a list of shapes");
          for (size_t k = 0; k < subs->size(); k++) {
            GdeSubmesh sub;
            if (!submesh((*subs)[k], rw + " submeshes[" + std::to_string(k) + "]", &sub)) return false;
            row.submeshes.push_back(sub);
          }
        } else {
          GdeSubmesh sub;
          if (!submesh((*rows)[i], rw, &sub)) return false;
          row.submeshes.push_back(sub);
        }
        m.rows.push_back(std::move(row));
      }
    } else {
      if (shape.strips.empty()) return Fail(where, "a tie needs a \"shape\" or \"rows\"");
      GdeSubmesh sub{uint8_t(material), 0, shape};
      m.rows = {{{sub}, {}, {}}, {{sub}, {}, {}}};  // near and far alike
    }
    // This stands before the pane and debris steps because debris goes into m.rows[0], as does the
    // count taken at the end; an empty list of rows must not get that far.
    if (m.rows.empty() || m.rows.size() > kGdeTieRows) return Fail(where, "a tie has 1 to 6 rows");
    if (const Json* pane = obj.Get("pane")) {
      GdePiece piece;
      if (!Pane(*pane, where + " pane", material, m, false, &piece)) return false;
      // The pane goes into every row, so it is there at each level of detail.
      for (GdeTieRow& row : m.rows) row.pieces.push_back(piece);
    }
    if (const Json* debris = obj.Get("debris")) {
      for (size_t i = 0; i < debris->size(); i++) {
        GdeDebris d;
        std::string dw = where + " debris[" + std::to_string(i) + "]";
        if (!U32((*debris)[i], "group", dw, 0, &d.groupBit, 31) || !F32((*debris)[i], "radius", dw, 1, &d.radius)) return false;
        // Debris belongs to row 0 alone. The number of entries is kept in debris_ below and
        // compared with the mesh game data when Scenery places the tie.
        m.rows[0].debris.push_back(d);
      }
    }
  } else if (kind == "grid") {
    m.meshType = kMeshGrid;
    const Json* patches = obj.Get("patches");
    for (size_t i = 0; patches && i < patches->size(); i++) {
      std::string pw = where + " patches[" + std::to_string(i) + "]";
      uint32_t n, a, b;
      if (!U32((*patches)[i], "levels", pw, 1, &n, 255) || !U32((*patches)[i], "a", pw, 2, &a, 12) ||
          !U32((*patches)[i], "b", pw, 2, &b, 12)) {
        return false;
      }
      // Each level above the first needs one more step in both exponents: with the defaults a = 2
      // and b = 2, n may be 1, 2 or 3. The vertices are left empty, which asks for the flat
      // generated sheet.
      if (n == 0 || n - 1 > a || n - 1 > b) return Fail(pw, "a patch of n levels needs size exponents of at least n - 1");
      m.patches.push_back({uint8_t(n), uint8_t(a), uint8_t(b), {}});
    }
  } else if (kind == "deformable") {
    // A deformable mesh takes no geometry from the description; its six blocks stay empty.
    m.meshType = kMeshDeformable;
  } else {
    return Fail(where, "unknown \"kind\" \"" + kind + "\" (static, shrub, tie, grid, deformable)");
  }
  // The default sphere sits at the origin and reaches the farthest vertex of "shape": a box with
  // half extents 1, 2, 2 gets radius 3. Geometry from "rows", "tiles" or "items" does not count
  // here, so such a model has radius 0 unless it gives "sphere".
  float sphere[4] = {0, 0, 0, 0};
  if (!shape.strips.empty()) {
    float r2 = 0;
    for (const auto& s : shape.strips)
      for (const GdeVertex& v : s) r2 = std::max(r2, v.x * v.x + v.y * v.y + v.z * v.z);
    sphere[3] = std::sqrt(r2);
  }
  if (!Floats(obj, "sphere", where, 4, sphere, m.boundingSphere)) return false;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!WriteGde(m, &bytes, &error)) return Fail(where, error);
  models_[name] = &obj;
  // Recorded for ties alone; for another model the lookup in Scenery gives 0, which means no
  // debris.
  if (m.meshType == kMeshTie) debris_[name] = m.rows[0].debris.size();
  // The model's bytes are kept once per kind of use; UseModel adds the asset.
  gde_[name] = std::move(bytes);
  return true;
}


// A model used as a world, sky, tie, shrub or moby form model: its GDE asset of that type, once.
bool Builder::UseModel(const std::string& where, const std::string& name, uint32_t type, uint32_t* signature) {
  // Finds the built model, adds its asset on the first use under this type and returns the
  // signature that records refer to. Models must have been read before.
  auto it = gde_.find(name);
  if (it == gde_.end()) return Fail(where, "the model \"" + name + "\" is not in \"models\"");
  std::string asset = name + ".gde";
  // insert reports whether the pair is new. A model "rock" used by two tie types and one shrub
  // type is stored twice, once as type 6 and once as type 7, and all three records hold the
  // signature of "rock.gde".
  if (written_.insert({name, type}).second) AddAsset(asset, type, it->second);
  *signature = wadw::NameSignature(asset);
  return true;
}

// Reads "position", "yaw" in degrees and "scale", with the origin, 0 and 1 as defaults. The call
// below is qualified because this member function hides the free function of the same name.
bool Builder::Placement(const Json& obj, const std::string& where, Matrix* out) {
  float pos[3], yaw, scale;
  const float zero[3] = {0, 0, 0};
  if (!Floats(obj, "position", where, 3, zero, pos) || !F32(obj, "yaw", where, 0, &yaw) || !F32(obj, "scale", where, 1, &scale)) {
    return false;
  }
  *out = lvlw::Placement(pos[0], pos[1], pos[2], yaw, scale);
  return true;
}

// Adds the level's own lights to the bog. An absent list adds none, a missing colour means white,
// and a directional light without a direction shines straight down.
bool Builder::Lights(const Json* obj) {
  if (!obj) return true;
  if (!Known(*obj, "lights", {"point", "directional"})) return false;
  const Json* points = obj->Get("point");
  for (size_t i = 0; points && i < points->size(); i++) {
    std::string w = "lights point[" + std::to_string(i) + "]";
    BogPointLight l;
    float p[3];
    const float zero[3] = {0, 0, 0};
    if (!Known((*points)[i], w, {"position", "colour", "radius"}) || !Floats((*points)[i], "position", w, 3, zero, p) ||
        !U32((*points)[i], "colour", w, 0xFFFFFF, &l.colour) || !F32((*points)[i], "radius", w, 5, &l.radius)) {
      return false;
    }
    l.x = p[0];
    l.y = p[1];
    l.z = p[2];
    out_->bog.pointLights.push_back(l);
  }
  const Json* dirs = obj->Get("directional");
  for (size_t i = 0; dirs && i < dirs->size(); i++) {
    std::string w = "lights directional[" + std::to_string(i) + "]";
    BogDirLight l;
    float d[3];
    const float down[3] = {0, -1, 0};
    if (!Known((*dirs)[i], w, {"direction", "colour"}) || !Floats((*dirs)[i], "direction", w, 3, down, d) ||
        !U32((*dirs)[i], "colour", w, 0xFFFFFF, &l.colour)) {
      return false;
    }
    l.x = d[0];
    l.y = d[1];
    l.z = d[2];
    out_->bog.dirLights.push_back(l);
  }
  return true;
}

// An instance's baked lights: the direction from the light, made a unit vector and stored in
// 1/127 units, and the colour 0x00BBGGRR.
bool Builder::BakedLights(const Json& instance, const std::string& where, std::vector<BogLightRecord>* out) {
  const Json* list = instance.Get("lights");
  if (!list) return true;
  if (!list->IsArray()) return Fail(where, "\"lights\" must be a list");
  // The limit is checked before any record is made, so a list that is too long adds nothing.
  if (list->size() > 255) return Fail(where, "at most 255 lights");
  for (size_t i = 0; i < list->size(); i++) {
    const Json& l = (*list)[i];
    std::string w = where + " lights[" + std::to_string(i) + "]";
    float d[3];
    const float down[3] = {0, -1, 0};
    uint32_t colour;
    if (!Known(l, w, {"direction", "colour"}) || !Floats(l, "direction", w, 3, down, d) ||
        !U32(l, "colour", w, 0xFFFFFF, &colour, 0xFFFFFF)) {
      return false;
    }
    const double len = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
    // Written as "not greater" so that a length that is not a number is refused as well. It guards
    // the division below.
    if (!(len > 1e-6)) return Fail(w, "the direction has no length");
    BogLightRecord r;
    // The direction (3, 0, 4) has length 5 and becomes 76, 0 and 102. Since no component is longer
    // than the vector, the results stay within -127 to 127 and fit a signed byte; -127 is stored
    // as 0x81.
    for (int k = 0; k < 3; k++) r.bytes[k] = uint8_t(int8_t(std::lround(127.0 * d[k] / len)));
    // The lowest byte comes first, so 0x00BBGGRR is stored as red, green, blue and 0 in bytes 4 to
    // 7. Byte 3 is not written here.
    for (int k = 0; k < 4; k++) r.bytes[4 + k] = uint8_t(colour >> (8 * k));
    out->push_back(r);
  }
  return true;
}

// Collision meshes: a "COL " file, or the collision writer's description text (tools/colwriter)
// in a file or inline; the surface types the descriptions declare go into the level's surface
// type definitions.
bool Builder::Collision(const Json* obj, const std::string& where, const std::string& name, uint32_t type, uint32_t* signature) {
  *signature = 0;
  // No collision is a valid choice: the signature stays 0 and no asset is added.
  if (!obj) return true;
  std::string w = where + " collision", file, description, text;
  if (!Known(*obj, w, {"file", "description", "text"}) || !Text(*obj, "file", w, false, &file) ||
      !Text(*obj, "description", w, false, &description) || !Text(*obj, "text", w, false, &text)) {
    return false;
  }
  // Counts the members that are not empty; exactly one must be, as each is a complete source of
  // its own.
  if (int(!file.empty()) + int(!description.empty()) + int(!text.empty()) != 1) {
    return Fail(w, "give one of \"file\", \"description\" or \"text\"");
  }
  std::vector<uint8_t> data;
  if (!file.empty()) {
    if (!ReadFile(w, file, &data)) return false;
  } else {
    // A description file is loaded into text, so that from here on it is handled like one written
    // inline.
    if (!description.empty()) {
      std::vector<uint8_t> bytes;
      if (!ReadFile(w, description, &bytes)) return false;
      text.assign(bytes.begin(), bytes.end());
    }
    colw::Description d;
    std::string error;
    if (!colw::ParseDescription(text, &d, &error) || !colw::WriteCol(d.mesh, d.grid, &data, &error)) return Fail(w, error);
    // Surfaces are gathered while collision meshes are read, and Build writes them after the last
    // one. emplace keeps the first surface of a name, so later declarations of it change nothing.
    for (const colw::Surface& s : d.surfaces) surfaces_.emplace(s.name, s);
  }
  std::string asset = name + ".col";
  AddAsset(asset, type, std::move(data));
  *signature = wadw::NameSignature(asset);
  return true;
}

bool Builder::Primitives(const Json* obj, const std::string& where, const std::string& name, uint32_t* signature) {
  *signature = 0;
  if (!obj) return true;
  // The outer list holds the sets, the inner ones the primitives. f has two places for sets, and
  // this limit keeps s inside them.
  if (!obj->IsArray() || obj->size() > 2) return Fail(where, "\"primitives\" must be one or two lists of primitives");
  PcolFile f;
  for (size_t s = 0; s < obj->size(); s++) {
    // A set that is listed counts as present even when it is empty, which is how an empty set
    // differs from one left out.
    f.present[s] = true;
    const Json& set = (*obj)[s];
    for (size_t i = 0; i < set.size(); i++) {
      const Json& p = set[i];
      std::string w = where + " primitives[" + std::to_string(s) + "][" + std::to_string(i) + "]";
      Primitive prim;
      std::string kind;
      const float zero[3] = {0, 0, 0};
      if (!Known(p, w, {"kind", "position", "size"}) || !Text(p, "kind", w, true, &kind) ||
          !Floats(p, "position", w, 3, zero, prim.position) || !Floats(p, "size", w, 3, zero, prim.size)) {
        return false;
      }
      if (kind == "sphere") prim.kind = kPrimSphere;
      else if (kind == "capsule") prim.kind = kPrimCapsule;
      else if (kind == "box") prim.kind = kPrimBox;
      else return Fail(w, "unknown primitive \"" + kind + "\" (sphere, capsule, box)");
      f.sets[s].push_back(prim);
    }
    // Checked after the set is read, so the fault names the whole set and not the entry that went
    // over.
    if (f.sets[s].size() > 255) return Fail(where, "a primitive set holds at most 255 primitives");
  }
  std::string asset = name + ".pcol";
  AddAsset(asset, kTypeForms, WritePcol(f));
  *signature = wadw::NameSignature(asset);
  return true;
}

bool Builder::MeshGameData(const Json* obj, const std::string& where, const std::string& name, uint32_t type, uint32_t* signature) {
  *signature = 0;
  if (!obj) return true;
  MgdFile f;
  float centre[3];
  const float zero[3] = {0, 0, 0};
  if (!Known(*obj, where + " meshGameData", {"pieces", "centre"}) || !Floats(*obj, "centre", where, 3, zero, centre)) return false;
  std::copy(centre, centre + 3, f.centre);
  if (const Json* pieces = obj->Get("pieces")) {
    // An empty "pieces" list still marks the pieces as present; leaving the member out does not.
    f.hasPieces = true;
    for (size_t i = 0; i < pieces->size(); i++) {
      std::string w = where + " pieces[" + std::to_string(i) + "]";
      MgdPiece p;
      if (!Floats((*pieces)[i], "offset", w, 3, zero, p.offset) || !F32((*pieces)[i], "scale", w, 1, &p.scale)) return false;
      f.pieces.push_back(p);
    }
  }
  std::string asset = name + ".mgd";
  AddAsset(asset, type, WriteMgd(f));
  *signature = wadw::NameSignature(asset);
  return true;
}

// Reads the ties or the shrubs: both share model, collision and the list of types, and the flag
// picks the asset type, the record and the members an instance may have. It must run before Mobys,
// since links to scenery are checked against the instances counted here.
bool Builder::Scenery(const Json* list, bool ties) {
  if (!list) return true;
  const char* section = ties ? "ties" : "shrubs";
  for (size_t t = 0; t < list->size(); t++) {
    const Json& type = (*list)[t];
    std::string where = std::string(section) + "[" + std::to_string(t) + "]";
    std::string model;
    if (!Known(type, where, {"model", "collision", "meshGameData", "instances"}) || !Text(type, "model", where, true, &model)) {
      return false;
    }
    uint32_t gde, col, mgd = 0;
    uint32_t assetType = ties ? kTypeTies : kTypeShrubs;
    if (!UseModel(where, model, assetType, &gde) || !Collision(type.Get("collision"), where, model, assetType, &col)) return false;
    if (ties && !MeshGameData(type.Get("meshGameData"), where, model, assetType, &mgd)) return false;
    // A breakable tie throws one piece per debris entry of its model, placed by the mesh game
    // data's piece of the same number: the two lists go together.
    if (ties && debris_[model] != 0) {
      const Json* g = type.Get("meshGameData");
      const Json* pieces = g ? g->Get("pieces") : nullptr;
      const size_t listed = pieces ? pieces->size() : 0;
      // With three debris entries in the model, "pieces" must list three as well. A missing
      // "meshGameData" counts as 0 and is then a fault too.
      if (listed != debris_[model]) {
        return Fail(where, "the model \"" + model + "\" has " + std::to_string(debris_[model]) +
                               " debris pieces and its \"meshGameData\" " + std::to_string(listed));
      }
    }
    // MeshGameData is not called for shrubs, so without this test the member would be accepted and
    // lost.
    if (!ties && type.Get("meshGameData")) return Fail(where, "shrubs have no mesh game data");
    const Json* instances = type.Get("instances");
    if (!instances || !instances->IsArray()) return Fail(where, "\"instances\" must be a list");
    if (ties) {
      BogTieType tt;
      // Two signatures come from the one model name: this one from the bare name, the other from
      // the name with ".gde", as UseModel made it.
      tt.modelSignature = wadw::NameSignature(model);
      tt.gdeSignature = gde;
      tt.collisionSignature = col;
      tt.meshGameDataSignature = mgd;
      for (size_t i = 0; i < instances->size(); i++) {
        const Json& j = (*instances)[i];
        std::string w = where + " instances[" + std::to_string(i) + "]";
        BogTieInstance ti;
        uint32_t group, mask, visible;
        // "scale" is read twice on purpose of the record: Placement works it into the matrix, and
        // ti.scale keeps the plain number. Each read has the default 1, and the two must stay the
        // same.
        if (!Known(j, w, {"position", "yaw", "scale", "near", "fade", "ambient", "group", "groupMask", "visible", "lights"}) ||
            !BakedLights(j, w, &ti.lights) ||
            !Placement(j, w, &ti.matrix) || !F32(j, "scale", w, 1, &ti.scale) || !F32(j, "near", w, 60, &ti.nearDistance) ||
            !F32(j, "fade", w, 10, &ti.fadeLength) || !U32(j, "ambient", w, 0xFF808080u, &ti.ambient) ||
            !U32(j, "group", w, 0, &group, 31) || !U32(j, "groupMask", w, 0xFF, &mask, 255) || !U32(j, "visible", w, 1, &visible, 1)) {
          return false;
        }
        ti.groupBit = uint8_t(group);
        ti.groupMask = uint8_t(mask);
        // "visible" is limited to 0 or 1 and is the whole of the flags written here.
        ti.flags = uint8_t(visible);
        tt.instances.push_back(ti);
        tieInstances_++;
      }
      out_->bog.tieTypes.push_back(tt);
    } else {
      BogShrubType st;
      st.modelSignature = wadw::NameSignature(model);
      st.gdeSignature = gde;
      st.collisionSignature = col;
      for (size_t i = 0; i < instances->size(); i++) {
        const Json& j = (*instances)[i];
        std::string w = where + " instances[" + std::to_string(i) + "]";
        BogShrubInstance si;
        uint32_t group, distance, visible;
        if (!Known(j, w, {"position", "yaw", "scale", "colour", "drawDistance", "group", "visible", "lights"}) ||
            !BakedLights(j, w, &si.lights) || !Placement(j, w, &si.matrix) ||
            !U32(j, "colour", w, 0xFF808080u, &si.colour) || !U32(j, "drawDistance", w, 60, &distance, 255) ||
            !U32(j, "group", w, 0, &group, 31) || !U32(j, "visible", w, 1, &visible, 1)) {
          return false;
        }
        // The casts lose nothing because U32 has limited the distance to 255, the group to 31 and
        // visible to 1.
        si.drawDistance = uint8_t(distance);
        si.groupBit = uint8_t(group);
        si.flags = uint8_t(visible);
        st.instances.push_back(si);
        shrubInstances_++;
      }
      out_->bog.shrubTypes.push_back(st);
    }
  }
  return true;
}

// The fields of the records that pvars embed, so that a level gives them by name.
const char* RecordFields(const std::string& type) {
  // The result is a declaration in the same language as a type's "pvars", and ParsePvars lays it
  // out. A record type that is not listed gives null and can then be written only as a list of
  // bytes. A text added here must lay out no more bytes than the record has in its block, since
  // Pvars copies the whole of it there.
  if (type == "Navigate") {
    return "VEC2 target; f32 turn[2]; TriggerLink bounds; CurveLink bend; MobyLink avoid; f32 speed; f32 speedSpring; "
           "f32 verticalSpeed; u8 jumpCounter; u8 state; u8 jumpAllowed; u8 unused;";
  }
  if (type == "Launch") return "VEC3 velocity; f32 directionW; f32 turnVelocityX; f32 turnVelocityZ; f32 facingFactor;";
  return nullptr;
}

// Writes field values into a pvars block: numbers, vectors, arrays of them, and links by name.
bool Builder::Pvars(const Json& values, const std::string& where, const PvarsLayout& layout, std::vector<uint8_t>* block,
                    std::vector<BogLink>* links) {
  if (!values.IsObject()) return Fail(where, "pvars must be an object of fields");
  // resize adds zeros behind what is already there and keeps the rest. Mobys passes a copy of the
  // type's defaults, so fields not named keep them; an empty block starts as zeros.
  block->resize(layout.size, 0);
  for (const auto& [name, value] : values.members()) {
    const PvarsField* f = layout.Find(name);
    std::string w = where + " pvars \"" + name + "\"";
    if (!f) return Fail(w, "is not a field of the declaration");
    std::vector<const Json*> elements;
    // A single value is treated as a list of one, so the code below handles both. A list may be
    // shorter than the field's count, and the elements left out keep what the block holds.
    if (f->array) {
      if (!value.IsArray() || value.size() > f->count) {
        return Fail(w, "must be a list of at most " + std::to_string(f->count) + " elements");
      }
      for (const Json& e : value.items()) elements.push_back(&e);
    } else {
      elements.push_back(&value);
    }
    for (size_t k = 0; k < elements.size(); k++) {
      const Json& e = *elements[k];
      // Elements lie one after the other: for an array at offset 16 with elements of 4 bytes,
      // element 2 goes to 24.
      uint32_t at = f->offset + uint32_t(k) * f->elementSize;
      // Stores the lowest byte first, whatever the machine's own order: 0x0102 in two bytes is
      // written as 02 01.
      auto put = [&](uint32_t bytes, uint64_t v) {
        for (uint32_t b = 0; b < bytes; b++) (*block)[at + b] = uint8_t(v >> (8 * b));
      };
      switch (f->kind) {
        case PvarsKind::Unsigned:
        case PvarsKind::Signed:
        case PvarsKind::Toggle: {
          // A value that is neither a number nor true or false becomes NAN. Comparisons with it
          // are false, so the range test below refuses it, which is why that test is written as
          // "not inside".
          double d = e.IsBool() ? (e.boolean() ? 1 : 0) : e.IsNumber() ? e.number() : NAN;
          // The range follows from the element's size: one signed byte takes -128 to 127, one
          // unsigned byte 0 to 255, and a toggle 0 or 1.
          double lo = f->kind == PvarsKind::Signed ? -std::ldexp(1.0, int(8 * f->elementSize) - 1) : 0;
          double hi = f->kind == PvarsKind::Signed ? std::ldexp(1.0, int(8 * f->elementSize) - 1) - 1
                                                   : std::ldexp(1.0, int(8 * f->elementSize)) - 1;
          if (f->kind == PvarsKind::Toggle) hi = 1;
          if (!(d >= lo && d <= hi) || d != std::floor(d)) return Fail(w, "must be a whole number that fits its type");
          // Going through int64_t keeps the two's complement bits of a negative number: -1 in two
          // bytes is written as FF FF.
          put(f->elementSize, uint64_t(int64_t(d)));
          break;
        }
        case PvarsKind::Float:
          if (!e.IsNumber()) return Fail(w, "must be a number");
          put(4, FloatBits(float(e.number())));
          break;
        case PvarsKind::Vector:
          if (!e.IsArray() || e.size() != f->floats) return Fail(w, "must be " + std::to_string(f->floats) + " numbers");
          for (uint32_t c = 0; c < f->floats; c++) {
            if (!e[c].IsNumber()) return Fail(w, "must be " + std::to_string(f->floats) + " numbers");
            uint32_t bits = FloatBits(float(e[c].number()));
            for (uint32_t b = 0; b < 4; b++) (*block)[at + 4 * c + b] = uint8_t(bits >> (8 * b));
          }
          break;
        case PvarsKind::Record:
          if (e.IsObject()) {
            // A record by its fields' names, laid out and linked like a pvars block of its own.
            const char* fields = RecordFields(f->type);
            PvarsLayout sub;
            std::string error;
            if (!fields || !ParsePvars(fields, &sub, &error)) return Fail(w, "must be a list of bytes");
            std::vector<uint8_t> bytes;
            // The nested call counts offsets from the start of the record. These marks tell which
            // links it adds, so that just those are moved: a link at 12 in a record at 32 ends at
            // 44. Links found earlier must not be touched.
            const size_t firstMoby = mobyLinks_.size(), firstLink = links ? links->size() : 0;
            if (!Pvars(e, w, sub, &bytes, links)) return false;
            for (size_t l = firstMoby; l < mobyLinks_.size(); l++) mobyLinks_[l].offset += at;
            for (size_t l = firstLink; links && l < links->size(); l++) (*links)[l].offset += at;
            // The record is built in a block of its own that starts as zeros and is copied whole.
            // Fields of the record that are not named therefore become 0, even where the type's
            // defaults had another value.
            std::copy(bytes.begin(), bytes.end(), block->begin() + at);
            break;
          }
          if (!e.IsArray() || e.size() > f->elementSize) return Fail(w, "must be a list of at most " + std::to_string(f->elementSize) + " bytes");
          for (size_t b = 0; b < e.size(); b++) {
            if (!e[b].IsNumber() || e[b].number() < 0 || e[b].number() > 255) return Fail(w, "must be a list of bytes");
            (*block)[at + b] = uint8_t(e[b].number());
          }
          break;
        case PvarsKind::Pointer:
          // A pointer field may be listed, but with null alone; its bytes are left as they are.
          if (!e.IsNull()) return Fail(w, "is set at run time and must be null");
          break;
        case PvarsKind::Link: {
          if (e.IsNull()) break;
          // A link is an object with one member, whose name must be the kind the field links to:
          // {"moby": "door"} for a moby link. null means no link and was handled above.
          const Json* target = e.IsObject() && e.members().size() == 1 ? e.Get(f->linkTo) : nullptr;
          if (!target) return Fail(w, "must be null or {\"" + f->linkTo + "\": ...}");
          // links is null when a type's defaults are read, because a link needs a moby to belong
          // to.
          if (!links) return Fail(w, "default pvars cannot hold links");
          BogLink link;
          link.offset = at;
          if (f->linkTo == "tie" || f->linkTo == "shrub") {
            // Scenery has been read in full by now, so the count is final and a link may point at
            // any instance of the level.
            uint32_t total = f->linkTo == "tie" ? tieInstances_ : shrubInstances_;
            if (!target->IsNumber() || target->number() < 0 || target->number() >= total || target->number() != std::floor(target->number())) {
              return Fail(w, "must name a " + f->linkTo + " instance by its number (0 to " + std::to_string(total) + " - 1)");
            }
            link.kind = f->linkTo == "tie" ? LinkKind::Tie : LinkKind::Shrub;
            link.target = uint32_t(target->number());
            links->push_back(link);
            break;
          }
          if (!target->IsString()) return Fail(w, "must name its " + f->linkTo);
          if (f->linkTo == "moby") {
            // The moby being read is added to the bog after its pvars, so the present size of the
            // list is the position it will get. Adding it earlier would tie the link to the wrong
            // moby.
            mobyLinks_.push_back({out_->bog.mobys.size(), at, LinkKind::Moby, target->str(), w});  // resolved at the end
            break;
          }
          // Curves and triggers are read before mobys, so their names can be resolved on the spot.
          // Apart from the kinds handled above, whatever is not a trigger is looked up among the
          // curves.
          const std::map<std::string, uint32_t>& names = f->linkTo == "trigger" ? triggers_ : curves_;
          auto it = names.find(target->str());
          if (it == names.end()) return Fail(w, "there is no " + f->linkTo + " \"" + target->str() + "\"");
          link.kind = f->linkTo == "trigger" ? LinkKind::Trigger : LinkKind::Curve;
          link.target = it->second;
          links->push_back(link);
          break;
        }
      }
    }
  }
  return true;
}

// Reads the hero skins: a character file turned into a mesh, with an optional texture file. The
// results go into out_->skins and are written as loose files by WriteLevelDisc, not into the
// archive.
bool Builder::Skins(const Json* list) {
  if (!list) return true;
  for (size_t i = 0; i < list->size(); i++) {
    const Json& j = (*list)[i];
    std::string where = "skins[" + std::to_string(i) + "]", character, texture;
    SkinBuild skin;
    if (!Known(j, where, {"mesh", "character", "texture", "textureSignature"}) ||
        !Text(j, "mesh", where, true, &skin.mesh) || !Text(j, "character", where, true, &character) ||
        !Text(j, "texture", where, false, &texture) || !U32(j, "textureSignature", where, 0, &skin.textureSignature)) {
      return false;
    }
    // The name becomes a file name on the disc and the first word of a line in the skin list,
    // where blanks separate the words.
    if (skin.mesh.find_first_of(" \t/") != std::string::npos) return Fail(where, "a skin file name is one plain word");
    std::vector<uint8_t> textBytes;
    if (!ReadFile(where, character, &textBytes)) return false;
    animw::Character c;
    animw::SkinFile mesh;
    std::string error;
    if (!animw::ParseCharacter(std::string(textBytes.begin(), textBytes.end()), &c, &error) ||
        !animw::WriteSkin(c, &mesh, &error)) {
      return Fail(where, character + ": " + error);
    }
    skin.meshBytes = mesh.bytes;
    if (!texture.empty()) {
      if (!ReadFile(where, texture, &skin.textureBytes)) return false;
      // Just the last part of the path is kept as the name on the disc: "art/hero.gim" is stored
      // as "hero.gim".
      size_t slash = texture.rfind('/');
      skin.texture = slash == std::string::npos ? texture : texture.substr(slash + 1);
    }
    out_->skins.push_back(std::move(skin));
  }
  return true;
}

// Reads the moby types with their pvars layouts and forms, and adds the assets the forms use.
// Mobys needs the results: the types' positions, layouts, defaults and the number of reserved
// instances.
bool Builder::MobyTypes(const Json* list) {
  if (!list) return true;
  for (size_t t = 0; t < list->size(); t++) {
    const Json& type = (*list)[t];
    std::string name, text;
    std::string where = "mobyTypes[" + std::to_string(t) + "]";
    if (!Known(type, where, {"name", "pvars", "pvarsSize", "defaults", "kind", "defaultState", "thirdTrack", "experience", "forms",
                           "reserve"}) ||
        !Text(type, "name", where, true, &name) || !Text(type, "pvars", where, false, &text)) {
      return false;
    }
    where += " \"" + name + "\"";
    if (typeIndex_.count(name)) return Fail(where, "the type is given twice");
    PvarsLayout layout;
    std::string error;
    if (!ParsePvars(text, &layout, &error)) return Fail(where, "pvars: " + error);
    uint32_t size;
    // "pvarsSize" is a cross-check on the declaration. Left out, it takes the size that was laid
    // out and passes; given, it must match, which catches a declaration changed by mistake.
    if (!U32(type, "pvarsSize", where, layout.size, &size)) return false;
    if (size != layout.size) {
      return Fail(where, "the declaration lays out " + std::to_string(layout.size) + " bytes, not " + std::to_string(size));
    }
    BogMobyType mt;
    mt.nameSignature = wadw::NameSignature(name);
    mt.pvarsSize = layout.size;
    // 0 marks a type without a pvars declaration.
    mt.pvarsSignature = text.empty() ? 0 : PvarsSignature(text);
    uint32_t kind, state, third;
    if (!U32(type, "kind", where, 0, &kind, 31) || !U32(type, "defaultState", where, 0, &state, 255) ||
        !U32(type, "thirdTrack", where, 0, &third, 1)) {
      return false;
    }
    uint32_t reserve;
    if (!U32(type, "reserve", where, 0, &reserve, 1024)) return false;
    mt.kind = uint8_t(kind);
    mt.defaultState = uint8_t(state);
    mt.thirdTrack = uint8_t(third);
    float exp[2];
    const float zero[2] = {0, 0};
    if (!Floats(type, "experience", where, 2, zero, exp)) return false;
    // The numbers are read as floats and the fraction is cut off: 12.9 becomes 12.
    mt.experienceA = int32_t(exp[0]);
    mt.experienceB = int32_t(exp[1]);
    if (const Json* defaults = type.Get("defaults")) {
      // The null says that no links are allowed here; Pvars reports one as a fault.
      if (!Pvars(*defaults, where + " defaults", layout, &mt.defaultPvars, nullptr)) return false;
    }
    const Json* forms = type.Get("forms");
    for (size_t f = 0; forms && f < forms->size(); f++) {
      const Json& form = (*forms)[f];
      std::string fw = where + " forms[" + std::to_string(f) + "]";
      std::string formName, model, character;
      uint32_t formSignature = 0;
      if (!Known(form, fw, {"name", "signature", "model", "character", "primitives", "collision", "meshGameData", "sounds", "aimHeight", "aimRadius"}) ||
          !Text(form, "name", fw, true, &formName) || !Text(form, "model", fw, false, &model) ||
          !Text(form, "character", fw, false, &character) || !U32(form, "signature", fw, 0, &formSignature)) {
        return false;
      }
      BogForm bf;
      // Game code spawns some forms by a signature of its own: "signature" gives it in place of the name's.
      bf.nameSignature = formSignature ? formSignature : wadw::NameSignature(formName);
      // Equal sides mean that both are given or both are missing, and either is a fault.
      if (!model.empty() == !character.empty()) return Fail(fw, "a form has either a \"model\" or a \"character\"");
      if (!model.empty()) {
        if (!UseModel(fw, model, kTypeForms, &bf.modelSignature)) return false;
      } else {
        // A skinned mesh and its animation set, written by the animation writer from a character file.
        std::vector<uint8_t> textBytes;
        if (!ReadFile(fw, character, &textBytes)) return false;
        animw::Character c;
        animw::SkinFile skin;
        animw::AnimFile anim;
        std::string error;
        if (!animw::ParseCharacter(std::string(textBytes.begin(), textBytes.end()), &c, &error) ||
            !animw::WriteSkin(c, &skin, &error) || !animw::WriteAnimSet(c, &anim, &error)) {
          return Fail(fw, character + ": " + error);
        }
        // Checks the character's textures against the level's list, as Materials does for models,
        // before any asset of the character is added.
        for (const animw::Material& m : c.materials) {
          for (const std::string& tex : m.textures) {
            if (!textures_.count(tex)) return Fail(fw, "the texture \"" + tex + "\" is not in \"textures\"");
          }
        }
        // Several forms may use one character, and its mesh and animations are stored once. The
        // key starts with "character ", so a character and a model with the same name do not keep
        // each other out of written_.
        if (written_.insert({"character " + c.name, kTypeForms}).second) {
          AddAsset(c.name + ".gde", kTypeForms, skin.bytes);
          AddAsset(c.name + ".anim", kTypeForms, anim.bytes);
        }
        bf.modelSignature = wadw::NameSignature(c.name + ".gde");
        bf.animSignature = wadw::NameSignature(c.name + ".anim");
      }
      // These assets are named after the form, not the model, so two forms that share a model can
      // each have their own.
      if (!Primitives(form.Get("primitives"), fw, formName, &bf.pcolSignature) ||
          !Collision(form.Get("collision"), fw, formName, kTypeForms, &bf.collisionSignature) ||
          !MeshGameData(form.Get("meshGameData"), fw, formName, kTypeForms, &bf.meshGameDataSignature) ||
          !F32(form, "aimHeight", fw, 0, &bf.aimHeight) || !F32(form, "aimRadius", fw, 0, &bf.aimRadius)) {
        return false;
      }
      if (const Json* sounds = form.Get("sounds")) {
        std::vector<uint8_t> list;
        if (!SoundList(*sounds, fw + " sounds", true, &list)) return false;
        // The list's signature can be worked out from the form's signature alone: it is that
        // number XOR the list magic. The name is a label for the asset.
        AddAsset(formName + " sounds", kTypeSounds, std::move(list), bf.nameSignature ^ kSoundListMagic);
      }
      mt.forms.push_back(bf);
    }
    // The size before the push is the position the type will have. The four pushes belong
    // together, because the lists are read by the same index.
    typeIndex_[name] = uint32_t(out_->bog.mobyTypes.size());
    typeNames_.push_back(name);
    reserves_.push_back(reserve);
    layouts_.push_back(layout);
    out_->bog.mobyTypes.push_back(mt);
  }
  return true;
}

// Adds the named mobys in the order of the list, then the reserved ones, and last resolves the
// links between mobys. It uses the types, curves, triggers and scenery counts read before.
bool Builder::Mobys(const Json* list) {
  if (!list) return true;
  for (size_t i = 0; i < list->size(); i++) {
    const Json& j = (*list)[i];
    std::string name, type;
    std::string where = "mobys[" + std::to_string(i) + "]";
    if (!Known(j, where, {"name", "type", "form", "state", "position", "yaw", "scale", "flags", "colour", "switchKey",
                          "shadow", "drawWord", "pvars"}) ||
        !Text(j, "name", where, true, &name) || !Text(j, "type", where, true, &type)) {
      return false;
    }
    where += " \"" + name + "\"";
    if (out_->mobyIndex.count(name)) return Fail(where, "the name is given twice");
    auto t = typeIndex_.find(type);
    if (t == typeIndex_.end()) return Fail(where, "there is no moby type \"" + type + "\"");
    // The reference stays good through the loop because no type is added while mobys are read.
    const BogMobyType& mt = out_->bog.mobyTypes[t->second];
    BogMoby m;
    m.type = int32_t(t->second);
    m.uid = wadw::NameSignature(name);
    uint32_t state, shadow;
    const Json* form = j.Get("form");
    // "form" may be a name or a number. A name is matched by its signature, since that is what the
    // form records hold.
    if (form && form->IsString()) {
      uint32_t sig = wadw::NameSignature(form->str());
      bool found = false;
      for (size_t f = 0; f < mt.forms.size(); f++) {
        if (mt.forms[f].nameSignature == sig) {
          m.form = uint8_t(f);
          found = true;
        }
      }
      if (!found) return Fail(where, "the type has no form \"" + form->str() + "\"");
    } else {
      uint32_t f;
      // The highest number is the last form's. A type without forms allows 0 alone, and the test
      // for an empty list keeps the size less 1 from wrapping around.
      if (!U32(j, "form", where, 0, &f, mt.forms.empty() ? 0 : uint32_t(mt.forms.size() - 1))) return false;
      m.form = uint8_t(f);
    }
    // The state falls back to the type's default state and not to 0.
    if (!U32(j, "state", where, mt.defaultState, &state, 255) || !Placement(j, where, &m.matrix) ||
        !U32(j, "flags", where, 1, &m.flags) || !U32(j, "colour", where, 0xFFFFFFFFu, &m.colour) ||
        !U32(j, "switchKey", where, 0, &m.switchKey) || !U32(j, "shadow", where, 0, &shadow, 15) ||
        !U32(j, "drawWord", where, 0, &m.drawWord)) {
      return false;
    }
    m.state = uint8_t(state);
    m.shadow = uint8_t(shadow);
    m.hasPvars = mt.pvarsSize != 0;
    m.pvars = mt.defaultPvars;
    if (const Json* pvars = j.Get("pvars")) {
      if (!m.hasPvars) return Fail(where, "the type \"" + type + "\" has no pvars");
      // Works on a copy that starts with the type's defaults, which Pvars then overwrites field by
      // field.
      std::vector<uint8_t> block = m.pvars;
      if (!Pvars(*pvars, where, layouts_[t->second], &block, &m.links)) return false;
      m.pvars = block;  // fields the moby does not give keep the type's defaults
    }
    out_->mobyIndex[name] = uint32_t(out_->bog.mobys.size());
    out_->bog.mobys.push_back(m);
  }
  // Reserved instances: inactive records with no name, for the type's code to spawn into.
  for (uint32_t t = 0; t < reserves_.size(); t++) {
    // The reserved instances come after the named ones, so a named moby's index equals its place
    // in "mobys". They are left out of mobyIndex and cannot be the target of a link.
    const BogMobyType& mt = out_->bog.mobyTypes[t];
    for (uint32_t k = 0; k < reserves_[t]; k++) {
      BogMoby m;
      m.type = int32_t(t);
      m.flags = 0;
      m.state = mt.defaultState;
      m.hasPvars = mt.pvarsSize != 0;
      m.pvars = mt.defaultPvars;
      out_->bog.mobys.push_back(m);
    }
  }
  // By now the names of all mobys are known, so a link may point forwards, backwards or at its own
  // moby. l.where still names the field, so a missing target is reported at the place where it was
  // written.
  for (const PendingLink& l : mobyLinks_) {
    auto it = out_->mobyIndex.find(l.target);
    if (it == out_->mobyIndex.end()) return Fail(l.where, "there is no moby \"" + l.target + "\"");
    out_->bog.mobys[l.moby].links.push_back({l.offset, LinkKind::Moby, it->second});
  }
  return true;
}

// Reads the curves and records the position of each by name for the links in pvars.
bool Builder::Curves(const Json* list) {
  if (!list) return true;
  for (size_t i = 0; i < list->size(); i++) {
    const Json& c = (*list)[i];
    std::string name;
    std::string where = "curves[" + std::to_string(i) + "]";
    if (!Known(c, where, {"name", "points"}) || !Text(c, "name", where, true, &name)) return false;
    if (!curves_.emplace(name, uint32_t(out_->bog.curves.size())).second) return Fail(where, "the curve \"" + name + "\" is given twice");
    BogCurve curve;
    const Json* points = c.Get("points");
    if (!points || !points->IsArray() || points->size() > 0xFFFF) return Fail(where, "\"points\" must be a list of points");
    for (size_t k = 0; k < points->size(); k++) {
      const Json& p = (*points)[k];
      if (!p.IsArray() || (p.size() != 3 && p.size() != 4)) return Fail(where, "a point is 3 or 4 numbers");
      // A point of three numbers keeps 0 as its fourth, and so does one whose fourth entry is an
      // object with "values".
      std::array<float, 4> v = {0, 0, 0, 0};
      std::vector<float> values;
      bool hasValues = false;
      for (size_t n = 0; n < p.size(); n++) {
        if (n == 3 && p[n].IsObject()) {
          // The fourth word may carry the point's data values instead of a number.
          const Json* list = p[n].Get("values");
          if (!Known(p[n], where, {"values"}) || !list || !list->IsArray() || list->size() == 0 || list->size() > 255)
            return Fail(where, "a point's \"values\" must be a list of 1 to 255 numbers");
          for (size_t k = 0; k < list->size(); k++) {
            if (!(*list)[k].IsNumber()) return Fail(where, "a point's \"values\" must be a list of 1 to 255 numbers");
            values.push_back(float((*list)[k].number()));
          }
          hasValues = true;
          continue;
        }
        if (!p[n].IsNumber()) return Fail(where, "a point is 3 or 4 numbers");
        v[n] = float(p[n].number());
      }
      // curve.values is filled by the first point or not at all. From the second point on, the two
      // sides differ when this point breaks with what the first one did.
      if (k > 0 && hasValues != !curve.values.empty())
        return Fail(where, "either every point of a curve gives \"values\" or none does");
      // The first point sets the number of values: after one with 3 values, one with 2 is refused.
      if (hasValues && !curve.values.empty() && values.size() != curve.values[0].size())
        return Fail(where, "every point of a curve gives the same number of values");
      if (hasValues) curve.values.push_back(values);
      curve.points.push_back(v);
    }
    out_->bog.curves.push_back(curve);
  }
  return true;
}

// Reads the triggers and records the position of each by name for the links in pvars. "size" holds
// half extents, with 1 on each axis as the default, and a missing "kind" means a box.
bool Builder::Triggers(const Json* list) {
  if (!list) return true;
  for (size_t i = 0; i < list->size(); i++) {
    const Json& t = (*list)[i];
    std::string name, kind = "box";
    std::string where = "triggers[" + std::to_string(i) + "]";
    if (!Known(t, where, {"name", "kind", "position", "size", "yaw"}) || !Text(t, "name", where, true, &name) ||
        !Text(t, "kind", where, false, &kind)) {
      return false;
    }
    if (!triggers_.emplace(name, uint32_t(out_->bog.triggers.size())).second) return Fail(where, "the trigger \"" + name + "\" is given twice");
    BogTrigger tr;
    tr.nameSignature = wadw::NameSignature(name);
    if (kind == "box") tr.kind = kTriggerBox;
    else if (kind == "sphere") tr.kind = kTriggerSphere;
    else if (kind == "cylinder") tr.kind = kTriggerCylinder;
    else return Fail(where, "unknown \"kind\" \"" + kind + "\" (box, sphere, cylinder)");
    float half[3], pos[3], yaw;
    const float one[3] = {1, 1, 1}, zero[3] = {0, 0, 0};
    if (!Floats(t, "size", where, 3, one, half) || !Floats(t, "position", where, 3, zero, pos) || !F32(t, "yaw", where, 0, &yaw)) {
      return false;
    }
    // The unit shape's axes scaled by the half extents, turned by the yaw.
    Matrix m = lvlw::Placement(pos[0], pos[1], pos[2], yaw, 1);
    // Rows 0 to 2 are the turned x, y and z axes, and row 3 is the position, which must not be
    // scaled. Size (2, 1, 3) with yaw 0 gives the rows (2, 0, 0), (0, 1, 0) and (0, 0, 3).
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) m[4 * r + c] *= half[r];
    tr.world = m;
    out_->bog.triggers.push_back(tr);
  }
  return true;
}

// Sounds (docs/formats/level-json.md): samples written as VAG files, and definitions that play a
// sample or a script assembled from its text.
bool Builder::Sounds(const Json* list) {
  // An entry with "vag" is a sample and adds one asset. One without it is a definition and adds
  // itself, plus the assembled code when it has a script. GlobalSounds uses the same reader for
  // the global archive, so it writes to out_->assets and nowhere else.
  if (!list) return true;
  if (!list->IsArray()) return Fail("sounds", "must be a list");
  for (size_t i = 0; i < list->size(); i++) {
    const Json& j = (*list)[i];
    std::string where = "sounds[" + std::to_string(i) + "]", name;
    uint32_t signature = 0;
    if (!Known(j, where, {"name", "signature", "vag", "sample", "script", "loop", "priority", "volume", "near", "far", "pitch", "repeat"}) ||
        !Text(j, "name", where, true, &name) || !U32(j, "signature", where, 0, &signature)) {
      return false;
    }
    where = "sound \"" + name + "\"";
    const Json* loopJ = j.Get("loop");
    if (loopJ && !loopJ->IsBool()) return Fail(where, "\"loop\" must be true or false");
    const bool loop = loopJ && loopJ->boolean();
    if (const Json* v = j.Get("vag")) {
      if (j.Get("sample") || j.Get("script")) return Fail(where, "a sample is not also a definition");
      std::string wav;
      double tone = 0, chime = 0, seconds = 1;
      if (!Known(*v, where, {"wav", "tone", "chime", "seconds"}) || !Text(*v, "wav", where, false, &wav) ||
          !Number(*v, "tone", where, 0, &tone) || !Number(*v, "chime", where, 0, &chime) || !Number(*v, "seconds", where, 1, &seconds)) {
        return false;
      }
      // Adds up the sources that are given, and the sum must be 1. A tone or chime of 0 or less
      // counts as not given.
      if ((!wav.empty()) + (tone > 0) + (chime > 0) != 1) return Fail(where, "\"vag\" takes one of \"wav\", \"tone\" or \"chime\"");
      if (seconds <= 0 || seconds > 60) return Fail(where, "\"seconds\" must be above 0 and at most 60");
      std::vector<int16_t> pcm;
      // The rate for generated tones and chimes; for a WAV file ReadWav is handed both the samples
      // and the rate to fill in.
      uint32_t rate = 44100;
      if (!wav.empty()) {
        std::vector<uint8_t> file;
        std::string why;
        if (!ReadFile(where, wav, &file)) return false;
        if (!sndw::ReadWav(file, &pcm, &rate, &why)) return Fail(where, wav + ": " + why);
      } else {
        pcm = tone > 0 ? sndw::Tone(tone, seconds, rate) : sndw::Chime(chime, seconds, rate);
      }
      AddAsset(name, kTypeSounds, sndw::WriteVag(pcm, rate, loop, name), signature);
      continue;
    }
    sndw::SoundDef d;
    std::string sample, script;
    if (!Text(j, "sample", where, false, &sample) || !Text(j, "script", where, false, &script) ||
        !U32(j, "priority", where, 64, &d.priority) || !F32(j, "volume", where, 1.0f, &d.volume) ||
        !F32(j, "near", where, 5.0f, &d.nearRadius) || !F32(j, "far", where, 15.0f, &d.farRadius) ||
        !F32(j, "pitch", where, 1.0f, &d.pitch) || !F32(j, "repeat", where, 0.0f, &d.repeatInterval)) {
      return false;
    }
    // Equal sides mean both or neither, so a definition has exactly one source.
    if (sample.empty() == script.empty()) return Fail(where, "a definition plays one \"sample\" or one \"script\"");
    // Equal radii are refused too. The defaults are 5 and 15, so a "near" of 15 or more needs a
    // "far" of its own.
    if (d.farRadius <= d.nearRadius) return Fail(where, "\"far\" must be beyond \"near\"");
    if (loop) d.flags |= sndw::kFlagLoop;
    if (!script.empty()) {
      std::vector<uint8_t> text, code;
      std::string why;
      if (!ReadFile(where, script, &text)) return false;
      if (!sndw::AssembleScript(std::string(text.begin(), text.end()), &code, &why)) return Fail(where, script + ": " + why);
      d.flags |= sndw::kFlagScript;
      // The definition points at its code by signature, so the name here and in AddAsset must be
      // the same. A sound "bell" adds "bell.ss" and then "bell".
      d.data = sndw::SoundSignature(name + ".ss");
      AddAsset(name + ".ss", kTypeSounds, std::move(code));
    } else {
      // The sample is referred to by the signature of its name. It is not looked up among the
      // entries, so the order of samples and definitions does not matter.
      d.data = sndw::SoundSignature(sample);
    }
    AddAsset(name, kTypeSounds, sndw::WriteSoundDef(d), signature);
  }
  return true;
}

// A sound list (a form's or the level's): the list magic, the count (with the stored bit for a
// form's list), then the signatures, each given as a number, as "0x..." text or as the sound's name.
// The level's list goes without the bit: the level's load resolves its signatures.
bool Builder::SoundList(const Json& sounds, const std::string& where, bool stored, std::vector<uint8_t>* out) {
  if (!sounds.IsArray()) return Fail(where, "must be a list");
  // Eight bytes of head and four for each signature: a form's list of three sounds takes 20 bytes
  // and has 0x80000003 as its second word.
  std::vector<uint8_t> list(8 + 4 * sounds.size());
  uint32_t head[2] = {kSoundListMagic, uint32_t(sounds.size()) | (stored ? 0x80000000u : 0u)};
  std::memcpy(list.data(), head, 8);
  for (size_t k = 0; k < sounds.size(); k++) {
    const Json& sig = sounds[k];
    uint32_t v = 0;
    if (sig.IsString() && sig.str().rfind("0x", 0) == 0) {
      char* end = nullptr;
      v = uint32_t(std::strtoul(sig.str().c_str() + 2, &end, 16));
      // Allows one to eight hex digits after "0x". A length of 2 would be no digits and more than
      // 10 would not fit 32 bits; *end must be the end of the text, so other characters are
      // refused.
      if (sig.str().size() == 2 || sig.str().size() > 10 || *end != 0) return Fail(where, "\"" + sig.str() + "\" is not a signature");
    } else if (sig.IsString()) {
      v = wadw::NameSignature(sig.str());
    } else if (sig.IsNumber()) {
      v = uint32_t(sig.number());
    }
    std::memcpy(list.data() + 8 + 4 * k, &v, 4);
  }
  *out = std::move(list);
  return true;
}

// The sounds of the disc's global archive, which every level finds when its own archive lacks
// them: written as "sounds" are, into an archive of their own at GLOBAL/GLOBAL.WAD.
bool Builder::GlobalSounds(const Json* list) {
  if (!list) return true;
  // Sounds adds to out_->assets, so the level's assets are set aside, the global sounds are
  // gathered in the empty list, and then the two are exchanged again.
  std::vector<wadw::Asset> levelAssets;
  levelAssets.swap(out_->assets);
  const bool ok = Sounds(list);
  std::vector<wadw::Asset> global;
  global.swap(out_->assets);
  out_->assets.swap(levelAssets);
  // Tested after the swap back, so the level's assets are in place again even when a sound was at
  // fault.
  if (!ok) return false;
  wadw::Image image;
  std::string why;
  if (!wadw::BuildImage(global, &image, &why)) return Fail("globalSounds", why);
  out_->discFiles.emplace_back("disc0:/PSP_GAME/USRDIR/GLOBAL/GLOBAL.WAD", wadw::PackImage(image));
  return true;
}

// Music and speech streams (at3.md) and movies (pmf.md): lists of {"name", "desc"} with an
// avtool description, written as STREAMING/NAME.AT3 and CLIPS/NAME.pmf on the disc.
bool Builder::Media(const Json* list, bool movies) {
  // The section's name is used in the fault messages, as one function reads both lists.
  const char* key = movies ? "movies" : "streams";
  if (!list) return true;
  if (!list->IsArray()) return Fail(key, "must be a list");
  for (size_t i = 0; i < list->size(); i++) {
    const Json& j = (*list)[i];
    std::string where = std::string(key) + "[" + std::to_string(i) + "]", name, desc, why;
    if (!Known(j, where, {"name", "desc"}) || !Text(j, "name", where, true, &name) || !Text(j, "desc", where, true, &desc))
      return false;
    std::vector<uint8_t> bytes;
    if (movies) {
      avw::MovieDesc d;
      if (!avw::ParseMovieDesc(desc, &d, &why)) return Fail(where, why);
      bytes = avw::BuildMovie(d);
    } else {
      avw::StreamDesc d;
      if (!avw::ParseStreamDesc(desc, &d, &why) || !avw::BuildStream(d, &bytes, &why)) return Fail(where, why);
    }
    out_->discFiles.emplace_back(movies ? "CLIPS/" + name + ".pmf" : "STREAMING/" + name + ".AT3", std::move(bytes));
  }
  return true;
}

// Reads the whole description in a fixed order. Textures stand before models, models before
// whatever uses them, and mobys last, after the things their links name. The bog and the surface
// types are written at the end, when nothing more can be added to them.
bool Builder::Build(const Json& root) {
  if (!Known(root, "the level", {"archive", "colour", "nog", "textures", "models", "world", "sky", "collision", "assets",
                                 "lights", "shrubs", "ties", "mobyTypes", "mobys", "curves", "triggers",
                                 "sounds", "globalSounds", "levelSounds", "skins", "hud", "streams", "movies"})) {
    return false;
  }
  if (!Skins(root.Get("skins"))) return false;
  // Set before "archive" is read, because Text leaves the string alone when the member is absent.
  out_->archivePath = LOADER_LEVEL_WAD_PATH;
  if (!Text(root, "archive", "the level", false, &out_->archivePath) || !U32(root, "colour", "the level", 0xFF808080u, &out_->bog.colour) ||
      !U32(root, "nog", "the level", 0, &out_->bog.nogSignature) || !Textures(root.Get("textures"))) {
    return false;
  }
  if (const Json* models = root.Get("models")) {
    if (!models->IsObject()) return Fail("models", "must be an object of models by name");
    for (const auto& [name, m] : models->members()) {
      if (!Model(name, m)) return false;
    }
  }
  std::string world;
  // Takes the signatures of the world, the sky models and the world's collision mesh, which no
  // record here stores.
  uint32_t sig;
  if (!Text(root, "world", "the level", false, &world)) return false;
  if (!world.empty()) {
    if (!UseModel("world", world, kTypeWorld, &sig)) return false;
  }
  if (const Json* sky = root.Get("sky")) {
    for (size_t i = 0; i < sky->size(); i++) {
      if (!(*sky)[i].IsString()) return Fail("sky", "must be a list of model names");
      if (!UseModel("sky", (*sky)[i].str(), kTypeSky, &sig)) return false;
    }
  }
  // The mesh is stored as "world.col", whatever name the world model has.
  if (!Collision(root.Get("collision"), "the level", "world", kTypeWorldCollision, &sig)) return false;
  if (const Json* assets = root.Get("assets")) {
    // Further files as they stand (surface types, sounds, collision meshes from tools/colwriter).
    for (size_t i = 0; i < assets->size(); i++) {
      const Json& a = (*assets)[i];
      std::string where = "assets[" + std::to_string(i) + "]", name, file;
      uint32_t type, signature = 0;
      if (!Known(a, where, {"name", "signature", "type", "file"}) || !Text(a, "name", where, false, &name) ||
          !U32(a, "signature", where, 0, &signature) || !Text(a, "file", where, true, &file) ||
          !U32(a, "type", where, 0, &type, 11)) {
        return false;
      }
      // Assets the game asks for by number carry a signature in place of a name.
      if ((a.Get("signature") != nullptr) == !name.empty() || (a.Get("signature") && signature == 0))
        return Fail(where, "needs either \"name\" or a \"signature\" other than 0");
      std::vector<uint8_t> data;
      if (!ReadFile(where, file, &data)) return false;
      // The bytes go in as read, under the type the entry gives; nothing here checks that they
      // match it.
      AddSignedAsset(name, signature, type, std::move(data));
    }
  }
  // Global sounds go to their own archive on the disc, while "sounds" go into the level's.
  if (!Sounds(root.Get("sounds")) || !GlobalSounds(root.Get("globalSounds"))) return false;
  if (const Json* list = root.Get("levelSounds")) {
    // The level's own sound list, which the level's load resolves first (level archive, then the
    // global archives): it readies the global sounds the game's types look up in the global
    // archives alone.
    std::vector<uint8_t> bytes;
    if (!SoundList(*list, "levelSounds", false, &bytes)) return false;
    // The list has a fixed signature, since there is no form from which one could be derived.
    AddAsset("level sounds", kTypeSounds, std::move(bytes), LOADER_LEVEL_SOUND_LIST_SIGNATURE);
  }
  if (!Hud(root.Get("hud")) || !Media(root.Get("streams"), false) || !Media(root.Get("movies"), true)) return false;
  // Scenery, curves and triggers come before the mobys, whose pvars refer to them by number or
  // name, and the types come before the mobys that name them.
  if (!Lights(root.Get("lights")) || !Scenery(root.Get("shrubs"), false) || !Scenery(root.Get("ties"), true) ||
      !Curves(root.Get("curves")) || !Triggers(root.Get("triggers")) || !MobyTypes(root.Get("mobyTypes")) ||
      !Mobys(root.Get("mobys"))) {
    return false;
  }
  std::vector<uint8_t> bog;
  std::string error;
  // Turns the gathered records into one asset. It comes after Mobys, which resolves the last
  // links.
  if (!WriteBog(out_->bog, &bog, &error)) return Fail("the level", error);
  AddAsset("level.bog", kTypeBog, std::move(bog));
  // Forms can declare surfaces too, so this waits until MobyTypes has run. The map hands them over
  // sorted by name, whatever the order in the description.
  if (!surfaces_.empty()) {
    std::vector<colw::Surface> list;
    for (const auto& s : surfaces_) list.push_back(s.second);
    // A variable named std does not get in the way of std::move below: a name in front of "::" is
    // looked up among namespaces and types alone.
    std::vector<uint8_t> std;
    if (!colw::WriteStd(list, &std, &error)) return Fail("the level's surface types", error);
    out_->assets.push_back(colw::SurfaceAsset(std::move(std)));
  }
  return true;
}

}  // namespace

// Builds a matrix for row vectors: rows 0 to 2 are the turned and scaled axes and row 3 is the
// position. Yaw turns about y: at 90 degrees with scale 2 the x axis becomes (0, 0, -2) and the z
// axis (2, 0, 0), up to rounding.
Matrix Placement(float x, float y, float z, float yawDegrees, float scale) {
  float a = yawDegrees * 3.14159265358979f / 180.0f, c = std::cos(a), s = std::sin(a);
  return {c * scale, 0, -s * scale, 0, 0, scale, 0, 0, s * scale, 0, c * scale, 0, x, y, z, 1};
}

// out is emptied first, so nothing of an earlier build is left in it. After a fault it may hold
// the part built so far and should not be used.
bool BuildLevel(const Json& root, const std::string& baseDir, LevelBuild* out, std::string* error) {
  *out = LevelBuild();
  Builder b(baseDir, out, error);
  return b.Build(root);
}

bool BuildLevelFile(const std::string& path, LevelBuild* out, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  Json root;
  std::string why;
  // A syntax fault reads "path:line:column: what", because the parser's message starts with the
  // place. Faults from BuildLevel start with a section name instead and get ": " in between.
  if (!Json::Parse(text.str(), &root, &why)) {
    *error = path + ":" + why;
    return false;
  }
  // Files named in the description are looked for beside it: "levels/a.json" gives "levels" and
  // "a.json" gives ".". For "/a.json" the folder is empty, and ReadFile's added slash still makes
  // it the root.
  size_t slash = path.find_last_of('/');
  if (!BuildLevel(root, slash == std::string::npos ? "." : path.substr(0, slash), out, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

// Packs the level's assets into the bytes of one archive. A fault is told by an empty result,
// which WriteLevelDisc tests for, and error then holds the reason.
std::vector<uint8_t> PackLevel(const LevelBuild& level, std::string* error) {
  wadw::Image image;
  if (!wadw::BuildImage(level.assets, &image, error)) return {};
  return wadw::PackImage(image);
}


namespace {

// The file of a game path inside the disc folder.
std::string DiscFile(const std::string& disc, const char* gamePath) {
  char mapped[QEMIO_PATH_SIZE];
  qemIoMapPath(mapped, sizeof mapped, gamePath);
  // The folder on the PC stands in for the disc, so the device name is cut off:
  // "disc0:/PSP_GAME/X" with the disc folder "out" becomes "out/PSP_GAME/X". The 7 is the length
  // of "disc0:/".
  const char* rest = std::strncmp(mapped, "disc0:/", 7) == 0 ? mapped + 7 : mapped;
  return disc + "/" + rest;
}

bool WriteWithFolders(const std::string& file, const std::vector<uint8_t>& bytes) {
  // Makes each folder on the way: for "out/a/b.bin" first "out", then "out/a". The search starts
  // at 1 so that a leading slash does not give an empty name.
  for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1)) {
    std::string dir = file.substr(0, at);
    struct stat st;
    // mkdir also fails when the name exists, so that failure is accepted if the name is a folder.
    // A plain file in the way is a fault.
    if (mkdir(dir.c_str(), 0777) != 0 && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return false;
  }
  return wadw::WriteFile(file, bytes);
}

}  // namespace

// Writes the archive, the probe file, the skins with their list and then the loose files. The
// archive is packed first, so a level that cannot be packed writes nothing; a later fault leaves
// the files written until then.
bool WriteLevelDisc(const LevelBuild& level, const std::string& discDir, std::string* wadFile, std::string* error) {
  std::vector<uint8_t> archive = PackLevel(level, error);
  if (archive.empty()) return false;
  *wadFile = DiscFile(discDir, level.archivePath.c_str());
  if (!WriteWithFolders(*wadFile, archive) ||
      !WriteWithFolders(DiscFile(discDir, QEMIO_PROBE_FILE), std::vector<uint8_t>{'d', 'p', 'x', '1'})) {
    *error = "cannot write into " + discDir;
    return false;
  }
  // The hero skins and their list, which the launcher reads at start-up.
  std::string list = "# The disc's hero skins by number: mesh file, then texture file and signature or -.\n";
  for (const SkinBuild& skin : level.skins) {
    const std::string art = "disc0:/PSP_GAME/USRDIR/ART/";
    bool ok = WriteWithFolders(DiscFile(discDir, (art + skin.mesh).c_str()), skin.meshBytes);
    if (ok && !skin.texture.empty())
      ok = WriteWithFolders(DiscFile(discDir, (art + skin.texture).c_str()), skin.textureBytes);
    if (!ok) {
      *error = "cannot write the skin " + skin.mesh + " into " + discDir;
      return false;
    }
    char signature[16];
    std::snprintf(signature, sizeof signature, "0x%08X", skin.textureSignature);
    // One line per skin, in the order of the description: "hero -" without a texture, or "hero
    // hero.gim 0x00000000" with one whose signature was not given.
    list += skin.mesh + (skin.texture.empty() ? std::string(" -") : " " + skin.texture + " " + signature) + "\n";
  }
  // Without skins no list is written, and a list already in the folder stays as it is.
  if (!level.skins.empty() &&
      !WriteWithFolders(DiscFile(discDir, "disc0:/PSP_GAME/USRDIR/ART/SKINS.LIST"),
                        std::vector<uint8_t>(list.begin(), list.end()))) {
    *error = "cannot write the skin list into " + discDir;
    return false;
  }
  // These come last, so a loose file with the same path as something written above replaces it.
  for (const auto& [gamePath, bytes] : level.discFiles) {
    if (!WriteWithFolders(DiscFile(discDir, gamePath.c_str()), bytes)) {
      *error = "cannot write " + gamePath + " into " + discDir;
      return false;
    }
  }
  return true;
}

}  // namespace lvlw
