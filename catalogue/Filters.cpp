#include "catalogue/Filters.h"

#include "hostbind/HostFunctions.h"
#include "hostbind/HostStatus.h"

#include <cstring>
#include <new>

namespace catalogue {
namespace {

using hostbind::HostHandle;
using hostbind::OwnedText;
using hostbind::VariantRef;

constexpr uint32_t kNameEntryBit = 0x1000;
constexpr uint32_t kResourceEntryBit = 0x2000;

// The display filter, 0 when the control has none. Any other failing status is the
// caller's to return, with nothing selected.
int32_t ReadDisplayFilter(VariantRef attributes, uint32_t* filter) {
  *filter = 0;
  const int32_t status =
      hostbind::KdVariantPStrGetUI32Attr(&attributes, hostbind::kDisplayFilterKey, filter);
  if (status == 0) return 0;
  // An absent or unreadable filter selects nothing, whatever the host left in the value.
  *filter = 0;
  return status == hostbind::kHostAttributeAbsent ? 0 : status;
}

// The type class as owned text (null for none); an absent attribute is no error.
int32_t ReadTypeClass(VariantRef attributes, OwnedText* text) {
  HostHandle handle{};
  int32_t status =
      hostbind::KdVariantPStrGetStringAttr(&attributes, hostbind::kTypeClassKey, &handle);
  if (status == 0) status = hostbind::TakeHostText(text, &handle);
  return status == hostbind::kHostAttributeAbsent ? 0 : status;
}

// "Ivi" in any case stands for every class.
bool NarrowsByClass(const char* typeClass) {
  if (typeClass == nullptr || typeClass[0] == '\0') return false;
  return !EqualIgnoringCase(typeClass, std::strlen(typeClass), "Ivi", 3);
}

}  // namespace

int32_t FilterNameEntries(const NameEntryList& source, NameEntryList* result,
                          VariantRef attributes) {
  uint32_t filter = 0;
  int32_t status = ReadDisplayFilter(attributes, &filter);
  if (status != 0) return status;
  if ((filter & kNameEntryBit) == 0) {
    result->clear();
    return 0;
  }
  OwnedText typeClass;
  status = ReadTypeClass(attributes, &typeClass);
  try {
    NameEntryList kept;
    if (NarrowsByClass(typeClass.get())) {
      for (const NameEntry& entry : source) {
        if (MatchesTypeClass(entry, typeClass.get())) kept.push_back(entry);
      }
    } else {
      kept = source;
    }
    result->swap(kept);
  } catch (const std::bad_alloc&) {
    // A half-filtered list would show names the control did not ask for: show none.
    result->clear();
    return hostbind::kHostOutOfMemory;
  }
  return status;
}

int32_t FilterResourceEntries(const ResourceEntryList& source, ResourceEntryList* result,
                              VariantRef attributes) {
  uint32_t filter = 0;
  const int32_t status = ReadDisplayFilter(attributes, &filter);
  if (status != 0) return status;
  if ((filter & kResourceEntryBit) == 0) {
    result->clear();
    return 0;
  }
  try {
    ResourceEntryList kept = source;
    result->swap(kept);
  } catch (const std::bad_alloc&) {
    result->clear();
    return hostbind::kHostOutOfMemory;
  }
  return 0;
}

}  // namespace catalogue
