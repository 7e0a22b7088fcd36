/*
 * Collects the linked entry points in a ModuleApi; the initializers are positional, so they must
 * keep its field order.
 */
#include "module_api.h"

ModuleApi LinkedApi() {
    return ModuleApi{VwGetRtns,    VwAllocProc,     VwFreeProc,   VwSetUser,
                     VwGetInfo,    VwSetSoRtn,      VwLocalUp,    VwLocalDown,
                     VwStreamOpen, VwStreamSection, VwStreamRead, VwStreamTell,
                     VwStreamSeek, VwGetData,       VwSetData,    SODummy};
}
