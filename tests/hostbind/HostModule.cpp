// A stand-in host module for the binding tests, built as several DLLs (and into the
// test programs that play a host's main program) that differ only in their id, their
// image version and which marker exports they carry. Besides the thirteen host
// functions it exports "HostModuleId" and "HostModuleVersion" (the version it was
// linked with, as the image-version word holds it).
#include "hostbind/HostSignatures.h"
#include "tests/hostbind/HostModuleMarks.h"
#include "tools/Exported.h"

#include <type_traits>

#define HOST_EXPORT extern "C" IVINAMES_EXPORTED

using namespace hostbind_test;

namespace {

constexpr int32_t kId = HOST_MODULE_ID;

int32_t Mark(HostFunction function) { return HostMark(kId, function); }

template <typename Pointer>
Pointer MarkAddress(HostFunction function) {
  return reinterpret_cast<Pointer>(static_cast<uintptr_t>(Mark(function)));
}

}  // namespace

HOST_EXPORT int32_t PStrCmp(const unsigned char*, const unsigned char*) {
  return Mark(kPStrCmp);
}
HOST_EXPORT KdRawHandle DSNewHClr(size_t) { return MarkAddress<KdRawHandle>(kDSNewHClr); }
HOST_EXPORT void* GetCIntVIServerFuncs(void) {
  return MarkAddress<void*>(kGetCIntVIServerFuncs);
}
HOST_EXPORT int32_t DSSetHandleSize(KdRawHandle, size_t) { return Mark(kDSSetHandleSize); }
HOST_EXPORT void* GetCInterfaceFunctionTable(void) {
  return MarkAddress<void*>(kGetCInterfaceFunctionTable);
}
HOST_EXPORT KdRawHandle DSNewHandle(size_t) { return MarkAddress<KdRawHandle>(kDSNewHandle); }
HOST_EXPORT int32_t GetIOControlOpenSessionsEx(uint32_t, const unsigned char*, void*, uint32_t,
                                               KdRawHandle*) {
  return Mark(kGetIOControlOpenSessionsEx);
}
HOST_EXPORT int32_t KdVariantPStrSetUI32Attr(void*, const unsigned char*, uint32_t) {
  return Mark(kKdVariantPStrSetUI32Attr);
}
HOST_EXPORT int32_t KdVariantPStrGetUI32Attr(void*, const unsigned char*, uint32_t*) {
  return Mark(kKdVariantPStrGetUI32Attr);
}
HOST_EXPORT int32_t DSDisposeHandle(KdRawHandle) { return Mark(kDSDisposeHandle); }
HOST_EXPORT int32_t KdVariantPStrSetStringAttr(void*, const unsigned char*, KdRawHandle) {
  return Mark(kKdVariantPStrSetStringAttr);
}
HOST_EXPORT int32_t TargetURL(uint32_t, KdRawHandle*) { return Mark(kTargetURL); }
HOST_EXPORT int32_t KdVariantPStrGetStringAttr(void*, const unsigned char*, KdRawHandle*) {
  return Mark(kKdVariantPStrGetStringAttr);
}

HOST_EXPORT int32_t HostModuleId(void) { return kId; }
HOST_EXPORT uint32_t HostModuleVersion(void) {
  return HOST_MODULE_MAJOR | static_cast<uint32_t>(HOST_MODULE_MINOR) << 16;
}

// The marks by which the search recognises a host's main program.
#ifdef HOST_EXPORTS_AZNEWHANDLE
HOST_EXPORT KdRawHandle AZNewHandle(size_t) { return nullptr; }
#endif
#ifdef HOST_EXPORTS_KDRT_VERSION
HOST_EXPORT const uint32_t gKDRTVersion = 1;
#endif

// The stand-ins keep the signatures through which the system calls a host.
static_assert(std::is_same_v<decltype(&PStrCmp), PStrCmpFunction>);
static_assert(std::is_same_v<decltype(&DSNewHClr), DSNewHClrFunction>);
static_assert(std::is_same_v<decltype(&GetCIntVIServerFuncs), GetCIntVIServerFuncsFunction>);
static_assert(std::is_same_v<decltype(&DSSetHandleSize), DSSetHandleSizeFunction>);
static_assert(std::is_same_v<decltype(&GetCInterfaceFunctionTable),
                             GetCInterfaceFunctionTableFunction>);
static_assert(std::is_same_v<decltype(&DSNewHandle), DSNewHandleFunction>);
static_assert(std::is_same_v<decltype(&GetIOControlOpenSessionsEx),
                             GetIOControlOpenSessionsExFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrSetUI32Attr),
                             KdVariantPStrSetUI32AttrFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrGetUI32Attr),
                             KdVariantPStrGetUI32AttrFunction>);
static_assert(std::is_same_v<decltype(&DSDisposeHandle), DSDisposeHandleFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrSetStringAttr),
                             KdVariantPStrSetStringAttrFunction>);
static_assert(std::is_same_v<decltype(&TargetURL), TargetURLFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrGetStringAttr),
                             KdVariantPStrGetStringAttrFunction>);
