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

extern "C" EWP4_EXPORT int32_t VwLocalDown(InputStream* stream, HostIo** ioOut) {
    HostIo* io = stream->io;
    const bool released = StreamDestroy(stream);
    *ioOut = io;
    return released ? 1 : 0;
}
