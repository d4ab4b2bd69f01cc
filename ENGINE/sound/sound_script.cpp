// The sound-script machine: one instruction per sound per pass, registers, choices, children,
// branches and LFOs.
#include <cmath>
#include <cstring>

#include "ENGINE/sound/sound_internal.h"
#include "SHARED/WAD/loader.h"
#include "SHARED/WAD/wad.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr const char* kFn = "SND_ExecuteNextOpcode";
// Scans look for these two as well: Choose stops counting groups at kOpEnd, and the loop exit in
// Execute searches for either.
constexpr uint8_t kOpEnd = 26, kOpBack = 8;

// Eight banks of 32 registers, shared by the sounds of a bank. Every access masks the bank with 7.
int8_t s_Globals[8][32];

// Doubles as the source of randomness: random picks in this file are this microsecond counter,
// masked or taken modulo the range.
uint32_t Time() { return sceKernelGetSystemTimeLow(); }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
int16_t S16(const uint8_t* p) { return int16_t(U16(p)); }
// Copied rather than dereferenced, since an operand inside the bytecode need not be aligned.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A record that has not been set up has no tSound yet, so its own signature serves for the report.
const char* Name(const SND_Positional* r) { return SND_GetSoundName(r->tSound ? r->tSound->signature : r->signature); }

// A register operand: 0..3 local, -1..-32 global of the sound's bank; null for any other.
int8_t* Register(SND_Positional* r, int8_t operand) {
  if (operand >= 0 && operand <= 3) return &r->registers[operand];
  // Operand -1 is entry 0 and -32 is entry 31; -3, for example, is entry 2.
  if (operand <= -1 && operand >= -32) return &s_Globals[r->bank & 7][-operand - 1];
  return nullptr;
}

// Null comes back after the report. The callers then drop the effect but still advance, so a bad
// operand does not end the script.
int8_t* RegisterOrWarn(SND_Positional* r, int8_t operand, const char* text) {
  int8_t* reg = Register(r, operand);
  if (!reg) SND_REPORT(ERR_WARNING, kFn, text, Name(r));
  return reg;
}

// The upper bound is inclusive because codeLength is the offset of the closing end instruction: a
// script of one 4-byte nop has length 4, with its end at code + 4.
bool InCode(const SND_Script* s, const uint8_t* p) { return p >= s->code && p <= s->code + s->codeLength; }

// Moves past the instruction at the program counter, or out of the chosen group.
bool Advance(SND_Positional* r) {
  // groupEnd is the address of the last instruction in the chosen group. Going on from there must
  // jump over the remaining groups, or they would all play one after another.
  if (r->pc == r->groupEnd) {
    if (!r->continuePoint) {
      SND_REPORT(ERR_WARNING, kFn, "There should be a continue but there isn't in sound %s. Memory corruption?", Name(r));
      return false;
    }
    r->pc = r->continuePoint;
    return true;
  }
  r->pc += SND_OpcodeLength(r->pc[0]);
  return true;
}

// Picks one of n groups of l instructions each, which follow the 8-byte instruction back to back.
// Instruction lengths vary, so the groups have to be walked to find where the chosen one starts
// and where the script continues after the last one.
bool Choose(SND_Positional* r, SND_Script* s) {
  uint8_t* op = r->pc;
  uint32_t n = op[4], l = op[5];
  if (n == 0 || l == 0) {
    SND_REPORT(ERR_WARNING, kFn, "Sound script %s has a choice of no instructions.", Name(r));
    return Advance(r);
  }
  uint32_t k = 0;
  if (op[1]) {
    k = Time() % n;
  } else if (s->cycleCount > 31) {
    SND_REPORT(ERR_WARNING, kFn, "Too many cycle ops in sound %s. Try increacing MAX_CYCLE_PLAY", Name(r));
  } else {
    // Rotation positions are kept in the script and found by the address of the choice, so several
    // choices in one script rotate independently.
    uint32_t i = 0;
    while (i < s->cycleCount && s->cycleOps[i] != op) ++i;
    if (i == s->cycleCount) {
      if (s->cycleCount >= 8) {
        SND_REPORT(ERR_WARNING, kFn, "Too many cycle ops in sound %s. Try increacing MAX_CYCLE_PLAY", Name(r));
        return false;
      }
      // A choice seen for the first time starts with group 0. With n = 3 the later runs then give
      // 1, 2 and 0 again.
      s->cycleOps[i] = op;
      s->cyclePositions[i] = 0;
      ++s->cycleCount;
    } else if (++s->cyclePositions[i] >= n) {
      s->cyclePositions[i] = 0;
    }
    k = s->cyclePositions[i];
  }
  uint8_t* p = op + 8;
  uint8_t* lastStart = nullptr;
  uint8_t* newPc = nullptr;
  uint8_t* newEnd = nullptr;
  for (uint32_t g = 0; g < n; ++g) {
    uint8_t* start = p;
    uint8_t* last = p;
    for (uint32_t j = 0; j < l; ++j) {
      // The groups run into the end of the script or into something that is no instruction. The
      // last group that began is then played up to that point; if not even the first instruction
      // is usable, the sound stops.
      if (!InCode(s, p) || p[0] == kOpEnd || SND_OpcodeLength(p[0]) == 0) {
        if (p == op + 8 || !lastStart) return false;
        r->pc = lastStart;
        r->groupEnd = p;
        r->continuePoint = p;
        return true;
      }
      if (j == 0) lastStart = p;
      last = p;
      p += SND_OpcodeLength(p[0]);
    }
    if (g == k) {
      newPc = start;
      // This is the start of the group's last instruction, not the byte after it, because Advance
      // compares before it moves.
      newEnd = last;
    }
  }
  r->pc = newPc;
  r->groupEnd = newEnd;
  r->continuePoint = p;
  return true;
}

// Jumps to a marker picked from an inclusive range. An unusable range or number is reported and
// skipped, while a marker that leads outside the code stops the sound.
bool Goto(SND_Positional* r, SND_Script* s) {
  int32_t low = r->pc[1], high = r->pc[4];
  if (high < low) {
    SND_REPORT(ERR_WARNING, kFn, "SS_OP_GOTO - Sound script %s has an empty marker range.", Name(r));
    return Advance(r);
  }
  // With low 3 and high 5 this is 3 plus a remainder of 0, 1 or 2.
  int32_t m = low == high ? low : low + int32_t(Time() % uint32_t(high - low + 1));
  if (m > 21) {
    SND_REPORT(ERR_WARNING, kFn, "SS_OP_GOTO - Sound script %s is using an out-of-range marker.", Name(r));
    return Advance(r);
  }
  // An offset equal to codeLength is allowed, as that is where the end instruction stands.
  if (SND_ScriptMarker(s, m) > s->codeLength) {
    SND_REPORT(ERR_WARNING, kFn, "SS_OP_GOTO - Sound script %s is trying to jump off the end of the script.", Name(r));
    return false;
  }
  r->pc = s->code + SND_ScriptMarker(s, m);
  return true;
}

// Starts another sound in a free child slot of this record. Every failure is reported and the
// parent's script goes on.
bool Child(SND_Positional* r, SND_Script* s) {
  const uint8_t* op = r->pc;
  uint32_t sig = U32(op + 12);
  int k = 0;
  while (k < 4 && r->children[k]) ++k;
  if (k == 4) {
    SND_REPORT(ERR_WARNING, kFn, "Script %s is playing too many child sounds. Not spawning sound %s.", Name(r), SND_GetSoundName(sig));
    return Advance(r);
  }
  // The definition is looked up before a record is taken, so an unknown sound uses up no place in
  // the pool.
  GDE_Sound* def = LOADER_FixupSound(sig);
  if (!def) {
    SND_REPORT(ERR_WARNING, kFn, "Script %s could not find child sound %s for spawning.", Name(r), SND_GetSoundName(sig));
    return Advance(r);
  }
  // The parent's entry is the child's owner slot, so the pool keeps it up to date when the child
  // is moved or removed.
  SND_Positional* c = SND_AllocPositional(&r->children[k]);
  if (!c) {
    SND_REPORT(ERR_WARNING, kFn, "Script %s could not spawn child sound %s-- out of positional sounds.", Name(r), SND_GetSoundName(sig));
    return Advance(r);
  }
  int8_t a = 0, b = 0;
  // One draw serves both values, the first for the volume and the second for the pan, and it is
  // made just when one of them asks for it.
  if (op[1] == 4 || op[5] == 4) SND_ScriptRandom(&a, &b);
  c->signature = sig;
  c->sound = c->tSound = def;
  // The operand, the parent's volume and the script's volume multiply: operand 64 under a full
  // parent and script gives 64 / 127, about 0.5.
  float vol = float(SND_ScriptOperand(r, op[1], int8_t(op[4]), a)) / 127.0f * r->tVolume * (float(s->volume) / 127.0f);
  // 64 is the centre for operand and script alike, and the offsets add up: operand 96 with a
  // parent pan of 0.25 and a centred script gives 0.75. Results within 0.05 of the centre snap to
  // it, the rest are limited to -1..1.
  float pan = float(SND_ScriptOperand(r, op[5], int8_t(op[6]), b) - 64) / 64.0f + r->pan + float(s->pan - 64) / 64.0f;
  if (std::fabs(pan) < 0.05f) pan = 0.0f;
  c->pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
  c->volume = c->tVolume = vol;
  c->nearDist = def->nearDist;
  c->farDist = def->farDist;
  c->pitch = c->tPitch = def->pitch * r->tPitch;
  // The position is copied once at the start; nothing here ties the child to the parent's later
  // movement.
  c->position = c->tPosition = r->tPosition;
  if (!SND_PlayPositionalSound(c)) {
    SND_REPORT(ERR_WARNING, kFn, "Script %s could not spawn child sound %s-- SND_PlayPositionalSound() failed.", Name(r),
               SND_GetSoundName(sig));
  }
  return Advance(r);
}

void Lfo(SND_Positional* r) {
  const uint8_t* op = r->pc;
  if (op[1] > 3) {
    SND_REPORT(ERR_WARNING, kFn, "Script %s is trying to access a bogus LFO.", Name(r));
    return;
  }
  SND_Lfo& l = r->lfos[op[1]];
  uint16_t rate = U16(op + 10);
  // A rate of 0 is how a script switches an LFO off. The other fields keep their values.
  if (rate == 0) {
    l.on = 0;
    return;
  }
  l.on = 1;
  // Waveform values from 5 up ask for a random one of the four real waveforms.
  l.waveform = op[4] >= 5 ? uint8_t(1 + (Time() & 3)) : op[4];
  l.target = op[5];
  l.duty = op[6];
  l.other = op[7];
  l.depth = op[8];
  l.rate = rate;
  l.modulatedRate = uint8_t(rate & 0xff);
  l.reverse = op[12];
  // 0 to 254 map onto a whole cycle, so 127 starts halfway; 255 asks for a random phase.
  l.phase = op[13] == 255 ? float(Time() % 254) / 254.0f : float(op[13]) / 254.0f;
  l.pitchRange = U16(op + 14);
}

// The sample is looked up among the loaded sounds by its signature at every play, and the code
// keeps the signature: the instruction's bytes are the file's, and neither a damaged state byte
// nor a jump into the middle of an instruction may have a signature (or anything else) taken for
// the address of a sample. A noise clock is what the voice can play, or nothing.
void Play(SND_Positional* r) {
  uint8_t* op = r->pc;
  uint32_t data, size;
  if (op[37]) {
    if (op[1] > SND_MAX_NOISE_CLOCK) {
      SND_REPORT(ERR_WARNING, kFn, "Sound script %s has a noise clock of %u; it plays nothing.", Name(r), unsigned(op[1]));
      return;
    }
    // For noise the data field carries the clock itself, not an address.
    data = op[1];
    size = U32(op + 32);
  } else {
    WadAsset* a = LOADER_FindAsset(U32(op + 40), 4);
    // A sample too short for its header, a block and the loop mark counts as missing.
    if (!a || a->dataSize < SND_MIN_SAMPLE_SIZE) {
      SND_REPORT(ERR_WARNING, kFn, "Sound script %s is unable to find VAG %s", Name(r), SND_GetSoundName(U32(op + 40)));
      return;
    }
    // The field is 32 bits wide, so the sample's memory has to lie at an address that fits in it.
    data = uint32_t(reinterpret_cast<uintptr_t>(WAD_AssetData(a)));
    size = a->dataSize;
  }
  // The drawn values are stored in the instruction itself, which must therefore be writable.
  // SND_ScriptVoiceVolume and SND_ScriptVoicePan read them from there.
  if (op[12] == 4 || op[14] == 4) SND_ScriptRandom(reinterpret_cast<int8_t*>(op + 27), reinterpret_cast<int8_t*>(op + 28));
  int i = 0;
  while (i < SND_POS_VOICES && !r->refs[i].noVoice) ++i;
  if (i == SND_POS_VOICES) {
    SND_REPORT(ERR_WARNING, kFn,
               "Sound script %s is unable to spawn VAG %s - Out of positional sound voices. Try increasing MAX_POS_INSTANCES.",
               Name(r), SND_GetSoundName(op[37] ? data : U32(op + 40)));
    return;
  }
  // Each voice gets its own copy of the definition, because the data, size and flags set below
  // differ from voice to voice.
  GDE_Sound* v = &r->voiceSounds[i];
  *v = *r->tSound;
  v->data = data;
  v->sampleSize = size;
  // The copy's data is now a sample or a clock, so it must no longer be taken for a script.
  v->flags &= ~SND_FLAG_SCRIPT;
  // Ties the voice to the instruction that started it; the voice volume, pan and pitch functions
  // below read their operands through it.
  r->voiceOps[i] = op;
  SND_PlayDirect(v, &r->refs[i], op[5], op[4], op[6], op[7], op[9], op[8], 0.0f, 0.0f, 1.0f, r->reverbSend, op[11], op[10]);
  SND_UpdatePositionalSound(r);
}

bool AnyVoiceOrChild(const SND_Positional* r) {
  for (const SND_VoiceRef& ref : r->refs) {
    if (!ref.noVoice) return true;
  }
  for (const SND_Positional* c : r->children) {
    if (c && SND_PositionalIsAudible(c, 1)) return true;
  }
  return false;
}

// Runs the instruction at the program counter; the result says whether the sound goes on, and
// whether the wait of the instruction now at the program counter is to be added.
bool Execute(SND_Positional* r, SND_Script* s, bool* addWait) {
  uint8_t* op = r->pc;
  int8_t* reg;
  switch (op[0]) {
    case 0: return Advance(r);
    case 1: return Choose(r, s);
    case 2: SND_ReleaseVoices(r, 0); return Advance(r);
    case 3: SND_ReleaseVoices(r, 1); return Advance(r);
    case 4: SND_StopNoLock(r, 0); return Advance(r);
    case 5: {
      // Waits are stored in units of 7 per pass. An operand of 14 gives m = 2, so 0 or 1 extra
      // passes; anything under 7 leaves no range.
      uint32_t m = U16(op + 4) / 7u;
      if (m == 0) SND_REPORT(ERR_WARNING, kFn, "Sound script %s has a random wait of no range.", Name(r));
      else r->wait = uint8_t(r->wait + Time() % m);
      return Advance(r);
    }
    case 6:
      // The program counter stays here while something still sounds. Adding the wait each time
      // would pile it up, so it is held back.
      if (AnyVoiceOrChild(r)) {
        *addWait = false;
        return true;
      }
      return Advance(r);
    case 7: r->marker = op; return Advance(r);
    // SND_SetupScript puts the marker on the first instruction, so without an earlier opcode 7
    // this repeats the whole script.
    case 8: r->pc = r->marker; return true;
    case 9: {
      uint8_t* p = op + SND_OpcodeLength(op[0]);
      while (InCode(s, p) && p[0] != kOpBack && p[0] != kOpEnd && SND_OpcodeLength(p[0])) p += SND_OpcodeLength(p[0]);
      if (!InCode(s, p)) p = s->code + s->codeLength;
      // Leaves a loop by continuing after the next back instruction. If there is none, execution
      // goes on where the search stopped.
      r->pc = p[0] == kOpBack ? p + SND_OpcodeLength(kOpBack) : p;
      return true;
    }
    case 10: return Goto(r, s);
    case 11: r->pitchOffset = int8_t(op[4]); return Advance(r);
    case 12: r->pitchOffset = int8_t(r->pitchOffset + int8_t(op[4])); return Advance(r);
    case 13:
      if ((reg = RegisterOrWarn(r, int8_t(op[4]), "SS_OP_SETREGISTER trying to set a bogus register in sound script %s. "))) *reg = int8_t(op[5]);
      return Advance(r);
    case 14: {
      reg = RegisterOrWarn(r, int8_t(op[1]), "SS_OP_SETREGISTERRANDOM trying to set a bogus register in sound script %s. ");
      // Both ends are included. Low 5 with high 4 gives 0, an empty range, and the register then
      // receives the low value.
      int32_t range = int32_t(op[5]) - int32_t(op[4]) + 1;
      int32_t offset = 0;
      if (range <= 0) SND_REPORT(ERR_WARNING, kFn, "SS_OP_SETREGISTERRANDOM in sound script %s has an empty range.", Name(r));
      else offset = int32_t(Time() % uint32_t(range));
      if (reg) *reg = int8_t(op[4] + offset);
      return Advance(r);
    }
    case 15:
      // Counting up stops at 127 and counting down below stops at -127.
      if ((reg = RegisterOrWarn(r, int8_t(op[1]), "SS_OP_INCREGISTER trying to set a bogus register in sound script %s. ")) && *reg != 127) ++*reg;
      return Advance(r);
    case 16:
      if ((reg = RegisterOrWarn(r, int8_t(op[1]), "SS_OP_DECREGISTER trying to set a bogus register in sound script %s. ")) && *reg > -127) --*reg;
      return Advance(r);
    case 17:
      if ((reg = RegisterOrWarn(r, int8_t(op[1]), "SS_OP_ADDTOREGISTER trying to set a bogus register in sound script %s. ")))
        *reg = int8_t(*reg + int8_t(op[4]));
      return Advance(r);
    case 18: {
      int8_t operand = int8_t(op[1]);
      reg = RegisterOrWarn(r, operand, "SS_OP_TESTREGISTER trying to test a bogus register in sound script %s. ");
      // A bad operand still needs something to compare, so the first register of the same kind
      // stands in for it.
      if (!reg) reg = operand >= 0 ? &r->registers[0] : &s_Globals[r->bank & 7][0];
      int8_t kind = int8_t(op[4]), value = int8_t(op[5]);
      bool pass = kind == 0 ? *reg < value : kind == 1 ? *reg == value : kind == 2 ? *reg > value : false;
      // A failed test advances twice, which skips the instruction after it.
      if (!pass && !Advance(r)) return false;
      return Advance(r);
    }
    case 20: return Child(r, s);
    case 21: {
      uint32_t sig = U32(op + 4);
      for (SND_Positional* c : r->children) {
        if (c && c->signature == sig) {
          SND_ReleaseVoices(c, 0);
          c->tState = PES_IDLE;
        }
      }
      return Advance(r);
    }
    case 22: {
      SND_ReleaseVoices(r, 0);
      uint32_t sig = U32(op + 4);
      GDE_Sound* def = LOADER_FixupSound(sig);
      if (!def) {
        SND_REPORT(ERR_WARNING, kFn, "Script %s could not find sound %s for branching.", Name(r), SND_GetSoundName(sig));
        // The program counter has not moved and the wait is still added, so the branch is tried
        // again once its own wait has passed.
        return true;
      }
      r->tSound = def;
      // The new sound starts in the same record, so the owner's handle stays valid.
      r->tState = PES_NEW;
      SND_PlayPositionalSound(r);
      if (r->tState != PES_ACTIVE) *addWait = false;
      return true;
    }
    case 23: Lfo(r); return Advance(r);
    case 24: Play(r); return Advance(r);
    case kOpEnd: r->tState = PES_IDLE; return false;
    // The draw covers -128 to 127 and is scaled by a percentage: an operand of 50 gives offsets
    // from -64 to 63.
    case 27: r->pitchOffset = int8_t(int32_t(float(int32_t(Time() & 0xff) - 128) * (float(int8_t(op[4])) / 100.0f))); return Advance(r);
    default:
      SND_REPORT(ERR_WARNING, kFn, "Unknown opcode 0x%x in script %s. Killing sound.", unsigned(op[0]), Name(r));
      return false;
  }
}

}  // namespace

int8_t* SND_GlobalRegisters(uint8_t bank) { return s_Globals[bank & 7]; }
void SND_ClearGlobalRegisters() { std::memset(s_Globals, 0, sizeof s_Globals); }

// Variables 1 to 32 are the registers of bank 0. Other numbers are ignored without a report.
void SND_SetScriptVariable(int32_t number, int8_t value) {
  if (number >= 1 && number <= 32) s_Globals[0][number - 1] = value;
}

// Source 0 is the literal value, 1 to 3 are local registers 0 to 2, 4 is the random value passed
// in, and 5 to 36 are the bank's registers 0 to 31. Source 7 therefore reads the register that
// instructions address as -3.
int32_t SND_ScriptOperand(const SND_Positional* r, uint8_t source, int8_t value, int8_t random) {
  if (source == 0) return value;
  if (source <= 3) return r->registers[source - 1];
  if (source == 4) return random;
  if (source <= 36) return s_Globals[r->bank & 7][source - 5];
  return 0;  // past the registers of a bank
}

void SND_ScriptRandom(int8_t* a, int8_t* b) {
  *a = int8_t(Time() & 0x7f);
  int32_t v = int32_t(Time()) % 256 - 64;
  *b = int8_t(v < 0 ? 0 : v > 127 ? 127 : v);
}

void SND_SetupScript(SND_Positional* r) {
  SND_Script* s = SND_GetScript(r->tSound);
  r->groupEnd = r->continuePoint = nullptr;
  if (!s) {
    // A null program counter makes SND_ExecuteNextOpcode return 0 at once.
    r->pc = r->marker = nullptr;
    r->wait = 0;
    return;
  }
  r->pc = r->marker = s->code;
  // Later waits are added on arrival at an instruction. Nothing arrives at the first one, so its
  // wait is loaded here.
  r->wait = uint8_t(U16(s->code + 2) / 7);
}

// Runs one instruction and returns 0 when the script cannot go on. The wait added belongs to the
// instruction reached, so it passes before that one runs.
int32_t SND_ExecuteNextOpcode(SND_Positional* r) {
  SND_Script* s = SND_GetScript(r->tSound);
  if (!r->tSound || !s || !r->pc || !InCode(s, r->pc)) return 0;
  bool addWait = true;
  if (!Execute(r, s, &addWait)) return 0;
  // The script is fetched again because a branch may have replaced tSound. A stored wait of 7 adds
  // one pass, 6 adds none.
  if (addWait && r->pc && InCode(SND_GetScript(r->tSound), r->pc)) r->wait = uint8_t(r->wait + U16(r->pc + 2) / 7);
  return 1;
}

float SND_ScriptVoiceVolume(const SND_Positional* r, int i) {
  const uint8_t* op = r->voiceOps[i];
  const SND_Script* s = SND_GetScript(r->tSound);
  if (!op || !s) return r->tVolume;
  float v = float(SND_ScriptOperand(r, op[12], int8_t(op[13]), int8_t(op[27]))) / 127.0f;
  // A register can hold a negative value, which counts as silence.
  return (v < 0.0f ? 0.0f : v) * r->tVolume * (float(s->volume) / 127.0f);
}

float SND_ScriptVoicePan(const SND_Positional* r, int i) {
  const uint8_t* op = r->voiceOps[i];
  const SND_Script* s = SND_GetScript(r->tSound);
  if (!op || !s) return r->pan;
  // Dividing by 63 makes an operand of 127 exactly 1.0, hard over to one side; Child divides by 64
  // instead.
  float q = r->pan + float(s->pan - 64) / 63.0f + float(SND_ScriptOperand(r, op[14], int8_t(op[15]), int8_t(op[28])) - 64) / 63.0f;
  return q < -1.0f ? -1.0f : q > 1.0f ? 1.0f : q;
}

float SND_ScriptVoicePitch(const SND_Positional* r, int i) {
  const uint8_t* op = r->voiceOps[i];
  if (!op) return 1.0f;
  // A nonzero value comes from an LFO on the pitch and overrides the instruction's pitches. 4096
  // stands for 1.0.
  if (r->fixedPitch) return float(r->fixedPitch) / 4096.0f;
  float base = S16(op + 18), low = S16(op + 20), high = S16(op + 22), o = r->pitchOffset;
  // The offset moves from the base towards the high pitch, or towards the low one when negative.
  // Base 4096, high 8192 and offset 64 give about 1.5; offset 0 gives the base through the line
  // below.
  if (o > 0) return (base + (high - base) * o / 127.0f) / 4096.0f;
  return (base - (base - low) * (-o / 127.0f)) / 4096.0f;
}

void SND_UpdateLFO(SND_Positional* r) {
  for (int i = 0; i < 4; ++i) {
    SND_Lfo& l = r->lfos[i];
    if (!l.on) continue;
    // One update stands for 1024 samples at 44100 Hz, and the rate is in thousandths of a hertz. A
    // rate of 1000 advances the phase by about 0.023 of a cycle.
    float step = (1024.0f / 44100.0f) * float(l.rate) / 1000.0f;
    if (l.reverse) {
      l.phase -= step;
      if (l.phase < 0.0f) l.phase += 1.0f;
    } else {
      l.phase += step;
      if (l.phase > 1.0f) l.phase -= 1.0f;
    }
    // A step over a whole cycle cannot be followed (whether or not the phase left 0..1).
    if (step > 1.0f || l.phase < 0.0f || l.phase > 1.0f) {
      l.on = 0;
      SND_REPORT(ERR_FATAL, "SND_UpdateLFO", "Sound '%s' LFO %i is failing due to bad frequency. dt = %f", Name(r), i, double(step));
      if (l.reverse) continue;
    }
    float f;
    switch (l.waveform) {
      case 1: f = 0.5f + 0.5f * std::sin(2.0f * float(M_PI) * l.phase); break;
      // The duty is the percentage of the cycle spent at 1.
      case 2: f = l.phase <= float(l.duty) / 100.0f ? 1.0f : 0.0f; break;
      case 3:
        f = (l.phase < 0.5f ? 2.0f * l.phase : 1.0f - 2.0f * (l.phase - 0.5f)) + 0.25f;
        if (f > 1.0f) f -= 1.0f;
        break;
      case 4:
        f = l.phase + 0.5f;
        if (f > 1.0f) f -= 1.0f;
        break;
      default: f = 0.0f; break;
    }
    float g = float(l.depth) / 100.0f;
    switch (l.target) {
      case 0: l.on = 0; break;
      // The depth sets how far the volume dips below full: at 50 it moves between 0.5 and 1.0.
      case 1: r->tVolume = g * f + (1.0f - g); break;
      case 2: r->pan = (f - 0.5f) * g * 2.0f; break;
      case 3: {
        // A range of 8192 means a ratio of 2.0, which swings the pitch between 0.5 and 1.5.
        float v = (2.0f * f - 1.0f) * ((float(l.pitchRange) / 4096.0f - 1.0f) * 0.5f) + 1.0f;
        int32_t p = int32_t((v < 0.0f ? 0.0f : v) * 4096.0f);
        // The floor of 50 also keeps the value from being 0, which SND_ScriptVoicePitch takes as
        // no fixed pitch.
        r->fixedPitch = uint16_t(p < 50 ? 50 : p > 0xffff ? 0xffff : p);
        break;
      }
      case 4: r->pitchOffset = int8_t(int32_t((f - 0.5f) * g * 128.0f + 64.0f)); break;
      case 5:
        if (l.other < 4) r->lfos[l.other].modulatedRate = uint8_t(int32_t(float(r->lfos[l.other].rate) * f * 2.0f));
        break;
      case 6:
        // An LFO with a higher index uses the new depth in this same update, one with a lower
        // index in the next.
        if (l.other < 4) r->lfos[l.other].depth = uint8_t(int32_t(f * 100.0f));
        break;
      default: break;
    }
  }
}
