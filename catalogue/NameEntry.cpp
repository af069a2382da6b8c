#include "catalogue/NameEntry.h"
