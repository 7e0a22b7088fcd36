// One typed call for each output routine the reader uses. Each passes the
// instance's user values last. A slot still holding SODummy is not called:
// that is the no-op the host chose by not registering, and it gives the
// break routine a defined "go on" answer instead of whatever a register held.
#pragma once

#include <cstdint>

#include "instance/proc_block.h"
#include "instance/routine_table.h"

template <typename Fn>
inline Fn RegisteredRoutine(ProcBlock* block, int routineId) {
    SoRoutine routine = RoutineSlot(block, routineId);
    return routine == SODummy ? nullptr : reinterpret_cast<Fn>(routine);
}

inline void EmitChar(ProcBlock* block, uint8_t character) {
    if (auto fn = RegisteredRoutine<EmitCharFn>(block, EWP4_RTN_CHAR))
        fn(character, block->userValue1, block->userValue2);
}

inline void EmitSpecial(ProcBlock* block, int32_t specialCode) {
    if (auto fn = RegisteredRoutine<EmitSpecialFn>(block, EWP4_RTN_SPECIAL))
        fn(specialCode, block->userValue1, block->userValue2);
}

inline void EmitFontSize(ProcBlock* block, uint16_t fontSize) {
    if (auto fn = RegisteredRoutine<EmitFontSizeFn>(block, EWP4_RTN_FONT_SIZE))
        fn(fontSize, block->userValue1, block->userValue2);
}

inline void EmitTabStop(ProcBlock* block, const TabStopRecord* stop) {
    if (auto fn = RegisteredRoutine<EmitTabStopFn>(block, EWP4_RTN_TAB_STOP))
        fn(stop, block->userValue1, block->userValue2);
}

// True when the host asked to stop (low 16 bits of its answer are 1).
inline bool EmitBreak(ProcBlock* block, int32_t breakCode) {
    auto fn = RegisteredRoutine<EmitBreakFn>(block, EWP4_RTN_BREAK);
    if (fn == nullptr) return false;
    return static_cast<uint16_t>(fn(breakCode, 0, block->userValue1, block->userValue2)) == 1;
}

inline void EmitSectionStart(ProcBlock* block) {
    if (auto fn = RegisteredRoutine<EmitSectionStartFn>(block, EWP4_RTN_SECTION_START))
        fn(0, 0, 0, block->userValue1, block->userValue2);
}

inline void EmitFont(ProcBlock* block, uint16_t fontId) {
    if (auto fn = RegisteredRoutine<EmitFontFn>(block, EWP4_RTN_FONT))
        fn(fontId, block->userValue1, block->userValue2);
}

inline void EmitLineHeight(ProcBlock* block, int32_t twips) {
    if (auto fn = RegisteredRoutine<EmitLineHeightFn>(block, EWP4_RTN_LINE_HEIGHT))
        fn(2, twips, 0, 0, block->userValue1, block->userValue2);
}

inline void EmitProperty(ProcBlock* block, int32_t kind, int32_t value1, int32_t value2,
                         int32_t value3) {
    if (auto fn = RegisteredRoutine<EmitPropertyFn>(block, EWP4_RTN_PROPERTY))
        fn(kind, value1, value2, value3, block->userValue1, block->userValue2);
}
