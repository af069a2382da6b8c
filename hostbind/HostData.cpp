#include "hostbind/HostData.h"
