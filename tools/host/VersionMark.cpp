// "gKDRTVersion", the other export by which the system takes a main program as the
// host. Only its presence counts.
#include "tools/Exported.h"

#include <cstdint>

extern "C" IVINAMES_EXPORTED const uint32_t gKDRTVersion = 1;
