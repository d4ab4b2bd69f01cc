// test-labels: sound
#include "ENGINE/sound/sound_test_support.h"
#include "platform/audio/audio.h"

#include <atomic>
#include <thread>

namespace soundtest {
namespace {

// One unit away, well inside the near distance of 5 that the fixture's definitions use, so
// distance takes nothing off the volume.
const VEC3 kOne{1, 0, 0};

// The fixture loads a one-shot, a loop and two scripts, and its tests then drive the pool either
// pass by pass or through SND_Update. Both plain definitions have a near distance of 5 and a far
// distance of 15; the positions and gains expected below are derived from those two numbers.
class PositionalTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    std::vector<wadw::Asset> a = {Vag("tone.vag", 2.0), Vag("loop.vag", 0.5, true)};
    a.push_back(Def("plain", "tone.vag", 0, 64, 5.0f, 15.0f));
    a.push_back(Def("looping", "loop.vag", 0, 64, 5.0f, 15.0f));
    // The instructions after marker 11 are reached when the sound is stopped with release. The 9
    // left in register 0 is the proof that they ran.
    AddScript(&a, "released", "play sample=loop.vag\nhold\n@11\nsetreg reg=0 value=9\nend\n");
    AddScript(&a, "parent", "child sound=plain\nchild sound=plain\nhold\n");
    UseArchive(a);
  }
  // A sound at a point on the x axis, started as a moby sound is.
  SND_Positional* At(const char* name, float x, SND_Positional** slot) {
    // The slot has to outlive the record, because the pool writes through it again when the record
    // is moved or removed. A start beyond the far distance still counts as a success here.
    VEC3 at{x, 0, 0};
    EXPECT_TRUE(SND_PlayAt(Fix(name), &at, slot, 0.0f));
    return *slot;
  }
};

TEST_F(PositionalTest, PoolOf64RefusesThe65thWithANullSlot) {
  // Records keep the addresses of their slots, so static storage keeps all 65 addresses valid
  // after the test body returns.
  static SND_Positional* slots[65];
  for (int i = 0; i < 64; ++i) ASSERT_NE(SND_AllocPositional(&slots[i]), nullptr) << i;
  // A non-null junk value shows that the refusal itself writes null, rather than leaving the slot
  // as it was.
  slots[64] = reinterpret_cast<SND_Positional*>(1);
  EXPECT_EQ(SND_AllocPositional(&slots[64]), nullptr);
  EXPECT_EQ(slots[64], nullptr);
  EXPECT_FALSE(SND_PlayAt(Fix("plain"), nullptr, &slots[64], 0.0f));
  EXPECT_EQ(Count(), 64u);
}

TEST_F(PositionalTest, AttenuationAndSideGainsFollowTheListener) {
  struct Case {
    float d;
    float gain;
  };
  // The listener's row 0 is +x: a source on +x sounds from the left only.
  const Case cases[] = {{5.0f, 1.0f}, {10.0f, 0.25f}, {15.0f, 0.0f}, {20.0f, 0.0f}};
  // Halfway from near to far, at 10, half the range is left and the expected gain is its square,
  // 0.25. From 15 outwards it is 0.
  for (const Case& c : cases) {
    SND_ClearPositionals();
    SND_ClearVoiceSlots();
    GAME_FrameCounter += 10;
    SND_Positional* slot = nullptr;
    SND_Positional* r = At("looping", c.d, &slot);
    r->tPosition = r->position;
    // At 15 and beyond the start may leave the sound idle. It is then forced active so that a
    // voice exists whose zero gain can be read.
    ASSERT_TRUE(r->tState == PES_ACTIVE || c.d >= 15.0f) << c.d;
    r->tState = PES_ACTIVE;
    Passes(1);
    ASSERT_EQ(r->refs[0].noVoice, 0) << c.d;
    EXPECT_NEAR(r->refs[0].left, c.gain, 1e-6) << c.d;
    EXPECT_EQ(r->refs[0].right, 0.0f) << c.d;
  }
  // Straight ahead: full on both sides.
  SND_Positional* slot = nullptr;
  // At distance 3 the source is inside the near distance, so the gains that follow depend on
  // direction alone. Moving it to -3 on x swaps the silent side compared with the cases above.
  SND_Positional* r = At("looping", 0.0f, &slot);
  r->tPosition = r->position = VEC3{0, 0, 3};
  Passes(2);
  EXPECT_EQ(r->refs[0].left, 1.0f);
  EXPECT_EQ(r->refs[0].right, 1.0f);
  r->tPosition = VEC3{-3, 0, 0};
  Passes(2);
  EXPECT_EQ(r->refs[0].left, 0.0f);
  EXPECT_EQ(r->refs[0].right, 1.0f);
}

TEST_F(PositionalTest, DopplerSettlesAndStaysWithinItsLimit) {
  SND_Positional* slot = nullptr;
  SND_Positional* r = At("looping", 100.0f, &slot);
  r->farDist = 1000.0f;
  r->tState = PES_ACTIVE;
  Passes(1);
  // The speed comes from the change in distance between updates, so the starting distance is
  // pinned to 100 and the first step measures just its own movement.
  r->prevDistance = 100.0f;
  // 200 steps of 8.33 / 30 bring the source from 100 to about 44.5. It does not pass the listener,
  // so the approach speed stays constant and the pitch can settle.
  for (int i = 0; i < 200; ++i) {
    r->tPosition.x -= 8.33f / 30.0f;
    SND_UpdatePositionalSound(r);
  }
  // The expected ratio is about 1.0345: an approaching source sounds higher.
  EXPECT_NEAR(r->refs[0].pitch, 250.0f / (250.0f - 8.33f), 1e-3);
  for (int i = 0; i < 200; ++i) {
    r->tPosition.x += 500.0f / 30.0f;
    SND_UpdatePositionalSound(r);
    EXPECT_GE(r->refs[0].pitch, 0.5f);
  }
  // Receding at 500, the same formula would give 250 / 750, about 0.33, so it is the lower limit
  // of 0.5 that shows here.
  EXPECT_FLOAT_EQ(r->refs[0].pitch, 0.5f);
}

TEST_F(PositionalTest, CompactionMovesTheLastRecordWithEverythingThatPointsAtIt) {
  SND_Positional *a = nullptr, *b = nullptr, *c = nullptr;
  // The order of the starts fixes the pool order the test relies on: a is 0, b is 1, the parent is
  // 2 and its children become 3 and 4.
  At("plain", 1.0f, &a);
  At("plain", 1.0f, &b);
  ASSERT_TRUE(SND_PlayAt(Fix("parent"), &kOne, &c, 0.0f));
  Passes(4);  // the parent spawns its two children, the plain sounds key on
  ASSERT_EQ(Count(), 5u);
  ASSERT_NE(c->children[0], nullptr);
  SND_Positional* child = c->children[1];
  // A child's owner slot lies inside its parent's record, so moving the parent has to redirect
  // this pointer as well.
  ASSERT_EQ(c->children[1]->handleSlot, &c->children[1]);
  // The middle record b finishes: the last record (the parent's second child) moves into it.
  SND_Positional* oldB = b;
  // The state and the free voice reference are both set by hand so that the next update treats the
  // record as done and removes it.
  b->tState = PES_FINISHED;
  b->refs[0].noVoice = 1;
  SND_Update(nullptr, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(Count(), 4u);
  EXPECT_EQ(c->children[1], oldB) << "the child's owner slot followed it";
  EXPECT_EQ(oldB->poolIndex, 1);
  ASSERT_EQ(oldB->refs[0].noVoice, 0);
  // The voice points into the record. Without the correction it would go on working with the place
  // the record has left.
  EXPECT_EQ(SND_GetVoiceSlot(oldB->refs[0].voice)->ref, &oldB->refs[0]) << "the voice's back-reference followed it";
  (void)child;
  // The last record (the first child) finishes: removed where it is, the parent's entry cleared.
  c->children[0]->tState = PES_FINISHED;
  c->children[0]->refs[0].noVoice = 1;
  SND_Update(nullptr, nullptr);
  EXPECT_EQ(c->children[0], nullptr);
  // Now the parent is last: it moves into the first record's place, with its children's slots.
  SND_Positional* parentBefore = c;
  // The records left are a at 0, the second child at 1 and the parent at 2, so freeing 0 moves the
  // parent.
  a->tState = PES_FINISHED;
  a->refs[0].noVoice = 1;
  SND_Update(nullptr, nullptr);
  ASSERT_NE(c, parentBefore) << "the owner's handle follows the moved parent";
  EXPECT_EQ(c->poolIndex, 0);
  EXPECT_EQ(c->children[1]->handleSlot, &c->children[1]);
  EXPECT_EQ(Count(), 2u);
}

TEST_F(PositionalTest, LoopingSoundBeyondFarStartsWhenTheListenerComesNear) {
  SND_Positional *loop = nullptr, *once = nullptr;
  // Both start at 30, twice the far distance. The looping one is kept waiting without a voice, the
  // other has nothing to wait for.
  At("looping", 30.0f, &loop);
  At("plain", 30.0f, &once);
  EXPECT_EQ(loop->state, PES_IDLE);
  EXPECT_EQ(once->state, PES_IDLE);
  Passes(2);
  SND_Update(nullptr, nullptr);
  EXPECT_EQ(once, nullptr) << "a non-looping sound out of range is removed";
  EXPECT_NE(loop, nullptr);
  EXPECT_EQ(loop->refs[0].noVoice, 1);
  // The listener is now 10 from the source, within the far distance of 15.
  Listen(VEC3{20, 0, 0});
  Passes(3);
  EXPECT_EQ(loop->refs[0].noVoice, 0) << "within far: keyed on";
}

TEST_F(PositionalTest, StopWithReleaseRunsTheReleaseSectionAndFailsafeKillsNewRecords) {
  SND_Positional* r = nullptr;
  ASSERT_TRUE(SND_PlayAt(Fix("released"), &kOne, &r, 0.0f));
  // The stop clears the owner's slot while the record is still running its release section, so the
  // address is kept here for the later checks.
  SND_Positional* rec = r;
  Passes(3);
  ASSERT_EQ(rec->refs[0].noVoice, 0);
  SND_Stop(rec, 1);
  EXPECT_EQ(r, nullptr) << "the owner's slot is cleared";
  Passes(3);
  EXPECT_EQ(rec->registers[0], 9) << "the release section ran";
  EXPECT_EQ(rec->tState, PES_IDLE);
  // A record never started stays in PES_NEW until 64 housekeeping passes have gone by.
  ErrCapture reports;
  SND_Positional* idle = nullptr;
  SND_Positional* n = SND_AllocPositional(&idle);
  // The record has no definition yet, so the report can name it just by this signature.
  n->signature = wadw::NameSignature("plain");
  // Housekeeping runs in every second pass, so 126 passes count the failsafe down from 64 to 1,
  // and the next two trip it.
  Passes(2 * 63);
  EXPECT_EQ(n->tState, PES_NEW);
  Passes(2);
  EXPECT_EQ(n->tState, PES_IDLE);
  EXPECT_EQ(reports.Text(0), "Failsafe Tripped on Sound 'plain'-- was in PES_NEW for too long! It was killed.");
}

TEST_F(PositionalTest, HousekeepingRunsInPassesOneThreeFive) {
  SND_Positional* slot = nullptr;
  SND_Positional* n = SND_AllocPositional(&slot);
  // The count starts at 64 and drops in passes 1, 3 and 5, which gives 63, 63, 62, 62, 61.
  const int expected[] = {63, 63, 62, 62, 61};
  for (int pass = 0; pass < 5; ++pass) {
    Passes(1);
    EXPECT_EQ(n->newFailsafe, expected[pass]) << pass + 1;
  }
}

TEST(SoundThread, StartsOnceStopsOnceAndReportsStartUpFailures) {
  // The loops below wait for real threads to make progress, so the clock has to run by itself.
  plat::KernelUseVirtualClock(false);
  ErrCapture reports;
  // Taking the output channel first makes SND_Init fail in a known way. It is released again
  // before the start that must succeed.
  ASSERT_EQ(sceAudioOutput2Reserve(1024), 0);
  EXPECT_EQ(SND_Init(), 0) << "the channel is taken";
  EXPECT_EQ(reports.Text(0), "sceAudioOutput2Reserve failing: 0x80260002");
  EXPECT_EQ(reports.Severity(0), ERR_FATAL);
  ASSERT_EQ(sceAudioOutput2Release(), 0);
  ASSERT_EQ(SND_Init(), 1);
  EXPECT_EQ(SND_StartSoundThread(), 1) << "already running";
  // An unchanged number of kernel objects shows that the repeated start created no second thread.
  int before = plat::KernelObjectCount();
  EXPECT_EQ(SND_StartSoundThread(), 1);
  EXPECT_EQ(plat::KernelObjectCount(), before);
  uint64_t blocks = audio::BlocksOutput();
  // Gives up after 200 waits of 5 ms, about a second, so a dead thread fails the test rather than
  // hanging it.
  for (int i = 0; i < 200 && audio::BlocksOutput() < blocks + 3; ++i) sceKernelDelayThread(5000);
  EXPECT_GE(audio::BlocksOutput(), blocks + 3);
  // The start fills the record's states under "pos_sounds": held elsewhere, a start waits for it.
  std::vector<wadw::Asset> assets = {Vag("tone.vag", 0.2), Def("plain", "tone.vag")};
  std::string error;
  MEM_AttachBlock(plat::Ptr(plat::kUserMemBase), plat::kUserMemSize);
  LOADER_SetLevelWad(lvlw::MakePoolImage(assets, &error));
  GDE_Sound* plain = LOADER_FixupSound(wadw::NameSignature("plain"));
  ASSERT_NE(plain, nullptr);
  SND_Positional* handle = nullptr;
  SND_Positional* record = SND_AllocPositional(&handle);
  SND_SetupPositional(record, plain, &handle, nullptr, 1, 1, 0, 1.0f, 0.5f, 5.0f, 15.0f, 1.0f, 1.0f);
  std::atomic<int> stage{0};
  // The stages are 1 for lock held, 2 for the main thread about to start the sound, and 3 for
  // about to unlock. The 30 ms delay lets SND_Start reach the lock, and 3 is stored before
  // unlocking, so a start that waited must see it.
  std::thread holder([&] {
    sceKernelLockMutex(SND_Mutex(), 1, nullptr);
    stage = 1;
    while (stage != 2) sceKernelDelayThread(1000);
    sceKernelDelayThread(30000);
    stage = 3;
    sceKernelUnlockMutex(SND_Mutex(), 1);
  });
  while (stage != 1) sceKernelDelayThread(1000);
  stage = 2;
  EXPECT_TRUE(SND_Start(record));
  EXPECT_EQ(stage.load(), 3) << "the start waited for the lock";
  holder.join();
  SND_StopSoundThread();
  SND_StopSoundThread();
  EXPECT_EQ(SND_Shutdown(), 1);
  LOADER_SetLevelWad(nullptr);
  EXPECT_FALSE(audio::Reserved());
  EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace soundtest

namespace soundtest {
namespace {

TEST_F(PositionalTest, StopAllEmptiesThePoolAndItsVoicesLeaveTheRecordsAlone) {
  SND_Positional *a = nullptr, *b = nullptr;
  At("looping", 1.0f, &a);
  Passes(2);
  // The stop nulls the handle, so the address is kept to show that the next sound gets the same
  // record.
  SND_Positional* record = a;
  ASSERT_EQ(record->refs[0].noVoice, 0);
  int voice = record->refs[0].voice;
  SND_StopAll(1);
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(Count(), 0u);
  // The voice outlives its record: the pool is already empty while the voice has merely been asked
  // to stop.
  EXPECT_EQ(SND_GetVoiceSlot(voice)->stopRequest, 2);
  // A new sound takes the same record before the old voice has ended.
  At("looping", 1.0f, &b);
  ASSERT_EQ(b, record);
  // Long enough for the old voice to end while the new sound owns the record. If it still referred
  // to that record, its end would mark the new sound's reference as free.
  Passes(2 * 12);  // past the old voice's grace
  EXPECT_EQ(SND_GetVoiceSlot(voice)->sound, nullptr) << "the old voice has ended";
  EXPECT_EQ(b->refs[0].noVoice, 0) << "the new sound's voice is its own";
  EXPECT_NE(SND_GetVoiceSlot(b->refs[0].voice)->ref, nullptr);
}

}  // namespace
}  // namespace soundtest
