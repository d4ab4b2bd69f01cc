// test-labels: texture faults
// The GIM writer and gimtool: the built-in grey picture, formats and frames read back by the
// game's reader, and gimtool's build and check.
#include "tools/gimwriter/gimwriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "ENGINE/UTIL/PSPGIM.h"
#include "tools/levelwriter/json.h"

namespace {

// The loaded picture refers to memory in words, so both are kept together and the picture is
// usable only while words lives.
struct Loaded {
  std::vector<uint32_t> words;
  GIM_Picture picture{};
  bool ok = false;
};
Loaded Load(const std::vector<uint8_t>& bytes) {
  Loaded l;
  // One word more than the whole words covers a trailing part and keeps the buffer non-empty;
  // vector<uint32_t> supplies the word alignment the reader wants.
  l.words.assign(bytes.size() / 4 + 1, 0);
  std::memcpy(l.words.data(), bytes.data(), bytes.size());
  l.ok = sceGimPictureLoadFile(&l.picture, l.words.data(), int32_t(bytes.size()), 0);
  return l;
}

// The size adds up as 16 for the signature, 32 for the root and picture headers, 80 for the
// image's headers, 64 for its table, 1024 for the pixels and 64 for the info block.
TEST(GimWriter, GreyPictureIs1280Bytes) {
  const std::vector<uint8_t> grey = gimw::GreyPicture();
  EXPECT_EQ(grey.size(), 1280u);
  Loaded l = Load(grey);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.picture.image->width, 16);
  EXPECT_EQ(l.picture.image->format, 3);
  EXPECT_EQ(l.picture.image->order, 0);
  const auto* px = reinterpret_cast<const uint32_t*>(uintptr_t(GIM_GetImageAddress(&l.picture, 0, 0)));
  for (int i = 0; i < 256; ++i) ASSERT_EQ(px[i], 0xFF808080u) << i;
}

TEST(GimWriter, FormatsPalettesAndFrames) {
  for (uint32_t format = 0; format <= 5; ++format) {
    // Direct formats run once; each indexed format runs with all four palette formats, which makes
    // 12 cases.
    for (uint32_t palette = 0; palette <= (format >= 4 ? 3u : 0u); ++palette) {
      SCOPED_TRACE(testing::Message() << "format " << format << " palette " << palette);
      gimw::Desc d;
      d.width = 32;
      d.height = 16;
      d.format = format;
      d.palette = palette;
      d.frames = 3;
      // At 32 x 16 a cell is 2 pixels, so frame 1 swaps the two stripe colours and frame 2 looks
      // like frame 0 again. Only neighbouring frames can be expected to differ.
      d.pattern = gimw::STRIPES;
      d.colours = {0xFF0000FFu, 0xFF00FF00u};
      std::vector<uint8_t> bytes;
      std::string error;
      ASSERT_TRUE(gimw::Build(d, &bytes, &error)) << error;
      Loaded l = Load(bytes);
      ASSERT_TRUE(l.ok);
      EXPECT_EQ(l.picture.image->format, format);
      EXPECT_EQ(l.picture.image->frameCount, 3);
      EXPECT_EQ(l.picture.image->bitsPerPixel, GIM_FormatBits(format));
      EXPECT_EQ(l.picture.palette != nullptr, format >= 4);
      if (l.picture.palette) {
        EXPECT_EQ(l.picture.palette->format, palette);
        EXPECT_EQ(l.picture.palette->width, format == 4 ? 16 : 256);
      }
      // Each frame moves the pattern.
      EXPECT_NE(gimw::PatternPixels(d, 0), gimw::PatternPixels(d, 1));
    }
  }
}

// A sheet of two particle pictures: a disc in each half, clear between them and at the edges.
TEST(GimWriter, RadialCellsRepeatTheDisc) {
  lvlw::Json json;
  std::string error;
  ASSERT_TRUE(lvlw::Json::Parse(R"({"width": 64, "height": 32, "pattern": "radial", "cells": [2, 1],
                                    "colours": ["0xFFFFFFFF", "0x00FFFFFF"]})",
                                &json, &error));
  gimw::Desc d;
  ASSERT_TRUE(gimw::ParseDesc(json, &d, &error)) << error;
  const std::vector<uint32_t> px = gimw::PatternPixels(d, 0);
  auto alpha = [&](uint32_t x, uint32_t y) { return px[y * 64 + x] >> 24; };
  // The pixel centre lies 1/64 of a cell off the middle on both axes, which gives position 11 and
  // alpha 244, just above 0xF0.
  EXPECT_GT(alpha(16, 16), 0xF0u) << "the left disc's centre";
  EXPECT_GT(alpha(48, 16), 0xF0u) << "the right disc's centre";
  // Pixel 32 is the first of the second cell, as pixel 0 is of the first. Both give position 247
  // and alpha 8, under the 0x10 asked for below.
  EXPECT_EQ(alpha(32, 16), alpha(0, 16)) << "the seam is a cell's edge";
  EXPECT_LT(alpha(32, 16), 0x10u);
  EXPECT_EQ(alpha(16, 0), alpha(48, 0));
}

TEST(GimWriter, DescriptionsAndGimtool) {
  // One colour is a text and one a number, to cover both forms. The 64-byte rows and 32 lines
  // satisfy the rule for swizzling.
  const char* good = R"({"width": 64, "height": 32, "format": "clut8", "palette": 1, "frames": 3, "swizzled": true,
                         "pattern": "noise", "colours": ["0xFF000000", 4294967295]})";
  lvlw::Json json;
  std::string error;
  ASSERT_TRUE(lvlw::Json::Parse(good, &json, &error));
  gimw::Desc d;
  ASSERT_TRUE(gimw::ParseDesc(json, &d, &error)) << error;
  EXPECT_EQ(d.format, uint32_t(gimw::CLUT8));
  EXPECT_TRUE(d.swizzled);
  EXPECT_EQ(d.colours, (std::vector<uint32_t>{0xFF000000u, 0xFFFFFFFFu}));
  // Most of these fail at their own key; the width of 0 is a valid number and fails only in the
  // trial build.
  for (const char* bad : {R"({"format": "dxt1"})", R"({"pattern": "waves"})", R"({"width": 0})", R"({"frames": 1.5})",
                          R"({"size": 4})", R"({"colours": []})", R"({"swizzled": 1})", R"({"cells": [0, 1]})",
                          R"({"cells": [2]})", R"({"cells": [65, 1]})"}) {
    // The text must be sound JSON, so that the refusal comes from ParseDesc and not from the
    // parser.
    ASSERT_TRUE(lvlw::Json::Parse(bad, &json, &error));
    EXPECT_FALSE(gimw::ParseDesc(json, &d, &error)) << bad;
  }

  // The process id keeps test processes running at the same time out of each other's folder.
  const std::string dir = "/tmp/dpx_gimtool_" + std::to_string(getpid());
  ASSERT_EQ(std::system(("mkdir -p " + dir).c_str()), 0);
  std::ofstream(dir + "/d.json") << good;
  ASSERT_EQ(std::system((std::string(GIMTOOL) + " build " + dir + "/d.json " + dir + "/d.gim").c_str()), 0);
  ASSERT_EQ(std::system((std::string(GIMTOOL) + " check " + dir + "/d.gim > " + dir + "/out.txt").c_str()), 0);
  std::ifstream in(dir + "/out.txt");
  std::string line;
  std::getline(in, line);
  // The single level and the 256 entries come from Desc's defaults, as the description names
  // neither.
  EXPECT_EQ(line, "width 64 height 32 format 5 levels 1 frames 3 palette 1 entries 256 swizzled");
  // A cut file is refused with the reader's report and a status.
  ASSERT_EQ(std::system(("head -c 200 " + dir + "/d.gim > " + dir + "/cut.gim").c_str()), 0);
  // The image's pixels begin at byte 192, so 200 bytes keep all its headers and table, whose sizes
  // now reach past the end of the file.
  EXPECT_NE(std::system((std::string(GIMTOOL) + " check " + dir + "/cut.gim 2> " + dir + "/err.txt").c_str()), 0);
  std::ifstream err(dir + "/err.txt");
  std::getline(err, line);
  // The reader's own report comes first and carries the path given to GIM_ReportNameScope; the
  // tool's refusal follows it.
  EXPECT_EQ(line, dir + "/cut.gim: wrong gim data ( block )");
  // A folder or a named pipe is no picture file: refused at once (a pipe is never opened).
  ASSERT_EQ(std::system(("mkdir " + dir + "/folder && mkfifo " + dir + "/pipe").c_str()), 0);
  for (const char* what : {"folder", "pipe"}) {
    SCOPED_TRACE(what);
    // If the tool did wait on the pipe, timeout would end it with status 124, so the test fails
    // instead of hanging.
    const int status = std::system(("timeout 10 " + std::string(GIMTOOL) + " check " + dir + "/" + what + " 2> " + dir + "/err.txt").c_str());
    // system returns a wait status, from which the exit code can be read only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream why(dir + "/err.txt");
    std::getline(why, line);
    // Compares only the start of the line, so the kind named in brackets is left open.
    EXPECT_EQ(line.rfind("gimtool: " + dir + "/" + what + ": not a picture file", 0), 0u) << line;
  }
  ASSERT_EQ(std::system(("rm -rf " + dir).c_str()), 0);
}

}  // namespace
