/*
 * Looks up each host function by name with dlsym in the process's global symbol scope, afresh at
 * every call, without caching the result.
 */
#include <dlfcn.h>

#include "platform/host_functions.h"

namespace {

template <typename Fn>
Fn FindInHostProcess(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

UTGetGlobalOptionFn FindUTGetGlobalOption() {
    return FindInHostProcess<UTGetGlobalOptionFn>("UTGetGlobalOption");
}

Win32VGetUseNewSBOHandlerFn FindWin32VGetUseNewSBOHandler() {
    return FindInHostProcess<Win32VGetUseNewSBOHandlerFn>("Win32VGetUseNewSBOHandler");
}
