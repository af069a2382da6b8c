// The test programs' main. A program waits, before it ends, for the threads that the
// system and the tests started to end (at most a few seconds): the system's workers are
// detached, and a test may end while one it started is still finishing its run.
// - Under Wine a process that ends while such a thread still runs now and then crashes on
//   its way out (a segmentation fault of Wine itself, after every test has passed).
// - In the native AddressSanitizer build the leak check at exit runs while such a
//   thread is still ending: the C library's per-thread state (the text of a failed
//   library load) is no longer seen from the thread and not yet freed, and is reported
//   as a leak. The check still runs, after the wait.
#include <gtest/gtest.h>

// Of the native builds only the AddressSanitizer one checks for leaks at exit. The thread
// sanitizer starts a thread of its own with the first thread a test starts, which lives to
// the end, so that build does not wait.
#if defined(__SANITIZE_ADDRESS__)
#define IVINAMES_LEAKS_CHECKED_AT_EXIT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define IVINAMES_LEAKS_CHECKED_AT_EXIT 1
#endif
#endif

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>

namespace {

using QueryThreadFunction = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
constexpr int kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress

// Whether a thread started in this program's own image. Threads started through the C
// runtime (the system's workers, std::thread) start in the runtime's DLL; the test
// framework's watcher threads start in the program, and live as long as the thread they
// watch, so they are not waited for.
bool StartedInTheProgram(DWORD id, QueryThreadFunction query) {
  const HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, id);
  if (thread == nullptr) return true;
  void* start = nullptr;
  const bool known = query(thread, kThreadStartAddress, &start, sizeof(start), nullptr) == 0;
  CloseHandle(thread);
  HMODULE module = nullptr;
  return !known ||
         (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             static_cast<const char*>(start), &module) &&
          module == GetModuleHandleA(nullptr));
}

// Whether a thread of this process other than this one and the test framework's is
// still there.
bool AnotherThreadRuns() {
  const auto query = reinterpret_cast<QueryThreadFunction>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
  if (query == nullptr) return false;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more && !found;
       more = Thread32Next(snapshot, &entry)) {
    found = entry.th32OwnerProcessID == GetCurrentProcessId() &&
            entry.th32ThreadID != GetCurrentThreadId() &&
            !StartedInTheProgram(entry.th32ThreadID, query);
  }
  CloseHandle(snapshot);
  return found;
}

// Threads are told apart by where they started: there is nothing to note first.
void NoteTheFirstThreads() {}

}  // namespace
#elif defined(IVINAMES_LEAKS_CHECKED_AT_EXIT)
#include "tests/support/ThreadCount.h"

namespace {

using testing_threads::ThreadCount;

// The threads there before any test ran.
size_t gFirstThreads = 0;

void NoteTheFirstThreads() { gFirstThreads = ThreadCount(); }

bool AnotherThreadRuns() { return ThreadCount() > gFirstThreads; }

}  // namespace
#else
namespace {

// Nothing to wait for: the process ends with no check that a running thread upsets.
void NoteTheFirstThreads() {}
bool AnotherThreadRuns() { return false; }

}  // namespace
#endif

#include <chrono>
#include <thread>

namespace {

void WaitForTheOtherThreads() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (AnotherThreadRuns() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

int main(int argc, char** argv) {
  NoteTheFirstThreads();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  WaitForTheOtherThreads();
  return result;
}
