/*
 * Looks up which subtitle text shows at a movie time and drives the fade of the save icon; the two
 * halves share no data. SUBTITLE_SetTable points the lookup into the caller's bytes without
 * copying them, so that memory must outlive its use. SUBTITLE_GetText walks group, clip and line
 * there and copies the text, or one piece of it, into a rotating buffer. HUD_SaveIndicatorUpdate
 * turns a short countdown into an alpha, which HUD_SaveIndicatorDraw paints.
 */
#include "HUD/subtitle.h"

#include <cstring>

#include "CORE/game_state.h"
#include "CORE/gamestate_accessors.h"
#include "CORE/gamestate_block.h"
#include "CORE/launch.h"
#include "HUD/gamemenu.h"
#include "HUD/hud2d.h"
#include "HUD/screen.h"
#include "HUD/locdb.h"
#include "HUD/messages.h"
#include "HUD/saverequest.h"
#include "HUD/w3d.h"

namespace {

// Group and clip entries are start indices into the next table, and each range ends where the
// following entry starts. The last entry of both tables therefore only closes the one before it. A
// line is two words: text id, then start time.
struct Table {
  uint32_t groups = 0, clips = 0, lines = 0;
  const uint8_t* groupTable = nullptr;
  const uint8_t* clipTable = nullptr;
  const uint8_t* lineTable = nullptr;
};
Table t;
char g_results[4][128];
uint32_t g_next = 0;
constexpr uint32_t kTimePerChar = 2;
constexpr uint32_t kMinimumTime = 90;
constexpr uint32_t kPiece = 80;

// Goes through memcpy because the table need not start at an address aligned to 4.
int32_t Word(const uint8_t* p, uint32_t i) {
  int32_t v;
  std::memcpy(&v, p + 4 * i, 4);
  return v;
}

struct Indicator {
  uint8_t counter = 0;
  int32_t alpha = 0;
  float angle = 0;
};
Indicator ind;
constexpr int32_t kFadeIn = 30, kFadeOut = 30, kMaxAlpha = 224;
constexpr float kAngleStep = 0.25f;

// The piece of a long text that shows at `elapsed`: [start, end] inclusive.
void Piece(const char* text, uint32_t n, uint32_t elapsed, uint32_t* from, uint32_t* to) {
  uint32_t start = 0, sentence = 0, comma = 0, blank = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const char c = text[i];
    if ((c == '.' && i + 1 < n && text[i + 1] == ' ') || c == '!') sentence = i;
    else if (c == ',') comma = i;
    else if (c == ' ') blank = i;
    if (i - start >= kPiece) {
      // A full stop at 50 with i at 80 gives the piece 0 to 50, shown while elapsed is below 100
      // (2 per character); the next starts at 51. Without a usable mark brk is not above start,
      // and the piece grows until one comes.
      const uint32_t brk = sentence >= 16 ? sentence : comma >= 16 ? comma : blank;
      if (brk > start) {
        if (elapsed < brk * 2) {
          *from = start;
          *to = brk;
          return;
        }
        start = brk + 1;
        sentence = comma = blank = 0;
      }
    }
  }
  *from = start;
  *to = n - 1;
}

}  // namespace

void SUBTITLE_SetTable(const void* table, uint32_t bytes) {
  t = Table{};
  if (!table) return;
  const auto* p = static_cast<const uint8_t*>(table);
  // Counts that claim more than the table's bytes hold give a table without subtitles, so that
  // nothing is read outside it.
  t.groupTable = t.clipTable = t.lineTable = p;
  if (bytes < 12) return;
  const uint32_t groups = uint32_t(Word(p, 0)), clips = uint32_t(Word(p, 1)), lines = uint32_t(Word(p, 2));
  // Summed in 64 bits: 0x20000000 lines of 8 bytes would wrap to 0 in 32 bits.
  if (12 + 4 * uint64_t(groups) + 4 * uint64_t(clips) + 8 * uint64_t(lines) > bytes) return;
  t.groups = groups;
  t.clips = clips;
  t.lines = lines;
  t.groupTable = p + 12;
  t.clipTable = t.groupTable + 4 * t.groups;
  t.lineTable = t.clipTable + 4 * t.clips;
}

// Every index read from the table is checked against the table's own counts, so a damaged table
// gives no subtitle instead of reading outside it.
const char* SUBTITLE_GetText(int32_t group, int32_t clip, uint32_t time) {
  const GameStateBlock* block = GS_GetBlock();
  if (!block || block->option3 == 0 || !t.groupTable) return nullptr;
  // With 3 group entries only groups 0 and 1 can be asked for.
  if (group < 0 || int64_t(group) >= int64_t(t.groups) - 1) return nullptr;
  const int32_t first = Word(t.groupTable, uint32_t(group)), end = Word(t.groupTable, uint32_t(group) + 1);
  const int64_t k = int64_t(first) + clip;
  if (clip < 0 || k >= end || k < 0 || k + 1 >= int64_t(t.clips)) return nullptr;
  const int32_t lineFirst = Word(t.clipTable, uint32_t(k)), lineEnd = Word(t.clipTable, uint32_t(k) + 1);
  if (lineFirst < 0 || lineEnd < lineFirst || uint32_t(lineEnd) > t.lines) return nullptr;
  int32_t current = -1;
  for (int32_t i = lineFirst; i < lineEnd; ++i) {
    // Start times must ascend within a clip, as the search stops at the first later one: with
    // starts 0, 100 and 250, time 120 picks the second line.
    if (uint32_t(Word(t.lineTable, 2 * uint32_t(i) + 1)) > time) break;
    current = i;
  }
  if (current < 0) return nullptr;
  const char* text = LOCDBAS_GetString(Word(t.lineTable, 2 * uint32_t(current)));
  const uint32_t n = uint32_t(std::strlen(text));
  const uint32_t elapsed = time - uint32_t(Word(t.lineTable, 2 * uint32_t(current) + 1));
  uint32_t shown = n * kTimePerChar;
  // 30 characters give 60, raised to 90; 100 characters give 200.
  if (shown < kMinimumTime) shown = kMinimumTime;
  if (elapsed >= shown || n == 0) return nullptr;
  uint32_t from = 0, to = n - 1;
  if (n > kPiece) Piece(text, n, elapsed, &from, &to);
  char* out = g_results[g_next];
  // Null results return earlier and use up no buffer.
  g_next = (g_next + 1) % 4;
  uint32_t len = to - from + 1;
  if (len > 127) len = 127;
  std::memcpy(out, text + from, len);
  out[len] = 0;
  return out;
}

bool SUBTITLE_HasTable() { return t.groupTable != nullptr; }

void HUD_SaveIndicatorUpdate() {
  const LauncherBlock* launcher = LAUNCH_GetBlock();
  const bool noticeOn = launcher && launcher->saveNotice != 0;
  // Setting the flag here while the launcher's notice is off keeps the message further down from
  // being queued.
  if (!noticeOn && GS_GetBlock()) GS_SetFlagBit(145, 1, 0);
  if (SAVE_HasFlag6(0) && SAVE_HasFlag13(0) && !SAVE_HasSelectedSlot()) {
    SAVE_ClearFlag3();
    if (!(GS_GetBlock() && GS_IsSaveDisabled())) {
      if (GAME_IsState(GAME_STATE_MENU)) {
        if (SCREEN_Current() != 34) {
          SAVEMENU_SetOpenedBySaveSystem(1);
          SCREEN_Request(6);
        }
      } else {
        SAVEMENU_SetOpenedBySaveSystem(1);
        SCREEN_Open(6, 0);
      }
    }
  } else if (SAVE_IsBusy(0) && SAVE_GetStatus(0) == SAVE_WORKER_SAVING && SAVE_IsFlag4Clear(0)) {
    if (GS_GetBlock() && !GS_GetFlagBit(145, 0)) {
      GS_SetFlagBit(145, 1, 0);
      HUD_QueueMessage(3, 1809, 312);
      HUD_MessageSetForced(true);
    }
    HUD_ShowSaveIndicator(3);
  }
  if (ind.counter != 0) --ind.counter;
  // While a save runs the counter is refilled to 3 and drops to 2 here, so alpha rises by 30 per
  // update and reaches 224 on the eighth. After the last refill it rises once more, then falls.
  ind.alpha += ind.counter != 0 ? kFadeIn : -kFadeOut;
  if (ind.alpha < 0) ind.alpha = 0;
  if (ind.alpha > kMaxAlpha) ind.alpha = kMaxAlpha;
  if (ind.alpha != 0) ind.angle += kAngleStep;
}

void HUD_SaveIndicatorDraw() {
  if (ind.alpha == 0) return;
  const uint32_t colour = uint32_t(ind.alpha) << 24 | 0xFFFFFFu;
  HudRect r{};
  if (HUD_GetElementRect(7, &r, 0) == 1) HUD_DrawSpriteRect(47, r, colour);
  if (HUD_GetElementRect(5, &r, 0) == 1) {
    r = HudRect{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    HUD_DrawSpriteRotated(48, r, colour, colour, colour, colour, ind.angle);
  }
}

void HUD_ShowSaveIndicator(uint32_t n) { ind.counter = uint8_t(n); }
// The angle is kept, so the icon resumes from where it stopped turning.
void HUD_SaveIndicatorReset() { ind.counter = 0, ind.alpha = 0; }
void HUD_ResetSaveIndicator() { HUD_SaveIndicatorReset(); }
uint8_t HUD_SaveIndicatorCounter() { return ind.counter; }
int32_t HUD_SaveIndicatorAlpha() { return ind.alpha; }
float HUD_SaveIndicatorAngle() { return ind.angle; }
