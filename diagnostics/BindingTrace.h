// The trace of library bindings and of the host modules that host functions are
// resolved in.
//
// Hooks: TraceBinding() once per attempt to bind a back-end library, with one of three
// outcomes: the library loaded with all its entry points (library and module), the load
// failed (library, and the file found when one was, called straight after the failed
// load, since the load's error code is read here), or the loaded module lacks an entry
// point (module and the missing name, before the module is released). A loaded module's line carries its version text and description;
// `started`, taken from BindingStarted() just before the load, makes the line carry the
// load's time as well. TraceHostModule() where a host function is
// about to be resolved in a module (the cache's slow path, never on a cached call): one
// "host" line the first time each module comes, none after.
#pragma once

#include "diagnostics/Trace.h"
#include "platform/Platform.h"

namespace diagnostics {

struct Binding {
  const char* library = nullptr;       // the file name asked for; null: the module's
  platform::Module module = nullptr;   // null when the load failed
  const char* missing = nullptr;       // the first entry point the module lacks, or null
  const char* failedPath = nullptr;    // a load that failed: the file found, or null
  int64_t started = -1;                // BindingStarted() before the load; -1: untimed
};

// The moment a load begins, for Binding::started; -1 (and no clock read) with the trace off.
inline int64_t BindingStarted() noexcept {
  return Enabled() ? platform::MicrosecondsSinceLoad() : -1;
}

void TraceBinding(const Binding& binding) noexcept;

namespace detail {
void NoteHostModule(platform::Module module) noexcept;
}  // namespace detail

inline void TraceHostModule(platform::Module module) noexcept {
  if (Enabled()) detail::NoteHostModule(module);
}

}  // namespace diagnostics
