// The words the open-sessions code is written in (docs/design.md, "Words", defines them
// for people):
//
// Source       which catalogue a list or a name comes from; it indexes every per-source
//              array (PerSource), so that no list is known by a bare number.
// SessionKind  where sorting put a session: the first source that knows its base name
//              decides (a logical name or a modular instrument: classed; a VISA name:
//              resource; none: other). An unread session was sorted nowhere.
// SessionRef   one session of sorted sessions: its kind's list and its index there.
#pragma once

#include <cstddef>
#include <cstdint>

namespace catalogue {

// In the order a base name is looked up in, which is also the order of the list.
enum class Source : uint8_t { Logical, Modular, Visa };
inline constexpr Source kSources[] = {Source::Logical, Source::Modular, Source::Visa};
inline constexpr size_t kSourceCount = sizeof kSources / sizeof kSources[0];

template <typename T>
struct PerSource {
  T values[kSourceCount] = {};

  T& operator[](Source source) { return values[static_cast<size_t>(source)]; }
  const T& operator[](Source source) const { return values[static_cast<size_t>(source)]; }
};

enum class SessionKind : uint8_t { Unread, Classed, Resource, Other };

struct SessionRef {
  SessionKind kind = SessionKind::Unread;  // Unread: refers to no session
  uint32_t index = 0;

  bool Used() const { return kind != SessionKind::Unread; }
};

}  // namespace catalogue
