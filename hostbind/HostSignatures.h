// The C signatures of the functions that a Kandro host exports, as the system
// calls them and as every host (the real one, the inspector, the test hosts) defines
// them. A host handle is a pointer to a pointer to a block; a PStr is passed by the
// address of its length byte; a variant is reached through the address of a
// pointer-sized variant reference or of an array element slot.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef unsigned char** KdRawHandle;

// The host functions, one entry each: X(result, name, (parameters), (arguments)). The function
// types below are made from it, and so is every list of the functions (the system's
// binding slots, the stand-in host's exports, the table of direct calls, the marks of the
// test host modules): adding a host function is one entry here, the system's forwarding
// entry that gives it its typed form (HostFunctions.h), and its behaviour in the
// stand-in host.
#define IVINAMES_HOST_FUNCTIONS(X)                                                         \
  X(int32_t, PStrCmp, (const unsigned char* left, const unsigned char* right),            \
    (left, right))                                                                        \
  X(KdRawHandle, DSNewHClr, (size_t size), (size))                                        \
  X(KdRawHandle, DSNewHandle, (size_t size), (size))                                      \
  X(int32_t, DSSetHandleSize, (KdRawHandle handle, size_t size), (handle, size))          \
  X(int32_t, DSDisposeHandle, (KdRawHandle handle), (handle))                             \
  X(int32_t, KdVariantPStrSetUI32Attr,                                                    \
    (void* slot, const unsigned char* key, uint32_t value), (slot, key, value))           \
  X(int32_t, KdVariantPStrGetUI32Attr,                                                    \
    (void* variant, const unsigned char* key, uint32_t* value), (variant, key, value))    \
  X(int32_t, KdVariantPStrSetStringAttr,                                                  \
    (void* slot, const unsigned char* key, KdRawHandle text), (slot, key, text))          \
  X(int32_t, KdVariantPStrGetStringAttr,                                                  \
    (void* variant, const unsigned char* key, KdRawHandle* text), (variant, key, text))   \
  X(int32_t, GetIOControlOpenSessionsEx,                                                  \
    (uint32_t applicationReference, const unsigned char* controlType, void* attributes,   \
     uint32_t one, KdRawHandle* sessions),                                                \
    (applicationReference, controlType, attributes, one, sessions))                       \
  X(void*, GetCInterfaceFunctionTable, (void), ())                                        \
  X(void*, GetCIntVIServerFuncs, (void), ())                                              \
  X(int32_t, TargetURL, (uint32_t applicationReference, KdRawHandle* text),               \
    (applicationReference, text))

// PStrCmpFunction, DSNewHClrFunction, ...: the type of each.
#define IVINAMES_HOST_FUNCTION_TYPE(Result, Name, Parameters, Arguments) \
  typedef Result(*Name##Function) Parameters;
IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_FUNCTION_TYPE)
#undef IVINAMES_HOST_FUNCTION_TYPE

// Entry 18 of the host's interface table: the kind of application behind a reference.
typedef int32_t (*ApplicationKindFunction)(uint32_t applicationReference, int32_t question,
                                           int32_t* kind, void* unused);
enum { kApplicationKindTableIndex = 18 };

}  // extern "C"
