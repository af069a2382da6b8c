// Forwarding entries for the host functions. Each call resolves the function
// afresh in the host module that the calling thread runs under (the binding cache) and
// calls it with the arguments unchanged; the host's result is the result (a status as a
// HostStatus). A process with no usable host module never returns from these: it shows
// the fatal box and ends.
#pragma once

#include "hostbind/HostData.h"
#include "hostbind/HostStatus.h"

#include <cstddef>
#include <cstdint>

namespace hostbind {

int32_t PStrCmp(PStr left, PStr right);
HostHandle DSNewHClr(size_t size);
HostHandle DSNewHandle(size_t size);
HostStatus DSSetHandleSize(HostHandle handle, size_t size);
HostStatus DSDisposeHandle(HostHandle handle);
HostStatus KdVariantPStrSetUI32Attr(VariantSlot slot, PStr key, uint32_t value);
HostStatus KdVariantPStrGetUI32Attr(VariantRef* variant, PStr key, uint32_t* value);
HostStatus KdVariantPStrSetStringAttr(VariantSlot slot, PStr key, HostHandle text);
HostStatus KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, HostHandle* text);
HostStatus GetIOControlOpenSessionsEx(uint32_t applicationReference, PStr controlType,
                                      VariantRef attributes, uint32_t one, HostHandle* sessions);
void* GetCInterfaceFunctionTable();
void* GetCIntVIServerFuncs();
HostStatus TargetURL(uint32_t applicationReference, HostHandle* text);

// A string attribute read whose text handle is the caller's to release: owned only when
// the host answered 0, as the host's contract gives it to the caller only then.
HostStatus KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, UniqueHostHandle* text);

}  // namespace hostbind
