// The work bound: how much a full read of an n-byte document may cost, in
// bytes taken from the host and in output calls. Tests and the fuzz target
// check measured work against it.
//
// Bytes served (buffer size B, one pass from open or from a restored
// reading point to the end of the text):
//     8 n + 4 B
// Reading forward serves each byte once. Every look back (a given-back
// byte, the '%' look-ahead, the return from a ruler's skip byte or a format
// record's selector bytes) stays inside the record being read, so a refill
// it causes is paid for by at least B bytes of progress through the file;
// the open, the section walk and the return to the text start cost a few
// buffers more.
//
// Output calls (one pass):
//     128 n + 100000
// A 2-byte spaces code reports up to 255 spaces, every other code less per
// byte; a read call begins with at most 69 reports and needs a record of at
// least 4 bytes to stop at. The constant is what the end of the input can
// cost once: a repeat count read there is 65535, and a text record cut by
// the end reads up to 32767 end-of-input bytes as characters.
//
// Each injected host failure may add the cost of one more pass's end:
// 4 B bytes and 100000 calls.
#pragma once

#include <cstdint>

inline constexpr uint64_t kServedPerByte = 8, kServedBuffers = 4;
inline constexpr uint64_t kCallsPerByte = 128, kCallsAtEnd = 100000;

inline uint64_t MaxBytesServed(uint64_t n, uint64_t bufferSize, uint64_t passes = 1,
                               uint64_t failures = 0) {
    return passes * (kServedPerByte * n + kServedBuffers * bufferSize) +
           failures * kServedBuffers * bufferSize;
}

inline uint64_t MaxOutputCalls(uint64_t n, uint64_t passes = 1, uint64_t failures = 0) {
    return passes * (kCallsPerByte * n + kCallsAtEnd) + failures * kCallsAtEnd;
}
