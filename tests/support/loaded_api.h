// The module's entry points fetched from the built library by path.
#pragma once

#include <string>

#include "host/dynamic_library.h"
#include "module_api.h"

// Loads the library and fetches every entry point by name; false (with the
// reason in *error) when the library or a name is missing.
bool LoadModuleApi(const std::string& path, DynamicLibrary* library, ModuleApi* api,
                   std::string* error);
