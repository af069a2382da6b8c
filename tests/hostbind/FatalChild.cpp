// Child program for the fatal-box tests. On Windows it puts a recorder in place of
// MessageBoxA in its own import table (the system's platform code is linked into this
// program, so its box goes through that entry), then drives the system into one fatal
// path, named by the first argument. The recorder prints what the box would show and
// returns; the system itself then ends the process with exit code 1. Natively the
// platform writes the text to standard error and ends the process itself.
//
//   outside     no host module anywhere
//   no-export   a host module that lacks the function
//   ninth       a ninth host module while eight others hold the eight slots
//
// Exit code 2: the set-up failed; 3: the system returned from a fatal path.
#include "hostbind/HostFunctions.h"
#include "hostbind/HostSettings.h"
#include "tests/hostbind/HostTestSupport.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdio>
#endif

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace hostbind_test;

#if defined(_WIN32)
void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
            &written, nullptr);
}

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR title, UINT type) {
  char flags[16];
  wsprintfA(flags, "0x%04X", type);
  Print(std::string("MessageBoxA owner=") + (owner == nullptr ? "null" : "set") +
        " type=" + flags + " title=" + title + " text=" + text + "\n");
  return IDOK;
}

// Points this program's import of `function` from `library` at `replacement`.
bool ReplaceImport(const char* library, const char* function, void* replacement) {
  auto* base = reinterpret_cast<unsigned char*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (lstrcmpiA(reinterpret_cast<const char*>(base + entry->Name), library) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) != 0) continue;
      DWORD was = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &was)) {
        return false;
      }
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, was, &was);
      return true;
    }
  }
  return false;
}

// A module that is no host: it exports none of the host functions.
void* NoHostModule() { return GetModuleHandleA("kernel32.dll"); }
#else
void Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

void* NoHostModule() { return platform::MainModule(); }
#endif

int Fail(const std::string& why) {
  Print("set-up failed: " + why + "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return Fail("usage: hostbind_fatal_child outside|no-export|ninth");
#if defined(_WIN32)
  if (!ReplaceImport("user32.dll", "MessageBoxA", reinterpret_cast<void*>(&RecordMessageBox))) {
    return Fail("MessageBoxA is not imported by this program");
  }
#endif
  const std::string scenario = argv[1];
  hostbind::HostHandle sessions;
  if (scenario == "outside") {
    hostbind::PStrCmp(hostbind::PStr{nullptr}, hostbind::PStr{nullptr});
  } else if (scenario == "no-export") {
    SetKDRTModule(NoHostModule());
    hostbind::DSNewHClr(8);
  } else if (scenario == "ninth") {
    std::vector<std::unique_ptr<TestHostModule>> modules;
    for (int n = 1; n <= 9; ++n) {
      const std::string name = "host_" + std::to_string(n) + ".dll";
      modules.push_back(std::make_unique<TestHostModule>(name.c_str()));
      if (!modules.back()->loaded()) return Fail(name + " did not load");
    }
    for (int n = 0; n < 8; ++n) {
      SetKDRTModule(modules[n]->handle());
      if (hostbind::GetIOControlOpenSessionsEx(1, hostbind::PStr{nullptr}, {}, 1, &sessions) !=
          HostMark(modules[n]->id(), HostFunction::GetIOControlOpenSessionsEx)) {
        return Fail("host_" + std::to_string(n + 1) + " was not reached");
      }
    }
    SetKDRTModule(modules[8]->handle());
    hostbind::GetIOControlOpenSessionsEx(1, hostbind::PStr{nullptr}, {}, 1, &sessions);
  } else {
    return Fail("unknown scenario " + scenario);
  }
  Print("returned from the fatal path\n");
  return 3;
}
