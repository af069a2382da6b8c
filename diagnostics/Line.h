// One trace line as it is written: a bounded buffer of at most kLineBytes bytes, line end
// included, that starts with the tag "ivinames", the time since load, the local time of
// day, the process and thread ids and the event's name, and takes fields as " key=value".
//
// Text values are quoted, with the quote, the backslash, control bytes and bytes over 127
// escaped ("\\" and "\xNN"), so that whatever a name or path holds, a line stays one line
// and its fields can be told apart. A field that does not fit ends the line with "..."
// and every later field is left out. Nothing here allocates or throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/Platform.h"

namespace diagnostics {

inline constexpr size_t kLineBytes = 1024;

class Line {
 public:
  explicit Line(std::string_view event) noexcept;
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  Line& Number(std::string_view key, int64_t value) noexcept;
  // 0x and eight hexadecimal digits.
  Line& Hex(std::string_view key, uint32_t value) noexcept;
  // A library or host status: 0, or its 32 bits in hexadecimal.
  Line& Status(std::string_view key, int32_t status) noexcept;
  // Milliseconds with three decimals.
  Line& Milliseconds(std::string_view key, int64_t microseconds) noexcept;
  Line& YesNo(std::string_view key, bool value) noexcept;
  // An unquoted word as the value ("closed", "none").
  Line& Word(std::string_view key, std::string_view word) noexcept;
  Line& Text(std::string_view key, std::string_view text) noexcept;
  // "HH:MM:SS.mmm" of a local time.
  Line& TimeOfDay(std::string_view key, const platform::LocalTime& time) noexcept;
  // "YYYY-MM-DD" of a local time.
  Line& Date(std::string_view key, const platform::LocalTime& time) noexcept;
  // "+HH:MM" or "-HH:MM" of a local time's offset from UTC.
  Line& UtcOffset(std::string_view key, const platform::LocalTime& time) noexcept;
  // "major.minor" of a PE image version word (major in the low 16 bits).
  Line& ImageVersion(std::string_view key, uint32_t word) noexcept;

  // The line with its line end, NUL-terminated behind it.
  std::string_view Finish() noexcept;

 private:
  bool Key(std::string_view key) noexcept;
  // `value` in at least `width` decimal digits, without a key.
  bool Digits(uint64_t value, size_t width) noexcept;
  bool Put(std::string_view piece) noexcept;
  void Cut() noexcept;

  // Room kept behind the fields for "..." and the line end.
  static constexpr size_t kReserve = 5;
  char text_[kLineBytes + 1];
  size_t length_ = 0;
  bool cut_ = false;
  bool finished_ = false;
};

}  // namespace diagnostics
