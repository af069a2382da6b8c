// One forwarding entry per host function: resolve afresh, then call with the caller's
// arguments unchanged.
#include "hostbind/HostFunctions.h"

#include "hostbind/HostImport.h"

namespace hostbind {
namespace {

// One binding slot per host function of the list: gPStrCmp, gDSNewHClr, ...
#define IVINAMES_HOST_IMPORT(Result, Name, Parameters, Arguments) \
  constinit HostImport g##Name(#Name);
// For PStrCmp this expands to `constinit HostImport gPStrCmp("PStrCmp");`. The entry's spelling is
// thus also the export name looked up in the host module.
IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_IMPORT)
#undef IVINAMES_HOST_IMPORT

// Inlined with the look-up it makes, so that every entry runs its own.
template <typename Function>
[[gnu::always_inline]] inline Function Resolve(HostImport& import) {
  return reinterpret_cast<Function>(ResolveHostFunction(import));
}

}  // namespace

int32_t PStrCmp(PStr left, PStr right) {
  return Resolve<PStrCmpFunction>(gPStrCmp)(left.bytes, right.bytes);
}

// A null result becomes a HostHandle that tests false; test it before Block(), which dereferences
// `raw`.
HostHandle DSNewHClr(size_t size) {
  return HostHandle{Resolve<DSNewHClrFunction>(gDSNewHClr)(size)};
}

HostHandle DSNewHandle(size_t size) {
  return HostHandle{Resolve<DSNewHandleFunction>(gDSNewHandle)(size)};
}

HostStatus DSSetHandleSize(HostHandle handle, size_t size) {
  return HostStatusOf(Resolve<DSSetHandleSizeFunction>(gDSSetHandleSize)(handle.raw, size));
}

// UniqueHostHandle releases through here too, so the function is resolved under whichever thread
// drops the handle.
HostStatus DSDisposeHandle(HostHandle handle) {
  return HostStatusOf(Resolve<DSDisposeHandleFunction>(gDSDisposeHandle)(handle.raw));
}

HostStatus KdVariantPStrSetUI32Attr(VariantSlot slot, PStr key, uint32_t value) {
  return HostStatusOf(Resolve<KdVariantPStrSetUI32AttrFunction>(gKdVariantPStrSetUI32Attr)(
      slot.address, key.bytes, value));
}

HostStatus KdVariantPStrGetUI32Attr(VariantRef* variant, PStr key, uint32_t* value) {
  // The host gets the address of the caller's VariantRef. For one from NameArrayElement that is a
  // copy, not the array's slot.
  return HostStatusOf(Resolve<KdVariantPStrGetUI32AttrFunction>(gKdVariantPStrGetUI32Attr)(
      &variant->value, key.bytes, value));
}

HostStatus KdVariantPStrSetStringAttr(VariantSlot slot, PStr key, HostHandle text) {
  return HostStatusOf(Resolve<KdVariantPStrSetStringAttrFunction>(gKdVariantPStrSetStringAttr)(
      slot.address, key.bytes, text.raw));
}

HostStatus KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, HostHandle* text) {
  return HostStatusOf(Resolve<KdVariantPStrGetStringAttrFunction>(gKdVariantPStrGetStringAttr)(
      &variant->value, key.bytes, &text->raw));
}

HostStatus GetIOControlOpenSessionsEx(uint32_t applicationReference, PStr controlType,
                                      VariantRef attributes, uint32_t one, HostHandle* sessions) {
  // `attributes` goes by value, unlike the variant in the attribute calls, while `sessions` goes
  // by address, so the host can read the handle already there as well as replace it.
  return HostStatusOf(Resolve<GetIOControlOpenSessionsExFunction>(gGetIOControlOpenSessionsEx)(
      applicationReference, controlType.bytes, attributes.value, one, &sessions->raw));
}

void* GetCInterfaceFunctionTable() {
  return Resolve<GetCInterfaceFunctionTableFunction>(gGetCInterfaceFunctionTable)();
}

void* GetCIntVIServerFuncs() {
  return Resolve<GetCIntVIServerFuncsFunction>(gGetCIntVIServerFuncs)();
}

HostStatus TargetURL(uint32_t applicationReference, HostHandle* text) {
  return HostStatusOf(Resolve<TargetURLFunction>(gTargetURL)(applicationReference, &text->raw));
}

HostStatus KdVariantPStrGetStringAttr(VariantRef* variant, PStr key, UniqueHostHandle* text) {
  HostHandle handle{};
  // `&handle` is a HostHandle*, which selects the plain overload above rather than this one again.
  const HostStatus status = KdVariantPStrGetStringAttr(variant, key, &handle);
  // On any other status, such as 90 for an absent attribute, `*text` keeps what it held and
  // `handle` is dropped without being released.
  if (status == kHostDone) *text = UniqueHostHandle(handle);
  return status;
}

}  // namespace hostbind
