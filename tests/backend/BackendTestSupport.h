// Shared pieces of the back-end tests: every export called once with outputs that show
// whether anything was written, entry-point counts of BackendState, and bounded waits
// for test threads.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "backend/BackendState.h"
#include "backend/QueryExports.h"
#include "tools/backends/StandInHub.h"

namespace backend_tests {

// Every output argument of the exports, preset to values that no library writes.
struct Outputs {
  IviConfigHandle handle = reinterpret_cast<IviConfigHandle>(0x0DDBA11DEADBEEFull);
  uint8_t flag = 0xEE;
  int32_t count = 0x5EED;
  const char* name = "untouched";
  uint32_t list = 0x5EED5EEDu;
  char buffer[256];

  Outputs() { std::memset(buffer, 'u', sizeof buffer); }
  bool operator==(const Outputs& other) const {
    return handle == other.handle && flag == other.flag && count == other.count &&
           name == other.name && list == other.list &&
           std::memcmp(buffer, other.buffer, sizeof buffer) == 0;
  }
};

struct ExportCall {
  const char* name;
  int32_t statusWhenAbsent;  // with no back-end library at all
  std::function<int32_t(Outputs&)> call;
};

// Every `IviIni_` export, each with arguments a caller could pass.
inline std::vector<ExportCall> AllExports() {
  const auto handle = reinterpret_cast<IviConfigHandle>(0x1234);
  return {
      {"IviIni_OpenIniFile", -1,
       [](Outputs& o) { return IviIni_OpenIniFile(nullptr, &o.handle); }},
      {"IviIni_ConfigurationChanged", -1,
       [=](Outputs& o) { return IviIni_ConfigurationChanged(handle, &o.flag); }},
      {"IviIni_ReloadConfiguration", -1,
       [=](Outputs&) { return IviIni_ReloadConfiguration(handle); }},
      {"IviIni_CloseIniFile", -1,
       [=](Outputs&) { return IviIni_CloseIniFile(handle, 0); }},
      {"IviIni_GetNumberOfLogicalNames", 0,
       [=](Outputs& o) { return IviIni_GetNumberOfLogicalNames(handle, &o.count); }},
      {"IviIni_GetNthLogicalName", -1,
       [=](Outputs& o) { return IviIni_GetNthLogicalName(handle, 1, &o.name); }},
      {"IviIni_GetLogicalNameVI", -1,
       [=](Outputs& o) { return IviIni_GetLogicalNameVI(handle, "Dmm", o.buffer, 256); }},
      {"IviIni_GetVIDriver", -1,
       [=](Outputs& o) { return IviIni_GetVIDriver(handle, "DmmVi", o.buffer, 256); }},
      {"IviIni_GetDriverClass", -1,
       [=](Outputs& o) { return IviIni_GetDriverClass(handle, "zoDmm", o.buffer, 256); }},
      {"IviIni_GetDriverClassCount", -1,
       [](Outputs& o) {
         return IviIni_GetDriverClassCount(&o.count, o.buffer, &o.list);
       }},
      {"IviIni_GetDriverClassByIndex", -1,
       [](Outputs& o) {
         return IviIni_GetDriverClassByIndex(&o.count, o.buffer, 1, &o.list, 256);
       }},
      {"IviIni_GetDriverPrefix", -1,
       [=](Outputs& o) {
         return IviIni_GetDriverPrefix(handle, "zoDmm", o.buffer, 256);
       }},
      {"IviIni_GetNumberOfModularInstruments", 0,
       [](Outputs& o) {
         return IviIni_GetNumberOfModularInstruments(nullptr, &o.count);
       }},
      {"IviIni_GetModularInstrumentName", -1,
       [](Outputs& o) { return IviIni_GetModularInstrumentName(nullptr, 0, o.buffer); }},
      {"IviIni_GetModularInstrumentClass", -1,
       [](Outputs& o) { return IviIni_GetModularInstrumentClass(nullptr, 0, o.buffer); }},
      {"IviIni_GetModularInstrumentPrefix", -1,
       [](Outputs& o) {
         return IviIni_GetModularInstrumentPrefix(nullptr, 0, o.buffer);
       }},
      {"IviIni_GetNumberOfVisaNames", -1,
       [](Outputs& o) {
         return IviIni_GetNumberOfVisaNames(&o.count, o.buffer, &o.list);
       }},
      {"IviIni_GetNextVisaName", -1,
       [](Outputs& o) { return IviIni_GetNextVisaName(0xC0000001u, o.buffer); }},
      {"IviIni_CloseVisaNameList", -1,
       [](Outputs&) { return IviIni_CloseVisaNameList(0xC0000001u); }},
  };
}

// How many entry points of one library BackendState holds (non-null).
#define IVINAMES_COUNT(name) bound += entries.name.Get() != nullptr ? 1 : 0;
inline int BoundEntryPoints(const backend::ConfigurationEntryPoints& entries) {
  int bound = 0;
  IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_COUNT)
  return bound;
}
inline int BoundEntryPoints(const backend::VisaEntryPoints& entries) {
  int bound = 0;
  IVINAMES_VISA_ENTRY_POINTS(IVINAMES_COUNT)
  return bound;
}
inline int BoundEntryPoints(const backend::ModularEntryPoints& entries) {
  int bound = 0;
  IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_COUNT)
  return bound;
}
#undef IVINAMES_COUNT
inline int BoundEntryPoints(standin_backends::Library library) {
  switch (library) {
    case standin_backends::Library::Configuration:
      return BoundEntryPoints(backend::ConfigurationEntries());
    case standin_backends::Library::Visa:
      return BoundEntryPoints(backend::VisaEntries());
    case standin_backends::Library::Modular:
      return BoundEntryPoints(backend::ModularEntries());
  }
  return 0;
}

inline uint64_t Address(const void* pointer) {
  return reinterpret_cast<uintptr_t>(pointer);
}

// Runs `work` on a thread of its own.
inline std::future<void> Start(std::function<void()> work) {
  return std::async(std::launch::async, std::move(work));
}

// Waits for a test thread, but not forever: a thread stuck at a lock ends the test
// program with a message instead of hanging the suite.
inline void Finish(std::future<void>& thread) {
  if (thread.wait_for(standin_backends::kGateTimeout) != std::future_status::ready) {
    std::fprintf(stderr, "a test thread did not finish in time\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  thread.get();
}

}  // namespace backend_tests
