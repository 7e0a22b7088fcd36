// Most inputs the fuzzer makes end long before what their records claim,
// and the module then reads to the claimed end, every byte past the end of
// the input a host read of its own. That is one loop, already tested, run
// thousands of times per input. Cutting the claims keeps the fuzzer's time
// on the rest of the reader.
#pragma once

#include <cstddef>
#include <cstdint>

// How far past the end of the document a record may still claim after the
// cut: far enough that the bytes past the end are still read.
inline constexpr uint32_t kClaimSlack = 32;

// Walks the records from the text start as their lengths chain them and
// shortens every claim that reaches more than kClaimSlack bytes past the end
// to the end plus its length modulo kClaimSlack (at least 1, so no record
// becomes an empty one). A text record's length above 0x8000 stays: such a
// body ends after its first byte.
void CutOverlongClaims(uint8_t* document, size_t size);
