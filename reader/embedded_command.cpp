// Keywords written into the text after a '%'. The shortest keyword that
// matches wins; date and time keywords become special characters.
#include <array>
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

bool MatchesKeywordOfLength(const Leading12& word, int length) {
    const int first = kFirstOfLength[length];
    for (int i = first; i < first + KeywordCounts[length - 1]; ++i)
        if (kEntryValues[i] == word) return true;
    return false;
}

void ReportKeyword(ProcBlock* block, const uint8_t* word) {
    const char* keyword = reinterpret_cast<const char*>(word);
    if (std::strcmp(keyword, "time") == 0)
        EmitSpecial(block, EWP4_SPECIAL_TIME);
    else if (std::strcmp(keyword, "date") == 0 || std::strcmp(keyword, "numdate") == 0)
        EmitSpecial(block, EWP4_SPECIAL_DATE);
}

}  // namespace

uint16_t MatchEmbeddedCommand(InputStream* stream, uint16_t unreadCount, ProcBlock* block) {
    const int limit = unreadCount < kLongestKeyword ? unreadCount : kLongestKeyword;
    uint8_t word[kLongestKeyword + 1] = {};
    Leading12 folded;
    bool mayMatch = true;
    for (int i = 0; i < limit; ++i) {
        // Folding maps capitals onto small letters, and NUL onto the space.
        const auto ch = static_cast<uint8_t>(StreamGetByte(stream) | 0x20);
        word[i] = ch;
        folded.Put(i, ch);
        if (i == 0) mayMatch = BeginsAKeyword(ch);
        // Only the 'gr' keywords hold a space, in third place.
        if (ch == ' ' && !(i == 2 && word[0] == 'g' && word[1] == 'r')) return 0;
        if (mayMatch && KeywordCounts[i] != 0 && MatchesKeywordOfLength(folded, i + 1)) {
            word[i + 1] = '\0';
            ReportKeyword(block, word);
            return static_cast<uint16_t>(i);
        }
    }
    return 0;
}
