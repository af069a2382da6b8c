// The exports for the modular-instrument devices and the VISA resource names.
// The device queries work on the one session the whole process shares; the VISA
// queries forward to the VISA-name library unchanged, and list handles are the caller's.
#include "backend/BackendState.h"
#include "backend/Forwarding.h"
#include "backend/QueryExports.h"

namespace {

using backend::EntryPoint;
using backend::VisaEntryPoints;

enum : int32_t { kNameAttribute = 0, kClassAttribute = 3, kPrefixAttribute = 4 };

// A reading is a probe for the size and a fill with it, both on one session value.
int32_t ReadDeviceAttribute(int32_t index, int32_t attribute, char* buffer) {
  // Opens the shared session when none is open, so no earlier open is needed.
  if (const int32_t status = backend::BindModularInstrumentLibrary(); status != 0) {
    return status;
  }
  // The session stays open from the probe to the fill: a close or replacement in
  // between is left to this reading's end.
  return backend::ReadDeviceAttribute(backend::TakeModularSession(), index, attribute, buffer);
}

template <typename Function, typename... Arguments>
int32_t Forward(const EntryPoint<Function> VisaEntryPoints::*entryPoint,
                Arguments... arguments) {
  return backend::QueryBoundary([&] {
    // The program's list lives on the resource manager: a release's clean-up is left to
    // this call's end, and this call waits for nothing.
    const backend::ResourceManager::Use use = backend::UseResourceManagerForProgram();
    return backend::BindAndForward(&backend::BindVisaNameLibrary, backend::VisaEntries(),
                                   entryPoint, arguments...);
  });
}

}  // namespace

extern "C" {

int32_t IviIni_GetNumberOfModularInstruments(void*, int32_t* count) {
  // Re-reads the installed devices by replacing the session; no session, no effect.
  return backend::QueryBoundary([&] {
    backend::SessionLease made;
    const int32_t status =
        backend::ReplaceModularSession(count, backend::WhenNoSession::DoNothing, &made);
    // The new session's view reads as current, so the control would never learn of a
    // change that this count took; it is kept for the control's requests.
    if (made) backend::NoteDeviceChangeTaken();
    return status;
  });
}

int32_t IviIni_GetModularInstrumentName(void*, int32_t index, char* buffer) {
  return backend::QueryBoundary([&] { return ReadDeviceAttribute(index, kNameAttribute, buffer); });
}

int32_t IviIni_GetModularInstrumentClass(void*, int32_t index, char* buffer) {
  return backend::QueryBoundary([&] { return ReadDeviceAttribute(index, kClassAttribute, buffer); });
}

int32_t IviIni_GetModularInstrumentPrefix(void*, int32_t index, char* buffer) {
  return backend::QueryBoundary([&] { return ReadDeviceAttribute(index, kPrefixAttribute, buffer); });
}

int32_t IviIni_GetNumberOfVisaNames(int32_t* count, char* firstName, uint32_t* list) {
  return Forward(&VisaEntryPoints::IviIni_GetNumberOfVisaNames, count, firstName, list);
}

int32_t IviIni_GetNextVisaName(uint32_t list, char* name) {
  return Forward(&VisaEntryPoints::IviIni_GetNextVisaName, list, name);
}

int32_t IviIni_CloseVisaNameList(uint32_t list) {
  return Forward(&VisaEntryPoints::IviIni_CloseVisaNameList, list);
}

}  // extern "C"
