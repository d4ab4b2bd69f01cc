// The JSON tree of a level description file, read by nlohmann/json (json_read.cpp): the whole of
// RFC 8259, numbers held as doubles (enough for the 32-bit fields and floats the files hold).
// Objects keep their members in file order; a member name may appear once in an object. Every
// value knows where it starts in the text, and faults are given as "line:column: what".
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lvlw {

class Json {
 public:
  enum Kind { Null, Bool, Number, String, Array, Object };

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Null; }
  bool IsNumber() const { return kind_ == Number; }
  bool IsString() const { return kind_ == String; }
  bool IsArray() const { return kind_ == Array; }
  bool IsObject() const { return kind_ == Object; }
  bool IsBool() const { return kind_ == Bool; }

  double number() const { return number_; }
  bool boolean() const { return bool_; }
  const std::string& str() const { return string_; }
  const std::vector<Json>& items() const { return items_; }
  const std::vector<std::pair<std::string, Json>>& members() const { return members_; }
  // Where the value starts in the text ("line:column"), for messages.
  const std::string& where() const { return where_; }

  // A member of an object, or null when there is none (also for a value that is not an object).
  const Json* Get(const std::string& key) const;
  size_t size() const { return kind_ == Array ? items_.size() : members_.size(); }
  const Json& operator[](size_t i) const { return items_[i]; }

  // Parses a whole text; false with "line:column: message".
  static bool Parse(const std::string& text, Json* out, std::string* error);

 private:
  friend class JsonParser;
  Kind kind_ = Null;
  double number_ = 0;
  bool bool_ = false;
  std::string string_;
  std::vector<Json> items_;
  std::vector<std::pair<std::string, Json>> members_;
  std::string where_;
};

}  // namespace lvlw
