// A stand-in for the Kandro host, for test programs and the inspector.
//
// The program that links `ivinames_host_standin` exports the host functions
// (HostExports.h, and "AZNewHandle"), so the system finds it as the host's main program
// and every host call lands here. Behind the exports:
//  - a handle manager with real pointer-to-pointer blocks that notes every fault
//    (double release, release of a foreign, null or host-owned handle);
//  - variants with named number and text attributes, keyed by the key as the host reads
//    it: the length byte and that many characters, so the name key 01 'n' 'a' 'm' 'e' 00
//    is the key "n";
//  - the open-session list, the interface table (entry 18 answers the kind of an
//    application reference), and the target of each application reference;
//  - a call log with the arguments and the raw bytes at each key pointer, failure
//    injection for any function, and gates that park the threads calling a function.
// All state is process-wide and guarded by one lock: every function here and every
// export may be called from any thread. Reset() returns to the initial state.
#pragma once

#include "hostbind/HostData.h"
#include "hostbind/HostSignatures.h"
#include "tools/host/HostRecords.h"
#include "tools/host/HostScenario.h"
#include "tools/host/HostStatuses.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

// Drops every handle, variant, setting, fault, log entry and failure rule (gates stay).
void Reset();

// ---------------------------------------------------------------------------------------
// Faults: misuse of the host's contract by the caller, noted instead of crashing.
std::vector<Fault> Faults();
std::string FaultReport();  // all messages, one a line; empty when there is no fault

// ---------------------------------------------------------------------------------------
// Handles.
// A new caller-owned counted text handle (int32 count, then the characters).
hostbind::HostHandle MakeText(std::string_view text);
// A caller-owned handle whose block is exactly `bytes` (for hand-made counted texts).
hostbind::HostHandle MakeBlock(const std::vector<unsigned char>& bytes);
// The characters of a live counted text handle; nullopt for null or a dead handle.
std::optional<std::string> ReadText(hostbind::HostHandle handle);
bool IsLive(hostbind::HostHandle handle);
bool WasReleased(hostbind::HostHandle handle);  // released through DSDisposeHandle
size_t BlockSize(hostbind::HostHandle handle);  // 0 for a dead or foreign handle
// Live handles that the caller owns (made by DSNewHClr/DSNewHandle/MakeText/MakeBlock
// or handed out by KdVariantPStrGetStringAttr), in the order they were made; for leak
// checks. Host-kept handles (session arrays, targets) are not listed.
std::vector<hostbind::HostHandle> LiveHandles();
// Releases a handle as the host does with an array that was handed to it (not logged).
void ReleaseAsHost(hostbind::HostHandle handle);

// ---------------------------------------------------------------------------------------
// Variants. The key is the characters of the key as the host reads it: "n" for the name
// key, "displayFilter", "orig". KeyOf turns a PStr into that.
std::string KeyOf(hostbind::PStr key);

// A new variant with no attributes, kept until Reset; for the control's attributes.
hostbind::VariantRef MakeVariant();
// MakeControlAttributes (HostScenario.h) makes one with a display filter and a type
// class.
void SetNumber(hostbind::VariantRef variant, std::string_view key, uint32_t value);
// A number attribute that is absent (its read answers 90) but whose read still writes
// `left` into the caller's value, as a careless host may. SetNumber of the key undoes it.
void SetAbsentNumber(hostbind::VariantRef variant, std::string_view key, uint32_t left);
// A text attribute; nullopt makes one whose read answers 0 with a null handle.
void SetText(hostbind::VariantRef variant, std::string_view key,
             std::optional<std::string> value);

VariantView ReadVariant(hostbind::VariantRef variant);

ArrayView ReadArray(hostbind::HostHandle array);

// ---------------------------------------------------------------------------------------
// Open sessions, as GetIOControlOpenSessionsEx answers after SetOpenSessions
// (HostScenario.h). Each call returns a new array that the host keeps (releasing it is a
// fault); the session variants are made once by SetOpenSessions and shared by every
// answer.
// Answer `status` and leave the handle null (the initial setting, with status 0).
void SetNoOpenSessionList(int32_t status = 0);
// The variant of session i of the current setting.
hostbind::VariantRef SessionVariant(size_t index);

// ---------------------------------------------------------------------------------------
// Interface table and application targets.
// Which getters answer with the table (initially both).
void SetInterfaceTables(bool fromInterfaceTable, bool fromVIServerFuncs);
void* InterfaceTable();  // the table itself (at least 19 entries, entry 18 set)
// Entry 18 of the table answers `kind` with status 0 for this reference, or `status`
// (leaving the result alone) when it is nonzero. Unknown references answer 1.
void SetApplicationKind(uint32_t applicationReference, int32_t kind, int32_t status = 0);
// TargetURL for this reference: status, and a new host-kept counted text handle with
// the target (null handle when nullopt). Unknown references answer 1 and null.
void SetTarget(uint32_t applicationReference, std::optional<std::string> target,
               int32_t status = 0);

// ---------------------------------------------------------------------------------------
// Failure injection. Makes the nth call from now (1 = the next one) of the function
// fail, or every call when nth is 0. A failing call does nothing but answer: status
// functions return `status`; DSNewHClr, DSNewHandle and the two table getters return
// null (status ignored). Function names are the export names, and "ApplicationKind"
// for entry 18 of the interface table. Several rules may stand at once.
void FailCall(std::string_view function, int32_t status, unsigned nth = 0);
// DSNewHClr and DSNewHandle, counted together: the nth allocation from now (or every
// one) returns null.
void FailAllocation(unsigned nth = 0);

// ---------------------------------------------------------------------------------------
// Hostile handles, as a broken host may hand them out. From now on (until Reset) each
// handle that `function` hands out with success is spoiled: "DSNewHClr" and
// "DSNewHandle" return it, "KdVariantPStrGetStringAttr", "GetIOControlOpenSessionsEx"
// and "TargetURL" write it. kNoBlock: its block pointer is null (the handle stays live
// and is released as any other of its kind); kNegativeLength: its length prefix reads
// -1 (for counted texts; a session array's count too).
enum class HostileHandle { kNoBlock, kNegativeLength };
void HandOutHostile(std::string_view function, HostileHandle kind);
// A caller-owned handle whose block pointer is null.
hostbind::HostHandle MakeBlocklessHandle();

// ---------------------------------------------------------------------------------------
// Gates, as the back-end stand-ins' (standin_backends::Hold): they park a host thread between two
// host calls. After Hold, every call of that function (export name, or
// "ApplicationKind") waits before it is served, logged or counted by a failure rule,
// until Release lets it and all later calls through; the other functions go on
// meanwhile. WaitUntilHeld returns true once `calls` calls wait at the gate, or false
// after `timeout`. For example, to stop a request just before it builds its array:
//
//   standin::Hold("DSNewHClr");
//   auto request = std::async(std::launch::async, [] { return harness::Ask(2); });
//   ASSERT_TRUE(standin::WaitUntilHeld("DSNewHClr"));
//   ...  // the request has filtered and merged, and waits
//   standin::Release("DSNewHClr");
inline constexpr std::chrono::milliseconds kGateTimeout{5000};
void Hold(std::string_view function);
bool WaitUntilHeld(std::string_view function, int calls = 1,
                   std::chrono::milliseconds timeout = kGateTimeout);
void Release(std::string_view function);
// How many calls wait at that gate right now.
int HeldCalls(std::string_view function);

// While one stands, the host calls made on this thread go past every closed gate: one
// thread's request beside another's that is held.
class PassGates {
 public:
  PassGates();
  ~PassGates();
  PassGates(const PassGates&) = delete;
  PassGates& operator=(const PassGates&) = delete;
};

// ---------------------------------------------------------------------------------------
// Call log (Call, HostRecords.h).
std::vector<Call> Calls();
std::vector<Call> CallsTo(std::string_view function);
size_t CallCount(std::string_view function);
void ClearCalls();

}  // namespace standin
