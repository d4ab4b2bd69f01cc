// Localisation databases: "LOC_DATA" files with a section of (text id, string) entries per
// language, of which only the selected language is held in memory; lookups by id, the header
// words (the first eight text colours), the subtitle table, the launcher's name tables and
// dialogue texts, and the HUD's UTF-8 and Latin-1 case helpers.
#pragma once
#include <cstdint>

struct LocDb {
  uint8_t* entries;         // the loaded section's entry table
  uint32_t loadedLanguages; // bit n: language n
  uint8_t formatValid;
  int32_t currentLanguage;
  uint32_t stringCount;
  uint8_t leadWord, trailWord, idsNegated;
  uint32_t header[8];
  uint8_t* buffer;          // 16-byte aligned
  const char* fileName;     // null: the whole file already lies in the buffer
  uint32_t bufferSize;
};

constexpr uint32_t LOC_VERSION = 0x12060100u;
constexpr uint32_t LOC_FLAG_LEAD = 1u, LOC_FLAG_TRAIL = 2u, LOC_FLAG_NEGATED = 4u;
constexpr uint32_t LOC_HEADER_LIMIT = 256;  // the header and language table lie within these bytes
constexpr uint32_t LOC_MAIN_BYTES = 0x26000u, LOC_HELP_BYTES = 0x8000u;
#define LOC_MAIN_FILE "CODE\\HUD\\DATA\\localdat_e.bin"
#define LOC_HELP_FILE "CODE\\HUD\\DATA\\helplocaldat_e.bin"

// The error strings, fixed so that callers may compare by address.
extern const char LOCDBAS_UndefBad[];   // "UNDEF_BAD"
extern const char LOCDBAS_BadFormat[];  // "LOCDBAS_BADFORMAT"
extern const char LOCDBAS_NotInited[];  // "LOCDBAS_!INITED"
extern const char LOCDBAS_PlusIdsReq[]; // "(+)IDS_REQ"
extern const char LOCDBAS_MinusIdsReq[];// "(-)IDS_REQ"

LocDb* LOCDBAS_MainDatabase();
LocDb* LOCDBAS_HelpDatabase();
bool LOCDBAS_InitDatabase(LocDb* database, void* buffer, const char* file, uint32_t size);
bool LOCDBAS_LoadDatabase(LocDb* database, int32_t language, uint8_t subtitles);
bool LOCDBAS_GetHeaderWords(LocDb* database, uint32_t out[8]);
bool LOCDBAS_IsLanguageLoaded(const LocDb* database, int32_t language);
void LOCDBAS_SetLanguageLoaded(LocDb* database, int32_t language, bool on);
bool LOCDBAS_HasNoFile(const LocDb* database);

const char* LOCDBAS_GetString(int32_t id);
const char* LOCDBAS_GetHelpString(int32_t id);
// The lookup of either database.
const char* LOCDBAS_Lookup(const LocDb* database, int32_t id, bool help);
// The trail word of the main database's entry of this id (compared as stored), or null.
const uint32_t* LOCDBAS_GetEntryData(int32_t id);

uint32_t LOCDBAS_DecodeUtf8(const uint8_t* bytes, int32_t* length);
void LOCDBAS_ToUpper(uint8_t* buffer, uint32_t n);
void LOCDBAS_ToTitleCase(uint8_t* buffer, uint32_t n);

const char* LOCDBAS_GetLevelNameA(int32_t index);
const char* LOCDBAS_GetLevelNameB(int32_t index);
const char* LOCDBAS_GetIndexedString(int32_t index, bool alternate);
// Reloads the main database in the options' language, fills the launcher's name tables and
// dialogue block and reloads the help database.
void LOCDBAS_LoadLanguage();

// Where the launcher's name tables and dialogue block put each text.
constexpr uint32_t LOC_NAME_ENTRY = 64, LOC_NAME_ENTRIES = 11, LOC_DIALOG_ENTRY = 256, LOC_DIALOG_BYTES = 0x4600;
