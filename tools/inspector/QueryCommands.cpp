// `store`, `devices` and `visa`: walk the plug-in's IviIni_ query API as a program in
// the host would, and print what it finds.
#include <array>
#include <cstdio>

#include "tools/inspector/Commands.h"
#include "tools/inspector/Text.h"

namespace inspector {
namespace {

constexpr int32_t kUnavailable = -1;
constexpr size_t kTextBytes = 256;        // as the system's own reads use
constexpr size_t kAttributeBytes = 4096;  // the attribute reads have no size argument

int Unavailable(const char* library) {
  std::fprintf(stderr, "ivinames-inspect: the %s could not be loaded (status -1)\n", library);
  return kExitFailed;
}

// A text read into a cleared buffer: the text, or "(status N)" when it failed.
template <typename Read>
std::string ReadText(Read read) {
  std::array<char, kAttributeBytes> buffer{};
  const int32_t status = read(buffer.data());
  buffer.back() = '\0';
  return status == 0 ? std::string(buffer.data()) : "(status " + StatusText(status) + ")";
}

void PrintJsonObjects(const char* key, const std::vector<std::vector<std::string>>& rows,
                      const std::vector<const char*>& fields) {
  std::string json = std::string("{\"") + key + "\":[";
  for (size_t r = 0; r < rows.size(); ++r) {
    json += r > 0 ? ",{" : "{";
    for (size_t f = 0; f < fields.size(); ++f) {
      json += (f > 0 ? ",\"" : "\"") + std::string(fields[f]) + "\":" + JsonString(rows[r][f]);
    }
    json += "}";
  }
  std::printf("%s]}\n", json.c_str());
}

void Print(const Options& options, const char* title, const char* key,
           const std::vector<const char*>& fields, const std::vector<std::string>& heading,
           const std::vector<std::vector<std::string>>& rows) {
  if (options.json) {
    PrintJsonObjects(key, rows, fields);
    return;
  }
  std::printf("%s: %zu\n", title, rows.size());
  if (!rows.empty()) {
    std::vector<std::vector<std::string>> table{heading};
    table.insert(table.end(), rows.begin(), rows.end());
    std::printf("%s", Table(table).c_str());
  }
}

}  // namespace

int RunStore(const Options& options, const PluginExports& plugin) {
  IviConfigHandle handle = nullptr;
  if (plugin.IviIni_OpenIniFile(nullptr, &handle) == kUnavailable) {
    return Unavailable("configuration library stalwen.dll");
  }
  int32_t count = 0;
  const int32_t counted = plugin.IviIni_GetNumberOfLogicalNames(handle, &count);
  if (counted != 0) {
    std::fprintf(stderr, "ivinames-inspect: the configuration store gave no count (status %s)\n",
                 StatusText(counted).c_str());
    plugin.IviIni_CloseIniFile(handle, 0);
    return kExitFailed;
  }
  std::vector<std::vector<std::string>> rows;
  for (int32_t index = 1; index <= count; ++index) {
    const char* name = nullptr;
    const int32_t status = plugin.IviIni_GetNthLogicalName(handle, index, &name);
    if (status != 0 || name == nullptr) {
      rows.push_back({"(status " + StatusText(status) + ")", "", "", "", ""});
      continue;
    }
    const std::string vi = ReadText([&](char* buffer) {
      return plugin.IviIni_GetLogicalNameVI(handle, name, buffer, kTextBytes);
    });
    const std::string driver = ReadText([&](char* buffer) {
      return plugin.IviIni_GetVIDriver(handle, vi.c_str(), buffer, kTextBytes);
    });
    const std::string driverClass = ReadText([&](char* buffer) {
      return plugin.IviIni_GetDriverClass(handle, driver.c_str(), buffer, kTextBytes);
    });
    const std::string prefix = ReadText([&](char* buffer) {
      return plugin.IviIni_GetDriverPrefix(handle, driver.c_str(), buffer, kTextBytes);
    });
    rows.push_back({name, vi, driver, driverClass, prefix});
  }
  plugin.IviIni_CloseIniFile(handle, 0);
  Print(options, "Logical names in the configuration store", "logicalNames",
        {"name", "vi", "driver", "class", "prefix"},
        {"Logical name", "VI", "Driver", "Class", "Prefix"}, rows);
  return kExitOk;
}

int RunDevices(const Options& options, const PluginExports& plugin) {
  // An attribute read binds the library and opens the shared session when none is
  // open; the count then reads the devices of a fresh session.
  std::array<char, kAttributeBytes> probe{};
  if (plugin.IviIni_GetModularInstrumentName(nullptr, 0, probe.data()) == kUnavailable) {
    return Unavailable("modular-instrument library zoModInst_64.dll");
  }
  int32_t count = -1;
  const int32_t counted = plugin.IviIni_GetNumberOfModularInstruments(nullptr, &count);
  if (counted != 0 || count < 0) {
    std::fprintf(stderr,
                 "ivinames-inspect: no modular-instrument session could be opened (status %s)\n",
                 StatusText(counted).c_str());
    return kExitFailed;
  }
  std::vector<std::vector<std::string>> rows;
  for (int32_t index = 0; index < count; ++index) {
    rows.push_back({
        ReadText(
            [&](char* b) { return plugin.IviIni_GetModularInstrumentName(nullptr, index, b); }),
        ReadText(
            [&](char* b) { return plugin.IviIni_GetModularInstrumentClass(nullptr, index, b); }),
        ReadText(
            [&](char* b) { return plugin.IviIni_GetModularInstrumentPrefix(nullptr, index, b); }),
    });
  }
  Print(options, "Installed modular instruments", "devices", {"name", "class", "prefix"},
        {"Device", "Class", "Prefix"}, rows);
  return kExitOk;
}

int RunVisa(const Options& options, const PluginExports& plugin) {
  int32_t count = 0;
  std::array<char, kTextBytes + 1> name{};
  uint32_t list = 0;
  const int32_t first = plugin.IviIni_GetNumberOfVisaNames(&count, name.data(), &list);
  if (first == kUnavailable) return Unavailable("VISA-name library stalwen_visa.dll");
  std::vector<std::vector<std::string>> rows;
  if (first == 0) {
    // A name of 256 bytes comes without its NUL; the extra byte ends it.
    rows.push_back({name.data()});
    for (int32_t i = 1; i < count; ++i) {
      name.fill('\0');
      const int32_t status = plugin.IviIni_GetNextVisaName(list, name.data());
      if (status != 0) {
        std::fprintf(stderr, "ivinames-inspect: the VISA list ended early (status %s)\n",
                     StatusText(status).c_str());
        break;
      }
      rows.push_back({name.data()});
    }
    plugin.IviIni_CloseVisaNameList(list);
  } else if (!options.json) {
    std::printf("(no VISA resource found: status %s)\n", StatusText(first).c_str());
  }
  Print(options, "VISA resources", "visaNames", {"name"}, {"Resource"}, rows);
  return kExitOk;
}

}  // namespace inspector
