#include "catalogue/Snapshot.h"

namespace catalogue {

const void* Snapshot::ListOf(Source source) const {
  switch (source) {
    case Source::Logical:
      return logical.get();
    case Source::Modular:
      return modular.get();
    case Source::Visa:
      break;
  }
  return visa.get();
}

ListIdentity Snapshot::IdentityOf(Source source) const {
  switch (source) {
    case Source::Logical:
      return ListIdentity(logical);
    case Source::Modular:
      return ListIdentity(modular);
    case Source::Visa:
      break;
  }
  return ListIdentity(visa);
}

bool Snapshot::Is(const PerSource<ListIdentity>& sortedOn) const {
  for (const Source source : kSources) {
    if (!sortedOn[source].Is(ListOf(source))) return false;
  }
  return true;
}

}  // namespace catalogue
