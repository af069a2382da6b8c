// The stand-ins' behaviour, entry point by entry point under the libraries' own names,
// and the table that the stand-in libraries find in the program. Each behaviour runs
// under the hub's lock, past its gate, once no rule has answered for it (HubCall.h); it
// gives the answer and does what the call does to the scenario.
#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "platform/Platform.h"
#include "tools/Exported.h"
#include "tools/backends/BackendHub.h"
#include "tools/backends/BufferText.h"
#include "tools/backends/HubCall.h"

namespace standin_backends::hub {

// Counted from DllMain under the loader lock (StandInHub.cpp).
void LibraryLoaded(int32_t library);
void LibraryUnloaded(int32_t library);

namespace {

using standin_backends::WriteText;
using standin_backends::WriteVisaName;

// The usual answer of a query: a failing `status` alone, or `value` written through
// `out` (when there is one) and 0.
template <typename T, typename V>
int32_t WriteOrFail(int32_t status, T* out, V value) {
  if (status != 0) return status;
  if (out != nullptr) *out = static_cast<T>(value);
  return 0;
}

// The hostile answer of the behaviour's own entry point (its name is the entry point's).
#define IVINAMES_HOSTILE(call, kind) \
  HostileAnswer((call).scenario(), __func__, Hostile::Kind::kind)

// Every byte a hostile library may write into the buffer, and no NUL.
void FillWhole(char* buffer, int32_t size) {
  if (buffer != nullptr && size > 0) std::memset(buffer, 'F', static_cast<size_t>(size));
}
constexpr int32_t kVisaNameBytes = 256;

// The name that a hostile configuration library hands out: longer than any buffer.
struct LongName {
  char text[64 * 1024 + 1];
};
constexpr LongName MakeLongName() {
  LongName name{};
  for (size_t i = 0; i + 1 < sizeof name.text; ++i) name.text[i] = 'L';
  return name;
}
constinit const LongName kLongHostileName = MakeLongName();

// The device that a walk whose reads never fail reads past the scenario's devices. Never
// destroyed, as the hub's state: a worker may read it while the program ends.
const Device& EndlessDevice() {
  alignas(Device) static unsigned char storage[sizeof(Device)];
  static const Device* const device =
      ::new (storage) Device{{kHostileDevice}, {kHostileDevice}, {kHostileDevice}};
  return *device;
}

// The four text reads of the configuration library differ only in the field they
// match, the text they give and the status that stands for a failure.
int32_t ReadEntryText(CallScope& call, std::string_view entryPoint, EntryIndex::Key key,
                      const char* value, std::string LogicalName::*text,
                      int32_t LogicalName::*status, char* buffer, int32_t size) {
  if (HostileAnswer(call.scenario(), entryPoint, Hostile::Kind::kFilledText) != nullptr) {
    FillWhole(buffer, size);
    return 0;
  }
  if (value == nullptr) return kUnknownName;
  const LogicalName* entry =
      call.state().index.Find(call.scenario().logicalNames, key, value);
  if (entry == nullptr) return kUnknownName;
  if (entry->*status != 0) return entry->*status;
  WriteText(entry->*text, buffer, size);
  return 0;
}

// The system's id of this thread: a VISA list is each thread's own. Natively it is asked
// once a thread (it costs a system call). On Windows it is a read of the thread's own
// block, and a thread-local value there goes through the threads library's keys: under
// Wine, with the lean hub's calls side by side and threads of the C++ library starting
// and ending beside the system's, a worker was seen spinning for good on their lock.
uint32_t ThisThread() {
#if defined(_WIN32)
  return platform::CurrentThreadId();
#else
  constinit thread_local uint32_t id = 0;
  if (id == 0) id = platform::CurrentThreadId();
  return id;
#endif
}

bool SessionOpen(const HubState& state, uint32_t session) {
  return std::find(state.openSessions.begin(), state.openSessions.end(), session) !=
         state.openSessions.end();
}

}  // namespace

namespace behaviour {

int32_t IviIni_OpenIniFile(CallScope& call, void*, IviConfigHandle* handle) {
  HubState& state = call.state();
  const Scenario& s = state.scenario;
  if (s.openStatus != 0 || !s.trackHandles) {
    return WriteOrFail(s.openStatus, handle, reinterpret_cast<IviConfigHandle>(s.openHandle));
  }
  const uint64_t opened = s.openHandle + state.handlesOpened++;
  state.openHandles.push_back(opened);
  return WriteOrFail(0, handle, reinterpret_cast<IviConfigHandle>(opened));
}

int32_t IviIni_ConfigurationChanged(CallScope& call, IviConfigHandle, uint8_t* changed) {
  const Scenario& s = call.scenario();
  return WriteOrFail(s.configurationChangedStatus, changed, s.configurationChanged);
}

int32_t IviIni_ReloadConfiguration(CallScope& call, IviConfigHandle) {
  Scenario& s = call.scenario();
  // A failed reload keeps the notice: with a nonzero reloadStatus, IviIni_ConfigurationChanged
  // goes on giving the old value.
  if (s.noticesClear && s.reloadStatus == 0) s.configurationChanged = 0;
  return s.reloadStatus;
}

int32_t IviIni_CloseIniFile(CallScope& call, IviConfigHandle handle, uint8_t) {
  call.NoteCloseUnder(Library::Configuration, Wide(handle));
  HubState& state = call.state();
  if (state.scenario.closeStatus == 0) std::erase(state.openHandles, Wide(handle));
  return state.scenario.closeStatus;
}

int32_t IviIni_GetNumberOfLogicalNames(CallScope& call, IviConfigHandle, int32_t* count) {
  const Scenario& s = call.scenario();
  if (const Hostile* hostile = IVINAMES_HOSTILE(call, kCount)) {
    return WriteOrFail(0, count, hostile->value);
  }
  return WriteOrFail(s.countStatus, count, s.logicalNames.size());
}

int32_t IviIni_GetNthLogicalName(CallScope& call, IviConfigHandle, int32_t index,
                                 const char** name) {
  const Scenario& s = call.scenario();
  if (const Hostile* filled = IVINAMES_HOSTILE(call, kFilledText)) {
    // The name's last `value` bytes, as long as asked for.
    constexpr size_t kLongest = sizeof kLongHostileName.text - 1;
    const size_t length = filled->value > 0 ? std::min(static_cast<size_t>(filled->value), kLongest)
                                            : kLongest;
    if (name != nullptr) *name = kLongHostileName.text + (kLongest - length);
    return 0;
  }
  if (index < 1 || static_cast<size_t>(index) > s.logicalNames.size()) {
    if (IVINAMES_HOSTILE(call, kReadsNeverFail) == nullptr) return s.badIndexStatus;
    if (name != nullptr) *name = kHostileLogicalName;
    return 0;
  }
  const LogicalName& entry = s.logicalNames[static_cast<size_t>(index) - 1];
  if (entry.nameStatus != 0) return entry.nameStatus;
  if (name != nullptr) {
    HubState& state = call.state();
    // The lean hub's names are good while the scenario stands, as a benchmark needs.
    *name = state.lean ? entry.name.c_str()
                       : state.handedOutNames.insert(entry.name).first->c_str();
  }
  return 0;
}

int32_t IviIni_GetLogicalNameVI(CallScope& call, IviConfigHandle, const char* logicalName,
                                char* buffer, int32_t size) {
  return ReadEntryText(call, __func__, EntryIndex::kName, logicalName, &LogicalName::vi,
                       &LogicalName::viStatus, buffer, size);
}

int32_t IviIni_GetVIDriver(CallScope& call, IviConfigHandle, const char* viName,
                           char* buffer, int32_t size) {
  return ReadEntryText(call, __func__, EntryIndex::kVi, viName, &LogicalName::driver,
                       &LogicalName::driverStatus, buffer, size);
}

int32_t IviIni_GetDriverClass(CallScope& call, IviConfigHandle, const char* driverName,
                              char* buffer, int32_t size) {
  return ReadEntryText(call, __func__, EntryIndex::kDriver, driverName, &LogicalName::driverClass,
                       &LogicalName::classStatus, buffer, size);
}

int32_t IviIni_GetDriverClassCount(CallScope& call, void*, void*, void*) {
  return call.scenario().driverClassCountStatus;
}

int32_t IviIni_GetDriverClassByIndex(CallScope& call, void*, void*, int32_t, void*,
                                     int32_t) {
  return call.scenario().driverClassByIndexStatus;
}

int32_t IviIni_GetDriverPrefix(CallScope& call, IviConfigHandle, const char* driverName,
                               char* buffer, int32_t size) {
  return ReadEntryText(call, __func__, EntryIndex::kDriver, driverName, &LogicalName::prefix,
                       &LogicalName::prefixStatus, buffer, size);
}

int32_t IviIni_GetNumberOfVisaNames(CallScope& call, int32_t* count, char* firstName,
                                    uint32_t* list) {
  HubState& state = call.state();
  Scenario& s = state.scenario;
  if (s.firstVisaStatus != 0) return s.firstVisaStatus;
  if (s.noticesClear) s.visaRefreshNeeded = 0;
  const Hostile* hostileCount = IVINAMES_HOSTILE(call, kCount);
  if (s.visaNames.empty() && hostileCount == nullptr) return kNoVisaNames;
  if (count != nullptr) {
    *count = hostileCount != nullptr ? hostileCount->value
             : s.visaCount >= 0      ? s.visaCount
                                     : static_cast<int32_t>(s.visaNames.size());
  }
  if (IVINAMES_HOSTILE(call, kFilledText) != nullptr) {
    FillWhole(firstName, kVisaNameBytes);
  } else {
    WriteVisaName(s.visaNames.empty() ? kHostileVisaName : s.visaNames.front(), firstName);
  }
  if (list != nullptr) *list = s.visaList;
  state.visaDelivered[ThisThread()] = 1;
  return 0;
}

int32_t IviIni_GetNextVisaName(CallScope& call, uint32_t list, char* name) {
  HubState& state = call.state();
  const Scenario& s = state.scenario;
  const auto open = state.visaDelivered.find(ThisThread());
  if (open == state.visaDelivered.end() || list != s.visaList) return kBadList;
  size_t& delivered = open->second;
  if (s.visaFailAfter >= 1 && delivered >= static_cast<size_t>(s.visaFailAfter)) {
    return s.visaFailStatus;
  }
  const bool endless = IVINAMES_HOSTILE(call, kReadsNeverFail) != nullptr;
  if (delivered >= s.visaNames.size() && !endless) return kEndOfList;
  if (IVINAMES_HOSTILE(call, kFilledText) != nullptr) {
    FillWhole(name, kVisaNameBytes);
  } else {
    WriteVisaName(delivered < s.visaNames.size() ? s.visaNames[delivered] : kHostileVisaName,
                  name);
  }
  ++delivered;
  return 0;
}

int32_t IviIni_CloseVisaNameList(CallScope& call, uint32_t list) {
  HubState& state = call.state();
  const auto open = state.visaDelivered.find(ThisThread());
  if (open == state.visaDelivered.end() || list != state.scenario.visaList) return kBadList;
  // Erased before the status is answered, so the list is closed even when closeVisaListStatus is a
  // failure, and a second close gets kBadList.
  state.visaDelivered.erase(open);
  return state.scenario.closeVisaListStatus;
}

int32_t IviIni_GetVisaRefreshNeeded(CallScope& call, uint16_t* needed) {
  const Scenario& s = call.scenario();
  return WriteOrFail(s.visaRefreshNeededStatus, needed, s.visaRefreshNeeded);
}

int32_t IviIni_InitializeRsrcMgr(CallScope& call) {
  Scenario& s = call.scenario();
  // Set whatever initializeStatus says, so a scenario can pair a failing status with a resource
  // manager value of its choice.
  s.rsrcMgr = s.rsrcMgrAfterInitialize;
  return s.initializeStatus;
}

int32_t IviIni_GetRsrcMgr(CallScope& call) { return call.scenario().rsrcMgr; }

int32_t IviIni_CleanupRsrcMgr(CallScope& call) {
  // A clean-up names no handle, hence nullopt: it counts against every other VISA call in
  // progress, apart from those marked as a program's own.
  call.NoteCloseUnder(Library::Visa, std::nullopt);
  Scenario& s = call.scenario();
  s.rsrcMgr = 0;
  return s.cleanupStatus;
}

int32_t zoModInst_OpenInstalledDevicesSession(CallScope& call, const char* driver,
                                              uint32_t* session, int32_t* count) {
  HubState& state = call.state();
  Scenario& s = state.scenario;
  if (driver == nullptr || std::strcmp(driver, "zoModularInstrument") != 0) {
    return kUnknownName;
  }
  if (s.openSessionStatus != 0) return s.openSessionStatus;
  const uint32_t opened = s.firstSession + state.sessionsOpened++;
  state.openSessions.push_back(opened);
  if (s.noticesClear) s.configurationCurrent = 1;
  if (session != nullptr) *session = opened;
  const Hostile* hostileCount = IVINAMES_HOSTILE(call, kCount);
  if (count != nullptr) {
    *count = hostileCount != nullptr ? hostileCount->value : static_cast<int32_t>(s.devices.size());
  }
  return 0;
}

int32_t zoModInst_GetInstalledDeviceAttributeViString(CallScope& call, uint32_t session,
                                                      int32_t index, int32_t attribute,
                                                      int32_t size, char* buffer) {
  const Scenario& s = call.scenario();
  if (!SessionOpen(call.state(), session)) return kBadSession;
  const bool inRange = index >= 0 && static_cast<size_t>(index) < s.devices.size();
  if (!inRange && IVINAMES_HOSTILE(call, kReadsNeverFail) == nullptr) return s.badIndexStatus;
  const Device& device = inRange ? s.devices[static_cast<size_t>(index)] : EndlessDevice();
  const DeviceAttribute* read = attribute == 0   ? &device.name
                                : attribute == 3 ? &device.deviceClass
                                : attribute == 4 ? &device.prefix
                                                 : nullptr;
  if (read == nullptr) return s.badIndexStatus;
  const int32_t needed = static_cast<int32_t>(read->text.size()) + 1;
  if (size == 0 || buffer == nullptr) {
    if (const Hostile* probe = IVINAMES_HOSTILE(call, kProbe)) return probe->value;
    return read->probeSize == -1 ? needed : read->probeSize;
  }
  if (IVINAMES_HOSTILE(call, kFilledText) != nullptr) {
    FillWhole(buffer, size);
    return 0;
  }
  if (read->status != 0) return read->status;
  WriteText(read->text, buffer, size);
  return size >= needed ? 0 : needed;
}

int32_t zoModInst_GetInstalledDeviceAttributeViInt32(CallScope& call, uint32_t, int32_t,
                                                     int32_t, int32_t*) {
  return call.scenario().badIndexStatus;
}

int32_t zoModInst_CloseInstalledDevicesSession(CallScope& call, uint32_t session) {
  call.NoteCloseUnder(Library::Modular, Wide(session));
  HubState& state = call.state();
  if (!SessionOpen(state, session)) return kBadSession;
  // A failing close keeps the session open, unlike a failing IviIni_CloseVisaNameList:
  // OpenSessions still lists it and a later close can succeed.
  if (state.scenario.closeSessionStatus != 0) return state.scenario.closeSessionStatus;
  std::erase(state.openSessions, session);
  return 0;
}

int32_t zoModInst_IsConfigurationCurrent(CallScope& call, uint32_t, uint16_t* current) {
  const Scenario& s = call.scenario();
  return WriteOrFail(s.configurationCurrentStatus, current, s.configurationCurrent);
}

}  // namespace behaviour

#undef IVINAMES_HOSTILE

// Each entry point's name, as a template argument.
namespace names {
// A string literal cannot itself be a template argument, but a named array with static storage
// can, hence one array per entry point.
#define IVINAMES_NAME(name) constexpr char name[] = #name;
IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_NAME)
IVINAMES_VISA_ENTRY_POINTS(IVINAMES_NAME)
IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_NAME)
#undef IVINAMES_NAME
}  // namespace names

}  // namespace standin_backends::hub

// The table that the stand-ins look up in the program.
#define IVINAMES_HUB_ENTRY(library, name)                                          \
  .name = &standin_backends::hub::EntryPoint<                                      \
      standin_backends::Library::library, standin_backends::hub::names::name,      \
      &standin_backends::hub::behaviour::name, name##Function>::Answer,
#define IVINAMES_CONFIGURATION_ENTRY(name) IVINAMES_HUB_ENTRY(Configuration, name)
#define IVINAMES_VISA_ENTRY(name) IVINAMES_HUB_ENTRY(Visa, name)
#define IVINAMES_MODULAR_ENTRY(name) IVINAMES_HUB_ENTRY(Modular, name)
extern "C" {
extern IVINAMES_EXPORTED const IviNamesBackendHubTable IviNamesBackendHub;
// Designated initialisers must follow the order of the table's members, so the lists have to
// expand here in that order. With constinit the table is filled in before any dynamic initialiser
// runs.
constinit const IviNamesBackendHubTable IviNamesBackendHub = {
    .libraryLoaded = &standin_backends::hub::LibraryLoaded,
    .libraryUnloaded = &standin_backends::hub::LibraryUnloaded,
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_CONFIGURATION_ENTRY)
        IVINAMES_VISA_ENTRY_POINTS(IVINAMES_VISA_ENTRY)
            IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_MODULAR_ENTRY)};
}
#undef IVINAMES_MODULAR_ENTRY
#undef IVINAMES_VISA_ENTRY
#undef IVINAMES_CONFIGURATION_ENTRY
#undef IVINAMES_HUB_ENTRY
