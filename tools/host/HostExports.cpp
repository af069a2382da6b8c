// The thirteen host functions (and "AZNewHandle", by which the system recognises the
// host's main program), exported by the program that links the stand-in. Each call is
// recorded, may be failed by a failure rule, and is otherwise served by the model.
#include "tools/Exported.h"
#include "tools/host/StandInState.h"

#include <initializer_list>
#include <type_traits>

namespace standin {
namespace {

// Brings an argument into the one integer type that the call log stores: a pointer by its address,
// a number by its value. A negative int32_t is sign-extended, so a question of -1 is logged as the
// largest uintptr_t.
template <typename T>
uintptr_t Arg(T value) {
  // The choice must fall at compile time: reinterpret_cast does not convert a uint32_t to another
  // integer type, and static_cast does not convert a pointer to an integer.
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uintptr_t>(value);
  }
}

// Waits at the function's gate while it is closed, then records the call, applies the
// failure rules and runs `serve` on the model, all under the one lock. Nothing is thrown out of here: a host function never throws.
template <typename Result, typename Body>
Result Serve(const char* function, std::initializer_list<uintptr_t> arguments,
              std::initializer_list<const unsigned char*> keys, Body serve) {
  try {
    StandInState& state = State();
    // A unique_lock, because Pass gives it up while the call is parked and holds it again on
    // return.
    std::unique_lock lock(state.mutex);
    // The gate comes before the log and the rules, so a parked call is neither recorded nor
    // counted until the gate opens.
    state.gates.Pass(function, lock);
    Call call;
    call.function = function;
    call.arguments.assign(arguments);
    // The key bytes are copied before the model runs, so the log shows them as they were passed. A
    // null key still gets its own empty entry, which keeps the positions: for PStrCmp, entry 0 is
    // left and entry 1 is right.
    for (const unsigned char* key : keys) call.keys.push_back(CaptureKey(key));
    // Zero or null, which is also what an injected failure returns from a function with a pointer
    // result.
    Result result{};
    // Asking counts the call against the rules, so it must happen exactly once for each call. When
    // a rule fires, the model is not run: its state stays as it was and no result address is
    // written.
    if (const std::optional<int32_t> status = state.log.Injected(function)) {
      call.injected = true;
      // A pointer cannot carry a status, so for pointer results the rule's status is dropped and
      // the caller sees null.
      if constexpr (!std::is_pointer_v<Result>) result = *status;
    } else {
      // The body also gets the record, so that it can add what the arguments alone do not show.
      result = serve(state.model, call);
    }
    if constexpr (std::is_pointer_v<Result>) {
      call.result = reinterpret_cast<intptr_t>(result);
    } else {
      call.result = result;
    }
    // Recorded last, so that the entry holds the result. As the lock is held from the gate on,
    // entries stand in the order in which the calls were served.
    state.log.Record(std::move(call));
    return result;
  } catch (...) {
    // Only memory running out while serving or recording gets here.
    if constexpr (std::is_pointer_v<Result>) {
      return nullptr;
    } else {
      return kMemoryFull;
    }
  }
}

// Common body of the three allocating exports. The name is passed along because the log, rules and
// gates go by it: a rule that names only DSNewHandle leaves AZNewHandle alone.
KdRawHandle NewHandle(const char* function, size_t size, bool clear) {
  return Serve<KdRawHandle>(function, {Arg(size)}, {}, [&](HostModel& model, Call&) {
    return model.NewHandle(size, clear);
  });
}

}  // namespace

// Not an export and not in the extern "C" block, yet it takes the same path through Serve, so
// rules and gates reach it under the name "ApplicationKind".
int32_t ApplicationKindEntry(uint32_t applicationReference, int32_t question, int32_t* kind,
                             void* unused) {
  return Serve<int32_t>(
      "ApplicationKind", {Arg(applicationReference), Arg(question), Arg(kind), Arg(unused)},
      {}, [&](HostModel& model, Call&) {
        return model.ApplicationKind(applicationReference, question, kind, unused);
      });
}

}  // namespace standin

using standin::Arg;
using standin::Call;
using standin::HostModel;
using standin::Serve;

extern "C" {

// An injected status comes back through the same int32_t as the order, so a rule with status -1
// looks to the caller like a left string that sorts first.
IVINAMES_EXPORTED int32_t PStrCmp(const unsigned char* left, const unsigned char* right) {
  return Serve<int32_t>("PStrCmp", {Arg(left), Arg(right)}, {left, right},
                         [&](HostModel& model, Call&) {
                           return model.CompareStrings(left, right);
                         });
}

IVINAMES_EXPORTED KdRawHandle DSNewHClr(size_t size) {
  return standin::NewHandle("DSNewHClr", size, true);
}

IVINAMES_EXPORTED KdRawHandle DSNewHandle(size_t size) {
  return standin::NewHandle("DSNewHandle", size, false);
}

// Uncleared like DSNewHandle, but logged under its own name, so a test can tell which of the two
// was called.
IVINAMES_EXPORTED KdRawHandle AZNewHandle(size_t size) {
  return standin::NewHandle("AZNewHandle", size, false);
}

IVINAMES_EXPORTED int32_t DSSetHandleSize(KdRawHandle handle, size_t size) {
  return Serve<int32_t>("DSSetHandleSize", {Arg(handle), Arg(size)}, {},
                         [&](HostModel& model, Call&) {
                           return model.SetHandleSize(handle, size);
                         });
}

IVINAMES_EXPORTED int32_t DSDisposeHandle(KdRawHandle handle) {
  return Serve<int32_t>("DSDisposeHandle", {Arg(handle)}, {},
                         [&](HostModel& model, Call&) { return model.DisposeHandle(handle); });
}

IVINAMES_EXPORTED int32_t KdVariantPStrSetUI32Attr(void* slot, const unsigned char* key,
                                                       uint32_t value) {
  return Serve<int32_t>("KdVariantPStrSetUI32Attr", {Arg(slot), Arg(key), Arg(value)}, {key},
                         [&](HostModel& model, Call&) {
                           return model.SetNumberAttr(slot, key, value);
                         });
}

IVINAMES_EXPORTED int32_t KdVariantPStrGetUI32Attr(void* variant, const unsigned char* key,
                                                       uint32_t* value) {
  // The log keeps the address of the result, not the number written there.
  return Serve<int32_t>("KdVariantPStrGetUI32Attr", {Arg(variant), Arg(key), Arg(value)},
                         {key}, [&](HostModel& model, Call&) {
                           return model.GetNumberAttr(variant, key, value);
                         });
}

IVINAMES_EXPORTED int32_t KdVariantPStrSetStringAttr(void* slot, const unsigned char* key,
                                                         KdRawHandle text) {
  return Serve<int32_t>("KdVariantPStrSetStringAttr", {Arg(slot), Arg(key), Arg(text)},
                         {key}, [&](HostModel& model, Call& call) {
                           // The model is given the record's text field to fill, since the logged
                           // handle is only an address whose block the caller may change or
                           // release after the call.
                           return model.SetTextAttr(slot, key, text, &call.text);
                         });
}

IVINAMES_EXPORTED int32_t KdVariantPStrGetStringAttr(void* variant,
                                                         const unsigned char* key,
                                                         KdRawHandle* text) {
  return Serve<int32_t>("KdVariantPStrGetStringAttr", {Arg(variant), Arg(key), Arg(text)},
                         {key}, [&](HostModel& model, Call&) {
                           return model.GetTextAttr(variant, key, text);
                         });
}

IVINAMES_EXPORTED int32_t GetIOControlOpenSessionsEx(uint32_t applicationReference,
                                                         const unsigned char* controlType,
                                                         void* attributes, uint32_t one,
                                                         KdRawHandle* sessions) {
  return Serve<int32_t>(
      "GetIOControlOpenSessionsEx",
      {Arg(applicationReference), Arg(controlType), Arg(attributes), Arg(one), Arg(sessions)},
      {controlType}, [&](HostModel& model, Call&) {
        return model.OpenSessions(applicationReference, controlType, attributes, one,
                                  sessions);
      });
}

IVINAMES_EXPORTED void* GetCInterfaceFunctionTable(void) {
  // The flag tells the model which of the two table functions is asking: false here, true from
  // GetCIntVIServerFuncs.
  return Serve<void*>("GetCInterfaceFunctionTable", {}, {}, [](HostModel& model, Call&) {
    return model.InterfaceTableFrom(false);
  });
}

IVINAMES_EXPORTED void* GetCIntVIServerFuncs(void) {
  return Serve<void*>("GetCIntVIServerFuncs", {}, {}, [](HostModel& model, Call&) {
    return model.InterfaceTableFrom(true);
  });
}

IVINAMES_EXPORTED int32_t TargetURL(uint32_t applicationReference, KdRawHandle* text) {
  return Serve<int32_t>("TargetURL", {Arg(applicationReference), Arg(text)}, {},
                         [&](HostModel& model, Call&) {
                           return model.Target(applicationReference, text);
                         });
}

}  // extern "C"

// The exports keep exactly the signatures that the system calls them with.
static_assert(std::is_same_v<decltype(&PStrCmp), PStrCmpFunction>);
// C linkage leaves the parameter types out of the symbol name, so the linker would not notice a
// changed signature; these checks turn one into a build error.
static_assert(std::is_same_v<decltype(&DSNewHClr), DSNewHClrFunction>);
static_assert(std::is_same_v<decltype(&DSNewHandle), DSNewHandleFunction>);
static_assert(std::is_same_v<decltype(&DSSetHandleSize), DSSetHandleSizeFunction>);
static_assert(std::is_same_v<decltype(&DSDisposeHandle), DSDisposeHandleFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrSetUI32Attr),
                             KdVariantPStrSetUI32AttrFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrGetUI32Attr),
                             KdVariantPStrGetUI32AttrFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrSetStringAttr),
                             KdVariantPStrSetStringAttrFunction>);
static_assert(std::is_same_v<decltype(&KdVariantPStrGetStringAttr),
                             KdVariantPStrGetStringAttrFunction>);
static_assert(std::is_same_v<decltype(&GetIOControlOpenSessionsEx),
                             GetIOControlOpenSessionsExFunction>);
static_assert(std::is_same_v<decltype(&GetCInterfaceFunctionTable),
                             GetCInterfaceFunctionTableFunction>);
static_assert(std::is_same_v<decltype(&GetCIntVIServerFuncs), GetCIntVIServerFuncsFunction>);
static_assert(std::is_same_v<decltype(&TargetURL), TargetURLFunction>);
// This one is not exported, but its signature is held to the shared type in the same way.
static_assert(std::is_same_v<decltype(&standin::ApplicationKindEntry), ApplicationKindFunction>);
