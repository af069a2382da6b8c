// What the stand-in back-end libraries hold and answer: the data of one machine (its
// logical names, modular devices and VISA names) and the status each entry point gives.
// The hub (StandInHub.h) serves one Scenario at a time; the tests write theirs in full,
// the inspector turns its lab into one, the benchmarks their generated labs.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace standin_backends {

enum class Library { Configuration, Visa, Modular };

// Statuses that the stand-ins make up. Any other nonzero status comes from the scenario.
inline constexpr int32_t kNoHubStatus = static_cast<int32_t>(0xBFFA4000u);  // no hub
inline constexpr int32_t kBadIndex = static_cast<int32_t>(0xBFFA4001u);     // default
// No such logical name, VI or driver.
inline constexpr int32_t kUnknownName = static_cast<int32_t>(0xBFFA4002u);
// Session not open (e.g. closed twice).
inline constexpr int32_t kBadSession = static_cast<int32_t>(0xBFFA4003u);
// Not an open VISA list.
inline constexpr int32_t kBadList = static_cast<int32_t>(0xBFFA4004u);
inline constexpr int32_t kNoVisaNames = static_cast<int32_t>(0xBFFA4005u);  // empty
// Walked past the last VISA name.
inline constexpr int32_t kEndOfList = static_cast<int32_t>(0xBFFA4006u);
// A call through a configuration handle that is not open (Scenario::trackHandles).
inline constexpr int32_t kBadHandle = static_cast<int32_t>(0xBFFA4007u);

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

// A hostile answer of one entry point, in place of what the scenario's data would make
// it answer: what a broken or malicious library may give. tools/backends/Hostile.h holds
// the table of them and the entry points each one means something for.
struct Hostile {
  enum class Kind : uint8_t {
    kCount,           // the count written: IviIni_GetNumberOfLogicalNames, the session
                      // open's device count, IviIni_GetNumberOfVisaNames (whose first
                      // name is then the scenario's first, or kHostileVisaName)
    kProbe,           // what a device attribute's probe answers (the fill is as usual)
    kFilledText,      // every byte it is told it may write is text, with no NUL (the
                      // VISA names: 256); IviIni_GetNthLogicalName hands out a name of
                      // `value` bytes (0: 64 KiB) at every index
    kReadsNeverFail,  // a walk's read answers at every index: past the scenario's data
                      // kHostileLogicalName, kHostileDevice or kHostileVisaName
    kStatus,          // answers `value` and does nothing else
  };
  Kind kind = Kind::kStatus;
  int32_t value = 0;
};
inline constexpr char kHostileLogicalName[] = "HostileName";
inline constexpr char kHostileDevice[] = "HostileDevice";
inline constexpr char kHostileVisaName[] = "HOSTILE::INSTR";

struct Scenario {
  // Configuration library. Handles are not checked: the log shows which one came.
  int32_t openStatus = 0;  // IviIni_OpenIniFile; writes the handle only on 0
  uint64_t openHandle = 0x5A1E00000000C0F1u;  // the handle it writes
  // Each open writes a handle of its own (openHandle, then the next values), the hub
  // keeps the open ones (OpenHandles), and a call through a handle that is not open, a
  // close of one closed before included, answers kBadHandle and does nothing; a null
  // handle is taken as it comes. Off, every open writes openHandle and no handle is
  // checked.
  bool trackHandles = false;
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

  // A machine rather than a test bed. Every call of a library that has a status here
  // answers it and does nothing else (a library the machine lacks answers -1).
  std::array<std::optional<int32_t>, 3> libraryStatus{};  // by Library
  // The entry points that take this long before they do anything, without the hub's
  // lock (a slow source). Not in the lean hub.
  std::map<std::string, std::chrono::milliseconds, std::less<>> delays;
  // The change notices clear as a real library's do: a reload clears
  // configurationChanged, an open session sets configurationCurrent to 1, a first VISA
  // name clears visaRefreshNeeded. Off, they stay as the scenario sets them.
  bool noticesClear = false;
  // Hostile answers, by entry point (in the lean hub too).
  std::map<std::string, Hostile, std::less<>> hostile;
};

}  // namespace standin_backends
