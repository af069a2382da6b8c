// The process-wide back-end state: the three libraries bound at run time (all entry
// points of a library or none), the configuration handle that the system opens for its
// own use, and the one modular-instrument session that the whole process shares.
//
// Entry points are atomics: a reader loads one and calls it only when it is non-null.
// A binder stores every entry point of a library before it publishes the library as
// bound, and clears them all again when a look-up fails. The binders, and every change
// of configHandle and modInstSession, are serialised by the locks below; readers of the
// two values take no lock.
#pragma once

#include "backend/BackendSignatures.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace backend {

struct ConfigurationEntryPoints {
#define IVINAMES_FIELD(name) std::atomic<name##Function> name{nullptr};
  IVINAMES_CONFIGURATION_ENTRY_POINTS(IVINAMES_FIELD)
};

struct VisaEntryPoints {
  IVINAMES_VISA_ENTRY_POINTS(IVINAMES_FIELD)
};

struct ModularEntryPoints {
  IVINAMES_MODULAR_ENTRY_POINTS(IVINAMES_FIELD)
#undef IVINAMES_FIELD
};

struct BackendState {
  std::atomic<platform::Module> configLibrary{nullptr};
  std::atomic<platform::Module> visaLibrary{nullptr};
  ConfigurationEntryPoints config;
  VisaEntryPoints visa;
  ModularEntryPoints modular;
  std::atomic<IviConfigHandle> configHandle{nullptr};
  std::atomic<uint32_t> modInstSession{0};

  // Held while a binder of that library runs, so that two threads never bind one
  // library at once and no caller sees it half bound.
  std::mutex configBinding;
  std::mutex visaBinding;
  std::mutex modularBinding;
  // Held by every opening or closing of configHandle and by a whole logical-name
  // rebuild, so that the handle is never closed under a rebuild or opened twice.
  std::mutex configHandleLock;
  // Held by every opening, closing or replacing of modInstSession (never during a
  // device enumeration), so that a session is never closed twice or left stored closed.
  std::mutex sessionLock;
};

// The one instance: made on first use (safe from any thread), never destroyed.
BackendState& Backend();

// 0 when the library is bound (or, for the modular library, a session is open or the
// library loaded with all its entry points); -1 otherwise.
int32_t BindConfigurationLibrary();
int32_t BindVisaNameLibrary();
int32_t BindModularInstrumentLibrary();

// The shared modular-instrument session, changed only under sessionLock.
//
// ReplaceModularSession: with no session open, returns 0 and does nothing when
// `whenNone` is DoNothing, and goes on to open one when it is Open. Otherwise closes
// the open session (a failing close returns its status and keeps the session), sets
// modInstSession to 0, opens a new session with "zoModularInstrument" into a fresh value
// and `count`, stores it when the open returned 0, and returns the open's status.
// Returns 0 at once when the library is not bound.
enum class WhenNoSession { DoNothing, Open };
int32_t ReplaceModularSession(int32_t* count, WhenNoSession whenNone);

// Closes the open session, if any and if the library is bound; the close's result is
// not looked at and modInstSession reads 0 afterwards.
void CloseModularSession();

// Opens a session when none is open and the library is bound; a scratch device count.
void OpenModularSessionIfNone();

}  // namespace backend
