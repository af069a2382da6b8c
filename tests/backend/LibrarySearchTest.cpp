// Where the binders find their libraries: never in the current folder (a copy planted
// beside a document the host opened would run in the host), in the folders of the
// search (PATH among them), and a module of that name that the process already holds,
// wherever it came from.
#include "tests/backend/BackendTestSupport.h"
#include "tests/support/Scratch.h"

#include "platform/Platform.h"

#include <filesystem>

using standin_backends::Library;

namespace {

namespace fs = std::filesystem;

struct Binder {
  Library library;
  int32_t (*bind)();
};
const Binder kBinders[] = {
    {Library::Configuration, &backend::BindConfigurationLibrary},
    {Library::Visa, &backend::BindVisaNameLibrary},
    {Library::Modular, &backend::BindModularInstrumentLibrary},
};

std::string OnDisk(Library library) {
  return scratch::OnDisk(standin_backends::FileName(library));
}

// The file the loaded module of that library came from; empty when none is loaded.
fs::path LoadedFrom(Library library) {
  const platform::Module module = platform::LoadedModule(standin_backends::FileName(library));
  char path[1024] = "";
  if (module == nullptr || !platform::ModuleFilePath(module, path, sizeof path)) return {};
  return path;
}

bool SameFile(const fs::path& left, const fs::path& right) {
  std::error_code error;
  return fs::equivalent(left, right, error);
}

}  // namespace

TEST(LibrarySearch, ACopyInTheCurrentFolderIsNeverLoadedAndACopyOnPathIs) {
  const fs::path planted = scratch::FreshFolder("planted");
  scratch::CopyStandIns(planted);
  fs::current_path(planted);
  for (const Binder& binder : kBinders) {
    SCOPED_TRACE(standin_backends::FileName(binder.library));
    // Looked for again on the next call, and again not here.
    EXPECT_EQ(binder.bind(), -1);
    EXPECT_EQ(binder.bind(), -1);
    EXPECT_EQ(standin_backends::LoadCount(binder.library), 0);
  }

  const fs::path onPath = scratch::FreshFolder("on_path");
  scratch::CopyStandIns(onPath);
  // A relative folder of PATH is the current folder in disguise: it is passed over.
  const std::string path = std::string(".") + scratch::kPathListSeparator + onPath.string();
  scratch::SetEnvironment("PATH", path.c_str());
  for (const Binder& binder : kBinders) {
    SCOPED_TRACE(standin_backends::FileName(binder.library));
    EXPECT_EQ(binder.bind(), 0);
    EXPECT_EQ(standin_backends::LoadCount(binder.library), 1);
    EXPECT_TRUE(SameFile(LoadedFrom(binder.library), onPath / OnDisk(binder.library)))
        << LoadedFrom(binder.library);
  }
}

TEST(LibrarySearch, AModuleOfThatNameAlreadyLoadedIsUsedAsItIs) {
  // A folder that the search never looks in.
  const fs::path elsewhere = scratch::FreshFolder("elsewhere");
  scratch::CopyStandIns(elsewhere);
  for (const Binder& binder : kBinders) {
    SCOPED_TRACE(standin_backends::FileName(binder.library));
    const fs::path file = elsewhere / OnDisk(binder.library);
    platform::LibraryReference held(platform::LoadLibraryByName(file.string().c_str()));
    ASSERT_TRUE(held);
    EXPECT_EQ(binder.bind(), 0);
    // The same module, not a second copy.
    EXPECT_EQ(standin_backends::LoadCount(binder.library), 1);
    EXPECT_TRUE(SameFile(LoadedFrom(binder.library), file)) << LoadedFrom(binder.library);
    held.Detach();  // the binder's reference and this one stay to the end
  }
}
