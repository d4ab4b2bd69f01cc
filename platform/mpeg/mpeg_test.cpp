// test-labels: movie
// The movie demuxer and decoders over movies made by the project's writer: the ring buffer and
// its read callback, access units of both kinds in time order, pictures into the 512-wide
// buffer, and broken headers and units.
#include "platform/mpeg/mpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tools/avwriter/avwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Source {
  const Bytes* file;
  size_t at;
};

int32_t Read(void* dest, int32_t packets, void* arg) {
  Source* s = static_cast<Source*>(arg);
  size_t want = size_t(packets) * MPEG_PACKET;
  size_t left = s->file->size() > s->at ? s->file->size() - s->at : 0;
  size_t n = want < left ? want : left;
  std::memcpy(dest, s->file->data() + s->at, n);
  s->at += n;
  return int32_t(n / MPEG_PACKET);
}

class Mpeg : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(sceMpegInit(), 0); }
  void TearDown() override {
    if (handle_) sceMpegDelete(&handle_);
    sceMpegRingbufferDestruct(&ring_);
    sceMpegFinish();
    EXPECT_EQ(plat::MpegDecodersAlive(), 0);
  }
  // Opens a movie: header checked, streams registered, the source at the stream's start.
  int32_t Open(const Bytes& file, int32_t channel = 0) {
    file_ = file;
    source_ = {&file_, 0};
    ring_mem_.assign(size_t(sceMpegRingbufferQueryMemSize(256)), 0);
    EXPECT_EQ(sceMpegRingbufferConstruct(&ring_, 256, ring_mem_.data(), int32_t(ring_mem_.size()), Read, &source_), 0);
    mem_.assign(size_t(sceMpegQueryMemSize(0)) + 64, 0);
    void* aligned = mem_.data() + (64 - reinterpret_cast<uintptr_t>(mem_.data()) % 64) % 64;
    EXPECT_EQ(sceMpegCreate(&handle_, aligned, sceMpegQueryMemSize(0), &ring_, 512, 0, 0), 0);
    uint32_t offset = 0;
    int32_t r = sceMpegQueryStreamOffset(&handle_, file_.data(), &offset);
    if (r < 0) return r;
    source_.at = offset;
    video_ = sceMpegRegistStream(&handle_, 0, 0);
    audio_ = sceMpegRegistStream(&handle_, 1, channel);
    sceMpegInitAu(&handle_, sceMpegMallocAvcEsBuf(&handle_), &vau_);
    sceMpegInitAu(&handle_, nullptr, &aau_);
    return 0;
  }
  void Fill() { sceMpegRingbufferPut(&ring_, 32, sceMpegRingbufferAvailableSize(&ring_)); }

  Bytes file_, ring_mem_, mem_;
  Source source_{};
  MpegRingbuffer ring_{};
  void* handle_ = nullptr;
  int32_t video_ = 0, audio_ = 0;
  MpegAu vau_{}, aau_{};
};

// Every picture and the chosen channel's sound come out in time order, whole and exact; the
// ring buffer empties once everything has been taken.
TEST_F(Mpeg, AMovieGivesItsPicturesAndTheChosenChannelInOrder) {
  avw::MovieDesc d;
  d.seconds = 1.0;
  d.channels = 2;
  ASSERT_EQ(Open(avw::BuildMovie(d), 1), 0);
  uint32_t size = 0;
  ASSERT_EQ(sceMpegQueryStreamSize(file_.data(), &size), 0);
  EXPECT_EQ(size, file_.size() - MPEG_HEADER);
  std::vector<uint32_t> frame(512 * 272);
  int pictures = 0, blocks = 0;
  int16_t samples[2 * MPEG_AUDIO_SAMPLES];
  for (int loop = 0; loop < 400; ++loop) {
    Fill();
    if (sceMpegGetAtracAu(&handle_, audio_, &aau_, nullptr) == 0) {
      ASSERT_EQ(sceMpegAtracDecode(&handle_, &aau_, samples, 0), 0);
      EXPECT_EQ(aau_.pts, uint32_t(std::lround(blocks * 2048.0 * 90000.0 / 44100.0)));
      // Channel 1 plays 1.25 x the tone of channel 0.
      double t = double(blocks * 2048 + 100) / 44100.0;
      EXPECT_NEAR(samples[200], 10000.0 * std::sin(2.0 * M_PI * 550.0 * t), 2.0);
      ++blocks;
    }
    if (sceMpegGetAvcAu(&handle_, video_, &vau_, nullptr) == 0) {
      void* out = frame.data();
      int32_t got = 0;
      ASSERT_EQ(sceMpegAvcDecode(&handle_, &vau_, 512, &out, &got), 0);
      EXPECT_EQ(got, 1);
      EXPECT_EQ(vau_.pts, uint32_t(uint64_t(pictures) * 9000000u / 2997u));
      Bytes want = avw::MoviePicture(uint32_t(pictures));
      for (int y = 0; y < 272; y += 37)
        ASSERT_EQ(std::memcmp(&frame[size_t(y) * 512], &want[size_t(y) * 480 * 4], 480 * 4), 0) << "row " << y;
      ++pictures;
    }
  }
  EXPECT_EQ(pictures, 30);
  EXPECT_EQ(blocks, 22);  // ceil(44100 / 2048)
  EXPECT_EQ(sceMpegRingbufferAvailableSize(&ring_), 256);
  EXPECT_EQ(sceMpegGetAvcAu(&handle_, video_, &vau_, nullptr), MPEG_ERROR_NO_DATA);
}

// Broken headers are refused; broken units break the stream, which then drains; a picture that
// does not inflate to a whole picture fails to decode; a short file ends the supply.
TEST_F(Mpeg, BrokenHeadersAndUnitsFailWithoutReadingOutside) {
  std::vector<avw::MovieUnit> units = {
      {2, 0, 0, Bytes(MPEG_AUDIO_BYTES, 1)},
      {1, 0, 0, avw::DeflatePicture(avw::MoviePicture(0))},
  };
  Bytes good = avw::WriteMovie(units, 2997, 1);
  auto patched = [&](size_t at, uint32_t value) {
    Bytes b = good;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  struct HeaderCase {
    const char* what;
    Bytes file;
  } headers[] = {
      {"magic", patched(0, 0x4d584450u ^ 0xffu)},
      {"version", patched(4, 2)},
      {"offset not a packet", patched(8, 100)},
      {"size not packets", patched(12, 2047)},
      {"no frame rate", patched(16, 0)},
      {"width", patched(24, 512)},
  };
  for (const HeaderCase& c : headers) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Open(c.file), MPEG_ERROR_BAD_HEADER);
    sceMpegDelete(&handle_);
  }

  // Units: an audio unit of the wrong size, one past the stream, an unknown kind.
  const size_t unit0 = MPEG_HEADER;
  struct UnitCase {
    const char* what;
    Bytes file;
  } broken[] = {
      {"audio size", patched(unit0 + 4, 100)},
      {"past the ring", patched(unit0 + 4, 0x7ffffff0u)},
      {"picture past the stream", patched(unit0 + 16 + MPEG_AUDIO_BYTES + 4, 300000u)},
      {"kind", patched(unit0, 7)},
  };
  for (const UnitCase& c : broken) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Open(c.file), 0);
    Fill();
    EXPECT_EQ(sceMpegGetAvcAu(&handle_, video_, &vau_, nullptr), MPEG_ERROR_BAD_STREAM);
    EXPECT_EQ(sceMpegGetAtracAu(&handle_, audio_, &aau_, nullptr), MPEG_ERROR_BAD_STREAM);
    EXPECT_EQ(sceMpegRingbufferAvailableSize(&ring_), 256);  // drained
    sceMpegDelete(&handle_);
  }

  // A picture that inflates short.
  units[1].payload = avw::DeflatePicture(Bytes(1000, 9));
  ASSERT_EQ(Open(avw::WriteMovie(units, 2997, 1)), 0);
  Fill();
  ASSERT_EQ(sceMpegGetAvcAu(&handle_, video_, &vau_, nullptr), 0);
  std::vector<uint32_t> frame(512 * 272, 0x12345678u);
  void* out = frame.data();
  int32_t got = 1;
  EXPECT_EQ(sceMpegAvcDecode(&handle_, &vau_, 512, &out, &got), MPEG_ERROR_DECODE);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(frame[0], 0x12345678u);
  sceMpegDelete(&handle_);

  // A file cut short: the puts deliver what there is, then nothing.
  Bytes movie = avw::BuildMovie(avw::MovieDesc{});
  ASSERT_GT(movie.size(), size_t(MPEG_HEADER + 41 * MPEG_PACKET));
  Bytes cut(movie.begin(), movie.begin() + MPEG_HEADER + 40 * MPEG_PACKET + 100);
  ASSERT_EQ(Open(cut), 0);
  EXPECT_EQ(sceMpegRingbufferPut(&ring_, 32, 256), 32);
  EXPECT_EQ(sceMpegRingbufferPut(&ring_, 32, 256), 8);
  EXPECT_EQ(sceMpegRingbufferPut(&ring_, 32, 256), 0);
}

}  // namespace
