// Keywords written into the text after a '%'. The shortest keyword that
// matches wins; date and time keywords become special characters.
#include <array>
#include <bit>
#include <cstring>

#include "instance/output_routines.h"
#include "reader/reader.h"

namespace {

constexpr int kLongestKeyword = 12;
constexpr int kKeywordCount = 25;
constexpr int kKeywordEntrySize = 14;

// Number of keywords of each length 1 to 12.
constexpr uint16_t KeywordCounts[kLongestKeyword] = {0, 0, 3, 6, 5, 0, 6, 2, 1, 0, 1, 1};

// Grouped by length, shortest first; each entry padded with NULs.
// clang-format off
constexpr char KeywordTable[kKeywordCount][kKeywordEntrySize] = {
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

constexpr int FirstKeywordOfLength(int length) {
    int index = 0;
    for (int shorter = 1; shorter < length; ++shorter) index += KeywordCounts[shorter - 1];
    return index;
}

constexpr bool KeywordsAreGroupedByLength() {
    int total = 0;
    for (int length = 1; length <= kLongestKeyword; ++length) {
        for (int i = 0; i < KeywordCounts[length - 1]; ++i) {
            const char* keyword = KeywordTable[total + i];
            int size = 0;
            while (keyword[size] != '\0') ++size;
            if (size != length) return false;
        }
        total += KeywordCounts[length - 1];
    }
    return total == kKeywordCount;
}
static_assert(KeywordsAreGroupedByLength());

// The first 12 bytes of a word or a table entry, little-endian, as two
// numbers. A word agrees with an entry of its own length exactly when both
// numbers agree: the word is zero after its last character, a folded
// character is never zero, and the entries are NUL-padded.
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

constexpr std::array<Leading12, kKeywordCount> MakeEntryValues() {
    std::array<Leading12, kKeywordCount> values{};
    for (int k = 0; k < kKeywordCount; ++k)
        for (int i = 0; i < kLongestKeyword; ++i)
            values[k].Put(i, static_cast<uint8_t>(KeywordTable[k][i]));
    return values;
}
constexpr std::array<Leading12, kKeywordCount> kEntryValues = MakeEntryValues();

constexpr std::array<uint8_t, kLongestKeyword + 1> MakeFirstOfLength() {
    std::array<uint8_t, kLongestKeyword + 1> first{};
    for (int length = 1; length <= kLongestKeyword; ++length)
        first[length] = static_cast<uint8_t>(FirstKeywordOfLength(length));
    return first;
}
constexpr std::array<uint8_t, kLongestKeyword + 1> kFirstOfLength = MakeFirstOfLength();

// Bit (letter - 'a') for each letter a keyword begins with. A word that
// begins otherwise matches nothing, but is read on all the same, to the
// first space or the limit.
constexpr uint32_t MakeFirstLetters() {
    uint32_t letters = 0;
    for (const auto& keyword : KeywordTable) letters |= uint32_t{1} << (keyword[0] - 'a');
    return letters;
}
constexpr uint32_t kFirstLetters = MakeFirstLetters();

bool BeginsAKeyword(uint8_t ch) {
    const auto letter = static_cast<uint8_t>(ch - 'a');
    return letter < 26 && ((kFirstLetters >> letter) & 1) != 0;
}

constexpr int KeywordIndex(const char* keyword) {
    for (int k = 0; k < kKeywordCount; ++k) {
        int i = 0;
        while (keyword[i] != '\0' && keyword[i] == KeywordTable[k][i]) ++i;
        if (keyword[i] == '\0' && KeywordTable[k][i] == '\0') return k;
    }
    return -1;
}

// The first entry of a length that agrees with the word, or -1.
int MatchingKeyword(const Leading12& word, int length) {
    const int first = kFirstOfLength[length];
    for (int i = first; i < first + KeywordCounts[length - 1]; ++i)
        if (kEntryValues[i] == word) return i;
    return -1;
}

void ReportKeyword(ProcBlock* block, int keyword) {
    if (keyword == KeywordIndex("time"))
        EmitSpecial(block, EWP4_SPECIAL_TIME);
    else if (keyword == KeywordIndex("date") || keyword == KeywordIndex("numdate"))
        EmitSpecial(block, EWP4_SPECIAL_DATE);
}

// Keywords by first letter ('a' to 'z'), shortest first, -1 after the last.
constexpr int kMostOfOneLetter = 6;
using Candidates = std::array<int8_t, kMostOfOneLetter + 1>;

constexpr std::array<Candidates, 26> MakeCandidates() {
    std::array<Candidates, 26> candidates{};
    for (auto& list : candidates)
        for (auto& entry : list) entry = -1;
    for (int k = 0; k < kKeywordCount; ++k) {
        Candidates& list = candidates[KeywordTable[k][0] - 'a'];
        int n = 0;
        while (list[n] >= 0) ++n;
        if (n < kMostOfOneLetter) list[n] = static_cast<int8_t>(k);
    }
    return candidates;
}
constexpr std::array<Candidates, 26> kCandidates = MakeCandidates();

constexpr bool EveryKeywordIsACandidate() {
    int listed = 0;
    for (const Candidates& list : kCandidates)
        for (const int8_t keyword : list) listed += keyword >= 0;
    return listed == kKeywordCount;
}
static_assert(EveryKeywordIsACandidate());

constexpr std::array<uint8_t, kKeywordCount> MakeLengths() {
    std::array<uint8_t, kKeywordCount> lengths{};
    for (int k = 0; k < kKeywordCount; ++k)
        while (KeywordTable[k][lengths[k]] != '\0') ++lengths[k];
    return lengths;
}
constexpr std::array<uint8_t, kKeywordCount> kLengths = MakeLengths();

// The first `length` bytes of a word or an entry, the rest zero.
constexpr Leading12 Prefix(const Leading12& value, int length) {
    const uint64_t headMask = length >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * length)) - 1;
    const uint32_t tailMask = length <= 8    ? 0
                              : length >= 12 ? ~uint32_t{0}
                                             : (uint32_t{1} << (8 * (length - 8))) - 1;
    return {value.head & headMask, value.tail & tailMask};
}

// The word's first 12 bytes, folded (capitals onto small letters, NUL onto
// the space); of them only the first `limit` are the word's.
Leading12 FoldedLeading12(const uint8_t* bytes, int limit) {
    constexpr uint64_t kFold = 0x2020202020202020ull;
    Leading12 word;
    if (std::endian::native == std::endian::little && limit == kLongestKeyword) {
        std::memcpy(&word.head, bytes, sizeof word.head);
        std::memcpy(&word.tail, bytes + 8, sizeof word.tail);
        word.head |= kFold;
        word.tail |= static_cast<uint32_t>(kFold);
        return word;
    }
    for (int i = 0; i < limit; ++i) word.Put(i, static_cast<uint8_t>(bytes[i] | 0x20));
    return word;
}

// The word so far: its folded characters, and whether a keyword may still
// match it. Fed one byte at a time, it says how the word stands.
class Word {
public:
    enum class Step { kGoOn, kNoMatch, kMatch };

    Step Feed(int i, uint8_t byte) {
        // Folding maps capitals onto small letters, and NUL onto the space.
        const auto ch = static_cast<uint8_t>(byte | 0x20);
        folded_.Put(i, ch);
        if (i == 0) mayMatch_ = BeginsAKeyword(ch);
        if (i < 2) first2_[i] = ch;
        // Only the 'gr' keywords hold a space, in third place.
        if (ch == ' ' && !(i == 2 && first2_[0] == 'g' && first2_[1] == 'r')) return Step::kNoMatch;
        if (mayMatch_ && KeywordCounts[i] != 0) {
            keyword_ = MatchingKeyword(folded_, i + 1);
            if (keyword_ >= 0) return Step::kMatch;
        }
        return Step::kGoOn;
    }
    // A word that begins with no keyword's letter can only end without a
    // match, whatever follows.
    bool MayMatch() const { return mayMatch_; }
    int Keyword() const { return keyword_; }

private:
    Leading12 folded_;
    uint8_t first2_[2] = {};
    bool mayMatch_ = true;
    int keyword_ = -1;
};

}  // namespace

KeywordInRun MatchKeywordInRun(const uint8_t* bytes, int limit) {
    const auto letter = static_cast<uint8_t>((bytes[0] | 0x20) - 'a');
    if (letter >= 26 || !BeginsAKeyword(static_cast<uint8_t>(bytes[0] | 0x20))) return {};
    // The shortest keyword that is the word's start wins. A space in the word
    // ends it, but no keyword holds a space where a word may not, so testing
    // each keyword as a prefix gives the same answer as reading on.
    const Leading12 word = FoldedLeading12(bytes, limit);
    for (const int8_t keyword : kCandidates[letter]) {
        if (keyword < 0) break;
        const int length = kLengths[keyword];
        if (length > limit) break;
        if (Prefix(word, length) == kEntryValues[keyword]) {
            const int32_t special =
                keyword == KeywordIndex("time") ? EWP4_SPECIAL_TIME
                : keyword == KeywordIndex("date") || keyword == KeywordIndex("numdate")
                    ? EWP4_SPECIAL_DATE
                    : 0;
            return {static_cast<uint8_t>(length), special};
        }
    }
    return {};
}

// When the limit lies inside the buffered run, the word is matched in
// place and only a keyword is taken from the stream: on no match the caller
// puts the stream back after the '%', where it still stands, so the stream
// and the host see the same as if every byte had been read.
uint16_t MatchEmbeddedCommand(InputStream* stream, uint16_t unreadCount, ProcBlock* block) {
    const int limit = unreadCount < kLongestKeyword ? unreadCount : kLongestKeyword;
    Word word;
    if (StreamRunLength(stream) >= limit) {
        const uint8_t* bytes = StreamRunStart(stream);
        for (int i = 0; i < limit; ++i) {
            const Word::Step step = word.Feed(i, bytes[i]);
            if (step == Word::Step::kNoMatch || !word.MayMatch()) return 0;
            if (step == Word::Step::kMatch) {
                StreamSkipInRun(stream, i + 1);
                ReportKeyword(block, word.Keyword());
                return static_cast<uint16_t>(i);
            }
        }
        return 0;
    }
    for (int i = 0; i < limit; ++i) {
        const uint16_t byte = StreamGetByte(stream);
        if (byte == kEndOfInput) return kEndOfInput;
        const Word::Step step = word.Feed(i, static_cast<uint8_t>(byte));
        if (step == Word::Step::kNoMatch) return 0;
        if (step == Word::Step::kMatch) {
            ReportKeyword(block, word.Keyword());
            return static_cast<uint16_t>(i);
        }
    }
    return 0;
}
