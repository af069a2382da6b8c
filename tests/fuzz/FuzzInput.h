// Reads a fuzzer's bytes as a sequence of small values, so that one input can stand
// for several strings, counts and flags. Past the end every read gives zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzing {

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool empty() const { return offset_ >= size_; }
  uint8_t Byte() { return offset_ < size_ ? data_[offset_++] : 0; }
  bool Flag() { return (Byte() & 1) != 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return value;
  }
  // A string of any bytes but NUL: a length byte, then that many bytes.
  std::string Text() {
    std::string text;
    for (size_t length = Byte(); length > 0 && !empty(); --length) {
      const char c = static_cast<char>(Byte());
      if (c != '\0') text.push_back(c);
    }
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace fuzzing
