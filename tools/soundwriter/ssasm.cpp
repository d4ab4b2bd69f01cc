// The sound-script assembler: one instruction a line, fields by name (ss.md).
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "tools/soundwriter/soundwriter.h"

namespace sndw {
namespace {

// Selects how a field's text becomes its value: NUM through ParseNumber, SIG through
// SoundSignature.
enum Kind { NUM, SIG };
// A named operand; offset counts from the instruction's first byte and size is in bytes.
struct Field {
  const char* name;
  uint8_t offset;
  uint8_t size;
  Kind kind;
};
// An instruction's encoding. The length covers the code byte and is a multiple of 4 throughout the
// table.
struct Op {
  const char* name;
  uint8_t code;
  uint8_t length;
  std::vector<Field> fields;
};

// The table that drives AssembleScript. Fields must end within the instruction's length, since
// values are copied in without a further check, and must keep off bytes 2 and 3, which hold the
// wait. The operands of choose are not listed because they are patched in when its endchoose is
// reached.
const std::vector<Op>& Ops() {
  static const std::vector<Op> ops = {
      {"nop", 0, 4, {}},
      {"choose", 1, 8, {}},
      {"release", 2, 4, {}},
      {"kill", 3, 4, {}},
      {"stop", 4, 4, {}},
      {"randomwait", 5, 8, {{"max", 4, 2, NUM}}},
      {"hold", 6, 4, {}},
      {"mark", 7, 4, {}},
      {"back", 8, 4, {}},
      {"break", 9, 4, {}},
      {"goto", 10, 8, {{"low", 1, 1, NUM}, {"high", 4, 1, NUM}}},
      {"setpitch", 11, 8, {{"value", 4, 1, NUM}}},
      {"addpitch", 12, 8, {{"value", 4, 1, NUM}}},
      {"setreg", 13, 8, {{"reg", 4, 1, NUM}, {"value", 5, 1, NUM}}},
      {"setregrandom", 14, 8, {{"reg", 1, 1, NUM}, {"low", 4, 1, NUM}, {"high", 5, 1, NUM}}},
      {"increg", 15, 4, {{"reg", 1, 1, NUM}}},
      {"decreg", 16, 4, {{"reg", 1, 1, NUM}}},
      {"addreg", 17, 8, {{"reg", 1, 1, NUM}, {"value", 4, 1, NUM}}},
      {"testreg", 18, 8, {{"reg", 1, 1, NUM}, {"kind", 4, 1, NUM}, {"value", 5, 1, NUM}}},
      {"child", 20, 16, {{"volsrc", 1, 1, NUM}, {"volume", 4, 1, NUM}, {"pansrc", 5, 1, NUM}, {"pan", 6, 1, NUM}, {"sound", 12, 4, SIG}}},
      {"stopchild", 21, 8, {{"sound", 4, 4, SIG}}},
      {"branch", 22, 8, {{"sound", 4, 4, SIG}}},
      {"lfo", 23, 16, {{"index", 1, 1, NUM}, {"wave", 4, 1, NUM}, {"target", 5, 1, NUM}, {"duty", 6, 1, NUM}, {"other", 7, 1, NUM},
                       {"depth", 8, 1, NUM}, {"rate", 10, 2, NUM}, {"reverse", 12, 1, NUM}, {"phase", 13, 1, NUM}, {"range", 14, 2, NUM}}},
      {"play", 24, 44, {{"clock", 1, 1, NUM}, {"attack", 4, 1, NUM}, {"attackmode", 5, 1, NUM}, {"decay", 6, 1, NUM},
                        {"sustain", 7, 1, NUM}, {"sustainrate", 8, 1, NUM}, {"sustainmode", 9, 1, NUM}, {"release", 10, 1, NUM},
                        {"releasemode", 11, 1, NUM}, {"volsrc", 12, 1, NUM}, {"volume", 13, 1, NUM}, {"pansrc", 14, 1, NUM},
                        {"pan", 15, 1, NUM}, {"pitch", 18, 2, NUM}, {"low", 20, 2, NUM}, {"high", 22, 2, NUM},
                        {"positional", 36, 1, NUM}, {"noise", 37, 1, NUM}, {"sample", 40, 4, SIG}}},
      {"end", 26, 4, {}},
      {"randompitch", 27, 8, {{"amount", 4, 1, NUM}}},
  };
  return ops;
}

// Defaults of the play instruction: full volume, centre pan, pitch 1.0, an instant envelope.
void PlayDefaults(uint8_t* in) {
  in[6] = 15;   // decay
  in[7] = 15;   // sustain level
  in[8] = 127;  // sustain rate (slowest)
  in[13] = 127;
  in[15] = 64;
  // Stores 0x1000, low byte first, in the 16-bit fields pitch, low and high.
  for (int at : {18, 20, 22}) {
    in[at] = 0x00;
    in[at + 1] = 0x10;
  }
}

// Base 0 accepts decimal, 0x hex and octal with a leading zero, so "010" is 8. The whole text must
// be used up: "12x" and the empty string fail. Ranges are left to the callers.
bool ParseNumber(const std::string& s, long* out) {
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 0);
  return !s.empty() && end && *end == 0;
}

}  // namespace

// Assembles in one pass, collecting header and code apart and joining them at the end, so a
// failure leaves *out untouched. Open chooses form a stack, because their counts are known only at
// endchoose.
bool AssembleScript(const std::string& text, std::vector<uint8_t>* out, std::string* error, float version) {
  std::vector<uint8_t> header(kScriptHeaderSize, 0);
  // Volume and pan, at the offsets kHeader gives them, for texts that set neither.
  header[9] = 127;
  header[10] = 64;
  std::vector<uint8_t> code;
  struct Choose {
    // An offset rather than a pointer, because code may move in memory as it grows.
    size_t at;
    std::vector<int> groups;  // instructions per group
  };
  std::vector<Choose> chooses;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  int lastOp = -1;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(number) + ": " + why;
    return false;
  };
  // Maps a header field to its byte offset and its largest allowed value; the smallest is 0.
  static const std::map<std::string, std::pair<int, int>> kHeader = {
      {"volume", {9, 127}}, {"pan", {10, 127}}, {"loop", {12, 1}}, {"distancepan", {5, 1}}, {"positionalpan", {21, 1}}};
  while (std::getline(in, line)) {
    ++number;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    std::vector<std::pair<std::string, std::string>> args;
    std::vector<std::string> bare;
    std::string w;
    while (words >> w) {
      size_t eq = w.find('=');
      if (eq == std::string::npos) bare.push_back(w);
      else args.emplace_back(w.substr(0, eq), w.substr(eq + 1));
    }
    if (word == "script") {
      for (const auto& [k, v] : args) {
        auto it = kHeader.find(k);
        long n;
        if (it == kHeader.end()) return fail("unknown script field " + k);
        if (!ParseNumber(v, &n) || n < 0 || n > it->second.second) return fail("bad value of " + k);
        header[size_t(it->second.first)] = uint8_t(n);
      }
      continue;
    }
    if (word[0] == '@') {
      long m;
      if (!ParseNumber(word.substr(1), &m) || m < 0 || m > 21) return fail("markers are @0 to @21");
      if (code.size() > 0xffff) return fail("marker past 64 KB of code");
      // The marker points at whatever instruction comes next. Its 16-bit slot follows from the
      // number: @3 is at header byte 28. A marker set twice keeps the later place, and one never
      // set stays 0.
      uint16_t off = uint16_t(code.size());
      std::memcpy(header.data() + 22 + 2 * m, &off, 2);
      continue;
    }
    if (word == "group") {
      if (chooses.empty()) return fail("group outside a choose");
      chooses.back().groups.push_back(0);
      continue;
    }
    if (word == "endchoose") {
      if (chooses.empty()) return fail("endchoose without choose");
      Choose c = chooses.back();
      chooses.pop_back();
      if (c.groups.empty() || c.groups[0] == 0) return fail("a choose needs groups of instructions");
      // One count byte serves all the groups, so they must be equally long. Two groups of three
      // instructions store 2 and 3.
      for (int g : c.groups) {
        if (g != c.groups[0]) return fail("the groups of a choose must have the same number of instructions");
      }
      if (c.groups.size() > 255 || c.groups[0] > 255) return fail("too many groups or instructions");
      code[c.at + 4] = uint8_t(c.groups.size());
      code[c.at + 5] = uint8_t(c.groups[0]);
      // A nested choose counts as a single instruction of the group around it, added here when it
      // closes; that is why opening one adds nothing below.
      if (!chooses.empty() && !chooses.back().groups.empty()) chooses.back().groups.back() += 1;
      continue;
    }
    const Op* op = nullptr;
    for (const Op& o : Ops()) {
      if (word == o.name) op = &o;
    }
    if (!op) return fail("unknown instruction " + word);
    if (!chooses.empty()) {
      if (chooses.back().groups.empty()) return fail("instruction of a choose outside a group");
      if (op->code != 1) chooses.back().groups.back() += 1;
    }
    size_t at = code.size();
    lastOp = op->code;
    code.resize(at + op->length, 0);
    // Valid only until code grows again, so it is taken after the resize and used for this
    // instruction alone.
    uint8_t* ins = code.data() + at;
    ins[0] = op->code;
    if (op->code == 24) PlayDefaults(ins);
    if (op->code == 1) {
      // A choose without a mode word rotates.
      bool random = !bare.empty() && bare[0] == "random";
      if (!bare.empty() && !random && bare[0] != "rotate") return fail("choose random or choose rotate");
      ins[1] = random ? 1 : 0;
      chooses.push_back({at, {}});
    }
    for (const auto& [k, v] : args) {
      long n = 0;
      // Every instruction takes a wait, stored low byte first: 300 becomes 0x2C, 0x01.
      if (k == "wait") {
        if (!ParseNumber(v, &n) || n < 0 || n > 0xffff) return fail("bad wait");
        ins[2] = uint8_t(n);
        ins[3] = uint8_t(n >> 8);
        continue;
      }
      const Field* f = nullptr;
      for (const Field& x : op->fields) {
        if (k == x.name) f = &x;
      }
      if (!f) return fail(std::string("unknown field ") + k + " of " + op->name);
      uint32_t value;
      if (f->kind == SIG) {
        value = SoundSignature(v);
      } else {
        if (k == "kind" && op->code == 18) {
          if (v == "less") n = 0;
          else if (v == "equal") n = 1;
          else if (v == "greater") n = 2;
          else if (!ParseNumber(v, &n)) return fail("bad kind");
        } else if (!ParseNumber(v, &n)) {
          return fail("bad value of " + k);
        }
        // Small fields accept both signed and unsigned spellings, so -1 and 255 store the same
        // byte.
        long lo = f->size == 1 ? -128 : f->size == 2 ? -32768 : 0, hi = f->size == 1 ? 255 : f->size == 2 ? 65535 : 0x7fffffff;
        if (n < lo || n > hi) return fail("value of " + k + " out of range");
        value = uint32_t(n);
      }
      // Copies the value's low bytes, which relies on a little-endian host.
      std::memcpy(ins + f->offset, &value, f->size);
    }
  }
  if (!chooses.empty()) return fail("choose without endchoose");
  // Code 26 is end. A text that does not finish with it gets one appended, so even an empty text
  // yields 124 bytes: version, header and one instruction.
  if (lastOp != 26) {
    code.resize(code.size() + 4, 0);
    code[code.size() - 4] = 26;
  }
  out->resize(4);
  std::memcpy(out->data(), &version, 4);
  out->insert(out->end(), header.begin(), header.end());
  out->insert(out->end(), code.begin(), code.end());
  return true;
}

}  // namespace sndw
