// The keyword recognizer after a '%': what it matches, what it reports,
// how far it reads.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "instance/proc_block.h"
#include "memory_host_io.h"
#include "reader/reader.h"
#include "recorder.h"

namespace {

struct Match {
    uint16_t result;
    uint32_t position;  // stream offset afterwards
    std::vector<std::string> reports;
};

// The recognizer on a stream holding `bytes`, standing at offset 0.
Match MatchOn(const std::string& bytes, uint16_t unreadCount) {
    MemoryHostIo io(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    InputStream* stream = nullptr;
    ProcBlock* block = VwAllocProc();
    VwLocalUp(io.host(), &stream, block);
    Recorder rec;
    rec.Attach(LinkedApi(), block);
    StreamSetPos(stream, 0);
    Match match;
    match.result = MatchEmbeddedCommand(stream, unreadCount, block);
    match.position = StreamGetPos(stream);
    match.reports = rec.calls;
    EXPECT_FALSE(rec.userValueMismatch);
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

std::vector<std::string> ReportOf(const std::string& keyword) {
    if (keyword == "time") return {"special 10"};
    if (keyword == "date" || keyword == "numdate") return {"special 9"};
    return {};
}

TEST(EmbeddedCommand, EveryKeywordMatchesInEitherCase) {
    for (std::string keyword : kKeywords) {
        // "linkend" is reached as "link", the shorter keyword.
        const std::string matched = keyword == "linkend" ? "link" : keyword;
        std::string upper = keyword;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& written :
             {keyword, upper, std::string(upper, 0, 1) + keyword.substr(1)}) {
            const Match m = MatchOn(written + "xyz", 40);
            EXPECT_EQ(m.result, matched.size() - 1) << written;
            EXPECT_EQ(m.position, matched.size()) << written;
            EXPECT_EQ(m.reports, ReportOf(matched)) << written;
        }
    }
}

TEST(EmbeddedCommand, GrKeywordsTakeASpaceOrNulInThirdPlace) {
    for (const std::string& written :
         {std::string("gr color"), std::string("gr\0color", 8), std::string("GR\0LANDSCAPE", 12)}) {
        const Match m = MatchOn(written, 12);
        EXPECT_EQ(m.result, written.size() - 1) << written;
        EXPECT_TRUE(m.reports.empty());
    }
}

TEST(EmbeddedCommand, NoMatch) {
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t count;
        uint32_t position;  // how far it read
    };
    const Case cases[] = {
        {"space ends the word", "da te", 40, 3},
        {"NUL ends the word", std::string("da\0te", 5), 40, 3},
        {"space too early for gr", "g r color", 40, 2},
        {"space in third place after other letters", "ab color", 40, 3},
        {"count stops before the keyword is whole", "date", 3, 3},
        {"count of 0 reads nothing", "date", 0, 0},
        {"gr landscape needs twelve bytes", "gr landscape", 11, 11},
        {"twelve letters at most", "qqqqqqqqqqqqqqqq", 40, 12},
        {"twelve letters with a count of 12", "qqqqqqqqqqqqqqqq", 12, 12},
    };
    for (const Case& c : cases) {
        const Match m = MatchOn(c.bytes, c.count);
        EXPECT_EQ(m.result, 0) << c.name;
        EXPECT_EQ(m.position, c.position) << c.name;
        EXPECT_TRUE(m.reports.empty()) << c.name;
    }
}

TEST(EmbeddedCommand, ShortestKeywordWinsAndTheNextByteIsNotRead) {
    const Match dates = MatchOn("dates", 40);
    EXPECT_EQ(dates.result, 3);
    EXPECT_EQ(dates.position, 4u);
    EXPECT_EQ(dates.reports, std::vector<std::string>{"special 9"});

    const Match pagesetup = MatchOn("pagesetup", 40);
    EXPECT_EQ(pagesetup.result, 4);
    EXPECT_EQ(pagesetup.position, 5u);
}

TEST(EmbeddedCommand, CountIsTakenUnsigned) {
    // A count above 0x7FFF is a large count, not a negative one.
    const Match m = MatchOn("time", 0x8000);
    EXPECT_EQ(m.result, 3);
    EXPECT_EQ(m.reports, std::vector<std::string>{"special 10"});
}

// The text body matches a word in its buffer in place; that match gives the
// same answer as reading the word byte by byte: the keywords in either case
// and cut short, NUL for the space, bytes that fold onto letters, and words
// from a small alphabet, each with every limit.
TEST(EmbeddedCommand, InPlaceMatchAgreesWithReadingByteByByte) {
    std::vector<std::string> words;
    for (const std::string keyword : kKeywords) {
        std::string upper = keyword;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(keyword);
        words.push_back(upper);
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
        for (int limit = 1; limit <= 12; ++limit) {
            SCOPED_TRACE("\"" + word + "\" limit " + std::to_string(limit));
            const Match read = MatchOn(word, static_cast<uint16_t>(limit));
            const KeywordInRun inPlace =
                MatchKeywordInRun(reinterpret_cast<const uint8_t*>(word.data()), limit);
            EXPECT_EQ(inPlace.length == 0 ? 0 : inPlace.length - 1, read.result);
            std::vector<std::string> reports;
            if (inPlace.special != 0)
                reports.push_back("special " + std::to_string(inPlace.special));
            EXPECT_EQ(reports, read.reports);
        }
    }
}

}  // namespace
