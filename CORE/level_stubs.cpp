#include "CORE/level_stubs.h"
