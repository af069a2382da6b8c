// One forwarding entry per host function: resolve afresh, then call with the caller's
// arguments unchanged.
#include "hostbind/HostFunctions.h"

#include "hostbind/HostImport.h"

namespace hostbind {
namespace {

constinit HostImport gPStrCmp("PStrCmp");
constinit HostImport gDSNewHClr("DSNewHClr");
constinit HostImport gGetCIntVIServerFuncs("GetCIntVIServerFuncs");
constinit HostImport gDSSetHandleSize("DSSetHandleSize");
constinit HostImport gGetCInterfaceFunctionTable("GetCInterfaceFunctionTable");
constinit HostImport gDSNewHandle("DSNewHandle");
constinit HostImport gGetIOControlOpenSessionsEx("GetIOControlOpenSessionsEx");
constinit HostImport gKdVariantPStrSetUI32Attr("KdVariantPStrSetUI32Attr");
constinit HostImport gKdVariantPStrGetUI32Attr("KdVariantPStrGetUI32Attr");
constinit HostImport gDSDisposeHandle("DSDisposeHandle");
constinit HostImport gKdVariantPStrSetStringAttr("KdVariantPStrSetStringAttr");
constinit HostImport gTargetURL("TargetURL");
constinit HostImport gKdVariantPStrGetStringAttr("KdVariantPStrGetStringAttr");

template <typename Function>
Function Resolve(HostImport& import) {
  return reinterpret_cast<Function>(ResolveHostFunction(import));
}

}  // namespace

int32_t PStrCmp(PStr left, PStr right) {
  return Resolve<PStrCmpFunction>(gPStrCmp)(left.bytes, right.bytes);
}

HostHandle DSNewHClr(size_t size) {
  return HostHandle{Resolve<DSNewHClrFunction>(gDSNewHClr)(size)};
}

HostHandle DSNewHandle(size_t size) {
  return HostHandle{Resolve<DSNewHandleFunction>(gDSNewHandle)(size)};
}

int32_t DSSetHandleSize(HostHandle handle, size_t size) {
  return Resolve<DSSetHandleSizeFunction>(gDSSetHandleSize)(handle.raw, size);
}

int32_t DSDisposeHandle(HostHandle handle) {
  return Resolve<DSDisposeHandleFunction>(gDSDisposeHandle)(handle.raw);
}

int32_t KdVariantPStrSetUI32Attr(VariantSlot slot, PStr key, uint32_t value) {
  return Resolve<KdVariantPStrSetUI32AttrFunction>(gKdVariantPStrSetUI32Attr)(
      slot.address, key.bytes, value);
}

int32_t KdVariantPStrGetUI32Attr(VariantRef* variant, PStr key, uint32_t* value) {
  return Resolve<KdVariantPStrGetUI32AttrFunction>(gKdVariantPStrGetUI32Attr)(
      &variant->value, key.bytes, value);
}

int32_t KdVariantPStrSetStringAttr(VariantSlot slot, PStr key, HostHandle text) {
  return Resolve<KdVariantPStrSetStringAttrFunction>(gKdVariantPStrSetStringAttr)(
      slot.address, key.bytes, text.raw);
}

int32_t KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, HostHandle* text) {
  return Resolve<KdVariantPStrGetStringAttrFunction>(gKdVariantPStrGetStringAttr)(
      &variant->value, key.bytes, &text->raw);
}

int32_t GetIOControlOpenSessionsEx(uint32_t applicationReference, PStr controlType,
                                   VariantRef attributes, uint32_t one,
                                   HostHandle* sessions) {
  return Resolve<GetIOControlOpenSessionsExFunction>(gGetIOControlOpenSessionsEx)(
      applicationReference, controlType.bytes, attributes.value, one, &sessions->raw);
}

void* GetCInterfaceFunctionTable() {
  return Resolve<GetCInterfaceFunctionTableFunction>(gGetCInterfaceFunctionTable)();
}

void* GetCIntVIServerFuncs() {
  return Resolve<GetCIntVIServerFuncsFunction>(gGetCIntVIServerFuncs)();
}

int32_t TargetURL(uint32_t applicationReference, HostHandle* text) {
  return Resolve<TargetURLFunction>(gTargetURL)(applicationReference, &text->raw);
}

}  // namespace hostbind
