#include <cstdio>
#include "platform/memmap/memmap.h"
int main() { plat::MapConsoleMemory(); std::puts("launcher"); return 0; }
