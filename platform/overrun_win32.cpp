// The compiler's stack protector (-fstack-protector-strong) compares each
// guarded frame's canary with __stack_chk_guard and calls __stack_chk_fail
// when it differs. The module defines both itself: the failure goes to the
// overrun policy, and the guard gets a per-process value before any module
// code runs.
#include <windows.h>

#include <cstdint>

#include "platform/host_functions.h"
#include "platform/overrun.h"

namespace {

constexpr DWORD kStackBufferOverrun = 0xC0000409;  // STATUS_STACK_BUFFER_OVERRUN

[[noreturn]] void FailFast(unsigned int code) {
    // What __fastfail compiles to on x64: the kernel ends the process with
    // STATUS_STACK_BUFFER_OVERRUN at once, running no exception handler.
    __asm__ volatile("int $0x29" : : "c"(code) : "memory");
    __builtin_unreachable();
}

uint64_t Mix(uint64_t value) {
    value ^= value >> 30;
    value *= 0xBF58476D1CE4E5B9ull;
    value ^= value >> 27;
    value *= 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

}  // namespace

// Until the value below is set: a terminator canary, so a string copy that
// runs over still breaks it.
extern "C" {
uintptr_t __stack_chk_guard = 0xFF0A0D00u;
}

// Runs from the runtime's start-up (before DllMain, or before main in an
// executable that links the module), like the platform's own security cookie:
// cheap, lock-free calls whose sum differs from process to process and load
// to load. Unguarded itself, since the guard changes while it runs.
__attribute__((constructor(101), no_stack_protector)) static void SeedStackGuard() {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    uint64_t seed = static_cast<uint64_t>(counter.QuadPart);
    seed = Mix(seed ^ ((static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime));
    seed =
        Mix(seed ^ ((static_cast<uint64_t>(GetCurrentProcessId()) << 32) | GetCurrentThreadId()));
    seed = Mix(seed ^ GetTickCount64());
    seed = Mix(seed ^ reinterpret_cast<uintptr_t>(&counter) ^ reinterpret_cast<uintptr_t>(&seed));
    // A zero low byte stops string overruns at the canary.
    __stack_chk_guard = static_cast<uintptr_t>(seed & ~uint64_t{0xFF});
}

void HandleStackBufferOverrun() {
    Win32VGetUseNewSBOHandlerFn useNewHandler = FindWin32VGetUseNewSBOHandler();
    if (useNewHandler != nullptr && useNewHandler() != 0)
        RaiseException(kStackBufferOverrun, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    // Zero, no such function, or a handler that returned from a
    // non-continuable exception.
    FailFast(FAST_FAIL_STACK_COOKIE_CHECK_FAILURE);
}

extern "C" __attribute__((noreturn)) void __stack_chk_fail() { HandleStackBufferOverrun(); }
