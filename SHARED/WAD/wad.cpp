// The archive load: the file streams into the tail of the image's own memory in 512 KB chunks,
// one chunk read ahead in the background, while the decoder writes the image in place in front of
// it. Nothing is published before the image is whole, verified and fixed up; a failed load gives
// every byte it took back to the pool.
#include <cstring>

#include "CORE/launch.h"
#include "SHARED/IO/qemio.h"
#include "SHARED/IO/wobfile.h"
#include "SHARED/WAD/wad.h"
#include "SHARED/error.h"
#include "SHARED/mempool.h"

namespace {

constexpr const char* kSrc = "SHARED/WAD/loader";

// The load in progress (one at a time).
int s_wadStream = 0;
const char* s_wadPath = "";
int64_t s_wadBytesToRequest = 0;  // the launcher's count: runs one chunk ahead of the reads made
uint32_t s_wadBytesUnread = 0;    // compressed bytes of the file not yet asked for
uint32_t s_wadPending = 0;        // size of the read in flight, 0 when none
WadLoadStats s_stats;

void SendProgress(uint32_t value) {
  if (s_stats.progressCount < WAD_PROGRESS_LOG) s_stats.progress[s_stats.progressCount] = value;
  s_stats.progressCount++;
  LAUNCH_SendValue(value);
}

#define WAD_REPORT(sev, ...)                                      \
  do {                                                            \
    ERR_SetContext(sev, __func__, kSrc, __LINE__, "");            \
    ERR_Report(__VA_ARGS__);                                      \
  } while (0)

}  // namespace

const WadLoadStats* WAD_GetLoadStats(void) { return &s_stats; }

const uint8_t* WAD_DecompCallback(const uint8_t* refillPoint) {
  s_stats.refills++;
  int64_t result = 0;
  if (qemIoWaitAsync(s_wadStream, &result) != 0) {
    WAD_REPORT(ERR_WARNING, "Failed to wait for async file I/O in decomp callback!");
    return nullptr;
  }
  if (s_wadPending && result != int64_t(s_wadPending)) {
    WAD_REPORT(ERR_WARNING, "Short read of WAD file '%s': wanted %u bytes, got %lld", s_wadPath, s_wadPending,
               static_cast<long long>(result));
    s_wadPending = 0;
    return nullptr;
  }
  s_wadPending = 0;
  if (s_wadBytesToRequest <= 0) return refillPoint + WAD_CHUNK;
  uint32_t request = s_wadBytesToRequest < WAD_CHUNK ? uint32_t(s_wadBytesToRequest) : uint32_t(WAD_CHUNK);
  s_wadBytesToRequest -= request;
  SendProgress(uint32_t(s_wadBytesToRequest));
  // Reads never go past the compressed data, whatever the file holds behind it.
  uint32_t size = request < s_wadBytesUnread ? request : s_wadBytesUnread;
  if (size) {
    if (qemIoReadAsync(s_wadStream, const_cast<uint8_t*>(refillPoint) + WAD_CHUNK, size) != 0) {
      WAD_REPORT(ERR_WARNING, "Could not kick off async read in decomp callback!");
      return nullptr;
    }
    s_wadPending = size;
    s_wadBytesUnread -= size;
  }
  return refillPoint + WAD_CHUNK;
}

int WAD_FixupPointers(WadImage* image, const char* path) {
  char why[160];
  if (WAD_FixupImage(image, why, sizeof why)) return 1;
  WAD_REPORT(ERR_WARNING, "WAD file '%s' is damaged: %s", path, why);
  return 0;
}

int WAD_LoadInternal(const char* path, WadImage** imageOut) {
  if (imageOut) *imageOut = nullptr;
  s_stats.refills = 0;
  s_stats.progressCount = 0;
  int stream = WOB_fopen(path, "rb");
  if (!stream) {
    WAD_REPORT(ERR_WARNING, "Unable to open WAD file \"%s\".", path);
    return 0;
  }
  WadHeader header;
  std::memset(&header, 0, sizeof header);
  uint32_t items = WOB_fread(&header, sizeof header, 1, stream);
  if (items < 1) {
    WAD_REPORT(ERR_FATAL,
               "WAD_LoadInternal - Couldn't read the header from file %x, filename '%s'. WOB_fread says we read %i items, but I wanted to read %i",
               stream, path, int(items), 1);
    WOB_fclose(stream);
    return 0;
  }
  // The sizes decide every read and write below: they are checked against the file and each other.
  const uint32_t comp = header.compressedSize, decomp = header.decompressedSize;
  int64_t fileSize = qemIoLseek(stream, 0, IO_SEEK_END);
  if (fileSize < 0 || qemIoLseek(stream, WAD_HEADER_SIZE, IO_SEEK_SET) != WAD_HEADER_SIZE) {
    WAD_REPORT(ERR_WARNING, "Could not read initial block of '%s'", path);
    WOB_fclose(stream);
    return 0;
  }
  ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
  switch (WAD_CheckHeader(&header, fileSize)) {
    case WAD_HEADER_OK:
      break;
    case WAD_HEADER_BAD_MAGIC:
      ERR_Report("Data in file '%s' is not a WAD! Expected ID 0x%X but found ID 0x%X. D'OH!", path, unsigned(WAD_MAGIC),
                 header.magic);
      WOB_fclose(stream);
      return 0;
    case WAD_HEADER_BAD_VERSION:
      ERR_Report("Wrong version for wad '%s'-- file is version %i, but we expect version %i", path, int(header.version),
                 int(WAD_VERSION));
      WOB_fclose(stream);
      return 0;
    case WAD_HEADER_TRUNCATED:
      ERR_Report("WAD file '%s' is truncated: its header gives %u compressed bytes, but the file holds %lld", path, comp,
                 static_cast<long long>(fileSize - WAD_HEADER_SIZE));
      WOB_fclose(stream);
      return 0;
    case WAD_HEADER_BAD_SIZES:
      ERR_Report("Decompressed length error '%s': %u bytes cannot hold the archive packed in %u bytes", path, decomp, comp);
      WOB_fclose(stream);
      return 0;
  }

  const MemMark mark = MEM_GetMark();
  auto fail = [&]() {
    WOB_fclose(stream);
    MEM_RollBack(mark);
    return 0;
  };
  uint8_t* image = static_cast<uint8_t*>(MEM_AllocAligned(64, decomp + WAD_HEADER_SIZE, 16, kSrc, __LINE__));
  uint8_t* work = image ? static_cast<uint8_t*>(MEM_Alloc(WAD_WORK_AREA, 0, kSrc, __LINE__)) : nullptr;
  if (!work) {
    WAD_REPORT(ERR_WARNING, "Not enough memory to load WAD file \"%s\".", path);
    return fail();
  }
  // The compressed data goes to the tail of the two blocks, so that it decodes in place.
  uint8_t* read = reinterpret_cast<uint8_t*>(
      (reinterpret_cast<uintptr_t>(image) + WAD_HEADER_SIZE + decomp - comp + 0x20000) & ~uintptr_t(15));
  std::memcpy(image, &header, sizeof header);

  if (sceIoChangeAsyncPriority(stream, 16) < 0) {
    WAD_REPORT(ERR_WARNING, "Could not boost file loading thread priority '%s'", path);
    return fail();
  }
  const uint32_t first = comp < WAD_CHUNK ? comp : uint32_t(WAD_CHUNK);
  int got = qemIoRead(stream, read, first);
  if (got <= 0 || uint32_t(got) != first) {
    WAD_REPORT(ERR_WARNING, "Could not read initial block of '%s'", path);
    return fail();
  }
  const uint32_t second = comp - first < WAD_CHUNK ? comp - first : uint32_t(WAD_CHUNK);
  s_wadStream = stream;
  s_wadPath = path;
  s_wadPending = 0;
  if (second && qemIoReadAsync(stream, read + WAD_CHUNK, second) != 0) {
    WAD_REPORT(ERR_WARNING, "Could not kick off async read of '%s'", path);
    return fail();
  }
  s_wadPending = second;
  s_wadBytesToRequest = comp > WAD_CHUNK ? int64_t(comp) - WAD_CHUNK : 0;
  s_wadBytesUnread = comp - first - second;

  uint32_t crc = 0;
  uint32_t written = WAD_Decompress(read, image + WAD_HEADER_SIZE, comp, decomp, &crc, read + WAD_CHUNK, WAD_DecompCallback);
  WadDecompressFault fault = WAD_GetDecompressFault();

  // No read may still be running into this memory when it is given back.
  int64_t result;
  if (qemIoWaitAsync(stream, &result) != 0) {
    WAD_REPORT(ERR_WARNING, "Failed to wait for async file I/O in decomp callback!");
    return fail();
  }
  s_wadPending = 0;
  SendProgress(0);
  WOB_fclose(stream);
  s_wadStream = 0;
  MEM_FreeLast(work);

  if (written != decomp) {
    ERR_SetContext(ERR_WARNING, __func__, kSrc, __LINE__, "");
    switch (fault) {
      case WAD_DECOMP_BAD_DISTANCE:
        ERR_Report("Corrupt data in '%s': a back-reference reaches before the start of the data", path);
        break;
      case WAD_DECOMP_INPUT_ENDS:
        ERR_Report("Corrupt data in '%s': the compressed data ends inside a token", path);
        break;
      case WAD_DECOMP_OVERTAKEN:
        ERR_Report("Corrupt data in '%s': the output overtook the compressed input", path);
        break;
      default:
        ERR_Report("Decompressed length error '%s'", path);
        break;
    }
    MEM_RollBack(mark);
    return 0;
  }
  if (crc != header.crc) {
    WAD_REPORT(ERR_WARNING, "Wad Signature failure on '%s'", path);
    MEM_RollBack(mark);
    return 0;
  }
  WadImage* img = reinterpret_cast<WadImage*>(image);
  if (!WAD_FixupPointers(img, path)) {
    MEM_RollBack(mark);
    return 0;
  }
  if (imageOut) *imageOut = img;
  return 1;
}

int WAD_Load(const char* path, WadImage** imageOut) {
  for (uint32_t attempt = 1;; attempt++) {
    s_stats.attempts = attempt;
    uint32_t events = UMD_DiscEventCount();
    if (WAD_LoadInternal(path, imageOut)) return 1;
    // Another try only helps when the disc changed under the load.
    if (UMD_DiscEventCount() == events || attempt >= WAD_LOAD_ATTEMPTS) return 0;
  }
}
