// The two host library functions the module looks up in the host process.
// host_functions.cpp must be linked into the executable itself, which
// exports its symbols (ENABLE_EXPORTS), so the module finds them.
#pragma once

#include <cstdint>

namespace ewp4host {

// Stream buffer size in KB that option 112 answers; 0 means unset, and the
// option then answers the module's default of 2.
void SetStreamBufferKb(uint32_t kilobytes);
uint32_t StreamBufferKb();

}  // namespace ewp4host
