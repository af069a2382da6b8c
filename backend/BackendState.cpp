#include "backend/BackendState.h"
