// The keyword matcher after a '%': what it matches, how far it reads, and
// where the input ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "instance/proc_block.h"
#include "memory_host_io.h"
#include "reader/byte_sources.h"
#include "reader/keyword.h"

namespace {

struct Match {
    KeywordMatch keyword;
    uint32_t position;  // stream offset afterwards
};

// The matcher on a stream holding `bytes`, standing at offset 0.
Match MatchOn(const std::string& bytes, int limit) {
    MemoryHostIo io(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    InputStream* stream = nullptr;
    ProcBlock* block = VwAllocProc();
    VwLocalUp(io.host(), &stream, block);
    StreamSetPos(stream, 0);
    Match match;
    match.keyword = MatchKeyword(StreamBytes(stream), limit);
    match.position = StreamGetPos(stream);
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(block);
    return match;
}

const char* const kKeywords[] = {
    "alt",      "bin",       "uni",         "date",         "fnum",    "link",    "lnum",
    "time",     "vtab",      "lines",       "pages",        "pagee",   "pause",   "reset",
    "control",  "density",   "include",     "linkend",      "numdate", "vcenter", "gr color",
    "portrait", "landscape", "gr portrait", "gr landscape",
};

int32_t SpecialOf(const std::string& keyword) {
    if (keyword == "time") return EWP4_SPECIAL_TIME;
    if (keyword == "date" || keyword == "numdate") return EWP4_SPECIAL_DATE;
    return 0;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The rule written plainly: the shortest keyword, of at most `limit`
// bytes, that the folded word begins with.
std::string ReferenceMatch(const std::string& word, int limit) {
    std::string folded = word;
    for (char& c : folded) c = static_cast<char>(c | 0x20);
    std::string best;
    for (const std::string keyword : kKeywords) {
        if (static_cast<int>(keyword.size()) > limit || folded.compare(0, keyword.size(), keyword))
            continue;
        if (best.empty() || keyword.size() < best.size()) best = keyword;
    }
    return best;
}

TEST(Keyword, EveryKeywordMatchesInEitherCaseAndTheNextByteIsNotRead) {
    for (const std::string keyword : kKeywords) {
        // "linkend" is reached as "link", the shorter keyword.
        const std::string matched = keyword == "linkend" ? "link" : keyword;
        const std::string upper = Upper(keyword);
        for (const std::string& written :
             {keyword, upper, std::string(upper, 0, 1) + keyword.substr(1)}) {
            const Match m = MatchOn(written + "xyz", 12);
            EXPECT_EQ(m.keyword.length, matched.size()) << written;
            EXPECT_EQ(m.keyword.special, SpecialOf(matched)) << written;
            EXPECT_EQ(m.position, matched.size()) << written;
            EXPECT_FALSE(m.keyword.endOfInput) << written;
        }
    }
}

TEST(Keyword, GrKeywordsTakeASpaceOrNulInThirdPlace) {
    for (const std::string& written :
         {std::string("gr color"), std::string("gr\0color", 8), std::string("GR\0LANDSCAPE", 12)}) {
        const Match m = MatchOn(written, 12);
        EXPECT_EQ(m.keyword.length, written.size()) << written;
        EXPECT_EQ(m.keyword.special, 0);
    }
}

TEST(Keyword, NoMatchReadsNoMoreThanTheLimit) {
    struct Case {
        const char* name;
        std::string bytes;
        int limit;
        uint32_t mostRead;
    };
    const std::string pad(16, 'x');
    const Case cases[] = {
        {"space ends the word", "da te" + pad, 12, 12},
        {"NUL ends the word", std::string("da\0te", 5) + pad, 12, 12},
        {"space too early for gr", "g r color" + pad, 12, 12},
        {"limit stops before the keyword is whole", "date", 3, 3},
        {"limit of 0 reads nothing", "date", 0, 0},
        {"gr landscape needs twelve bytes", "gr landscape", 11, 11},
        {"a word that begins no keyword is not read on", "qqqqqqqqqqqqqqqq", 12, 1},
        {"nor one that folds onto no letter", "@lt" + pad, 12, 1},
    };
    for (const Case& c : cases) {
        const Match m = MatchOn(c.bytes, c.limit);
        EXPECT_EQ(m.keyword.length, 0) << c.name;
        EXPECT_EQ(m.keyword.special, 0) << c.name;
        EXPECT_FALSE(m.keyword.endOfInput) << c.name;
        EXPECT_LE(m.position, c.mostRead) << c.name;
    }
}

// The end of the input before a keyword is whole is no byte of the word,
// and says so; a keyword whole before it, or a limit, does not reach it.
TEST(Keyword, TheEndOfTheInput) {
    struct Case {
        std::string bytes;
        int limit;
        uint8_t length;
        bool endOfInput;
    };
    const Case cases[] = {
        {"", 12, 0, true},      {"dat", 12, 0, true}, {"dat", 3, 0, false},
        {"date", 12, 4, false}, {"qq", 12, 0, false}, {"gr colo", 12, 0, true},
    };
    for (const Case& c : cases) {
        const Match m = MatchOn(c.bytes, c.limit);
        EXPECT_EQ(m.keyword.length, c.length) << c.bytes;
        EXPECT_EQ(m.keyword.endOfInput, c.endOfInput) << c.bytes;
    }
}

// Against the rule written plainly, in the buffered run and from the
// stream: the keywords in either case and cut short, NUL for the space,
// bytes that fold onto letters, and words from a small alphabet, each with
// every limit.
TEST(Keyword, MatchesTheRuleInTheRunAndFromTheStream) {
    std::vector<std::string> words;
    for (const std::string keyword : kKeywords) {
        words.push_back(keyword);
        words.push_back(Upper(keyword));
        words.push_back(keyword.substr(0, keyword.size() - 1) + "!");
        words.push_back(keyword + "s");
    }
    words.push_back(std::string("gr\0color", 8));
    words.push_back("dat\x05");  // 0x05 folds onto '%', not a letter
    words.push_back("\x01LT");   // 0x01 folds onto '!', not 'a'
    words.push_back("@lt");      // '@' folds onto '`'
    const std::string alphabet = std::string("adegilmnoprt ATE@`\xFF") + '\0';
    uint32_t state = 12345;
    for (int i = 0; i < 400; ++i) {
        std::string word;
        for (int j = 0; j < 12; ++j) {
            state = state * 1103515245u + 12345u;
            word.push_back(alphabet[(state >> 16) % alphabet.size()]);
        }
        words.push_back(word);
    }
    for (std::string word : words) {
        word.resize(16, 'q');
        for (int limit = 1; limit <= keyword::kLongest; ++limit) {
            SCOPED_TRACE("\"" + word + "\" limit " + std::to_string(limit));
            const std::string expected = ReferenceMatch(word, limit);
            const KeywordMatch inRun =
                MatchKeyword(RunBytes(reinterpret_cast<const uint8_t*>(word.data())), limit);
            EXPECT_EQ(inRun.length, expected.size());
            EXPECT_EQ(inRun.special, SpecialOf(expected));
            const KeywordMatch inPlace =
                MatchKeywordInPlace(reinterpret_cast<const uint8_t*>(word.data()), limit);
            EXPECT_EQ(inPlace.length, expected.size());
            EXPECT_EQ(inPlace.special, SpecialOf(expected));
            const Match read = MatchOn(word, limit);
            EXPECT_EQ(read.keyword.length, expected.size());
            EXPECT_EQ(read.keyword.special, SpecialOf(expected));
            if (!expected.empty()) {
                EXPECT_EQ(read.position, expected.size());
            }
        }
    }
}

}  // namespace
