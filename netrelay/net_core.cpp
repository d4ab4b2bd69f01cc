// Library state, initialisation and termination, socket records, the update thread and the
// caller-side datagram operations: everything both builds share.
#include "netrelay/net_core.h"

#include <atomic>
#include <cstring>

#include "netrelay/net_os.h"

namespace {

NetState g_state;
std::atomic<bool> g_initialised{false};
// The socket the update thread is using outside the lock (guarded by the lock). A close waits
// until the thread has left it, so neither the record nor its queued message vanish under it.
const NetSocket* g_busy = nullptr;
bool g_threadStarted = false;
// The idle wait: sends count themselves in g_sendCount and wake the thread only while g_idle says
// it waits, so a busy thread costs them nothing more than the count.
std::atomic<uint32_t> g_sendCount{0};
std::atomic<bool> g_idle{false};
// Set by the update thread's passes when something waits on the transport itself (a message it
// would not take, a readable socket without room in its queue): no later event announces it.
bool g_stalled = false;
// With a poll delay of 0 an idle wait that nothing ends still gives up after this long.
constexpr uint32_t kZeroDelayWaitUs = 1000;
// Right after a pass that moved data the thread first watches for work this long without
// sleeping: an answer usually follows within it, and a sleeping thread takes long to wake.
constexpr uint32_t kWatchUs = 50;
bool g_moved = false;  // the last pass moved data (update thread only)
constexpr uint32_t kSendRun = kNetSendRun;  // messages handed to the transport per release of the lock

int32_t LoadCount() { return __atomic_load_n(&g_state.socketCount, __ATOMIC_ACQUIRE); }

void Lock() { netrelayOsLock(g_state.lock); }
void Unlock() { netrelayOsUnlock(g_state.lock); }

bool Listed(const NetSocket* s) {
  for (NetSocket* p = g_state.sockets; p; p = p->next) {
    if (p == s) return true;
  }
  return false;
}

bool Unlink(NetSocket* s) {
  for (NetSocket** p = &g_state.sockets; *p; p = &(*p)->next) {
    if (*p != s) continue;
    *p = s->next;
    int32_t n = g_state.socketCount > 0 ? g_state.socketCount - 1 : 0;
    __atomic_store_n(&g_state.socketCount, n, __ATOMIC_RELEASE);
    return true;
  }
  return false;
}

// With the lock held once: takes the socket out of the list, waits for the update thread to
// leave it, closes its transport handle and frees the record with its queued messages.
void Release(NetSocket* s) {
  Unlink(s);
  while (g_busy == s) {
    Unlock();
    netrelayOsDelay(50);
    Lock();
  }
  netrelayTransportClose(s);
  netrelayQueueDestroy(&s->sendQueue);
  netrelayQueueDestroy(&s->recvQueue);
  std::memset(s, 0, sizeof *s);
  void* p = s;
  netrelayMemFree(&p);
}

void Shutdown() {
  if (!g_state.lock) return;
  if (g_state.thread > 0) {
    netrelayTransportWake();  // the flag is clear: an idle thread sees it now, not after the delay
    if (g_threadStarted) netrelayOsWaitThreadEnd(g_state.thread);
    g_threadStarted = false;
    netrelayOsDeleteThread(g_state.thread);
    g_state.thread = 0;
  }
  netrelayTransportStop();
  Lock();
  // Sockets still open at termination are closed here, so no transport handle outlives us.
  while (g_state.sockets) Release(g_state.sockets);
  netrelayPoolDestroy(&g_state.pool);
  Unlock();
  netrelayOsDeleteMutex(g_state.lock);
  std::memset(&g_state, 0, sizeof g_state);
}

// After a pass that moved nothing: wait at most the poll delay, ended early by a send or by a
// socket turning readable. A send that counted itself after `seen` was read gets its pass at once.
void IdleWait(uint32_t seen) {
  uint32_t delay = g_state.pollDelay;
  if (delay == 0 && g_stalled) {
    netrelayOsDelay(0);
    return;
  }
  uint32_t left = delay ? delay : kZeroDelayWaitUs;
  if (g_moved) {
    g_moved = false;
    const uint32_t watch = left < kWatchUs ? left : kWatchUs;
    const uint64_t start = netrelayOsNowUs();
    for (uint64_t spent = 0; spent < watch; spent = netrelayOsNowUs() - start) {
      if (g_sendCount.load() != seen || netrelayTransportWait(0)) return;
    }
    left -= watch;
    if (left == 0) return;
  }
  g_idle.store(true);
  if (g_sendCount.load() == seen && g_initialised.load(std::memory_order_acquire)) netrelayTransportWait(left);
  g_idle.store(false);
}

int UpdateThread(uint32_t, void*) {
  while (g_initialised.load(std::memory_order_acquire)) {
    uint32_t seen = g_sendCount.load();
    g_stalled = false;
    int32_t received = netrelayFillRecvQueues();
    int32_t sent = 0;
    // Send pass: each socket's queue leaves in order; a message the transport refuses stays first.
    // The messages at the head of a queue are handed over a run at a time under one release of
    // the lock: they stay queued meanwhile (a caller only appends behind them, and a close waits
    // for the thread), and those sent leave the queue when the lock is taken back.
    if (LoadCount() != 0) {
      Lock();
      NetSocket* s = g_state.sockets;
      while (s) {
        bool restart = false;
        for (;;) {
          NetMsg* run[kSendRun];
          uint32_t count = 0;
          for (NetMsg* m = s->sendQueue.head; m && m->size != 0 && count < kSendRun; m = m->next) run[count++] = m;
          if (count == 0) break;
          g_busy = s;
          Unlock();
          uint32_t done = netrelaySendRun(s, run, count);
          Lock();
          g_busy = nullptr;
          for (uint32_t i = 0; i < done; ++i) netrelayQueueRemove(&s->sendQueue, run[i]);
          if (done) sent = 1;
          if (!Listed(s)) {  // closed meanwhile: its link no longer leads anywhere
            restart = true;
            break;
          }
          if (done < count) {
            g_stalled = true;
            break;
          }
        }
        s = restart ? g_state.sockets : s->next;
      }
      Unlock();
    }
    if (!received && !sent) {
      IdleWait(seen);
    } else {
      g_moved = true;
    }
  }
  return 0;
}

}  // namespace

NetState* netrelayGetState() { return &g_state; }

void netrelayNoteStall() { g_stalled = true; }

uint32_t netrelaySendEach(NetSocket* socket, NetMsg* const* run, uint32_t count) {
  uint32_t done = 0;
  while (done < count && netrelaySendOne(socket, run[done])) ++done;
  return done;
}

uint32_t netrelayRecvEach(NetSocket* socket, NetMsgHeader* const* headers, uint8_t* const* buffers, uint32_t count,
                          int32_t* lastError) {
  uint32_t done = 0;
  while (done < count && netrelayRecvOne(socket, headers[done], buffers[done], lastError)) ++done;
  return done;
}

NetSocket* netrelaySocketCreate(uint32_t kind, int32_t handle) {
  if (!g_initialised.load()) return nullptr;
  void* p = nullptr;
  if (netrelayMemAllocZeroed(&p, sizeof(NetSocket)) != kNetOk) return nullptr;
  NetSocket* s = static_cast<NetSocket*>(p);
  s->kind = kind;
  s->handle = handle;
  Lock();
  if (netrelayQueueInit(&s->sendQueue, &g_state.pool, kNetQueueCapacity) != kNetOk ||
      netrelayQueueInit(&s->recvQueue, &g_state.pool, kNetQueueCapacity) != kNetOk) {
    netrelayQueueDestroy(&s->sendQueue);
    Unlock();
    netrelayMemFree(&p);
    return nullptr;
  }
  s->next = g_state.sockets;
  g_state.sockets = s;
  __atomic_store_n(&g_state.socketCount, g_state.socketCount + 1, __ATOMIC_RELEASE);
  Unlock();
  return s;
}

bool netrelayLockSocket(NetSocket* socket, int32_t* result) {
  *result = kNetErrArgument;
  if (!g_initialised.load() || !socket) return false;
  if (!netrelayOsTryLock(g_state.lock)) {
    *result = kNetOk;
    return false;
  }
  if (!Listed(socket)) {
    Unlock();
    return false;
  }
  return true;
}

void netrelayLock() { Lock(); }
void netrelayUnlock() { Unlock(); }

int32_t netrelayGatherTotal(const NetGather* gather, uint32_t maxEntries, uint64_t* total) {
  *total = 0;
  if (!gather) return kNetOk;
  if (gather->count > maxEntries) return kNetErrArgument;
  for (uint32_t i = 0; i < gather->count; ++i) {
    if (gather->entries[i].data) *total += gather->entries[i].length;
  }
  return kNetOk;
}

int32_t netrelayQueueSend(NetSocket* socket, NetMsgHeader* header, const NetGatherEntry* data, uint32_t count,
                          uint32_t* sent) {
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (data[i].data) total += data[i].length;
  }
  if (total == 0) return kNetOk;
  // More than one message can carry is refused before the lock: it could never be queued.
  if (total > kNetMaxMessageData) return kNetOk;
  header->length = static_cast<uint16_t>(total);
  header->readOffset = 0;
  header->reserved = 0;
  // The queue copies its entries last first: list the data backwards behind the header.
  NetGatherEntry entries[9];
  for (uint32_t i = 0; i < count; ++i) entries[i] = data[count - 1 - i];
  entries[count] = NetGatherEntry{header, sizeof(NetMsgHeader)};
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  result = netrelayQueueInsertEntries(&socket->sendQueue, netrelayQueueTail(&socket->sendQueue), entries, count + 1);
  Unlock();
  if (result == kNetOk) {
    *sent = static_cast<uint32_t>(total);
    g_sendCount.fetch_add(1);
    if (g_idle.load() && g_idle.exchange(false)) netrelayTransportWake();
  }
  return result == kNetErrFull ? kNetOk : result;
}

int32_t netrelayReceiveSockets(bool (*readable)(const NetSocket*, const void*), const void* context) {
  if (LoadCount() == 0) return 0;
  int32_t moved = 0;
  Lock();
  NetSocket* s = g_state.sockets;
  while (s) {
    bool restart = false;
    // A step reserves one block, and twice as many after a step that filled all it had (up to
    // kNetRecvRun): a burst is read in few host calls, a lone datagram holds no more than before.
    uint32_t want = 1;
    while (!readable || readable(s, context)) {
      // Read only when the whole block fits: the queue has the room and a pool run is reserved,
      // so a caller's sends cannot take it meanwhile. Otherwise the data waits in the transport.
      // The transport reads straight into the reserved blocks, which are then trimmed and queued.
      NetMsg* blocks[kNetRecvRun];
      NetMsgHeader* headers[kNetRecvRun];
      uint8_t* buffers[kNetRecvRun];
      const uint32_t room = (s->recvQueue.capacity - s->recvQueue.used) / kNetRecvMsgBytes;
      uint32_t reserved = 0;
      while (reserved < want && reserved < room) {
        NetMsg* block = static_cast<NetMsg*>(netrelayPoolAlloc(&g_state.pool, kNetRecvMsgBytes));
        if (!block) break;
        blocks[reserved] = block;
        headers[reserved] = reinterpret_cast<NetMsgHeader*>(block->payload());
        buffers[reserved++] = block->payload() + sizeof(NetMsgHeader);
      }
      if (reserved == 0) {
        g_stalled = true;
        break;
      }
      int32_t lastError = s->lastError;
      g_busy = s;
      Unlock();
      uint32_t got = netrelayRecvRun(s, headers, buffers, reserved, &lastError);
      Lock();
      g_busy = nullptr;
      const bool open = Listed(s);
      for (uint32_t i = 0; i < reserved; ++i) {
        if (open && i < got && headers[i]->length) {
          headers[i]->readOffset = 0;
          netrelayQueueAppendRun(&s->recvQueue, blocks[i], sizeof(NetMsgHeader) + headers[i]->length);
          moved = 1;
        } else {
          netrelayPoolFree(&g_state.pool, blocks[i]);
        }
      }
      if (!open) {
        restart = true;
        break;
      }
      s->lastError = lastError;
      if (got < reserved || got == 0) break;  // the transport has no more for now
      if (want < kNetRecvRun) want *= 2;
    }
    s = restart ? g_state.sockets : s->next;
  }
  Unlock();
  return moved;
}

extern "C" {

int32_t netrelayInit(const NetInitParams* params) {
  if (g_initialised.load()) return kNetOk;
  if (!params) return kNetErrArgument;
  g_initialised.store(true);
  std::memset(&g_state, 0, sizeof g_state);
  g_state.pollDelay = params->pollDelay;
  int32_t r = netrelayOsCreateMutex("netrelayMutex");
  if (r <= 0) {
    g_initialised.store(false);
    return r;
  }
  g_state.lock = r;
  Lock();
  r = netrelayOsCreateThread("netrelayUpdateThread", UpdateThread, params->priority, params->stackSize,
                             params->attributes);
  if (r <= 0) {
    Unlock();
    g_initialised.store(false);
    Shutdown();
    return r;
  }
  g_state.thread = r;
  if (netrelayPoolInit(&g_state.pool, params->poolBytes, 64) != kNetOk) {
    Unlock();
    g_initialised.store(false);
    Shutdown();
    return -1;
  }
  r = netrelayOsStartThread(g_state.thread);
  g_threadStarted = r == 0;
  if (r != 0) {
    Unlock();
    g_initialised.store(false);
    Shutdown();
    return r;
  }
  Unlock();
  return kNetOk;
}

int32_t netrelayTerm() {
  if (!g_initialised.load()) return kNetOk;
  g_initialised.store(false);
  Shutdown();
  return kNetOk;
}

int32_t netrelayGetPoolUsed() {
  if (!g_initialised.load()) return -1;
  return static_cast<int32_t>(__atomic_load_n(&g_state.pool.usedBlocks, __ATOMIC_RELAXED) * 64u);
}

int32_t netrelayGetPoolPeak() {
  if (!g_initialised.load()) return -1;
  return static_cast<int32_t>(__atomic_load_n(&g_state.pool.peakBlocks, __ATOMIC_RELAXED) * 64u);
}

int32_t netrelayReserved() { return kNetErrUnsupported; }

int32_t netrelayClose(NetSocket* socket) {
  if (!g_initialised.load() || !socket) return kNetErrArgument;
  Lock();
  bool open = Listed(socket);
  if (open) Release(socket);
  Unlock();
  return open ? kNetOk : kNetErrArgument;
}

void netrelayCloseAll() {
  if (!g_initialised.load() || LoadCount() == 0) return;
  Lock();
  while (g_state.sockets) Release(g_state.sockets);
  Unlock();
}

int32_t netrelaySendTo(NetSocket* socket, const NetAddr* to, uint16_t port, const void* data, uint32_t length,
                       uint32_t* sent) {
  if (sent) *sent = 0;
  if (!sent || !to) return kNetErrArgument;
  NetMsgHeader header{*to, port, 0, 0, 0};
  NetGatherEntry entry{data, length};
  return netrelayQueueSend(socket, &header, &entry, 1, sent);
}

int32_t netrelaySendToV(NetSocket* socket, const NetAddr* to, uint16_t port, const NetGather* gather, uint32_t* sent) {
  if (sent) *sent = 0;
  if (!sent || !to) return kNetErrArgument;
  uint64_t total;
  if (int32_t r = netrelayGatherTotal(gather, 8, &total)) return r;
  if (total == 0) return kNetOk;
  // The caller's buffers go into the message directly: no copy of the whole on any stack.
  NetMsgHeader header{*to, port, 0, 0, 0};
  return netrelayQueueSend(socket, &header, gather->entries, gather->count, sent);
}

int32_t netrelayRecvFrom(NetSocket* socket, NetAddr* from, uint16_t* port, void* buffer, uint32_t length,
                         uint32_t* received) {
  if (from) std::memset(from, 0, sizeof *from);
  if (port) *port = 0;
  if (received) *received = 0;
  if (!from || !port || !received || (!buffer && length)) return kNetErrArgument;
  int32_t result;
  if (!netrelayLockSocket(socket, &result)) return result;
  if (NetMsg* m = socket->recvQueue.head) {
    NetMsgHeader header;
    std::memcpy(&header, m->payload(), sizeof header);
    *from = header.address;
    *port = header.port;
    uint32_t n = header.length < length ? header.length : length;
    if (n) std::memcpy(buffer, m->payload() + sizeof header, n);
    *received = n;
    netrelayQueueRemove(&socket->recvQueue, m);
  }
  result = *received ? kNetOk : socket->lastError;
  Unlock();
  return result;
}

}  // extern "C"
