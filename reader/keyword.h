// Keywords written into the text after a '%'. The shortest keyword that
// the word begins with wins, in either case; date and time keywords stand
// for special characters. The matcher reads bytes and reports nothing: its
// caller reports what the word was.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ewp4.h"
#include "reader/byte_sources.h"
#include "stream/input_stream.h"

namespace keyword {

inline constexpr int kLongest = 12;
inline constexpr int kCount = 25;

// clang-format off
inline constexpr const char* kTable[kCount] = {
    "alt", "bin", "uni",
    "date", "fnum", "link", "lnum", "time", "vtab",
    "lines", "pages", "pagee", "pause", "reset",
    "control", "density", "include", "linkend", "numdate", "vcenter",
    "gr color", "portrait",
    "landscape",
    "gr portrait",
    "gr landscape",
};
// clang-format on

constexpr int Length(const char* word) {
    int length = 0;
    while (word[length] != '\0') ++length;
    return length;
}

constexpr bool Same(const char* a, const char* b) {
    int i = 0;
    while (a[i] != '\0' && a[i] == b[i]) ++i;
    return a[i] == b[i];
}

// The special character a keyword stands for, or 0.
constexpr int32_t SpecialOf(const char* word) {
    if (Same(word, "time")) return EWP4_SPECIAL_TIME;
    if (Same(word, "date") || Same(word, "numdate")) return EWP4_SPECIAL_DATE;
    return 0;
}

// The first 12 bytes of a word or a keyword, little-endian, as two numbers,
// the bytes after its end zero. A folded byte is never zero, so a word and
// a keyword of its length agree exactly when both numbers agree.
struct Leading12 {
    uint64_t head = 0;
    uint32_t tail = 0;

    constexpr void Put(int index, uint8_t ch) {
        if (index < 8)
            head |= uint64_t{ch} << (8 * index);
        else
            tail |= uint32_t{ch} << (8 * (index - 8));
    }
    bool operator==(const Leading12&) const = default;
};

struct Entry {
    Leading12 value;
    Leading12 mask;  // all ones over the keyword's bytes
    uint8_t length = 0;
    int32_t special = 0;
};

// Keywords by first letter ('a' to 'z'), shortest first; a length of 0
// after the last.
inline constexpr int kMostOfOneLetter = 6;
using Candidates = std::array<Entry, kMostOfOneLetter + 1>;

constexpr std::array<Candidates, 26> MakeCandidates() {
    std::array<Candidates, 26> candidates{};
    std::array<int, 26> listed{};
    for (int length = 1; length <= kLongest; ++length) {
        for (const char* word : kTable) {
            if (Length(word) != length) continue;
            const int letter = word[0] - 'a';
            Entry& entry = candidates[letter][listed[letter]++];
            for (int i = 0; i < length; ++i) {
                entry.value.Put(i, static_cast<uint8_t>(word[i]));
                entry.mask.Put(i, 0xFF);
            }
            entry.length = static_cast<uint8_t>(length);
            entry.special = SpecialOf(word);
        }
    }
    return candidates;
}
inline constexpr std::array<Candidates, 26> kCandidates = MakeCandidates();

constexpr bool EveryKeywordIsACandidateOnce() {
    int listed = 0;
    for (const Candidates& list : kCandidates) {
        int n = 0;
        while (list[n].length != 0) ++n;
        if (n > kMostOfOneLetter) return false;
        listed += n;
    }
    return listed == kCount;
}
static_assert(EveryKeywordIsACandidateOnce());

}  // namespace keyword

// What a word after a '%' began with: the keyword's length (0 for none)
// and the special character it stands for (0 for none); or that the input
// ended before a keyword matched.
struct KeywordMatch {
    uint8_t length = 0;
    int32_t special = 0;
    bool endOfInput = false;
};

// The keyword the next bytes begin with, of at most `limit` bytes (0 to
// kLongest), read from `bytes` (byte_sources.h) one at a time, only as far
// as a keyword may still match. Folding maps capitals onto small letters
// and NUL onto the space; no keyword holds a space where a word may not,
// so testing each keyword as the word's start is the whole rule.
template <typename Bytes>
[[gnu::always_inline]] inline KeywordMatch MatchKeyword(Bytes bytes, int limit) {
    if (limit <= 0) return {};
    const uint16_t first = bytes.Take();
    if (first == kEndOfInput) return {.endOfInput = true};
    const auto letter = static_cast<uint8_t>((first | 0x20) - 'a');
    if (letter >= 26) return {};
    keyword::Leading12 word;
    word.Put(0, static_cast<uint8_t>(first | 0x20));
    int length = 1;
    for (const keyword::Entry& candidate : keyword::kCandidates[letter]) {
        if (candidate.length == 0 || candidate.length > limit) return {};
        while (length < candidate.length) {
            const uint16_t byte = bytes.Take();
            if (byte == kEndOfInput) return {.endOfInput = true};
            word.Put(length++, static_cast<uint8_t>(byte | 0x20));
        }
        if (word == candidate.value) return {candidate.length, candidate.special};
    }
    return {};
}

// The same match over bytes in memory with kLongest of them readable from
// `at`: the word is loaded and folded whole, and each keyword compared in
// two steps instead of a byte at a time.
[[gnu::always_inline]] inline KeywordMatch MatchKeywordInPlace(const uint8_t* at, int limit) {
    if constexpr (std::endian::native != std::endian::little) {
        return MatchKeyword(RunBytes(at), limit);
    } else {
        if (limit <= 0) return {};
        const auto letter = static_cast<uint8_t>((at[0] | 0x20) - 'a');
        if (letter >= 26) return {};
        keyword::Leading12 word;
        std::memcpy(&word.head, at, sizeof word.head);
        std::memcpy(&word.tail, at + sizeof word.head, sizeof word.tail);
        word.head |= 0x2020202020202020;
        word.tail |= 0x20202020;
        for (const keyword::Entry& candidate : keyword::kCandidates[letter]) {
            if (candidate.length == 0 || candidate.length > limit) return {};
            if ((word.head & candidate.mask.head) == candidate.value.head &&
                (word.tail & candidate.mask.tail) == candidate.value.tail)
                return {candidate.length, candidate.special};
        }
        return {};
    }
}
