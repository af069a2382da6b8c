/*
 * Loads test host modules, points the system at one of them through its settings, and turns the
 * answers into numbers a test can compare. A typical test builds a TestHostModule, calls
 * MakeSettings, then holds CallEveryHostFunction against MarksOf for the id it expects. The
 * settings are shared by the whole process while the TLS value belongs to one thread, so settings
 * and calls belong on the same thread. Fatal paths would end the test program itself, so
 * RunFatalChild drives them in a child process, and FatalOutput builds the exact text to expect
 * from it.
 */
#include "tests/hostbind/HostTestSupport.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostSettings.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#endif

namespace hostbind_test {
namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

template <typename Function>
Function Export(platform::Module module, const char* name) {
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Function>(platform::FindExport(module, name));
}

// Undoes the cast by which a host module returned its mark as an address. The mark began as an
// int32_t, so narrowing the pointer loses nothing.
template <typename Pointer>
int32_t MarkOf(Pointer answer) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(answer));
}

// The file of a test host module, below the module folder. Natively host_b shares
// host_a's key by sharing its base name: it is a second host_a.so, in a folder of its own.
std::string ModuleFile(const char* fileName) {
#if !defined(_WIN32)
  if (std::string(fileName) == "host_b.dll") return "same_key/host_a.dll";
#endif
  return fileName;
}

}  // namespace

std::string ProgramFolder() {
#if defined(_WIN32)
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
#else
  char path[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string folder(path, length > 0 ? static_cast<size_t>(length) : 0);
#endif
  // Keeps the last separator: "/t/bin/prog" gives "/t/bin/". If the path could not be read,
  // find_last_of returns npos, npos + 1 wraps to 0 and the folder is empty.
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

std::string ModuleFolder() {
  return ProgramFolder() + "hostbind_modules" + kSeparator;
}

TestHostModule::TestHostModule(const char* fileName) {
  std::string path = ModuleFolder() + ModuleFile(fileName);
  // Names come with either slash ("b/host_ab.dll", "same_key/host_a.dll"), so the whole path is
  // brought to the platform's own separator before loading.
  for (char& c : path) {
    if (c == '/' || c == '\\') c = kSeparator;
  }
  // A full path: no search is made, so the module in the test folder is the one loaded.
  handle_ = platform::LoadLibraryByName(path.c_str());
}

TestHostModule::~TestHostModule() { Unload(); }

// Clearing the handle lets a test unload early: the destructor then finds null and does not
// release the module a second time. After this loaded() is false, and id() and linkedVersion()
// must not be called.
void TestHostModule::Unload() {
  if (handle_ != nullptr) platform::ReleaseLibrary(handle_);
  handle_ = nullptr;
}

int32_t TestHostModule::id() const { return ModuleId(handle_); }

uint64_t TestHostModule::linkedVersion() const {
  return Export<uint32_t (*)()>(handle_, "HostModuleVersion")();
}

// The export is called without a check, so `module` must be loaded and must export "HostModuleId";
// a main program that plays the host needs it too.
int32_t ModuleId(platform::Module module) {
  return Export<int32_t (*)()>(module, "HostModuleId")();
}

// The test modules ignore their arguments, so these only have to be well-formed. A braced list is
// evaluated from left to right, and each answer's place must match the mark at the same index in
// MarksOf. Call this only when a host can be found: an unresolved function ends the process.
std::array<int32_t, kHostFunctionCount> CallEveryHostFunction() {
  static const unsigned char kText[] = {1, 'x'};
  const hostbind::PStr text{kText};
  hostbind::HostHandle handle;
  hostbind::VariantRef variant;
  uint32_t value = 0;
  return {
      hostbind::PStrCmp(text, text),
      MarkOf(hostbind::DSNewHClr(8).raw),
      MarkOf(hostbind::DSNewHandle(8).raw),
      hostbind::DSSetHandleSize(handle, 8),
      hostbind::DSDisposeHandle(handle),
      hostbind::KdVariantPStrSetUI32Attr(hostbind::VariantSlot{&value}, text, 1),
      hostbind::KdVariantPStrGetUI32Attr(&variant, text, &value),
      hostbind::KdVariantPStrSetStringAttr(hostbind::VariantSlot{&value}, text, handle),
      hostbind::KdVariantPStrGetStringAttr(&variant, text, &handle),
      hostbind::GetIOControlOpenSessionsEx(1, text, variant, 1, &handle),
      MarkOf(hostbind::GetCInterfaceFunctionTable()),
      MarkOf(hostbind::GetCIntVIServerFuncs()),
      hostbind::TargetURL(1, &handle),
  };
}

std::array<int32_t, kHostFunctionCount> MarksOf(int32_t id) {
  std::array<int32_t, kHostFunctionCount> marks{};
  for (int function = 0; function < kHostFunctionCount; ++function) {
    marks[function] = HostMark(id, static_cast<HostFunction>(function));
  }
  return marks;
}

// Resolves afresh on each call, so it follows a change of settings. The import must be one made
// for "HostModuleId", since the address is called with that function's signature.
int32_t WhoAnswers(hostbind::HostImport& import) {
  return reinterpret_cast<int32_t (*)()>(hostbind::ResolveHostFunction(import))();
}

platform::Module SlotModule(const hostbind::HostImport& import, int slot) {
  return import.slots[slot].module.load();
}

#if defined(_WIN32)
// `index_` is declared before `made_` and so is set first, which the comparison relies on.
HostTlsSlot::HostTlsSlot() : index_(TlsAlloc()), made_(index_ != TLS_OUT_OF_INDEXES) {}

void HostTlsSlot::Set(platform::Module value) const { TlsSetValue(index_, value); }
#else
// On failure `index_` stays 0, which can also be a valid key, so only made() tells whether the
// slot may be used.
HostTlsSlot::HostTlsSlot() {
  pthread_key_t key;
  made_ = pthread_key_create(&key, nullptr) == 0;
  if (made_) index_ = static_cast<uint32_t>(key);
}

void HostTlsSlot::Set(platform::Module value) const {
  pthread_setspecific(static_cast<pthread_key_t>(index_), value);
}
#endif

// The thread's value is stored even when `useTlsIndex` is false. A test can thus leave a module in
// the slot and show that the search does not read it without the index.
void MakeSettings(const HostTlsSlot& tls, bool useTlsIndex, platform::Module tlsValue,
                  platform::Module module) {
  tls.Set(tlsValue);
  SetKDRTTLSIndex(useTlsIndex ? tls.index() : hostbind::kNoHostTlsIndex);
  SetKDRTModule(module);
}

#if defined(_WIN32)
ChildResult RunFatalChild(const std::string& arguments) {
  ChildResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  // CreatePipe made both ends inheritable, but the child should get the write end only, so the
  // read end is taken out of inheritance.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = "\"" + ProgramFolder() + "hostbind_fatal_child.exe\" " + arguments;
  PROCESS_INFORMATION process{};
  result.started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  nullptr, &startup, &process) != 0;
  CloseHandle(writeEnd);  // the child holds the only write end now: EOF when it ends
  if (result.started) {
    char buffer[512];
    DWORD got = 0;
    // Output is drained before the wait: a child blocked on a full pipe would never exit. ReadFile
    // fails or yields 0 bytes once the write end is closed.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got != 0) {
      result.output.append(buffer, got);
    }
    // The wait is bounded at 30 seconds. A child still running then reports STILL_ACTIVE (259) as
    // its exit code, which differs from the expected 1.
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    result.exitCode = exitCode;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return result;
}

// Must repeat the format of RecordMessageBox in the child character for character, newline
// included, because the tests compare the whole output.
std::string FatalOutput(const std::string& text) {
  return "MessageBoxA owner=null type=0x2010 title=Fatal Error text=" + text + "\n";
}
#else
ChildResult RunFatalChild(const std::string& arguments) {
  ChildResult result;
  // The quotes keep a folder with spaces as one shell word; 2>&1 brings the fatal message, written
  // to standard error, into the pipe.
  const std::string command =
      "'" + ProgramFolder() + "hostbind_fatal_child' " + arguments + " 2>&1";
  struct PipeCloser {
    void operator()(FILE* pipe) const { pclose(pipe); }
  };
  FILE* raw = popen(command.c_str(), "r");
  if (raw == nullptr) return result;
  // Closes the pipe if appending throws. On the normal path release() hands it to pclose below,
  // which must run just once and yields the status.
  std::unique_ptr<FILE, PipeCloser> pipe(raw);
  char buffer[512];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe.get())) != 0) {
    result.output.append(buffer, got);
  }
  // The shell runs the child as its last command, so its status is the child's (127:
  // the shell found no such program). A signal counts as 128 plus its number.
  const int status = pclose(pipe.release());
  // Exit code 1 gives started and 1; death by signal 6 gives started and 134. When `started` is
  // false the exit code means nothing.
  result.started = status != -1 && !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  result.exitCode = static_cast<uint32_t>(WIFEXITED(status) ? WEXITSTATUS(status)
                                                            : 128 + WTERMSIG(status));
  return result;
}

std::string FatalOutput(const std::string& text) { return "Fatal Error: " + text + "\n"; }
#endif

}  // namespace hostbind_test
