/*
 * Takes blocks from the Win32 process heap and passes on HeapFree's own verdict.
 */
#include <windows.h>

#include "platform/heap.h"

void* PlatformHeapAlloc(std::size_t size) { return HeapAlloc(GetProcessHeap(), 0, size); }

bool PlatformHeapFree(void* block) { return HeapFree(GetProcessHeap(), 0, block) != FALSE; }
