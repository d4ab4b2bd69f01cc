/*
 * Parses JSON text by recursive descent into a Json tree and looks members up in that tree.
 * Json::Parse empties the output and runs a JsonParser, whose Value picks a reader by the next
 * character; the object and array readers call Value again for what they hold. The readers share
 * the cursor i_ and leave it just past what they took. A fault is written with its place by Fail,
 * and the false it returns goes straight up, so parsing ends at the first fault.
 */
#include "tools/levelwriter/json.h"

#include <cmath>
#include <cstdlib>

namespace lvlw {

class JsonParser {
 public:
  JsonParser(const std::string& t, std::string* error) : t_(t), error_(error) {}

  bool Document(Json* out) {
    Space();
    if (!Value(out, 0)) return false;
    Space();
    // A text holds one value: in "1 2" the cursor stands on the 2 here, and the fault is given at
    // 1:3.
    if (i_ != t_.size()) return Fail("text after the value");
    return true;
  }

 private:
  static constexpr int kMaxDepth = 200;

  bool Fail(const std::string& what) {
    *error_ = Where() + ": " + what;
    return false;
  }
  // Counts lines and columns afresh from the start of the text up to the cursor. Both begin at 1
  // and a column is a byte, so a character of two UTF-8 bytes takes two columns.
  std::string Where() const {
    size_t line = 1, col = 1;
    for (size_t k = 0; k < i_ && k < t_.size(); k++) {
      if (t_[k] == '\n') {
        line++;
        col = 1;
      } else {
        col++;
      }
    }
    return std::to_string(line) + ":" + std::to_string(col);
  }
  void Space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) i_++;
  }
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    // compare takes at most the bytes that are left, so a text ending in "tru" is unequal instead
    // of being read past its end.
    if (t_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }

  bool Value(Json* out, int depth) {
    // The root has depth 0, so depth 200 is still read and 201 is refused, which bounds the
    // recursion and with it the stack.
    if (depth > kMaxDepth) return Fail("values nested too deep");
    out->where_ = Where();
    if (i_ >= t_.size()) return Fail("a value is missing");
    char c = t_[i_];
    if (c == '{') return ObjectValue(out, depth);
    if (c == '[') return ArrayValue(out, depth);
    if (c == '"') {
      out->kind_ = Json::String;
      return StringValue(&out->string_);
    }
    if (c == '-' || (c >= '0' && c <= '9')) return NumberValue(out);
    if (Literal("true")) {
      out->kind_ = Json::Bool;
      out->bool_ = true;
      return true;
    }
    if (Literal("false")) {
      // bool_ keeps the false it was created with: out is a fresh Json in each call, and null
      // below relies on that too.
      out->kind_ = Json::Bool;
      return true;
    }
    if (Literal("null")) return true;
    return Fail(std::string("unexpected '") + c + "'");
  }

  bool ObjectValue(Json* out, int depth) {
    out->kind_ = Json::Object;
    i_++;
    Space();
    if (i_ < t_.size() && t_[i_] == '}') {
      i_++;
      return true;
    }
    for (;;) {
      Space();
      if (i_ >= t_.size() || t_[i_] != '"') return Fail("a member name is missing");
      std::string key;
      if (!StringValue(&key)) return false;
      for (const auto& m : out->members_) {
        if (m.first == key) return Fail("the member \"" + key + "\" appears twice");
      }
      Space();
      if (i_ >= t_.size() || t_[i_] != ':') return Fail("':' is missing");
      i_++;
      Space();
      // The empty member is added first and filled in place. The pointer stays good because the
      // nested call adds to the child's own lists, not to this one.
      out->members_.emplace_back(key, Json());
      if (!Value(&out->members_.back().second, depth + 1)) return false;
      Space();
      if (i_ < t_.size() && t_[i_] == ',') {
        i_++;
        continue;
      }
      if (i_ < t_.size() && t_[i_] == '}') {
        i_++;
        return true;
      }
      return Fail("',' or '}' is missing");
    }
  }

  bool ArrayValue(Json* out, int depth) {
    out->kind_ = Json::Array;
    i_++;
    Space();
    if (i_ < t_.size() && t_[i_] == ']') {
      i_++;
      return true;
    }
    for (;;) {
      Space();
      out->items_.emplace_back();
      // After a comma a value must follow, so "[1,]" fails here with an unexpected ']'.
      if (!Value(&out->items_.back(), depth + 1)) return false;
      Space();
      if (i_ < t_.size() && t_[i_] == ',') {
        i_++;
        continue;
      }
      if (i_ < t_.size() && t_[i_] == ']') {
        i_++;
        return true;
      }
      return Fail("',' or ']' is missing");
    }
  }

  // cp is below 0x110000 and no surrogate, as StringValue sees to. U+20AC takes the three-byte
  // branch and becomes E2 82 AC.
  static void PutUtf8(std::string* s, uint32_t cp) {
    if (cp < 0x80) {
      s->push_back(char(cp));
    } else if (cp < 0x800) {
      s->push_back(char(0xC0 | (cp >> 6)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      s->push_back(char(0xE0 | (cp >> 12)));
      s->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    } else {
      s->push_back(char(0xF0 | (cp >> 18)));
      s->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      s->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      s->push_back(char(0x80 | (cp & 0x3F)));
    }
  }

  bool Hex4(uint32_t* v) {
    if (i_ + 4 > t_.size()) return Fail("a \\u escape is cut short");
    *v = 0;
    for (int k = 0; k < 4; k++) {
      char c = t_[i_++];
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
      if (d < 0) return Fail("a \\u escape holds a character that is not hexadecimal");
      *v = *v * 16 + uint32_t(d);
    }
    return true;
  }

  bool StringValue(std::string* out) {
    i_++;  // the opening quote
    for (;;) {
      if (i_ >= t_.size()) return Fail("a string is not closed");
      char c = t_[i_++];
      if (c == '"') return true;
      if (uint8_t(c) < 0x20) return Fail("a control character inside a string");
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (i_ >= t_.size()) return Fail("a string is not closed");
      char e = t_[i_++];
      switch (e) {
        case '"': out->push_back('"'); break;
        case '\\': out->push_back('\\'); break;
        case '/': out->push_back('/'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          uint32_t cp;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            uint32_t low;
            if (t_.compare(i_, 2, "\\u") != 0) return Fail("a surrogate pair is cut short");
            i_ += 2;
            if (!Hex4(&low)) return false;
            if (low < 0xDC00 || low >= 0xE000) return Fail("a surrogate pair is malformed");
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            return Fail("a lone low surrogate");
          }
          PutUtf8(out, cp);
          break;
        }
        default:
          return Fail(std::string("unknown escape '\\") + e + "'");
      }
    }
  }

  bool NumberValue(Json* out) {
    size_t start = i_;
    if (t_[i_] == '-') i_++;
    if (i_ >= t_.size() || !(t_[i_] >= '0' && t_[i_] <= '9')) return Fail("a number without digits");
    // A leading zero stands alone: "01" ends after the 0, and the caller then faults the 1.
    if (t_[i_] == '0') {
      i_++;
    } else {
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') i_++;
    }
    if (i_ < t_.size() && t_[i_] == '.') {
      i_++;
      if (i_ >= t_.size() || !(t_[i_] >= '0' && t_[i_] <= '9')) return Fail("a fraction without digits");
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') i_++;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      i_++;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) i_++;
      if (i_ >= t_.size() || !(t_[i_] >= '0' && t_[i_] <= '9')) return Fail("an exponent without digits");
      while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') i_++;
    }
    out->kind_ = Json::Number;
    // The digits were checked above because strtod also takes forms that JSON lacks, such as
    // hexadecimal. 1e999 comes back as infinity and is refused below.
    out->number_ = std::strtod(t_.substr(start, i_ - start).c_str(), nullptr);
    if (!std::isfinite(out->number_)) return Fail("a number out of range");
    return true;
  }

  const std::string& t_;
  std::string* error_;
  size_t i_ = 0;
};

const Json* Json::Get(const std::string& key) const {
  for (const auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

// On a fault out may hold the part of the tree read so far, so callers go by the result.
bool Json::Parse(const std::string& text, Json* out, std::string* error) {
  *out = Json();
  JsonParser p(text, error);
  return p.Document(out);
}

}  // namespace lvlw
