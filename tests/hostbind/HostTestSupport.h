// Shared pieces of the host-binding tests: the test host modules (loaded by full path
// from the "hostbind_modules" folder beside the test programs), the thirteen host
// functions called through the system's forwarding entries, the settings, and a child
// process runner for the fatal boxes. No test framework here: the child program uses it.
#pragma once

#include "hostbind/HostImport.h"
#include "tests/hostbind/HostModuleMarks.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

namespace hostbind_test {

// The folder of the running program, with a trailing backslash.
std::string ProgramFolder();

// One test host module, loaded by full path for the life of the object.
class TestHostModule {
 public:
  explicit TestHostModule(const char* fileName);  // e.g. "kdrt.dll"
  ~TestHostModule();
  TestHostModule(const TestHostModule&) = delete;
  TestHostModule& operator=(const TestHostModule&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  HMODULE handle() const { return handle_; }
  platform::Module module() const { return reinterpret_cast<platform::Module>(handle_); }
  int32_t id() const;             // its "HostModuleId"
  uint64_t linkedVersion() const;  // its "HostModuleVersion"
  void Unload();

 private:
  HMODULE handle_;
};

// The id of a host that is a main program (or any module): its "HostModuleId" export.
int32_t ModuleId(HMODULE module);

// Calls each of the thirteen host functions through the system's forwarding entry and
// returns the marks they answered, in the order of HostFunction.
std::array<int32_t, kHostFunctionCount> CallEveryHostFunction();
// The thirteen marks that module `id` answers.
std::array<int32_t, kHostFunctionCount> MarksOf(int32_t id);

// Calls "HostModuleId" through `import`: the id of the module the cache reached.
int32_t WhoAnswers(hostbind::HostImport& import);

// Makes both settings and the calling thread's value in `tlsIndex`: the TLS setting is
// `tlsIndex` when `useTlsIndex`, else none.
void MakeSettings(DWORD tlsIndex, bool useTlsIndex, HMODULE tlsValue, HMODULE module);

struct ChildResult {
  bool started = false;
  DWORD exitCode = 0;
  std::string output;  // everything the child wrote to its standard output
};
// Runs hostbind_fatal_child.exe from the program folder with `arguments` and waits.
ChildResult RunFatalChild(const std::string& arguments);

}  // namespace hostbind_test
