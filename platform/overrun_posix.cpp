// On ELF the compiler's stack protector calls __stack_chk_fail when a canary
// is broken. The module defines its own (hidden, so it binds inside the
// library) and routes it to the overrun policy.
//
// Stand-ins for the Windows outcomes: the host's software exception becomes
// SIGABRT through abort(), which a host's signal handler receives and which
// still ends the process if the handler returns (the exception is not
// continuable); the fail-fast report becomes a trap (SIGILL).
#include <cstdlib>

#include "platform/host_functions.h"
#include "platform/overrun.h"

void HandleStackBufferOverrun() {
    Win32VGetUseNewSBOHandlerFn useNewHandler = FindWin32VGetUseNewSBOHandler();
    if (useNewHandler != nullptr && useNewHandler() != 0) std::abort();
    __builtin_trap();
}

extern "C" __attribute__((visibility("hidden"), noreturn)) void __stack_chk_fail() {
    HandleStackBufferOverrun();
}
