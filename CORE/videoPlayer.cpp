// The movie player: requests by name, the per-frame state machine, queuing a movie on the
// playback engine (ENGINE/video.cpp), playing it with the frame loop blocked, and the volatile
// memory that the movie shares with saving.
#include <cstdio>
#include <cstring>

#include "CORE/gamestate_accessors.h"
#include "CORE/launch.h"
#include "CORE/system_callbacks.h"
#include "ENGINE/controller.h"
#include "ENGINE/sound/sound.h"
#include "ENGINE/video.h"
#include "HUD/fade.h"
#include "HUD/saverequest.h"
#include "HUD/subtitle.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/error.h"
#include "platform/audio/audio.h"
#include "platform/display/display.h"
#include "platform/gu/gu.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kSource = "CORE/videoPlayer";
constexpr const char* kClips = "disc0:/PSP_GAME/USRDIR/CLIPS";
constexpr uint32_t kButtonStart = 0x8;
constexpr uint32_t kHalfSecond = 500000;

#define VID_REPORT(severity, function, ...)                   \
  do {                                                        \
    ERR_SetContext((severity), (function), kSource, __LINE__, ""); \
    ERR_Report(__VA_ARGS__);                                  \
  } while (0)

VID_PlayerState s;
// Counts requests, so that a done callback that asks for the next movie is noticed.
uint32_t s_Requests = 0;
VID_PlayTimeObserver s_PlayTimeObserver = nullptr;

void Reset() {
  std::memset(&s, 0, sizeof s);
  s.handle = -1;
  s.letterIndex = s.level = -1;
  s.file = -1;
}

struct Init {
  Init() { Reset(); }
} s_Init;

bool LauncherActive() {
  const LauncherBlock* block = LAUNCH_GetBlock();
  return block == nullptr || block->runFlag != 0;
}

// A disc problem or an inactive launcher aborts a movie.
bool Aborting() { return UMD_WaitReady(0) != 0 || !LauncherActive(); }

// The request's done callback, at most once per request.
void CallDone() {
  if (s.doneCalled) return;
  s.doneCalled = 1;
  if (s.done) s.done(s.data);
}

void CloseOwnFile() {
  if (s.fileOpened && s.file >= 0) qemIoClose(s.file);
  s.fileOpened = 0;
  s.file = -1;
}

// Everything a queued movie holds: the engine, the library and power lock, the volatile memory
// and a file the player opened.
void TearDown() {
  VID_Movie* m = VID_GetMovie();
  VID_StopPlayback(m);
  VID_Destroy(m);
  VID_Finish();
  VID_ReleaseVolMem();
  s.queued = 0;
  CloseOwnFile();
}

// A movie that cannot be queued or whose playback thread ends without becoming ready: the game
// goes on without it, and the requester hears once that it is over.
void FailRequest(const char* function, const char* message) {
  VID_REPORT(ERR_FATAL, function, message, s.name);
  if (s.queued) TearDown();
  // The request is over before its done callback runs, so that the callback may ask for the next
  // movie (the end of a level chains two), as after a movie that played.
  s.requested = 0;
  s.letterIndex = s.level = -1;
  if (LauncherActive()) CallDone();
}

// Waits once per vertical blank (every 40 ms when `step` is set) until the queued movie is ready
// (1), the playback thread has ended without ready (0), or the attempt is aborted (-1).
int WaitReady(uint32_t step) {
  VID_Movie* m = VID_GetMovie();
  for (;;) {
    if (VID_IsReady(m)) return 1;
    if (VID_IsStopped(m)) return 0;
    if (Aborting()) return -1;
    if (step)
      sceKernelDelayThread(step);
    else
      sceDisplayWaitVblankStart();
  }
}

void CopyName(const char* name) {
  // At most 95 characters, always terminated.
  std::snprintf(s.name, sizeof s.name, "%s", name ? name : "");
}

}  // namespace

VID_HostMovies VID_HostMovieRecord = {};

const VID_PlayerState* VID_GetPlayerState() { return &s; }
void VID_SetPlayTimeObserver(VID_PlayTimeObserver observer) { s_PlayTimeObserver = observer; }
void VID_PlayerReset() {
  Reset();
  s_Requests = 0;
}

void VID_MovieRequest(const char* name, bool fadeFirst, bool skipAtOnce, VID_Callback done, VID_Callback ready,
                      void* data, int32_t handle, bool markSeen) {
  if (s.requested || s.queued) {
    VID_REPORT(ERR_FATAL, "VID_MovieRequest", "Movie is being requested when one is already queueing up.");
    return;
  }
  CopyName(name);
  s.playNow = 0;
  s.readyCalled = 0;
  s.doneCalled = 0;
  s.fadeFirst = fadeFirst;
  s.skipAtOnce = skipAtOnce;
  s.markSeen = markSeen;
  s.done = done;
  s.ready = ready;
  s.data = data;
  s.handle = handle;
  ++s_Requests;
  s.requested = 1;
  if (ready && !VID_QueueUpMovie(s.name, skipAtOnce)) FailRequest("VID_MovieRequest", "Movie '%s' could not be queued.\n");
}

void VID_SetLevelMovie(int32_t level, int32_t letterIndex) {
  s.level = level;
  s.letterIndex = letterIndex;
}

void VID_MovieRequestDefaultSkip(const char* name, bool fadeFirst, VID_Callback done, VID_Callback ready, void* data,
                                 int32_t handle, bool markSeen) {
  VID_MovieRequest(name, fadeFirst, false, done, ready, data, handle, markSeen);
}

void VID_RequestOtherLevelMovie(int32_t level, int32_t letterIndex, bool fadeFirst, VID_Callback done,
                                VID_Callback ready, void* data, int32_t handle, bool markSeen) {
  if (s.requested || s.queued) {
    VID_REPORT(ERR_FATAL, "VID_MovieRequest", "Movie is being requested when one is already queueing up.");
    return;
  }
  char name[16];
  std::snprintf(name, sizeof name, "%02i%c", int(level), char('a' + letterIndex));
  s.letterIndex = letterIndex;
  s.level = level;
  VID_MovieRequestDefaultSkip(name, fadeFirst, done, ready, data, handle, markSeen);
}

void VID_RequestLevelMovie(int32_t letterIndex, bool fadeFirst, VID_Callback done, VID_Callback ready, void* data,
                           int32_t handle, bool markSeen) {
  VID_RequestOtherLevelMovie(GS_GetCurrentLevel(), letterIndex, fadeFirst, done, ready, data, handle, markSeen);
}

int32_t VID_SkipDelayFrames(const char* name) {
  if (std::strncmp(name, "TRACKREEL", 128) == 0) return 524;
  if (std::strncmp(name, "LEGAL", 4) == 0) return 50000;
  return 0;
}

bool VID_CanSkip() {
  if (s.skipDelay != 0 || !(CONTROLLER_GetLatchEdges(1) & kButtonStart)) return false;
  s.skipped = 1;
  return true;
}

int32_t VID_OpenMovieFile(const char* name) {
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s.pmf", kClips, name);
  return qemIoOpen(path, IO_O_RDONLY, 0);
}

void VID_InitVolMem() {
  while (SAVE_IsBusy(1)) {
    VID_REPORT(ERR_WARNING, "VID_InitVolMem", "Movie decode is waiting - Can't access vomem because memcard is busy!");
    sceKernelDelayThread(kHalfSecond);
  }
  s.volMemInUse = 1;
  SAVE_Block();
}

int32_t VID_ReleaseVolMem() {
  int32_t result = 0;
  if (s.volMemInUse && LauncherActive()) result = SAVE_Unblock();
  s.volMemInUse = 0;
  return result;
}

void VID_VolMemCallback() {
  // The launcher calls this from its own context while the game thread gives the memory up.
  while (!LauncherActive() && __atomic_load_n(&s.volMemInUse, __ATOMIC_ACQUIRE)) sceKernelDelayThread(kHalfSecond);
}

bool VID_QueueUpMovie(const char* name, bool skipAtOnce) {
  if (s.queued) {
    VID_REPORT(ERR_FATAL, "VID_QueueUpMovie", "Cannot play movie. One is already queued up and ready.");
    return false;
  }
  s.queued = 1;
  VID_HoldPowerLock();
  VID_InitVolMem();
  UMD_WaitReady(1);
  s.skipDelay = skipAtOnce ? 0 : VID_SkipDelayFrames(name);
  VID_Movie* m = VID_GetMovie();
  if (!VID_InitLibrary()) {
    VID_REPORT(ERR_FATAL, "VID_QueueUpMovie", "VID_Init() failed on video '%s'\n", name);
    VID_ReleasePowerLock();
    VID_ReleaseVolMem();
    s.queued = 0;
    CallDone();
    return false;
  }
  if (!VID_CreateDecoder(m, 512, 272)) {
    VID_REPORT(ERR_FATAL, "VID_QueueUpMovie", "VID_CreateVideo() failed on video '%s'\n", name);
    TearDown();
    CallDone();
    return false;
  }
  int32_t file = s.handle;
  if (file < 0) {
    file = VID_OpenMovieFile(name);
    s.fileOpened = file >= 0;
    s.file = file;
  }
  if (file < 0) {
    VID_REPORT(ERR_FATAL, "VID_QueueUpMovie", "fatal error : could not open movie file %s!\n", name);
    TearDown();
    return false;
  }
  m->file = file;
  if (!VID_StartPlaybackThread(m, name)) {
    TearDown();
    return false;
  }
  return true;
}

void VID_PlayQueued() {
  VID_Movie* m = VID_GetMovie();
  s.skipped = 0;
  s.aborted = 0;
  SND_StopSoundThread();
  VID_StartSoundThread(m, false);
  // This loop and the playback thread meet at every blank while the movie plays, so that in a
  // headless run each of them has done its part of a field before the next one comes.
  const int32_t self = sceKernelGetThreadId();
  display::JoinFrameClock(self);
  VID_Pause(m, false);
  int32_t shownTime = -1;
  while (!VID_CanSkip() && !VID_IsStopped(m) && !s.aborted) {
    if (s.skipDelay > 0) --s.skipDelay;
    CONTROLLER_Update();
    const int32_t playTime = VID_GetPlayTime(m);
    if (playTime != shownTime) {
      shownTime = playTime;
      if (s_PlayTimeObserver) s_PlayTimeObserver(s.level, playTime);
      VID_SetSubtitle(SUBTITLE_GetText(s.level, s.letterIndex, playTime));
    }
    sceDisplayWaitVblankStart();
    s.aborted = !LauncherActive();
  }
  display::LeaveFrameClock(self);
  ++VID_HostMovieRecord.played;
  VID_HostMovieRecord.framesShown += m->framesShown;
  VID_HostMovieRecord.framesDropped += m->framesDropped;
  s.aborted = UMD_WaitReady(0) != 0 || s.aborted;
  VID_StopPlayback(m);
  sceGuDisplay(0);
  VID_SetSubtitle(nullptr);
  CONTROLLER_Update();
  s.displayOnCountdown = 3;
  VID_Destroy(m);
  VID_Finish();
  // The game's sound output takes the channel back; the next blank waits for its first block.
  if (SND_StartSoundThread()) audio::ExpectOutput();
  s.requested = s.queued = 0;
  // The seen flags of the movie's own level (a movie of another level marks that level's).
  if (s.letterIndex >= 0 && s.markSeen) {
    const int32_t n = s.level == 22 ? 6 : s.level == 23 ? 12 : s.level * 2;
    if (n >= 0) {
      GS_SetFlagBit16(uint32_t(n + 2), 1, uint32_t(s.letterIndex));
      GS_SetFlagBit16(uint32_t(n + 160), 1, uint32_t(s.letterIndex));
    }
  }
  s.letterIndex = s.level = -1;
  SYS_HostSignal(1, 50);
  // The done callback may ask for the next movie: what this one held is let go around it.
  const uint32_t requests = s_Requests;
  const int32_t file = s.fileOpened ? s.file : -1;
  s.fileOpened = 0;
  s.file = -1;
  if (!s.aborted) CallDone();
  if (s_Requests == requests) VID_ReleaseVolMem();
  if (file >= 0) qemIoClose(file);
}

void VID_SimplePlayMovie(const char* name, bool skipAtOnce) {
  char own[sizeof s.name];
  std::snprintf(own, sizeof own, "%s", name);
  do {
    while (!LauncherActive()) sceKernelDelayThread(10000);
    if (s.queued) {
      VID_REPORT(ERR_FATAL, "VID_SimplePlayMovie", "Cannot play movie. One is already queued up and ready.");
      return;
    }
    s.aborted = 0;
    if (!VID_QueueUpMovie(own, skipAtOnce)) {
      FailRequest("VID_SimplePlayMovie", "VID_SimplePlayMovie() failed on video '%s'\n");
      s.aborted = 0;
      return;
    }
    const int ready = WaitReady(0);
    if (ready == 0) {
      // A file the engine could not set up (a broken header, no memory).
      FailRequest("VID_SimplePlayMovie", "VID_SimplePlayMovie() failed on video '%s'\n");
      return;
    }
    if (ready < 0) {
      TearDown();
      s.aborted = 1;
      continue;
    }
    VID_PlayQueued();
  } while (s.aborted);
}

void VID_Stop() {
  ++s.stops;
  s.requested = 0;
  if (!s.queued) return;
  TearDown();
}

void VID_Update() {
  ++s.updates;
  VID_Movie* m = VID_GetMovie();
  if (!LauncherActive()) {
    if (s.queued) {
      VID_Stop();
      s.requeue = 1;
    }
    return;
  }
  if (s.requeue) {
    VID_HoldPowerLock();
    sceGuDisplay(0);
    s.requeue = 0;
    if (!VID_QueueUpMovie(s.name, s.skipAtOnce)) {
      sceGuDisplay(1);
      s.requested = 1;
      FailRequest("VID_Update", "Movie '%s' could not be queued.\n");
      return;
    }
    s.requested = 1;
    const int ready = WaitReady(40000);
    sceGuDisplay(1);
    if (ready < 0) {
      TearDown();
      s.requeue = 1;
      return;
    }
    if (ready == 0) {
      FailRequest("VID_Update", "Movie '%s' could not be queued.\n");
      return;
    }
  }
  if (s.displayOnCountdown > 0 && --s.displayOnCountdown == 0) sceGuDisplay(1);
  if (!s.requested) return;
  if (s.fadeFirst) {
    FADE_Start(0xff000000u, 16, 16, 37, 1);
    if (FADE_IsDone()) s.fadeFirst = 0;
    return;
  }
  if (!s.ready) {
    VID_SimplePlayMovie(s.name, true);
    return;
  }
  if (s.playNow) {
    if (VID_IsReady(m) && LauncherActive()) {
      VID_PlayQueued();
      if (s.aborted) VID_SimplePlayMovie(s.name, true);
    }
    return;
  }
  if (VID_IsReady(m) && !s.readyCalled) {
    s.readyCalled = 1;
    s.ready(s.data);
  }
  if (s.readyCalled || VID_IsPlaying()) return;
  // The playback thread ended without becoming ready: the movie cannot be played.
  FailRequest("VID_Update", "Movie '%s' could not be queued.\n");
}
