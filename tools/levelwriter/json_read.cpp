// The level description's JSON is read by nlohmann/json's SAX parser into the Json tree. The
// parser reads the text through an iterator that notes how far it has read, so that each value
// knows where it starts ("line:column") for the messages of the level builder.
#include "tools/levelwriter/json.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>

#include <nlohmann/json.hpp>

namespace lvlw {

namespace {

// Hands the text to the parser and notes how many bytes it has taken.
struct TextIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  size_t* taken;
  reference operator*() const { return *at; }
  TextIterator& operator++() {
    ++at;
    ++*taken;
    return *this;
  }
  bool operator==(const TextIterator& o) const { return at == o.at; }
  bool operator!=(const TextIterator& o) const { return at != o.at; }
};

// Line and column (both from 1, columns in bytes) of a byte of the text.
class Lines {
 public:
  explicit Lines(const std::string& t) {
    starts_.push_back(0);
    for (size_t i = 0; i < t.size(); i++) {
      if (t[i] == '\n') starts_.push_back(i + 1);
    }
  }
  std::string At(size_t offset) const {
    const size_t line = size_t(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
    return std::to_string(line) + ":" + std::to_string(offset - starts_[line - 1] + 1);
  }

 private:
  std::vector<size_t> starts_;
};

bool IsNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

// Builds the tree from the parser's events. Each event comes right after the parser has read
// its token, so the token's start is found from the bytes taken so far.
class JsonParser : public nlohmann::json_sax<nlohmann::json> {
 public:
  static constexpr size_t kMaxDepth = 200;

  JsonParser(const std::string& t, Json* root, std::string* error) : t_(t), lines_(t), root_(root), error_(error) {}

  bool Run() {
    TextIterator first{t_.data(), &taken_}, last{t_.data() + t_.size(), &taken_};
    if (nlohmann::json::sax_parse(first, last, this)) return true;
    if (error_->empty()) *error_ = lines_.At(0) + ": the text is not JSON";
    return false;
  }

  bool null() override { return Scalar(Json::Null, taken_ - 4); }
  bool boolean(bool v) override {
    if (!Scalar(Json::Bool, taken_ - (v ? 4 : 5))) return false;
    slot_->bool_ = v;
    return true;
  }
  bool number_integer(number_integer_t v) override { return Number(double(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Number(double(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Number(v); }
  bool string(string_t& v) override {
    if (!Scalar(Json::String, StringStart())) return false;
    slot_->string_ = std::move(v);
    return true;
  }
  bool binary(binary_t&) override { return Fail(taken_, "binary data is not JSON"); }
  bool start_object(std::size_t) override { return Open(Json::Object); }
  bool key(string_t& k) override {
    Json* o = open_.back();
    for (const auto& m : o->members_) {
      if (m.first == k) return Fail(taken_, "the member \"" + k + "\" appears twice");
    }
    o->members_.emplace_back(std::move(k), Json());
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::Array); }
  bool end_array() override { return Close(); }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) override {
    // The parser's message without its own prefix and place ("... - what is wrong"), and without
    // the bytes it read last, which may reach back over several tokens.
    std::string what = ex.what();
    const size_t dash = what.find(" - ");
    if (dash != std::string::npos) {
      what = what.substr(dash + 3);
    } else if (what.find("number overflow") != std::string::npos) {
      what = "a number out of range";
    } else if (const size_t close = what.find("] "); close != std::string::npos) {
      what = what.substr(close + 2);
    }
    if (const size_t last = what.find("; last read:"); last != std::string::npos) what.erase(last);
    return Fail(FaultPlace(position, what), what);
  }

 private:
  // Where a fault is named: the byte that cannot be read, but for a word that is no literal its
  // start, and for a bad byte inside a string, or a number too large, the place after it.
  size_t FaultPlace(size_t read, const std::string& what) const {
    if (read == 0) return 0;
    size_t at = read - 1;  // the last byte read
    if (what.find("invalid literal") != std::string::npos) {
      while (at > 0 && t_[at - 1] >= 'a' && t_[at - 1] <= 'z') at--;
      return at;
    }
    if (what.find("out of range") != std::string::npos) return read;
    if (what.find("invalid string") != std::string::npos && what.find("surrogate") == std::string::npos &&
        what.find("missing closing quote") == std::string::npos) {
      return read;
    }
    return at;
  }

  bool Fail(size_t offset, const std::string& what) {
    *error_ = lines_.At(offset) + ": " + what;
    return false;
  }

  // The value the next event fills: the root, the next item of an array or the member whose
  // name came last.
  Json* NextSlot() {
    if (open_.empty()) return root_;
    Json* c = open_.back();
    if (c->kind_ == Json::Array) {
      c->items_.emplace_back();
      return &c->items_.back();
    }
    return &c->members_.back().second;
  }
  bool Scalar(Json::Kind kind, size_t start) {
    slot_ = NextSlot();
    slot_->kind_ = kind;
    slot_->where_ = lines_.At(start);
    return true;
  }
  bool Number(double v) {
    // The parser has read one byte past the number, unless the number ends the text.
    size_t end = taken_;
    if (end > 0 && !IsNumberChar(t_[end - 1])) end--;
    size_t start = end;
    while (start > 0 && IsNumberChar(t_[start - 1])) start--;
    if (!std::isfinite(v)) return Fail(end, "a number out of range");
    Scalar(Json::Number, start);
    slot_->number_ = v;
    return true;
  }
  // The opening quote of the string whose closing quote was read last.
  size_t StringStart() const {
    size_t q = taken_ - 1;
    while (q > 0) {
      q--;
      if (t_[q] != '"') continue;
      size_t slashes = 0;
      while (q > slashes && t_[q - 1 - slashes] == '\\') slashes++;
      if (slashes % 2 == 0) return q;
    }
    return 0;
  }
  bool Open(Json::Kind kind) {
    if (open_.size() > kMaxDepth) return Fail(taken_ - 1, "values nested too deep");
    Scalar(kind, taken_ - 1);
    open_.push_back(slot_);
    return true;
  }
  bool Close() {
    open_.pop_back();
    return true;
  }

  const std::string& t_;
  Lines lines_;
  Json* root_;
  std::string* error_;
  size_t taken_ = 0;
  Json* slot_ = nullptr;
  std::vector<Json*> open_;  // the arrays and objects not closed yet, innermost last
};

const Json* Json::Get(const std::string& key) const {
  for (const auto& m : members_) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

bool Json::Parse(const std::string& text, Json* out, std::string* error) {
  *out = Json();
  error->clear();
  JsonParser p(text, out, error);
  return p.Run();
}

}  // namespace lvlw
