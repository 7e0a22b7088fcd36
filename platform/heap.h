// The process heap: every record the module owns comes from here.
#pragma once

#include <cstddef>

// Not zeroed; null when the heap has nothing to give.
void* PlatformHeapAlloc(std::size_t size);
// True when the heap took the block back.
bool PlatformHeapFree(void* block);
