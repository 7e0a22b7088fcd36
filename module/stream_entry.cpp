// Making and destroying an instance's stream.
#include "instance/proc_block.h"
#include "instance/routine_table.h"
#include "module/exports.h"
#include "stream/input_stream.h"

// The routine table is reset also when the stream could not be made.
extern "C" EWP4_EXPORT void VwLocalUp(HostIo* io, InputStream** streamOut, ProcBlock* procBlock) {
    *streamOut = StreamCreate(io);
    ResetRoutineTable(procBlock);
}

// A null stream (one VwLocalUp could not make) is nothing to destroy, and a
// null ioOut asks for no hand-back: the free(NULL) habit holds.
extern "C" EWP4_EXPORT int32_t VwLocalDown(InputStream* stream, HostIo** ioOut) {
    HostIo* io = stream != nullptr ? stream->io : nullptr;
    const bool released = stream != nullptr && StreamDestroy(stream);
    if (ioOut != nullptr) *ioOut = io;
    return released ? 1 : 0;
}
