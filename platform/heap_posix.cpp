/*
 * Backs the module's heap with malloc and free; since free reports nothing, a release always
 * counts as successful.
 */
#include <cstdlib>

#include "platform/heap.h"

void* PlatformHeapAlloc(std::size_t size) { return std::malloc(size); }

bool PlatformHeapFree(void* block) {
    std::free(block);
    return true;
}
