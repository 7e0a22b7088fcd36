/*
 * Opens a session by path, or for input in memory sets up the caller's `memory` first and opens
 * the session on that.
 */
#include "host/open_input.h"

namespace ewp4host {

OpenStatus OpenInput(Session& session, const Input& input, MemoryHostIo* memory, std::string* why) {
    if (input.kind != Input::Kind::Memory) return session.Open(input.path, why);
    OpenMemoryHostIo(reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size(),
                     memory);
    return session.Open(&memory->io, memory->end, why);
}

}  // namespace ewp4host
