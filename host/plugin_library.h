// The host's own libraries that a program loads when a command needs them
// (the office writers, the service), so that what they link costs the
// other commands nothing at start-up.
#pragma once

#include <string>

#include "host/dynamic_library.h"

namespace ewp4host {

// Opens `fileName` beside the program (the build tree), else in the
// installed library folder; false with the reason.
bool OpenPluginLibrary(const char* fileName, DynamicLibrary* library, std::string* error);

}  // namespace ewp4host
