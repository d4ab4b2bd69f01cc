/*
 * Hands out address ranges of user memory and lists loaded modules, in answer to kernel calls. An
 * allocation rounds its size up, has Place choose an address among the gaps that Gaps derives from
 * the block map, and records the block there; freeing just erases the record. Module addresses
 * come from the dynamic linker through dl_iterate_phdr. One mutex guards both tables and both id
 * counters.
 */
#include "platform/sysmem/sysmem.h"

#include <link.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/memmap/memmap.h"
#include "platform/notice/notice.h"

namespace plat {
namespace {

// Block heads and sizes are multiples of this.
constexpr uint32_t kGrain = 256;

// The head address is the map key and so is not repeated here; size is the rounded one.
struct Block {
  int32_t id;
  uint32_t size;
  char name[32];
};

struct Module {
  int32_t id;
  char name[32];
  uint8_t segmentCount;
  uint32_t segmentAddr[4];
  uint32_t segmentSize[4];
};

std::mutex g_lock;
std::map<uint32_t, Block> g_blocks;  // by head address
// Ids count up and are not handed out again after a free, so a stale id does not name a newer
// block.
int32_t g_nextBlockId = 0x3001;
std::vector<Module> g_modules;
int32_t g_nextModuleId = 0x5001;

// Half open: end is the first address after the gap.
struct Gap {
  uint32_t start;
  uint32_t end;
};

// The free ranges of user memory, lowest first (g_lock held).
std::vector<Gap> Gaps() {
  std::vector<Gap> gaps;
  uint32_t at = kUserMemBase;
  // Relies on the map's address order and on blocks not overlapping. One block at base + 0x100 of
  // size 0x200 leaves the gaps base to base + 0x100 and base + 0x300 to the end.
  for (auto& [head, b] : g_blocks) {
    if (head > at) gaps.push_back({at, head});
    at = head + b.size;
  }
  if (at < kMemEnd) gaps.push_back({at, kMemEnd});
  return gaps;
}

// a must be a power of two: 0x101 aligned to 256 gives 0x200.
uint32_t AlignUp(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

// Where a block of `size` bytes goes, or 0 (g_lock held).
uint32_t Place(int32_t type, uint32_t size, uint32_t addr) {
  const std::vector<Gap> gaps = Gaps();
  uint32_t align = kGrain;
  if (type == SYSMEM_BLOCK_LOW_ALIGNED || type == SYSMEM_BLOCK_HIGH_ALIGNED) {
    // For these types addr carries the alignment, already checked to be a power of two; 0 and
    // values below 256 become 256.
    align = std::max(addr, kGrain);
  }
  switch (type) {
    case SYSMEM_BLOCK_LOW:
    case SYSMEM_BLOCK_LOW_ALIGNED:
      for (const Gap& g : gaps) {
        // Held in 64 bits so that adding the size cannot wrap past the end check.
        const uint64_t start = AlignUp(g.start, align);
        if (start + size <= g.end) return static_cast<uint32_t>(start);
      }
      return 0;
    case SYSMEM_BLOCK_HIGH:
    case SYSMEM_BLOCK_HIGH_ALIGNED:
      for (auto it = gaps.rbegin(); it != gaps.rend(); ++it) {
        // Without this the subtraction below could go under the gap's start or wrap below zero.
        if (it->end - it->start < size) continue;
        const uint32_t start = (it->end - size) & ~(align - 1);
        // Rounding down may have moved the start out of the gap even though the size fits.
        if (start >= it->start) return start;
      }
      return 0;
    case SYSMEM_BLOCK_ADDR: {
      // The request is rounded down to the grain, 0x1234 to 0x1200, and must then fit in one gap;
      // no other address is tried.
      const uint32_t start = addr & ~(kGrain - 1);
      for (const Gap& g : gaps) {
        if (start >= g.start && static_cast<uint64_t>(start) + size <= g.end) return start;
      }
      return 0;
    }
    default:
      return 0;
  }
}

// Records the first four loadable segments in program header order. sceKernelQueryModuleInfo
// reports the first as text and takes the data size from the second.
void DescribeObject(Module& m, const dl_phdr_info* info) {
  m.segmentCount = 0;
  for (int i = 0; i < info->dlpi_phnum && m.segmentCount < 4; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    m.segmentAddr[m.segmentCount] = static_cast<uint32_t>(info->dlpi_addr + ph.p_vaddr);
    m.segmentSize[m.segmentCount] = static_cast<uint32_t>(ph.p_memsz);
    ++m.segmentCount;
  }
}

struct FindRequest {
  uintptr_t inside;
  Module* out;
  bool mainProgram;  // take the first object (the program) instead of searching
  bool found;
};

// Callback for dl_iterate_phdr: returning 0 goes on to the next object, 1 stops the walk. The main
// program is reported first, so mainProgram accepts the object at once.
int FindObject(dl_phdr_info* info, size_t, void* data) {
  auto* req = static_cast<FindRequest*>(data);
  bool match = req->mainProgram;
  for (int i = 0; !match && i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
    match = ph.p_type == PT_LOAD && req->inside >= start && req->inside < start + ph.p_memsz;
  }
  if (!match) return 0;
  DescribeObject(*req->out, info);
  req->found = true;
  return 1;
}

// Needs g_lock held. An id is used up only when an object was found.
int32_t AddModule(const char* name, const void* inside, bool mainProgram) {
  Module m = {};
  FindRequest req = {reinterpret_cast<uintptr_t>(inside), &m, mainProgram, false};
  dl_iterate_phdr(FindObject, &req);
  if (!req.found) return SYSMEM_ERROR_ILLEGAL_ADDR;
  // m starts zeroed and at most 31 characters are copied, so the name stays terminated.
  std::strncpy(m.name, name, sizeof(m.name) - 1);
  m.id = g_nextModuleId++;
  g_modules.push_back(m);
  return m.id;
}

// g_lock held.
void EnsureProgramListed() {
  if (g_modules.empty()) AddModule("launcher", nullptr, true);
}

}  // namespace

int32_t SysmemRegisterModule(const char* name, const void* inside) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The program stands in the list only until a module is registered in its name.
  if (g_modules.size() == 1 && std::strcmp(g_modules[0].name, "launcher") == 0 &&
      std::strcmp(name, "launcher") == 0) {
    // Removes the automatic entry so that the program is not listed twice.
    g_modules.clear();
  }
  return AddModule(name, inside, false);
}

void SysmemUnregisterModule(int32_t moduleId) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_modules.erase(std::remove_if(g_modules.begin(), g_modules.end(),
                                 [&](const Module& m) { return m.id == moduleId; }),
                  g_modules.end());
}

int SysmemBlockCount() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<int>(g_blocks.size());
}

}  // namespace plat

using namespace plat;

extern "C" {

int32_t sceKernelMaxFreeMemSize(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The largest single gap, which can be smaller than the total free size once blocks split the
  // memory up.
  uint32_t best = 0;
  for (const Gap& g : Gaps()) best = std::max(best, g.end - g.start);
  return static_cast<int32_t>(best);
}

int32_t sceKernelTotalFreeMemSize(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  uint32_t total = 0;
  for (const Gap& g : Gaps()) total += g.end - g.start;
  return static_cast<int32_t>(total);
}

int32_t sceKernelAllocPartitionMemory(int32_t partitionId, const char* name, int32_t type,
                                      uint32_t size, void* addr) {
  if (partitionId != SYSMEM_PARTITION_USER) {
    NoteOnce("sceKernelAllocPartitionMemory", "only the user partition (2) exists on the host");
    return SYSMEM_ERROR_ILLEGAL_PARTITION;
  }
  if (type < SYSMEM_BLOCK_LOW || type > SYSMEM_BLOCK_HIGH_ALIGNED) return SYSMEM_ERROR_ILLEGAL_MEMBLOCK_TYPE;
  // addr is an alignment for the aligned types and an address for SYSMEM_BLOCK_ADDR; the plain low
  // and high types ignore it.
  const uint32_t align = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(addr));
  if ((type == SYSMEM_BLOCK_LOW_ALIGNED || type == SYSMEM_BLOCK_HIGH_ALIGNED) &&
      (align & (align - 1)) != 0) {
    return SYSMEM_ERROR_ILLEGAL_ADDR;
  }
  if (type == SYSMEM_BLOCK_ADDR && !(align >= kUserMemBase && align < kMemEnd)) return SYSMEM_ERROR_ILLEGAL_ADDR;
  // Checked before rounding, since AlignUp would wrap a size such as 0xffffff01 to 0.
  if (size == 0 || size > kUserMemSize) return SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED;
  const uint32_t rounded = AlignUp(size, kGrain);
  // Held from the search to the insert, so two threads cannot be given the same gap.
  std::lock_guard<std::mutex> hold(g_lock);
  const uint32_t head = Place(type, rounded, align);
  if (head == 0) return SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED;
  Block b = {g_nextBlockId++, rounded, {}};
  if (name != nullptr) std::strncpy(b.name, name, sizeof(b.name) - 1);
  g_blocks[head] = b;
  return b.id;
}

int32_t sceKernelFreePartitionMemory(int32_t blockId) {
  std::lock_guard<std::mutex> hold(g_lock);
  // The map is keyed by address, so finding an id takes a walk over the blocks.
  for (auto it = g_blocks.begin(); it != g_blocks.end(); ++it) {
    if (it->second.id == blockId) {
      g_blocks.erase(it);
      return 0;
    }
  }
  return SYSMEM_ERROR_UNKNOWN_UID;
}

void* sceKernelGetBlockHeadAddr(int32_t blockId) {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& [head, b] : g_blocks) {
    if (b.id == blockId) return Ptr(head);
  }
  return nullptr;
}

int32_t sceKernelGetModuleIdList(int32_t* ids, uint32_t bufBytes, int32_t* count) {
  if (count == nullptr || (ids == nullptr && bufBytes != 0)) return SYSMEM_ERROR_ILLEGAL_ADDR;
  std::lock_guard<std::mutex> hold(g_lock);
  EnsureProgramListed();
  const size_t room = bufBytes / sizeof(int32_t);
  // Copies only whole ids that fit, two for a 10-byte buffer, while count reports the full number.
  // A null buffer of 0 bytes thus asks for the count alone.
  for (size_t i = 0; i < g_modules.size() && i < room; ++i) ids[i] = g_modules[i].id;
  *count = static_cast<int32_t>(g_modules.size());
  return 0;
}

int32_t sceKernelQueryModuleInfo(int32_t moduleId, KernelModuleInfo* info) {
  if (info == nullptr) return SYSMEM_ERROR_ILLEGAL_ADDR;
  std::lock_guard<std::mutex> hold(g_lock);
  EnsureProgramListed();
  for (const Module& m : g_modules) {
    if (m.id != moduleId) continue;
    // info is written only once the id is known, so an unknown module leaves it unchanged.
    std::memset(info, 0, sizeof(*info));
    info->size = sizeof(*info);
    info->segmentCount = m.segmentCount;
    for (int i = 0; i < 4; ++i) {
      info->segmentAddr[i] = m.segmentAddr[i];
      info->segmentSize[i] = m.segmentSize[i];
    }
    if (m.segmentCount > 0) {
      info->textAddr = m.segmentAddr[0];
      info->textSize = m.segmentSize[0];
    }
    if (m.segmentCount > 1) info->dataSize = m.segmentSize[1];
    std::memcpy(info->name, m.name, sizeof(m.name));
    return 0;
  }
  return SYSMEM_ERROR_UNKNOWN_MODULE;
}

}  // extern "C"
