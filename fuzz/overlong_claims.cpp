#include "overlong_claims.h"

#include <algorithm>

#include "ewp4.h"

namespace {

constexpr size_t kTextStartOffset = 3;

uint16_t Word(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

void PutWord(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// A text body counts in 16 bits: above 0x8000 the count is negative after
// the first byte; at exactly 0x8000 it wraps to 32767.
bool EndsAfterOneByte(uint32_t length, uint8_t flags1, uint8_t flags2) {
    return length > 0x8000 &&
           Ewp4RecordKind(static_cast<uint16_t>(length), flags1, flags2) == EWP4_RECORD_TEXT;
}

}  // namespace

void CutOverlongClaims(uint8_t* document, size_t size) {
    if (size < kTextStartOffset + 2) return;
    // The text start is a signed 16-bit offset; a negative one lies far
    // beyond any input the fuzzer makes.
    const auto textStart = static_cast<int16_t>(Word(document + kTextStartOffset));
    if (textStart < 0) return;
    for (size_t header = static_cast<size_t>(textStart);
         header + EWP4_RECORD_HEADER_SIZE <= size;) {
        uint8_t* at = document + header;
        uint32_t length = Word(at);
        if (length == EWP4_RECORD_END_LENGTH) return;
        const size_t body = header + EWP4_RECORD_HEADER_SIZE;
        if (EndsAfterOneByte(length, at[2], at[3])) {
            // The next header follows that byte (and whatever operands a
            // code there takes, which this walk does not follow).
            header = body + 1;
            continue;
        }
        if (body + length > size + kClaimSlack) {
            length =
                std::max<uint32_t>(static_cast<uint32_t>(size - body) + length % kClaimSlack, 1);
            PutWord(at, length);
        }
        header = body + length;
    }
}
