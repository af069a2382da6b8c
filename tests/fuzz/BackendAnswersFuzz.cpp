// The back-ends' answers into the three refreshes, through the binders and the stand-in
// libraries (the hostile answers of tools/backends/Hostile.h, on the lean hub): any
// status of any entry point, counts of any value, texts of any length (past the 256
// bytes of a buffer too), walks of any length that end at any read, and the table's
// hostile values at any entry point. Each refresh must return, read at most the bound of
// a source, give the status its answers make (the last name read, the first VISA read
// that failed) and leave exactly the catalogue they make: on a failure the one before.
// The answers are worked out here from the lab the input makes, by the rules of the
// refreshes, independently of them.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SourceBound.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/CatalogueSupport.h"
#include "tools/backends/Hostile.h"
#include "tools/backends/StandInHub.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace {

using standin_backends::Hostile;
using standin_backends::Scenario;

constexpr int32_t kStatuses[] = {0, 0, 0, 0, 1, -1, -2, 0x1234, INT32_MIN, INT32_MAX};
const char* const kEntryPoints[] = {
    "IviIni_OpenIniFile",          "IviIni_GetNumberOfLogicalNames", "IviIni_GetNthLogicalName",
    "IviIni_GetLogicalNameVI",     "IviIni_GetDriverPrefix",         "IviIni_CloseIniFile",
    "IviIni_GetNumberOfVisaNames", "IviIni_GetNextVisaName",         "IviIni_CloseVisaNameList",
    "zoModInst_OpenInstalledDevicesSession", "zoModInst_CloseInstalledDevicesSession",
    "zoModInst_GetInstalledDeviceAttributeViString"};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void Expect(bool holds, const std::string& what) {
  if (!holds) Fail(what);
}

int32_t AnyStatus(fuzzing::FuzzInput& input) {
  return kStatuses[input.Byte() % std::size(kStatuses)];
}

// A text of any bytes but NUL, now and then longer than any buffer.
std::string AnyText(fuzzing::FuzzInput& input) {
  std::string text = input.Text();
  if (input.Flag()) text.append(static_cast<size_t>(input.Byte()) * 2, 'x');
  return text;
}

// Any count: small mostly, else any 32-bit value (the bound, and past it, included); a
// large one costs a million reads, so it comes now and then.
int32_t AnyCount(fuzzing::FuzzInput& input) {
  switch (input.Byte() % 64) {
    case 0: return catalogue::kMostSourceEntries + static_cast<int32_t>(input.Byte()) - 128;
    case 1: return static_cast<int32_t>(input.Word());
    case 2: return -static_cast<int32_t>(input.Word() & 0x7FFFFFFF);
    default: return static_cast<int32_t>(input.Byte() % 8);
  }
}

// The hostile answer of an entry point, or none: a value of the table or a count of any
// value. The table's endless walks and its count of 2^31-1 are left to the tests of the
// bound and to the hostile sweep: a million reads in every third input would leave few
// inputs to the rest.
void AnyHostile(fuzzing::FuzzInput& input, const char* entryPoint, Scenario& lab) {
  const size_t pick = input.Byte() % (std::size(standin_backends::kHostileValues) + 6);
  if (pick < std::size(standin_backends::kHostileValues)) {
    const Hostile& answer = standin_backends::kHostileValues[pick].answer;
    const bool costly = answer.kind == Hostile::Kind::kReadsNeverFail ||
                        (answer.kind == Hostile::Kind::kCount && answer.value > 8);
    if (!costly && standin_backends::Means(answer, entryPoint)) lab.hostile[entryPoint] = answer;
  } else if (pick == std::size(standin_backends::kHostileValues) &&
             standin_backends::Means({Hostile::Kind::kCount, 0}, entryPoint)) {
    lab.hostile[entryPoint] = {Hostile::Kind::kCount, AnyCount(input)};
  }
}

const Hostile* HostileOf(const Scenario& lab, const char* entryPoint, Hostile::Kind kind) {
  const auto found = lab.hostile.find(entryPoint);
  return found != lab.hostile.end() && found->second.kind == kind ? &found->second : nullptr;
}

Scenario AnyLab(fuzzing::FuzzInput& input) {
  Scenario lab;
  for (int n = input.Byte() % 5; n > 0; --n) {
    standin_backends::LogicalName name;
    name.name = AnyText(input);
    name.vi = name.name + "_vi";
    name.driver = AnyText(input);
    name.driverClass = AnyText(input);
    name.prefix = AnyText(input);
    name.nameStatus = AnyStatus(input);
    lab.logicalNames.push_back(std::move(name));
  }
  lab.openStatus = AnyStatus(input);
  lab.countStatus = AnyStatus(input);
  for (int n = input.Byte() % 5; n > 0; --n) {
    standin_backends::Device device;
    device.name = {AnyText(input), input.Flag() ? static_cast<int32_t>(input.Word()) : -1,
                   AnyStatus(input)};
    device.prefix = {AnyText(input), -1, 0};
    lab.devices.push_back(std::move(device));
  }
  lab.openSessionStatus = AnyStatus(input);
  lab.closeSessionStatus = AnyStatus(input);
  for (int n = input.Byte() % 5; n > 0; --n) lab.visaNames.push_back(AnyText(input));
  lab.firstVisaStatus = AnyStatus(input);
  lab.visaCount = input.Flag() ? AnyCount(input) : -1;
  lab.visaFailAfter = static_cast<int32_t>(input.Byte() % 6) - 1;
  lab.visaFailStatus = AnyStatus(input) | 1;
  for (const char* entryPoint : kEntryPoints) AnyHostile(input, entryPoint, lab);
  // A million names of 256 bytes each hold more than a gigabyte, beyond what a fuzzer's
  // process may: a store that announces many names hands out short ones.
  const Hostile* count = HostileOf(lab, "IviIni_GetNumberOfLogicalNames", Hostile::Kind::kCount);
  if (count != nullptr && count->value > 1024) lab.hostile.erase("IviIni_GetNthLogicalName");
  return lab;
}


// The status an entry point answers before it does anything: a hostile one, else `usual`.
int32_t StatusOf(const Scenario& lab, const char* entryPoint, int32_t usual) {
  const Hostile* status = HostileOf(lab, entryPoint, Hostile::Kind::kStatus);
  return status != nullptr ? status->value : usual;
}

std::vector<std::string> Names(const std::vector<catalogue::NameEntry>& entries) {
  std::vector<std::string> names;
  for (const catalogue::NameEntry& entry : entries) names.push_back(entry.name);
  return names;
}
std::vector<std::string> Names(const std::vector<catalogue::ResourceEntry>& entries) {
  std::vector<std::string> names;
  for (const catalogue::ResourceEntry& entry : entries) names.push_back(entry.name);
  return names;
}

void ExpectBoundedText(const std::string& text, const char* what) {
  Expect(text.size() <= 256 && text.find('\0') == std::string::npos,
         std::string(what) + " of more than 256 bytes, or with a NUL");
}

// Opened anew by each check, as after a release: the refresh's open is answered too.
// A name is kept whole (the lab's are far within the bound of a name); the hostile
// store's 64 KiB names run on past it and are left out.
void CheckLogicalNames(const Scenario& lab) {
  backend::CloseConfigurationHandle();
  catalogue::LogicalNameCatalogue().Replace({catalogue::NameEntry("before", "", "")});
  standin_backends::SetScenario(lab);

  int32_t expected = StatusOf(lab, "IviIni_GetNumberOfLogicalNames", lab.countStatus);
  int32_t count = static_cast<int32_t>(lab.logicalNames.size());
  if (const Hostile* hostile =
          HostileOf(lab, "IviIni_GetNumberOfLogicalNames", Hostile::Kind::kCount)) {
    count = hostile->value;
    expected = 0;
  }
  const int32_t opened = StatusOf(lab, "IviIni_OpenIniFile", lab.openStatus);
  if (opened != 0) expected = opened;
  // The names read and kept, as the store's indexes (0-based).
  std::vector<size_t> read;
  const bool allLong = HostileOf(lab, "IviIni_GetNthLogicalName", Hostile::Kind::kFilledText);
  const int32_t names = expected == 0 ? catalogue::EntriesToRead(count) : 0;
  for (int32_t index = 1; index <= names; ++index) {
    const size_t at = static_cast<size_t>(index) - 1;
    expected = allLong ? 0
               : at < lab.logicalNames.size() ? lab.logicalNames[at].nameStatus
                                              : lab.badIndexStatus;
    expected = StatusOf(lab, "IviIni_GetNthLogicalName", expected);
    if (expected == 0 && !allLong) read.push_back(at);
  }
  Expect(catalogue::RefreshLogicalNames() == expected, "logical-name refresh status");
  const auto held = catalogue_test::Entries(catalogue::LogicalNameCatalogue());
  if (expected != 0) {
    Expect(Names(held) == std::vector<std::string>{"before"}, "a failed refresh changed it");
    return;
  }
  Expect(held.size() == read.size(), "logical names other than those read");
  for (size_t k = 0; k < held.size(); ++k) {
    Expect(held[k].name == lab.logicalNames[read[k]].name, "a logical name other than the one read");
    ExpectBoundedText(held[k].driverClass, "a class");
    ExpectBoundedText(held[k].driverPrefix, "a prefix");
  }
}

// From a session that a sound library opened: the refresh closes it and opens another.
void CheckModularInstruments(const Scenario& lab) {
  standin_backends::SetScenario(Scenario{});
  backend::CloseModularSession();
  backend::OpenModularSessionIfNone();
  catalogue::ModularInstrumentCatalogue().Replace({catalogue::NameEntry("before", "", "")});
  standin_backends::SetScenario(lab);

  int32_t expected = StatusOf(lab, "zoModInst_CloseInstalledDevicesSession", lab.closeSessionStatus);
  size_t devices = 1;  // the one before
  if (expected == 0) {
    expected = StatusOf(lab, "zoModInst_OpenInstalledDevicesSession", lab.openSessionStatus);
    int32_t count = static_cast<int32_t>(lab.devices.size());
    if (const Hostile* hostile = HostileOf(lab, "zoModInst_OpenInstalledDevicesSession", Hostile::Kind::kCount)) {
      count = hostile->value;
    }
    // Every device announced is an entry, whatever its reads answer.
    if (expected == 0) devices = static_cast<size_t>(catalogue::EntriesToRead(count));
  }
  bool abandoned = true;
  Expect(catalogue::RefreshModularInstruments(&abandoned) == expected, "modular refresh status");
  Expect(!abandoned, "a library's status taken for a walk given up");
  const auto held = catalogue_test::Entries(catalogue::ModularInstrumentCatalogue());
  Expect(held.size() == devices, "devices other than those announced, up to the bound");
  for (const catalogue::NameEntry& entry : held) {
    ExpectBoundedText(entry.name, "a device name");
    ExpectBoundedText(entry.driverPrefix, "a device prefix");
  }
}

// A VISA name as the 256-byte buffer holds it.
std::string AsBuffered(const std::string& name) { return name.substr(0, 256); }

void CheckVisaNames(const Scenario& lab) {
  catalogue::VisaResourceCatalogue().Replace({catalogue::ResourceEntry("before")});
  standin_backends::SetScenario(lab);

  const Hostile* counted = HostileOf(lab, "IviIni_GetNumberOfVisaNames", Hostile::Kind::kCount);
  const bool filledFirst = HostileOf(lab, "IviIni_GetNumberOfVisaNames", Hostile::Kind::kFilledText);
  const bool filledNext = HostileOf(lab, "IviIni_GetNextVisaName", Hostile::Kind::kFilledText);
  int32_t expected = StatusOf(lab, "IviIni_GetNumberOfVisaNames", lab.firstVisaStatus);
  if (expected == 0 && lab.visaNames.empty() && counted == nullptr) {
    expected = standin_backends::kNoVisaNames;
  }
  std::vector<std::string> names = {"before"};
  if (expected == 0) {
    const int32_t count = counted != nullptr ? counted->value
                          : lab.visaCount >= 0 ? lab.visaCount
                                               : static_cast<int32_t>(lab.visaNames.size());
    std::vector<std::string> read = {
        filledFirst ? std::string(256, 'F')
                    : AsBuffered(lab.visaNames.empty() ? standin_backends::kHostileVisaName
                                                       : lab.visaNames.front())};
    for (size_t delivered = 1;
         delivered < static_cast<size_t>(std::max(catalogue::EntriesToRead(count), 1)) && expected == 0;
         ++delivered) {
      if (lab.visaFailAfter >= 1 && delivered >= static_cast<size_t>(lab.visaFailAfter)) {
        expected = lab.visaFailStatus;
      } else if (delivered >= lab.visaNames.size()) {
        expected = standin_backends::kEndOfList;
      }
      expected = StatusOf(lab, "IviIni_GetNextVisaName", expected);
      if (expected == 0) read.push_back(filledNext ? std::string(256, 'F') : AsBuffered(lab.visaNames[delivered]));
    }
    if (expected == 0) names = std::move(read);
  }
  bool abandoned = true;
  Expect(catalogue::RefreshVisaNames(&abandoned) == expected, "VISA refresh status");
  Expect(!abandoned, "a library's status taken for a walk given up");
  Expect(Names(catalogue_test::Entries(catalogue::VisaResourceCatalogue())) == names,
         "VISA names differ from what the answers make");
}

bool BindLibraries() {
  standin_backends::SetLean();
  if (!standin_backends::SelectBackends(standin_backends::kFullBackends)) {
    Fail("no stand-in back-end libraries beside the program");
  }
  return backend::BindConfigurationLibrary() == 0 && backend::BindVisaNameLibrary() == 0 &&
         backend::BindModularInstrumentLibrary() == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = BindLibraries();
  if (!bound) Fail("the stand-in libraries could not be bound");
  fuzzing::FuzzInput input(data, size);
  const Scenario lab = AnyLab(input);
  CheckLogicalNames(lab);
  CheckModularInstruments(lab);
  CheckVisaNames(lab);
  return 0;
}
