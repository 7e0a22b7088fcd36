// The fuzz target's own checks (sanitizers aside: the heap, the work bound,
// the end of the text) on every input of its seed corpus and on every input
// that once made it fail, as part of the unit suite.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fault_heap.h"
#include "test_host_functions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int ReplayDirectory(const std::filesystem::path& directory) {
    int inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<uint8_t> input((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
        // Any failed check aborts the run, which fails the suite.
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0);
        ++inputs;
    }
    ResetTestHost();
    ResetTestHeap();
    return inputs;
}

TEST(FuzzReplay, SeedCorpusAndRegressions) {
    const std::filesystem::path fuzz = EWP4_FUZZ_DIR;
    if (!std::filesystem::is_directory(fuzz / "corpus"))
        GTEST_SKIP() << "no source tree at " << fuzz.string();
    EXPECT_GE(ReplayDirectory(fuzz / "corpus"), 80);
    EXPECT_GE(ReplayDirectory(fuzz / "regressions"), 1);
}

}  // namespace
