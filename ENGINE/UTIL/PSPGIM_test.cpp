// test-labels: texture faults
// The GIM picture reader on files made by the GIM writer, whole and damaged.
#include "ENGINE/UTIL/PSPGIM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SHARED/error_capture.h"
#include "tools/gimwriter/gimwriter.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 4096;

// A GIM file in aligned memory, followed by guard bytes that nothing may touch.
struct GimFile {
  explicit GimFile(const gimw::Desc& d) {
    std::string error;
    EXPECT_TRUE(gimw::Build(d, &bytes, &error, &layout)) << error;
    Place();
  }
  void Place() {
    // The sum is divided into words and rounded up by one, so the buffer holds the file and its
    // guard for a size that is no multiple of 4. With 1001 bytes, 5097 / 4 + 1 gives 1275 words,
    // or 5100 bytes. A vector of uint32_t also gives the 4-byte alignment that the headers and
    // tables need when the reader uses them in place.
    words.assign((bytes.size() + kGuardBytes) / 4 + 1, 0);
    std::memset(words.data(), kGuard, words.size() * 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
  }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
  int32_t size() const { return int32_t(bytes.size()); }
  // Offsets count from the start of the file, as those in the layout do. The copy through memcpy
  // works for odd offsets too, and it changes only the placed words; the pristine bytes stay as
  // the writer made them.
  void Put16(uint32_t at, uint16_t v) { std::memcpy(data() + at, &v, 2); }
  void Put32(uint32_t at, uint32_t v) { std::memcpy(data() + at, &v, 4); }
  uint32_t Get32(uint32_t at) { uint32_t v; std::memcpy(&v, data() + at, 4); return v; }
  bool GuardIntact() {
    // The scan starts at the first byte after the file, not at the next word, so a write one byte
    // too far shows up. Place filled the whole buffer with the guard value before it copied the
    // file in.
    for (size_t i = bytes.size(); i < bytes.size() + kGuardBytes; ++i)
      if (data()[i] != kGuard) return false;
    return true;
  }
  // A load writes addresses of this buffer into the file's tables, so words must not be reassigned
  // or the object copied between a load and the checks on it.
  bool Load(GIM_Picture* p, int32_t index = 0) { return sceGimPictureLoadFile(p, data(), size(), index); }

  std::vector<uint8_t> bytes;
  std::vector<uint32_t> words;
  gimw::Layout layout;
};

// The remaining fields keep the writer's defaults. A caller that wants a palette passes one of the
// CLUT formats; the F8888 default gives a picture whose palette pointer is null after loading.
gimw::Desc Picture(uint32_t w, uint32_t h, uint32_t format = gimw::F8888, uint32_t frames = 1) {
  gimw::Desc d;
  d.width = w;
  d.height = h;
  d.format = format;
  d.frames = frames;
  d.pattern = gimw::CHECKER;
  d.colours = {0xFF0000FFu, 0xFF00FF00u};
  return d;
}

// "[function - ENGINE/UTIL/PSPGIM:line" of a report's suffix.
std::string Place(const ErrCapture& r, size_t i) {
  const std::string& t = r.all()[i].second;
  // The inner find stops at the dash between function and file, and the outer one goes on to the
  // next dash, where the wanted part ends. The 3 added to a skips the two blanks and the bracket.
  // From "  [f - g:35 - x" this cuts "f - g:35". Without a second dash, substr runs to the end of
  // the text.
  const size_t a = t.find("  ["), b = t.find(" - ", t.find(" - ", a) + 3);
  return a == std::string::npos ? "" : t.substr(a + 3, b - a - 3);
}

TEST(GimReader, LimitsAndHeaderChecks) {
  // The two palettes stand on either side of GIM_MAX_PALETTE, as the 512 and 513 wide pictures do
  // for GIM_MAX_SIDE, so a limit that slips by one fails a case.
  gimw::Desc clut257 = Picture(16, 16, gimw::CLUT8);
  clut257.paletteEntries = 257;
  gimw::Desc clut256 = Picture(16, 16, gimw::CLUT8);
  clut256.paletteEntries = 256;
  struct Case {
    const char* name;
    gimw::Desc desc;
    std::function<void(GimFile&)> damage;
    int32_t size;  // -1: the file's size
    int32_t index;
    const char* report;  // null: loads
    const char* place;
  };
  // The expected places hold line numbers of the reader's source, so moving its report calls means
  // updating them here. The header cases change one character each: byte 3 turns "MIG." into
  // "MIGX", byte 6 turns "00.1" into "0021", and byte 8 is the first of "PSP". Size 20 falls below
  // GIM_MIN_FILE_SIZE, which is 32.
  const Case cases[] = {
      {"512 x 512", Picture(512, 512), nullptr, -1, 0, nullptr, ""},
      {"513 x 16", Picture(513, 16), nullptr, -1, 0, "too large image ( 513x16 )\n", "sceGimPictureLoad - ENGINE/UTIL/PSPGIM:195"},
      {"256 palette entries", clut256, nullptr, -1, 0, nullptr, ""},
      {"257 palette entries", clut257, nullptr, -1, 0, "too large palette ( 257 )\n", "sceGimPictureLoad - ENGINE/UTIL/PSPGIM:236"},
      {"index 1 of one", Picture(16, 16), nullptr, -1, 1, "cannot load picture ( wrong index )\n", "sceGimPictureLoadFile - ENGINE/UTIL/PSPGIM:269"},
      {"size 20", Picture(16, 16), nullptr, 20, 0, "wrong gim header ( size )\n", "sceGimPictureCheckFileHeader - ENGINE/UTIL/PSPGIM:35"},
      {"signature", Picture(16, 16), [](GimFile& f) { f.data()[3] = 'X'; }, -1, 0, nullptr, ""},  // silent: not a GIM
      {"version", Picture(16, 16), [](GimFile& f) { f.data()[6] = '2'; }, -1, 0, "wrong gim header ( version )\n", "sceGimPictureCheckFileHeader - ENGINE/UTIL/PSPGIM:44"},
      {"style", Picture(16, 16), [](GimFile& f) { f.data()[8] = 'Q'; }, -1, 0, "wrong gim header ( style )\n", "sceGimPictureCheckFileHeader - ENGINE/UTIL/PSPGIM:48"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GimFile f(c.desc);
    if (c.damage) c.damage(f);
    ErrCapture reports;
    GIM_Picture p{};
    // A value no successful load leaves behind: the check for frame 0 below then proves that the
    // load wrote the field.
    p.frame = 7;
    const bool ok = sceGimPictureLoadFile(&p, f.data(), c.size < 0 ? f.size() : c.size, c.index);
    // A null report normally means that the picture loads. The signature case also has a null
    // report but must fail, so it is picked out by name.
    const bool silent = std::string(c.name) == "signature";
    EXPECT_EQ(ok, !c.report && !silent);
    if (c.report) {
      // ASSERT rather than EXPECT, because the lines below index report 0. A failure here leaves
      // the whole test, and the remaining cases do not run.
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports.Text(0), c.report);
      EXPECT_EQ(reports.Severity(0), ERR_WARNING);
      EXPECT_EQ(Place(reports, 0), c.place);
    } else {
      EXPECT_TRUE(reports.empty()) << reports.Text(0);
    }
    if (ok) {
      EXPECT_EQ(p.frame, 0u);
      ASSERT_NE(p.image, nullptr);
      EXPECT_EQ(p.image->width, c.desc.width);
      EXPECT_EQ(p.palette != nullptr, c.desc.format == gimw::CLUT8);
    }
  }
  // The signature's own report comes from the header check; size 0 is not checked.
  GimFile f(Picture(16, 16));
  // Called directly, the header check reports the bad signature that the unnamed load above
  // refuses silently. Once the M is back, size 0 passes because only the size test is skipped; a
  // null file is refused whatever its size.
  f.data()[0] = 'N';
  ErrCapture reports;
  EXPECT_FALSE(sceGimPictureCheckFileHeader(f.data(), f.size()));
  EXPECT_EQ(reports.Text(0), "wrong gim header ( signature )\n");
  EXPECT_EQ(Place(reports, 0), "sceGimPictureCheckFileHeader - ENGINE/UTIL/PSPGIM:40");
  f.data()[0] = 'M';
  EXPECT_TRUE(sceGimPictureCheckFileHeader(f.data(), 0));
  EXPECT_FALSE(sceGimPictureCheckFileHeader(nullptr, 100));
}

TEST(GimReader, SecondLoadRelocatesNothingAndChecksNoSize) {
  // An oversized picture shows the order of the steps: the first load relocates the table and only
  // then refuses the size, and the second finds the flag set and accepts the same picture.
  GimFile f(Picture(513, 16));
  GIM_Picture p{};
  {
    // This capture has its own scope so that the expected size report does not reach the second
    // one, which must stay empty.
    ErrCapture reports;
    EXPECT_FALSE(f.Load(&p));  // too large, but relocated and kept in the record
    EXPECT_EQ(reports.size(), 1u);
  }
  ASSERT_NE(p.image, nullptr);
  const uint32_t pixels = f.Get32(f.layout.imageTable);
  // The entry has become the low 32 bits of the buffer's address plus the file offset of the
  // pixels. Adding the base a second time would change it, which the comparison after the second
  // load rules out.
  EXPECT_EQ(pixels, uint32_t(reinterpret_cast<uintptr_t>(f.data())) + f.layout.imagePixels);
  ErrCapture reports;
  GIM_Picture again{};
  EXPECT_TRUE(f.Load(&again));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(f.Get32(f.layout.imageTable), pixels);
  EXPECT_EQ(GIM_GetImageAddress(&again, 0, 0), pixels);
}

TEST(GimReader, FramesAndLevelsOfTheTable) {
  GimFile f(Picture(32, 32, gimw::CLUT4, 4));
  GIM_Picture p{};
  ASSERT_TRUE(f.Load(&p));
  const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(f.data()));
  // The picture has a single level, so table entry i belongs to frame i. With 4 frames, frame -1
  // wraps to entry 3 and frame 5 to entry 1; levels do not wrap and give 0 outside their range.
  auto entry = [&](uint32_t i) { return f.Get32(f.layout.imageTable + 4 * i); };
  EXPECT_EQ(GIM_GetImageAddress(&p, 0, -1), entry(3));
  EXPECT_EQ(GIM_GetImageAddress(&p, 0, 5), entry(1));
  EXPECT_EQ(GIM_GetImageAddress(&p, 0, 0), base + f.layout.imagePixels);
  EXPECT_EQ(GIM_GetImageAddress(&p, 1, 0), 0u);   // one level
  EXPECT_EQ(GIM_GetImageAddress(&p, -1, 0), 0u);
  EXPECT_EQ(GIM_GetPaletteAddress(&p, 0, 3), base + f.layout.paletteEntries);  // one palette for every frame
  EXPECT_EQ(GIM_GetImageAddress(nullptr, 0, 0), 0u);
  // Only the count in the header changes; the four relocated entries are still in the table, so
  // frame 2 can be compared with entry 2.
  p.image->frameCount = 0;  // a frame count of 0 takes the frame as it is
  EXPECT_EQ(GIM_GetImageAddress(&p, 0, 2), entry(2));
  EXPECT_EQ(GIM_GetImageBlock(&p), p.image);
  EXPECT_EQ(GIM_GetPaletteBlock(&p), p.palette);
  // Type 0 matches any child, so index 1 is the root's second child: the file info block that
  // follows the only picture.
  EXPECT_EQ(GIM_FindBlock(GIM_GetRootBlock(f.data()), 0, 1)->type, GIM_BLOCK_FILE_INFO);
  EXPECT_EQ(GIM_FindPicture(f.data(), 1), nullptr);
}

// Damaged files are refused with a report; nothing past the file is read or written, and a
// refused block is left as it was.
TEST(GimReader, DamagedFilesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(GimFile&)> damage;
    const char* report;
  };
  // The added numbers are field offsets. In a block header 4 is the size, 8 the child offset and
  // 12 the data offset; in a data header 2 is the relocated flag, 4 the format, 10 the height, 24
  // the table offset and 46 the frame count. Doubling the height to 64 asks for 2048 bytes of
  // pixels where 1024 are stored. A table offset of 0xFFFFFFF0 would wrap in a 32-bit sum and land
  // 16 bytes before the header.
  const Case cases[] = {
      {"root block size 0", [](GimFile& f) { f.Put32(f.layout.root + 4, 0); }, "wrong gim data ( block )\n"},
      {"root past the file", [](GimFile& f) { f.Put32(f.layout.root + 4, f.Get32(f.layout.root + 4) + 16); }, "wrong gim data ( block )\n"},
      {"picture size 0", [](GimFile& f) { f.Put32(f.layout.picture + 4, 0); }, "wrong gim data ( block )\n"},
      {"image size 0", [](GimFile& f) { f.Put32(f.layout.image + 4, 0); }, "wrong gim data ( block )\n"},
      {"image past its picture", [](GimFile& f) { f.Put32(f.layout.image + 4, 0x10000); }, "wrong gim data ( block )\n"},
      {"child offset inside the header", [](GimFile& f) { f.Put32(f.layout.picture + 8, 4); }, "wrong gim data ( block )\n"},
      {"data offset past the block", [](GimFile& f) { f.Put32(f.layout.image + 12, 0x7FFFFFF0u); }, "wrong gim data ( offset )\n"},
      {"table offset past the file", [](GimFile& f) { f.Put32(f.layout.imageData + 24, 0xFFFFFFF0u); }, "wrong gim data ( table )\n"},
      {"table longer than the block", [](GimFile& f) { f.Put16(f.layout.imageData + 46, 0xFFFF); }, "wrong gim data ( table )\n"},
      {"no frames", [](GimFile& f) { f.Put16(f.layout.imageData + 46, 0); }, "wrong gim data ( table )\n"},
      {"table entry past the file", [](GimFile& f) { f.Put32(f.layout.imageTable, 0x40000000u); }, "wrong gim data ( pixels )\n"},
      {"pixels past the file", [](GimFile& f) { f.Put16(f.layout.imageData + 10, 64); }, "wrong gim data ( pixels )\n"},
      {"palette past the file", [](GimFile& f) { f.Put32(f.layout.paletteTable, f.Get32(f.layout.paletteTable) + 40); }, "wrong gim data ( palette )\n"},
      {"palette format 4", [](GimFile& f) { f.Put16(f.layout.paletteData + 4, 4); }, "wrong gim data ( palette format )\n"},
      {"image format 11", [](GimFile& f) { f.Put16(f.layout.imageData + 4, 11); }, "wrong gim data ( format )\n"},
      {"table over the header", [](GimFile& f) { f.Put32(f.layout.imageData + 24, 8); }, "wrong gim data ( table )\n"},
      {"pixels over the table", [](GimFile& f) { f.Put32(f.layout.imageTable, f.layout.imageTable - f.layout.imageData); }, "wrong gim data ( pixels )\n"},
      {"relocated flag set in the file", [](GimFile& f) { f.Put16(f.layout.imageData + 2, 1); }, "wrong gim data ( pixels )\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GimFile f(Picture(32, 32, gimw::CLUT8));
    c.damage(f);
    // The snapshot is taken after the damage, so the comparison below sees only what the reader
    // itself changed.
    const std::vector<uint8_t> before(f.data(), f.data() + f.size());
    ErrCapture reports;
    GIM_Picture p{};
    EXPECT_FALSE(f.Load(&p));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.Text(0), c.report);
    EXPECT_EQ(reports.Severity(0), ERR_WARNING);
    EXPECT_TRUE(f.GuardIntact());
    // Only an image block that passed before the palette was refused may have been relocated.
    if (std::string(c.report).find("palette") == std::string::npos) {
      EXPECT_EQ(std::vector<uint8_t>(f.data(), f.data() + f.size()), before);
    }
  }
}

// A reader told what it reads names it in every report; a named file that is no picture at all
// (a size of 0, another signature) is reported too, where an unnamed one is refused without a
// word. The name lasts for its scope only.
TEST(GimReader, ReportsNameTheFileTheyRead) {
  struct Case {
    const char* what;
    std::function<void(GimFile&)> damage;
    int32_t size;  // -1: the file's
    const char* report;
  };
  const Case cases[] = {
      {"wrong magic", [](GimFile& f) { f.Put32(0, 0x2E47494Eu); }, -1, "level/t.gim: not a gim picture ( signature )\n"},
      {"size 0", nullptr, 0, "level/t.gim: not a gim picture ( size 0 )\n"},
      {"a block past its parent", [](GimFile& f) { f.Put32(f.layout.image + 4, 0x10000); }, -1,
       "level/t.gim: wrong gim data ( block )\n"},
      {"a bad header version", [](GimFile& f) { f.Put32(4, 0x312E3130u); }, -1, "level/t.gim: wrong gim header ( version )\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool named : {true, false}) {
      // A new file for each round, since the damage is written into the buffer. The same case runs
      // with a name and without one.
      GimFile f(Picture(16, 16));
      if (c.damage) c.damage(f);
      ErrCapture reports;
      GIM_Picture p{};
      {
        const GIM_ReportNameScope scope(named ? "level/t.gim" : nullptr);
        EXPECT_FALSE(sceGimPictureLoadFile(&p, f.data(), c.size < 0 ? f.size() : c.size, 0));
      }
      const std::string report = c.report;
      // Only the "not a gim picture" reports depend on a name. The others come in both rounds and
      // differ just in their prefix.
      const bool quiet = report.find("not a gim picture") != std::string::npos && !named;
      ASSERT_EQ(reports.size(), quiet ? 0u : 1u) << (named ? "named" : "unnamed");
      if (!quiet) {
        // The first ": " ends the name. In "level/t.gim: wrong" it is at 11, so the text from 13
        // on is what an unnamed reader reports.
        EXPECT_EQ(reports.Text(0), named ? report : report.substr(report.find(": ") + 2));
      }
    }
  }
  // Out of the scope the reports name nothing again.
  GimFile f(Picture(16, 16));
  // A bad block serves here because it is reported with or without a name, so the text shows
  // whether the old null name came back.
  f.Put32(f.layout.image + 4, 0x10000);
  ErrCapture reports;
  GIM_Picture p{};
  EXPECT_FALSE(f.Load(&p));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports.Text(0), "wrong gim data ( block )\n");
}

}  // namespace
