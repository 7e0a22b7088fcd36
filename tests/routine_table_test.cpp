// Registration of output routines by ID, and the reset VwLocalUp makes.
#include "instance/routine_table.h"

#include <gtest/gtest.h>

#include <cstring>

#include "fault_heap.h"
#include "instance/proc_block.h"
#include "memory_host_io.h"

namespace {

void RoutineA() {}
void RoutineB() {}

// Each test starts from a block that VwLocalUp has just reset, so a routine seen in the table was
// put there by the test itself.
class RoutineTable : public ::testing::Test {
protected:
    void SetUp() override {
        block = VwAllocProc();
        VwLocalUp(io.host(), &stream, block);
    }
    void TearDown() override {
        HostIo* back = nullptr;
        // The stream is null here when a test's last VwLocalUp ran out of memory.
        if (stream != nullptr) VwLocalDown(stream, &back);
        VwFreeProc(block);
    }
    // Positions count from 1 and the array from 0, so position 46 is routines[45]; position 0 must
    // not be passed.
    SoRoutine At(int position) const { return block->routines[position - 1]; }

    MemoryHostIo io;
    ProcBlock* block = nullptr;
    InputStream* stream = nullptr;
};

TEST(RoutinePositions, EveryPositionButTwoBelongsToExactlyOneId) {
    // One extra element lets positions index the array directly; IDs mapped to 0 have no position
    // and are not counted.
    int owners[kRoutinePositions + 1] = {};
    for (int id = 1; id <= 148; ++id)
        if (kPositionOfId[id] != 0) ++owners[kPositionOfId[id]];
    for (int position = 1; position <= kRoutinePositions; ++position)
        EXPECT_EQ(owners[position], position == 128 || position == 129 ? 0 : 1)
            << "position " << position;
}

TEST(RoutinePositions, SampleOfTheFixedOrder) {
    // Pairs run position first, the reverse of the table: {2, 138} checks that kPositionOfId[138]
    // is 2.
    const std::pair<int, int> idAtPosition[] = {{2, 138},   {4, 129},   {5, 146},   {8, 2},
                                                {32, 26},   {39, 113},  {49, 104},  {84, 122},
                                                {130, 121}, {140, 137}, {142, 143}, {148, 148}};
    for (auto [position, id] : idAtPosition) EXPECT_EQ(kPositionOfId[id], position) << id;
}

TEST_F(RoutineTable, LocalUpFillsEveryOwnedPositionWithTheNoOp) {
    for (int position = 1; position <= kRoutinePositions; ++position)
        EXPECT_EQ(At(position), position == 128 || position == 129 ? nullptr : SODummy)
            << "position " << position;
}

TEST_F(RoutineTable, RegistrationStoresByIdAndLaterOnesWin) {
    VwSetSoRtn(33, RoutineA, block);
    EXPECT_EQ(At(46), RoutineA);
    VwSetSoRtn(33, RoutineB, block);
    EXPECT_EQ(At(46), RoutineB);
    VwSetSoRtn(5, RoutineA, block);
    EXPECT_EQ(At(11), RoutineA);
    // Registering null puts SODummy back, so an owned position never becomes null this way.
    VwSetSoRtn(5, nullptr, block);
    EXPECT_EQ(At(11), SODummy);
}

TEST_F(RoutineTable, RejectedIdsChangeNothing) {
    ProcBlock before = *block;
    // 119 and 120 lie inside the range 1 to 148 but are rejected like the IDs outside it.
    for (int16_t id : {0, -1, 149, 119, 120, INT16_MIN, INT16_MAX}) VwSetSoRtn(id, RoutineA, block);
    EXPECT_EQ(std::memcmp(before.routines, block->routines, sizeof before.routines), 0);
}

TEST_F(RoutineTable, Id121AlsoFillsTheTabStopSlot) {
    VwSetSoRtn(4, RoutineA, block);
    // ID 4 owns position 10 and ID 121 owns 130, but 121 writes both. The order matters:
    // registering 4 again afterwards replaces position 10 and leaves 130 alone.
    VwSetSoRtn(121, RoutineB, block);
    EXPECT_EQ(At(130), RoutineB);
    EXPECT_EQ(At(10), RoutineB);
    VwSetSoRtn(4, RoutineA, block);
    EXPECT_EQ(At(10), RoutineA);
    EXPECT_EQ(At(130), RoutineB);
}

TEST_F(RoutineTable, UnownedPositionsStayNullWhateverIsRegistered) {
    for (int16_t id = -2; id <= 150; ++id) VwSetSoRtn(id, RoutineA, block);
    EXPECT_EQ(At(128), nullptr);
    EXPECT_EQ(At(129), nullptr);
}

TEST_F(RoutineTable, LocalUpDiscardsEarlierRegistrationsAlsoWithoutMemory) {
    VwSetSoRtn(1, RoutineA, block);
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    ResetTestHeap();
    // With failAfter at 0 VwLocalUp gets no memory and leaves the stream null, yet the table must
    // still be reset.
    TestHeap().failAfter = 0;
    VwLocalUp(io.host(), &stream, block);
    ResetTestHeap();
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(At(1), SODummy);
    EXPECT_EQ(At(128), nullptr);
}

TEST_F(RoutineTable, LocalUpLeavesUserValuesAlone) {
    int a = 0;
    // Only the address of a is compared, to show that the same block keeps both values through a
    // down and up cycle.
    VwSetUser(&a, &a, block);
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwLocalUp(io.host(), &stream, block);
    EXPECT_EQ(block->userValue1, &a);
    EXPECT_EQ(block->userValue2, &a);
}

}  // namespace
