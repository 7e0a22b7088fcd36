// The heap the unit tests link the module with: it counts blocks and can
// refuse an allocation on demand.
#pragma once

#include <cstdint>

struct FaultHeap {
    int64_t failAfter = -1;   // allocations that succeed before one fails; -1 never
    int64_t allocations = 0;  // successful allocations
    int64_t outstanding = 0;  // blocks not yet released
};

FaultHeap& TestHeap();
void ResetTestHeap();
