// Defines the host functions as exports of the program or library that holds
// the including file, one for each entry of IVINAMES_HOST_FUNCTIONS, so that the system
// finds that program or library as a host. Every stand-in host (the tests' full one, the
// benchmarks' lean one, the marking test modules) exports through this one definition
// and differs only in the `Host` it hands each call to:
//
//   template <typename Result, typename Body, typename Arguments>
//   static Result Host::Serve(standin::HostFunction function, Body body,
//                             Arguments arguments);
//
// `arguments` is the call's arguments as a tuple, for a host that records them; `body`
// runs the call on a host object: body(object) calls object.Name(arguments...), so the
// object has a member of each export's name and signature. Serve is expanded in the
// including file, so a lean host's call costs no more than its own work.
#pragma once

#include "hostbind/HostSignatures.h"
#include "tools/Exported.h"
#include "tools/host/HostFunctionList.h"

#include <tuple>
#include <type_traits>

#define IVINAMES_HOST_EXPORT(Result, Name, Parameters, Arguments)                          \
  extern "C" IVINAMES_EXPORTED Result Name Parameters {                                   \
    return IvinamesExportedHost::template Serve<Result>(                                  \
        ::standin::HostFunction::Name,                                                    \
        [&](auto& host) -> Result { return host.Name Arguments; }, std::tuple Arguments); \
  }                                                                                       \
  static_assert(std::is_same_v<decltype(&Name), Name##Function>);

// Once in a file, at namespace scope outside every namespace.
#define IVINAMES_DEFINE_HOST_EXPORTS(Host)        \
  namespace {                                     \
  using IvinamesExportedHost = Host;              \
  }                                               \
  IVINAMES_HOST_FUNCTIONS(IVINAMES_HOST_EXPORT)
