/*
 * Plays a movie file with two kernel threads over one shared movie record. The playback thread
 * fills the ring buffer, decodes picture and sound into small queues and draws the frames; the
 * sound thread takes blocks from the sound queue and outputs them. Event flags carry orders and
 * states between them and the player, and a semaphore guards the count of queued sound blocks. The
 * order is: create the decoder, open the file, start playback, wait for ready, start the sound
 * thread, unpause, and at the end destroy.
 */
#include "ENGINE/video.h"

#include <cstdlib>
#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/UTIL/PSPSystem.h"
#include "ENGINE/rendereffect.h"
#include "ENGINE/texture.h"
#include "HUD/hud2d.h"
#include "HUD/hudtext.h"
#include "SHARED/IO/qemio.h"
#include "platform/audio/audio.h"
#include "platform/display/display.h"
#include "platform/gu/gu.h"
#include "platform/io/io.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kSource = "ENGINE/video";
constexpr int32_t kReadChunk = 16384;
constexpr int32_t kFillPackets = 32;

VID_Movie s_Movie;
volatile uint8_t s_Playing = 0;
// Set before the sound thread starts and cleared by it after its last sample; VID_StopPlayback
// loops on it, hence volatile.
volatile uint32_t s_SoundRunning = 0;
uint8_t s_PowerLockHeld = 0;
float s_MovieTime = 0.0f;
// Only the pointer is kept, so the text has to live as long as it is shown; null shows none.
const char* volatile s_Subtitle = nullptr;
const HudRect kSubtitleRect = {40, 220, 440, 260};
uint8_t s_Bounce[kReadChunk];
alignas(16) uint8_t s_Header[MPEG_HEADER];

void* Alloc(uint32_t size, uint32_t alignment) {
  void* p = nullptr;
  SYS_HostAllocAligned(&p, alignment, size, kSource, __LINE__);
  return p;
}

// Reads the bits without waiting. A flag that does not exist counts as stopped, so status queries
// work before creation and after VID_Destroy.
uint32_t Status(int32_t flag) {
  uint32_t bits = 0;
  if (flag <= 0) return VID_STATUS_STOPPED;
  if (sceKernelPollEventFlag(flag, 0xffffffffu, KERNEL_EVF_WAIT_OR, &bits) < 0) return 0;
  return bits;
}

void SetStatus(VID_Movie* m, uint32_t bits) { sceKernelSetEventFlag(m->statusFlag, bits); }
// The kernel call ANDs the flag with its argument, hence the inversion here; it is also why an
// argument of 0 clears every bit elsewhere.
void ClearStatus(VID_Movie* m, uint32_t bits) { sceKernelClearEventFlag(m->statusFlag, ~bits); }

bool StopRequested(VID_Movie* m) { return (Status(m->statusFlag) & VID_STATUS_STOP) != 0; }

void FillRing(VID_Movie* m) {
  int32_t free = sceMpegRingbufferAvailableSize(&m->ring);
  if (free <= 0 || m->bytesRead >= m->streamSize) return;
  int32_t want = free < kFillPackets ? free : kFillPackets;
  int32_t put = sceMpegRingbufferPut(&m->ring, want, free);
  if (put > 0) m->bytesRead += uint32_t(put) * MPEG_PACKET;
  // A read that failed or came short ends the supply: the player then drains what it has
  // instead of asking for the missing bytes for ever.
  if (put < want) m->bytesRead = m->streamSize;
}

int32_t DecodeAudio(VID_Movie* m, bool first) {
  if (m->audioBlocks >= VID_AUDIO_BLOCKS) return 0;
  if (sceMpegGetAtracAu(&m->decoder, m->audioStream, &m->audioAu, nullptr) < 0) return 0;
  if (sceMpegAtracDecode(&m->decoder, &m->audioAu, m->blocks[m->writeIndex], first ? 1 : 0) < 0) return 0;
  // A unit without a time stamp takes the last one plus one unit length, so that VID_SyncCheck has
  // a usable time for the block.
  uint32_t t = m->audioAu.pts == MPEG_NO_TIME ? m->lastAudioTime + uint32_t(VID_AUDIO_UNIT) : m->audioAu.pts;
  m->lastAudioTime = t;
  m->blockTimes[m->writeIndex] = t;
  // The first unit after play starts is decoded but not queued: writeIndex stays, and the next
  // unit overwrites the slot.
  if (first) return 1;
  // The sound thread lowers the same count, so an unguarded update could be lost. The block is
  // filled before the count goes up; otherwise an unfinished block could be played.
  sceKernelWaitSema(m->countSema, 1, nullptr);
  m->audioBlocks = m->audioBlocks + 1;
  sceKernelSignalSema(m->countSema, 1);
  m->writeIndex = (m->writeIndex + 1) % VID_AUDIO_BLOCKS;
  return 1;
}

// Returns 1 when a frame was queued or the queue is full, 0 when held or when the unit gave no
// picture, and -1 when no unit could be had or decoded.
int32_t DecodeVideo(VID_Movie* m) {
  if (m->action == VID_ACTION_HOLD) return 0;
  if (m->readyFrames >= 3) return 1;
  if (sceMpegGetAvcAu(&m->decoder, m->videoStream, &m->videoAu, nullptr) < 0) return -1;
  void* out = m->frames[m->decodeIndex];
  int32_t got = 0;
  if (sceMpegAvcDecode(&m->decoder, &m->videoAu, m->width, &out, &got) < 0) return -1;
  uint32_t t = m->videoAu.pts == MPEG_NO_TIME ? m->lastVideoTime + uint32_t(m->frameDuration) : m->videoAu.pts;
  m->lastVideoTime = t;
  m->frameTimes[m->decodeIndex] = t;
  if (!got) return 0;
  ++m->readyFrames;
  m->decodeIndex = (m->decodeIndex + 1) % VID_FRAMES;
  return 1;
}

void StartStream(VID_Movie* m) {
  if (qemIoLseek(m->file, m->streamOffset, IO_SEEK_SET) >= 0) {
    if (m->soundFlag > 0) sceKernelClearEventFlag(m->soundFlag, 0);
    m->decodeIndex = m->displayIndex = m->readyFrames = 0;
    m->action = VID_ACTION_SHOW;
    m->lastVideoTime = 0;
    m->writeIndex = m->readIndex = 0;
    m->audioBlocks = 0;
    m->lastAudioTime = 0;
  }
  m->audioUnit = VID_AUDIO_UNIT;
  // Ticks of the 90 kHz stream clock for two display refreshes: at 59.94 a second this is 3003.
  m->frameDuration = int32_t(90000.0f / sceDisplayGetFramePerSec() * 2.0f);
  SetStatus(m, VID_STATUS_PREBUFFER);
  sceKernelDelayThread(4000);
  VID_ReleasePowerLock();
}

int VID_PlaybackThread(uint32_t, void* arg) {
  VID_Movie* m = *static_cast<VID_Movie**>(arg);
  bool seekFailed = qemIoLseek(m->file, m->streamOffset, IO_SEEK_SET) < 0;
  // Streams come first because VID_AllocBuffers takes its block size from them. The braces below
  // limit the scope of the loop's variables, as a goto may not jump over their initialisation.
  if (!VID_RegisterStreams(m) || !VID_AllocBuffers(m) || seekFailed) goto end;
  StartStream(m);
  {
    bool audioOn = true;
    // Pre-buffers until three frames are queued, the sound queue is full or given up, and the ring
    // has no free packet. A short movie may not reach that, so having read the whole stream also
    // ends the loop.
    while (!(m->readyFrames >= 3 && (m->audioBlocks >= VID_AUDIO_BLOCKS || !audioOn) &&
             sceMpegRingbufferAvailableSize(&m->ring) == 0) &&
           m->bytesRead < m->streamSize && !StopRequested(m)) {
      FillRing(m);
      // A 0 also means a full queue, so sound decoding ends here at the first full queue or
      // missing unit.
      if (audioOn && DecodeAudio(m, false) == 0) audioOn = false;
      DecodeVideo(m);
      sceKernelDelayThread(40000);
    }
    if (StopRequested(m)) goto end;
    SetStatus(m, VID_STATUS_READY);
    // Until play starts the frame loop does not wait for this thread (the player joins it again).
    display::LeaveFrameClock(sceKernelGetThreadId());
    uint32_t bits = 0;
    sceKernelWaitEventFlag(m->statusFlag, VID_STATUS_PLAY | VID_STATUS_STOP, KERNEL_EVF_WAIT_OR, &bits, nullptr);
    if (Status(m->statusFlag) & VID_STATUS_PLAY) sceKernelSetEventFlag(m->soundFlag, VID_SOUND_START);
    uint32_t lastVcount = sceDisplayGetVcount();
    bool firstUnit = true;
    // Play until everything is read, the ring buffer is empty and nothing decoded is left: the
    // demuxer holds units taken out of the ring, so an empty ring alone does not end a movie
    // (a short movie sits in the ring whole), and a file cut inside a unit leaves bytes in the
    // ring that never make a whole unit.
    while (!StopRequested(m)) {
      sceKernelCheckCallback();
      if (Status(m->statusFlag) & VID_STATUS_PAUSE) {
        display::LeaveFrameClock(sceKernelGetThreadId());
        sceKernelWaitEventFlag(m->statusFlag, VID_STATUS_PLAY | VID_STATUS_STOP, KERNEL_EVF_WAIT_OR, &bits, nullptr);
      }
      FillRing(m);
      const bool supplyEnded = m->bytesRead >= m->streamSize;
      // All packets free means an empty ring: with more to read, try again; at the end, go on, as
      // the decoder may still hold units.
      if (sceMpegRingbufferAvailableSize(&m->ring) == VID_RING_PACKETS) {
        m->ringUnderruns = m->ringUnderruns + 1;
        if (!supplyEnded) continue;
      }
      const int32_t heard = DecodeAudio(m, firstUnit);
      if (heard == 1) firstUnit = false;
      // With no more input, a failed decode still goes on to the display while frames are queued.
      // The movie ends by itself only when no frame is left, no unit decodes and the sound queue
      // is empty.
      if (DecodeVideo(m) < 0 && !(supplyEnded && m->readyFrames > 0)) {
        if (!supplyEnded) continue;
        if (heard == 0 && m->audioBlocks == 0) break;
        sceDisplayWaitVblankStart();  // the last sound plays out
        continue;
      }
      uint32_t vcount = sceDisplayGetVcount();
      if (vcount != lastVcount) {
        lastVcount = vcount;
        // Sets the action that VID_DisplayFrame obeys, so it has to come first.
        VID_SyncCheck(m);
        VID_DisplayFrame(m);
        if (m->framesShown == 2 && m->action == VID_ACTION_SHOW) sceGuDisplay(1);
        if (supplyEnded) sceDisplayWaitVblankStart();
      } else {
        // Nothing to show before the next blank: wait for it rather than spin, so that the frame
        // loop and the sound output are not kept from the processor (and a headless frame clock,
        // which waits for this thread, moves on).
        sceDisplayWaitVblankStart();
      }
    }
  }
end:
  // The sound thread runs until the sound status is exactly "stop".
  if (m->soundFlag > 0) {
    // Without this clear the start bit would stay beside the stop bit, and the sound thread would
    // not end.
    sceKernelClearEventFlag(m->soundFlag, 0);
    sceKernelSetEventFlag(m->soundFlag, VID_SOUND_STOP);
  }
  SetStatus(m, VID_STATUS_STOPPED);
  // After the stopped status: a frame loop that waits for the next blank sees it there.
  display::QuitFrameClock(sceKernelGetThreadId());
  s_Playing = 0;
  sceKernelExitThread(0);
  return 0;
}

int VID_SoundThread(uint32_t, void* arg) {
  VID_Movie* m = *static_cast<VID_Movie**>(arg);
  uint32_t bits = 0;
  sceKernelWaitEventFlag(m->soundFlag, VID_SOUND_START | VID_SOUND_STOP, KERNEL_EVF_WAIT_OR, &bits, nullptr);
  while (Status(m->soundFlag) != VID_SOUND_STOP) {
    sceKernelWaitSema(m->countSema, 1, nullptr);
    int32_t count = m->audioBlocks;
    sceKernelSignalSema(m->countSema, 1);
    if (count == 0) {
      // Nothing to output until the playback thread decodes more: the output's lockstep with the
      // blank does not wait for this thread meanwhile.
      audio::OutputIdle();
      m->audioUnderruns = m->audioUnderruns + 1;
      sceKernelDelayThread(20);
      continue;
    }
    // Two output buffers take turns, so that one can be filled while the other may still be
    // playing.
    uint8_t* out = m->output[m->outputToggle];
    std::memcpy(out, m->blocks[m->readIndex], m->blockSize);
    m->readIndex = (m->readIndex + 1) % VID_AUDIO_BLOCKS;
    // The slot is given back only after the copy; lowered earlier, the count would let DecodeAudio
    // overwrite it.
    sceKernelWaitSema(m->countSema, 1, nullptr);
    m->audioBlocks = m->audioBlocks - 1;
    sceKernelSignalSema(m->countSema, 1);
    // A block goes out in two halves: 1024 samples of two 16-bit channels are 4096 bytes, the
    // length reserved in VID_StartSoundThread.
    sceAudioOutput2OutputBlocking(0x8000, out);
    sceAudioOutput2OutputBlocking(0x8000, out + 4096);
    m->outputToggle ^= 1;
    m->blocksPlayed = m->blocksPlayed + 1;
  }
  while (sceAudioOutput2GetRestSample() > 0) sceKernelDelayThread(50);
  // Cleared after the output has run dry, which lets VID_StopPlayback return.
  s_SoundRunning = 0;
  sceKernelExitThread(0);
  return 0;
}

}  // namespace

VID_Movie* VID_GetMovie() { return &s_Movie; }
void VID_SetSubtitle(const char* text) { s_Subtitle = text; }
float VID_MovieTime() { return s_MovieTime; }

void VID_HoldPowerLock() {
  if (s_PowerLockHeld) return;
  LAUNCH_PowerLock();
  s_PowerLockHeld = 1;
}

void VID_ReleasePowerLock() {
  if (!s_PowerLockHeld) return;
  LAUNCH_PowerUnlock();
  s_PowerLockHeld = 0;
}

bool VID_InitLibrary() {
  // Taken even if the library then fails to start, so VID_Finish is needed in both cases.
  VID_HoldPowerLock();
  return sceMpegInit() == 0;
}

int32_t VID_Finish() {
  VID_ReleasePowerLock();
  sceMpegFinish();
  return 1;
}

bool VID_CreateDecoder(VID_Movie* m, int32_t width, int32_t height) {
  // Forgets all handles without freeing them, so a movie in use must go through VID_Destroy first.
  // The zeros and -1 mean "none" to VID_Destroy, which can then follow a failure at any step
  // below.
  std::memset(m, 0, sizeof *m);
  m->soundThread = m->playbackThread = -1;
  m->file = -1;
  m->width = width;
  m->height = height;
  int32_t ringSize = sceMpegRingbufferQueryMemSize(VID_RING_PACKETS);
  if (ringSize < 0) return false;
  int32_t decoderSize = sceMpegQueryMemSize(0);
  if (decoderSize < 0) return false;
  m->ringMemory = Alloc(uint32_t(ringSize), 64);
  if (!m->ringMemory) return false;
  m->decoderMemory = Alloc(uint32_t(decoderSize), 64);
  if (!m->decoderMemory) return false;
  // The callback gets the address of the file handle, so the file may be opened after this.
  if (sceMpegRingbufferConstruct(&m->ring, VID_RING_PACKETS, m->ringMemory, ringSize, VID_ReadCallback, &m->file) < 0)
    return false;
  m->ringConstructed = 1;
  if (sceMpegCreate(&m->decoder, m->decoderMemory, decoderSize, &m->ring, width, 0, 0) < 0) return false;
  m->decoderCreated = 1;
  // Starts as stopped, so that VID_StopPlayback does not wait for a thread that was not started.
  m->statusFlag = sceKernelCreateEventFlag("video_status_eventflag", 0, VID_STATUS_STOPPED, nullptr);
  return m->statusFlag > 0;
}

int32_t VID_ReadCallback(void* destination, int32_t packets, void* fileCell) {
  int32_t file = *static_cast<int32_t*>(fileCell);
  uint8_t* out = static_cast<uint8_t*>(destination);
  int32_t want = packets * MPEG_PACKET, done = 0;
  while (done < want) {
    int32_t chunk = want - done < kReadChunk ? want - done : kReadChunk;
    int r = sceIoRead(file, s_Bounce, uint32_t(chunk));
    if (r <= 0) break;
    std::memcpy(out + done, s_Bounce, size_t(r));
    done += r;
    if (r < chunk) break;
  }
  // Rounds down to whole packets: of five wanted, three and a half read give 3, which FillRing
  // takes as the end of the supply.
  return done / MPEG_PACKET;
}

bool VID_RegisterStreams(VID_Movie* m) {
  if (qemIoRead(m->file, s_Header, MPEG_HEADER) != MPEG_HEADER) return false;
  sceKernelDelayThread(4000);
  if (sceMpegQueryStreamOffset(&m->decoder, s_Header, &m->streamOffset) < 0) return false;
  if (sceMpegQueryStreamSize(s_Header, &m->streamSize) < 0) return false;
  if (qemIoLseek(m->file, 0, IO_SEEK_SET) < 0) return false;
  sceKernelDelayThread(4000);
  m->videoStream = sceMpegRegistStream(&m->decoder, 0, 0);
  if (m->videoStream <= 0) return false;
  uint32_t language = GS_GetLanguage();
  // The sound stream has the number of the language, except that languages 7 to 10 use stream 0: 3
  // gives 3, 8 gives 0.
  m->audioStream = sceMpegRegistStream(&m->decoder, 1, language >= 7 && language <= 10 ? 0 : int32_t(language));
  if (m->audioStream <= 0) return false;
  sceKernelDelayThread(4000);
  m->videoEs = sceMpegMallocAvcEsBuf(&m->decoder);
  if (!m->videoEs) return false;
  if (sceMpegInitAu(&m->decoder, m->videoEs, &m->videoAu) < 0) return false;
  int32_t es = 0, out = 0;
  if (sceMpegQueryAtracEsSize(&m->decoder, &es, &out) < 0) return false;
  m->audioEsSize = uint32_t(es);
  m->audioOutSize = uint32_t(out);
  m->audioEs = Alloc(m->audioEsSize, 64);
  if (!m->audioEs) return false;
  if (sceMpegInitAu(&m->decoder, m->audioEs, &m->audioAu) < 0) return false;
  sceKernelDelayThread(4000);
  return qemIoLseek(m->file, m->streamOffset, IO_SEEK_SET) >= 0;
}

bool VID_AllocBuffers(VID_Movie* m) {
  for (uint32_t*& frame : m->frames) {
    frame = static_cast<uint32_t*>(Alloc(uint32_t(m->width * m->height * 4), 16));
    if (!frame) return false;
  }
  // Starts at 1 with a maximum of 1, so it works as a lock on audioBlocks.
  m->countSema = sceKernelCreateSema("sound_countSema", 0, 1, 1, nullptr);
  if (m->countSema <= 0) return false;
  m->soundFlag = sceKernelCreateEventFlag("sound_status_eventflag", 0, 0, nullptr);
  if (m->soundFlag <= 0) return false;
  m->blockSize = m->audioOutSize;
  for (uint8_t*& block : m->blocks) {
    block = static_cast<uint8_t*>(Alloc(m->blockSize, 64));
    if (!block) return false;
  }
  for (uint8_t*& out : m->output) {
    out = static_cast<uint8_t*>(Alloc(m->blockSize, 64));
    if (!out) return false;
  }
  return true;
}

bool VID_StartPlaybackThread(VID_Movie* m, const char* name) {
  VID_StopPlayback(m);
  std::strncpy(m->name, name ? name : "", sizeof m->name - 1);
  m->name[sizeof m->name - 1] = '\0';
  if (m->playbackThread < 0) {
    m->playbackThread = sceKernelCreateThread("video_playback_thread", VID_PlaybackThread, 100, 10240, 0, nullptr);
    if (m->playbackThread < 0) return false;
  }
  // Drops the stopped state before the thread runs, or waiting callers would take the new movie
  // for finished.
  sceKernelClearEventFlag(m->statusFlag, 0);
  // The kernel copies the argument for the new thread, so this local may go out of scope.
  VID_Movie* cell = m;
  s_Playing = 1;
  // The frame loop waits for the thread at each blank from its start (its pre-buffering costs the
  // waiting player one blank, however long it takes) until it is ready.
  display::JoinFrameClock(m->playbackThread);
  if (sceKernelStartThread(m->playbackThread, sizeof cell, &cell) < 0) {
    display::LeaveFrameClock(m->playbackThread);
    s_Playing = 0;
    SetStatus(m, VID_STATUS_STOPPED);
    return false;
  }
  return true;
}

// To be called once the playback thread has made soundFlag and countSema, which the new thread
// waits on. Without reserveOutput the caller has to hold the output already.
bool VID_StartSoundThread(VID_Movie* m, bool reserveOutput) {
  if (reserveOutput) {
    if (sceAudioOutput2Reserve(1024) != 0) return false;
    m->audioReserved = 1;
  }
  s_SoundRunning = 1;
  audio::ExpectOutput();
  // Priority 16 goes before the playback thread's 100, as lower numbers run first, so decoding
  // does not starve the sound.
  if (m->soundThread < 0) m->soundThread = sceKernelCreateThread("video_sound_thread", VID_SoundThread, 16, 2048, 0, nullptr);
  VID_Movie* cell = m;
  if (m->soundThread < 0 || sceKernelStartThread(m->soundThread, sizeof cell, &cell) < 0) {
    s_SoundRunning = 0;
    return false;
  }
  return true;
}

void VID_Pause(VID_Movie* m, bool pause) {
  if (pause) {
    // PLAY is cleared first: if it were still set beside PAUSE, the playback thread's wait would
    // return at once.
    ClearStatus(m, VID_STATUS_PLAY);
    SetStatus(m, VID_STATUS_PAUSE);
  } else {
    ClearStatus(m, VID_STATUS_PAUSE);
    // The playback thread paces the frames from here; it joins the frame clock before it can run.
    const uint32_t status = Status(m->statusFlag);
    if (m->playbackThread > 0 && status != VID_STATUS_STOPPED && (status & VID_STATUS_READY))
      display::JoinFrameClock(m->playbackThread);
    SetStatus(m, VID_STATUS_PLAY);
    if (m->playbackThread > 0) sceKernelChangeThreadPriority(m->playbackThread, 63);
  }
}

void VID_StopPlayback(VID_Movie* m) {
  if (m->statusFlag <= 0) return;
  if (Status(m->statusFlag) != VID_STATUS_STOPPED) SetStatus(m, VID_STATUS_STOP);
  uint32_t bits = 0;
  sceKernelWaitEventFlag(m->statusFlag, VID_STATUS_STOPPED, KERNEL_EVF_WAIT_AND, &bits, nullptr);
  // The sound thread may be waiting on an output block: the rest-sample call lets it go.
  while (s_SoundRunning) {
    sceAudioOutput2GetRestSample();
    sceKernelDelayThread(500);
  }
}

int32_t VID_Destroy(VID_Movie* m) {
  VID_StopPlayback(m);
  // Both threads must be gone before anything they use is deleted. What follows goes from the
  // streams to the decoder to the ring it reads, and each handle is reset, so a second call does
  // nothing.
  if (m->playbackThread > 0) plat::KernelWaitThreadFinished(m->playbackThread, 0);
  if (m->soundThread > 0) plat::KernelWaitThreadFinished(m->soundThread, 0);
  if (m->videoEs) sceMpegFreeAvcEsBuf(&m->decoder, m->videoEs), m->videoEs = nullptr;
  if (m->videoStream > 0) sceMpegUnRegistStream(&m->decoder, m->videoStream), m->videoStream = 0;
  if (m->audioStream > 0) sceMpegUnRegistStream(&m->decoder, m->audioStream), m->audioStream = 0;
  if (m->decoderCreated) sceMpegDelete(&m->decoder), m->decoderCreated = 0;
  if (m->ringConstructed) sceMpegRingbufferDestruct(&m->ring), m->ringConstructed = 0;
  if (m->countSema > 0) sceKernelDeleteSema(m->countSema), m->countSema = 0;
  if (m->soundFlag > 0) sceKernelDeleteEventFlag(m->soundFlag), m->soundFlag = 0;
  if (m->statusFlag > 0) sceKernelDeleteEventFlag(m->statusFlag), m->statusFlag = 0;
  if (m->playbackThread > 0) sceKernelDeleteThread(m->playbackThread), m->playbackThread = -1;
  if (m->soundThread > 0) sceKernelDeleteThread(m->soundThread), m->soundThread = -1;
  if (m->audioReserved) sceAudioOutput2Release(), m->audioReserved = 0;
  return 1;
}

uint32_t VID_Status(VID_Movie* m) { return Status(m->statusFlag); }
bool VID_IsReady(VID_Movie* m) {
  uint32_t s = Status(m->statusFlag);
  return s != VID_STATUS_STOPPED && (s & VID_STATUS_READY);
}
bool VID_IsStopped(VID_Movie* m) { return Status(m->statusFlag) == VID_STATUS_STOPPED; }
bool VID_IsPlaying() { return s_Playing != 0; }
int32_t VID_GetPlayTime(VID_Movie* m) { return int32_t(m->framesShown + m->framesDropped); }

void VID_SyncCheck(VID_Movie* m) {
  m->action = VID_ACTION_SHOW;
  if (m->audioBlocks < 1 || m->readyFrames < 1) return;
  // Subtracting unsigned and then reading the result as signed keeps the right sign when the clock
  // wraps. With 3003 ticks a frame the limit is 6006: sound at 20000 and a frame at 10000 give
  // 10000, so the late frame is dropped; the reverse holds it.
  int32_t d = int32_t(m->blockTimes[m->readIndex] - m->frameTimes[m->displayIndex]);
  if (std::abs(d) > 2 * m->frameDuration) m->action = d > 0 ? VID_ACTION_DROP : VID_ACTION_HOLD;
}

void VID_DisplayFrame(VID_Movie* m) {
  if (m->readyFrames <= 0) return;
  if (m->action == VID_ACTION_SHOW) {
    PSP_BeginFrame(false);
    sceGuTexMode(GU_PSM_8888, 0, 0, 0);
    sceGuTexImage(0, 512, 512, 512, m->frames[m->displayIndex]);
    sceGuTexFlush();
    TEX_DrawStrips();
    m->displayIndex = (m->displayIndex + 1) % VID_FRAMES;
    --m->readyFrames;
    m->framesShown = m->framesShown + 1;
    // One thirtieth of a second per shown frame; held and dropped frames do not move this clock.
    s_MovieTime += 0.033333335f;
    sceGuTexFilter(GU_LINEAR, GU_LINEAR);
    RENDEREFFECT_DrawDistortion(s_MovieTime);
    // Read once, so that a change by another thread cannot slip between the test and the use.
    if (const char* text = s_Subtitle) {
      HUD_ResetDrawState();
      HUD_Begin2D();
      HudBox box;
      HUD_InitBox(&box, HUD_RectCenterX(kSubtitleRect), HUD_RectCenterY(kSubtitleRect), HUD_RectWidth(kSubtitleRect),
                  HUD_RectHeight(kSubtitleRect), 0x40602020u);
      box.flags |= 0x803;
      box.text = text;
      HUD_DrawTextBox(&box);
      HUD_End2D();
    }
    PSP_EndFrame(true);
  } else if (m->action == VID_ACTION_DROP) {
    // Uses up the frame without drawing it, so the picture catches up with the sound.
    m->framesDropped = m->framesDropped + 1;
    m->displayIndex = (m->displayIndex + 1) % VID_FRAMES;
    --m->readyFrames;
  }
}
