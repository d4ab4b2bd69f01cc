// A growing little-endian byte buffer for the level-data writers: appends aligned records, patches
// words at known places and keeps a list of the words that hold file offsets (so tests can damage
// exactly those).
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace lvlw {

class Blob {
 public:
  uint32_t size() const { return uint32_t(bytes_.size()); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

  // Pads with zeros to a multiple of n; gives the new size.
  uint32_t Align(uint32_t n) {
    while (bytes_.size() % n) bytes_.push_back(0);
    return size();
  }
  // Appends n zero bytes at an n-aligned place; gives their offset.
  uint32_t Reserve(uint32_t n, uint32_t align = 16) {
    uint32_t at = Align(align);
    bytes_.resize(bytes_.size() + n, 0);
    return at;
  }
  uint32_t Append(const void* data, uint32_t n, uint32_t align = 16) {
    uint32_t at = Reserve(n, align);
    if (n) std::memcpy(bytes_.data() + at, data, n);
    return at;
  }
  uint32_t Append(const std::vector<uint8_t>& data, uint32_t align = 16) {
    return Append(data.data(), uint32_t(data.size()), align);
  }

  void Put8(uint32_t at, uint8_t v) { bytes_.at(at) = v; }
  void Put16(uint32_t at, uint16_t v) {
    Put8(at, uint8_t(v));
    Put8(at + 1, uint8_t(v >> 8));
  }
  void Put32(uint32_t at, uint32_t v) {
    Put16(at, uint16_t(v));
    Put16(at + 2, uint16_t(v >> 16));
  }
  void PutF(uint32_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    Put32(at, v);
  }
  void PutS16(uint32_t at, int16_t v) { Put16(at, uint16_t(v)); }
  // A word that holds an offset counted from the start of the file.
  void PutOffset(uint32_t at, uint32_t offset) {
    Put32(at, offset);
    offsetWords_.push_back(at);
  }
  uint32_t Get32(uint32_t at) const {
    return uint32_t(bytes_.at(at)) | uint32_t(bytes_.at(at + 1)) << 8 | uint32_t(bytes_.at(at + 2)) << 16 |
           uint32_t(bytes_.at(at + 3)) << 24;
  }
  // Places of every offset word written with PutOffset, in writing order.
  const std::vector<uint32_t>& offsetWords() const { return offsetWords_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<uint32_t> offsetWords_;
};

inline uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

}  // namespace lvlw
