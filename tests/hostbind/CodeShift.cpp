// Code that stands before the host functions of a test host module, so that they lie at
// other places in its image than in a module built without it.
#include <cstdint>

extern "C" {

// used: kept although nothing calls it; noinline: kept as code of its own.
[[gnu::used, gnu::noinline]] int32_t CodeShift(int32_t value) {
  asm volatile(".skip 4096, 0x90");
  return value;
}

}  // extern "C"
