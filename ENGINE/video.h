// The movie playback engine: one movie file (docs/formats/pmf.md) through the movie library,
// with a playback thread that fills the ring buffer, decodes pictures into four 512 x 272 frame
// buffers and sound into an eight-block queue, keeps the two in step and draws each frame with
// its subtitle, and a sound thread that outputs the sound blocks. The movie player creates the
// record, gives it the file, starts the threads, signals play and destroys everything after.
#pragma once
#include <cstdint>

#include "platform/mpeg/mpeg.h"

constexpr uint32_t VID_STATUS_STOPPED = 255, VID_STATUS_PREBUFFER = 1, VID_STATUS_READY = 16, VID_STATUS_PLAY = 2,
                   VID_STATUS_PAUSE = 4, VID_STATUS_STOP = 8;
constexpr uint32_t VID_SOUND_START = 1, VID_SOUND_STOP = 2;
constexpr int32_t VID_FRAMES = 4, VID_AUDIO_BLOCKS = 8, VID_RING_PACKETS = 256;
constexpr int32_t VID_AUDIO_UNIT = 4179;  // 2048 samples at 44100 Hz in 90 kHz units
enum { VID_ACTION_SHOW = 1, VID_ACTION_DROP = 2, VID_ACTION_HOLD = 4 };

struct VID_Movie {
  uint8_t audioReserved, ringConstructed, decoderCreated;
  int32_t statusFlag;
  int32_t videoStream;
  MpegAu videoAu;
  int32_t audioStream;
  MpegAu audioAu;
  uint32_t streamSize;
  void* ringMemory;
  MpegRingbuffer ring;
  int32_t file;
  void* decoder;
  void* videoEs;
  uint32_t audioEsSize, audioOutSize;
  void* audioEs;
  uint32_t streamOffset;
  void* decoderMemory;
  int32_t width, height;
  uint32_t* frames[VID_FRAMES];
  uint32_t frameTimes[VID_FRAMES];
  int32_t decodeIndex, displayIndex, readyFrames, action;
  uint32_t lastVideoTime;
  int32_t countSema;
  volatile int32_t audioBlocks;
  int32_t soundFlag;
  uint8_t* blocks[VID_AUDIO_BLOCKS];
  uint32_t blockTimes[VID_AUDIO_BLOCKS];
  int32_t writeIndex, readIndex;
  uint32_t blockSize;
  uint32_t lastAudioTime;
  int32_t outputToggle;
  uint8_t* output[2];
  int32_t audioUnit, frameDuration;
  volatile uint32_t framesShown, framesDropped, blocksPlayed, audioUnderruns, ringUnderruns;
  int32_t soundThread, playbackThread;
  char name[96];
  // This build's own: the stream bytes put into the ring buffer and whether the supply ended.
  uint32_t bytesRead;
};

VID_Movie* VID_GetMovie();
bool VID_InitLibrary();
int32_t VID_Finish();
void VID_HoldPowerLock();
void VID_ReleasePowerLock();
bool VID_CreateDecoder(VID_Movie* movie, int32_t width, int32_t height);
int32_t VID_ReadCallback(void* destination, int32_t packets, void* fileCell);
bool VID_RegisterStreams(VID_Movie* movie);
bool VID_AllocBuffers(VID_Movie* movie);
bool VID_StartPlaybackThread(VID_Movie* movie, const char* name);
bool VID_StartSoundThread(VID_Movie* movie, bool reserveOutput);
void VID_Pause(VID_Movie* movie, bool pause);
void VID_StopPlayback(VID_Movie* movie);
int32_t VID_Destroy(VID_Movie* movie);
bool VID_IsReady(VID_Movie* movie);
bool VID_IsStopped(VID_Movie* movie);
bool VID_IsPlaying();
int32_t VID_GetPlayTime(VID_Movie* movie);
uint32_t VID_Status(VID_Movie* movie);
void VID_DisplayFrame(VID_Movie* movie);
// The sync check before a display: sets the frame action.
void VID_SyncCheck(VID_Movie* movie);
// The subtitle the frames are drawn with (null: none), and the movie time (seconds shown).
void VID_SetSubtitle(const char* text);
float VID_MovieTime();

// What the movies of a run did, for the host launcher, which reads it through the module's
// symbol once the run has ended: movies played through the player and their frames shown and
// dropped by the sync check, all movies together.
struct VID_HostMovies {
  uint32_t played, framesShown, framesDropped;
};
extern VID_HostMovies VID_HostMovieRecord;

// ---- The movie player (CORE/videoPlayer.cpp)
// Game code asks for a movie by name; the player fades the screen, claims the volatile memory,
// queues the movie on the engine above and plays it, blocking the frame loop, until its end or a
// skip; then it marks the movie seen and runs the requester's done callback. Files are
// "disc0:/PSP_GAME/USRDIR/CLIPS/NAME.pmf"; level movies are named "%02i%c" (level, 'a' + index).
typedef void (*VID_Callback)(void* data);

// A request while another is pending or a movie is queued is refused with a fatal report. With a
// ready callback the movie is queued at once and announced when pre-buffered; it then plays only
// once play-now is set. A handle below 0 lets the player open the file by name.
void VID_MovieRequest(const char* name, bool fadeFirst, bool skipAtOnce, VID_Callback done, VID_Callback ready,
                      void* data, int32_t handle, bool markSeen);
void VID_MovieRequestDefaultSkip(const char* name, bool fadeFirst, VID_Callback done, VID_Callback ready, void* data,
                                 int32_t handle, bool markSeen);
void VID_RequestLevelMovie(int32_t letterIndex, bool fadeFirst, VID_Callback done, VID_Callback ready, void* data,
                           int32_t handle, bool markSeen);
void VID_RequestOtherLevelMovie(int32_t level, int32_t letterIndex, bool fadeFirst, VID_Callback done,
                                VID_Callback ready, void* data, int32_t handle, bool markSeen);
// The level and letter a level movie is known by, for a request made again by name after a stop.
void VID_SetLevelMovie(int32_t level, int32_t letterIndex);
// The per-frame state machine (every game state but the start).
void VID_Update();
// Stops and frees the current movie; the request is dropped.
void VID_Stop();
bool VID_QueueUpMovie(const char* name, bool skipAtOnce);
void VID_SimplePlayMovie(const char* name, bool skipAtOnce);
void VID_PlayQueued();
// Frames during which a movie cannot be skipped: 524 for "TRACKREEL", 50000 for a name starting
// "LEGA", else 0.
int32_t VID_SkipDelayFrames(const char* name);
bool VID_CanSkip();
int32_t VID_OpenMovieFile(const char* name);
void VID_InitVolMem();
int32_t VID_ReleaseVolMem();
// Registered in slot 0 of the launcher's first callback table: waits while the launcher holds
// the console until the movie code has released the volatile memory.
void VID_VolMemCallback();

// What the player holds, for tools and tests.
struct VID_PlayerState {
  uint8_t requested, queued, fadeFirst, skipAtOnce, markSeen, playNow;
  uint8_t readyCalled, requeue, aborted, skipped, fileOpened, volMemInUse;
  char name[96];
  VID_Callback done, ready;
  void* data;
  int32_t handle;       // pre-opened file, -1: open by name
  int32_t letterIndex;  // -1: none
  int32_t level;        // -1: none
  int32_t skipDelay;
  int32_t displayOnCountdown;
  // This build's own: the file the player opened (-1: none), and whether the request's done
  // callback has run (each request calls it at most once).
  int32_t file;
  uint8_t doneCalled;
  // Runs of the state machine and stops asked for.
  uint32_t updates, stops;
};
const VID_PlayerState* VID_GetPlayerState();
// Told the level and play time of every frame that asks for its subtitle (tests watch play with
// it); null: none.
typedef void (*VID_PlayTimeObserver)(int32_t level, int32_t playTime);
void VID_SetPlayTimeObserver(VID_PlayTimeObserver observer);
// Back to idle with nothing held, for tests and tools (after VID_Stop).
void VID_PlayerReset();
