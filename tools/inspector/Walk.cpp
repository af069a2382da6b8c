// The walks of the query API.
#include "tools/inspector/Walk.h"

#include <array>

#include "tools/inspector/MachineCapture.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

// Each walk compares only its first plug-in call with this value. The same -1 from a later call is
// handled as an ordinary failed read or count.
constexpr int32_t kUnavailable = -1;
// Handed to the store's reads as their size, while ReadText gives them a buffer of
// kAttributeBytes; it must not grow past that.
constexpr size_t kTextBytes = 256;        // as the system's own reads use
constexpr size_t kAttributeBytes = 4096;  // the attribute reads have no size argument

// Sets failed as well as available, so a caller that tests failed alone also catches a library
// that did not load.
WalkResult Unavailable(const char* library) {
  WalkResult result;
  result.available = false;
  result.failed = true;
  result.problem = std::string("the ") + library + " could not be loaded (status -1)";
  result.status = kUnavailable;
  return result;
}

// A text read into a cleared buffer; a failure is noted, naming `what`.
template <typename Read>
std::string ReadText(const std::string& what, WalkResult& result, Read read) {
  // Zeroed first, so a read that answers 0 without writing anything gives an empty text.
  std::array<char, kAttributeBytes> buffer{};
  const int32_t status = read(buffer.data());
  buffer.back() = '\0';
  if (status == 0) return buffer.data();
  result.readProblems.push_back(what + " could not be read (status " + StatusText(status) + ")");
  return {};
}

}  // namespace

// Appends to `names` without clearing it. Once the open has succeeded, each way out closes the
// handle.
WalkResult WalkStore(const PluginExports& plugin, std::vector<LabLogicalName>* names) {
  IviConfigHandle handle = nullptr;
  const int32_t opened = plugin.IviIni_OpenIniFile(nullptr, &handle);
  if (opened == kUnavailable) return Unavailable("configuration library stalwen.dll");
  WalkResult result;
  if (opened != 0) {
    result.failed = true;
    result.status = opened;
    result.problem = "the configuration store could not be opened (status " +
                     StatusText(opened) + ")";
    return result;
  }
  int32_t count = 0;
  const int32_t counted = plugin.IviIni_GetNumberOfLogicalNames(handle, &count);
  if (counted != 0) {
    result.failed = true;
    result.status = counted;
    result.problem = "the configuration store gave no count (status " + StatusText(counted) + ")";
    plugin.IviIni_CloseIniFile(handle, 0);
    return result;
  }
  // The store counts from 1: a count of 3 reads indexes 1, 2 and 3, and a count of 0 returns an
  // unfailed result with no names.
  for (int32_t index = 1; index <= count; ++index) {
    const char* name = nullptr;
    const int32_t status = plugin.IviIni_GetNthLogicalName(handle, index, &name);
    // A null name counts as unreadable even when the status is 0, so the problem line can show
    // status 0.
    if (status != 0 || name == nullptr) {
      result.readProblems.push_back("logical name " + std::to_string(index) +
                                    " could not be read (status " + StatusText(status) + ")");
      // One unreadable name is skipped and the rest are still read, so `names` can gain fewer
      // entries than the count.
      continue;
    }
    LabLogicalName entry;
    entry.name = name;
    const std::string of = " of " + entry.name;
    // The order of these reads matters: the name finds the VI, the VI finds the driver, and the
    // driver finds both class and prefix. A failed read passes its empty text on to the next, so
    // one cause can leave several problem lines.
    entry.vi = ReadText("the VI" + of, result, [&](char* buffer) {
      return plugin.IviIni_GetLogicalNameVI(handle, name, buffer, kTextBytes);
    });
    entry.driver = ReadText("the driver" + of, result, [&](char* buffer) {
      return plugin.IviIni_GetVIDriver(handle, entry.vi.c_str(), buffer, kTextBytes);
    });
    entry.driverClass = ReadText("the class" + of, result, [&](char* buffer) {
      return plugin.IviIni_GetDriverClass(handle, entry.driver.c_str(), buffer, kTextBytes);
    });
    entry.prefix = ReadText("the prefix" + of, result, [&](char* buffer) {
      return plugin.IviIni_GetDriverPrefix(handle, entry.driver.c_str(), buffer, kTextBytes);
    });
    names->push_back(std::move(entry));
  }
  plugin.IviIni_CloseIniFile(handle, 0);
  return result;
}

WalkResult WalkDevices(const PluginExports& plugin, std::vector<LabDevice>* devices) {
  // An attribute read binds the library and opens the shared session when none is
  // open; the count then reads the devices of a fresh session.
  std::array<char, kAttributeBytes> probe{};
  // Only -1 ends the walk here; another status from device 0 is ignored, and the count below
  // decides.
  if (plugin.IviIni_GetModularInstrumentName(nullptr, 0, probe.data()) == kUnavailable) {
    return Unavailable("modular-instrument library zoModInst_64.dll");
  }
  WalkResult result;
  // Starts at -1 so that a call answering 0 without setting a count is told apart from a true
  // count of 0.
  int32_t count = -1;
  const int32_t counted = plugin.IviIni_GetNumberOfModularInstruments(nullptr, &count);
  if (counted != 0 || count < 0) {
    result.failed = true;
    // The plug-in answers a session that could not be opened with no count and 0: the
    // library's own answer to the open says why.
    const std::optional<int32_t> open = counted != 0 ? counted : ModularOpenStatus();
    // Stays unset when the count answered 0 and ModularOpenStatus has nothing to give; the problem
    // text then says there was no status.
    if (open) result.status = *open;
    result.problem = "no modular-instrument session could be opened (" +
                     (counted != 0 ? "the count answered " + StatusText(counted)
                      : open ? "the library's zoModInst_OpenInstalledDevicesSession answered " +
                                   StatusText(*open)
                             : std::string("the library gave no status")) +
                     ")";
    return result;
  }
  // Devices count from 0, unlike logical names: a count of 2 reads indexes 0 and 1.
  for (int32_t index = 0; index < count; ++index) {
    const std::string device = "device " + std::to_string(index);
    LabDevice entry;
    entry.name = ReadText("the name of " + device, result, [&](char* b) {
      return plugin.IviIni_GetModularInstrumentName(nullptr, index, b);
    });
    entry.deviceClass = ReadText("the class of " + device, result, [&](char* b) {
      return plugin.IviIni_GetModularInstrumentClass(nullptr, index, b);
    });
    entry.prefix = ReadText("the prefix of " + device, result, [&](char* b) {
      return plugin.IviIni_GetModularInstrumentPrefix(nullptr, index, b);
    });
    // Kept even when its reads failed, so the order of entries still follows the device index.
    devices->push_back(std::move(entry));
  }
  return result;
}

WalkResult WalkVisa(const PluginExports& plugin, std::vector<std::string>* names) {
  int32_t count = 0;
  std::array<char, kTextBytes + 1> name{};
  uint32_t list = 0;
  const int32_t first = plugin.IviIni_GetNumberOfVisaNames(&count, name.data(), &list);
  if (first == kUnavailable) return Unavailable("VISA-name library stalwen_visa.dll");
  WalkResult result;
  // Leaves failed and available at their defaults: a nonzero first answer is reported as a source
  // with nothing in it.
  if (first != 0) {
    result.status = first;
    result.problem = "no VISA resource found: status " + StatusText(first);
    return result;
  }
  // A name of 256 bytes comes without its NUL; the extra byte ends it.
  names->push_back(name.data());
  // Starts at 1 because the opening call already gave the first name: a count of 3 asks for two
  // more.
  for (int32_t i = 1; i < count; ++i) {
    // Clearing keeps the tail of a longer earlier name out of a shorter one and keeps the extra
    // last byte zero.
    name.fill('\0');
    const int32_t status = plugin.IviIni_GetNextVisaName(list, name.data());
    if (status != 0) {
      result.readProblems.push_back("the VISA list ended early (status " + StatusText(status) +
                                    ")");
      // The list is read in sequence with no index to skip by, so the walk stops, keeps the names
      // it has and still closes the list.
      break;
    }
    names->push_back(name.data());
  }
  plugin.IviIni_CloseVisaNameList(list);
  return result;
}

// Drops the three results, so a source that failed looks the same as an empty one; a caller that
// needs the reason must run the walks itself.
Lab WalkAll(const PluginExports& plugin) {
  Lab lab;
  WalkStore(plugin, &lab.logicalNames);
  WalkDevices(plugin, &lab.devices);
  WalkVisa(plugin, &lab.visaNames);
  return lab;
}

}  // namespace inspector
