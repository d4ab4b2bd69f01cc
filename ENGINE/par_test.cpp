// test-labels: particles
#include "ENGINE/par.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "ENGINE/draw.h"
#include "SHARED/error_capture.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

// Layer, sprites of vertex format 1, no texture.
uint32_t Key(uint32_t layer, uint32_t kind = 0) {
  // The layer fills the top five bits, so 31 is the highest that fits, and keys sort by layer
  // first. The kind fills the lowest two bits; a value above 3 would run into the format field at
  // bit 2.
  return layer << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 1u << 2 | kind;
}

// Only the first eight bytes of a particle are used. The tests register larger sizes, such as 16,
// 56 or 200 bytes, so particles of a run must be reached through At and not by indexing a
// TestParticle pointer.
struct TestParticle {
  uint32_t id;
  int32_t life;  // frames left; the draw callback kills it at 0
};
// Particle i of a run of the emitter's class.
TestParticle& At(void* run, uint32_t i, const PAR_Emitter* e) {
  // The stride is the size registered with the class, so the emitter must still carry a valid
  // class index; a released one holds PAR_RELEASED, which is outside the table.
  return *reinterpret_cast<TestParticle*>(static_cast<uint8_t*>(run) + size_t(i) * PAR_GetClass(e->classIndex)->desc.size);
}

// Follows the draw callback contract: cuts a block to what fits, kills particles whose life ran
// out by moving the block's last one over them, writes four vertices of 16 bytes per particle.
int g_drawCalls = 0;
// The last draw's class information as it was given (the information lives only during the draw).
PAR_ClassInfo g_lastInfo = {};
uint32_t DrawFour(void* out, uint32_t capacity, PAR_Emitter* e, const PAR_ClassInfo* info) {
  ++g_drawCalls;
  if (info) g_lastInfo = *info;
  uint32_t written = 0;
  auto* v = static_cast<uint32_t*>(out);
  for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) {
    // Cannot go below zero: a block adds at most fits particles of four vertices each. With a
    // capacity of 40 and nothing written, 10 particles fit.
    const uint32_t fits = (capacity - written) / 4;
    uint32_t count = b->count;
    if (count > fits) count = fits;
    void* run = &At(b->data, b->first, e);
    // There is no increment in the loop head, because after a kill slot i holds the particle moved
    // in from the end, which must be aged and drawn in this same pass.
    for (uint32_t i = 0; i < count;) {
      TestParticle& p = At(run, i, e);
      // Life is lowered before the test, so a particle with life 1 is drawn once more and dies in
      // the second draw, while one with life 0 dies in the first without being drawn.
      if (--p.life < 0) {
        // When the dying particle is itself the last, this copies it onto itself and the lowered
        // count ends the loop.
        p = At(run, --count, e);
        continue;
      }
      // A vertex is four 32-bit words, so vertex number times four is the word index, and 16 words
      // make up one particle's four vertices.
      for (int k = 0; k < 16; ++k) v[written * 4 + uint32_t(k)] = p.id;
      written += 4;
      ++i;
    }
    // Storing the count is what removes the dead particles and also those cut for lack of room. A
    // block that drops to 0 stays linked here; unlinking it is left to the compaction in the draw
    // pass.
    b->count = uint16_t(count);
  }
  return written;
}
// Does the same work at another address, which gives tests a descriptor that differs in nothing
// but its draw callback.
uint32_t DrawFourToo(void* out, uint32_t capacity, PAR_Emitter* e, const PAR_ClassInfo* info) {
  return DrawFour(out, capacity, e, info);
}
int g_updates = 0;
void Update(PAR_Emitter*) { ++g_updates; }

// Each test starts with no classes, no particle memory and a fresh 4 MB pool, so class indices
// count up from 0. Tests call Memory before spawning and Queue before PAR_DrawAll.
class ParTest : public testing::Test {
 protected:
  void SetUp() override {
    PAR_Shutdown();
    DRAW_Shutdown();
    MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x400000);
    g_drawCalls = 0;
    g_updates = 0;
  }
  void TearDown() override {
    PAR_Shutdown();
    DRAW_Shutdown();
  }
  // The blocks are taken once per particle system, so a second call in the same test has no effect
  // unless PAR_Shutdown comes between. 0x40000 bytes give 64 blocks.
  static void Memory(uint32_t bytes) {
    PAR_ClearMemoryRequest();
    PAR_RequestMemory(bytes);
    PAR_AllocateMemory();
  }
  static void Queue(uint32_t items = 64, uint32_t dataBytes = 0x20000) {
    DRAW_ResetReservations();
    DRAW_Reserve(items, dataBytes, 0x8000);
    DRAW_AllocBuffers();
    DRAW_BeginFrame();
  }
  static int32_t Class(uint32_t key, uint16_t size = 56, PAR_DrawCallback draw = DrawFour, uint8_t flags = 0,
                       PAR_UpdateCallback update = nullptr, int32_t vpp = -1) {
    ParticleClassDesc d{};
    PAR_InitClassDesc(&d, key, draw, size, flags, vpp, update);
    return PAR_FindOrCreateClass(&d);
  }
  // Lists the live counts from oldest to newest block. The emitter's first two words match a
  // block's links, so the ring ends at the emitter itself, and an emitter without blocks gives an
  // empty list.
  static std::vector<int> Counts(PAR_Emitter* e) {
    std::vector<int> out;
    for (PAR_Block* b = e->oldest; b != reinterpret_cast<PAR_Block*>(e); b = b->next) out.push_back(b->count);
    return out;
  }
  // Spawns n particles of the class with ids from firstId and the given life.
  static int Spawn(PAR_Emitter* e, int n, uint32_t firstId = 0, int32_t life = 100) {
    int placed = 0;
    // One call returns at most a contiguous run inside one block, so a large request takes
    // several: 200 particles of 56 bytes arrive as 73, 73 and 54.
    while (placed < n) {
      int32_t got = 0;
      void* p = PAR_SpawnFromEmitter(&got, e, n - placed);
      // Nothing more can be had. Without this exit an exhausted pool would loop forever; the
      // caller sees the shortfall in the returned number.
      if (!got) break;
      for (int i = 0; i < got; ++i) At(p, uint32_t(i), e) = {firstId + uint32_t(placed + i), life};
      placed += got;
    }
    return placed;
  }
};

// ---- Classes ------------------------------------------------------------------------------------

TEST_F(ParTest, EqualDescriptorsShareAClassAndAnyDifferenceMakesAnother) {
  const int32_t a = Class(Key(3));
  EXPECT_EQ(Class(Key(3)), a);
  EXPECT_NE(Class(Key(3), 56, DrawFourToo), a) << "only the callback differs";
  EXPECT_NE(Class(Key(3), 64), a);
  EXPECT_NE(Class(Key(3), 56, DrawFour, 0, Update), a);
  // The first class and its three variants; the repeated registration added nothing.
  EXPECT_EQ(PAR_ClassCount(), 4);
}

TEST_F(ParTest, DefaultVerticesPerPrimitiveFollowTheKind) {
  const uint8_t expected[4] = {2, 4, 6, 1};
  for (uint32_t kind = 0; kind < 4; ++kind) {
    ParticleClassDesc d{};
    PAR_InitClassDesc(&d, Key(0, kind), DrawFour, 16, 0, -1, nullptr);
    EXPECT_EQ(d.verticesPerPrimitive, expected[kind]) << kind;
  }
}

TEST_F(ParTest, AFullTableReusesOnlyEmptyReusableClassesAboveZeroAndOnlyThroughFindClass) {
  Memory(0x40000);
  for (int i = 0; i < PAR_MAX_CLASSES; ++i) {
    const uint8_t reusable = (i == 0 || i == 7 || i == 9 || i == 200) ? PAR_REUSABLE : 0;
    // Stepping bit 16 makes all 256 keys differ, so each registration creates a class and its
    // index equals i.
    ASSERT_EQ(Class(Key(1) + uint32_t(i << 16), 16, DrawFour, reusable), i);
  }
  ParticleClassDesc fresh{};
  PAR_InitClassDesc(&fresh, Key(5), DrawFour, 16, PAR_REUSABLE, -1, nullptr);
  EXPECT_EQ(PAR_FindOrCreateClass(&fresh), -1) << "persistent registrations never reuse";
  int32_t got = 0;
  ASSERT_NE(PAR_Spawn(&got, 200, 1), nullptr);  // 200 holds a particle: not taken
  PAR_Emitter mine;
  PAR_InitEmitter(&mine, 9, PAR_KIND_BLOCK);
  ASSERT_NE(PAR_SpawnFromEmitter(&got, &mine, 1), nullptr);  // 9's chain holds an emitter
  // Of the four reusable classes, 0 is excluded, 200 has a particle in its own emitter and 9 has a
  // caller's emitter in its chain, which leaves 7.
  EXPECT_EQ(PAR_FindClass(&fresh), 7);
  EXPECT_EQ(PAR_GetClassKey(7), Key(5));
  EXPECT_EQ(PAR_FindClass(&fresh), 7) << "found, not taken again";
  // Occupying 7 removes the last candidate, so the next unknown descriptor must be refused.
  ASSERT_NE(PAR_Spawn(&got, 7, 1), nullptr);
  PAR_InitClassDesc(&fresh, Key(6), DrawFour, 16, PAR_REUSABLE, -1, nullptr);
  EXPECT_EQ(PAR_FindClass(&fresh), -1) << "class 0 is never taken";
}

TEST_F(ParTest, FindClassStartsAtTheCachedIndexAndScansDownToo) {
  ParticleClassDesc first{};
  PAR_InitClassDesc(&first, Key(2), DrawFour, 16, PAR_REUSABLE, -1, nullptr);
  EXPECT_EQ(PAR_FindClass(&first), 0);
  for (uint32_t i = 1; i <= 5; ++i) {
    ParticleClassDesc d = first;
    d.key += i;
    EXPECT_EQ(PAR_FindClass(&d), int32_t(i));
  }
  // The last look-up left the cache at 5, so index 0 can be found only by searching downwards as
  // well.
  EXPECT_EQ(PAR_FindClass(&first), 0) << "found below the cached index 5";
  EXPECT_EQ(PAR_ClassCount(), 6);
  EXPECT_EQ(PAR_LookupClass(&first), 0);
}

TEST_F(ParTest, DrawOrderIsByKeyThenCreation) {
  const int32_t high = Class(Key(9));
  const int32_t low = Class(Key(2));
  const int32_t lowToo = Class(Key(2), 56, DrawFourToo);
  PAR_SortClasses();
  const uint16_t* order = PAR_DrawOrder();
  // Creation gave high, low and lowToo the indices 0, 1 and 2, so the order must read 1, 2, 0. The
  // two equal keys keep their order of creation.
  EXPECT_EQ(order[0], low);
  EXPECT_EQ(order[1], lowToo);
  EXPECT_EQ(order[2], high);
}

// ---- Memory -------------------------------------------------------------------------------------

TEST_F(ParTest, RequestsTakeTheLargestInWholeBlocksUntilTheAllocation) {
  struct Case {
    std::vector<uint32_t> bytes;
    int32_t blocks;
  };
  // Requests are not added up: 64 and 10 blocks give 64, not 74. Sizes round up, so 1 byte takes
  // one block and 4097 bytes take two.
  const Case cases[] = {{{0x40000}, 64}, {{64 * 4096, 10 * 4096}, 64}, {{1}, 1}, {{4097}, 2}, {{}, 0}};
  for (const Case& c : cases) {
    PAR_Shutdown();
    PAR_ClearMemoryRequest();
    for (uint32_t b : c.bytes) PAR_RequestMemory(b);
    PAR_AllocateMemory();
    EXPECT_EQ(PAR_BlockCount(), c.blocks);
    EXPECT_EQ(PAR_FreeBlockCount(), c.blocks);
    PAR_RequestMemory(100 * 4096);
    PAR_AllocateMemory();
    EXPECT_EQ(PAR_BlockCount(), c.blocks) << "nothing after the allocation";
  }
}

TEST_F(ParTest, AFailedAllocationReportsGivesBackAndEverySpawnFails) {
  // Replaces the pool from SetUp with one of 64 KB, at most 16 blocks, far short of the 64
  // requested below.
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), 0x10000);
  const MemMark before = MEM_GetMark();
  const int32_t cls = Class(Key(1));
  ErrCapture reports;
  Memory(0x40000);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports.Text(0).find("particles"), std::string::npos);
  EXPECT_EQ(PAR_BlockCount(), 0);
  const MemMark after = MEM_GetMark();
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0) << "what was taken is given back";
  PAR_ResetAll();
  // Starts at a nonzero value so that the check for 0 shows that a failed spawn writes the count.
  int32_t got = 5;
  EXPECT_EQ(PAR_Spawn(&got, cls, 3), nullptr);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(PAR_SpawnSingle(cls), nullptr);
  PAR_Emitter chunked;
  PAR_InitEmitter(&chunked, cls, PAR_KIND_HALF);
  EXPECT_EQ(PAR_SpawnFromEmitter(&got, &chunked, 1), nullptr);
}

TEST_F(ParTest, EmittersFillABlockBeforeTakingTheNext) {
  Memory(0x40000);
  const int32_t cls = Class(Key(1), 56);
  PAR_Emitter* own = &PAR_GetClass(cls)->emitter;
  // 4096 / 56 leaves room for 73 whole particles, and a 512-byte chunk for 9.
  EXPECT_EQ(own->capacityMinusOne + 1, 73);
  PAR_Emitter chunked;
  PAR_InitEmitter(&chunked, cls, PAR_KIND_CHUNK);
  EXPECT_EQ(chunked.capacityMinusOne + 1, 9);
  int32_t got = 0;
  auto* a = static_cast<uint8_t*>(PAR_Spawn(&got, cls, 100));
  EXPECT_EQ(got, 73);
  auto* b = static_cast<uint8_t*>(PAR_Spawn(&got, cls, 27));
  EXPECT_EQ(got, 27);
  EXPECT_NE(b, a + 73 * 56) << "a second block";
  EXPECT_EQ(Counts(own), (std::vector<int>{73, 27}));
  EXPECT_EQ(PAR_FreeBlockCount(), 62);
  int32_t peek = 0;
  // The free space starts right after the 27 particles of the newest block, and 73 - 27 = 46 slots
  // remain in it.
  EXPECT_EQ(PAR_Peek(&peek, cls), b + 27 * 56);
  EXPECT_EQ(peek, 46);
  EXPECT_EQ(PAR_FreeBlockCount(), 62) << "peeking takes nothing";
}

TEST_F(ParTest, TheNinthChunkTakesASecondBlockAndFreeingEightGivesTheFirstBack) {
  Memory(0x40000);
  // A particle as large as a chunk makes every spawn take a chunk of its own, so eight emitters
  // use up exactly one block.
  const int32_t cls = Class(Key(1), 512);
  PAR_Emitter e[9];
  for (int i = 0; i < 8; ++i) {
    PAR_InitEmitter(&e[i], cls, PAR_KIND_CHUNK);
    ASSERT_EQ(Spawn(&e[i], 1), 1);
  }
  EXPECT_EQ(PAR_FreeBlockCount(), 63);
  PAR_InitEmitter(&e[8], cls, PAR_KIND_CHUNK);
  ASSERT_EQ(Spawn(&e[8], 1), 1);
  EXPECT_EQ(PAR_FreeBlockCount(), 62);
  for (int i = 0; i < 8; ++i) PAR_EmptyEmitter(&e[i]);
  EXPECT_EQ(PAR_FreeBlockCount(), 63);
  PAR_EmptyEmitter(&e[8]);
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
  PAR_EmptyEmitter(&e[8]);  // holds nothing: unchanged
  EXPECT_FALSE(PAR_EmitterHoldsBlock(&e[8]));
  EXPECT_FALSE(PAR_EmitterChained(&e[8]));
}

TEST_F(ParTest, OneBlockServesSixteenSinglesAndEverythingComesBack) {
  Memory(4096);
  // 200 bytes plus the 32-byte header come to 232, which fits a 256-byte half, and a 4096-byte
  // block has sixteen of those.
  const int32_t cls = Class(Key(1), 200);
  std::vector<void*> singles;
  for (int i = 0; i < 16; ++i) {
    void* p = PAR_SpawnSingle(cls);
    ASSERT_NE(p, nullptr) << i;
    auto* header = reinterpret_cast<PAR_Emitter*>(static_cast<uint8_t*>(p) - PAR_SINGLE_HEADER);
    EXPECT_EQ(header->kind, PAR_KIND_SINGLE);
    singles.push_back(p);
  }
  EXPECT_EQ(PAR_SpawnSingle(cls), nullptr) << "no seventeenth";
  int32_t got = 0;
  // The only block is split into halves, so an ordinary spawn, which needs a whole block, fails
  // too. It succeeds again once all sixteen halves are freed and joined.
  EXPECT_EQ(PAR_Spawn(&got, cls, 1), nullptr);
  for (void* p : singles) PAR_Free(p);
  EXPECT_EQ(PAR_FreeBlockCount(), 1);
  EXPECT_FALSE(PAR_EmitterChained(&PAR_GetClass(cls)->emitter));
  EXPECT_NE(PAR_Spawn(&got, cls, 1), nullptr);
}

TEST_F(ParTest, ResetDropsEveryParticleAndKeepsTheClasses) {
  Memory(0x40000);
  const int32_t cls = Class(Key(1), 56);
  PAR_Emitter halves;
  PAR_InitEmitter(&halves, cls, PAR_KIND_HALF);
  Spawn(&halves, 10);
  Spawn(&PAR_GetClass(cls)->emitter, 200);
  PAR_SpawnSingle(cls);
  PAR_ResetAll();
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
  EXPECT_FALSE(PAR_EmitterHoldsBlock(&halves));
  EXPECT_FALSE(PAR_EmitterChained(&halves));
  EXPECT_EQ(PAR_ClassCount(), 1);
  // The emitter works again without a new PAR_InitEmitter, because the reset keeps its class and
  // kind and only empties its ring.
  EXPECT_EQ(Spawn(&halves, 4), 4);
}

// Spawns and kills particles of several classes and emitter kinds; after every frame the blocks
// add up and every chain is a ring.
TEST_F(ParTest, SoakKeepsEveryBlockAccountedFor) {
  Memory(0x40000);
  Queue(4096, 0x200000);  // room for every particle: none is lost to the budget
  const int32_t classes[3] = {Class(Key(1), 56), Class(Key(4), 20), Class(Key(22), 112)};
  constexpr int kEmitters = 12;
  PAR_Emitter emitters[kEmitters];
  // Class and kind both follow i % 3, so there are four emitters of each pairing: 56-byte
  // particles in blocks, 20-byte ones in chunks and 112-byte ones in halves.
  for (int i = 0; i < kEmitters; ++i) PAR_InitEmitter(&emitters[i], classes[i % 3], i % 3);
  std::vector<void*> singles;
  std::srand(1234);
  for (int frame = 0; frame < 10000; ++frame) {
    DRAW_BeginFrame();
    for (int k = 0; k < 6; ++k) {
      const int what = std::rand() % 10;
      const int32_t cls = classes[std::rand() % 3];
      if (what < 4) {
        Spawn(&emitters[std::rand() % kEmitters], 1 + std::rand() % 40, 0, std::rand() % 20);
      } else if (what < 7) {
        Spawn(&PAR_GetClass(cls)->emitter, 1 + std::rand() % 60, 0, std::rand() % 30);
      } else if (what < 9) {
        if (void* p = PAR_SpawnSingle(cls)) {
          static_cast<TestParticle*>(p)->life = std::rand() % 50;
          singles.push_back(p);
        }
      } else if (!singles.empty()) {
        const size_t i = size_t(std::rand()) % singles.size();
        PAR_Free(singles[i]);
        singles.erase(singles.begin() + long(i));
      } else {
        PAR_EmptyEmitter(&emitters[std::rand() % kEmitters]);
      }
    }
    // The singles that the draw pass is about to end.
    for (size_t i = 0; i < singles.size();) {
      // DrawFour ends a particle whose life is 0 or less before its decrement. Its half goes back
      // to the pool in that pass, so the pointer must be dropped first or it would later be freed
      // a second time.
      if (static_cast<TestParticle*>(singles[i])->life <= 0) singles.erase(singles.begin() + long(i));
      else ++i;
    }
    PAR_DrawAll(0, 31);
    // Blocks in use: whole blocks of kind-0 emitters, and every block split into chunks.
    int used = 0;
    for (int32_t c : classes) {
      PAR_Emitter* own = &PAR_GetClass(c)->emitter;
      PAR_Emitter* e = own;
      int steps = 0;
      do {
        ASSERT_EQ(e->chainNext->chainPrev, e) << "frame " << frame;
        // Chunk and half emitters are left out, since their memory already counts in
        // PAR_SplitBlockCount; adding them would count blocks twice.
        if (e->kind == PAR_KIND_BLOCK) used += int(Counts(e).size());
        if (e->kind & 0x80) {
          ASSERT_EQ(e->kind, PAR_KIND_SINGLE);
        }
        e = e->chainNext;
        // Bounds the walk, so a chain that no longer returns to its head fails the test instead of
        // hanging it.
        ASSERT_LT(++steps, 1000);
      } while (e != own);
    }
    for (void* p : singles)
      ASSERT_EQ(reinterpret_cast<PAR_Emitter*>(static_cast<uint8_t*>(p) - PAR_SINGLE_HEADER)->kind,
                PAR_KIND_SINGLE);
    ASSERT_EQ(PAR_FreeBlockCount() + used + PAR_SplitBlockCount(), 64) << "frame " << frame;
  }
  for (void* p : singles) PAR_Free(p);
  for (PAR_Emitter& e : emitters) PAR_EmptyEmitter(&e);
  for (int32_t c : classes) PAR_EmptyEmitter(&PAR_GetClass(c)->emitter);
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
}

// ---- Passes -------------------------------------------------------------------------------------

TEST_F(ParTest, CompactionMergesWholeBlocksIntoTheirPredecessor) {
  Memory(0x40000);
  const int32_t cls = Class(Key(1), 56);
  ParticleClass* c = PAR_GetClass(cls);
  struct Case {
    int counts[3];
    std::vector<int> after;
  };
  // With 73 particles to a block, 10 + 20 fit into one and become 30, while 70 + 20 = 90 do not
  // and stay apart. The empty middle block goes in both cases, and three empty blocks leave
  // nothing.
  const Case cases[] = {{{10, 0, 20}, {30}}, {{70, 0, 20}, {70, 20}}, {{0, 0, 0}, {}}};
  for (const Case& k : cases) {
    PAR_Emitter e;
    PAR_InitEmitter(&e, cls, PAR_KIND_BLOCK);
    ASSERT_EQ(Spawn(&e, 3 * 73), 3 * 73);
    PAR_Block* b = e.oldest;
    // Lowering the counts by hand has the effect of killing the particles at the end of each
    // block.
    for (int i = 0; i < 3; ++i, b = b->next) b->count = uint16_t(k.counts[i]);
    PAR_CompactEmitter(c, &e);
    EXPECT_EQ(Counts(&e), k.after);
    if (k.counts[0] == 10) {
      void* p = e.oldest->data;
      EXPECT_EQ(At(p, 9, &e).id, 9u);
      // Ids run on across blocks, so the third block starts at 2 * 73 = 146 and its twentieth
      // particle, id 165, lands in slot 29.
      EXPECT_EQ(At(p, 10, &e).id, 2u * 73) << "the third block's first particle follows";
      EXPECT_EQ(At(p, 29, &e).id, 2u * 73 + 19);
    }
    EXPECT_EQ(PAR_EmitterChained(&e), !k.after.empty());
    PAR_EmptyEmitter(&e);
  }
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
}

TEST_F(ParTest, ACallbackGivenRoomForTenParticlesKeepsTen) {
  Memory(0x40000);
  const int32_t cls = Class(Key(1, 1), 16);  // strips: four vertices a primitive
  PAR_Emitter* own = &PAR_GetClass(cls)->emitter;
  Spawn(own, 25);
  // Room for 40 vertices of four words, then 16 guard words that show a write past the capacity.
  std::vector<uint32_t> out(40 * 4 + 16, 0xDEADBEEF);
  EXPECT_EQ(DrawFour(out.data(), 40, own, nullptr), 40u);
  EXPECT_EQ(Counts(own), std::vector<int>{10});
  EXPECT_EQ(out[40 * 4], 0xDEADBEEFu);
}

TEST_F(ParTest, ClassesWithOneKeyMakeOneItemAndEachViewItsLayers) {
  Memory(0x40000);
  Queue();
  const int32_t a = Class(Key(3), 16);
  const int32_t b = Class(Key(3), 16, DrawFourToo);
  const int32_t far = Class(Key(21), 16);
  const int32_t presentation = Class(Key(30), 16);
  for (int32_t c : {a, b, far, presentation}) Spawn(&PAR_GetClass(c)->emitter, 5);
  PAR_DrawAll(0, 29);
  ASSERT_EQ(DRAW_ItemCount(), 2u);
  EXPECT_EQ(DRAW_Items()[0].key, Key(3));
  // Five particles of four vertices from each of the two classes.
  EXPECT_EQ(DRAW_Items()[0].count, 40u) << "two classes, one item";
  EXPECT_EQ(DRAW_Items()[1].key, Key(21));
  EXPECT_EQ(g_lastInfo.view, DRAW_GetView(1)) << "layers 20 to 23 through the second view";
  EXPECT_EQ(g_drawCalls, 3) << "layer 30 belongs to the presentation";
  PAR_DrawAll(30, 31);
  ASSERT_EQ(DRAW_ItemCount(), 3u);
  EXPECT_EQ(DRAW_Items()[2].key, Key(30));
  EXPECT_EQ(g_lastInfo.view, DRAW_GetView(0));
}

TEST_F(ParTest, AFullItemArrayAbandonsTheVerticesAndKeepsTheParticles) {
  Memory(0x40000);
  Queue(1);
  const int32_t cls = Class(Key(3), 16);
  Spawn(&PAR_GetClass(cls)->emitter, 5);
  static uint32_t dummy[4];
  ASSERT_EQ(DRAW_PushItem(dummy, 1, Key(1), 1, 0, nullptr), 1);
  PAR_DrawAll(0, 29);
  // The callback has already run by the time the item is refused, so the particles have aged by
  // one frame but all five stay.
  EXPECT_EQ(g_drawCalls, 1);
  EXPECT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(Counts(&PAR_GetClass(cls)->emitter), std::vector<int>{5});
}

TEST_F(ParTest, CallerOwnedEmittersAloneAreUpdatedDrawnUnchainedAndChainedAgain) {
  Memory(0x40000);
  Queue();
  const int32_t cls = Class(Key(2), 16, DrawFour, 0, Update);
  PAR_Emitter mine;
  PAR_InitEmitter(&mine, cls, PAR_KIND_HALF);
  PAR_UpdateLayers(0, 29);
  EXPECT_EQ(g_updates, 0) << "nothing to update";
  // A life of 1 lasts through the first draw below and ends in the second.
  Spawn(&mine, 3, 0, 1);
  EXPECT_TRUE(PAR_EmitterChained(&mine));
  PAR_UpdateLayers(0, 29);
  EXPECT_EQ(g_updates, 1);
  PAR_UpdateLayers(30, 31);
  EXPECT_EQ(g_updates, 1) << "another layer range";
  PAR_DrawAll(0, 29);
  EXPECT_EQ(g_drawCalls, 1);
  EXPECT_EQ(DRAW_ItemCount(), 1u);
  PAR_DrawAll(0, 29);  // the particles' life runs out
  EXPECT_FALSE(PAR_EmitterHoldsBlock(&mine));
  EXPECT_FALSE(PAR_EmitterChained(&mine)) << "unchained by compaction";
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
  Spawn(&mine, 1);
  EXPECT_TRUE(PAR_EmitterChained(&mine)) << "chained again by the next spawn";
  PAR_ReleaseEmitter(&mine);
  EXPECT_EQ(mine.classIndex, PAR_RELEASED);
  EXPECT_EQ(PAR_FreeBlockCount(), 64);
}

TEST_F(ParTest, ASingleWhoseCountFellToZeroIsFreedInThePass) {
  Memory(4096);
  Queue();
  const int32_t cls = Class(Key(2), 16);
  auto* p = static_cast<TestParticle*>(PAR_SpawnSingle(cls));
  ASSERT_NE(p, nullptr);
  p->life = 0;
  PAR_DrawAll(0, 29);
  // The draw pass itself gives back the single's half, header included, so p must not be used
  // after it. The block is whole again without a PAR_Free.
  EXPECT_FALSE(PAR_EmitterChained(&PAR_GetClass(cls)->emitter));
  EXPECT_EQ(PAR_FreeBlockCount(), 1);
}

}  // namespace
