// test-labels: ge render
// The list processor: flow commands, signals, stalls, and bad lists reported once and skipped.
#include <gtest/gtest.h>

#include "platform/ge/ge.h"
#include "platform/ge/ge_cmd.h"
#include "platform/ge/ge_test_scene.h"

using namespace getest;
using namespace ge;

namespace {

// Feeds the list processor hand-written command words and checks the state each list ends in, the
// reports it leaves and the callbacks it fires. The list tests put raw words at a fixed place in
// list memory, queue them and read the outcome from a sync call, so a new list overwrites the one
// before. Faults are read back through Reports(), which must be cleared before a run for its count
// to mean anything. The last test queues nothing and checks only how single command words decode
// to text.
uint32_t* RawList() { return static_cast<uint32_t*>(plat::Ptr(kListAddr + 0x20000)); }

// No stall address and no callback id (-1), so nothing holds the list back, and the value returned
// is its state after the sync in mode 0.
int RunWords(const std::vector<uint32_t>& words) {
  uint32_t* l = RawList();
  std::copy(words.begin(), words.end(), l);
  int id = sceGeListEnQueue(l, nullptr, -1, nullptr);
  return sceGeListSync(id, 0);
}

// Commands carry 24 bits, so address bits 24 to 28 travel in BASE, at bits 16 to 20: 0x08800000
// gives 0x080000. It must come before the command that holds the low 24 bits.
uint32_t BaseOf(uint32_t a) { return Word(CMD_BASE, ((a >> 24) & 0x1F) << 16); }

TEST(GeList, BadListsAreReportedOnceAndSkipped) {
  const uint32_t list = kListAddr + 0x20000;
  const uint32_t verts = kDataAddr;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    const char* report;  // text the one report holds
  };
  // A sprite of two 12-byte vertices at the data area, drawn in through mode.
  auto sprite = [&](uint32_t vaddr, int count) {
    return std::vector<uint32_t>{Word(CMD_VTYPE, kCV), BaseOf(vaddr), Word(CMD_VADDR, vaddr & 0xFFFFFF),
                                 Word(CMD_PRIM, (PRIM_SPRITES << 16) | uint32_t(count))};
  };
  auto cat = [](std::vector<uint32_t> a, const std::vector<uint32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Every case ends with a good sprite and these two words, so reaching them shows that the list
  // went on past its fault.
  const std::vector<uint32_t> end = {Word(CMD_FINISH, 0), Word(CMD_END, 0)};
  // The size fields are powers of two: 10 and 9 ask for 1024 x 512, and BeginDraw refuses any
  // exponent above 9. The fault is thus raised by the draw, not by these words.
  const std::vector<uint32_t> texture512 = {Word(CMD_TEXTURE, 1), Word(CMD_TEX_ADDR0, verts & 0xFFFFFF),
                                            Word(CMD_TEX_BW0, 1024 | ((verts >> 8) & 0x1F0000)),
                                            Word(CMD_TEX_SIZE0, 10 | (9 << 8)), Word(CMD_TEX_FORMAT, PSM_8888)};
  // The address is 0x09FFF000, and 512 rows of 2048 bytes from there need 1 MiB. Texturing stays
  // on, so the sprite that follows fails as well.
  const std::vector<uint32_t> textureFar = {Word(CMD_TEXTURE, 1), Word(CMD_TEX_ADDR0, 0xFFF000),
                                            Word(CMD_TEX_BW0, 512 | (0x09 << 16)), Word(CMD_TEX_SIZE0, 9 | (9 << 8)),
                                            Word(CMD_TEX_FORMAT, PSM_8888)};
  const Case cases[] = {
      {"jump outside memory", cat({Word(CMD_BASE, 0x0F << 16), Word(CMD_JUMP, 0xF00100)}, cat(sprite(verts, 2), end)), "jump outside memory"},
      {"call outside memory", cat({Word(CMD_BASE, 0x1F << 16), Word(CMD_CALL, 0x000100)}, cat(sprite(verts, 2), end)), "call outside memory"},
      {"unknown command", cat({Word(0xF3, 0x123456)}, cat(sprite(verts, 2), end)), "unknown command"},
      {"vertices past the end of memory", cat(sprite(plat::kMemEnd - 24, 4), cat(sprite(verts, 2), end)), "vertices outside memory"},
      {"texture wider than 512", cat(texture512, cat(sprite(verts, 2), end)), "texture larger than 512"},
      {"texture outside memory", cat(textureFar, cat(sprite(verts, 2), end)), "texture outside memory"},
      {"return without call", cat({Word(CMD_RET, 0)}, cat(sprite(verts, 2), end)), "return without call"},
  };
  for (const Case& c : cases) {
    Scene s;
    s.Begin();
    s.Run();
    CV* v = static_cast<CV*>(plat::Ptr(verts));
    v[0] = {0xFFFFFFFF, 0, 0, 0, 0};
    v[1] = {0xFFFFFFFF, 4, 4, 0, 0};
    // Drops whatever the scene's own list reported, so the count below belongs to the raw list
    // alone.
    Reports().clear();
    // Run the same list twice: the fault is reported once.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RunWords(c.words), GE_LIST_DONE) << c.name;
    // Fatal on a mismatch, because the lines below index the first report.
    ASSERT_EQ(Reports().size(), 1u) << c.name;
    EXPECT_NE(Reports()[0].find(c.report), std::string::npos) << Reports()[0];
    char at[16];
    std::snprintf(at, sizeof at, "0x%08X", list);
    EXPECT_NE(Reports()[0].find("at 0x"), std::string::npos) << Reports()[0];
    // Only textures spoil the sprite after them; the others leave a good draw behind the fault.
    bool spriteDrawn = (Scene::Pixel(1, 1) & 0xFFFFFF) == 0xFFFFFF;
    EXPECT_EQ(spriteDrawn, std::string(c.report).find("texture") == std::string::npos) << c.name;
  }
}

TEST(GeList, RunawayListsAndListsWithoutEndStop) {
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    const char* report;
  };
  const uint32_t list = kListAddr + 0x20000;
  // Neither list has an END. The jump repeats its two words at one level, while each call nests
  // one deeper, so they meet different limits.
  const Case cases[] = {
      {"jump to itself", {BaseOf(list), Word(CMD_JUMP, list & 0xFFFFFF)}, "too long"},
      {"call to itself", {BaseOf(list), Word(CMD_CALL, list & 0xFFFFFF)}, "too deep"},
  };
  for (const Case& c : cases) {
    ge::Reset();
    Reports().clear();
    // The VRAM list at the end of this test sets no hook of its own and relies on this one.
    ge::SetReportHook(CollectReport);
    EXPECT_EQ(RunWords(c.words), GE_LIST_DONE) << c.name;
    ASSERT_FALSE(Reports().empty()) << c.name;
    EXPECT_NE(Reports()[0].find(c.report), std::string::npos) << Reports()[0];
  }
  // A list at the very end of VRAM's mirrors with no END runs off them and is stopped there.
  ge::Reset();
  Reports().clear();
  // Eight bytes before the end leave room for exactly two words, so the third fetch is the first
  // one outside.
  uint32_t* last = static_cast<uint32_t*>(plat::Ptr(plat::kVramBase + plat::kVramMirrors * plat::kVramSize - 8));
  last[0] = Word(CMD_NOP, 0);
  last[1] = Word(CMD_NOP, 0);
  int id = sceGeListEnQueue(last, nullptr, -1, nullptr);
  EXPECT_EQ(sceGeListSync(id, 0), GE_LIST_DONE);
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("list runs outside memory"), std::string::npos);
}

struct Signals {
  std::vector<int> signals, finishes;
  bool resume = true;
};
// Global because the callbacks are plain function pointers and their lambdas can capture nothing.
Signals g_sig;

TEST(GeList, CallsSignalsStallsAndFinish) {
  ge::Reset();
  g_sig = Signals{};
  GeCallbackData cb{[](int v, void*) {
                      g_sig.signals.push_back(v);
                      if (g_sig.resume) sceGeContinue();
                    },
                    nullptr, [](int v, void*) { g_sig.finishes.push_back(v); }, nullptr};
  int cbid = sceGeSetCallback(&cb);
  uint32_t* sub = static_cast<uint32_t*>(plat::Ptr(kListAddr + 0x30000));
  // The signal's kind sits from bit 16 up and its value in the low 16 bits, here 0x11. After a
  // continuing signal the list goes on past the END to the RET.
  sub[0] = Word(CMD_SIGNAL, (GE_SIGNAL_CONTINUE << 16) | 0x11);
  sub[1] = Word(CMD_END, 0);
  sub[2] = Word(CMD_RET, 0);
  uint32_t* l = RawList();
  const uint32_t subAddr = plat::Addr(sub);
  uint32_t words[] = {BaseOf(subAddr), Word(CMD_CALL, subAddr & 0xFFFFFF), Word(CMD_SIGNAL, (GE_SIGNAL_PAUSE << 16) | 0xDEAD),
                      Word(CMD_END, 0), Word(CMD_FINISH, 7), Word(CMD_END, 0)};
  std::copy(std::begin(words), std::end(words), l);
  // Stalled at the pause signal's END: nothing after the stall runs.
  int id = sceGeListEnQueue(l, l + 2, cbid, nullptr);
  EXPECT_EQ(sceGeListSync(id, 1), GE_LIST_STALLING);
  // The stall address l + 2 is the pause SIGNAL itself, so only BASE, CALL and the sub-list have
  // run: 0x11 has arrived, 0xDEAD has not.
  EXPECT_EQ(g_sig.signals, (std::vector<int>{0x11}));
  // Moving the stall lets it run; the callback continues the pause at once.
  sceGeListUpdateStallAddr(id, nullptr);
  EXPECT_EQ(sceGeListSync(id, 1), GE_LIST_DONE);
  EXPECT_EQ(g_sig.signals, (std::vector<int>{0x11, 0xDEAD}));
  EXPECT_EQ(g_sig.finishes, (std::vector<int>{7}));
  // Without a continue the list waits at the pause, and the next list queues behind it.
  g_sig = Signals{};
  g_sig.resume = false;
  id = sceGeListEnQueue(l, nullptr, cbid, nullptr);
  // Starts at the fifth word, so this list is only FINISH 7 and END.
  int second = sceGeListEnQueue(l + 4, nullptr, cbid, nullptr);
  EXPECT_EQ(sceGeListSync(id, 1), GE_LIST_PAUSED);
  EXPECT_EQ(sceGeListSync(second, 1), GE_LIST_QUEUED);
  sceGeContinue();
  EXPECT_EQ(sceGeDrawSync(1), GE_LIST_DONE);
  // One finish from each list: the continue released the first, and the second ran after it.
  EXPECT_EQ(g_sig.finishes, (std::vector<int>{7, 7}));
  sceGeUnsetCallback(cbid);
}

TEST(GeTrace, DecodesFields) {
  struct Case {
    uint32_t word;
    const char* text;
  };
  // In 0xDF0002A2 the low nibbles, from the right, are src 2, dst 10 and op 2. In the vertex type
  // 0x80011E, bits 0-1 give tex 2, bits 2-4 color 7, bits 7-8 pos 2 and bit 23 through; the weight
  // count is printed as 1 though its bits are 0.
  const Case cases[] = {
      {Word(CMD_PRIM, (PRIM_SPRITES << 16) | 128), "PRIM          sprites count=128"},
      {0xDF0002A2, "BLEND_FUNC    src=2 dst=10 op=2"},
      {0xDCFFFF01, "STEST_FUNC    always ref=0xFF mask=0xFF"},
      {Word(CMD_VTYPE, 0x80011E), "VTYPE         tex=2 color=7 normal=0 pos=2 weight=0 index=0 weights=1 through"},
      {Word(CMD_WORLD_DATA, FloatArg(1.5f)), "WORLD         1.5"},
      {0xF3000001, "UNKNOWN       arg=0x000001"},
  };
  for (const Case& c : cases) {
    char line[200];
    DecodeCommand(0x08800000, c.word, line, sizeof line);
    // A substring search, so the address passed in and anything else on the line are not checked.
    EXPECT_NE(std::string(line).find(c.text), std::string::npos) << line;
  }
}

}  // namespace
