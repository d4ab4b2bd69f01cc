/*
 * Moves messages from a ring queue shared with the launcher into one modal box, and keeps each
 * there until CROSS is pressed. HUD_QueueMessage either retexts the message on show, retexts a
 * waiting entry with the same id, or pushes a new entry. HUD_MessagesUpdate runs once a frame: it
 * counts down, takes the next entry when the counter reaches 0, then reads the pad; HUD_DialogDraw
 * paints the result. All of them share the single Box b, whose counter decides whether a message
 * is active and whose currentId names it.
 */
#include "HUD/messages.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "CORE/game_state.h"
#include "CORE/launch.h"
#include "HUD/fade.h"
#include "HUD/dialog.h"
#include "HUD/quickselect.h"
#include "HUD/screen.h"
#include "HUD/hudsound.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/saverequest.h"
#include "HUD/w3d.h"

// Queue() casts raw launcher memory to MessageQueue, so the block's offsets must match the struct:
// eight 12-byte entries, the counters at 96 and the mutex at 108.
static_assert(LAUNCH_OFS_MESSAGE_COUNTERS - LAUNCH_OFS_MESSAGE_QUEUE == sizeof(QueuedMessage) * 8);
static_assert(LAUNCH_OFS_MESSAGE_MUTEX - LAUNCH_OFS_MESSAGE_QUEUE == offsetof(MessageQueue, mutex));

const MessageLayout HUD_MessageLayouts[4] = {
    {0, 24, 1038, 25, 26, 27}, {3, 16, 1034, 17, 18, 19}, {4, 12, 1032, 13, 14, 15}, {2, 8, 1030, 9, 10, 11}};

namespace {

constexpr uint32_t kCross = 0x4000;
constexpr int32_t kNotice = 1809;
constexpr uint32_t kBoxColour = 0x40602020u;

struct Box {
  int32_t currentId = 0;
  int32_t x = 240, y = 136;
  // 0 means nothing shows. An unanswered message is set back to 5 on each update that reads input;
  // an answer sets 1, which the next update takes to 0.
  int32_t counter = 0;
  int32_t inputDelay = 0;
  uint8_t opened = 0;
  const char* shown = nullptr;
  const char* label = nullptr;
  bool forced = false;
  int32_t size = 0;
  int32_t cachedId = 0;
  // Compared by pointer with box.text and shown to tell whether the text changed, so it is looked
  // up again only for another text id.
  const char* cached = nullptr;
  HudBox box{};
  FadeState fader{};
  bool promptVisible = false;
  MessageQueue* queue = nullptr;  // null: the launcher's
};
Box b;

MessageQueue* Queue() {
  if (b.queue) return b.queue;
  LauncherBlock* block = LAUNCH_GetBlock();
  return block ? reinterpret_cast<MessageQueue*>(block->messageQueue) : nullptr;
}

// The queue mutex for a scope.
class QueueLock {
 public:
  explicit QueueLock(MessageQueue* q) : guard_{0, 0} {
    if (q) MUTEX_Lock(&guard_, q->mutex);
  }
  ~QueueLock() { MUTEX_Unlock(&guard_, 2); }
  QueueLock(const QueueLock&) = delete;
  QueueLock& operator=(const QueueLock&) = delete;

 private:
  MUTEX_Guard guard_;
};

// The queued text that may give way to the new one.
bool MayReplace(int32_t queued, int32_t incoming) {
  auto any = [incoming](std::initializer_list<int32_t> ids) {
    for (int32_t id : ids)
      if (incoming == id) return true;
    return false;
  };
  // Texts rank in tiers: 1832 and 1835 give way to nothing, 1816 and 1839 only to those two, 1818
  // and 1841 to all four, and other texts to anything. So a queued 1818 yields to 1816, but a
  // queued 1816 refuses 1818.
  if (queued == 1832 || queued == 1835) return false;
  if (queued == 1816 || queued == 1839) return any({1832, 1835});
  if (queued == 1818 || queued == 1841) return any({1816, 1832, 1835, 1839});
  return true;
}

// The box of a layout at (x, y): the anchor element's rectangle around the position, or a plain
// box growing with the size when the window file lacks the element.
void Layout(int32_t size, int32_t x, int32_t y) {
  const MessageLayout& l = HUD_MessageLayouts[size];
  HudRect r{};
  if (HUD_GetElementRect(l.anchor, &r, 0) == 1) {
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // Adding w back, rather than w / 2, keeps odd sizes whole: w = 101 at x = 240 gives 190 to
    // 291.
    r = HudRect{x - w / 2, y - h / 2, x - w / 2 + w, y - h / 2 + h};
  } else {
    const int32_t w = 200 + 40 * size, h = 48 + 32 * size;
    r = HudRect{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
  }
  // The memset below wipes the whole box, so the text pointer is carried across it.
  const char* text = b.box.text;
  std::memset(&b.box, 0, sizeof b.box);
  b.box.rect = r;
  b.box.marginLeft = b.box.marginRight = 8;
  b.box.backColour = kBoxColour;
  b.box.flags = 1 | HUD_BOX_NO_BACK;  // centred
  b.box.text = text;
  b.size = size;
}

}  // namespace

// A full queue has tail equal to head, just like an empty one, so only count tells them apart. The
// modulo keeps a stored index from the shared block inside the array.
int QUEUE8_Push(MessageQueue* q, const QueuedMessage* entry) {
  if (!q || !entry || q->count >= 8) return 0;
  const uint32_t tail = q->tail % 8;
  q->entries[tail] = *entry;
  q->tail = (tail + 1) % 8;
  ++q->count;
  return 1;
}

int QUEUE8_DropFront(MessageQueue* q) {
  if (!q || q->count == 0) return 0;
  const uint32_t head = q->head % 8;
  q->entries[head] = QueuedMessage{};
  q->head = (head + 1) % 8;
  --q->count;
  return 1;
}

int QUEUE8_Pop(MessageQueue* q, QueuedMessage* out) {
  if (!q || !out || q->count == 0) return 0;
  *out = q->entries[q->head % 8];
  QUEUE8_DropFront(q);
  return 1;
}

// Counts from the front, not from slot 0: with head 6, i = 3 is slot 1. The pointer leads into the
// shared queue, so use it only while the lock is held.
QueuedMessage* QUEUE8_At(MessageQueue* q, uint32_t i) {
  if (!q || i >= q->count || q->count > 8) return nullptr;
  return &q->entries[(q->head + i) % 8];
}

QueuedMessage* QUEUE8_Front(MessageQueue* q) { return q && q->count ? &q->entries[q->head % 8] : nullptr; }

int HUD_QueueMessage(int32_t id, int32_t textId, int32_t labelId) {
  MessageQueue* q = Queue();
  QueueLock lock(q);
  // A currentId of 0 means no message, so id 0 must not match here. This path skips the precedence
  // test and works without a queue.
  if (id == b.currentId && id != 0) {
    HUD_MessageShow(textId, labelId);
    return 1;
  }
  if (!q) return 0;
  for (uint32_t i = 0; i < q->count && i < 8; ++i) {
    QueuedMessage* e = QUEUE8_At(q, i);
    if (!e || e->id != id) continue;
    if (!MayReplace(e->textId, textId)) return 0;
    e->textId = textId;
    e->labelId = labelId;
    return 1;
  }
  const QueuedMessage entry{id, textId, labelId};
  return QUEUE8_Push(q, &entry);
}

void HUD_MessagesUpdate(uint32_t pad) {
  MessageQueue* q = Queue();
  const bool empty = !q || q->count == 0;
  if (b.counter == 0 && empty) {
    FADE_UpdateState(&b.fader);
    return;
  }
  if (b.counter != 0) --b.counter;
  if (b.counter != 0) {
    // Renewed each frame, so a dialog underneath stays frozen until a few updates after the
    // message has gone.
    HUD_DialogSkipFrames(5);
    FADE_StateStart(&b.fader, 0xB0000000u, 32, 32, 3, 0);
  } else if (empty) {
    HUD_MessageClose(0);
    FADE_UpdateState(&b.fader);
    return;
  } else {
    // Queue mutex first, worker mutex second; the worker's is released first. Holding both keeps
    // the busy test and the pop together, and count is tested again because the earlier read was
    // made without the lock.
    QueueLock queueLock(q);
    MUTEX_Guard worker{0, 0};
    if (SAVE_GetWorkerRecord()) MUTEX_Lock(&worker, SAVE_GetWorkerMutex());
    const QueuedMessage* front = QUEUE8_Front(q);
    // The force serves only a notice at the front. With another text there it is dropped, and that
    // entry waits for the worker.
    if (b.forced && front && front->textId != kNotice) b.forced = false;
    bool shown = false;
    if ((!SAVE_IsBusy(1) || b.forced) && q->count != 0) {
      b.forced = false;
      QueuedMessage m{};
      QUEUE8_Pop(q, &m);
      // Must precede HUD_MessageShow, whose timer call does nothing while currentId is 0.
      b.currentId = m.id;
      HUD_MessageShow(m.textId, m.labelId);
      HUD_OpenMessageScreen();
      shown = true;
    }
    MUTEX_Unlock(&worker, 2);
    if (shown) {
      FADE_UpdateState(&b.fader);
      return;
    }
  }
  // Input.
  if (b.inputDelay != 0) {
    // Showing sets the delay to 1, so the first update afterwards ignores CROSS and the second
    // reads it. A press still held from before cannot answer in that first update.
    --b.inputDelay;
  } else {
    b.promptVisible = true;
    if (b.currentId != 0) {
      if (pad & kCross) {
        HUD_PlaySound(HUD_CUE_CONFIRM);
        b.counter = 1;
      } else {
        HUD_MessageSetTimer(5);
      }
    }
  }
  FADE_UpdateState(&b.fader);
}

void HUD_DialogDraw() {
  if (b.counter == 0) return;
  HUD_SetQuickSelectDelay(20);
  FADE_StateDraw(&b.fader);
  const MessageLayout& l = HUD_MessageLayouts[b.size];
  HUD_DrawLayoutScreenAt(l.screen, 239, 135, l.anchor, 0xFFFFFFFFu, 0);
  HUD_SetTextColor(0xFFFFFFFFu);
  HUD_DrawTextBox(&b.box);
  if (b.inputDelay == 0 && b.label) {
    HudRect r{};
    int32_t cx = (b.box.rect.left + b.box.rect.right) / 2, by = b.box.rect.bottom + 4;
    if (HUD_GetElementRect(l.centreLabel, &r, 0) == 1) cx = (r.left + r.right) / 2, by = r.bottom;
    HUD_DrawTextScaledCentered(cx, by + (b.y - 136), b.label, 0.9f, 0.9f);
  }
}

bool HUD_MessageActive() { return b.counter != 0; }

void HUD_MessageShow(int32_t textId, int32_t labelId) { HUD_MessageShowAt(239, 135, textId, labelId); }

void HUD_MessageShowAt(int32_t x, int32_t y, int32_t textId, int32_t labelId) {
  if (textId != b.cachedId || !b.cached) {
    b.cached = LOCDBAS_GetString(textId);
    b.cachedId = textId;
  }
  // The reset closes the old box, which clears currentId, so the id is saved and put back. It also
  // clears opened, which sends the new text through the full opening below.
  if (b.box.text != b.cached) {
    const int32_t id = b.currentId;
    HUD_MessagesReset(x, y);
    b.currentId = id;
  }
  // The same text in an open box only renews the timer; label, size and input delay stay as they
  // are.
  if (b.opened && b.shown == b.cached) {
    b.box.text = b.shown;
    HUD_MessageSetTimer(5);
    return;
  }
  if (!b.opened) HUD_PlaySound(HUD_CUE_SCREEN_OPEN);
  b.opened = 1;
  b.inputDelay = 1;
  b.shown = b.cached;
  b.label = LOCDBAS_GetString(labelId);
  b.box.text = b.shown;
  // The smallest layout the text fits in, from the size in use.
  for (;;) {
    // Size 3 is the last layout and is taken whether or not the text fits. Smaller ones are
    // measured by a layout-only pass: with a bottom edge of 159, contentBottom may be at most 158.
    if (b.size >= 3) break;
    const uint32_t flags = b.box.flags;
    b.box.flags |= HUD_BOX_LAYOUT_ONLY;
    HUD_DrawTextBox(&b.box);
    b.box.flags = flags;
    if (b.box.contentBottom < b.box.rect.bottom) break;
    Layout(b.size + 1, x, y);
    b.box.text = b.shown;
  }
  b.box.text = b.shown;
  HUD_MessageSetTimer(5);
}

void HUD_MessageSetTimer(uint32_t n) {
  if (b.currentId == 0) return;
  // The update decrements before it tests, so a value of 1 would end the message on the next one.
  // A request of 0 to 2 therefore becomes 2.
  b.counter = n < 3 ? 2 : int32_t(n);
}

// The sound plays only if a box was open, so closing twice is silent. The text stays in the box,
// letting the same message reopen without a new layout.
void HUD_MessageClose(int silent) {
  b.counter = 0;
  if (b.opened && !silent) HUD_PlaySound(HUD_CUE_SCREEN_CLOSE);
  b.opened = 0;
  b.currentId = 0;
}

void HUD_MessagesReset(int32_t x, int32_t y) {
  HUD_MessageClose(0);
  b.shown = b.label = nullptr;
  // Cleared before Layout, which would otherwise carry the old text over.
  b.box.text = nullptr;
  b.x = x, b.y = y;
  Layout(0, x, y);
  b.promptVisible = false;
}

void HUD_MessagesFaderReset() { FADE_InitState(&b.fader); }

void HUD_OpenMessageScreen() {
  if (!GAME_IsState(GAME_STATE_MENU)) {
    SCREEN_Open(34, 0);
  } else if (SCREEN_Current() != 34) {
    // Skipped when 34 is already current, so consecutive messages do not push it again.
    SCREEN_PushAndRequest(34);
  }
}

void HUD_MessageSetForced(bool forced) { b.forced = forced; }

void HUD_MessagesSetQueue(MessageQueue* queue) { b.queue = queue; }
MessageQueue* HUD_MessagesQueue() { return Queue(); }
int32_t HUD_MessageCurrentId() { return b.currentId; }
int32_t HUD_MessageCounter() { return b.counter; }
int32_t HUD_MessageInputDelay() { return b.inputDelay; }
const char* HUD_MessageText() { return b.counter ? b.shown : nullptr; }
int32_t HUD_MessageSizeIndex() { return b.size; }
// Also drops a queue set by HUD_MessagesSetQueue, returning to the launcher's; the entries in
// either queue are untouched.
void HUD_MessagesModuleReset() { b = Box{}; }
