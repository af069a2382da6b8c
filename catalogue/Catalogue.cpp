// The three process-wide catalogues, made when the system is loaded and destroyed when
// it is unloaded. Their making is light (empty lists and a lock's initial state); they
// are not constinit only because this toolchain's std::mutex has no constant
// constructor.
#include "catalogue/Catalogue.h"

namespace catalogue {
namespace {

Catalogue<NameEntry> gLogicalNames;
Catalogue<NameEntry> gModularInstruments;
Catalogue<ResourceEntry> gVisaResources;

}  // namespace

Catalogue<NameEntry>& LogicalNameCatalogue() { return gLogicalNames; }
Catalogue<NameEntry>& ModularInstrumentCatalogue() { return gModularInstruments; }
Catalogue<ResourceEntry>& VisaResourceCatalogue() { return gVisaResources; }

}  // namespace catalogue
