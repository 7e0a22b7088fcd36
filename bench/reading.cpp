/*
 * Takes one document through the module's whole sequence: block, stream, routines, open, section,
 * then reads until the end code. Teardown takes the stream down before freeing its block, also
 * when the open was refused.
 */
#include "reading.h"

bool ReadDocument(MemoryHostIo& io, Weight weight, Sink& sink) {
    // Rewinds, so the same io can be read again.
    io.position = 0;
    ProcBlock* block = VwAllocProc();
    if (block == nullptr) return false;
    InputStream* stream = nullptr;
    VwLocalUp(io.host(), &stream, block);
    if (stream == nullptr) {
        VwFreeProc(block);
        return false;
    }
    AttachRoutines(block, weight, &sink);
    FileIdRecord fileId{};
    const bool ok = VwStreamOpen(stream, 0, nullptr, &fileId, block) == EWP4_OPEN_OK;
    if (ok) {
        VwStreamSection(stream, block);
        while (VwStreamRead(stream, block) != EWP4_READ_END) {
        }
    }
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(block);
    return ok;
}
