// The host releases the DLL while a background refresh is parked in a slow back-end
// library: the DLL stays mapped under the worker and goes once the worker has ended; and
// a DLL that traces goes once its trace writer has written its lines.
#include "tools/backends/StandInHub.h"
#include "tools/host/HostStandIn.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

using GetIOControlNamesFunction = uint32_t (*)(uint32_t, const unsigned char*, void*,
                                               KdRawHandle*, void*, int32_t);

constexpr char kDllName[] = "ivinames.dll";
constexpr char kVisaWalk[] = "IviIni_GetNumberOfVisaNames";
constexpr unsigned char kIvi[] = {3, 'I', 'V', 'I'};

// The DLL beside this program: both are built into the build folder's root.
std::string DllBesideProgram() {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + kDllName;
}

// Bounded poll, for events that only another thread's end brings about.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A lab of one VISA name, and the DLL loaded as the host loads it; its name-list entry
// point, or null.
GetIOControlNamesFunction LoadOnALab(HMODULE* dll) {
  EXPECT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
  standin_backends::Scenario lab;
  lab.visaNames = {"GPIB0::2::INSTR"};
  standin_backends::SetScenario(lab);
  *dll = LoadLibraryA(DllBesideProgram().c_str());
  EXPECT_NE(*dll, nullptr) << DllBesideProgram();
  if (*dll == nullptr) return nullptr;
  // Through the generic function type, as any look-up by name must.
  return reinterpret_cast<GetIOControlNamesFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(*dll, "GetIOControlNames")));
}

}  // namespace

TEST(Unload, ReleasedDuringARefreshStaysLoadedUntilTheRefreshEnds) {
  standin_backends::Hold(kVisaWalk);
  HMODULE dll = nullptr;
  const GetIOControlNamesFunction names = LoadOnALab(&dll);
  ASSERT_NE(names, nullptr);
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, std::nullopt);

  // Past the warm-up; the first answer after it is the full refresh, which starts the
  // VISA refresh that the gate parks.
  KdRawHandle list = nullptr;
  uint32_t status = 2;
  ASSERT_TRUE(Eventually([&] {
    status = names(7, kIvi, nullptr, &list, attributes.value, 2);
    return status != 2;
  }));
  EXPECT_EQ(status, 0u);
  standin::ReleaseAsHost(hostbind::HostHandle{list});
  ASSERT_TRUE(standin_backends::WaitUntilHeld(kVisaWalk));

  FreeLibrary(dll);  // the host's only reference
  EXPECT_EQ(GetModuleHandleA(kDllName), dll) << "unmapped under a running worker";

  standin_backends::Release(kVisaWalk);
  EXPECT_TRUE(Eventually([] { return GetModuleHandleA(kDllName) == nullptr; }))
      << "still loaded after the last worker ended";
  const auto walks = standin_backends::Calls("IviIni_CloseVisaNameList");
  ASSERT_EQ(walks.size(), 1u);
  EXPECT_TRUE(walks[0].result.has_value()) << "the worker's run ended";
  EXPECT_EQ(standin::FaultReport(), "");
  EXPECT_TRUE(standin::LiveHandles().empty());
}

// The trace's writer holds the DLL only while lines wait: once they are written, a
// release of the host's last reference unmaps it.
TEST(Unload, ATracingPlugInGoesOnceItsLinesAreWritten) {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  const std::string trace =
      std::string(folder) + "ivinames-unload-" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(trace.c_str());
  ASSERT_NE(SetEnvironmentVariableA("IVINAMES_TRACE", trace.c_str()), 0);
  HMODULE dll = nullptr;
  const GetIOControlNamesFunction names = LoadOnALab(&dll);
  ASSERT_NE(names, nullptr);
  const hostbind::VariantRef attributes = standin::MakeControlAttributes(0x3000, std::nullopt);
  KdRawHandle list = nullptr;
  ASSERT_TRUE(Eventually([&] { return names(7, kIvi, nullptr, &list, attributes.value, 2) != 2; }));
  standin::ReleaseAsHost(hostbind::HostHandle{list});

  FreeLibrary(dll);
  EXPECT_TRUE(Eventually([] { return GetModuleHandleA(kDllName) == nullptr; }))
      << "still loaded after its workers and its trace writer had ended";
  std::ifstream file(trace, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(" start "), std::string::npos) << text;
  EXPECT_NE(text.find(" request "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n') << "a line cut short";
  file.close();
  DeleteFileA(trace.c_str());
  EXPECT_EQ(standin::FaultReport(), "");
}
