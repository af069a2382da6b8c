// A test program linked with -Wl,--wrap=malloc gets this malloc: it passes every call
// on, except that the next request of the armed size answers null, once.
#pragma once

#include <cstddef>

void FailNextMallocOfSize(size_t size);
