#include "module/library_entry.h"

namespace {
// The module's only mutable global: written once, at process attach.
void* moduleInstance = nullptr;
}  // namespace

bool LibraryEntry(void* instance, uint32_t reason) {
    if (reason == kProcessAttach) moduleInstance = instance;
    return true;
}

void* ModuleInstanceHandle() { return moduleInstance; }
