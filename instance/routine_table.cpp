#include "instance/routine_table.h"

void ResetRoutineTable(ProcBlock* block) {
    for (int id = EWP4_RTN_FIRST; id <= EWP4_RTN_LAST; ++id)
        if (kPositionOfId[id] != 0) RoutineSlot(block, id) = SODummy;
}

// ID 121 is the alternative tab-stop routine: registering it fills the
// EmitTabStop slot too, since the reader reports tab stops only there.
void RegisterRoutine(ProcBlock* block, int16_t routineId, SoRoutine routine) {
    if (routine == nullptr) routine = SODummy;
    if (routineId < EWP4_RTN_FIRST || routineId > EWP4_RTN_LAST) return;
    if (kPositionOfId[routineId] == 0) return;
    RoutineSlot(block, routineId) = routine;
    if (routineId == EWP4_RTN_TAB_STOP_ALT) RoutineSlot(block, EWP4_RTN_TAB_STOP) = routine;
}
