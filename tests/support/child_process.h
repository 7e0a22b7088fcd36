// Running a program as a child process and seeing how it ended, for the
// tests of the paths that end a process. Never used by the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ChildEnd {
    bool ran = false;       // false: the child could not be started (see error)
    bool signaled = false;  // POSIX: ended by signal `signal`
    int signal = 0;
    uint32_t exitCode = 0;  // exit status (POSIX) or process exit code (Windows)
    std::string error;
};

// Runs `program` with `arguments` and waits for it to end.
ChildEnd RunChildProcess(const std::string& program, const std::vector<std::string>& arguments);

// Exit codes of a process after ReportUnhandledExceptionsByExitCode (Windows):
// the unhandled exception was STATUS_STACK_BUFFER_OVERRUN, non-continuable and
// without arguments, as RaiseException makes it; or it was anything else.
inline constexpr uint32_t kExitStackOverrunException = 0x5E;
inline constexpr uint32_t kExitOtherException = 0x5F;

// Windows: an unhandled exception ends the process with one of the exit codes
// above (a fail-fast report bypasses it). Elsewhere: nothing.
void ReportUnhandledExceptionsByExitCode();
