// Forwarding entries for the thirteen host functions. Each call resolves the function
// afresh in the host module that the calling thread runs under (the binding cache) and
// calls it with the arguments unchanged; the host's result is the result. A process
// with no usable host module never returns from these: it shows the fatal box and ends.
#pragma once

#include "hostbind/HostData.h"

#include <cstddef>
#include <cstdint>

namespace hostbind {

int32_t PStrCmp(PStr left, PStr right);
HostHandle DSNewHClr(size_t size);
HostHandle DSNewHandle(size_t size);
int32_t DSSetHandleSize(HostHandle handle, size_t size);
int32_t DSDisposeHandle(HostHandle handle);
int32_t KdVariantPStrSetUI32Attr(VariantSlot slot, PStr key, uint32_t value);
int32_t KdVariantPStrGetUI32Attr(VariantRef* variant, PStr key, uint32_t* value);
int32_t KdVariantPStrSetStringAttr(VariantSlot slot, PStr key, HostHandle text);
int32_t KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, HostHandle* text);
int32_t GetIOControlOpenSessionsEx(uint32_t applicationReference, PStr controlType,
                                   VariantRef attributes, uint32_t one,
                                   HostHandle* sessions);
void* GetCInterfaceFunctionTable();
void* GetCIntVIServerFuncs();
int32_t TargetURL(uint32_t applicationReference, HostHandle* text);

}  // namespace hostbind
