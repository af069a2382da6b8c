// POSIX implementation of the platform doorway, for the native builds that run the
// system under the sanitizers (everything but the clock, which is in PosixClock.cpp).
#include "platform/Platform.h"

#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace platform {
namespace {

void* Native(Module module) { return reinterpret_cast<void*>(module); }
Module Portable(void* module) { return reinterpret_cast<Module>(module); }

struct ThreadStart {
  ThreadEntry entry;
  void* context;
  void* self;  // the reference that keeps this code loaded while the thread runs
};

void* ThreadMain(void* raw) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(raw));
  start->entry(start->context);
  void* self = start->self;
  start.reset();
  // POSIX has no way to give the reference back and end the thread in one step; the
  // native builds never unload the system, so the short return path after this call
  // does not outlive the code it runs in.
  if (self != nullptr) dlclose(self);
  return nullptr;
}

}  // namespace

Module LoadLibraryByName(const char* name) { return Portable(dlopen(name, RTLD_NOW)); }

Symbol FindExport(Module module, const char* name) {
  return reinterpret_cast<Symbol>(dlsym(Native(module), name));
}

void ReleaseLibrary(Module module) { dlclose(Native(module)); }

Module MainModule() { return Portable(dlopen(nullptr, RTLD_NOW)); }

Module LoadedModule(const char* name) {
  void* module = dlopen(name, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD still counts a reference; give it back; the module stays loaded by
  // whoever loaded it, and its handle stays valid as long as it does.
  if (module != nullptr) dlclose(module);
  return Portable(module);
}

bool IsModuleLoaded(Module module) {
  if (module == nullptr) return true;
  // A glibc handle is the module's link_map; the loader's list of loaded modules is
  // searched by address, so a stale handle is compared, never dereferenced.
  for (const link_map* loaded = _r_debug.r_map; loaded != nullptr; loaded = loaded->l_next) {
    if (static_cast<const void*>(loaded) == Native(module)) return true;
  }
  return false;
}

uint32_t ModuleImageVersionWord(Module module) {
  // ELF objects carry no image version. The stand-in is a 32-bit FNV-1a hash of the
  // module's file name: modules from one file share a key, as modules with one image
  // version do on Windows, and different files almost always differ.
  link_map* map = nullptr;
  if (dlinfo(Native(module), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return 0;
  uint32_t hash = 2166136261u;
  for (const char* c = map->l_name; c != nullptr && *c != '\0'; ++c) {
    hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  }
  return hash;
}

void* ThreadLocalValue(uint32_t index) {
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}

bool StartDetachedThread(ThreadEntry entry, void* context) {
  Dl_info self{};
  void* reference = nullptr;
  if (dladdr(reinterpret_cast<void*>(&StartDetachedThread), &self) != 0 &&
      self.dli_fname != nullptr) {
    reference = dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD);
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

void FatalError(const char* text) {
  std::fprintf(stderr, "Fatal Error: %s\n", text);
  std::fflush(stderr);
  _exit(1);
}

}  // namespace platform
