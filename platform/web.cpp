// What a web page has in place of a process: the module and its host are one
// program, with no exported symbols to look names up in, so the host
// functions are linked in or they are not; and the C library has no stack
// guard value for the compiler's stack protector, so it is here.
#include "platform/host_functions.h"

extern "C" {
__attribute__((weak)) int32_t UTGetGlobalOption(uint32_t optionId, void* valueArea, uint32_t* size);
__attribute__((weak)) int32_t Win32VGetUseNewSBOHandler(void);

// A fixed value: WebAssembly keeps return addresses off the memory a buffer
// can overrun, so the canary only has to notice the overrun, not hide.
uintptr_t __stack_chk_guard = 0x2f8c5a17u;
}

UTGetGlobalOptionFn FindUTGetGlobalOption() { return UTGetGlobalOption; }

Win32VGetUseNewSBOHandlerFn FindWin32VGetUseNewSBOHandler() { return Win32VGetUseNewSBOHandler; }
