// The instance block: allocation, release and the host's user values.
#include <cstring>

#include "instance/proc_block.h"
#include "module/exports.h"
#include "platform/heap.h"

extern "C" EWP4_EXPORT ProcBlock* VwAllocProc(void) {
    auto* block = static_cast<ProcBlock*>(PlatformHeapAlloc(sizeof(ProcBlock)));
    if (block == nullptr) return nullptr;
    std::memset(block, 0, sizeof *block);
    block->self = block;
    return block;
}

// A block the host made itself has no self and is not the module's to free;
// null is nothing to free, as with free().
extern "C" EWP4_EXPORT void VwFreeProc(ProcBlock* procBlock) {
    if (procBlock != nullptr && procBlock->self != nullptr) PlatformHeapFree(procBlock->self);
}

extern "C" EWP4_EXPORT void VwSetUser(void* userValue1, void* userValue2, ProcBlock* procBlock) {
    procBlock->userValue1 = userValue1;
    procBlock->userValue2 = userValue2;
}
