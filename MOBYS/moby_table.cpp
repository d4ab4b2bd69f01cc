// The built-in registry of moby types: {name signature, class} pairs in ascending order of the
// upper-cased type name. Each moby type adds its entry here when it is built.
#include "ENGINE/moby.h"

const MobyTableEntry MobyTable[] = {
    {0, nullptr},  // no moby type is built yet; the count below keeps this entry out of the search
};
const uint32_t MobyTableCount = 0;
