// Recordings of the engine's work (docs/formats/gerec.md): the lists a program queued during
// chosen shown frames, their stall updates, and every page of memory the engine read for them, so
// that a replay draws the same pictures without the program that made them (the demo's frames in
// bench/ge_bench.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ge {

// Shown frames counted from the start of the recording (the first picture is 0); both ends
// belong to the range.
using FrameRange = std::pair<uint32_t, uint32_t>;

// Starts writing a recording to path for the pictures of the given ranges (in order, not
// overlapping). False, with a message naming the file, when it cannot be written.
bool StartRecording(const std::string& path, const std::vector<FrameRange>& frames, std::string* error);
// Ends the recording and closes its file; the frames it holds so far stay readable.
void StopRecording();

struct Recording {
  std::string path;
  std::vector<uint8_t> bytes;
  uint32_t frames = 0;    // frames it holds
  uint32_t stretches = 0;  // runs of consecutive frames, each replayed from its own start state
};

// Reads and checks a recording. False, with a message naming the file, for a file that is not
// there, not a recording, or damaged.
bool LoadRecording(const std::string& path, Recording& out, std::string* error);

// Plays a loaded recording on the engine as it is set up (path and workers), calling onFrame at
// the end of each frame with its index. The engine is reset at each stretch's start. With
// framesPerStretch above 0 only that many frames of each stretch are played. False, with a
// message, when a page of the recording cannot be placed (it lies in this program's own image).
bool ReplayRecording(const Recording& rec, void (*onFrame)(uint32_t frame, void* user), void* user,
                     std::string* error, uint32_t framesPerStretch = 0);

// A hash of the engine's whole memory of pictures (every frame buffer, depth buffer and texture
// drawn into), for comparing replays.
uint64_t VramHash();

}  // namespace ge
