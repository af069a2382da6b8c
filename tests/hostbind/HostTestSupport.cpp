#include "tests/hostbind/HostTestSupport.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostSettings.h"

namespace hostbind_test {
namespace {

template <typename Function>
Function Export(HMODULE module, const char* name) {
  // Through the generic function type, which converts to any other without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

template <typename Pointer>
int32_t MarkOf(Pointer answer) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(answer));
}

}  // namespace

std::string ProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1);
}

TestHostModule::TestHostModule(const char* fileName)
    : handle_(LoadLibraryA((ProgramFolder() + "hostbind_modules\\" + fileName).c_str())) {}

TestHostModule::~TestHostModule() { Unload(); }

void TestHostModule::Unload() {
  if (handle_ != nullptr) FreeLibrary(handle_);
  handle_ = nullptr;
}

int32_t TestHostModule::id() const { return ModuleId(handle_); }

uint64_t TestHostModule::linkedVersion() const {
  return Export<uint32_t (*)()>(handle_, "HostModuleVersion")();
}

int32_t ModuleId(HMODULE module) { return Export<int32_t (*)()>(module, "HostModuleId")(); }

std::array<int32_t, kHostFunctionCount> CallEveryHostFunction() {
  static const unsigned char kText[] = {1, 'x'};
  const hostbind::PStr text{kText};
  hostbind::HostHandle handle;
  hostbind::VariantRef variant;
  uint32_t value = 0;
  return {
      hostbind::PStrCmp(text, text),
      MarkOf(hostbind::DSNewHClr(8).raw),
      MarkOf(hostbind::GetCIntVIServerFuncs()),
      hostbind::DSSetHandleSize(handle, 8),
      MarkOf(hostbind::GetCInterfaceFunctionTable()),
      MarkOf(hostbind::DSNewHandle(8).raw),
      hostbind::GetIOControlOpenSessionsEx(1, text, variant, 1, &handle),
      hostbind::KdVariantPStrSetUI32Attr(hostbind::VariantSlot{&value}, text, 1),
      hostbind::KdVariantPStrGetUI32Attr(&variant, text, &value),
      hostbind::DSDisposeHandle(handle),
      hostbind::KdVariantPStrSetStringAttr(hostbind::VariantSlot{&value}, text, handle),
      hostbind::TargetURL(1, &handle),
      hostbind::KdVariantPStrGetStringAttr(&variant, text, &handle),
  };
}

std::array<int32_t, kHostFunctionCount> MarksOf(int32_t id) {
  std::array<int32_t, kHostFunctionCount> marks{};
  for (int function = 0; function < kHostFunctionCount; ++function) {
    marks[function] = HostMark(id, function + 1);
  }
  return marks;
}

int32_t WhoAnswers(hostbind::HostImport& import) {
  return reinterpret_cast<int32_t (*)()>(hostbind::ResolveHostFunction(import))();
}

void MakeSettings(DWORD tlsIndex, bool useTlsIndex, HMODULE tlsValue, HMODULE module) {
  TlsSetValue(tlsIndex, tlsValue);
  SetKDRTTLSIndex(useTlsIndex ? tlsIndex : hostbind::kNoHostTlsIndex);
  SetKDRTModule(module);
}

ChildResult RunFatalChild(const std::string& arguments) {
  ChildResult result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr;
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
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
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got != 0) {
      result.output.append(buffer, got);
    }
    WaitForSingleObject(process.hProcess, 30000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return result;
}

}  // namespace hostbind_test
