// The three catalogue refreshes on fuzzed back-end answers: any status at any call,
// texts of any bytes that may fill the whole 256-byte buffer with no terminator,
// negative or huge counts, probe sizes of any value, null names and handles. The
// entry points are in-process stand-ins that the binders find as a library's exports
// (the platform's library loading is wrapped at link time to serve them). They act as
// careless libraries: they fill as much of a
// buffer as they are told they may and read their text inputs up to a NUL, so that
// AddressSanitizer sees any buffer that is smaller than it is said to be or handed on
// unterminated. Each stand-in notes what the refresh should then hold, and every
// refresh must end with exactly that catalogue and status.
#include "backend/BackendState.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SourceBound.h"
#include "platform/Platform.h"
#include "tests/fuzz/FuzzInput.h"
#include "tests/support/CatalogueSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

namespace {

constexpr int32_t kBufferSize = 256;
constexpr int32_t kStatuses[] = {0, 0, 0, 0, 1, -1, 0x1234, INT32_MIN};
constexpr int32_t kBoundedCountLimit = 40;  // loops that never end early stay short

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

void Expect(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// What the stand-ins answer from, and what they note for the checks.
struct Library {
  fuzzing::FuzzInput* input = nullptr;
  std::vector<int32_t> statuses;      // each call's answer that the refresh may look at
  std::deque<std::string> handedOut;  // logical names, owned as a library owns them
  std::vector<std::string> accepted;  // the names handed out with status 0
  std::vector<std::string> written;   // the text each filling call left, in call order
  int32_t count = 0;
  int32_t probe = 0;
  uint32_t modularSession = 0;
  uint32_t visaList = 0;
  int visaCloses = 0;
  // While a check sets the back-end state up: the session calls answer 0 and open
  // modularSession, and consume no input.
  bool settingUp = false;
};
Library library;

// Any status; Status() also notes it, as one the refresh may act on.
int32_t AnyStatus() { return kStatuses[library.input->Byte() % std::size(kStatuses)]; }
int32_t Status() {
  const int32_t status = AnyStatus();
  library.statuses.push_back(status);
  return status;
}

// Any count: small ones mostly, then negative and extreme ones; `bounded` keeps positive
// counts short for loops that go on whatever the calls answer.
int32_t Count(bool bounded) {
  fuzzing::FuzzInput& input = *library.input;
  int32_t count = 0;
  switch (input.Byte() % 4) {
    case 0: count = input.Byte() % 8; break;
    case 1:
      count = -static_cast<int32_t>(input.Word() & 0x7fffffff) - (input.Flag() ? 1 : 0);
      break;
    case 2: count = bounded ? input.Byte() % kBoundedCountLimit : INT32_MAX; break;
    default: {
      const int32_t any = static_cast<int32_t>(input.Word());
      count = bounded ? std::min(any, kBoundedCountLimit) : any;
    }
  }
  library.count = count;
  return count;
}

// Fills at most `capacity` bytes of `buffer`: nothing, a short text with its NUL, or
// every byte with no NUL at all. Notes the text that the cleared buffer then holds.
void Fill(char* buffer, int32_t capacity) {
  fuzzing::FuzzInput& input = *library.input;
  const size_t room = static_cast<size_t>(std::max(capacity, 0));
  std::string text;
  switch (input.Byte() % 4) {
    case 0: break;  // writes nothing
    case 1:         // the whole buffer, unterminated
      text.assign(room, static_cast<char>(input.Byte() | 1));
      std::memcpy(buffer, text.data(), text.size());
      break;
    default:  // a text cut to the buffer, terminated when there is room
      text = input.Text();
      if (input.Flag()) text.append(static_cast<size_t>(input.Byte()) * 2, 'x');
      text.resize(std::min(text.size(), room));
      std::memcpy(buffer, text.data(), text.size());
      if (text.size() < room) buffer[text.size()] = '\0';
  }
  library.written.push_back(text.substr(0, text.find('\0')));
}

// A text input, read as a library reads it: up to its NUL.
std::string ReadsInput(const char* text) {
  Expect(text != nullptr, "null text input");
  return std::string(text, std::strlen(text));
}

// ---- Configuration library -------------------------------------------------------

int32_t OpenIniFile(void*, IviConfigHandle* handle) {
  const int32_t status = Status();
  if (library.input->Flag()) *handle = reinterpret_cast<IviConfigHandle>(uintptr_t{0x51});
  return status;
}
int32_t GetNumberOfLogicalNames(IviConfigHandle, int32_t* count) {
  *count = Count(true);
  return Status();
}
int32_t GetNthLogicalName(IviConfigHandle, int32_t, const char** name) {
  const int32_t status = Status();
  if (library.input->Flag()) {
    std::string text = library.input->Text();
    if (library.input->Flag()) text.append(300, 'L');  // longer than any buffer
    library.handedOut.push_back(std::move(text));
    *name = library.handedOut.back().c_str();
    // Kept whole: a name may be longer than a text buffer, and these are far within the
    // bound of a name.
    if (status == 0) library.accepted.push_back(library.handedOut.back());
  }
  return status;
}
// VI, driver, class and prefix, in that order for each name: the VI read is given the
// name, the driver read the VI, the class and prefix reads the driver.
int32_t FillFromText(IviConfigHandle, const char* input, char* buffer, int32_t size) {
  const size_t step = library.written.size() % 4;
  const size_t group = library.written.size() - step;
  const std::string expected = step == 0 ? library.accepted.back()
                               : step == 1 ? library.written[group]
                                           : library.written[group + 1];
  Expect(ReadsInput(input) == expected, "text read given the wrong input");
  Expect(size == kBufferSize, "text read not given the whole buffer");
  Fill(buffer, size);
  return AnyStatus();  // the refresh does not look at it
}

int32_t CloseIniFile(IviConfigHandle, uint8_t) { return 0; }  // setting up: no handle

// ---- VISA-name library -----------------------------------------------------------

int32_t GetNumberOfVisaNames(int32_t* count, char* first, uint32_t* list) {
  const int32_t status = Status();
  *count = Count(false);
  library.visaList = library.input->Word();
  *list = library.visaList;
  Fill(first, kBufferSize);
  return status;
}
int32_t GetNextVisaName(uint32_t list, char* name) {
  Expect(list == library.visaList, "VISA walk on another list");
  Expect(library.visaCloses == 0, "VISA walk on a closed list");
  // An exhausted input ends the walk, so that a huge count ends too.
  int32_t status = 1;
  if (library.input->empty()) {
    library.statuses.push_back(status);
  } else {
    status = Status();
  }
  Fill(name, kBufferSize);
  return status;
}
int32_t CloseVisaNameList(uint32_t list) {
  Expect(list == library.visaList, "another VISA list closed");
  ++library.visaCloses;
  return AnyStatus();  // the refresh does not look at it
}

// ---- Modular-instrument library --------------------------------------------------

int32_t OpenSession(const char* driver, uint32_t* session, int32_t* count) {
  ReadsInput(driver);
  if (library.settingUp) {
    *session = library.modularSession;
    *count = 0;
    return 0;
  }
  const int32_t status = Status();
  library.modularSession = library.input->Word();
  *session = library.modularSession;
  *count = Count(true);
  return status;
}
int32_t CloseSession(uint32_t session) {
  if (library.settingUp) return 0;
  Expect(session == library.modularSession, "another session closed");
  return Status();
}
int32_t ReadAttribute(uint32_t session, int32_t index, int32_t attribute, int32_t size,
                      char* buffer) {
  Expect(session == library.modularSession, "device read through another session");
  Expect(index >= 0 && index < library.count, "device index out of range");
  Expect(attribute == (library.written.size() % 2 == 0 ? 0 : 4), "attributes out of order");
  if (buffer == nullptr) {
    Expect(size == 0, "a size without a buffer");
    library.probe = static_cast<int32_t>(library.input->Word());  // any probe answer
    return library.probe;
  }
  Fill(buffer, size);  // as much as it is told it may: AddressSanitizer sees an overstated size
  Expect(size == std::clamp(library.probe, 0, kBufferSize), "fill size is not the probe's");
  return AnyStatus();  // the refresh does not look at it
}

// ---- The refreshes and what each must leave ----------------------------------------

void ExpectText(const std::string& text, size_t most = kBufferSize) {
  Expect(text.find('\0') == std::string::npos, "NUL inside a text");
  Expect(text.size() <= most, "text over its bound");
}

// A logical name may pass a text buffer, up to the bound of a name; a device's may not.
std::vector<std::string> Described(const catalogue::NameEntryList& entries, size_t nameBound) {
  std::vector<std::string> described;
  for (const catalogue::NameEntry& entry : entries) {
    ExpectText(entry.name, nameBound);
    ExpectText(entry.driverClass);
    ExpectText(entry.driverPrefix);
    described.push_back(entry.name + '\0' + entry.driverClass + '\0' + entry.driverPrefix);
  }
  return described;
}

std::vector<std::string> Described(const catalogue::ResourceEntryList& entries) {
  std::vector<std::string> described;
  for (const catalogue::ResourceEntry& entry : entries) {
    ExpectText(entry.name);
    described.push_back(entry.name);
  }
  return described;
}

template <typename List>
List Previous(fuzzing::FuzzInput& input) {
  List previous;
  for (int n = input.Byte() % 3; n > 0; --n) {
    if constexpr (std::is_same_v<List, catalogue::NameEntryList>) {
      previous.emplace_back(input.Text(), "class", "prefix");
    } else {
      previous.emplace_back(input.Text());
    }
  }
  return previous;
}

void StartRefresh() {
  library.statuses.clear();
  library.handedOut.clear();
  library.accepted.clear();
  library.written.clear();
  library.count = 0;
  library.visaCloses = 0;
}

// Open (no handle is open), count, then the names: a failing open or count ends it,
// otherwise the last name's status decides; so the last answer is the refresh's.
void CheckLogicalNames(fuzzing::FuzzInput& input) {
  const auto previous = Previous<catalogue::NameEntryList>(input);
  catalogue::LogicalNameCatalogue().Replace(previous);
  backend::CloseConfigurationHandle();  // no close is bound: it is only forgotten
  StartRefresh();

  const int32_t status = catalogue::RefreshLogicalNames();
  const std::vector<int32_t>& answers = library.statuses;
  const bool listed = answers.size() >= 2 && answers[0] == 0 && answers[1] == 0;
  if (listed) {
    Expect(answers.size() == 2 + static_cast<size_t>(std::max(library.count, 0)),
           "names read other than 1 through the count");
  }
  Expect(status == answers.back(), "logical-name refresh status");
  const auto held = catalogue_test::Entries(catalogue::LogicalNameCatalogue());
  if (status != 0) {
    Expect(Described(held, catalogue::kMostNameBytes) == Described(previous, catalogue::kMostNameBytes),
           "failed refresh changed it");
    return;
  }
  Expect(library.written.size() == library.accepted.size() * 4,
         "buffers filled for names left out");
  catalogue::NameEntryList made;
  for (size_t i = 0; i < library.accepted.size(); ++i) {
    made.emplace_back(library.accepted[i], library.written[i * 4 + 2],
                      library.written[i * 4 + 3]);
  }
  Expect(Described(held, catalogue::kMostNameBytes) == Described(made, catalogue::kMostNameBytes),
         "logical names differ");
}

// Close of the session before (when one was open), open, then two readings per device.
void CheckModularInstruments(fuzzing::FuzzInput& input) {
  const auto previous = Previous<catalogue::NameEntryList>(input);
  catalogue::ModularInstrumentCatalogue().Replace(previous);
  const uint32_t before = input.Flag() ? 0 : input.Word();
  library.settingUp = true;
  backend::CloseModularSession();
  library.modularSession = before;
  if (before != 0) backend::OpenModularSessionIfNone();
  library.settingUp = false;
  StartRefresh();
  library.modularSession = before;

  const int32_t status = catalogue::RefreshModularInstruments();
  const std::vector<int32_t>& answers = library.statuses;
  const bool closeFailed = before != 0 && answers[0] != 0;
  Expect(status == answers.back(), "modular refresh status");
  Expect(backend::CurrentModularSession() ==
             (closeFailed ? before : status == 0 ? library.modularSession : 0),
         "session kept is not the one the answers leave");
  const auto held = catalogue_test::Entries(catalogue::ModularInstrumentCatalogue());
  if (status != 0) {
    Expect(Described(held, kBufferSize) == Described(previous, kBufferSize),
           "failed refresh changed it");
    return;
  }
  const size_t devices = static_cast<size_t>(std::max(library.count, 0));
  Expect(library.written.size() == devices * 2, "devices read other than 0 to the count");
  catalogue::NameEntryList made;
  for (size_t i = 0; i < devices; ++i) {
    made.emplace_back(library.written[i * 2], library.written[i * 2 + 1],
                      library.written[i * 2 + 1]);
  }
  Expect(Described(held, kBufferSize) == Described(made, kBufferSize), "modular devices differ");
}

// The first call, then further names until the count or a failing one; a list that
// the first call made is closed once.
void CheckVisaNames(fuzzing::FuzzInput& input) {
  const auto previous = Previous<catalogue::ResourceEntryList>(input);
  catalogue::VisaResourceCatalogue().Replace(previous);
  StartRefresh();

  const int32_t status = catalogue::RefreshVisaNames();
  const std::vector<int32_t>& answers = library.statuses;
  Expect(status == answers.back(), "VISA refresh status");
  Expect(library.visaCloses == (answers[0] == 0 ? 1 : 0), "VISA list not closed once");
  const auto held = catalogue_test::Entries(catalogue::VisaResourceCatalogue());
  if (status != 0) {
    Expect(Described(held) == Described(previous), "failed refresh changed it");
    return;
  }
  Expect(library.written.size() == static_cast<size_t>(std::max(library.count, 1)),
         "names read other than the count");
  catalogue::ResourceEntryList made;
  for (const std::string& name : library.written) made.emplace_back(name);
  Expect(Described(held) == Described(made), "VISA names differ");
}

// The exports of the three stand-in libraries, by name; every other entry point of
// theirs must never be called.
void NeverCalled() { Fail("an entry point that no refresh calls was called"); }

platform::Symbol Export(const char* name) {
  const struct {
    const char* name;
    platform::Symbol address;
  } exports[] = {
#define IVINAMES_EXPORT(entry, function) {#entry, reinterpret_cast<platform::Symbol>(&function)},
      IVINAMES_EXPORT(IviIni_OpenIniFile, OpenIniFile)
      IVINAMES_EXPORT(IviIni_CloseIniFile, CloseIniFile)
      IVINAMES_EXPORT(IviIni_GetNumberOfLogicalNames, GetNumberOfLogicalNames)
      IVINAMES_EXPORT(IviIni_GetNthLogicalName, GetNthLogicalName)
      IVINAMES_EXPORT(IviIni_GetLogicalNameVI, FillFromText)
      IVINAMES_EXPORT(IviIni_GetVIDriver, FillFromText)
      IVINAMES_EXPORT(IviIni_GetDriverClass, FillFromText)
      IVINAMES_EXPORT(IviIni_GetDriverPrefix, FillFromText)
      IVINAMES_EXPORT(IviIni_GetNumberOfVisaNames, GetNumberOfVisaNames)
      IVINAMES_EXPORT(IviIni_GetNextVisaName, GetNextVisaName)
      IVINAMES_EXPORT(IviIni_CloseVisaNameList, CloseVisaNameList)
      IVINAMES_EXPORT(zoModInst_OpenInstalledDevicesSession, OpenSession)
      IVINAMES_EXPORT(zoModInst_CloseInstalledDevicesSession, CloseSession)
      IVINAMES_EXPORT(zoModInst_GetInstalledDeviceAttributeViString, ReadAttribute)
#undef IVINAMES_EXPORT
  };
  for (const auto& entry : exports) {
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  }
  return &NeverCalled;
}

// Binds the three libraries as the warm-up does, through the wrapped loading below.
void BindLibraries() {
  library.settingUp = true;
  backend::BindConfigurationLibrary();
  backend::BindVisaNameLibrary();
  backend::BindModularInstrumentLibrary();
  library.settingUp = false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool bound = (BindLibraries(), true);
  (void)bound;
  fuzzing::FuzzInput input(data, size);
  library.input = &input;
  switch (input.Byte() % 3) {
    case 0: CheckLogicalNames(input); break;
    case 1: CheckModularInstruments(input); break;
    default: CheckVisaNames(input); break;
  }
  return 0;
}

// The platform's library loading, wrapped at link time (tests/fuzz/CMakeLists.txt): every
// library "loads" as one module whose exports are the stand-ins above.
extern "C" {
platform::Module
__wrap__ZN8platform19LoadLibraryBySearchEPKcPNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const char*, std::string*) {
  static platform::ModuleTag* const module = reinterpret_cast<platform::ModuleTag*>(&library);
  return module;
}
platform::Symbol __wrap__ZN8platform10FindExportEPNS_9ModuleTagEPKc(platform::Module,
                                                                     const char* name) {
  return Export(name);
}
}
