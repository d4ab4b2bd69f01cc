/*
 * Runs the travel screen: a list of finished levels beside a map whose pictures stream in while
 * the screen is already in use. Enter locks two picture buffers and builds the list; each Update
 * moves a numbered loader on by at most one step, then handles the buttons and the zoom, and Draw
 * shows whatever has arrived. The planet package fills buffer 0 and runs on into buffer 1, and
 * behind it go the banner package's table and one banner at a time. A loading failure leaves the
 * list working without the pictures. Exit closes the file and unlocks the buffers, and has to run
 * before the screen is entered again.
 */
#include "HUD/planetmenu.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "CORE/build_level.h"
#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/missions.h"
#include "ENGINE/controller.h"
#include "ENGINE/UTIL/PSPGIM.h"
#include "ENGINE/texture.h"
#include "HUD/hudmap.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/pakk.h"
#include "HUD/screen.h"
#include "HUD/w3d.h"
#include "SHARED/IO/asyncfile.h"
#include "SHARED/error.h"
#include "platform/io/io.h"

namespace {

constexpr uint32_t kStart = 0x8, kTriangle = 0x1000, kCross = 0x4000;
constexpr uint32_t kWhite = 0xFFFFFFFFu, kRowFill = 0x40602020u, kSelectedRowFill = 0xFFB07050u;
constexpr uint32_t kLimit = PLANET_BUFFER_BYTES;
constexpr uint32_t kFirstRead = 24;  // the package header and entry 1
constexpr uint32_t kHeaderBytes = 16;
constexpr int32_t kPlanetEntries = 12;  // the map and the level pictures the level records name
constexpr int32_t kMapX = 316, kMapY = 150, kMapW = 316, kMapH = 140;
constexpr int32_t kBannerX = 240, kBannerY = 56, kBannerW = 468, kBannerH = 33;
constexpr int32_t kZoomX = 316, kZoomY = 150, kZoomSize = 128, kZoomSteps = 10;

// Map position, picture size and package entry of levels 1 to 10, in order. Entry 1 is the map
// itself and the highest entry named here is 12, so kPlanetEntries has to grow with this table:
// once PlanetTableHolds has passed, these entries are used without another check.
constexpr PlanetLevel kLevels[10] = {{430, 150, 25, 2},  {198, 160, 34, 3}, {280, 88, 20, 4}, {390, 180, 31, 5},
                                     {454, 200, 48, 6},  {184, 184, 16, 7}, {340, 209, 18, 9}, {370, 100, 12, 10},
                                     {250, 120, 16, 11}, {442, 110, 36, 12}};
// Zero-based place of each level's banner, level 1 first. Package entries count from 1, so the
// users add one: level 1 has 7 here and reads entry 8.
constexpr int32_t kBannerIndex[10] = {7, 9, 4, 6, 3, 5, 0, 2, 1, 8};

const PlanetFileOps kAsyncFile = {ASYNCFILE_Open,  ASYNCFILE_Read,  ASYNCFILE_Seek,     ASYNCFILE_GetState,
                                  ASYNCFILE_Close, ASYNCFILE_Poll, ASYNCFILE_GetResult};
const PlanetFileOps* s_io = &kAsyncFile;

PlanetMenuState s;
MenuList s_list;
alignas(16) uint8_t s_storage[4096];
HudBox s_missionBox;
const MissionRecord* s_boxMission;
// Where each planet entry lies once placed (entries 1 to count).
const uint8_t* s_entryData[256];

// The table words of a package whose header lies at `base`.
uint32_t Word(const uint8_t* base, uint32_t offset) {
  uint32_t v;
  // Copied rather than read through a cast pointer, so the address need not be aligned.
  std::memcpy(&v, base + offset, 4);
  return v;
}
uint32_t Count(const uint8_t* base) { return Word(base, 12); }
// Entries count from 1 and take 8 bytes each, offset then size: entry 3 has its offset at byte 16
// + 8 * 2 = 32 and its size at byte 36.
uint32_t EntryOffset(const uint8_t* base, uint32_t n) { return Word(base, kHeaderBytes + 8 * (n - 1)); }
uint32_t EntrySize(const uint8_t* base, uint32_t n) { return Word(base, kHeaderBytes + 8 * (n - 1) + 4); }

// The planet package's table once it lies in buffer 0: at least the entries the level records
// name, offsets rising, and every entry inside the bytes its buffer receives.
bool PlanetTableHolds(const uint8_t* base, uint32_t leading) {
  const uint32_t count = Count(base);
  // Slot 0 of s_entryData stays unused because entries count from 1, so 256 slots hold at most 255
  // entries.
  if (count < uint32_t(kPlanetEntries) || count > sizeof s_entryData / sizeof *s_entryData - 1) return false;
  for (uint32_t n = 2; n <= count; ++n)
    if (EntryOffset(base, n) < EntryOffset(base, n - 1)) return false;
  // Step 4 keeps leading below count, so entry leading + 1 exists. The rising offsets checked
  // above keep end from falling below split, which would wrap the unsigned subtraction.
  const uint64_t split = EntryOffset(base, leading + 1);
  const uint64_t end = uint64_t(EntryOffset(base, count)) + EntrySize(base, count);
  if (end - split > kLimit) return false;
  for (uint32_t n = 1; n <= count; ++n) {
    const uint64_t last = uint64_t(EntryOffset(base, n)) + EntrySize(base, n);
    // A leading entry has to end by the split, because the bytes from there on go to the other
    // buffer and the picture would be torn in two.
    if (last > (n <= leading ? split : end) || EntrySize(base, n) == 0) return false;
  }
  return true;
}

int FileState() { return s.file == -1 ? ASYNCFILE_NONE : s_io->state(s.file); }

uint32_t s_readBytes = 0;  // asked of the read under way, 0 for none
// Bytes of each picture buffer that the reads filled, from the buffer's start (a package cut short
// fills less than its table says): the entries past them are left out.
uint64_t s_filled[2] = {0, 0};

// The package the loader reads at its step: the planet package up to step 6, then the banners.
const char* PackageOfStep(int32_t step) { return step <= 6 ? PLANET_PACKAGE : PLANET_BANNER_PACKAGE; }

// Ends the loading with a report that names the package and what is wrong with it: the screen
// goes on without the package's pictures.
void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Refuse(const char* format, ...) {
  char why[200];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(why, sizeof why, format, ap);
  va_end(ap);
  // This word and the package name both come from the loader step, so the file is closed last:
  // closing sets the step back to 0.
  const bool banners = s.loaderState > 6;
  ERR_SetContext(ERR_WARNING, "SCRNPLANET_Stream", "HUD/planetmenu", __LINE__, "");
  ERR_Report("Planet menu: %s %s; the screen goes on without its %s", PackageOfStep(s.loaderState), why,
             banners ? "banners" : "pictures");
  SCRNPLANET_CloseFile();
}

// Starts a read or ends the loading when it is refused.
bool Read(void* to, uint32_t size, int32_t next) {
  if (!s_io->read(s.file, to, size)) {
    Refuse("could not be read (%u bytes asked)", size);
    return false;
  }
  s_readBytes = size;
  // The step moves on only once the read is accepted, so a refused read is reported under the
  // package that was being read.
  s.loaderState = next;
  return true;
}

// Why a package header cannot lead the loader to its entries, or null when it can.
const char* HeaderFault(const uint8_t* base) {
  if (!PAKK_IsValid(base)) return "is not a PAKK package (tag or version)";
  if (Word(base, 4) & PAKK_FLAG_EXTRA_WORD) return "has an extra word before its table, which these packages never have";
  const uint64_t table = kHeaderBytes + 8ull * Count(base);
  // Entry 1 must also start at byte 24 or later because the callers subtract those 24 bytes,
  // already read, from its offset. With a count of 0 the table would end at 16 and the first test
  // alone would let the subtraction wrap.
  if (EntryOffset(base, 1) < table || EntryOffset(base, 1) < kFirstRead) return "has a table that runs into its first entry";
  return nullptr;
}

// Registers a package entry as a texture; a damaged picture's report names the package and entry.
int32_t RegisterPicture(const uint8_t* data, uint32_t size, const char* package, uint32_t entry) {
  char name[96];
  std::snprintf(name, sizeof name, "%s entry %u", package, entry);
  const GIM_ReportNameScope named(name);
  return TEX_RegisterData(const_cast<uint8_t*>(data), size, false, false, true);
}

void PlacePlanetEntries() {
  const uint8_t* base = s.buffer0;
  const uint32_t count = Count(base), k = s.leadingEntries;
  // File offset where buffer 1 begins. Entries before it sit in buffer 0 at their file offset;
  // later ones sit in buffer 1 at their offset less the split.
  const uint32_t split = EntryOffset(base, k + 1);
  uint32_t cutFrom = 0, cut = 0;
  for (uint32_t n = 1; n <= count; ++n) {
    const uint32_t offset = EntryOffset(base, n);
    s_entryData[n] = n <= k ? s.buffer0 + offset : s.buffer1 + (offset - split);
    // End of the entry measured from the start of its own buffer, to compare with the bytes that
    // really arrived there.
    const uint64_t end = (n <= k ? uint64_t(offset) : uint64_t(offset - split)) + EntrySize(base, n);
    if (end > s_filled[n <= k ? 0 : 1]) {
      if (!cut++) cutFrom = n;
    }
  }
  if (cut) {
    ERR_SetContext(ERR_WARNING, "SCRNPLANET_Stream", "HUD/planetmenu", __LINE__, "");
    ERR_Report("Planet menu: %s is cut short: %u of its pictures (entry %u on) lie past its end; they are left out",
               PLANET_PACKAGE, cut, cutFrom);
  }
  const uintptr_t end = uintptr_t(s_entryData[count]) + EntrySize(base, count);
  // The banner package goes behind the last planet picture, on the next multiple of 8: an end at
  // 0x1003 gives 0x1008, and an end at 0x1008 stays.
  s.bannerStart = reinterpret_cast<uint8_t*>((end + 7) & ~uintptr_t(7));
  // Rounding up may pass the buffer's end when buffer 1 does not start on 8 bytes: then no room.
  const uint32_t used = uint32_t(s.bannerStart - s.buffer1);
  s.bannerRoom = used < kLimit ? kLimit - used : 0;
  auto texture = [&](uint32_t n) -> int32_t {
    const uint64_t at = n <= k ? EntryOffset(base, n) : EntryOffset(base, n) - split;
    if (at + EntrySize(base, n) > s_filled[n <= k ? 0 : 1]) return 0;  // cut: left out, reported above
    return RegisterPicture(s_entryData[n], EntrySize(base, n), PLANET_PACKAGE, n);
  };
  // A slot of 0 stands for no picture, and Draw skips it.
  s.backgroundSlot = texture(1);
  for (int32_t level = 1; level <= 10; ++level) s.levelSlots[level] = texture(uint32_t(kLevels[level - 1].entry));
  s.planetReady = true;
}

// Step 10: asks for the wanted banner when it is not the one loaded.
void RequestBanner() {
  if (s.wantedBanner == -1 || s.wantedBanner == s.loadedBanner) return;
  // The new banner is read over the old one's bytes, so the old picture is withdrawn first and
  // Draw stops using it.
  s.bannerPicture = nullptr, s.bannerSize = 0, s.bannerTexture = 0;
  // Set before the outcome is known: Update writes the selected row to wantedBanner each frame,
  // and it is this match that keeps a failed banner from being asked for again and again.
  s.loadedBanner = s.wantedBanner;
  const uint8_t* base = s.bannerStart;
  const uint32_t entry = uint32_t(kBannerIndex[s.wantedBanner]) + 1;
  // Both the row and the entry it maps to must lie inside the table before its words are read.
  const bool listed = uint32_t(s.wantedBanner) < Count(base) && entry <= Count(base);
  if (listed && EntrySize(base, entry) == 0) {
    ERR_SetContext(ERR_WARNING, "SCRNPLANET_Stream", "HUD/planetmenu", __LINE__, "");
    ERR_Report("Planet menu: %s entry %u is empty; the banner is left out", PLANET_BANNER_PACKAGE, entry);
  } else if (listed && uint64_t(EntryOffset(base, 1)) + EntrySize(base, entry) <= s.bannerRoom &&
      s_io->seek(s.file, EntryOffset(base, entry), IO_SEEK_SET)) {
    // Whatever its offset in the file, the banner will lie right behind the table, where entry 1
    // would start. That is why the room test adds its size to entry 1's offset.
    s.loaderState = 11;
    return;
  }
  // A banner that does not fit is not asked for again until another level is selected.
  s.wantedBanner = -1;
}

}  // namespace

const PlanetLevel* SCRNPLANET_Level(int32_t level) { return level >= 1 && level <= 10 ? &kLevels[level - 1] : nullptr; }
int32_t SCRNPLANET_BannerIndex(int32_t level) { return level >= 1 && level <= 10 ? kBannerIndex[level - 1] : -1; }
// Levels 5 and 9 are never offered, even when done.
bool SCRNPLANET_IsTravelLevel(int32_t level) {
  switch (level) {
    case 1: case 2: case 3: case 4: case 6: case 7: case 8: case 10:
      return GS_IsLevelDone(uint32_t(level)) != 0;
    default:
      return false;
  }
}
// Level 6 leads to level 23 once that one has been visited; the list, pictures and texts still go
// by 6.
int32_t SCRNPLANET_Destination(int32_t level) { return level == 6 && GS_IsLevelVisited(23) ? 23 : level; }
MenuList* SCRNPLANET_List() { return &s_list; }
const PlanetMenuState& SCRNPLANET_State() { return s; }
// The open file's handle belongs to the operations that opened it, so switch only while no file is
// open. Null brings back the asynchronous file functions.
void SCRNPLANET_SetFileOps(const PlanetFileOps* ops) { s_io = ops ? ops : &kAsyncFile; }

// Moves in a straight line from the level's place at step 0 to the zoom place at step 10.
// Multiplying before the integer division makes step 10 land exactly: level 1 at step 5 has x =
// 430 + 5 * -114 / 10 = 373 and size = 25 + 5 * 103 / 10 = 76.
PlanetZoom SCRNPLANET_Zoom(const PlanetLevel& level, int32_t step) {
  return {level.x + step * (kZoomX - level.x) / kZoomSteps, level.y + step * (kZoomY - level.y) / kZoomSteps,
          level.size + step * (kZoomSize - level.size) / kZoomSteps};
}

void SCRNPLANET_BuildList() {
  MENULIST_Init(&s_list, s_storage, sizeof s_storage);
  HudRect r{};
  HUD_GetElementRect(420, &r, 0);
  MENULIST_SetRect(&s_list, int16_t(r.left), int16_t(r.top), int16_t(r.right), int16_t(r.bottom));
  MENULIST_SetDefaultRects(&s_list, 421, -1);
  MENULIST_SetColours(&s_list, kRowFill, kSelectedRowFill);
  MENULIST_SetDefaultFlags(&s_list, 1, 1);
  // Each row carries its level number as values[0], which Update and Draw read back. IsTravelLevel
  // leaves out what cannot be travelled to, so the list may be empty and nothing selected.
  for (int32_t level = 1; level <= 11; ++level)
    if (SCRNPLANET_IsTravelLevel(level))
      MENULIST_AddItem(&s_list, int32_t(uintptr_t(LOCDBAS_GetLevelNameA(level))), level, 0, 0, 0, 1, 0, -1);
  s_list.flags |= MENULIST_BACK_FILL | MENULIST_SELECTED_ROW_FILL;
  MENULIST_Finish(&s_list);
}

// Can be called with no file open. It leaves planetReady alone, so a map already placed stays on
// the screen when the banners fail.
void SCRNPLANET_CloseFile() {
  if (s.file != -1) s_io->close(s.file);
  s.file = -1;
  s.loaderState = 0;
}

// Each step handles the end of the operation the step before it began, then begins the next. Steps
// 1 to 6 load the planet package, 7 to 9 the banner table, 10 waits for a wanted banner, 11
// follows its seek and 12 its read. The planet package is read front to back without a seek, so
// its reads must keep their order and join without gaps.
void SCRNPLANET_Stream() {
  s_io->poll();
  if (s.loaderState == 0) return;
  if (s.loaderState == 1) {
    s.file = s_io->open(PLANET_PACKAGE);
    s_readBytes = 0;
    if (s.file == -1) {
      Refuse("cannot be opened");
    } else {
      s.loaderState = 2;
    }
    return;
  }
  // Every later step waits for the operation before it.
  const int state = FileState();
  // Handled ahead of the error test: after a failed banner read the file may still report the
  // error, and that test would then close it instead of letting another banner be asked for.
  if (s.loaderState == 10) {
    if (state != ASYNCFILE_BUSY) RequestBanner();
    return;
  }
  if (state != ASYNCFILE_DONE && state != ASYNCFILE_ERROR) return;
  if (state == ASYNCFILE_ERROR) {
    // A banner read that fails leaves the screen asking for the next one.
    if (s.loaderState == 11 || s.loaderState == 12) {
      s.loaderState = 10;
    } else {
      Refuse("could not be read");
    }
    return;
  }
  // A read that gave fewer bytes than it asked: the package is cut short. A cut header or table
  // ends the loading; cut pictures are left out (PlacePlanetEntries), a cut banner too.
  const uint32_t asked = s_readBytes;
  const int64_t got = asked && s_io->result ? s_io->result(s.file) : -1;
  s_readBytes = 0;
  // Without a usable result the read counts as complete. Of 1000 bytes asked, a result of 600
  // gives 600, and -1 gives 1000.
  const uint32_t read = got >= 0 && got < int64_t(asked) ? uint32_t(got) : asked;
  if (read < asked) {
    switch (s.loaderState) {
      case 5:
      case 6:
        break;
      case 12:
        ERR_SetContext(ERR_WARNING, "SCRNPLANET_Stream", "HUD/planetmenu", __LINE__, "");
        ERR_Report("Planet menu: %s is cut short: a banner of %u bytes read %u; the banner is left out",
                   PLANET_BANNER_PACKAGE, asked, read);
        s.loaderState = 10;
        return;
      default:
        Refuse("is cut short: a read of %u bytes of its header and table gave %u", asked, read);
        return;
    }
  }
  // Step 4's read began at entry 1, behind the header and table, so their length is added: entry 1
  // at 128 and 5000 bytes read make 5128 filled. Buffer 1 is read from its start and needs no such
  // sum.
  if (s.loaderState == 5) s_filled[0] = EntryOffset(s.buffer0, 1) + uint64_t(read);
  if (s.loaderState == 6) s_filled[1] = read;
  uint8_t* const b0 = s.buffer0;
  switch (s.loaderState) {
    case 2:
      Read(b0, kFirstRead, 3);
      break;
    case 3:
      if (const char* fault = HeaderFault(b0)) {
        Refuse("%s", fault);
      } else if (EntryOffset(b0, 1) > kLimit) {
        Refuse("has a table of %u bytes, past its buffer", EntryOffset(b0, 1));
      } else {
        // Continues right after the 24 bytes already there, so a file offset is also an offset in
        // buffer 0.
        Read(b0 + kFirstRead, EntryOffset(b0, 1) - kFirstRead, 4);
      }
      break;
    case 4: {
      const uint32_t count = Count(b0);
      // Counts the entries that fit whole in buffer 0, taking the next entry's offset as each
      // one's end. If entries 2 and 3 start within the limit and entry 4 does not, k is 2 and
      // entry 3 opens buffer 1. The last entry goes to buffer 1 in every case, and the test for
      // count >= 1 keeps count - 1 from wrapping.
      uint32_t k = 0;
      while (count >= 1 && k < count - 1 && EntryOffset(b0, k + 2) <= kLimit) ++k;
      if (!PlanetTableHolds(b0, k)) {
        Refuse("has a table of %u entries that does not hold its %d pictures (too few or too many entries, an "
               "empty entry, offsets out of order or past its buffers)",
               count, int(kPlanetEntries));
        break;
      }
      s.leadingEntries = k;
      const uint32_t first = EntryOffset(b0, 1);
      Read(b0 + first, EntryOffset(b0, k + 1) - first, 5);
      break;
    }
    case 5: {
      const uint32_t count = Count(b0), split = EntryOffset(b0, s.leadingEntries + 1);
      const uint64_t length = uint64_t(EntryOffset(b0, count)) + EntrySize(b0, count) - split;
      if (length > kLimit) {
        Refuse("has entries of %llu bytes past its buffers", (unsigned long long)length);
      } else {
        Read(s.buffer1, uint32_t(length), 6);
      }
      break;
    }
    case 6:
      // The map is drawn from now on, with or without the banners.
      PlacePlanetEntries();
      s_io->close(s.file);
      s.file = s_io->open(PLANET_BANNER_PACKAGE);
      // Set before the open is checked, so that a failure is reported for the banner package.
      s.loaderState = 7;
      if (s.file == -1) Refuse("cannot be opened");
      break;
    case 7:
      if (s.bannerRoom < kFirstRead) {
        Refuse("has no room: the planet pictures fill the buffer");
      } else {
        Read(s.bannerStart, kFirstRead, 8);
      }
      break;
    case 8: {
      // The banner package starts at bannerStart, so this offset is both the length of header and
      // table and the place where each banner will be put.
      const uint32_t n = EntryOffset(s.bannerStart, 1);
      if (const char* fault = HeaderFault(s.bannerStart)) {
        Refuse("%s", fault);
      } else if (n > kLimit || n > s.bannerRoom) {
        Refuse("has a table of %u bytes, past the %u bytes of room", n, s.bannerRoom);
      } else {
        Read(s.bannerStart + kFirstRead, n - kFirstRead, 9);
      }
      break;
    }
    case 9:
      s.loaderState = 10;
      break;
    case 11: {
      // Goes by loadedBanner, the one the seek was made for, since the selection may have moved on
      // meanwhile.
      const uint32_t entry = uint32_t(kBannerIndex[s.loadedBanner]) + 1;
      Read(s.bannerStart + EntryOffset(s.bannerStart, 1), EntrySize(s.bannerStart, entry), 12);
      break;
    }
    case 12:
      // A banner that arrives after the selection moved on is dropped; the next one is asked.
      if (s.loadedBanner == s.wantedBanner) {
        const uint32_t entry = uint32_t(kBannerIndex[s.loadedBanner]) + 1;
        s.bannerPicture = s.bannerStart + EntryOffset(s.bannerStart, 1);
        s.bannerSize = EntrySize(s.bannerStart, entry);
        s.bannerTexture = RegisterPicture(s.bannerPicture, s.bannerSize, PLANET_BANNER_PACKAGE, entry);
      }
      // Also reached by a dropped banner; step 10 then finds wantedBanner different from
      // loadedBanner and asks for the new one.
      s.loaderState = 10;
      break;
    default:
      break;
  }
}

void SCRNPLANET_Enter() {
  s.buffer0 = HUDMAP_LockImage(0);
  s.buffer1 = HUDMAP_LockImage(1);
  s.planetReady = false;
  // With no focus row and the zoom at step 1, the first Update takes the selected row as focus at
  // once.
  s.focusRow = -1;
  s.zoomStep = 1;
  s.bannerStart = s.buffer1;
  s.bannerPicture = nullptr, s.bannerSize = 0, s.bannerTexture = 0;
  s.loadedBanner = -1, s.wantedBanner = -1;
  s.bannerRoom = kLimit;
  s.backgroundSlot = 0;
  for (int32_t& slot : s.levelSlots) slot = 0;
  // Unless both buffers could be locked the loader stays at 0, and the screen runs as a plain
  // list.
  s.loaderState = s.buffer0 && s.buffer1 ? 1 : 0;
  HudRect r{};
  HUD_GetElementRect(422, &r, 0);
  HUD_InitBox(&s_missionBox, HUD_RectCenterX(r), HUD_RectCenterY(r), HUD_RectWidth(r), HUD_RectHeight(r), kRowFill);
  s_missionBox.marginLeft = s_missionBox.marginRight = 0;
  s_missionBox.flags |= HUD_BOX_SCROLL_AUTO | HUD_BOX_NO_BACK;
  s_missionBox.startHalfway = 0;
  s_boxMission = nullptr;
  SCRNPLANET_BuildList();
}

void SCRNPLANET_Exit() {
  // Closed before the buffers are unlocked, because a read under way has one of them as its
  // target.
  if (s.file != -1) s_io->close(s.file);
  s.file = -1;
  s.loaderState = 0;
  HUDMAP_Unlock();
  s.buffer0 = s.buffer1 = nullptr;
  s.planetReady = false;
}

namespace {
void Back() {
  HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  // When there is no screen to go back to, the game returns to play.
  if (!SCREEN_Back()) {
    StartLevelEntryAnimation();
    GAME_SetState(GAME_STATE_PLAY, 0);
  }
}
}  // namespace

void SCRNPLANET_Update() {
  SCRNPLANET_Stream();
  const MenuListItem* item = MENULIST_Selected(&s_list);
  const uint32_t pressed = CONTROLLER_GetPressed(1);
  if (pressed & kStart) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    StartLevelEntryAnimation();
    GAME_SetState(GAME_STATE_PLAY, 0);
  } else if (pressed & kTriangle) {
    HUD_PlaySound(HUD_CUE_CANCEL);
    Back();
  } else if (!(pressed & kCross)) {
    // Reached only in frames without Start, Triangle or Cross, so the list does not move in the
    // frame that confirms a row.
    MENULIST_HandleInput(&s_list, pressed);
  } else if (item) {
    HUD_PlaySound(HUD_CUE_CONFIRM);
    // Choosing the level being played just leaves the menu.
    if (item->values[0] == GAME_LEVEL_NUMBER) {
      Back();
    } else {
      const int32_t destination = SCRNPLANET_Destination(item->values[0]);
      GS_SetTravelLevel(destination);
      // If an exit animation starts, the game goes back to play so that it can run; otherwise the
      // level change is requested at once.
      if (StartLevelExitAnimation()) {
        GAME_SetState(GAME_STATE_PLAY, 0);
      } else {
        GAME_LevelExitRequest(destination, 1);
      }
    }
  }
  HUD_RampUpdate(*SCREEN_HighlightRamp(0));
  // Fetched again because the input above may have moved the selection.
  item = MENULIST_Selected(&s_list);
  if (item && item->values[0] != 0) {
    const int32_t row = item->values[0] - 1;
    s.wantedBanner = row;
    if (s.focusRow != row) {
      // The old focus picture shrinks back to step 1 before the new row takes over and grows. From
      // a full zoom that is nine updates down, one to switch and nine up; returning to the old row
      // halfway simply lets it grow again.
      if (s.zoomStep <= 1) {
        s.focusRow = row;
      } else {
        --s.zoomStep;
      }
    } else if (s.zoomStep < kZoomSteps) {
      ++s.zoomStep;
    }
  }
}

void SCRNPLANET_Draw() {
  HUD_DrawLayoutScreen(46, kWhite, 0);
  auto rect = [](int32_t element) {
    HudRect r{};
    HUD_GetElementRect(element, &r, 0);
    return r;
  };
  const HudRect move = rect(428), back = rect(427), title = rect(424);
  HUD_DrawTextScaled(move.left, move.bottom, LOCDBAS_GetString(321), 0.75f, 0.75f);
  HUD_DrawTextRightScaled(back.right, back.bottom, LOCDBAS_GetString(232), 0.75f, 0.75f);
  HUD_DrawTextCentered(HUD_RectCenterX(title), title.bottom, LOCDBAS_GetString(362));
  HUD_Begin2D();
  HUD_ResetClip();
  MENULIST_Draw(&s_list);
  const MenuListItem* item = MENULIST_Selected(&s_list);
  const int32_t level = item ? item->values[0] : 0;
  if (item && GS_GetTitaniumBoltTotal(uint32_t(level)) != 0) {
    HUD_DrawSpriteInRect(7, rect(426), kWhite);
    char bolts[32];
    std::snprintf(bolts, sizeof bolts, "%d/%d", int32_t(GS_CountTitaniumBoltsFound(uint32_t(level))),
                  int32_t(GS_GetTitaniumBoltTotal(uint32_t(level))));
    const HudRect r = rect(425);
    HUD_DrawTextCentered(HUD_RectCenterX(r), HUD_RectCenterY(r), bolts);
  }
  if (s.bannerPicture) HUD_DrawTextureAt(s.bannerTexture, kBannerX, kBannerY, kBannerW, kBannerH, kWhite);
  if (item) {
    const HudRect name = rect(419);
    const char* text = LOCDBAS_GetIndexedString(level, false);
    const uint32_t colour = HUD_GetTextColor();
    // A dark copy two pixels right and down serves as a shadow; the text colour in force before it
    // is put back for the name itself.
    HUD_SetTextColor(0xD0000000u);
    HUD_DrawTextRight(name.right + 2, name.bottom + 2, text);
    HUD_SetTextColor(colour);
    HUD_DrawTextRight(name.right, name.bottom, text);
    const MissionRecord* m = MISSION_PickDisplayEntry(uint32_t(level));
    const HudRect box = rect(422);
    // Shown when there is no mission to pick, or when its state is none of the three tested below.
    const char* line = LOCDBAS_GetString(546);
    if (m && m->state == MISSION_WAITING) line = "???";
    if (m && m->state == MISSION_COMPLETED) line = LOCDBAS_GetString(545);
    if (m && m->state == MISSION_ACTIVE) {
      s_missionBox.text = LOCDBAS_GetString(int32_t(m->descriptionText));
      // The scroll restarts only when the mission changes; restarting it each frame would hold the
      // text at its beginning.
      if (m != s_boxMission) {
        HUD_BoxRestartScroll(&s_missionBox);
        s_boxMission = m;
      }
      HUD_DrawTextBox(&s_missionBox);
    } else {
      HUD_DrawTextCentered(HUD_RectCenterX(box), HUD_RectCenterY(box), line);
    }
  }
  if (!s.planetReady) return;
  if (s.backgroundSlot != 0) HUD_DrawTextureAt(s.backgroundSlot, kMapX, kMapY, kMapW, kMapH, kWhite);
  for (uint32_t i = 0; i < s_list.count; ++i) {
    const int32_t l = s_list.items[i]->values[0];
    const PlanetLevel* p = SCRNPLANET_Level(l);
    // The focus level is left for the end, so that its zoomed picture is drawn over the others.
    if (!p || l - 1 == s.focusRow || s.levelSlots[l] == 0) continue;
    HUD_DrawTextureAt(s.levelSlots[l], p->x, p->y, p->size, p->size, kWhite);
  }
  // The focus picture, joined to its place on the map by a fan of light.
  const int32_t focus = s.focusRow + 1;
  const PlanetLevel* p = SCRNPLANET_Level(focus);
  bool listed = false;
  for (uint32_t i = 0; i < s_list.count; ++i) listed = listed || s_list.items[i]->values[0] == focus;
  if (!p || !listed || s.levelSlots[focus] == 0) return;
  const PlanetZoom z = SCRNPLANET_Zoom(*p, s.zoomStep);
  // Half heights of the fan at its wide end: a size of 128 gives 32 for the faded edges and 16 for
  // the white middle.
  const int32_t quarter = int32_t(uint32_t(z.size) >> 2), eighth = int32_t(uint32_t(z.size) >> 3);
  constexpr uint32_t kFanRoot = 0x30FFFFFFu, kFanEdge = 0x00FFFFFFu;
  HUD_TexturingOff();
  // All three triangles start at the level's place on the map. The middle one is white along its
  // far side, and the outer two fade to full transparency at their edges.
  TEX_DrawTriangle2D(p->x, p->y, kFanRoot, z.x, z.y - quarter, kFanEdge, z.x, z.y - eighth, kWhite);
  TEX_DrawTriangle2D(p->x, p->y, kFanRoot, z.x, z.y - eighth, kWhite, z.x, z.y + eighth, kWhite);
  TEX_DrawTriangle2D(p->x, p->y, kFanRoot, z.x, z.y + quarter, kFanEdge, z.x, z.y + eighth, kWhite);
  HUD_TexturingOn();
  HUD_DrawTextureAt(s.levelSlots[focus], z.x, z.y, z.size, z.size, kWhite);
}

void SCRNPLANET_ModuleReset() {
  // Closed through the operations that opened it, before s_io goes back to the default and the
  // handle is cleared.
  if (s.file != -1) s_io->close(s.file);
  s = PlanetMenuState{};
  s_io = &kAsyncFile;
  s_list = MenuList{};
}
