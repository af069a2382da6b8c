// Walking the back-end libraries through their own entry points, each call timed.
#include "tools/inspector/MachineCapture.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <type_traits>

#include "backend/BackendSignatures.h"
#include "tools/inspector/Backends.h"
#include "tools/inspector/SystemText.h"

namespace inspector {
namespace {

using Clock = std::chrono::steady_clock;

// A library that is not there answers -1 to every call through the plug-in; a library
// whose first call answers -1 is taken as one, so that the replay's stand-in is missing
// as well.
constexpr int32_t kUnavailable = -1;
constexpr int32_t kTextBytes = 256;        // as the plug-in's own reads use
constexpr int32_t kAttributeBytes = 4096;  // the most a device attribute is read into
constexpr char kModularDriver[] = "zoModularInstrument";

// One walk: its lab part, its times, and the library's entry points.
class Walk {
 public:
  Walk(LabSourceName source, const BackendLibrary& found, Lab& lab, SourceCapture& capture)
      : lab_(lab), capture_(capture) {
    capture_.source = source;
    capture_.library = found.file;
    if (!found.Usable()) {
      capture_.problem = found.problem;
      return;
    }
    uint32_t ignored = 0;
    module_ = LoadedModule::Load(found.file, &ignored);
    if (!module_) capture_.problem = "could not be loaded again";
  }

  bool Usable() const { return capture_.problem.empty(); }

  template <typename Function>
  Function Entry(const char* name) const {
    return reinterpret_cast<Function>(module_.Export(name));
  }

  // Runs one call of `step`, timed; returns its status.
  template <typename Call>
  int32_t Timed(LabStep step, Call call) {
    const auto start = Clock::now();
    const int32_t status = call();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const auto found = std::find_if(capture_.steps.begin(), capture_.steps.end(),
                                    [&](const StepTime& time) { return time.step == step; });
    StepTime& time = found != capture_.steps.end() ? *found : capture_.steps.emplace_back();
    time.step = step;
    time.ms += ms;
    ++time.calls;
    return status;
  }

  // A library's count, within the lab's bound (the rest is not read, and said so).
  int32_t Bounded(int32_t count) {
    if (count <= static_cast<int32_t>(kLabMostEntries)) return count;
    capture_.problem = "counted " + std::to_string(count) + "; the first " +
                       std::to_string(kLabMostEntries) + " are read";
    return static_cast<int32_t>(kLabMostEntries);
  }

  void Fail(LabStep step, uint32_t entry, int32_t status) {
    lab_.failures.push_back({capture_.source, step, entry, status});
  }

  // The first call answered -1: the library stands for one that is not there.
  void Missing() {
    lab_.missing[static_cast<int>(capture_.source)] = true;
    capture_.problem = "its first call answered -1, as a library that is not there does";
  }

 private:
  Lab& lab_;
  SourceCapture& capture_;
  LoadedModule module_;
};

void WalkStore(Walk& walk, Lab& lab) {
  if (!walk.Usable()) return;
  const auto open = walk.Entry<IviIni_OpenIniFileFunction>("IviIni_OpenIniFile");
  const auto close = walk.Entry<IviIni_CloseIniFileFunction>("IviIni_CloseIniFile");
  const auto count =
      walk.Entry<IviIni_GetNumberOfLogicalNamesFunction>("IviIni_GetNumberOfLogicalNames");
  const auto nth = walk.Entry<IviIni_GetNthLogicalNameFunction>("IviIni_GetNthLogicalName");
  const auto vi = walk.Entry<IviIni_GetLogicalNameVIFunction>("IviIni_GetLogicalNameVI");
  const auto driver = walk.Entry<IviIni_GetVIDriverFunction>("IviIni_GetVIDriver");
  const auto driverClass = walk.Entry<IviIni_GetDriverClassFunction>("IviIni_GetDriverClass");
  const auto prefix = walk.Entry<IviIni_GetDriverPrefixFunction>("IviIni_GetDriverPrefix");
  IviConfigHandle handle = nullptr;
  const int32_t opened = walk.Timed(LabStep::Open, [&] { return open(nullptr, &handle); });
  if (opened == kUnavailable) return walk.Missing();
  if (opened != 0) return walk.Fail(LabStep::Open, 0, opened);
  int32_t names = 0;
  const int32_t counted = walk.Timed(LabStep::Count, [&] { return count(handle, &names); });
  if (counted != 0) {
    walk.Fail(LabStep::Count, 0, counted);
    close(handle, 0);
    return;
  }
  // A text read into a cleared buffer; a failure is recorded at its step.
  const auto read = [&](LabStep step, uint32_t entry, auto function, const std::string& key,
                        std::string* text) {
    std::array<char, kTextBytes + 1> buffer{};
    const int32_t status = walk.Timed(LabStep::Read, [&] {
      return function(handle, key.c_str(), buffer.data(), kTextBytes);
    });
    if (status != 0) {
      walk.Fail(step, entry, status);
      return false;
    }
    *text = buffer.data();
    return true;
  };
  const int32_t bounded = walk.Bounded(names);
  for (int32_t index = 1; index <= bounded; ++index) {
    const auto entry = static_cast<uint32_t>(index);
    LabLogicalName& name = lab.logicalNames.emplace_back();
    const char* text = nullptr;
    const int32_t status = walk.Timed(LabStep::Read, [&] { return nth(handle, index, &text); });
    if (status != 0 || text == nullptr) {
      walk.Fail(LabStep::Name, entry, status != 0 ? status : kUnavailable);
      continue;
    }
    name.name = text;
    // Each read needs the one before it, but the class and the prefix need only the
    // driver, as the plug-in reads them.
    if (!read(LabStep::Vi, entry, vi, name.name, &name.vi)) continue;
    if (!read(LabStep::Driver, entry, driver, name.vi, &name.driver)) continue;
    read(LabStep::Class, entry, driverClass, name.driver, &name.driverClass);
    read(LabStep::Prefix, entry, prefix, name.driver, &name.prefix);
  }
  close(handle, 0);
}

void WalkDevices(Walk& walk, Lab& lab) {
  if (!walk.Usable()) return;
  const auto open = walk.Entry<zoModInst_OpenInstalledDevicesSessionFunction>(
      "zoModInst_OpenInstalledDevicesSession");
  const auto attribute = walk.Entry<zoModInst_GetInstalledDeviceAttributeViStringFunction>(
      "zoModInst_GetInstalledDeviceAttributeViString");
  const auto close = walk.Entry<zoModInst_CloseInstalledDevicesSessionFunction>(
      "zoModInst_CloseInstalledDevicesSession");
  uint32_t session = 0;
  int32_t count = 0;
  const int32_t opened =
      walk.Timed(LabStep::Open, [&] { return open(kModularDriver, &session, &count); });
  if (opened == kUnavailable) return walk.Missing();
  if (opened != 0) {
    walk.Fail(LabStep::Open, 0, opened);
    if (session != 0) close(session);
    return;
  }
  // A probe for the size, then a fill with it, as the plug-in reads an attribute.
  const auto read = [&](int32_t index, int32_t id, LabStep step, std::string* text) {
    std::array<char, kAttributeBytes + 1> buffer{};
    int32_t status =
        walk.Timed(LabStep::Read, [&] { return attribute(session, index, id, 0, nullptr); });
    if (status >= 0) {
      const int32_t size = std::clamp(status, int32_t{1}, kAttributeBytes);
      status = walk.Timed(LabStep::Read,
                          [&] { return attribute(session, index, id, size, buffer.data()); });
    }
    if (status < 0) {
      walk.Fail(step, static_cast<uint32_t>(index) + 1, status);
      return;
    }
    *text = buffer.data();
  };
  const int32_t devices = walk.Bounded(count);
  for (int32_t index = 0; index < devices; ++index) {
    LabDevice& device = lab.devices.emplace_back();
    read(index, 0, LabStep::Name, &device.name);
    read(index, 3, LabStep::Class, &device.deviceClass);
    read(index, 4, LabStep::Prefix, &device.prefix);
  }
  close(session);
}

void WalkVisa(Walk& walk, Lab& lab) {
  if (!walk.Usable()) return;
  const auto first = walk.Entry<IviIni_GetNumberOfVisaNamesFunction>("IviIni_GetNumberOfVisaNames");
  const auto next = walk.Entry<IviIni_GetNextVisaNameFunction>("IviIni_GetNextVisaName");
  const auto close = walk.Entry<IviIni_CloseVisaNameListFunction>("IviIni_CloseVisaNameList");
  int32_t count = 0;
  uint32_t list = 0;
  // A name of 256 bytes comes without its NUL; the extra byte ends it.
  std::array<char, kTextBytes + 1> name{};
  const int32_t status =
      walk.Timed(LabStep::First, [&] { return first(&count, name.data(), &list); });
  if (status == kUnavailable) return walk.Missing();
  if (status != 0) return walk.Fail(LabStep::First, 0, status);
  lab.visaNames.push_back(name.data());
  const int32_t names = walk.Bounded(count);
  for (int32_t i = 1; i < names; ++i) {
    name.fill('\0');
    const int32_t read = walk.Timed(LabStep::Next, [&] { return next(list, name.data()); });
    if (read != 0) {
      walk.Fail(LabStep::Next, static_cast<uint32_t>(i), read);
      break;
    }
    lab.visaNames.push_back(name.data());
  }
  close(list);
}

// The slow steps as delays: each call of a step as long as its calls took on average,
// in whole milliseconds; a step quicker than that is left out.
void AddDelays(const SourceCapture& capture, Lab& lab) {
  for (const StepTime& time : capture.steps) {
    if (time.calls == 0) continue;
    const double each = time.ms / time.calls;
    if (each < 1) continue;
    lab.delays.push_back({capture.source, time.step,
                          static_cast<uint32_t>(std::min(std::lround(each), 60000L))});
  }
}

}  // namespace

Lab CaptureMachine(std::vector<SourceCapture>* sources) {
  // FindBackends gives them configuration, VISA, modular; the lab goes store, modular, VISA.
  const std::vector<BackendLibrary> found = FindBackends();
  const auto library = [&](const char* file) -> const BackendLibrary& {
    return *std::find_if(found.begin(), found.end(),
                         [&](const BackendLibrary& l) { return l.file == file; });
  };
  Lab lab;
  sources->assign(3, SourceCapture{});
  struct Source {
    LabSourceName name;
    const char* file;
    void (*walk)(Walk&, Lab&);
  };
  const Source kSources[] = {{LabSourceName::Store, kConfigurationLibraryFile, &WalkStore},
                             {LabSourceName::Modular, kModularLibraryFile, &WalkDevices},
                             {LabSourceName::Visa, kVisaLibraryFile, &WalkVisa}};
  for (const Source& source : kSources) {
    SourceCapture& capture = (*sources)[static_cast<size_t>(source.name)];
    const auto start = Clock::now();
    Walk walk(source.name, library(source.file), lab, capture);
    if (!walk.Usable() && !lab.Missing(source.name)) {
      lab.missing[static_cast<int>(source.name)] = true;
    } else {
      source.walk(walk, lab);
    }
    capture.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!lab.Missing(source.name)) AddDelays(capture, lab);
  }
  return lab;
}

std::optional<int32_t> ModularOpenStatus() {
  uint32_t ignored = 0;
  const LoadedModule module = LoadedModule::Load(kModularLibraryFile, &ignored);
  if (!module) return std::nullopt;
  const auto open = reinterpret_cast<zoModInst_OpenInstalledDevicesSessionFunction>(
      module.Export("zoModInst_OpenInstalledDevicesSession"));
  const auto close = reinterpret_cast<zoModInst_CloseInstalledDevicesSessionFunction>(
      module.Export("zoModInst_CloseInstalledDevicesSession"));
  if (open == nullptr || close == nullptr) return std::nullopt;
  uint32_t session = 0;
  int32_t count = 0;
  const int32_t status = open(kModularDriver, &session, &count);
  if (session != 0) close(session);
  return status;
}

}  // namespace inspector
