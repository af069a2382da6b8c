// The benchmark program's back-end hub: the lab's names answered from arrays and one
// hash index, nothing logged.
#include "bench/LabBackends.h"

#include "tools/Exported.h"
#include "tools/backends/BackendHub.h"
#include "tools/backends/LibraryText.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using standin_backends::WriteText;
using standin_backends::WriteVisaName;

// The top bit is set in all four values, so as int32_t they are negative and cannot be mistaken
// for the 0 that means success.
constexpr int32_t kBadIndex = static_cast<int32_t>(0xBFFA4001u);
constexpr int32_t kUnknownName = static_cast<int32_t>(0xBFFA4002u);
constexpr int32_t kNoVisaNames = static_cast<int32_t>(0xBFFA4005u);
constexpr int32_t kEndOfList = static_cast<int32_t>(0xBFFA4006u);

constexpr uint32_t kVisaList = 0xC0000001u;
constexpr uint32_t kModularSession = 0x80000001u;
constexpr int32_t kBadSession = static_cast<int32_t>(0xBFFA4010u);

// The device attributes that the modular refresh reads.
enum : int32_t { kDeviceName = 0, kDeviceClass = 3, kDevicePrefix = 4 };

// The one lab being served and the state that the calls share. The keys of logicalIndex are views
// into the strings of lab.logicalNames, so they hold only as long as that vector is neither
// replaced nor changed.
struct Served {
  bench::Lab lab;
  // Each logical name (which is also its VI) to its index.
  std::unordered_map<std::string_view, size_t> logicalIndex;
  size_t nextVisaName = 0;
  int32_t resourceManager = 0;
};

// Built on first use. The calls read and write it without a lock, so ServeLab has to run while no
// request is under way.
Served& TheServed() {
  static Served served;
  return served;
}

// The address of a static int serves as the handle: it is not null and is the same each time. The
// functions here that receive it ignore it.
IviConfigHandle ConfigurationHandle() {
  static int handle = 0;
  return &handle;
}

// The logical name's driver, or null for a name the lab does not hold.
const bench::LabDriver* LogicalNameDriver(const char* name) {
  if (name == nullptr) return nullptr;
  const Served& served = TheServed();
  // The view lets the lookup run on the caller's characters without making a std::string. The
  // match is exact, letter case included.
  const auto found = served.logicalIndex.find(std::string_view(name));
  if (found == served.logicalIndex.end()) return nullptr;
  return &bench::kLabDrivers[served.lab.LogicalDriver(found->second)];
}

// Exact match over the short driver table: "qrScope_driver" gives the entry with class "IviScope"
// and prefix "qrScope". An unknown or null name gives null.
const bench::LabDriver* DriverNamed(const char* name) {
  if (name == nullptr) return nullptr;
  for (const bench::LabDriver& driver : bench::kLabDrivers) {
    if (std::strcmp(driver.name, name) == 0) return &driver;
  }
  return nullptr;
}

// When the name is not known, the buffer is left untouched, so the caller must look at the status
// before reading it.
int32_t WriteIf(bool known, const char* text, char* buffer, int32_t size) {
  if (!known) return kUnknownName;
  WriteText(text, buffer, size);
  return 0;
}

// Configuration library.
int32_t OpenIniFile(void*, IviConfigHandle* handle) {
  *handle = ConfigurationHandle();
  return 0;
}
// Answers "unchanged" on every call, also after ServeLab has put another lab in place.
int32_t ConfigurationChanged(IviConfigHandle, uint8_t* changed) {
  *changed = 0;
  return 0;
}
int32_t ReloadConfiguration(IviConfigHandle) { return 0; }
int32_t CloseIniFile(IviConfigHandle, uint8_t) { return 0; }
int32_t GetNumberOfLogicalNames(IviConfigHandle, int32_t* count) {
  *count = static_cast<int32_t>(TheServed().lab.logicalNames.size());
  return 0;
}
// The index counts from 1: with 1000 names, 1 gives names[0] and 1000 gives names[999], while 0
// and 1001 give kBadIndex. The pointer handed out belongs to the served lab and ends with the next
// ServeLab.
int32_t GetNthLogicalName(IviConfigHandle, int32_t index, const char** name) {
  const auto& names = TheServed().lab.logicalNames;
  if (index < 1 || static_cast<size_t>(index) > names.size()) return kBadIndex;
  *name = names[static_cast<size_t>(index) - 1].c_str();
  return 0;
}
int32_t GetLogicalNameVI(IviConfigHandle, const char* logicalName, char* buffer,
                         int32_t size) {
  // The text written is the name itself, which GetVIDriver then finds in the same index. In a
  // narrowed lab, logical name 8 leads to "qrScope_driver" there (8 % 4 == 0), and from that to
  // "IviScope" in GetDriverClass.
  return WriteIf(LogicalNameDriver(logicalName) != nullptr, logicalName, buffer, size);
}
// A logical name is its own VI.
int32_t GetVIDriver(IviConfigHandle, const char* viName, char* buffer, int32_t size) {
  const bench::LabDriver* driver = LogicalNameDriver(viName);
  // Both arguments are evaluated before WriteIf looks at the first, so the null driver has to be
  // kept from being read here as well.
  return WriteIf(driver != nullptr, driver != nullptr ? driver->name : "", buffer, size);
}
int32_t GetDriverClass(IviConfigHandle, const char* name, char* buffer, int32_t size) {
  const bench::LabDriver* driver = DriverNamed(name);
  return WriteIf(driver != nullptr, driver != nullptr ? driver->driverClass : "", buffer, size);
}
int32_t GetDriverPrefix(IviConfigHandle, const char* name, char* buffer, int32_t size) {
  const bench::LabDriver* driver = DriverNamed(name);
  return WriteIf(driver != nullptr, driver != nullptr ? driver->prefix : "", buffer, size);
}
int32_t GetDriverClassCount(void*, void*, void*) { return kBadIndex; }
int32_t GetDriverClassByIndex(void*, void*, int32_t, void*, int32_t) { return kBadIndex; }

// VISA-name library.
int32_t GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list) {
  Served& served = TheServed();
  const auto& names = served.lab.visaNames;
  // Returns before any output is written, so count, first name and list stay as the caller had
  // them.
  if (names.empty()) return kNoVisaNames;
  *count = static_cast<int32_t>(names.size());
  WriteVisaName(names.front(), firstName);
  *list = kVisaList;
  // The first name has just been given, so the walk goes on at index 1. With 1000 names,
  // GetNextVisaName gives the other 999 and then kEndOfList.
  served.nextVisaName = 1;
  return 0;
}
// The position is kept in Served and not per list, so there is one walk at a time: opening the
// list again restarts it. At the end the position stays put, and further calls repeat kEndOfList.
int32_t GetNextVisaName(uint32_t list, char* name) {
  Served& served = TheServed();
  if (list != kVisaList) return kBadIndex;
  if (served.nextVisaName >= served.lab.visaNames.size()) return kEndOfList;
  WriteVisaName(served.lab.visaNames[served.nextVisaName++], name);
  return 0;
}
int32_t CloseVisaNameList(uint32_t list) { return list == kVisaList ? 0 : kBadIndex; }
int32_t GetVisaRefreshNeeded(uint16_t* needed) {
  *needed = 0;
  return 0;
}
// A flag, not a count: one cleanup undoes any number of initialisations, and GetRsrcMgr then
// answers 0 again.
int32_t InitializeRsrcMgr() {
  TheServed().resourceManager = 1;
  return 0;
}
int32_t GetRsrcMgr() { return TheServed().resourceManager; }
int32_t CleanupRsrcMgr() {
  TheServed().resourceManager = 0;
  return 0;
}

// Modular-instrument library: one session on the lab's devices.
int32_t OpenInstalledDevicesSession(const char*, uint32_t* session, int32_t* count) {
  *session = kModularSession;
  *count = static_cast<int32_t>(TheServed().lab.devices.size());
  return 0;
}
// A probe (no buffer) answers the size the text needs; a fill 0 when it fitted, else
// that size, as the library does.
int32_t GetDeviceString(uint32_t session, int32_t index, int32_t attribute, int32_t size,
                        char* buffer) {
  const auto& devices = TheServed().lab.devices;
  if (session != kModularSession) return kBadSession;
  // Counts from 0, unlike GetNthLogicalName.
  if (index < 0 || static_cast<size_t>(index) >= devices.size()) return kBadIndex;
  const bench::LabDevice& device = devices[static_cast<size_t>(index)];
  const bench::LabDriver& driver = bench::kLabDrivers[device.driver];
  const std::string_view text = attribute == kDeviceName    ? std::string_view(device.name)
                                : attribute == kDeviceClass ? driver.driverClass
                                : attribute == kDevicePrefix ? driver.prefix
                                                             : std::string_view();
  // Only the default view has null data, so this catches an attribute not served here; an empty
  // text would still pass.
  if (text.data() == nullptr) return kBadIndex;
  // One more for the terminating zero. The prefix "qrScope" has 7 characters, so a probe answers
  // 8, a fill with size 8 answers 0, and one with size 5 answers 8.
  const auto needed = static_cast<int32_t>(text.size()) + 1;
  if (size == 0 || buffer == nullptr) return needed;
  WriteText(std::string(text), buffer, size);
  return size >= needed ? 0 : needed;
}
int32_t GetDeviceInt32(uint32_t, int32_t, int32_t, int32_t*) { return kBadIndex; }
int32_t CloseInstalledDevicesSession(uint32_t) { return 0; }
int32_t IsConfigurationCurrent(uint32_t, uint16_t* current) {
  *current = 1;
  return 0;
}

}  // namespace

extern "C" {
// A const object at namespace scope has internal linkage by default; this earlier extern
// declaration is what lets the table be seen outside the file.
extern IVINAMES_EXPORTED const IviNamesBackendHubTable IviNamesBackendHub;
// constinit has the table filled at compile time, so it is complete before any dynamic
// initialisation runs. The initialisers must follow the order in which the struct declares its
// members.
constinit const IviNamesBackendHubTable IviNamesBackendHub = {
    .libraryLoaded = nullptr,
    .libraryUnloaded = nullptr,
    .IviIni_OpenIniFile = &OpenIniFile,
    .IviIni_ConfigurationChanged = &ConfigurationChanged,
    .IviIni_ReloadConfiguration = &ReloadConfiguration,
    .IviIni_CloseIniFile = &CloseIniFile,
    .IviIni_GetNumberOfLogicalNames = &GetNumberOfLogicalNames,
    .IviIni_GetNthLogicalName = &GetNthLogicalName,
    .IviIni_GetLogicalNameVI = &GetLogicalNameVI,
    .IviIni_GetVIDriver = &GetVIDriver,
    .IviIni_GetDriverClass = &GetDriverClass,
    .IviIni_GetDriverClassCount = &GetDriverClassCount,
    .IviIni_GetDriverClassByIndex = &GetDriverClassByIndex,
    .IviIni_GetDriverPrefix = &GetDriverPrefix,
    .IviIni_GetNumberOfVisaNames = &GetNumberOfVisaNames,
    .IviIni_GetNextVisaName = &GetNextVisaName,
    .IviIni_CloseVisaNameList = &CloseVisaNameList,
    .IviIni_GetVisaRefreshNeeded = &GetVisaRefreshNeeded,
    .IviIni_InitializeRsrcMgr = &InitializeRsrcMgr,
    .IviIni_GetRsrcMgr = &GetRsrcMgr,
    .IviIni_CleanupRsrcMgr = &CleanupRsrcMgr,
    .zoModInst_OpenInstalledDevicesSession = &OpenInstalledDevicesSession,
    .zoModInst_GetInstalledDeviceAttributeViString = &GetDeviceString,
    .zoModInst_GetInstalledDeviceAttributeViInt32 = &GetDeviceInt32,
    .zoModInst_CloseInstalledDevicesSession = &CloseInstalledDevicesSession,
    .zoModInst_IsConfigurationCurrent = &IsConfigurationCurrent,
};
}  // extern "C"

namespace bench {

// Looks for the folder backends/full beside the executable, whatever the current directory is, and
// answers false when it is not there. On Windows it also puts the folder on the DLL search path,
// so it must run before the libraries are loaded; elsewhere it only checks that the folder exists.
bool SelectStandInBackends() {
#if defined(_WIN32)
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A path that does not fit is cut and the buffer size returned, so a length that reaches the
  // size means an incomplete path.
  if (length == 0 || length >= sizeof path) return false;
  std::string folder(path, length);
  folder.erase(folder.find_last_of("\\/") + 1);
  folder += "backends\\full";
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
  return SetDllDirectoryA(folder.c_str()) != 0;
#else
  char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return false;
  // readlink writes no terminating zero, so the string is made from the length.
  std::string folder(path, static_cast<size_t>(length));
  folder.erase(folder.find_last_of('/') + 1);
  folder += "backends/full";
  struct stat status {};
  return stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
#endif
}

void ServeLab(const Lab& lab) {
  Served& served = TheServed();
  // The keys view the old lab's strings, so the index is emptied before the assignment replaces
  // them.
  served.logicalIndex.clear();
  served.lab = lab;
  served.logicalIndex.reserve(served.lab.logicalNames.size());
  for (size_t k = 0; k < served.lab.logicalNames.size(); ++k) {
    // The key is taken from the served copy and not from the parameter, so the caller's lab may go
    // away afterwards. emplace would keep the first of two equal names.
    served.logicalIndex.emplace(served.lab.logicalNames[k], k);
  }
  served.nextVisaName = 0;
}

}  // namespace bench
