// The stack overrun policy ends the child process that reaches it; how the
// child ended shows which branch ran. On Windows the host's answer non-zero
// must give the host a non-continuable STATUS_STACK_BUFFER_OVERRUN software
// exception, zero or no answer the fail-fast report (which no exception
// handler sees). On POSIX the stand-ins are SIGABRT and SIGILL.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "child_process.h"

namespace {

struct Case {
    bool hostExports;    // the child exports Win32VGetUseNewSBOHandler
    const char* how;     // "policy" or "canary"
    const char* answer;  // what that function answers
    bool hostException;  // expected: the host's exception, else fail-fast
};

std::string Describe(const Case& c) {
    return std::string(c.hostExports ? "host answers " + std::string(c.answer)
                                     : "no host function") +
           ", " + c.how;
}

void PrintTo(const Case& c, std::ostream* out) { *out << Describe(c); }

class OverrunPolicy : public ::testing::TestWithParam<Case> {};

TEST_P(OverrunPolicy, EndsTheProcessTheWayTheHostAsked) {
    const Case& c = GetParam();
    const ChildEnd end = RunChildProcess(
        c.hostExports ? EWP4_OVERRUN_CHILD : EWP4_OVERRUN_CHILD_BARE, {c.how, c.answer});
    ASSERT_TRUE(end.ran) << end.error;
#if defined(_WIN32)
    constexpr uint32_t kStackBufferOverrun = 0xC0000409;
    EXPECT_EQ(end.exitCode, c.hostException ? kExitStackOverrunException : kStackBufferOverrun)
        << Describe(c) << ": exit code 0x" << std::hex << end.exitCode;
#else
    ASSERT_TRUE(end.signaled) << Describe(c) << ": exit status " << end.exitCode;
    EXPECT_EQ(end.signal, c.hostException ? SIGABRT : SIGILL) << Describe(c);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Branches, OverrunPolicy,
    ::testing::Values(Case{true, "policy", "1", true}, Case{true, "policy", "-7", true},
                      Case{true, "policy", "0", false}, Case{false, "policy", "1", false},
                      Case{true, "canary", "1", true}, Case{true, "canary", "0", false},
                      Case{false, "canary", "1", false}),
    [](const ::testing::TestParamInfo<Case>& param) {
        std::string name = param.param.hostExports ? "HostAnswers" : "NoHostFunction";
        if (param.param.hostExports)
            for (const char* c = param.param.answer; *c != 0; ++c) name += *c == '-' ? 'm' : *c;
        return name + (param.param.how[0] == 'p' ? "_Policy" : "_BrokenCanary");
    });

#if defined(_WIN32)
extern "C" uintptr_t __stack_chk_guard;

// The module's guard is seeded at start-up, not left at its initial value.
TEST(StackGuard, IsSeededBeforeMain) { EXPECT_NE(__stack_chk_guard, uintptr_t{0xFF0A0D00u}); }
#endif

}  // namespace
