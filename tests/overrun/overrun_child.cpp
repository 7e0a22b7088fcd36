// The child process of the overrun policy tests. It reaches the policy one
// of two ways and must never come back:
//   overrun_child policy <answer>   calls the policy entry directly
//   overrun_child canary <answer>   breaks a guarded frame's canary, so the
//                                   compiler's check calls the policy
// <answer> is what the exported Win32VGetUseNewSBOHandler returns (ignored
// by the build that exports no host functions).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "child_process.h"
#include "platform/overrun.h"
#if EWP4_HOST_EXPORTS_FUNCTIONS
#include "test_host_functions.h"
#endif

namespace {

volatile size_t overrunLength = 0;

// Guarded by the stack protector (a local array); writes past the array's end
// through a length the compiler cannot see. The sanitizers would catch the
// write first.
__attribute__((noinline, no_sanitize("address", "undefined"))) void OverrunLocalBuffer() {
    char buffer[16];
    volatile char* out = buffer;
    for (size_t i = 0; i < overrunLength; ++i) out[i] = 'x';
    std::printf("%c\n", buffer[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
#if EWP4_HOST_EXPORTS_FUNCTIONS
    TestHost().sboHandlerAnswer = std::atoi(argv[2]);
#endif
    ReportUnhandledExceptionsByExitCode();
    if (std::strcmp(argv[1], "policy") == 0) HandleStackBufferOverrun();
    if (std::strcmp(argv[1], "canary") == 0) {
        overrunLength = 32;  // the array, its padding and the canary above them
        OverrunLocalBuffer();
    }
    return 3;  // the policy came back
}
