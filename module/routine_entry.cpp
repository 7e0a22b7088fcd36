// Registering the host's output routines.
#include "instance/routine_table.h"
#include "module/exports.h"

extern "C" EWP4_EXPORT void VwSetSoRtn(int16_t routineId, SoRoutine routine, ProcBlock* procBlock) {
    RegisterRoutine(procBlock, routineId, routine);
}
