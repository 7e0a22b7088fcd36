// The per-document instance block the host holds between calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ewp4.h"
#include "instance/reader_state.h"

inline constexpr int kRoutinePositions = 148;

struct ProcBlock {
    ReaderState reader;
    // Position p (1-based) lives at routines[p - 1]; routine_table.h maps IDs.
    SoRoutine routines[kRoutinePositions];
    void* userValue1;
    void* userValue2;
    ProcBlock* self;
};

static_assert(offsetof(ProcBlock, reader) == 0);
// With 8-byte pointers, as on every native host.
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(ProcBlock, routines) == kReaderStateSize);
static_assert(offsetof(ProcBlock, userValue1) == kReaderStateSize + kRoutinePositions * 8);
static_assert(offsetof(ProcBlock, userValue2) == offsetof(ProcBlock, userValue1) + 8);
static_assert(offsetof(ProcBlock, self) == offsetof(ProcBlock, userValue2) + 8);
static_assert(sizeof(ProcBlock) == 2128);
#endif
