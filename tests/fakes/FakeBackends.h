// Test-side stand-ins for the three back-end libraries.
//
// The stand-in DLLs (tools/backends/) are real stalwen.dll, stalwen_visa.dll and
// zoModInst_64.dll files whose every entry point forwards to the hub that this library
// exports from the test program ("IviNamesBackendHub", tools/backends/BackendHub.h). The
// hub answers from a Scenario that the test sets, logs every call with its arguments,
// counts loads of each library, can hold chosen entry points at a gate, can make chosen
// calls fail or throw (the exception unwinds through the stand-in library into the
// caller) and notes every close made under a call. Link the OBJECT library
// `ivinames_fake_backends` into a test program to get it (it also builds the stand-in
// DLLs). Every function here is safe to call from any thread.
//
// Choosing the libraries. The system loads them by bare name, and the test program's
// own folder (the build folder) holds none, so with nothing selected no back-end library
// is found ("not installed"). A test picks its stand-ins once, first thing, before
// anything binds:
//
//   ASSERT_TRUE(fakes::SelectBackends(fakes::kFullBackends));
//
// Folders under <build>/backends/ (see tools/backends/CMakeLists.txt):
//   "full"            the three complete libraries
//   "only_stalwen"    the complete configuration library alone
//   "no_<EntryPoint>" the library of that entry point without it, beside complete
//                     copies of the other two libraries; built for
//                     IviIni_OpenIniFile, IviIni_GetDriverPrefix (first and last of the
//                     configuration library), zoModInst_OpenInstalledDevicesSession,
//                     zoModInst_GetInstalledDeviceAttributeViInt32,
//                     IviIni_GetNumberOfVisaNames and IviIni_CleanupRsrcMgr.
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

namespace fakes {

enum class Library { Configuration, Visa, Modular };

inline constexpr char kFullBackends[] = "full";
inline constexpr char kConfigurationOnly[] = "only_stalwen";
// The folder whose library lacks `entryPoint`: "no_" followed by its name.
std::string LackingFolder(std::string_view entryPoint);

// Makes LoadLibraryA with a bare name find the stand-ins of <folder of the test
// program>\backends\<folder> (through SetDllDirectoryA; natively by making it the
// current folder, FakeBackends.cpp). False when that folder does not exist.
bool SelectBackends(std::string_view folder);

// Statuses that the stand-ins make up. Any other nonzero status comes from the scenario.
inline constexpr int32_t kNoHubStatus = static_cast<int32_t>(0xBFFA4000u);  // no hub
inline constexpr int32_t kBadIndex = static_cast<int32_t>(0xBFFA4001u);     // default
inline constexpr int32_t kUnknownName =
    static_cast<int32_t>(0xBFFA4002u);  // no such
                                        // logical name, VI or driver
inline constexpr int32_t kBadSession =
    static_cast<int32_t>(0xBFFA4003u);  // session
                                        // not open (e.g. closed twice)
inline constexpr int32_t kBadList = static_cast<int32_t>(0xBFFA4004u);  // not the
                                                                        // open VISA list
inline constexpr int32_t kNoVisaNames = static_cast<int32_t>(0xBFFA4005u);  // empty
inline constexpr int32_t kEndOfList =
    static_cast<int32_t>(0xBFFA4006u);  // walked
                                        // past the last VISA name

// One logical name of the configuration store. IviIni_GetLogicalNameVI finds the entry
// by `name`, IviIni_GetVIDriver by `vi`, IviIni_GetDriverClass and
// IviIni_GetDriverPrefix by `driver` (the first entry that matches exactly; no match:
// kUnknownName). A read whose status here is nonzero returns it and writes nothing;
// otherwise the text is copied, cut to the buffer size with a NUL, and 0 returned.
struct LogicalName {
  std::string name;
  std::string vi;
  std::string driver;
  std::string driverClass;
  std::string prefix;
  int32_t nameStatus = 0;  // IviIni_GetNthLogicalName at this entry's index
  int32_t viStatus = 0;
  int32_t driverStatus = 0;
  int32_t classStatus = 0;
  int32_t prefixStatus = 0;
};

// One string attribute of a modular-instrument device.
// Probe (size 0 or null buffer): returns probeSize, or the text's length + 1 when it is
// -1, and writes nothing. Fill: returns `status` without writing when it is nonzero;
// otherwise copies the text cut to the size with a NUL, and returns 0 when it fitted,
// else the size it needs.
struct DeviceAttribute {
  std::string text;
  int32_t probeSize = -1;
  int32_t status = 0;
};

// Attributes 0 (name), 3 (class) and 4 (prefix); other identifiers give badIndexStatus.
struct Device {
  DeviceAttribute name;
  DeviceAttribute deviceClass;
  DeviceAttribute prefix;
};

struct Scenario {
  // Configuration library. Handles are not checked: the log shows which one came.
  int32_t openStatus = 0;  // IviIni_OpenIniFile; writes the handle only on 0
  uint64_t openHandle = 0x5A1E00000000C0F1u;  // the handle it writes
  uint8_t configurationChanged = 0;           // written by IviIni_ConfigurationChanged
  int32_t configurationChangedStatus = 0;
  int32_t reloadStatus = 0;
  int32_t closeStatus = 0;  // IviIni_CloseIniFile
  int32_t countStatus = 0;  // IviIni_GetNumberOfLogicalNames; count only on 0
  std::vector<LogicalName> logicalNames;  // index 1 is the first
  int32_t driverClassCountStatus = 0;
  int32_t driverClassByIndexStatus = 0;
  // An index outside 1..count (logical names) or 0..count-1 (devices), or an unknown
  // attribute identifier.
  int32_t badIndexStatus = kBadIndex;

  // Modular-instrument library. Sessions are numbered from firstSession up, one per
  // successful open; attribute reads and closes of a session that is not open give
  // kBadSession (so a double close shows). The open writes the session and the count
  // (devices.size()) only on status 0.
  std::vector<Device> devices;
  uint32_t firstSession = 0x80000001u;
  int32_t openSessionStatus = 0;
  int32_t closeSessionStatus = 0;     // nonzero: the session stays open
  uint16_t configurationCurrent = 1;  // written by zoModInst_IsConfigurationCurrent
  int32_t configurationCurrentStatus = 0;

  // VISA-name library. A name of 256 bytes or more is written as its first 256 bytes
  // with no NUL (the unterminated name). The first call writes count, first name and
  // list handle on status 0; with no names it returns kNoVisaNames.
  std::vector<std::string> visaNames;
  int32_t visaCount = -1;       // the count reported; -1: visaNames.size()
  int32_t firstVisaStatus = 0;  // IviIni_GetNumberOfVisaNames
  int32_t visaFailAfter = -1;   // k >= 1: once k names were delivered, the next
  int32_t visaFailStatus = static_cast<int32_t>(0xBFFA4010u);  // call returns this
  uint32_t visaList = 0xC0000001u;                             // the list handle written
  int32_t closeVisaListStatus = 0;
  uint16_t visaRefreshNeeded = 0;  // written by IviIni_GetVisaRefreshNeeded
  int32_t visaRefreshNeededStatus = 0;
  int32_t rsrcMgr = 0;                 // what IviIni_GetRsrcMgr returns
  int32_t rsrcMgrAfterInitialize = 1;  // IviIni_InitializeRsrcMgr sets rsrcMgr to this
  int32_t initializeStatus = 0;        // IviIni_InitializeRsrcMgr's result
  int32_t cleanupStatus = 0;           // IviIni_CleanupRsrcMgr's result; rsrcMgr -> 0
};

// Replaces the whole scenario (the log, gates, failure rules, open sessions and counts
// stay).
void SetScenario(Scenario scenario);
// Changes the scenario in place, under the hub's lock (e.g. between two refreshes).
void ChangeScenario(const std::function<void(Scenario&)>& change);
// The modular-instrument sessions open in the fake right now, oldest first.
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

// While one stands, the calls made on this thread go past every closed gate: a host
// thread's call of an entry point beside a worker's call of it that is held.
class PassGates {
 public:
  PassGates();
  ~PassGates();
  PassGates(const PassGates&) = delete;
  PassGates& operator=(const PassGates&) = delete;
};

// While one stands, this thread's VISA calls are a program's own, which no close counts
// as a fault: a program's VISA call that begins while a clean-up is under way goes ahead
// without waiting, so that clean-up may meet it by design (a clean-up asked for after a
// program's call began still waits for its end).
class ProgramVisaCalls {
 public:
  ProgramVisaCalls();
  ~ProgramVisaCalls();
  ProgramVisaCalls(const ProgramVisaCalls&) = delete;
  ProgramVisaCalls& operator=(const ProgramVisaCalls&) = delete;
};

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

}  // namespace fakes
