#include "MOBYS/levelobjects_stubs.h"

void CowBell_ResetCount() {}
