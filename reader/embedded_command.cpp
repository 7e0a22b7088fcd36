// Keywords written into the text after a '%'. The shortest keyword that
// matches wins; date and time keywords become special characters.
#include <cstring>

#include "module/output_routines.h"
#include "reader/reader.h"

namespace {

constexpr int kLongestKeyword = 12;
constexpr int kKeywordCount = 25;
constexpr int kKeywordEntrySize = 14;

// Number of keywords of each length 1 to 12.
constexpr uint16_t KeywordCounts[kLongestKeyword] = {0, 0, 3, 6, 5, 0, 6, 2, 1, 0, 1, 1};

// Grouped by length, shortest first; each entry padded with NULs.
constexpr char KeywordTable[kKeywordCount][kKeywordEntrySize] = {
    "alt",     "bin",      "uni",                                             //
    "date",    "fnum",     "link",     "lnum",    "time",    "vtab",         //
    "lines",   "pages",    "pagee",    "pause",   "reset",                   //
    "control", "density",  "include",  "linkend", "numdate", "vcenter",      //
    "gr color", "portrait",                                                  //
    "landscape",                                                             //
    "gr portrait",                                                           //
    "gr landscape",                                                          //
};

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

enum Special : int32_t { kSpecialDate = 9, kSpecialTime = 10 };

bool MatchesKeywordOfLength(const uint8_t* word, int length) {
    const int first = FirstKeywordOfLength(length);
    for (int i = first; i < first + KeywordCounts[length - 1]; ++i)
        if (std::memcmp(word, KeywordTable[i], static_cast<size_t>(length)) == 0) return true;
    return false;
}

void ReportKeyword(ProcBlock* block, const uint8_t* word) {
    const char* keyword = reinterpret_cast<const char*>(word);
    if (std::strcmp(keyword, "time") == 0)
        EmitSpecial(block, kSpecialTime);
    else if (std::strcmp(keyword, "date") == 0 || std::strcmp(keyword, "numdate") == 0)
        EmitSpecial(block, kSpecialDate);
}

}  // namespace

uint16_t MatchEmbeddedCommand(InputStream* stream, uint16_t unreadCount, ProcBlock* block) {
    const int limit = unreadCount < kLongestKeyword ? unreadCount : kLongestKeyword;
    uint8_t word[kLongestKeyword + 1] = {};
    for (int i = 0; i < limit; ++i) {
        // Folding maps capitals onto small letters, and NUL onto the space.
        const auto ch = static_cast<uint8_t>(StreamGetByte(stream) | 0x20);
        word[i] = ch;
        // Only the 'gr' keywords hold a space, in third place.
        if (ch == ' ' && !(i == 2 && word[0] == 'g' && word[1] == 'r')) return 0;
        if (KeywordCounts[i] != 0 && MatchesKeywordOfLength(word, i + 1)) {
            word[i + 1] = '\0';
            ReportKeyword(block, word);
            return static_cast<uint16_t>(i);
        }
    }
    return 0;
}
