// Writers of the sound assets (docs/formats/vag.md, gdesound.md, ss.md): ADPCM samples in VAG
// files from PCM (a WAV file, a tone or a chime), sound definitions, sound scripts assembled from
// text, and signature tables. mkdisc, soundtool and the tests' fixtures build sounds through it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sndw {

constexpr uint32_t kVagHeaderSize = 48;
constexpr uint32_t kScriptHeaderSize = 116;
constexpr uint32_t kSignatureTableMagic = 0xAABBCCDDu;
constexpr uint32_t kFlagLoop = 1, kFlagScript = 4;

// ADPCM blocks of mono 16-bit PCM: a silent lead block, then 28 samples a block; the last block
// has the end flag; a looping sample marks its first data block as loop start and its last as
// the loop's end.
std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& pcm, bool loop);
// A whole VAG file: the 48-byte header ("VAGp", sizes and rate big-endian, the name) and blocks.
std::vector<uint8_t> WriteVag(const std::vector<int16_t>& pcm, uint32_t rate, bool loop, const std::string& name);
// Decodes a VAG file's blocks back to PCM (to the end flag), for tests and soundtool.
bool DecodeVag(const std::vector<uint8_t>& vag, std::vector<int16_t>* pcm, uint32_t* rate, std::string* error);

// Mono PCM from a 16-bit PCM WAV file (channels averaged).
bool ReadWav(const std::vector<uint8_t>& file, std::vector<int16_t>* pcm, uint32_t* rate, std::string* error);
// A 16-bit WAV file of interleaved samples.
std::vector<uint8_t> WriteWav(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels);
// A sine tone, and a chime: a struck bell of a few partials with a fast attack and a decay.
std::vector<int16_t> Tone(double frequency, double seconds, uint32_t rate, double amplitude = 0.5);
std::vector<int16_t> Chime(double frequency, double seconds, uint32_t rate, double amplitude = 0.5);

// A sound definition asset (".gdesound" v13): the version and the 48-byte record.
struct SoundDef {
  uint32_t priority = 64;
  uint32_t flags = 0;  // kFlagLoop, kFlagScript
  float volume = 1.0f;
  float nearRadius = 5.0f;
  float farRadius = 15.0f;
  float pitch = 1.0f;
  float repeatInterval = 0.0f;
  uint32_t data = 0;  // signature of the VAG sample or the script asset
};
std::vector<uint8_t> WriteSoundDef(const SoundDef& def, float version = 13.0f);

// A sound-script asset (".ss" v3) from its text (ss.md). Names of samples and sounds become
// their name signatures. False with a message naming the line on a fault.
bool AssembleScript(const std::string& text, std::vector<uint8_t>* out, std::string* error, float version = 3.0f);

// A signature table: magic, count, the signatures.
std::vector<uint8_t> WriteSignatureTable(const std::vector<uint32_t>& signatures);

// The asset-name signature (case-insensitive, '/' as '\'), or a number written as 0x... .
uint32_t SoundSignature(const std::string& nameOrNumber);

}  // namespace sndw
