/* Compiled as C and as C++ by every compiler the suite has (see test.sh):
 * the public header must stand alone and use every inline helper cleanly. */
#include "ewp4.h"

static void OnChar(int32_t character, void* userValue1, void* userValue2) {
    (void)character;
    (void)userValue1;
    (void)userValue2;
}

static void SetSoRtn(int16_t routineId, SoRoutine routine, ProcBlock* procBlock) {
    (void)routineId;
    (void)routine;
    (void)procBlock;
}

int main(void) {
    const Ewp4Routines routines = {OnChar, 0, 0, 0, 0, 0, 0, 0, 0};
    ProcBlock* block = 0;
    void* table[EWP4_ENTRY_TABLE_SIZE] = {0};
    Ewp4EntryPoints api;
    VwGetRtnsFn getRtns = 0;
    Ewp4SetRoutines(SetSoRtn, &routines, block);
    EWP4_TAKE_FUNCTION(getRtns, table[0]);
    if (Ewp4TakeEntryPoints(table, &api) || getRtns != 0) return 1;
    return Ewp4RecordKind(0, 0, 0) == EWP4_RECORD_EMPTY && !Ewp4MayHoldFontTable(16, 0) ? 0 : 1;
}
