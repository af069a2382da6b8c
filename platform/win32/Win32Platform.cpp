// Win32 implementation of the platform doorway (everything but the clock, which lives
// in Win32Clock.cpp so that tests can put a clock of their own in its place).
#include "platform/Platform.h"

#include <windows.h>
#include <process.h>

#include <cstring>
#include <memory>

namespace platform {
namespace {

HMODULE Native(Module module) { return reinterpret_cast<HMODULE>(module); }
Module Portable(HMODULE module) { return reinterpret_cast<Module>(module); }

struct ThreadStart {
  ThreadEntry entry;
  void* context;
  HMODULE self;  // the reference that keeps this code mapped while the thread runs
};

unsigned __stdcall ThreadMain(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  const int32_t code = start->entry(start->context);
  const HMODULE self = start->self;
  start.reset();
  // Gives the reference back and ends the thread in one step, so that no instruction of
  // this module runs after the module may have been unmapped.
  FreeLibraryAndExitThread(self, static_cast<DWORD>(code));
}

}  // namespace

Module LoadLibraryByName(const char* name) { return Portable(LoadLibraryA(name)); }

Symbol FindExport(Module module, const char* name) {
  return reinterpret_cast<Symbol>(GetProcAddress(Native(module), name));
}

void ReleaseLibrary(Module module) { FreeLibrary(Native(module)); }

Module MainModule() { return Portable(GetModuleHandleA(nullptr)); }

Module LoadedModule(const char* name) { return Portable(GetModuleHandleA(name)); }

bool IsModuleLoaded(Module module) {
  // The file name itself is never used; a buffer per call keeps threads apart.
  char unused[MAX_PATH + 1];
  return GetModuleFileNameA(Native(module), unused, sizeof unused) != 0;
}

uint32_t ModuleImageVersionWord(Module module) {
  const auto* image = reinterpret_cast<const unsigned char*>(module);
  uint32_t ntHeaders = 0;
  memcpy(&ntHeaders, image + 60, sizeof ntHeaders);
  uint32_t word = 0;
  memcpy(&word, image + ntHeaders + 24 + 44, sizeof word);
  return word;
}

void* ThreadLocalValue(uint32_t index) { return TlsGetValue(index); }

bool StartDetachedThread(ThreadEntry entry, void* context) {
  // Made before the reference is taken: a failing allocation then holds nothing.
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, context, nullptr});
  HMODULE self = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&StartDetachedThread), &self)) {
    return false;
  }
  start->self = self;
  const uintptr_t thread =
      _beginthreadex(nullptr, 0, ThreadMain, start.get(), 0, nullptr);
  if (thread == 0) {
    FreeLibrary(self);
    return false;
  }
  start.release();  // the thread owns it now
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  return true;
}

void SleepMilliseconds(uint32_t milliseconds) { Sleep(milliseconds); }

void FatalError(const char* text) {
  MessageBoxA(nullptr, text, "Fatal Error", MB_TASKMODAL | MB_ICONERROR);
  ExitProcess(1);
}

}  // namespace platform
