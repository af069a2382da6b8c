/*
 * Holds the two axes of the wait benchmark as constant tables and finds their rows by name. A row
 * of the first table carries a function that makes one plug-in call with arguments taken from the
 * lab, and the program runs it on a thread of its own. A row of the second names the back-end call
 * to shut at the gate meanwhile. The tables are static, so the spans and pointers handed out stay
 * valid for the whole run.
 */
#include "bench/WaitPairs.h"

#include "backend/QueryExports.h"
#include "bench/WaitLab.h"
#include "tests/plugin/RequestHarness.h"

#include <algorithm>
#include <array>

namespace bench {
namespace {

// The store handle that a program got from IviIni_OpenIniFile (the stand-in's).
IviConfigHandle ProgramHandle() { return reinterpret_cast<IviConfigHandle>(kStoreHandle); }

// Room for any attribute or name the stand-ins give.
using Text = std::array<char, 512>;

// Drops the harness's answer, as only the duration counts.
void Request(int32_t mode) { harness::Ask(mode); }

// The lambdas capture nothing, which lets them convert to the plain function pointer in the
// struct; whatever a call needs must be a constant or a local inside it. The 25 rows here and the
// four held calls give the 100 pairs that --list prints, so a new row adds four.
constexpr WaitEntryPoint kEntryPoints[] = {
    {"GetIOControlNames-0", [] { Request(0); }},
    {"GetIOControlNames-1", [] { Request(1); }},
    {"GetIOControlNames-2", [] { Request(2); }},
    {"IviIni_OpenIniFile",
     [] {
       IviConfigHandle handle = nullptr;
       IviIni_OpenIniFile(nullptr, &handle);
     }},
    {"IviIni_ConfigurationChanged",
     [] {
       uint8_t changed = 0;
       IviIni_ConfigurationChanged(ProgramHandle(), &changed);
     }},
    {"IviIni_ReloadConfiguration", [] { IviIni_ReloadConfiguration(ProgramHandle()); }},
    {"IviIni_CloseIniFile", [] { IviIni_CloseIniFile(ProgramHandle(), 0); }},
    {"IviIni_GetNumberOfLogicalNames",
     [] {
       int32_t count = 0;
       IviIni_GetNumberOfLogicalNames(ProgramHandle(), &count);
     }},
    {"IviIni_GetNthLogicalName",
     [] {
       const char* name = nullptr;
       // The lab has two logical names, so 1 is a valid index whether counting starts at 0 or at
       // 1.
       IviIni_GetNthLogicalName(ProgramHandle(), 1, &name);
     }},
    {"IviIni_GetLogicalNameVI",
     [] {
       Text text{};
       IviIni_GetLogicalNameVI(ProgramHandle(), kLogicalName, text.data(), 256);
     }},
    {"IviIni_GetVIDriver",
     [] {
       Text text{};
       IviIni_GetVIDriver(ProgramHandle(), kVi, text.data(), 256);
     }},
    {"IviIni_GetDriverClass",
     [] {
       Text text{};
       IviIni_GetDriverClass(ProgramHandle(), kDriver, text.data(), 256);
     }},
    {"IviIni_GetDriverClassCount",
     [] { IviIni_GetDriverClassCount(nullptr, nullptr, nullptr); }},
    {"IviIni_GetDriverClassByIndex",
     [] { IviIni_GetDriverClassByIndex(nullptr, nullptr, 0, nullptr, 0); }},
    {"IviIni_GetDriverPrefix",
     [] {
       Text text{};
       IviIni_GetDriverPrefix(ProgramHandle(), kDriver, text.data(), 256);
     }},
    {"IviIni_GetNumberOfModularInstruments",
     [] {
       int32_t count = 0;
       IviIni_GetNumberOfModularInstruments(nullptr, &count);
     }},
    {"IviIni_GetModularInstrumentName",
     [] {
       Text text{};
       // No size is passed in this call, so Text itself must have room for whatever is written.
       IviIni_GetModularInstrumentName(nullptr, 0, text.data());
     }},
    {"IviIni_GetModularInstrumentClass",
     [] {
       Text text{};
       IviIni_GetModularInstrumentClass(nullptr, 0, text.data());
     }},
    {"IviIni_GetModularInstrumentPrefix",
     [] {
       Text text{};
       IviIni_GetModularInstrumentPrefix(nullptr, 0, text.data());
     }},
    {"IviIni_GetNumberOfVisaNames",
     [] {
       int32_t count = 0;
       Text first{};
       uint32_t list = 0;
       IviIni_GetNumberOfVisaNames(&count, first.data(), &list);
     }},
    // A list of the program's own, not the one the VISA walk reads.
    {"IviIni_GetNextVisaName",
     [] {
       Text name{};
       IviIni_GetNextVisaName(kProgramVisaList, name.data());
     }},
    {"IviIni_CloseVisaNameList", [] { IviIni_CloseVisaNameList(kProgramVisaList); }},
    {"GetIOControlRtClickMenuItems",
     [] {
       KdRawHandle items = nullptr;
       GetIOControlRtClickMenuItems(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &items);
     }},
    {"GetInfo", [] { GetInfo(harness::kApplication, nullptr, nullptr, nullptr, 1); }},
    {"ReleasingAppRef", [] { ReleasingAppRef(); }},
};

constexpr HeldCall kHeldCalls[] = {
    {"device-read", "zoModInst_GetInstalledDeviceAttributeViString",
     "a device attribute read of the modular-instrument refresh"},
    {"session-open", "zoModInst_OpenInstalledDevicesSession",
     "the session open of the modular-instrument refresh, as it replaces the session"},
    {"visa-list", "IviIni_GetNextVisaName", "a VISA list call of the VISA refresh"},
    {"logical-rebuild", "IviIni_GetNthLogicalName",
     "a logical-name rebuild of a full request on another host thread"},
};

template <typename Item>
const Item* FindByName(std::span<const Item> items, std::string_view name) {
  // Compares whole names, case included: IviIni_GetDriverClass does not find
  // IviIni_GetDriverClassCount. With duplicate names the first row would win.
  const auto found =
      std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.name == name; });
  return found == items.end() ? nullptr : &*found;
}

}  // namespace

std::span<const WaitEntryPoint> WaitEntryPoints() { return kEntryPoints; }
std::span<const HeldCall> HeldCalls() { return kHeldCalls; }

const WaitEntryPoint* FindWaitEntryPoint(std::string_view name) {
  // Passing the span rather than the array lets the template deduce its item type.
  return FindByName(WaitEntryPoints(), name);
}
const HeldCall* FindHeldCall(std::string_view name) { return FindByName(HeldCalls(), name); }

}  // namespace bench
