// Writer of "LOC_DATA" localisation files (docs/formats/loc.md): flag bits, eight header words,
// one section of (id, string) entries per language and an optional subtitle table. hudtool,
// mkdisc and the tests write their databases with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace lvlw {
class Json;
}

namespace hudw {

struct LocEntry {
  int32_t id = 0;          // as stored
  std::string text;        // bytes, without the terminator
  uint32_t lead = 0, trail = 0;
};
struct LocLanguage {
  std::vector<LocEntry> entries;
  bool hasSubtitles = false;
  std::vector<uint8_t> subtitles;
};
struct LocDesc {
  uint32_t flags = 0;       // bits 0-2: lead word, trail word, ids negated
  uint32_t version = 0;     // added to 0x12060100
  uint32_t header[8] = {};
  uint32_t headerLead = 0, tableLead = 0;  // the two extra header words of flag bit 0
  std::vector<LocLanguage> languages;
};
// Where the writer put things, so that tests can damage exactly those.
struct LocLayout {
  uint32_t languageTable = 0;
  std::vector<uint32_t> sections;
};

bool BuildLoc(const LocDesc& desc, std::vector<uint8_t>* out, std::string* error, LocLayout* layout = nullptr);
// The description from JSON: {"flags", "header": [8 colours], "negate": main ids stored negated,
// "languages": [{"texts": {"id": "text"...}, "subtitles": "hex bytes"}]}; a language with "like": n
// starts from the texts of the earlier language n. Texts are UTF-8 (stored as
// Latin-1) with
// "\\xNN" (a backslash, x and two hex digits in the text itself) for the inline code bytes.
bool LocFromJson(const lvlw::Json& json, LocDesc* desc, std::string* error);
// UTF-8 text into Latin-1 bytes and "\\xNN" escapes into raw bytes; false on a malformed escape
// or a character outside Latin-1.
bool Unescape(const std::string& text, std::string* out);

}  // namespace hudw
