// soundtool: writes sound assets and plays a sound of an archive through the game's own code.
//   soundtool vag IN.wav OUT.vag [--loop]         a WAV file (16-bit PCM) as a VAG sample
//   soundtool tone|chime HZ SECONDS OUT.vag [--loop]
//   soundtool def OUT DATA [--script] [--loop] [--priority N] [--volume V] [--near N] [--far F]
//                          [--pitch P] [--repeat S]   a ".gdesound" definition of the asset DATA
//   soundtool ss IN.txt OUT.ss                    a sound script from its text (docs/formats/ss.md)
//   soundtool table OUT SOUND...                  a signature table
//   soundtool play ARCHIVE SOUND [--distance D] [--seconds S] --wav OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"
#include "tools/soundwriter/soundplay.h"
#include "tools/soundwriter/soundwriter.h"
#include "tools/tool_help.h"

namespace {

const char kUsage[] =
    "usage: soundtool vag IN.wav OUT.vag [--loop]\n"
    "       soundtool tone|chime HZ SECONDS OUT.vag [--loop]\n"
    "       soundtool def OUT DATA [--script] [--loop] [--priority N] [--volume V] [--near N] [--far F] [--pitch P] [--repeat S]\n"
    "       soundtool ss IN.txt OUT.ss\n"
    "       soundtool table OUT SOUND...\n"
    "       soundtool play ARCHIVE SOUND [--distance D] [--seconds S] --wav OUT\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// An empty file reads successfully as no bytes, so rejecting it is left to the code that
// interprets the data.
bool Read(const char* path, std::vector<uint8_t>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return true;
}

bool Write(const char* path, const std::vector<uint8_t>& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  return bool(f);
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "soundtool: %s\n", why.c_str());
  return 1;
}

// Finds the flag at any position, so options may stand before or after one another.
bool HasFlag(int argc, char** argv, const char* flag) {
  for (int i = 0; i < argc; ++i) {
    if (!std::strcmp(argv[i], flag)) return true;
  }
  return false;
}

// Returns false and leaves *out alone when the flag is missing or is the last argument, so callers
// can preset a default. Text that is not wholly a number ends the program with status 2, the same
// as a usage error.
bool Number(int argc, char** argv, const char* flag, double* out) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], flag)) continue;
    char* end = nullptr;
    *out = std::strtod(argv[i + 1], &end);
    if (!end || *end) {
      std::fprintf(stderr, "soundtool: %s takes a number, not \"%s\"\n", flag, argv[i + 1]);
      std::exit(2);
    }
    return true;
  }
  return false;
}

// Null when the flag is missing or has no argument after it.
const char* Text(int argc, char** argv, const char* flag) {
  for (int i = 0; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], flag)) return argv[i + 1];
  }
  return nullptr;
}

}  // namespace

// Each command checks its own argument count. One with too few arguments matches no branch and
// falls through to the usage text at the end, as an unknown command does. The exit status is 0 for
// success, 1 for a failed operation and 2 for wrong usage.
int main(int argc, char** argv) {
  if (TOOL_Help(argc, argv, kUsage)) return 0;
  if (argc < 2) return Usage();
  std::string cmd = argv[1];
  std::vector<uint8_t> data;
  if (cmd == "vag" && argc >= 4) {
    std::vector<int16_t> pcm;
    uint32_t rate = 0;
    std::string error;
    if (!Read(argv[2], &data)) return Fail(std::string("cannot read ") + argv[2]);
    if (!sndw::ReadWav(data, &pcm, &rate, &error)) return Fail(std::string(argv[2]) + ": " + error);
    return Write(argv[3], sndw::WriteVag(pcm, rate, HasFlag(argc, argv, "--loop"), argv[3])) ? 0 : Fail("cannot write");
  }
  if ((cmd == "tone" || cmd == "chime") && argc >= 5) {
    double hz = std::atof(argv[2]), seconds = std::atof(argv[3]);
    // atof gives 0 for text that is not a number, so this check refuses such input as well.
    if (hz <= 0 || seconds <= 0 || seconds > 60) return Fail("HZ and SECONDS must be positive (SECONDS at most 60)");
    auto pcm = cmd == "tone" ? sndw::Tone(hz, seconds, 44100) : sndw::Chime(hz, seconds, 44100);
    return Write(argv[4], sndw::WriteVag(pcm, 44100, HasFlag(argc, argv, "--loop"), argv[4])) ? 0 : Fail("cannot write");
  }
  if (cmd == "def" && argc >= 4) {
    sndw::SoundDef d;
    // Only the signature of the asset's name goes into the definition; the asset itself is not
    // opened.
    d.data = sndw::SoundSignature(argv[3]);
    if (HasFlag(argc, argv, "--script")) d.flags |= sndw::kFlagScript;
    if (HasFlag(argc, argv, "--loop")) d.flags |= sndw::kFlagLoop;
    // Assigned only when Number returns true and read only then, so an option that is not given
    // keeps the default of SoundDef.
    double v;
    if (Number(argc, argv, "--priority", &v)) d.priority = uint32_t(v);
    if (Number(argc, argv, "--volume", &v)) d.volume = float(v);
    if (Number(argc, argv, "--near", &v)) d.nearRadius = float(v);
    if (Number(argc, argv, "--far", &v)) d.farRadius = float(v);
    if (Number(argc, argv, "--pitch", &v)) d.pitch = float(v);
    if (Number(argc, argv, "--repeat", &v)) d.repeatInterval = float(v);
    return Write(argv[2], sndw::WriteSoundDef(d)) ? 0 : Fail("cannot write");
  }
  if (cmd == "ss" && argc >= 4) {
    std::string error;
    if (!Read(argv[2], &data)) return Fail(std::string("cannot read ") + argv[2]);
    std::vector<uint8_t> out;
    if (!sndw::AssembleScript(std::string(data.begin(), data.end()), &out, &error)) return Fail(std::string(argv[2]) + ": " + error);
    return Write(argv[3], out) ? 0 : Fail("cannot write");
  }
  if (cmd == "table" && argc >= 3) {
    std::vector<uint32_t> sigs;
    // Signatures keep the order of the arguments when they are passed on to the table writer.
    for (int i = 3; i < argc; ++i) sigs.push_back(sndw::SoundSignature(argv[i]));
    return Write(argv[2], sndw::WriteSignatureTable(sigs)) ? 0 : Fail("cannot write");
  }
  if (cmd == "play" && argc >= 4) {
    const char* wav = Text(argc, argv, "--wav");
    if (!wav) return Usage();
    // Used when the options are absent: the sound at the listener's own position and at most about
    // 20 seconds of output.
    double distance = 0, seconds = 20;
    Number(argc, argv, "--distance", &distance);
    Number(argc, argv, "--seconds", &seconds);
    if (!Read(argv[2], &data)) return Fail(std::string("cannot read ") + argv[2]);
    // PlaySound allocates the unpacked archive from the memory pool, so the pool needs its block
    // first, and that block lies in the console memory mapped here. Changing the order would leave
    // the pool without usable memory.
    plat::MapConsoleMemory();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
    sndw::PlayResult result;
    std::string error;
    if (!sndw::PlaySound(data, argv[3], float(distance), float(seconds), &result, &error)) return Fail(error);
    // The rate and the two channels have to match the interleaved stereo that PlaySound produces.
    if (!Write(wav, sndw::WriteWav(result.samples, 44100, 2))) return Fail(std::string("cannot write ") + wav);
    // The block count gives the length: 100 blocks of 1024 frames are about 2.3 seconds.
    std::printf("soundtool: %s at %.2f: %u blocks\n", argv[3], distance, result.blocks);
    return 0;
  }
  return Usage();
}
