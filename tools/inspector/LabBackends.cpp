// The back-end entry points of the sample lab and the hub table that exports them.
#include "tools/inspector/LabBackends.h"

#include "tools/backends/BackendHub.h"
#include "tools/backends/LibraryText.h"
#include "tools/inspector/SystemText.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace inspector {
namespace {

// Statuses of the sample libraries, in the error range of the real ones.
constexpr int32_t kUnknownName = static_cast<int32_t>(0xBFFA5002u);
constexpr int32_t kBadIndex = static_cast<int32_t>(0xBFFA5001u);
constexpr int32_t kBadSession = static_cast<int32_t>(0xBFFA5003u);
constexpr int32_t kBadList = static_cast<int32_t>(0xBFFA5004u);
constexpr int32_t kNoVisaNames = static_cast<int32_t>(0xBFFA5005u);
constexpr int32_t kEndOfList = static_cast<int32_t>(0xBFFA5006u);
constexpr int32_t kNotServed = static_cast<int32_t>(0xBFFA5007u);

struct LabState {
  // Guards everything below: the plug-in calls from its worker threads and the
  // requesting thread at once, and the inspector changes the lab between requests.
  // Never held across a delay.
  std::mutex lock;
  // Every lab served so far, the current one last. A lab is never changed or dropped
  // once here (a deque keeps its elements in place), so a reference to it, and a
  // logical name handed out by address, stays good without the lock.
  std::deque<Lab> labs{Lab{}};  // an empty lab until one is served (--real serves none)
  bool storeChanged = false;
  bool modularStale = false;
  bool visaStale = false;
  uint32_t nextSession = 0x40000001u;
  bool served = false;
  // The open modular-instrument sessions, each with the lab of its opening, whose
  // devices it lists.
  std::map<uint32_t, const Lab*> openSessions;
  uint32_t visaList = 0;  // the open VISA list, 0 when none
  size_t visaDelivered = 0;
  uint32_t visaListsMade = 0;
  const std::vector<std::string>* visaNames = nullptr;  // those of the open list
  int32_t rsrcMgr = 0;
};

// Never destroyed: a worker thread of the plug-in may still be inside a delayed read
// while the program's static objects are torn down at exit.
LabState& State() {
  alignas(LabState) static unsigned char storage[sizeof(LabState)];
  static LabState* const state = ::new (storage) LabState();
  return *state;
}

// The lab served now; the reference stays good after the lock (see LabState).
const Lab& TheLab() {
  LabState& state = State();
  std::lock_guard hold(state.lock);
  return state.labs.back();
}

// Reads one of the change flags, and clears it when `clear` is set.
bool Take(bool LabState::*flag, bool clear) {
  LabState& state = State();
  std::lock_guard hold(state.lock);
  const bool value = state.*flag;
  if (clear) state.*flag = false;
  return value;
}

void Delay(uint32_t milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// How a source that the lab records as missing or failing answers, before anything else.
constexpr int32_t kMissingLibrary = -1;

std::optional<int32_t> Refused(LabSourceName source) {
  const LabSourceState& state = TheLab().Source(source);
  if (state.missing) return kMissingLibrary;
  return std::nullopt;
}

// The failure the lab records for the source's first call, or the library missing.
std::optional<int32_t> FirstCallRefused(LabSourceName source) {
  if (const std::optional<int32_t> refused = Refused(source)) return refused;
  return TheLab().Source(source).failure;
}

#define IVINAMES_REFUSE(source) \
  if (const std::optional<int32_t> refused = Refused(LabSourceName::source)) return *refused;

using standin_backends::WriteText;
using standin_backends::WriteVisaName;

// The text read of the store: the first logical name whose `key` field equals `value`.
int32_t ReadStoreText(std::string LabLogicalName::*key, const char* value,
                      std::string LabLogicalName::*text, char* buffer, int32_t size) {
  if (value == nullptr) return kUnknownName;
  for (const LabLogicalName& entry : TheLab().logicalNames) {
    if (entry.*key == value) {
      WriteText(entry.*text, buffer, size);
      return 0;
    }
  }
  return kUnknownName;
}

namespace hub {

int32_t IviIni_OpenIniFile(void*, IviConfigHandle* handle) {
  IVINAMES_REFUSE(Store)
  static int store;  // the handle is the address of something that exists
  if (handle != nullptr) *handle = &store;
  return 0;
}

int32_t IviIni_ConfigurationChanged(IviConfigHandle, uint8_t* changed) {
  IVINAMES_REFUSE(Store)
  const bool value = Take(&LabState::storeChanged, false);
  if (changed != nullptr) *changed = value ? 1 : 0;
  return 0;
}

int32_t IviIni_ReloadConfiguration(IviConfigHandle) {
  IVINAMES_REFUSE(Store)
  Take(&LabState::storeChanged, true);
  return 0;
}

int32_t IviIni_CloseIniFile(IviConfigHandle, uint8_t) {
  IVINAMES_REFUSE(Store)
  return 0;
}

int32_t IviIni_GetNumberOfLogicalNames(IviConfigHandle, int32_t* count) {
  if (const std::optional<int32_t> refused = FirstCallRefused(LabSourceName::Store)) return *refused;
  if (count != nullptr) *count = static_cast<int32_t>(TheLab().logicalNames.size());
  return 0;
}

int32_t IviIni_GetNthLogicalName(IviConfigHandle, int32_t index, const char** name) {
  IVINAMES_REFUSE(Store)
  const auto& names = TheLab().logicalNames;
  if (index < 1 || static_cast<size_t>(index) > names.size()) return kBadIndex;
  // A served lab is kept for good, so the address stays good as the contract asks.
  if (name != nullptr) *name = names[static_cast<size_t>(index) - 1].name.c_str();
  return 0;
}

int32_t IviIni_GetLogicalNameVI(IviConfigHandle, const char* logicalName, char* buffer,
                                int32_t size) {
  IVINAMES_REFUSE(Store)
  return ReadStoreText(&LabLogicalName::name, logicalName, &LabLogicalName::vi, buffer, size);
}

int32_t IviIni_GetVIDriver(IviConfigHandle, const char* viName, char* buffer, int32_t size) {
  IVINAMES_REFUSE(Store)
  return ReadStoreText(&LabLogicalName::vi, viName, &LabLogicalName::driver, buffer, size);
}

int32_t IviIni_GetDriverClass(IviConfigHandle, const char* driverName, char* buffer, int32_t size) {
  IVINAMES_REFUSE(Store)
  return ReadStoreText(&LabLogicalName::driver, driverName, &LabLogicalName::driverClass, buffer,
                       size);
}

int32_t IviIni_GetDriverClassCount(void*, void*, void*) { return kNotServed; }

int32_t IviIni_GetDriverClassByIndex(void*, void*, int32_t, void*, int32_t) { return kNotServed; }

int32_t IviIni_GetDriverPrefix(IviConfigHandle, const char* driverName, char* buffer,
                               int32_t size) {
  IVINAMES_REFUSE(Store)
  return ReadStoreText(&LabLogicalName::driver, driverName, &LabLogicalName::prefix, buffer, size);
}

int32_t IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list) {
  if (const std::optional<int32_t> refused = FirstCallRefused(LabSourceName::Visa)) return *refused;
  Take(&LabState::visaStale, true);
  Delay(TheLab().visaDelayMs);
  const auto& names = TheLab().visaNames;
  if (names.empty()) return kNoVisaNames;
  LabState& state = State();
  std::lock_guard hold(state.lock);
  state.visaList = 0xC0000000u + ++state.visaListsMade;
  state.visaDelivered = 1;
  state.visaNames = &names;
  if (count != nullptr) *count = static_cast<int32_t>(names.size());
  WriteVisaName(names.front(), firstName);
  if (list != nullptr) *list = state.visaList;
  return 0;
}

int32_t IviIni_GetNextVisaName(uint32_t list, char* name) {
  IVINAMES_REFUSE(Visa)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  if (list == 0 || list != state.visaList) return kBadList;
  const auto& names = *state.visaNames;
  if (state.visaDelivered >= names.size()) return kEndOfList;
  WriteVisaName(names[state.visaDelivered++], name);
  return 0;
}

int32_t IviIni_CloseVisaNameList(uint32_t list) {
  IVINAMES_REFUSE(Visa)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  if (list == 0 || list != state.visaList) return kBadList;
  state.visaList = 0;
  return 0;
}

int32_t IviIni_GetVisaRefreshNeeded(uint16_t* needed) {
  IVINAMES_REFUSE(Visa)
  const bool value = Take(&LabState::visaStale, false);
  if (needed != nullptr) *needed = value ? 1 : 0;
  return 0;
}

int32_t IviIni_InitializeRsrcMgr() {
  IVINAMES_REFUSE(Visa)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  state.rsrcMgr = 1;
  return 0;
}

int32_t IviIni_GetRsrcMgr() {
  IVINAMES_REFUSE(Visa)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  return state.rsrcMgr;
}

int32_t IviIni_CleanupRsrcMgr() {
  IVINAMES_REFUSE(Visa)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  state.rsrcMgr = 0;
  return 0;
}

int32_t zoModInst_OpenInstalledDevicesSession(const char* driver, uint32_t* session,
                                              int32_t* count) {
  if (const std::optional<int32_t> refused = FirstCallRefused(LabSourceName::Modular)) return *refused;
  if (driver == nullptr || std::strcmp(driver, "zoModularInstrument") != 0) {
    return kUnknownName;
  }
  Delay(TheLab().modularDelayMs);
  LabState& state = State();
  std::lock_guard hold(state.lock);
  state.modularStale = false;
  const uint32_t opened = state.nextSession++;
  state.openSessions[opened] = &state.labs.back();
  if (session != nullptr) *session = opened;
  if (count != nullptr) *count = static_cast<int32_t>(state.labs.back().devices.size());
  return 0;
}

int32_t zoModInst_GetInstalledDeviceAttributeViString(uint32_t session, int32_t index,
                                                      int32_t attribute, int32_t size,
                                                      char* buffer) {
  IVINAMES_REFUSE(Modular)
  const Lab* lab = nullptr;
  {
    LabState& state = State();
    std::lock_guard hold(state.lock);
    const auto found = state.openSessions.find(session);
    if (found == state.openSessions.end()) return kBadSession;
    lab = found->second;
  }
  const auto& devices = lab->devices;
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return kBadIndex;
  const LabDevice& device = devices[static_cast<size_t>(index)];
  const std::string* text = attribute == 0   ? &device.name
                            : attribute == 3 ? &device.deviceClass
                            : attribute == 4 ? &device.prefix
                                             : nullptr;
  if (text == nullptr) return kBadIndex;
  // Probe: the size the text needs; fill: 0 when it fitted, else the size it needs.
  const int32_t needed = static_cast<int32_t>(text->size()) + 1;
  if (size == 0 || buffer == nullptr) return needed;
  WriteText(*text, buffer, size);
  return size >= needed ? 0 : needed;
}

int32_t zoModInst_GetInstalledDeviceAttributeViInt32(uint32_t, int32_t, int32_t, int32_t*) {
  return kNotServed;
}

int32_t zoModInst_CloseInstalledDevicesSession(uint32_t session) {
  IVINAMES_REFUSE(Modular)
  LabState& state = State();
  std::lock_guard hold(state.lock);
  return state.openSessions.erase(session) != 0 ? 0 : kBadSession;
}

int32_t zoModInst_IsConfigurationCurrent(uint32_t, uint16_t* current) {
  IVINAMES_REFUSE(Modular)
  const bool stale = Take(&LabState::modularStale, false);
  if (current != nullptr) *current = stale ? 0 : 1;
  return 0;
}

}  // namespace hub

#undef IVINAMES_REFUSE

bool HoldsSampleBackends(const std::string& folder) {
  const DWORD attributes = GetFileAttributesA((folder + "\\stalwen.dll").c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

void ServeLab(Lab lab) {
  LabState& state = State();
  std::lock_guard hold(state.lock);
  state.labs.push_back(std::move(lab));
  if (state.served) state.storeChanged = state.modularStale = state.visaStale = true;
  state.served = true;
}

bool SelectSampleBackends(std::string* chosen, std::string* tried) {
  const std::string program = ProgramFolder();
  for (const char* folder : {"samplelab", "backends\\full"}) {
    const std::string candidate = program + folder;
    if (HoldsSampleBackends(candidate)) {
      *chosen = candidate;
      return SetDllDirectoryA(candidate.c_str()) != 0;
    }
    if (!tried->empty()) *tried += ", ";
    *tried += candidate;
  }
  return false;
}

}  // namespace inspector

// The table that the sample libraries look up in this program.
#define IVINAMES_HUB_ENTRY(name) .name = &inspector::hub::name,
extern "C" {
extern __declspec(dllexport) const IviNamesBackendHubTable IviNamesBackendHub;
constinit const IviNamesBackendHubTable IviNamesBackendHub = {
    .libraryLoaded = nullptr,
    .libraryUnloaded = nullptr,
    IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_HUB_ENTRY)
        IVINAMES_VISA_ENTRY_POINTS(IVINAMES_HUB_ENTRY)
            IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_HUB_ENTRY)};
}
#undef IVINAMES_HUB_ENTRY
