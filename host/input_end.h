// What a host I/O object knows about the end of its input, kept for the
// session. The rule, in ewp4.h's words: the text ended early when, at the -1
// of VwStreamRead, the host's I/O object stands at the end of the input (its
// last read gave no byte) or has failed (a read or seek answered non-zero).
// Past the end the module reads the end-of-input value, which stands for no
// byte of the document. Any HostIo of the host library fills one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace ewp4host {

// A read that did not give what the input holds: an I/O error, or the file
// shrank below the size it had at open. The first one is kept.
struct ReadFailure {
    bool failed = false;
    uint64_t offset = 0;  // where the failed read started
    std::string reason;
};

// Room a reader of the input writes characters into, one byte each, while
// at is below end. Stopping it (end at at) sends the next character the
// slow way, which looks at the end of the input.
struct CharRoom {
    char* at = nullptr;
    char* end = nullptr;
    void Stop() { end = at; }
};

struct InputEnd {
    uint64_t size = 0;  // the input's size at open
    // The last read gave nothing: the module now reads the end-of-input
    // value. A failed read or seek sets it as well.
    bool atEnd = false;
    ReadFailure failure;
    // The room of the session that reads the input, stopped at the end so
    // that no character past it needs a test of its own. Only the module
    // reads the input, inside the session's calls: the session may end
    // before the record does.
    CharRoom* room = nullptr;

    void NoteRead(uint64_t got) {
        if (got == 0)
            NoteEnd();
        else
            atEnd = false;
    }
    void NoteEnd() {
        atEnd = true;
        if (room != nullptr) room->Stop();
    }
    void NoteFailure(uint64_t offset, std::string reason) {
        if (!failure.failed) failure = {true, offset, std::move(reason)};
    }
};

}  // namespace ewp4host
