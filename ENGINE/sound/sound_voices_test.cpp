// test-labels: sound sas
#include "ENGINE/sound/sound_test_support.h"

namespace soundtest {
namespace {

// Adds an archive of short tones to the shared set-up and starts them through SND_PlayDirect, with
// no positional records in between. The tests then step the mixer and the housekeeping by hand, so
// each can count exact passes.
class VoiceTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    std::vector<wadw::Asset> a = {Vag("tone.vag", 0.5), Vag("loop.vag", 0.5, true), Vag("half.vag", 0.1, false, 22050)};
    // The number in the name is the priority, so p30 is the first to be stolen and p10 the last.
    for (int p : {10, 20, 30}) a.push_back(Def("p" + std::to_string(p), "tone.vag", 0, uint32_t(p)));
    a.push_back(Def("looping", "loop.vag"));
    a.push_back(Def("half", "half.vag"));
    a.push_back(Def("full", "tone.vag"));
    AddScript(&a, "scripted", "play sample=tone.vag\n");
    UseArchive(a);
  }
  // By default the envelope holds at full: level 15 is full scale, and sustain row 127 has rate 0.
  // Volumes and pitch are 1 with no send, so a test sees only what it changes itself.
  bool Play(GDE_Sound* s, SND_VoiceRef* ref, uint8_t sustainMode = 0, uint8_t sustainRate = 127) {
    return SND_PlayDirect(s, ref, 0, 0, 15, 15, sustainMode, sustainRate, 1.0f, 1.0f, 1.0f, 0.0f, 0, 0) != 0;
  }
};

TEST_F(VoiceTest, RefusesScriptsHeldReferencesMissingDataAndFastRepeats) {
  ErrCapture reports;
  SND_VoiceRef ref;
  SND_VoiceRefInit(&ref);
  GDE_Sound* script = Fix("scripted");
  ASSERT_NE(script, nullptr);
  EXPECT_FALSE(Play(script, &ref));
  EXPECT_EQ(reports.Text(0), "SND_PlayDirect() - Sound scripted is a script and cannot be played by the low level api.");
  GDE_Sound* s = Fix("full");
  ASSERT_TRUE(Play(s, &ref));
  EXPECT_EQ(ref.noVoice, 0);
  SND_VoiceRef other;
  SND_VoiceRefInit(&other);
  // Interval 0 means 0.1 s: two frames later is too soon, four frames later is not.
  GAME_FrameCounter += 2;
  EXPECT_FALSE(Play(s, &other));
  EXPECT_EQ(other.noVoice, 1);
  GAME_FrameCounter += 2;
  EXPECT_TRUE(Play(s, &other));
  // Ten frames are 0.33 s, well past the repeat guard, so only the held reference can be the
  // reason for the refusal.
  GAME_FrameCounter += 10;
  EXPECT_FALSE(Play(s, &ref)) << "the reference already holds a voice";
  // Changed in a copy, so that the loaded definition keeps its data.
  GDE_Sound none = *s;
  none.data = 0;
  SND_VoiceRef third;
  SND_VoiceRefInit(&third);
  EXPECT_FALSE(Play(&none, &third));
  // Only the script was reported; the other refusals are silent.
  EXPECT_EQ(reports.size(), 1u);
}

TEST_F(VoiceTest, StealsTheLeastImportantVoiceOrRefuses) {
  GDE_Sound* p10 = Fix("p10");
  GDE_Sound* p20 = Fix("p20");
  GDE_Sound* p30 = Fix("p30");
  // Static, because the voice slots keep pointers to these references and to the copies below.
  static SND_VoiceRef refs[34];
  for (SND_VoiceRef& r : refs) SND_VoiceRefInit(&r);
  // Slots 0..31: copies of p20, with p30 copies in slots 5 and 9.
  static GDE_Sound copies[32];
  for (int i = 0; i < 32; ++i) {
    // Each copy has its own time of last play, so 32 starts in one frame pass the repeat guard.
    copies[i] = *(i == 5 || i == 9 ? p30 : p20);
    ASSERT_TRUE(Play(&copies[i], &refs[i])) << i;
    EXPECT_EQ(refs[i].voice, i);
  }
  // All 32 slots are taken now, so this start has to steal.
  ASSERT_TRUE(Play(p10, &refs[32]));
  EXPECT_EQ(refs[32].voice, 5) << "greatest number, lowest slot";
  EXPECT_EQ(refs[5].noVoice, 1);
  EXPECT_EQ(refs[5].voice, SND_NO_VOICE);
  EXPECT_EQ(SND_GetVoiceSlot(5)->ref, &refs[32]);
  GDE_Sound p20b = *p20;
  EXPECT_TRUE(Play(&p20b, &refs[33])) << "slot 9 is the one voice of a greater number than 20";
  EXPECT_EQ(refs[33].voice, 9);
  GDE_Sound p20c = *p20;
  // The reference lost its voice to the theft above and can be offered again. With slot 9 now at
  // 20 too, the strict comparison finds no voice to take.
  SND_VoiceRefInit(&refs[5]);
  EXPECT_FALSE(Play(&p20c, &refs[5])) << "every voice now 20 or less";
  EXPECT_EQ(refs[5].noVoice, 1);
}

TEST_F(VoiceTest, SustainCurvesFollowTheEnvelopeWordAndTheTailTakesOver) {
  struct Case {
    uint8_t mode;
    int direction;  // -1 falls, 0 stays full
    bool linear;
  };
  // Mode 6 falls in shrinking steps and mode 2 in equal ones. Modes 4, 0 and 1 rise, and from full
  // scale they can only stay there; 1 has no case of its own and takes the default.
  const Case cases[] = {{6, -1, false}, {2, -1, true}, {4, 0, false}, {0, 0, false}, {1, 0, false}};
  for (const Case& c : cases) {
    SND_ClearVoiceSlots();
    // Moves past the repeat guard, since each round plays the same definition.
    GAME_FrameCounter += 10;
    SND_VoiceRef ref;
    SND_VoiceRefInit(&ref);
    GDE_Sound* s = Fix("looping");
    ASSERT_TRUE(Play(s, &ref, c.mode, c.mode == 2 ? 90 : 45)) << int(c.mode);
    int32_t h[4];
    for (int32_t& x : h) {
      // SAS_Core is called alone, without SND_UpdateEnvelopes, so the tail cannot take over and
      // the bare curve is measured.
      SAS_Core(block);
      x = SAS_GetEnvelopeHeight(ref.voice);
    }
    if (c.direction == 0) {
      EXPECT_EQ(h[3], SAS_ENVELOPE_MAX) << int(c.mode);
    } else {
      EXPECT_LT(h[1], h[0]) << int(c.mode);
      EXPECT_LT(h[3], h[2]) << int(c.mode);
      int64_t d1 = h[0] - h[1], d2 = h[2] - h[3];
      if (c.linear) EXPECT_EQ(d1, d2) << int(c.mode);
      else EXPECT_GT(d1, d2) << int(c.mode);
    }
    // Clearing the slots at the top of the next round tells SAS nothing, so the voice is released
    // here.
    SAS_SetKeyOff(ref.voice);
  }
  // Exponential sustain: once the height falls below a tenth of full scale it goes on linearly.
  SND_ClearVoiceSlots();
  GAME_FrameCounter += 10;
  SND_VoiceRef ref;
  SND_VoiceRefInit(&ref);
  ASSERT_TRUE(Play(Fix("looping"), &ref, 6, 45));
  int32_t last = SAS_ENVELOPE_MAX;
  // The limit of 400 blocks ends the loop if the height never gets below a tenth; the assertion
  // after it then fails.
  for (int i = 0; i < 400 && last >= 107374182; ++i) {
    SAS_Core(block);
    SND_UpdateEnvelopes();
    last = SAS_GetEnvelopeHeight(ref.voice);
  }
  ASSERT_LT(last, 107374182);
  SND_UpdateEnvelopes();
  int32_t a = SAS_GetEnvelopeHeight(ref.voice);
  SAS_Core(block);
  int32_t b = SAS_GetEnvelopeHeight(ref.voice);
  // The rate is taken off once per frame, so a block lowers the height by 1024 times the rate, or
  // by what is left if that is less.
  EXPECT_EQ(int64_t(a) - b, std::min<int64_t>(a, int64_t(SND_GetRateTables().sustainTail[45]) * 1024)) << "linear tail";
}

TEST_F(VoiceTest, RateTablesKeepTheirRowsAndEndOneOneZero) {
  SND_RateTables t = SND_GetRateTables();
  EXPECT_EQ(t.linearIncrease[0], 530022033u);
  EXPECT_EQ(t.linearIncrease[3], 294456685u);
  EXPECT_EQ(t.linearDecrease[1], 530022033u);
  EXPECT_EQ(t.expDecrease[2], 537098093u);
  EXPECT_EQ(t.releaseTail[1], 58891337u);
  const uint32_t* tables[] = {t.linearIncrease, t.linearDecrease, t.bentIncrease, t.expSustain, t.sustainTail};
  for (const uint32_t* x : tables) {
    for (int i = 1; i < 128; ++i) EXPECT_LE(x[i], x[i - 1]);
    // Rows 125 to 127 are n - 3 to n - 1 of a 128-row table.
    EXPECT_EQ(x[125], 1u);
    EXPECT_EQ(x[126], 1u);
    EXPECT_EQ(x[127], 0u);
  }
  for (const uint32_t* x : {t.expDecrease, t.releaseTail, t.linearRelease}) {
    for (int i = 1; i < 32; ++i) EXPECT_LE(x[i], x[i - 1]);
    // In a 32-row table the same ending lies at rows 29 to 31, and 1 + 1 + 0 makes 2.
    EXPECT_EQ(x[29] + x[30] + x[31], 2u);
  }
}

TEST_F(VoiceTest, VolumeScalesByMasterAndSendAndPitchByTheSampleRate) {
  SND_SetListenerParam(0.5f);
  // Publishes the new master volume to the mirror; without it the voice would still play at 1.
  SND_Update(nullptr, nullptr);
  SND_VoiceRef ref;
  SND_VoiceRefInit(&ref);
  ASSERT_TRUE(Play(Fix("looping"), &ref));
  EXPECT_TRUE(SND_SetVoiceVolume(&ref, 2.0f, -1.0f));
  EXPECT_EQ(ref.left, 1.0f);
  EXPECT_EQ(ref.right, 0.0f);
  SAS_Core(block);
  int peak = 0;
  // Left samples have even indexes and right ones odd. The expected left peak is 16384 x 1536 /
  // 4096 = 6144.
  for (int i = 0; i < 1024; ++i) peak = std::max(peak, std::abs(int(block[2 * i])));
  EXPECT_NEAR(peak, 16384 * 1536 / 4096, 200) << "0.5 x 4096 x 0.75 of a tone of amplitude one half";
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(block[2 * i + 1], 0);
  // Setting the field alone changes nothing in SAS; the next volume call applies it and halves the
  // direct peak to 3072.
  ref.reverbSend = 0.5f;
  SND_SetVoiceVolume(&ref, 1.0f, 1.0f);
  SAS_Core(block);
  peak = 0;
  for (int i = 0; i < 1024; ++i) peak = std::max(peak, std::abs(int(block[2 * i])));
  EXPECT_NEAR(peak, 16384 * 768 / 4096, 200) << "half goes to the (silent) send";
  // A 22050 Hz sample at factor 1 plays at pitch 2048: 0.1 s of it lasts 0.2 s.
  SND_VoiceRef half;
  SND_VoiceRefInit(&half);
  ASSERT_TRUE(Play(Fix("half"), &half));
  SAS_SetKeyOff(ref.voice);
  SAS_SetADSR(ref.voice, 8, 0, 0, 0, SAS_RATE_INSTANT);
  int grains = 0;
  while (!(SAS_GetEndFlag() & (1u << half.voice)) && grains < 100) {
    SAS_Core(block);
    ++grains;
  }
  // The 0.1 s are 2205 samples, stretched to 4410 frames at half speed. That is 4.3 blocks, so the
  // end shows after the fifth.
  EXPECT_EQ(grains, int(std::ceil(2205.0 * 2 / 1024)));
  SND_VoiceRef none;
  SND_VoiceRefInit(&none);
  EXPECT_FALSE(SND_SetVoicePitch(&none, 2.0f));
  // The factor is remembered even though there was no voice to set.
  EXPECT_EQ(none.pitch, 2.0f);
}

TEST_F(VoiceTest, HousekeepingGraceFailsafeAndStopRequests) {
  ErrCapture reports;
  SND_VoiceRef ref, loop;
  SND_VoiceRefInit(&ref);
  SND_VoiceRefInit(&loop);
  ASSERT_TRUE(Play(Fix("full"), &ref));
  ASSERT_TRUE(Play(Fix("looping"), &loop));
  // Without mixing the voices never end: the failsafe kills the non-looping one at pass 215.
  for (int i = 0; i < 214; ++i) SND_UpdateBasicSoundServices();
  EXPECT_TRUE(reports.empty());
  // The pass that trips the failsafe also carries out the kill. The voice then needs a mixed block
  // to end and one more pass to be freed.
  SND_UpdateBasicSoundServices();
  EXPECT_EQ(reports.Text(0), "Failsafe Tripped on Sound 'full', voice 0. It was killed.");
  SAS_Core(block);
  SND_UpdateBasicSoundServices();
  EXPECT_EQ(ref.noVoice, 1) << "killed and ended";
  EXPECT_EQ(loop.noVoice, 0) << "a looping voice is never killed by the failsafe";
  EXPECT_EQ(reports.size(), 1u);
  // Grace: a voice that ends at once keeps its reference for 10 housekeeping passes.
  SND_VoiceRef quick;
  SND_VoiceRefInit(&quick);
  GAME_FrameCounter += 10;
  ASSERT_TRUE(Play(Fix("full"), &quick));
  // Ends the voice at once, so from the next block on only the grace count keeps the reference
  // attached.
  SAS_SetKeyOff(quick.voice);
  SAS_SetADSR(quick.voice, 8, 0, 0, 0, SAS_RATE_INSTANT);
  SAS_Core(block);
  for (int i = 0; i < 10; ++i) {
    SND_UpdateBasicSoundServices();
    EXPECT_EQ(quick.noVoice, 0) << i;
  }
  SND_UpdateBasicSoundServices();
  EXPECT_EQ(quick.noVoice, 1);
  // Stop requests: 1 keys off (release runs), 2 kills (instant release).
  EXPECT_TRUE(SND_VoiceRefStop(&loop, 0));
  EXPECT_EQ(SND_GetVoiceSlot(loop.voice)->stopRequest, 1);
  SND_UpdateBasicSoundServices();
  EXPECT_EQ(SND_GetVoiceSlot(loop.voice)->stopRequest, 0);
  SAS_Core(block);
  EXPECT_NE(SAS_GetEndFlag() & (1u << loop.voice), 0u) << "release rate 0 of the table is instant enough";
  // Housekeeping has already detached this reference, so there is no voice to stop.
  EXPECT_FALSE(SND_VoiceRefStop(&quick, 1));
}

TEST_F(VoiceTest, APausedVoiceKeepsItsFailsafeUntilPlayGoesOn) {
  ErrCapture reports;
  SND_VoiceRef ref;
  SND_VoiceRefInit(&ref);
  ASSERT_TRUE(Play(Fix("full"), &ref));
  for (int i = 0; i < 100; ++i) SND_UpdateBasicSoundServices();
  SND_VoiceRefPause(&ref, 1);
  for (int i = 0; i < 1000; ++i) SND_UpdateBasicSoundServices();
  EXPECT_TRUE(reports.empty()) << "a menu left open kills nothing";
  EXPECT_EQ(ref.noVoice, 0);
  SND_VoiceRefPause(&ref, 0);
  // 100 passes before the pause left 115 of the 215. These 114 bring the count to 1, and the next
  // pass trips it.
  for (int i = 0; i < 114; ++i) SND_UpdateBasicSoundServices();
  EXPECT_TRUE(reports.empty());
  SND_UpdateBasicSoundServices();
  EXPECT_EQ(reports.size(), 1u) << "the failsafe goes on counting where it stood";
}

}  // namespace
}  // namespace soundtest
