// A session opened on any input of a conversion: a file by its path, bytes
// in memory through a HostIo over them.
#pragma once

#include <string>

#include "host/input.h"
#include "host/memory_io.h"
#include "host/session.h"

namespace ewp4host {

// `memory` serves an input in memory and must outlive the session.
OpenStatus OpenInput(Session& session, const Input& input, MemoryHostIo* memory, std::string* why);

}  // namespace ewp4host
