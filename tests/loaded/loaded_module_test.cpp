// The built library loaded by path, as a third-party host loads it. Built
// twice: once in a host that exports the two host library functions, and
// once in a host that exports neither.
#include <gtest/gtest.h>

#include "loaded_api.h"
#include "test_session.h"
#if EWP4_HOST_EXPORTS_FUNCTIONS
#include "test_host_functions.h"
#endif

namespace {

// Loads the built library by path once for the suite and calls it through the function table that
// loading fills in. The library, table and result flag are static and shared, so SetUpTestSuite
// has to succeed before a test can call through the table. The tests compare table entries and
// exported names, ask for identity values, and read documents through a session that is handed the
// same table. The expected buffer size is chosen at compile time by whether the host exports its
// functions.
class LoadedModule : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        loaded = LoadModuleApi(EWP4_MODULE_PATH, &library, &api, &error);
        ASSERT_TRUE(loaded) << error;
    }
    // Static because GoogleTest makes a new fixture object for each test, while the library is
    // loaded once.
    static inline DynamicLibrary library;
    static inline ModuleApi api{};
    static inline bool loaded = false;
};

TEST_F(LoadedModule, EntryTableHandsOutTheExportedRoutines) {
    void* table[40];
    // Each slot starts with the address of the table itself, which is neither null nor a routine,
    // so a slot set to null differs from one left alone.
    for (void*& entry : table) entry = &table;
    api.getRtns(table, EWP4_INTERFACE_VERSION);
    EXPECT_EQ(table[0], reinterpret_cast<void*>(api.streamOpen));
    EXPECT_EQ(table[2], reinterpret_cast<void*>(api.streamRead));
    EXPECT_EQ(table[13], reinterpret_cast<void*>(api.setSoRtn));
    EXPECT_EQ(table[14], reinterpret_cast<void*>(api.dummy));
    EXPECT_EQ(table[17], reinterpret_cast<void*>(api.dummy));
    EXPECT_EQ(table[18], FindLibrarySymbol(library, "VwDoSpecial"));
    // Entries are numbered from 1, so entry 16 is table[15].
    for (int entry : {16, 17, 20, 23, 24, 34, 35, 36})
        EXPECT_EQ(table[entry - 1], nullptr) << entry;
    EXPECT_EQ(table[36], &table);  // beyond the module's 36 entries
}

TEST_F(LoadedModule, TheFourOtherNamesOfTheNoOpAreTheSameRoutine) {
    for (const char* name :
         {"VwStreamClose", "VwStreamReadRecord", "VwGetSectionDataFunc", "VwSetSectionDataFunc"})
        EXPECT_EQ(FindLibrarySymbol(library, name), reinterpret_cast<void*>(api.dummy)) << name;
}

TEST_F(LoadedModule, AnswersItsIdentity) {
    // Query 7 writes two bytes and query 12 writes four; a narrower variable would be overrun.
    uint16_t filterId = 0;
    EXPECT_EQ(api.getInfo(&filterId, 7), 1);
    EXPECT_EQ(filterId, EWP4_FILTER_ID);
    uint32_t marker = 0;
    EXPECT_EQ(api.getInfo(&marker, 12), 1);
    EXPECT_EQ(marker, EWP4_INFO_MARKER);
}

TEST_F(LoadedModule, BufferSizeComesFromTheHostOrDefaultsToTwoKilobytes) {
#if EWP4_HOST_EXPORTS_FUNCTIONS
    ResetTestHost();
    TestHost().bufferKb = 8;
    const std::string expectedRead = "read 8192 -> 37";
#else
    const std::string expectedRead = "read 2048 -> 37";
#endif
    // The 40 bytes are fewer than either buffer holds, so a read from offset 3 gets 40 - 3 = 37
    // bytes in both builds.
    TestSession s(Bytes(40, 0), api);
    EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
    // The open's first read starts at the text start field.
    EXPECT_EQ(s.io.log, (std::vector<std::string>{"seek 0 3", "info 24", "tell64 -> 3",
                                                  expectedRead, "seek 0 0"}));
}

TEST_F(LoadedModule, ReadsADocumentFromOpenToEnd) {
    DocumentBuilder doc;
    doc.FontTable({{3, 240}})
        .Ruler(B("L\xF4\x03-T\xF4\x03-R"))
        .Paragraph("One")
        .Empty()
        .Line("Two")
        .End();
    // "Two" is neither short nor flagged as a paragraph end: no break of its own.
    TestSession s(doc.Build(), api);
    s.rec.stopAtEveryBreak = true;
    EXPECT_EQ(s.Open(), EWP4_OPEN_OK);
    EXPECT_EQ(s.Section(), 0);
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(s.Read(), EWP4_READ_STOPPED);
    EXPECT_EQ(s.Read(), EWP4_READ_END);
    // The ruler has T at column 4 and R at column 8. At 144 units a column the stop is 4 * 144 =
    // 576 and the right value is 10800 - 8 * 144 = 9648.
    const auto formatNow = Seq({{"prop 13 0 9648 0", "prop 12 1 0 0", "prop 21 0 0 0"},
                                {"tab 1 0 0 576", "prop 23 0 0 0"}});
    // The ruler's format comes three times: at the ruler record, then at the start of the second
    // and third reads, which each follow a stop.
    EXPECT_EQ(s.rec.calls, Seq({{"section 0 0 0"},
                                ParagraphFormat(0, 10800, 0, 1),
                                {"height 2 240 0 0"},
                                formatNow,
                                Chars("One"),
                                {"break 1 0"},
                                formatNow,
                                {"height 2 240 0 0"},
                                {"break 1 0"},
                                formatNow,
                                {"height 2 240 0 0"},
                                Chars("Two"),
                                {"break 2 0"}}));
}

}  // namespace
