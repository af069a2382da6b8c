// What tests that plant files need: a scratch folder of the running test, and the
// process's environment set as the system reads it back.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace scratch {

#if defined(_WIN32)
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif

// "ivinames-<suite>.<test>-<process>" and `suffix`: a name in the temporary folder that
// no other test or process uses.
std::string Name(std::string_view suffix);
// That folder, empty and made anew.
std::filesystem::path FreshFolder(std::string_view suffix);

// Sets (or, with null, removes) a variable of this process's environment; fails the test
// when the system refuses.
void SetEnvironment(const char* name, const char* value);

// A copy of the stand-in back-end libraries of <program folder>/backends/full in `folder`.
void CopyStandIns(const std::filesystem::path& folder);

// `file` ("stalwen.dll") as it is named on disk here (natively "stalwen.so").
std::string OnDisk(std::string_view file);

}  // namespace scratch
