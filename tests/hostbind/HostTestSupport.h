// Shared pieces of the host-binding tests: the test host modules (loaded by full path
// from the "hostbind_modules" folder beside the test programs), the host functions
// called through the system's forwarding entries, the settings, and a child
// process runner for the fatal paths. No test framework here: the child program uses it.
// The same tests run on Windows and natively; the few operating-system pieces (the
// program's folder, the host's thread-local slot, the child process) are in the .cpp.
#pragma once

#include "hostbind/HostImport.h"
#include "tools/host/HostMarks.h"

#include <array>
#include <cstdint>
#include <string>

namespace hostbind_test {

using standin::HostFunction;
using standin::HostMark;
using standin::kHostFunctionCount;

// The folder of the running program, with a trailing separator.
std::string ProgramFolder();
// The folder of the test host modules, with a trailing separator.
std::string ModuleFolder();

// One test host module, loaded by full path for the life of the object. The name is the
// Windows file name; natively the platform loads the .so of that name, and a name with a
// folder ("b/host_ab.dll") picks one of two same-named copies.
class TestHostModule {
 public:
  explicit TestHostModule(const char* fileName);  // e.g. "kdrt.dll"
  ~TestHostModule();
  TestHostModule(const TestHostModule&) = delete;
  TestHostModule& operator=(const TestHostModule&) = delete;

  bool loaded() const { return handle_ != nullptr; }
  platform::Module handle() const { return handle_; }
  platform::Module module() const { return handle_; }
  int32_t id() const;             // its "HostModuleId"
  uint64_t linkedVersion() const;  // its "HostModuleVersion"
  void Unload();

 private:
  platform::Module handle_;
};

// The id of a host that is a main program (or any module): its "HostModuleId" export.
int32_t ModuleId(platform::Module module);

// Calls each of the host functions through the system's forwarding entry and
// returns the marks they answered, in the order of HostFunction (the order of the list
// of host functions).
std::array<int32_t, kHostFunctionCount> CallEveryHostFunction();
// The marks that module `id` answers.
std::array<int32_t, kHostFunctionCount> MarksOf(int32_t id);

// Calls "HostModuleId" through `import`: the id of the module the cache reached.
int32_t WhoAnswers(hostbind::HostImport& import);
// The module that slot `slot` of `import` holds; null while it is free.
platform::Module SlotModule(const hostbind::HostImport& import, int slot);

// A thread-local slot of the kind a host keeps its per-thread module in (TlsAlloc on
// Windows, a pthread key natively), for the life of the process.
class HostTlsSlot {
 public:
  HostTlsSlot();
  bool made() const { return made_; }
  uint32_t index() const { return index_; }
  void Set(platform::Module value) const;  // the calling thread's value

 private:
  uint32_t index_ = 0;
  bool made_ = false;
};

// Makes both settings and the calling thread's value in `tls`: the TLS setting is its
// index when `useTlsIndex`, else none.
void MakeSettings(const HostTlsSlot& tls, bool useTlsIndex, platform::Module tlsValue,
                  platform::Module module);

struct ChildResult {
  bool started = false;
  uint32_t exitCode = 0;
  // Everything the child wrote to its standard output; natively its standard error
  // too, where the platform writes the fatal message.
  std::string output;
};
// Runs hostbind_fatal_child from the program folder with `arguments` and waits.
ChildResult RunFatalChild(const std::string& arguments);

// What the child's output holds when the system ends it with the fatal `text`: the
// recorded box on Windows, the platform's message natively.
std::string FatalOutput(const std::string& text);

}  // namespace hostbind_test
