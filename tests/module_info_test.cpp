// Information queries, instance blocks and the library entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fault_heap.h"
#include "instance/proc_block.h"
#include "module/library_entry.h"

namespace {

// Checks the answers to information queries, the life of an instance block and the handle the
// library entry records. Query tests go through AskInfo, which lays down a byte pattern first so
// that the extent of a write shows. Numeric answers are compared with a table, while the build
// date and time are judged by form, with checkers that have a test of their own. The heap tests
// share one set of counters and reset it before they rely on it.
struct InfoCase {
    uint16_t id;
    size_t bytesWritten;
    uint32_t value;  // little-endian value of the written bytes (numeric queries)
};

// Queries 8 and 9 are left out because they answer with text.
constexpr InfoCase kNumericQueries[] = {
    {1, 2, 428}, {2, 2, 920},  {3, 2, 388}, {4, 2, 400}, {5, 2, 440},
    {6, 2, 1},   {7, 2, 1074}, {10, 2, 0},  {11, 2, 0},  {12, 4, EWP4_INFO_MARKER},
    {13, 4, 0},
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "Mmm dd yyyy": an English month, the day with a space before a single digit, the year.
bool IsBuildDate(const std::string& date) {
    static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (date.size() != 11 || date[3] != ' ' || date[6] != ' ') return false;
    // Names sit three letters apart, so a real month starts at a multiple of 3: "Feb" is found at
    // 3, while "anF" is found at 1 and refused.
    const size_t month = kMonths.find(date.substr(0, 3));
    // A two-digit day must start with 1 to 3, which is why "Dec 02" fails; the day is not compared
    // with the month's length.
    const bool dayOk = date[4] == ' ' ? date[5] >= '1' && date[5] <= '9'
                                      : date[4] >= '1' && date[4] <= '3' && IsDigit(date[5]);
    // The npos test is needed beside the remainder test, because the largest 32-bit or 64-bit size
    // is itself a multiple of 3.
    return month != std::string::npos && month % 3 == 0 && dayOk && IsDigit(date[7]) &&
           IsDigit(date[8]) && IsDigit(date[9]) && IsDigit(date[10]);
}

// "hh:mm:ss" on a 24-hour clock.
bool IsBuildTime(const std::string& time) {
    if (time.size() != 8 || time[2] != ':' || time[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!IsDigit(time[i])) return false;
    // Comparing text works for the hour because both sides are two digits: "24" sorts after "23".
    return time.substr(0, 2) <= "23" && time[3] <= '5' && time[6] <= '5';
}

// Fills the area with a pattern, asks, and returns how far it was written.
size_t AskInfo(uint16_t id, uint8_t (&area)[32], int32_t* result) {
    std::memset(area, 0xAB, sizeof area);
    *result = VwGetInfo(area, id);
    // Walks back over untouched pattern bytes. Eight characters and their zero give 9; an answer
    // that ended in 0xAB would be counted short.
    size_t written = sizeof area;
    while (written > 0 && area[written - 1] == 0xAB) --written;
    return written;
}

TEST(InfoQueries, NumericAnswersWriteExactlyTheirWidth) {
    for (const InfoCase& c : kNumericQueries) {
        uint8_t area[32];
        int32_t result = 0;
        // Zero answers leave trailing zeros, so check the pattern right after the width.
        AskInfo(c.id, area, &result);
        EXPECT_EQ(result, 1) << "query " << c.id;
        // Starts at zero because a two-byte answer fills only the low half: 428 arrives as AC 01
        // and the upper bytes must stay clear.
        uint32_t value = 0;
        std::memcpy(&value, area, c.bytesWritten);
        EXPECT_EQ(value, c.value) << "query " << c.id;
        EXPECT_EQ(area[c.bytesWritten], 0xAB) << "query " << c.id << " wrote too much";
    }
}

TEST(InfoQueries, BuildDateAndTimeHaveTheirFixedForms) {
    uint8_t area[32];
    int32_t result = 0;
    AskInfo(8, area, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(area[11], 0);
    EXPECT_EQ(area[12], 0xAB);
    const std::string date(reinterpret_cast<char*>(area), 11);
    EXPECT_TRUE(IsBuildDate(date)) << date;

    // AskInfo lays the pattern down again, so the longer date leaves nothing behind at area[9].
    AskInfo(9, area, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(area[8], 0);
    EXPECT_EQ(area[9], 0xAB);
    const std::string time(reinterpret_cast<char*>(area), 8);
    EXPECT_TRUE(IsBuildTime(time)) << time;
}

TEST(InfoQueries, FormCheckersRejectNearMisses) {
    EXPECT_TRUE(IsBuildDate("Dec  2 2026"));
    EXPECT_TRUE(IsBuildDate("Jan 31 1999"));
    EXPECT_FALSE(IsBuildDate("Dec 02 2026"));
    EXPECT_FALSE(IsBuildDate("dec  2 2026"));
    EXPECT_FALSE(IsBuildDate("Dec 2 2026"));
    EXPECT_TRUE(IsBuildTime("23:59:07"));
    EXPECT_FALSE(IsBuildTime("24:00:00"));
    // The trailing space makes the length 8, so this gets past the size test and fails on the
    // missing colon at index 2.
    EXPECT_FALSE(IsBuildTime("9:00:00 "));
}

TEST(InfoQueries, UnknownIdsWriteNothingAndAnswerZero) {
    for (uint16_t id : {0, 14, 255, 0xFFFF}) {
        uint8_t area[32];
        int32_t result = 1;
        EXPECT_EQ(AskInfo(id, area, &result), 0u) << "query " << id;
        EXPECT_EQ(result, 0) << "query " << id;
    }
}

TEST(InfoQueries, DoSpecialAnswersZero) { EXPECT_EQ(VwDoSpecial(), 0); }

TEST(InstanceBlock, FreshBlockIsZeroButForItsSelf) {
    ProcBlock* block = VwAllocProc();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->self, block);
    ProcBlock zero{};
    // The reference needs the same self address, or the byte comparison would fail on that field.
    zero.self = block;
    EXPECT_EQ(std::memcmp(block, &zero, sizeof zero), 0);
    VwFreeProc(block);
}

TEST(InstanceBlock, UserValuesAreStoredAsGiven) {
    ProcBlock* block = VwAllocProc();
    int a = 0, b = 0;
    VwSetUser(&a, &b, block);
    EXPECT_EQ(block->userValue1, &a);
    EXPECT_EQ(block->userValue2, &b);
    VwFreeProc(block);
}

TEST(InstanceBlock, FreeReleasesOnlyBlocksTheModuleMade) {
    ResetTestHeap();
    ProcBlock* block = VwAllocProc();
    EXPECT_EQ(TestHeap().outstanding, 1);
    VwFreeProc(block);
    EXPECT_EQ(TestHeap().outstanding, 0);

    // This block has a null self, unlike one from VwAllocProc, and lies on the stack, so releasing
    // it would hand the heap an address it never gave out.
    ProcBlock hostMade{};
    VwFreeProc(&hostMade);
    VwFreeProc(nullptr);
    EXPECT_EQ(TestHeap().outstanding, 0);
}

TEST(InstanceBlock, AllocationFailureGivesNull) {
    ResetTestHeap();
    TestHeap().failAfter = 0;
    EXPECT_EQ(VwAllocProc(), nullptr);
    // The heap settings outlive the test, so the forced failure is removed before another test
    // allocates.
    ResetTestHeap();
}

TEST(LibraryEntry, RecordsTheHandleOnlyAtProcessAttach) {
    int handle = 0, other = 0;
    EXPECT_TRUE(LibraryEntry(&handle, 1));
    EXPECT_EQ(ModuleInstanceHandle(), &handle);
    // On Windows these are process detach, thread attach and thread detach. They come with a
    // different address, so storing it would show.
    for (uint32_t reason : {0u, 2u, 3u}) {
        EXPECT_TRUE(LibraryEntry(&other, reason));
        EXPECT_EQ(ModuleInstanceHandle(), &handle);
    }
}

}  // namespace
