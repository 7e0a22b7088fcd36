/*
 * Ties one module instance to an in-memory document: the block is allocated first because localUp
 * takes it and fills in the stream, and teardown releases the stream before the block.
 */
#include "test_session.h"

TestSession::TestSession(Bytes document, const ModuleApi& moduleApi, bool with64)
    : api(moduleApi), io(std::move(document), with64) {
    block = api.allocProc();
    api.localUp(io.host(), &stream, block);
    rec.Attach(api, block);
}

TestSession::~TestSession() {
    if (stream != nullptr) {
        HostIo* back = nullptr;
        api.localDown(stream, &back);
    }
    if (block != nullptr) api.freeProc(block);
}

int32_t TestSession::Open() { return api.streamOpen(stream, 0, nullptr, &fileId, block); }
int32_t TestSession::Section() { return api.streamSection(stream, block); }
int32_t TestSession::Read() { return api.streamRead(stream, block); }

std::vector<std::string> TestSession::ReadAll(int maxReads) {
    if (Open() != EWP4_OPEN_OK) return {"refused"};
    Section();
    // The condition does the reading; a stopped read just continues, up to maxReads.
    for (int i = 0; i < maxReads && Read() != EWP4_READ_END; ++i) {
    }
    return rec.calls;
}
