/*
 * Turns a JSON description of texts in several languages into the bytes of a localisation file.
 * LocFromJson fills a LocDesc, passing each text through Unescape, and BuildLoc lays that
 * description out as header, language table and one section per language. The table comes before
 * the sections it describes, so BuildLoc reserves its space and fills it in as each section is
 * finished. Table entries give section starts from the beginning of the file, while offsets inside
 * a section count from that section's start.
 */
#include "tools/hudtool/locwriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tools/levelwriter/json.h"

namespace hudw {
namespace {

void Put(std::vector<uint8_t>& out, uint32_t w) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
}
// Overwrites four bytes that must already exist; BuildLoc uses it on the table space it reserved.
void Set(std::vector<uint8_t>& out, size_t at, uint32_t w) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(w >> (8 * i));
}
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'x') {
      // A text that ends inside an escape gives -1 here and fails like a wrong digit. A backslash
      // without an x after it is copied as it is.
      const int hi = i + 2 < text.size() ? Hex(text[i + 2]) : -1, lo = i + 3 < text.size() ? Hex(text[i + 3]) : -1;
      if (hi < 0 || lo < 0) return false;
      out->push_back(char(hi * 16 + lo));
      // With the loop's own step this passes the four characters of the escape: "\x41" becomes the
      // one byte 0x41.
      i += 3;
    } else if (uint8_t(text[i]) < 0x80) {
      out->push_back(text[i]);
    } else {
      // UTF-8 of the description into the HUD's single-byte (Latin-1) character set.
      const uint8_t c = uint8_t(text[i]);
      // Only two-byte sequences are taken, as longer ones lie outside Latin-1 anyway. The bytes C3
      // A9 give 3 << 6 | 0x29 = 0xE9, while C4 80 gives 0x100 and is refused below.
      if ((c & 0xE0) != 0xC0 || i + 1 >= text.size() || (uint8_t(text[i + 1]) & 0xC0) != 0x80) return false;
      const uint32_t code = (c & 0x1Fu) << 6 | (uint8_t(text[i + 1]) & 0x3Fu);
      if (code > 0xFF) return false;
      out->push_back(char(code));
      ++i;
    }
  }
  return true;
}

bool BuildLoc(const LocDesc& d, std::vector<uint8_t>* out, std::string* error, LocLayout* layout) {
  // The number of languages is stored in the low byte of the second word, below the text count,
  // which explains the limit of 255.
  if (d.languages.empty() || d.languages.size() > 255) return *error = "1 to 255 languages", false;
  const size_t count = d.languages[0].entries.size();
  for (const LocLanguage& l : d.languages)
    if (l.entries.size() != count) return *error = "every language needs the same number of texts", false;
  const bool lead = d.flags & 1, trail = d.flags & 2;
  std::vector<uint8_t>& o = *out;
  o.assign({'L', 'O', 'C', '_', 'D', 'A', 'T', 'A'});
  Put(o, (0x12060100u + d.version) | (d.flags & 7u));
  Put(o, uint32_t(count) << 8 | uint32_t(d.languages.size()));
  if (lead) Put(o, d.headerLead);
  for (uint32_t w : d.header) Put(o, w);
  if (lead) Put(o, d.tableLead);
  const size_t table = o.size();
  // 12 bytes a language, zero until the section's place and size are known.
  o.resize(o.size() + 12 * d.languages.size());
  if (layout) layout->languageTable = uint32_t(table), layout->sections.clear();
  for (size_t n = 0; n < d.languages.size(); ++n) {
    const LocLanguage& l = d.languages[n];
    while (o.size() % 16) o.push_back(0);
    const size_t section = o.size();
    if (layout) layout->sections.push_back(uint32_t(section));
    const size_t entrySize = 8 + (lead ? 4 : 0) + (trail ? 4 : 0);
    // The strings follow the whole entry list, so the first offset is the size of that list. Two
    // plain entries "Hi" and "Yes" get offsets 16 and 19, each string taking one more byte for its
    // terminator.
    size_t strings = entrySize * count;
    for (const LocEntry& e : l.entries) {
      if (lead) Put(o, e.lead);
      Put(o, uint32_t(e.id));
      Put(o, uint32_t(strings));
      if (trail) Put(o, e.trail);
      strings += e.text.size() + 1;
    }
    // The same order as the loop above, on which the offsets just written depend.
    for (const LocEntry& e : l.entries) o.insert(o.end(), e.text.begin(), e.text.end()), o.push_back(0);
    while (o.size() % 4) o.push_back(0);
    const size_t subtitles = o.size() - section;
    if (l.hasSubtitles) o.insert(o.end(), l.subtitles.begin(), l.subtitles.end());
    const size_t size = o.size() - section;
    Set(o, table + 12 * n, uint32_t(section));
    Set(o, table + 12 * n + 4, uint32_t(size));
    // Without subtitles this offset equals the section's size, so it points at the section's end.
    Set(o, table + 12 * n + 8, uint32_t(l.hasSubtitles ? subtitles : size));
  }
  return true;
}

bool LocFromJson(const lvlw::Json& j, LocDesc* d, std::string* error) {
  *d = LocDesc();
  if (const lvlw::Json* f = j.Get("flags")) d->flags = uint32_t(f->number()) & 7u;
  // Only this member turns the ids round; setting bit 2 through "flags" alone stores the ids as
  // they are written.
  const bool negate = j.Get("negate") && j.Get("negate")->boolean();
  if (negate) d->flags |= 4u;
  if (const lvlw::Json* h = j.Get("header")) {
    // At most eight words are read, and missing ones stay 0. A string may be hexadecimal with 0x,
    // since base 0 lets the prefix decide.
    for (size_t i = 0; i < h->size() && i < 8; ++i)
      d->header[i] = (*h)[i].IsString() ? uint32_t(std::strtoul((*h)[i].str().c_str(), nullptr, 0))
                                        : uint32_t((*h)[i].number());
  }
  const lvlw::Json* langs = j.Get("languages");
  if (!langs || !langs->IsArray()) return *error = "\"languages\" must be an array", false;
  for (const lvlw::Json& l : langs->items()) {
    LocLanguage lang;
    const lvlw::Json* texts = l.Get("texts");
    // "like": n starts from the texts of an earlier language n; its own texts replace or add.
    const lvlw::Json* like = l.Get("like");
    if (like) {
      const double n = like->IsNumber() ? like->number() : -1;
      // Anything but a number becomes -1 and fails. The range is tested before the cast, and the
      // last test refuses fractions such as 1.5. The first language cannot use "like", as none
      // comes before it.
      if (n < 0 || n >= double(d->languages.size()) || n != double(size_t(n)))
        return *error = "\"like\" must name an earlier language", false;
      // Only the texts are copied; subtitles are not inherited.
      lang.entries = d->languages[size_t(n)].entries;
    }
    if (!like && (!texts || !texts->IsObject())) return *error = "each language needs \"texts\"", false;
    if (texts && !texts->IsObject()) return *error = "\"texts\" must be an object", false;
    static const std::vector<std::pair<std::string, lvlw::Json>> kNone;
    for (const auto& [key, value] : texts ? texts->members() : kNone) {
      LocEntry e;
      char* end = nullptr;
      const long id = std::strtol(key.c_str(), &end, 10);
      if (!end || *end || key.empty()) return *error = "text id \"" + key + "\" is not a number", false;
      // With "negate" the key "5" is stored as -5. The search below compares stored ids, so it
      // also finds copied texts.
      e.id = int32_t(negate ? -id : id);
      if (!value.IsString() || !Unescape(value.str(), &e.text)) return *error = "text " + key + ": bad text", false;
      auto same = std::find_if(lang.entries.begin(), lang.entries.end(), [&](const LocEntry& x) { return x.id == e.id; });
      // A replaced text keeps its place in the list, so overriding texts of a "like" language
      // leaves the count as it was, and BuildLoc needs equal counts.
      if (same != lang.entries.end()) {
        same->text = e.text;
      } else {
        lang.entries.push_back(e);
      }
    }
    if (const lvlw::Json* s = l.Get("subtitles")) {
      lang.hasSubtitles = true;
      const std::string& hex = s->str();
      for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        if (Hex(hex[i]) < 0 || Hex(hex[i + 1]) < 0) return *error = "subtitles: bad hex", false;
        lang.subtitles.push_back(uint8_t(Hex(hex[i]) * 16 + Hex(hex[i + 1])));
      }
    }
    d->languages.push_back(std::move(lang));
  }
  return true;
}

}  // namespace hudw
