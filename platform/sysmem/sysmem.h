// The host's stand-in for the console's system memory manager: free-memory queries and
// partition blocks over user memory (0x08800000..0x0A000000, 24 MB, partition 2), and the
// module list and module information that the memory-map report reads.
//
// Blocks are handed out in 256-byte steps, first fit from the bottom (or from the top); the
// memory itself is the console memory that platform/memmap maps.
#pragma once
#include <cstdint>

constexpr int32_t SYSMEM_ERROR_ILLEGAL_PARTITION = int32_t(0x800200D6u);
constexpr int32_t SYSMEM_ERROR_ILLEGAL_MEMBLOCK_TYPE = int32_t(0x800200D8u);
constexpr int32_t SYSMEM_ERROR_MEMBLOCK_ALLOC_FAILED = int32_t(0x800200D9u);
constexpr int32_t SYSMEM_ERROR_UNKNOWN_UID = int32_t(0x800200CBu);
constexpr int32_t SYSMEM_ERROR_ILLEGAL_ADDR = int32_t(0x800200D3u);
constexpr int32_t SYSMEM_ERROR_ILLEGAL_SIZE = int32_t(0x800200D2u);
constexpr int32_t SYSMEM_ERROR_UNKNOWN_MODULE = int32_t(0x8002012Eu);

constexpr int32_t SYSMEM_PARTITION_USER = 2;

// Placement of a partition block.
constexpr int32_t SYSMEM_BLOCK_LOW = 0;           // lowest free range that fits
constexpr int32_t SYSMEM_BLOCK_HIGH = 1;          // highest
constexpr int32_t SYSMEM_BLOCK_ADDR = 2;          // exactly at the address given
constexpr int32_t SYSMEM_BLOCK_LOW_ALIGNED = 3;   // lowest, aligned to the power of two given as addr
constexpr int32_t SYSMEM_BLOCK_HIGH_ALIGNED = 4;  // highest, aligned likewise

// Module information (96 bytes).
struct KernelModuleInfo {
  uint32_t size;  // 96
  uint8_t segmentCount;
  uint8_t reserved[3];
  uint32_t segmentAddr[4];
  uint32_t segmentSize[4];
  uint32_t entryAddr;
  uint32_t textAddr;
  uint32_t textSize;
  uint32_t dataSize;
  uint32_t bssSize;
  uint16_t attribute;
  uint8_t version[2];
  char name[32];
};
static_assert(sizeof(KernelModuleInfo) == 96);

extern "C" {

// Largest free block and total free bytes of user memory.
int32_t sceKernelMaxFreeMemSize(void);
int32_t sceKernelTotalFreeMemSize(void);
// Result: block id (positive) or error. size is rounded up to 256 bytes.
int32_t sceKernelAllocPartitionMemory(int32_t partitionId, const char* name, int32_t type,
                                      uint32_t size, void* addr);
int32_t sceKernelFreePartitionMemory(int32_t blockId);
// Null for an unknown block.
void* sceKernelGetBlockHeadAddr(int32_t blockId);

// Fills up to bufBytes / 4 module ids; *count receives the number of modules there are.
int32_t sceKernelGetModuleIdList(int32_t* ids, uint32_t bufBytes, int32_t* count);
int32_t sceKernelQueryModuleInfo(int32_t moduleId, KernelModuleInfo* info);

}  // extern "C"

namespace plat {

// Registers the loaded object (executable or shared object) that contains `inside` as a module
// under the name; its loaded segments (up to 4) come from the dynamic loader. Result: module id,
// or a negative error when no loaded object contains the address.
int32_t SysmemRegisterModule(const char* name, const void* inside);
void SysmemUnregisterModule(int32_t moduleId);
// Until a module is registered the list holds the host program itself, named "launcher".

// Number of live partition blocks (tests: leak checks).
int SysmemBlockCount();

}  // namespace plat
