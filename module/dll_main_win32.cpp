// The platform's library entry. It runs under the loader lock, so it only
// hands the instance handle on: no allocation, no call to the host.
#include <windows.h>

#include "module/library_entry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    LibraryEntry(instance, static_cast<uint32_t>(reason));
    return TRUE;
}
