// The host functions of the tests' stand-in host, exported by the program that
// links it. Each call waits at its gate while that is closed, is recorded, may be failed
// by a failure rule, and is otherwise served by the model, all under the one lock.
#include "tools/host/HostExports.h"
#include "tools/host/HostStandIn.h"
#include "tools/host/StandInState.h"

#include <cstring>
#include <tuple>
#include <type_traits>

namespace standin {
namespace {

template <typename T>
uintptr_t Word(T value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<uintptr_t>(value);
  } else {
    return static_cast<uintptr_t>(value);
  }
}

// Spoils a handle as HandOutHostile asks (StandInState::hostileHandles).
void Spoil(HostileHandle kind, KdRawHandle handle) {
  if (handle == nullptr || *handle == nullptr) return;
  if (kind == HostileHandle::kNoBlock) {
    *handle = nullptr;
  } else {
    const int32_t negative = -1;
    std::memcpy(*handle, &negative, sizeof negative);
  }
}

// The handle that a call handed out: its result, or what it wrote through its handle
// argument.
template <typename Result, typename Arguments>
KdRawHandle HandedOut(const Result& result, const Arguments& arguments) {
  if constexpr (std::is_same_v<Result, KdRawHandle>) {
    return result;
  } else {
    KdRawHandle written = nullptr;
    const auto note = [&](auto argument) {
      if constexpr (std::is_same_v<decltype(argument), KdRawHandle*>) {
        if (argument != nullptr) written = *argument;
      }
    };
    std::apply([&](auto... argument) { (note(argument), ...); }, arguments);
    return written;
  }
}

// Notes one argument of a call: every argument as a number, and the bytes of each PStr
// (a key or a name) besides.
template <typename T>
void Record(Call& call, T argument) {
  call.arguments.push_back(Word(argument));
  if constexpr (std::is_same_v<T, const unsigned char*>) call.keys.push_back(CaptureKey(argument));
}

// How many PassGates stand on this thread.
constinit thread_local int passingGates = 0;

struct StandInHost {
  template <typename Result, typename Body, typename Arguments>
  static Result Serve(HostFunction function, Body body, Arguments arguments) {
    return ServeNamed<Result>(NameOf(function), body, arguments);
  }

  // Nothing is thrown out of here: a host function never throws.
  template <typename Result, typename Body, typename Arguments>
  static Result ServeNamed(std::string_view function, Body body, Arguments arguments) {
    try {
      StandInState& state = State();
      std::unique_lock lock(state.mutex);
      if (passingGates == 0) state.gates.Pass(function, lock);
      Call call;
      call.function = function;
      std::apply([&](auto... argument) { (Record(call, argument), ...); }, arguments);
      Result result{};
      if (const std::optional<int32_t> status = state.log.Injected(function)) {
        call.injected = true;
        if constexpr (!std::is_pointer_v<Result>) result = *status;
      } else {
        result = body(state.model);
        call.text = state.model.TakeCopiedText();
        const auto hostile = state.hostileHandles.find(function);
        if (hostile != state.hostileHandles.end() && (std::is_pointer_v<Result> || result == 0)) {
          Spoil(hostile->second, HandedOut(result, arguments));
        }
      }
      call.result = static_cast<intptr_t>(Word(result));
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
};

}  // namespace

PassGates::PassGates() { ++passingGates; }
PassGates::~PassGates() { --passingGates; }

int32_t ApplicationKindEntry(uint32_t applicationReference, int32_t question, int32_t* kind,
                             void* unused) {
  return StandInHost::ServeNamed<int32_t>(
      "ApplicationKind",
      [&](HostModel& model) {
        return model.ApplicationKind(applicationReference, question, kind, unused);
      },
      std::tuple(applicationReference, question, kind, unused));
}

}  // namespace standin

IVINAMES_DEFINE_HOST_EXPORTS(standin::StandInHost)

static_assert(std::is_same_v<decltype(&standin::ApplicationKindEntry), ApplicationKindFunction>);
