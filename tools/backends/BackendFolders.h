// Which folder of stand-in back-end libraries a program loads from: the one helper of
// the tests, the benchmarks and the inspector.
//
// The system looks for the back-end libraries in fixed folders and then on PATH, and a
// program's own folder (a build folder) holds none, so with nothing selected no back-end
// library is found ("not installed"). A program picks its stand-ins (the folder goes
// first on PATH) first thing, before anything binds:
//
//   ASSERT_TRUE(standin_backends::SelectBackends(standin_backends::kFullBackends));
//
// Folders under <build>/backends/ (see tools/backends/CMakeLists.txt):
//   "full"            the three complete libraries
//   "only_stalwen"    the complete configuration library alone
//   "no_<EntryPoint>" the library of that entry point without it, beside complete
//                     copies of the other two libraries; built for
//                     IviIni_OpenIniFile, IviIni_GetDriverPrefix (first and last of the
//                     configuration library), zoModInst_OpenInstalledDevicesSession,
//                     zoModInst_GetInstalledDeviceAttributeViInt32,
//                     IviIni_GetNumberOfVisaNames and IviIni_CleanupRsrcMgr.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace standin_backends {

inline constexpr char kFullBackends[] = "full";
inline constexpr char kConfigurationOnly[] = "only_stalwen";
// The folder whose library lacks `entryPoint`: "no_" followed by its name.
std::string LackingFolder(std::string_view entryPoint);

// Makes a bare-name library load find the stand-ins of <program folder>/backends/<folder>
// from now on. False when that folder holds no stand-in libraries.
bool SelectBackends(std::string_view folder);

// The first of `folders` (relative to the program's folder, '/' between their parts)
// that holds the stand-in libraries, selected as SelectBackends does: its full path, or
// empty when none holds them or it cannot be selected. Each folder looked in is added to
// `tried` (", " between them) when it is given.
std::string SelectFirstBackends(std::initializer_list<std::string_view> folders,
                                std::string* tried = nullptr);

// Loads the three stand-ins of `folder` (a full path, as SelectFirstBackends gives it)
// by their full paths and keeps them for the life of the process: the system takes a
// module already loaded before it looks in any folder, so these serve it whatever
// libraries of the same names the machine holds in the folders it looks in first (the
// inspector's sample lab on a machine with the real libraries). False when one cannot
// be loaded.
bool KeepBackendsLoaded(const std::string& folder);

}  // namespace standin_backends
