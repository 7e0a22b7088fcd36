// VwGetRtns: which entries are written for which interface version, and
// that every other entry keeps what the host had there.
#include <gtest/gtest.h>

#include "ewp4.h"

namespace {

// Function pointers do not convert to void pointers by themselves; the cast lets routines of
// different signatures share one array and be compared with the table's untyped slots.
template <typename Fn>
void* Address(Fn* routine) {
    return reinterpret_cast<void*>(routine);
}

// Slots 37 to 40 are expected to keep their markers, so a write just past entry 36 fails the test
// instead of going unnoticed.
constexpr int kEntries = 40;  // beyond the 36 the module may write

// Entry i (from 1) as the module should leave it, or the host's marker.
struct Expected {
    bool written;
    void* value;
};

TEST(EntryTable, VersionDecidesWhichEntriesAreWritten) {
    // In entry order: entry n is at index n - 1, which the check for entries 1 to 15 relies on.
    void* const routines[] = {
        Address(VwStreamOpen), Address(VwStreamSection), Address(VwStreamRead),
        Address(VwStreamTell), Address(VwStreamSeek),    Address(VwGetInfo),
        Address(VwGetData),    Address(VwSetData),       Address(VwLocalUp),
        Address(VwLocalDown),  Address(VwAllocProc),     Address(VwFreeProc),
        Address(VwSetUser),    Address(VwSetSoRtn),      Address(SODummy),
    };
    struct Case {
        uint16_t version;
        bool first18, entry19, entries20to23, entries24to34;
    };
    // Versions sit on both sides of each threshold, such as 22 and 23 for entries 20 to 23. The
    // last two would be negative as signed 16-bit numbers, so they show that the version is
    // compared unsigned.
    const Case cases[] = {
        {0, false, false, false, false},  {1, true, false, false, false},
        {18, true, false, false, false},  {19, true, true, false, false},
        {22, true, true, false, false},   {23, true, true, true, false},
        {29, true, true, true, false},    {30, true, true, true, true},
        {0x8000, true, true, true, true}, {0xFFFF, true, true, true, true},
    };
    for (const Case& c : cases) {
        void* table[kEntries];
        // Only the addresses matter, so the values stay unset. Each slot gets its own address,
        // which no routine and no null can equal.
        int markers[kEntries];
        for (int i = 0; i < kEntries; ++i) table[i] = &markers[i];

        VwGetRtns(table, c.version);

        for (int entry = 1; entry <= kEntries; ++entry) {
            Expected expected{false, nullptr};
            // The entry bound comes first because routines has no element past entry 15.
            if (entry <= 15) expected = {c.first18, routines[entry - 1]};
            if (entry == 16 || entry == 17) expected = {c.first18, nullptr};
            if (entry == 18) expected = {c.first18, Address(SODummy)};
            if (entry == 19) expected = {c.entry19, Address(VwDoSpecial)};
            if (entry >= 20 && entry <= 23) expected = {c.entries20to23, nullptr};
            if (entry >= 24 && entry <= 34) expected = {c.entries24to34, nullptr};
            // These two are cleared for every version, even 0, which writes nothing else.
            if (entry == 35 || entry == 36) expected = {true, nullptr};
            // For version 22, entry 20 is not written, so its null value is ignored and the slot
            // must still hold the address of markers[19].
            void* const want = expected.written ? expected.value : &markers[entry - 1];
            EXPECT_EQ(table[entry - 1], want) << "version " << c.version << " entry " << entry;
        }
    }
}

// The header's typed view of the table: every entry point where VwGetRtns
// put it, and an incomplete table (version 18 lacks VwDoSpecial) refused.
TEST(EntryTable, TakeEntryPointsTypesEveryEntry) {
    // Starts all null, so the entry that version 18 leaves unwritten reads as missing rather than
    // as garbage.
    void* table[EWP4_ENTRY_TABLE_SIZE] = {};
    Ewp4EntryPoints api{};
    VwGetRtns(table, 18);
    EXPECT_EQ(Ewp4TakeEntryPoints(table, &api), 0);

    VwGetRtns(table, EWP4_INTERFACE_VERSION);
    ASSERT_EQ(Ewp4TakeEntryPoints(table, &api), 1);
    // No cast here: a field whose type differs from its routine's signature would not compile.
    EXPECT_EQ(api.streamOpen, &VwStreamOpen);
    EXPECT_EQ(api.streamSection, &VwStreamSection);
    EXPECT_EQ(api.streamRead, &VwStreamRead);
    EXPECT_EQ(api.streamTell, &VwStreamTell);
    EXPECT_EQ(api.streamSeek, &VwStreamSeek);
    EXPECT_EQ(api.getInfo, &VwGetInfo);
    EXPECT_EQ(api.getData, &VwGetData);
    EXPECT_EQ(api.setData, &VwSetData);
    EXPECT_EQ(api.localUp, &VwLocalUp);
    EXPECT_EQ(api.localDown, &VwLocalDown);
    EXPECT_EQ(api.allocProc, &VwAllocProc);
    EXPECT_EQ(api.freeProc, &VwFreeProc);
    EXPECT_EQ(api.setUser, &VwSetUser);
    EXPECT_EQ(api.setSoRtn, &VwSetSoRtn);
    EXPECT_EQ(api.dummy, &SODummy);
    EXPECT_EQ(api.doSpecial, &VwDoSpecial);
}

}  // namespace
