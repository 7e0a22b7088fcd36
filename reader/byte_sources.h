// Where a parser that reads a few bytes at a time takes them: the stream, or
// the buffered run when the caller knows it holds all that the parser can
// read. Both give the end-of-input value kEndOfInput the stream gives; only
// the stream can reach it.
#pragma once

#include <cstdint>

#include "stream/input_stream.h"

class StreamBytes {
public:
    explicit StreamBytes(InputStream* stream) : stream_(stream) {}
    uint16_t Take() { return StreamGetByte(stream_); }
    void GiveBack() { StreamUngetByte(stream_); }

private:
    InputStream* stream_;
};

class RunBytes {
public:
    explicit RunBytes(const uint8_t* at) : at_(at) {}
    uint16_t Take() { return *at_++; }
    void GiveBack() { --at_; }

private:
    const uint8_t* at_;
};
