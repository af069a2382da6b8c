// The hub behind the stand-in back-end libraries: the one stand-in of the three back-end
// libraries, for the tests, the inspector's sample lab and the benchmarks.
//
// The stand-in DLLs (StandInBackend.cpp) are real stalwen.dll, stalwen_visa.dll and
// zoModInst_64.dll files whose every entry point forwards to the hub that this library
// exports from the program ("IviNamesBackendHub", BackendHub.h). The hub answers from
// the Scenario that the program sets (Scenario.h), logs every call with its arguments,
// counts loads of each library, can hold chosen entry points at a gate, can let the calls
// of the program's other threads through one at a time (stepping), can make chosen calls
// fail or throw (the exception unwinds through the stand-in library into the caller),
// can track configuration handles, and notes every close made under a call. Link the
// OBJECT library `ivinames_standin_hub` into a program to get it (it also builds the
// stand-in DLLs); choose the folder of stand-ins with BackendFolders.h. Every function
// here is safe to call from any thread.
//
// The lean hub (SetLean) is the benchmarks': it answers from the scenario alone, with
// no log, gate, rule, delay or fault note, so that a call costs what a sound library's
// would.
//
// Each TEST runs in a process of its own, so every test starts with nothing loaded, an
// empty scenario (all statuses 0, no names, no devices), an empty log, no gate, no
// failure rule and no call fault.
//
// Closes under a call. The hub notes as a call fault every close made while another
// call that uses what it closes is in progress (a call held at a gate counts): a
// modular session closed under a call on that session, a configuration handle closed
// under a call through that handle, the resource manager cleaned up under any other
// VISA call. A fault is noted when the close does its work (past its gate).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/backends/BackendFolders.h"
#include "tools/backends/Scenario.h"

namespace standin_backends {

// Replaces the whole scenario (the log, gates, failure rules, open sessions and counts
// stay). The logical names handed out by address stay good for the whole process (in
// the lean hub: until the scenario is replaced).
void SetScenario(Scenario scenario);
// The lean hub from now on (see the top); call before anything binds.
void SetLean();
// Changes the scenario in place, under the hub's lock (e.g. between two refreshes).
void ChangeScenario(const std::function<void(Scenario&)>& change);
// The modular-instrument sessions open right now, oldest first.
std::vector<uint32_t> OpenSessions();

// One entry-point call. Every argument is recorded in order at its full width:
// pointers as their address, integers zero-extended from their own width (an 8-bit
// flag 0xFF reads 0xFF, an int32 -1 reads 0xFFFFFFFF). `text` is the text argument
// (logical name, VI or driver name, "zoModularInstrument"), empty when there is none or
// it was null. `result` is empty while the call has not returned (e.g. held at a gate).
// `injected`: a failure rule (FailCall) made this call fail.
struct Call {
  std::string entryPoint;
  Library library;
  std::vector<uint64_t> arguments;
  std::string text;
  std::optional<int32_t> result;
  bool injected = false;
  bool threw = false;  // a throw rule (ThrowFromCall) made this call throw
};

// The log, in the order in which the calls came in; all, or one entry point's, or one
// library's.
std::vector<Call> Calls();
std::vector<Call> Calls(std::string_view entryPoint);
std::vector<Call> Calls(Library library);
void ClearCalls();

// Gates. After Hold, every call of that entry point is logged and then waits before it
// does anything, until Release lets it and all later calls through. WaitUntilHeld
// returns once `calls` calls are waiting at the gate, or false after `timeout`.
inline constexpr std::chrono::milliseconds kGateTimeout{5000};
void Hold(std::string_view entryPoint);
bool WaitUntilHeld(std::string_view entryPoint, int calls = 1,
                   std::chrono::milliseconds timeout = kGateTimeout);
void Release(std::string_view entryPoint);
// How many calls wait at that gate right now.
int HeldCalls(std::string_view entryPoint);

// While one stands, a mark on this thread's calls (the two below).
enum class ThreadMarkKind { kPassGates, kProgramVisaCalls };
template <ThreadMarkKind kKind>
class ThreadMark {
 public:
  ThreadMark();
  ~ThreadMark();
  ThreadMark(const ThreadMark&) = delete;
  ThreadMark& operator=(const ThreadMark&) = delete;
};

// While one stands, the calls made on this thread go past every closed gate: a host
// thread's call of an entry point beside a worker's call of it that is held.
using PassGates = ThreadMark<ThreadMarkKind::kPassGates>;

// While one stands, this thread's VISA calls are a program's own, which no close counts
// as a fault: a program's VISA call that begins while a clean-up is under way goes ahead
// without waiting, so that clean-up may meet it by design (a clean-up asked for after a
// program's call began still waits for its end).
using ProgramVisaCalls = ThreadMark<ThreadMarkKind::kProgramVisaCalls>;

// Stepping, which lets one call at a time through, so that the threads making them
// advance only when the program says. From StepThreads on, every call that `holds`
// picks, made on a thread without a PassGates mark, waits at the step gate once it is
// logged (and before its own gate), until Step lets it through; with `holds` empty (or
// after StopStepping) every held call and all later ones go on.
void StepThreads(std::function<bool(const Call&)> holds);
void StopStepping();
// How many calls of `library` wait at the step gate.
int StepHeld(Library library);
// Lets the oldest held call of `library` go on; false when none is held.
bool Step(Library library);

// The configuration handles open now, oldest first (with Scenario::trackHandles).
std::vector<uint64_t> OpenHandles();

// The closes made under a call (see the top), one message each, in the order made.
std::vector<std::string> CallFaults();

// Failure injection, as the stand-in host's FailCall. Makes the nth call from now
// (1 = the next one) of `entryPoint` fail, or every call when nth is 0; FailAnyCall
// counts the calls of every entry point of the three libraries together. A failing call
// is logged (with `injected` set) and held at its gate like any other, then answers
// `status` and does nothing else: it writes no output, opens or closes no session or
// list and changes no scenario value. Several rules may stand at once; each counts
// every call it covers, and a rule for one call is spent once that call has come.
void FailCall(std::string_view entryPoint, int32_t status, unsigned nth = 0);
void FailAnyCall(int32_t status, unsigned nth = 0);
void ClearFailures();  // the throw rules too

// Makes the nth call from now (1 = the next one) of `entryPoint`, or every call when nth
// is 0, throw std::system_error as a lock that cannot be taken does. The call is logged
// (`threw` set) and throws before its gate; it does nothing else.
void ThrowFromCall(std::string_view entryPoint, unsigned nth = 0);

// How often the library's DLL was mapped into the process (DllMain PROCESS_ATTACH) and
// unmapped again by a release (PROCESS_DETACH before process exit).
int LoadCount(Library library);
int UnloadCount(Library library);
// Releases the loaded library until it is unmapped and returns how many load
// references that took (0 when it is not loaded). The library is gone afterwards, so
// only call this at the end of a test.
int ReleaseAllReferences(Library library);

// The file name of the library ("stalwen.dll", ...) and the library an entry point
// belongs to (by the entry-point lists of backend/BackendSignatures.h).
const char* FileName(Library library);
std::optional<Library> LibraryOf(std::string_view entryPoint);

}  // namespace standin_backends
