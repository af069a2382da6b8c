// The statuses that the stand-in host answers with, in every mode (besides those a test
// chooses).
#pragma once

#include <cstdint>

namespace standin {

inline constexpr int32_t kArgumentError = 1;  // a malformed call (the full host notes a fault)
inline constexpr int32_t kMemoryFull = 2;
inline constexpr int32_t kNoSuchAttribute = 90;

}  // namespace standin
