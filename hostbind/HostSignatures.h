// The C signatures of the thirteen functions that a Kandro host exports, as the system
// calls them and as every host (the real one, the inspector, the test hosts) defines
// them. A host handle is a pointer to a pointer to a block; a PStr is passed by the
// address of its length byte; a variant is reached through the address of a
// pointer-sized variant reference or of an array element slot.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

typedef unsigned char** KdRawHandle;

typedef int32_t (*PStrCmpFunction)(const unsigned char* left, const unsigned char* right);
typedef KdRawHandle (*DSNewHClrFunction)(size_t size);
typedef KdRawHandle (*DSNewHandleFunction)(size_t size);
typedef int32_t (*DSSetHandleSizeFunction)(KdRawHandle handle, size_t size);
typedef int32_t (*DSDisposeHandleFunction)(KdRawHandle handle);
typedef int32_t (*KdVariantPStrSetUI32AttrFunction)(void* slot, const unsigned char* key,
                                                    uint32_t value);
typedef int32_t (*KdVariantPStrGetUI32AttrFunction)(void* variant, const unsigned char* key,
                                                    uint32_t* value);
typedef int32_t (*KdVariantPStrSetStringAttrFunction)(void* slot, const unsigned char* key,
                                                      KdRawHandle text);
typedef int32_t (*KdVariantPStrGetStringAttrFunction)(void* variant,
                                                      const unsigned char* key,
                                                      KdRawHandle* text);
typedef int32_t (*GetIOControlOpenSessionsExFunction)(uint32_t applicationReference,
                                                      const unsigned char* controlType,
                                                      void* attributes, uint32_t one,
                                                      KdRawHandle* sessions);
typedef void* (*GetCInterfaceFunctionTableFunction)(void);
typedef void* (*GetCIntVIServerFuncsFunction)(void);
typedef int32_t (*TargetURLFunction)(uint32_t applicationReference, KdRawHandle* text);

// Entry 18 of the host's interface table: the kind of application behind a reference.
typedef int32_t (*ApplicationKindFunction)(uint32_t applicationReference, int32_t question,
                                           int32_t* kind, void* unused);
enum { kApplicationKindTableIndex = 18 };

}  // extern "C"
