/*
 * A counting heap over malloc behind the platform's two heap functions, with its state in one
 * static FaultHeap.
 */
#include "fault_heap.h"

#include <cstdlib>

#include "platform/heap.h"

FaultHeap& TestHeap() {
    static FaultHeap heap;
    return heap;
}

void ResetTestHeap() { TestHeap() = FaultHeap{}; }

void* PlatformHeapAlloc(std::size_t size) {
    FaultHeap& heap = TestHeap();
    // With failAfter 2, two requests succeed and later ones get null, as a refusal leaves the
    // count unchanged.
    if (heap.failAfter >= 0 && heap.allocations >= heap.failAfter) return nullptr;
    void* block = std::malloc(size);
    if (block == nullptr) return nullptr;
    ++heap.allocations;
    ++heap.outstanding;
    return block;
}

bool PlatformHeapFree(void* block) {
    --TestHeap().outstanding;
    std::free(block);
    return true;
}
