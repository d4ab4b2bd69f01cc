// test-labels: sound faults
#include "ENGINE/sound/sound_test_support.h"

#include <deque>
#include <functional>
#include <limits>

namespace soundtest {
namespace {

// An assembly error fails the calling test with the assembler's own text. The bytes are a whole
// asset: a 4-byte version, 116 more header bytes, then the code.
Bytes Assemble(const std::string& text) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(sndw::AssembleScript(text, &out, &error)) << error;
  return out;
}

// Each test adds its own assets to the shared two, loads them with UseArchive and starts sounds by
// name. Most then single-step one record and compare its registers, state and the captured reports
// with what the script should have done.
class ScriptTest : public SoundTest {
 protected:
  // Plays a scripted sound without a position and returns its record.
  SND_Positional* Start(const char* name) {
    SND_Positional** slot = &slots_.emplace_back(nullptr);
    EXPECT_TRUE(SND_PlayNonPositional(Fix(name), slot, 1.0f, 1.0f)) << name;
    return *slot;
  }
  // Steps one record directly, so the counts in the tests are exact: a step either uses up one
  // pass of waiting or runs one instruction.
  static void Steps(SND_Positional* r, int n) {
    for (int i = 0; i < n; ++i) SND_StepPositional(r);
  }
  // The sample and the plain sound are there for every test. Additions have to be made before
  // UseArchive, which builds the archive from the list.
  std::vector<wadw::Asset> assets = {Vag("tone.vag", 0.3), Def("plain", "tone.vag")};
  std::deque<SND_Positional*> slots_;  // the owners' handles (their places stay put)
};

TEST_F(ScriptTest, DefinitionsCheckVersionsResolveOnceAndNameThemselves) {
  ErrCapture reports;
  sndw::SoundDef old;
  old.data = sndw::SoundSignature("tone.vag");
  assets.push_back(lvlw::MakeAsset("old12", 4, sndw::WriteSoundDef(old, 12.0f)));
  assets.push_back(Def("oldss", "oldss.ss", SND_FLAG_SCRIPT));
  assets.push_back(lvlw::MakeAsset("oldss.ss", 4, Assemble("nop\n")));
  // The version is the float at the very start of the asset, so overwriting it ages an otherwise
  // good script.
  reinterpret_cast<float*>(assets.back().data.data())[0] = 2.0f;
  assets.push_back(Def("nodata", "absent.vag"));
  assets.push_back(Def("sfx/dir/bang.gdesound", "tone.vag"));
  assets.push_back(lvlw::MakeAsset("short", 4, Bytes(10, 0)));
  Bytes vag = sndw::WriteVag(sndw::Tone(440, 0.01, 44100), 44100, false, "tiny");
  // Cuts the sample below the 66 bytes that a definition's sample must have.
  vag.resize(60);
  assets.push_back(lvlw::MakeAsset("tiny.vag", 4, vag));
  assets.push_back(Def("tiny", "tiny.vag"));
  UseArchive(assets);
  EXPECT_EQ(Fix("old12"), nullptr);
  EXPECT_EQ(reports.Text(0), ".gdesound file with signature old12 is an old version. Expected ver 13.000000 but found ver 12.000000");
  EXPECT_EQ(Fix("oldss"), nullptr);
  EXPECT_EQ(reports.Text(1), ".ss file oldss is an old version. Expected ver 3.000000 but found ver 2.000000");
  EXPECT_EQ(Fix("nodata"), nullptr);
  // This report gives the signature in hexadecimal, so the expected text is built from the same
  // hash.
  EXPECT_EQ(reports.Text(2), "No data for sound with signature " + [] {
    char b[16];
    std::snprintf(b, sizeof b, "%x", wadw::NameSignature("nodata"));
    return std::string(b);
  }());
  // The failure is remembered: a second look-up again gives null but adds no report.
  EXPECT_EQ(Fix("nodata"), nullptr);
  EXPECT_EQ(reports.size(), 3u) << "one fix-up per asset";
  EXPECT_EQ(Fix("short"), nullptr) << "a definition shorter than its record";
  EXPECT_EQ(Fix("tiny"), nullptr) << "a sample under 66 bytes";
  // Index 4, because the short definition just before it has reported as well.
  EXPECT_EQ(reports.Text(4), "VAG of sound tiny is too short: 60 bytes");
  GDE_Sound* plain = Fix("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->signature, wadw::NameSignature("plain"));
  EXPECT_EQ(plain->flags & SND_FLAG_RESOLVED, SND_FLAG_RESOLVED);
  // Any nonzero time will do; it shows that looking up a resolved sound returns the same record
  // with its time reset.
  plain->lastPlayed = 5.0f;
  EXPECT_EQ(Fix("plain"), plain);
  EXPECT_EQ(plain->lastPlayed, 0.0f);
  // Names lose their directory and extension, and a signature that no asset has is printed as a
  // number.
  EXPECT_STREQ(SND_GetSoundName(wadw::NameSignature("sfx/dir/bang.gdesound")), "bang");
  EXPECT_STREQ(SND_GetSoundName(wadw::NameSignature("plain")), "plain");
  EXPECT_STREQ(SND_GetSoundName(0x1234), "0x1234");
  EXPECT_EQ(SND_SampleRate(nullptr), 0);
  // Once fixed up, the data field holds the address of the sample and no longer its signature.
  EXPECT_EQ(SND_SampleRate(reinterpret_cast<const uint8_t*>(uintptr_t(plain->data))), 44100);
}

// A damaged definition plays nothing, with one report that names it and what is wrong; it is
// not fixed up (nor reported) again.
TEST_F(ScriptTest, DamagedDefinitionsPlayNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    // Changes one field of a good definition before it is written. It is empty for the case that
    // is damaged by cutting instead.
    std::function<void(sndw::SoundDef&)> damage;
    size_t cut;  // bytes kept of the written definition, 0 all
    const char* message;
  };
  const Case cases[] = {
      {"nanvolume", [&](sndw::SoundDef& d) { d.volume = nan; }, 0, ".gdesound file nanvolume has a volume of nan; the sound plays nothing"},
      {"quiet", [](sndw::SoundDef& d) { d.volume = -1.0f; }, 0, ".gdesound file quiet has a volume of -1.000000; the sound plays nothing"},
      {"near", [](sndw::SoundDef& d) { d.nearRadius = -5.0f; }, 0,
       ".gdesound file near has a near distance of -5.000000; the sound plays nothing"},
      {"far", [&](sndw::SoundDef& d) { d.farRadius = nan; }, 0, ".gdesound file far has a far distance of nan; the sound plays nothing"},
      {"pitch", [](sndw::SoundDef& d) { d.pitch = -0.5f; }, 0, ".gdesound file pitch has a pitch of -0.500000; the sound plays nothing"},
      {"pointsatscript", [](sndw::SoundDef& d) { d.data = sndw::SoundSignature("song.ss"); }, 0,
       "Sound pointsatscript plays a sample, but its data is the sound script song"},
      {"cut", nullptr, 30, ".gdesound file cut is cut short: 30 bytes, a definition takes 52"},
  };
  assets.push_back(Script("song.ss", "nop\n"));
  // Every case starts from the same valid definition, so the one change is the sole reason for its
  // refusal.
  for (const Case& c : cases) {
    sndw::SoundDef d;
    d.data = sndw::SoundSignature("tone.vag");
    if (c.damage) c.damage(d);
    Bytes bytes = sndw::WriteSoundDef(d);
    if (c.cut) bytes.resize(c.cut);
    assets.push_back(lvlw::MakeAsset(c.name, 4, bytes));
  }
  UseArchive(assets);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case keeps Text(0) the first report of that case.
    ErrCapture reports;
    EXPECT_EQ(Fix(c.name), nullptr);
    EXPECT_EQ(Fix(c.name), nullptr);
    ASSERT_EQ(reports.size(), c.cut ? 2u : 1u) << "a cut file is checked at each look-up, others once";
    EXPECT_EQ(reports.Text(0), c.message);
  }
  ErrCapture reports;
  EXPECT_NE(Fix("plain"), nullptr) << "the sound beside them plays";
  EXPECT_TRUE(reports.empty());
}

TEST_F(ScriptTest, SignatureTablesResolveOnceAndNeedTheirMagic) {
  ErrCapture reports;
  UseArchive(assets);
  Bytes table = sndw::WriteSignatureTable({wadw::NameSignature("plain"), wadw::NameSignature("missing")});
  LOADER_FixupSoundTable(table.data());
  uint32_t* t = reinterpret_cast<uint32_t*>(table.data());
  // The count of 2 gains the top bit, which marks the table as resolved.
  EXPECT_EQ(t[1], 0x80000002u);
  // Entries change in place from signatures to addresses, and one that was not found becomes 0.
  EXPECT_EQ(t[2], uint32_t(reinterpret_cast<uintptr_t>(Fix("plain"))));
  EXPECT_EQ(t[3], 0u);
  Fix("plain")->lastPlayed = 3.0f;
  SND_ResetSoundSignatureTimes(t);
  EXPECT_EQ(Fix("plain")->lastPlayed, 0.0f);
  // 7 is neither an address nor a known signature, so a second fix-up that touched the table would
  // show.
  t[3] = 7;
  LOADER_FixupSoundTable(table.data());
  EXPECT_EQ(t[3], 7u) << "a resolved table is left alone";
  Bytes bad = sndw::WriteSignatureTable({wadw::NameSignature("plain")});
  // One flipped bit in the magic is enough for refusal, and the entry below must still be the
  // plain signature.
  bad[0] ^= 1;
  LOADER_FixupSoundTable(bad.data());
  EXPECT_EQ(reinterpret_cast<uint32_t*>(bad.data())[2], wadw::NameSignature("plain"));
  EXPECT_EQ(reports.Text(reports.size() - 1), "Invalid sigtable. Taking no action. There may be a signature collision.");
}

TEST_F(ScriptTest, LoopMarksAndNoiseVoices) {
  for (uint8_t mark : {2, 6, 3, 0}) {
    Bytes vag = sndw::WriteVag(sndw::Tone(440, 0.1, 44100), 44100, false, "m");
    // The header takes 48 bytes and each block 16, so byte 65 is the second byte of the second
    // block, where the loop mark stands.
    vag[65] = mark;
    assets.push_back(lvlw::MakeAsset("mark" + std::to_string(mark) + ".vag", 4, vag));
    assets.push_back(Def("mark" + std::to_string(mark), "mark" + std::to_string(mark) + ".vag"));
  }
  AddScript(&assets, "noise", "play noise=1 clock=40\nhold\n");
  UseArchive(assets);
  EXPECT_TRUE(SND_IsLooping(Fix("mark2")));
  EXPECT_TRUE(SND_IsLooping(Fix("mark6")));
  EXPECT_FALSE(SND_IsLooping(Fix("mark3")));
  EXPECT_FALSE(SND_IsLooping(Fix("mark0")));
  EXPECT_FALSE(SND_IsLooping(nullptr));
  // A script voice of noise: its data field is the clock, not an address.
  SND_Positional* r = Start("noise");
  // The script first has to run and the voice be keyed on before its fields can be checked.
  Passes(3);
  ASSERT_EQ(r->refs[0].noVoice, 0);
  EXPECT_EQ(r->voiceSounds[0].data, 40u);
  EXPECT_FALSE(SND_IsLooping(&r->voiceSounds[0]));
  // Noise has no sample whose mark could be read, so the flag alone decides whether it loops.
  r->voiceSounds[0].flags |= SND_FLAG_LOOP;
  EXPECT_TRUE(SND_IsLooping(&r->voiceSounds[0]));
  EXPECT_TRUE(SND_SetVoicePitch(&r->refs[0], 1.0f));
  EXPECT_GT(Rms(), 100.0);
}

TEST_F(ScriptTest, CorruptLongAndUnterminatedScriptsAreCut) {
  ErrCapture reports;
  Bytes bad = Assemble("nop\nnop\n");
  // Skips the 4-byte version, the rest of the header and the first nop, which lands on the opcode
  // of the second nop; 50 is no opcode.
  bad[4 + 116 + 4] = 50;
  AddScript(&assets, "ok", "nop\n");
  assets.push_back(Def("bad", "bad.ss", SND_FLAG_SCRIPT));
  assets.push_back(lvlw::MakeAsset("bad.ss", 4, bad));
  Bytes open = Assemble("nop\nnop\n");
  open.resize(open.size() - 4);  // no end instruction
  assets.push_back(Def("open", "open.ss", SND_FLAG_SCRIPT));
  assets.push_back(lvlw::MakeAsset("open.ss", 4, open));
  Bytes tiny = sndw::WriteVag(sndw::Tone(440, 0.01, 44100), 44100, false, "tiny");
  tiny.resize(60);
  assets.push_back(lvlw::MakeAsset("tiny.vag", 4, tiny));
  AddScript(&assets, "shortplay", "play sample=tiny.vag\nplay sample=tiny.vag\n");
  std::string longText;
  // 16384 nops of 4 bytes each make 65536 bytes of code.
  for (int i = 0; i < 16384; ++i) longText += "nop\n";
  AddScript(&assets, "long", longText);
  UseArchive(assets);
  for (const char* name : {"bad", "open", "long"}) {
    GDE_Sound* s = Fix(name);
    ASSERT_NE(s, nullptr) << name;
    SND_Script* script = SND_GetScript(s);
    // A script that fails its check is reduced to a single end instruction. The sound can
    // therefore still be looked up and started, and it stops at its first step.
    EXPECT_EQ(script->code[0], 26) << name;
    EXPECT_EQ(script->codeLength, 0) << name;
  }
  EXPECT_EQ(reports.Text(0), ".ss file bad is corrupted. ZORP BURROWED!");
  EXPECT_EQ(reports.Text(1), ".ss file open is corrupted. ZORP BURROWED!");
  EXPECT_EQ(reports.Text(2), ".ss file long is too long. ZORP BURROWED!");
  // The closing end instruction is not counted in the length.
  EXPECT_EQ(SND_GetScript(Fix("ok"))->codeLength, 4);
  SND_Positional* r = Start("bad");
  Steps(r, 1);
  EXPECT_EQ(r->tState, PES_IDLE);
  // The machine stops at an opcode that is no instruction.
  r = Start("ok");
  // The program counter points into the loaded script, so this changes the code itself. 25 has no
  // case in the machine.
  r->pc[0] = 25;
  Steps(r, 1);
  EXPECT_EQ(r->tState, PES_IDLE);
  EXPECT_EQ(reports.Text(3), "Unknown opcode 0x19 in script ok. Killing sound.");
  // A sample too short to hold its header, a block and the loop mark is no sample.
  r = Start("shortplay");
  // Two steps run the two play instructions. Each reports on its own, and the first failure does
  // not stop the script.
  Steps(r, 2);
  EXPECT_EQ(reports.Text(4), "Sound script shortplay is unable to find VAG tiny");
  EXPECT_EQ(reports.Text(5), "Sound script shortplay is unable to find VAG tiny");
  EXPECT_EQ(r->refs[0].noVoice, 1);
}

TEST_F(ScriptTest, WaitsRegistersAndRotation) {
  // The wait on an instruction passes before that instruction runs: 7 costs one pass and 6 costs
  // none.
  AddScript(&assets, "waits", "nop\nsetreg reg=0 value=1 wait=7\nsetreg reg=1 value=1 wait=6\nsetreg reg=2 value=1\n");
  AddScript(&assets, "limits",
            "setreg reg=0 value=126\nincreg reg=0\nincreg reg=0\nsetreg reg=1 value=-126\ndecreg reg=1\ndecreg reg=1\n"
            "setreg reg=-3 value=5\naddreg reg=-3 value=-7\ntestreg reg=-3 kind=equal value=-2\nsetreg reg=2 value=1\n"
            "testreg reg=-3 kind=greater value=0\nsetreg reg=3 value=1\n");
  AddScript(&assets, "rotate",
            "choose rotate\ngroup\nsetreg reg=0 value=10\ngroup\nsetreg reg=0 value=11\ngroup\nsetreg reg=0 value=12\nendchoose\n");
  UseArchive(assets);
  SND_Positional* w = Start("waits");
  // The first step runs the nop and takes on the wait of the next instruction, the second uses
  // that wait up.
  Steps(w, 2);
  EXPECT_EQ(w->registers[0], 0) << "waiting one pass";
  Steps(w, 1);
  EXPECT_EQ(w->registers[0], 1);
  EXPECT_EQ(w->registers[1], 0);
  Steps(w, 1);
  EXPECT_EQ(w->registers[1], 1) << "a wait of 6 is none";
  SND_Positional* l = Start("limits");
  // Has to be set before the first step, since global registers are looked up in the record's bank
  // each time.
  l->bank = 2;
  // Eleven instructions run and the twelfth step reaches the end. The instruction skipped by the
  // failed test takes no step.
  Steps(l, 12);
  EXPECT_EQ(l->registers[0], 127);
  EXPECT_EQ(l->registers[1], -127);
  // Operand -3 is entry 2 of the bank, and 5 plus -7 leaves -2.
  EXPECT_EQ(SND_GlobalRegisters(2)[2], -2);
  EXPECT_EQ(l->registers[2], 1) << "test passed";
  EXPECT_EQ(l->registers[3], 0) << "test failed: the next instruction skipped";
  // Rotation: 0, 1, 2, 0 over successive runs, shared by every instance of the script.
  const int expected[] = {10, 11, 12, 10, 11};
  for (int run = 0; run < 5; ++run) {
    SND_Positional* r = Start("rotate");
    // The three steps are the choice, the one instruction of the chosen group, and the end.
    Steps(r, 3);
    EXPECT_EQ(r->registers[0], expected[run]) << run;
    EXPECT_EQ(r->tState, PES_IDLE) << "the script went on after the groups";
  }
}

TEST_F(ScriptTest, ChildrenBranchesAndLfos) {
  ErrCapture reports;
  AddScript(&assets, "five", "child sound=plain\nchild sound=plain\nchild sound=plain\nchild sound=plain\nchild sound=plain\nhold\n");
  AddScript(&assets, "lost", "branch sound=nowhere wait=14\n");
  AddScript(&assets, "lfo", "lfo index=0 wave=1 target=1 depth=50 rate=1000\nlfo index=1 wave=1 target=1 depth=50 rate=0\nhold\n");
  AddScript(&assets, "fast", "lfo index=2 wave=1 target=1 depth=50 rate=50000\nhold\n");
  UseArchive(assets);
  SND_Positional* p = Start("five");
  // Set before any child is spawned, because a child takes its parent's position at the moment it
  // starts.
  p->tPosition = VEC3{3, 4, 5};
  Steps(p, 5);
  // The parent and four children; the fifth found no free slot.
  EXPECT_EQ(Count(), 5u);
  EXPECT_EQ(reports.Text(0), "Script five is playing too many child sounds. Not spawning sound plain.");
  EXPECT_EQ(p->children[3]->tPosition.y, 4.0f) << "a child plays where its parent was";
  SND_Positional* b = Start("lost");
  // The wait of 14 is two passes, so the branch runs in steps 3 and 6 and reports both times. With
  // the earlier report that makes three.
  Steps(b, 6);
  EXPECT_EQ(reports.size(), 3u) << "the branch is tried again after each wait";
  char missing[80];
  std::snprintf(missing, sizeof missing, "Script lost could not find sound 0x%x for branching.", wadw::NameSignature("nowhere"));
  EXPECT_EQ(reports.Text(1), missing);
  SND_Positional* l = Start("lfo");
  Steps(l, 3);
  EXPECT_EQ(l->lfos[0].on, 1);
  EXPECT_EQ(l->lfos[1].on, 0) << "rate 0 switches it off";
  // At depth 50 the LFO holds the volume between 0.5 and 1.0, so any value under 1 shows it at
  // work.
  EXPECT_LT(l->tVolume, 1.0f);
  SND_Positional* f = Start("fast");
  Steps(f, 2);
  EXPECT_EQ(f->lfos[2].on, 0);
  EXPECT_EQ(reports.Severity(3), ERR_FATAL);
  // 1024 / 44100 times 50 is about 1.161, more than one cycle per update. Just the start of the
  // text is compared, so the last digits do not matter.
  EXPECT_EQ(reports.Text(3).rfind("Sound 'fast' LFO 2 is failing due to bad frequency. dt = 1.16", 0), 0u) << reports.Text(3);
}

// Damaged play instructions (bytes flipped in the file): whatever the instruction's bytes say, it
// plays only a sample found among the loaded sounds by its signature, or a noise clock the voice
// has, and reports anything else.
TEST_F(ScriptTest, DamagedPlayInstructionsPlayOnlyLoadedSamples) {
  // Adding this to an instruction byte number gives its place in the asset, past the version and
  // the rest of the header.
  constexpr size_t kOp = 4 + 116;  // the first instruction of a script asset
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<size_t, uint8_t>> flips;  // instruction byte, new value
    bool plays;
    const char* report;  // null: none
  };
  // Byte 26 has no say in what plays, so changing it alone is harmless. Bytes 40 to 43 are the
  // sample's signature, byte 37 selects noise and byte 1 is the noise clock.
  const Case cases[] = {
      {"resolved", "play sample=tone.vag\nhold\n", {{26, 1}}, true, nullptr},
      {"badstate", "play sample=tone.vag\nhold\n", {{26, 0x5A}}, true, nullptr},
      {"unknown", "play sample=tone.vag\nhold\n", {{26, 1}, {41, 0x77}}, false, "Sound script unknown is unable to find VAG"},
      {"missing", "play sample=tone.vag\nhold\n", {{26, 2}, {42, 0x13}}, false, "Sound script missing is unable to find VAG"},
      {"noise", "play noise=1 clock=40\nhold\n", {{1, 200}}, false, "Sound script noise has a noise clock of 200"},
      {"noisy", "play sample=tone.vag\nhold\n", {{37, 1}, {1, 0xC8}}, false, "Sound script noisy has a noise clock of 200"},
  };
  for (const Case& c : cases) {
    Bytes script = Assemble(c.text);
    for (const auto& [at, value] : c.flips) script[kOp + at] = value;
    assets.push_back(Def(c.name, std::string(c.name) + ".ss", SND_FLAG_SCRIPT));
    assets.push_back(lvlw::MakeAsset(std::string(c.name) + ".ss", 4, script));
  }
  UseArchive(assets);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrCapture reports;
    SND_Positional* r = Start(c.name);
    ASSERT_NE(r, nullptr);
    // Steps run the script and passes let the voice play, so they alternate until there is output
    // to measure.
    for (int i = 0; i < 3; ++i) {
      Steps(r, 1);
      Passes(1);
    }
    EXPECT_EQ(r->refs[0].noVoice, c.plays ? 0 : 1);
    if (c.plays) {
      // The plain sound uses the same sample, so equal addresses show that the signature led to
      // the right one.
      EXPECT_EQ(r->voiceSounds[0].data, Fix("plain")->data) << "the sample of tone.vag";
      EXPECT_GT(Rms(), 100.0);
    }
    // Also covers the harmless cases, which must not report anything.
    ASSERT_EQ(reports.empty(), c.report == nullptr) << reports.Text(0);
    if (c.report) {
      EXPECT_EQ(reports.Text(0).rfind(c.report, 0), 0u) << reports.Text(0);
    }
  }
}

TEST_F(ScriptTest, EmptyRangesAndBogusOperandsWarnAndGoOn) {
  ErrCapture reports;
  AddScript(&assets, "empty",
            "randomwait max=6\nsetpitch value=0\nsetregrandom reg=0 low=5 high=4\ngoto low=3 high=1\n"
            "setreg reg=9 value=1\nplay sample=tone.vag volsrc=40\nhold\n");
  UseArchive(assets);
  SND_Positional* r = Start("empty");
  r->pc[4] = 1;  // the second instruction becomes a choice of no groups
  // The random wait is 8 bytes long, so this is the start of the setpitch instruction, which is
  // then overwritten.
  uint8_t* second = r->pc + 8;
  second[0] = 1;
  second[4] = 0;
  second[5] = 3;
  // One step for each instruction from the random wait to the play; the hold has not run yet.
  Steps(r, 6);
  // The first five instructions report once each and the play reports nothing.
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_EQ(reports.Text(0), "Sound script empty has a random wait of no range.");
  EXPECT_EQ(reports.Text(1), "Sound script empty has a choice of no instructions.");
  EXPECT_EQ(reports.Text(2), "SS_OP_SETREGISTERRANDOM in sound script empty has an empty range.");
  EXPECT_EQ(reports.Text(3), "SS_OP_GOTO - Sound script empty has an empty marker range.");
  EXPECT_EQ(reports.Text(4), "SS_OP_SETREGISTER trying to set a bogus register in sound script empty. ");
  // The empty range still stores its low value, and the later write to register 9 went nowhere.
  EXPECT_EQ(r->registers[0], 5);
  ASSERT_EQ(r->refs[0].noVoice, 0) << "the play instruction ran";
  EXPECT_EQ(SND_ScriptVoiceVolume(r, 0), 0.0f) << "a value source past the registers reads 0";
  // 36 is the last source that names a register, so 37 reads 0 and the literal 5 is not used.
  EXPECT_EQ(SND_ScriptOperand(r, 37, 5, 0), 0);
  EXPECT_EQ(r->tState, PES_ACTIVE);
}

}  // namespace
}  // namespace soundtest
