// libFuzzer's own mutations, then the records' claims cut to the input
// (overlong_claims.h). One mutant in 256 keeps its claims, so reading far
// past the end is still explored now and then.
#include <cstddef>
#include <cstdint>

#include "control_block.h"
#include "overlong_claims.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {
constexpr unsigned kUncutOneIn = 256;
}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned seed) {
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (seed % kUncutOneIn != 0 && size > kFuzzControlSize)
        CutOverlongClaims(data + kFuzzControlSize, size - kFuzzControlSize);
    return size;
}
