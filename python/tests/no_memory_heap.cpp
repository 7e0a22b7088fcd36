// A heap with nothing to give, for a module whose every allocation fails:
// the package's tests load it to see MemoryError raised.
#include "platform/heap.h"

void* PlatformHeapAlloc(std::size_t) { return nullptr; }

bool PlatformHeapFree(void*) { return false; }
