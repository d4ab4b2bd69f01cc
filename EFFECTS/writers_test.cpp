// test-labels: beams
// The direct vertex writers, the phases, the ring mesh, the shield bubble and the fading beam.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "EFFECTS/ShieldEffect.h"
#include "EFFECTS/beams.h"
#include "EFFECTS/strip_test_support.h"
#include "ENGINE/UTIL/PSPVRAM.h"
#include "ENGINE/draw.h"
#include "ENGINE/sort.h"
#include "SHARED/WAD/loadGde.h"
#include "SHARED/mempool.h"
#include "platform/memmap/memmap.h"

namespace {

constexpr uint32_t kPoolAddr = 0x09000000u;
// The low six bits are the primitive type; the tests replace them to get a key for another writer.
// The texture sits from bit 16 and the 10 from bit 27.
constexpr uint32_t kKey = 10u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 1u << 6 | 0x05;

// The tests count draw items from zero and index them by position, so each one needs the fresh
// state that StripTestSetUp() gives.
class WritersTest : public testing::Test {
 protected:
  void SetUp() override { StripTestSetUp(); }
  void TearDown() override { StripTestTearDown(); }
};

TEST_F(WritersTest, ACommitExtendsTheLastItemOnlyForTheSameKeyAndSix) {
  void* a = FX_ReserveFlareQuads(1, 1);
  ASSERT_NE(a, nullptr);
  // One quad is six vertices of 16 bytes, 96 in all. They are cleared so that the committed
  // vertices have defined contents.
  std::memset(a, 0, 96);
  EXPECT_EQ(FX_CommitFlareQuads(6, kKey), 1) << "a new item";
  ASSERT_NE(FX_ReserveFlareQuads(1, 1), nullptr);
  // The return value tells the cases apart: 1 for a new item, 0 when the last item grew. Here the
  // item goes from 6 to 12 vertices.
  EXPECT_EQ(FX_CommitFlareQuads(6, kKey), 0) << "equal key, second value 0, 6 a primitive: extended";
  ASSERT_EQ(DRAW_ItemCount(), 1u);
  EXPECT_EQ(DRAW_Items()[0].count, 12u);
  EXPECT_EQ(DRAW_Items()[0].vertsPerPrim, 6u);
  // After this call even an equal key starts a new item, so vertices never join an item queued
  // before the invalidation.
  MATERIAL_InvalidateCache();
  EXPECT_EQ(FX_CommitFlareQuads(6, kKey), 1) << "nobody extends an item from before";
  EXPECT_EQ(FX_CommitFlareQuads(6, kKey + (1u << 6)), 1) << "another key";
  EXPECT_EQ(DRAW_ItemCount(), 3u);
  const uint32_t beamKey = (kKey & ~0x3Fu) | 0x19;
  ASSERT_NE(FX_ReserveBeamQuads(2, 1), nullptr);
  EXPECT_EQ(FX_CommitBeamQuads(2, 1, beamKey), 1);
  // Two quads of six vertices each.
  EXPECT_EQ(DRAW_Items()[3].count, 12u);
  // More than is left: no room.
  EXPECT_EQ(FX_ReserveFlareQuads(1, DRAW_DataRemaining() / 96 + 1), nullptr);
}

TEST_F(WritersTest, ASpinningRingNeedsThreeSegmentsAndRoomAndTurnsEachDraw) {
  FX_SpinningRing ring{1.0f, 2.0f, 0.5f, 2, 0.5f, 3.0f, 0x3000, 0x7000, 0xFF00FF00u};
  const VEC3 c{0, 0, 5}, axis{0, 1, 0}, ref{0, 0, 1};
  // The result is 0 both for a refused ring and for a drawn one; only a lack of room gives another
  // value. The item count is what shows whether anything was drawn.
  EXPECT_EQ(FX_DrawSpinningRing(kKey, &c, &axis, &ring, &ref), 0u);
  EXPECT_EQ(DRAW_ItemCount(), 0u) << "fewer than 3 segments";
  ring.segments = 8;
  EXPECT_EQ(FX_DrawSpinningRing(kKey, &c, &axis, &ring, &ref), 0u);
  ASSERT_EQ(DRAW_ItemCount(), 1u);
  const DRAW_Item& it = DRAW_Items()[0];
  // The strip has an inner and an outer vertex for each segment, plus a closing pair: 2 x 8 + 2 =
  // 18.
  EXPECT_EQ(it.count, 18u);
  EXPECT_EQ(it.key & 0x3F, 0x19u);
  const auto* v = static_cast<const DRAW_Vertex6*>(it.data);
  // First basis: ref x axis = (-1, 0, 0); angle 3: inner at centre + r(3) x 1.
  const VEC3 first{-1, 0, 0}, second = V3Cross(axis, first);
  // The vertices use the angle held before the call, 3.0; the step of 0.5 is added for the next
  // draw.
  EXPECT_NEAR(v[0].x, std::cos(3.0f) * first.x + std::sin(3.0f) * second.x, 1e-5f);
  EXPECT_NEAR(v[1].y, 0.5f, 1e-6f) << "outer lifted along the axis";
  EXPECT_EQ(v[2].u, 0x1000) << "u = i / segments, 0x8000 a width";
  // The closing pair lies on the first one but has u = 0x8000 instead of 0. With 0 the whole
  // texture would run backwards over the last segment.
  EXPECT_EQ(v[16].u, 0x8000);
  EXPECT_EQ(v[0].v, 0x7000);
  EXPECT_EQ(v[1].v, uint16_t(0x7000 - 0x8000));
  EXPECT_NEAR(ring.angle, 3.5f - 2.0f * 3.14159265f, 1e-5f) << "wrapped into [-pi, pi]";
  EXPECT_EQ(ring.phase, 0x2000) << "0xA000 wrapped into [0, 0x8000]";
  // A ring that does not fit answers the bytes it needed and draws nothing.
  ring.segments = 4000;
  const uint32_t items = DRAW_ItemCount();
  // For 4000 segments that is 8002 vertices of 20 bytes, 160040 bytes.
  EXPECT_EQ(FX_DrawSpinningRing(kKey, &c, &axis, &ring, &ref), (2u * 4000 + 2) * 20);
  EXPECT_EQ(DRAW_ItemCount(), items);
}

TEST_F(WritersTest, TheTubeTakesThreeToThirtyTwoSegments) {
  BovinatorTube tube{2, 4, 0.5f, 1.0f, 1.0f, 0.1f, 0xFFFFFFFFu, 0.0f};
  const VEC3 o{0, 0, 5}, dir{1, 0, 0}, ref{0, 10, 5};
  // Both limits are inclusive, so each is tried together with its neighbour outside.
  for (uint32_t s : {2u, 3u, 32u, 33u}) {
    tube.segments = s;
    const uint32_t before = DRAW_ItemCount();
    BovinatorFx_Draw(kKey, &o, &dir, &ref, &tube);
    const bool drawn = s >= 3 && s <= 32;
    ASSERT_EQ(DRAW_ItemCount(), before + (drawn ? 1u : 0u)) << s;
    if (!drawn) continue;
    const DRAW_Item& it = DRAW_Items()[before];
    // Each of the four rings is a band of 2s + 2 vertices: 32 in all for 3 segments, 264 for 32.
    EXPECT_EQ(it.count, (2 * s + 2) * 4);
    const auto* v = static_cast<const DRAW_Vertex6*>(it.data);
    // The radius runs from the start radius: the first circle lies 0.5 from the origin.
    EXPECT_NEAR(std::hypot(v[0].y - o.y, v[0].z - o.z), 0.5f, 1e-4f);
    // The axis bends towards the reference by at most 0.1 a ring: the last centre rises a little.
    const DRAW_Vertex6& end = v[it.count - 1];
    EXPECT_GT(end.x, 3.0f);
  }
  tube.segments = 8;
  // The segment count is valid again, so only the missing rings can stop the draw.
  tube.rings = 0;
  const uint32_t before = DRAW_ItemCount();
  BovinatorFx_Draw(kKey, &o, &dir, &ref, &tube);
  EXPECT_EQ(DRAW_ItemCount(), before) << "no ring";
}

TEST_F(WritersTest, TheRotationIsTheComplexProductOfTheStoredPairs) {
  FX_PhaseRows rows{};
  rows.header = {-0.1f, 0.1f, 1.0f, 1.0f, {}};
  rows.row[0].angle0 = 0.3f;
  rows.row[0].angle1 = -0.2f;
  // Equal bounds fix the length of the random pair at 2 while its direction stays free.
  rows.row[0].min0 = rows.row[0].max0 = 2.0f;
  rows.row[0].min1 = rows.row[0].max1 = 1.0f;
  // This stores the cosine and sine of the row's angles. FX_TrailRotate multiplies by the stored
  // pairs, so it has to run first.
  FX_TrailSinCos(&rows, 1);
  EXPECT_FLOAT_EQ(rows.row[0].cos0, std::cos(0.3f));
  EXPECT_FLOAT_EQ(rows.row[0].sin1, std::sin(-0.2f));
  FX_Phases ph{};
  FX_TrailSetup(&ph, &rows, 1);
  EXPECT_NEAR(std::hypot(ph.layer[0][0].x, ph.layer[0][0].y), 2.0f, 1e-4f) << "within the row's range";
  // Known values replace the random ones. (0.6, 0.8) times (0, 1) gives x = 0.6 x 0 - 0.8 x 1 =
  // -0.8 and y = 0.6 x 1 + 0.8 x 0 = 0.6.
  ph.first = {0.6f, 0.8f};
  ph.second = {0.0f, 1.0f};
  ph.layer[0][0] = {1.0f, 2.0f};
  ph.layer[0][1] = {0.0f, -1.0f};
  FX_TrailRotate(&ph, &rows, 1);
  EXPECT_FLOAT_EQ(ph.first.x, -0.8f);
  EXPECT_FLOAT_EQ(ph.first.y, 0.6f);
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  EXPECT_FLOAT_EQ(ph.layer[0][0].x, 1.0f * c - 2.0f * s);
  EXPECT_FLOAT_EQ(ph.layer[0][0].y, 1.0f * s + 2.0f * c);
  const float c1 = std::cos(-0.2f), s1 = std::sin(-0.2f);
  EXPECT_FLOAT_EQ(ph.layer[0][1].x, s1);
  EXPECT_FLOAT_EQ(ph.layer[0][1].y, -c1);
}

TEST_F(WritersTest, ARingOfEightSegmentsWrapsItsTextureAndEqualRadiiFaceOutwards) {
  RingDesc d{1, 100, 0xFFFF, 0x0FFF, 8, 33};
  MATRIX4 world{};
  world.m[0] = world.m[5] = world.m[10] = world.m[15] = 1.0f;
  const MATRIX4* target = &world;
  const uint32_t queued = SORT_QueuedCount();
  ASSERT_NE(EFFECT_BuildRingMesh(&d, &target, 0, 5, 0, 2.0f, 2.0f, 1.0f), nullptr);
  EXPECT_EQ(SORT_QueuedCount(), queued + 1);
  // Read the queued header back through a second ring's memory: the frame pool is contiguous,
  // so build the first segment's vertices from the description instead.
  auto* header = static_cast<GDE_DrawRecord*>(SORT_AllocFrameWords(sizeof(GDE_DrawRecord)));
  // This allocation serves only to find the address just past the ring. It must directly follow
  // the build, since another allocation in between would shift the distance below.
  ASSERT_NE(header, nullptr);
  // The previous ring's header lies 32 + 8 x 32 bytes back.
  const auto* ring = reinterpret_cast<const GDE_DrawRecord*>(reinterpret_cast<uint8_t*>(header) - 32 - 256);
  EXPECT_EQ(ring->triangleCount, 16u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(ring->material), 33u) << "the default texture";
  const auto* v = reinterpret_cast<const RingVertex*>(ring->triangles);
  for (int i = 0; i < 8; ++i) {
    // One repeat is 2048 units, so each of the eight segments spans 256.
    EXPECT_EQ(v[6 * i].u, 256 * i) << i;
    EXPECT_EQ(v[6 * i].v, 105) << "the description's v plus the offset";
    EXPECT_EQ(v[6 * i + 1].v, 5);
    EXPECT_EQ(v[6 * i].normal[1], 0) << "equal radii: horizontal normals";
  }
  // The last segment ends at 2048 and not at 0, or the texture would run back from 1792 across it.
  EXPECT_EQ(v[6 * 7 + 2].u, 2048) << "the last segment closes on the first at one repeat";
  EXPECT_EQ(v[0].normal[0], 127);
  EXPECT_EQ(v[1].colour, 0x0FFF);
  EXPECT_FLOAT_EQ(v[1].y, 1.0f) << "the outer circle at the height";
}

TEST_F(WritersTest, AShieldFacesTheCameraScrollsAndPulsesAndDrawsNothingWithoutMemory) {
  ShieldDesc desc = SHIELD_EnemyDesc;
  ShieldMesh mesh{};
  SHIELD_Init(&mesh, &desc);
  // (16 x 2 + 3) x 3 - 1 = 104 vertices, all in one buffer.
  EXPECT_EQ(mesh.vertexCount, (16u * 2 + 3) * 3 - 1);
  ASSERT_NE(mesh.vertices, nullptr) << "graphics memory, or the pool";
  EXPECT_EQ(desc.layers[0].key & 0x3F, 17u);
  ShieldState st{};
  SHIELD_Randomise(&st);
  EXPECT_NEAR(st.pulseCos * st.pulseCos + st.pulseSin * st.pulseSin, 1.0f, 1e-5f);
  // The random state is replaced by zero offsets and a pulse at angle 0, so that one step shows
  // each layer's scroll speed and the pulse angle directly.
  st = {1.0f, 0.0f, {}};
  SHIELD_Step(&st, &mesh);
  EXPECT_FLOAT_EQ(st.offsets[0][0], -0.01f);
  EXPECT_FLOAT_EQ(st.offsets[1][1], 0.1f);
  EXPECT_FLOAT_EQ(st.offsets[2][1], -0.03f);
  // The angle is 2 pi / 15, so the pulse comes round after 15 steps. It is kept as a cosine and
  // sine pair, which a step rotates.
  EXPECT_NEAR(st.pulseCos, std::cos(0.418879f), 1e-6f) << "the pulse turns by its angle";
  EXPECT_NEAR(st.pulseSin, std::sin(0.418879f), 1e-6f);

  // The owner at the camera: the bubble still draws, facing against the camera's forward row.
  MATRIX4 owner{};
  owner.m[0] = owner.m[5] = owner.m[10] = owner.m[15] = 1.0f;
  const VEC3 offset{0, 0, 0}, scale{1, 1, 1};
  SHIELD_Draw(&st, &mesh, &owner, &offset, &scale, 0x80);
  ASSERT_EQ(DRAW_ItemCount(), 3u) << "three layers";
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(DRAW_Items()[i].stateFlags, 15u);
    EXPECT_EQ(DRAW_Items()[i].count, mesh.vertexCount);
    // The layers share one vertex buffer; only their state differs.
    EXPECT_EQ(DRAW_Items()[i].data, mesh.vertices);
  }
  // The world matrix upload: the facing row F is minus the camera's forward row, pulse-scaled.
  const uint32_t* block = DRAW_Items()[0].stateBlock;
  ASSERT_NE(block, nullptr);
  auto word = [&](int i) {
    // Each command word carries the upper 24 bits of a float below its command byte. The shift
    // drops that byte and puts the bits back in place; the lowest 8 bits of the float are lost,
    // hence the loose tolerances.
    const uint32_t bits = block[1 + i] << 8;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  };
  const float pulse = 1.0f + 0.025f * st.pulseCos;
  EXPECT_NEAR(word(6), 0.0f, 1e-4f);
  EXPECT_NEAR(word(7), 0.0f, 1e-4f);
  // The matrix is sent as four rows of three words, so words 6 to 8 are the facing row and the
  // position starts at word 9.
  EXPECT_NEAR(word(8), -pulse, 1e-4f);
  EXPECT_NEAR(word(9), 0.0f, 1e-4f) << "centred on the owner";
  EXPECT_EQ(block[1 + 12 + 2 + 2 + 2] & 0xFF, 0x80u) << "the ambient alpha";

  // No memory at all: no vertices, nothing drawn, nothing written through null.
  ShieldDesc big = desc;
  // By the count above this would take 4003 x 2000 - 1 = 8005999 vertices, more than either source
  // of memory can give.
  big.rings = 2000;
  big.segments = 2000;
  ShieldMesh none{};
  SHIELD_Init(&none, &big);
  // The count is cleared along with the pointer, and SHIELD_Draw then queues nothing for this
  // mesh.
  EXPECT_EQ(none.vertexCount, 0u);
  EXPECT_EQ(none.vertices, nullptr);
  SHIELD_Draw(&st, &none, &owner, &offset, &scale, 0x80);
  EXPECT_EQ(DRAW_ItemCount(), 3u);
}

TEST_F(WritersTest, AFadingBeamPlacesItsPointsFadesAndFinishes) {
  const int32_t cls = BEAM_Start(30, DRAW_TEXTURE_NONE, 0, 0, 0, 1);
  ASSERT_GE(cls, 0);
  EXPECT_EQ(PAR_GetClassKey(cls), 30u << 27 | uint32_t(DRAW_TEXTURE_NONE) << 16 | 0x2000 | 1u << 6 | 0x21);
  VEC3 a{-0.2f, 0, 5}, b{0.2f, 0, 5};
  BeamNode node{};
  BEAM_Init(&node, cls, &a, &b, 30, &BEAM_PresentationDescs[0], 0.1f);
  EXPECT_EQ(EmitterLive(&node.emitter), 3) << "0.4 long at 1 a unit: count 2, three points";
  EXPECT_EQ(node.alphaStep, 8u);
  std::vector<DRAW_Vertex8> out(64);
  const PAR_ClassInfo info{DRAW_GetView(0), 64, 64};
  // The beam needs 8 vertices, and a smaller budget gives none rather than part of it. The refused
  // call does not fade the beam either: the first full draw still has alpha 0x77.
  EXPECT_EQ(BEAM_Callback(out.data(), 3, &node.emitter, &info), 0u) << "a budget of 3";
  int frames = 0;
  // BEAM_GetAlpha answers whether the fade is over, not an alpha value.
  while (!BEAM_GetAlpha(&node) && frames < 40) {
    const uint32_t n = BEAM_Callback(out.data(), 64, &node.emitter, &info);
    // Two vertices for each of the three points and one extra at either end make 8, so the points'
    // pairs start at out[1], out[3] and out[5].
    ASSERT_EQ(n, 8u);
    if (frames == 0) {
      EXPECT_EQ(out[1].colour, 0x77FFFF00u);
      EXPECT_NEAR(out[1].y, 0.3f, 1e-5f) << "the start width, across the beam";
      EXPECT_NEAR(out[5].y, 1.2f, 1e-5f) << "the end width";
      // u starts at the 0.1 given to BEAM_Init and grows with the distance; the middle point is
      // 0.2 along.
      EXPECT_FLOAT_EQ(out[3].u, 0.1f + 0.2f);
      EXPECT_EQ(out[7].colour, 0u);
    }
    ++frames;
  }
  // 0x77 is 119. After 14 draws 119 - 112 = 7 is left, less than one step, so the fifteenth ends
  // at 0 instead of wrapping.
  EXPECT_EQ(frames, 15) << "alpha 0x77 in steps of 8";
  EXPECT_EQ(node.startColour, 0u);
  EXPECT_EQ(node.endColour >> 24, 0u);
  FX_EmitterNodeInit(&node.emitter);
  // A fade of no frames is over in the first draw rather than a division by zero.
  BEAM_Init(&node, cls, &a, &b, 0, &BEAM_PresentationDescs[1], 0.1f);
  // The only draw still gives all its vertices; the beam counts as finished after it.
  EXPECT_EQ(BEAM_Callback(out.data(), 64, &node.emitter, &info), 8u);
  EXPECT_EQ(BEAM_GetAlpha(&node), 1u);
  FX_EmitterNodeInit(&node.emitter);
}

}  // namespace
