// The two strings that the forwarding benchmarks compare through the host's PStrCmp:
// short, different, of one length, so that the host compares all their bytes.
#pragma once

#include "hostbind/HostData.h"

namespace bench {

inline constexpr unsigned char kForwardLeftBytes[] = "\x05" "DMM12";
inline constexpr unsigned char kForwardRightBytes[] = "\x05" "DMM13";
inline const hostbind::PStr kForwardLeft{kForwardLeftBytes};
inline const hostbind::PStr kForwardRight{kForwardRightBytes};

}  // namespace bench
