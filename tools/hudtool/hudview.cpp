// hudtool view: draws texts of a disc's main text database, one a line, or a screen of its window
// file, with the game's own code on the GE stand-in, in the disc's fonts (its level archive's
// data assets 124 and 125 and its glyph tables), and writes the picture as a PNG file.
#include "tools/hudtool/hudview.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "CORE/launch.h"
#include "ENGINE/texture.h"
#include "HUD/hud.h"
#include "HUD/hud2d.h"
#include "HUD/hudtext.h"
#include "HUD/locdb.h"
#include "HUD/w3d.h"
#include "SHARED/mempool.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "platform/ge/ge.h"
#include "platform/gu/gu.h"
#include "platform/io/io.h"
#include "platform/memmap/memmap.h"
#include "platform/umd/umd.h"
#include "tools/hudtool/fontwriter.h"
#include "tools/hudtool/w3dwriter.h"
#include "tools/wadhost/wadhost.h"

namespace hudw {
namespace {

// Fixed places in console memory that must not overlap: the display list ends at 0x08940000, below
// the archive's 14 MB arena. ViewScreen hands the memory above kArchiveEnd to the game's own pool.
constexpr uint32_t kListAddr = 0x08900000u, kListSize = 0x40000u, kArchiveAddr = 0x08A00000u;
constexpr uint32_t kArchiveEnd = 0x09800000u;

bool ReadHost(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

struct Bump {
  uint32_t cursor = kArchiveAddr;
};
// Allocator for WADHOST_LoadImage that only moves a cursor upwards. The rounding needs a power of
// two as alignment: cursor 0x08A00004 with alignment 16 gives 0x08A00010.
void* BumpAlloc(uint32_t size, uint32_t alignment, void* user) {
  auto* b = static_cast<Bump*>(user);
  if (alignment == 0) alignment = 16;
  const uint32_t start = (b->cursor + alignment - 1) & ~(alignment - 1);
  // Summed in 64 bits so that a huge size cannot wrap past the test. On failure the cursor does
  // not move.
  if (uint64_t(start) + size > kArchiveEnd) return nullptr;
  b->cursor = start + size;
  return plat::Ptr(start);
}
// Nothing is given back: the arena is used for one image and lasts until the process ends.
void BumpRelease(void*, void*) {}

// PNG stores its numbers high byte first.
void Be32(std::vector<uint8_t>& o, uint32_t v) {
  for (int i = 3; i >= 0; --i) o.push_back(uint8_t(v >> (8 * i)));
}
void Chunk(std::vector<uint8_t>& o, const char* type, const std::vector<uint8_t>& data) {
  Be32(o, uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so those two are joined first.
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  o.insert(o.end(), body.begin(), body.end());
  Be32(o, Crc32(body.data(), body.size()));
}

// An RGB PNG with stored (uncompressed) deflate blocks.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h) {
  std::vector<uint8_t> raw;
  for (uint32_t y = 0; y < h; ++y) {
    // Each row starts with its filter type; 0 means that the bytes are stored as they are.
    raw.push_back(0);
    raw.insert(raw.end(), rgb.begin() + y * w * 3, rgb.begin() + (y + 1) * w * 3);
  }
  // The zlib header: deflate with a 32 KB window, and a second byte that makes 0x7801 divisible by
  // 31, as zlib demands.
  std::vector<uint8_t> z = {0x78, 0x01};
  // A stored block has a 16-bit length, hence the limit of 65535. A 480 x 272 picture is 391952
  // bytes with its filter bytes and takes six blocks.
  for (size_t at = 0; at < raw.size(); at += 65535) {
    const uint32_t n = uint32_t(std::min<size_t>(65535, raw.size() - at));
    // Only the block that reaches the end of the data carries the final flag.
    z.push_back(at + n == raw.size() ? 1 : 0);
    // The length and its complement go low byte first, unlike the numbers of PNG itself.
    z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8)), z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
  }
  // Adler-32 of the unpacked data, so it runs over raw and not over the block headers in z.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
  Be32(z, b << 16 | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, ihdr;
  Be32(ihdr, w), Be32(ihdr, h);
  // 8 bits a channel, colour type 2 (RGB), then standard compression and filtering, no
  // interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return bool(out);
}

// The disc's glyph tables, fonts, level archive and main text database, as the game loads them.
bool Setup(const std::string& disc, WadImage** imageOut, std::string* error) {
  plat::MapConsoleMemory();
  const std::string usr = disc + "/PSP_GAME/USRDIR/";
  if (!plat::IoSetRoots(disc.c_str(), nullptr)) return *error = "no disc folder " + disc, false;
  plat::UmdReset();
  // Static because block keeps the addresses of these tables and the drawing happens after Setup
  // has returned.
  static uint32_t glyphs[2][256];
  static LauncherBlock block;
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> bytes;
    const std::string file = usr + "CODE/HUD/DATA/FONT" + std::to_string(i) + ".GLY";
    if (!ReadHost(file, &bytes) || !ReadGlyphFile(bytes, glyphs[i])) return *error = "no glyph table " + file, false;
  }
  block.font0Glyphs = uint32_t(uintptr_t(glyphs[0]));
  block.font1Glyphs = uint32_t(uintptr_t(glyphs[1]));
  LAUNCH_SetBlock(&block);
  char mapped[256];
  qemIoMapPath(mapped, sizeof mapped, LOADER_LEVEL_WAD_PATH);
  // The mapped path names the console's drive; its seven characters are cut off so that the rest
  // can be looked up under the disc folder.
  const std::string archive = disc + "/" + (std::strncmp(mapped, "disc0:/", 7) == 0 ? mapped + 7 : mapped);
  static std::vector<uint8_t> wad;
  if (!ReadHost(archive, &wad)) return *error = "no level archive " + archive, false;
  static Bump bump;
  char why[160] = "";
  WadImage* image = WADHOST_LoadImage(wad.data(), uint32_t(wad.size()), WadHostMemory{BumpAlloc, BumpRelease, &bump},
                                      true, why, sizeof why);
  if (!image) return *error = archive + ": " + why, false;
  TEX_Reset();
  for (int i = 0; i < 2; ++i) {
    // Assets 124 and 125 become font slots 0 and 1. They are registered with the same size to
    // which BuildFont pads its pictures.
    WadAsset* font = WAD_FindAsset(Signature(124 + i), 11, image);
    if (!font) return *error = "the level archive has no font asset " + std::to_string(124 + i), false;
    HUD_FontSlot[i] = TEX_RegisterData(WAD_AssetData(font), FONT_GIM_BYTES, false, false, false);
  }
  HUD_ComputeMaxGlyphDrop();
  // Static for the same reason as the glyph tables: ViewTexts asks for its strings only after
  // Setup is done.
  alignas(16) static uint8_t texts[LOC_MAIN_BYTES];
  LOCDBAS_InitDatabase(LOCDBAS_MainDatabase(), texts, LOC_MAIN_FILE, LOC_MAIN_BYTES);
  if (!LOCDBAS_LoadDatabase(LOCDBAS_MainDatabase(), 0, 0)) return *error = "the main text database does not load", false;
  *imageOut = image;
  return true;
}

// One frame drawn by `draw` on the GE stand-in, written as a PNG picture.
bool Render(const std::string& pngPath, const std::function<void()>& draw, std::string* error) {
  ge::Reset();
  sceGuInit();
  // Rows are 512 pixels apart in video memory though only 480 are shown, so the clear covers the
  // full stride.
  std::memset(plat::Ptr(plat::kVramBase), 0, 512 * 272 * 4);
  sceGuStart(GU_SEND, plat::Ptr(kListAddr), int(kListSize));
  sceGuDrawBuffer(GU_PSM_8888, 0, 512);
  // Puts the 480 x 272 screen in the middle of the GE's 4096 x 4096 drawing space, centred on
  // 2048, 2048 like the viewport.
  sceGuOffset(2048 - 240, 2048 - 136);
  sceGuViewport(2048, 2048, 480, 272);
  sceGuScissor(0, 0, 480, 272);
  // Red is the low byte: this is red 0x10, green 0x20, blue 0x30, a dark blue.
  sceGuClearColor(0xFF302010u);
  sceGuClear(GU_COLOR_BUFFER_BIT);
  HUD_ResetDrawState();
  HUD_Begin2D();
  HUD_ResetClip();
  draw();
  // With GU_SEND the commands are only collected until the list is sent. The sync must come before
  // video memory is read, or the frame might not be complete.
  sceGuFinish();
  sceGuSendList(GU_TAIL, plat::Ptr(kListAddr));
  sceGuSync(0, 0);
  std::vector<uint8_t> rgb;
  const auto* vram = static_cast<const uint8_t*>(plat::Ptr(plat::kVramBase));
  // Skips the 32 hidden pixels at the end of each row and drops the fourth byte of each pixel.
  for (uint32_t py = 0; py < 272; ++py)
    for (uint32_t px = 0; px < 480; ++px)
      for (int c = 0; c < 3; ++c) rgb.push_back(vram[(py * 512 + px) * 4 + c]);
  LAUNCH_SetBlock(nullptr);
  if (!WritePng(pngPath, rgb, 480, 272)) return *error = "cannot write " + pngPath, false;
  return true;
}

}  // namespace

bool ViewTexts(const std::string& disc, const std::string& pngPath, const std::vector<int32_t>& ids,
               std::string* error) {
  WadImage* image = nullptr;
  if (!Setup(disc, &image, error)) return false;
  return Render(pngPath, [&] {
    // Text n is drawn at y = 24 + 20n, so the thirteenth is at 264 and later ones lie below the
    // 272 rows.
    int32_t y = 24;
    for (int32_t id : ids) {
      HUD_DrawText(8, y, LOCDBAS_GetString(id));
      y += 20;
    }
  }, error);
}

bool ViewScreen(const std::string& disc, const std::string& pngPath, int32_t screen, std::string* error) {
  WadImage* image = nullptr;
  if (!Setup(disc, &image, error)) return false;
  // The HUD's own load: the window file from the disc, the sprites and fonts from the archive.
  MEM_AttachBlock(plat::Ptr(kArchiveEnd), plat::kMemEnd - kArchiveEnd);
  // Must come before HUD_Load, which takes the sprites and fonts from this archive.
  LOADER_SetLevelWad(image);
  HUD_Load();
  if (!HUD_LayoutFile()) return *error = "the disc's window file does not load", false;
  // The range can be tested only now, because the number of screens comes from the loaded window
  // file.
  if (screen < 0 || screen >= HUD_LayoutScreenCount())
    return *error = "the window file has " + std::to_string(HUD_LayoutScreenCount()) + " screens", false;
  return Render(pngPath, [&] { HUD_DrawLayoutScreen(screen, 0xFFFFFFFFu, 0.0f); }, error);
}

}  // namespace hudw
