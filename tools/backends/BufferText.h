// How the back-end stand-ins write text into a caller's buffer, as the real libraries
// do; the one stand-in hub's (StandInHub.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace standin_backends {

// A read with a buffer size: cut to fit, always terminated.
inline void WriteText(const std::string& text, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return;
  const size_t length = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}

// A VISA name into a 256-byte buffer: at most 256 bytes, the NUL included when it
// fits (a 256-byte name comes without one, as a library may send it).
inline void WriteVisaName(const std::string& name, char* buffer) {
  if (buffer == nullptr) return;
  std::memcpy(buffer, name.c_str(), std::min<size_t>(name.size() + 1, 256));
}

}  // namespace standin_backends
