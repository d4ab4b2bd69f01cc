// Queued messages: messages that must be acknowledged (the save notice and the launcher's own
// save messages) wait in an eight-entry ring queue inside the launcher's block, shared with the
// launcher under its mutex. Each frame the next one is taken when none shows, shown in a message
// box until CROSS, and notification screen 34 opens. Messages other than the save notice wait
// while the save worker is busy.
#pragma once
#include <cstdint>

struct QueuedMessage {
  int32_t id;  // non-zero
  int32_t textId;
  int32_t labelId;
};
// The queue as it lies at LauncherBlock + 369668.
struct MessageQueue {
  QueuedMessage entries[8];
  uint32_t tail;   // slot of the next push
  uint32_t head;   // slot of the front entry
  uint32_t count;  // 0 to 8
  uint32_t mutex;
};
static_assert(sizeof(MessageQueue) == 112);

int QUEUE8_Push(MessageQueue* q, const QueuedMessage* entry);
int QUEUE8_Pop(MessageQueue* q, QueuedMessage* out);
int QUEUE8_DropFront(MessageQueue* q);
QueuedMessage* QUEUE8_At(MessageQueue* q, uint32_t i);
QueuedMessage* QUEUE8_Front(MessageQueue* q);

// One of the message box's four layouts: W3D screen, anchor element, prompt element and the
// left, centre and right label elements.
struct MessageLayout {
  int32_t screen, anchor, prompt, leftLabel, centreLabel, rightLabel;
};
extern const MessageLayout HUD_MessageLayouts[4];

int HUD_QueueMessage(int32_t id, int32_t textId, int32_t labelId);
void HUD_MessagesUpdate(uint32_t pad);
void HUD_DialogDraw();
bool HUD_MessageActive();
void HUD_MessageShow(int32_t textId, int32_t labelId);
void HUD_MessageShowAt(int32_t x, int32_t y, int32_t textId, int32_t labelId);
void HUD_MessageSetTimer(uint32_t n);
void HUD_MessageClose(int silent);
void HUD_MessagesReset(int32_t x, int32_t y);
void HUD_MessagesFaderReset();
void HUD_OpenMessageScreen();
// The save notice lets the front entry through while the worker is busy.
void HUD_MessageSetForced(bool forced);

// Host and test helpers: the queue in use (the launcher's, or one of a test), the message shown
// (0 none), its counter and input delay, the shown text and the box's size index.
void HUD_MessagesSetQueue(MessageQueue* queue);
MessageQueue* HUD_MessagesQueue();
int32_t HUD_MessageCurrentId();
int32_t HUD_MessageCounter();
int32_t HUD_MessageInputDelay();
const char* HUD_MessageText();
int32_t HUD_MessageSizeIndex();
void HUD_MessagesModuleReset();
