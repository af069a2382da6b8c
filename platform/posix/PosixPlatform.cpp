// POSIX implementation of the platform doorway, for the native builds that run the
// system under the sanitizers (everything but the clock, which is in PosixClock.cpp).
//
// The system names the libraries it looks for by their Windows file names
// ("stalwen.dll", "kdrt.dll"); a native build of such a library carries the same base
// name with ".so" ("stalwen.so"), so a trailing ".dll" is swapped for ".so" here and
// the dynamic loader's own search does the rest.
#include "platform/Platform.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <link.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

void* Native(Module module) { return reinterpret_cast<void*>(module); }
Module Portable(void* module) { return reinterpret_cast<Module>(module); }

std::string NativeName(const char* name) {
  std::string native(name);
  constexpr size_t kSuffix = 4;  // ".dll"
  if (native.size() > kSuffix &&
      strcasecmp(native.c_str() + native.size() - kSuffix, ".dll") == 0) {
    native.replace(native.size() - kSuffix, kSuffix, ".so");
  }
  return native;
}

// The handle that dlopen(NULL) gives: the main program's link_map.
// The main program's handle, taken once: every dlopen counts a reference, and the
// program's handle is the same for the life of the process.
void* MainHandle() {
  static void* const handle = dlopen(nullptr, RTLD_LAZY);
  return handle;
}

// Gives back the reference to this shared object that a detached thread holds, as the
// thread's last act. glibc does not unmap an object while a thread still has to run a
// thread-local destructor from it, so the dlclose here cannot pull the code out from
// under the thread: the object goes at a later unload, once the thread has ended.
struct ThreadReference {
  void* self = nullptr;
  ~ThreadReference() {
    if (self != nullptr) dlclose(self);
  }
};

// The monotonic clock at load, for MicrosecondsSinceLoad.
int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
const int64_t gLoaded = MonotonicMicroseconds();

// Why this thread's last dlopen failed, as LastLoadError tells it.
thread_local uint32_t tLastLoadError = 0;

// Owns a file descriptor for the length of one write.
class FileDescriptor {
 public:
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Copies `text` into `buffer`, cut to fit, always NUL-terminated (size > 0).
void CopyCut(const char* text, char* buffer, size_t size) {
  const size_t length = std::min(std::strlen(text), size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

struct ThreadStart {
  ThreadEntry entry;
  void* context;
  void* self;  // the reference that keeps this code loaded while the thread runs
};

void* ThreadMain(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  // Touched first, so that its destructor (and with it the pin on this object) is
  // registered before anything else can go wrong.
  thread_local ThreadReference reference;
  reference.self = start->self;
  start->entry(start->context);
  return nullptr;
}

struct LoadedSearch {
  const void* handle;
  bool found = false;
};

// Runs under the loader's lock (dl_iterate_phdr holds it for the whole callback), so
// the list of loaded objects cannot change while it is walked.
int SearchLoaded(dl_phdr_info*, size_t, void* raw) {
  auto* search = static_cast<LoadedSearch*>(raw);
  for (const link_map* loaded = _r_debug.r_map; loaded != nullptr; loaded = loaded->l_next) {
    if (static_cast<const void*>(loaded) == search->handle) {
      search->found = true;
      break;
    }
  }
  return 1;  // one walk is enough
}

// The full path of a loaded object whose file has the base name `name`.
struct LoadedByName {
  const char* name;
  std::string path;
};

// Runs under the loader's lock, as SearchLoaded.
int FindLoadedByName(dl_phdr_info* info, size_t, void* raw) {
  auto* search = static_cast<LoadedByName*>(raw);
  const char* path = info->dlpi_name;
  if (path == nullptr || path[0] == '\0') return 0;  // the main program
  const char* slash = std::strrchr(path, '/');
  if (std::strcmp(slash != nullptr ? slash + 1 : path, search->name) != 0) return 0;
  search->path = path;
  return 1;
}

// Adds `folder` without its trailing slashes (the root keeps its own), unless it is
// relative (or empty) or already listed.
void AddFolder(std::vector<std::string>& folders, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder.front() != '/') return;
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(std::move(folder));
  }
}

bool IsFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Notes why a dlopen failed, as LastLoadError tells it.
void NoteLoadError() {
  // dlopen leaves errno set when no file could be opened, but not for a file that is no
  // library (nor always under the sanitizers' own dlopen).
  tLastLoadError = errno != 0 ? static_cast<uint32_t>(errno) : ENOEXEC;
}

}  // namespace

std::vector<std::string> LibrarySearchFolders() {
  std::vector<std::string> folders;
  char program[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  if (length > 0) {
    std::string folder(program, static_cast<size_t>(length));
    folder.erase(folder.find_last_of('/') + 1);
    AddFolder(folders, std::move(folder));
  }
  // PATH stands in for the Windows search's own folders; it is read as it stands now.
  const char* path = std::getenv("PATH");
  const std::string text = path != nullptr ? path : "";
  for (size_t at = 0; at <= text.size();) {
    const size_t end = std::min(text.find(':', at), text.size());
    AddFolder(folders, text.substr(at, end - at));
    at = end + 1;
  }
  return folders;
}

Module LoadLibraryBySearch(const char* fileName, std::string* failed) {
  const std::string native = NativeName(fileName);
  LoadedByName loaded{native.c_str(), {}};
  dl_iterate_phdr(FindLoadedByName, &loaded);
  if (!loaded.path.empty()) {
    // One more reference to the object already there, as a load of it gives.
    if (void* module = dlopen(loaded.path.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
      return Portable(module);
    }
  }
  for (const std::string& folder : LibrarySearchFolders()) {
    const std::string file = folder + (folder.back() == '/' ? "" : "/") + native;
    if (!IsFile(file)) continue;
    // The first file found is the library, whether or not it loads.
    errno = 0;
    void* module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      NoteLoadError();
      if (failed != nullptr) *failed = file;
    }
    return Portable(module);
  }
  tLastLoadError = ENOENT;
  return nullptr;
}

Module LoadLibraryByName(const char* name) {
  const std::string native = NativeName(name);
  errno = 0;
  void* module = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) NoteLoadError();
  return Portable(module);
}

uint32_t LastLoadError() { return tLastLoadError; }

Symbol FindExport(Module module, const char* name) {
  void* handle = Native(module);
  void* address = dlsym(handle, name);
  if (address == nullptr) return nullptr;
  // dlsym also searches the module's dependencies (and, for the main program, every
  // global object); an export counts only when it is the module's own. The owner is
  // found by address range (lock-free, no symbol-table walk), since every host call
  // asks this.
  dl_find_object found{};
  if (_dl_find_object(address, &found) != 0 || static_cast<void*>(found.dlfo_link_map) != handle) {
    return nullptr;
  }
  return reinterpret_cast<Symbol>(address);
}

void ReleaseLibrary(Module module) { dlclose(Native(module)); }

Module MainModule() { return Portable(MainHandle()); }

Module LoadedModule(const char* name) {
  void* module = dlopen(NativeName(name).c_str(), RTLD_LAZY | RTLD_NOLOAD);
  // RTLD_NOLOAD still counts a reference; give it back: the module stays loaded by
  // whoever loaded it, and its handle stays valid as long as it does.
  if (module != nullptr) dlclose(module);
  return Portable(module);
}

bool IsModuleLoaded(Module module) {
  if (module == nullptr) return true;
  // A glibc handle is the module's link_map; the loader's list of loaded modules is
  // searched by address, so a stale handle is compared, never dereferenced.
  LoadedSearch search{Native(module)};
  dl_iterate_phdr(SearchLoaded, &search);
  return search.found;
}

bool ModuleFilePath(Module module, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  link_map* map = nullptr;
  if (dlinfo(Native(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return false;
  // The main program's entry carries no name; a library's is the name it was found by,
  // which may be relative to the folder that was current then.
  char found[PATH_MAX];
  const char* name = map->l_name;
  if (name == nullptr || name[0] == '\0') {
    const ssize_t length = readlink("/proc/self/exe", found, sizeof found - 1);
    if (length <= 0) return false;
    found[length] = '\0';
    name = found;
  }
  char absolute[PATH_MAX];
  CopyCut(realpath(name, absolute) != nullptr ? absolute : name, buffer, size);
  return true;
}

uint32_t ModuleImageVersionWord(Module module) {
  // ELF objects carry no image version. The stand-in is a 32-bit FNV-1a hash of the
  // base name of the module's file (the main program's is empty): copies of one library
  // loaded from two folders share a key, as two DLLs of one image version do on
  // Windows, and different libraries almost always differ. The key only picks the slot
  // a resolution is kept in, and a slot is trusted only for the module it holds, so a
  // collision costs no more than a fresh resolution.
  // A glibc handle is the module's link_map, as dlinfo would give it; read directly,
  // since every host call asks (dlinfo runs under the loader's error-catching frame).
  const auto* map = static_cast<const link_map*>(Native(module));
  if (map == nullptr) return 0;
  constexpr uint32_t kBasis = 2166136261u;
  uint32_t hash = kBasis;
  // One pass: the hash starts again after each '/', so it ends as the base name's.
  for (const char* c = map->l_name != nullptr ? map->l_name : ""; *c != '\0'; ++c) {
    hash = *c == '/' ? kBasis : (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  return hash;
}

Module OwnModule() {
  Dl_info self{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OwnModule), &self, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    return nullptr;
  }
  // A glibc handle is the object's link_map; no reference is taken.
  return Portable(map);
}

bool ModuleVersionString(Module, const char*, char* buffer, size_t size) {
  if (size > 0) buffer[0] = '\0';
  return false;
}

void* ThreadLocalValue(uint32_t index) {
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool StartDetachedThread(ThreadEntry entry, void* context) {
  Dl_info self{};
  void* reference = nullptr;
  // The object holding this code; the main program's l_name is empty and is never
  // unloaded, so it needs no reference.
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&StartDetachedThread), &self,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    reference = dlopen(map->l_name, RTLD_LAZY | RTLD_NOLOAD);
  }
  auto start = std::make_unique<ThreadStart>(ThreadStart{entry, context, reference});
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, ThreadMain, start.get());
  pthread_attr_destroy(&attributes);
  if (failed != 0) {
    if (reference != nullptr) dlclose(reference);
    return false;
  }
  start.release();  // the thread owns it now
  return true;
}

void SleepMilliseconds(uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

// The pauses' one condition: statically initialised and never destroyed, so that a
// detached worker may still wake it while the program ends. It waits by the monotonic
// clock; its lock is held only while a pause asks its `ended`.
namespace {
constinit pthread_mutex_t gPauseLock = PTHREAD_MUTEX_INITIALIZER;
constinit pthread_cond_t gPauseWoken = PTHREAD_COND_INITIALIZER;
}  // namespace

void PauseUntil(uint32_t milliseconds, PauseEnded ended, const void* context) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  const int64_t nanoseconds = deadline.tv_nsec + int64_t{milliseconds % 1000} * 1000000;
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
  deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  pthread_mutex_lock(&gPauseLock);
  while (!ended(context)) {
    if (pthread_cond_clockwait(&gPauseWoken, &gPauseLock, CLOCK_MONOTONIC, &deadline) ==
        ETIMEDOUT) {
      break;
    }
  }
  pthread_mutex_unlock(&gPauseLock);
}

void WakePauses() {
  // Taken and given back: a pause between its `ended` and its wait holds the lock, so
  // this wake cannot fall between the two.
  pthread_mutex_lock(&gPauseLock);
  pthread_mutex_unlock(&gPauseLock);
  pthread_cond_broadcast(&gPauseWoken);
}

int64_t MicrosecondsSinceLoad() { return MonotonicMicroseconds() - gLoaded; }

LocalTime LocalTimeNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return {local.tm_year + 1900,
          local.tm_mon + 1,
          local.tm_mday,
          local.tm_hour,
          local.tm_min,
          local.tm_sec,
          static_cast<int32_t>(now.tv_nsec / 1000000),
          static_cast<int32_t>(local.tm_gmtoff / 60)};
}

uint32_t CurrentThreadId() { return static_cast<uint32_t>(gettid()); }
uint32_t CurrentProcessId() { return static_cast<uint32_t>(getpid()); }

bool EnvironmentValue(const char* name, char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = '\0';
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] == '\0' || std::strlen(value) >= size) return false;
  CopyCut(value, buffer, size);
  return true;
}

bool AppendToFile(const char* path, const char* bytes, size_t length) {
  // O_APPEND: each write lands at the end as one piece, whoever else appends.
  const FileDescriptor file(open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (file.get() < 0) return false;
  return write(file.get(), bytes, length) == static_cast<ssize_t>(length);
}

void WriteDebugOutput(const char* text) {
  // One write, so that lines of several threads do not mix.
  const ssize_t ignored = write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

void FatalError(const char* text) {
  std::fprintf(stderr, "Fatal Error: %s\n", text);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace platform
