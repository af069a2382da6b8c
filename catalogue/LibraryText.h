// A 256-byte buffer that a back-end library writes text into.
//
// It is cleared when made, so that a call that fails or writes nothing leaves empty
// text. Text() reads up to the first NUL or the 256th byte, whichever comes first, so
// a library that fills the whole buffer without a terminator is never read past it.
// One guard byte beyond the library's 256 stays 0, so that the buffer can be handed on
// to the next library call as a terminated string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace catalogue {

class LibraryText {
 public:
  static constexpr int32_t kSize = 256;

  // The writable buffer and the size to pass with it.
  char* Buffer() { return bytes_; }
  static constexpr int32_t Size() { return kSize; }

  // The buffer as a terminated string, as an input of the next call.
  const char* AsInput() const { return bytes_; }

  std::string Text() const {
    const void* end = memchr(bytes_, '\0', kSize);
    const size_t length =
        end == nullptr ? size_t{kSize} : static_cast<size_t>(static_cast<const char*>(end) - bytes_);
    return std::string(bytes_, length);
  }

 private:
  char bytes_[kSize + 1] = {};
};

}  // namespace catalogue
