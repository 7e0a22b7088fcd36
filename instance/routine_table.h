// Where each routine ID lives in the instance's output routine table.
#pragma once

#include <array>
#include <cstdint>

#include "instance/proc_block.h"

// Positions are 1-based; 0 marks an ID the table does not accept.
struct RoutineIdRun {
    uint8_t firstPosition;
    uint8_t firstId;
    uint8_t count;
};

// The table's fixed order: runs of consecutive IDs on consecutive positions.
// clang-format off
inline constexpr RoutineIdRun kRoutineIdRuns[] = {
    {1, 1, 1},      {2, 138, 2},   {4, 129, 1},   {5, 146, 1},   {6, 131, 2},
    {8, 2, 25},     {33, 135, 2},  {35, 27, 4},   {39, 113, 1},  {40, 109, 4},
    {44, 31, 5},    {49, 104, 1},  {50, 36, 34},  {84, 122, 1},  {85, 70, 6},
    {91, 114, 1},   {92, 76, 28},  {120, 105, 4}, {124, 115, 4}, {130, 121, 1},
    {131, 123, 6},  {137, 130, 1}, {138, 133, 2}, {140, 137, 1}, {141, 140, 1},
    {142, 143, 1},  {143, 141, 2}, {145, 144, 2}, {147, 147, 2},
};
// clang-format on

// Positions 128 and 129 belong to no ID: no run reaches them, so they stay
// null for the block's life.
constexpr std::array<uint8_t, kRoutinePositions + 1> MakePositionOfId() {
    std::array<uint8_t, kRoutinePositions + 1> positionOfId{};
    for (const RoutineIdRun& run : kRoutineIdRuns)
        for (int i = 0; i < run.count; ++i)
            positionOfId[run.firstId + i] = static_cast<uint8_t>(run.firstPosition + i);
    return positionOfId;
}

// Indexed by routine ID 0..148.
inline constexpr std::array<uint8_t, kRoutinePositions + 1> kPositionOfId = MakePositionOfId();

static_assert(kPositionOfId[119] == 0 && kPositionOfId[120] == 0);
static_assert(kPositionOfId[EWP4_RTN_CHAR] == 1 && kPositionOfId[EWP4_RTN_SPECIAL] == 8 &&
              kPositionOfId[EWP4_RTN_FONT_SIZE] == 9 && kPositionOfId[EWP4_RTN_TAB_STOP] == 10 &&
              kPositionOfId[EWP4_RTN_BREAK] == 11 && kPositionOfId[EWP4_RTN_SECTION_START] == 24 &&
              kPositionOfId[EWP4_RTN_FONT] == 44 && kPositionOfId[EWP4_RTN_LINE_HEIGHT] == 46 &&
              kPositionOfId[EWP4_RTN_PROPERTY] == 143);

inline SoRoutine& RoutineSlot(ProcBlock* block, int routineId) {
    return block->routines[kPositionOfId[routineId] - 1];
}

// Puts SODummy into every position that belongs to an ID.
void ResetRoutineTable(ProcBlock* block);
// A null routine stands for SODummy; an ID the table does not accept is ignored.
void RegisterRoutine(ProcBlock* block, int16_t routineId, SoRoutine routine);
