/*
 * Keeps the saved game as one file: a 32-byte header, then the game state block, then the
 * auxiliary block. Storing builds the whole image in memory, sums payload and header, writes a
 * temporary file and renames it over the old save. Loading reads the file into memory and checks
 * it completely before the first byte reaches the launcher's block, so a refused file changes
 * nothing there. Values that pass the checksums but lie outside their ranges are then corrected in
 * the block, and the message names them.
 */
#include "launcher/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "CORE/gamestate_block.h"
#include "CORE/launch.h"

namespace {

constexpr char kMagic[8] = {'D', 'P', 'X', '1', 'S', 'A', 'V', 'E'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderSize = 32;
// The payload is the two blocks back to back with no gap; load and store both rely on the state
// block coming first.
constexpr uint32_t kPayloadSize = GS_BLOCK_SIZE + GS_AUX_BLOCK_SIZE;
constexpr uint32_t kFileSize = kHeaderSize + kPayloadSize;
constexpr const char* kFileName = "dpx1.sav";
constexpr const char* kKeptNote = "; starting a new game (the file is kept until the game saves again)";

// The blocks are copied as raw bytes, so a layout that drifts between the two headers must stop
// the build rather than shift saved data.
static_assert(LAUNCH_OFS_GAME_STATE == GS_LAUNCHER_BLOCK_OFFSET && LAUNCH_GAME_STATE_SIZE == GS_BLOCK_SIZE);
static_assert(LAUNCH_OFS_AUX_STATE == GS_LAUNCHER_AUX_OFFSET);
static_assert(GS_AUX_BLOCK_SIZE <= sizeof(LauncherBlock::auxState));

// Header: magic, version, header size, the two block sizes, CRC-32 of the payload, CRC-32 of the
// header's first 28 bytes. All words little-endian.
struct SaveHeader {
  char magic[8];
  uint32_t version;
  uint32_t headerSize;
  uint32_t stateSize;
  uint32_t auxSize;
  uint32_t payloadCrc;
  uint32_t headerCrc;
};
static_assert(sizeof(SaveHeader) == kHeaderSize);

// The standard CRC-32 (reflected polynomial 0xEDB88320), as zip and PNG use it.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  // Built on the first call and kept; initialization of a local static is thread-safe.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  // Inverting on entry and exit lets a sum be continued: passing the result for one piece as crc
  // with the next piece gives the sum of both together. Empty input with crc 0 returns 0.
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Covers the 8 magic bytes and five 4-byte words, 28 bytes in all, and stops before headerCrc,
// which cannot include itself. The other fields must be final before this is called.
uint32_t HeaderCrc(const SaveHeader& h) {
  return Crc32(reinterpret_cast<const uint8_t*>(&h), offsetof(SaveHeader, headerCrc));
}

std::string Errno(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    // A signal that interrupts the call before anything is written is no failure; the same bytes
    // are tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Creates the folder and its missing parents.
bool MakeDirs(const std::string& dir, std::string* message) {
  // Each prefix that ends before a slash or at the end of the string is created in turn: "/a/b"
  // gives "/a" at i = 2 and "/a/b" at i = 4. Starting at 1 keeps a leading slash from producing an
  // empty path.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      *message = Errno("cannot create the save folder", part);
      return false;
    }
  }
  // EEXIST above is also what mkdir reports for a plain file of that name, so the final path still
  // has to prove that it is a folder.
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *message = "the save folder " + dir + " is not a folder";
    return false;
  }
  return true;
}

// Checks a file image (the file's first bytes, at most one more than a whole save, of a file of
// fileSize bytes); empty when it is a good save.
std::string CheckImage(const std::vector<uint8_t>& image, uint64_t fileSize, const std::string& path) {
  SaveHeader h;
  if (image.size() < kHeaderSize) {
    // With fewer than 8 bytes the magic cannot be compared, so such a file counts as truncated;
    // from 8 to 31 bytes a wrong magic is reported first.
    if (image.size() >= sizeof kMagic && std::memcmp(image.data(), kMagic, sizeof kMagic) != 0)
      return path + " is not a saved game of this program";
    return "the saved game " + path + " is truncated (" + std::to_string(fileSize) + " bytes)";
  }
  std::memcpy(&h, image.data(), sizeof h);
  if (std::memcmp(h.magic, kMagic, sizeof kMagic) != 0) return path + " is not a saved game of this program";
  // The header is summed before its version and sizes are believed, so a flipped bit there is
  // reported as damage and not as another format.
  if (HeaderCrc(h) != h.headerCrc) return "the saved game " + path + " is damaged (header checksum mismatch)";
  if (h.version != kVersion)
    return "the saved game " + path + " has format version " + std::to_string(h.version) + ", this launcher reads version " +
           std::to_string(kVersion);
  if (h.headerSize != kHeaderSize || h.stateSize != GS_BLOCK_SIZE || h.auxSize != GS_AUX_BLOCK_SIZE)
    return "the saved game " + path + " holds blocks of other sizes than this game's";
  // The image holds at most kFileSize + 1 bytes, enough to notice a longer file; the message
  // therefore gives fileSize, the real length.
  if (image.size() != kFileSize)
    return "the saved game " + path + " is truncated or has trailing bytes (" + std::to_string(fileSize) +
           " bytes, expected " + std::to_string(kFileSize) + ")";
  if (Crc32(image.data() + kHeaderSize, kPayloadSize) != h.payloadCrc)
    return "the saved game " + path + " is damaged (checksum mismatch)";
  return "";
}

// A saved game whose checksums hold may still carry values the game cannot use (written by
// another program, or damaged before it was summed): each is brought into its range in the loaded
// block, and named in the load's message. The file itself is not touched.
std::string CheckValues(GameStateBlock* b) {
  // Collects one "; ..." note per corrected value and stays empty when nothing was changed, so the
  // caller can append it directly to its message.
  std::string notes;
  auto note = [&](const std::string& text) { notes += "; " + text; };
  for (auto [value, what] : {std::pair{&b->musicVolume, "music volume"}, std::pair{&b->effectsVolume, "effects volume"}}) {
    // Clamps to the nearer end: -5 becomes 0 and 300 becomes 255.
    if (*value >= 0 && *value <= 255) continue;
    const int32_t used = *value < 0 ? 0 : 255;
    note(std::string("its ") + what + " " + std::to_string(*value) + " is outside 0 to 255, " + std::to_string(used) +
         " is used");
    *value = used;
  }
  const struct {
    float* value;
    float reset;
    const char* what;
  } scales[] = {{&b->cameraYawScale, 1.0f, "camera yaw scale"},
                {&b->cameraPitchScale, -1.0f, "camera pitch scale"},
                {&b->option11, 1.0f, "first-person look scale (across)"},
                {&b->option12, 1.0f, "first-person look scale (up)"}};
  for (const auto& f : scales) {
    // Only NaN and the infinities are replaced; any finite scale is kept, however large.
    if (std::isfinite(*f.value)) continue;
    char text[120];
    std::snprintf(text, sizeof text, "its %s is no number, %.1f is used", f.what, double(f.reset));
    note(text);
    *f.value = f.reset;
  }
  if (b->currentLevel < 0 || b->currentLevel >= int32_t(GS_LEVEL_RECORD_COUNT)) {
    note("its current level " + std::to_string(b->currentLevel) + " is outside 0 to " +
         std::to_string(GS_LEVEL_RECORD_COUNT - 1) + ", level 1 is used");
    b->currentLevel = 1;
  }
  // Id 0 stands for no weapon and is valid, so it serves as the replacement for ids outside the
  // range.
  auto weapon = [&](int32_t* id, const std::string& what) {
    if (*id >= 0 && *id < int32_t(GS_WEAPON_COUNT)) return;
    note("its " + what + " " + std::to_string(*id) + " is no weapon id (0 to " + std::to_string(GS_WEAPON_COUNT - 1) +
         "), none is used");
    *id = 0;
  };
  weapon(&b->currentWeapon, "current weapon");
  weapon(&b->lastWeapon, "last weapon");
  weapon(&b->previousWeapon, "previous weapon");
  // Slots are numbered from 1 in the message, so index 0 is reported as slot 1.
  for (uint32_t i = 0; i < GS_QUICK_SELECT_SLOTS; ++i) weapon(&b->quickSelect[i], "quick-select slot " + std::to_string(i + 1));
  return notes;
}

}  // namespace

std::string LSAVE_ResolveDir(const std::string& saveDirOption) {
  if (!saveDirOption.empty()) return saveDirOption;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as if it were unset, and the search goes on with HOME.
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/dpx1";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/dpx1";
  return "";
}

std::string LSAVE_FilePath(const std::string& dir) { return dir + "/" + kFileName; }

LSaveLoad LSAVE_Load(const std::string& dir, LauncherBlock* block, std::string* message) {
  std::string path = LSAVE_FilePath(dir);
  // Opened without blocking, so that a named pipe (or a device) at the save's name is refused
  // below instead of waiting for a writer for ever; nothing is read before the check.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // ENOENT also covers a folder that does not exist yet, the normal case before the first save.
    // Other errors mean that a save may be there, so they are refusals.
    if (errno == ENOENT) {
      *message = "no saved game in " + dir + "; starting a new game";
      return LSAVE_NO_SAVE;
    }
    *message = Errno("cannot read the saved game", path) + kKeptNote;
    return LSAVE_REFUSED;
  }
  struct stat st;
  // Asks the open descriptor, not the path, so the file checked is the file read even if the name
  // is replaced meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *message = "the saved game " + path + " is not a regular file" + kKeptNote;
    return LSAVE_REFUSED;
  }
  // Read at most one byte past a whole save, so that trailing bytes are seen.
  std::vector<uint8_t> image(kFileSize + 1);
  size_t got = 0;
  while (got < image.size()) {
    ssize_t n = read(fd, image.data() + got, image.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *message = Errno("cannot read the saved game", path) + kKeptNote;
      close(fd);
      return LSAVE_REFUSED;
    }
    // End of file; a short image is left for CheckImage to judge.
    if (n == 0) break;
    got += size_t(n);
  }
  close(fd);
  image.resize(got);
  // The size the file had when it was opened (or more, if it grew while it was read).
  const uint64_t fileSize = std::max<uint64_t>(uint64_t(st.st_size), got);
  std::string fault = CheckImage(image, fileSize, path);
  if (!fault.empty()) {
    *message = fault + kKeptNote;
    return LSAVE_REFUSED;
  }
  // From here on the block is modified, and no later step can refuse the load.
  std::memcpy(block->gameState, image.data() + kHeaderSize, GS_BLOCK_SIZE);
  std::memcpy(block->auxState, image.data() + kHeaderSize + GS_BLOCK_SIZE, GS_AUX_BLOCK_SIZE);
  *message = "loaded the saved game " + path + CheckValues(reinterpret_cast<GameStateBlock*>(block->gameState));
  return LSAVE_LOADED;
}

bool LSAVE_Store(const std::string& dir, const LauncherBlock* block, std::string* message) {
  if (dir.empty()) {
    *message = "no save folder: give one with --save-dir";
    return false;
  }
  if (!MakeDirs(dir, message)) return false;

  // The payload goes in first because the header carries its checksum.
  std::vector<uint8_t> image(kFileSize);
  std::memcpy(image.data() + kHeaderSize, block->gameState, GS_BLOCK_SIZE);
  std::memcpy(image.data() + kHeaderSize + GS_BLOCK_SIZE, block->auxState, GS_AUX_BLOCK_SIZE);
  SaveHeader h;
  std::memcpy(h.magic, kMagic, sizeof kMagic);
  h.version = kVersion;
  h.headerSize = kHeaderSize;
  h.stateSize = GS_BLOCK_SIZE;
  h.auxSize = GS_AUX_BLOCK_SIZE;
  h.payloadCrc = Crc32(image.data() + kHeaderSize, kPayloadSize);
  // Must come last, since this sum includes payloadCrc and every other field.
  h.headerCrc = HeaderCrc(h);
  std::memcpy(image.data(), &h, sizeof h);

  std::string path = LSAVE_FilePath(dir);
  // The temporary file lies in the same folder because rename cannot cross file systems. mkostemp
  // replaces the six X characters in this string with a unique ending.
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *message = Errno("cannot create a file in the save folder", dir);
    return false;
  }
  // The data must be on disk before the rename, or a crash could leave the save's name on an
  // incomplete file.
  bool ok = WriteAll(fd, image.data(), image.size()) && fsync(fd) == 0;
  // Kept at once, because close and unlink may overwrite errno before the message is built.
  int err = errno;
  // The descriptor is closed in either case, but a close error counts only when no earlier step
  // failed, so the first cause is reported.
  if (close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    errno = err;
    *message = Errno("cannot write the saved game", path) + " (the previous save is kept)";
    return false;
  }
  // Make the rename itself durable.
  int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The new save is already in place here, so the outcome of this sync does not change the result.
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
  *message = "saved the game to " + path;
  return true;
}
