// What the module does when a stack buffer guard finds its canary broken.
#pragma once

// Asks the host's Win32VGetUseNewSBOHandler: non-zero hands the host a
// non-continuable software exception, zero (or no such function) takes the
// platform's fail-fast path. Never returns.
[[noreturn]] void HandleStackBufferOverrun();
