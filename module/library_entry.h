// The library's load-time entry, behind the platform's own entry point (DllMain).
#pragma once

#include <cstdint>

inline constexpr uint32_t kProcessAttach = 1;

// Records the instance handle at process attach; true for every reason.
bool LibraryEntry(void* instance, uint32_t reason);
void* ModuleInstanceHandle();
