// What the full stand-in host reports to a test: the faults it noted, variants and
// arrays as the host sees them, and the record of one call. The model, the call log and
// the test interface (HostStandIn.h) share these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Misuse of the host's contract by the caller, noted instead of crashing.
enum class FaultKind {
  DoubleRelease,     // DSDisposeHandle on a handle already released
  ForeignRelease,    // DSDisposeHandle on a handle this host never made
  NullRelease,       // DSDisposeHandle(null)
  HostOwnedRelease,  // DSDisposeHandle on a handle the host keeps (session list, target)
  ForeignHandle,     // any other call given a handle this host never made or released
  ForeignVariant,    // a variant reference (or slot content) that is no variant of ours
  BadSlot,           // a set-attribute slot that is not an element slot of a live array
  BadArgument,       // null pointer, output not preset as the contract says, wrong constant
};
struct Fault {
  FaultKind kind;
  std::string message;  // function name and details, for test output
};

// What a variant holds, as the host sees it.
struct VariantView {
  bool exists = false;  // false for an empty slot or a null / foreign reference
  std::map<std::string, uint32_t> numbers;
  std::map<std::string, std::optional<std::string>> texts;

  std::optional<uint32_t> Number(std::string_view key) const;
  std::optional<std::string> Text(std::string_view key) const;  // nullopt also for null text
  bool HasText(std::string_view key) const;
};

// An array read the way the host reads it: the count field and one row per counted slot
// (bounded by the block size).
struct ArrayView {
  bool exists = false;     // false for a null, dead or foreign handle
  int32_t count = 0;       // bytes 0 to 3
  uint32_t reserved = 0;   // bytes 4 to 7
  size_t slotCapacity = 0;  // element slots that fit in the block
  std::vector<VariantView> rows;

  std::vector<std::string> Names() const;  // the "n" text of each row ("" when absent)
};

// One host call as the log keeps it.
struct KeyBytes {
  std::vector<unsigned char> pstr;        // the length byte and that many bytes
  const unsigned char* address = nullptr;  // where the host was handed the key
  // The bytes at `address` up to and including the first NUL, at most 16, read when
  // asked: for keys known to carry a NUL behind their stated length (the system's
  // constants outlive the call).
  std::vector<unsigned char> ThroughNul() const;
  std::string Text() const;  // the key as the host reads it
};
struct Call {
  std::string function;
  std::vector<uintptr_t> arguments;  // every argument in order, pointers as numbers
  std::vector<KeyBytes> keys;        // one per PStr argument, in order
  std::optional<std::string> text;   // the counted text passed in (set-string calls)
  intptr_t result = 0;               // status, or the pointer returned
  bool injected = false;             // failed by a failure rule
};

}  // namespace standin
