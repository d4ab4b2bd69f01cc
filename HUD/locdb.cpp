/*
 * Keeps two text databases, main and help, each over a buffer its caller provides. InitDatabase
 * binds the buffer and clears all state; LoadDatabase then parses the header, places one language
 * section and rewrites its string offsets as addresses. From then on a lookup is a linear scan
 * that hands out pointers into that buffer, so a later load from file overwrites text that callers
 * still hold. LOCDBAS_LoadLanguage runs the whole sequence: main database first, then the launcher
 * texts that are looked up in it, then the help database.
 */
#include "HUD/locdb.h"

#include <cstring>

#include "CORE/game_main.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "HUD/subtitle.h"
#include "HUD/hudtext.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/error.h"

const char LOCDBAS_UndefBad[] = "UNDEF_BAD";
const char LOCDBAS_BadFormat[] = "LOCDBAS_BADFORMAT";
const char LOCDBAS_NotInited[] = "LOCDBAS_!INITED";
const char LOCDBAS_PlusIdsReq[] = "(+)IDS_REQ";
const char LOCDBAS_MinusIdsReq[] = "(-)IDS_REQ";

namespace {

constexpr const char* kSrc = "HUD/locdb";
LocDb s_main, s_help;

// Goes through memcpy, so the word may lie at any alignment; bytes are taken in the machine's own
// order.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
void SetWord(uint8_t* p, uint32_t w) { std::memcpy(p, &w, 4); }

// An entry is [lead word] id, string word [trail word]. With both optional words it takes 16
// bytes, the id at 4 and the string word at 8; with neither it takes 8, the id at 0 and the string
// word at 4.
uint32_t EntrySize(const LocDb& db) { return 8u + (db.leadWord ? 4u : 0u) + (db.trailWord ? 4u : 0u); }
uint8_t* Entry(const LocDb& db, uint32_t i) { return db.entries + i * EntrySize(db); }
int32_t EntryId(const LocDb& db, const uint8_t* e) { return int32_t(Word(e + (db.leadWord ? 4 : 0))); }
uint8_t* EntryString(const LocDb& db, uint8_t* e) { return e + (db.leadWord ? 8 : 4); }

// Returns false every time, so that a check can report and leave in one statement.
bool Fail(const char* why, const char* file) {
  ERR_SetContext(ERR_WARNING, "LOCDBAS_LoadDatabase", kSrc, __LINE__, "");
  ERR_Report("Localisation file \"%s\": %s.", file ? file : "(in memory)", why);
  return false;
}

// The open is tried again once the file layer has waited out a disc event.
int Open(const char* file) {
  int f = WOB_fopen(file, "rb");
  if (!f) {
    UMD_WaitReady(1);
    f = WOB_fopen(file, "rb");
  }
  return f;
}

// Checks the section's entry table and strings and turns each string offset into an address.
bool FixUp(LocDb& db, uint32_t size, uint32_t subtitles, const char* file) {
  const uint32_t entrySize = EntrySize(db);
  // Dividing keeps a huge count from overflowing a product: with 100 bytes and 12-byte entries, 8
  // entries pass and 9 fail.
  if (db.stringCount > size / entrySize) return Fail("entry table outside its section", file);
  for (uint32_t i = 0; i < db.stringCount; ++i) {
    const uint32_t offset = Word(EntryString(db, Entry(db, i)));
    if (offset >= size || !std::memchr(db.entries + offset, 0, size - offset))
      return Fail("string outside its section or unterminated", file);
  }
  if (subtitles > size) return Fail("subtitle table outside its section", file);
  // A second pass, so that a section rejected above still holds plain offsets throughout. The
  // address is stored back into the 32-bit word, which requires the buffer to lie where 32 bits
  // can reach it.
  for (uint32_t i = 0; i < db.stringCount; ++i) {
    uint8_t* s = EntryString(db, Entry(db, i));
    SetWord(s, uint32_t(reinterpret_cast<uintptr_t>(db.entries + Word(s))));
  }
  return true;
}

// Cuts the text to size - 1 bytes and, through strncpy, fills the rest of the entry with zeros, so
// nothing of a longer earlier text remains. The size must be at least 1.
void CopyText(char* out, uint32_t size, const char* text) {
  std::strncpy(out, text, size - 1);
  out[size - 1] = 0;
}

const int32_t kNamesA[11] = {180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 0};
const int32_t kNamesB[11] = {172, 173, 174, 175, 0, 176, 177, 178, 0, 179, 0};
const int32_t kNamesC[11] = {190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200};
const int32_t kNamesD[11] = {1821, 1822, 1823, 1824, 1825, 1826, 1827, 1828, 1829, 1830, 1831};

const char* LevelName(const int32_t* table, int32_t index) {
  // Index is 1-based, and a 0 in the table marks a place without a name: in kNamesB index 5 gives
  // " " and index 6 gives text 176.
  if (index < 1 || index > 11 || table[index - 1] == 0) return " ";
  const char* text = LOCDBAS_GetString(table[index - 1]);
  return text == LOCDBAS_UndefBad ? " " : text;
}

// The filling loop stops only at a 0, so a group can hold at most six ids. Offsets leave room for
// the closing entry as well: the last group starts at 0x4000 and uses six entries of 256 bytes,
// ending at 0x4600, which is LOC_DIALOG_BYTES.
struct DialogGroup {
  uint32_t offset;
  int32_t ids[7];  // 0 ends the group with an empty entry
};
const DialogGroup kDialog[] = {
    {0x0000, {943, 534, 532, 941, 533, 0}},       {0x0800, {944, 534, 532, 941, 533, 0}},
    {0x1000, {945, 946, 947, 948, 949, 942, 0}},  {0x2000, {950, 951, 952, 953, 954, 942, 0}},
    {0x3000, {955, 956, 958, 959, 0}},            {0x4000, {960, 961, 962, 963, 964, 0}},
};

}  // namespace

LocDb* LOCDBAS_MainDatabase() { return &s_main; }
LocDb* LOCDBAS_HelpDatabase() { return &s_help; }

// Keeps the file name pointer without copying the text, so the name must outlive the database. On
// a misaligned buffer the database is left as it was.
bool LOCDBAS_InitDatabase(LocDb* db, void* buffer, const char* file, uint32_t size) {
  if (!db || (reinterpret_cast<uintptr_t>(buffer) & 15u)) return false;
  std::memset(db, 0, sizeof *db);
  db->buffer = static_cast<uint8_t*>(buffer);
  db->fileName = file;
  db->bufferSize = size;
  return true;
}

bool LOCDBAS_IsLanguageLoaded(const LocDb* db, int32_t language) {
  // The mask keeps the shift below 32. The 256-byte header has room for at most 17 languages, so a
  // language that loads has a bit of its own.
  return db && (db->loadedLanguages >> (uint32_t(language) & 31u) & 1u);
}
void LOCDBAS_SetLanguageLoaded(LocDb* db, int32_t language, bool on) {
  const uint32_t bit = 1u << (uint32_t(language) & 31u);
  db->loadedLanguages = on ? db->loadedLanguages | bit : db->loadedLanguages & ~bit;
}
bool LOCDBAS_HasNoFile(const LocDb* db) { return !db->fileName; }

namespace {

// With a file, it is opened twice: once for the header, then for the section, which is placed
// directly after the header and language table. In memory, the section is used where it lies.
bool LoadLanguage(LocDb* db, uint32_t language, uint8_t giveSubtitles) {
  const char* file = db->fileName;
  uint32_t have = db->bufferSize;  // header bytes available
  if (file) {
    // The buffer holds one section, right after the header: this load reads over whichever
    // language was there, so none stays loaded.
    db->loadedLanguages = 0;
    const int f = Open(file);
    if (!f) return Fail("cannot be opened", file);
    const uint32_t fileSize = WOB_GetFileSize(file);
    have = fileSize < LOC_HEADER_LIMIT ? fileSize : LOC_HEADER_LIMIT;
    if (have > db->bufferSize) have = db->bufferSize;
    const bool read = have && WOB_fread(db->buffer, have, 1, f) == 1;
    WOB_fclose(f);
    if (!read) return Fail("header cannot be read", file);
  }
  const uint8_t* h = db->buffer;
  db->formatValid = 0;
  // The unsigned subtraction tests both ends at once: 0x12060100 to 0x120601FF pass, and anything
  // lower wraps to a large number. The low byte is left free for the flags.
  if (have < 16 || std::memcmp(h, "LOC_DATA", 8) != 0 || Word(h + 8) - LOC_VERSION >= 256u)
    return Fail("not a LOC_DATA file of a known version", file);
  db->formatValid = 1;
  // Example: a version word of 0x12060105 sets the lead and negated flags; a count word of
  // 0x00012C03 means 300 strings and 3 languages.
  const uint32_t flags = Word(h + 8) & 0xFFu, counts = Word(h + 12);
  db->leadWord = flags & LOC_FLAG_LEAD ? 1 : 0;
  db->trailWord = flags & LOC_FLAG_TRAIL ? 1 : 0;
  db->idsNegated = flags & LOC_FLAG_NEGATED ? 1 : 0;
  db->stringCount = counts >> 8;
  const uint32_t languages = counts & 0xFFu;
  // The lead flag adds a word before and after the eight header words. With 3 languages the table
  // starts at 48 and ends at 84, or starts at 56 and ends at 92 with the flag.
  const uint32_t headerAt = 16 + (db->leadWord ? 4 : 0);
  const uint32_t tableAt = headerAt + 32 + (db->leadWord ? 4 : 0);
  const uint32_t headerEnd = tableAt + 12 * languages;
  if (headerEnd > LOC_HEADER_LIMIT || headerEnd > have) return Fail("header past its 256 bytes", file);
  std::memcpy(db->header, h + headerAt, sizeof db->header);
  if (language >= languages) return Fail("no such language", file);
  const uint32_t offset = Word(h + tableAt + 12 * language), size = Word(h + tableAt + 12 * language + 4);
  const uint32_t subtitles = Word(h + tableAt + 12 * language + 8);
  // Neither subtraction can wrap: headerEnd was checked against have, which is no more than
  // bufferSize, and offset is tested before it is subtracted.
  if (file ? size > db->bufferSize - headerEnd : (offset > db->bufferSize || size > db->bufferSize - offset))
    return Fail("language section does not fit its buffer", file);
  db->entries = file ? db->buffer + headerEnd : db->buffer + offset;
  // Guards the in-memory case: a second FixUp of the same section would take addresses for
  // offsets. With a file the bits were cleared above, so the section is read every time.
  if (!LOCDBAS_IsLanguageLoaded(db, int32_t(language))) {
    if (file) {
      const int f = Open(file);
      if (!f) return Fail("cannot be opened", file);
      const bool read = WOB_fseek(f, int32_t(offset), 2) == int32_t(offset) &&
                        (size == 0 || WOB_fread(db->entries, size, 1, f) == 1);
      WOB_fclose(f);
      if (!read) return Fail("language section cannot be read", file);
    }
    if (!FixUp(*db, size, subtitles, file)) return false;
    LOCDBAS_SetLanguageLoaded(db, int32_t(language), true);
    // A subtitle offset equal to the section size means there is no table; null and length 0 are
    // passed then.
    if (giveSubtitles) SUBTITLE_SetTable(subtitles != size ? db->entries + subtitles : nullptr, size - subtitles);
  }
  db->currentLanguage = int32_t(language);
  return true;
}

}  // namespace

// A failed load leaves its language current and not loaded, so that every lookup answers an error
// string until a load succeeds: in file mode the earlier section has been read over, and a lookup
// into it would follow offsets of another language (or none at all). Its subtitle table lay there
// too.
bool LOCDBAS_LoadDatabase(LocDb* db, int32_t languageArg, uint8_t giveSubtitles) {
  if (!db || !db->buffer) return false;
  // Matches the 8-bit language count in the file. An argument of -1 becomes 255, which no header
  // can hold, so the load fails.
  const uint32_t language = uint32_t(languageArg) & 0xFFu;
  if (LoadLanguage(db, language, giveSubtitles)) return true;
  db->currentLanguage = int32_t(language);
  // In memory nothing was read over, so an earlier subtitle table stays in place.
  if (db->fileName && giveSubtitles) SUBTITLE_SetTable(nullptr, 0);
  return false;
}

bool LOCDBAS_GetHeaderWords(LocDb* db, uint32_t out[8]) {
  if (!db) return false;
  std::memcpy(out, db->header, sizeof db->header);
  return true;
}

namespace {

// Checks run before the scan, because entries and counts mean nothing until a load has succeeded.
// If an id occurs twice, the first entry wins.
const char* LookUp(const LocDb* db, int32_t id, bool help) {
  if (id == 0) return LOCDBAS_UndefBad;
  if (!db->formatValid) return LOCDBAS_BadFormat;
  if (db->stringCount == 0 || !LOCDBAS_IsLanguageLoaded(db, db->currentLanguage)) return LOCDBAS_NotInited;
  // Such a file stores negative ids. The main database is asked with positive ones and flips the
  // sign, so 180 finds entry -180; the help database is asked with the negative id itself.
  if (db->idsNegated) {
    if (!help && id < 0) return LOCDBAS_PlusIdsReq;
    if (help && id >= 0) return LOCDBAS_MinusIdsReq;
    if (!help) id = -id;
  }
  for (uint32_t i = 0; i < db->stringCount; ++i) {
    uint8_t* e = Entry(*db, i);
    if (EntryId(*db, e) == id)
      return reinterpret_cast<const char*>(uintptr_t(Word(EntryString(*db, e))));
  }
  return LOCDBAS_UndefBad;
}

}  // namespace

// Every answer that is an error string would show on the screen as it is: the run counts it.
const char* LOCDBAS_Lookup(const LocDb* db, int32_t id, bool help) {
  const char* text = LookUp(db, id, help);
  if (text == LOCDBAS_UndefBad || text == LOCDBAS_NotInited || text == LOCDBAS_BadFormat || text == LOCDBAS_PlusIdsReq)
    GAME_HostCountMissingText(id);
  return text;
}

const char* LOCDBAS_GetString(int32_t id) { return LOCDBAS_Lookup(&s_main, id, false); }
const char* LOCDBAS_GetHelpString(int32_t id) { return LOCDBAS_Lookup(&s_help, id, true); }

// Does no sign change: where GetString takes 180 in a file with negated ids, this needs -180. The
// pointer leads into the buffer and is good only until the next load.
const uint32_t* LOCDBAS_GetEntryData(int32_t id) {
  const LocDb& db = s_main;
  if (!db.trailWord || id == 0 || db.stringCount == 0 || !db.formatValid ||
      !LOCDBAS_IsLanguageLoaded(&db, db.currentLanguage))
    return nullptr;
  for (uint32_t i = 0; i < db.stringCount; ++i) {
    uint8_t* e = Entry(db, i);
    if (EntryId(db, e) == id) return reinterpret_cast<const uint32_t*>(EntryString(db, e) + 4);
  }
  return nullptr;
}

// Returns the code point and the bytes used: C3 A9 gives 3 << 6 | 0x29 = 233, length 2. The
// terminator itself gives value 0 with length 1, while a byte that cannot start a sequence gives
// length 0, so a caller stepping by the length must stop on 0.
uint32_t LOCDBAS_DecodeUtf8(const uint8_t* b, int32_t* length) {
  int32_t n;
  uint32_t value;
  if (b[0] <= 126) {
    n = 1, value = b[0];
  } else if (b[0] >= 192 && b[0] <= 223) {
    n = 2, value = b[0] & 0x1Fu;
  } else if (b[0] >= 224 && b[0] <= 239) {
    n = 3, value = b[0] & 0x0Fu;
  } else if (b[0] >= 240 && b[0] <= 247) {
    n = 4, value = b[0] & 0x07u;
  } else if (b[0] >= 248 && b[0] <= 251) {
    n = 5, value = b[0] & 0x03u;
  } else if (b[0] >= 252 && b[0] <= 253) {
    n = 6, value = b[0] & 0x01u;
  } else {
    n = 0, value = 0;
  }
  // A 0 inside a sequence ends the text: the walk must not read past the terminator.
  for (int32_t i = 1; i < n; ++i) {
    if (b[i] == 0) {
      n = 0, value = 0;
      break;
    }
    value = value << 6 | (b[i] & 0x3Fu);
  }
  if (length) *length = n;
  return value;
}

// Works on single-byte Latin-1, not UTF-8: 0xE9 becomes 0xC9. 0xF7 is the division sign and 0xFF
// has no capital in Latin-1, so both stay.
void LOCDBAS_ToUpper(uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t c = buffer[i];
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF0 && c != 0xF7)) buffer[i] = uint8_t(c & ~0x20);
  }
}

// Only a space, hyphen or slash starts a new word, and only a letter ends the wait for one:
// "o'neil" becomes "O'neil" and "3rd" becomes "3Rd". Letters later in a word are not lowered.
void LOCDBAS_ToTitleCase(uint8_t* buffer, uint32_t n) {
  bool wordStart = true;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t c = buffer[i];
    if (c == ' ' || c == '-' || c == '/') {
      wordStart = true;
      continue;
    }
    if (wordStart && ((c >= 'a' && c <= 'z') || c >= 0xE0)) buffer[i] = uint8_t(c & ~0x20);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0xC0) wordStart = false;
  }
}

const char* LOCDBAS_GetLevelNameA(int32_t index) { return LevelName(kNamesA, index); }
const char* LOCDBAS_GetLevelNameB(int32_t index) { return LevelName(kNamesB, index); }

// Folds some higher indices onto the eleven table places: 24 becomes 11 in both tables, while 21
// becomes 7, text 1827, only with alternate set. Other indices outside 1 to 11 give null, not the
// " " of the level names.
const char* LOCDBAS_GetIndexedString(int32_t index, bool alternate) {
  if (index == 0) return nullptr;
  if (index == 24) index = 11;
  if (alternate) {
    if (index == 23) index = 6;
    else if (index == 22) index = 3;
    else if (index == 21) index = 7;
    else if (index == 15) index = 4;
  }
  if (index < 1 || index >= 12) return nullptr;
  return LOCDBAS_GetString((alternate ? kNamesD : kNamesC)[index - 1]);
}

void LOCDBAS_LoadLanguage() {
  const int32_t language = int32_t(GS_GetLanguage());
  // These are saved first because InitDatabase zeroes the structure that holds them. A database
  // that was never given a buffer is skipped below.
  uint8_t* mainBuffer = s_main.buffer;
  uint8_t* helpBuffer = s_help.buffer;
  const char* helpFile = s_help.fileName ? s_help.fileName : LOC_HELP_FILE;
  const uint32_t helpSize = s_help.bufferSize ? s_help.bufferSize : LOC_HELP_BYTES;
  // The colour table is written only after a successful load, so a failure keeps the earlier
  // colours.
  if (mainBuffer && LOCDBAS_InitDatabase(&s_main, mainBuffer, LOC_MAIN_FILE, LOC_MAIN_BYTES) &&
      LOCDBAS_LoadDatabase(&s_main, language, 1))
    LOCDBAS_GetHeaderWords(&s_main, HUD_TextColourTable());
  if (LauncherBlock* block = LAUNCH_GetBlock()) {
    char* namesA = reinterpret_cast<char*>(uintptr_t(block->levelNames1));
    char* namesB = reinterpret_cast<char*>(uintptr_t(block->levelNames2));
    // Entry 0 of each name table is left untouched; name i goes to byte i * 64.
    for (int32_t i = 1; i <= 10; ++i) {
      if (namesA) CopyText(namesA + i * LOC_NAME_ENTRY, LOC_NAME_ENTRY, LOCDBAS_GetLevelNameA(i));
      if (namesB) CopyText(namesB + i * LOC_NAME_ENTRY, LOC_NAME_ENTRY, LOCDBAS_GetLevelNameB(i));
    }
    if (char* dialog = reinterpret_cast<char*>(uintptr_t(block->systemDialog))) {
      for (const DialogGroup& g : kDialog) {
        for (int k = 0;; ++k) {
          char* entry = dialog + g.offset + k * LOC_DIALOG_ENTRY;
          if (g.ids[k] == 0) {
            entry[0] = 0;
            break;
          }
          CopyText(entry, LOC_DIALOG_ENTRY, LOCDBAS_GetString(g.ids[k]));
        }
      }
    }
  }
  if (helpBuffer && LOCDBAS_InitDatabase(&s_help, helpBuffer, helpFile, helpSize))
    LOCDBAS_LoadDatabase(&s_help, language, 0);
}
