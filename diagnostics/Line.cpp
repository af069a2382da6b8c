// Formatting of trace lines, by hand: no locale, no allocation and the same output from
// every C runtime.
#include "diagnostics/Line.h"

#include "platform/Platform.h"

#include <cstring>

namespace diagnostics {
namespace {

// Builds one trace line in a fixed buffer inside the Line object. The constructor writes the
// prefix that every line shares, then each field method appends a space, the key, an equals sign
// and its value, and Finish() ends the line. Everything before the line end goes through Put(),
// which takes a piece whole or cuts the line. After a cut later fields add nothing, so callers can
// chain fields without checking for room.
constexpr char kDigits[] = "0123456789ABCDEF";

// Decimal digits of `value` at the end of `buffer` (20 bytes); returns where they start.
char* Decimal(uint64_t value, char* end) {
  // The test comes last so that zero still yields one digit.
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return end;
}

bool NeedsEscape(unsigned char byte) {
  return byte < 0x20 || byte >= 0x7F || byte == '"' || byte == '\\';
}

}  // namespace

Line::Line(std::string_view event) noexcept {
  Put("ivinames");
  Milliseconds("t", platform::MicrosecondsSinceLoad());
  // The wall clock beside the load-relative time, so that a line can be set against what
  // the user saw and against the lines of another process.
  TimeOfDay("at", platform::LocalTimeNow());
  Number("pid", platform::CurrentProcessId());
  Number("tid", platform::CurrentThreadId());
  Put(" ");
  Put(event);
}

// All or nothing: a piece that doesn't fit is left out whole. The cut_ test must come first,
// because the dots may take length_ into the reserve, where the unsigned subtraction below would
// wrap round to a huge room.
bool Line::Put(std::string_view piece) noexcept {
  if (cut_) return false;
  if (piece.size() > kLineBytes - kReserve - length_) {
    Cut();
    return false;
  }
  std::memcpy(text_ + length_, piece.data(), piece.size());
  length_ += piece.size();
  return true;
}

void Line::Cut() noexcept {
  if (cut_) return;
  cut_ = true;
  // Written past Put(), which refuses everything once cut_ is set. The reserve has to hold these
  // three bytes plus the CR, LF and NUL of Finish().
  std::memcpy(text_ + length_, "...", 3);
  length_ += 3;
}

bool Line::Key(std::string_view key) noexcept { return Put(" ") && Put(key) && Put("="); }

Line& Line::Number(std::string_view key, int64_t value) noexcept {
  char digits[21];
  char* end = digits + sizeof digits;
  // Negated as unsigned, since the lowest int64_t has no positive counterpart. The 21 bytes hold
  // 20 digits and a sign.
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char* begin = Decimal(magnitude, end);
  if (value < 0) *--begin = '-';
  if (Key(key)) Put({begin, static_cast<size_t>(end - begin)});
  return *this;
}

Line& Line::Hex(std::string_view key, uint32_t value) noexcept {
  char digits[10] = {'0', 'x'};
  // Filled from the right, lowest four bits first, and always eight digits: 0x1234 gives
  // 0x00001234.
  for (int i = 0; i < 8; ++i) digits[9 - i] = kDigits[(value >> (4 * i)) & 0xF];
  if (Key(key)) Put({digits, sizeof digits});
  return *this;
}

Line& Line::Status(std::string_view key, int32_t status) noexcept {
  if (status == 0) return Number(key, 0);
  return Hex(key, static_cast<uint32_t>(status));
}

Line& Line::Milliseconds(std::string_view key, int64_t microseconds) noexcept {
  const bool negative = microseconds < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(microseconds)
                                      : static_cast<uint64_t>(microseconds);
  char digits[25];
  char* end = digits + sizeof digits;
  // The last three digits are the fraction, padded with zeros: 1234567 gives 1234.567, and -5
  // gives -0.005.
  const uint64_t fraction = magnitude % 1000;
  char* begin = end - 4;
  begin[0] = '.';
  begin[1] = static_cast<char>('0' + fraction / 100);
  begin[2] = static_cast<char>('0' + fraction / 10 % 10);
  begin[3] = static_cast<char>('0' + fraction % 10);
  begin = Decimal(magnitude / 1000, begin);
  if (negative) *--begin = '-';
  if (Key(key)) Put({begin, static_cast<size_t>(end - begin)});
  return *this;
}

// The width is a minimum: 7 at width 2 gives 07, while a longer value is written in full.
bool Line::Digits(uint64_t value, size_t width) noexcept {
  char digits[21];
  char* end = digits + sizeof digits;
  char* begin = Decimal(value, end);
  while (static_cast<size_t>(end - begin) < width && begin > digits) *--begin = '0';
  return Put({begin, static_cast<size_t>(end - begin)});
}

Line& Line::TimeOfDay(std::string_view key, const platform::LocalTime& time) noexcept {
  if (Key(key) && Digits(static_cast<uint32_t>(time.hour), 2) && Put(":") &&
      Digits(static_cast<uint32_t>(time.minute), 2) && Put(":") &&
      Digits(static_cast<uint32_t>(time.second), 2) && Put(".")) {
    Digits(static_cast<uint32_t>(time.millisecond), 3);
  }
  return *this;
}

Line& Line::Date(std::string_view key, const platform::LocalTime& time) noexcept {
  if (Key(key) && Digits(static_cast<uint32_t>(time.year), 4) && Put("-") &&
      Digits(static_cast<uint32_t>(time.month), 2) && Put("-")) {
    Digits(static_cast<uint32_t>(time.day), 2);
  }
  return *this;
}

Line& Line::UtcOffset(std::string_view key, const platform::LocalTime& time) noexcept {
  // The sign is taken off before the division, so that -330 minutes gives -05:30.
  const bool west = time.utcOffsetMinutes < 0;
  const uint32_t minutes =
      static_cast<uint32_t>(west ? -time.utcOffsetMinutes : time.utcOffsetMinutes);
  if (Key(key) && Put(west ? "-" : "+") && Digits(minutes / 60, 2) && Put(":")) {
    Digits(minutes % 60, 2);
  }
  return *this;
}

Line& Line::ImageVersion(std::string_view key, uint32_t word) noexcept {
  // The low half is the major number and comes first: 0x00020001 gives 1.2.
  if (Key(key) && Digits(word & 0xFFFF, 1) && Put(".")) Digits(word >> 16, 1);
  return *this;
}

Line& Line::YesNo(std::string_view key, bool value) noexcept {
  return Word(key, value ? "yes" : "no");
}

Line& Line::Word(std::string_view key, std::string_view word) noexcept {
  if (Key(key)) Put(word);
  return *this;
}

Line& Line::Text(std::string_view key, std::string_view text) noexcept {
  if (!Key(key) || !Put("\"")) return *this;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    bool fitted = false;
    if (byte == '\\') {
      fitted = Put("\\\\");
    } else if (NeedsEscape(byte)) {
      // The escape goes to Put() as one piece, so a cut never splits it. A tab becomes \x09 and a
      // quote \x22, so a bare quote can only end the text.
      const char escape[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
      fitted = Put({escape, sizeof escape});
    } else {
      fitted = Put({&c, 1});
    }
    // A cut text ends in the dots, with no closing quote.
    if (!fitted) return *this;
  }
  Put("\"");
  return *this;
}

// Repeated calls add the line end only once. The view leaves out the NUL and points into this
// object, so it must not outlive it.
std::string_view Line::Finish() noexcept {
  if (!finished_) {
    finished_ = true;
    std::memcpy(text_ + length_, "\r\n", 2);
    length_ += 2;
    text_[length_] = '\0';
  }
  return {text_, length_};
}

}  // namespace diagnostics
