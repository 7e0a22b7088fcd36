// Code page 437, the character set of the documents: bytes to UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ewp4host {

// The Unicode character of a byte: ASCII for 0x20 to 0x7E, the code page's
// graphic characters for 0x01 to 0x1F, 0x7F and 0x80 to 0xFF; 0x00 is a space.
char32_t Cp437ToUnicode(uint8_t byte);
void AppendUtf8(std::string* out, char32_t c);
std::string Cp437ToUtf8(const std::string& bytes);

// The UTF-8 of one byte, padded to four bytes so that it is copied in one
// store: the first `length` bytes count.
struct Utf8Of437 {
    char bytes[3];
    uint8_t length;
};
extern const std::array<Utf8Of437, 256> kCp437Utf8;

// Whether all eight bytes of a word are printable ASCII (0x20 to 0x7E),
// which code page 437 and UTF-8 write alike.
inline bool AllPrintableAscii(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighBits = 0x8080808080808080u;
    const uint64_t belowSpace = (word - 0x20 * kOnes) & ~word;
    const uint64_t fromDelete = word | (word + kOnes);
    return ((belowSpace | fromDelete) & kHighBits) == 0;
}

#if defined(__SSE2__)
// The same for sixteen bytes: a byte plus 0x60 is below 0xDF, as a signed
// byte, exactly when it was 0x20 to 0x7E.
inline bool AllPrintableAscii(__m128i bytes) {
    const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(0x60));
    return _mm_movemask_epi8(_mm_cmplt_epi8(shifted, _mm_set1_epi8(-33))) == 0xFFFF;
}
#endif

// How many bytes from the start are printable ASCII, sixteen at a time.
inline size_t PrintableAsciiPrefix(std::string_view bytes) {
    const char* from = bytes.data();
    const char* const end = from + bytes.size();
#if defined(__SSE2__)
    const auto printable16 = [](const char* at) {
        return AllPrintableAscii(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
    };
    for (; end - from >= 16 && printable16(from); from += 16) {
    }
    // The few bytes after the last block: the sixteen that end there.
    if (end - from < 16 && bytes.size() >= 16 && printable16(end - 16)) return bytes.size();
#endif
    for (; end - from >= 8; from += 8) {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (!AllPrintableAscii(word)) break;
    }
    while (from != end && *from >= 0x20 && *from < 0x7F) ++from;
    return static_cast<size_t>(from - bytes.data());
}

// Appends the UTF-8 of code page 437 bytes. Most text is printable ASCII,
// which is copied as it is; from the first other byte, sixteen or eight
// bytes at a time while they are printable ASCII, otherwise a table
// look-up and one store a byte, into room made once.
inline void AppendCp437AsUtf8(std::string* out, std::string_view bytes) {
    const size_t ascii = PrintableAsciiPrefix(bytes);
    out->append(bytes.data(), ascii);
    if (ascii == bytes.size()) return;
    bytes.remove_prefix(ascii);
    const size_t start = out->size();
    out->resize(start + sizeof(Utf8Of437) * bytes.size());
    char* to = out->data() + start;
    const char* from = bytes.data();
    const char* const end = from + bytes.size();
    const auto byByte = [&to](const char* b, const char* e) {
        for (; b != e; ++b) {
            const Utf8Of437& utf8 = kCp437Utf8[static_cast<unsigned char>(*b)];
            std::memcpy(to, &utf8, sizeof utf8);
            to += utf8.length;
        }
    };
#if defined(__SSE2__)
    for (; end - from >= 16; from += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        if (AllPrintableAscii(block)) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
            to += 16;
        } else {
            byByte(from, from + 16);
        }
    }
#endif
    for (; end - from >= 8; from += 8) {
        uint64_t word;
        std::memcpy(&word, from, sizeof word);
        if (AllPrintableAscii(word)) {
            std::memcpy(to, &word, sizeof word);
            to += 8;
        } else {
            byByte(from, from + 8);
        }
    }
    byByte(from, end);
    out->resize(static_cast<size_t>(to - out->data()));
}

}  // namespace ewp4host
