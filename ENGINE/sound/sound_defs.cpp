// Sound definitions, scripts' validation and signature tables.
#include <cstdio>
#include <cstring>

#include "CORE/game_main.h"
#include "ENGINE/sound/sound_internal.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"

// Makes sound definitions usable: a definition's data field starts as an asset signature and is
// replaced, in the asset's own memory, by the address of its sample or script. SND_Fixup does this
// for one signature, and FixupScript walks a script's code with the length table to find its end.
// SND_FixupSoundSignatures runs SND_Fixup over a table and swaps each signature for a definition's
// address. The looping and script queries read data as an address, so they need the fixup done
// first.
const char* const SND_kSource = "ENGINE/sound";

namespace {

constexpr int32_t kTypeSound = 4;
constexpr uint8_t kOpEnd = 26;
constexpr uint8_t kLastOpcode = 27;
constexpr uint32_t kCodeStart = 4 + sizeof(SND_Script);

// Bytes each instruction takes, indexed by opcode. The array is sized by kLastOpcode, so an opcode
// must be compared with that before it is used as an index.
const uint8_t kLengths[kLastOpcode + 1] = {4, 8, 4, 4, 4, 8, 4, 4, 4, 4, 8, 8, 8, 8, 8, 4, 4, 8, 8, 8, 16, 8, 8, 16, 44, 10, 4, 8};

// Both definitions and scripts begin with a four-byte float version. An asset too short to hold
// one reads as version 0.
float VersionOf(WadAsset* asset) {
  float v = 0.0f;
  if (asset->dataSize >= 4) std::memcpy(&v, WAD_AssetData(asset), 4);
  return v;
}

// A script asset: checks its version, finds its end instruction inside the asset and fills the
// header's run-time fields. False leaves the definition without data.
bool FixupScript(GDE_Sound* sound, WadAsset* data, uint32_t signature) {
  float version = VersionOf(data);
  if (version != SND_SCRIPT_VERSION) {
    SND_REPORT(ERR_WARNING, "SND_Fixup", ".ss file %s is an old version. Expected ver %f but found ver %f",
               SND_GetSoundName(signature), double(SND_SCRIPT_VERSION), double(version));
    return false;
  }
  // Room for the header and one four-byte instruction must exist, or the subtraction for codeSize
  // below could wrap and the first opcode read would leave the asset.
  if (data->dataSize < kCodeStart + 4) {
    SND_REPORT(ERR_WARNING, "SND_Fixup", ".ss file %s is corrupted. ZORP BURROWED!", SND_GetSoundName(signature));
    return false;
  }
  SND_Script* header = reinterpret_cast<SND_Script*>(WAD_AssetData(data) + 4);
  sound->sampleSize = data->dataSize;
  // The data field has 32 bits, so assets must be loaded at addresses that fit in it.
  sound->data = uint32_t(reinterpret_cast<uintptr_t>(header));
  header->signature = signature;
  header->code = reinterpret_cast<uint8_t*>(header) + sizeof(SND_Script);
  // The walk stops at the end instruction; an opcode that is no instruction, or code that runs
  // off the asset, is corruption and the script is cut to nothing.
  const uint32_t codeSize = data->dataSize - kCodeStart;
  uint32_t at = 0;
  for (;;) {
    uint8_t op = header->code[at];
    if (op == kOpEnd) break;
    // The extra 4 keeps room for one more instruction after this one. With codeSize 12 and
    // four-byte instructions, the steps from 0 to 4 and from 4 to 8 pass (8 + 4 = 12), but at 8
    // only the end instruction is accepted, since 8 + 4 + 4 = 16.
    if (op > kLastOpcode || at + kLengths[op] + 4 > codeSize) {
      SND_REPORT(ERR_WARNING, "SND_Fixup", ".ss file %s is corrupted. ZORP BURROWED!", SND_GetSoundName(signature));
      header->code[0] = kOpEnd;
      header->codeLength = 0;
      // Still true: the definition keeps its data, and the script it points to ends at its first
      // instruction.
      return true;
    }
    at += kLengths[op];
    // codeLength has 16 bits, so the walk gives up before an offset could be cut short by the
    // cast.
    if (at >= 0xffff) break;
  }
  if (at >= 0xffff) {
    SND_REPORT(ERR_WARNING, "SND_Fixup", ".ss file %s is too long. ZORP BURROWED!", SND_GetSoundName(signature));
    header->code[0] = kOpEnd;
    header->codeLength = 0;
  } else {
    header->codeLength = uint16_t(at);
  }
  return true;
}

}  // namespace

uint32_t SND_OpcodeLength(uint8_t opcode) { return opcode <= kLastOpcode ? kLengths[opcode] : 0; }

// Returns the definition ready to play, or null when it is absent, outdated, cut short or has no
// usable data, so callers must accept null. Each successful lookup also resets lastPlayed, even if
// the conversion was done earlier.
GDE_Sound* SND_Fixup(uint32_t signature, SND_AssetFinder find) {
  int32_t cell = 0;
  WadAsset* asset = find(&cell, signature, kTypeSound, 0);
  if (!asset) {
    // A caller may go on without the sound (it plays nothing), but the run still counts it;
    // signature 0 asks for no sound.
    if (signature != 0) GAME_HostCountMissingSound(SND_GetSoundName(signature));
    return nullptr;
  }
  float version = VersionOf(asset);
  if (version != SND_GDESOUND_VERSION) {
    SND_REPORT(ERR_WARNING, "SND_Fixup", ".gdesound file with signature %s is an old version. Expected ver %f but found ver %f",
               SND_GetSoundName(signature), double(SND_GDESOUND_VERSION), double(version));
    return nullptr;
  }
  if (asset->dataSize < 4 + sizeof(GDE_Sound)) {
    SND_REPORT(ERR_WARNING, "SND_Fixup", ".gdesound file %s is cut short: %u bytes, a definition takes %u",
               SND_GetSoundName(signature), unsigned(asset->dataSize), unsigned(4 + sizeof(GDE_Sound)));
    return nullptr;
  }
  GDE_Sound* sound = reinterpret_cast<GDE_Sound*>(WAD_AssetData(asset) + 4);
  sound->lastPlayed = 0.0f;
  sound->signature = signature;
  // The conversion runs once per asset: it overwrites the data signature with an address, and a
  // second run would search for that address as a signature. Failures past this point leave data
  // at 0, so later calls return null without reporting again.
  if (asset->convState != 1) {
    asset->convState = 1;
    sound->flags |= SND_FLAG_RESOLVED;
    // A volume, distance or pitch that is no number or below 0 would play silent or wrong:
    // the sound plays nothing instead.
    const struct {
      const char* what;
      float value;
    } values[] = {{"volume", sound->volume}, {"near distance", sound->nearDist}, {"far distance", sound->farDist},
                  {"pitch", sound->pitch}};
    for (const auto& v : values) {
      if (v.value >= 0.0f) continue;  // false for NaN too
      SND_REPORT(ERR_WARNING, "SND_Fixup", ".gdesound file %s has a %s of %f; the sound plays nothing",
                 SND_GetSoundName(signature), v.what, double(v.value));
      sound->sampleSize = 0;
      sound->data = 0;
      return nullptr;
    }
    // The search for the data gets the cell that the search for the definition wrote.
    WadAsset* data = find(&cell, sound->data, kTypeSound, cell);
    if (!data) {
      SND_REPORT(ERR_WARNING, "SND_Fixup", "No data for sound with signature %x", signature);
      sound->data = 0;
    } else if (sound->flags & SND_FLAG_SCRIPT) {
      if (!FixupScript(sound, data, signature)) {
        sound->sampleSize = 0;
        sound->data = 0;
      }
    } else if (VersionOf(data) == SND_SCRIPT_VERSION) {
      // A sample entry that names a sound script: its bytes are no sample.
      SND_REPORT(ERR_WARNING, "SND_Fixup", "Sound %s plays a sample, but its data is the sound script %s",
                 SND_GetSoundName(signature), SND_GetSoundName(sound->data));
      sound->data = 0;
    } else if (data->dataSize < SND_MIN_SAMPLE_SIZE) {
      SND_REPORT(ERR_WARNING, "SND_Fixup", "VAG of sound %s is too short: %u bytes", SND_GetSoundName(signature),
                 unsigned(data->dataSize));
      sound->data = 0;
    } else {
      sound->sampleSize = data->dataSize;
      sound->data = uint32_t(reinterpret_cast<uintptr_t>(WAD_AssetData(data)));
    }
  }
  return sound->data ? sound : nullptr;
}

// The table holds a magic word, a count and then the signatures. The count's top bit marks a
// converted table: 3 becomes 0x80000003, and a second call returns early instead of taking
// addresses for signatures. Entries that fail become 0.
void SND_FixupSoundSignatures(void* table, SND_AssetFinder find) {
  uint32_t* t = static_cast<uint32_t*>(table);
  if (!t || t[0] != SND_SIGTABLE_MAGIC) {
    SND_REPORT(ERR_WARNING, "SND_FixupSoundSignatures", "Invalid sigtable. Taking no action. There may be a signature collision.");
    return;
  }
  if (t[1] & 0x80000000u) return;
  for (uint32_t i = 0; i < t[1]; ++i) t[2 + i] = uint32_t(reinterpret_cast<uintptr_t>(SND_Fixup(t[2 + i], find)));
  t[1] |= 0x80000000u;
}

void SND_ResetSoundSignatureTimes(void* table) {
  uint32_t* t = static_cast<uint32_t*>(table);
  if (!t || t[0] != SND_SIGTABLE_MAGIC || !(t[1] & 0x80000000u)) return;
  for (uint32_t i = 0; i < (t[1] & 0x7fffffffu); ++i) {
    if (t[2 + i]) reinterpret_cast<GDE_Sound*>(uintptr_t(t[2 + i]))->lastPlayed = 0.0f;
  }
}

SND_Script* SND_GetScript(const GDE_Sound* sound) {
  // Values below 64 are not taken as addresses.
  if (!sound || !(sound->flags & SND_FLAG_SCRIPT) || sound->data < 64) return nullptr;
  return reinterpret_cast<SND_Script*>(uintptr_t(sound->data));
}

int32_t SND_IsLooping(const GDE_Sound* sound) {
  if (!sound) return 0;
  if (sound->flags & SND_FLAG_LOOP) return 1;
  if (sound->flags & SND_FLAG_SCRIPT) {
    const SND_Script* s = SND_GetScript(sound);
    return s && s->loop;
  }
  // A noise voice has no sample header: it loops by the flag alone.
  if (sound->data < 64 || sound->sampleSize < SND_MIN_SAMPLE_SIZE) return 0;
  // The sample has a 48-byte header and 16-byte blocks, so byte 65 (48 + 16 + 1) is the flag byte
  // of the second block.
  uint8_t mark = reinterpret_cast<const uint8_t*>(uintptr_t(sound->data))[65];
  return mark == 2 || mark == 6;
}

// The result lies in one of three buffers used in turn, so one report can print two names. It is
// overwritten by the third call after it; copy it to keep it longer.
const char* SND_GetSoundName(uint32_t signature) {
  static char buffers[3][128];
  static int next = 0;
  char* out = buffers[next];
  next = (next + 1) % 3;
  WadAsset* asset = LOADER_FindAsset(signature, kTypeSound);
  if (!asset) {
    std::snprintf(out, 128, "0x%x", signature);
    return out;
  }
  // The asset's name field may be filled to its last byte, so the copy adds the terminator.
  char name[sizeof asset->name + 1];
  std::memcpy(name, asset->name, sizeof asset->name);
  name[sizeof asset->name] = 0;
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\') base = p + 1;
  }
  std::snprintf(out, 128, "%s", base);
  // The folder is dropped first, so a dot in a folder name cuts nothing: "sfx.old/beep.vag" gives
  // "beep".
  if (char* dot = std::strchr(out, '.')) *dot = 0;
  return out;
}

// The rate is stored high byte first: 0xAC and 0x44 give 44100.
uint16_t SND_SampleRate(const uint8_t* sample) { return sample ? uint16_t(sample[18] << 8 | sample[19]) : 0; }
