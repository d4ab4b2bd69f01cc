/*
 * Unpacks a level archive into pool memory, makes it the loader's current level and renders one of
 * its sounds to samples without a sound thread. The header check, decompression and image fixup
 * must succeed in that order before the loader may look the sound up. After that a loop alternates
 * one mixing pass with one sound update, moving the game's frame counter along with the audio
 * produced, until no positional sound is left or the time limit is reached.
 */
#include "tools/soundwriter/soundplay.h"

#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/mempool.h"
#include "platform/sas/sas.h"
#include "tools/soundwriter/soundwriter.h"

namespace sndw {

bool PlaySound(const std::vector<uint8_t>& archive, const std::string& sound, float distance, float maxSeconds,
               PlayResult* out, std::string* error) {
  if (archive.size() < WAD_HEADER_SIZE) {
    *error = "not an archive";
    return false;
  }
  WadHeader header;
  std::memcpy(&header, archive.data(), sizeof header);
  if (WAD_CheckHeader(&header, int64_t(archive.size())) != WAD_HEADER_OK) {
    *error = "not a readable archive";
    return false;
  }
  // The image keeps its header in front of the unpacked data, so the block needs room for both.
  uint8_t* block = static_cast<uint8_t*>(MEM_AllocAligned(64, WAD_HEADER_SIZE + header.decompressedSize, 16, "soundplay", __LINE__));
  if (!block) {
    *error = "the archive does not fit the pool";
    return false;
  }
  std::memcpy(block, archive.data(), WAD_HEADER_SIZE);
  uint32_t crc = 0;
  if (WAD_Decompress(archive.data() + WAD_HEADER_SIZE, block + WAD_HEADER_SIZE, header.compressedSize, header.decompressedSize,
                     &crc, nullptr, nullptr) != header.decompressedSize) {
    *error = "the archive's data is damaged";
    return false;
  }
  char why[200];
  if (!WAD_FixupImage(reinterpret_cast<WadImage*>(block), why, sizeof why)) {
    *error = why;
    return false;
  }
  LOADER_SetLevelWad(reinterpret_cast<WadImage*>(block));
  GDE_Sound* def = LOADER_FixupSound(SoundSignature(sound));
  if (!def) {
    *error = "no sound " + sound + " in the archive";
    return false;
  }
  SND_InitWithoutThread();
  // Game time runs with the passes (the repeat guard reads it); it starts a second in.
  const uint32_t startFrame = GAME_FrameCounter + 30;
  GAME_FrameCounter = startFrame;
  SND_Positional* handle = nullptr;
  VEC3 at{0.0f, 0.0f, distance};
  SND_PlayAt(def, &at, &handle, 0.0f);
  alignas(64) static int16_t grain[2048];
  // A pass yields 1024 stereo frames, so 20 seconds give 861 whole blocks, plus one for the
  // remainder.
  const uint32_t limit = uint32_t(maxSeconds * 44100.0f / 1024.0f) + 1;
  out->samples.clear();
  out->blocks = 0;
  SND_LockPositionals();
  bool playing = SND_GetPositionalCount() > 0;
  SND_UnlockPositionals();
  while (playing && out->blocks < limit) {
    SND_RunPass(grain);
    out->samples.insert(out->samples.end(), grain, grain + 2048);
    ++out->blocks;
    // Counts 30 frames a second from the total, so rounding does not add up: 44 blocks give 30
    // frames.
    GAME_FrameCounter = startFrame + uint32_t(uint64_t(out->blocks) * 1024u * 30u / 44100u);
    SND_Update(nullptr, nullptr);
    SND_LockPositionals();
    playing = SND_GetPositionalCount() > 0;
    SND_UnlockPositionals();
  }
  SAS_Exit();
  LOADER_SetLevelWad(nullptr);
  return true;
}

}  // namespace sndw
