// The host functions live in the host's executable or in one of the host
// libraries it has loaded: look in the executable first, then in every
// module of the process in load order.
#include <windows.h>
#define PSAPI_VERSION 2  // EnumProcessModules from kernel32, no psapi.dll
#include <psapi.h>

#include "platform/host_functions.h"

namespace {

FARPROC FindInHostProcess(const char* name) {
    HMODULE executable = GetModuleHandleW(nullptr);
    if (FARPROC found = GetProcAddress(executable, name)) return found;
    HMODULE modules[1024];
    DWORD bytesNeeded = 0;
    if (!EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &bytesNeeded))
        return nullptr;
    DWORD count = bytesNeeded / sizeof(HMODULE);
    if (count > ARRAYSIZE(modules)) count = ARRAYSIZE(modules);
    for (DWORD i = 0; i < count; ++i) {
        if (modules[i] == executable) continue;
        if (FARPROC found = GetProcAddress(modules[i], name)) return found;
    }
    return nullptr;
}

template <typename Fn>
Fn Find(const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(FindInHostProcess(name)));
}

}  // namespace

UTGetGlobalOptionFn FindUTGetGlobalOption() {
    return Find<UTGetGlobalOptionFn>("UTGetGlobalOption");
}

Win32VGetUseNewSBOHandlerFn FindWin32VGetUseNewSBOHandler() {
    return Find<Win32VGetUseNewSBOHandlerFn>("Win32VGetUseNewSBOHandler");
}
